/*
 * Drives the teacher's lesson page through its widgets and checks the outcome on screen and in a
 * local backend. Each test starts from the same seeded rows and stored clip, opens the page for
 * one lesson, then finds buttons, fields and dialogs by name and taps or types into them. Snack
 * messages mark the end of a save or delete, after which the test reads the backend's rows, stored
 * objects or request log. Host and picker are rebuilt before each test, so a test may change rows,
 * files and policies freely.
 */
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/teacher/presentation/lesson_assignments.h"
#include "app/features/teacher/presentation/teacher_lesson_page.h"
#include "tests/support/dialog_shot.h"
#include "tests/app/features/teacher/course/course_pages_support.h"

#include "app/core/widgets/date_time_fields.h"
#include <QDateEdit>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Lesson l1 of the teacher's course c1, with a video and a link material and one assignment;
// lesson l2 is empty.
const char* kTeacherLessonPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "First", "sort_order": 1}],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "Lines", "sort_order": 1},
    {"id": "l2", "module_id": "m1", "title": "Empty", "sort_order": 2}
  ],
  "materials": [
    {"id": "mt-v", "lesson_id": "l1", "title": "Clip", "type": "video", "storage_path": "u-teacher/lessons/l1/1-clip.mp4",
     "description": "Watch first", "sort_order": 2},
    {"id": "mt-l", "lesson_id": "l1", "title": null, "type": "link", "storage_path": null,
     "external_url": "https:\/\/example.com", "description": "", "sort_order": 1}
  ],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "Homework", "instructions": "Solve 1-5",
     "due_at": "2025-03-07T07:05:00Z", "max_score": 20, "created_at": "2026-01-01T00:00:00Z"}
  ]
})json";

}  // namespace

class TstTeacherLessonPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The same object is installed as the application's file picker, so setting its files here
  // decides what the next tap on the pick button returns.
  std::shared_ptr<FakePicker> picker;
  // Refers into the host, so it may be used only between init() and cleanup().
  lb::LocalBackend& backend() { return host->backend; }

  // Puts the lesson page above a plain widget and returns once it has loaded. The title passed is
  // "Lines" for either lesson, so a test on l2 can't use it to tell which lesson is open.
  void open(const QString& lessonId = QStringLiteral("l1")) {
    host->show(new QWidget);
    host->push(
        new TeacherLessonPage(host->app(), host->app().get<TeacherRepository>(), lessonId, QStringLiteral("Lines")));
    // A timeout here leaves only this helper by default; the calling test goes on to its next
    // line.
    QTRY_VERIFY(loaded(*host));
  }
  // Gives null when no card carries the id, which the delete test relies on to see that a material
  // is gone.
  QWidget* material(const QString& id) {
    return cardWith(host->page(), QStringLiteral("materialCard"), "materialId", id);
  }
  QDialog* openAddMaterial() {
    tap(host->find(QStringLiteral("addMaterialButton")));
    QDialog* dialog = nullptr;
    // QTRY_VERIFY contains a plain return on failure, which doesn't compile in a function that
    // returns a pointer. The lambda returns void and so takes that return; after a timeout the
    // method hands back null.
    [&] { QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("addMaterialDialog")))); }();
    return dialog;
  }
  // Selects by the item's data, such as "pdf" or "link", and not by its shown label. An unknown
  // type gives index -1, which clears the selection.
  void chooseType(QDialog* dialog, const QString& type) {
    auto* box = in<QComboBox>(dialog, QStringLiteral("materialTypeField"));
    box->setCurrentIndex(box->findData(type));
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before each test. Rows and the stored clip must be in place before open(), because the
  // page reads them as it loads.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kTeacherLessonPageRows);
    backend().storage().createBucket(QStringLiteral("course-materials"), false);
    // The path has to equal the storage_path of material mt-v in the rows above, since the delete
    // test follows that row to this object.
    backend().storage().putObject(QStringLiteral("course-materials"), QStringLiteral("u-teacher/lessons/l1/1-clip.mp4"),
                                  "mp4");
    host->signInAs(Role::Teacher);
    picker = std::make_shared<FakePicker>();
    tx::FilePicker::install(picker);
  }
  // The installed picker is shared beyond this object, so it is taken out before the host goes and
  // isn't carried into the next test.
  void cleanup() {
    tx::FilePicker::install(nullptr);
    host.reset();
  }

  void showsMaterialsAndAssignments() {
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("materialsHeaderCount")), QStringLiteral("2"));
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsHeaderCount")), QStringLiteral("1"));
    QWidget* video = material(QStringLiteral("mt-v"));
    // The subtitle is the description, a line break and the label of the type.
    QCOMPARE(textIn(video, QStringLiteral("materialSubtitle")), QStringLiteral("Watch first\nفيديو"));
    QVERIFY(in(video, QStringLiteral("previewVideoButton")));
    QWidget* link = material(QStringLiteral("mt-l"));
    // The link's title is null, so a fixed "untitled" text stands in for it. Its description is
    // empty, so the subtitle holds the type label alone, with no blank line before it.
    QCOMPARE(textIn(link, QStringLiteral("materialTitle")), QStringLiteral("مادة بدون عنوان"));
    QCOMPARE(textIn(link, QStringLiteral("materialSubtitle")), QStringLiteral("رابط"));
    QVERIFY(!in(link, QStringLiteral("previewVideoButton")));
    // 07:05 UTC is 09:05 in the test's zone, two hours ahead.
    QWidget* homework = cardWith(host->page(), QStringLiteral("assignmentCard"), "assignmentId", QStringLiteral("a1"));
    QCOMPARE(textIn(homework, QStringLiteral("assignmentDetails")),
             QStringLiteral("الدرجة القصوى: 20\nSolve 1-5\nموعد التسليم: 2025/03/07 - 09:05"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_lesson_page")));

    // The protected video opens in the player with the material's id and title.
    tap(in(video, QStringLiteral("previewVideoButton")));
    QTRY_VERIFY(qobject_cast<KyrVideoPlayerPage*>(host->page()));
  }

  // Lesson l2 has no rows in either table, so both headers must read 0 and each section must show
  // its own text in place of cards.
  void emptyLessonShowsBothEmptyCards() {
    open(QStringLiteral("l2"));
    QCOMPARE(textIn(host->page(), QStringLiteral("materialsHeaderCount")), QStringLiteral("0"));
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsHeaderCount")), QStringLiteral("0"));
    QCOMPARE(textIn(host->page(), QStringLiteral("materialsEmptyText")),
             QStringLiteral("لا توجد مواد تعليمية لهذا الدرس حاليًا."));
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsEmptyText")),
             QStringLiteral("لا توجد واجبات لهذا الدرس حاليًا."));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_lesson_page_empty")));
  }

  void uploadsAFileUnderItsCleanedName() {
    open();
    QDialog* dialog = openAddMaterial();
    typeInto(dialog, QStringLiteral("materialTitleField"), QStringLiteral(" Worksheet "));
    // Without a file the dialog asks for one; a picked file without content counts as none.
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("اختر الملف أولًا.")));
    // The name is set but the bytes are empty. The dialog still shows the name, so only the
    // attempt to save reveals that such a file is not accepted.
    picker->files = QList<tx::PickedFile>{{QStringLiteral("empty.pdf"), {}}};
    tap(in(dialog, QStringLiteral("pickFileButton")));
    QTRY_COMPARE(textIn(dialog, QStringLiteral("pickedFileName")), QStringLiteral("empty.pdf"));
    // The same message was already shown for the missing file. Without clearing the history, the
    // next check would pass on that old entry.
    tx::SnackBar::clearHistory();
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("اختر الملف أولًا.")));
    // Both refusals come before any upload: no storage request has been sent so far.
    QCOMPARE(requestCount(backend(), QStringLiteral("/storage/v1/object")), 0);

    picker->files = QList<tx::PickedFile>{{QStringLiteral("ورقة عمل 1.pdf"), QByteArray("%PDF-1.4 sheet")}};
    tap(in(dialog, QStringLiteral("pickFileButton")));
    QTRY_COMPARE(textIn(dialog, QStringLiteral("pickedFileName")), QStringLiteral("ورقة عمل 1.pdf"));
    QVERIFY(saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_add_material_dialog")));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تمت إضافة المادة بنجاح.")));
    QVERIFY(!dialogNamed(QStringLiteral("addMaterialDialog")));

    // The title was typed as " Worksheet " and is looked up without the spaces, so finding one row
    // also proves that it was trimmed.
    const auto rows = backend().db().rowsWhere(QStringLiteral("materials"), QStringLiteral("title"), "Worksheet");
    QCOMPARE(rows.size(), 1);
    // The stored name is a run of digits, a hyphen and the cleaned file name. The two Arabic words
    // and the spaces around them become "_", and "1.pdf" is kept, which gives "_1.pdf". The digits
    // differ from run to run, so a pattern is matched.
    const QString path = tx::textOf(rows.first(), "storage_path");
    // The Arabic words and the spaces form one run outside the kept set: one underscore.
    QVERIFY2(QRegularExpression(QStringLiteral("^u-teacher/lessons/l1/\\d+-_1\\.pdf$")).match(path).hasMatch(),
             qPrintable(path));
    const auto stored = backend().storage().object(QStringLiteral("course-materials"), path);
    QVERIFY(stored && stored->bytes == "%PDF-1.4 sheet");
    // The picker supplied only a name and bytes, and the test chose no type, so both the content
    // type and the row's type come from the code under test.
    QCOMPARE(stored->contentType, QStringLiteral("application/pdf"));
    QCOMPARE(tx::textOf(rows.first(), "type"), QStringLiteral("pdf"));
    // Two seeded materials and the new one make 3, so the page has refreshed itself after the
    // save.
    QCOMPARE(textIn(host->page(), QStringLiteral("materialsHeaderCount")), QStringLiteral("3"));
  }

  void linkIsNormalisedAndSwitchingTypeForgetsTheFile() {
    open();
    QDialog* dialog = openAddMaterial();
    typeInto(dialog, QStringLiteral("materialTitleField"), QStringLiteral("Reference"));
    // A file is picked first on purpose, to check that it is neither uploaded nor still shown
    // after the type changes.
    picker->files = QList<tx::PickedFile>{{QStringLiteral("a.pdf"), QByteArray("pdf")}};
    tap(in(dialog, QStringLiteral("pickFileButton")));
    QTRY_COMPARE(textIn(dialog, QStringLiteral("pickedFileName")), QStringLiteral("a.pdf"));
    chooseType(dialog, QStringLiteral("link"));
    QVERIFY(!in(dialog, QStringLiteral("pickFileButton"))->isVisible());
    QVERIFY(in(dialog, QStringLiteral("materialLinkField"))->isVisible());
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("أدخل رابط المادة أولًا.")));
    // Back to a file type: the file picked before is forgotten.
    chooseType(dialog, QStringLiteral("pdf"));
    QVERIFY(!in(dialog, QStringLiteral("pickedFileName"))->isVisible());
    chooseType(dialog, QStringLiteral("link"));

    // Another scheme is refused by the data layer; the dialog keeps its input.
    typeInto(dialog, QStringLiteral("materialLinkField"), QStringLiteral("ftp://example.com/x"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تعذر إضافة المادة: ") + kGeneric));
    QVERIFY(dialogNamed(QStringLiteral("addMaterialDialog")));
    // The button must be usable again after the failure, because the next step saves from this
    // same dialog.
    QVERIFY(in(dialog, QStringLiteral("saveButton"))->isEnabled());

    typeInto(dialog, QStringLiteral("materialLinkField"), QStringLiteral("  WWW.Example.com/page "));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تمت إضافة المادة بنجاح.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("materials"), QStringLiteral("title"), "Reference");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows.first(), "external_url"), QStringLiteral("https://www.example.com/page"));
    // A link has no stored file: the path stays null, and the a.pdf picked earlier never led to a
    // storage request.
    QVERIFY(tx::field(rows.first(), "storage_path").is_null());
    QCOMPARE(requestCount(backend(), QStringLiteral("/storage/v1/object")), 0);
  }

  // A material whose row the backend's rules keep is reported as not deleted, and its file stays.
  void refusedMaterialDeleteKeepsRowAndFile() {
    // Only "delete" is refused. Reading must stay allowed, or the page would have no card to
    // delete from.
    backend().db().setPolicy(QStringLiteral("materials"),
                             [](const Json&, const lb::Caller&, const QString& action) { return action != "delete"; });
    open();
    tap(in(material(QStringLiteral("mt-v")), QStringLiteral("deleteMaterialButton")));
    QDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = dialogNamed(QStringLiteral("deleteMaterialDialog"))));
    QCOMPARE(textIn(confirm, QStringLiteral("dialogText")), QStringLiteral("هل تريد حذف \"Clip\"؟"));
    tap(in(confirm, QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تعذر حذف المادة: ") + kGeneric));
    QVERIFY(!snackShown(QStringLiteral("تم حذف المادة بنجاح.")));
    // The file must survive a refused delete, otherwise the remaining row would point to nothing.
    QVERIFY(backend().storage().object(QStringLiteral("course-materials"),
                                       QStringLiteral("u-teacher/lessons/l1/1-clip.mp4")));
    QVERIFY(material(QStringLiteral("mt-v")));

    // Allowed, the row and then its file go.
    backend().db().setPolicy(QStringLiteral("materials"), {});
    // The card is looked up again and not kept from before, so the test still holds if the page
    // has rebuilt its cards in between.
    tap(in(material(QStringLiteral("mt-v")), QStringLiteral("deleteMaterialButton")));
    QTRY_VERIFY((confirm = dialogNamed(QStringLiteral("deleteMaterialDialog"))));
    tap(in(confirm, QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم حذف المادة بنجاح.")));
    QVERIFY(!material(QStringLiteral("mt-v")));
    QVERIFY(!backend().storage().object(QStringLiteral("course-materials"),
                                        QStringLiteral("u-teacher/lessons/l1/1-clip.mp4")));
  }

  void createsAnAssignmentWithDateAndTime() {
    open(QStringLiteral("l2"));
    tap(host->find(QStringLiteral("addAssignmentButton")));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("createAssignmentDialog"))));
    QCOMPARE(in<QPushButton>(dialog, QStringLiteral("dueButton"))->text(),
             QStringLiteral("تحديد موعد التسليم (اختياري)"));
    QVERIFY(!in(dialog, QStringLiteral("clearDueButton"))->isVisible());

    // Types one score, taps save and tells whether the score message appeared. The history is
    // cleared each time so that every bad value must bring up its own message. The result is read
    // without waiting, so the refusal has to happen within the tap.
    const auto scoreRefused = [&](const QString& score) {
      typeInto(dialog, QStringLiteral("assignmentMaxScoreField"), score);
      tx::SnackBar::clearHistory();
      tap(in(dialog, QStringLiteral("saveButton")));
      return snackShown(QStringLiteral("أدخل درجة قصوى صحيحة أكبر من صفر."));
    };
    // With the title still empty, the title message comes up. The title must be filled in before
    // the score checks below can be reached.
    tap(in(dialog, QStringLiteral("saveButton")));
    QVERIFY(snackShown(QStringLiteral("أدخل عنوان الواجب.")));
    typeInto(dialog, QStringLiteral("assignmentTitleField"), QStringLiteral(" Essay "));
    // Zero and a negative number break the lower limit, while the empty text and "abc" are no
    // numbers. "Infinity" is greater than zero, so a lower limit alone would not keep it out.
    for (const QString& bad :
         {QStringLiteral("0"), QStringLiteral("-4"), QString(), QStringLiteral("abc"), QStringLiteral("Infinity")})
      QVERIFY2(scoreRefused(bad), qPrintable(bad));
    // A fraction is a valid score and must reach the row unrounded.
    typeInto(dialog, QStringLiteral("assignmentMaxScoreField"), QStringLiteral("7.5"));

    // A day, then a time, typed and stepped as a user does: both chosen sets the due time.
    tap(in(dialog, QStringLiteral("dueButton")));
    QDialog* day = nullptr;
    QTRY_VERIFY((day = dialogNamed(QStringLiteral("dueDateDialog"))));
    auto* dayField = in<DateField>(day, QStringLiteral("dueDateField"));
    // Today is the earliest day that can be chosen.
    QCOMPARE(dayField->minimum(), QDate::currentDate());
    QVERIFY(dayField->calendar()->isVisible());
    dayField->editor()->setFocus();
    // Typing starts in the year section, and the editor moves on when a section is full. The eight
    // digits therefore fill 2099, 05 and 10 in turn, and the calendar has to follow.
    dayField->editor()->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(dayField->editor(), QStringLiteral("20990510"));
    QCOMPARE(dayField->text(), QStringLiteral("2099/05/10"));
    QCOMPARE(dayField->calendar()->selectedDate(), QDate(2099, 5, 10));
    tap(in(day, QStringLiteral("confirmButton")));
    QDialog* time = nullptr;
    QTRY_VERIFY((time = dialogNamed(QStringLiteral("dueTimeDialog"))));
    auto* timeField = in<TimeField>(time, QStringLiteral("dueTimeField"));
    timeField->editor()->setFocus();
    timeField->editor()->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(timeField->editor(), QStringLiteral("1429"));
    QCOMPARE(timeField->text(), QStringLiteral("14:29"));
    // The up button steps the current section, so the minutes are selected first: 14:29 becomes
    // 14:30. On the hour section it would become 15:29.
    timeField->editor()->setCurrentSection(QDateTimeEdit::MinuteSection);
    tap(in(time, QStringLiteral("timeUpButton")));
    QCOMPARE(timeField->text(), QStringLiteral("14:30"));
    tap(in(time, QStringLiteral("confirmButton")));
    QTRY_COMPARE(in<QPushButton>(dialog, QStringLiteral("dueButton"))->text(),
                 QStringLiteral("التسليم: 2099/05/10 14:30"));
    QVERIFY(in(dialog, QStringLiteral("clearDueButton"))->isVisible());
    QVERIFY(saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_create_assignment_dialog")));

    // Choosing a day and cancelling the time keeps the due time chosen before; a time just past
    // midnight is written hours first.
    tap(in(dialog, QStringLiteral("dueButton")));
    QTRY_VERIFY((day = dialogNamed(QStringLiteral("dueDateDialog"))));
    dayField = in<DateField>(day, QStringLiteral("dueDateField"));
    QCOMPARE(dayField->date(), QDate(2099, 5, 10));
    QVERIFY(saveDialogScreenshot(host->page(), day, QStringLiteral("teacher_due_date_dialog")));
    // A day different from the saved one, so that keeping it by mistake would show on the due
    // button after the time dialog is cancelled.
    dayField->setDate(QDate(2099, 6, 1));
    tap(in(day, QStringLiteral("confirmButton")));
    QTRY_VERIFY((time = dialogNamed(QStringLiteral("dueTimeDialog"))));
    timeField = in<TimeField>(time, QStringLiteral("dueTimeField"));
    // The time dialog starts from the due time chosen before, even though the day has just been
    // changed.
    QCOMPARE(timeField->text(), QStringLiteral("14:30"));
    timeField->editor()->setFocus();
    timeField->editor()->setSelectedSection(QDateTimeEdit::HourSection);
    // Leading zeros count as typed digits: "00" fills the hour and "52" the minute.
    QTest::keyClicks(timeField->editor(), QStringLiteral("0052"));
    QCOMPARE(timeField->text(), QStringLiteral("00:52"));
    QCOMPARE(timeField->time(), QTime(0, 52));
    QVERIFY(saveDialogScreenshot(host->page(), time, QStringLiteral("teacher_due_time_dialog")));
    tap(in(time, QStringLiteral("cancelButton")));
    // The button is read only after the time dialog has gone, when a cancelled choice would have
    // had its effect.
    QTRY_VERIFY(!dialogNamed(QStringLiteral("dueTimeDialog")));
    QCOMPARE(in<QPushButton>(dialog, QStringLiteral("dueButton"))->text(), QStringLiteral("التسليم: 2099/05/10 14:30"));

    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم إنشاء الواجب بنجاح.")));
    // Lesson l2 starts with no assignments, so the single row found here is the one just created.
    const auto rows = backend().db().rowsWhere(QStringLiteral("assignments"), QStringLiteral("lesson_id"), "l2");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows.first(), "title"), QStringLiteral("Essay"));
    // The test gave the page only the lesson's id. The course is found through the rows: l2
    // belongs to module m1, and m1 to course c1.
    QCOMPARE(tx::textOf(rows.first(), "course_id"), QStringLiteral("c1"));
    QCOMPARE(tx::textOf(rows.first(), "max_score"), QStringLiteral("7.5"));
    // Instructions left empty are stored as null, not as an empty text.
    QVERIFY(tx::field(rows.first(), "instructions").is_null());
    // 14:30 in the test's zone (UTC+3 in May) is 11:30 UTC.
    QCOMPARE(QDateTime::fromString(tx::textOf(rows.first(), "due_at"), Qt::ISODateWithMs),
             QDateTime(QDate(2099, 5, 10), QTime(14, 30)));
    // The comparison above checks the moment in time; this one fixes the exact written form, in
    // UTC with milliseconds and a Z.
    QCOMPARE(tx::textOf(rows.first(), "due_at"), QStringLiteral("2099-05-10T11:30:00.000Z"));
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsHeaderCount")), QStringLiteral("1"));
  }

  // Only the title is typed, so the row shows the dialog's defaults: a maximum score of 100 and no
  // due time.
  void createsWithoutDueTimeByDefault() {
    open(QStringLiteral("l2"));
    tap(host->find(QStringLiteral("addAssignmentButton")));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("createAssignmentDialog"))));
    typeInto(dialog, QStringLiteral("assignmentTitleField"), QStringLiteral("Quick"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم إنشاء الواجب بنجاح.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("assignments"), QStringLiteral("lesson_id"), "l2");
    QCOMPARE(tx::textOf(rows.first(), "max_score"), QStringLiteral("100"));
    QVERIFY(tx::field(rows.first(), "due_at").is_null());
  }

  // A refused change of an assignment leaves the editor open with what was typed.
  void failedEditKeepsWhatWasTyped() {
    // Only "update" is refused, so the page can still read the assignment and fill the editor with
    // it.
    backend().db().setPolicy(QStringLiteral("assignments"),
                             [](const Json&, const lb::Caller&, const QString& action) { return action != "update"; });
    open();
    QWidget* card = cardWith(host->page(), QStringLiteral("assignmentCard"), "assignmentId", QStringLiteral("a1"));
    tap(in(card, QStringLiteral("editAssignmentButton")));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("editAssignmentDialog"))));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("assignmentMaxScoreField"))->text(), QStringLiteral("20"));
    // The editor turns the stored 07:05 UTC into local time, 09:05, just as the card does.
    QCOMPARE(in<QPushButton>(dialog, QStringLiteral("dueButton"))->text(), QStringLiteral("التسليم: 2025/03/07 09:05"));
    typeInto(dialog, QStringLiteral("assignmentTitleField"), QStringLiteral("Homework, revised"));
    // Clearing the due time is part of the unsaved input. It has to survive the refused save,
    // which the null due_at at the end of the test confirms.
    tap(in(dialog, QStringLiteral("clearDueButton")));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تعذر تعديل الواجب: ") + kGeneric));
    QVERIFY(dialogNamed(QStringLiteral("editAssignmentDialog")));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("assignmentTitleField"))->text(),
             QStringLiteral("Homework, revised"));
    QVERIFY(in(dialog, QStringLiteral("saveButton"))->isEnabled());

    // Allowed now, the same dialog saves what it holds.
    backend().db().setPolicy(QStringLiteral("assignments"), {});
    // Nothing is typed again before this second save, so the row can only get its new values from
    // what the dialog kept.
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم تعديل الواجب بنجاح.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("assignments"), QStringLiteral("id"), "a1");
    QCOMPARE(tx::textOf(rows.first(), "title"), QStringLiteral("Homework, revised"));
    QVERIFY(tx::field(rows.first(), "due_at").is_null());
  }

  void deletesAnAssignmentAfterConfirmation() {
    open();
    QWidget* card = cardWith(host->page(), QStringLiteral("assignmentCard"), "assignmentId", QStringLiteral("a1"));
    tap(in(card, QStringLiteral("deleteAssignmentButton")));
    QDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = dialogNamed(QStringLiteral("deleteAssignmentDialog"))));
    // Only the question and the start of the warning are compared; the rest of the warning may
    // change without breaking this test.
    QVERIFY(textIn(confirm, QStringLiteral("dialogText"))
                .startsWith(QStringLiteral("هل تريد حذف الواجب \"Homework\"؟\n\nتحذير: ")));
    tap(in(confirm, QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم حذف الواجب.")));
    QVERIFY(backend().db().rowsWhere(QStringLiteral("assignments"), QStringLiteral("id"), "a1").isEmpty());
    // The only assignment is gone from the backend, and the page's count drops from 1 to 0 without
    // being reopened.
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsHeaderCount")), QStringLiteral("0"));
  }

  void opensSubmissionsAndReloadsOnReturn() {
    open();
    QWidget* card = cardWith(host->page(), QStringLiteral("assignmentCard"), "assignmentId", QStringLiteral("a1"));
    tap(in(card, QStringLiteral("submissionsButton")));
    QTRY_VERIFY(qobject_cast<TeacherAssignmentSubmissionsPage*>(host->page()));
    QCOMPARE(qobject_cast<TeacherAssignmentSubmissionsPage*>(host->page())->assignment().id(), QStringLiteral("a1"));
    // The submissions page must finish loading before the log is cleared, or its own requests
    // could be counted as part of the return.
    QTRY_VERIFY(loaded(*host));
    // From here on the log holds only what going back causes: one read of the materials and one of
    // the assignments.
    backend().clearRequests();
    QVERIFY(host->navigator.requestPop());
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials"), QStringLiteral("GET")), 1);
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments"), QStringLiteral("GET")), 1);
  }
};

// Supplies main() and runs the private slots as tests. The .moc file is included below because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstTeacherLessonPage)
#include "tst_teacher_lesson_page.moc"
