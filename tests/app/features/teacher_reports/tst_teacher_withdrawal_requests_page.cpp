// The teacher's review of withdrawal requests against the local backend with the demo's review
// procedure: the status segments over one load, the cards' fallbacks, a decision with and without
// a note, a dismissed dialog, the note's limit, and a second decision on one request (while the
// first runs, and after it was decided elsewhere).

#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/page_kit.h"
#include "localbackend/demo_teacher_reports.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <ctime>

using namespace testing;
using tx::Json;

namespace {

// Teacher t1 owns c1 and c3 (whose title is blank); s1 and s2 study c1, s9 has no profile. w1 is
// pending with a student's note, w2 approved with the teacher's, w3 rejected, w4 has a status of
// its own. c2 belongs to t2, and its request w5 is not the teacher's to see.
struct WithdrawalHost : PageHost {
  // The steps build on each other: the users come before the updates that give their profiles
  // names, and the rows that refer to them follow. s9 gets no user, so w4 has no profile to show.
  // The dates lie one day apart, which gives the requests one clear order.
  WithdrawalHost() {
    lb::registerDemoTeacherReports(backend);
    signInAs(Role::Teacher, "t1");
    addUser(Role::Teacher, "t2");
    for (const char* id : {"s1", "s2"}) addUser(Role::Student, id);
    backend.db().update(
        QStringLiteral("profiles"), [](const Json& r) { return tx::textOf(r, "id") == "s1"; },
        Json::parse(R"({"full_name": "سارة أحمد"})"));
    backend.db().update(
        QStringLiteral("profiles"), [](const Json& r) { return tx::textOf(r, "id") == "s2"; },
        Json::parse(R"({"full_name": "خالد علي"})"));
    addRows(R"json({
      "courses": [{"id": "c1", "title": "الرياضيات", "teacher_id": "t1"}, {"id": "c2", "title": "الفيزياء", "teacher_id": "t2"},
                  {"id": "c3", "title": "   ", "teacher_id": "t1"}],
      "enrollments": [{"id": "en1", "course_id": "c1", "student_id": "s1", "status": "active"},
                      {"id": "en2", "course_id": "c1", "student_id": "s2", "status": "active"}],
      "course_withdrawal_requests": [
        {"id": "w1", "enrollment_id": "en1", "student_id": "s1", "course_id": "c1", "status": "pending",
         "student_note": "  سأنتقل إلى مدرسة أخرى  ", "created_at": "2026-03-05T10:00:00Z"},
        {"id": "w2", "enrollment_id": "en2", "student_id": "s2", "course_id": "c1", "status": "approved",
         "teacher_note": "بالتوفيق", "created_at": "2026-03-04T10:00:00Z"},
        {"id": "w3", "enrollment_id": "en1", "student_id": "s1", "course_id": "c1", "status": "rejected",
         "student_note": "   ", "created_at": "2026-03-03T10:00:00Z"},
        {"id": "w4", "enrollment_id": "en9", "student_id": "s9", "course_id": "c3", "status": "on_hold",
         "created_at": null},
        {"id": "w5", "enrollment_id": "en8", "student_id": "s2", "course_id": "c2", "status": "pending",
         "created_at": "2026-03-06T10:00:00Z"}]})json");
    // Forgets the requests made so far, so that the counts in the tests hold only what the page
    // itself sends.
    backend.clearRequests();
  }
  // Returns null when the page cannot be shown or its first load does not end in time, so callers
  // check the pointer before using it. A failed load counts as finished too.
  TeacherWithdrawalRequestsPage* open() {
    auto* page = new TeacherWithdrawalRequestsPage(app());
    if (!showPage(page, true)) return nullptr;
    if (!QTest::qWaitFor([&] { return page->loadCount() >= 1 && !page->isLoading(); })) return nullptr;
    return page;
  }
  // Reads the row straight from the database and not through the page, so it shows what is stored
  // even when the page still shows an older state. A missing row gives a null Json.
  Json request(const QString& id) {
    const tx::JsonList rows = backend.db().rowsWhere("course_withdrawal_requests", "id", tx::toStd(id));
    return rows.isEmpty() ? Json() : rows.first();
  }
};

