/*
 * Drives the admin's page of students through a real widget window against an in-process backend,
 * from loading and searching the list to creating an account and changing a password. Most tests
 * call open(), which seeds rows, shows the page, waits for its first load and then empties the
 * request log. After that a test types or taps through small helpers and compares what the page
 * shows with what reached the backend. The current host is shared by the helpers and replaced by
 * each test that needs one, so they may be used only once it exists. The status labels and form
 * checks are tested as plain functions, with no window.
 */
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/data/admin_student_rows.h"
#include "app/features/admin/presentation/admin_students_page.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/demo_admin_users.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/in_sight.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

using namespace testing;
using admintest::kGenericText;
using tx::Json;

namespace {

// Four students (by name descending: s3, s1, s4, s2), one without a students row, one without a
// name, and a teacher who is not listed.
const char* kStudentRows = R"json({
  "profiles": [
    {"id": "s1", "full_name": "سارة أحمد", "phone": "0591111111", "role": "student", "status": "active"},
    {"id": "s2", "full_name": "Adam Lane", "phone": "0592222222", "role": "student", "status": "pending"},
    {"id": "s3", "full_name": "يوسف خليل", "role": "student", "status": "blocked"},
    {"id": "s4", "role": "student"},
    {"id": "t1", "full_name": "منى", "role": "teacher", "status": "active"}
  ],
  "students": [
    {"id": "s1", "student_number": "S-100", "grade": "العاشر", "school_name": "مدرسة النور"},
    {"id": "s2", "student_number": "S-200", "grade": "التاسع", "school_name": "Hope School"},
    {"id": "s4", "student_number": "S-400", "grade": "العاشر"}
  ]
})json";

}  // namespace

