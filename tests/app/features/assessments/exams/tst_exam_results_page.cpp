/*
 * Drives the exam results page of a signed-in teacher against a fake backend and compares the
 * Arabic texts it shows with fixed rows. A new host is built before a case runs and closed once
 * the page is idle, so row changes made in one case do not reach the next. Page cases prepare the
 * backend first, then call open(), then read cards and dialogs by object name. Two cases need no
 * page and call the static text functions directly. Publishing runs from the card button through a
 * confirmation dialog to a backend procedure, and the result is read from the snack bar and the
 * card.
 */
#include "app/core/errors/app_error_message.h"
#include "app/features/assessments/presentation/exam_results_page.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "app/core/widgets/page_kit.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QPushButton>
#include <QTimeZone>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// Newest start first: a1 open, a2 submitted with a maximum of 0, a3 submitted 7.25 of 10, a4 published.
// s1 studies in the teacher's c1; s2 has no student or profile row.
const char* kExamResultsPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "enrollments": [{"id": "n1", "course_id": "c1", "student_id": "s1", "status": "active"}],
  "exams": [{"id": "x1", "course_id": "c1", "title": "Quiz 1"}],
  "exam_attempts": [
    {"id": "a1", "exam_id": "x1", "student_id": "s2", "started_at": "2026-03-05T12:00:00Z", "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": false},
    {"id": "a2", "exam_id": "x1", "student_id": "s1", "started_at": "2026-03-05T11:00:00Z", "submitted_at": "2026-03-05T11:30:00Z",
     "score": 5, "max_score": 0, "answers": {"q1": 0}, "result_published": false},
    {"id": "a3", "exam_id": "x1", "student_id": "s1", "started_at": "2026-03-05T10:00:00Z", "submitted_at": "2026-03-05T10:20:00Z",
     "score": 7.25, "max_score": 10, "answers": {"q1": 2, "q2": ["b", "a"], "q3": "text", "q4": true}, "result_published": false},
    {"id": "a4", "exam_id": "x1", "student_id": "s1", "started_at": "2026-03-04T10:00:00Z", "submitted_at": "2026-03-04T10:20:00Z",
     "score": 8, "max_score": 10, "answers": null, "result_published": "TRUE"}],
  "students": [{"id": "s1", "student_number": "17", "grade": "10", "school_name": "North"}],
  "profiles": [{"id": "s1", "full_name": "Sara"}]})json";

}  // namespace

class TstExamResultsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // The cast gives null when the page on show is of another type, which is why open() tests the
  // pointer before asking whether it is loading.
  ExamResultsPage* page() const { return qobject_cast<ExamResultsPage*>(host->page()); }
  // Returns once loading has ended. A failing check in here leaves only this helper, not the test
  // that called it, so the caller runs on.
  void open() {
    QVERIFY(host->showPage(new ExamResultsPage(host->app(), QStringLiteral("x1"), QStringLiteral("Quiz 1")), true));
    QTRY_VERIFY(page() && !page()->isLoading());
  }
  InfoCardList* list() const { return host->find<InfoCardList>(QStringLiteral("attemptCards")); }
  // Empty when the list has no such card. The tests read the result with -> and no check, so the
  // id must be listed.
  std::optional<InfoCardLook> card(const QString& id) const { return cardLook(list(), id); }
  bool hasPublish(const QString& id) const {
    return cardButton(list(), id, QStringLiteral("publishButton")).has_value();
  }
  QDialog* dialog(const QString& name) const { return openDialog(name, host->page()); }
  // The procedure approves once and then tells that it had been approved before.
  void registerPublish() {
    // Must be registered before a test confirms a publication. Without it the call fails, which
    // cancelledOrRefusedPublications() relies on.
    host->backend.registerRpc("publish_exam_result", [this](const Json& params, const lb::Caller&) {
      const Json id = tx::field(params, "p_attempt_id");
      const JsonList rows = host->backend.db().rowsWhere("exam_attempts", "id", id);
      // Read before the update below, which sets the flag in either case; read afterwards, it
      // would be true for a first approval too. The comparison is with a JSON true, so the text
      // "TRUE" of a4 would not count here.
      const bool already = !rows.isEmpty() && rows[0]["result_published"] == Json(true);
      host->backend.db().update(
          "exam_attempts", [&](const Json& r) { return r["id"] == id; }, Json{{"result_published", true}});
      Json reply{{"success", true}};
      // The key is left out on a first approval instead of being sent as false. For a2 the reply
      // is just success; for a3, once its flag is set, it also holds already_published.
      if (already) reply["already_published"] = true;
      return lb::Reply::json(200, reply);
    });
  }
  // Confirms and returns without waiting for the reply, so callers have to wait for the snack bar
  // text. The card must still offer its publish button.
  void publish(const QString& id) {
    QVERIFY(clickCardButton(list(), id, QStringLiteral("publishButton")));
    QTRY_VERIFY(dialog(QStringLiteral("publishResultDialog")));
    tap(dialog(QStringLiteral("publishResultDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton")));
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Rows are loaded before a page exists, so a case can still change them ahead of open().
  void init() { host = PageHost::with(Role::Teacher, kExamResultsPageRows); }
  void cleanup() { QVERIFY(closeWhenIdle<ExamResultsPage>(host)); }

  void summaryAndCards() {
    open();
    // Of the four attempts a2, a3 and a4 have a submission time, which makes 3 submitted and 4 - 3
    // = 1 pending.
    QCOMPARE(textIn(host->page(), QStringLiteral("attemptsChip")), QStringLiteral("المحاولات: 4"));
    QCOMPARE(textIn(host->page(), QStringLiteral("submittedChip")), QStringLiteral("تم التسليم: 3"));
    QCOMPARE(textIn(host->page(), QStringLiteral("pendingChip")), QStringLiteral("قيد الانتظار: 1"));
    // Searched inside the summary card, so a widget of the same name elsewhere on the page cannot
    // be matched. The one published result is a4, whose flag is the text "TRUE" and not a boolean.
    QCOMPARE(textIn(host->page()->findChild<QWidget*>(QStringLiteral("summaryCard")), QStringLiteral("publishedChip")),
             QStringLiteral("النتائج المنشورة: 1"));
    QCOMPARE(rowKeys(list()), QStringList({"a1", "a2", "a3", "a4"}));
    // This local hides the method open() for the rest of the function, so the page has to be
    // opened before this line. The title is the fallback text because s2 has no profile to take a
    // name from.
    const auto open = card(QStringLiteral("a1"));
    QCOMPARE(open->title, QStringLiteral("غير متوفر"));
    QCOMPARE(cardLine(open, QStringLiteral("الدرجة")), QStringLiteral("لم يتم التسليم"));
    QCOMPARE(cardLine(open, QStringLiteral("النسبة")), QStringLiteral("—"));
    QCOMPARE(open->footer, QStringLiteral("لم يتم تسليم هذه المحاولة بعد."));
    QCOMPARE(open->footerEnd, QStringLiteral("بانتظار تسليم المحاولة"));
    QVERIFY(!hasPublish(QStringLiteral("a1")));
    // A maximum of 0 shows the score over 0 without a percentage, and can still be published.
    const auto zero = card(QStringLiteral("a2"));
    QCOMPARE(cardLine(zero, QStringLiteral("الدرجة")), QStringLiteral("5 / 0"));
    QCOMPARE(cardLine(zero, QStringLiteral("النسبة")), QStringLiteral("—"));
    QCOMPARE(zero->footerEnd, QStringLiteral("النتيجة بانتظار الاعتماد"));
    QVERIFY(hasPublish(QStringLiteral("a2")));
    const auto part = card(QStringLiteral("a3"));
    QCOMPARE(cardLine(part, QStringLiteral("الدرجة")), QStringLiteral("7.25 / 10"));
    // 7.25 / 10 * 100 = 72.5, shown with one decimal; the 80.0% of a4 shows that the decimal stays
    // when it is zero.
    QCOMPARE(cardLine(part, QStringLiteral("النسبة")), QStringLiteral("72.5%"));
    QCOMPARE(part->title, QStringLiteral("Sara"));
    QCOMPARE(cardLine(part, QStringLiteral("رقم الطالب")), QStringLiteral("17"));
    QCOMPARE(cardLine(part, QStringLiteral("المدرسة")), QStringLiteral("North"));
    const auto done = card(QStringLiteral("a4"));
    QCOMPARE(cardLine(done, QStringLiteral("الدرجة")), QStringLiteral("8 / 10"));
    QCOMPARE(cardLine(done, QStringLiteral("النسبة")), QStringLiteral("80.0%"));
    QCOMPARE(done->footerEnd, QStringLiteral("تم اعتماد النتيجة ونشرها"));
    QCOMPARE(done->chip, QStringLiteral("تم النشر"));
    QVERIFY(!hasPublish(QStringLiteral("a4")));
    saveScreenshot(host->page(), QStringLiteral("teacher_exam_results_page"));
    // Comes last because it leaves the page; the list and its cards must not be read after it.
    QVERIFY(host->leaveByBackButton());
  }

  void valueTexts_data() {
    QTest::addColumn<QByteArray>("attempt");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("percent");
    // A score is present, but without a submission time it is not shown. This check comes before
    // the look at the score.
    QTest::addRow("open") << QByteArray(R"({"score": 3, "max_score": 10})") << "لم يتم التسليم"
                          << "—";
    // The submission time "x" is no date, yet it counts as submitted: for these texts its presence
    // is enough.
    QTest::addRow("no score") << QByteArray(R"({"submitted_at": "x", "max_score": 10})") << "غير متوفرة"
                              << "—";
    // A score with a fraction gets two decimals, so 7.5 reads 7.50, while the whole maximum gets
    // none. The percentage has one: 7.5 / 10 * 100 = 75.0.
    QTest::addRow("half") << QByteArray(R"({"submitted_at": "x", "score": 7.5, "max_score": 10})") << "7.50 / 10"
                          << "75.0%";
    // Numbers stored as text are read as numbers, so "10.0" prints as 10 and 8 / 10 gives 80.0%.
    QTest::addRow("text numbers") << QByteArray(R"({"submitted_at": "x", "score": "8", "max_score": "10.0"})")
                                  << "8 / 10"
                                  << "80.0%";
    // Like a maximum of 0, a negative one gives a dash; plain division would give -25%.
    QTest::addRow("negative maximum") << QByteArray(R"({"submitted_at": "x", "score": 1, "max_score": -4})") << "1 / -4"
                                      << "—";
    // "NaN" can be parsed as a floating point number, so it has to be turned away explicitly and
    // treated like a missing score.
    QTest::addRow("nan score") << QByteArray(R"({"submitted_at": "x", "score": "NaN", "max_score": 10})")
                               << "غير متوفرة"
                               << "—";
  }
  void valueTexts() {
    QFETCH(QByteArray, attempt);
    QFETCH(QString, score);
    QFETCH(QString, percent);
    const Json row = tx::parseJson(attempt);
    QCOMPARE(ExamResultsPage::scoreText(AttemptRow(row)), score);
    QCOMPARE(ExamResultsPage::percentage(AttemptRow(row)), percent);
  }

  // Three outcomes are kept apart: no value means not submitted, unreadable text means the date is
  // unavailable, and a valid time is formatted.
  void dates() {
    const auto submitted = [](const Json& value) {
      const Json attempt{{"submitted_at", value}};
      return ExamResultsPage::formatDate(AttemptRow(attempt).submittedMoment());
    };
    QCOMPARE(submitted(Json()), QStringLiteral("لم يتم التسليم"));
    QCOMPARE(submitted(Json("soon")), QStringLiteral("تاريخ غير متوفر"));
    // The expected text is converted from UTC in the same way, so the case passes in any time
    // zone. At UTC+3 it would be 2026/03/05 12:07. Hour 9 and minute 7 also check the leading
    // zeros.
    const QDateTime at = QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::UTC).toLocalTime();
    QCOMPARE(submitted(Json("2026-03-05T09:07:00Z")), at.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
  }

  void detailsShowTheSavedAnswers() {
    open();
    QVERIFY(clickCardButton(list(), QStringLiteral("a3"), QStringLiteral("detailsButton")));
    QTRY_VERIFY(dialog(QStringLiteral("attemptDetailsDialog")));
    QDialog* d = dialog(QStringLiteral("attemptDetailsDialog"));
    // The saved answers are printed as one line without quotes, with the list in its stored order:
    // b before a.
    QCOMPARE(textIn(d, QStringLiteral("answersText")), QStringLiteral("{q1: 2, q2: [b, a], q3: text, q4: true}"));
    QCOMPARE(textIn(d, QStringLiteral("detailResultState")), QStringLiteral("بانتظار الاعتماد"));
    QCOMPARE(textIn(d, QStringLiteral("detailSchool")), QStringLiteral("North"));
    saveDialogScreenshot(host->page(), d, QStringLiteral("teacher_exam_attempt_details"));
    tap(d->findChild<QPushButton*>(QStringLiteral("closeButton")));
    // The next dialog has the same object name. Without this wait the search below could find the
    // one that is closing. The pointer d must not be used from here on.
    QTRY_VERIFY(!dialog(QStringLiteral("attemptDetailsDialog")));
    // A click on the card itself opens the same dialog as its details button.
    QVERIFY(clickCard(list(), QStringLiteral("a1")));
    QTRY_VERIFY(dialog(QStringLiteral("attemptDetailsDialog")));
    QCOMPARE(textIn(dialog(QStringLiteral("attemptDetailsDialog")), QStringLiteral("answersText")),
             QStringLiteral("لا توجد إجابات محفوظة."));
    dialog(QStringLiteral("attemptDetailsDialog"))->reject();
  }

  void publishingAFreshResult() {
    registerPublish();
    open();
    publish(QStringLiteral("a2"));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم اعتماد النتيجة وإرسال الإشعار للطالب.")));
    // The expression is evaluated again until it matches. While the card is missing, value_or
    // supplies an empty look instead of reading an empty optional.
    QTRY_COMPARE(card(QStringLiteral("a2")).value_or(InfoCardLook{}).footerEnd,
                 QStringLiteral("تم اعتماد النتيجة ونشرها"));
    const auto calls =
        host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/publish_exam_result"), QStringLiteral("POST"));
    QCOMPARE(calls.size(), 1);
    // The whole body is compared, so sending anything besides the attempt id, such as a score,
    // would fail the case.
    QVERIFY(calls[0].json() == Json({{"p_attempt_id", "a2"}}));
  }

  void publishingAnAlreadyPublishedResult() {
    registerPublish();
    open();
    // Published meanwhile by another session: the page still offers it, the procedure tells.
    host->backend.db().update(
        "exam_attempts", [](const Json& r) { return r["id"] == Json("a3"); }, Json{{"result_published", true}});
    // The row was changed after open(). Had it been changed before, the page would have loaded a3
    // as published and offered no button to click.
    publish(QStringLiteral("a3"));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("النتيجة منشورة مسبقًا.")));
  }

  void cancelledOrRefusedPublications() {
    open();
    QVERIFY(clickCardButton(list(), QStringLiteral("a3"), QStringLiteral("publishButton")));
    QTRY_VERIFY(dialog(QStringLiteral("publishResultDialog")));
    QCOMPARE(textIn(dialog(QStringLiteral("publishResultDialog")), QStringLiteral("dialogText")),
             QStringLiteral("هل تريد اعتماد نتيجة الطالب Sara وإشعاره بها؟\n\nالدرجة: 7.25 / 10\nالنسبة: 72.5%"));
    dialog(QStringLiteral("publishResultDialog"))->reject();
    QTRY_VERIFY(!dialog(QStringLiteral("publishResultDialog")));
    // Checked after the dialog has gone, so a request sent on closing would be counted.
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/rpc/publish_exam_result")), 0);
    // No procedure in the backend: the failure reads as the generic text on the error colour.
    publish(QStringLiteral("a3"));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تعذر اعتماد النتيجة: ") + AppErrorMessage::genericMessage));
    QCOMPARE(tx::SnackBar::currentBackground(host->page()), PageKit::red);
    // The button has to be back and no longer busy, so that the teacher can try again after a
    // failure.
    QTRY_VERIFY(!cardButton(list(), QStringLiteral("a3"), QStringLiteral("publishButton"))->busy);
  }

  void noAttempts() {
    // Removed before open(), because the page reads the attempts when it is opened.
    host->backend.db().remove(QStringLiteral("exam_attempts"), [](const Json&) { return true; });
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("attemptsChip")), QStringLiteral("المحاولات: 0"));
    QVERIFY(host->page()->findChild<QWidget*>(QStringLiteral("emptyView")));
  }
};

QTEST_MAIN(TstExamResultsPage)
#include "tst_exam_results_page.moc"
