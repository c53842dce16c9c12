/*
 * Opens the teacher's homework overview and the page that grades one assignment's submissions, and
 * checks what they show, what they request and what ends up stored. init() builds a new PageHost
 * with seeded rows and a signed-in teacher; a test may then change rows or the backend's policy
 * before openOverview() or openGrading() pushes the page and waits for its loading view to go.
 * List contents are read from the looks of painted cards, since the rows are not widgets. Grading
 * tests go on through openGradeDialog() and compare the stored row with the card.
 */
#include "app/features/teacher/presentation/homework_overview_page.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/app/features/teacher/course/course_pages_support.h"

#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// Two courses of the teacher (c2 created later, so read first) and one of another teacher.
// Assignments: a1, a2 and a3 in c1 (a3 without a course id, filed by its lesson's module), a4 in
// c2, a5 in a lesson of the other teacher's course (not listed). Sara studies in c1.
const char* kHomeworkAndGradingRows = R"json({
  "subjects": [{"id": "s1", "name": "Maths"}],
  "courses": [
    {"id": "c1", "title": "Algebra", "grade": "10", "subject_id": "s1", "teacher_id": "u-teacher",
     "created_at": "2026-01-01T00:00:00Z"},
    {"id": "c2", "title": null, "grade": null, "teacher_id": "u-teacher", "created_at": "2026-02-01T00:00:00Z"},
    {"id": "c3", "title": "Other", "teacher_id": "u-other", "created_at": "2026-03-01T00:00:00Z"}
  ],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "Unit", "sort_order": 1},
    {"id": "m2", "course_id": "c2", "title": "Unit", "sort_order": 1},
    {"id": "m3", "course_id": "c3", "title": "Unit", "sort_order": 1}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "Lines", "sort_order": 1},
    {"id": "l2", "module_id": "m2", "title": null, "sort_order": 1},
    {"id": "l3", "module_id": "m3", "title": "Theirs", "sort_order": 1}
  ],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "Later", "instructions": "Read",
     "due_at": "2026-05-02T10:00:00Z", "max_score": 10, "created_at": "2026-01-05T00:00:00Z"},
    {"id": "a2", "lesson_id": "l1", "course_id": "c1", "title": "Undated", "due_at": null, "max_score": 5,
     "created_at": "2026-01-06T00:00:00Z"},
    {"id": "a3", "lesson_id": "l1", "course_id": "", "title": "Sooner", "due_at": "2026-04-01T10:00:00Z",
     "max_score": 20, "created_at": "2026-01-04T00:00:00Z"},
    {"id": "a4", "lesson_id": "l2", "course_id": "c2", "title": null, "due_at": "soon", "max_score": null,
     "created_at": "2026-01-03T00:00:00Z"},
    {"id": "a5", "lesson_id": "l3", "course_id": "c3", "title": "Not mine", "due_at": null, "max_score": 5,
     "created_at": "2026-01-02T00:00:00Z"}
  ],
  "profiles": [{"id": "u-st1", "full_name": "  Sara Haddad ", "role": "student", "status": "active"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-st1", "status": "active"}],
  "students": [{"id": "u-st1", "student_number": "1"}, {"id": "u-st2", "student_number": "2"}],
  "assignment_submissions": [
    {"id": "s1", "assignment_id": "a1", "student_id": "u-st1", "text_answer": "x = 4", "score": null,
     "teacher_feedback": null, "submitted_at": "2026-01-10T08:05:00Z"},
    {"id": "s2", "assignment_id": "a1", "student_id": "u-st2", "text_answer": "", "score": 8,
     "teacher_feedback": "Good", "submitted_at": "2026-01-09T08:05:00Z"}
  ]
})json";

}  // namespace

