/*
 * Runs the teacher's page of one course's students against a local backend and checks what it
 * shows and what it stores. Before a test function runs, init() builds a fresh host, loads the
 * rows below, signs in as t-me and takes the repository from the app. A test then calls open(),
 * which puts the page on screen, sets the shared screen pointer and waits for the first load to
 * end. The helpers read the table, press row buttons and find dialogs through that pointer, so
 * they work only after open(). Tests that store something note loadCount() first, then wait for
 * the reload and compare both the page and the database row.
 */
#include "app/core/errors/app_error_message.h"
#include "app/core/data/column_list.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/presentation/course_students_page.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/search_field.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// Algebra (c1) of t-me, newest enrollment first: Sara (active, fee 100, paid 150), Omar (active,
// fee 100, paid 0, number AB-7), Abla (pending, fee 0), Nour (expired, a fee that does not read,
// started 2025-03-17). A cancelled one and one of another course are never listed.
const char* kCourseStudentsPageRows = R"json({
  "profiles": [{"id": "s1", "full_name": "Sara", "phone": "0501"}, {"id": "s2", "full_name": "Omar"},
               {"id": "s3", "full_name": "Abla"}, {"id": "s4", "full_name": "Nour"}, {"id": "s5", "full_name": "Gone"}],
  "students": [{"id": "s1", "student_number": "1001", "grade": "10", "school_name": "North"},
               {"id": "s2", "student_number": "AB-7", "grade": "10", "school_name": null},
               {"id": "s3", "student_number": "1003", "grade": null, "school_name": null},
               {"id": "s4", "student_number": null, "grade": null, "school_name": null},
               {"id": "s5", "student_number": "1005", "grade": null, "school_name": null}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "grade": "10"},
              {"id": "c2", "teacher_id": "t-me", "title": "Physics", "grade": "11"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active", "fee": 100, "paid": 150,
     "notes": "front row", "start_date": "2024-09-01", "created_at": "2024-09-05T00:00:00Z"},
    {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active", "fee": 100, "paid": 0,
     "start_date": "2024-09-01", "created_at": "2024-09-04T00:00:00Z"},
    {"id": "e3", "course_id": "c1", "student_id": "s3", "status": "pending", "fee": 0, "paid": 0,
     "created_at": "2024-09-03T00:00:00Z"},
    {"id": "e4", "course_id": "c1", "student_id": "s4", "status": "expired", "fee": "n/a", "paid": null,
     "start_date": "2025-03-17", "created_at": "2024-09-02T00:00:00Z"},
    {"id": "e5", "course_id": "c1", "student_id": "s5", "status": "cancelled", "fee": 10, "paid": 0,
     "created_at": "2024-09-06T00:00:00Z"},
    {"id": "e6", "course_id": "c2", "student_id": "s5", "status": "active", "fee": 10, "paid": 0,
     "created_at": "2024-09-07T00:00:00Z"}]
})json";

// The home's course list, newest first: Physics, then Algebra.
JsonList homeCourses() {
  // Physics comes first so that a dialog preselecting the first course would be caught: the page
  // is opened for Algebra. The entry without an id must not be offered, which addStudent() checks
  // by counting two choices.
  return {Json{{"id", "c2"}, {"title", "Physics"}}, Json{{"id", "c1"}, {"title", "Algebra"}}, Json{{"title", "no id"}}};
}

// The local date in the form the backend keeps in end_date, so the two can be compared as text.
QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

// The last snack bar text shown; empty before the first.

}  // namespace

