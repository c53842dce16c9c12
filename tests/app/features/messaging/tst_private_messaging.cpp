#include "app/core/data/channel_subscription.h"
#include "app/core/data/conversation_feed.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/network/network_status_service.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/format/value_text.h"
#include "app/features/messaging/data/private_messaging_repository.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/features/messaging/presentation/private_conversation_page.h"
#include "localbackend/demo_private_messages.h"
#include "localbackend/realtime_service.h"
#include "tests/support/page_host.h"
#include "tests/support/peer_client.h"
#include "tests/support/widget_finders.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

Q_DECLARE_METATYPE(tx::Json)

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

const QString kTeacher = QStringLiteral("u-teacher");
const QString kStudent = QStringLiteral("u-me");

// The two tables as the backend keeps them: one conversation a course and student.
void addMessagingTables(lb::Database& db) {
  db.createTable(QStringLiteral("course_private_conversations"), {QStringLiteral("id")},
                 Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}, {"updated_at", "now()"}},
                 {"id", "course_id", "student_id", "teacher_id", "created_at", "updated_at", "last_message_at"});
  db.addUnique(QStringLiteral("course_private_conversations"),
               {QStringLiteral("course_id"), QStringLiteral("student_id")});
  db.createTable(QStringLiteral("course_private_messages"), {QStringLiteral("id")},
                 Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}},
                 {"id", "conversation_id", "sender_id", "message_text", "created_at", "read_at"});
}

// A teacher host with its course c1 ("Algebra"), the student u-me enrolled twice and u-other once,
// and the teacher's messaging right as given.
std::unique_ptr<PageHost> teacherHost(bool permitted) {
  auto host = std::make_unique<PageHost>();
  host->signInAs(Role::Teacher);
  host->addUser(Role::Student);
  host->addUser(Role::Student, QStringLiteral("u-other"));
  host->addRows(R"({
    "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
    "enrollments": [
      {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"},
      {"id": "e2", "course_id": "c1", "student_id": "u-me", "status": "active"},
      {"id": "e3", "course_id": "c1", "student_id": "u-other", "status": "active"},
      {"id": "e4", "course_id": "c1", "student_id": "u-gone", "status": "cancelled"}],
    "teacher_public_profiles": [{"id": "u-teacher", "full_name": "الأستاذ سامي"}]
  })");
  // The right's column exists whether or not the teacher has a row.
  host->backend.db().createTable(QStringLiteral("teacher_permissions"), {QStringLiteral("teacher_id")}, Json::object(),
                                 {QStringLiteral("teacher_id"), QStringLiteral("can_use_private_messaging")});
  if (permitted)
    host->addRows(R"({"teacher_permissions": [{"teacher_id": "u-teacher", "can_use_private_messaging": true}]})");
  addMessagingTables(host->backend.db());
  lb::registerDemoPrivateMessages(host->backend);
  host->backend.clearRequests();
  return host;
}

using Peer = testing::PeerClient;

template <typename Page>
Page* pageOf(QWidget* page) {
  return qobject_cast<Page*>(page);
}

QList<TapCard*> visibleCards(QWidget* root, const QString& name) {
  QList<TapCard*> out;
  for (TapCard* card : root->findChildren<TapCard*>(name))
    if (card->isVisibleTo(root)) out << card;
  return out;
}

int conversationCount(PageHost& host) {
  return int(host.backend.db().rows(QStringLiteral("course_private_conversations")).size());
}

QStringList messageIds(const PrivateConversationPage* page) {
  return page->messages()->ids();
}

bool send(PrivateConversationPage* page, const QString& text) {
  auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
  input->setPlainText(text);
  return tap(page->findChild<QPushButton*>(QStringLiteral("sendButton")));
}

}  // namespace

class TstPrivateMessaging : public QObject {
  Q_OBJECT