// The host owns the backend and is replaced around each test function and each data row, so
// changed rows, policies and request logs do not carry over from one to the next.
class TstHomeworkAndGrading : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The reference is into the current host and must not be kept past cleanup().
  lb::LocalBackend& backend() { return host->backend; }

  // The blank widget is shown first so that the overview is pushed on top of something, as in the
  // app. A failed wait in here returns from this helper alone; the calling test goes on to its own
  // checks.
  void openOverview() {
    host->show(new QWidget);
    host->push(new TeacherHomeworkOverviewPage(host->app(), host->app().get<TeacherRepository>()));
    QTRY_VERIFY(loaded(*host));
  }
  // The page takes its title and maximum from this JSON, not from the seeded row, so a test can
  // open a1 with a maximum of 100 although the table says 10.
  void openGrading(const Json& assignment) {
    host->show(new QWidget);
    host->push(new TeacherAssignmentSubmissionsPage(host->app(), host->app().get<GradingRepository>(),
                                                    Held<TeacherAssignmentRow>(assignment)));
    QTRY_VERIFY(loaded(*host));
  }
  // The painted entries of a course group, and what one of their fields shows for each in order
  // (the title when no line label is given).
  static InfoCardList* entries(QWidget* group) { return in<InfoCardList>(group, QStringLiteral("homeworkEntries")); }
  // Reads the list's model row by row, so entries scrolled out of sight are included. A group
  // without an entry list gives an empty result, because the loop condition tests the pointer
  // first.
  static QStringList entryTexts(QWidget* group, const QString& line = {}) {
    QStringList out;
    InfoCardList* list = entries(group);
    for (int i = 0; list && i < list->cards()->rowCount(); ++i) {
      const InfoCardLook look = list->cards()->lookAt(i);
      out << (line.isEmpty() ? look.title : cardLine(look, line));
    }
    return out;
  }
  InfoCardList* submissions() const { return host->find<InfoCardList>(QStringLiteral("submissionCards")); }
  // The look is a copy taken at the time of the call. After a save, ask again instead of keeping
  // the old one.
  std::optional<InfoCardLook> submission(const QString& id) const { return cardLook(submissions(), id); }
  // The checks sit in lambdas because QVERIFY and QTRY_VERIFY leave with a bare return, which does
  // not compile in a function that returns a pointer. After a failed check the function therefore
  // carries on, and gives null if no dialog opened.
  QDialog* openGradeDialog(const QString& submissionId) {
    [&] { QVERIFY(clickCardButton(submissions(), submissionId, QStringLiteral("gradeButton"))); }();
    QDialog* dialog = nullptr;
    [&] { QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("gradeDialog")))); }();
    return dialog;
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before each test function, and for a data-driven one before each of its rows. What a test
  // adds or removes afterwards is on top of this seed.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kHomeworkAndGradingRows);
    host->signInAs(Role::Teacher);
  }
  void cleanup() { host.reset(); }

  // Covers grouping, order, the fallback texts, folding and the way into a lesson and back, all on
  // the unchanged seed.
  void groupsPerCourseSoonestDueFirst() {
    openOverview();
    // Four reads, whatever the number of rows (besides the subscription gate's profile and
    // subscription reads).
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/")) -
                 requestCount(backend(), QStringLiteral("/rest/v1/profiles")) -
                 requestCount(backend(), QStringLiteral("/rest/v1/teacher_subscriptions")),
             4);
    // The four are a1 to a4. a5 belongs to c3, a course of another teacher, and is not counted.
    QCOMPARE(textIn(host->page(), QStringLiteral("homeworkTotal")), QStringLiteral("4 واجب في جميع مقرراتك"));
    QVERIFY(!in(host->page(), QStringLiteral("homeworkEmpty"))->isVisible());
    // Courses in the order read (newest created first).
    QCOMPARE(texts(host->page(), QStringLiteral("courseGroupTitle")),
             QStringList({QStringLiteral("مقرر بدون عنوان"), QStringLiteral("Algebra")}));
    // Parts without a value are left out of the subtitle: c2 has neither subject nor grade and
    // shows its count alone, while c1 joins subject, grade and its three assignments a1, a2 and
    // a3.
    QCOMPARE(texts(host->page(), QStringLiteral("courseGroupSubtitle")),
             QStringList({QStringLiteral("1 واجب"), QStringLiteral("Maths • الصف: 10 • 3 واجب")}));
    QWidget* algebra = cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c1"));
    // The assignment without a course id is filed under its lesson's course; undated last.
    QCOMPARE(entryTexts(algebra),
             QStringList({QStringLiteral("Sooner"), QStringLiteral("Later"), QStringLiteral("Undated")}));
    // Dates read day first: a3 is due 2026-04-01 and shows 01/04/2026. a2 has no due time and gets
    // the text for an unset date.
    QCOMPARE(entryTexts(algebra, QStringLiteral("موعد التسليم")),
             QStringList({QStringLiteral("01/04/2026"), QStringLiteral("02/05/2026"), QStringLiteral("غير محدد")}));
    // The maximums follow the same order as the titles: 20 belongs to a3, 10 to a1 and 5 to a2.
    QCOMPARE(entryTexts(algebra, QStringLiteral("الدرجة الكلية")), QStringList({"20", "10", "5"}));
    // The instructions, cut after two lines; the entry opens its lesson.
    QCOMPARE(cardLook(entries(algebra), "a1")->body, QStringLiteral("Read"));
    QCOMPARE(cardLook(entries(algebra), "a1")->bodyLines, 2);
    QVERIFY(cardLook(entries(algebra), "a1")->chevron);
    QWidget* untitled = cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c2"));
    // a4 and its lesson l2 both have a null title, so each falls back to its own placeholder.
    QCOMPARE(entryTexts(untitled), QStringList{QStringLiteral("واجب بدون عنوان")});
    QCOMPARE(entryTexts(untitled, QStringLiteral("الدرس")), QStringList{QStringLiteral("درس بدون عنوان")});
    // A due time that does not read as a time is shown as it is; no maximum, no line.
    QCOMPARE(entryTexts(untitled, QStringLiteral("موعد التسليم")), QStringList{QStringLiteral("soon")});
    // The two lines are the lesson and the due time. a4 has a null max_score, so there is no third
    // line for the total.
    QCOMPARE(cardLook(entries(untitled), "a4")->lines.size(), 2);
    // Two courses listed: both start folded.
    QVERIFY(!in(algebra, QStringLiteral("courseGroupEntries"))->isVisible());
    tap(in<TapCard>(algebra, QStringLiteral("courseGroupHeader")));
    QVERIFY(in(algebra, QStringLiteral("courseGroupEntries"))->isVisible());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_homework_overview")));

    // An entry opens its lesson; the return reads everything again.
    QVERIFY(clickCard(entries(algebra), "a1"));
    QTRY_VERIFY(qobject_cast<TeacherLessonPage*>(host->page()));
    QCOMPARE(qobject_cast<TeacherLessonPage*>(host->page())->lessonId(), QStringLiteral("l1"));
    // The lesson page must finish loading before the log is cleared; a read of its own that
    // arrived later could be counted with those of the return.
    QTRY_VERIFY(loaded(*host));
    backend().clearRequests();
    QVERIFY(host->navigator.requestPop());
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments")), 1);
  }

  // A refresh keeps the groups it still lists: an opened group stays open, over the same entries.
  void refreshKeepsAnOpenGroupOpen() {
    openOverview();
    QWidget* algebra = cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c1"));
    tap(in<TapCard>(algebra, QStringLiteral("courseGroupHeader")));
    // QPointer turns null when its object is deleted. If the refresh replaced the card or the
    // list, the comparisons below would fail instead of matching a new object at a reused address.
    const QPointer<QWidget> card = algebra;
    const QPointer<InfoCardList> list = entries(algebra);
    // The title changes in the table without the page being told, so the new text can reach the
    // card only through the refresh.
    backend().db().update(
        QStringLiteral("assignments"), [](const Json& row) { return tx::textOf(row, "id") == QLatin1String("a1"); },
        Json{{"title", "Later, renamed"}});
    tap(host->find(QStringLiteral("refreshButton")));
    QTRY_VERIFY(entryTexts(card).contains(QStringLiteral("Later, renamed")));
    QCOMPARE(cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c1")), card.data());
    QCOMPARE(entries(card), list.data());
    // Renaming leaves the due times alone, so the order stays a3, a1 and then the undated a2.
    QCOMPARE(rowKeys(list.data()), QStringList({"a3", "a1", "a2"}));
    QVERIFY(in(card, QStringLiteral("courseGroupEntries"))->isVisible());
  }

  // Uses one page for both cases: it opens with a single assignment and is then refreshed down to
  // none, so the empty card has to appear on a page that had content.
  void oneCourseOpensExpandedAndNoneShowsTheEmptyCard() {
    // Removes all assignments but a4, which leaves c2 as the one course with homework.
    backend().db().remove(QStringLiteral("assignments"),
                          [](const Json& row) { return tx::textOf(row, "id") != QLatin1String("a4"); });
    openOverview();
    QWidget* only = cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c2"));
    // No header is tapped here: with a single group the entries are visible from the start, unlike
    // the two folded groups of the full seed.
    QVERIFY(in(only, QStringLiteral("courseGroupEntries"))->isVisible());

    backend().db().clear(QStringLiteral("assignments"));
    tap(host->find(QStringLiteral("refreshButton")));
    // The changed total is the sign that the refresh has landed, so the checks after it need no
    // waiting.
    QTRY_COMPARE(textIn(host->page(), QStringLiteral("homeworkTotal")), QStringLiteral("0 واجب في جميع مقرراتك"));
    QVERIFY(in(host->page(), QStringLiteral("homeworkEmpty"))->isVisible());
    QCOMPARE(textIn(host->page(), QStringLiteral("homeworkEmptyText")),
             QStringLiteral("لا توجد واجبات في مقرراتك حاليًا."));
  }

  // A course with thousands of assignments opens at once: only the entries in sight are drawn.
  void thousandsOfAssignments() {
    Json many = Json::array();
    for (int i = 0; i < 5000; ++i)
      many.push_back(Json{{"id", tx::toStd(QStringLiteral("x%1").arg(i))},
                          {"lesson_id", "l1"},
                          {"course_id", "c1"},
                          {"title", tx::toStd(QStringLiteral("Task %1").arg(i))},
                          {"due_at", "2026-06-01T10:00:00Z"},
                          {"max_score", 10},
                          {"created_at", "2026-01-07T00:00:00Z"}});
    // These rows join the seeded ones: 5000 new and a1 to a4 make the 5004 of the total, and the
    // new ones with a1, a2 and a3 make the 5003 rows of c1.
    host->addRows(Json{{"assignments", many}});
    openOverview();
    QCOMPARE(textIn(host->page(), QStringLiteral("homeworkTotal")), QStringLiteral("5004 واجب في جميع مقرراتك"));
    QWidget* algebra = cardWith(host->page(), QStringLiteral("courseGroup"), "courseId", QStringLiteral("c1"));
    tap(in<TapCard>(algebra, QStringLiteral("courseGroupHeader")));
    QCOMPARE(entries(algebra)->cards()->rowCount(), 5003);
    // More than zero rules out a list that draws nothing, and fewer than 30 rules out one that
    // draws far beyond the visible area.
    const int painted = paintedRows(entries(algebra), host->page());
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    // Bounds the widgets of the entire page. One widget per entry would mean more than 5000.
    QVERIFY(host->page()->findChildren<QWidget*>().size() < 300);
  }

  void listsSubmissionsWithNames() {
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": 10})"));
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("Later"));
    QCOMPARE(textIn(host->page(), QStringLiteral("submissionsCount")), QStringLiteral("الإجابات المرسلة: 2"));
    // s1 was submitted on 10 January and s2 on the 9th, so the later answer stands first.
    QCOMPARE(rowKeys(submissions()), QStringList({"s1", "s2"}));
    const auto sara = submission(QStringLiteral("s1"));
    // The profile stores the name with spaces around it; the card shows it trimmed.
    QCOMPARE(sara->title, QStringLiteral("Sara Haddad"));
    // 08:05 UTC is 10:05 in the test's zone.
    QCOMPARE(sara->subtitle, QStringLiteral("أرسل: 2026/01/10 - 10:05"));
    QCOMPARE(sara->chip, QStringLiteral("بانتظار التصحيح"));
    QCOMPARE(cardLine(sara, QStringLiteral("إجابة الطالب")), QStringLiteral("x = 4"));
    // s1 has a null score, so the card has no current grade and the lookup reads as empty.
    QCOMPARE(cardLine(sara, QStringLiteral("الدرجة الحالية")), QString());
    QCOMPARE(cardButton(submissions(), "s1", "gradeButton")->text, QStringLiteral("تصحيح الإجابة"));
    // u-st2 has a row in students but none in profiles, so there is no name to show and the
    // placeholder stands in.
    const auto nameless = submission(QStringLiteral("s2"));
    QCOMPARE(nameless->title, QStringLiteral("اسم الطالب غير متاح"));
    QCOMPARE(nameless->chip, QStringLiteral("تم التصحيح"));
    QCOMPARE(cardLine(nameless, QStringLiteral("إجابة الطالب")), QStringLiteral("لا توجد إجابة نصية."));
    // The 10 comes from the assignment given to openGrading(), the 8 from the submission.
    QCOMPARE(cardLine(nameless, QStringLiteral("الدرجة الحالية")), QStringLiteral("8 / 10"));
    QCOMPARE(cardLine(nameless, QStringLiteral("ملاحظات المعلم")), QStringLiteral("Good"));
    QCOMPARE(cardButton(submissions(), "s2", "gradeButton")->text, QStringLiteral("تعديل التصحيح"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_submission_grading")));
  }

  // Two kinds of refusal: text that does not read as a finite number gets one message, and a
  // number outside 0 to the maximum gets the other. A decimal comma falls in the first kind, so
  // 7,5 is refused although 7.5 would lie in range.
  void gradeDialogChecksTheScore_data() {
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("message");
    const QString range = QStringLiteral("الدرجة يجب أن تكون بين 0 و 100.0.");
    const QString unreadable = QStringLiteral("أدخل درجة صحيحة.");
    QTest::addRow("comma") << "7,5" << unreadable;
    QTest::addRow("empty") << "" << unreadable;
    QTest::addRow("letters") << "abc" << unreadable;
    QTest::addRow("not a number") << "NaN" << unreadable;
    QTest::addRow("infinite") << "Infinity" << unreadable;
    QTest::addRow("negative") << "-1" << range;
    QTest::addRow("above") << "100.5" << range;
  }
  void gradeDialogChecksTheScore() {
    QFETCH(QString, score);
    QFETCH(QString, message);
    // A maximum of 100 makes 100.5 the value just above the range, and it appears as 100.0 in both
    // the placeholder and the range message.
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": 100})"));
    QDialog* dialog = openGradeDialog(QStringLiteral("s1"));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("scoreField"))->placeholderText(), QStringLiteral("من 100.0"));
    typeInto(dialog, QStringLiteral("scoreField"), score);
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(message));
    // A refusal keeps the dialog and the typed text, so the teacher can correct the entry instead
    // of starting over.
    QVERIFY(dialogNamed(QStringLiteral("gradeDialog")));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("scoreField"))->text(), score);
    // The message is already on screen by now, so the refusal was decided without sending the
    // grade.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignment_submissions"), QStringLiteral("PATCH")), 0);
  }

  // Starts from s2, which already has a grade and notes, so that clearing the notes is a real
  // change to the stored row.
  void savesAGradeWithBlankNotesAsNull() {
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": 10})"));
    QDialog* dialog = openGradeDialog(QStringLiteral("s2"));
    // A stored whole score shows with one decimal place, and the notes as stored.
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("scoreField"))->text(), QStringLiteral("8.0"));
    QCOMPARE(in<QPlainTextEdit>(dialog, QStringLiteral("notesField"))->toPlainText(), QStringLiteral("Good"));
    QVERIFY(saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_grade_dialog")));
    // The spaces must be trimmed before the number is read, and 10 is the maximum itself, which
    // shows that the upper bound is included.
    typeInto(dialog, QStringLiteral("scoreField"), QStringLiteral(" 10 "));
    typeInto(dialog, QStringLiteral("notesField"), QStringLiteral("   "));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم حفظ التصحيح بنجاح.")));
    const Json row =
        backend().db().rowsWhere(QStringLiteral("assignment_submissions"), QStringLiteral("id"), "s2").first();
    // A whole grade is stored whole: the card reads "10 / 10" as the seeded "8 / 10" does.
    QCOMPARE(tx::textOf(row, "score"), QStringLiteral("10"));
    // Notes of nothing but spaces replace the stored "Good" with null, not with an empty string.
    QVERIFY(tx::field(row, "teacher_feedback").is_null());
    QVERIFY(tx::has(row, "graded_at"));
    // The card shows the new grade, and the notes no more.
    QCOMPARE(cardLine(submission(QStringLiteral("s2")), QStringLiteral("الدرجة الحالية")), QStringLiteral("10 / 10"));
    // Neither card check is retried: once the success message can be seen, the list must already
    // hold the new grade.
    QCOMPARE(cardLine(submission(QStringLiteral("s2")), QStringLiteral("ملاحظات المعلم")), QString());
  }

  // The dialog opens on the grade, selected: "7" typed over "8.0" is 7, and Enter saves it.
  void aGradeTypedOverTheShownOneIsSavedByEnter() {
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": 10})"));
    QDialog* dialog = openGradeDialog(QStringLiteral("s2"));
    // Qt reports no focus widget for an inactive window, so the dialog has to be active before the
    // focus can be checked.
    QVERIFY(activated(dialog));
    auto* score = in<QLineEdit>(dialog, QStringLiteral("scoreField"));
    QTRY_COMPARE(QApplication::focusWidget(), score);
    QCOMPARE(score->selectedText(), QStringLiteral("8.0"));
    // Sends real key events, which replace the selection. typeInto() sets the text outright and
    // would pass even if nothing were selected; here an unselected field would not end up as "7".
    QTest::keyClicks(score, QStringLiteral("7"));
    QCOMPARE(score->text(), QStringLiteral("7"));
    QTest::keyClick(score, Qt::Key_Return);
    QTRY_VERIFY(snackShown(QStringLiteral("تم حفظ التصحيح بنجاح.")));
    const Json row =
        backend().db().rowsWhere(QStringLiteral("assignment_submissions"), QStringLiteral("id"), "s2").first();
    QCOMPARE(tx::textOf(row, "score"), QStringLiteral("7"));
    // The notes were not touched in the dialog, so saving the score writes them back or leaves
    // them as they were.
    QCOMPARE(tx::textOf(row, "teacher_feedback"), QStringLiteral("Good"));
  }

  // A maximum that does not read as a number counts as 0. The accepted range is then 0 to 0: a 1
  // is refused, and the same dialog, still open, takes a 0.
  void zeroIsTheOnlyScoreWithoutAMaximum() {
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": "n/a"})"));
    QDialog* dialog = openGradeDialog(QStringLiteral("s1"));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("scoreField"))->placeholderText(), QStringLiteral("من 0.0"));
    typeInto(dialog, QStringLiteral("scoreField"), QStringLiteral("1"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("الدرجة يجب أن تكون بين 0 و 0.0.")));
    typeInto(dialog, QStringLiteral("scoreField"), QStringLiteral("0"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم حفظ التصحيح بنجاح.")));
  }

  // A grade the backend's rules refuse changes no row: the dialog says it failed and stays open.
  void refusedGradeIsNoSuccess() {
    // Refuses updates and allows every other action, so the submissions still load and the failure
    // comes at the save.
    backend().db().setPolicy(QStringLiteral("assignment_submissions"),
                             [](const Json&, const lb::Caller&, const QString& action) { return action != "update"; });
    openGrading(Json::parse(R"({"id": "a1", "title": "Later", "max_score": 10})"));
    QDialog* dialog = openGradeDialog(QStringLiteral("s1"));
    typeInto(dialog, QStringLiteral("scoreField"), QStringLiteral("9"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تعذر حفظ التصحيح: ") + kGeneric));
    QVERIFY(!snackShown(QStringLiteral("تم حفظ التصحيح بنجاح.")));
    QVERIFY(dialogNamed(QStringLiteral("gradeDialog")));
    // The button has to work again after the failure, or the grade kept in the field could not be
    // sent a second time.
    QVERIFY(in(dialog, QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("scoreField"))->text(), QStringLiteral("9"));
    // Reads the table itself: the score of s1 is still null, so the refused update left the row
    // alone.
    QVERIFY(tx::field(
                backend().db().rowsWhere(QStringLiteral("assignment_submissions"), QStringLiteral("id"), "s1").first(),
                "score")
                .is_null());
  }

  // An assignment without an id cannot be looked up. loaded() still turns true, because the error
  // view is also something other than the loading view.
  void failedLoadShowsTheSafeMessage() {
    openGrading(Json::parse(R"({"title": "No id"})"));
    bool found = false;
    // Matches by text among the visible labels, so a hidden label holding the same message does
    // not count.
    for (auto* label : host->page()->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == kGeneric) found = true;
    QVERIFY(found);
    // The missing id is noticed before any query for submissions goes out.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignment_submissions")), 0);
  }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstHomeworkAndGrading)
#include "tst_homework_and_grading.moc"
