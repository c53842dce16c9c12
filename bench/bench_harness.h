#pragma once

// What the page benchmarks share: the application as the client sets it up, the bytes of a reply
// recorded once and then answered from memory (what a hosted backend spends on the query happens
// on its own machines, while the in-process local server would spend it on this very thread), a
// window the page is laid into, and the interleaved repetitions whose medians make the ratio.

#include "tests/support/app_fixture.h"

#include "app/core/theme/app_theme.h"

#include "localbackend/local_backend.h"
#include "platform/backend/row_texts.h"
#include "platform/net/http.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// Right to left and in the client's own theme (its fonts, palette, style sheet and filters: what
// every page the user sees is built, polished and painted under), and without debug lines in the
// figures.
inline void setUpApplication() {
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
  AppTheme::apply(*qApp);
}

inline double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A goal on the UI thread's longest gap holds for every opening a user meets, the first one of the
// process (fonts, icons, styles loaded) among them: the worst run, not a middle one.
inline double longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The backend of a page bench. A bench seeds only the rows the page's read brings and measures
// what the client does with them, so the backend's access rules, which would also ask for every
// row those rows hang on, are off.
struct PageFixture : testing::AppFixture {
  PageFixture() : testing::AppFixture(testing::AccessRules::Off) {}
};

// The body the local backend answers to this request, sent as the client would.
inline QByteArray replyBytes(testing::AppFixture& fx, tx::HttpRequest request) {
  request.setHeader("apikey", fx.backend.publishableKey().toUtf8());
  return testing::await(tx::Http::send(request)).body;
}

// From here on a GET whose path ends with one of the tails gets the body recorded for it (an empty
// body is not answered from memory, so a reply can still be recorded through the same server).
inline void answerFromMemory(lb::LocalBackend& backend, std::vector<std::pair<QString, const QByteArray*>> bodies) {
  backend.setInterceptor([bodies = std::move(bodies)](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.method != QLatin1String("GET")) return std::nullopt;
    for (const auto& [tail, body] : bodies) {
      if (!r.path.endsWith(tail) || body->isEmpty()) continue;
      lb::Reply reply;
      reply.body = *body;
      return reply;
    }
    return std::nullopt;
  });
}

// The shown window a page is laid into, at a desktop size. A page is made with `widget` as its
// parent, as the client's navigator makes its pages, and then laid into `layout`: made on its own
// and moved in, it would be styled twice under the client's style sheet.
struct Window {
  QWidget widget;
  QVBoxLayout* layout;
  Window() : layout(new QVBoxLayout(&widget)) {
    widget.resize(1280, 800);
    layout->setContentsMargins(0, 0, 0, 0);
    widget.show();
    QCoreApplication::processEvents();
  }
  // Paints the window at once and lets the events the paint queued run.
  void paint() {
    widget.repaint();
    QCoreApplication::processEvents();
  }
};

// Runs until `done` holds, asleep while no event comes. (processEvents with a time limit drops
// WaitForMoreEvents and returns at once when nothing is queued: a loop on it spins a core and
// takes it from the worker threads the page's load runs on.)
inline void waitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Times decoding the bodies alone (the baseline the benches hold a page against); aborts when they
// do not hold `rows` rows in all.
inline std::function<double()> decodeTimer(std::vector<const QByteArray*> bodies, int rows) {
  return [bodies = std::move(bodies), rows] {
    QElapsedTimer t;
    t.start();
    tx::JsonList decoded;
    for (const QByteArray* body : bodies) decoded += tx::decodeRows(*body);
    const double ms = msSince(t);
    if (decoded.size() != rows) std::abort();
    return ms;
  };
}

// The floor a list page is held against: the least work for the same job. The page's reads are
// sent as the client sends them, over the same loopback transport to the same replies answered
// from memory, the reads of one step at once and the steps one after another (a read that needs
// an earlier one's answer waits for it, as the page's does), and each reply is decoded as the
// page's own read decodes it: into row texts, on the same pool threads (a small reply at once).
// Nothing is filtered, sorted, laid out or drawn. Aborts when no step's replies hold `rows` rows in
// all (the list's own read, whether it comes first, as the fees' does before the names of their
// students, or last, as the enrollments after the teacher's courses).
inline QCoro::Task<qsizetype> fetchAndDecode(tx::HttpRequest request) {
  tx::HttpResponse reply = co_await tx::Http::send(std::move(request));
  const tx::ReadRowTexts texts = co_await tx::decodeRowTexts(std::move(reply.body), {});
  co_return texts.rows.size();
}

inline std::function<double()> readFloor(testing::AppFixture& fx, std::vector<std::vector<tx::HttpRequest>> steps,
                                         int rows) {
  for (auto& step : steps)
    for (auto& request : step) request.setHeader("apikey", fx.backend.publishableKey().toUtf8());
  return [steps = std::move(steps), rows] {
    QElapsedTimer t;
    t.start();
    bool listed = false;
    for (const auto& step : steps) {
      // Tasks start as they are made: the step's reads are all on their way before the first is awaited.
      std::vector<QCoro::Task<qsizetype>> reads;
      for (const auto& request : step) reads.push_back(fetchAndDecode(request));
      qsizetype held = 0;
      for (auto& read : reads) held += testing::await(std::move(read));
      listed = listed || held == rows;
    }
    const double ms = msSince(t);
    if (!listed) std::abort();
    return ms;
  };
}

struct Medians {
  double page = 0;
  double baseline = 0;
  // Each repetition's own page / baseline, the two run back to back.
  std::vector<double> pairRatios;
  // The median of the repetitions' own ratios, not the quotient of the two medians: a few seconds'
  // fast or slow spell of the machine (or of the processor a side ran on) then weighs on both
  // sides of the repetitions it meets, instead of on the one median it happened to move.
  double ratio() const { return pairRatios.empty() ? page / baseline : median(pairRatios); }
};

// Repetitions of a side that takes milliseconds to tens of them (a page of up to 10,000 rows): on
// a shared machine, seven left the median a tenth to a fifth either way.
constexpr int kShortRunRepetitions = 21;

// One warm-up run of the page (fonts, icons, styles), then `repetitions` of each, interleaved and
// alternating which goes first, so that a slow stretch of the machine weighs on both.
inline Medians interleaved(int repetitions, const std::function<double()>& page,
                           const std::function<double()>& baseline) {
  page();
  std::vector<double> pages, baselines, ratios;
  for (int rep = 0; rep < repetitions; ++rep) {
    if (rep % 2) {
      baselines.push_back(baseline());
      pages.push_back(page());
    } else {
      pages.push_back(page());
      baselines.push_back(baseline());
    }
    ratios.push_back(pages.back() / baselines.back());
  }
  return {median(pages), median(baselines), std::move(ratios)};
}

// "--only page" or "--only floor" runs that side alone, "--runs N" times (5 unless told), and
// prints its times instead of a ratio: a profile of one side holds nothing of the other.
// Gives whether the arguments asked for it (and it ran).
inline bool runOneSide(const QStringList& arguments, const char* name, const std::function<double()>& page,
                       const std::function<double()>& floor) {
  const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
  if (only < 0 || only + 1 >= arguments.size()) return false;
  const QString side = arguments.at(only + 1);
  if (side != QLatin1String("page") && side != QLatin1String("floor")) return false;
  const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
  const int runs = at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments.at(at + 1).toInt()) : 5;
  const std::function<double()>& run = side == QLatin1String("page") ? page : floor;
  for (int i = 0; i < runs; ++i) std::printf("%s %s run %d: %.0f ms\n", name, qPrintable(side), i + 1, run());
  return true;
}

}  // namespace bench
