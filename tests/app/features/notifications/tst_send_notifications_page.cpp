/*
 * Drives the page on which a teacher sends a notification to a course, from loading the courses to
 * the result dialog. A typical test seeds a host, opens the page with openSendPage, and lets
 * sendWith fill the form, press send and answer the confirmation; only then does the procedure
 * call reach the backend, whose reply ends in a result dialog or a snack. Most replies are canned,
 * while the last test uses the demo handlers and checks the rows they write. The page counts as
 * sending until the result dialog is closed, so tests close it before waiting for the send to end.
 */
#include "app/core/widgets/page_kit.h"
#include "app/features/notifications/presentation/send_notifications_page.h"
#include "localbackend/demo_handlers.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// Replies are registered under the bare procedure name, but recorded requests are looked up by
// this full path.
const QString kRpc = QStringLiteral("/rest/v1/rpc/send_course_notification");

// Three courses of the teacher, the newest first once ordered, one of them untitled, one without an
// id; and a course of another teacher.
const char* kCourses = R"json({"courses": [
  {"id": "c-old", "title": "الجبر", "teacher_id": "u-teacher", "created_at": "2026-01-01T00:00:00Z"},
  {"id": "c-new", "title": null, "teacher_id": "u-teacher", "created_at": "2026-03-01T00:00:00Z"},
  {"id": "c-mid", "title": "الفيزياء", "teacher_id": "u-teacher", "created_at": "2026-02-01T00:00:00Z"},
  {"id": "c-far", "title": "ليس لي", "teacher_id": "u-other", "created_at": "2026-04-01T00:00:00Z"}
]})json";

// Returns once loading has ended, whether it succeeded or failed, which lets the retry test use it
// for a broken table. Null means that the page was not shown or was still loading when the wait
// ran out, so callers check it first.
SendNotificationsPage* openSendPage(PageHost& host) {
  auto* page = new SendNotificationsPage(host.app(), false);
  if (!host.showPage(page, true)) return nullptr;
  if (!QTest::qWaitFor([&] { return !page->isLoading(); })) return nullptr;
  return page;
}

// Gives each choice as "label=id", in the order shown, so one comparison covers text, data and
// order.
QStringList entries(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i) + "=" + box->itemData(i).toString();
  return out;
}

// Fills the form, presses send and answers the confirmation; gives the confirmation's title.
QString sendWith(PageHost& host, const QString& title, const QString& body, bool confirm = true) {
  // Overwrites both fields, so a test that has typed its own text must press send itself.
  host.find<QLineEdit>("titleField")->setText(title);
  host.find<QPlainTextEdit>("bodyField")->setPlainText(body);
  // The click has to return while the confirmation is still open, because the dialog is looked up
  // only afterwards.
  host.find<QPushButton>("sendButton")->click();
  QDialog* question = waitForDialog("sendConfirmDialog");
  // An empty result means that no confirmation appeared; callers that do not care about the
  // wording test just for that.
  if (!question) return {};
  // Collected before the answering click, while the dialog surely still exists. The parts are
  // title, text, confirm label and cancel label, joined by "|".
  const QString heading = textIn(question, "dialogTitle") + "|" + textIn(question, "dialogText") + "|" +
                          question->findChild<QPushButton*>("confirmButton")->text() + "|" +
                          question->findChild<QPushButton*>("cancelButton")->text();
  question->findChild<QPushButton*>(confirm ? "confirmButton" : "cancelButton")->click();
  return heading;
}

}  // namespace

