/*
 * Exercises the teacher's notifications page against a test backend held by the page host. The
 * icon, accent and date rules are called directly as static functions. The other tests put rows in
 * the backend, open the page, act on a card or button and compare what is shown with the requests
 * that were counted. A test that counts requests clears the log after the page has opened, because
 * the first load is itself a read. Replies set through the backend's interceptor stand in for
 * failed marks and for rows without an id.
 */
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/notifications/presentation/teacher_notifications_page.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/notification_cases.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QToolButton>

using namespace testing;
using testing::notices::cardOf;
using testing::notices::cardsOf;
using testing::notices::failMarks;
using testing::notices::patches;
using testing::notices::reads;
using testing::notices::tapCard;
using tx::Json;

namespace {

// The dialog must show this text word for word when the type is exactly "assignment_submission",
// whether or not an assignment id is known.
const QString kPointer =
    QStringLiteral("هذا الإشعار مرتبط بتسليم واجب. يمكنك مراجعة التسليمات من صفحة الواجب داخل المقرر.");
// QColor::name() gives "#rrggbb" without the alpha, so comparing names checks the colour and
// ignores opacity.
const QString kTeal = QColor(0xFF2F8A83).name();
const QString kBlue = QColor(0xFF4776A8).name();

// Three rows belong to the teacher and t9 to another user, so the page counts 3 notifications, 1
// of them unread (t1). The raw string hands "\/" to the JSON parser, which reads it as a plain
// slash. t2 has a title of spaces and a type in capitals. In t3 the title, body, data and date are
// null, to bring out the fallbacks.
const char* kTeacherNotificationsPageRows = R"json({"notifications": [
  {"id": "t1", "user_id": "u-teacher", "title": "تسليم جديد", "body": "سلّمت سارة الواجب، راجعه على https:\/\/example.test\/a1",
   "type": "assignment_submission", "data": {"assignment_id": "a1"}, "is_read": false,
   "created_at": "2026-03-05T07:07:00Z"},
  {"id": "t2", "user_id": "u-teacher", "title": "   ", "body": "تسليم بأحرف كبيرة", "type": "Assignment_Submission",
   "data": {"assignment_id": "a2"}, "is_read": true, "created_at": "2026-03-04T10:00:00Z"},
  {"id": "t3", "user_id": "u-teacher", "title": null, "body": null, "type": "payment", "data": null, "is_read": true,
   "created_at": null},
  {"id": "t9", "user_id": "u-me", "title": "ليس لي", "body": "", "type": "exam", "data": {}, "is_read": false,
   "created_at": "2026-03-06T10:00:00Z"}
]})json";

