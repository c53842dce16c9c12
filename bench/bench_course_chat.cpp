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
#include "localbackend/database.h"
#include "localbackend/demo_course_chat.h"
#include "platform/backend/backend_client.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

  testing::AppFixture fx;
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
  raw.setHeader("apikey", fx.backend.publishableKey().toUtf8());
  raw.setHeader("Authorization", "Bearer " + fx.client->auth().currentSession()->accessToken.toUtf8());
  const QByteArray body = testing::await(tx::Http::send(raw)).body;
  if (tx::decodeRows(body).size() != kOpened) {
    std::fprintf(stderr, "unexpected reply\n");
    return 1;
  }
  fx.backend.setInterceptor([&body](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.method != QLatin1String("GET") || !r.path.endsWith(QLatin1String("/course_chat_messages"))) return std::nullopt;
    lb::Reply reply;
    reply.body = body;
    return reply;
  });

  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();
  QCoreApplication::processEvents();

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
    layout->addWidget(page);
    while (page->isLoading() || !page->messageFeed() || !page->messageFeed()->isJoined())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (const tx::Json& row : live) fx.backend.db().insert("course_chat_messages", row);
    while (page->messages()->rowCount() < kOpened + kLive || page->pendingLiveRows() > 0)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.repaint();
    QCoreApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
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
  const auto decode = [&] {
    QElapsedTimer t;
    t.start();
    tx::JsonList rows = tx::decodeRows(body);
    rows += tx::decodeRows(liveBody);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (rows.size() != kOpened + kLive) std::abort();
    return ms;
  };

  openAndTakeLive();  // warm-up: fonts, icons, styles, the realtime socket
  std::vector<double> opened, decoded;
  for (int rep = 0; rep < 7; ++rep) {
    if (rep % 2) {
      decoded.push_back(decode());
      opened.push_back(openAndTakeLive());
    } else {
      opened.push_back(openAndTakeLive());
      decoded.push_back(decode());
    }
  }
  const double openMs = median(opened), decodeMs = median(decoded);
  std::printf("course_chat_open_and_live_vs_decode ratio=%.2f (open and take in %.2f ms, decodeRows %.2f ms, %d + %d messages; goal <= 2)\n",
              openMs / decodeMs, openMs, decodeMs, kOpened, kLive);
  return 0;
}
