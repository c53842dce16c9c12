/*
 * Drives the admin courses page and its dialogs against an in-memory backend and checks both what
 * the user sees and what is sent or stored. A page test first calls open(), which loads three
 * small courses as a given role, or openDemo(), which signs in to the seeded demo backend. Both
 * wait for the first load and then forget its requests, so later request counts cover only the
 * test's own actions. Saves and loads finish through the event loop, so their results are polled
 * for, while form checks are read straight after the click. The curriculum table tests need no
 * page at all.
 */
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/admin_course_form.h"
#include "app/features/admin/presentation/admin_courses_page.h"
#include "app/features/admin/presentation/curriculum_data.h"
#include "localbackend/demo_admin_teachers.h"
#include "platform/ui/snack_bar.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/in_sight.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// t1 and t2 active teachers, t3 suspended; c3's teacher is t3.
const char* kAdminCoursesPageRows = R"json({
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

// Reads of the courses table fail while it is set, as a dropped connection would make them.
void dropCourseReads(lb::LocalBackend& backend, bool drop) {
  // Clearing puts an empty interceptor in place, so it removes whichever one is set, not only the
  // one from here.
  if (!drop) return backend.setInterceptor({});
  // Only GET on the courses table is cut off. Profiles and subjects still load and writes still
  // pass, so a failure seen by the page comes from the courses read alone.
  backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.path == QLatin1String("/rest/v1/courses") && r.method == QLatin1String("GET")) return lb::Reply::drop();
    return std::nullopt;
  });
}

}  // namespace