// The result can be null, so callers check it with QVERIFY before they use the page.
TeacherNotificationsPage* openTeacherPage(PageHost& host) { return openLoaded<TeacherNotificationsPage>(host); }

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TstTeacherNotificationsPage : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test and every data row. The snack history is shared by the whole process,
  // so without this a message from an earlier test would spoil the exact counts in failedMarkStops
  // and markAll.
  void init() { tx::SnackBar::clearHistory(); }

  // The icon follows the type lower-cased; the accent only the exact "assignment_submission".
  void iconsAndAccents_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("accent");
    QTest::addRow("submission") << "assignment_submission"
                                << "assignmentDone" << kTeal;
    // Same letters as the row above in another case: the icon stays "assignmentDone", but the
    // accent drops from teal to blue.
    QTest::addRow("submission in capitals") << "Assignment_Submission"
                                            << "assignmentDone" << kBlue;
    // Capitals still find the quiz icon, since the icon lookup ignores case.
    QTest::addRow("exam result") << "EXAM_RESULT"
                                 << "quiz" << kBlue;
    QTest::addRow("financial") << "financial"
                               << "wallet" << kBlue;
    QTest::addRow("course announcement") << "course_announcement"
                                         << "megaphone" << kBlue;
    // A type with no icon of its own falls back to the bell and the blue accent.
    QTest::addRow("anything else") << "enrollment_request"
                                   << "bellRinging" << kBlue;
  }
  void iconsAndAccents() {
    QFETCH(QString, type);
    QFETCH(QString, kind);
    QFETCH(QString, accent);
    // The row holds nothing but its type, so neither function may depend on another field being
    // there.
    const Json row{{"type", type.toStdString()}};
    QCOMPARE(TeacherNotificationsPage::notificationIcon(NotificationRow(row)).kind, kind);
    QCOMPARE(TeacherNotificationsPage::accentOf(NotificationRow(row)).name(), accent);
  }

  // The row's moment as the card dates it: unreadable or missing moments give no date.
  void dates() {
    // Goes through NotificationRow rather than a ready-made moment, so the parsing of the stored
    // value is tested along with the formatting.
    const auto dateOf = [](const Json& createdAt) {
      const Json row{{"created_at", createdAt}};
      return TeacherNotificationsPage::formatNotificationDate(NotificationRow(row).createdAt());
    };
    // The expected text is two hours ahead of UTC: 07:07Z is shown as 09:07.
    QCOMPARE(dateOf(Json("2026-03-05T07:07:00Z")), QString("05/03/2026 • 09:07"));
    // The shift is applied before the date is split up, so 22:30 UTC on 31 December becomes 00:30
    // on 1 January of the next year. "+00:00" is read like "Z".
    QCOMPARE(dateOf(Json("2026-12-31T22:30:00+00:00")), QString("01/01/2027 • 00:30"));
    QCOMPARE(dateOf(Json("yesterday")), QString());
    QCOMPARE(dateOf(Json()), QString());
  }

  // Titles and bodies as stored, the teal card of a submission, read states and links.
  void showsTheTeachersNotifications() {
    // Signs in as the teacher, so t9 stays in the table but must reach neither the counts nor the
    // cards.
    auto host = PageHost::with(Role::Teacher, kTeacherNotificationsPageRows);
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    QCOMPARE(textIn(page, "appBarTitle"), QString("إشعارات المعلم"));
    QCOMPARE(textIn(page, "unreadLine"), QString("لديك 1 إشعار غير مقروء"));
    QCOMPARE(textIn(page, "totalBadge"), QString("3"));
    QCOMPARE(textIn(page, "latestCount"), QString("3 إشعار"));
    auto* markAll = host->find<QToolButton>("markAllReadButton");
    QVERIFY(markAll->isEnabled());
    QCOMPARE(markAll->toolTip(), QString("تحديد الكل كمقروء"));
    QVERIFY(!cardOf(page, "t9"));

    // t1 is the one unread row and the one with the exact submission type, so it alone carries
    // both the teal accent and the "new" mark. Its body has a link, which bodyLinks reports.
    const auto submission = cardOf(page, "t1");
    QVERIFY(submission);
    QCOMPARE(submission->accent.name(), kTeal);
    QCOMPARE(submission->tileIcon, AppIcon::AssignmentDone);
    QCOMPARE(submission->footer, QString("05/03/2026 • 09:07"));
    QCOMPARE(submission->footerEnd, QString("جديد"));
    QCOMPARE(submission->body, QString("سلّمت سارة الواجب، راجعه على https://example.test/a1"));
    QVERIFY(submission->bodyLinks);

    // A title of spaces is kept as stored; the fallback title is for null alone, as t3 shows
    // below.
    const auto capitals = cardOf(page, "t2");
    QCOMPARE(capitals->accent.name(), kBlue);
    QCOMPARE(capitals->title, QString("   "));
    QCOMPARE(capitals->footerEnd, QString("مقروء"));
    const auto untitled = cardOf(page, "t3");
    QCOMPARE(untitled->title, QString("إشعار"));
    QCOMPARE(untitled->body, QString());
    // A null date leaves the footer empty instead of showing a made-up day.
    QCOMPARE(untitled->footer, QString());
    QVERIFY(saveScreenshot(page, QStringLiteral("teacher_notifications")));
  }

  // Opening: the mark when the row is unread and has an id, the dialog, then a reload.
  void opening_data() {
    // Each row gives a stored notification and what a tap on it must cause: the number of PATCH
    // requests, the dialog title, whether the assignment pointer appears and the text of the
    // number line.
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("marks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("pointer");
    QTest::addColumn<QString>("number");  // empty: no number line
    QTest::addRow("unread submission")
        << R"({"id": "t1", "title": "تسليم", "body": "b", "type": "assignment_submission",
              "data": {"assignment_id": "a1"}, "is_read": false})"
        << 1 << "تسليم" << true << "رقم الواجب: a1";
    // Data that is an object without assignment_id still gets a number line, which says the number
    // is not available. A read row sends no mark.
    QTest::addRow("read submission without an assignment id")
        << R"({"id": "t1", "title": "تسليم", "body": "b", "type": "assignment_submission",
              "data": {"course_id": "c1"}, "is_read": true})"
        << 0 << "تسليم" << true << "رقم الواجب: غير متوفر";
    // With data that is a bare string the number line is left out altogether, though the pointer
    // stays.
    QTest::addRow("submission whose data is no object")
        << R"({"id": "t1", "title": "تسليم", "body": "b", "type": "assignment_submission", "data": "a1",
              "is_read": true})"
        << 0 << "تسليم" << true << "";
    // The pointer and number follow the exact type, so capitals give neither. The row is still
    // marked as read.
    QTest::addRow("submission in capitals")
        << R"({"id": "t1", "title": "x", "body": "b", "type": "Assignment_Submission",
                                                  "data": {"assignment_id": "a1"}, "is_read": false})"
        << 1 << "x" << false << "";
    // Unread but without an id, there is nothing to address the mark to: no PATCH is sent, and the
    // dialog opens all the same.
    QTest::addRow("row without an id") << R"({"title": null, "body": "b", "type": "payment", "is_read": false})" << 0
                                       << "إشعار" << false << "";
  }
  void opening() {
    QFETCH(QString, row);
    QFETCH(int, marks);
    QFETCH(QString, title);
    QFETCH(bool, pointer);
    QFETCH(QString, number);
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher);
    // The owner and date are filled in here to keep the table rows short. Without user_id the row
    // would not belong to the signed-in teacher.
    Json stored = Json::parse(row.toStdString());
    stored["user_id"] = "u-teacher";
    stored["created_at"] = "2026-03-05T07:07:00Z";
    host->addRows(Json{{"notifications", Json::array({stored})}});
    if (!stored.contains("id")) {
      // The table gives every row an id; the backend's answer is made without one.
      host->backend.setInterceptor([stored](const lb::Request& request) -> std::optional<lb::Reply> {
        if (request.method == QLatin1String("GET") && request.path == QLatin1String("/rest/v1/notifications"))
          return lb::Reply::json(200, Json::array({stored}));
        return std::nullopt;
      });
    }
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    // Drops the page's first read, so the single read expected further down can only be the reload
    // after the tap.
    host->backend.clearRequests();
    // Takes the key from the card itself, because a row without an id has no id to look it up by.
    // The default "none" avoids reading past the end when no card is shown.
    const QString key = rowKeys(cardsOf(page)).value(0, QStringLiteral("none"));
    QVERIFY(tapCard(page, key));
    QDialog* dialog = waitForDialog("notificationDialog");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), title);
    QCOMPARE(dialog->findChild<LinkifiedText*>("notificationDialogBody")->fullText(), QString("b"));
    QCOMPARE(textIn(dialog, "assignmentPointer"), pointer ? kPointer : QString());
    QCOMPARE(textIn(dialog, "assignmentNumber"), number);
    // Compared at once, without waiting: the mark must already have been sent by the time the
    // dialog is up.
    QCOMPARE(patches(host->backend), marks);
    QTRY_COMPARE(reads(host->backend), 1);
    // The card may be read only after the reload has ended, since the new footer comes with the
    // reloaded row.
    QTRY_VERIFY(!page->isLoading());
    if (marks) QCOMPARE(cardOf(page, key)->footerEnd, QString("مقروء"));
    if (QTest::currentDataTag() == QByteArray("unread submission"))
      QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("teacher_notification_dialog")));
    QVERIFY(tap(dialog->findChild<QPushButton*>("closeButton")));
    QTRY_VERIFY(!openDialog("notificationDialog"));
    host->backend.setInterceptor({});
  }

  // A failed mark says so and goes no further: no dialog, no reload.
  void failedMarkStops() {
    // The failing reply is installed after the page has loaded, so only the tap on t1 runs into
    // it.
    auto host = PageHost::with(Role::Teacher, kTeacherNotificationsPageRows);
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    failMarks(host->backend);
    host->backend.clearRequests();
    QVERIFY(tapCard(page, "t1"));
    // The card waits for its mark.
    QVERIFY(cardsOf(page)->cards()->isBusy("t1"));
    QTRY_COMPARE(snackTexts(), QStringList{"تعذر تحديث حالة الإشعار: " + kGeneric});
    QVERIFY(!cardsOf(page)->cards()->isBusy("t1"));
    // Something that must not happen cannot be waited for, so the event loop gets 50 ms in which a
    // late dialog or reload would show up.
    QTest::qWait(50);
    QVERIFY(!openDialog("notificationDialog"));
    QCOMPARE(reads(host->backend), 0);
    QCOMPARE(cardOf(page, "t1")->footerEnd, QString("جديد"));
    host->backend.setInterceptor({});
  }

  // A link in a card's body opens in the browser and does not open the card; a click beside it
  // does.
  void linkInACard() {
    auto host = PageHost::with(Role::Teacher, kTeacherNotificationsPageRows);
    const auto& launcher = host->launcher;
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    host->backend.clearRequests();
    // t2 has no link in its body, so there is nothing to click and the helper reports false.
    QVERIFY(!clickCardLink(cardsOf(page), "t2"));
    QVERIFY(clickCardLink(cardsOf(page), "t1"));
    QTRY_COMPARE(launcher->launched, QList<QUrl>{QUrl("https://example.test/a1")});
    QTest::qWait(20);
    QVERIFY(!openDialog("notificationDialog"));
    // No PATCH means that following the link did not mark the notification as read either.
    QCOMPARE(patches(host->backend), 0);
    QVERIFY(tapCard(page, "t1"));
    QVERIFY(waitForDialog("notificationDialog"));
    // Still one launch: the tap beside the link opened the dialog and not the address again.
    QCOMPARE(launcher->launched.size(), 1);
    openDialog("notificationDialog")->reject();
    QTRY_VERIFY(!openDialog("notificationDialog"));
  }

  // Marking all read reloads the list and then says so; a failure says so and reloads nothing.
  void markAll_data() {
    QTest::addColumn<bool>("fails");
    QTest::addRow("marked") << false;
    QTest::addRow("refused") << true;
  }
  void markAll() {
    QFETCH(bool, fails);
    auto host = PageHost::with(Role::Teacher, kTeacherNotificationsPageRows);
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    if (fails) failMarks(host->backend);
    // Leaves only the requests caused by the button, so the read count below is 1 after a success
    // and 0 after a refusal.
    host->backend.clearRequests();
    auto* button = host->find<QToolButton>("markAllReadButton");
    QVERIFY(tap(button));
    QTRY_COMPARE(snackTexts().size(), 1);
    QCOMPARE(snackTexts().first(), fails ? "تعذر تحديث الإشعارات: " + kGeneric : QString("تم تحديد الإشعارات كمقروءة"));
    // No waiting is needed here, as the success message appears only after the reload.
    QCOMPARE(reads(host->backend), fails ? 0 : 1);
    QVERIFY(!page->isLoading());
    // After a success nothing is unread and the button turns itself off. After a refusal t1 is
    // still unread, so it must stay on for another try.
    QCOMPARE(button->isEnabled(), fails);
    QCOMPARE(cardOf(page, "t1")->footerEnd, fails ? QString("جديد") : QString("مقروء"));
    host->backend.setInterceptor({});
  }

  // A failed load shows the safe message alone under the heading; an empty list its own card.
  void loadFailureAndEmptyList() {
    auto host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher);
    // The table has to be broken before the page opens, so that the very first load fails.
    breakTable(host->backend.db(), "notifications");
    auto* page = openTeacherPage(*host);
    QVERIFY(page);
    QCOMPARE(textIn(page, "errorTitle"), QString("تعذر تحميل الإشعارات"));
    QCOMPARE(textIn(page, "errorText"), kGeneric);
    QVERIFY(!host->find<QToolButton>("markAllReadButton")->isEnabled());
    // Brings the table back with its columns but no rows, so that the retry succeeds and leads to
    // the empty card instead of the error.
    host->backend.db().createTable("notifications", {"id"}, Json::object(),
                                   {"id", "user_id", "title", "body", "type", "data", "is_read", "created_at"});
    QVERIFY(tap(host->find<QPushButton>("retryButton")));
    QTRY_VERIFY(host->find("notificationsEmpty") && host->find("notificationsEmpty")->isVisible());
    QCOMPARE(textIn(page, "notificationsEmptyTitle"), QString("لا توجد إشعارات حاليًا"));
    // Disabled after a failed load and again for an empty list, as neither leaves anything to
    // mark.
    QVERIFY(!host->find<QToolButton>("markAllReadButton")->isEnabled());
  }
};

// Supplies the main function with the application object that widgets need. The .moc include below
// is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstTeacherNotificationsPage)
#include "tst_teacher_notifications_page.moc"
