/*
 * Drives the student notifications page against a local backend and checks what the student sees
 * and what the page sends. The first two tests call the page's static text and icon functions
 * directly; the others load rows into a PageHost, open the page, press a card or button and then
 * read cards, snack bars, the current page and the backend's request log. Rows must be in place
 * before the page opens, and the log is cleared after loading where requests are counted, so that
 * the counts cover just the action under test. The snack bar history is shared by the whole
 * process and is therefore emptied before each run.
 */
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/assessments/presentation/student_exam_details_page.h"
#include "app/features/notifications/presentation/student_notifications_page.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/notification_cases.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QPushButton>

using namespace testing;
using testing::notices::buttonsOf;
using testing::notices::cardOf;
using testing::notices::cardsOf;
using testing::notices::failMarks;
using testing::notices::patches;
using testing::notices::tapCard;
using tx::Json;

namespace {

// Expected when an exam result has a body that is empty or technical. A body that is readable
// stays, so this sentence must not be expected for every exam result.
const QString kExamResultBody = QStringLiteral("يمكنك الآن الاطلاع على نتيجة الامتحان.");
const QString kFallbackBody = QStringLiteral("لديك إشعار جديد. اضغط لعرض التفاصيل.");

// Four notifications of the student (one read, one an attendance request) and one of another user.
const char* kStudentNotificationsPageRows = R"json({"notifications": [
  {"id": "n1", "user_id": "u-me", "title": "Exam result: Quiz 1", "body": "attempt_id=9 score=7",
   "type": "Exam_Result", "data": {"exam_id": "x1"}, "is_read": false, "created_at": "2026-03-05T07:07:00Z"},
  {"id": "n2", "user_id": "u-me", "title": "تأكيد الحضور", "body": "يرجى تأكيد حضورك في حصة اليوم.",
   "type": "attendance_confirmation", "data": {"request_id": "rq1"}, "is_read": false,
   "created_at": "2026-03-04T10:00:00Z"},
  {"id": "n3", "user_id": "u-me", "title": "موعد الاختبار القادم", "body": "الاختبار يوم الخميس.",
   "type": "announcement", "data": {"source": "manual"}, "is_read": true, "created_at": "2026-03-03T10:00:00Z"},
  {"id": "n4", "user_id": "u-me", "title": null, "body": "course_id: c1", "type": "payment", "data": null,
   "is_read": false, "created_at": "not a date"},
  {"id": "n9", "user_id": "u-other", "title": "ليس لي", "body": "", "type": "exam", "data": {},
   "is_read": false, "created_at": "2026-03-06T10:00:00Z"}
]})json";

QString labelOf(QWidget* root, const QString& name) { return textIn(root, name); }

// Callers check the result with QVERIFY before using it, since a null page would crash the run
// instead of failing it.
StudentNotificationsPage* openPage(PageHost& host) { return openLoaded<StudentNotificationsPage>(host); }

}  // namespace

