// The teacher's sections page against the local backend: its reads, the section cards and their
// dialog, assigning students and ending an assignment, the weekly slots with the notices their
// students get, and the week calendar's grid and day agenda.

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/features/sections/presentation/section_rules.h"
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/features/sections/presentation/week_calendar.h"
#include "platform/async/async.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/in_sight.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QScrollBar>
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Tuesday 15 December 2026, mid-morning in the tests' time zone.
const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

// The teacher's two courses (and another teacher's), a section of each (the Physics one newer and
// switched off), three active enrollments in Algebra (one assigned) and one cancelled, and the
// Algebra section's slots.
const char* kSectionRows = R"({
  "profiles": [
    {"id": "st1", "full_name": "سارة أحمد", "role": "student", "status": "active"},
    {"id": "st2", "full_name": null, "role": "student", "status": "active"},
    {"id": "st3", "full_name": "ليلى", "role": "student", "status": "active"}],
  "students": [
    {"id": "st1", "student_number": "101", "grade": "10"},
    {"id": "st2", "student_number": "102", "grade": null},
    {"id": "st3", "student_number": "103", "grade": "11"}],
  "courses": [
    {"id": "c1", "title": "Algebra", "grade": "10", "teacher_id": "t-me"},
    {"id": "c2", "title": "Physics", "grade": null, "teacher_id": "t-me"},
    {"id": "c9", "title": "Other", "teacher_id": "t-other"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "st1", "status": "active", "created_at": "2026-09-01T10:00:00Z"},
    {"id": "e2", "course_id": "c1", "student_id": "st2", "status": "active", "created_at": "2026-09-02T10:00:00Z"},
    {"id": "e3", "course_id": "c1", "student_id": "st3", "status": "active", "created_at": "2026-09-03T10:00:00Z"},
    {"id": "e4", "course_id": "c1", "student_id": "st3", "status": "cancelled"}],
  "course_sections": [
    {"id": "s1", "course_id": "c1", "name": "الشعبة أ", "capacity": 20, "notes": " صباحية ", "is_active": true,
     "created_at": "2026-09-01T00:00:00Z"},
    {"id": "s2", "course_id": "c2", "name": "الشعبة ب", "capacity": null, "is_active": false,
     "created_at": "2026-10-01T00:00:00Z"},
    {"id": "s9", "course_id": "c9", "name": "Other", "is_active": true}],
  "section_enrollments": [
    {"id": "a1", "enrollment_id": "e1", "section_id": "s1", "ended_at": null},
    {"id": "a0", "enrollment_id": "e2", "section_id": "s1", "ended_at": "2026-10-01T00:00:00Z"}],
  "section_schedule": [
    {"id": "r1", "section_id": "s1", "weekday": 2, "starts_at": "10:00:00", "ends_at": "11:30:00",
     "effective_from": "2026-09-01", "effective_until": null, "location": "القاعة 3", "notes": null, "is_active": true},
    {"id": "r2", "section_id": "s1", "weekday": 0, "starts_at": "08:30:00", "ends_at": "09:15:00",
     "effective_from": "2026-09-01", "effective_until": null, "location": null, "notes": "مراجعة", "is_active": false},
    {"id": "r3", "section_id": "s2", "weekday": 2, "starts_at": "12:00:00", "ends_at": "13:00:00",
     "effective_from": "2026-09-01", "is_active": true}]
})";

// Reduces each data request to its method and table, so "/rest/v1/courses" read with GET becomes
// "GET courses". The sequence is kept, which lets a test check both which tables were read and in
// what order; filters are left out and are compared separately through queryText.
QStringList tablesRead(const lb::LocalBackend& backend) {
  QStringList out;
  for (const auto& r : dataRequests(backend))
    out << r.method + QLatin1Char(' ') + r.path.mid(QStringLiteral("/rest/v1/").size());
  return out;
}

}  // namespace

