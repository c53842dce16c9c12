#include "app/core/data/channel_subscription.h"
#include "app/core/network/network_status_service.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/data/stored_object.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/core/data/conversation_feed.h"
#include "app/features/course_chat/presentation/chat_bubble_text.h"
#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "app/features/course_chat/presentation/course_chat_files.h"
#include "app/features/course_chat/presentation/course_chat_session.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "localbackend/demo_course_chat.h"
#include "localbackend/realtime_service.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/fake_picker.h"
#include "tests/support/page_host.h"
#include "tests/support/peer_client.h"
#include "tests/support/request_text.h"
#include "tests/support/sample_files.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <ctime>

Q_DECLARE_METATYPE(tx::Json)

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

const QString kTeacher = QStringLiteral("u-teacher");
const QString kStudent = QStringLiteral("u-me");
const QString kOther = QStringLiteral("u-other");
const QString kBucket = QStringLiteral("course-chat-files");

// The chat bucket; who reads and writes it is the platform's rules' business.
void addChatBucket(PageHost& host) { host.backend.storage().createBucket(kBucket, false); }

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
  db.update(
      "profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-teacher"; },
      Json{{"full_name", "الأستاذ سامي"}});
  db.update(
      "profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-me"; }, Json{{"full_name", "سارة أحمد"}});
  db.update(
      "profiles", [](const Json& r) { return tx::textOf(r, "id") == "u-other"; }, Json{{"full_name", "  "}});
  lb::createCourseChatTables(db);
  lb::registerDemoCourseChat(host->backend);
  addChatBucket(*host);
  if (settings) db.insert("course_chat_settings", Json::parse(settings));
  host->addRows(rows);
  await(host->client->auth().signInWithPassword(AppFixture::emailOf(who), AppFixture::password));
  host->backend.clearRequests();
  return host;
}

// A second signed-in user who opens the same chat.
struct Peer : testing::PeerClient {
  using PeerClient::PeerClient;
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

// What the chat knows, as its session holds it.
CourseChatSession& sessionOf(const QWidget* page) { return *page->findChild<CourseChatSession*>(); }
ConversationModel* messagesOf(const QWidget* page) { return sessionOf(page).conversation()->model(); }
ChannelSubscription* feedOf(const QWidget* page) { return sessionOf(page).conversation()->subscription(); }
ConversationView* listOf(const QWidget* page) { return page->findChild<ConversationView*>("messageList"); }
// Busy while a message or a file goes.
IconButton* sendButtonOf(const QWidget* page) { return page->findChild<IconButton*>("sendButton"); }
// Busy while a file goes.
IconButton* attachButtonOf(const QWidget* page) { return page->findChild<IconButton*>("attachButton"); }

// Ends a case's host once its chat is idle: a reload after a write may still be talking to the
// backend, and the backend client goes with the host.
bool closeWhenIdle(std::unique_ptr<PageHost>& host) {
  const bool idle = QTest::qWaitFor([&] {
    auto* page = qobject_cast<StudentCourseChatPage*>(host->page());
    return !page || !sessionOf(page).isLoading();
  });
  host.reset();
  return idle;
}

bool ready(StudentCourseChatPage* page) {
  return QTest::qWaitFor([&] { return !sessionOf(page).isLoading(); }) &&
         QTest::qWaitFor([&] { return feedOf(page) && feedOf(page)->isJoined(); });
}

QStringList ids(const StudentCourseChatPage* page) {
  return messagesOf(page)->ids();
}

Json message(const QString& id, const QString& sender, const QString& text, const QString& at) {
  return Json{{"id", tx::toStd(id)},
              {"course_id", "c1"},
              {"sender_id", tx::toStd(sender)},
              {"message_text", tx::toStd(text)},
              {"created_at", tx::toStd(at)}};
}

bool visible(QWidget* page, const QString& name) {
  auto* w = page->findChild<QWidget*>(name);
  return w && w->isVisibleTo(page);
}

QAction* menuAction(QWidget* page, const QString& value) {
  return page->findChild<QAction*>(value + QStringLiteral("Action"));
}

// Objects for the four attachment rows of the deletion case, and one in another bucket.
void storageObjects(PageHost& host) {
  lb::StorageService& storage = host.backend.storage();
  if (!storage.hasBucket("course-materials")) storage.createBucket("course-materials", false);
  for (const QString path : {"c1/u-me/m1_a.pdf", "c1/u-me/m1_b.png", "c2/u-x/secret.pdf", "c2/x.pdf"})
    storage.putObject(kBucket, path, "x");
  storage.putObject("course-materials", "c2/u-x/secret.pdf", "x");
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
    QTest::addRow("owner without settings") << kTeacher << ""
                                            << ""
                                            << ""
                                            << "SUMXOD";
    QTest::addRow("owner, chat closed and frozen") << kTeacher << R"({"is_enabled": false})"
                                                   << R"({"is_frozen": true})"
                                                   << ""
                                                   << "SUMXOD";
    QTest::addRow("member without settings") << kStudent << ""
                                             << ""
                                             << ""
                                             << "------";
    QTest::addRow("member of an open chat") << kStudent << open << ""
                                            << ""
                                            << "S-----";
    QTest::addRow("posting off") << kStudent << R"({"is_enabled": true, "posting_enabled": false})"
                                 << ""
                                 << ""
                                 << "------";
    QTest::addRow("chat closed") << kStudent << R"({"is_enabled": false, "posting_enabled": true})"
                                 << ""
                                 << ""
                                 << "------";
    QTest::addRow("frozen") << kStudent << open << R"({"is_frozen": true})"
                            << ""
                            << "------";
    QTest::addRow("enabled as text") << kStudent << R"({"is_enabled": "true", "posting_enabled": true})"
                                     << ""
                                     << ""
                                     << "------";
    QTest::addRow("moderator without send right") << kStudent << open << ""
                                                  << R"({"can_send_messages": false, "can_upload_files": true})"
                                                  << "-U---M";
    QTest::addRow("moderator, send right missing") << kStudent << open << ""
                                                   << R"({"can_manage_members": true})"
                                                   << "S-M--M";
    QTest::addRow("moderator of settings") << kStudent << open << ""
                                           << R"({"can_manage_settings": true})"
                                           << "S--X-M";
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
    QCOMPARE(
        CourseChatRights::derive(kStudent, std::nullopt, settings, std::nullopt, std::nullopt).maxAttachmentSizeBytes,
        limit);
  }

