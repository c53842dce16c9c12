/*
 * Drives the teacher's students page inside a test window against an in-process demo backend, and
 * checks three sides of it: what the page shows, which requests it sends and which rows end up
 * stored. Every test, and every data row of a test, starts from a new host holding the same
 * roster, signed in as teacher t-me, and then calls open() before anything else touches the page.
 * A step that should load the list again follows one pattern: read loadCount(), act, then
 * waitReloaded() with the count read before. Recorded requests are cleared just before the step
 * under test, so that a count of requests covers that step alone.
 */
#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/teacher/presentation/roster_values.h"
#include "app/features/teacher/presentation/teacher_students_page.h"
#include "localbackend/auth_service.h"
#include "localbackend/demo_handlers.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QDir>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// Two courses of t-me (Algebra the newer) and one of another teacher. Listed newest first: Sara in
// Algebra (active, 100 paid 40), Omar in Algebra (pending, a fee kept as the text 150), Sara again
// in Physics (active, 100 paid 120), a student without a name in Physics (expired, a fee that does
// not read). A cancelled enrollment and one of the other teacher's course are never listed. Nada
// is enrolled nowhere: the one to add.
const char* kRoster = R"json({
  "profiles": [{"id": "s1", "full_name": "Sara Haddad", "phone": "0501234", "role": "student"},
               {"id": "s2", "full_name": " Omar ", "role": "student"},
               {"id": "s3", "full_name": "   ", "role": "student"},
               {"id": "s4", "full_name": "Gone", "role": "student"},
               {"id": "s5", "full_name": "Other", "role": "student"},
               {"id": "s6", "full_name": "Nada Saleh", "phone": "0599", "role": "student"}],
  "students": [{"id": "s1", "student_number": "1001", "grade": "10", "school_name": "North"},
               {"id": "s2", "student_number": "AB-7", "grade": null},
               {"id": "s3", "student_number": null, "grade": null},
               {"id": "s4", "student_number": "1004"},
               {"id": "s5", "student_number": "1005"},
               {"id": "s6", "student_number": "2006", "grade": "11"}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "grade": "10", "created_at": "2024-09-02T00:00:00Z"},
              {"id": "c2", "teacher_id": "t-me", "title": "Physics", "grade": " ", "created_at": "2024-09-01T00:00:00Z"},
              {"id": "c3", "teacher_id": "t-other", "title": "Chemistry", "created_at": "2024-09-03T00:00:00Z"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active", "fee": 100, "paid": 40,
     "notes": "front row", "start_date": "2024-09-01", "created_at": "2024-09-09T00:00:00Z"},
    {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "pending", "fee": "150", "paid": 0,
     "start_date": "2025-02-10", "created_at": "2024-09-08T00:00:00Z"},
    {"id": "e3", "course_id": "c2", "student_id": "s1", "status": "active", "fee": 100, "paid": 120,
     "created_at": "2024-09-07T00:00:00Z"},
    {"id": "e4", "course_id": "c2", "student_id": "s3", "status": "expired", "fee": "n/a", "paid": null,
     "created_at": "2024-09-06T00:00:00Z"},
    {"id": "e5", "course_id": "c1", "student_id": "s4", "status": "cancelled", "fee": 10, "paid": 0,
     "created_at": "2024-09-10T00:00:00Z"},
    {"id": "e6", "course_id": "c3", "student_id": "s5", "status": "active", "fee": 10, "paid": 0,
     "created_at": "2024-09-11T00:00:00Z"}]
})json";

// The coroutine keeps only the pointer, so the client has to outlive the sign-out. The caller
// starts it detached and then waits on isSignedIn() before it goes on.
QCoro::Task<> signOutOf(tx::BackendClient* client) { co_await client->auth().signOut(); }

// A shown amount without the marks that keep it left to right.
QString plain(QString text) { return text.remove(QChar(0x2066)).remove(QChar(0x2069)); }