// Holds one host per test function, so rows, requests and interceptors of one test do not reach
// the next.
class TstCourseStudentsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The same repository the app hands out, shared with the page that open() builds.
  std::shared_ptr<EnrollmentRepository> repository;
  // Belongs to the page and is set by open() alone. cleanup() does not reset it, so a test has to
  // open the page before it uses this pointer or a helper that reads it.
  CourseStudentsScreen* screen = nullptr;

  // Builds the page for c1 with the given home courses and waits until loading has ended. True
  // means only that the load is over, not that it succeeded: failedLoad() also gets true and then
  // looks at the error view. False means the page was not shown or was still loading when the wait
  // ran out.
  bool open(JsonList courses = homeCourses()) {
    auto* page = new TeacherCourseStudentsPage(host->app(), repository, HeldRows<CourseRow>(std::move(courses)), "c1", "Algebra");
    if (!host->showPage(page, true)) return false;
    screen = page->screen();
    // Loading runs on the event loop, so without this wait a test would read the table before its
    // rows arrive.
    return QTest::qWaitFor([&] { return !screen->isLoading(); });
  }
  // The names the table shows, in order.
  QStringList names() const {
    // Reads the rows through shownRow(), so the result follows the current filter and order and
    // not the full list. The name lies two levels down in the row, under student and then profile.
    QStringList out;
    for (int i = 0; i < screen->shownCount(); ++i)
      out << tx::textOf(tx::field(tx::field(screen->shownRow(i).json(), "student"), "profile"), "full_name");
    return out;
  }
  // The display text of the row in the list model: name, number and status joined by dots, as in
  // "Sara • 1001 • نشط".
  QString shownLine(int row) const { return screen->table()->model()->index(row, 0).data().toString(); }
  // The text of a shown row's cell in the column named `key`, as the table's one list gives it.
  QString cell(int row, QStringView key) const {
    // Works from the column list and not from painted pixels. An unknown key and a column without
    // a value function, such as one holding only buttons, both give an empty string, so a mistyped
    // key shows as a failed comparison and not as a crash.
    const ColumnList& columns = CourseStudentsScreen::columns();
    const int at = columnIndex(columns, key);
    return at < 0 || !columns[at].value ? QString() : columns[at].value(screen->shownRow(row));
  }
  QString text(const QString& name) const { return textIn(host->page(), name); }
  // Presses one of the buttons of the table row with that index.
  bool pressRowButton(int row, const QString& button) {
    // The row is made current first, and the button is then looked up by its name alone. Its "row"
    // property therefore has to be compared with the asked row; without that check a button still
    // standing at another row could be pressed and the test would act on the wrong student.
    screen->table()->setCurrentIndex(screen->table()->model()->index(row, 0));
    auto* b = host->find<QToolButton>(button);
    return b && b->property("row").toInt() == row && b->isVisible() && tap(b);
  }
  QDialog* dialogNamed(const QString& name) const { return waitForDialog(name, host->page()); }
  // Pass the loadCount() read before the action. Both conditions are needed: right after a press
  // isLoading() can still be false because the reload has not begun, and the count alone does not
  // tell that the rows have arrived.
  bool waitReloaded(int before) {
    return QTest::qWaitFor([&] { return screen->loadCount() > before && !screen->isLoading(); });
  }
  // Reads the stored row straight from the database, past the page and the repository, so a test
  // sees what was really written. An unknown id gives a default Json.
  Json enrollment(const QString& id) const {
    return host->backend.db().rowsWhere("enrollments", "id", Json(tx::toStd(id))).value(0);
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Qt Test calls this before each test function and also before each data row of
  // searchAndFilters(), so every case starts from the same rows.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kCourseStudentsPageRows);
    // The id has to match teacher_id of c1 and c2 in the rows above.
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
    repository = host->app().get<EnrollmentRepository>();
  }
  // The host goes first and the test's own pointer last, so the repository still exists while the
  // host is torn down.
  void cleanup() {
    host.reset();
    repository.reset();
  }

  void summaryAndTable() {
    QVERIFY(open());
    QCOMPARE(text("appBarTitle"), QStringLiteral("طلاب مقرر Algebra"));
    // Ordered by created_at, newest first: 5, 4, 3 and 2 September. Gone has a newer cancelled
    // enrollment here and an active one in c2, and neither may appear.
    QCOMPARE(names(), QStringList({"Sara", "Omar", "Abla", "Nour"}));
    QCOMPARE(shownLine(0), QStringLiteral("Sara • 1001 • نشط"));
    // Only the active status has an Arabic word in these checks; pending and expired are shown as
    // stored.
    QCOMPARE(shownLine(2), QStringLiteral("Abla • 1003 • pending"));
    // A missing number becomes a dash, so the line keeps its three parts.
    QCOMPARE(shownLine(3), QStringLiteral("Nour • — • expired"));
    QCOMPARE(cell(0, u"status"), QStringLiteral("نشط"));
    QCOMPARE(cell(1, u"number"), QStringLiteral("AB-7"));
    QCOMPARE(cell(2, u"status"), QStringLiteral("pending"));
    QCOMPARE(cell(3, u"name"), QStringLiteral("Nour"));
    QCOMPARE(cell(3, u"number"), QStringLiteral("—"));
    // Fees 100 and 100, paid 150 and 0; the fee of 0 and the fee that does not read count as paid.
    QCOMPARE(text("statStudents"), QStringLiteral("4"));
    // Sara has paid 150 of 100, Abla owes nothing and Nour's fee does not read, which makes three.
    // Omar with 0 of 100 is the one unpaid.
    QCOMPARE(text("statPaid"), QStringLiteral("3"));
    QCOMPARE(text("statUnpaid"), QStringLiteral("1"));
    QCOMPARE(text("sumDue"), QStringLiteral("200.00 ₪"));
    QCOMPARE(text("sumPaid"), QStringLiteral("150.00 ₪"));
    // Taken from the two totals, 200 - 150 = 50. Summing what each student still owes would give
    // 100, because Sara's extra 50 would not offset Omar's 100.
    QCOMPARE(text("sumRemaining"), QStringLiteral("50.00 ₪"));
    QVERIFY(host->find(QStringLiteral("addStudentButton"))->isVisible());
    saveScreenshot(host->page(), QStringLiteral("teacher_course_students_page"));
    QVERIFY(host->leaveByBackButton());
  }

  // The screen's table is the column list's: its headers, widths and texts in the list's order, and
  // each button in the column the list names for it.
  void tableTakesTheColumnList() {
    QVERIFY(open());
    auto* table = host->find<DataTable>(QStringLiteral("studentsTableScroll"));
    QVERIFY(table);
    const ColumnList& columns = CourseStudentsScreen::columns();
    QCOMPARE(table->columns().size(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
      QCOMPARE(table->columns()[i].title, columns[i].header);
      QCOMPARE(table->columns()[i].stretch, columns[i].stretch);
      // Function objects cannot be compared with each other, so the test first checks that both
      // sides have a text function or both lack one, and then compares what they return for the
      // first row.
      QCOMPARE(bool(table->columns()[i].text), bool(columns[i].value));
      if (columns[i].value)
        QCOMPARE(table->columns()[i].text(screen->shownRow(0)), columns[i].value(screen->shownRow(0)));
    }
    // Written out by hand and not derived from the column list, so moving a button to another
    // column has to be confirmed here too.
    const QHash<QString, QString> columnOf = {{QStringLiteral("detailsButton"), QStringLiteral("name")},
                                              {QStringLiteral("editButton"), QStringLiteral("actions")},
                                              {QStringLiteral("removeButton"), QStringLiteral("actions")}};
    // The equal count makes a new button fail here until it gets an entry in the map above.
    QCOMPARE(table->actions().size(), columnOf.size());
    for (int a = 0; a < table->actions().size(); ++a)
      QCOMPARE(table->actionColumn(a), columnIndex(columns, columnOf.value(table->actions()[a].name)));
  }

  // Each row gives the typed search, the chip that is pressed and the names expected afterwards,
  // in table order.
  void searchAndFilters_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("all") << ""
                         << "filter_all" << QStringList{"Sara", "Omar", "Abla", "Nour"};
    QTest::addRow("active hides pending and expired") << ""
                                                      << "filter_active" << QStringList{"Sara", "Omar"};
    QTest::addRow("paid counts a fee of 0 as paid") << ""
                                                    << "filter_paid" << QStringList{"Sara", "Abla", "Nour"};
    QTest::addRow("unpaid") << ""
                            << "filter_unpaid" << QStringList{"Omar"};
    // After trimming and ignoring case the search is "ab". It is found in Omar's number AB-7 and
    // in the name Abla, so one row covers both searched fields.
    QTest::addRow("name or number, any case, trimmed") << "  AB "
                                                       << "filter_all" << QStringList{"Omar", "Abla"};
    // The search alone finds Omar and Abla; Abla's fee of 0 counts as paid, so the unpaid chip
    // leaves only Omar.
    QTest::addRow("search within a filter") << "ab"
                                            << "filter_unpaid" << QStringList{"Omar"};
    QTest::addRow("nothing matches") << "zzz"
                                     << "filter_all" << QStringList{};
  }
  void searchAndFilters() {
    QFETCH(QString, search);
    QFETCH(QString, chip);
    QFETCH(QStringList, shown);
    QVERIFY(open());
    host->find<QLineEdit>(QStringLiteral("studentSearch"))->setText(search);
    QVERIFY(tap(host->find<QPushButton>(chip)));
    // Read right after the tap with no wait for isFiltering(), so for a list this short the answer
    // has to be there already.
    QCOMPARE(names(), shown);
    QWidget* empty = host->find(QStringLiteral("emptyStudents"));
    // The empty view exists even while rows are shown, so its visibility is what counts, not
    // whether it can be found.
    QCOMPARE(empty->isVisible(), shown.isEmpty());
    if (shown.isEmpty()) {
      QCOMPARE(textIn(empty, QStringLiteral("emptyTitle")), QStringLiteral("لا توجد نتائج مطابقة."));
      QCOMPARE(textIn(empty, QStringLiteral("emptyText")), QStringLiteral("يمكنك إضافة طالب من زر \"إضافة طالب\"."));
    }
    // The summary stays over every row.
    QCOMPARE(text("statStudents"), QStringLiteral("4"));
    QCOMPARE(text("sumRemaining"), QStringLiteral("50.00 ₪"));
  }

  // Thousands of rows are searched off the UI thread and the table takes the answer in one step;
  // a search typed while an older one still runs decides, and the older answer never shows.
  void manyRowsNewestSearchDecides() {
    // The rows go into the database before open(), so the first load brings them all. Even numbers
    // have paid 0 of 10 and odd ones 10 of 10, which the chip check at the end relies on. Their
    // created_at is older than that of the four fixed rows.
    lb::Database& db = host->backend.db();
    for (int i = 0; i < 3000; ++i) {
      const std::string id = "m" + std::to_string(i);
      db.insert("profiles", Json{{"id", id}, {"full_name", "n" + std::to_string(i)}});
      db.insert("students", Json{{"id", id}, {"student_number", "N-" + std::to_string(i)}});
      db.insert("enrollments", Json{{"id", "em" + std::to_string(i)},
                                    {"course_id", "c1"},
                                    {"student_id", id},
                                    {"status", "active"},
                                    {"fee", 10},
                                    {"paid", i % 2 ? 10 : 0},
                                    {"created_at", "2024-01-01T00:00:00Z"}});
    }
    QVERIFY(open());
    QTRY_VERIFY(!screen->isFiltering());
    // 3000 inserted rows and the four listed ones.
    QCOMPARE(screen->shownCount(), 3004);
    QCOMPARE(text("statStudents"), QStringLiteral("3004"));
    // Another search starts the reader at its first match, wherever the table stood.
    QScrollBar* bar = screen->table()->verticalScrollBar();
    // The scroll range is known only after the table has been laid out. Setting the bar before
    // that would leave it at 0, and the check below would pass without proving anything.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    auto* field = host->find<SearchField>(QStringLiteral("studentSearch"));
    field->setText(QStringLiteral("n2"));
    field->flush();
    QTRY_VERIFY(!screen->isFiltering());
    // "n2" fits n2, n20 to n29, n200 to n299 and n2000 to n2999, 1111 names in all, so the list is
    // still long and the bar at 0 is not just the result of a list too short to scroll.
    QVERIFY(screen->shownCount() > 100);
    QCOMPARE(bar->value(), 0);
    auto* model = qobject_cast<RowListModel*>(screen->table()->model());
    // The spies start only after the earlier search has settled, so they count nothing but the
    // next two. Both signals are watched because the model may announce new contents by either
    // one.
    QSignalSpy changes(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    field->setText(QStringLiteral("n1"));
    field->flush();
    // Typed without waiting for "n1" to finish, so the second search begins while the first can
    // still be under way.
    field->setText(QStringLiteral("N-299"));
    field->flush();
    QTRY_VERIFY(!screen->isFiltering());
    // Exactly one change in total. A second one would mean that the answer for "n1" had also
    // reached the table.
    QCOMPARE(changes.size() + resets.size(), 1);
    QStringList expected{"n299"};
    // "N-299" is part of the numbers N-299 and N-2990 to N-2999, eleven rows. They share one
    // created_at, and the expected order is the one they were inserted in.
    for (int i = 2990; i < 3000; ++i) expected << QStringLiteral("n%1").arg(i);
    QCOMPARE(names(), expected);
    // The chip narrows the same search; the table shows the page's own rows by index, kept as the
    // text they came in (every enrollment of the course, no parsed copy of each).
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("filter_paid"))));
    QTRY_VERIFY(!screen->isFiltering());
    // Of those eleven, the odd ones are paid: 299, 2991, 2993, 2995, 2997 and 2999.
    QCOMPARE(screen->shownCount(), 6);
    QVERIFY(model->holdsTexts());
    QVERIFY(model->heldCount() >= 3000);
    // order() gives the held row behind each shown position, so a filter changes only the order
    // and leaves the held rows alone.
    for (int i = 0; i < screen->shownCount(); ++i)
      QVERIFY(screen->shownRow(i).json() == model->heldRow(model->order().at(i)).json());
  }

  void searchSurvivesReloadAndClears() {
    QVERIFY(open());
    auto* field = host->find<QLineEdit>(QStringLiteral("studentSearch"));
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("filter_active"))));
    field->setText(QStringLiteral("sa"));
    // No wait after setText(): with four rows the search is answered at once.
    QCOMPARE(names(), QStringList({"Sara"}));
    auto* clear = field->findChild<QAction*>(QStringLiteral("clearSearch"));
    QVERIFY(clear->isVisible());
    // Read before the press; taken afterwards, the count might already include the reload and the
    // wait would never end well.
    const int before = screen->loadCount();
    QVERIFY(tap(host->find<QToolButton>(QStringLiteral("refreshButton"))));
    QVERIFY(waitReloaded(before));
    QCOMPARE(field->text(), QStringLiteral("sa"));
    QCOMPARE(names(), QStringList({"Sara"}));
    clear->trigger();
    QCOMPARE(field->text(), QString());
    QVERIFY(!clear->isVisible());
    // Clearing drops only the search. The active chip stays pressed, so Abla and Nour remain
    // hidden.
    QCOMPARE(names(), QStringList({"Sara", "Omar"}));
  }

  void failedLoad() {
    // A returned reply takes the place of the backend's own, and nullopt lets the request through.
    // Only the enrollments request is dropped, which the page has to report as a network error.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/enrollments")) return lb::Reply::drop();
      return std::nullopt;
    });
    QVERIFY(open());
    QCOMPARE(text("errorTitle"), QStringLiteral("تعذر تحميل الطلاب"));
    QCOMPARE(text("errorText"), AppErrorMessage::networkMessage);
    // Has to be removed before the retry, or the second load would be dropped as well.
    host->backend.setInterceptor({});
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("retryButton"))));
    QTRY_COMPARE(screen->shownCount(), 4);
  }

  void detailsSheetLeadsToTheEditDialog() {
    QVERIFY(open());
    QVERIFY(pressRowButton(0, QStringLiteral("detailsButton")));
    QDialog* sheet = dialogNamed(QStringLiteral("studentDetailsSheet"));
    QVERIFY(sheet);
    // Right to left as the application is, without a direction of its own.
    QCOMPARE(sheet->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(textIn(sheet, QStringLiteral("detailsName")), QStringLiteral("Sara"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailNumber")), QStringLiteral("1001"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailSchool")), QStringLiteral("North"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailPhone")), QStringLiteral("0501"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailCourse")), QStringLiteral("Algebra"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailFee")), QStringLiteral("100.00 ₪"));
    QCOMPARE(textIn(sheet, QStringLiteral("detailPaid")), QStringLiteral("150.00 ₪"));
    // 100 - 150 would be -50, but one student's remainder stops at 0.00. The page's total does let
    // an overpayment count against the others.
    QCOMPARE(textIn(sheet, QStringLiteral("detailRemaining")), QStringLiteral("0.00 ₪"));
    saveDialogScreenshot(host->page(), sheet, QStringLiteral("teacher_course_students_details"));
    QVERIFY(tap(sheet->findChild<QPushButton*>(QStringLiteral("editEnrollmentButton"))));
    QDialog* edit = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    QVERIFY(edit);
    // The field holds the bare number for editing, without the decimals and currency sign of the
    // sheet.
    QCOMPARE(edit->findChild<QLineEdit*>(QStringLiteral("feeField"))->text(), QStringLiteral("100"));
    QCOMPARE(edit->findChild<QComboBox*>(QStringLiteral("statusField"))->currentText(), QStringLiteral("نشط"));
    QCOMPARE(edit->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))->toPlainText(),
             QStringLiteral("front row"));
    saveDialogScreenshot(host->page(), edit, QStringLiteral("teacher_course_students_edit"));
    // Closed without saving, so the enrollment stays as it was and the next sheet opens over the
    // plain page.
    edit->reject();

    // No name, no number: the sheet leaves the empty lines out; the amounts always show.
    QVERIFY(pressRowButton(3, QStringLiteral("detailsButton")));
    sheet = dialogNamed(QStringLiteral("studentDetailsSheet"));
    // The line is left out altogether: no label exists, not even an empty one.
    QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("detailNumber")));
    // The stored fee is "n/a", which is shown as zero.
    QCOMPARE(textIn(sheet, QStringLiteral("detailFee")), QStringLiteral("0.00 ₪"));
    sheet->reject();
  }

  void editEnrollment() {
    QVERIFY(open());
    // A pending enrollment shows no status choice; saving without one keeps pending.
    QVERIFY(pressRowButton(2, QStringLiteral("editButton")));
    QDialog* dialog = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    QVERIFY(dialog);
    auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("feeField"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // Pending is not among the choices, so nothing is selected. Index -1 has to mean "leave the
    // status alone" on saving, or the request would be decided by a mere change of fee.
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("statusField"))->currentIndex(), -1);
    host->backend.clearRequests();
    // Below zero and not finite are refused with the same text, and nothing is sent.
    for (const char* refused : {"-5", "Infinity", "NaN", "1e999"}) {
      fee->setText(refused);
      QVERIFY(tap(save));
      QCOMPARE(lastSnack(), QStringLiteral("الرسوم لا يمكن أن تكون سالبة."));
    }
    // The requests were cleared once the dialog was open, so the count covers just the four
    // refused attempts.
    QCOMPARE(dataRequests(host->backend).size(), 0);
    fee->setText(QStringLiteral(" 45.5 "));
    // Notes of spaces only have to be stored as null, which is checked on the row below.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))->setPlainText(QStringLiteral("  "));
    int before = screen->loadCount();
    QVERIFY(tap(save));
    // Checked straight after the tap, while the save is still running; once it ends the dialog is
    // closed.
    QCOMPARE(save->text(), QStringLiteral("جاري الحفظ..."));
    QVERIFY(!fee->isEnabled());
    QVERIFY(waitReloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم تعديل اشتراك الطالب بنجاح."));
    // A closed dialog may linger until its deferred deletion, so being hidden is accepted as well
    // as being gone.
    QVERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("editEnrollmentDialog")) ||
            !host->page()->findChild<QDialog*>(QStringLiteral("editEnrollmentDialog"))->isVisible());
    const Json e3 = enrollment("e3");
    QCOMPARE(tx::textOf(e3, "status"), QStringLiteral("pending"));
    QCOMPARE(tx::textOf(e3, "fee"), QStringLiteral("45.5"));
    QVERIFY(tx::field(e3, "notes").is_null());

    // Expired to active with a fee: the first monthly fee of its start month.
    QVERIFY(pressRowButton(3, QStringLiteral("editButton")));
    dialog = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    // Index 0 is active, as the row's text after the reload shows.
    dialog->findChild<QComboBox*>(QStringLiteral("statusField"))->setCurrentIndex(0);
    dialog->findChild<QLineEdit*>(QStringLiteral("feeField"))->setText(QStringLiteral("80"));
    before = screen->loadCount();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QVERIFY(waitReloaded(before));
    const JsonList fees = host->backend.db().rowsWhere("enrollment_monthly_fees", "enrollment_id", Json("e4"));
    QCOMPARE(fees.size(), 1);
    // e4 starts on 2025-03-17, so its first fee belongs to 2025-03-01. The current month would be
    // wrong here.
    QCOMPARE(tx::textOf(fees[0], "fee_month"), QStringLiteral("2025-03-01"));
    // Nothing paid of the new fee: now among the unpaid (with Omar and the 45.5 of Abla).
    QCOMPARE(text("statUnpaid"), QStringLiteral("3"));
    QCOMPARE(shownLine(3), QStringLiteral("Nour • — • نشط"));

    // Cancelled by the edit: gone after the reload, its end date untouched.
    QVERIFY(pressRowButton(1, QStringLiteral("editButton")));
    dialog = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    // Index 2 is cancelled: the student leaves the list after the reload.
    dialog->findChild<QComboBox*>(QStringLiteral("statusField"))->setCurrentIndex(2);
    before = screen->loadCount();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    QVERIFY(waitReloaded(before));
    QCOMPARE(names(), QStringList({"Sara", "Abla", "Nour"}));
    // Unlike the remove button, which writes today's date in cancelEnrollment(), a cancellation
    // through the edit dialog leaves end_date null.
    QVERIFY(tx::field(enrollment("e2"), "end_date").is_null());
  }

  void failedEditKeepsTheDialog() {
    QVERIFY(open());
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // Only PATCH is refused, so the page still loads and the failure hits the save alone.
      if (r.method == "PATCH") return lb::Reply::json(403, Json{{"message", "denied"}, {"code", "42501"}});
      return std::nullopt;
    });
    QVERIFY(pressRowButton(0, QStringLiteral("editButton")));
    QDialog* dialog = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("feeField"));
    fee->setText(QStringLiteral("70"));
    const int before = screen->loadCount();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    // The text is chosen by the kind of failure; the backend's own word "denied" does not reach
    // the user.
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر تعديل الاشتراك: ") + AppErrorMessage::refusedMessage);
    QVERIFY(dialog->isVisible());
    QVERIFY(fee->isEnabled());
    QCOMPARE(fee->text(), QStringLiteral("70"));
    // Nothing was stored, so no reload may be started; the dialog keeps the typed fee for another
    // try.
    QCOMPARE(screen->loadCount(), before);
    dialog->reject();
  }

  void cancelEnrollment() {
    QVERIFY(open());
    QVERIFY(pressRowButton(1, QStringLiteral("removeButton")));
    QDialog* dialog = dialogNamed(QStringLiteral("removeConfirmDialog"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, QStringLiteral("dialogTitle")), QStringLiteral("إلغاء تسجيل الطالب"));
    QCOMPARE(textIn(dialog, QStringLiteral("dialogText")),
             QStringLiteral("هل تريد إلغاء تسجيل \"Omar\" من هذا المقرر؟"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("تأكيد"));
    host->backend.clearRequests();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // Gives the event loop time to send a request, so that one sent by mistake would be counted.
    QTest::qWait(20);
    QCOMPARE(dataRequests(host->backend).size(), 0);

    QVERIFY(pressRowButton(1, QStringLiteral("removeButton")));
    dialog = dialogNamed(QStringLiteral("removeConfirmDialog"));
    const int before = screen->loadCount();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QVERIFY(waitReloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم إلغاء تسجيل الطالب."));
    QCOMPARE(names(), QStringList({"Sara", "Abla", "Nour"}));
    QCOMPARE(tx::textOf(enrollment("e2"), "status"), QStringLiteral("cancelled"));
    // Removing ends the enrollment but keeps its row, now cancelled and dated today.
    QCOMPARE(tx::textOf(enrollment("e2"), "end_date"), today());
  }

  void addStudent() {
    Json sent;
    bool refuse = true;
    // Stands in for the backend function and takes sent and refuse by reference, so the test can
    // read the last parameters and change the answer between two presses.
    host->backend.registerRpc("teacher_add_student_to_course", [&](const Json& params, const lb::Caller&) {
      sent = params;
      if (refuse) return lb::Reply::json(400, Json{{"message", "already enrolled"}, {"code", "P0001"}});
      // Dated 2030 so that the new enrollment sorts before the others. s5 already has a cancelled
      // enrollment in c1, which does not hide this one.
      host->backend.db().insert("enrollments", Json{{"id", "e9"},
                                                    {"course_id", params["p_course_id"]},
                                                    {"student_id", "s5"},
                                                    {"status", "active"},
                                                    {"fee", 0},
                                                    {"paid", 0},
                                                    {"created_at", "2030-01-01T00:00:00Z"}});
      return lb::Reply::empty(204);
    });
    QVERIFY(open());
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("addStudentButton"))));
    QDialog* dialog = dialogNamed(QStringLiteral("addStudentDialog"));
    QVERIFY(dialog);
    auto* course = dialog->findChild<QComboBox*>(QStringLiteral("courseField"));
    // The page's own course, not the home's newest; the course without an id is not offered.
    QCOMPARE(course->count(), 2);
    QCOMPARE(course->currentText(), QStringLiteral("Algebra"));
    auto* studentId = dialog->findChild<QLineEdit*>(QStringLiteral("studentIdField"));
    QCOMPARE(studentId->placeholderText(), QStringLiteral("UUID الخاص بالطالب"));
    auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("feeField"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_course_students_add"));

    // With both fields untouched, the missing id is reported before anything is said of the fee.
    QVERIFY(tap(save));
    QCOMPARE(lastSnack(), QStringLiteral("أدخل معرّف الطالب."));
    studentId->setText(QStringLiteral("  s5 "));
    fee->setText(QStringLiteral("-5"));
    QVERIFY(tap(save));
    QCOMPARE(lastSnack(), QStringLiteral("الرسوم لا يمكن أن تكون سالبة."));
    // Still null, so both refusals came from the dialog and the backend function was not called.
    QVERIFY(sent.is_null());

    // Refused by the backend: the safe text, the dialog stays with the input.
    fee->setText(QString());
    QVERIFY(tap(save));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر إضافة الطالب: ") + AppErrorMessage::genericMessage);
    // The exact text pins the request: the id is trimmed, an empty fee is sent as 0.0 and empty
    // notes as an empty string. In the edit dialog, blank notes end up as null instead.
    QCOMPARE(tx::dumpJson(sent), QByteArray(R"({"p_course_id":"c1","p_student_id":"s5","p_fee":0.0,"p_notes":""})"));
    QVERIFY(dialog->isVisible());
    QVERIFY(save->isEnabled());
    // The spaces are still there: trimming applies to the request and leaves the field as typed.
    QCOMPARE(studentId->text(), QStringLiteral("  s5 "));

    // The same input is sent again, and this time the function inserts the row.
    refuse = false;
    const int before = screen->loadCount();
    QVERIFY(tap(save));
    QVERIFY(waitReloaded(before));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تمت إضافة الطالب إلى المقرر بنجاح."));
    QCOMPARE(names().first(), QStringLiteral("Gone"));
  }

  void addWithoutCourses() {
    // An empty course list still opens the page; only adding a student needs the courses.
    QVERIFY(open({}));
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("addStudentButton"))));
    QCOMPARE(lastSnack(), QStringLiteral("لا توجد مقررات لإضافة الطالب إليها."));
    // A dialog that opened a moment later would be missed without this short wait.
    QTest::qWait(20);
    QVERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("addStudentDialog")));
  }

  // Thousands of enrollments are one list view, not a widget per row.
  void manyStudentsAreOneList() {
    Json rows = Json::object();
    // The enrollments reuse s1 to s4 in turn, for example i = 5 gives s2, so no further profiles
    // are needed. One student may then fill many rows: the list shows enrollments and does not
    // merge them by student.
    for (int i = 0; i < 3000; ++i)
      rows["enrollments"].push_back({{"id", "m" + std::to_string(i)},
                                     {"course_id", "c1"},
                                     {"student_id", "s" + std::to_string(1 + i % 4)},
                                     {"status", "active"},
                                     {"fee", 10},
                                     {"paid", i % 2 ? 10 : 0},
                                     {"created_at", "2020-01-01T00:00:00Z"}});
    host->addRows(rows);
    QVERIFY(open());
    QCOMPARE(screen->shownCount(), 3004);
    // The 1500 even rows have paid nothing, and Omar makes 1501.
    QCOMPARE(text("statUnpaid"), QStringLiteral("1501"));
    // With 3004 rows, a widget per row would exceed this bound ten times over.
    QVERIFY(host->page()->findChildren<QWidget*>().size() < 300);
  }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TstCourseStudentsPage)
#include "tst_course_students_page.moc"
