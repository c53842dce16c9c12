#include "app/core/data/channel_subscription.h"
#include "app/core/network/network_status_service.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/features/course_chat/presentation/chat_bubble_delegate.h"
#include "app/features/course_chat/presentation/chat_message_model.h"
#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "localbackend/demo_course_chat.h"
#include "localbackend/realtime_service.h"
#include "tests/support/fake_picker.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

Q_DECLARE_METATYPE(tx::Json)

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

const QString kTeacher = QStringLiteral("u-teacher");
const QString kStudent = QStringLiteral("u-me");
const QString kOther = QStringLiteral("u-other");
const QString kBucket = QStringLiteral("course-chat-files");

// The chat bucket's rules as the hosted project grants them: members read and add, the uploader
// and the teachers remove.
void addChatBucket(PageHost& host) {
  host.backend.storage().createBucket(kBucket, false);
  Json rules = sharedSeed().contains("storage_rules") ? sharedSeed()["storage_rules"] : Json::object();
  if (!rules.contains("buckets")) rules["buckets"] = Json::object();
  rules["buckets"][tx::toStd(kBucket)] = Json::parse(R"([
    {"for": ["select", "insert"], "roles": ["authenticated"]},
    {"for": ["delete"], "roles": ["teacher"]},
    {"for": ["delete"], "roles": ["authenticated"], "owner": true}])");
  host.backend.storage().setRules(rules);
}

// A host signed in as `who` on course c1 ("Algebra") of u-teacher, with u-me and u-other actively
// enrolled, the chat's tables and rules, the chat settings row when given and further rows.
std::unique_ptr<PageHost> chatHost(const QString& who, const char* settings = R"({"course_id": "c1", "is_enabled": true,
    "posting_enabled": true, "attachments_enabled": true, "max_attachment_size_bytes": 10485760})",
                                   const char* rows = "{}") {
  auto host = std::make_unique<PageHost>();
  host->addUser(Role::Teacher, kTeacher);
  host->addUser(Role::Student, kStudent);
  host->addUser(Role::Student, kOther);
  host->addRows(R"({
    "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
    "enrollments": [
      {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"},
      {"id": "e2", "course_id": "c1", "student_id": "u-other", "status": "active"}]
  })");
  lb::Database& db = host->backend.db();
  db.update("profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-teacher"; }, Json{{"full_name", "الأستاذ سامي"}});
  db.update("profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-me"; }, Json{{"full_name", "سارة أحمد"}});
  db.update("profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-other"; }, Json{{"full_name", "  "}});
  lb::createCourseChatTables(db);
  lb::registerDemoCourseChat(host->backend);
  addChatBucket(*host);
  if (settings) db.insert("course_chat_settings", Json::parse(settings));
  host->addRows(rows);
  await(host->client->auth().signInWithPassword(AppFixture::emailOf(who), AppFixture::password));
  host->backend.clearRequests();
  return host;
}

// A second signed-in user on the same backend, with its own client, services and window.
struct Peer {
  std::shared_ptr<tx::MemorySecureStore> secrets = std::make_shared<tx::MemorySecureStore>();
  std::unique_ptr<tx::BackendClient> client;
  std::unique_ptr<AppServices> services;
  tx::Navigator navigator;