// The local date, not UTC, in the form in which the enrollments table keeps its end_date.
QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

}  // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table that the slot of the same
// name runs through, once per row. The helpers above the slots hold no state of their own: they
// read the current host and page each time they are called.
class TstTeacherStudentsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Set by open() alone. A new host from init() does not reset it, so until the test has called
  // open() it still holds the value of an earlier test.
  TeacherStudentsPage* page = nullptr;

  // True means that the page is up and its first load has ended, not that the load succeeded: a
  // page showing its error text passes too, which failedLoadShowsRetry() relies on. A load that
  // outlasts the default limit of qWaitFor gives false.
  bool open() {
    page = new TeacherStudentsPage(host->app());
    if (!host->showPage(page, true)) return false;
    return QTest::qWaitFor([&] { return !page->isLoading(); });
  }
  // Needs the count read before the action. Asking only for !isLoading() would pass at once when
  // the load has not started yet, and asking only for a higher count could pass while the load
  // still runs.
  bool waitReloaded(int before) {
    return QTest::qWaitFor([&] { return page->loadCount() > before && !page->isLoading(); });
  }
  // The enrollment ids of the cards, in order.
  QStringList ids() const {
    QStringList out;
    for (int i = 0; i < page->shownCount(); ++i) out << page->shownRow(i).id();
    return out;
  }
  // Gives -1 for an enrollment that is not shown. Positions move with each search, filter and
  // reload, so the id is looked up again at each use and not kept as a number.
  int indexOf(const QString& id) const { return int(ids().indexOf(id)); }
  QString text(const QString& name) const { return textIn(host->page(), name); }
  // Counts the reads of the list since the last clearRequests(). Updates of an enrollment go to
  // the same path with another method and are left out by the GET.
  QList<lb::Request> rosterReads() const { return host->backend.requestsTo("/rest/v1/enrollments", "GET"); }
  // Runs one entry of a card's menu as a user picks it.
  bool pick(const QString& id, const QString& key) {
    // Opens the menu by a direct call, without a mouse; menuFollowsTheStatus() is the test that
    // clicks the real button. The result is null when the page refuses a menu, as it does while an
    // action is running.
    QMenu* menu = page->openActions(indexOf(id));
    if (!menu) return false;
    // Entries are found by object name and not by their text, so a changed label does not break
    // the tests. An entry that the status does not offer makes pick() return false.
    QAction* action = menu->findChild<QAction*>(key);
    if (!action) return false;
    // trigger() runs the connected slots before it returns, so state set at the start of an
    // action, such as isBusy(), can be checked right after pick(). A dialog is still waited for
    // with dialogNamed().
    action->trigger();
    menu->close();
    return true;
  }
  QDialog* dialogNamed(const QString& name) const { return waitForDialog(name, host->page()); }
  // Reads the backend's table and not the page, so a test sees what was really stored even if the
  // cards show something else.
  Json enrollment(const QString& id) const {
    return host->backend.db().rowsWhere("enrollments", "id", Json(tx::toStd(id))).value(0);
  }
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is sent by hand. It also goes out when the index stays the same, which is how
  // thousandsAreOneList() has the same status read again.
  void choose(const QString& combo, int index) {
    auto* box = host->find<QComboBox>(combo);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

 private slots:
  // Runs once, before the first test, while init() and cleanup() run around each test and each
  // data row.
  void initTestCase() { tx::setTimeScale(0.2); }
  // A new backend each time lets a test cancel, edit or add enrollments without touching the next
  // one. The sign-in comes before open() because the page starts loading as it is shown.
  void init() {
    host = std::make_unique<PageHost>();
    host->useDemoHandlers();
    host->addRows(kRoster);
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
  }
  void cleanup() { closeWhenIdle<TeacherStudentsPage>(host); }

  void cardsShowStudentsStatusAndMoney() {
    QVERIFY(open());
    QCOMPARE(text("appBarTitle"), QStringLiteral("إدارة طلاب المقررات"));
    // The order is by created_at, newest first: e1 is of the 9th, e2 of the 8th, e3 of the 7th and
    // e4 of the 6th. The cancelled e5 (10th) and the other teacher's e6 (11th) are newer still and
    // would lead the list if they were let in.
    QCOMPARE(ids(), QStringList({"e1", "e2", "e3", "e4"}));
    // A student in two listed courses counts twice.
    QCOMPARE(text("counterValue"), QStringLiteral("4"));
    QCOMPARE(text("counterText"), QStringLiteral("الطلاب"));

    const auto sara = TeacherStudentsPage::cardOf(page->shownRow(0));
    QCOMPARE(sara.name, QStringLiteral("Sara Haddad"));
    QCOMPARE(sara.status, QStringLiteral("نشط"));
    // Number, grade and phone in this order. The number and the grade carry a label, the phone
    // stands alone.
    QCOMPARE(sara.info, QStringList({"رقم: 1001", "الصف: 10", "0501234"}));
    QCOMPARE(sara.course, QStringLiteral("Algebra"));
    // What remains is the fee less what was paid: 100 - 40 = 60, and a debt above zero is red.
    QCOMPARE(RosterValues::money(sara.remaining), QStringLiteral("60.00"));
    QCOMPARE(sara.remainingColor, PageKit::red);
    // Paid more than the fee: the remainder keeps its sign and is green.
    const auto overpaid = TeacherStudentsPage::cardOf(page->shownRow(2));
    // 100 - 120 = -20. The amount is not cut off at zero, so the teacher can see that too much was
    // paid.
    QCOMPARE(RosterValues::money(overpaid.remaining), QStringLiteral("-20.00"));
    QCOMPARE(overpaid.remainingColor, PageKit::green);
    // A fee kept as text reads as its number; one that does not read is 0.
    const auto omar = TeacherStudentsPage::cardOf(page->shownRow(1));
    // The profile holds " Omar " with spaces around it; the card trims them.
    QCOMPARE(omar.name, QStringLiteral("Omar"));
    QCOMPARE(omar.status, QStringLiteral("قيد الانتظار"));
    QCOMPARE(RosterValues::money(omar.fee), QStringLiteral("150.00"));
    // A part without a value leaves no line behind: Omar has a null grade and no phone, so only
    // his number is left.
    QCOMPARE(omar.info, QStringList({"رقم: AB-7"}));
    const auto nameless = TeacherStudentsPage::cardOf(page->shownRow(3));
    // A name of spaces alone counts as no name and gets the placeholder text.
    QCOMPARE(nameless.name, QStringLiteral("بدون اسم"));
    // The letter is taken from the placeholder, so a card without a name still has one to draw.
    QCOMPARE(CardDelegate::firstGrapheme(nameless.name), QStringLiteral("ب"));
    QCOMPARE(nameless.status, QStringLiteral("منتهي"));
    // The stored fee is the text n/a. It counts as 0 and does not keep the enrollment off the
    // list.
    QCOMPARE(RosterValues::money(nameless.fee), QStringLiteral("0.00"));
    QCOMPARE(nameless.info, QStringList());
    // The card shows the roster's one column list; a cell is read by its column's key.
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(0), u"phone"), QStringLiteral("0501234"));
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(0), u"course"), sara.course);
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(0), u"remaining"), QStringLiteral("60.00"));
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(2), u"remaining"), QStringLiteral("-20.00"));
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(1), u"fee"), QStringLiteral("150.00"));
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(3), u"name"), nameless.name);
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(3), u"status"), nameless.status);
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(3), u"phone"), QString());
    // A key that no column has gives empty text, the same as a cell without a value.
    QCOMPARE(TeacherStudentsPage::cellText(page->shownRow(0), u"no such column"), QString());
    // Cells are looked up by key, so two columns sharing one would both show the same cell. A set
    // drops repeats, and its size equals the number of columns only when each key is used once.
    QSet<QString> keys;
    for (const TableColumn& column : TeacherStudentsPage::columns()) keys.insert(column.key);
    QCOMPARE(keys.size(), TeacherStudentsPage::columns().size());

    // The course menu: all courses, then each course with its grade when it has one.
    auto* courses = host->find<QComboBox>(QStringLiteral("courseFilter"));
    // One entry for all courses and two for the courses of t-me. Chemistry belongs to the other
    // teacher and is not offered.
    QCOMPARE(courses->count(), 3);
    QCOMPARE(courses->itemText(0), QStringLiteral("جميع المقررات"));
    QCOMPARE(courses->itemText(1), QStringLiteral("Algebra - 10"));
    // The grade of Physics is a single space, which counts as none, so no dash follows the title.
    QCOMPARE(courses->itemText(2), QStringLiteral("Physics"));
    auto* statuses = host->find<QComboBox>(QStringLiteral("statusFilter"));
    QCOMPARE(statuses->itemText(0), QStringLiteral("كل الحالات"));
    // Index 2 is pending; index 1 is active, the entry that the other tests choose by number.
    QCOMPARE(statuses->itemText(2), QStringLiteral("قيد الانتظار"));
  }

  // Above 620 pixels inside the card, course and status share a row (48 and 52 parts of it);
  // below, the three controls stand one under the other at full width.
  // Pushed over another page, it is left by its back button and by Esc.
  void leftByBackOrEscape_data() {
    // The way of leaving travels through the table as an int and is turned back with Leave(how) in
    // the test.
    QTest::addColumn<int>("how");
    QTest::addRow("back button") << int(Leave::BackButton);
    QTest::addRow("escape") << int(Leave::Escape);
  }
  void leftByBackOrEscape() {
    QFETCH(int, how);
    QVERIFY(open());
    QTRY_VERIFY(host->find<QWidget>(QStringLiteral("backButton"))->isVisible());
    QVERIFY(leavePage(host->navigator, Leave(how)));
    // One page left on the stack: the one underneath, with the students page gone from above it.
    QTRY_COMPARE(host->navigator.depth(), 1);
  }

  void filtersFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::addRow("wide window") << 1280 << true;
    // 620 + 32 + 32 = 684 pixels of window leave exactly 620 inside the card, and that still
    // counts as wide. One pixel less, 683, leaves 619 and stacks the controls. The two rows pin
    // the limit from both sides.
    QTest::addRow("just wide enough") << 620 + 2 * 16 + 2 * 16 << true;
    QTest::addRow("just too narrow") << 619 + 2 * 16 + 2 * 16 << false;
    QTest::addRow("narrow window") << 560 << false;
  }
  void filtersFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    QVERIFY(open());
    // The page follows the size of the navigator that holds it, so the navigator is what gets
    // resized.
    host->navigator.resize(width, 800);
    QTest::qWait(30);
    QCoreApplication::processEvents();
    auto* course = host->find<QComboBox>(QStringLiteral("courseFilter"));
    auto* status = host->find<QComboBox>(QStringLiteral("statusFilter"));
    auto* search = host->find<QLineEdit>(QStringLiteral("studentSearch"));
    // Positions are mapped to the page because y() alone is relative to each widget's own parent.
    // The comparison is retried, as the new layout may take another pass of the event loop.
    QTRY_COMPARE(course->mapTo(page, QPoint()).y() == status->mapTo(page, QPoint()).y(), sideBySide);
    // One check is enough for the side by side case, where the course menu has the same y as the
    // status menu.
    QVERIFY(search->mapTo(page, QPoint()).y() > status->mapTo(page, QPoint()).y());
    if (sideBySide) {
      // The share is taken of the two widths together and leaves out the gap between them: 48 /
      // (48 + 52) = 0.48. The tolerance of 0.01 leaves room for rounding to whole pixels.
      const double share = double(course->width()) / (course->width() + status->width());
      QVERIFY2(std::abs(share - 0.48) < 0.01, qPrintable(QString::number(share)));
      // The course menu stands at the start side: the right, in a right-to-left page.
      QVERIFY(course->mapTo(page, QPoint()).x() > status->mapTo(page, QPoint()).x());
    } else {
      // Stacked, each control takes the full width, so the search field serves as the measure for
      // the other two.
      QCOMPARE(course->width(), search->width());
      QCOMPARE(status->width(), search->width());
    }
    // At the width of the case (the fixture's own shot is always 1280 wide).
    const QString dir = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + "/screenshots";
    // QPixmap::save() does not create folders. The file name carries the layout and the width, as
    // in teacher_students_wide_684.png, so the rows do not overwrite each other's picture.
    QDir().mkpath(dir);
    QVERIFY(host->navigator.grab().save(dir + "/teacher_students_" + (sideBySide ? "wide_" : "narrow_") +
                                        QString::number(width) + ".png"));
  }

  void searchIsLocal_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    // The query is trimmed and its case ignored. Sara has two enrollments, and the search keeps or
    // drops enrollments, not students, so both of her cards stay.
    QTest::addRow("capitals and spaces find a name") << "  SARA " << QStringList{"e1", "e3"};
    QTest::addRow("part of a course title") << "lgeb" << QStringList{"e1", "e2"};
    QTest::addRow("a phone") << "0501" << QStringList{"e1", "e3"};
    QTest::addRow("a student number") << "ab-7" << QStringList{"e2"};
    // Sara is in grade 10. Omar's e2 is in Algebra, a course whose own grade is also 10, and is
    // not found: the grade of a course is not searched, although the course menu shows it.
    QTest::addRow("a student's grade") << "10" << QStringList{"e1", "e3"};
    QTest::addRow("nothing matches") << "zzz" << QStringList{};
    // A query of spaces filters nothing, the same as an empty one.
    QTest::addRow("blank shows all") << "   " << QStringList{"e1", "e2", "e3", "e4"};
  }
  void searchIsLocal() {
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    QVERIFY(open());
    // Drops the requests of the first load, so that the count of 0 further down speaks of the
    // search alone.
    host->backend.clearRequests();
    auto* field = host->find<QLineEdit>(QStringLiteral("studentSearch"));
    // isSearching() has to be true by the time setText() returns. Otherwise the wait that follows
    // would pass at once and the old list would be compared.
    field->setText(query);
    // The list answers once typing rests.
    QTRY_VERIFY(!page->isSearching());
    QCOMPARE(ids(), shown);
    // The counter follows the cards shown, not the number of enrollments loaded.
    QCOMPARE(text("counterValue"), QString::number(shown.size()));
    QWidget* empty = host->find(QStringLiteral("emptyStudents"));
    QCOMPARE(empty->isVisible(), shown.isEmpty());
    if (shown.isEmpty())
      QCOMPARE(textIn(empty, "emptyTitle"), QStringLiteral("لا يوجد طلاب مطابقون للبحث أو الفلترة."));
    QCOMPARE(dataRequests(host->backend).size(), 0);
    // The clear button goes by the raw text: three spaces filter nothing, yet they are there to be
    // cleared.
    QCOMPARE(field->findChild<QAction*>(QStringLiteral("clearSearch"))->isVisible(), !query.isEmpty());
  }

  // The filters go to the server and load again; the search text stays through every load.
  void filtersLoadAgain() {
    QVERIFY(open());
    // Typed before any filter is touched, so each later load has a search text that it could lose.
    host->find<QLineEdit>(QStringLiteral("studentSearch"))->setText(QStringLiteral("sara"));
    QTRY_VERIFY(!page->isSearching());
    host->backend.clearRequests();
    int before = page->loadCount();
    choose(QStringLiteral("statusFilter"), 1);
    QVERIFY(waitReloaded(before));
    QCOMPARE(rosterReads().size(), 1);
    // The rule that keeps cancelled enrollments out is sent with every read. A chosen status adds
    // a second condition under the same name and does not replace it, and the server applies both.
    QCOMPARE(rosterReads()[0].queryValues("status"), QStringList({"neq.cancelled", "eq.active"}));
    QVERIFY(!rosterReads()[0].hasQuery("course_id"));
    QCOMPARE(ids(), QStringList({"e1", "e3"}));

    before = page->loadCount();
    choose(QStringLiteral("courseFilter"), 2);
    QVERIFY(waitReloaded(before));
    // The requests are not cleared between the steps from here on, so the newest read is the last
    // one in the list.
    QCOMPARE(rosterReads().last().queryValue("course_id"), QStringLiteral("eq.c2"));
    QCOMPARE(rosterReads().last().queryValues("status"), QStringList({"neq.cancelled", "eq.active"}));
    // Physics has e3 and e4; e4 is expired and falls to the status filter, which still holds after
    // the course was chosen.
    QCOMPARE(ids(), QStringList({"e3"}));
    QCOMPARE(host->find<QComboBox>(QStringLiteral("courseFilter"))->currentIndex(), 2);
    QCOMPARE(host->find<QLineEdit>(QStringLiteral("studentSearch"))->text(), QStringLiteral("sara"));

    // All courses and all statuses again: no course filter, no status filter; cancelled stays out.
    host->find<QLineEdit>(QStringLiteral("studentSearch"))->clear();
    // Each choice starts a load of its own. The count is read again between the two, so that the
    // second wait cannot be met by the first load.
    before = page->loadCount();
    choose(QStringLiteral("courseFilter"), 0);
    QVERIFY(waitReloaded(before));
    before = page->loadCount();
    choose(QStringLiteral("statusFilter"), 0);
    QVERIFY(waitReloaded(before));
    QVERIFY(!rosterReads().last().hasQuery("course_id"));
    QCOMPARE(rosterReads().last().queryValues("status"), QStringList({"neq.cancelled"}));
    // Retried because clearing the text started a search as well, and the list may answer it a
    // little after the load.
    QTRY_COMPARE(ids(), QStringList({"e1", "e2", "e3", "e4"}));
  }

  void failedLoadShowsRetry() {
    // Signed out before the page exists, so its very first load is the one that fails.
    tx::detach(signOutOf(host->client.get()), "sign out");
    QTRY_VERIFY(!host->client->auth().isSignedIn());
    QVERIFY(open());
    QCOMPARE(text("errorText"), QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QCOMPARE(host->find<QPushButton>(QStringLiteral("retryButton"))->text(), QStringLiteral("إعادة المحاولة"));
    // The rows are still in the backend, so signing in again is all that the retry needs to
    // succeed.
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
    const int before = page->loadCount();
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("retryButton"))));
    QVERIFY(waitReloaded(before));
    QCOMPARE(page->shownCount(), 4);
  }

  void menuFollowsTheStatus_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("texts");
    // The three entries that each status gets. Cancelling is added for an active enrollment and
    // reactivating for an expired one, while a pending one gets neither. The order is compared
    // too.
    const QStringList common = {"عرض التفاصيل", "تغيير كلمة المرور", "تعديل الاشتراك"};
    QTest::addRow("active") << "e1" << (common + QStringList{"إلغاء الاشتراك"});
    QTest::addRow("pending") << "e2" << common;
    QTest::addRow("expired") << "e4" << (common + QStringList{"إعادة التفعيل"});
  }
  void menuFollowsTheStatus() {
    QFETCH(QString, id);
    QFETCH(QStringList, texts);
    QVERIFY(open());
    // The card's own button opens it, where the card shows it.
    const QModelIndex index = page->list()->model()->index(indexOf(id), 0);
    // visualRect() gives a place that can be clicked only while the row is inside the viewport, so
    // the card is scrolled into view first.
    page->list()->scrollTo(index);
    const QRect item = page->list()->visualRect(index);
    // The button stands at the card's end corner: the left one, right to left.
    const QPoint button(item.left() + 8 + 12 + 17, item.top() + 4 + 10 + 17);
    // Item views take mouse events on their viewport, not on the view itself. The click lands 37
    // pixels from the card's left edge and 31 from its top, in the same coordinates as
    // visualRect().
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    QMenu* menu = nullptr;
    // The assignment inside the condition repeats the lookup on each try, and && keeps isVisible()
    // from being called on null.
    QTRY_VERIFY((menu = page->findChild<QMenu*>(QStringLiteral("enrollmentActions"))) && menu->isVisible());
    QStringList shown;
    for (QAction* action : menu->actions()) shown << action->text();
    QCOMPARE(shown, texts);
    menu->close();
  }

  void detailsLeadToTheEdit() {
    QVERIFY(open());
    QVERIFY(pick("e1", "details"));
    QDialog* details = dialogNamed(QStringLiteral("enrollmentDetailsDialog"));
    QVERIFY(details);
    // Right to left as the application is, without a direction of its own.
    QCOMPARE(details->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(textIn(details, "detailsTitle"), QStringLiteral("Sara Haddad"));
    QCOMPARE(textIn(details, "detailNumber"), QStringLiteral("1001"));
    QCOMPARE(textIn(details, "detailSchool"), QStringLiteral("North"));
    QCOMPARE(textIn(details, "detailPhone"), QStringLiteral("0501234"));
    QCOMPARE(textIn(details, "detailCourse"), QStringLiteral("Algebra"));
    QCOMPARE(textIn(details, "detailStatus"), QStringLiteral("نشط"));
    // plain() takes out the direction marks around the amount, which would make the texts differ
    // although they look alike.
    QCOMPARE(plain(textIn(details, "detailFee")), QStringLiteral("100.00"));
    QCOMPARE(plain(textIn(details, "detailRemaining")), QStringLiteral("60.00"));
    QCOMPARE(plain(textIn(details, "detailPaid")), QStringLiteral("40.00"));
    QCOMPARE(textIn(details, "detailNotes"), QStringLiteral("front row"));
    // The page is busy only while the details are read. Once the dialog stands, the cover must be
    // gone, or the edit could not start from here.
    QVERIFY(!page->isBusy());
    saveDialogScreenshot(host->page(), details, QStringLiteral("teacher_students_details"));
    QVERIFY(tap(details->findChild<QPushButton*>(QStringLiteral("editEnrollmentButton"))));
    QDialog* edit = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    QVERIFY(edit);
    // The field shows the number as it is edited, 100.0, while the details show it as money,
    // 100.00.
    QCOMPARE(edit->findChild<QLineEdit*>(QStringLiteral("feeField"))->text(), QStringLiteral("100.0"));
    QCOMPARE(edit->findChild<QComboBox*>(QStringLiteral("statusField"))->currentText(), QStringLiteral("نشط"));
    edit->reject();

    // Gone meanwhile: nothing to show.
    host->backend.db().update(
        "enrollments", [](const Json& r) { return r["id"] == "e2"; }, Json{{"course_id", "c3"}});
    // The row has just moved to the other teacher's course, but nothing was loaded again, so the
    // card and its menu are still there. The details are read anew from the backend and find
    // nothing.
    QVERIFY(pick("e2", "details"));
    QTRY_COMPARE(lastSnack(), QStringLiteral("لم يتم العثور على بيانات الاشتراك."));
    QVERIFY(!openDialog(QStringLiteral("enrollmentDetailsDialog"), host->page()));
    QVERIFY(!page->isBusy());
  }

  // Pending to active: the status is stored, then the first monthly fee of the start month.
  void editCreatesTheFirstFee() {
    QVERIFY(open());
    QVERIFY(pick("e2", "edit"));
    QDialog* dialog = dialogNamed(QStringLiteral("editEnrollmentDialog"));
    QVERIFY(dialog);
    auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("feeField"));
    // The fee is stored as the text 150; the form reads it as a number and writes it as 150.0.
    QCOMPARE(fee->text(), QStringLiteral("150.0"));
    auto* status = dialog->findChild<QComboBox*>(QStringLiteral("statusField"));
    QCOMPARE(status->currentText(), QStringLiteral("قيد الانتظار"));
    QStringList options;
    for (int i = 0; i < status->count(); ++i) options << status->itemText(i);
    // The order matters, as the test picks the status by its index below. Cancelled is offered
    // here although the list never shows such an enrollment.
    QCOMPARE(options, QStringList({"قيد الانتظار", "نشط", "منتهي", "ملغى"}));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    host->backend.clearRequests();
    // Empty, not a number, and below zero. An empty fee is refused here, while the dialog that
    // adds a student takes it as 0.
    for (const char* refused : {"", "abc", "-1"}) {
      fee->setText(QString::fromLatin1(refused));
      QVERIFY(tap(save));
      QCOMPARE(lastSnack(), QStringLiteral("قيمة الرسوم غير صحيحة."));
    }
    // All three were turned away in the form, before anything was sent.
    QCOMPARE(dataRequests(host->backend).size(), 0);
    fee->setText(QStringLiteral("150.0"));
    status->setCurrentIndex(1);
    emit status->activated(1);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))->setPlainText(QStringLiteral("  "));
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_students_edit"));
    const int before = page->loadCount();
    QVERIFY(tap(save));
    QVERIFY(waitReloaded(before));
    // Looks through all messages and not just the last one, since another may follow once the page
    // has loaded again.
    QCOMPARE(snackTexts().filter(QStringLiteral("تم تحديث اشتراك الطالب.")).size(), 1);
    const Json e2 = enrollment("e2");
    QCOMPARE(tx::textOf(e2, "status"), QStringLiteral("active"));
    QCOMPARE(tx::textOf(e2, "fee"), QStringLiteral("150.0"));
    // Notes of spaces alone are stored as null, not as an empty text.
    QVERIFY(tx::field(e2, "notes").is_null());
    const JsonList fees = host->backend.db().rowsWhere("enrollment_monthly_fees", "enrollment_id", Json("e2"));
    QCOMPARE(fees.size(), 1);
    // The enrollment starts on 2025-02-10, and a fee month is kept as the first day of its month:
    // 2025-02-01.
    QCOMPARE(tx::textOf(fees[0], "fee_month"), QStringLiteral("2025-02-01"));
    QCOMPARE(tx::textOf(fees[0], "status"), QStringLiteral("unpaid"));
    QCOMPARE(TeacherStudentsPage::cardOf(page->shownRow(indexOf("e2"))).status, QStringLiteral("نشط"));
  }

  void cancelAsksFirst() {
    QVERIFY(open());
    QVERIFY(pick("e1", "cancel"));
    QDialog* dialog = dialogNamed(QStringLiteral("cancelEnrollmentDialog"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), QStringLiteral("إلغاء اشتراك الطالب"));
    QCOMPARE(textIn(dialog, "dialogText"), QStringLiteral("هل تريد إلغاء اشتراك \"Sara Haddad\" في هذا المقرر؟"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(),
             QStringLiteral("نعم، إلغاء الاشتراك"));
    host->backend.clearRequests();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // Leaves a moment for a request that should not come, so the count of 0 means more than that
    // none was sent yet.
    QTest::qWait(20);
    QCOMPARE(dataRequests(host->backend).size(), 0);

    QVERIFY(pick("e1", "cancel"));
    // Looked up again: this is a new dialog, and the pointer to the dismissed one must not be used
    // any more.
    dialog = dialogNamed(QStringLiteral("cancelEnrollmentDialog"));
    const int before = page->loadCount();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QVERIFY(waitReloaded(before));
    QCOMPARE(snackTexts().filter(QStringLiteral("تم إلغاء اشتراك الطالب.")).size(), 1);
    QCOMPARE(tx::textOf(enrollment("e1"), "status"), QStringLiteral("cancelled"));
    QCOMPARE(tx::textOf(enrollment("e1"), "end_date"), today());
    // e1 is now cancelled, and the read leaves cancelled enrollments out, so its card is gone
    // after the reload.
    QCOMPARE(ids(), QStringList({"e2", "e3", "e4"}));
    QVERIFY(!page->isBusy());
  }

  void reactivateAsksNothing() {
    // An expired enrollment with a start date, which e4 lacks and the fee month below is taken
    // from. It is the oldest by created_at, so it stands last.
    host->addRows(R"json({"enrollments": [{"id": "e7", "course_id": "c1", "student_id": "s6", "status": "expired",
                          "fee": 80, "paid": 0, "start_date": "2025-05-20", "created_at": "2024-09-01T00:00:00Z"}]})json");
    QVERIFY(open());
    const int before = page->loadCount();
    QVERIFY(pick("e7", "reactivate"));
    // Checked before the event loop runs again: the page has to be busy from the moment the entry
    // is picked, not only once the request is out.
    QVERIFY(page->isBusy());
    QVERIFY(host->find(QStringLiteral("busyCover"))->isVisible());
    QVERIFY(!page->openActions(0));  // the cover keeps a second action from starting
    QVERIFY(waitReloaded(before));
    QCOMPARE(lastSnack(), QStringLiteral("تمت إعادة تفعيل اشتراك الطالب."));
    QCOMPARE(tx::textOf(enrollment("e7"), "status"), QStringLiteral("active"));
    const JsonList fees = host->backend.db().rowsWhere("enrollment_monthly_fees", "enrollment_id", Json("e7"));
    QCOMPARE(fees.size(), 1);
    // The start date 2025-05-20 gives the fee month 2025-05-01.
    QCOMPARE(tx::textOf(fees[0], "fee_month"), QStringLiteral("2025-05-01"));
    QVERIFY(!page->isBusy());
    QVERIFY(!host->find(QStringLiteral("busyCover"))->isVisible());
  }

  void failedRowActionKeepsTheList() {
    QVERIFY(open());
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // Refuses just the write. An empty optional passes any other request on to the demo
      // handlers, so reads keep working.
      if (r.method == "PATCH") return lb::Reply::json(403, Json{{"message", "denied"}, {"code", "42501"}});
      return std::nullopt;
    });
    const int before = page->loadCount();
    QVERIFY(pick("e4", "reactivate"));
    QTRY_COMPARE(lastSnack(), AppErrorMessage::refusedMessage);
    QVERIFY(!page->isBusy());
    // Nothing changed on the server, so a refused action does not load the list again and the
    // teacher keeps the cards as they were.
    QCOMPARE(page->loadCount(), before);
    QCOMPARE(ids(), QStringList({"e1", "e2", "e3", "e4"}));
  }

  void addFindsAndEnrolsAStudent() {
    QVERIFY(open());
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("addStudentButton"))));
    QDialog* dialog = dialogNamed(QStringLiteral("addStudentDialog"));
    QVERIFY(dialog);
    // No course filter: the newest course.
    auto* course = dialog->findChild<QComboBox*>(QStringLiteral("courseField"));
    // Algebra was created a day after Physics. This menu has no entry for all courses, so its
    // index 0 is Algebra and 1 is Physics, one less than in the page's filter.
    QCOMPARE(course->currentText(), QStringLiteral("Algebra - 10"));
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("studentSearchField"));
    auto* searchButton = dialog->findChild<QPushButton*>(QStringLiteral("searchButton"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    QCOMPARE(save->text(), QStringLiteral("إضافة الطالب"));

    // Nothing chosen yet; a blank search sends nothing.
    QVERIFY(tap(save));
    // A student has to be chosen before saving, and this is told ahead of any word about the fee,
    // which is still empty here.
    QCOMPARE(lastSnack(), QStringLiteral("يرجى البحث عن الطالب واختياره أولًا."));
    host->backend.clearRequests();
    search->setText(QStringLiteral("   "));
    QVERIFY(tap(searchButton));
    QCOMPARE(dataRequests(host->backend).size(), 0);

    // Enter in the field searches (and presses no other button).
    search->setText(QStringLiteral(" sa "));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("result_s6")));
    // In a dialog, Enter would also press the default button. The dialog still standing shows that
    // the key went to the search alone.
    QVERIFY(dialog->isVisible());
    const QList<lb::Request> calls = host->backend.requestsTo("/rest/v1/rpc/teacher_search_students");
    // Exactly one call: neither the blank search nor a second trigger of the Enter key reached the
    // server.
    QCOMPARE(calls.size(), 1);
    // The text goes out trimmed, together with the course, since the answer tells how each student
    // stands in that course. The letters sa are in both Sara and Saleh, which brings back the two
    // students compared below.
    QCOMPARE(tx::dumpJson(calls[0].json()), QByteArray(R"({"p_course_id":"c1","p_search":"sa"})"));
    // Sara is already enrolled in Algebra and says so; Nada is not.
    auto* sara = dialog->findChild<QWidget*>(QStringLiteral("result_s1"));
    QCOMPARE(textIn(sara, "resultStatus"), QStringLiteral("نشط"));
    QVERIFY(
        !dialog->findChild<QWidget*>(QStringLiteral("result_s6"))->findChild<QLabel*>(QStringLiteral("resultStatus")));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("chosenNotice"))->isVisible());
    QVERIFY(tap(dialog->findChild<QWidget*>(QStringLiteral("result_s6"))));
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("chosenNotice"))->isVisible());
    // The row carries its choice as a property, next to the notice that the dialog shows.
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("result_s6"))->property("chosen").toBool());
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_students_add"));
    // Another course empties the results and the choice; the search text stays.
    course->setCurrentIndex(1);
    // setCurrentIndex() alone does not emit activated(), the signal of a user's choice, so it is
    // sent by hand.
    emit course->activated(1);
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("chosenNotice"))->isVisible());
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("searchResults"))->isVisible());
    QCOMPARE(search->text(), QStringLiteral(" sa "));
    course->setCurrentIndex(0);
    // Back on Algebra, but the old results do not return; a new search has to fetch them.
    emit course->activated(0);

    // A new search clears the choice, even when the same student comes back.
    QVERIFY(tap(searchButton));
    QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("result_s6")));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("chosenNotice"))->isVisible());
    QVERIFY(tap(dialog->findChild<QWidget*>(QStringLiteral("result_s6"))));

    auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("feeField"));
    QCOMPARE(fee->placeholderText(), QStringLiteral("اتركها فارغة لاستخدام سعر المقرر"));
    fee->setText(QStringLiteral("ten"));
    QVERIFY(tap(save));
    QCOMPARE(lastSnack(), QStringLiteral("قيمة الرسوم غير صحيحة."));
    // A blank fee is sent as 0: the procedure decides what the course's price means then.
    fee->clear();
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))->setPlainText(QStringLiteral(" new "));
    const int before = page->loadCount();
    QVERIFY(tap(save));
    QVERIFY(waitReloaded(before));
    const QList<lb::Request> adds = host->backend.requestsTo("/rest/v1/rpc/teacher_add_student_to_course");
    QCOMPARE(adds.size(), 1);
    // The notes are trimmed, from " new " to "new". The course is the one chosen in the dialog,
    // and the student is the one chosen after the second search.
    QCOMPARE(tx::dumpJson(adds[0].json()),
             QByteArray(R"({"p_course_id":"c1","p_student_id":"s6","p_fee":0.0,"p_notes":"new"})"));
    QCOMPARE(snackTexts().filter(QStringLiteral("تمت إضافة الطالب إلى المقرر بنجاح.")).size(), 1);
    QVERIFY(!openDialog(QStringLiteral("addStudentDialog"), host->page()));
    QVERIFY(host->find<QLineEdit>(QStringLiteral("studentSearch")));
    // Nada was enrolled nowhere before, so one card under her name shows that the reloaded list
    // holds the new enrollment.
    host->find<QLineEdit>(QStringLiteral("studentSearch"))->setText(QStringLiteral("nada"));
    QTRY_VERIFY(!page->isSearching());
    QCOMPARE(page->shownCount(), 1);
  }

  void addStartsOnTheFilteredCourse() {
    QVERIFY(open());
    const int before = page->loadCount();
    choose(QStringLiteral("courseFilter"), 2);
    QVERIFY(waitReloaded(before));
    // The second way into the same dialog: the tool button, where addFindsAndEnrolsAStudent() uses
    // the floating one.
    QVERIFY(tap(host->find<QToolButton>(QStringLiteral("addStudentAction"))));
    QDialog* dialog = dialogNamed(QStringLiteral("addStudentDialog"));
    QVERIFY(dialog);
    // With a course filter set, the dialog starts on that course and not on the newest, which
    // would be Algebra.
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("courseField"))->currentText(), QStringLiteral("Physics"));
    dialog->reject();
  }

  void password_data() {
    // "drop", "400", "401" and "403" name prepared answers; any other text except "demo" is sent
    // as the body of a 200.
    QTest::addColumn<QString>("reply");  // "demo": the demo backend's own function
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("message");
    QTest::addRow("changed") << "demo" << true << "تم إرسال طلب تغيير كلمة المرور بنجاح.";
    QTest::addRow("2xx saying it failed")
        << R"({"success":false,"message":"weak password"})" << false << "تعذر تغيير كلمة المرور: weak password";
    QTest::addRow("2xx failing with an error")
        << R"({"success":false,"error":"not allowed"})" << false << "تعذر تغيير كلمة المرور: not allowed";
    // Only a body that says success is something other than true is a refusal.
    QTest::addRow("2xx without a verdict") << R"({"userId":"s1"})" << true << "تم إرسال طلب تغيير كلمة المرور بنجاح.";
    // The text "true" is not the boolean true, so it counts as a failure. The body gives no
    // reason, and a fixed one is shown in its place.
    QTest::addRow("2xx whose success is only text")
        << R"({"success":"true"})" << false << "تعذر تغيير كلمة المرور: لم يؤكد الخادم تغيير كلمة المرور.";
    // The body of this 400 says "bad", but only the general message is shown, not the backend's
    // word.
    QTest::addRow("status 400") << "400" << false
                                << QString("تعذر تغيير كلمة المرور: ") + AppErrorMessage::genericMessage;
    // A refusal is told as one, in the backend's own words where it gave them: trying again
    // cannot help.
    QTest::addRow("refused with its words") << "403" << false
                                            << "تعذر تغيير كلمة المرور: لا تملك صلاحية تغيير كلمة مرور هذا الحساب.";
    // The body says only "Unauthorized". That is not passed on to the teacher, who gets the fixed
    // text for a refusal.
    QTest::addRow("refused without words") << "401" << false
                                           << "تعذر تغيير كلمة المرور: رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.";
    QTest::addRow("no answer") << "drop" << false
                               << QString("تعذر تغيير كلمة المرور: ") + AppErrorMessage::networkMessage;
  }
  void password() {
    QFETCH(QString, reply);
    QFETCH(bool, closes);
    QFETCH(QString, message);
    // The roster gives s1 a profile but no account to sign in with. The account takes the same id,
    // because the enrollment's student_id is what the page sends as userId.
    host->backend.auth().createUser(QStringLiteral("sara@example.test"), QStringLiteral("old-pass"), {}, {}, "s1");
    if (reply != QLatin1String("demo"))
      host->backend.setInterceptor([reply](const lb::Request& r) -> std::optional<lb::Reply> {
        // Only calls to functions are answered here, so the page still loads its list from the
        // demo backend. The lambda holds its own copy of reply, as it stays with the backend after
        // this test function returns.
        if (!r.path.startsWith("/functions/v1/")) return std::nullopt;
        if (reply == QLatin1String("drop")) return lb::Reply::drop();
        if (reply == QLatin1String("400")) return lb::Reply::json(400, Json{{"error", "bad"}});
        if (reply == QLatin1String("403"))
          return lb::Reply::json(
              403, Json{{"success", false}, {"error", "لا تملك صلاحية تغيير كلمة مرور هذا الحساب."}});
        if (reply == QLatin1String("401")) return lb::Reply::json(401, Json{{"error", "Unauthorized"}});
        return lb::Reply::json(200, Json::parse(reply.toStdString()));
      });
    QVERIFY(open());
    QVERIFY(pick("e1", "change_password"));
    QDialog* dialog = dialogNamed(QStringLiteral("changePasswordDialog"));
    QVERIFY(dialog);
    // Turns null when the dialog is deleted, which the plain pointer would not show.
    QPointer<QDialog> guard(dialog);
    QCOMPARE(textIn(dialog, "dialogTitle"), QStringLiteral("تغيير كلمة مرور الطالب"));
    QCOMPARE(textIn(dialog, "passwordStudent"), QStringLiteral("الطالب: Sara Haddad"));
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("newPasswordField"));
    auto* confirmation = dialog->findChild<QLineEdit*>(QStringLiteral("confirmPasswordField"));
    QTRY_VERIFY(password->hasFocus());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->findChild<QAction*>(QStringLiteral("toggleNewPassword"))->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    // Each field has its own switch: showing the new password leaves the confirmation hidden.
    QCOMPARE(confirmation->echoMode(), QLineEdit::Password);
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));

    // Checked before anything is sent: six characters (spaces count), and the same twice.
    host->backend.clearRequests();
    password->setText(QStringLiteral("12345"));
    QVERIFY(tap(save));
    // The confirmation is still empty, so the two do not match either; the message about the
    // length shows that it is checked first.
    QCOMPARE(lastSnack(), QStringLiteral("يجب ألا تقل كلمة المرور عن 6 أحرف."));
    password->setText(QStringLiteral("new-pass"));
    // Only the trailing space differs. Neither field is trimmed, so this is a mismatch and not the
    // same password.
    confirmation->setText(QStringLiteral("new-pass "));
    QVERIFY(tap(save));
    QCOMPARE(lastSnack(), QStringLiteral("كلمتا المرور غير متطابقتين."));
    QCOMPARE(dataRequests(host->backend).size(), 0);
    if (closes) saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_students_password"));

    confirmation->setText(QStringLiteral("new-pass"));
    const int loads = page->loadCount();
    QVERIFY(tap(save));
    // The label changes as the button is pressed, before any answer can arrive.
    QCOMPARE(save->text(), QStringLiteral("جارٍ التغيير..."));
    QTRY_COMPARE(lastSnack(), message);
    const QList<lb::Request> calls = host->backend.requestsTo("/functions/v1/admin-change-teacher-password");
    // A connection dropped before any answer is tried once more by the transport.
    QCOMPARE(calls.size(), reply == QLatin1String("drop") ? 2 : 1);
    // Only the id and the new password are sent; the confirmation never leaves the dialog.
    QCOMPARE(tx::dumpJson(calls[0].json()), QByteArray(R"({"userId":"s1","password":"new-pass"})"));
    // A dialog that closed may already be deleted: the waits above turn the event loop.
    QCOMPARE(!guard.isNull() && guard->isVisible(), !closes);
    // After a failure the dialog keeps both texts and opens the fields again, so the teacher can
    // try once more without typing.
    if (!closes) {
      QCOMPARE(password->text(), QStringLiteral("new-pass"));
      QCOMPARE(confirmation->text(), QStringLiteral("new-pass"));
      QVERIFY(password->isEnabled());
      dialog->reject();
    }
    // A password is not part of the list, so neither outcome loads it again.
    QCOMPARE(page->loadCount(), loads);
    // The request is handed straight to the backend, not through the client, so the teacher's own
    // session stays as it is. Status 200 shows that the password was really changed, which the
    // message alone does not.
    if (reply == QLatin1String("demo")) {
      // The student signs in with the new password.
      auto session = host->backend.handle(lb::Request{
          .method = "POST",
          .path = "/auth/v1/token",
          .rawQuery = "grant_type=password",
          .query = {{"grant_type", "password"}},
          .headers = {{"apikey", host->backend.publishableKey().toUtf8()}, {"content-type", "application/json"}},
          .body = R"({"email":"sara@example.test","password":"new-pass"})",
          .peer = {}});
      QCOMPARE(session.status, 200);
    }
  }

  void passwordNeedsTheStudentsAccount() {
    // The enrollment stays on the list, as it is found by its course, but there is no account
    // whose password could be changed.
    host->backend.db().update(
        "enrollments", [](const Json& r) { return r["id"] == "e4"; }, Json{{"student_id", nullptr}});
    QVERIFY(open());
    QVERIFY(pick("e4", "change_password"));
    QCOMPARE(lastSnack(), QStringLiteral("تعذر تحديد حساب الطالب."));
    // Gives a dialog that opens late the time to appear before its absence is checked.
    QTest::qWait(20);
    QVERIFY(!openDialog(QStringLiteral("changePasswordDialog"), host->page()));
  }

  // Thousands of enrollments are one list view whose rows are painted, not a widget per card.
  void thousandsAreOneList() {
    // i % 3 spreads the 3000 rows evenly, 1000 each for s1, s2 and s3, and makes every third one
    // expired. The dates are older than those of the roster, so the four known cards stay on top.
    Json rows = Json::object();
    for (int i = 0; i < 3000; ++i)
      rows["enrollments"].push_back({{"id", "m" + std::to_string(i)},
                                     {"course_id", i % 2 ? "c1" : "c2"},
                                     {"student_id", "s" + std::to_string(1 + i % 3)},
                                     {"status", i % 3 ? "active" : "expired"},
                                     {"fee", 10},
                                     {"paid", i % 2 ? 10 : 0},
                                     {"created_at", "2020-01-01T00:00:00Z"}});
    host->addRows(rows);
    QVERIFY(open());
    QCOMPARE(page->shownCount(), 3004);
    QCOMPARE(text("counterValue"), QStringLiteral("3004"));
    // A widget for each card would need at least 3004, so a count below 300 rules that out.
    QVERIFY(host->page()->findChildren<QWidget*>().size() < 300);
    auto* search = host->find<QLineEdit>(QStringLiteral("studentSearch"));
    search->setText(QStringLiteral("omar"));
    // Enter searches at once, without waiting for typing to rest: the rows are there as the key
    // press returns.
    QTest::keyClick(search, Qt::Key_Return);
    // Omar is s2: 1000 of the new rows and e2.
    QCOMPARE(page->shownCount(), 1001);
    QScrollBar* bar = page->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The last card is above the floating button.
    const QModelIndex last = page->list()->model()->index(page->shownCount() - 1, 0);
    const QRect lastRect = page->list()->visualRect(last);
    auto* fab = host->find<QWidget>(QStringLiteral("addStudentButton"));
    // The card is measured in the viewport and mapped to the page, because the button's geometry()
    // is relative to its parent. The two heights can be compared only while that parent is the
    // page itself.
    const int cardBottom = page->list()->viewport()->mapTo(page, lastRect.bottomLeft()).y();
    QVERIFY2(cardBottom < fab->geometry().top(),
             qPrintable(QString("%1 %2").arg(cardBottom).arg(fab->geometry().top())));
    saveScreenshot(host->page(), QStringLiteral("teacher_students_many"));

    // Read at the bottom, a new search starts at the first card: the search cleared, then
    // another status (read again from the backend); the same status read again keeps the place.
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(page->shownCount(), 3004);
    QTRY_COMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    int before = page->loadCount();
    choose(QStringLiteral("statusFilter"), 1);
    QVERIFY(waitReloaded(before));
    // Active leaves 2000 of the new rows along with e1 and e3, so the list stays long enough to
    // scroll.
    QTRY_VERIFY(page->shownCount() > 0 && page->shownCount() < 3004);
    QTRY_COMPARE(bar->value(), 0);
    // The middle and not the end: a place that neither a jump to the top nor one to the bottom
    // would leave unchanged.
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    QVERIFY(place > 0);
    before = page->loadCount();
    // The same index again. choose() emits activated() even so, and the list is read again with
    // nothing changed in the question.
    choose(QStringLiteral("statusFilter"), 1);
    QVERIFY(waitReloaded(before));
    // Lets a queued scroll happen before the place is compared.
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), place);
  }

  // Beyond a few thousand enrollments the search runs on the pool; the newest search typed decides.
  void manySearchedOnThePool() {
    Json rows = Json::object();
    // Together with the roster 4504 enrollments, where thousandsAreOneList() stays at 3004 and has
    // its rows as the key press returns.
    for (int i = 0; i < 4500; ++i)
      rows["enrollments"].push_back({{"id", "m" + std::to_string(i)},
                                     {"course_id", i % 2 ? "c1" : "c2"},
                                     {"student_id", "s" + std::to_string(1 + i % 3)},
                                     {"status", "active"},
                                     {"fee", 10},
                                     {"paid", 0},
                                     {"created_at", "2020-01-01T00:00:00Z"}});
    host->addRows(rows);
    QVERIFY(open());
    QCOMPARE(page->shownCount(), 4504);
    auto* search = host->find<QLineEdit>(QStringLiteral("studentSearch"));
    search->setText(QStringLiteral("sara"));
    QTest::keyClick(search, Qt::Key_Return);
    // Typed without waiting, so the search for sara may still be running. If its late answer won,
    // the list would hold 1502 cards, 1500 new ones with e1 and e3; omar gives 1500 and e2, which
    // is 1501.
    search->setText(QStringLiteral("omar"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!page->isSearching());
    QCOMPARE(page->shownCount(), 1501);
    QCOMPARE(text("counterValue"), QStringLiteral("1501"));
    // m1 has i = 1, and 1 + 1 % 3 = 2 makes it one of Omar's rows, so the ids belong to the newest
    // search and not just the count.
    QVERIFY(ids().contains(QStringLiteral("m1")));
  }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output is included by hand, after the
// class is complete.
QTEST_MAIN(TstTeacherStudentsPage)
#include "tst_teacher_students_page.moc"