 private slots:
  // Teacher and student each open the conversation from their own list, whoever comes first:
  // one conversation is found or made, and a message sent shows once on both sides although the
  // sender hears it twice (the insert's reply and the live feed).
  void bothSidesShareOneConversation_data() {
    QTest::addColumn<bool>("teacherFirst");
    QTest::addRow("teacher starts") << true;
    QTest::addRow("student starts") << false;
  }
  void bothSidesShareOneConversation() {
    QFETCH(bool, teacherFirst);
    auto host = teacherHost(true);
    Peer student(*host, AppFixture::emailOf(kStudent), AppFixture::password);

    const auto teacherOpens = [&] {
      auto* list = new CoursePrivateMessagingPage(host->app(), QStringLiteral("c1"), QStringLiteral("Algebra"), false);
      host->show(list);
      QTRY_VERIFY(!list->isLoading());
      QCOMPARE(textIn(list, "appBarTitle"), QString("مراسلات Algebra"));
      QVERIFY(tap(list->findChild<QWidget*>("startConversationButton")));
      QDialog* picker = waitForDialog("studentPickerDialog");
      QVERIFY(picker);
      // Enrolled twice, offered once; the cancelled enrolment is not offered.
      const QList<TapCard*> options = visibleCards(picker, "studentOption");
      QCOMPARE(options.size(), 2);
      QCOMPARE(options[0]->property("studentId").toString(), kStudent);
      QVERIFY(tap(options[0]));
      QTRY_VERIFY(pageOf<PrivateConversationPage>(host->page()));
      QVERIFY(list->isStarting());
    };
    const auto studentOpens = [&] {
      auto* list = new CoursePrivateMessagingPage(*student.services, std::nullopt, std::nullopt, true);
      student.navigator.replaceAll(list);
      QTRY_VERIFY(!list->isLoading());
      QCOMPARE(textIn(list, "appBarTitle"), QString("المراسلة الخاصة"));
      QCOMPARE(list->entries().size(), 1);
      QCOMPARE(textIn(list, "entryName"), QString("الأستاذ سامي"));
      // No message yet, whether or not the conversation exists.
      QCOMPARE(textIn(list, "entryLastMessage"), QString("ابدأ محادثة جديدة"));
      QCOMPARE(textIn(list, "entryDate"), QString());
      QVERIFY(tap(visibleCards(list, "conversationCard").value(0)));
      QTRY_VERIFY(pageOf<PrivateConversationPage>(student.page()));
    };
    if (teacherFirst) {
      teacherOpens();
      QCOMPARE(conversationCount(*host), 1);
      studentOpens();
    } else {
      studentOpens();
      QCOMPARE(conversationCount(*host), 1);
      teacherOpens();
    }
    if (QTest::currentTestFailed()) return;
    QCOMPARE(conversationCount(*host), 1);

    auto* mine = pageOf<PrivateConversationPage>(host->page());
    auto* theirs = pageOf<PrivateConversationPage>(student.page());
    QTRY_VERIFY(!mine->isLoading() && !theirs->isLoading());
    QTRY_VERIFY(mine->feed()->isJoined() && theirs->feed()->isJoined());
    QCOMPARE(mine->feed()->name(),
             "private-messages-" + tx::textOf(host->backend.db().rows("course_private_conversations")[0], "id"));
    QVERIFY(labelWithText(mine, "ابدأ المحادثة بإرسال أول رسالة"));

    QVERIFY(send(mine, QStringLiteral("  مرحبا، كيف حالك؟  ")));
    QTRY_COMPARE(theirs->messages()->rowCount(), 1);
    QTRY_COMPARE(mine->messages()->rowCount(), 1);
    QCOMPARE(theirs->messages()->messageAt(0).messageText(), QString("مرحبا، كيف حالك؟"));
    QTRY_COMPARE(mine->findChild<QPlainTextEdit*>("messageInput")->toPlainText(), QString());

    // The reply reaches the teacher on the same feed after the echo of the teacher's own message.
    QVERIFY(send(theirs, QStringLiteral("بخير، شكرًا")));
    QTRY_COMPARE(mine->messages()->rowCount(), 2);
    QTRY_COMPARE(theirs->messages()->rowCount(), 2);
    QCOMPARE(messageIds(mine), messageIds(theirs));
    QCOMPARE(messageIds(mine).removeDuplicates(), 0);
    QCOMPARE(host->backend.db().rows("course_private_messages").size(), 2);
    // Own bubbles stand at the left, the other party's at the right.
    ConversationView* bubbles = mine->messageList();
    QTRY_VERIFY(!bubbles->geometryOf(1).bubble.isEmpty());
    const int middle = bubbles->viewport()->width() / 2;
    QVERIFY(bubbles->geometryOf(0).bubble.right() < middle);
    QVERIFY(bubbles->geometryOf(1).bubble.left() > middle);

    // Back to the list: it reloads and shows the newest message.
    QVERIFY(host->leaveByBackButton());
    auto* list = pageOf<CoursePrivateMessagingPage>(host->page());
    QTRY_VERIFY(list && !list->isLoading() && !list->isStarting());
    QCOMPARE(textIn(list, "entryLastMessage"), QString("بخير، شكرًا"));
    QCOMPARE(textIn(list, "entryName"), kStudent);
  }

