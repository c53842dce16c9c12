#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/admin_course_form.h"
#include "app/features/admin/presentation/admin_courses_page.h"
#include "app/features/admin/presentation/curriculum_data.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// t1 and t2 active teachers, t3 suspended; c3's teacher is t3.
const char* kRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "role": "teacher", "status": "active"},
    {"id": "t2", "full_name": "يوسف عودة", "role": "Teacher", "status": "ACTIVE"},
    {"id": "t3", "full_name": "ليلى حسن", "role": "teacher", "status": "suspended"}
  ],
  "teachers": [{"id": "t1"}, {"id": "t2"}, {"id": "t3"}],
  "subjects": [
    {"id": "s1", "name": "الرياضيات", "is_active": true},
    {"id": "s2", "name": "الكيمياء", "is_active": false}
  ],
  "courses": [
    {"id": "c1-0000-0000-0000-000000000000000001", "title": "التفاضل", "teacher_id": "t1", "subject_id": "s1",
     "grade": "الثاني عشر (التوجيهي)", "price": 120, "currency": "ILS", "duration_days": 90, "is_published": true,
     "created_at": "2026-03-03T10:00:00Z"},
    {"id": "c2", "title": "قواعد اللغة", "teacher_id": "t2", "grade": "العاشر الأساسي", "is_published": null,
     "created_at": "2026-03-02T10:00:00Z"},
    {"id": "c3", "title": "الكيمياء العضوية", "teacher_id": "t3", "grade_code": "grade_7", "price": 50,
     "currency": "JOD", "is_published": false, "created_at": "2026-03-01T10:00:00Z"}
  ]
})json";

}  // namespace

class TstAdminCoursesPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  AdminCoursesPage* page() const { return host ? qobject_cast<AdminCoursesPage*>(host->page()) : nullptr; }

  void open(Role role = Role::Admin) {
    try {
      host = PageHost::with(role, kRows);
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    host->show(new AdminCoursesPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    host->backend.clearRequests();
  }
  AdminCourseForm* openForm(const QString& courseId) {
    Json course;
    for (const Json& c : page()->courses())
      if (tx::textOf(c, "id") == courseId) course = c;
    page()->openCourseForm(course);
    return qobject_cast<AdminCourseForm*>(waitForDialog("courseFormDialog"));
  }
  static QString errorOf(QDialog* form, const QString& field) {
    auto* label = form->findChild<QLabel*>(field + "Error");
    return label && !label->isHidden() ? label->text() : QString();
  }
  static Json savedPayload(lb::LocalBackend& backend, const QString& method) {
    const auto writes = backend.requestsTo("/rest/v1/courses", method);
    return writes.isEmpty() ? Json() : writes.last().json();
  }

 private slots:
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminCoursesPage>(host));
  }

  void curriculumTables_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("count");
    QTest::addRow("grade_1") << "grade_1" << "" << 5;
    QTest::addRow("grade_4") << "grade_4" << "" << 6;
    QTest::addRow("grade_10") << "grade_10" << "" << 10;
    QTest::addRow("grade_11 literary") << "grade_11" << "literary" << 8;
    QTest::addRow("grade_12 literary") << "grade_12" << "literary" << 9;
    QTest::addRow("grade_12 without track") << "grade_12" << "" << 0;
    QTest::addRow("grade_12 unknown track") << "grade_12" << "arts" << 0;
    QTest::addRow("unknown grade") << "grade_13" << "" << 0;
  }
  void curriculumTables() {
    QFETCH(QString, grade);
    QFETCH(QString, track);
    QFETCH(int, count);
    QCOMPARE(curriculum::subjects(grade, track).size(), count);
  }

  void stageOfGrade_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("stage");
    QTest::addRow("grade_7") << "grade_7" << "primary_upper";
    QTest::addRow("grade_4") << "grade_4" << "primary_lower";
    QTest::addRow("grade_12") << "grade_12" << "secondary";
    QTest::addRow("not a number") << "grade_x" << "primary_lower";
  }
  void stageOfGrade() {
    QFETCH(QString, grade);
    QFETCH(QString, stage);
    QCOMPARE(curriculum::stageOfGrade(grade), stage);
  }

  void listCountersAndCards() {
    open();
    QCOMPARE(textIn(page(), "coursesTotal"), QString("3"));
    QCOMPARE(textIn(page(), "coursesPublished"), QString("1"));
    QCOMPARE(textIn(page(), "coursesHidden"), QString("2"));
    QCOMPARE(page()->teachers().size(), 2);
    QCOMPARE(page()->teacherName(Json("t3")), QString("معلم غير متاح"));
    QCOMPARE(page()->subjectName(Json()), QString("غير محددة"));
    const auto cards = page()->findChildren<QWidget*>("courseCard");
    QWidget* first = nullptr;
    for (QWidget* c : cards)
      if (c->property("courseId").toString().startsWith("c1")) first = c;
    QVERIFY(first);
    QCOMPARE(textIn(first, "courseIdChip"), QString("c1-0000-"));
    QCOMPARE(textIn(first, "courseDurationChip"), QString("90 يوم"));
    QCOMPARE(textIn(first, "courseSubject"), QString("المادة: الرياضيات • الصف الثاني عشر (التوجيهي)"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_courses_page")));
    // Search by the teacher's shown name, case and blanks aside; the counters stay.
    page()->searchField()->setText("  معلم غير متاح ");
    page()->searchField()->flush();
    QTRY_COMPARE(page()->filteredCourses().size(), 1);
    QCOMPARE(textIn(page(), "coursesTotal"), QString("3"));
    page()->searchField()->setText("");
    page()->searchField()->flush();
    page()->setFilter("hidden");
    QCOMPARE(page()->filteredCourses().size(), 2);
  }

  // A course with only the grade label: stage and grade preselected, the track asked for.
  void gradeLabelPreselectsAndTrackIsRequired() {
    open();
    AdminCourseForm* form = openForm("c1-0000-0000-0000-000000000000000001");
    QVERIFY(form);
    QCOMPARE(form->stage(), QString("secondary"));
    QCOMPARE(form->gradeCode(), QString("grade_12"));
    QVERIFY(form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    QCOMPARE(form->subjectChoice(), QString("db:s1"));
    QVERIFY(saveDialogScreenshot(host->page(), form, QStringLiteral("admin_course_form")));
    form->saveButton()->click();
    QCOMPARE(errorOf(form, "courseTrack"), QString("اختر الفرع الدراسي"));
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "PATCH").size(), 0);
    form->reject();
  }

  void priceAndDurationChecks_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addRow("negative price") << "-1" << "" << "coursePrice" << "أدخل سعرًا صحيحًا";
    QTest::addRow("empty price") << " " << "" << "coursePrice" << "أدخل سعرًا صحيحًا";
    QTest::addRow("fractional days") << "10" << "1.5" << "courseDuration" << "أدخل عدد أيام صحيحًا";
    QTest::addRow("zero days") << "10" << "0" << "courseDuration" << "أدخل عدد أيام صحيحًا";
  }
  void priceAndDurationChecks() {
    QFETCH(QString, price);
    QFETCH(QString, duration);
    QFETCH(QString, field);
    QFETCH(QString, message);
    open();
    AdminCourseForm* form = openForm("c2");
    QVERIFY(form);
    form->findChild<QLineEdit*>("coursePrice")->setText(price);
    form->findChild<QLineEdit*>("courseDuration")->setText(duration);
    form->saveButton()->click();
    QCOMPARE(errorOf(form, field), message);
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "PATCH").size(), 0);
    form->reject();
  }

  // grade_11 then grade_10: the track goes and is saved as null; exactly 14 keys.
  void newCourseSavesFourteenKeys() {
    open();
    AdminCourseForm* form = openForm("none");
    QVERIFY(form);
    QVERIFY(!form->findChild<QComboBox*>("courseGrade")->isEnabled());
    QCOMPARE(form->findChild<QLineEdit*>("coursePrice")->text(), QString("0"));
    form->chooseStage("secondary");
    form->chooseGrade("grade_11");
    QVERIFY(form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    form->chooseStage("primary_upper");
    form->chooseGrade("grade_10");
    QVERIFY(!form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    form->chooseSubject("curr:التكنولوجيا");
    form->findChild<QLineEdit*>("courseDuration")->setText(" 30 ");
    form->saveButton()->click();
    QTRY_VERIFY(!savedPayload(host->backend, "POST").is_null());
    const Json payload = savedPayload(host->backend, "POST");
    QCOMPARE(int(payload.size()), 14);
    QVERIFY(tx::field(payload, "secondary_track").is_null());
    QVERIFY(tx::field(payload, "subject_id").is_null());
    QCOMPARE(tx::textOf(payload, "title"), QString("التكنولوجيا"));
    QCOMPARE(tx::textOf(payload, "grade"), QString("العاشر الأساسي"));
    QCOMPARE(tx::textOf(payload, "teacher_id"), QString("t1"));
    QVERIFY(tx::field(payload, "duration_days") == Json(30));
    QTRY_VERIFY(snackTexts().contains("تمت إضافة المقرر بنجاح."));
    QTRY_COMPARE(page()->courses().size(), 4);
  }

  // A course of a teacher who is no longer active keeps that teacher unless another is picked.
  void inactiveTeacherIsKept() {
    open();
    AdminCourseForm* form = openForm("c3");
    QVERIFY(form);
    QCOMPARE(form->stage(), QString("primary_upper"));
    auto* teacher = form->findChild<QComboBox*>("courseTeacher");
    QCOMPARE(teacher->currentData().toString(), QString("t3"));
    QCOMPARE(teacher->currentText(), QString("المعلم الحالي (غير نشط)"));
    form->saveButton()->click();
    QTRY_VERIFY(!savedPayload(host->backend, "PATCH").is_null());
    QCOMPARE(tx::textOf(savedPayload(host->backend, "PATCH"), "teacher_id"), QString("t3"));
    QTRY_VERIFY(snackTexts().contains("تم تحديث المقرر بنجاح."));
  }

  void transferWithOnlyOwnTeacherIsRefused() {
    open();
    page()->transferCourse(page()->courses()[0]);
    QVERIFY(!snackTexts().contains("لا يوجد معلم آخر نشط لنقل المقرر إليه."));
    QDialog* dialog = waitForDialog("transferCourseDialog");
    QVERIFY(dialog);
    dialog->reject();
  }

  void deleteCancelledSendsNothing() {
    open();
    page()->deleteCourse(page()->courses()[1]);
    QDialog* dialog = waitForDialog("deleteCourseDialog");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogText"),
             QString("هل تريد حذف \"قواعد اللغة\"؟ قد تمنع العلاقات المرتبطة حذف المقرر إذا كانت له بيانات تابعة."));
    dialog->reject();
    QCoreApplication::processEvents();
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "DELETE").size(), 0);
  }

  void toggleAsksNothing() {
    open();
    page()->togglePublication(page()->courses()[1]);
    QTRY_VERIFY(snackTexts().contains("تم نشر المقرر."));
    const auto writes = host->backend.requestsTo("/rest/v1/courses", "PATCH");
    QCOMPARE(writes.size(), 1);
    QVERIFY(tx::field(writes[0].json(), "is_published") == Json(true));
  }
};

QTEST_MAIN(TstAdminCoursesPage)
#include "tst_admin_courses_page.moc"