InfoCardList* withdrawalCards(QWidget* page) { return page->findChild<InfoCardList*>("withdrawalRequestCards"); }
std::optional<InfoCardLook> withdrawalCard(QWidget* page, const QString& id) { return cardLook(withdrawalCards(page), id); }
// No value means that the card does not offer the button at all. A button that is there but
// switched off has a value with enabled false, and the tests tell the two cases apart.
std::optional<CardButtonLook> buttonIn(QWidget* page, const QString& id, const QString& name) {
  return cardButton(withdrawalCards(page), id, name);
}
// Clicks a card's button as a user would; false when the card shows no such button.
bool press(QWidget* page, const QString& id, const QString& name) { return clickCardButton(withdrawalCards(page), id, name); }

// Clicks the chip itself, so the choice takes the same way through the page as a user's. The key
// is the status, or "all".
void chooseSegment(TeacherWithdrawalRequestsPage* page, const QString& key) {
  page->findChild<FilterChips*>("segmentChips")->chip(key)->click();
}

}  // namespace

class TstTeacherWithdrawalRequestsPage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The cards show local time with the hour. In early March this zone is two hours ahead of UTC,
    // so 10:00Z in the rows has to read 12:00.
    qputenv("TZ", "Asia/Jerusalem");
    tzset();
  }
  // Each test builds its own host, so the snack history is the one thing carried over from test to
  // test.
  void init() { tx::SnackBar::clearHistory(); }

  // One load serves every segment: choosing one only filters, newest first.
  void segmentsFilterOneLoad_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QStringList>("shown");
    // An empty segment means that no chip is clicked, so this row checks what the page opens with.
    // w5 is pending as well and newer than w1, but its course belongs to another teacher.
    QTest::addRow("pending at first") << "" << QStringList{"w1"};
    QTest::addRow("approved") << "approved" << QStringList{"w2"};
    QTest::addRow("rejected") << "rejected" << QStringList{"w3"};
    // The only segment that shows w4, as its status matches none of the others. Having no date, it
    // comes after the dated requests.
    QTest::addRow("all") << "all" << QStringList{"w1", "w2", "w3", "w4"};
  }
  void segmentsFilterOneLoad() {
    QFETCH(QString, segment);
    QFETCH(QStringList, shown);
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    QCOMPARE(host.page()->findChild<QLabel*>("appBarTitle")->text(), QString("طلبات انسحاب الطلاب"));
    if (!segment.isEmpty()) chooseSegment(page, segment);
    QCOMPARE(page->shownIds(), shown);
    // One read of the requests, one of their courses and one of their students.
    QCOMPARE(requestCount(host.backend, "/rest/v1/course_withdrawal_requests"), 1);
    QCOMPARE(requestCount(host.backend, "/rest/v1/courses"), 1);
    QCOMPARE(requestCount(host.backend, "/rest/v1/profiles"), 1);
    if (segment == QLatin1String("all")) QVERIFY(saveScreenshot(page, "teacher_withdrawal_requests_all"));
  }

  void cardsShowTheirRowsAndFallbacks_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("studentNote");  // empty: no box
    QTest::addColumn<QString>("teacherNote");
    QTest::addColumn<bool>("buttons");
    QTest::addRow("pending with a note") << "w1"
                                         << "سارة أحمد"
                                         << "الرياضيات"
                                         << "قيد المراجعة"
                                         << "تاريخ الطلب: 2026/03/05 12:00"
                                         << "سأنتقل إلى مدرسة أخرى"
                                         << "" << true;
    QTest::addRow("approved") << "w2"
                              << "خالد علي"
                              << "الرياضيات"
                              << "تمت الموافقة"
                              << "تاريخ الطلب: 2026/03/04 12:00"
                              << ""
                              << "بالتوفيق" << false;
    QTest::addRow("rejected, blank note") << "w3"
                                          << "سارة أحمد"
                                          << "الرياضيات"
                                          << "مرفوض"
                                          << "تاريخ الطلب: 2026/03/03 12:00"
                                          << ""
                                          << "" << false;
    // One row for all the fallbacks: s9 has no profile, the title of c3 is only blanks, the status
    // is shown as stored because the page has no word for it, and the missing date becomes a dash.
    QTest::addRow("unknown student, untitled course, own status") << "w4"
                                                                  << "طالب"
                                                                  << "مقرر غير معروف"
                                                                  << "on_hold"
                                                                  << "تاريخ الطلب: —"
                                                                  << ""
                                                                  << "" << false;
  }
  void cardsShowTheirRowsAndFallbacks() {
    QFETCH(QString, id);
    QFETCH(QString, student);
    QFETCH(QString, course);
    QFETCH(QString, badge);
    QFETCH(QString, date);
    QFETCH(QString, studentNote);
    QFETCH(QString, teacherNote);
    QFETCH(bool, buttons);
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    // The page opens with the pending requests alone, so the cards of w2, w3 and w4 can be found
    // only after this choice.
    chooseSegment(page, "all");
    const auto card = withdrawalCard(page, id);
    QVERIFY(card);
    QCOMPARE(card->title, student);
    QCOMPARE(card->subtitle, course);
    QCOMPARE(card->chip, badge);
    QCOMPARE(card->footer, date);
    // cardLine gives an empty text when the card has no such line. The note of w1 loses the blanks
    // around it, and the note of w3, which is only blanks, makes no line.
    QCOMPARE(cardLine(card, "ملاحظة الطالب"), studentNote);
    QCOMPARE(cardLine(card, "ملاحظة المعلم"), teacherNote);
    // Only a pending request can be decided, so both buttons are missing from the other cards, not
    // merely switched off.
    QCOMPARE(buttonIn(page, id, "approveButton").has_value(), buttons);
    QCOMPARE(buttonIn(page, id, "rejectButton").has_value(), buttons);
    if (buttons) {
      QCOMPARE(buttonIn(page, id, "approveButton")->text, QString("الموافقة"));
      QCOMPARE(buttonIn(page, id, "rejectButton")->text, QString("رفض الطلب"));
    }
  }

  // A decision asks first, sends the trimmed note (null when only blanks), tells the outcome in
  // its colour and reloads: the request leaves the pending segment.
  void decisionIsSentWithItsNote_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("typed");
    // A Json and not a string, because a note of blanks has to be sent as null, which differs from
    // an empty text.
    QTest::addColumn<Json>("sentNote");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("enrollment");
    // Approval also ends the enrollment: en1 goes from active to cancelled. The rejection in the
    // next row leaves it active.
    QTest::addRow("approval with a note") << "approveButton"
                                          << "الموافقة على الانسحاب"
                                          << "هل تريد الموافقة على انسحاب الطالب من هذا المقرر؟"
                                          << "تأكيد الموافقة"
                                          << "  نتمنى لك التوفيق  " << Json("نتمنى لك التوفيق")
                                          << "تمت الموافقة على طلب الانسحاب." << PageKit::green << "cancelled";
    QTest::addRow("rejection with a blank note")
        << "rejectButton"
        << "رفض طلب الانسحاب"
        << "هل تريد رفض طلب انسحاب الطالب؟"
        << "تأكيد الرفض"
        << "   \n " << Json() << "تم رفض طلب الانسحاب." << PageKit::orange << "active";
  }
  void decisionIsSentWithItsNote() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, question);
    QFETCH(QString, confirm);
    QFETCH(QString, typed);
    QFETCH(Json, sentNote);
    QFETCH(QString, snack);
    QFETCH(QColor, colour);
    QFETCH(QString, enrollment);
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    QVERIFY(press(page, "w1", button));
    QDialog* dialog = waitForDialog("withdrawalDecisionDialog");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), title);
    QCOMPARE(textIn(dialog, "dialogText"), question);
    QCOMPARE(textIn(dialog, "teacherNoteInputLabel"), QString("ملاحظة للطالب (اختيارية)"));
    auto* note = dialog->findChild<QPlainTextEdit*>("teacherNoteInput");
    QCOMPARE(note->placeholderText(), QString("اكتب سبب القرار إن رغبت"));
    QCOMPARE(dialog->findChild<QPushButton*>("cancelButton")->text(), QString("إلغاء"));
    auto* yes = dialog->findChild<QPushButton*>("confirmButton");
    QCOMPARE(yes->text(), confirm);
    note->setPlainText(typed);
    if (button == QLatin1String("approveButton"))
      QVERIFY(saveDialogScreenshot(page, dialog, "teacher_withdrawal_decision"));
    yes->click();

    // The answer comes back through the event loop, so the text is waited for. The checks of the
    // call and of the colour follow once it is there.
    QTRY_VERIFY(snackTexts().contains(snack));
    QCOMPARE(tx::SnackBar::currentBackground(page), colour);
    const QList<lb::Request> calls = host.backend.requestsTo("/rest/v1/rpc/review_course_withdrawal_request", "POST");
    QCOMPARE(calls.size(), 1);
    const Json sent = calls.first().json();
    QCOMPARE(tx::textOf(sent, "p_request_id"), QString("w1"));
    QCOMPARE(tx::textOf(sent, "p_decision"), QString(button == "approveButton" ? "approved" : "rejected"));
    QVERIFY2(tx::field(sent, "p_teacher_note") == sentNote, tx::dumpJson(sent).constData());
    // The first load came with opening the page, and the second has to follow the decision by
    // itself.
    QTRY_VERIFY(page->loadCount() == 2 && !page->isLoading());
    // w1 was the only pending request of this teacher, so the segment runs empty and shows its
    // text for that.
    QVERIFY(page->shownIds().isEmpty());
    QVERIFY(labelWithText(page, "لا توجد طلبات في هذه القائمة."));
    // Looks at the effect in the database and not only at the page: the review procedure changes
    // the enrollment along with the request.
    QCOMPARE(tx::textOf(host.backend.db().rowsWhere("enrollments", "id", "en1").first(), "status"), enrollment);
    chooseSegment(page, "all");
    // After the reload the card shows the note as it was stored, already trimmed. For a null note
    // no line is expected, which cardLine reports as an empty text.
    QCOMPARE(cardLine(withdrawalCard(page, "w1"), "ملاحظة المعلم"), sentNote.is_null() ? QString() : tx::textOf(sentNote));
    if (button == QLatin1String("approveButton")) QCOMPARE(withdrawalCard(page, "w1")->chip, QString("تمت الموافقة"));
  }

  // Cancelling or dismissing the dialog sends nothing and leaves the buttons as they were.
  void dismissedDialogSendsNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::addRow("cancel button") << false;
    QTest::addRow("escape") << true;
  }
  void dismissedDialogSendsNothing() {
    QFETCH(bool, escape);
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    QVERIFY(press(page, "w1", "rejectButton"));
    QDialog* dialog = waitForDialog("withdrawalDecisionDialog");
    QVERIFY(dialog);
    // A note is typed first, so that the dialog has something that could be sent by mistake when
    // it is dismissed.
    dialog->findChild<QPlainTextEdit*>("teacherNoteInput")->setPlainText("سبب");
    // QDialog takes Escape as a rejection, a way out that does not pass through the cancel button.
    if (escape) QTest::keyClick(dialog, Qt::Key_Escape);
    else dialog->findChild<QPushButton*>("cancelButton")->click();
    QTRY_VERIFY(!openDialog("withdrawalDecisionDialog"));
    // Gives a request sent by mistake the time to reach the backend before the count is read.
    QTest::qWait(50);
    QCOMPARE(requestCount(host.backend, "/rest/v1/rpc/review_course_withdrawal_request"), 0);
    QVERIFY(!page->isBusy("w1"));
    QVERIFY(buttonIn(page, "w1", "approveButton")->enabled && !page->isBusy("w1"));
    QVERIFY(buttonIn(page, "w1", "rejectButton")->enabled);
    // Still the load from opening: without a decision there is nothing to reload.
    QCOMPARE(page->loadCount(), 1);
  }

  // A note longer than 500 characters cannot be typed: what goes past the limit is dropped.
  void noteStopsAtFiveHundred() {
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    QVERIFY(press(page, "w1", "approveButton"));
    QDialog* dialog = waitForDialog("withdrawalDecisionDialog");
    QVERIFY(dialog);
    auto* note = dialog->findChild<QPlainTextEdit*>("teacherNoteInput");
    // The text is set in one go, like a paste, so the limit must hold for more than single key
    // presses. Of the 600 letters the first check keeps 500; as none of them is a blank, the
    // trimming before sending takes away nothing more.
    note->setPlainText(QString(600, QChar(u'ب')));
    QCOMPARE(note->toPlainText().size(), 500);
    QCOMPARE(textIn(dialog, "teacherNoteInputCounter"), QString("500/500"));
    dialog->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(requestCount(host.backend, "/rest/v1/rpc/review_course_withdrawal_request"), 1);
    QCOMPARE(tx::textOf(host.backend.requestsTo("/rest/v1/rpc/review_course_withdrawal_request").first().json(),
                        "p_teacher_note")
                 .size(),
             500);
    // Lets the reload after the decision finish before the host goes out of scope.
    QTRY_VERIFY(page->loadCount() == 2 && !page->isLoading());
  }

  // While a decision is being sent its request cannot be decided again: both buttons are off and
  // the approval shows that it runs.
  void secondDecisionWaitsForTheFirst() {
    WithdrawalHost host;
    // Only the decision is held back; nullopt lets all other requests go on to the backend, so the
    // page loads as usual. As the reply never comes, the running state lasts for as long as the
    // test looks at it.
    host.backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/rpc/review_course_withdrawal_request")) return lb::Reply::hangForever();
      return std::nullopt;
    });
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    QVERIFY(press(page, "w1", "approveButton"));
    QDialog* dialog = waitForDialog("withdrawalDecisionDialog");
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>("confirmButton")->click();
    QTRY_COMPARE(requestCount(host.backend, "/rest/v1/rpc/review_course_withdrawal_request"), 1);
    // The state is kept for each request by its id, not for the page as a whole.
    QVERIFY(page->isBusy("w1"));
    const auto approve = buttonIn(page, "w1", "approveButton");
    QVERIFY(approve && approve->busy);
    QCOMPARE(approve->busyText, QString("جارٍ التنفيذ..."));
    // The chosen button shows the progress, while the other is only switched off.
    QVERIFY(!buttonIn(page, "w1", "rejectButton")->enabled);
    QVERIFY(saveScreenshot(page, "teacher_withdrawal_requests_busy"));
    // The result is left aside on purpose: what counts is that no second dialog opens and that the
    // number of calls stays at 1.
    press(page, "w1", "rejectButton");
    QTest::qWait(50);
    QVERIFY(!openDialog("withdrawalDecisionDialog"));
    QCOMPARE(requestCount(host.backend, "/rest/v1/rpc/review_course_withdrawal_request"), 1);
  }

  // A request decided elsewhere meanwhile is refused by the backend: the red word, no reload, and
  // the request stays pending and can be decided again.
  void decisionRefusedByTheBackendLeavesTheRequest() {
    WithdrawalHost host;
    TeacherWithdrawalRequestsPage* page = host.open();
    QVERIFY(page);
    // Changes the row behind the page's back, after its load. The page therefore still offers the
    // buttons for w1, while the procedure finds a request that is no longer pending.
    host.backend.db().update(
        "course_withdrawal_requests", [](const Json& r) { return tx::textOf(r, "id") == "w1"; },
        Json{{"status", "rejected"}});
    QVERIFY(press(page, "w1", "approveButton"));
    QDialog* dialog = waitForDialog("withdrawalDecisionDialog");
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>("confirmButton")->click();
    QTRY_VERIFY(snackTexts().contains("تعذر تنفيذ القرار: " + kGeneric));
    QCOMPARE(tx::SnackBar::currentBackground(page), PageKit::red);
    QTRY_VERIFY(!page->isBusy("w1"));
    // No reload follows the refusal, so the list still holds the old state: w1 is shown as
    // pending, although the database says rejected.
    QCOMPARE(page->loadCount(), 1);
    QCOMPARE(page->shownIds(), QStringList{"w1"});
    // The look of the card is waited for on its own, as the card may be brought up to date a
    // little later than the state behind isBusy.
    QTRY_VERIFY(buttonIn(page, "w1", "approveButton") && !buttonIn(page, "w1", "approveButton")->busy);
    QVERIFY(buttonIn(page, "w1", "rejectButton")->enabled);
    // The refused approval must not write over the decision made elsewhere.
    QCOMPARE(tx::textOf(host.request("w1"), "status"), QString("rejected"));
  }

  // A failed load shows its lead and the safe text with a retry that loads again.
  void failedLoadOffersRetry() {
    WithdrawalHost host;
    bool failing = true;
    // The flag is captured by reference, so setting it to false later lets the same interceptor
    // pass the requests on. Only the read of the withdrawal requests fails.
    host.backend.setInterceptor([&failing](const lb::Request& r) -> std::optional<lb::Reply> {
      if (failing && r.path.endsWith("/course_withdrawal_requests"))
        return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "boom"}});
      return std::nullopt;
    });
    auto* page = new TeacherWithdrawalRequestsPage(host.app());
    QVERIFY(host.showPage(page, true));
    // A failed load is counted as well, so 1 means that the attempt has ended and not that it
    // worked.
    QTRY_VERIFY(page->loadCount() == 1 && !page->isLoading());
    // The backend's own message, "boom", must not reach the page; after the lead comes the general
    // text.
    QVERIFY(labelWithText(page, "تعذر تحميل طلبات الانسحاب: " + kGeneric));
    QVERIFY(page->shownIds().isEmpty());
    // Has to come before the tap, as the retry sends its request at once and would otherwise fail
    // again.
    failing = false;
    QVERIFY(tap(page->findChild<QPushButton*>("retryButton")));
    QTRY_VERIFY(page->loadCount() == 2 && !page->isLoading());
    QCOMPARE(page->shownIds(), QStringList{"w1"});
    QVERIFY(saveScreenshot(page, "teacher_withdrawal_requests"));
  }
};

QTEST_MAIN(TstTeacherWithdrawalRequestsPage)
#include "tst_teacher_withdrawal_requests_page.moc"