  Peer(PageHost& host, const QString& id) {
    client = std::make_unique<tx::BackendClient>(host.backend.baseUrl(), host.backend.publishableKey(), *secrets);
    await(client->auth().signInWithPassword(AppFixture::emailOf(id), AppFixture::password));
    services = std::make_unique<AppServices>(*client, NetworkStatusService::instance(), host.launcher);
    navigator.resize(1280, 800);
    navigator.show();
  }
  ~Peer() {
    navigator.replaceAll(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  StudentCourseChatPage* open() {
    auto* page = new StudentCourseChatPage(*services, QStringLiteral("c1"), QStringLiteral("Algebra"));
    navigator.replaceAll(page);
    return page;
  }
};

StudentCourseChatPage* openChat(PageHost& host) {
  auto* page = new StudentCourseChatPage(host.app(), QStringLiteral("c1"), QStringLiteral("Algebra"));
  host.show(page);
  return page;
}

bool ready(StudentCourseChatPage* page) {
  return QTest::qWaitFor([&] { return !page->isLoading(); }) &&
         QTest::qWaitFor([&] { return page->messageFeed() && page->messageFeed()->isJoined(); });
}

QStringList ids(const StudentCourseChatPage* page) {
  QStringList out;
  for (const Json& row : page->messages()->rows()) out << tx::textOf(row, "id");
  return out;
}

Json message(const QString& id, const QString& sender, const QString& text, const QString& at) {
  return Json{{"id", tx::toStd(id)}, {"course_id", "c1"}, {"sender_id", tx::toStd(sender)},
              {"message_text", tx::toStd(text)}, {"created_at", tx::toStd(at)}};
}

bool visible(QWidget* page, const QString& name) {
  auto* w = page->findChild<QWidget*>(name);
  return w && w->isVisibleTo(page);
}

QAction* menuAction(QWidget* page, const QString& value) {
  return page->findChild<QAction*>(value + QStringLiteral("Action"));
}

bool typeAndSend(StudentCourseChatPage* page, const QString& text) {
  page->findChild<QPlainTextEdit*>("messageInput")->setPlainText(text);
  return tap(page->findChild<QPushButton*>("sendButton"));
}

}  // namespace

class TstCourseChat : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { tx::setTimeScale(0.05); }

