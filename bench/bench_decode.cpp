// How much the client's row decoding costs over a bare JSON parse of the same reply.
//
// A local backend serves 10,000 enrollment rows (ten columns and a nested embedded student with
// its profile). The reply bytes are fetched once and then, interleaved and repeated:
//   decode_rows_vs_bare_parse: tx::decodeRows (what QueryBuilder::list() runs on a reply body)
//     against nlohmann::ordered_json::parse of the same bytes;
//   list_vs_fetch_and_parse: QueryBuilder::list() end to end over loopback HTTP against a raw
//     fetch of the same URL plus a bare parse (both include the local server's own work).
// Each time printed is the median of its side's repetitions (results freed outside the timed
// span); the ratio is the median of the repetitions' own client / bare, each repetition running
// the two sides back to back, so that a slow spell of the machine weighs on both alike.

#include "bench/bench_harness.h"
#include "tests/support/test_support.h"

#include "localbackend/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kStudents = 250;

void seed(lb::Database& db) {
  db.createTable("profiles");
  db.createTable("students");
  db.createTable("enrollments");
  db.addForeignKey("students", "id", "profiles");
  db.addForeignKey("enrollments", "student_id", "students");
  for (int s = 0; s < kStudents; ++s) {
    const std::string id = QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(s, 12, 10, QLatin1Char('0')).toStdString();
    db.insert("profiles", tx::Json{{"id", id},
                                   {"full_name", "طالب رقم " + std::to_string(s)},
                                   {"phone", "+97059" + std::to_string(1000000 + s)},
                                   {"avatar_url", nullptr}});
    db.insert("students",
              tx::Json{{"id", id}, {"student_number", "S-" + std::to_string(s)}, {"grade", std::to_string(9 + s % 4)}});
  }
  for (int i = 0; i < kRows; ++i) {
    const std::string student =
        QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i % kStudents, 12, 10, QLatin1Char('0')).toStdString();
    db.insert(
        "enrollments",
        tx::Json{{"id", QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
                 {"course_id", QStringLiteral("c%1").arg(i % 40).toStdString()},
                 {"student_id", student},
                 {"status", i % 7 == 0 ? "pending" : "active"},
                 {"start_date", "2024-09-01"},
                 {"end_date", nullptr},
                 {"fee", 250.5 + i % 3},
                 {"paid", i % 5 * 50},
                 {"notes", i % 3 == 0 ? tx::Json("دفعة أولى مستلمة") : tx::Json()},
                 {"created_at", "2024-09-01T08:30:00.123456+00:00"}});
  }
}

const QString kColumns = QStringLiteral(
    "id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at, "
    "student:students(id, student_number, grade, profile:profiles(full_name, phone, avatar_url))");

double timeMs(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocks up to a few megabytes come from the heap for the whole run. By default the allocator
  // maps such a block freshly, page by page, until a block of that size has once been freed, and
  // which side frees the first one decides for the rest of the process: one run of this bench
  // could find the bare parse a third slower than the client's decoding for no fault of either.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("talvorix.localbackend.debug=false"));

  testing::BackendFixture f;
  seed(f.backend.db());

  const tx::HttpRequest raw = [&] {
    tx::HttpRequest r = f.client->from("enrollments").select(kColumns).request();
    r.setHeader("apikey", f.backend.publishableKey().toUtf8());
    return r;
  }();
  const QByteArray body = testing::await(tx::Http::send(raw)).body;

  // Sanity: both paths see the same rows.
  const tx::JsonList decoded = tx::decodeRows(body);
  if (decoded.size() != kRows || !decoded.front().contains("student") ||
      !decoded.front()["student"].contains("profile")) {
    std::fprintf(stderr, "unexpected reply: %lld rows\n", static_cast<long long>(decoded.size()));
    return 1;
  }

  // Runs the two sides alternately, each going first every other time, so that neither inherits
  // a warmer allocator or cache from the other; gives the two medians. What a side produced is
  // freed outside the timed span (`release`), so that only getting the rows is measured.
  tx::JsonList keptRows;
  nlohmann::ordered_json keptJson;
  auto release = [&] {
    keptRows.clear();
    keptJson = nullptr;
  };
  auto compare = [&](int repetitions, const std::function<void()>& ours, const std::function<void()>& theirs) {
    std::vector<double> a, b, ratios;
    for (int rep = 0; rep < repetitions; ++rep) {
      for (int side = 0; side < 2; ++side) {
        const bool oursNow = (side == 0) == (rep % 2 == 0);
        (oursNow ? a : b).push_back(timeMs(oursNow ? ours : theirs));
        release();
      }
      ratios.push_back(a.back() / b.back());
    }
    return bench::Medians{bench::median(a), bench::median(b), std::move(ratios)};
  };

  const bench::Medians decode = compare(
      21,
      [&] {
        keptRows = tx::decodeRows(body);
        if (keptRows.size() != kRows) std::abort();
      },
      [&] {
        keptJson = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size());
        if (keptJson.size() != kRows) std::abort();
      });

  const bench::Medians list = compare(
      8,
      [&] {
        keptRows = testing::await(f.client->from("enrollments").select(kColumns).list());
        if (keptRows.size() != kRows) std::abort();
      },
      [&] {
        tx::HttpResponse r = testing::await(tx::Http::send(raw));
        keptJson = nlohmann::ordered_json::parse(r.body.constData(), r.body.constData() + r.body.size());
        if (keptJson.size() != kRows) std::abort();
      });

  std::printf("decode_rows_vs_bare_parse ratio=%.2f (decodeRows %.2f ms, bare parse %.2f ms, %d rows, %lld bytes)\n",
              decode.ratio(), decode.page, decode.baseline, kRows, static_cast<long long>(body.size()));
  std::printf(
      "list_vs_fetch_and_parse ratio=%.2f (list() %.2f ms, fetch + bare parse %.2f ms, end to end over loopback)\n",
      list.ratio(), list.page, list.baseline);
  return 0;
}