// Qt Test runs each private slot as a test and pairs a slot with the _data slot of the same name,
// so renaming one of a pair means renaming the other.
class TstStudentNotificationsPage : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and again before every data row. Without it, a
  // message left by an earlier row would break the checks that compare the complete list of snack
  // texts.
  void init() { tx::SnackBar::clearHistory(); }

  // The title and body a card shows: exam results and technical texts never reach the student.
  void cleaning_data() {
    // The row column holds one notification as JSON text; the other two columns are what the page
    // should make of it.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // The type matches whatever its case, so the title is replaced. The body contains attempt_id,
    // which makes it technical, and the type then picks the exam sentence over the general
    // fallback.
    QTest::addRow("exam result, mixed case, technical body")
        << R"({"type": "Exam_Result", "title": "EXAM RESULT for quiz", "body": "see attempt_id 4"})"
        << "ظهرت نتيجة الامتحان" << kExamResultBody;
    // Only the outer blanks go: "  أحسنت!  " comes out as "أحسنت!".
    QTest::addRow("exam result with a readable body keeps it")
        << R"({"type": "exam_result", "title": "x", "body": "  أحسنت!  "})"
        << "ظهرت نتيجة الامتحان"
        << "أحسنت!";
    // The words "Exam Result" in a body are enough to have it replaced, even with no field name in
    // it.
    QTest::addRow("exam result body naming the result")
        << R"({"type": "exam_result", "title": "x", "body": "Exam Result ready"})"
        << "ظهرت نتيجة الامتحان" << kExamResultBody;
    // Title and body are judged differently. The title is replaced by type alone, so a lesson
    // keeps "exam_result"; the body choice also looks at the title, so the empty body becomes the
    // exam sentence and not the general fallback.
    QTest::addRow("title exam_result on a lesson keeps its title")
        << R"({"type": "lesson", "title": "exam_result", "body": ""})"
        << "exam_result" << kExamResultBody;
    QTest::addRow("body naming course_id") << R"({"type": "announcement", "title": " إعلان ", "body": "course_id=c1"})"
                                           << "إعلان" << kFallbackBody;
    // Field names are found as plain substrings: "my_course_identity" contains "course_id", so the
    // whole body is dropped although no such field is named.
    QTest::addRow("a word that only contains a field name")
        << R"({"type": "x", "title": "t", "body": "my_course_identity"})"
        << "t" << kFallbackBody;
    // A body of blanks counts as empty, and a row without a title key gets the general title.
    QTest::addRow("empty body, no title") << R"({"type": "announcement", "body": "   "})"
                                          << "إشعار" << kFallbackBody;
    QTest::addRow("plain text stays") << R"({"type": "schedule", "title": "جدول", "body": "الحصة الساعة 5"})"
                                      << "جدول"
                                      << "الحصة الساعة 5";
  }
  void cleaning() {
    QFETCH(QString, row);
    QFETCH(QString, title);
    QFETCH(QString, body);
    const Json json = Json::parse(row.toStdString());
    QCOMPARE(StudentNotificationsPage::notificationTitle(NotificationRow(json)), title);
    QCOMPARE(StudentNotificationsPage::notificationBody(NotificationRow(json)), body);
  }

  // Icons by type are told apart lower-cased but not trimmed.
  void icons_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::addRow("exam") << "exam"
                          << "quiz";
    QTest::addRow("exam result, capitals") << "EXAM_RESULT"
                                           << "quiz";
    QTest::addRow("lesson") << "lesson"
                            << "book";
    // The blanks keep this from matching "lesson", so it falls to the bell. Opening a card does
    // trim the type, so the same " Lesson " still leads to the lesson page.
    QTest::addRow("lesson with blanks") << " Lesson "
                                        << "bell";
    QTest::addRow("assignment") << "assignment"
                                << "assignment";
    QTest::addRow("attendance") << "attendance_confirmation"
                                << "factCheck";
    QTest::addRow("financial") << "financial"
                               << "wallet";
    QTest::addRow("announcement") << "announcement"
                                  << "megaphone";
    QTest::addRow("course announcement") << "course_announcement"
                                         << "sparkles";
    // A schedule notification has a target of its own when tapped but shares the bell with unknown
    // types.
    QTest::addRow("unknown") << "schedule"
                             << "bell";
  }
  void icons() {
    QFETCH(QString, type);
    QFETCH(QString, kind);
    QCOMPARE(StudentNotificationsPage::notificationIcon(type).kind, kind);
  }

  // The list: header, counts, cleaned cards, local dates, read states and the attendance buttons.
  void showsTheStudentsNotifications() {
    auto host = PageHost::with(Role::Student, kStudentNotificationsPageRows);
    auto* page = openPage(*host);
    QVERIFY(page);
    QCOMPARE(labelOf(page, "appBarTitle"), QString("الإشعارات"));
    QCOMPARE(labelOf(page, "notificationsHeading"), QString("مركز الإشعارات"));
    // Unread are n1, n2 and n4. n3 is read, and n9 belongs to another user; counting it would give
    // 4 here and 5 in the total.
    QCOMPARE(labelOf(page, "unreadLine"), QString("لديك 3 إشعار غير مقروء"));
    QCOMPARE(labelOf(page, "totalBadge"), QString("4"));
    QCOMPARE(labelOf(page, "latestHeading"), QString("آخر التحديثات"));
    QCOMPARE(labelOf(page, "latestCount"), QString("4 إشعار"));
    QVERIFY(host->find("markAllReadButton")->isVisible());
    QVERIFY(!cardOf(page, "n9"));

    // The cards must carry the same ids as the page's rows in the same order, which catches a
    // missing, doubled or misplaced card. The size check keeps two empty lists from passing.
    QStringList ids;
    for (const NotificationRow& row : page->rows()) ids << row.id();
    QCOMPARE(rowKeys(cardsOf(page)), ids);
    QCOMPARE(ids.size(), 4);
    const auto exam = cardOf(page, "n1");
    QVERIFY(exam);
    QCOMPARE(exam->title, QString("ظهرت نتيجة الامتحان"));
    QCOMPARE(exam->body, kExamResultBody);
    // Stored as 07:07 UTC and shown as 09:07, so the check needs a local time two hours ahead of
    // UTC on that date.
    QCOMPARE(exam->footer, QString("05/03/2026 - 09:07"));
    QCOMPARE(exam->footerEnd, QString("جديد"));
    // name() gives the colour as #rrggbb, so the comparison ignores alpha.
    QCOMPARE(exam->accent.name(), QColor(0xFF4776A8).name());
    QCOMPARE(exam->tileIcon, AppIcon::Quiz);
    // Dot, frame and bold title together make up the unread look; the read card n3 below must have
    // none of them.
    QVERIFY(exam->dot && exam->framed && exam->titleBold);
    QCOMPARE(buttonsOf(page, "n1"), QStringList());

    // The lists are compared in order, so swapping the two buttons on the card fails here.
    QCOMPARE(buttonsOf(page, "n2"), QStringList({"confirmAttendanceButton", "dismissAttendanceButton"}));
    QCOMPARE(cardButton(cardsOf(page), "n2", "confirmAttendanceButton")->text, QString("تأكيد الحضور"));
    QCOMPARE(cardButton(cardsOf(page), "n2", "dismissAttendanceButton")->text, QString("إلغاء"));

    const auto read = cardOf(page, "n3");
    QCOMPARE(read->footerEnd, QString("مقروء"));
    QCOMPARE(read->accent.name(), QColor(0xFF7B8A9B).name());
    QVERIFY(!read->dot && !read->framed && !read->titleBold);

    // n4 gathers the bad input: a null title, a technical body, null data and a date that cannot
    // be parsed. The card must still appear, with general texts and an empty footer in place of a
    // date.
    const auto untitled = cardOf(page, "n4");
    QCOMPARE(untitled->title, QString("إشعار"));
    QCOMPARE(untitled->body, kFallbackBody);
    QCOMPARE(untitled->footer, QString());
    QVERIFY(saveScreenshot(page, QStringLiteral("student_notifications")));
  }

  // Opening a notification marks it read and then goes where its type and data lead.
  void opening_data() {
    // The data column is parsed as any JSON value, not just an object, so a row can also try a
    // bare string.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("target");  // a path, "exam:<id>|<course title>" or "dialog:<title>"
    QTest::addRow("lesson, trimmed and lower-cased, encoded id")
        << " Lesson "
        << R"({"lesson_id": "L 1"})" << false << "/student/lesson/L%201";
    // The slash in the id must be encoded as %2F. Left as it is, "c/1" would split into two path
    // segments and no longer fit the :courseId pattern.
    QTest::addRow("course announcement") << "course_announcement"
                                         << R"({"course_id": "c/1"})" << false << "/student/course/c%2F1";
    // An id made of blanks counts as missing. With no course to open, the page shows the dialog
    // under the notification's own title.
    QTest::addRow("course announcement without a course") << "course_announcement"
                                                          << R"({"course_id": "  "})" << false << "dialog:عنوان";
    QTest::addRow("assignment") << "assignment"
                                << R"({"assignment_id": "a1"})" << false << "/student/assignment/a1";
    QTest::addRow("schedule without data, already read") << "schedule"
                                                         << "{}" << true << "/student/schedule";
    // Both names are given to pin down their order: course_title wins over course_name.
    QTest::addRow("exam with its course title") << "exam"
                                                << R"({"exam_id": "x1", "course_title": "Algebra",
                                                    "course_name": "Other"})"
                                                << false << "exam:x1|Algebra";
    QTest::addRow("exam with only a course name")
        << "exam"
        << R"({"exam_id": "x2", "course_name": "Physics"})" << false << "exam:x2|Physics";
    // The numeric id 7 must arrive as the text "7", and a general word stands where no course is
    // named.
    QTest::addRow("exam without a course") << "exam"
                                           << R"({"exam_id": 7})" << true << "exam:7|المقرر";
    // The data is a JSON string, so there is no lesson_id to read and the dialog opens instead of
    // the lesson.
    QTest::addRow("data that is no object") << "lesson"
                                            << R"("L1")" << false << "dialog:عنوان";
    // An exam result opens the dialog even though exam_id is present, and the dialog shows the
    // replaced title, not the stored "عنوان".
    QTest::addRow("exam result shows the dialog") << "exam_result"
                                                  << R"({"exam_id": "x1"})" << false << "dialog:ظهرت نتيجة الامتحان";
  }
  void opening() {
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(bool, read);
    QFETCH(QString, target);
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Student);
    Json row{{"id", "n1"},
             {"user_id", "u-me"},
             {"title", "عنوان"},
             {"body", "نص"},
             {"type", type.toStdString()},
             {"data", Json::parse(data.toStdString())},
             {"is_read", read},
             {"created_at", "2026-03-05T07:07:00Z"}};
    host->addRows(Json{{"notifications", Json::array({row})}});
    // Each route builds a label holding the location it was reached by, so the test can compare
    // the exact encoded path without building the real pages.
    const auto route = [](const tx::RouteState& state, QWidget* parent) -> QWidget* {
      auto* label = new QLabel(state.location, parent);
      label->setObjectName(QStringLiteral("routedPage"));
      return label;
    };
    // There is no exam route here: exam rows are expected to end on a StudentExamDetailsPage,
    // which the test checks by its object name, exam id and course title.
    tx::Router router({{"/student/course/:courseId", route},
                       {"/student/assignment/:assignmentId", route},
                       {"/student/lesson/:lessonId", route},
                       {"/student/schedule", route}},
                      QStringLiteral("/"));
    router.setNavigator(&host->navigator);
    host->services->setRouter(&router);
    auto* page = openPage(*host);
    QVERIFY(page);
    // Drops the requests made while loading, so that the patch count at the end belongs to the
    // tap.
    host->backend.clearRequests();

    // The mark is sent first and the move follows later, so the checks below poll or wait for the
    // new page or dialog.
    QVERIFY(tapCard(page, "n1"));
    if (target.startsWith('/')) {
      QTRY_COMPARE(host->page()->objectName(), QString("routedPage"));
      // The cast relies on the check above it: only the route function names a widget routedPage,
      // and it makes a QLabel.
      QCOMPARE(static_cast<QLabel*>(host->page())->text(), target);
    } else if (target.startsWith("exam:")) {
      QTRY_COMPARE(host->page()->objectName(), QString("StudentExamDetailsPage"));
      auto* details = qobject_cast<StudentExamDetailsPage*>(host->page());
      // mid(5) cuts off "exam:", so "exam:x1|Algebra" is compared as "x1|Algebra".
      QCOMPARE(details->examId() + "|" + details->courseTitle(), target.mid(5));
    } else {
      QDialog* dialog = waitForDialog("notificationDialog");
      QVERIFY(dialog);
      // mid(7) cuts off "dialog:" and leaves the expected title.
      QCOMPARE(labelOf(dialog, "dialogTitle"), target.mid(7));
      if (type == "exam_result") {
        QTest::qWait(20);  // the card behind is laid again with its read state
        QCOMPARE(dialog->findChild<LinkifiedText*>("notificationDialogBody")->fullText(), QString("نص"));
        QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("student_notification_dialog")));
      }
      dialog->accept();
    }
    // A read row sends no mark; an unread one is marked before the student moves on.
    QCOMPARE(patches(host->backend), read ? 0 : 1);
    QVERIFY(host->backend.db().rows("notifications")[0]["is_read"] == Json(true));
    // The pages are replaced while the router still exists. The services then give up their
    // pointer to it, because the router is a local declared after the host and so is destroyed
    // before it.
    host->navigator.replaceAll(new QWidget);
    host->services->setRouter(nullptr);
  }

  // A mark that fails is told, the card stays unread, and the student still reaches the target.
  void failedMarkStillOpens() {
    auto host = PageHost::with(Role::Student, R"json({"notifications": [
      {"id": "n1", "user_id": "u-me", "title": "t", "body": "b", "type": "exam", "data": {"exam_id": "x1"},
       "is_read": false, "created_at": "2026-03-05T07:07:00Z"}]})json");
    auto* page = openPage(*host);
    QVERIFY(page);
    // Set up after the page has loaded, so that the failure hits the mark and not the list.
    failMarks(host->backend);
    QVERIFY(tapCard(page, "n1"));
    QTRY_COMPARE(host->page()->objectName(), QString("StudentExamDetailsPage"));
    QCOMPARE(snackTexts(), QStringList{"تعذر تحديث حالة القراءة: " + kGeneric});
    // The notifications page is still there beneath the exam page, so its card can be read after
    // the move.
    QCOMPARE(cardOf(page, "n1")->footerEnd, QString("جديد"));
    host->backend.setInterceptor({});
    host->navigator.replaceAll(new QWidget);
  }

  // Confirming attendance from a notification: the procedure, then the mark; or what went wrong.
  void attendance_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("reply");  // "ok", "already" or "fail"
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("readAfter");
    QTest::addRow("confirmed") << R"({"request_id": "rq1"})"
                               << "ok"
                               << "تم تأكيد حضورك بنجاح." << false << true;
    // An attendance that was registered before counts as success: the wording differs, but the
    // snack bar is not red and the notification is marked read.
    QTest::addRow("already registered") << R"({"request_id": "rq1"})"
                                        << "already"
                                        << "حضورك مسجل مسبقًا." << false << true;
    QTest::addRow("refused") << R"({"request_id": "rq1"})"
                             << "fail"
                             << "تعذر تأكيد الحضور: " + kGeneric << true << false;
    // The page must notice the missing id by itself. The reply is "ok" so that a request sent by
    // mistake would succeed and show up as the wrong message.
    QTest::addRow("no request id") << R"({"expires_at": "2026-03-05T08:00:00Z"})"
                                   << "ok"
                                   << "بيانات طلب تأكيد الحضور غير مكتملة." << true << false;
    // The id is in the list but not under the request_id key, so it must not be used.
    QTest::addRow("data that is a list") << R"(["rq1"])"
                                         << "ok"
                                         << "بيانات طلب تأكيد الحضور غير مكتملة." << true << false;
  }
  void attendance() {
    QFETCH(QString, data);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(bool, red);
    QFETCH(bool, readAfter);
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Student);
    Json row{{"id", "n2"},
             {"user_id", "u-me"},
             {"title", "تأكيد الحضور"},
             {"body", "أكد حضورك"},
             {"type", "attendance_confirmation"},
             {"data", Json::parse(data.toStdString())},
             {"is_read", false},
             {"created_at", "2026-03-05T07:07:00Z"}};
    host->addRows(Json{{"notifications", Json::array({row})}});
    // "fail" answers with a 400 error; otherwise the answer is 200, with already_registered true
    // for "already" and false for "ok".
    host->backend.registerRpc("student_confirm_attendance_request", [reply](const Json&, const lb::Caller&) {
      if (reply == "fail") return lb::postgrestError(400, "P0001", "expired");
      return lb::Reply::json(200, Json{{"already_registered", reply == "already"}});
    });
    auto* page = openPage(*host);
    QVERIFY(page);
    host->backend.clearRequests();
    // Three data rows reply "ok", but just the confirmed one also ends as read, so one picture is
    // taken.
    if (reply == "ok" && readAfter) QVERIFY(saveScreenshot(page, QStringLiteral("student_notifications_attendance")));
    // Searches the raw JSON text, which is enough here because the two incomplete rows do not
    // contain the word request_id at all.
    const bool asksBackend = data.contains("request_id");

    // The busy state is read straight after the click, before the polling below gives the answer
    // time to arrive. Moved after the QTRY_COMPARE, these checks would find the buttons settled
    // again.
    QVERIFY(clickCardButton(cardsOf(page), "n2", "confirmAttendanceButton"));
    if (asksBackend) {
      // The card waits for its answer and takes no second confirmation meanwhile.
      QVERIFY(cardButton(cardsOf(page), "n2", "confirmAttendanceButton")->busy);
      QVERIFY(cardButton(cardsOf(page), "n2", "dismissAttendanceButton")->busy);
    }
    // Comparing the complete list means that exactly one message may appear, with no second one
    // for the mark that follows a confirmation.
    QTRY_COMPARE(snackTexts(), QStringList{message});
    QCOMPARE(tx::SnackBar::currentBackground(page) == QColor(0xFFD32F2F), red);
    const auto calls = host->backend.requestsTo("/rest/v1/rpc/student_confirm_attendance_request");
    const bool asked = message != "بيانات طلب تأكيد الحضور غير مكتملة.";
    QCOMPARE(calls.size(), asked ? 1 : 0);
    // The size check above returns on a mismatch, so calls[0] exists here. The body is compared as
    // a whole, so an additional parameter would fail too.
    if (asked) QCOMPARE(tx::dumpJson(calls[0].json()), QByteArray(R"({"p_request_id":"rq1"})"));
    // The read mark follows a successful confirmation only; a refused or incomplete request leaves
    // the notification unread so the student can try again.
    QCOMPARE(patches(host->backend), readAfter ? 1 : 0);
    const auto card = cardOf(page, "n2");
    QCOMPARE(card->footerEnd, readAfter ? QString("مقروء") : QString("جديد"));
    QCOMPARE(buttonsOf(page, "n2").contains("confirmAttendanceButton"), !readAfter);
    // After success the button is gone, and the default look takes its place as not busy. After a
    // failure the button is still there and must have left its busy state, or it could not be
    // pressed again.
    QVERIFY(!cardButton(cardsOf(page), "n2", "confirmAttendanceButton").value_or(CardButtonLook{}).busy);
    // This is the only notification, so once it is read nothing is left for the button to mark.
    QCOMPARE(host->find("markAllReadButton")->isVisible(), !readAfter);
  }

  // Dismissing a request only marks the notification read.
  void dismissOnlyMarksRead() {
    auto host = PageHost::with(Role::Student, kStudentNotificationsPageRows);
    auto* page = openPage(*host);
    QVERIFY(page);
    host->backend.clearRequests();
    QVERIFY(clickCardButton(cardsOf(page), "n2", "dismissAttendanceButton"));
    // The footer changes once the mark has gone through, so waiting for it lets the counts below
    // be read without further polling.
    QTRY_COMPARE(cardOf(page, "n2")->footerEnd, QString("مقروء"));
    QCOMPARE(patches(host->backend), 1);
    QCOMPARE(requestCount(host->backend, "/rest/v1/rpc"), 0);
    QCOMPARE(buttonsOf(page, "n2"), QStringList());
    // The card opens no target: only the button was pressed.
    QVERIFY(!openDialog("notificationDialog"));
    QVERIFY(snackTexts().isEmpty());
  }

  // Marking all read updates every card without a reload; a failure leaves them as they were.
  void markAll_data() {
    QTest::addColumn<bool>("fails");
    QTest::addRow("marked") << false;
    QTest::addRow("refused") << true;
  }
  void markAll() {
    QFETCH(bool, fails);
    auto host = PageHost::with(Role::Student, kStudentNotificationsPageRows);
    auto* page = openPage(*host);
    QVERIFY(page);
    // Comes after loading for the same reason as in failedMarkStillOpens: the list itself must
    // load normally.
    if (fails) failMarks(host->backend);
    host->backend.clearRequests();
    auto* button = host->find<QPushButton>("markAllReadButton");
    QCOMPARE(button->text(), QString("قراءة الكل"));
    QVERIFY(tap(button));
    // Waits for a message of either kind, as success and failure both end in exactly one; the text
    // is told apart afterwards.
    QTRY_COMPARE(snackTexts().size(), 1);
    QCOMPARE(snackTexts().first(),
             fails ? "تعذر تحديث الإشعارات: " + kGeneric : QString("تم تحديد جميع الإشعارات كمقروءة"));
    // No GET may follow the mark, so the new card states must come from the rows the page already
    // holds.
    QCOMPARE(requestCount(host->backend, "/rest/v1/notifications", "GET"), 0);
    // The button shows only while something is unread: it goes after success and stays after a
    // failure so the student can repeat it.
    QCOMPARE(button->isVisible(), fails);
    QCOMPARE(labelOf(page, "unreadLine"),
             fails ? QString("لديك 3 إشعار غير مقروء") : QString("أنت على اطلاع بكل جديد"));
    QCOMPARE(cardOf(page, "n1")->footerEnd, fails ? QString("جديد") : QString("مقروء"));
    host->backend.setInterceptor({});
  }

  // A failed load shows the error view; the retry brings the list, and no rows the empty card.
  void loadFailureAndEmptyList() {
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Student);
    // Broken before the page opens, so that the very first load fails.
    breakTable(host->backend.db(), "notifications");
    auto* page = openPage(*host);
    QVERIFY(page);
    QCOMPARE(labelOf(page, "errorTitle"), QString("تعذر تحميل الإشعارات"));
    QCOMPARE(labelOf(page, "errorText"), "تعذر تحميل الإشعارات: " + kGeneric);
    QVERIFY(saveScreenshot(page, QStringLiteral("student_notifications_error")));
    // Creates the table again with its columns but no rows, so the retry succeeds and leads to the
    // empty card, not to a second error.
    host->backend.db().createTable("notifications", {"id"}, Json::object(),
                                   {"id", "user_id", "title", "body", "type", "data", "is_read", "created_at"});
    QVERIFY(tap(host->find<QPushButton>("retryButton")));
    // The null test comes first because the widget may not exist yet while polling, and it may
    // also exist but be hidden.
    QTRY_VERIFY(host->find("notificationsEmpty") && host->find("notificationsEmpty")->isVisible());
    QCOMPARE(labelOf(page, "notificationsEmptyTitle"), QString("لا توجد إشعارات حتى الآن"));
    QCOMPARE(labelOf(page, "notificationsEmptyText"), QString("ستظهر هنا آخر المستجدات الخاصة بك"));
    QCOMPARE(labelOf(page, "unreadLine"), QString("أنت على اطلاع بكل جديد"));
    QVERIFY(!host->find("markAllReadButton")->isVisible());
  }
};

// Provides main() with the application object that widgets need. The moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstStudentNotificationsPage)
#include "tst_student_notifications_page.moc"