  // The rights each user gets from the four rows.
  void rights_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("moderator");
    QTest::addColumn<QString>("expected");  // send upload members settings owner moderator
    const QString open = R"({"is_enabled": true, "posting_enabled": true})";
    QTest::addRow("owner without settings") << kTeacher << "" << "" << "" << "SUMXOD";
    QTest::addRow("owner, chat closed and frozen") << kTeacher << R"({"is_enabled": false})" << R"({"is_frozen": true})" << ""
                                                   << "SUMXOD";
    QTest::addRow("member without settings") << kStudent << "" << "" << "" << "------";
    QTest::addRow("member of an open chat") << kStudent << open << "" << "" << "S-----";
    QTest::addRow("posting off") << kStudent << R"({"is_enabled": true, "posting_enabled": false})" << "" << "" << "------";
    QTest::addRow("chat closed") << kStudent << R"({"is_enabled": false, "posting_enabled": true})" << "" << "" << "------";
    QTest::addRow("frozen") << kStudent << open << R"({"is_frozen": true})" << "" << "------";
    QTest::addRow("enabled as text") << kStudent << R"({"is_enabled": "true", "posting_enabled": true})" << "" << "" << "------";
    QTest::addRow("moderator without send right") << kStudent << open << ""
                                                  << R"({"can_send_messages": false, "can_upload_files": true})" << "-U---M";
    QTest::addRow("moderator, send right missing") << kStudent << open << "" << R"({"can_manage_members": true})"
                                                   << "S-M--M";
    QTest::addRow("moderator of settings") << kStudent << open << "" << R"({"can_manage_settings": true})" << "S--X-M";
  }
  void rights() {
    QFETCH(QString, user);
    QFETCH(QString, settings);
    QFETCH(QString, control);
    QFETCH(QString, moderator);
    QFETCH(QString, expected);
    const auto row = [](const QString& text) {
      return text.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(text.toStdString()));
    };
    const CourseChatRights r = CourseChatRights::derive(user, Json{{"teacher_id", tx::toStd(kTeacher)}}, row(settings),
                                                        row(control), row(moderator));
    const QString got = QString(r.canSend ? "S" : "-") + (r.canUpload ? "U" : "-") + (r.canManageMembers ? "M" : "-") +
                        (r.canManageSettings ? "X" : "-") + (r.isOwner ? "O" : "-") +
                        (r.isModerator ? (r.isOwner ? "D" : "M") : (r.isOwner ? "D" : "-"));
    QCOMPARE(got, expected);
  }

  void sizeLimit_data() {
    QTest::addColumn<Json>("value");
    QTest::addColumn<qint64>("limit");
    QTest::addRow("missing") << Json() << qint64(10485760);
    QTest::addRow("lower") << Json(5000000) << qint64(5000000);
    QTest::addRow("above 10 MiB") << Json(50000000) << qint64(10485760);
    QTest::addRow("zero") << Json(0) << qint64(1);
    QTest::addRow("text") << Json("2048") << qint64(2048);
    QTest::addRow("unreadable") << Json("big") << qint64(10485760);
  }
  void sizeLimit() {
    QFETCH(Json, value);
    QFETCH(qint64, limit);
    Json settings = Json::object();
    if (!value.is_null()) settings["max_attachment_size_bytes"] = value;
    QCOMPARE(CourseChatRights::derive(kStudent, std::nullopt, settings, std::nullopt, std::nullopt).maxAttachmentSizeBytes, limit);
  }

  // The page against the backend: what each user sees and may use.
  void pageRights_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("settingsRow");
    QTest::addColumn<bool>("canSend");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("role");
    QTest::addRow("owner") << kTeacher << "{}" << true << true << true << "" << QStringList{"admins", "members", "settings"}
                           << "مالك المقرر";
    QTest::addRow("owner without settings") << kTeacher << "{}" << false << true << true << "chatDisabledBanner"
                                            << QStringList{"admins", "members", "settings"} << "مالك المقرر";
    QTest::addRow("member") << kStudent << "{}" << true << true << false << "" << QStringList{} << "";
    QTest::addRow("member without settings") << kStudent << "{}" << false << false << false << "chatDisabledBanner"
                                             << QStringList{} << "";
    QTest::addRow("posting off") << kStudent
                                 << R"({"course_chat_settings": [{"course_id": "c2"}]})" << true << true << false << ""
                                 << QStringList{} << "";
    QTest::addRow("frozen") << kStudent
                            << R"({"course_chat_member_controls": [{"course_id": "c1", "student_id": "u-me", "is_frozen": true}]})"
                            << true << false << false << "frozenBanner" << QStringList{} << "";
    QTest::addRow("moderator without send right")
        << kStudent
        << R"({"course_chat_admins": [{"course_id": "c1", "user_id": "u-me", "can_send_messages": false,
               "can_upload_files": false, "can_manage_members": true, "can_manage_settings": false}]})"
        << true << false << false << "" << QStringList{"members"} << "مشرف الدردشة";
  }
  void pageRights() {
    QFETCH(QString, user);
    QFETCH(QString, rows);
    QFETCH(bool, settingsRow);
    QFETCH(bool, canSend);
    QFETCH(bool, attach);
    QFETCH(QString, banner);
    QFETCH(QStringList, menu);
    QFETCH(QString, role);
    auto host = chatHost(user, settingsRow ? R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})" : nullptr,
                         rows.toUtf8().constData());
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    QCOMPARE(page->rights().canSend, canSend);
    auto* input = page->findChild<QPlainTextEdit*>("messageInput");
    QCOMPARE(input->isEnabled(), canSend);
    QCOMPARE(input->placeholderText(), canSend ? QString("اكتب شيئًا جميلًا...") : QString("الإرسال غير متاح لك حاليًا"));
    QCOMPARE(page->findChild<QPushButton*>("sendButton")->isEnabled(), canSend);
    QCOMPARE(visible(page, "attachButton"), attach);
    for (const QString name : {"chatDisabledBanner", "postingPausedBanner", "frozenBanner"})
      QCOMPARE(visible(page, name), name == banner);
    QStringList shown;
    if (visible(page, "manageChatButton"))
      for (QAction* a : page->findChild<QMenu*>("manageChatMenu")->actions())
        if (a->isVisible()) shown << a->data().toString();
    QCOMPARE(shown, menu);
    QCOMPARE(textIn(page, "onlineRole"), role);
    if (banner == "chatDisabledBanner")
      QCOMPARE(textIn(page->findChild<QWidget*>(banner), "noticeText").isEmpty() ||
                   labelWithText(page, "الدردشة معطلة حاليًا. يمكنك قراءة الرسائل السابقة."),
               true);
    // Nobody online but the user before the first presence sync counts as 1.
    QVERIFY(textIn(page, "onlineText").endsWith(" متصل الآن"));
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // A message sent by one member reaches the other live, once, without a reload, and the
  // sender sees it only when the feed brings it.
  void liveMessageArrivesOnce() {
    auto host = chatHost(kTeacher, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})",
                         R"({"course_chat_messages": [{"id": "m1", "course_id": "c1", "sender_id": "u-teacher",
                              "message_text": "أهلًا بكم", "created_at": "2026-12-14T08:00:00Z"}]})");
    auto* mine = openChat(*host);
    Peer student(*host, kStudent);
    auto* theirs = student.open();
    QVERIFY(ready(mine));
    QVERIFY(ready(theirs));
    QCOMPARE(mine->messageFeed()->name(), QString("course-chat-c1"));
    QCOMPARE(ids(theirs), QStringList{"m1"});
    const int reads = requestCount(host->backend, "/rest/v1/course_chat_messages", "GET");

    QVERIFY(typeAndSend(theirs, QStringLiteral("  سؤال عن الواجب  ")));
    QTRY_COMPARE(ids(mine).size(), 2);
    QTRY_COMPARE(ids(theirs).size(), 2);
    auto* input = theirs->findChild<QPlainTextEdit*>("messageInput");
    QCOMPARE(input->toPlainText(), QString());
    QCOMPARE(tx::textOf(mine->messages()->rowAt(1), "message_text"), QString("سؤال عن الواجب"));
    QCOMPARE(ids(mine), ids(theirs));
    // The live row came without a new read of the list; its sender's name was read for it.
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_chat_messages", "GET"), reads);
    QTRY_COMPARE(mine->bubbleContext().names.value(kStudent), QString("سارة أحمد"));
    QCOMPARE(ChatText::senderName(mine->messages()->rowAt(1), mine->bubbleContext()), QString("سارة أحمد"));
    QCOMPARE(ChatText::senderName(theirs->messages()->rowAt(1), theirs->bubbleContext()), QString("أنت"));
    QCOMPARE(ChatText::senderRole(theirs->messages()->rowAt(0), theirs->bubbleContext()), QString("المعلم"));

    // The same event again (a redelivery) adds nothing.
    const Json again = host->backend.db().rows("course_chat_messages").last();
    host->backend.realtime().broadcastInsert("course_chat_messages", again);
    QTest::qWait(50);
    QCOMPARE(ids(mine).size(), 2);
    // A message of another course does not reach this chat.
    host->backend.db().insert("course_chat_messages", Json::parse(R"({"id": "x1", "course_id": "c9", "sender_id": "u-teacher", "message_text": "x"})"));
    QTest::qWait(50);
    QCOMPARE(ids(mine).size(), 2);
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // Live rows are placed by created_at; an unreadable one counts as the epoch.
  void liveOrder() {
    ChatMessageModel model;
    model.setMessages({message("a", kTeacher, "1", "2026-12-14T08:00:00Z"), message("c", kTeacher, "3", "2026-12-14T10:00:00Z")});
    QVERIFY(model.addLive(message("b", kTeacher, "2", "2026-12-14T09:00:00Z")));
    QVERIFY(model.addLive(message("z", kTeacher, "0", "soon")));
    QVERIFY(model.addLive(message("d", kTeacher, "4", "2026-12-14T10:00:00Z")));
    QVERIFY(!model.addLive(message("b", kTeacher, "again", "2026-12-14T11:00:00Z")));
    QVERIFY(!model.addLive(Json{{"message_text", "no id"}}));
    QStringList order;
    for (const Json& row : model.rows()) order << tx::textOf(row, "id");
    QCOMPARE(order, (QStringList{"z", "a", "b", "c", "d"}));
  }

  // Only the newest 500 are read, shown oldest first, so a long chat keeps its newest message.
  void newestFiveHundred() {
    auto host = chatHost(kStudent);
    const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 520; ++i)
      host->backend.db().insert("course_chat_messages", message(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), kOther,
                                                                QString::number(i), first.addSecs(60 * i).toString(Qt::ISODate)));
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    const QStringList shown = ids(page);
    QCOMPARE(shown.size(), 500);
    QCOMPARE(shown.first(), QString("m020"));
    QCOMPARE(shown.last(), QString("m519"));
    const auto reads = host->backend.requestsTo("/rest/v1/course_chat_messages", "GET");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads[0].queryValue("limit"), QString("500"));
    QCOMPARE(reads[0].queryValue("order"), QString("created_at.desc.nullslast"));
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // Sending: blanks do nothing, 10,000 characters after trimming go, 10,001 are refused.
  void sendLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("inserts");
    QTest::addColumn<QString>("snack");
    QTest::addRow("spaces") << QStringLiteral("   \n ") << 0 << "";
    QTest::addRow("exactly the limit") << (QStringLiteral("  ") + QString(10000, QChar(0x0628)) + "  ") << 1 << "";
    QTest::addRow("one more") << QString(10001, QChar(0x0628)) << 0 << "الرسالة طويلة جدًا؛ الحد الأقصى 10000 حرف.";
  }
  void sendLength() {
    QFETCH(QString, text);
    QFETCH(int, inserts);
    QFETCH(QString, snack);
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    tx::SnackBar::clearHistory();
    // The field itself stops at the limit: the longer text is sent as a paste would reach the page.
    auto* input = page->findChild<QPlainTextEdit*>("messageInput");
    input->blockSignals(true);
    input->setPlainText(text);
    input->blockSignals(false);
    page->sendMessage();
    QTRY_VERIFY(!page->isSending());
    QTRY_COMPARE(requestCount(host->backend, "/rest/v1/course_chat_messages", "POST"), inserts);
    QCOMPARE(snackTexts().value(0), snack);
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // A refused send keeps the text and says why, with the safe message.
  void refusedSend() {
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    host->backend.db().update("course_chat_settings", [](const Json&) { return true; }, Json{{"posting_enabled", false}});
    tx::SnackBar::clearHistory();
    QVERIFY(typeAndSend(page, QStringLiteral("مرحبا")));
    QTRY_VERIFY(!snackTexts().isEmpty());
    QCOMPARE(snackTexts()[0], QString("تعذر إرسال الرسالة. تحقق من صلاحياتك وحالة الدردشة.\nتعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QCOMPARE(page->findChild<QPlainTextEdit*>("messageInput")->toPlainText(), QString("مرحبا"));
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // The texts of a bubble.
  void bubbleTexts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    // Local time is Asia/Jerusalem: two hours ahead of UTC in March and December.
    QTest::addRow("time") << "time" << Json("2026-03-05T12:07:00Z") << "5/3  14:07";
    QTest::addRow("time, two-digit day") << "time" << Json("2026-12-14T21:05:00+00:00") << "14/12  23:05";
    QTest::addRow("time unreadable") << "time" << Json("later") << "";
    QTest::addRow("time missing") << "time" << Json() << "";
    QTest::addRow("initial of you") << "initials" << Json("أنت") << "أ";
    QTest::addRow("initial") << "initials" << Json("  سارة أحمد") << "س";
    QTest::addRow("initial with a mark") << "initials" << Json("سَارة") << "سَ";
    QTest::addRow("initial of nobody") << "initials" << Json("   ") << "ع";
    QTest::addRow("bytes") << "size" << Json(1023) << "1023 B";
    QTest::addRow("kilobytes") << "size" << Json(1536) << "1.5 KB";
    QTest::addRow("megabytes") << "size" << Json(1048576) << "1.0 MB";
    QTest::addRow("size as text") << "size" << Json("2048") << "2.0 KB";
    QTest::addRow("size unreadable") << "size" << Json("x") << "0 B";
    QTest::addRow("pdf in capitals") << "mime" << Json("Report.PDF") << "application/pdf";
    QTest::addRow("jpeg") << "mime" << Json("a.jpeg") << "image/jpeg";
    QTest::addRow("docx") << "mime" << Json("a.docx") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::addRow("unknown") << "mime" << Json("attachment") << "application/octet-stream";
    QTest::addRow("clean latin") << "clean" << Json("Report-1_v2.PDF") << "Report-1_v2.PDF";
    QTest::addRow("clean arabic") << "clean" << Json("تقرير 1.pdf") << "______1.pdf";
  }
  void bubbleTexts() {
    QFETCH(QString, kind);
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QString got;
    if (kind == "time") got = ChatText::formatTime(value);
    if (kind == "initials") got = ChatText::initials(tx::textOf(value));
    if (kind == "size") got = ChatText::sizeText(value);
    if (kind == "mime") got = CourseChatRepository::guessMimeType(tx::textOf(value));
    if (kind == "clean") got = CourseChatRepository::cleanFileName(tx::textOf(value));
    QCOMPARE(got, expected);
  }

  void senderTexts() {
    ChatBubbleContext c;
    c.currentUserId = kStudent;
    c.teacherId = kTeacher;
    c.moderatorIds = {kOther};
    c.names = {{kTeacher, "الأستاذ سامي"}, {"u-blank", "  "}};
    const auto row = [](const QString& sender) { return Json{{"sender_id", tx::toStd(sender)}}; };
    QCOMPARE(ChatText::senderName(row(""), c), QString("عضو"));
    QCOMPARE(ChatText::senderName(row(kStudent), c), QString("أنت"));
    QCOMPARE(ChatText::senderName(row(kTeacher), c), QString("الأستاذ سامي"));
    QCOMPARE(ChatText::senderName(row("u-blank"), c), QString("عضو"));
    QCOMPARE(ChatText::senderRole(row(""), c), QString("طالب"));
    QCOMPARE(ChatText::senderRole(row(kTeacher), c), QString("المعلم"));
    QCOMPARE(ChatText::senderRole(row(kOther), c), QString("مشرف"));
    QCOMPARE(ChatText::senderRole(row(kStudent), c), QString("طالب"));
    c.isModerator = true;
    QCOMPARE(ChatText::senderRole(row(kStudent), c), QString("مشرف"));
  }

  // No signed-in user: the error view, no composer, no channels; the disabled banner follows the
  // starting rights.
  void startFailure() {
    auto host = chatHost(kStudent);
    await(host->client->auth().signOut());
    auto* page = openChat(*host);
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(page->errorText());
    QVERIFY(labelWithText(page, "تعذر فتح المحادثة"));
    QVERIFY(!visible(page, "composer"));
    QVERIFY(!visible(page, "onlineBanner"));
    QVERIFY(visible(page, "chatDisabledBanner"));
    QVERIFY(!page->messageFeed());
    QVERIFY(closeWhenIdle<StudentCourseChatPage>(host));
  }

  // Closing while the load runs: nothing is applied and no channel is opened.
  void closingDuringTheLoad() {
    auto host = chatHost(kStudent);
    std::optional<tx::Completer<void>> hold(std::in_place);
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/course_chat_messages")) return lb::Reply::hangForever();
      return std::nullopt;
    });
    QPointer<StudentCourseChatPage> page = openChat(*host);
    QTRY_VERIFY(requestCount(host->backend, "/rest/v1/course_chat_messages") == 1);
    host->navigator.replaceAll(new QWidget);
    QTRY_VERIFY(!page);
    QTest::qWait(50);
    QCOMPARE(host->backend.realtime().memberCount("course-chat-c1"), 0);
  }
};

QTEST_MAIN(TstCourseChat)
#include "tst_course_chat.moc"
