/*
 * Drives the administrator's page for a teacher's permission flags against a local backend filled
 * with JSON rows. A test that needs the page calls open(), which waits for the first loads and
 * empties the request log; it then works the real widgets and compares the page's state, the texts
 * on screen and the requests sent. Interceptors and held requests stand in for a failing or slow
 * server. Two counters, teacherLoadCount() and permissionLoadCount(), tell a finished load from
 * one not yet begun, so a wait reads the counter before it starts the action.
 */
#include "app/core/widgets/search_field.h"
#include "app/features/admin/data/admin_permission_keys.h"
#include "app/features/admin/presentation/admin_teacher_permissions_page.h"
#include "localbackend/demo_admin_access.h"
#include "localbackend/demo_admin_teachers.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// t1 first in the list with values to coerce; t2 without a permission row; t3 nameless.
// The demo lists accounts newest first: the teachers stand t1, t2, t3.
const char* kAdminTeacherPermissionsPageRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "email": "Mona@School.test", "phone": "0521111111", "role": "teacher", "status": "active",
     "created_at": "2026-01-03T10:00:00Z"},
    {"id": "t2", "full_name": "يوسف عودة", "email": "yousef@school.test", "phone": "0599000111", "role": "teacher", "status": "suspended",
     "created_at": "2026-01-02T10:00:00Z"},
    {"id": "t3", "full_name": "  ", "email": null, "phone": null, "role": "teacher", "status": "active",
     "created_at": "2026-01-01T10:00:00Z"},
    {"id": "s1", "full_name": "طالب", "role": "student", "status": "active"}
  ],
  "teacher_permissions": [
    {"teacher_id": "t1", "can_manage_courses": 1, "can_manage_students": 0, "can_manage_exams": " TRUE ",
     "can_manage_notes": "yes", "can_manage_financial": null, "can_manage_assignments": "false",
     "can_add_payment": [true], "can_use_private_messaging": true}
  ]
})json";

// Comparing dumps lets QCOMPARE print both whole documents when they differ.
QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace

class TstAdminTeacherPermissionsPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null until open() has run. The tests use the result unchecked, so open() has to come first.
  AdminTeacherPermissionsPage* page() const {
    return host ? qobject_cast<AdminTeacherPermissionsPage*>(host->page()) : nullptr;
  }
  lb::LocalBackend& backend() { return host->backend; }

  // Rows, procedures and sign-in are in place before the page is shown, because the page starts
  // loading by itself. A QVERIFY that fails in here leaves only open(), not the test that called
  // it.
  void open(const char* rows = kAdminTeacherPermissionsPageRows) {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    host->addRows(rows);
    lb::registerDemoAdminAccess(host->backend);
    lb::registerDemoAdminTeachers(host->backend);
    host->show(new AdminTeacherPermissionsPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->teacherLoadCount() >= 1 && !page()->isLoading(); }));
    // A few more turns of the event loop let queued work finish before the log is emptied, so the
    // tests count only requests they cause themselves.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    backend().clearRequests();
  }
  // Each switch carries its permission key as object name.
  QCheckBox* flagSwitch(const QString& key) const { return page()->findChild<QCheckBox*>(key); }
  QComboBox* choice() const { return page()->findChild<QComboBox*>("teacherChoice"); }
  // Selects a teacher as a user would and waits for that teacher's flags. False means that the
  // teacher is not in the drop-down or that the load did not end in time.
  bool choose(const QString& id) {
    const int before = page()->permissionLoadCount();
    const int index = choice()->findData(id);
    if (index < 0) return false;
    choice()->setCurrentIndex(index);
    // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so it is emitted
    // by hand.
    emit choice()->activated(index);
    return QTest::qWaitFor([&] { return page()->permissionLoadCount() > before && !page()->isLoading(); });
  }
  QList<lb::Request> saves() {
    return backend().requestsTo(QStringLiteral("/rest/v1/rpc/admin_update_teacher_permissions"), "POST");
  }

 private slots:
  // Runs after every test function and every data row; host is still null where only coercion()
  // ran.
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminTeacherPermissionsPage>(host));
  }

  void coercion_data() {
    // The values are JSON source, not plain text: true is a boolean, while the quoted " TRUE "
    // reaches the row as a string.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");  // can_manage_courses defaults to off
    QTest::addRow("true") << "true" << true;
    QTest::addRow("one") << "1" << true;
    QTest::addRow("zero") << "0" << false;
    // A number is on when it is not zero. Cutting 0.5 down to an integer first would give 0 and
    // turn the flag off.
    QTest::addRow("a fraction") << "0.5" << true;
    QTest::addRow("text TRUE with blanks") << "\" TRUE \"" << true;
    QTest::addRow("text yes keeps the default") << "\"yes\"" << false;
    QTest::addRow("null keeps the default") << "null" << false;
    QTest::addRow("a list keeps the default") << "[1]" << false;
  }
  void coercion() {
    QFETCH(QString, value);
    QFETCH(bool, expected);
    const Json row = Json::parse("{\"can_manage_courses\": " + value.toStdString() + "}");
    QCOMPARE(TeacherPermissionsRow(row).flags().value("can_manage_courses"), expected);
    // The other flags keep their defaults.
    QCOMPARE(TeacherPermissionsRow(row).flags().value("can_manage_students"), true);
  }

  // The first teacher is selected on opening; its row's values are read as the page reads them.
  void firstTeacherShowsItsRow() {
    open();
    QCOMPARE(page()->selectedTeacherId(), QString("t1"));
    QCOMPARE(choice()->currentText(), QString("منى الخطيب"));
    QVERIFY(flagSwitch("can_manage_courses")->isChecked());       // 1
    QVERIFY(!flagSwitch("can_manage_students")->isChecked());     // 0
    QVERIFY(flagSwitch("can_manage_exams")->isChecked());         // " TRUE "
    QVERIFY(!flagSwitch("can_manage_notes")->isChecked());        // "yes": the default
    QVERIFY(!flagSwitch("can_manage_financial")->isChecked());    // null: the default
    QVERIFY(!flagSwitch("can_manage_assignments")->isChecked());  // "false"
    QVERIFY(!flagSwitch("can_add_payment")->isChecked());         // a list: the default
    // Six flags are on by default. This row turns students and assignments off and courses on: 6 -
    // 2 + 1 = 5. Exams is on either way, and can_use_private_messaging, though true in the row, is
    // not counted.
    QCOMPARE(page()->enabledCount(), 5);
    QCOMPARE(textIn(page(), "enabledCount"), QString("5"));
    QVERIFY(page()->findChild<QWidget*>("saveBar")->isVisible());
    QVERIFY(saveScreenshot(page(), QStringLiteral("admin_teacher_permissions")));
  }

  // A teacher without a row shows the defaults: 6 of 14.
  void teacherWithoutRow() {
    open();
    QVERIFY(choose("t2"));
    QCOMPARE(page()->currentFlags(), AdminPermissionKeys::teacherFlagDefaults());
    QCOMPARE(textIn(page(), "enabledCount") + " " + textIn(page(), "enabledOf"), QString("6 من 14"));
    QStringList counts;
    for (int group = 1; group <= 4; ++group)
      counts << textIn(page()->findChild<QWidget*>(QStringLiteral("permissionGroup%1").arg(group)), "groupCount");
    // The groups add up to the total above: 3 + 0 + 3 + 0 = 6 on, out of 4 + 4 + 3 + 3 = 14.
    QCOMPARE(counts, (QStringList{"3/4", "0/4", "3/3", "0/3"}));
  }

  // The answer for a teacher no longer selected is dropped, a late failure included.
  void staleAnswerDropped() {
    open();
    // t1's read fails, but its answer is held back until t2's read has been applied.
    backend().setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/teacher_permissions") && r.queryValue("teacher_id") == "eq.t1")
        return lb::Reply::json(500, Json{{"message", "down"}});
      return std::nullopt;
    });
    backend().holdRequests([](const lb::Request& r) {
      return r.path.endsWith("/teacher_permissions") && r.queryValue("teacher_id") == "eq.t1";
    });
    // t1 is selected already; selecting it again still starts a new read, which is the one held
    // back.
    page()->selectTeacher("t1");
    QVERIFY(page()->isLoadingPermissions());
    // The old read must be waiting at the backend before t2 is chosen, or there would be no late
    // answer to release.
    QTRY_COMPARE(backend().heldCount(), 1);
    QVERIFY(choose("t2"));
    QCOMPARE(page()->selectedTeacherId(), QString("t2"));
    backend().holdRequests({});
    QVERIFY(backend().releaseHeld());
    // The late failure reaches the page meanwhile; nothing of it shows.
    QTest::qWait(400);
    QVERIFY(!page()->errorText());
    QVERIFY(!page()->findChild<QWidget*>("permissionsError")->isVisible());
    QVERIFY(snackTexts().filter("تعذر تحميل الصلاحيات").isEmpty());
    QCOMPARE(page()->currentFlags(), AdminPermissionKeys::teacherFlagDefaults());
    backend().setInterceptor({});
  }

  // A failed read for the selected teacher shows the red panel over the defaults.
  void flagLoadFailure() {
    open();
    backend().setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // The leading slash limits the failure to reads of the table: the path of the saving
      // procedure ends in "_teacher_permissions" and does not match.
      if (r.path.endsWith("/teacher_permissions")) return lb::Reply::json(500, Json{{"message", "down"}});
      return std::nullopt;
    });
    // choose() succeeds here too, since a failed read also raises permissionLoadCount().
    QVERIFY(choose("t2"));
    QCOMPARE(page()->errorText().value_or(""), QString("تعذر تحميل صلاحيات المعلم."));
    QVERIFY(page()->findChild<QWidget*>("permissionsError")->isVisible());
    QTRY_VERIFY(!snackTexts().filter("تعذر تحميل الصلاحيات: ").isEmpty());
    QCOMPARE(page()->currentFlags(), AdminPermissionKeys::teacherFlagDefaults());
    backend().setInterceptor({});
  }

  // Saving sends all fourteen flags, those not touched included, after the question.
  void saveSendsAllFourteen() {
    open();
    // Notes is off for t1, so the click takes the count from 5 to 6.
    flagSwitch("can_manage_notes")->click();
    QCOMPARE(textIn(page(), "enabledCount"), QString("6"));
    QVERIFY(tap(page()->findChild<QWidget*>("savePermissionsButton")));
    QDialog* question = waitForDialog("savePermissionsDialog");
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogText"), QString("هل تريد حفظ الصلاحيات المحددة للمعلم \"منى الخطيب\"؟"));
    QVERIFY(saveDialogScreenshot(page(), question, QStringLiteral("admin_teacher_permissions_confirm")));
    QVERIFY(tap(in<QPushButton>(question, "confirmButton")));
    QTRY_COMPARE(saves().size(), 1);
    QTRY_VERIFY(!page()->isSaving());
    const Json body = saves().first().json();
    QCOMPARE(tx::textOf(body, "p_teacher_id"), QString("t1"));
    Json expected = Json::object();
    expected["p_teacher_id"] = "t1";
    const QMap<QString, bool> shown = page()->currentFlags();
    // The expected body is built from the page's own flags, with "p_" before each key. Comparing
    // whole documents also catches a parameter too many or too few.
    for (const auto& flag : AdminPermissionKeys::teacherFlags())
      expected["p_" + tx::toStd(flag.key)] = shown.value(flag.key);
    QCOMPARE(jsonText(body), jsonText(expected));
    // These two values are fixed by the test, not taken from the page: notes was just clicked on,
    // and students is 0 in the stored row.
    QVERIFY(tx::field(body, "p_can_manage_notes") == Json(true));
    QVERIFY(tx::field(body, "p_can_manage_students") == Json(false));
    QVERIFY(snackTexts().contains("تم حفظ صلاحيات منى الخطيب بنجاح."));
    // The stored row now holds exactly what was shown.
    const Json stored = backend().db().rowsWhere("teacher_permissions", "teacher_id", Json("t1")).value(0);
    QVERIFY(tx::field(stored, "can_manage_notes") == Json(true));
  }

  // A failed save keeps the user's choices for the next try.
  void saveFailure() {
    open();
    flagSwitch("can_edit_payment")->click();
    // Only the saving procedure fails; the reads go on working.
    backend().setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("admin_update_teacher_permissions")) return lb::Reply::json(500, Json{{"message", "down"}});
      return std::nullopt;
    });
    QVERIFY(tap(page()->findChild<QWidget*>("savePermissionsButton")));
    QDialog* question = waitForDialog("savePermissionsDialog");
    QVERIFY(tap(in<QPushButton>(question, "confirmButton")));
    QTRY_VERIFY(!snackTexts().filter("تعذر حفظ الصلاحيات: ").isEmpty());
    QTRY_VERIFY(!page()->isSaving());
    QVERIFY(flagSwitch("can_edit_payment")->isChecked());
    // The switches must be usable again after the failure, or the user could not correct the
    // choice and retry.
    QVERIFY(flagSwitch("can_edit_payment")->isEnabled());
    backend().setInterceptor({});
  }

  // The search narrows the drop-down by name, e-mail, phone or id in any case; the selection stays.
  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("e-mail, other case") << "MONA@" << QStringList{"منى الخطيب"};
    // Only t2's number, 0599000111, contains 9000. The rows also send t3's null e-mail and phone
    // through the search.
    QTest::addRow("part of a phone") << "9000" << QStringList{"يوسف عودة"};
    QTest::addRow("an id") << "t3" << QStringList{"معلم بدون اسم"};
    QTest::addRow("nothing matches") << "zzz" << QStringList{};
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    open();
    QTest::keyClicks(page()->findChild<SearchField*>("teacherSearch"), text);
    // Read straight after typing, without a wait: the filter works on the loaded list at once.
    QStringList shown;
    for (int i = 0; i < choice()->count(); ++i) shown << choice()->itemText(i);
    QCOMPARE(shown, names);
    QCOMPARE(page()->selectedTeacherId(), QString("t1"));
    if (names.isEmpty()) {
      QCOMPARE(choice()->placeholderText(), QString("لا توجد نتائج مطابقة للبحث"));
      // The flags of t1 stay on show although the drop-down no longer lists it.
      QVERIFY(flagSwitch("can_manage_courses")->isChecked());
    }
  }

  // Refreshing moves the selection back to the first teacher.
  void refreshSelectsFirst() {
    open();
    // Starting from t3 makes the move back to t1 visible.
    QVERIFY(choose("t3"));
    const int before = page()->teacherLoadCount();
    page()->loadTeachers();
    QVERIFY(QTest::qWaitFor([&] { return page()->teacherLoadCount() > before && !page()->isLoading(); }));
    QCOMPARE(page()->selectedTeacherId(), QString("t1"));
  }

  void noTeachers() {
    // With no teacher there is no permission read to wait for, so open() also checks that the page
    // comes to rest without one.
    open(R"({"profiles": []})");
    QVERIFY(labelWithText(page(), "لا يوجد معلمون نشطون"));
    QVERIFY(!page()->findChild<QWidget*>("saveBar")->isVisible());
  }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TstAdminTeacherPermissionsPage)
#include "tst_admin_teacher_permissions_page.moc"