// Every test follows the same path: init() gives it a new backend signed in as the teacher "t-me",
// open() stores rows and waits for the first load, and the test then acts on the page and checks
// three sides of it: the requests sent, the rows left in the backend and the text shown. Policies
// and interceptors are set on the backend before the action they should affect.
class TstTeacherSectionsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Held at kNow for the whole run, so "today", the default start date of a slot and the written
  // timestamps are fixed values that the tests can spell out.
  tx::ManualClock clock{kNow};
  // Set by open() and used by the helpers below, so none of them may be called before open() has
  // succeeded.
  TeacherSectionsPage* page = nullptr;

  // Rows go in before the page is built, because showing it starts the first load. Rows add up
  // over several addRows calls: a test that has stored its own can pass "{}" here. A false result
  // means the page was not shown or did not finish loading in time.
  bool open(const char* rows = kSectionRows) {
    host->addRows(rows);
    page = new TeacherSectionsPage(host->app());
    if (!host->showPage(page, true)) return false;
    // A load that failed counts as well, which is why the tests with a refused read can still open
    // the page this way. Both conditions are needed: the count shows that a load took place, the
    // flag that none is running now.
    return QTest::qWaitFor([&] { return page->loadCount() >= 1 && !page->isLoading(); });
  }
  // The caller must take loadCount() before the action that leads to the reload. Taken afterwards,
  // a quick reload could already be included and the wait would run out. Waiting for isSaving()
  // too means the next step of a test starts from an idle page.
  bool reloaded(int before) {
    return QTest::qWaitFor([&] { return page->loadCount() > before && !page->isLoading() && !page->isSaving(); });
  }
  // Looks the card up by its section's id at the moment of the call. Tests ask again after each
  // reload rather than hold on to a pointer across it.
  QWidget* card(const QString& id) const { return page->sectionCards()->cardOf(id); }
  // Goes through the lines of one section's card and matches the "slotId" property. The section
  // must have a card on the page, as the card is used without a check; an unknown slot gives null,
  // which trigger() turns into a plain false.
  QWidget* slotLine(const QString& sectionId, const QString& slotId) const {
    for (QWidget* line : card(sectionId)->findChildren<QWidget*>(QStringLiteral("slotLine")))
      if (line->property("slotId").toString() == slotId) return line;
    return nullptr;
  }
  // Runs a menu entry without opening the menu, so no popup has to be handled. A missing root,
  // button, menu or action gives false, so the caller's QVERIFY fails at that step instead of
  // crashing. The action is looked up among the menu's own children by object name.
  static bool trigger(QWidget* root, const QString& button, const QString& action) {
    auto* tool = root ? root->findChild<QToolButton*>(button) : nullptr;
    QAction* found = tool && tool->menu() ? tool->menu()->findChild<QAction*>(action) : nullptr;
    if (!found) return false;
    found->trigger();
    return true;
  }
  // Counts requests that reached the backend, whatever became of them: an update or insert turned
  // down by a policy is included. Zero therefore proves that the page did not even try.
  int countOf(const QString& table, const QString& method) const {
    return requestCount(host->backend, "/rest/v1/" + table, method);
  }

 private slots:
  // Installed once for all tests, before any page is built, since the page reads the current day
  // while it loads and shows the week.
  void initTestCase() { tx::Clock::install(&clock); }
  // The installed pointer refers to a member of this object, so it is taken back before the object
  // is destroyed.
  void cleanupTestCase() { tx::Clock::install(nullptr); }
  // Qt Test calls this before each test and before each row of a data-driven one. The new host
  // keeps rows, policies and interceptors of one case out of the next. The snack bar history is
  // shared by the whole process, so it has to be cleared by hand, or lastSnack() could return a
  // message from an earlier test.
  void init() {
    tx::SnackBar::clearHistory();
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
  }
  void cleanup() { QVERIFY(closeWhenIdle<TeacherSectionsPage>(host)); }

  // The seven reads one after another, with their filters and orders; the cards in the order of
  // the sections (newest first) with what each shows.
  void loadsAndShowsTheSections() {
    QVERIFY(open());
    // The order matters because later reads are filtered by the ids found in earlier ones: courses
    // give the sections and enrollments, enrollments give the students, and sections give the
    // assignments and slots.
    QCOMPARE(tablesRead(host->backend),
             (QStringList{"GET courses", "GET course_sections", "GET enrollments", "GET students",
                          "GET section_enrollments", "GET section_schedule"}));
    const auto reads = dataRequests(host->backend);
    // Filtering on the teacher's id keeps course c9 out, and with it section s9. Descending titles
    // put Physics (c2) before Algebra (c1), and that order reappears in the id lists of the next
    // two queries.
    QCOMPARE(
        queryText(reads[0]),
        QStringLiteral("select=id,title,grade,subject_id,teacher_id&teacher_id=eq.t-me&order=title.desc.nullslast"));
    QCOMPARE(queryText(reads[1]), QStringLiteral("select=*&course_id=in.(c2,c1)&order=created_at.desc.nullslast"));
    // The status filter drops the cancelled enrollment e4 before it reaches the page. What remains
    // arrives newest first as e3, e2, e1, hence st3, st2, st1 in the students' query after it.
    QCOMPARE(queryText(reads[2]),
             QStringLiteral("select=id,course_id,student_id,status,start_date,end_date,fee,paid&course_id=in.(c2,c1)"
                            "&status=eq.active&order=created_at.desc.nullslast"));
    QCOMPARE(queryText(reads[3]),
             QStringLiteral(
                 "select=id,student_number,grade,school_name,profile:profiles(id,full_name)&id=in.(st3,st2,st1)"));
    // Asking for rows with a null ended_at leaves only current assignments: a1 is returned, while
    // a0, ended in October, is not.
    QCOMPARE(queryText(reads[4]), QStringLiteral("select=*&section_id=in.(s2,s1)&ended_at=is.null"));
    QCOMPARE(queryText(reads[5]),
             QStringLiteral("select=*&section_id=in.(s2,s1)&order=weekday.desc.nullslast,starts_at.desc.nullslast"));

    // s2 was created in October and s1 in September, so the newest section comes first even though
    // it is switched off.
    QCOMPARE(page->sectionCards()->keys(), (QStringList{"s2", "s1"}));
    QWidget* algebra = card("s1");
    QCOMPARE(textIn(algebra, "sectionName"), QStringLiteral("الشعبة أ"));
    QCOMPARE(textIn(algebra, "sectionCourse"), QStringLiteral("Algebra - 10"));
    QCOMPARE(textIn(algebra, "sectionStateChip"), QStringLiteral("نشطة"));
    // One current assignment (a1) against a capacity of 20. Physics below has no capacity, so its
    // chip shows the number alone.
    QCOMPARE(textIn(algebra, "sectionStudentsChip"), QStringLiteral("الطلاب: 1 / 20"));
    // Only active slots are counted. The card lists both r1 and r2, but r2 is switched off, so the
    // chip says 1.
    QCOMPARE(textIn(algebra, "sectionSlotsChip"), QStringLiteral("المواعيد: 1"));
    // Stored with a space on either side and shown trimmed.
    QCOMPARE(textIn(algebra, "sectionNotes"), QStringLiteral("صباحية"));
    // The label joins name, student number and grade, taken from the students' read and not from
    // the assignment row itself.
    QCOMPARE(labelTexts(algebra, "assignmentStudent"), QStringList{"سارة أحمد • رقم 101 • الصف 10"});
    QCOMPARE(labelTexts(algebra, "assignmentEnrollment"), QStringList{"رقم التسجيل: e1"});
    // Slots from Saturday back to Sunday; the inactive one says so.
    QCOMPARE(labelTexts(algebra, "slotTitle"), (QStringList{"الثلاثاء • 10:00 - 11:30", "الأحد • 08:30 - 09:15"}));
    // The note stands in for the location when there is none: r2 has only a note, r1 only a
    // location.
    QCOMPARE(labelTexts(algebra, "slotSubtitle"),
             (QStringList{"2026-09-01 • القاعة 3", "2026-09-01 • مراجعة • غير نشط"}));

    QWidget* physics = card("s2");
    // A course without a grade shows its title alone, with no dash left hanging after it.
    QCOMPARE(textIn(physics, "sectionCourse"), QStringLiteral("Physics"));
    QCOMPARE(textIn(physics, "sectionStateChip"), QStringLiteral("معطّلة"));
    QCOMPARE(textIn(physics, "sectionStudentsChip"), QStringLiteral("الطلاب: 0"));
    QCOMPARE(textIn(physics, "noAssignmentsText"), QStringLiteral("لا يوجد طلاب مسندون لهذه الشعبة."));
    // An inactive section keeps its lists but takes no new students or slots.
    QVERIFY(!physics->findChild<QPushButton*>("addStudentButton")->isEnabled());
    QVERIFY(!physics->findChild<QPushButton*>("addSlotButton")->isEnabled());
    QVERIFY(algebra->findChild<QPushButton*>("addStudentButton")->isEnabled());

    // The calendar opens first.
    QCOMPARE(page->tabs()->currentIndex(), 0);
    QCOMPARE(page->tabs()->tabText(0), QStringLiteral("الرزنامة"));
    QCOMPARE(page->tabs()->tabText(1), QStringLiteral("الشعب والمواعيد"));
    QVERIFY(saveScreenshot(page, QStringLiteral("teacher_sections_calendar")));
    page->tabs()->setCurrentIndex(1);
    QVERIFY(saveScreenshot(page, QStringLiteral("teacher_sections_list")));
  }

  void withoutCoursesNothingElseIsRead() {
    QVERIFY(open("{}"));
    // With no course ids there is nothing to filter the later reads by, so the load ends after the
    // first request.
    QCOMPARE(tablesRead(host->backend), QStringList{"GET courses"});
    page->tabs()->setCurrentIndex(1);
    QVERIFY(labelWithText(page, "لا توجد مقررات مرتبطة بحساب المعلم الحالي."));
    QVERIFY(!host->find<QWidget>("sectionsInfoCard")->isVisible());
    // The button still answers, but with a message in place of a dialog that would have no course
    // to choose from.
    host->find<QPushButton>("createSectionButton")->click();
    QTRY_COMPARE(lastSnack(), QStringLiteral("لا توجد مقررات مرتبطة بحسابك."));
    QVERIFY(!openDialog("sectionDialog"));
  }

  void aFailedLoadShowsTheErrorView() {
    // Returning nullopt hands the request on to the backend as usual, so just the sections' read
    // fails. It is set before open() because the page's first load is the one that must meet it.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (!r.path.endsWith("/course_sections")) return std::nullopt;
      return lb::postgrestError(500, "XX000", "boom");
    });
    QVERIFY(open());
    QVERIFY(labelWithText(page, "تعذر تحميل بيانات الشعب والجداول"));
    QVERIFY(host->find<QToolButton>("pdfAction")->isEnabled());
    // Lifted before the retry is pressed; otherwise the second load would run into the same error
    // and no cards would appear.
    host->backend.setInterceptor({});
    const int before = page->loadCount();
    host->find<QPushButton>("retryButton")->click();
    QVERIFY(reloaded(before));
    // The two sections of the teacher's own courses; s9 belongs to a course that was not read.
    QCOMPARE(page->sectionCards()->count(), 2);
  }

  // Without the students' rows the page still loads; the labels fall back.
  void aFailedStudentsReadOnlyLosesTheNames() {
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (!r.path.endsWith("/students")) return std::nullopt;
      return lb::postgrestError(500, "XX000", "boom");
    });
    QVERIFY(open());
    QCOMPARE(page->sectionCards()->count(), 2);
    // The assignment keeps its line, since it comes from another read. Just the name is replaced
    // with the fallback text, and the error view stays away.
    QCOMPARE(labelTexts(card("s1"), "assignmentStudent"), QStringList{"اسم الطالب غير متاح"});
    QVERIFY(!labelWithText(page, "تعذر تحميل بيانات الشعب والجداول"));
    host->backend.setInterceptor({});
  }

  void sectionDialogChecksCapacity_data() {
    QTest::addColumn<QString>("capacity");
    QTest::addColumn<bool>("passes");
    // Blank text means no limit, so spaces alone count as empty and are no error.
    QTest::addRow("empty") << "  " << true;
    QTest::addRow("five") << "5" << true;
    QTest::addRow("zero") << "0" << false;
    QTest::addRow("negative") << "-3" << false;
    QTest::addRow("letters") << "abc" << false;
    // A number that is not whole is refused rather than rounded: 2.5 does not become 2 or 3.
    QTest::addRow("decimal") << "2.5" << false;
  }
  void sectionDialogChecksCapacity() {
    QFETCH(QString, capacity);
    QFETCH(bool, passes);
    QVERIFY(open());
    // Without a section the dialog opens for creating one; with a section, as the edit action does
    // below, it opens with the course fixed.
    page->openSectionDialog(std::nullopt);
    QDialog* dialog = waitForDialog("sectionDialog");
    QVERIFY(dialog);
    // Courses in descending title order, the first chosen; a new section is mixed and active.
    auto* course = in<QComboBox>(dialog, "courseField");
    QCOMPARE(course->count(), 2);
    QCOMPARE(course->itemData(0).toString(), QStringLiteral("c2"));
    QVERIFY(course->isEnabled());
    QCOMPARE(in<QComboBox>(dialog, "typeField")->currentData().toString(), QStringLiteral("mixed"));
    QVERIFY(in<QCheckBox>(dialog, "activeField")->isChecked());
    // The name is left empty on purpose. Saving then stops in every row, and the capacity check
    // can be watched by its message alone without creating sections.
    in<QLineEdit>(dialog, "capacityField")->setText(capacity);
    in<QPushButton>(dialog, "saveButton")->click();
    // Without a name the dialog never saves.
    QCOMPARE(textIn(dialog, "nameError"), QStringLiteral("أدخل اسم الشعبة"));
    // Both messages appear after one press of the button: the missing name does not keep the
    // capacity from being checked.
    QCOMPARE(textIn(dialog, "capacityError"), passes ? QString() : QStringLiteral("أدخل رقمًا صحيحًا أكبر من صفر"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(countOf("course_sections", "POST"), 0);
    dialog->reject();
  }

  // Creating, editing and switching: what is written, where, and what the teacher is told.
  void sectionWrites() {
    QVERIFY(open());
    page->openSectionDialog(std::nullopt);
    QDialog* dialog = waitForDialog("sectionDialog");
    QVERIFY(dialog);
    // The spaces around the name and the capacity are typed to show that both are trimmed before
    // they are written.
    in<QLineEdit>(dialog, "nameField")->setText("  الشعبة ج ");
    in<QLineEdit>(dialog, "capacityField")->setText(" 12 ");
    // The third entry of the list, stored as "in_person". The course is left as it stands, so the
    // new section goes to c2, the first in the list.
    in<QComboBox>(dialog, "typeField")->setCurrentIndex(2);
    int before = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم إنشاء الشعبة."));
    const Json sent = host->backend.requestsTo("/rest/v1/course_sections", "POST").first().json();
    QCOMPARE(tx::textOf(sent, "course_id"), QStringLiteral("c2"));
    QCOMPARE(tx::textOf(sent, "name"), QStringLiteral("الشعبة ج"));
    QCOMPARE(tx::textOf(sent, "section_type"), QStringLiteral("in_person"));
    // Compared as a JSON number, so the text " 12 " must have been converted; the string "12"
    // would not be equal.
    QVERIFY(tx::field(sent, "capacity") == Json(12));
    // A field left blank is written as null, not as an empty string.
    QVERIFY(tx::field(sent, "notes").is_null());
    QCOMPARE(tx::textOf(sent, "created_by"), QStringLiteral("t-me"));
    // The fixed test clock in UTC with milliseconds, so the value is the same on every machine.
    QCOMPARE(tx::textOf(sent, "updated_at"), QStringLiteral("2026-12-15T08:00:00.000Z"));
    // The two sections from the start and the one just created, which shows that the page read the
    // list again after the insert.
    QCOMPARE(page->sectionCards()->count(), 3);

    // Editing keeps the course, fixed in the dialog; the update names the row and its course.
    QVERIFY(trigger(card("s1"), "sectionMenuButton", "editSectionAction"));
    dialog = waitForDialog("sectionDialog");
    QVERIFY(dialog);
    // Were the course open to change, the section would move away from enrollments and assignments
    // that belong to the old one.
    QVERIFY(!in<QComboBox>(dialog, "courseField")->isEnabled());
    QCOMPARE(in<QLineEdit>(dialog, "capacityField")->text(), QStringLiteral("20"));
    // Emptying the field has to remove the limit, so the update must carry an explicit null.
    // Leaving the key out would keep the old 20 in the row.
    in<QLineEdit>(dialog, "capacityField")->clear();
    before = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم تحديث الشعبة."));
    // Creating used POST, so this is the edit's own request; last() keeps the check right if
    // further updates come before it.
    const auto patch = host->backend.requestsTo("/rest/v1/course_sections", "PATCH").last();
    QCOMPARE(patch.queryValue("id"), QStringLiteral("eq.s1"));
    QCOMPARE(patch.queryValue("course_id"), QStringLiteral("eq.c1"));
    QVERIFY(tx::field(patch.json(), "capacity").is_null());
    // The limit is gone from the chip: "1 / 20" has become "1".
    QCOMPARE(textIn(card("s1"), "sectionStudentsChip"), QStringLiteral("الطلاب: 1"));

    // Switching needs no question and says nothing when it went through.
    const int snacks = int(snackTexts().size());
    before = page->loadCount();
    // s2 starts switched off, so this turns it on, and the update must carry true.
    QVERIFY(trigger(card("s2"), "sectionMenuButton", "toggleSectionAction"));
    QVERIFY(reloaded(before));
    QVERIFY(tx::field(host->backend.requestsTo("/rest/v1/course_sections", "PATCH").last().json(), "is_active") ==
            Json(true));
    QCOMPARE(textIn(card("s2"), "sectionStateChip"), QStringLiteral("نشطة"));
    QCOMPARE(int(snackTexts().size()), snacks);
  }

  // A new section is brought into view once saved, wherever the list was scrolled to: with many
  // sections its card would otherwise land out of sight.
  void aNewSectionIsShown() {
    // Fourteen more sections in Algebra, all older than the two in the common rows, make the list
    // longer than its window. The ids are padded to two digits, m00 to m13.
    Json more = Json::object();
    more["course_sections"] = Json::array();
    for (int i = 0; i < 14; ++i)
      more["course_sections"].push_back(Json{{"id", QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                                             {"course_id", "c1"},
                                             {"name", QStringLiteral("شعبة %1").arg(i).toStdString()},
                                             {"is_active", true},
                                             {"created_at", "2026-08-01T00:00:00Z"}});
    host->addRows(kSectionRows);
    host->addRows(more);
    // Both sets of rows are already stored, so open() adds nothing more.
    QVERIFY(open("{}"));
    // A small window makes sure that the list has to scroll.
    page->window()->resize(1000, 700);
    // The sections' tab, where the cards are.
    page->findChild<QTabBar*>()->setCurrentIndex(1);
    auto* list = page->findChild<QScrollArea*>("sectionsList");
    QTRY_VERIFY(list->isVisible() && list->viewport()->height() > 200);
    QVERIFY(list);
    // Without something to scroll to, the check at the end would pass whether or not the page
    // moved the list.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    // The new section's id is given by the backend and is not known in advance, so it is found
    // later as the one key missing from this list.
    const QStringList before = page->sectionCards()->keys();
    // From the middle, both ends of the list are away from where the view stands, so the page has
    // to scroll for a card placed at either of them.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    page->openSectionDialog(std::nullopt);
    QDialog* dialog = waitForDialog("sectionDialog");
    QVERIFY(dialog);
    in<QLineEdit>(dialog, "nameField")->setText("الشعبة الجديدة");
    const int loadsBefore = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(loadsBefore));
    QString added;
    QTRY_VERIFY(page->sectionCards()->keys().size() == before.size() + 1);
    for (const QString& key : page->sectionCards()->keys())
      if (!before.contains(key)) added = key;
    QVERIFY(!added.isEmpty());
    // Takes the card's position relative to the visible area. The top edge may be one pixel above
    // it and must be more than 20 pixels above its lower end: in an area 500 high, from -1 to 479.
    // The card need not fit in whole. It is looked up on each try, and a card not yet there counts
    // as out of sight.
    const auto inSight = [&] {
      QWidget* shown = card(added);
      if (!shown) return false;
      const QRect r(shown->mapTo(list->viewport(), QPoint(0, 0)), shown->size());
      return r.top() >= -1 && r.top() < list->viewport()->height() - 20;
    };
    // Tried repeatedly, because scrolling can only settle once the new card has been laid out. The
    // message gives the card's position and the scroll bar's, which is what one needs to know when
    // this fails.
    QTRY_VERIFY2(inSight(), qPrintable(QStringLiteral("card %1 at %2 of %3, bar %4 of %5")
                                         .arg(added)
                                         .arg(card(added) ? card(added)->mapTo(list->viewport(), QPoint(0, 0)).y() : -1)
                                         .arg(list->viewport()->height())
                                         .arg(list->verticalScrollBar()->value())
                                         .arg(list->verticalScrollBar()->maximum())));
  }

  // An update the backend's rules let through without changing a row is no success: the dialog
  // stays open with what was typed, and the switch says it failed.
  void anUpdateThatChangedNoRowFails() {
    // Refusing just "update" leaves reading alone, so the page loads as usual and the edit is the
    // first thing to meet the rule.
    host->backend.db().setPolicy(
        "course_sections", [](const Json&, const lb::Caller&, const QString& action) { return action != "update"; });
    QVERIFY(open());
    QVERIFY(trigger(card("s1"), "sectionMenuButton", "editSectionAction"));
    QDialog* dialog = waitForDialog("sectionDialog");
    QVERIFY(dialog);
    in<QLineEdit>(dialog, "nameField")->setText("اسم جديد");
    in<QPushButton>(dialog, "saveButton")->click();
    // The reason given is the generic text, since there is no backend error whose message could be
    // shown.
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر حفظ الشعبة: ") + AppErrorMessage::genericMessage);
    // On the page's error red, as every error of the page, not on the default dark ground.
    QColor ground = tx::SnackBar::currentBackground(dialog);
    // The message may be shown over the dialog or over the page; an invalid colour from the first
    // means the second has to be asked.
    if (!ground.isValid()) ground = tx::SnackBar::currentBackground(page);
    QCOMPARE(ground, QColor(0xFFD32F2F));
    QVERIFY(dialog->isVisible());
    QCOMPARE(in<QLineEdit>(dialog, "nameField")->text(), QStringLiteral("اسم جديد"));
    dialog->reject();
    // The failed save must be over before the switch is tried, so that the next message belongs to
    // the switch.
    QTRY_VERIFY(!page->isSaving());
    QVERIFY(trigger(card("s2"), "sectionMenuButton", "toggleSectionAction"));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر تغيير حالة الشعبة: ") + AppErrorMessage::genericMessage);

    // A slot's switch that changed nothing tells nobody.
    host->backend.db().setPolicy(
        "section_schedule", [](const Json&, const lb::Caller&, const QString& action) { return action != "update"; });
    QVERIFY(trigger(slotLine("s1", "r1"), "slotMenuButton", "toggleSlotAction"));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر تغيير حالة الموعد: ") + AppErrorMessage::genericMessage);
    // The update was sent once and changed nothing, and so the notice that follows a successful
    // switch was not sent.
    QCOMPARE(countOf("section_schedule", "PATCH"), 1);
    QCOMPARE(countOf("notifications", "POST"), 0);
  }

  // Only the course's active enrollments without a current assignment are offered; the chosen ones
  // go in one insert.
  void assigningStudents() {
    QVERIFY(open());
    page->tabs()->setCurrentIndex(1);
    card("s1")->findChild<QPushButton*>("addStudentButton")->click();
    QDialog* dialog = waitForDialog("assignStudentsDialog");
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), QStringLiteral("اختيار طلاب شعبة الشعبة أ"));
    // e1 is assigned already and e4 is cancelled. e2 is offered again because its earlier
    // assignment has ended, and e3 was never assigned, which makes two.
    QCOMPARE(dialog->findChildren<QCheckBox*>().size(), 2);
    auto* assign = in<QPushButton>(dialog, "assignButton");
    // Nothing is chosen at first, so there is nothing to insert and the button is off.
    QVERIFY(!assign->isEnabled());
    // This student has no name stored, so the student number takes its place and the line can
    // still be told apart.
    QCOMPARE(in<QCheckBox>(dialog, "candidate_e2")->text(), QStringLiteral("الطالب 102"));
    in<QCheckBox>(dialog, "candidate_e3")->setChecked(true);
    in<QCheckBox>(dialog, "candidate_e2")->setChecked(true);
    QCOMPARE(textIn(dialog, "chosenCount"), QStringLiteral("تم اختيار 2 طالب"));
    QCOMPARE(assign->text(), QStringLiteral("إسناد المحدد (2)"));
    QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("teacher_sections_assign_dialog")));
    const int before = page->loadCount();
    assign->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم إسناد 2 طالب إلى الشعبة."));
    const auto inserts = host->backend.requestsTo("/rest/v1/section_enrollments", "POST");
    // One request for both students: the backend takes or refuses the list as a whole, and there
    // is no half-finished assignment to report.
    QCOMPARE(inserts.size(), 1);
    // The expected text is parsed and dumped in the same way as what was sent, so spacing in the
    // literal makes no difference. The order of the entries does count.
    QCOMPARE(inserts.first().json().dump(),
             Json::parse(R"([{"enrollment_id": "e3", "section_id": "s1", "assigned_by": "t-me"},
                             {"enrollment_id": "e2", "section_id": "s1", "assigned_by": "t-me"}])")
                 .dump());
    // One student from before and the two just added, out of 20.
    QCOMPARE(textIn(card("s1"), "sectionStudentsChip"), QStringLiteral("الطلاب: 3 / 20"));

    // Now nobody is left to assign in that course.
    card("s1")->findChild<QPushButton*>("addStudentButton")->click();
    QTRY_COMPARE(lastSnack(), QStringLiteral("لا توجد تسجيلات فعّالة غير مسندة لشعبة أخرى في هذا المقرر."));
    QVERIFY(!openDialog("assignStudentsDialog"));
  }

  void aRefusedAssignmentIsExplained() {
    // Set before the page opens but felt only at the insert, since reading the assignments is a
    // different action.
    host->backend.db().setPolicy("section_enrollments", [](const Json&, const lb::Caller&, const QString& action) {
      return action != "insert";
    });
    QVERIFY(open());
    // The calendar's tab is still in front here. click() needs the button to be enabled, not
    // visible, so the tab need not be changed first.
    card("s1")->findChild<QPushButton*>("addStudentButton")->click();
    QDialog* dialog = waitForDialog("assignStudentsDialog");
    QVERIFY(dialog);
    in<QCheckBox>(dialog, "candidate_e2")->setChecked(true);
    in<QPushButton>(dialog, "assignButton")->click();
    // Whatever the cause, the user gets the causes that can be checked: a full section, or an
    // enrollment that is inactive or already assigned.
    QTRY_COMPARE(lastSnack(),
                 QStringLiteral("تعذر إسناد الطلاب. تحقق من سعة الشعبة ومن أن التسجيلات فعّالة وغير مسندة مسبقاً."));
    QTRY_VERIFY(!page->isSaving());
  }

  // Ending keeps the row, with its end time, and takes it off the card.
  void endingAnAssignment() {
    QVERIFY(open());
    // The card has a single current assignment, so the first button found is that of a1.
    card("s1")->findChild<QToolButton*>("endAssignmentButton")->click();
    QDialog* question = waitForDialog("endAssignmentDialog");
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogTitle"), QStringLiteral("إلغاء إسناد الطالب"));
    QCOMPARE(in<QPushButton>(question, "cancelButton")->text(), QStringLiteral("تراجع"));
    const int before = page->loadCount();
    // Nothing is written until this answer; the first button only opens the question.
    in<QPushButton>(question, "confirmButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم إنهاء الإسناد مع الاحتفاظ بالسجل."));
    // Read straight from the backend's table, as the page asks only for assignments that have not
    // ended and could not tell an ended row from a deleted one.
    const auto rows = host->backend.db().rowsWhere("section_enrollments", "id", Json("a1"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows.first(), "ended_at"), QStringLiteral("2026-12-15T08:00:00.000Z"));
    QCOMPARE(textIn(card("s1"), "noAssignmentsText"), QStringLiteral("لا يوجد طلاب مسندون لهذه الشعبة."));
  }

  // A new slot: its row, then one notice per assigned student, then the word by case.
  void addingASlotTellsItsStudents_data() {
    QTest::addColumn<bool>("noticesRefused");
    QTest::addColumn<QString>("said");
    QTest::addRow("told") << false << "تمت إضافة الموعد وإشعار الطلاب المسندين.";
    // A refused notice does not undo the slot. The row stays, and the teacher is told that just
    // the message to the students failed.
    QTest::addRow("notices refused")
        << true << "تمت إضافة الموعد، لكن تعذر إرسال الإشعار. راجع سياسة الإشعارات في قاعدة البيانات.";
  }
  void addingASlotTellsItsStudents() {
    QFETCH(bool, noticesRefused);
    QFETCH(QString, said);
    if (noticesRefused)
      host->backend.db().setPolicy(
          "notifications", [](const Json&, const lb::Caller&, const QString& action) { return action != "insert"; });
    QVERIFY(open());
    card("s1")->findChild<QPushButton*>("addSlotButton")->click();
    QDialog* dialog = waitForDialog("slotDialog");
    QVERIFY(dialog);
    // The first day in the list is Sunday; the position in the list and the stored weekday are the
    // same number, from 0 to 6.
    QCOMPARE(in<QComboBox>(dialog, "dayField")->currentIndex(), 0);
    QCOMPARE(in<QLineEdit>(dialog, "startField")->text(), QStringLiteral("15:00"));
    QCOMPARE(in<QLineEdit>(dialog, "endField")->text(), QStringLiteral("16:00"));
    // Today by the test clock. The end of validity stays empty, which means the slot goes on
    // without a last day.
    QCOMPARE(in<QLineEdit>(dialog, "fromField")->text(), QStringLiteral("2026-12-15"));
    QCOMPARE(in<QLineEdit>(dialog, "untilField")->text(), QString());
    QVERIFY(in<QCheckBox>(dialog, "activeField")->isChecked());
    // Thursday. It is written as weekday 4 below and named in the body of the notice.
    in<QComboBox>(dialog, "dayField")->setCurrentIndex(4);
    in<QLineEdit>(dialog, "locationField")->setText(" القاعة 5 ");
    QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("teacher_sections_slot_dialog")));
    const int before = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), said);
    const Json slot = host->backend.requestsTo("/rest/v1/section_schedule", "POST").first().json();
    // The dialog works with hours and minutes, while the row holds seconds too: "15:00" is written
    // as "15:00:00". The location is trimmed, and the blank end date and notes become null.
    QCOMPARE(slot.dump(),
             Json::parse(R"({"section_id": "s1", "weekday": 4, "starts_at": "15:00:00", "ends_at": "16:00:00",
        "effective_from": "2026-12-15", "effective_until": null, "location": "القاعة 5", "notes": null, "is_active": true,
        "updated_at": "2026-12-15T08:00:00.000Z", "created_by": "t-me"})")
                 .dump());
    const auto notices = host->backend.requestsTo("/rest/v1/notifications", "POST");
    // Also one when notices are refused: the request went out and was turned down. It holds a
    // single entry because st1 is the only student currently assigned; the assignment of st2 has
    // ended.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().json().dump(), Json::parse(R"([{"user_id": "st1", "title": "موعد دراسي جديد",
        "body": "Algebra - 10 — الشعبة أ. الخميس من 15:00 إلى 16:00، المكان: القاعة 5.", "type": "schedule",
        "data": {"section_id": "s1", "course_id": "c1", "screen": "student_schedule"}}])")
                                                .dump());
    // Later weekdays stand higher on the card, so the new Thursday slot comes before the Tuesday
    // one.
    QCOMPARE(labelTexts(card("s1"), "slotTitle").first(), QStringLiteral("الخميس • 15:00 - 16:00"));
  }

  // The dialog's own checks and its cross-checks keep it open with what was typed; nothing is sent.
  void slotDialogChecks_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("error");
    // The first three rows are well formed field by field and fail only when two fields are
    // compared; the remaining ones fail on a single field. The second part of the test depends on
    // this split. Equal times are refused because a slot must have some length.
    QTest::addRow("equal times") << "09:00"
                                 << "09:00"
                                 << "2026-12-15"
                                 << ""
                                 << "endError"
                                 << "وقت النهاية يجب أن يكون بعد وقت البداية.";
    QTest::addRow("end before start") << "10:00"
                                      << "09:30"
                                      << "2026-12-15"
                                      << ""
                                      << "endError"
                                      << "وقت النهاية يجب أن يكون بعد وقت البداية.";
    // One day too early. The same day is allowed, as the correction at the end of the test shows
    // by saving with both dates on 15 December.
    QTest::addRow("until before from") << "09:00"
                                       << "10:00"
                                       << "2026-12-15"
                                       << "2026-12-14"
                                       << "untilError"
                                       << "تاريخ انتهاء السريان يجب ألا يسبق تاريخ البداية.";
    // Hours run from 00 to 23. The end also lies before the start here, yet the message is the one
    // about the form of the start, so an unreadable time is reported before times are compared.
    QTest::addRow("24:00") << "24:00"
                           << "10:00"
                           << "2026-12-15"
                           << ""
                           << "startError"
                           << "اكتب الوقت بصيغة HH:MM";
    // The hour needs two digits: "09:00" is accepted, "9:00" is not.
    QTest::addRow("9:00") << "08:00"
                          << "9:00"
                          << "2026-12-15"
                          << ""
                          << "endError"
                          << "اكتب الوقت بصيغة HH:MM";
    // Right in form but not in the calendar, so it gets a different message from text that is no
    // date at all.
    QTest::addRow("no such day") << "08:00"
                                 << "09:00"
                                 << "2026-02-30"
                                 << ""
                                 << "fromError"
                                 << "التاريخ غير صحيح";
    // The end date may be left empty, but whatever is typed there has to be a date.
    QTest::addRow("until unreadable") << "08:00"
                                      << "09:00"
                                      << "2026-12-15"
                                      << "soon"
                                      << "untilError"
                                      << "اكتب التاريخ بصيغة YYYY-MM-DD";
  }
  void slotDialogChecks() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, from);
    QFETCH(QString, until);
    QFETCH(QString, errorName);
    QFETCH(QString, error);
    QVERIFY(open());
    card("s1")->findChild<QPushButton*>("addSlotButton")->click();
    QDialog* dialog = waitForDialog("slotDialog");
    QVERIFY(dialog);
    // The four fields are replaced whole, including the defaults, so each row decides exactly what
    // is checked.
    in<QLineEdit>(dialog, "startField")->setText(start);
    in<QLineEdit>(dialog, "endField")->setText(end);
    in<QLineEdit>(dialog, "fromField")->setText(from);
    in<QLineEdit>(dialog, "untilField")->setText(until);
    in<QPushButton>(dialog, "saveButton")->click();
    QCOMPARE(textIn(dialog, errorName), error);
    QVERIFY(in<QLabel>(dialog, errorName)->isVisible());
    // Where the user looks after pressing "حفظ", not below the dialog's fold.
    QTRY_VERIFY(wholeInView(in<QLabel>(dialog, errorName)));
    QVERIFY(dialog->isVisible());
    // What was typed is still there, unreadable values too, so the user corrects it instead of
    // starting over.
    QCOMPARE(in<QLineEdit>(dialog, "startField")->text(), start);
    QCOMPARE(in<QLineEdit>(dialog, "untilField")->text(), until);
    QCOMPARE(countOf("section_schedule", "POST"), 0);
    // The message stands under the field it speaks of, which has the keyboard.
    const QString field = errorName == QLatin1String("startError") ? "startField"
                          : errorName == QLatin1String("endError") ? "endField"
                          : errorName == QLatin1String("fromError") ? "fromField"
                                                                     : "untilField";
    // Retried, since the focus can arrive a little after the button was pressed.
    QTRY_COMPARE(QApplication::focusWidget(), in<QLineEdit>(dialog, field));
    // Put right, the message goes at once and the same dialog saves.
    if (error.startsWith(QStringLiteral("وقت النهاية")) || error.startsWith(QStringLiteral("تاريخ انتهاء"))) {
      // One pair of values puts all three rows right: the end date now equals the start date, and
      // 23:00 is later than both 09:00 and 10:00.
      in<QLineEdit>(dialog, "untilField")->setText("2026-12-15");
      in<QLineEdit>(dialog, "endField")->setText("23:00");
      // Checked before saving again: editing the field is enough to take the message away.
      QTRY_VERIFY(!in<QLabel>(dialog, errorName)->isVisible());
      in<QPushButton>(dialog, "saveButton")->click();
      // Exactly one in total, so the refused attempt before it sent nothing.
      QTRY_COMPARE(countOf("section_schedule", "POST"), 1);
      QTRY_VERIFY(!openDialog("slotDialog"));
    } else {
      dialog->reject();
    }
  }

  // Editing writes the row with its section, then tells with the edited values; a section without
  // students is told nothing and still says the students were told.
  void editingAndSwitchingSlots() {
    QVERIFY(open());
    QVERIFY(trigger(slotLine("s1", "r1"), "slotMenuButton", "editSlotAction"));
    QDialog* dialog = waitForDialog("slotDialog");
    QVERIFY(dialog);
    // Tuesday, taken from r1, whose stored "10:00:00" appears in the start field without its
    // seconds.
    QCOMPARE(in<QComboBox>(dialog, "dayField")->currentIndex(), 2);
    QCOMPARE(in<QLineEdit>(dialog, "startField")->text(), QStringLiteral("10:00"));
    QCOMPARE(in<QLineEdit>(dialog, "fromField")->text(), QStringLiteral("2026-09-01"));
    in<QLineEdit>(dialog, "endField")->setText("12:00");
    int before = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم تحديث الموعد وإشعار الطلاب المسندين."));
    const auto patch = host->backend.requestsTo("/rest/v1/section_schedule", "PATCH").last();
    QCOMPARE(patch.queryValue("id"), QStringLiteral("eq.r1"));
    // The update is bound to the slot and to its section, so a slot id under another section would
    // match no row.
    QCOMPARE(patch.queryValue("section_id"), QStringLiteral("eq.s1"));
    // An edit must not overwrite who created the slot, so the field is left out and not sent as
    // null.
    QVERIFY(!tx::has(patch.json(), "created_by"));
    // The request's body is a list with one entry per student; the first is enough here, as one
    // student is assigned.
    auto notice = host->backend.requestsTo("/rest/v1/notifications", "POST").last().json()[0];
    QCOMPARE(tx::textOf(notice, "title"), QStringLiteral("تعديل موعد دراسي"));
    // The notice carries the end time just typed, 12:00, and not the 11:30 that was stored before.
    QCOMPARE(tx::textOf(notice, "body"),
             QStringLiteral("Algebra - 10 — الشعبة أ. الثلاثاء من 10:00 إلى 12:00، المكان: القاعة 3."));

    // Switching off: the write, then the notice about the slot as it was.
    before = page->loadCount();
    const int snacks = int(snackTexts().size());
    // The slot's line is fetched again, because the reload after the edit brought in new values
    // for it.
    QVERIFY(trigger(slotLine("s1", "r1"), "slotMenuButton", "toggleSlotAction"));
    QVERIFY(reloaded(before));
    QVERIFY(tx::field(host->backend.requestsTo("/rest/v1/section_schedule", "PATCH").last().json(), "is_active") ==
            Json(false));
    notice = host->backend.requestsTo("/rest/v1/notifications", "POST").last().json()[0];
    QCOMPARE(tx::textOf(notice, "title"), QStringLiteral("تعطيل موعد دراسي"));
    // The end is given as 12:00, which shows that the switch works with the slot as reloaded after
    // the edit.
    QCOMPARE(tx::textOf(notice, "body"),
             QStringLiteral("تم تعطيل موعد Algebra - 10 — الشعبة أ. الثلاثاء من 10:00 إلى 12:00، المكان: القاعة 3."));
    // A switch that succeeds is seen on the card, so no message is added.
    QCOMPARE(int(snackTexts().size()), snacks);
    QCOMPARE(labelTexts(card("s1"), "slotSubtitle").first(), QStringLiteral("2026-09-01 • القاعة 3 • غير نشط"));

    // Nobody is assigned to the Physics section: no notice, and the usual word.
    const int notices = countOf("notifications", "POST");
    // The section is switched off, which stops new slots but not changes to those it has. Nothing
    // is altered in the dialog, and saving still writes the row.
    QVERIFY(trigger(slotLine("s2", "r3"), "slotMenuButton", "editSlotAction"));
    dialog = waitForDialog("slotDialog");
    QVERIFY(dialog);
    before = page->loadCount();
    in<QPushButton>(dialog, "saveButton")->click();
    QVERIFY(reloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم تحديث الموعد وإشعار الطلاب المسندين."));
    QCOMPARE(countOf("notifications", "POST"), notices);
  }

  // The slot goes first and its students hear of it only after; a refused delete tells nobody.
  void deletingASlot_data() {
    QTest::addColumn<bool>("refused");
    QTest::addRow("deleted") << false;
    QTest::addRow("refused") << true;
  }
  void deletingASlot() {
    QFETCH(bool, refused);
    // With "delete" refused the row survives. The page has to notice that nothing was removed and
    // report a failure instead of a success.
    if (refused)
      host->backend.db().setPolicy(
          "section_schedule", [](const Json&, const lb::Caller&, const QString& action) { return action != "delete"; });
    QVERIFY(open());
    QVERIFY(trigger(slotLine("s1", "r1"), "slotMenuButton", "deleteSlotAction"));
    QDialog* question = waitForDialog("deleteSlotDialog");
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogTitle"), QStringLiteral("حذف الموعد"));
    QCOMPARE(textIn(question, "dialogText"), QStringLiteral("هل تريد حذف هذا الموعد نهائيًا؟"));
    // The delete is sent only after this confirmation.
    in<QPushButton>(question, "confirmButton")->click();
    if (refused) {
      QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر حذف الموعد: ") + AppErrorMessage::genericMessage);
      QCOMPARE(countOf("notifications", "POST"), 0);
      // The row is looked up in the backend itself, so the check does not depend on what the page
      // shows.
      QCOMPARE(host->backend.db().rowsWhere("section_schedule", "id", Json("r1")).size(), 1);
      return;
    }
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم حذف الموعد وإشعار الطلاب المسندين."));
    QVERIFY(host->backend.db().rowsWhere("section_schedule", "id", Json("r1")).isEmpty());
    QStringList writes;
    // The path is cut after its first nine characters, the length of "/rest/v1/". Leaving out the
    // reads gives the bare sequence of writes, in which the notice must come second: sent first,
    // it could announce a deletion that then fails.
    for (const auto& r : dataRequests(host->backend))
      if (r.method != QLatin1String("GET")) writes << r.method + QLatin1Char(' ') + r.path.mid(9);
    QCOMPARE(writes, (QStringList{"DELETE section_schedule", "POST notifications"}));
    const Json notice = host->backend.requestsTo("/rest/v1/notifications", "POST").last().json()[0];
    QCOMPARE(tx::textOf(notice, "title"), QStringLiteral("حذف موعد دراسي"));
    // The body names the course and the section but not the day or time of the slot.
    QCOMPARE(tx::textOf(notice, "body"), QStringLiteral("تم حذف أحد مواعيد Algebra - 10 — الشعبة أ."));
    // The message can appear while the list is still being read again, so the card is compared
    // only after loading has ended.
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(labelTexts(card("s1"), "slotTitle"), QStringList{"الأحد • 08:30 - 09:15"});
  }

  // The week shown, its navigation and the figures.
  void weekNavigation() {
    QVERIFY(open());
    WeekCalendar* calendar = page->calendar();
    QWidget* root = calendar;
    QCOMPARE(textIn(root, "weekTitle"), QStringLiteral("هذا الأسبوع"));
    // Weeks run from Sunday to Saturday. The 15th is a Tuesday, so the week starts two days
    // earlier, on the 13th.
    QCOMPARE(textIn(root, "weekRange"), QStringLiteral("13/12 — 19/12 2026"));
    // Only the active section's active slot this week; one active section.
    QCOMPARE(calendar->findChild<SummaryTiles*>()->valueLabel("weekEventsStat")->text(), QStringLiteral("1"));
    QCOMPARE(calendar->findChild<SummaryTiles*>()->valueLabel("activeSectionsStat")->text(), QStringLiteral("1"));
    in<QToolButton>(root, "previousWeekButton")->click();
    QCOMPARE(textIn(root, "weekTitle"), QStringLiteral("الأسبوع الدراسي"));
    QCOMPARE(textIn(root, "weekRange"), QStringLiteral("6/12 — 12/12 2026"));
    in<QToolButton>(root, "nextWeekButton")->click();
    in<QToolButton>(root, "nextWeekButton")->click();
    // Three steps forward from one week back lead to two weeks ahead: 13 December plus 14 days is
    // the 27th.
    in<QToolButton>(root, "nextWeekButton")->click();
    // 27 December to 2 January: no year.
    QCOMPARE(textIn(root, "weekRange"), QStringLiteral("27/12 — 2/1"));
    // Another day is chosen while another week is shown, so the button that follows has to bring
    // back both, the week and Tuesday.
    calendar->selectWeekday(5);
    in<QPushButton>(root, "todayButton")->click();
    QCOMPARE(calendar->weekOffset(), 0);
    QCOMPARE(calendar->selectedWeekday(), 2);
    QCOMPARE(textIn(root, "weekTitle"), QStringLiteral("هذا الأسبوع"));
  }

  // Where the grid places a slot in its day's area: top and height held by the grid's rules.
  void gridGeometry_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    // The expected values follow from 58 pixels an hour counted from 07:00. A slot that starts
    // earlier is moved to the top edge but keeps its full length: 06:00 to 07:30 is 1.5 hours, 1.5
    // x 58 = 87.
    QTest::addRow("before 07:00") << "06:00:00"
                                  << "07:30:00" << 0 << 87;
    // The plain case: 13 hours after 07:00 gives 13 x 58 = 754, and one hour is 58 high.
    QTest::addRow("20:00 to 21:00") << "20:00:00"
                                    << "21:00:00" << 754 << 58;
    // Ten minutes would be under 10 pixels high, too little for the text, so the height is raised
    // to 44. The top stays exact at 3 x 58 = 174.
    QTest::addRow("10 minutes") << "10:00:00"
                                << "10:10:00" << 174 << 44;
    // Ten hours would be 580 high; the height is held at 464, which is eight hours.
    QTest::addRow("10 hours") << "08:00:00"
                              << "18:00:00" << 58 << 464;
    // The area ends at 870, fifteen hours after 07:00. 21:40 would start near 851, but the top is
    // held at 838 so that 32 pixels remain, and the height is cut to those 32. From about 21:14
    // on, the usual minimum of 44 no longer fits.
    QTest::addRow("after 21:14") << "21:40:00"
                                 << "22:30:00" << 838 << 32;
  }
  void gridGeometry() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, top);
    QFETCH(int, height);
    QVERIFY(open());
    // The times are changed in the backend directly, past the slot dialog, so the page knows
    // nothing of them until it is told to load again.
    host->backend.db().update(
        "section_schedule", [](const Json& r) { return tx::textOf(r, "id") == "r1"; },
        Json{{"starts_at", start.toStdString()}, {"ends_at", end.toStdString()}});
    const int before = page->loadCount();
    page->load();
    QVERIFY(reloaded(before));
    auto* grid = page->calendar()->findChild<SectionsWeekGrid*>("weekGrid");
    QVERIFY(page->calendar()->showsGrid());
    const auto events = grid->findChildren<SectionEventCard*>("eventCard");
    // The inactive slot and the slot of the inactive section are not drawn, so the one card found
    // must be that of r1.
    QCOMPARE(events.size(), 1);
    const QRect area = grid->dayArea(2);
    // The card leaves 3 pixels free on each side of its day, hence 3 added to the left and 6 taken
    // from the width.
    QCOMPARE(events.first()->geometry(), QRect(area.x() + 3, area.y() + top, area.width() - 6, height));
    // The card names the real times even where its place was limited: the first row says 06:00
    // although it is drawn at the 07:00 edge.
    QCOMPARE(textIn(events.first(), "eventTime"), start.left(5) + " - " + end.left(5));
    QCOMPARE(textIn(events.first(), "eventCourse"), QStringLiteral("Algebra - 10"));
    // Sunday stands next to the hour column, at the right-hand side.
    QVERIFY(grid->dayArea(0).x() > grid->dayArea(6).x());
    // In a 1280-pixel window the whole week is in sight, Saturday included.
    auto* scroll = page->calendar()->findChild<QScrollArea*>("weekGridScroll");
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(grid->dayWidth() >= SectionsWeekGrid::kNarrowestDay);
  }

  // Two events of one day: the later one is drawn over the earlier.
  void overlappingEventsStack() {
    // The later slot comes first in these rows, and the page's read sorts by descending start too,
    // so the order of drawing cannot simply be the order of arrival.
    QVERIFY(open(R"({"courses": [{"id": "c1", "title": "Algebra", "teacher_id": "t-me"}],
      "course_sections": [{"id": "s1", "course_id": "c1", "name": "A", "is_active": true}],
      "section_schedule": [
        {"id": "x2", "section_id": "s1", "weekday": 3, "starts_at": "11:00:00", "ends_at": "12:00:00", "effective_from": "2026-01-01", "is_active": true},
        {"id": "x1", "section_id": "s1", "weekday": 3, "starts_at": "10:00:00", "ends_at": "12:00:00", "effective_from": "2026-01-01", "is_active": true}]})"));
    auto* grid = page->calendar()->findChild<SectionsWeekGrid*>("weekGrid");
    const auto events = grid->findChildren<SectionEventCard*>("eventCard");
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0]->event().slot.id(), QStringLiteral("x1"));
    // Two hours of 58 pixels. The second card starts one hour later, so it lies 58 pixels lower,
    // over the first one's second half.
    QCOMPARE(events[0]->geometry().height(), 116);
    QCOMPARE(events[1]->geometry().top(), events[0]->geometry().top() + 58);
    // The later card is above the earlier in the stacking order.
    const QList<QObject*> order = grid->children();
    // Qt paints sibling widgets in the order of their parent's list of children, the last on top,
    // so a higher index means the card lies above the other.
    QVERIFY(order.indexOf(events[1]) > order.indexOf(events[0]));
  }

  // Below 760 the chosen day's agenda under the day chips; from 760 the grid.
  void narrowAgenda() {
    QVERIFY(open());
    WeekCalendar* calendar = page->calendar();
    // The calendar spans the window: its width decides.
    QCOMPARE(calendar->width(), host->navigator.width());
    host->navigator.resize(760, 800);
    // The new width reaches the calendar through the layouts of its parents, so it is waited for
    // before the view is checked.
    QTRY_COMPARE(calendar->width(), 760);
    QVERIFY(calendar->showsGrid());
    // A single pixel less changes the view, which fixes 760 as the first width that shows the
    // grid.
    host->navigator.resize(759, 800);
    QTRY_COMPARE(calendar->width(), 759);
    QVERIFY(!calendar->showsGrid());
    // Today's chip is chosen; its agenda holds the full card of the day's slot.
    auto* chip = calendar->findChild<QPushButton*>("day_2");
    QVERIFY(chip->isChecked());
    QCOMPARE(chip->text(), QStringLiteral("الثلاثاء 15/12"));
    const auto cards = calendar->findChildren<SectionEventCard*>("agendaEventCard");
    // Tuesday has r1 in Algebra and r3 in Physics; the section of r3 is switched off, so one card
    // remains.
    QCOMPARE(cards.size(), 1);
    QCOMPARE(textIn(cards.first(), "eventSection"), QStringLiteral("الشعبة: الشعبة أ"));
    QCOMPARE(textIn(cards.first(), "eventLocation"), QStringLiteral("القاعة 3"));
    // At the narrow width itself (the usual screenshot is taken at 1280).
    QCoreApplication::processEvents();
    // The folder comes from the environment when it is set there; otherwise the pictures go below
    // the current directory.
    const QString shots =
        qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    QVERIFY(host->navigator.grab().save(shots + QStringLiteral("/teacher_sections_agenda.png")));
    // Thursday has no slot in these rows, so the agenda shows its empty text, which names the
    // chosen day.
    calendar->findChild<QPushButton*>("day_4")->click();
    QCOMPARE(calendar->selectedWeekday(), 4);
    QCOMPARE(textIn(calendar, "agendaEmptyTitle"), QStringLiteral("لا توجد مواعيد في الخميس"));
    QCOMPARE(textIn(calendar, "agendaEmptyText"), QStringLiteral("يمكنك إضافة موعد من تبويب الشعب والمواعيد."));
    host->navigator.resize(1280, 800);
  }
};

QTEST_MAIN(TstTeacherSectionsPage)
#include "tst_teacher_sections_page.moc"