  // The page against the backend: what each user sees and may use.
  void pageRights_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("canSend");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("role");
    const QString open = R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})";
    const QStringList all{"admins", "members", "settings"};
    QTest::addRow("owner") << kTeacher << open << "{}" << true << true << "" << all << "مالك المقرر";
    QTest::addRow("owner without settings") << kTeacher << ""
                                            << "{}" << true << true << "chatDisabledBanner" << all << "مالك المقرر";
    QTest::addRow("member") << kStudent << open << "{}" << true << false << "" << QStringList{} << "";
    QTest::addRow("member without settings") << kStudent << ""
                                             << "{}" << false << false << "chatDisabledBanner" << QStringList{} << "";
    QTest::addRow("posting off") << kStudent << R"({"course_id": "c1", "is_enabled": true, "posting_enabled": false})"
                                 << "{}" << false << false << "postingPausedBanner" << QStringList{} << "";
    QTest::addRow("attachments off for the owner")
        << kTeacher
        << R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true, "attachments_enabled": false})"
        << "{}" << true << false << "" << all << "مالك المقرر";
    QTest::addRow("frozen")
        << kStudent << open
        << R"({"course_chat_member_controls": [{"course_id": "c1", "student_id": "u-me", "is_frozen": true}]})" << false
        << false << "frozenBanner" << QStringList{} << "";
    QTest::addRow("moderator without send right")
        << kStudent << open
        << R"({"course_chat_admins": [{"course_id": "c1", "user_id": "u-me", "can_send_messages": false,
               "can_upload_files": true, "can_manage_members": true, "can_manage_settings": false}]})"
        << false << true << "" << QStringList{"members"} << "مشرف الدردشة";
    QTest::addRow("moderator of settings, no upload")
        << kStudent << open
        << R"({"course_chat_admins": [{"course_id": "c1", "user_id": "u-me", "can_send_messages": true,
               "can_upload_files": false, "can_manage_members": false, "can_manage_settings": true}]})"
        << true << false << "" << QStringList{"settings"} << "مشرف الدردشة";
    QTest::addRow("moderator without management rights")
        << kStudent << open << R"({"course_chat_admins": [{"course_id": "c1", "user_id": "u-me"}]})" << true << false
        << "" << QStringList{} << "مشرف الدردشة";
  }
  void pageRights() {
    QFETCH(QString, user);
    QFETCH(QString, settings);
    QFETCH(QString, rows);
    QFETCH(bool, canSend);
    QFETCH(bool, attach);
    QFETCH(QString, banner);
    QFETCH(QStringList, menu);
    QFETCH(QString, role);
    const QByteArray settingsText = settings.toUtf8();
    auto host = chatHost(user, settings.isEmpty() ? nullptr : settingsText.constData(), rows.toUtf8().constData());
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    QCOMPARE(sessionOf(page).rights().canSend, canSend);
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
    const QHash<QString, QString> texts{{"chatDisabledBanner", "الدردشة معطلة حاليًا. يمكنك قراءة الرسائل السابقة."},
                                        {"postingPausedBanner", "إرسال الرسائل متوقف حاليًا. يمكنك قراءة المحادثة."},
                                        {"frozenBanner", "تم تقييد مشاركتك في هذه الدردشة. يمكنك قراءة الرسائل."}};
    if (!banner.isEmpty()) QVERIFY(labelWithText(page->findChild<QWidget*>(banner), texts.value(banner)));
    // Nobody online but the user before the first presence sync counts as 1.
    QVERIFY(textIn(page, "onlineText").endsWith(" متصل الآن"));
    QVERIFY(closeWhenIdle(host));
  }

  // An empty chat's welcome is as tall as its lines at the width it is given (a long course title
  // made it two lines drawn over each other in one line's height).
  void emptyChatWelcomeWraps() {
    auto host = chatHost(kTeacher);
    host->backend.db().update(
        "courses", [](const Json&) { return true; },
        Json{{"title", "الكهرباء والمغناطيسية والدوائر الكهربائية للصف الثاني عشر"}});
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    page->window()->resize(1280, 800);
    auto* text = page->findChild<QLabel*>(QStringLiteral("emptyText"));
    QTRY_VERIFY(text && text->isVisible());
    QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(closeWhenIdle(host));
  }

  // A message sent by one member reaches the other live, once, without a reload, and the
  // sender sees it only when the feed brings it.
  void liveMessageArrivesOnce() {
    auto host = chatHost(kTeacher, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})",
                         R"({"course_chat_messages": [{"id": "m1", "course_id": "c1", "sender_id": "u-teacher",
                              "message_text": "أهلًا بكم", "created_at": "2026-12-14T08:00:00Z"}]})");
    auto* mine = openChat(*host);
    Peer student(*host, AppFixture::emailOf(kStudent), AppFixture::password);
    auto* theirs = student.open();
    QVERIFY(ready(mine));
    QVERIFY(ready(theirs));
    QCOMPARE(feedOf(mine)->name(), QString("course-chat-c1"));
    QCOMPARE(ids(theirs), QStringList{"m1"});
    const int reads = requestCount(host->backend, "/rest/v1/course_chat_messages", "GET");

    QVERIFY(typeAndSend(theirs, QStringLiteral("  سؤال عن الواجب  ")));
    QTRY_COMPARE(ids(mine).size(), 2);
    QTRY_COMPARE(ids(theirs).size(), 2);
    auto* input = theirs->findChild<QPlainTextEdit*>("messageInput");
    QCOMPARE(input->toPlainText(), QString());
    QCOMPARE(messagesOf(mine)->messageAt(1).messageText(), QString("سؤال عن الواجب"));
    QCOMPARE(ids(mine), ids(theirs));
    // The list's menu copies a message's whole text.
    ConversationView* list = listOf(mine);
    QTRY_VERIFY(list->visualRect(messagesOf(mine)->index(1, 0)).isValid());
    const QPoint at = list->visualRect(messagesOf(mine)->index(1, 0)).center();
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &menuAsked);
    auto* menu = mine->findChild<QMenu*>("messageMenu");
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions()[0]->text(), QString("نسخ النص"));
    QVERIFY(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("سؤال عن الواجب"));
    // The live row came without a new read of the list; its sender's name was read for it.
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_chat_messages", "GET"), reads);
    QTRY_COMPARE(sessionOf(mine).context().names.value(kStudent), QString("سارة أحمد"));
    QCOMPARE(ChatText::senderName(messagesOf(mine)->messageAt(1), sessionOf(mine).context()), QString("سارة أحمد"));
    QCOMPARE(ChatText::senderName(messagesOf(theirs)->messageAt(1), sessionOf(theirs).context()), QString("أنت"));
    QCOMPARE(ChatText::senderRole(messagesOf(theirs)->messageAt(0), sessionOf(theirs).context()), QString("المعلم"));

    // The same event again (a redelivery) adds nothing.
    const Json again = host->backend.db().rows("course_chat_messages").last();
    host->backend.realtime().broadcastInsert("course_chat_messages", again);
    QTest::qWait(50);
    QCOMPARE(ids(mine).size(), 2);
    // A message of another course does not reach this chat.
    host->backend.db().insert(
        "course_chat_messages",
        Json::parse(R"({"id": "x1", "course_id": "c9", "sender_id": "u-teacher", "message_text": "x"})"));
    QTest::qWait(50);
    QCOMPARE(ids(mine).size(), 2);
    QVERIFY(closeWhenIdle(host));
  }

  // Live rows are placed by created_at; an unreadable one counts as the epoch.
  void liveOrder() {
    ConversationModel model;
    model.setMessages(
        {message("a", kTeacher, "1", "2026-12-14T08:00:00Z"), message("c", kTeacher, "3", "2026-12-14T10:00:00Z")});
    QVERIFY(model.addLive(message("b", kTeacher, "2", "2026-12-14T09:00:00Z")));
    QVERIFY(model.addLive(message("z", kTeacher, "0", "soon")));
    QVERIFY(model.addLive(message("d", kTeacher, "4", "2026-12-14T10:00:00Z")));
    QVERIFY(!model.addLive(message("b", kTeacher, "again", "2026-12-14T11:00:00Z")));
    QVERIFY(!model.addLive(Json{{"message_text", "no id"}}));
    QCOMPARE(model.ids(), (QStringList{"z", "a", "b", "c", "d"}));

    // A batch after the last message goes in as one block; one out of order falls back to places.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.addLive(JsonList{message("e", kTeacher, "5", "2026-12-14T11:00:00Z"),
                                    message("e", kTeacher, "5", "2026-12-14T11:00:00Z"),
                                    message("f", kTeacher, "6", "2026-12-14T12:00:00Z")}),
             2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.addLive(JsonList{message("g", kTeacher, "7", "2026-12-14T13:00:00Z"),
                                    message("bb", kTeacher, "2.5", "2026-12-14T09:30:00Z")}),
             2);
    QCOMPARE(model.ids(), (QStringList{"z", "a", "b", "bb", "c", "d", "e", "f", "g"}));
  }

  // Only the newest 500 are read, shown oldest first, so a long chat keeps its newest message.
  void newestFiveHundred() {
    auto host = chatHost(kStudent);
    const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 520; ++i)
      host->backend.db().insert("course_chat_messages",
                                message(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), kOther,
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
    QVERIFY(closeWhenIdle(host));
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
    const int oneLine = input->height();
    input->blockSignals(true);
    input->setPlainText(text);
    input->blockSignals(false);
    QVERIFY(tap(sendButtonOf(page)));
    QTRY_VERIFY(!sendButtonOf(page)->isBusy());
    QTRY_COMPARE(requestCount(host->backend, "/rest/v1/course_chat_messages", "POST"), inserts);
    QCOMPARE(snackTexts().value(0), snack);
    // A message that went leaves the field empty and one line high again.
    if (inserts == 1) {
      QTRY_VERIFY(input->toPlainText().isEmpty());
      QTRY_COMPARE(input->height(), oneLine);
    }
    QVERIFY(closeWhenIdle(host));
  }

  // A refused send keeps the text and says why, with the safe message.
  void refusedSend() {
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    // The send arrow points the way the Arabic text runs.
    QCOMPARE(arrowDirection(page->findChild<QPushButton*>("sendButton")), -1);
    host->backend.db().update(
        "course_chat_settings", [](const Json&) { return true; }, Json{{"posting_enabled", false}});
    tx::SnackBar::clearHistory();
    QVERIFY(typeAndSend(page, QStringLiteral("مرحبا")));
    QTRY_VERIFY(!snackTexts().isEmpty());
    QCOMPARE(
        snackTexts()[0],
        QString("تعذر إرسال الرسالة. تحقق من صلاحياتك وحالة الدردشة.\nرُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية."));
    QCOMPARE(page->findChild<QPlainTextEdit*>("messageInput")->toPlainText(), QString("مرحبا"));
    QVERIFY(closeWhenIdle(host));
  }

  // A message sent while the reader is scrolled up is brought into view once the feed brings it,
  // by the button as by Ctrl+Enter.
  void sentMessageComesIntoView_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addRow("button") << false;
    QTest::addRow("Ctrl+Enter") << true;
  }
  void sentMessageComesIntoView() {
    QFETCH(bool, byKeyboard);
    auto host = chatHost(kStudent);
    const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 60; ++i)
      host->backend.db().insert("course_chat_messages",
                                message(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), kOther,
                                        QStringLiteral("رسالة رقم %1").arg(i), first.addSecs(60 * i).toString(Qt::ISODate)));
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    ConversationView* list = listOf(page);
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(!list->findChild<QObject*>("scrollToBottom"));
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    QVERIFY(!list->isAtNewest());
    auto* input = page->findChild<QPlainTextEdit*>("messageInput");
    input->setPlainText(QStringLiteral("رسالتي"));
    page->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page->window()));
    if (byKeyboard) {
      input->setFocus();
      QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    } else {
      // By its button, as a keyboard user presses it.
      auto* send = page->findChild<QPushButton*>("sendButton");
      send->setFocus(Qt::TabFocusReason);
      QTest::keyClick(send, Qt::Key_Space);
    }
    QTRY_COMPARE(messagesOf(page)->rowCount(), 61);
    // Either way the keyboard stays in the composer for the next message (not on "إدارة الدردشة").
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(input));
    const int mine = messagesOf(page)->rowCount() - 1;
    QCOMPARE(messagesOf(page)->messageAt(mine).messageText(), QString("رسالتي"));
    QTRY_VERIFY(!list->findChild<QObject*>("scrollToBottom"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(list->viewport()->rect().contains(list->visualRect(messagesOf(page)->index(mine, 0))));
    // The keyboard stays in the field for the next message (sending holds it, not disables it).
    if (byKeyboard && page->window()->isActiveWindow()) QVERIFY(input->hasFocus());
    QVERIFY(closeWhenIdle(host));
  }

  // Part of a message's text is selected where it is painted and copied from the keyboard.
  void selectPartOfAMessage() {
    auto host = chatHost(kStudent, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})",
                         R"({"course_chat_messages": [{"id": "m1", "course_id": "c1", "sender_id": "u-teacher",
                              "message_text": "راجعوا الفصل الثالث قبل الاختبار", "created_at": "2026-12-14T08:00:00Z"}]})");
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    auto* list = page->findChild<QListView*>("messageList");
    const QModelIndex first = messagesOf(page)->index(0);
    QTRY_VERIFY(list->visualRect(first).isValid());
    const QRect textRect =
        listOf(page)->bubbles()
            ->geometry(messagesOf(page)->messageAt(0), list->visualRect(first), list->layoutDirection(), list->font())
            .text;
    QTest::mouseMove(list->viewport(), textRect.center());
    QTRY_VERIFY(listOf(page)->selector()->text());
    LinkifiedText* text = listOf(page)->selector()->text();
    QVERIFY(text->isVisible());
    QVERIFY(text->geometry().intersects(textRect));
    QGuiApplication::clipboard()->clear();
    text->setSelection(7, 5);
    QCOMPARE(text->selectedText(), QString("الفصل"));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("الفصل"));
    QVERIFY(closeWhenIdle(host));
  }

  // The send arrow points the way the page reads: turned over for right to left, as drawn for left
  // to right; the kit's own icon (every other send button's) is the composer's.
  void sendIconPointsTheReadingWay() {
    auto host = chatHost(kStudent, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})");
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    auto* send = page->findChild<QAbstractButton*>("sendButton");
    QVERIFY(send);
    QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
    const auto image = [](const QIcon& icon) {
      return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage drawn = image(readingIcon(AppIcon::Send, Qt::white, Qt::LeftToRight, 20));
    QVERIFY(drawn != drawn.mirrored(true, false));  // an arrow that looks the same both ways tells nothing
    QCOMPARE(image(send->icon()), drawn.mirrored(true, false));
    QCOMPARE(image(appIcon(AppIcon::Send, Qt::white, 20)), drawn.mirrored(true, false));
    QVERIFY(closeWhenIdle(host));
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
    QTest::addRow("docx") << "mime" << Json("a.docx")
                          << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::addRow("unknown") << "mime" << Json("attachment") << "application/octet-stream";
    QTest::addRow("clean latin") << "clean" << Json("Report-1_v2.PDF") << "Report-1_v2.PDF";
    QTest::addRow("clean arabic") << "clean" << Json("تقرير 1.pdf") << "______1.pdf";
    QTest::addRow("clean emoji, one mark") << "clean" << Json("a😀.png") << "a_.png";
  }
  void bubbleTexts() {
    QFETCH(QString, kind);
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QString got;
    const Json row{{"created_at", value}, {"size_bytes", value}};
    if (kind == "time") got = ChatText::formatTime(MessageRow(row).createdAtInstant());
    if (kind == "initials") got = ChatText::initials(tx::textOf(value));
    if (kind == "size") got = ChatText::sizeText(ChatAttachmentRow(row).sizeBytes());
    if (kind == "mime") got = CourseChatRepository::storedAttachment("c", "u", "m", tx::textOf(value)).contentType;
    if (kind == "clean") got = CourseChatRepository::storedAttachment("c", "u", "m", tx::textOf(value)).path.mid(6);
    QCOMPARE(got, expected);
  }

  // A bubble's time is the same as the zone gives it instant by instant, through changes of the
  // clock on the hour and within one, and across the hours the conversation keeps offsets for.
  void bubbleTimesAcrossClockChanges() {
    const QByteArray zone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
      qputenv("TZ", zone);
      tzset();
    });
    const QList<QPair<QByteArray, QDateTime>> changes{
        {"Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC)},
        {"Australia/Lord_Howe", QDateTime(QDate(2026, 10, 3), QTime(15, 30), Qt::UTC)},
    };
    for (const auto& [name, change] : changes) {
      qputenv("TZ", name);
      tzset();
      ChatBubbleContext c;
      for (int minutes = -150; minutes <= 150; minutes += 7) {
        for (const qint64 ms : {qint64(0), qint64(-1)}) {
          const QDateTime at = change.addSecs(60 * minutes).addMSecs(ms);
          const Json createdAt(tx::toStd(at.toString(Qt::ISODateWithMs)));
          const Json row{{"id", "m"}, {"created_at", createdAt}};
          const QString bubbleTime = ChatText::bubble(MessageRow(row), c).time;
          QVERIFY2(!bubbleTime.isEmpty(), qPrintable(at.toString(Qt::ISODateWithMs)));
          QCOMPARE(bubbleTime, ChatText::formatTime(MessageRow(row).createdAtInstant()));
        }
      }
    }
  }

  void senderTexts() {
    ChatBubbleContext c;
    c.currentUserId = kStudent;
    c.teacherId = kTeacher;
    c.moderatorIds = {kOther};
    c.names = {{kTeacher, "الأستاذ سامي"}, {"u-blank", "  "}};
    QList<Json> held;
    held.reserve(8);
    const auto row = [&held](const QString& sender) {
      held << Json{{"sender_id", tx::toStd(sender)}};
      return MessageRow(held.last());
    };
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
    QTRY_VERIFY(!sessionOf(page).isLoading());
    QVERIFY(sessionOf(page).error());
    QVERIFY(labelWithText(page, "تعذر فتح المحادثة"));
    QVERIFY(!visible(page, "composer"));
    QVERIFY(!visible(page, "onlineBanner"));
    QVERIFY(visible(page, "chatDisabledBanner"));
    QVERIFY(!feedOf(page));
    QVERIFY(closeWhenIdle(host));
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

  // Members online: each page tracks its user under the one key "user_id" once subscribed; the
  // count follows members as they come and go, and their names are read.
  void presence() {
    auto host = chatHost(kTeacher);
    auto* mine = openChat(*host);
    QVERIFY(ready(mine));
    QTRY_VERIFY(sessionOf(mine).presence() && sessionOf(mine).presence()->isJoined());
    QCOMPARE(sessionOf(mine).presence()->name(), QString("course-chat-presence-c1"));
    QTRY_COMPARE(sessionOf(mine).onlineIds(), QSet<QString>{kTeacher});
    QCOMPARE(textIn(mine, "onlineText"), QString("1 متصل الآن"));
    const QList<Json> joins = host->backend.realtime().received("phx_join");
    bool keyed = false;
    for (const Json& join : joins)
      if (tx::textOf(join, "topic") == "realtime:course-chat-presence-c1")
        keyed = tx::textOf(join["payload"]["config"]["presence"], "key") == "user_id";
    QVERIFY(keyed);

    {
      Peer student(*host, AppFixture::emailOf(kStudent), AppFixture::password);
      auto* theirs = student.open();
      QVERIFY(ready(theirs));
      QTRY_COMPARE(sessionOf(mine).onlineIds(), (QSet<QString>{kTeacher, kStudent}));
      QTRY_COMPARE(sessionOf(theirs).onlineIds(), (QSet<QString>{kTeacher, kStudent}));
      QCOMPARE(textIn(mine, "onlineText"), QString("2 متصل الآن"));
      // The presence's name is read although the student has written nothing.
      QTRY_COMPARE(sessionOf(mine).context().names.value(kStudent), QString("سارة أحمد"));
      Json tracked;
      for (const Json& m : host->backend.realtime().received("presence"))
        if (tx::textOf(m["payload"], "event") == "track") tracked = m["payload"]["payload"];
      QVERIFY(!tx::textOf(tracked, "online_at").isEmpty());
      student.navigator.replaceAll(new QWidget);
      QTRY_COMPARE(sessionOf(mine).onlineIds(), QSet<QString>{kTeacher});
    }
    QCOMPARE(textIn(mine, "onlineText"), QString("1 متصل الآن"));
    // Leaving takes the user's presence off and leaves both channels.
    host->navigator.replaceAll(new QWidget);
    QTRY_COMPARE(host->backend.realtime().memberCount("course-chat-c1"), 0);
    QTRY_COMPARE(host->backend.realtime().memberCount("course-chat-presence-c1"), 0);
  }

  // Refresh opens the channels anew: the old feed is left before the new one joins.
  void refreshReopensTheFeed() {
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    QPointer<ChannelSubscription> first = feedOf(page);
    QVERIFY(tap(page->findChild<QToolButton*>("refreshButton")));
    QTRY_VERIFY(!first);
    QTRY_VERIFY(feedOf(page) && feedOf(page)->isJoined());
    QTRY_COMPARE(host->backend.realtime().memberCount("course-chat-c1"), 1);
    host->backend.db().insert("course_chat_messages", message("n1", kOther, "جديد", "2026-12-15T08:00:00Z"));
    QTRY_COMPARE(ids(page), QStringList{"n1"});
    QVERIFY(closeWhenIdle(host));
  }

  // Attaching: the message first, then the object under "<course>/<user>/<message>_<name>", then
  // its row; the list is read again and shows the tile.
  void attachmentUploadOrder() {
    auto host = chatHost(kTeacher);
    auto picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    picker->files = QList<tx::PickedFile>{{QStringLiteral(" Report.PDF "), QByteArray("%PDF-1.4 x")}};
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    QVERIFY(visible(page, "attachButton"));
    QVERIFY(tap(page->findChild<QPushButton*>("attachButton")));
    QTRY_VERIFY(attachButtonOf(page)->isBusy());
    QTRY_VERIFY(!attachButtonOf(page)->isBusy());
    const JsonList messages = host->backend.db().rows("course_chat_messages");
    QCOMPARE(messages.size(), 1);
    const QString id =
        tx::textOf(messages[0], "message_text") == "📎 مرفق: Report.PDF" ? tx::textOf(messages[0], "id") : QString();
    QVERIFY(!id.isEmpty());
    const QString path = "c1/u-teacher/" + id + "_Report.PDF";
    const auto object = host->backend.storage().object(kBucket, path);
    QVERIFY(object);
    QCOMPARE(object->contentType, QString("application/pdf"));
    QCOMPARE(object->cacheControl, QString("max-age=3600"));
    const JsonList rows = host->backend.db().rows("course_chat_attachments");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "file_name"), QString("Report.PDF"));
    QCOMPARE(tx::textOf(rows[0], "bucket_id"), kBucket);
    QCOMPARE(tx::textOf(rows[0], "size_bytes"), QString("10"));
    // Message, object, row: in that order.
    QStringList order;
    for (const lb::Request& r : host->backend.requests())
      if (r.method == "POST" && !r.path.contains("/rpc/")) order << r.path.section('/', 1, 3);
    QCOMPARE(order,
             (QStringList{"rest/v1/course_chat_messages", "storage/v1/object", "rest/v1/course_chat_attachments"}));
    QTRY_COMPARE(sessionOf(page).context().attachments.value(id).size(), 1);
    QCOMPARE(picker->asked.size(), 1);
    QVERIFY(!picker->asked[0].allowMultiple);
    QVERIFY(closeWhenIdle(host));
  }

  // When the row cannot be written, the object is removed again and the carrier message deleted.
  void failedAttachmentRowCleansUp() {
    auto host = chatHost(kTeacher);
    auto picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    picker->files = QList<tx::PickedFile>{{QStringLiteral("notes.txt"), QByteArray("hello")}};
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == "POST" && r.path.endsWith("/course_chat_attachments"))
        return lb::postgrestError(403, "42501", "new row violates row-level security policy");
      return std::nullopt;
    });
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    page->findChild<QPlainTextEdit*>("messageInput")->setPlainText(QStringLiteral("ملاحظات الدرس"));
    tx::SnackBar::clearHistory();
    QVERIFY(tap(attachButtonOf(page)));
    QTRY_VERIFY(attachButtonOf(page)->isBusy());
    QTRY_VERIFY(!attachButtonOf(page)->isBusy());
    // The message was taken back: the user is told it was not sent, and the text stays to retry.
    QCOMPARE(snackTexts().value(0),
             QString("تعذر إرسال الرسالة كاملةً مع مرفقها، فلم تُرسل: رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية."));
    QCOMPARE(host->backend.storage().objectNames(kBucket), QStringList{});
    QCOMPARE(host->backend.db().rows("course_chat_messages").size(), 0);
    QCOMPARE(host->backend.requestsTo("/storage/v1/object/" + kBucket, "DELETE").size(), 1);
    QCOMPARE(page->findChild<QPlainTextEdit*>("messageInput")->toPlainText(), QString("ملاحظات الدرس"));
    QTRY_COMPARE(messagesOf(page)->rowCount(), 0);
    QVERIFY(closeWhenIdle(host));
  }

  // The live insert of a message whose attachment failed is still reading its attachments (a slow
  // read) when the clean-up deletes the message and the list is read again: the batch finishing
  // after that reload must not bring the deleted message back.
  void reloadSupersedesLiveBatches() {
    auto host = chatHost(kTeacher);
    auto picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    picker->files = QList<tx::PickedFile>{{QStringLiteral("notes.txt"), QByteArray("hello")}};
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // Never answered: the batch goes on once the client's time limit has ended the read.
      if (r.method == "GET" && r.path.endsWith("/course_chat_attachments")) return lb::Reply::hangForever();
      if (r.method == "POST" && r.path.endsWith("/course_chat_attachments"))
        return lb::postgrestError(403, "42501", "new row violates row-level security policy");
      return std::nullopt;
    });
    QVERIFY(tap(attachButtonOf(page)));
    QTRY_VERIFY(attachButtonOf(page)->isBusy());
    QTRY_VERIFY(!attachButtonOf(page)->isBusy());
    // The insert's event, unless it came so late that the deletion was already known, starts a
    // batch whose attachment read is held; the batch ends once the client gives that read up.
    (void)QTest::qWaitFor([&] { return requestCount(host->backend, "/rest/v1/course_chat_attachments", "GET") > 0; },
                          3000);
    QTRY_VERIFY_WITH_TIMEOUT(!sessionOf(page).conversation()->isTakingLive(), 30000);
    QCOMPARE(host->backend.db().rows("course_chat_messages").size(), 0);
    QCOMPARE(messagesOf(page)->rowCount(), 0);
    host->backend.setInterceptor({});
    QVERIFY(closeWhenIdle(host));
  }

  // The size limit and unreadable files: nothing is written.
  void attachmentRefusals_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("snack");
    QTest::addRow("exactly the limit") << qint64(5000000) << 5000000 << "";
    QTest::addRow("one byte more") << qint64(5000000) << 5000001 << "حجم الملف يتجاوز الحد المسموح (5 ميغابايت).";
    QTest::addRow("over the default") << qint64(10485760) << 10485761 << "حجم الملف يتجاوز الحد المسموح (10 ميغابايت).";
    QTest::addRow("empty file") << qint64(10485760) << 0 << "تعذر قراءة الملف. جرّب اختيار الملف مرة أخرى.";
  }
  void attachmentRefusals() {
    QFETCH(qint64, limit);
    QFETCH(int, size);
    QFETCH(QString, snack);
    const QByteArray settings = QStringLiteral(R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true,
        "attachments_enabled": true, "max_attachment_size_bytes": %1})")
                                    .arg(limit)
                                    .toUtf8();
    auto host = chatHost(kTeacher, settings.constData());
    auto picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    picker->files = QList<tx::PickedFile>{{QStringLiteral("big.bin"), QByteArray(size, 'x')}};
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    tx::SnackBar::clearHistory();
    QVERIFY(tap(attachButtonOf(page)));
    if (snack.isEmpty()) {
      QTRY_COMPARE(host->backend.db().rows("course_chat_attachments").size(), 1);
      QTRY_VERIFY(!attachButtonOf(page)->isBusy());
    } else {
      QTRY_COMPARE(snackTexts().value(0), snack);
      QCOMPARE(host->backend.db().rows("course_chat_messages").size(), 0);
      QCOMPARE(host->backend.storage().objectNames(kBucket), QStringList{});
    }
    QCOMPARE(picker->asked.value(0).readLimit, limit);
    QVERIFY(closeWhenIdle(host));
  }

  // A kept link is reused only while it has a minute left: after 9 of its 10 minutes it is signed
  // again; links to other buckets' rows are signed in the chat bucket.
  void signedLinksExpire() {
    tx::ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC));
    tx::Clock::install(&clock);
    auto host = chatHost(kStudent);
    host->backend.storage().putObject(kBucket, "c1/u-teacher/m1_a.png", pngBytes(), "image/png", kTeacher);
    // The chat's files part on its own, over a page of its own.
    auto* page = new QWidget;
    host->show(page);
    auto* files = new CourseChatFiles(page, host->app(), host->app().get<CourseChatRepository>());
    const Json tile{{"storage_path", "c1/u-teacher/m1_a.png"}, {"bucket_id", "elsewhere"}, {"file_name", "a.png"}};
    const auto signs = [&] {
      return int(host->backend.requestsTo("/storage/v1/object/sign/" + kBucket, "POST").size());
    };
    // Each opening shows the picture in the client, from the link kept or signed for it.
    files->open(ChatAttachmentRow(tile));
    QVERIFY(closePictureViewer());
    QCOMPARE(signs(), 1);
    clock.advance(std::chrono::minutes(8) + std::chrono::seconds(59));
    files->open(ChatAttachmentRow(tile));
    QVERIFY(closePictureViewer());
    QCOMPARE(signs(), 1);
    clock.advance(std::chrono::seconds(1));
    files->open(ChatAttachmentRow(tile));
    QVERIFY(closePictureViewer());
    QCOMPARE(signs(), 2);
    QVERIFY(host->launcher->launched.isEmpty());
    // A row without a path, and a file that can no longer be fetched.
    tx::SnackBar::clearHistory();
    const Json nameOnly{{"file_name", "x"}};
    files->open(ChatAttachmentRow(nameOnly));
    QTRY_COMPARE(snackTexts().value(0), QString("تعذر فتح الملف. تحقق من صلاحية الوصول إلى المرفق."));
    host->backend.storage().removeObject(kBucket, "c1/u-teacher/m1_a.png");
    files->open(ChatAttachmentRow(tile));
    QTRY_COMPARE(snackTexts().value(1), QString("تعذر فتح الملف على هذا الجهاز."));
    tx::Clock::install(nullptr);
  }

  // Settings: saved with the limit in force (the default without a row); the rights are read again.
  void chatSettings_data() {
    QTest::addColumn<bool>("settingsRow");
    QTest::addColumn<bool>("reloadFails");
    QTest::addColumn<QString>("snack");
    QTest::addRow("with a row") << true << false << "تم تحديث إعدادات الدردشة.";
    QTest::addRow("without a row") << false << false << "تم تحديث إعدادات الدردشة.";
    QTest::addRow("saved, reload failed")
        << true << true
        << "تم تحديث إعدادات الدردشة، لكن تعذر تحديث الصفحة: تعذر إتمام العملية. يرجى المحاولة مرة أخرى.";
  }
  void chatSettings() {
    QFETCH(bool, settingsRow);
    QFETCH(bool, reloadFails);
    QFETCH(QString, snack);
    auto host = chatHost(kTeacher, settingsRow ? R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true,
        "attachments_enabled": true, "max_attachment_size_bytes": 4000000})"
                                               : nullptr);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    menuAction(page, "settings")->trigger();
    QDialog* dialog = waitForDialog("chatSettingsDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QCheckBox*>("enableChatSwitch")->isChecked(), settingsRow);
    dialog->findChild<QCheckBox*>("enableChatSwitch")->setChecked(true);
    dialog->findChild<QCheckBox*>("allowPostingSwitch")->setChecked(false);
    if (reloadFails)
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        if (r.method == "GET" && r.path.endsWith("/course_chat_settings"))
          return lb::postgrestError(500, "XX000", "boom");
        return std::nullopt;
      });
    tx::SnackBar::clearHistory();
    QVERIFY(tap(dialog->findChild<QPushButton*>("saveButton")));
    QTRY_COMPARE(snackTexts().value(0), snack);
    QVERIFY(!openDialog("chatSettingsDialog"));
    const Json params = procedureParams(host->backend, "talvorix_chat_update_settings");
    QCOMPARE(tx::textOf(params, "p_max_attachment_size_bytes"), QString(settingsRow ? "4000000" : "10485760"));
    QCOMPARE(params["p_posting_enabled"], Json(false));
    QCOMPARE(params["p_is_enabled"], Json(true));
    if (!reloadFails) {
      QVERIFY(visible(page, "postingPausedBanner"));
      QVERIFY(!sessionOf(page).rights().postingEnabled);
    }
    host->backend.setInterceptor({});
    QVERIFY(closeWhenIdle(host));
  }

  // Members: the teacher is never listed; a freeze goes through the procedure with the reason,
  // and the dialog comes back from fresh reads.
  void freezeMember() {
    auto host = chatHost(
        kTeacher, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})",
        R"({"enrollments": [{"id": "e9", "course_id": "c1", "student_id": "u-teacher", "status": "active"}]})");
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    menuAction(page, "members")->trigger();
    QDialog* dialog = waitForDialog("chatMembersDialog");
    QVERIFY(dialog);
    QPointer<QDialog> firstDialog(dialog);
    auto* list = dialog->findChild<ActionRowList*>("membersList");
    QVERIFY(list);
    QStringList listed = rowKeys(list);
    listed.sort();
    QCOMPARE(listed, (QStringList{kStudent, kOther}));
    QCOMPARE(rowLook(list, kStudent).title, QString("سارة أحمد"));
    QCOMPARE(rowLook(list, kStudent).subtitle, QString("يمكنه المشاركة"));
    QVERIFY(!rowLook(list, kStudent).checked);
    tx::SnackBar::clearHistory();
    QVERIFY(clickRowControl(list, kStudent, "freezeSwitch"));
    QTRY_COMPARE(snackTexts().value(0), QString("تم تقييد سارة أحمد من الإرسال."));
    const Json params = procedureParams(host->backend, "talvorix_chat_set_member_frozen");
    QCOMPARE(params["p_is_frozen"], Json(true));
    QCOMPARE(tx::textOf(params, "p_reason"), QString("تقييد من واجهة إدارة الدردشة"));
    // The first dialog may be gone and its address taken by the next one: follow it by a guard,
    // and give the fresh reads a busy machine's time.
    QTRY_VERIFY_WITH_TIMEOUT(openDialog("chatMembersDialog") && openDialog("chatMembersDialog") != firstDialog.data(),
                             20000);
    auto* again = openDialog("chatMembersDialog")->findChild<ActionRowList*>("membersList");
    QVERIFY(again);
    QCOMPARE(rowLook(again, kStudent).subtitle, QString("مقيّد من الإرسال"));
    QVERIFY(rowLook(again, kStudent).checked);
    // Unfreezing sends no reason; the keyboard reaches the switch as the mouse does.
    again->setFocus();
    again->setCurrentIndex(again->rows()->index(again->rows()->indexOfKey(kStudent)));
    QTest::keyClick(again, Qt::Key_Space);
    QTRY_COMPARE(snackTexts().value(1), QString("تم رفع التقييد عن سارة أحمد."));
    QVERIFY(procedureParams(host->backend, "talvorix_chat_set_member_frozen")["p_reason"].is_null());
    QTRY_VERIFY(openDialog("chatMembersDialog"));
    openDialog("chatMembersDialog")->close();
    QVERIFY(closeWhenIdle(host));
  }

  // Moderators: every active student is listed (500 enrolments and 100 profiles a read), found by
  // part of the id, appointed with the rights dialog's defaults and removed again.
  void moderators() {
    auto host = chatHost(kTeacher);
    lb::Database& db = host->backend.db();
    for (int i = 0; i < 1234; ++i) {
      const std::string id = QStringLiteral("s-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString();
      db.insert("profiles", Json{{"id", id}, {"full_name", "طالب " + std::to_string(i)}});
      db.insert("enrollments", Json{{"id", "x" + id}, {"course_id", "c1"}, {"student_id", id}, {"status", "active"}});
    }
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    host->backend.clearRequests();
    menuAction(page, "admins")->trigger();
    auto* dialog = qobject_cast<ChatModeratorsDialog*>(waitForDialog("chatModeratorsDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->studentCount(), 1236);
    QCOMPARE(requestCount(host->backend, "/rest/v1/enrollments", "GET"), 3);
    int chunks = 0;
    for (const lb::Request& r : host->backend.requestsTo("/rest/v1/profiles", "GET"))
      if (r.queryValue("id").contains("s-")) ++chunks;
    QCOMPARE(chunks, 13);
    auto* list = dialog->findChild<ActionRowList*>("studentsList");
    QVERIFY(list);
    QCOMPARE(list->rows()->rowCount(), 1236);
    // Several students at a time, not two: the body is 58% of the screen, the title and the close
    // button come on top of it (the test screen is 600 high, a small laptop's is 720).
    if (dialog->screen()->availableGeometry().height() >= 600) {
      QTRY_VERIFY(list->isVisible());
      QVERIFY2(list->viewport()->height() >= 3 * ActionRowDelegate::rowHeight,
               qPrintable(QString::number(list->viewport()->height())));
      QVERIFY(dialog->height() <= dialog->screen()->availableGeometry().height());
    }
    // Sorted by the trimmed name: the blank one first, under its stand-in name.
    QCOMPARE(rowKeys(list).mid(0, 2), (QStringList{kOther, kStudent}));
    QCOMPARE(list->rows()->lookAt(0).title, QString("طالب بدون اسم مسجل"));
    auto* search = dialog->findChild<QLineEdit*>("studentSearch");
    search->setText(QStringLiteral("S-1233"));
    QTRY_VERIFY(!dialog->isSearching());
    QCOMPARE(rowKeys(list), QStringList{"s-1233"});
    QCOMPARE(textIn(dialog, "studentCounts"), QString("عدد الطلبة: 1236  •  نتائج البحث: 1"));
    // Enter searches at once, without waiting for typing to rest.
    search->setText(QStringLiteral("no one"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!dialog->isSearching());
    QVERIFY(visible(dialog, "noStudentsText"));
    QCOMPARE(textIn(dialog, "noStudentsText"), QString("لا توجد نتائج مطابقة للبحث."));
    search->setText(QStringLiteral("سارة"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(rowKeys(list), QStringList{kStudent});
    QVERIFY(!visible(dialog, "noStudentsText"));

    // Cancelling the rights assigns nothing; saving untouched appoints a moderator who may send.
    tx::SnackBar::clearHistory();
    QVERIFY(clickRowControl(list, kStudent, "assignModeratorButton"));
    QDialog* rights = waitForDialog("moderatorRightsDialog");
    QVERIFY(rights);
    QCOMPARE(textIn(rights, "dialogTitle"), QString("صلاحيات سارة أحمد"));
    QVERIFY(tap(rights->findChild<QPushButton*>("cancelButton")));
    QTRY_VERIFY(!openDialog("moderatorRightsDialog"));
    QCOMPARE(procedureNames(host->backend).count("talvorix_chat_assign_admin"), 0);
    QVERIFY(clickRowControl(list, kStudent, "assignModeratorButton"));
    rights = waitForDialog("moderatorRightsDialog");
    QVERIFY(tap(rights->findChild<QPushButton*>("saveButton")));
    QTRY_COMPARE(snackTexts().value(0), QString("تم تعيين سارة أحمد مشرفًا."));
    const Json params = procedureParams(host->backend, "talvorix_chat_assign_admin");
    QCOMPARE(params, (Json{{"p_course_id", "c1"},
                           {"p_user_id", "u-me"},
                           {"p_can_send_messages", true},
                           {"p_can_upload_files", false},
                           {"p_can_manage_members", false},
                           {"p_can_manage_settings", false}}));
    QVERIFY(sessionOf(page).context().moderatorIds.contains(kStudent));
    QTRY_COMPARE(rowLook(list, kStudent).controlName, QString("removeModeratorButton"));
    QCOMPARE(rowLook(list, kStudent).subtitle, QString("مشرف حالي"));
    QCOMPARE(rowLook(list, kStudent).controlText, QString("إزالة المشرف"));

    QVERIFY(clickRowControl(list, kStudent, "removeModeratorButton"));
    QTRY_COMPARE(snackTexts().value(1), QString("تمت إزالة سارة أحمد من مشرفي الدردشة."));
    QCOMPARE(host->backend.db().rows("course_chat_admins").size(), 0);
    QVERIFY(!sessionOf(page).context().moderatorIds.contains(kStudent));
    QTRY_COMPARE(rowLook(list, kStudent).controlName, QString("assignModeratorButton"));
    // Clearing the search brings every student back after the typing pause.
    search->clear();
    QTRY_COMPARE(list->rows()->rowCount(), 1236);
    dialog->close();
    QVERIFY(closeWhenIdle(host));
  }

  // Deleting: the procedure first, then one removal of the message's files that lie in the chat
  // bucket under the course's folder; a refused procedure removes nothing and shows its code.
  // The moderators dialog keeps what its labels measured; each answers as QLabel itself would:
  // a line that does not wrap gives QLabel's hints, every label QLabel's height at any width, also
  // once its text changed (the counts, the no-results text) and under a sheet that pads and
  // borders labels.
  void moderatorsLabelsMeasureAsQLabel_data() {
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << QString();
    QTest::newRow("padded") << QStringLiteral("QLabel { padding: 3px 9px 1px 5px; border: 2px solid #888; margin: 1px; }");
  }
  void moderatorsLabelsMeasureAsQLabel() {
    QFETCH(QString, sheet);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(900, 700);
    window.show();
    auto* dialog = new ChatModeratorsDialog(&window);
    dialog->setStyleSheet(sheet);
    dialog->open();
    const auto measuredAsQLabel = [dialog](const char* stage) {
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QByteArray where = QByteArray(stage) + ": " + label->objectName().toUtf8() + " \"" + label->text().toUtf8() + '"';
        for (int width : {0, 60, 200, 420, 5000})
          QVERIFY2(label->heightForWidth(width) == label->QLabel::heightForWidth(width), where.constData());
        if (label->wordWrap()) continue;
        QVERIFY2(label->sizeHint() == label->QLabel::sizeHint(), where.constData());
        QVERIFY2(label->minimumSizeHint() == label->QLabel::minimumSizeHint(), where.constData());
      }
    };
    measuredAsQLabel("loading");
    const JsonList students{Json{{"id", "s0"}, {"full_name", "سارة أحمد"}}, Json{{"id", "s1"}, {"full_name", "Omar Haddad -3"}},
                            Json{{"id", "s2"}, {"full_name", ""}},
                            Json{{"id", "s3"}, {"full_name", "طالب بعمر 15 سنة (ID 77)"}}};
    dialog->setStudents(HeldRows<ChatMemberRow>(students));
    dialog->setLoading(false);
    QCoreApplication::processEvents();
    measuredAsQLabel("listed");
    dialog->findChild<QLineEdit*>("studentSearch")->setText(QStringLiteral("لا أحد"));
    QTRY_VERIFY(!dialog->isSearching());
    QTRY_VERIFY(dialog->findChild<QLabel*>("noStudentsText"));
    measuredAsQLabel("no match");
    dialog->setError(QStringLiteral("Failed host lookup: 'x'"));
    measuredAsQLabel("failed");
    delete dialog;
  }

  void deleteMessage_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("filesRefused");
    QTest::addRow("deleted") << false << false;
    QTest::addRow("refused") << true << false;
    QTest::addRow("message deleted, files refused") << false << true;
  }
  void deleteMessage() {
    QFETCH(bool, refused);
    QFETCH(bool, filesRefused);
    auto host = chatHost(kTeacher, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})", R"({
      "course_chat_messages": [{"id": "m1", "course_id": "c1", "sender_id": "u-me", "message_text": "ملفات", "created_at": "2026-12-14T08:00:00Z"}],
      "course_chat_attachments": [
        {"id": "a1", "course_id": "c1", "message_id": "m1", "bucket_id": "course-chat-files", "storage_path": "c1/u-me/m1_a.pdf"},
        {"id": "a2", "course_id": "c1", "message_id": "m1", "bucket_id": "course-chat-files", "storage_path": "c1/u-me/m1_b.png"},
        {"id": "a3", "course_id": "c1", "message_id": "m1", "bucket_id": "course-materials", "storage_path": "c2/u-x/secret.pdf"},
        {"id": "a4", "course_id": "c1", "message_id": "m1", "bucket_id": "course-chat-files", "storage_path": "c1/../c2/x.pdf"}]})");
    storageObjects(*host);
    if (refused)
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        if (r.path.endsWith("/rpc/talvorix_chat_delete_message")) return lb::postgrestError(400, "P0001", "refused");
        return std::nullopt;
      });
    if (filesRefused)
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        if (r.method == "DELETE" && r.path.startsWith("/storage/v1/object/"))
          return lb::Reply::json(403, Json{{"statusCode", "403"}, {"error", "Unauthorized"}, {"message", "denied"}});
        return std::nullopt;
      });
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    QTRY_COMPARE(sessionOf(page).context().attachments.value("m1").size(), 4);
    host->backend.clearRequests();
    tx::SnackBar::clearHistory();
    // The owner asks by the bubble's menu.
    ConversationView* list = listOf(page);
    QTRY_VERIFY(!list->geometryOf(0).more.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).more.center());
    QDialog* confirm = waitForDialog("deleteMessageDialog");
    QVERIFY(confirm);
    QCOMPARE(textIn(confirm, "dialogText"), QString("سيتم حذف الرسالة ومرفقاتها. لا يمكن التراجع عن هذه العملية."));
    QVERIFY(tap(confirm->findChild<QPushButton*>("confirmButton")));
    QTRY_VERIFY(!snackTexts().isEmpty());
    if (filesRefused) {
      // The procedure deleted the message: it leaves the list, and the files' failure is told.
      QVERIFY2(snackTexts()[0].startsWith(
                   "حُذفت الرسالة، لكن تعذر حذف أحد ملفات التخزين. تحقق من سياسة DELETE في Storage.\n"),
               qPrintable(snackTexts()[0]));
      QCOMPARE(host->backend.db().rows("course_chat_messages").size(), 0);
      QTRY_COMPARE(messagesOf(page)->rowCount(), 0);
      QVERIFY(sessionOf(page).context().attachments.value("m1").isEmpty());
    } else if (refused) {
      QCOMPARE(
          snackTexts()[0],
          QString("رفضت قاعدة البيانات العملية.\nالتفاصيل: تعذر إتمام العملية. يرجى المحاولة مرة أخرى.\nالرمز: P0001"));
      QCOMPARE(host->backend.storage().objectNames(kBucket).size(), 4);
      QCOMPARE(requestCount(host->backend, "/storage/v1/object"), 0);
    } else {
      QCOMPARE(snackTexts()[0], QString("تم حذف الرسالة ومرفقاتها بنجاح."));
      QStringList order;
      for (const lb::Request& r : host->backend.requests())
        if (r.method != "GET") order << r.method + " " + r.path;
      QCOMPARE(order,
               (QStringList{"POST /rest/v1/rpc/talvorix_chat_delete_message", "DELETE /storage/v1/object/" + kBucket}));
      QCOMPARE(host->backend.storage().objectNames(kBucket), (QStringList{"c2/u-x/secret.pdf", "c2/x.pdf"}));
      QVERIFY(host->backend.storage().object("course-materials", "c2/u-x/secret.pdf"));
      QTRY_COMPARE(messagesOf(page)->rowCount(), 0);
    }
    host->backend.setInterceptor({});
    QVERIFY(closeWhenIdle(host));
  }

  // A click on a bubble's tile opens that very file of that message, and a click on the owner's
  // menu of a bubble asks to delete that message.
  void bubbleClicks() {
    auto host = chatHost(kTeacher, R"({"course_id": "c1", "is_enabled": true, "posting_enabled": true})", R"({
      "course_chat_messages": [{"id": "m1", "course_id": "c1", "sender_id": "u-me", "message_text": "ملفات", "created_at": "2026-12-14T08:00:00Z"}],
      "course_chat_attachments": [
        {"id": "a1", "course_id": "c1", "message_id": "m1", "bucket_id": "course-chat-files", "storage_path": "c1/u-me/m1_a.pdf", "file_name": "a.pdf"},
        {"id": "a2", "course_id": "c1", "message_id": "m1", "bucket_id": "course-chat-files", "storage_path": "c1/u-me/m1_b.png", "file_name": "b.png"}]})");
    host->backend.storage().putObject(kBucket, "c1/u-me/m1_b.png", pngBytes(), "image/png", kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    ConversationView* list = listOf(page);
    QTRY_COMPARE(list->geometryOf(0).tiles.size(), 2);
    host->backend.clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).tiles[1].center());
    QVERIFY(closePictureViewer());
    QCOMPARE(host->backend.requestsTo("/storage/v1/object/sign/" + kBucket + "/c1/u-me/m1_b.png", "POST").size(), 1);
    QVERIFY(host->backend.requestsTo("/storage/v1/object/sign/" + kBucket + "/c1/u-me/m1_a.pdf", "POST").isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).more.center());
    QDialog* confirm = waitForDialog("deleteMessageDialog");
    QVERIFY(confirm);
    QCOMPARE(confirm->layoutDirection(), Qt::RightToLeft);
    confirm->reject();
    QCOMPARE(host->backend.db().rows("course_chat_messages").size(), 1);
    QVERIFY(closeWhenIdle(host));
  }

  // Deleting is the owner's: anyone else is told so; a row without an id is not deleted.
  void deleteRefusedOnThePage() {
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    tx::SnackBar::clearHistory();
    const Json someone = message("m1", kStudent, "x", "2026-12-14T08:00:00Z");
    // As the bubble's menu would ask, though a member's bubble offers none.
    emit listOf(page)->messageMenuRequested(MessageRow(someone));
    QTRY_COMPARE(snackTexts().value(0), QString("حذف الرسائل متاح لمالك المقرر فقط."));
    QVERIFY(!openDialog("deleteMessageDialog"));
    QVERIFY(closeWhenIdle(host));
  }

  // A send still running when the page closes completes without touching the page.
  void noCallbackAfterClosing() {
    auto host = chatHost(kStudent);
    auto* page = openChat(*host);
    QVERIFY(ready(page));
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == "POST" && r.path.endsWith("/course_chat_messages")) return lb::postgrestError(403, "42501", "no");
      return std::nullopt;
    });
    QVERIFY(typeAndSend(page, QStringLiteral("وداعًا")));
    QPointer<StudentCourseChatPage> guard(page);
    tx::SnackBar::clearHistory();
    host->navigator.replaceAll(new QWidget);
    QTRY_VERIFY(!guard);
    QTRY_COMPARE(requestCount(host->backend, "/rest/v1/course_chat_messages", "POST"), 1);
    QTest::qWait(50);
    QCOMPARE(snackTexts(), QStringList{});
    // A message inserted after the page closed reaches nobody.
    host->backend.db().insert("course_chat_messages", message("late", kOther, "x", "2026-12-15T08:00:00Z"));
    QTest::qWait(50);
    host->backend.setInterceptor({});
  }

  // The demo: the algebra course's chat with messages, an attachment and a moderator, as the
  // teacher and the student see it; pictures of both and of the moderators dialog.
  void demoChat() {
    PageHost host;
    host.backend.db().dropAll();
    host.backend.loadSeed(testing::demoSeed());
    lb::registerDemoCourseChat(host.backend);
    await(host.client->auth().signInWithPassword("teacher@talvorix.demo", "demo-teacher-2026"));
    const QString course = QStringLiteral("20000000-0000-4000-8000-000000000001");
    auto* page = new StudentCourseChatPage(host.app(), course, QStringLiteral("الجبر للصف العاشر"));
    host.show(page);
    QVERIFY(ready(page));
    QCOMPARE(messagesOf(page)->rowCount(), 7);
    QVERIFY(sessionOf(page).rights().isOwner);
    QCOMPARE(sessionOf(page).context().moderatorIds.size(), 1);
    const QString withFile = QStringLiteral("7d000000-0000-4000-8000-000000000006");
    QCOMPARE(sessionOf(page).context().attachments.value(withFile).size(), 1);
    QTRY_COMPARE(sessionOf(page).onlineIds().size(), 1);
    // The tile fetches its file through a signed link; the demo's file holds text, not a PDF the
    // client can draw, so it is offered for saving.
    auto* files = new CourseChatFiles(page, host.app(), host.app().get<CourseChatRepository>());
    files->open(sessionOf(page).context().attachments.value(withFile).at(0));
    QDialog* question = waitForDialog(QStringLiteral("saveFileDialog"));
    QVERIFY(question);
    question->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QVERIFY(!host.backend.requestsTo("/storage/v1/object/sign/course-chat-files/", "GET").isEmpty());
    QVERIFY(host.launcher->launched.isEmpty());
    QTest::qWait(400);
    QVERIFY(saveScreenshot(page, "course_chat_teacher"));

    Peer student(host, "student@talvorix.demo", "demo-student-2026");
    auto* theirs = new StudentCourseChatPage(*student.services, course, QStringLiteral("الجبر للصف العاشر"));
    student.navigator.replaceAll(theirs);
    QVERIFY(ready(theirs));
    QVERIFY(sessionOf(theirs).rights().canSend && !sessionOf(theirs).rights().canUpload);
    QTRY_COMPARE(sessionOf(page).onlineIds().size(), 2);
    QTest::qWait(400);
    QVERIFY(saveScreenshot(theirs, "course_chat_student"));

    menuAction(page, "admins")->trigger();
    auto* dialog = qobject_cast<ChatModeratorsDialog*>(waitForDialog("chatModeratorsDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->isLoading());
    QVERIFY(dialog->studentCount() > 2);
    QTest::qWait(300);
    auto* list = dialog->findChild<ActionRowList*>("studentsList");
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->rows()->rowCount(), dialog->studentCount());
    // The rows take their own height in the list.
    QCOMPARE(list->visualRect(list->rows()->index(0)).height(), ActionRowDelegate::rowHeight);
    QVERIFY(saveDialogScreenshot(page, dialog, "course_chat_moderators"));
    dialog->close();
    QTRY_VERIFY(!sessionOf(page).isLoading());
  }
};

QTEST_MAIN(TstCourseChat)
#include "tst_course_chat.moc"