// Owns one PageHost per test or data row. The host holds the backend, the client and the page
// shown, so nothing written by one case reaches the next, as long as the case begins with open()
// or openDemo().
class TstAdminCoursesPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null before a host exists or when the host shows some other widget. The tests use the result
  // unchecked, so they call it only after opening.
  AdminCoursesPage* page() const { return host ? qobject_cast<AdminCoursesPage*>(host->page()) : nullptr; }

  // Opens the page on the small rows above. With failFirstLoad the very first read of the courses
  // is dropped, which is how the error view is reached.
  void open(Role role = Role::Admin, bool failFirstLoad = false) {
    try {
      // Building the host can throw, for instance on rows it cannot take; the catch turns that
      // into a test failure with the reason in it.
      host = PageHost::with(role, kAdminCoursesPageRows);
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    // Set before the page is shown, because the page starts its first load by itself; later would
    // be too late to make that load fail.
    dropCourseReads(host->backend, failFirstLoad);
    host->show(new AdminCoursesPage(host->app()));
    // A failed load counts too, otherwise the failFirstLoad case would never get past this wait.
    // Both halves are needed: before the first load starts the page is not loading either.
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    // The reads of the first load are dropped from the log, so that a test can expect exactly 0 or
    // 1 requests.
    host->backend.clearRequests();
  }
  // The demo backend with its seed and procedures, signed in as one of its accounts.
  void openDemo(const QString& email, const QString& password) {
    host = std::make_unique<PageHost>();
    // Emptied first so that the rows are those of the demo seed alone.
    host->backend.db().dropAll();
    host->backend.loadSeed(testing::demoSeed());
    host->useDemoHandlers();  // the demo program's handler set
    // The sign-in is awaited before the page is made, so that its first load already runs as this
    // account.
    testing::await(host->client->auth().signInWithPassword(email, password));
    host->show(new AdminCoursesPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    host->backend.clearRequests();
  }
  // Looks in the backend's own table, not in the page's list, so it tells what was really stored.
  // No match gives a null Json.
  Json courseRow(const QString& id) const {
    for (const Json& c : host->backend.db().rows("courses"))
      if (tx::textOf(c, "id") == id) return c;
    return Json();
  }
  // Opens the form through the page, as a card would, and waits for the dialog. An id that is not
  // in the list leaves the course empty, and the page then opens the form for a new course:
  // newCourseSavesFourteenKeys passes "none" for that. Null when no such dialog appears.
  AdminCourseForm* openForm(const QString& courseId) {
    Held<AdminCourseRow> course;
    for (qsizetype i = 0; i < page()->courses().size(); ++i)
      if (page()->courses().at(i).id() == courseId) course = page()->courses().held(i);
    page()->openCourseForm(course);
    return qobject_cast<AdminCourseForm*>(waitForDialog("courseFormDialog"));
  }
  // Finds the message by the naming rule field + "Error", so "coursePrice" has its label
  // "coursePriceError". A missing label and a hidden one both give an empty text. isHidden() looks
  // at the label's own flag, so a label scrolled out of sight still counts as shown.
  static QString errorOf(QDialog* form, const QString& field) {
    auto* label = form->findChild<QLabel*>(field + "Error");
    return label && !label->isHidden() ? label->text() : QString();
  }
  // The body of the latest write with this method, or a null Json while none has been sent. The
  // tests poll for the null to go away, as the write leaves some time after the click.
  static Json savedPayload(lb::LocalBackend& backend, const QString& method) {
    const auto writes = backend.requestsTo("/rest/v1/courses", method);
    return writes.isEmpty() ? Json() : writes.last().json();
  }

 private slots:
  // Runs after each test and each data row. The curriculum tests never make a host, hence the
  // check. The page is closed only once idle, so no load is still running on a page that is going
  // away.
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminCoursesPage>(host));
  }

  // Grades 11 and 12 list their subjects by track. Without a track, or with one that is not known,
  // the answer is an empty list and not a guess: grade_12 with "literary" gives 9, with "" or
  // "arts" 0. An unknown grade is empty as well.
  void curriculumTables_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("count");
    QTest::addRow("grade_1") << "grade_1"
                             << "" << 5;
    QTest::addRow("grade_4") << "grade_4"
                             << "" << 6;
    QTest::addRow("grade_10") << "grade_10"
                              << "" << 10;
    QTest::addRow("grade_11 literary") << "grade_11"
                                       << "literary" << 8;
    QTest::addRow("grade_12 literary") << "grade_12"
                                       << "literary" << 9;
    QTest::addRow("grade_12 without track") << "grade_12"
                                            << "" << 0;
    QTest::addRow("grade_12 unknown track") << "grade_12"
                                            << "arts" << 0;
    QTest::addRow("unknown grade") << "grade_13"
                                   << "" << 0;
  }
  void curriculumTables() {
    QFETCH(QString, grade);
    QFETCH(QString, track);
    QFETCH(int, count);
    QCOMPARE(curriculum::subjects(grade, track).size(), count);
  }

  // The stage follows from the number in the code, 7 giving primary_upper and 12 secondary. A code
  // without a number falls back to primary_lower and does not fail.
  void stageOfGrade_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("stage");
    QTest::addRow("grade_7") << "grade_7"
                             << "primary_upper";
    QTest::addRow("grade_4") << "grade_4"
                             << "primary_lower";
    QTest::addRow("grade_12") << "grade_12"
                              << "secondary";
    QTest::addRow("not a number") << "grade_x"
                                  << "primary_lower";
  }
  void stageOfGrade() {
    QFETCH(QString, grade);
    QFETCH(QString, stage);
    QCOMPARE(curriculum::stageOfGrade(grade), stage);
  }

  void listCountersAndCards() {
    open();
    // c1 is published; c2 has null and c3 false, and both count as hidden, so 1 + 2 makes the
    // total of 3.
    QCOMPARE(textIn(page(), "coursesTotal"), QString("3"));
    QCOMPARE(textIn(page(), "coursesPublished"), QString("1"));
    QCOMPARE(textIn(page(), "coursesHidden"), QString("2"));
    // t2 is stored as "Teacher" and "ACTIVE", so getting 2 here shows that role and status are
    // compared without regard to case. t3 is suspended and left out.
    QCOMPARE(page()->teachers().size(), 2);
    QCOMPARE(page()->teacherName(QStringLiteral("t3")), QString("معلم غير متاح"));
    QCOMPARE(page()->subjectName(QString()), QString("غير محددة"));
    const auto cards = page()->findChildren<QWidget*>("courseCard");
    QWidget* first = nullptr;
    // The card is picked by its courseId property, so the test does not depend on the order in
    // which findChildren gives the cards.
    for (QWidget* c : cards)
      if (c->property("courseId").toString().startsWith("c1")) first = c;
    QVERIFY(first);
    // The first 8 characters, kept left to right.
    QCOMPARE(textIn(first, "courseIdChip"), QChar(0x2066) + QString("c1-0000-") + QChar(0x2069));
    QCOMPARE(textIn(first, "courseDurationChip"), QString("90 يوم"));
    QCOMPARE(textIn(first, "courseSubject"), QString("المادة: الرياضيات • الصف الثاني عشر (التوجيهي)"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_courses_page")));
    // Search by the teacher's shown name, case and blanks aside; the counters stay.
    page()->searchField()->setText("  معلم غير متاح ");
    page()->searchField()->flush();
    // Only c3 matches, whose teacher t3 is shown by that text. The blanks around the typed words
    // must not matter.
    QTRY_COMPARE(page()->filteredCourses().size(), 1);
    QCOMPARE(textIn(page(), "coursesTotal"), QString("3"));
    page()->searchField()->setText("");
    page()->searchField()->flush();
    // The search is emptied before this, so the two courses left, c2 and c3, are the filter's
    // doing alone.
    page()->setFilter("hidden");
    QCOMPARE(page()->filteredCourses().size(), 2);
  }

  // A course with only the grade label: stage and grade preselected, the track asked for.
  void gradeLabelPreselectsAndTrackIsRequired() {
    // c1 has no grade_code, only the label "الثاني عشر (التوجيهي)", so grade_12 and the secondary
    // stage must be worked out from the label. The label says nothing of the track, and the form
    // may not make one up.
    open();
    AdminCourseForm* form = openForm("c1-0000-0000-0000-000000000000000001");
    QVERIFY(form);
    QCOMPARE(form->stage(), QString("secondary"));
    QCOMPARE(form->gradeCode(), QString("grade_12"));
    // isVisibleTo(form) asks whether the box would show whenever the form does, so it does not
    // depend on the form being on screen.
    QVERIFY(form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    // The choice carries its source: "db:" goes before the id of a row in subjects, "curr:" before
    // a subject name from the curriculum tables.
    QCOMPARE(form->subjectChoice(), QString("db:s1"));
    QVERIFY(saveDialogScreenshot(host->page(), form, QStringLiteral("admin_course_form")));
    form->saveButton()->click();
    QCOMPARE(errorOf(form, "courseTrack"), QString("اختر الفرع الدراسي"));
    // The check stops the save before anything is sent, so no waiting is needed to count zero
    // writes.
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "PATCH").size(), 0);
    form->reject();
  }

  // Each row has one bad field. The price rows leave the duration empty and the duration rows use
  // the valid price 10, so the message can only come from the field named in the row.
  void priceAndDurationChecks_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addRow("negative price") << "-1"
                                    << ""
                                    << "coursePrice"
                                    << "أدخل سعرًا صحيحًا";
    // A blank price is refused and not taken as 0, although a new course starts with 0.
    QTest::addRow("empty price") << " "
                                 << ""
                                 << "coursePrice"
                                 << "أدخل سعرًا صحيحًا";
    // Qt reads "inf" as a valid double, so a check for a negative number alone would let it
    // through.
    QTest::addRow("price not finite") << "inf"
                                      << ""
                                      << "coursePrice"
                                      << "أدخل سعرًا صحيحًا";
    QTest::addRow("fractional days") << "10"
                                     << "1.5"
                                     << "courseDuration"
                                     << "أدخل عدد أيام صحيحًا";
    QTest::addRow("zero days") << "10"
                               << "0"
                               << "courseDuration"
                               << "أدخل عدد أيام صحيحًا";
  }
  void priceAndDurationChecks() {
    QFETCH(QString, price);
    QFETCH(QString, duration);
    QFETCH(QString, field);
    QFETCH(QString, message);
    open();
    // c2 fits because its grade, grade_10, has no track to ask for and failedSaveKeepsTheForm
    // saves this same course; nothing but the price or the duration can stop the save.
    AdminCourseForm* form = openForm("c2");
    QVERIFY(form);
    form->findChild<QLineEdit*>("coursePrice")->setText(price);
    form->findChild<QLineEdit*>("courseDuration")->setText(duration);
    form->saveButton()->click();
    QCOMPARE(errorOf(form, field), message);
    // The form scrolls to the message, low as it is, and the field it speaks of takes the focus.
    QTRY_VERIFY(!form->findChild<QLabel*>(field + "Error")->visibleRegion().isEmpty());
    // A region that is not empty may still be a sliver of the label; this asks for all of it.
    QTRY_VERIFY(wholeInView(form->findChild<QLabel*>(field + "Error")));
    // focusWidget() of the form holds even when the window is not the active one, so the check
    // does not depend on the window system.
    QCOMPARE(form->focusWidget(), form->findChild<QLineEdit*>(field));
    QVERIFY(wholeInView(form->findChild<QLineEdit*>(field)));
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "PATCH").size(), 0);
    form->reject();
  }

  // grade_11 then grade_10: the track goes and is saved as null; exactly 14 keys.
  void newCourseSavesFourteenKeys() {
    open();
    AdminCourseForm* form = openForm("none");
    QVERIFY(form);
    // The grades depend on the stage, so their box stays disabled until a stage is chosen. That is
    // why chooseStage comes before chooseGrade below.
    QVERIFY(!form->findChild<QComboBox*>("courseGrade")->isEnabled());
    QCOMPARE(form->findChild<QLineEdit*>("coursePrice")->text(), QString("0"));
    form->chooseStage("secondary");
    form->chooseGrade("grade_11");
    QVERIFY(form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    // Moving to a grade without tracks must hide the track box and also drop any track from the
    // save; the payload check below covers the second half.
    form->chooseStage("primary_upper");
    form->chooseGrade("grade_10");
    QVERIFY(!form->findChild<QComboBox*>("courseTrack")->isVisibleTo(form));
    // A curriculum subject has no row in subjects, so subject_id stays null. No title is typed
    // either, and the saved title becomes the subject's name.
    form->chooseSubject("curr:التكنولوجيا");
    form->findChild<QLineEdit*>("courseDuration")->setText(" 30 ");
    form->saveButton()->click();
    QTRY_VERIFY(!savedPayload(host->backend, "POST").is_null());
    const Json payload = savedPayload(host->backend, "POST");
    // A key added to or dropped from the payload shows up here, even when its value is null.
    QCOMPARE(int(payload.size()), 14);
    QVERIFY(tx::field(payload, "secondary_track").is_null());
    QVERIFY(tx::field(payload, "subject_id").is_null());
    QCOMPARE(tx::textOf(payload, "title"), QString("التكنولوجيا"));
    QCOMPARE(tx::textOf(payload, "grade"), QString("العاشر الأساسي"));
    // No teacher was picked, so t1 is the form's own first choice.
    QCOMPARE(tx::textOf(payload, "teacher_id"), QString("t1"));
    // The blanks around " 30 " are cut off and the value is sent as a number, not as text.
    QVERIFY(tx::field(payload, "duration_days") == Json(30));
    QTRY_VERIFY(snackTexts().contains("تمت إضافة المقرر بنجاح."));
    // The list grows from 3 to 4 without a load() from the test, so the page brings itself up to
    // date after a save.
    QTRY_COMPARE(page()->courses().size(), 4);
  }

  // The row's curriculum columns choose stage, grade and track, whatever its grade text says (a
  // seeded "الصف الثاني عشر" is no label of the curriculum), so saving it unchanged passes.
  void curriculumColumnsPreselect() {
    open();
    // The course is handed over directly and has no row in the table, which is enough because it
    // is never saved. Its text says twelfth grade while its code says grade_11, so the values
    // below show which of the two wins.
    page()->openCourseForm(Held<AdminCourseRow>(Json::parse(R"({"id": "c9", "title": "الفيزياء", "teacher_id": "t1",
      "grade": "الصف الثاني عشر", "curriculum_stage": "secondary", "grade_code": "grade_11",
      "secondary_track": "scientific"})")));
    auto* form = qobject_cast<AdminCourseForm*>(waitForDialog("courseFormDialog"));
    QVERIFY(form);
    QCOMPARE(form->stage(), QString("secondary"));
    QCOMPARE(form->gradeCode(), QString("grade_11"));
    QCOMPARE(form->track(), QString("scientific"));
    // The boxes are checked beside the form's own values, since a box left on another entry would
    // mislead the user even if the save were right.
    QCOMPARE(form->findChild<QComboBox*>("courseStage")->currentData().toString(), QString("secondary"));
    QCOMPARE(form->findChild<QComboBox*>("courseGrade")->currentData().toString(), QString("grade_11"));
    QCOMPARE(form->findChild<QComboBox*>("courseTrack")->currentData().toString(), QString("scientific"));
    QVERIFY(form->validate());
    form->reject();
  }

  // A course of a teacher who is no longer active keeps that teacher unless another is picked.
  void inactiveTeacherIsKept() {
    open();
    AdminCourseForm* form = openForm("c3");
    QVERIFY(form);
    // c3 has a grade_code and no grade text, and grade_7 alone is enough to find the stage.
    QCOMPARE(form->stage(), QString("primary_upper"));
    auto* teacher = form->findChild<QComboBox*>("courseTeacher");
    // t3 is not among the page's active teachers, so the form needs an entry of its own for it.
    // Without one the box would stand on someone else, and the save would hand the course over
    // unasked.
    QCOMPARE(teacher->currentData().toString(), QString("t3"));
    QCOMPARE(teacher->currentText(), QString("المعلم الحالي (غير نشط)"));
    // Something has to change, because a form saved untouched sends nothing and there would be no
    // payload to look at.
    form->findChild<QPlainTextEdit*>("courseDescription")->setPlainText("وصف جديد");
    form->saveButton()->click();
    QTRY_VERIFY(!savedPayload(host->backend, "PATCH").is_null());
    QCOMPARE(tx::textOf(savedPayload(host->backend, "PATCH"), "teacher_id"), QString("t3"));
    QTRY_VERIFY(snackTexts().contains("تم تحديث المقرر بنجاح."));
  }

  // An assistant whose account is suspended while the form is open saves: the backend changes no
  // row and says no more than that, so the save is told as failed, the form keeps what was typed
  // and the course is as it was.
  void refusedSaveIsToldAsFailed() {
    openDemo("courses@talvorix.demo", "demo-assistant-2026");
    const Held<AdminCourseRow> course = page()->courses().held(0);
    const QString id = course.id();
    page()->openCourseForm(course);
    // A QPointer turns null if the dialog is deleted, so the check after the save can tell a
    // closed form from one still open.
    QPointer<AdminCourseForm> form = qobject_cast<AdminCourseForm*>(waitForDialog("courseFormDialog"));
    QVERIFY(form);
    auto* title = form->findChild<QLineEdit*>("courseTitle");
    QVERIFY(title);
    title->setText(course.titleText() + " (معدّل)");
    const QString me = host->client->auth().currentUserId();
    // Written straight to the table after the form is open, so the page knows nothing of it. The
    // count of 1 proves that the assistant's row was found; with 0 the account would still be
    // active and the save would rightly succeed.
    QVERIFY(host->backend.db().update(
                "admin_assistants", [me](const Json& r) { return tx::textOf(r, "user_id") == me; },
                Json{{"is_active", false}}) == 1);
    form->saveButton()->click();
    QTRY_VERIFY(snackTexts().contains("تعذر حفظ المقرر: " + admintest::kGenericText));
    QVERIFY(!snackTexts().contains("تم تحديث المقرر بنجاح."));
    QVERIFY(form && form->isVisible());
    // The stored title is compared with the one taken before typing, so a write that went through
    // despite the message would be caught.
    QCOMPARE(tx::textOf(courseRow(id), "title"), course.titleText());
    form->reject();
  }

  // A seeded course saved untouched keeps what its card shows: nothing is written, the form stays
  // and says there is nothing to save, so the price 140 stays the number 140 (not 140.0) and the
  // stored "₪" is not swapped for the first of the form's currencies. A price typed anew is still
  // read as a decimal, a whole one written as a whole number.
  void untouchedSaveKeepsPriceAndCurrency_data() {
    // An empty typed or pickCurrency means that field is left alone. The chip is what the card
    // must show in the end, with price and currency parted by one blank.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pickCurrency");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("currency");
    QTest::addRow("untouched") << QString() << QString() << "140 ₪" << "₪";
    QTest::addRow("whole price typed") << "95" << QString() << "95 ₪" << "₪";
    QTest::addRow("decimal price, USD picked") << "12.5" << "USD" << "12.5 USD" << "USD";
  }
  void untouchedSaveKeepsPriceAndCurrency() {
    QFETCH(QString, typed);
    QFETCH(QString, pickCurrency);
    QFETCH(QString, chip);
    QFETCH(QString, currency);
    openDemo("admin@talvorix.demo", "demo-admin-2026");
    const QString id = "20000000-0000-4000-8000-000000004601";
    // Makes sure the seed still holds the price that the rows are built on, so a changed seed
    // fails here and not further down.
    QVERIFY(tx::field(courseRow(id), "price") == Json(140));
    AdminCourseForm* form = openForm(id);
    QVERIFY(form);
    auto* currencyBox = form->findChild<QComboBox*>("courseCurrency");
    // The stored sign must show in the box as it is; a box that fell back to another entry would
    // make the form look changed.
    QCOMPARE(currencyBox->currentText(), QString("₪"));
    if (!typed.isEmpty()) form->findChild<QLineEdit*>("coursePrice")->setText(typed);
    if (!pickCurrency.isEmpty()) currencyBox->setCurrentText(pickCurrency);
    form->saveButton()->click();
    if (typed.isEmpty() && pickCurrency.isEmpty()) {
      QCOMPARE(tx::SnackBar::currentText(form), FormDialog::unchangedText);
      QVERIFY(form->isVisible());
      // A write would leave only through the event loop, so it gets a moment to appear before zero
      // is counted.
      QTest::qWait(20);
      QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "PATCH").size(), 0);
      QVERIFY(!snackTexts().contains("تم تحديث المقرر بنجاح."));
      // Only the unchanged form is still open here; a successful save closes it by itself.
      form->reject();
    } else {
      QTRY_VERIFY(snackTexts().contains("تم تحديث المقرر بنجاح."));
    }
    const Json stored = courseRow(id);
    QCOMPARE(tx::textOf(stored, "currency"), currency);
    // section() takes the part before the blank, so "12.5 USD" gives "12.5". Comparing as text
    // also tells 140 from 140.0.
    QCOMPARE(tx::textOf(stored, "price"), chip.section(' ', 0, 0));
    QTRY_VERIFY(labelWithText(page(), chip, false));
  }

  // The candidates are the other active teachers; with none, the refusal and no dialog.
  void transferCandidates_data() {
    QTest::addColumn<bool>("otherActive");
    QTest::addRow("another active teacher") << true;
    QTest::addRow("own teacher is the only active one") << false;
  }
  void transferCandidates() {
    QFETCH(bool, otherActive);
    open();
    if (!otherActive) {
      // With t2 suspended, t1 is the only active teacher left. The page keeps the teachers of its
      // last load, so it has to load again before it can notice.
      host->backend.db().update(
          "profiles", [](const Json& r) { return tx::textOf(r, "id") == "t2"; }, Json{{"status", "suspended"}});
      page()->load();
      QTRY_VERIFY(page()->loadCount() >= 2 && !page()->isLoading());
      QCOMPARE(page()->teachers().size(), 1);
    }
    // The first course is c1, taught by t1. With t1 left out as the present teacher and t3 as
    // suspended, t2 is the one candidate.
    page()->transferCourse(page()->courses().held(0));
    if (!otherActive) {
      QCOMPARE(snackTexts().last(), QString("لا يوجد معلم آخر نشط لنقل المقرر إليه."));
      // Lets a dialog that was merely queued come up, so that its absence means something.
      QCoreApplication::processEvents();
      QVERIFY(!openDialog("transferCourseDialog"));
      return;
    }
    QDialog* dialog = waitForDialog("transferCourseDialog");
    QVERIFY(dialog);
    // The question names the course it moves and its present teacher.
    const Json course = page()->courses().at(0).json();
    QCOMPARE(textIn(dialog, "transferCourseName"), "المقرر: " + tx::textOf(course, "title"));
    const QMap<QString, QString> names{{"t1", "منى الخطيب"}, {"t2", "يوسف عودة"}, {"t3", "ليلى حسن"}};
    QCOMPARE(textIn(dialog, "transferCurrentTeacher"), "المعلم الحالي: " + names.value(tx::textOf(course, "teacher_id")));
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_courses_transfer_dialog")));
    auto* box = dialog->findChild<QComboBox*>("transferTeacher");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->currentData().toString(), QString("t2"));
    dialog->reject();
    QCoreApplication::processEvents();
    // Opening and rejecting the dialog must not call any transfer procedure.
    QCOMPARE(host->backend.requestsTo("/rest/v1/rpc/").size(), 0);
  }

  void deleteCancelledSendsNothing() {
    open();
    // Course 1 is c2, as the title in the question below confirms. The question must name the
    // course, since the cards all lead to the same dialog.
    page()->deleteCourse(page()->courses().held(1));
    QDialog* dialog = waitForDialog("deleteCourseDialog");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogText"),
             QString("هل تريد حذف \"قواعد اللغة\"؟ قد تمنع العلاقات المرتبطة حذف المقرر إذا كانت له بيانات تابعة."));
    dialog->reject();
    QCoreApplication::processEvents();
    QCOMPARE(host->backend.requestsTo("/rest/v1/courses", "DELETE").size(), 0);
  }

  // A failed first load shows the error view; a failed reload keeps the cards under a banner whose
  // refresh loads again. Both say only the safe message.
  void failedLoads_data() {
    QTest::addColumn<bool>("first");
    QTest::addRow("first load") << true;
    QTest::addRow("reload") << false;
  }
  void failedLoads() {
    QFETCH(bool, first);
    open(Role::Admin, first);
    if (!first) {
      // The first load went well here, so the page already has rows to keep when the next one
      // fails.
      dropCourseReads(host->backend, true);
      page()->load();
      QTRY_VERIFY(page()->loadCount() >= 2 && !page()->isLoading());
    }
    QWidget* banner = host->find<QWidget>("courseErrorBanner");
    if (first) {
      QVERIFY(labelWithText(page(), "تعذر تحميل المقررات"));
      QVERIFY(labelWithText(page(), admintest::kNetworkText));
      QVERIFY(page()->findChildren<QWidget*>("courseCard").isEmpty() || !banner->isVisible());
      QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_courses_page_error")));
    } else {
      QVERIFY(banner->isVisible());
      // The banner speaks of refreshing some of the data, where the error view says that the
      // courses could not be loaded.
      QCOMPARE(textIn(page(), "courseErrorBannerText"), "تعذر تحديث بعض البيانات: " + admintest::kNetworkText);
      QCOMPARE(page()->courses().size(), 3);
      int shown = 0;
      // findChildren also returns hidden cards, so only the visible ones are added up; a page that
      // kept its cards but hid them would give 0.
      for (QWidget* card : page()->findChildren<QWidget*>("courseCard")) shown += card->isVisible();
      QCOMPARE(shown, 3);
      QCOMPARE(textIn(page(), "coursesTotal"), QString("3"));
      QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_courses_page_banner")));
    }
    // Once the backend answers again, the retry clears the failure.
    dropCourseReads(host->backend, false);
    // Read before the tap, because the count must go beyond this value to prove that the button
    // itself started a load.
    const int before = page()->loadCount();
    if (first) {
      QVERIFY(tap(buttonWithText<QPushButton>(page(), "إعادة المحاولة")));
    } else {
      QVERIFY(tap(banner->findChild<QAbstractButton*>()));
    }
    QTRY_VERIFY(page()->loadCount() > before && !page()->isLoading());
    QVERIFY(!banner->isVisible());
    QCOMPARE(page()->courses().size(), 3);
    // After a failed first load there were no cards in view, so their appearance is waited for and
    // not expected at once.
    QTRY_VERIFY(host->find<QWidget>("courseCard") && host->find<QWidget>("courseCard")->isVisible());
  }

  // A refused save keeps the dialog open with everything typed; saving again then goes through.
  void failedSaveKeepsTheForm() {
    open();
    AdminCourseForm* form = openForm("c2");
    QVERIFY(form);
    QPointer<AdminCourseForm> alive(form);
    auto* title = form->findChild<QLineEdit*>("courseTitle");
    QVERIFY(title->isVisibleTo(form));
    title->setText("قواعد اللغة المتقدمة");
    form->findChild<QLineEdit*>("coursePrice")->setText("75.5");
    form->findChild<QPlainTextEdit*>("courseDescription")->setPlainText("الإعراب والبناء");
    form->findChild<QLineEdit*>("courseDuration")->setText("45");
    // Only the PATCH is refused, with the status and code PostgREST gives for a unique violation.
    // The user must see the generic text and never the word "refused" from the reply.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/courses") && r.method == QLatin1String("PATCH"))
        return lb::postgrestError(409, QStringLiteral("23505"), QStringLiteral("refused"));
      return std::nullopt;
    });
    form->saveButton()->click();
    // While the save runs the form cannot be dismissed, so its failure is never told to no one.
    QVERIFY(form->isSaving());
    // Escape reaches QDialog::reject() while close() sends a close event. These are separate ways
    // out of a dialog, and both have to be held back during a save.
    QTest::keyClick(form, Qt::Key_Escape);
    form->close();
    QVERIFY(alive && alive->isVisible());
    QTRY_VERIFY(snackTexts().contains("تعذر حفظ المقرر: " + admintest::kGenericText));
    QCOMPARE(tx::SnackBar::currentBackground(page()), PageKit::red);
    QVERIFY(alive && alive->isVisible());
    // The saving state has to end on failure as well; if it stayed, the form could be neither
    // saved again nor dismissed.
    QVERIFY(!form->isSaving());
    QVERIFY(form->saveButton()->isEnabled());
    QCOMPARE(title->text(), QString("قواعد اللغة المتقدمة"));
    QCOMPARE(form->findChild<QLineEdit*>("coursePrice")->text(), QString("75.5"));
    QCOMPARE(form->findChild<QPlainTextEdit*>("courseDescription")->toPlainText(), QString("الإعراب والبناء"));
    QCOMPARE(form->findChild<QLineEdit*>("courseDuration")->text(), QString("45"));
    QCOMPARE(form->gradeCode(), QString("grade_10"));
    QCOMPARE(tx::textOf(courseRow("c2"), "title"), QString("قواعد اللغة"));

    // Nothing is typed between the two saves, so the values stored next are the ones the form kept
    // through the failure.
    host->backend.setInterceptor({});
    form->saveButton()->click();
    // The dialog may be hidden or already deleted after a good save, and either will do. From here
    // on form must not be used.
    QTRY_VERIFY(!alive || !alive->isVisible());
    QTRY_VERIFY(snackTexts().contains("تم تحديث المقرر بنجاح."));
    QCOMPARE(tx::textOf(courseRow("c2"), "title"), QString("قواعد اللغة المتقدمة"));
    QVERIFY(tx::field(courseRow("c2"), "price") == Json(75.5));
    QTRY_VERIFY(labelWithText(page(), "قواعد اللغة المتقدمة"));
  }

  // The demo backend hands a course over for the administrator and for an assistant who manages
  // courses (or teachers); any other assistant is refused and the course stays where it was.
  void transferThroughTheDemoBackend_data() {
    // The administrator and the assistants go through different procedures, so each row names the
    // one its account must call.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<bool>("allowed");
    QTest::addRow("administrator") << "admin@talvorix.demo"
                                   << "demo-admin-2026"
                                   << "admin_transfer_course" << true;
    QTest::addRow("assistant managing courses only") << "courses@talvorix.demo"
                                                     << "demo-assistant-2026"
                                                     << "admin_assistant_transfer_course" << true;
    QTest::addRow("assistant managing teachers and courses") << "assistant@talvorix.demo"
                                                             << "demo-assistant-2026"
                                                             << "admin_assistant_transfer_course" << true;
    QTest::addRow("assistant managing neither") << "rana.assistant@talvorix.demo"
                                                << "demo-assistant-2026"
                                                << "admin_assistant_transfer_course" << false;
  }
  void transferThroughTheDemoBackend() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, procedure);
    QFETCH(bool, allowed);
    openDemo(email, password);
    // Several teachers and subjects, published and hidden courses, and one course whose teacher
    // is suspended.
    QSet<QString> teachers, subjects;
    // Checks that the seed is varied enough for this page, before the transfer itself begins.
    for (const auto& c : page()->courses()) {
      teachers << c.teacherId();
      subjects << c.subjectId();
    }
    QVERIFY(teachers.size() >= 4 && subjects.size() >= 4);
    QVERIFY(textIn(page(), "coursesPublished") != "0" && textIn(page(), "coursesHidden") != "0");
    QVERIFY(labelWithText(page(), "المعلم: معلم غير متاح"));
    // Static, so it outlives the test object's data rows and the picture is taken once, not once
    // per account.
    static bool shot = false;
    if (!shot) {
      shot = true;
      QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_courses_demo")));
    }
    const QString courseId = "20000000-0000-4000-8000-000000004901";
    const QString from = tx::textOf(courseRow(courseId), "teacher_id");
    // Kept optional, unlike in openForm(): a course missing from the seed must fail here and not
    // be passed on as an empty one.
    std::optional<Held<AdminCourseRow>> course;
    for (qsizetype i = 0; i < page()->courses().size(); ++i)
      if (page()->courses().at(i).id() == courseId) course = page()->courses().held(i);
    QVERIFY(course.has_value());
    page()->transferCourse(*course);
    QDialog* dialog = waitForDialog("transferCourseDialog");
    QVERIFY(dialog);
    auto* box = dialog->findChild<QComboBox*>("transferTeacher");
    QVERIFY(box->count() >= 2);
    // The present teacher must not be on offer, since a transfer to the same teacher would look
    // like a success without moving anything.
    QVERIFY(box->findData(from) < 0);
    // Read before the click, because the dialog may be gone once the transfer is done.
    const QString to = box->currentData().toString();
    qobject_cast<FormDialog*>(dialog)->saveButton()->click();
    const QString said = allowed ? QString("تم نقل المقرر بنجاح.")
                                 : QString("تعذر نقل المقرر: رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.");
    QTRY_VERIFY(snackTexts().contains(said));
    // One call is expected for the refused account too: the dialog opens for it as well, and the
    // refusal is the backend's answer.
    QCOMPARE(host->backend.requestsTo("/rest/v1/rpc/" + procedure, "POST").size(), 1);
    QCOMPARE(tx::textOf(courseRow(courseId), "teacher_id"), allowed ? to : from);
  }

  void toggleAsksNothing() {
    open();
    // Course 1 is c2, whose is_published is null. Null counts as hidden, so toggling it publishes
    // and sends true. No dialog is answered in between, so the write has to leave without a
    // question.
    page()->togglePublication(page()->courses().held(1));
    QTRY_VERIFY(snackTexts().contains("تم نشر المقرر."));
    const auto writes = host->backend.requestsTo("/rest/v1/courses", "PATCH");
    QCOMPARE(writes.size(), 1);
    QVERIFY(tx::field(writes[0].json(), "is_published") == Json(true));
  }
};

// QTEST_MAIN sets up the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and has no header of its own.
QTEST_MAIN(TstAdminCoursesPage)
#include "tst_admin_courses_page.moc"