  // Whitespace sends nothing, and a second press while a send runs inserts nothing more.
  void oneSendAtATime() {
    auto host = teacherHost(true);
    host->addRows(
        R"({"course_private_conversations": [{"id": "k1", "course_id": "c1", "student_id": "u-me", "teacher_id": "u-teacher"}]})");
    auto* page = new PrivateConversationPage(host->app(), "k1", "u-me", "Algebra");
    host->show(page);
    QTRY_VERIFY(!page->isLoading());
    // The send arrow points the way the Arabic text runs.
    QCOMPARE(arrowDirection(page->findChild<QPushButton*>("sendButton")), -1);
    QVERIFY(send(page, QStringLiteral("   \n  ")));
    QCOMPARE(page->findChild<QPlainTextEdit*>("messageInput")->toPlainText(), QString("   \n  "));
    page->findChild<QPlainTextEdit*>("messageInput")->setPlainText(QStringLiteral("مرة واحدة"));
    page->sendMessage();
    page->sendMessage();
    QVERIFY(page->isSending());
    QTRY_VERIFY(!page->isSending());
    QCOMPARE(host->backend.db().rows("course_private_messages").size(), 1);
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_private_messages", "POST"), 1);
    // Sent by its button from the keyboard, the keyboard stays in the composer for the next one,
    // not on the button (which waits meanwhile) nor on "رجوع".
    host->navigator.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host->navigator));
    auto* input = page->findChild<QPlainTextEdit*>("messageInput");
    auto* button = page->findChild<QPushButton*>("sendButton");
    input->setPlainText(QStringLiteral("رسالة ثانية"));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QTRY_COMPARE(host->backend.db().rows("course_private_messages").size(), 2);
    QTRY_VERIFY(!page->isSending());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(input));
  }

  // The teacher without the messaging right: the error view, and the start button still offered
  // ends in the generic safe text; nothing is created.
  void teacherWithoutTheRight() {
    auto host = teacherHost(false);
    auto* list = new CoursePrivateMessagingPage(host->app(), QStringLiteral("c1"), QStringLiteral("Algebra"), false);
    host->show(list);
    QTRY_VERIFY(!list->isLoading());
    QCOMPARE(textIn(list, "errorText"), QString("المراسلة الخاصة غير مفعّلة لحسابك."));
    QVERIFY(list->findChild<QPushButton*>("retryButton"));
    QVERIFY(tap(list->findChild<QWidget*>("startConversationButton")));
    QTRY_VERIFY(!list->isStarting());
    QCOMPARE(snackTexts().value(0), QString("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QVERIFY(!openDialog("studentPickerDialog"));
    QCOMPARE(conversationCount(*host), 0);
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_private_conversations"), 0);
  }

  // The student whose teacher lost the right after the list loaded: the opening fails and
  // nothing is read or created.
  void studentOpeningAfterTheRightWasWithdrawn() {
    auto host = teacherHost(true);
    Peer student(*host, AppFixture::emailOf(kStudent), AppFixture::password);
    auto* list = new CoursePrivateMessagingPage(*student.services, std::nullopt, std::nullopt, true);
    student.navigator.replaceAll(list);
    QTRY_VERIFY(!list->isLoading());
    QCOMPARE(list->entries().size(), 1);
    host->backend.db().update(
        "teacher_permissions", [](const Json&) { return true; }, Json{{"can_use_private_messaging", false}});
    const int reads = requestCount(host->backend, "/rest/v1/course_private_conversations");
    tx::SnackBar::clearHistory();
    QVERIFY(tap(visibleCards(list, "conversationCard").value(0)));
    QTRY_VERIFY(snackTexts().size() == 1);
    QVERIFY(snackTexts()[0].startsWith("تعذر فتح المحادثة: "));
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_private_conversations"), reads);
    QCOMPARE(conversationCount(*host), 0);
    QCOMPARE(student.page(), static_cast<QWidget*>(list));
  }

  // The view reads the newest messages first, a page of the server's row cap at a time, and shows
  // them oldest first: a conversation longer than one page loses none, the newest included.
  // The newest page shows first (a server cap below the page is read past), older pages come in
  // as the user scrolls up, and what the user reads stays in its place when they do.
  void longConversation_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("firstReads");
    const int page = PrivateConversationPage::pageSize;
    QTest::addRow("two pages and a part") << 2 * page + 50 << 0 << 1;
    QTest::addRow("capped below the page") << 2 * page + 50 << 40 << 3;
    QTest::addRow("below the page") << 30 << 0 << 2;
  }
  void longConversation() {
    QFETCH(int, total);
    QFETCH(int, cap);
    QFETCH(int, firstReads);
    auto host = teacherHost(true);
    lb::Database& db = host->backend.db();
    db.insert("course_private_conversations",
              Json{{"id", "k1"}, {"course_id", "c1"}, {"student_id", "u-me"}, {"teacher_id", "u-teacher"}});
    const QDateTime first(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    const auto idOf = [](int i) { return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < total; ++i) {
      Json row = Json::object();
      row["id"] = tx::toStd(idOf(i));
      row["conversation_id"] = "k1";
      row["sender_id"] = i % 2 ? "u-me" : "u-teacher";
      row["message_text"] = tx::toStd(QStringLiteral("رسالة %1").arg(i));
      row["created_at"] = tx::toStd(first.addSecs(60 * i).toString(Qt::ISODate));
      db.insert("course_private_messages", row);
    }
    if (cap) db.setMaxRows(cap);
    host->backend.clearRequests();
    auto* page = new PrivateConversationPage(host->app(), "k1", "u-me", "Algebra");
    host->show(page);
    QTRY_VERIFY(!page->isLoading());
    const int shown = std::min(total, PrivateConversationPage::pageSize);
    QStringList ids = messageIds(page);
    QCOMPARE(ids.size(), shown);
    QCOMPARE(ids.first(), idOf(total - shown));
    QCOMPARE(ids.last(), idOf(total - 1));
    QCOMPARE(requestCount(host->backend, "/rest/v1/course_private_messages", "GET"), firstReads);
    ConversationView* list = page->messageList();
    QTRY_VERIFY(!list->findChild<QObject*>("scrollToBottom"));
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // Each bubble's time, formatted once for each moment, reads as the view's time text.
    for (int row = 0; row < page->messages()->rowCount(); ++row) {
      const MessageRow message = page->messages()->messageAt(row);
      QCOMPARE(list->bubbles()->describe(message).time, PrivateConversationPage::timeText(message.createdAt()));
    }

    // Part of a message's text is selected and copied from the keyboard.
    const QModelIndex newest = list->model()->index(shown - 1, 0);
    LinkifiedText* text = list->selector()->open(newest, true);
    QVERIFY(text);
    QCOMPARE(text->fullText(), QStringLiteral("رسالة %1").arg(total - 1));
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QGuiApplication::clipboard()->clear();
    text->setSelection(0, 5);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("رسالة"));

    // Up to the top, page by page: the message read before the page came in stays where it was.
    while (page->messages()->rowCount() < total) {
      const int before = int(page->messages()->rowCount());
      const QString top = ids.first();
      list->verticalScrollBar()->setValue(0);
      QTRY_VERIFY(page->messages()->rowCount() > before);
      QTRY_VERIFY(!page->conversation()->isFetchingOlder());
      ids = messageIds(page);
      const int at = int(ids.indexOf(top));
      QCOMPARE(at, int(page->messages()->rowCount()) - before);
      QTRY_VERIFY(list->visualRect(list->model()->index(at, 0)).top() >= -2);
      QVERIFY(list->verticalScrollBar()->value() > 0);
    }
    QCOMPARE(ids.first(), idOf(0));
    QStringList sorted = ids;
    sorted.sort();
    QCOMPARE(ids, sorted);
    QCOMPARE(ids.size(), total);
  }

  // A message sent or brought by the feed while the load's answer is on its way stays when the
  // answer, read before the message was written, comes in.
  void loadKeepsWhatArrivedMeanwhile_data() {
    QTest::addColumn<bool>("sent");
    QTest::addRow("sent here") << true;
    QTest::addRow("from the feed") << false;
  }
  void loadKeepsWhatArrivedMeanwhile() {
    QFETCH(bool, sent);
    auto host = teacherHost(true);
    lb::Database& db = host->backend.db();
    db.insert("course_private_conversations",
              Json{{"id", "k1"}, {"course_id", "c1"}, {"student_id", "u-me"}, {"teacher_id", "u-teacher"}});
    db.insert("course_private_messages", Json{{"id", "old"},
                                              {"conversation_id", "k1"},
                                              {"sender_id", "u-me"},
                                              {"message_text", "قديمة"},
                                              {"created_at", "2026-12-14T08:00:00Z"}});
    host->backend.holdRequests(
        [](const lb::Request& r) { return r.method == "GET" && r.path == "/rest/v1/course_private_messages"; });
    auto* page = new PrivateConversationPage(host->app(), "k1", "u-me", "Algebra");
    host->show(page);
    QTRY_COMPARE(host->backend.heldCount(), 1);
    QTRY_VERIFY(page->feed() && page->feed()->isJoined());
    host->backend.holdRequests({});
    if (sent) {
      page->findChild<QPlainTextEdit*>("messageInput")->setPlainText(QStringLiteral("أثناء التحميل"));
      page->sendMessage();
      QTRY_VERIFY(!page->isSending());
    } else {
      const Json row{{"id", "live"},
                     {"conversation_id", "k1"},
                     {"sender_id", "u-me"},
                     {"message_text", "من البث"},
                     {"created_at", "2026-12-15T08:00:00Z"}};
      db.insert("course_private_messages", row);
      host->backend.realtime().broadcastInsert("course_private_messages", row);
    }
    QTRY_COMPARE(page->messages()->rowCount(), 1);
    QVERIFY(host->backend.releaseHeld());
    QTRY_VERIFY(!page->isLoading());
    QTRY_COMPARE(page->messages()->rowCount(), 2);
    QCOMPARE(messageIds(page).first(), QString("old"));
    QCOMPARE(db.rows("course_private_messages").size(), 2);
  }

  // The list's date: the time on today's local date, the day on any other; the view: the time only.
  void timeTexts_data() {
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QString>("viewText");
    // Local time is Asia/Jerusalem, two hours ahead of UTC in December; today is 15/12/2026.
    QTest::addRow("today") << Json("2026-12-15T08:05:00Z") << "10:05"
                           << "10:05";
    QTest::addRow("today locally, yesterday in UTC") << Json("2026-12-14T23:30:00Z") << "01:30"
                                                     << "01:30";
    QTest::addRow("an earlier day") << Json("2026-12-14T08:05:00+00:00") << "14/12/2026"
                                    << "10:05";
    QTest::addRow("a later day") << Json("2026-12-15T22:30:00Z") << "16/12/2026"
                                 << "00:30";
    QTest::addRow("none") << Json() << ""
                          << "";
    QTest::addRow("unreadable") << Json("yesterday") << ""
                                << "";
  }
  void timeTexts() {
    QFETCH(Json, value);
    QFETCH(QString, listText);
    QFETCH(QString, viewText);
    QCOMPARE(CoursePrivateMessagingPage::dateText(ValueText::instantOf(value), QDate(2026, 12, 15)), listText);
    QCOMPARE(PrivateConversationPage::timeText(tx::textOf(value)), viewText);
  }

  void firstGraphemes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addRow("arabic") << QStringLiteral("سارة") << QStringLiteral("س");
    QTest::addRow("with a mark") << QStringLiteral("سَارة") << QStringLiteral("سَ");
    QTest::addRow("emoji") << QStringLiteral("👩‍🏫 معلمة") << QStringLiteral("👩‍🏫");
    QTest::addRow("empty") << QString() << QStringLiteral("ط");
  }
  void firstGraphemes() {
    QFETCH(QString, text);
    QFETCH(QString, first);
    QCOMPARE(firstGrapheme(text, QStringLiteral("ط")), first);
  }

  // The demo: the demo teacher and student share a conversation; pictures of both lists and the view.
  void demoConversation() {
    PageHost host;
    host.backend.db().dropAll();
    host.backend.loadSeed(testing::demoSeed());
    lb::registerDemoPrivateMessages(host.backend);
    await(host.client->auth().signInWithPassword("teacher@talvorix.demo", "demo-teacher-2026"));
    auto* list = new CoursePrivateMessagingPage(host.app(), QStringLiteral("20000000-0000-4000-8000-000000000001"),
                                                QStringLiteral("الجبر للصف العاشر"), false);
    host.show(list);
    QTRY_VERIFY(!list->isLoading());
    QCOMPARE(list->entries().size(), 1);
    QCOMPARE(textIn(list, "entryLastMessage"), QString("نعم، ارفعه مع الواجب قبل موعد التسليم."));
    QCOMPARE(textIn(list, "entryDate"), QString("14/12/2026"));
    QVERIFY(saveScreenshot(list, "private_messages_teacher"));
    {
      // A long last message is cut inside its card: the list does not scroll sideways.
      const QString longText = QString("يرجى مراجعة الواجب كاملًا قبل الموعد ").repeated(12) + "\nوالسطر الثاني";
      host.backend.db().update(
          "course_private_messages", [](const Json&) { return true; }, Json{{"message_text", tx::toStd(longText)}});
      QVERIFY(tap(list->findChild<QWidget*>("refreshButton")));
      QTRY_VERIFY(!list->isLoading() && textIn(list, "entryLastMessage") == longText);
      QWidget* card = visibleCards(list, "conversationCard").value(0);
      QVERIFY(card);
      auto* scroll = qobject_cast<QScrollArea*>(card->parentWidget());
      for (QWidget* up = card; up && !scroll; up = up->parentWidget()) scroll = qobject_cast<QScrollArea*>(up);
      QVERIFY(scroll);
      QTRY_VERIFY(card->width() <= scroll->viewport()->width());
      QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
      auto* last = card->findChild<ElidedLabel*>("entryLastMessage");
      QVERIFY(last && last->shownText().endsWith(QChar(0x2026)));
      QVERIFY(QRect(QPoint(0, 0), card->size()).contains(QRect(last->mapTo(card, QPoint(0, 0)), last->size())));
      QVERIFY(saveScreenshot(list, "private_messages_long_last_message"));
    }
    QVERIFY(tap(visibleCards(list, "conversationCard").value(0)));
    QTRY_VERIFY(pageOf<PrivateConversationPage>(host.page()));
    auto* view = pageOf<PrivateConversationPage>(host.page());
    QTRY_VERIFY(!view->isLoading());
    QCOMPARE(view->messages()->rowCount(), 4);
    QTRY_COMPARE(scrollOf(view, "messageList"), view->messageList()->verticalScrollBar()->maximum());
    QVERIFY(saveScreenshot(view, "private_conversation"));

    Peer student(host, "student@talvorix.demo", "demo-student-2026");
    auto* studentList = new CoursePrivateMessagingPage(*student.services, std::nullopt, std::nullopt, true);
    student.navigator.replaceAll(studentList);
    QTRY_VERIFY(!studentList->isLoading());
    // The algebra course's entry leads to the seeded conversation.
    bool seeded = false;
    for (const ConversationEntryRow entry : studentList->entries())
      if (entry.id() == "7a000000-0000-4000-8000-000000000001")
        seeded = entry.studentName() == "أحمد المعلم" && entry.courseTitle() == "الجبر للصف العاشر";
    QVERIFY(seeded);
    QVERIFY(saveScreenshot(studentList, "private_messages_student"));
  }
};

QTEST_MAIN(TstPrivateMessaging)
#include "tst_private_messaging.moc"
