// How long a private conversation takes to open on 10,000 messages, to be scrolled up to its
// first message and to take in 1,000 live ones, against a floor that does the same network work
// bare.
//
//   private_conversation_open_scroll_live_vs_bare_client: from making the page to the page showing
//     all 11,000 messages painted: the newest page of 100 and then, as the list is scrolled to its
//     top, every older page; the feed joined; then 1,000 rows inserted on the backend, delivered
//     over the realtime socket and added to the list without a reload. The floor is a client with
//     no page: the same page reads and the same 1,000 realtime frames received and decoded on a
//     joined channel.
//   The backend (its loopback server, its realtime sockets, its tables, without the access rules,
//     which answer this teacher, a member of the conversation, the same rows) runs on a thread of
//     its own for both sides alike; the bench stores its rows there. A table read made while no
//     live row is stored is answered from memory after the first time it is asked (a run of the
//     floor before the timed runs asks every one), so that neither side waits on the local backend
//     filtering and encoding ten thousand rows for each of the 101 pages; the live burst is stored
//     and fanned out afresh each run. "--reads-computed" has the backend compute every read instead.
//   The longest UI-thread gap is measured over the page's whole run; the floor's over its own.
//   Each is the longest of all the side's runs, the page's first (warm-up) run included.
// The times are the medians of interleaved repetitions; the ratio is the median of the
// repetitions' own page / floor. The goal is a ratio of at most 2 and a longest gap of at most
// 100 ms.
// "--only page" or "--only floor" (with "--runs N") runs one side alone, for a profile of it.

#include "app/core/data/channel_subscription.h"
#include "app/core/data/conversation_feed.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/conversation_view.h"
#include "app/features/messaging/data/private_messaging_repository.h"
#include "app/features/messaging/presentation/private_conversation_page.h"
#include "bench/bench_conversation.h"
#include "bench/bench_gauges.h"
#include "bench/bench_harness.h"
#include "localbackend/database.h"
#include "localbackend/demo_private_messages.h"
#include "platform/async/async.h"
#include "platform/backend/backend_client.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <cstdio>

namespace {

constexpr int kOpened = 10000;
constexpr int kLive = 1000;

tx::Json messageRow(const QString& id, int i, const QDateTime& at) {
  return tx::Json{
      {"id", tx::toStd(id)},
      {"conversation_id", "k1"},
      {"sender_id", i % 2 ? "t-me" : "s-1"},
      {"message_text",
       tx::toStd(QStringLiteral("رسالة رقم %1 عن حل المعادلات الخطية، راجع الدرس الثالث قبل الحصة.").arg(i))},
      {"created_at", tx::toStd(at.toString(Qt::ISODateWithMs))},
      {"read_at", nullptr}};
}

void seed(lb::Database& db) {
  db.createTable(QStringLiteral("course_private_conversations"), {QStringLiteral("id")},
                 tx::Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}, {"updated_at", "now()"}},
                 {"id", "course_id", "student_id", "teacher_id", "created_at", "updated_at", "last_message_at"});
  db.createTable(QStringLiteral("course_private_messages"), {QStringLiteral("id")},
                 tx::Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}},
                 {"id", "conversation_id", "sender_id", "message_text", "created_at", "read_at"});
  db.insert("courses", tx::Json{{"id", "c1"}, {"title", "الجبر"}, {"teacher_id", "t-me"}});
  db.insert("course_private_conversations",
            tx::Json{{"id", "k1"}, {"course_id", "c1"}, {"student_id", "s-1"}, {"teacher_id", "t-me"}});
  const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < kOpened; ++i)
    db.insert("course_private_messages",
              messageRow(QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), i,
                         first.addSecs(60 * i)));
}

// The floor's reads: every page the page reads, with nothing shown.
QCoro::Task<> bareReads(std::shared_ptr<PrivateMessagingRepository> repo, int* rows, bool* done) {
  for (int offset = 0;; offset += PrivateConversationPage::pageSize) {
    const tx::JsonList page =
        co_await repo->messagesPage(QStringLiteral("k1"), offset, PrivateConversationPage::pageSize);
    *rows += int(page.size());
    if (page.size() < PrivateConversationPage::pageSize) break;
  }
  *done = true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();

  bench::ConversationBench env(
      app.arguments(),
      [](lb::LocalBackend& backend) {
        seed(backend.db());
        lb::registerDemoPrivateMessages(backend);
      },
      QStringLiteral("course_private_messages"), kLive, messageRow);
  bench::RemoteFixture& fx = env.fx;
  const auto repository = fx.services->get<PrivateMessagingRepository>();

  std::vector<double> pageGaps, floorGaps;
  const auto page = [&] {
    tx::JsonList live = env.liveRows();
    bench::GapMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    auto* view = new PrivateConversationPage(*fx.services, QStringLiteral("k1"), QStringLiteral("سارة"),
                                             QStringLiteral("الجبر"), &env.window.widget);
    env.window.layout->addWidget(view);
    bench::waitUntil([&] { return !view->isLoading() && view->feed() && view->feed()->isJoined(); });
    ConversationModel* model = view->conversation()->model();
    bench::scrollToFirstMessage(model, view->messageList()->verticalScrollBar(),
                                [&] { return view->conversation()->isFetchingOlder(); });
    env.insertLive(std::move(live));
    bench::waitUntil([&] { return model->rowCount() >= kOpened + kLive; });
    env.window.paint();
    const double ms = bench::msSince(t);
    pageGaps.push_back(meter.stop());
    delete view;
    env.dropLive();
    return ms;
  };
  const auto bare = [&] {
    tx::JsonList live = env.liveRows();
    QObject owner;
    bench::GapMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    int rows = 0, received = 0;
    bool done = false;
    tx::detach(bareReads(repository, &rows, &done), "bench reads");
    ChannelSubscription* feed =
        repository->subscribe(QStringLiteral("k1"), &owner, [&](const tx::Json&) { ++received; });
    bench::waitUntil([&] { return done && feed->isJoined(); });
    env.insertLive(std::move(live));
    bench::waitUntil([&] { return received >= kLive; });
    const double ms = bench::msSince(t);
    floorGaps.push_back(meter.stop());
    if (rows != kOpened) std::abort();
    delete feed;
    env.dropLive();
    return ms;
  };

  // Every read both sides make is asked once, so that each run meets the backend's answers in memory.
  bare();
  floorGaps.clear();
  if (bench::runOneSide(app.arguments(), "private_conversation_open_scroll_live_vs_bare_client", page, bare)) return 0;
  const bench::Medians m = bench::interleaved(3, page, bare);
  std::printf(
      "private_conversation_open_scroll_live_vs_bare_client ratio=%.2f (page %.0f ms, bare client %.0f ms, "
      "%d + %d messages; longest UI gap page %.0f ms, bare client %.0f ms; goal ratio <= 2, gap <= 100 ms)\n",
      m.ratio(), m.page, m.baseline, kOpened, kLive, bench::longest(pageGaps), bench::longest(floorGaps));
  return 0;
}
