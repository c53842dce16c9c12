// How long the course chat takes to open a conversation of 10,000 messages, to be scrolled up to
// its first message and to take in 1,000 live ones, against a floor that does the same network
// work bare.
//
//   course_chat_open_scroll_live_vs_bare_client: from making the page to the page showing all
//     11,000 messages painted: the permission reads, the newest page of 500 and then, as the list
//     is scrolled to its top, every older page, each with its names and attachments; the two
//     channels joined; then 1,000 rows inserted on the backend, delivered over the realtime socket,
//     looked up in batches and added to the list without a reload. The floor is a client with no
//     page: the same repository reads (the rights, every page of messages with its names and
//     attachments) and the same 1,000 realtime frames received and decoded on a joined channel,
//     with their lookups in batches of the feed's size.
//   The backend (its loopback server, its realtime sockets, its tables, without the access rules,
//     which answer this teacher the same rows) runs on a thread of its own for both sides alike;
//     the bench stores its rows there. A table read made while no live row is stored is answered
//     from memory after the first time it is asked (a run of the floor before the timed runs asks
//     every one), so that neither side waits on the local backend filtering and encoding ten
//     thousand rows for each page; the live burst is stored, fanned out and looked up afresh each
//     run. "--reads-computed" has the backend compute every read instead.
//   The longest UI-thread gap is measured over the page's whole run (open, scroll to the top,
//   the burst); the floor's over its own run, for comparison. Each is the longest of all the
//   side's runs, the page's first (warm-up) run included.
// The times are the medians of interleaved repetitions; the ratio is the median of the
// repetitions' own page / floor. The goal is a ratio of at most 2 and a longest gap of at most
// 100 ms.
// "--only page" or "--only floor" (with "--runs N") runs one side alone, for a profile of it.

#include "app/core/data/channel_subscription.h"
#include "app/core/data/conversation_feed.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/conversation_view.h"
#include "app/features/course_chat/presentation/course_chat_session.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "bench/bench_conversation.h"
#include "bench/bench_gauges.h"
#include "bench/bench_harness.h"
#include "localbackend/database.h"
#include "localbackend/demo_course_chat.h"
#include "platform/async/async.h"
#include "platform/backend/backend_client.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <cstdio>

namespace {

constexpr int kOpened = 10000;
constexpr int kLive = 1000;
constexpr int kSenders = 40;
constexpr int kLookupBatch = 200;

QString senderId(int i) {
  return QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i % kSenders, 12, 10, QLatin1Char('0'));
}

tx::Json messageRow(const QString& id, int i, const QDateTime& at) {
  return tx::Json{
      {"id", tx::toStd(id)},
      {"course_id", "c1"},
      {"sender_id", tx::toStd(senderId(i))},
      {"message_text",
       tx::toStd(QStringLiteral("رسالة رقم %1 عن حل المعادلات الخطية، راجعوا الدرس الثالث قبل الحصة.").arg(i))},
      {"created_at", tx::toStd(at.toString(Qt::ISODateWithMs))},
      {"edited_at", nullptr}};
}

void seed(lb::Database& db) {
  lb::createCourseChatTables(db);
  db.insert("courses", tx::Json{{"id", "c1"}, {"title", "الجبر"}, {"teacher_id", "t-me"}});
  db.insert("course_chat_settings", tx::Json{{"course_id", "c1"},
                                             {"is_enabled", true},
                                             {"posting_enabled", true},
                                             {"attachments_enabled", true},
                                             {"max_attachment_size_bytes", 10485760}});
  for (int s = 0; s < kSenders; ++s)
    db.insert("profiles", tx::Json{{"id", tx::toStd(senderId(s))}, {"full_name", "طالب رقم " + std::to_string(s)}});
  const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < kOpened; ++i)
    db.insert("course_chat_messages",
              messageRow(QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), i,
                         first.addSecs(60 * i)));
}

QStringList unknownSenders(const tx::JsonList& rows, QSet<QString>& known) {
  QStringList ids;
  for (const tx::Json& row : rows)
    if (const QString id = tx::textOf(row, "sender_id"); !id.isEmpty() && !known.contains(id)) {
      known.insert(id);
      ids << id;
    }
  return ids;
}

QStringList idsOf(const tx::JsonList& rows) {
  QStringList ids;
  for (const tx::Json& row : rows) ids << tx::textOf(row, "id");
  return ids;
}