// Slots under "private slots" are run by Qt Test, and a slot named like another with "_data" feeds
// it rows. The helpers above that label are ordinary methods and are not run as tests, which is
// why search(text) can stand beside the search() slot.
class TstAdminStudentsPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null before a host exists or when the hosted page is of another type. The tests use the result
  // unchecked, so they call this only after a page has been shown.
  AdminStudentsPage* page() const { return host ? qobject_cast<AdminStudentsPage*>(host->page()) : nullptr; }
  // Needs a host: unlike page(), it dereferences the pointer without a check.
  lb::LocalBackend& backend() { return host->backend; }

  // Sign-in, rows and demo registrations all come before show(), so the page's first load already
  // finds them. A test that needs other conditions, such as a failing backend, builds its own host
  // instead of calling this.
  void open(const char* rows = kStudentRows) {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    host->addRows(rows);
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminUsers(host->backend);
    host->show(new AdminStudentsPage(host->app()));
    // Both halves are needed: before the load begins isLoading() may be false too, and only
    // loadCount() tells that state from a finished load.
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    // Drops the requests of the first load, so that later checks count only what the test itself
    // caused. Without it search() could not demand an empty log, nor passwordChange() zero reads
    // of the profiles.
    backend().clearRequests();
  }
  // Ids in the order shown, so comparing them checks the sorting as well as the filter.
  QStringList shownIds() const {
    QStringList ids;
    for (const auto& row : page()->shownRows()) ids << row.id();
    return ids;
  }
  void search(const QString& text) {
    page()->searchField()->setText(text);
    // The search test compares rows right after this returns, without waiting, so the text has to
    // reach the page here. With thousands of rows the filtering itself still goes on afterwards,
    // and manyStudents() waits for isFiltering() to end.
    page()->searchField()->flush();
  }
  // The dialog is found by its object name, not returned by the page. The result can be null, so
  // callers check it before using it.
  QDialog* openCreate() {
    tap(page()->findChild<QWidget*>("addStudentButton"));
    return waitForDialog(QStringLiteral("createStudentDialog"));
  }
  // Writes all seven fields, so an empty member clears what an earlier fill() typed. It presses
  // nothing: the caller decides whether Enter, a click or a key submits the form.
  static void fill(QDialog* dialog, const AdminStudentsPage::NewStudent& form) {
    in<QLineEdit>(dialog, "studentNameField")->setText(form.fullName);
    in<QLineEdit>(dialog, "studentEmailField")->setText(form.email);
    in<QLineEdit>(dialog, "studentPasswordField")->setText(form.password);
    in<QLineEdit>(dialog, "studentConfirmField")->setText(form.confirmation);
    in<QLineEdit>(dialog, "studentNumberField")->setText(form.studentNumber);
    in<QLineEdit>(dialog, "studentGradeField")->setText(form.grade);
    in<QLineEdit>(dialog, "studentSchoolField")->setText(form.school);
  }
  // A hidden panel gives an empty string even if its label still holds an old message, so callers
  // can read "empty" as "no error is shown".
  static QString panelText(QDialog* dialog) {
    auto* panel = in<QWidget>(dialog, "createStudentError");
    return panel && panel->isVisible() ? textIn(panel, "createStudentErrorText") : QString();
  }
  QList<lb::Request> functionCalls(const QString& name) {
    return backend().requestsTo(QStringLiteral("/functions/v1/") + name);
  }

 private slots:
  void cleanup() {
    // Qt Test runs this after each test and each data row, also after a failed one. The check is
    // there because statusLabels() and createChecks() never make a host.
    if (host) QVERIFY(closeWhenIdle<AdminStudentsPage>(host));
  }

  // ---- the list and its search --------------------------------------------------------------------

  void search_data() {
    // The count has two forms: the plain total while nothing is filtered, and "shown of total"
    // once a search narrows the list. So "العاشر" finds s1 and s4 and reads "2 من 4", while three
    // spaces still read "4".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("count");
    QTest::addRow("blank: every row, in the load's order")
        << "" << QStringList{"s3", "s1", "s2", "s4"} << "عدد الطلاب: 4";
    QTest::addRow("spaces only filter nothing and count alone")
        << "   " << QStringList{"s3", "s1", "s2", "s4"} << "عدد الطلاب: 4";
    QTest::addRow("a grade, though the hint does not name it")
        << "العاشر" << QStringList{"s1", "s4"} << "عدد الطلاب: 2 من 4";
    QTest::addRow("a school in another case, trimmed") << "  hope SCHOOL " << QStringList{"s2"} << "عدد الطلاب: 1 من 4";
    // Matches inside a value and whatever the case: "s-4" is found in "S-400", but not in "S-100"
    // or "S-200".
    QTest::addRow("a student number") << "s-4" << QStringList{"s4"} << "عدد الطلاب: 1 من 4";
    QTest::addRow("a phone") << "0591" << QStringList{"s1"} << "عدد الطلاب: 1 من 4";
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    QFETCH(QString, count);
    open();
    search(text);
    QCOMPARE(shownIds(), ids);
    QCOMPARE(textIn(page(), "studentsCount"), count);
    // The ids come from the page and this number from the table, so the two cannot drift apart
    // unnoticed.
    QCOMPARE(page()->table()->rowCount(), ids.size());
    // The clear sign shows for any text, spaces too; nothing is asked of the backend.
    QCOMPARE(page()->searchField()->clearAction()->isVisible(), !text.isEmpty());
    QVERIFY(backend().requests().isEmpty());
  }

  void noMatch() {
    open();
    search(QStringLiteral("غير موجود"));
    QCOMPARE(textIn(page(), "emptyTitle"), QStringLiteral("لا توجد نتائج مطابقة للبحث."));
    // Clearing the text has to bring the table back in place of the empty state, before the next
    // search hides it again.
    search(QString());
    QVERIFY(page()->table()->isVisible());
    // The end of one value and the start of the next (s1's number, then its phone) are no match.
    search(QStringLiteral("s-1000591"));
    QCOMPARE(textIn(page(), "emptyTitle"), QStringLiteral("لا توجد نتائج مطابقة للبحث."));
  }

  // Thousands of students are read, searched and shown off the UI thread: the newest search
  // decides, and a drawn row reads as getStudents gives it, its students row's values on itself.
  void manyStudents() {
    constexpr int count = 3000;
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    for (int i = 0; i < count; ++i) {
      const std::string id = "m" + std::to_string(i);
      // Rows go straight into the database, since building one JSON text for 3000 students would
      // gain nothing. Even numbers get a students row and odd ones do not, so m2998 has a number
      // and a grade while m2999 has neither.
      backend().db().insert(
          "profiles",
          Json{{"id", id}, {"full_name", "طالب " + std::to_string(i)}, {"role", "student"}, {"status", "active"}});
      if (i % 2 == 0)
        backend().db().insert("students",
                              Json{{"id", id}, {"student_number", "N-" + std::to_string(i)}, {"grade", "العاشر"}});
    }
    host->show(new AdminStudentsPage(host->app()));
    // Waits for isFiltering() too: the rows are prepared after the load, so a finished load alone
    // does not mean the table is filled.
    QTRY_VERIFY(page()->loadCount() >= 1 && !page()->isLoading() && !page()->isFiltering());
    QCOMPARE(page()->table()->rowCount(), count);
    QCOMPARE(textIn(page(), "studentsCount"), QStringLiteral("عدد الطلاب: 3000"));
    // Another search starts the reader at its first match, wherever the list stood.
    QScrollBar* bar = page()->table()->view()->verticalScrollBar();
    // The list is first moved to its end, and the next check proves it really scrolled. Otherwise
    // a bar still at 0 after the search would prove nothing.
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);
    search(QStringLiteral("طالب 2"));
    QTRY_VERIFY(!page()->isFiltering());
    // "طالب 2" matches 2, 20 to 29, 200 to 299 and 2000 to 2999, which is 1111 rows. The list
    // therefore still needs its scroll bar, and the 0 below is a real return to the top, not the
    // effect of a short list.
    QVERIFY(page()->table()->rowCount() > 100);
    QCOMPARE(bar->value(), 0);
    search(QStringLiteral("طالب 1"));
    // Sent while the search before it may still be running. Should that older result win, 1111
    // rows would be shown instead of one. The text also carries a leading space and a small "n",
    // so trimming and case are covered on this path as well.
    search(QStringLiteral(" n-2998"));
    QTRY_VERIFY(!page()->isFiltering());
    QCOMPARE(shownIds(), QStringList{"m2998"});
    QCOMPARE(textIn(page(), "studentsCount"), QStringLiteral("عدد الطلاب: 1 من 3000"));
    QVERIFY(!page()->shownRows().isEmpty());
    const HeldRows<AdminStudentRow> shown = page()->shownRows();
    const AdminStudentRow row = shown.at(0);
    QCOMPARE(row.studentNumber(), QStringLiteral("N-2998"));
    QCOMPARE(row.grade(), QStringLiteral("العاشر"));
    QCOMPARE(row.schoolName(), QString());
    // A student without a students row reads as one with empty values.
    search(QStringLiteral("طالب 2999"));
    QTRY_VERIFY(!page()->isFiltering());
    QCOMPARE(shownIds(), QStringList{"m2999"});
    // Reads the cell through the column's own text function, as the table does when drawing. The
    // column is looked up by key, so the test survives a change of column order.
    QCOMPARE(page()->table()->columns()[columnIndex(adminStudentColumns(), u"number")].text(page()->table()->rowAt(0)),
             QString());
  }

  // No account at all wins over a search, and offers the first one.
  void noStudents() {
    open(R"json({"profiles": [{"id": "t1", "full_name": "منى", "role": "teacher"}]})json");
    // The search is set although there is nothing to search, to show that the message about
    // missing accounts is chosen before the one about no matches.
    search(QStringLiteral("abc"));
    QCOMPARE(textIn(page(), "emptyTitle"), QStringLiteral("لا توجد حسابات طلاب لعرضها."));
    auto* first = page()->findChild<QPushButton*>("addFirstStudentButton");
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->text(), QStringLiteral("إضافة أول طالب"));
    QVERIFY(tap(first));
    QDialog* dialog = waitForDialog(QStringLiteral("createStudentDialog"));
    QVERIFY(dialog);
    // Closed here so that no dialog is left open over the page when cleanup() closes the host.
    dialog->reject();
  }

  void loadFailure() {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    // Set before show(), because the page starts loading then. Only the profiles request is
    // answered with an error; an empty optional leaves other requests to the backend's usual
    // answer.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/profiles")) return lb::postgrestError(500, "XX000", "boom");
      return std::nullopt;
    });
    host->show(new AdminStudentsPage(host->app()));
    // A failed load counts as a load too, so the wait ends on failure as well.
    QTRY_VERIFY(page()->loadCount() == 1 && !page()->isLoading());
    QCOMPARE(textIn(page(), "errorTitle"), QStringLiteral("تعذر تحميل الطلاب."));
    // The user gets the generic sentence, while the server's own "boom" stays out of this label.
    QVERIFY(labelWithText(page(), kGenericText));
    QCOMPARE(page()->findChild<QPushButton*>("retryButton")->text(), QStringLiteral("إعادة المحاولة"));
  }

  void statusLabels_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    // The status is trimmed and compared without case, so " Active " is still active. A status
    // outside the known ones is shown as it is, in small letters, and an empty one gets a label of
    // its own.
    QTest::addRow("active") << " Active "
                            << "نشط";
    QTest::addRow("pending") << "pending"
                             << "بانتظار التفعيل";
    QTest::addRow("suspended") << "suspended"
                               << "موقوف";
    QTest::addRow("other, lower-cased") << "BLOCKED"
                                        << "blocked";
    QTest::addRow("none") << ""
                          << "غير محددة";
  }
  void statusLabels() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QCOMPARE(AdminStudentsPage::statusLabel(status), label);
  }

  // A nameless row reads as such in the table, each value stands after its label as on a
  // student's card (an empty one leaves its cell empty), and only an active status is green.
  void rowTexts() {
    open();
    DataTable* table = page()->table();
    // A row's cell, and the screen's column, of the column of the students table's list named `key`.
    const auto column = [&](const QString& key) -> const DataColumn& {
      return table->columns()[columnIndex(adminStudentColumns(), key)];
    };
    // Row numbers follow the load's order: 0 is s3, 1 is s1, 2 is s2 and 3 is the nameless s4.
    const auto cell = [&](int row, const QString& key) { return column(key).text(table->rowAt(row)); };
    QCOMPARE(cell(3, "name"), QStringLiteral("طالب بدون اسم"));
    // The avatar is the first letter of the name, "ي" for "يوسف خليل", and "?" when there is no
    // name to take it from.
    QCOMPARE(column("name").avatar(table->rowAt(3)), QStringLiteral("?"));
    QCOMPARE(column("name").avatar(table->rowAt(0)), QStringLiteral("ي"));
    QCOMPARE(cell(0, "number"), QString());  // s3 has no students row
    QCOMPARE((QStringList{cell(1, "number"), cell(1, "grade"), cell(1, "school"), cell(1, "phone"), cell(1, "status")}),
             (QStringList{"رقم الطالب: S-100", "الصف: العاشر", "المدرسة: مدرسة النور", "الهاتف: 0591111111",
                          "الحالة: نشط"}));
    // s4 has a students row without a school and a profile without a phone, so those cells lose
    // their label along with the value. The status is the exception: it keeps its label and says
    // that none is set.
    QCOMPARE((QStringList{cell(3, "school"), cell(3, "phone"), cell(3, "status")}),
             (QStringList{"", "", "الحالة: غير محددة"}));
    QCOMPARE(column("status").color(table->rowAt(1)), PageKit::green);
    QVERIFY(column("status").color(table->rowAt(2)) != PageKit::green);
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_students_page")));
  }

  // ---- a new student ------------------------------------------------------------------------------

  void createChecks_data() {
    QTest::addColumn<QStringList>("form");
    QTest::addColumn<QString>("message");
    // Passwords on both edges of the allowed 8 to 128 characters: p8 and p128 must pass, p129 must
    // not.
    const QString p8 = QStringLiteral("abcdefgh"), p128(128, QLatin1Char('x')), p129(129, QLatin1Char('x'));
    const auto form = [](QString name, QString email, QString password, QString confirmation, QString number = "S-1",
                         QString grade = "العاشر") {
      return QStringList{name, email, password, confirmation, number, grade};
    };
    // The rows fix the order of the checks: name, e-mail, shortest password, longest password,
    // confirmation, student number, grade. Most rows are wrong in more than one way, or right up
    // to the field in question, so a swapped pair of checks would change the message.
    QTest::addRow("empty name before a bad e-mail") << form("  ", "bad", "", "") << "يرجى إدخال اسم الطالب الكامل.";
    QTest::addRow("bad e-mail before the password") << form("سارة", "a@b", "", "") << "يرجى إدخال بريد إلكتروني صحيح.";
    // The confirmation differs here too, yet the length is reported, since it is checked first.
    QTest::addRow("7 characters") << form("سارة", "a@b.co", "abcdefg", "other") << "يجب ألا تقل كلمة المرور عن 8 أحرف.";
    QTest::addRow("129 characters, mismatch told later")
        << form("سارة", "a@b.co", p129, "other") << "يجب ألا تتجاوز كلمة المرور 128 حرفًا.";
    QTest::addRow("mismatch after both length checks")
        << form("سارة", "a@b.co", p8, "abcdefgi") << "كلمتا المرور غير متطابقتين.";
    QTest::addRow("no student number") << form("سارة", "a@b.co", p128, p128, " ") << "يرجى إدخال رقم الطالب.";
    QTest::addRow("no grade") << form("سارة", "a@b.co", p8, p8, "S-1", "") << "يرجى إدخال الصف الدراسي.";
    QTest::addRow("8 and 128 pass, e-mail trimmed") << form("سارة", " A@B.CO ", p8, p8) << "";
  }
  void createChecks() {
    QFETCH(QStringList, form);
    QFETCH(QString, message);
    // Filled by position, so the order must stay that of the struct's members. The school is left
    // empty in every row, and the last row still passes: it is optional.
    const AdminStudentsPage::NewStudent fields{form[0], form[1], form[2], form[3], form[4], form[5], {}};
    QCOMPARE(AdminStudentsPage::checkNewStudent(fields), message);
  }

  // The dialog shows only the first failed check, in its panel, and sends nothing.
  void createDialogShowsFirstCheck() {
    open();
    QDialog* dialog = openCreate();
    QVERIFY(dialog);
    // Nearly everything is wrong at once, so the single message proves that checking stops at the
    // first failure.
    fill(dialog, {"", "not-mail", "short", "x", "", "", ""});
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QCOMPARE(panelText(dialog), QStringLiteral("يرجى إدخال اسم الطالب الكامل."));
    // "إنشاء الحساب" is seen to answer: its message is where the user looks, with one scroll bar.
    QTRY_VERIFY(wholeInView(in<QWidget>(dialog, "createStudentErrorText")));
    int bars = 0;
    // Adds up the visible vertical bars of all scroll areas in the dialog, so a scroll area nested
    // in another would be caught as two.
    for (QScrollArea* area : dialog->findChildren<QScrollArea*>()) bars += area->verticalScrollBar()->isVisible();
    QVERIFY(bars <= 1);
    // The field has to take all 129 characters: cut to 128, the password would pass the length
    // check and the mismatch with "x" would be reported instead.
    fill(dialog, {"سارة", "a@b.co", QString(129, QLatin1Char('x')), "x", "S-1", "العاشر", ""});
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QCOMPARE(panelText(dialog), QStringLiteral("يجب ألا تتجاوز كلمة المرور 128 حرفًا."));
    QVERIFY(dialog->isVisible());
    QVERIFY(functionCalls("admin-create-student").isEmpty());
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_students_create_dialog")));
    dialog->reject();
  }

  // The field the panel's message speaks of takes the keyboard, in sight, after Enter from the last
  // field ("المدرسة", where the next typing went before).
  void createFocusesTheFieldInTheWrong_data() {
    QTest::addColumn<QStringList>("form");
    QTest::addColumn<QString>("field");
    const QString p8 = QStringLiteral("abcdefgh");
    QTest::addRow("name") << QStringList{" ", "bad", "", "", "", ""} << "studentNameField";
    QTest::addRow("e-mail") << QStringList{"سارة", "a@b", p8, p8, "S-1", "العاشر"} << "studentEmailField";
    QTest::addRow("short password") << QStringList{"سارة", "a@b.co", "abc", "abd", "S-1", "العاشر"}
                                    << "studentPasswordField";
    QTest::addRow("confirmation") << QStringList{"سارة", "a@b.co", p8, "abcdefgi", "S-1", "العاشر"}
                                  << "studentConfirmField";
    QTest::addRow("number") << QStringList{"سارة", "a@b.co", p8, p8, " ", "العاشر"} << "studentNumberField";
    QTest::addRow("grade") << QStringList{"سارة", "a@b.co", p8, p8, "S-1", ""} << "studentGradeField";
  }
  void createFocusesTheFieldInTheWrong() {
    QFETCH(QStringList, form);
    QFETCH(QString, field);
    open();
    QDialog* dialog = openCreate();
    QVERIFY(dialog);
    // Keyboard focus is only given within an active window, so the focus checks below depend on
    // this.
    QVERIFY(activated(dialog));
    fill(dialog, {form[0], form[1], form[2], form[3], form[4], form[5], ""});
    auto* school = in<QLineEdit>(dialog, "studentSchoolField");
    // Focus starts on a field that is not in the wrong in any row, so finding it elsewhere later
    // proves that the failed check moved it.
    school->setFocus();
    QCOMPARE(QApplication::focusWidget(), school);
    QTest::keyClick(school, Qt::Key_Return);
    QVERIFY(!panelText(dialog).isEmpty());
    // Checked at once, before events are processed, so a key typed straight after Enter already
    // lands in the right field. The waiting check after it covers the state once events have run.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), field);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), field);
    QTRY_VERIFY(wholeInView(QApplication::focusWidget()));
    QVERIFY(functionCalls("admin-create-student").isEmpty());
    dialog->reject();
  }

  // The same after "إنشاء الحساب" itself, clicked or pressed from the keyboard, in a window of
  // 1024x700: the field in the wrong takes the keyboard, in sight, not the button or "المدرسة".
  void createButtonFocusesTheFieldInTheWrong_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QStringList>("form");
    QTest::addColumn<QString>("field");
    const QString p8 = QStringLiteral("abcdefgh");
    // Each of the three forms runs twice, by click and by Space, since a mouse press and a key
    // press can leave the focus in different places.
    for (const bool keys : {false, true}) {
      const char* how = keys ? "Space" : "click";
      QTest::addRow("%s, name", how) << keys << QStringList{"", "", "", "", "", ""} << "studentNameField";
      QTest::addRow("%s, confirmation", how)
          << keys << QStringList{"سارة", "a@b.co", p8, "abcdefgi", "S-1", "العاشر"} << "studentConfirmField";
      QTest::addRow("%s, grade", how) << keys << QStringList{"سارة", "a@b.co", p8, p8, "S-1", ""} << "studentGradeField";
    }
  }
  void createButtonFocusesTheFieldInTheWrong() {
    QFETCH(bool, byKeyboard);
    QFETCH(QStringList, form);
    QFETCH(QString, field);
    open();
    // Sized before the dialog opens, so the dialog is laid out for the small window from the
    // start.
    host->navigator.resize(1024, 700);
    QDialog* dialog = openCreate();
    QVERIFY(dialog);
    QVERIFY(activated(dialog));
    fill(dialog, {form[0], form[1], form[2], form[3], form[4], form[5], "مدرسة"});
    auto* save = in<QWidget>(dialog, "saveButton");
    if (byKeyboard) {
      in<QLineEdit>(dialog, "studentSchoolField")->setFocus();
      // The button is the second Tab stop after the school field. The comparison below guards that
      // order, so the Space key cannot go to another widget.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), save);
      QTest::keyClick(save, Qt::Key_Space);
    } else {
      QTest::mouseClick(save, Qt::LeftButton, Qt::NoModifier, save->rect().center());
    }
    QVERIFY(!panelText(dialog).isEmpty());
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), field);
    QTRY_VERIFY(wholeInView(QApplication::focusWidget()));
    // With its message and its name, in one view.
    QVERIFY(wholeInView(in<QWidget>(dialog, "createStudentErrorText")));
    // Relies on a naming rule: the label of a field has the field's object name plus "Label", as
    // in "studentGradeFieldLabel".
    QVERIFY(wholeInView(in<QWidget>(dialog, field + QStringLiteral("Label"))));
    // The next key typed goes into that field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    // Only the end of the text is compared, because the confirmation field already holds
    // "abcdefgi" while the name and grade fields are empty.
    QVERIFY(in<QLineEdit>(dialog, field)->text().endsWith(QLatin1Char('z')));
    QCOMPARE(in<QLineEdit>(dialog, "studentSchoolField")->text(), QStringLiteral("مدرسة"));
    dialog->reject();
  }

  // Sent trimmed and lower-cased; the list is read again and then the word is said.
  void createSendsTheAccount() {
    open();
    // A QPointer turns null if the dialog is deleted on closing. With a plain pointer the wait
    // below could touch a deleted object.
    QPointer<QDialog> dialog = openCreate();
    fill(dialog, {" ليلى حسن ", " A@B.CO ", "pass-1234", "pass-1234", " S-900 ", " الحادي عشر ", "  "});
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    const auto calls = functionCalls("admin-create-student");
    QCOMPARE(calls.size(), 1);
    const Json body = calls[0].json();
    QCOMPARE(tx::textOf(body, "email"), QStringLiteral("a@b.co"));
    QCOMPARE(tx::textOf(body, "fullName"), QStringLiteral("ليلى حسن"));
    QCOMPARE(tx::textOf(body, "studentNumber"), QStringLiteral("S-900"));
    QCOMPARE(tx::textOf(body, "grade"), QStringLiteral("الحادي عشر"));
    // A school of spaces only is trimmed to nothing. textOf() gives an empty string here.
    QCOMPARE(tx::textOf(body, "schoolName"), QString());
    // Four students from the fixture and the new one; the teacher is not counted. The dialog
    // closes before the list is read again, hence the wait.
    QTRY_COMPARE(page()->students().size(), 5);
    // While no message has appeared the index is -1, for which value() gives an empty string, so
    // the check simply goes on waiting.
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1), QStringLiteral("تم إنشاء حساب الطالب بنجاح."));
    // Ties both sides together: the id of the account made on the server, found by the lower-cased
    // e-mail, is among the rows shown.
    QVERIFY(shownIds().contains(tx::textOf(backend().auth().userByEmail("a@b.co"), "id")));
  }

  // A refused creation keeps the dialog and what was typed, with the safe text in its panel.
  void createFailureStaysInTheDialog() {
    open();
    // Takes the address in advance, so the form passes the page's own checks and the refusal comes
    // from the backend.
    backend().auth().createUser("taken@b.co", "pass-1234");
    QDialog* dialog = openCreate();
    fill(dialog, {"سارة", "taken@b.co", "pass-1234", "pass-1234", "S-1", "العاشر", ""});
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QTRY_COMPARE(panelText(dialog), kGenericText);
    QVERIFY(dialog->isVisible());
    QCOMPARE(in<QLineEdit>(dialog, "studentEmailField")->text(), QStringLiteral("taken@b.co"));
    // The button must be usable again after the refusal, so the admin can correct the address and
    // send once more.
    QVERIFY(in<QWidget>(dialog, "saveButton")->isEnabled());
    dialog->reject();
  }

  // Limits count what a reader sees: a letter with its mark is one character.
  void nameLimitCountsGraphemes() {
    open();
    QDialog* dialog = openCreate();
    auto* name = in<QLineEdit>(dialog, "studentNameField");
    const QString marked = QStringLiteral("بِ");  // a letter and its vowel mark: one character, two code units
    QString text;
    for (int i = 0; i < 151; ++i) text += marked;
    name->setText(text);
    // 151 marked letters are 302 code units, and the cut leaves 150 letters in 300 units. A limit
    // counted in code units would have stopped at 75 letters.
    QCOMPARE(name->text(), text.left(300));
    QString plain(151, QLatin1Char('a'));
    name->setText(plain);
    // With plain letters one character is one code unit, so the same limit leaves 150 of 151.
    QCOMPARE(name->text().size(), 150);
    dialog->reject();
  }

  // ---- a student's password -----------------------------------------------------------------------

  void passwordWithoutId() {
    open();
    const Json nameOnly = Json{{"full_name", "x"}};
    // The row has a name but no id, so there is no account to address. The page says so in red and
    // opens no dialog.
    page()->changeStudentPassword(AdminStudentRow(nameOnly));
    QTRY_COMPARE(tx::SnackBar::currentText(page()), QStringLiteral("تعذر تحديد حساب الطالب."));
    QCOMPARE(tx::SnackBar::currentBackground(page()), PageKit::red);
    QVERIFY(!openDialog(QStringLiteral("studentPasswordDialog")));
  }

  void passwordChange() {
    open();
    // The account is created with the id "s1", the same as in the row below, so the change has an
    // account to act on.
    backend().auth().createUser("s1@example.test", "old-pass-1", tx::Json::object(), tx::Json::object(), "s1");
    const Json idOnly = Json{{"id", "s1"}};
    page()->changeStudentPassword(AdminStudentRow(idOnly));
    QPointer<QDialog> dialog = waitForDialog(QStringLiteral("studentPasswordDialog"));
    QVERIFY(dialog);
    // The first word is the label, the second stands in for the name, which this row lacks.
    QCOMPARE(textIn(dialog.data(), "passwordStudentName"), QStringLiteral("الطالب: الطالب"));
    in<QLineEdit>(dialog, "newPasswordField")->setText("abcdefgh");
    // Same length, last letter different, so only the comparison can fail. The dialog stays open
    // and the next lines correct it in place.
    in<QLineEdit>(dialog, "confirmPasswordField")->setText("abcdefgX");
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QCOMPARE(textIn(dialog.data(), "passwordError"), QStringLiteral("كلمتا المرور غير متطابقتين."));
    QTRY_VERIFY(wholeInView(in<QWidget>(dialog, "passwordError")));
    in<QLineEdit>(dialog, "confirmPasswordField")->setText("abcdefgh");
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QTRY_COMPARE(tx::SnackBar::currentText(page()), QStringLiteral("تم تغيير كلمة مرور الطالب بنجاح."));
    const auto calls = functionCalls("admin-change-teacher-password");
    // Exactly one call, although the button was pressed twice: the mismatched attempt sent
    // nothing. Students share the function that changes teachers' passwords.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(tx::textOf(calls[0].json(), "password"), QStringLiteral("abcdefgh"));
    // No reload after a password change.
    QCOMPARE(requestCount(backend(), "/rest/v1/profiles"), 0);
  }
};

// The class with Q_OBJECT is defined in a source file, not a header, so its generated moc code has
// to be included after the definition.
QTEST_MAIN(TstAdminStudentsPage)
#include "tst_admin_students_page.moc"
