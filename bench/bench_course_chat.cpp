// How long the course chat takes to open on 500 messages and to take in 1,000 live messages,
// against decoding the same rows alone.
//
//   course_chat_open_and_live_vs_decode: from making the page to the page showing all 1,500
//     messages painted: the permission reads, the read of the newest 500 over loopback HTTP and its
//     names and attachments, the two channels joined, then 1,000 rows inserted on the backend and
//     delivered over the realtime socket, each read for its names and attachments in batches and
//     inserted into the list without a reload; against tx::decodeRows on the bytes of the 500-row
//     reply and of the 1,000 live rows. The message read is answered from memory: the query work a
//     hosted backend does on its own machines would otherwise run on the client's thread here.
//     The live rows still pass through the in-process realtime server, whose encoding runs on
//     this thread too.
// Each figure is the median of interleaved repetitions; the ratio is page / decode. The goal is
// at most 2.

#include "app/features/course_chat/presentation/chat_message_model.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "app/core/data/channel_subscription.h"
#include "bench/bench_harness.h"
#include "localbackend/database.h"
#include "localbackend/demo_course_chat.h"
#include "platform/backend/backend_client.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <cstdio>

namespace {

constexpr int kOpened = 500;
constexpr int kLive = 1000;
constexpr int kSenders = 40;

QString senderId(int i) { return QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i % kSenders, 12, 10, QLatin1Char('0')); }

tx::Json messageRow(const QString& id, int i, const QDateTime& at) {
  return tx::Json{{"id", tx::toStd(id)},
                  {"course_id", "c1"},
                  {"sender_id", tx::toStd(senderId(i))},
                  {"message_text", tx::toStd(QStringLiteral("رسالة رقم %1 عن حل المعادلات الخطية، راجعوا الدرس الثالث قبل الحصة.").arg(i))},
                  {"created_at", tx::toStd(at.toString(Qt::ISODateWithMs))},
                  {"edited_at", nullptr}};
}

void seed(lb::Database& db) {
  lb::createCourseChatTables(db);
  db.insert("courses", tx::Json{{"id", "c1"}, {"title", "الجبر"}, {"teacher_id", "t-me"}});
  db.insert("course_chat_settings", tx::Json{{"course_id", "c1"}, {"is_enabled", true}, {"posting_enabled", true},
                                             {"attachments_enabled", true}, {"max_attachment_size_bytes", 10485760}});
  for (int s = 0; s < kSenders; ++s)
    db.insert("profiles", tx::Json{{"id", tx::toStd(senderId(s))}, {"full_name", "طالب رقم " + std::to_string(s)}});
  const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < kOpened; ++i)
    db.insert("course_chat_messages",
              messageRow(QStringLiteral("9a1b2c3d-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), i, first.addSecs(60 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();

  bench::PageFixture fx;
  fx.signInAs(testing::Role::Teacher, QStringLiteral("t-me"));
  seed(fx.backend.db());
  lb::registerDemoCourseChat(fx.backend);

  // The bytes of the message read the page makes.
  tx::HttpRequest raw = fx.client->from("course_chat_messages")
                            .select(CourseChatRepository::messageColumns)
                            .eq("course_id", "c1")
                            .order("created_at", tx::Order::Descending)
                            .limit(CourseChatRepository::messageLimit)
                            .request();
  raw.setHeader("Authorization", "Bearer " + fx.client->auth().currentSession()->accessToken.toUtf8());
  const QByteArray body = bench::replyBytes(fx, raw);
  if (tx::decodeRows(body).size() != kOpened) {
    std::fprintf(stderr, "unexpected reply\n");
    return 1;
  }
  bench::answerFromMemory(fx.backend, {{QStringLiteral("/course_chat_messages"), &body}});

  bench::Window window;

  int round = 0;
  QByteArray liveBody;
  const auto openAndTakeLive = [&] {
    ++round;
    const QDateTime start(QDate(2026, 12, 2), QTime(8, 0), Qt::UTC);
    tx::JsonList live;
    for (int i = 0; i < kLive; ++i)
      live << messageRow(QStringLiteral("live-%1-%2").arg(round).arg(i, 4, 10, QLatin1Char('0')), i, start.addSecs(i));
    QElapsedTimer t;
    t.start();
    auto* page = new StudentCourseChatPage(*fx.services, QStringLiteral("c1"), QStringLiteral("الجبر"));
    window.layout->addWidget(page);
    bench::waitUntil([&] { return !page->isLoading() && page->messageFeed() && page->messageFeed()->isJoined(); });
    for (const tx::Json& row : live) fx.backend.db().insert("course_chat_messages", row);
    bench::waitUntil([&] { return page->messages()->rowCount() >= kOpened + kLive && page->pendingLiveRows() == 0; });
    window.paint();
    const double ms = bench::msSince(t);
    delete page;
    fx.backend.db().remove("course_chat_messages",
                           [](const tx::Json& row) { return tx::textOf(row, "id").startsWith(QLatin1String("live-")); });
    QCoreApplication::processEvents();
    if (liveBody.isEmpty()) {
      tx::Json array = tx::Json::array();
      for (const tx::Json& row : live) array.push_back(row);
      liveBody = QByteArray::fromStdString(array.dump());
    }
    return ms;
  };
  const auto decode = bench::decodeTimer({&body, &liveBody}, kOpened + kLive);

  // The first opening is the warm-up (fonts, icons, styles, the realtime socket) and records the live body.
  const bench::Medians m = bench::interleaved(7, openAndTakeLive, decode);
  std::printf("course_chat_open_and_live_vs_decode ratio=%.2f (open and take in %.2f ms, decodeRows %.2f ms, %d + %d messages; goal <= 2)\n",
              m.ratio(), m.page, m.baseline, kOpened, kLive);
  return 0;
}