// The floor's reads: what the page reads, with nothing shown.
QCoro::Task<> bareReads(std::shared_ptr<CourseChatRepository> repo, int* rows, bool* done) {
  co_await repo->loadRights(QStringLiteral("c1"));
  co_await repo->moderatorIds(QStringLiteral("c1"));
  QSet<QString> known;
  for (int offset = 0;; offset += CourseChatRepository::messageLimit) {
    const tx::JsonList page =
        co_await repo->messagesPage(QStringLiteral("c1"), offset, CourseChatRepository::messageLimit);
    co_await repo->profileNames(unknownSenders(page, known));
    co_await repo->attachmentsOf(QStringLiteral("c1"), idsOf(page));
    *rows += int(page.size());
    if (page.size() < CourseChatRepository::messageLimit) break;
  }
  *done = true;
}

QCoro::Task<> bareLookups(std::shared_ptr<CourseChatRepository> repo, tx::JsonList batch, int* looked) {
  QSet<QString> known;
  co_await repo->profileNames(unknownSenders(batch, known));
  co_await repo->attachmentsOf(QStringLiteral("c1"), idsOf(batch));
  *looked += int(batch.size());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();

  bench::ConversationBench env(
      app.arguments(),
      [](lb::LocalBackend& backend) {
        seed(backend.db());
        lb::registerDemoCourseChat(backend);
      },
      QStringLiteral("course_chat_messages"), kLive, messageRow);
  bench::RemoteFixture& fx = env.fx;
  const auto repository = fx.services->get<CourseChatRepository>();

  double pageGap = 0, floorGap = 0;
  std::vector<double> pageGaps, floorGaps;
  const auto page = [&] {
    tx::JsonList live = env.liveRows();
    bench::GapMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    auto* chat =
        new StudentCourseChatPage(*fx.services, QStringLiteral("c1"), QStringLiteral("الجبر"), &env.window.widget);
    env.window.layout->addWidget(chat);
    // The chat's session holds what it loaded; its list is the one widget of that name.
    CourseChatSession* session = chat->findChild<CourseChatSession*>();
    ConversationFeed* feed = session->conversation();
    bench::waitUntil([&] { return !session->isLoading() && feed->subscription() && feed->subscription()->isJoined(); });
    ConversationModel* model = feed->model();
    auto* list = chat->findChild<ConversationView*>(QStringLiteral("messageList"));
    bench::scrollToFirstMessage(model, list->verticalScrollBar(), [&] { return feed->isFetchingOlder(); });
    env.insertLive(std::move(live));
    bench::waitUntil(
        [&] { return model->rowCount() >= kOpened + kLive && feed->pendingLiveRows() == 0 && !feed->isTakingLive(); });
    env.window.paint();
    const double ms = bench::msSince(t);
    pageGaps.push_back(meter.stop());
    delete chat;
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
    int rows = 0, received = 0, looked = 0;
    bool done = false;
    tx::JsonList pending;
    tx::detach(bareReads(repository, &rows, &done), "bench reads");
    ChannelSubscription* feed = repository->subscribeMessages(QStringLiteral("c1"), &owner, [&](const tx::Json& row) {
      ++received;
      pending << row;
      if (pending.size() >= kLookupBatch || received == kLive) {
        tx::detach(bareLookups(repository, std::exchange(pending, {}), &looked), "bench lookups");
      }
    });
    bench::waitUntil([&] { return done && feed->isJoined(); });
    env.insertLive(std::move(live));
    bench::waitUntil([&] { return looked >= kLive; });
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
  if (bench::runOneSide(app.arguments(), "course_chat_open_scroll_live_vs_bare_client", page, bare)) return 0;
  const bench::Medians m = bench::interleaved(3, page, bare);
  pageGap = bench::longest(pageGaps);
  floorGap = bench::longest(floorGaps);
  std::printf(
      "course_chat_open_scroll_live_vs_bare_client ratio=%.2f (page %.0f ms, bare client %.0f ms, %d + %d "
      "messages; longest UI gap page %.0f ms, bare client %.0f ms; goal ratio <= 2, gap <= 100 ms)\n",
      m.ratio(), m.page, m.baseline, kOpened, kLive, pageGap, floorGap);
  return 0;
}