class TstSendNotificationsPage : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function and every data row. The snack history outlives a page, and the
  // tests compare it as a whole, so an earlier snack would fail them.
  void init() { tx::SnackBar::clearHistory(); }

  // The teacher's courses fill the choice, the newest chosen; the form starts empty.
  void loadsTheCourses() {
    auto host = PageHost::with(Role::Teacher, kCourses);
    auto* page = openSendPage(*host);
    QVERIFY(page);
    QCOMPARE(textIn(page, "appBarTitle"), QString("إرسال الإشعارات"));
    QCOMPARE(textIn(page, "newNotificationTitle"), QString("إشعار جديد"));
    QCOMPARE(textIn(page, "newNotificationHint"), QString("اكتب رسالة واضحة للطلاب، ثم راجع المستلمين قبل الإرسال."));
    auto* choice = host->find<QComboBox>("courseChoice");
    // March, February, January: the order is by creation date, not by title or seeding. c-far is
    // newer than all three but has another teacher, and the null title of c-new is replaced by a
    // placeholder label.
    QCOMPARE(entries(choice), (QStringList{"مقرر بدون اسم=c-new", "الفيزياء=c-mid", "الجبر=c-old"}));
    QCOMPARE(choice->currentData().toString(), QString("c-new"));
    // The page's own selection is checked besides the box, since the preselected course must be
    // known without the user touching the choice.
    QCOMPARE(page->selectedCourseId(), std::optional<QString>("c-new"));
    QCOMPARE(host->find<QLineEdit>("titleField")->placeholderText(), QString("مثال: موعد الاختبار القادم"));
    QCOMPARE(host->find<QPlainTextEdit>("bodyField")->placeholderText(), QString("اكتب تفاصيل الرسالة هنا..."));
    QCOMPARE(textIn(page, "titleFieldCounter"), QString("0/120"));
    QCOMPARE(textIn(page, "bodyFieldCounter"), QString("0/2000"));
    QCOMPARE(host->find<QPushButton>("sendButton")->text(), QString("إرسال الإشعار"));
    QVERIFY(saveScreenshot(page, QStringLiteral("send_notifications")));
  }

  // What is sent, and what the result dialog says for each count the backend answers.
  void sends_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::addRow("twelve") << R"({"sent_count": 12})"
                            << "تم إرسال الإشعار إلى 12 طالب.";
    QTest::addRow("none") << R"({"sent_count": 0})"
                          << "تم تنفيذ طلب الإرسال، لكن لم يوجد طلاب مستوفون لشروط الاستلام.";
    // A reply without the count reads as 0 and is not an error, unlike a count of the wrong type
    // in failures().
    QTest::addRow("no count") << R"({"ok": true})"
                              << "تم تنفيذ طلب الإرسال، لكن لم يوجد طلاب مستوفون لشروط الاستلام.";
  }
  void sends() {
    QFETCH(QString, reply);
    QFETCH(QString, text);
    auto host = PageHost::with(Role::Teacher, kCourses);
    host->backend.registerRpcResult("send_course_notification", Json::parse(reply.toStdString()));
    auto* page = openSendPage(*host);
    QVERIFY(page);
    // The teacher picks another course, then the first again.
    auto* choice = host->find<QComboBox>("courseChoice");
    // Index 1 is c-mid. Going there and back shows that the page follows the box both ways; the
    // request below must then carry c-new.
    choice->setCurrentIndex(1);
    QCOMPARE(page->selectedCourseId(), std::optional<QString>("c-mid"));
    choice->setCurrentIndex(0);

    // Spaces and line breaks around both texts are there to be trimmed; the expected request holds
    // only the inner text.
    const QString question = sendWith(*host, "  موعد الاختبار  ", "\n  الاختبار يوم الخميس.  \n");
    QCOMPARE(question, QString("تأكيد إرسال الإشعار|سيتم إرسال الإشعار إلى الطلاب النشطين في المقرر المحدد. هل تريد "
                               "المتابعة؟|تأكيد الإرسال|إلغاء"));
    QDialog* result = waitForDialog("sendResultDialog");
    QVERIFY(result);
    const auto calls = host->backend.requestsTo(kRpc);
    // Exactly one call, made after the confirmation was accepted.
    QCOMPARE(calls.size(), 1);
    // Compared as text, so the key order and the fixed fields (type, all-students flag, source)
    // are checked along with the form's values.
    QCOMPARE(tx::dumpJson(calls[0].json()),
             QByteArray(R"({"p_title":"موعد الاختبار","p_body":"الاختبار يوم الخميس.","p_type":"announcement",)"
                        R"("p_course_id":"c-new","p_all_students":false,"p_data":{"source":"manual"}})"));
    QCOMPARE(textIn(result, "dialogTitle"), QString("اكتمل الإرسال"));
    QCOMPARE(textIn(result, "dialogText"), text);
    // The send is still under way while its result is shown, so the button cannot start a second
    // one.
    QVERIFY(!host->find<QPushButton>("sendButton")->isEnabled());
    // The picture has one name for all rows, so only this row saves it.
    if (QTest::currentDataTag() == QByteArray("twelve"))
      QVERIFY(saveDialogScreenshot(page, result, QStringLiteral("send_notifications_result")));
    auto* ok = result->findChild<QPushButton*>("dialogButton");
    QCOMPARE(ok->text(), QString("حسنًا"));
    ok->click();
    // Closing the dialog ends the send. The texts are then cleared, but the chosen course stays,
    // ready for another message.
    QTRY_VERIFY(!page->isSending());
    QCOMPARE(host->find<QLineEdit>("titleField")->text(), QString());
    QCOMPARE(host->find<QPlainTextEdit>("bodyField")->toPlainText(), QString());
    QCOMPARE(choice->currentData().toString(), QString("c-new"));
    QVERIFY(host->find<QPushButton>("sendButton")->isEnabled());
    // Success is told by the dialog alone.
    QVERIFY(snackTexts().isEmpty());
  }

  // A refused send or an answer that is not as expected is told; the fields keep their text.
  void failures_data() {
    QTest::addColumn<QString>("reply");  // empty: the procedure fails
    QTest::addRow("refused") << "";
    QTest::addRow("not an object") << "[1]";
    // The digits would convert to 12, but a count that is a string is treated as a failed send.
    QTest::addRow("count as text") << R"({"sent_count": "12"})";
  }
  void failures() {
    QFETCH(QString, reply);
    auto host = PageHost::with(Role::Teacher, kCourses);
    // An empty reply is not parsed; it selects a handler that answers with a 400 error instead of
    // a result.
    if (reply.isEmpty())
      host->backend.registerRpc("send_course_notification", [](const Json&, const lb::Caller&) {
        return lb::postgrestError(400, "P0001", "not allowed");
      });
    else host->backend.registerRpcResult("send_course_notification", Json::parse(reply.toStdString()));
    auto* page = openSendPage(*host);
    QVERIFY(page);
    QVERIFY(!sendWith(*host, "عنوان", "نص").isEmpty());
    // All three rows expect the same single snack, whichever way the send failed. Comparing the
    // whole list also catches a second snack.
    QTRY_COMPARE(snackTexts(), QStringList{"تعذر إرسال الإشعار: " + kGeneric});
    QTRY_VERIFY(!page->isSending());
    QVERIFY(!openDialog("sendResultDialog"));
    QCOMPARE(host->find<QLineEdit>("titleField")->text(), QString("عنوان"));
    QCOMPARE(host->find<QPlainTextEdit>("bodyField")->toPlainText(), QString("نص"));
    // The button comes back, so the teacher can press it again with the text still in place.
    QVERIFY(host->find<QPushButton>("sendButton")->isEnabled());
  }

  // The checks run when send is pressed; nothing is asked or sent while one fails.
  void checks_data() {
    QTest::addColumn<bool>("courses");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("errors");  // course, title, body
    // Both texts are filled in, so the missing course is the only error.
    QTest::addRow("no course at all") << false << "عنوان"
                                      << "نص" << QStringList{"يرجى اختيار المقرر", "", ""};
    // Whitespace alone counts as blank, including a line break in the body. The course error stays
    // empty because the newest course is already chosen.
    QTest::addRow("blank title and body")
        << true << "   "
        << " \n " << QStringList{"", "يرجى كتابة عنوان الإشعار", "يرجى كتابة نص الإشعار"};
  }
  void checks() {
    QFETCH(bool, courses);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QStringList, errors);
    auto host = PageHost::with(Role::Teacher, courses ? kCourses : "{}");
    auto* page = openSendPage(*host);
    QVERIFY(page);
    QCOMPARE(host->find<QComboBox>("courseChoice")->count(), courses ? 3 : 0);
    host->find<QLineEdit>("titleField")->setText(title);
    host->find<QPlainTextEdit>("bodyField")->setPlainText(body);
    host->find<QPushButton>("sendButton")->click();
    // A dialog that must not appear cannot be waited for, so this gives one 50 ms to open before
    // its absence is checked.
    QTest::qWait(50);
    QVERIFY(!openDialog("sendConfirmDialog"));
    // The three error labels are read together: the blank row shows that a failing title does not
    // stop the body from being checked too.
    QCOMPARE((QStringList{textIn(page, "courseChoiceError"), textIn(page, "titleFieldError"),
                          textIn(page, "bodyFieldError")}),
             errors);
    QCOMPARE(requestCount(host->backend, kRpc), 0);
    if (!courses) QVERIFY(saveScreenshot(page, QStringLiteral("send_notifications_checks")));
  }

  // Cancelling the confirmation sends nothing and keeps the fields.
  void cancelKeepsTheForm() {
    auto host = PageHost::with(Role::Teacher, kCourses);
    auto* page = openSendPage(*host);
    QVERIFY(page);
    // The last argument presses cancel; a non-empty result proves that the question was really
    // asked.
    QVERIFY(!sendWith(*host, "عنوان", "نص", false).isEmpty());
    QTRY_VERIFY(!openDialog("sendConfirmDialog"));
    // Leaves time for a wrongly started call to reach the backend before the calls are counted.
    QTest::qWait(30);
    QCOMPARE(requestCount(host->backend, kRpc), 0);
    QCOMPARE(host->find<QLineEdit>("titleField")->text(), QString("عنوان"));
    QVERIFY(host->find<QPushButton>("sendButton")->isEnabled());
  }

  // The title takes 120 characters and the text 2000, typed or pasted; what shows is what is sent.
  void lengthLimits() {
    auto host = PageHost::with(Role::Teacher, kCourses);
    host->backend.registerRpcResult("send_course_notification", Json{{"sent_count", 1}});
    auto* page = openSendPage(*host);
    QVERIFY(page);
    auto* title = host->find<QLineEdit>("titleField");
    title->setFocus();
    // 121 key presses for a limit of 120: the last one is dropped.
    QTest::keyClicks(title, QString(121, QChar('t')));
    QCOMPARE(title->text().size(), 120);
    QCOMPARE(textIn(page, "titleFieldCounter"), QString("120/120"));
    auto* body = host->find<QPlainTextEdit>("bodyField");
    // 1999 characters leave room for one more, so of the pasted "xyz" only "x" is kept and the
    // text ends in "bx". The cursor is moved first because setPlainText leaves it at the start,
    // where the paste would land before the other characters.
    body->setPlainText(QString(1999, QChar('b')));
    body->moveCursor(QTextCursor::End);
    body->insertPlainText(QStringLiteral("xyz"));
    QCOMPARE(body->toPlainText().size(), 2000);
    QVERIFY(body->toPlainText().endsWith(QStringLiteral("bx")));
    QCOMPARE(textIn(page, "bodyFieldCounter"), QString("2000/2000"));

    // Pressed directly, because sendWith would replace the texts typed above.
    host->find<QPushButton>("sendButton")->click();
    QDialog* question = waitForDialog("sendConfirmDialog");
    QVERIFY(question);
    question->findChild<QPushButton*>("confirmButton")->click();
    QVERIFY(waitForDialog("sendResultDialog"));
    const Json sent = host->backend.requestsTo(kRpc).at(0).json();
    // The request carries the shortened texts, the same 120 and 2000 characters that the fields
    // show.
    QCOMPARE(tx::textOf(sent, "p_title"), QString(120, QChar('t')));
    QCOMPARE(tx::textOf(sent, "p_body").size(), 2000);
    openDialog("sendResultDialog")->accept();
    QTRY_VERIFY(!page->isSending());
  }

  // A failed load shows its error; a retry that succeeds shows the form, even with no course, and
  // never keeps the earlier error.
  void retryClearsTheError() {
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher);
    // Broken before the page opens, so that the first load is the one that fails.
    breakTable(host->backend.db(), "courses");
    auto* page = openSendPage(*host);
    QVERIFY(page);
    QCOMPARE(textIn(page, "errorText"), "تعذر تحميل المقررات: " + kGeneric);
    QCOMPARE(host->find<QPushButton>("retryButton")->text(), QString("إعادة المحاولة"));
    QVERIFY(saveScreenshot(page, QStringLiteral("send_notifications_error")));
    // Rebuilds the table with the columns of the shared seed but without rows, so the retry
    // succeeds with an empty list. This separates "no courses" from "loading failed".
    QStringList columns;
    for (const Json& column : sharedSeed().at("tables").at("courses").at("columns")) columns << tx::textOf(column);
    host->backend.db().createTable("courses", {"id"}, Json::object(), columns);
    host->find<QPushButton>("retryButton")->click();
    QTRY_VERIFY(!page->isLoading());
    QTRY_VERIFY(host->find("courseChoice") && host->find("courseChoice")->isVisible());
    // The error view may be removed or merely hidden; either passes.
    QVERIFY(!host->find("errorView") || !host->find("errorView")->isVisible());
    QCOMPARE(host->find<QComboBox>("courseChoice")->count(), 0);
  }

  // The demo backend's procedure reaches the active students of the teacher's own course.
  void demoBackendReachesActiveStudents() {
    // Three enrolments, one of them cancelled, so two students must be reached.
    auto host = PageHost::with(Role::Teacher, R"json({
      "courses": [{"id": "c1", "title": "الجبر", "teacher_id": "u-teacher", "created_at": "2026-01-01T00:00:00Z"}],
      "enrollments": [
        {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"},
        {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active"},
        {"id": "e3", "course_id": "c1", "student_id": "s3", "status": "cancelled"}
      ]})json");
    // Takes the place of the canned replies used above: the count in the dialog now comes from a
    // handler that also writes notification rows.
    lb::registerDemoHandlers(host->backend);
    auto* page = openSendPage(*host);
    QVERIFY(page);
    QVERIFY(!sendWith(*host, "عنوان", "نص").isEmpty());
    QDialog* result = waitForDialog("sendResultDialog");
    QVERIFY(result);
    QCOMPARE(textIn(result, "dialogText"), QString("تم إرسال الإشعار إلى 2 طالب."));
    QStringList reached;
    // Each row becomes "user:type:source", which shows that the type and the data sent by the page
    // arrive in the stored notification.
    for (const Json& row : host->backend.db().rows("notifications"))
      reached << tx::textOf(row, "user_id") + ":" + tx::textOf(row, "type") + ":" + tx::textOf(row["data"], "source");
    // Sorted, so the order in which the handler writes the rows does not matter.
    reached.sort();
    QCOMPARE(reached, (QStringList{"s1:announcement:manual", "s2:announcement:manual"}));
    result->accept();
    QTRY_VERIFY(!page->isSending());
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it for
// Q_OBJECT to link.
QTEST_MAIN(TstSendNotificationsPage)
#include "tst_send_notifications_page.moc"
