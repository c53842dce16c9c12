/*
 * Drives the page that lists teachers, and the dialogs reached from it, against a local backend
 * filled with JSON rows. open() signs in as administrator or assistant, waits for the first load
 * and empties the request log; a test then taps cards, sheet actions and dialog buttons and checks
 * the texts on screen and the exact bodies sent. The two roles call procedures that differ only in
 * their name prefix, so several tests run once for each. Failures come from broken procedures, a
 * broken table or interceptors, and the tests then check that the dialog or list keeps its state.
 */
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/admin_teachers_page.h"
#include "localbackend/auth_service.h"
#include "localbackend/demo_admin_teachers.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include "app/core/widgets/page_kit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollArea>
#include <QProgressBar>
#include <QTimer>

using namespace testing;
using admintest::kGenericText;
using tx::Json;

namespace {

// Four teachers: t1 active with every contact field, two courses (one student) and a permission
// row; t2 suspended with only an e-mail; t3 active with a 300 MiB quota, a course and no
// permission row; t4 "blocked" without a usage row.
const char* kAdminTeachersPageRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "email": "mona@school.test", "phone": "0521111111", "role": "teacher",
     "status": "active", "address": "شارع الجامعة", "city": "نابلس", "governorate": "نابلس", "specialization": "رياضيات"},
    {"id": "t2", "full_name": "يوسف عودة", "email": "yousef@school.test", "role": "teacher", "status": "suspended"},
    {"id": "t3", "full_name": "ليلى حسن", "email": "layla@school.test", "phone": "0523333333", "role": "teacher",
     "status": "active", "city": "الخليل"},
    {"id": "t4", "full_name": "سامر ناصر", "email": "samer@school.test", "role": "teacher", "status": "blocked"},
    {"id": "s1", "full_name": "طالب", "role": "student", "status": "active"}
  ],
  "courses": [
    {"id": "c1", "title": "التفاضل والتكامل", "teacher_id": "t1"},
    {"id": "c2", "title": "الهندسة التحليلية", "teacher_id": "t1"},
    {"id": "c3", "title": "القواعد الأساسية", "teacher_id": "t3"}
  ],
  "teacher_storage_usage": [
    {"teacher_id": "t1", "quota_bytes": 1073741824, "used_bytes": 52428800},
    {"teacher_id": "t2", "quota_bytes": 52428800, "used_bytes": 1536},
    {"teacher_id": "t3", "quota_bytes": 314572800, "used_bytes": 0}
  ],
  "teacher_permissions": [
    {"teacher_id": "t1", "can_manage_courses": true, "can_manage_students": "true", "can_manage_exams": 1,
     "can_use_private_messaging": true}
  ]
})json";

// Has to match t1's full_name in the rows above; titles and questions are compared with texts
// built from it.
const QString kT1Name = QStringLiteral("منى الخطيب");

// Dumped text keeps JSON types apart in a comparison: the boolean true and the string "true" come
// out differently, and QCOMPARE prints both sides.
QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace

// Each test that needs a page builds its own host through open(), so changes to rows, interceptors
// and dialogs do not reach the next test.
class TstAdminTeachersPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null before open() or when the host shows another kind of page; the tests use it unchecked
  // after open().
  AdminTeachersPage* page() const { return host ? qobject_cast<AdminTeachersPage*>(host->page()) : nullptr; }
  lb::LocalBackend& backend() { return host->backend; }

  // The page over the backend's teacher procedures, as an administrator or an assistant, once
  // its first load has answered; the requests of the load are forgotten.
  void open(bool assistant = false, const char* rows = kAdminTeachersPageRows) {
    // A new host brings a new backend, so rows changed by an earlier test or data row are gone.
    host = std::make_unique<PageHost>();
    host->signInAs(assistant ? Role::Assistant : Role::Admin);
    host->addRows(rows);
    // Registered before the page is shown, since the page loads its list on its own right away.
    lb::registerDemoAdminTeachers(host->backend);
    host->show(new AdminTeachersPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    // The cards' layouts settle before a dialog is drawn over them.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // From here teacherLoads() counts from 0, while the page's loadCount() already stands at 1.
    // After one reload the tests therefore expect loadCount() == 2 but teacherLoads() == 1.
    backend().clearRequests();
  }
  // The start of the procedure names for the role. With "transfer_course" it gives
  // admin_transfer_course or admin_assistant_transfer_course.
  QString prefix(bool assistant) const {
    return assistant ? QStringLiteral("admin_assistant_") : QStringLiteral("admin_");
  }

  // Finds a teacher's card by its teacherId property and passes over hidden cards, so a card that
  // is not on show cannot answer for the teacher. Null when there is none. Look the card up again
  // after a reload instead of keeping the pointer.
  QWidget* card(const QString& id) const {
    for (QWidget* c : page()->findChildren<QWidget*>(QStringLiteral("teacherCard")))
      if (c->isVisible() && c->property("teacherId").toString() == id) return c;
    return nullptr;
  }
  // Names come in the order of the page's child widgets, not sorted here, so a test that compares
  // the list also checks the order in which the page placed the cards.
  QStringList shownNames() const {
    QStringList names;
    for (QWidget* c : page()->findChildren<QWidget*>(QStringLiteral("teacherCard")))
      if (c->isVisible()) names << textIn(c, QStringLiteral("teacherName"));
    return names;
  }
  // Adds up the list requests of both roles, so a test can check "no reload" or "one reload"
  // without knowing who is signed in.
  int teacherLoads() {
    return requestCount(backend(), QStringLiteral("/rest/v1/rpc/") + "admin_get_active_teachers") +
           requestCount(backend(), QStringLiteral("/rest/v1/rpc/") + "admin_assistant_get_active_teachers");
  }

  // Null either when the card could not be tapped or when the sheet did not appear; callers check
  // the result before they read from it.
  QDialog* openDetails(const QString& id) {
    if (!tap(card(id))) return nullptr;
    return waitForDialog(QStringLiteral("teacherDetailsSheet"));
  }
  // Taps an action of the details sheet of the teacher.
  bool detailsAction(const QString& id, const QString& action) {
    // The && stops before the search for the action when the sheet did not open.
    QDialog* sheet = openDetails(id);
    return sheet && tap(in<QWidget>(sheet, action));
  }
  // Waits for the error dialog, reads its text and closes it, so that the next call meets the next
  // error and not this one. Without a dialog it returns a marker text, and the caller's QCOMPARE
  // then fails with a readable reason.
  QString errorDialogText() {
    QDialog* dialog = waitForDialog(QStringLiteral("teacherErrorDialog"));
    if (!dialog) return QStringLiteral("<no error dialog>");
    const QString text = textIn(dialog, QStringLiteral("dialogText"));
    dialog->accept();
    return text;
  }
  static QLineEdit* field(QDialog* dialog, const char* name) {
    return in<QLineEdit>(dialog, QString::fromLatin1(name));
  }
  // Relies on the naming rule that the message label is called like its field with "Error" added,
  // as in teacherNameFieldError. A hidden label counts as no message, so an expected empty text
  // means that nothing is shown.
  static QString errorUnder(QDialog* dialog, const char* name) {
    auto* label = in<QLabel>(dialog, QString::fromLatin1(name) + QStringLiteral("Error"));
    return label && label->isVisible() ? label->text() : QString();
  }
  // True says only that the button was tapped. Whether the dialog sent anything has to be checked
  // through the requests.
  static bool save(QDialog* dialog) { return tap(in<QWidget>(dialog, QStringLiteral("saveButton"))); }
  // Whether a field's message is in sight whole, not below the dialog's fold.
  static bool errorInSight(QDialog* dialog, const char* name) {
    auto* label = in<QLabel>(dialog, QString::fromLatin1(name) + QStringLiteral("Error"));
    auto* fields = in<QScrollArea>(dialog, QStringLiteral("dialogFieldsArea"));
    if (!label || !fields || !label->isVisible()) return false;
    // The label's corner is moved into the viewport's coordinates and the whole rectangle must
    // fit. A label 20 pixels high starting at 290 in a viewport of 300 covers 290 to 309 and is
    // refused, although its top half can be seen.
    const QRect shown(label->mapTo(fields->viewport(), QPoint()), label->size());
    return fields->viewport()->rect().contains(shown);
  }
  // Database procedures only, called by POST. The server functions have another path and are read
  // with functionCalls().
  QList<lb::Request> calls(const QString& name) {
    return backend().requestsTo(QStringLiteral("/rest/v1/rpc/") + name, "POST");
  }
  QList<lb::Request> functionCalls(const QString& name) {
    return backend().requestsTo(QStringLiteral("/functions/v1/") + name);
  }

 private slots:
  void cleanup() {
    // The text tests never open a page, so there may be no host to close.
    if (host) QVERIFY(closeWhenIdle<AdminTeachersPage>(host));
  }

  // ---- texts --------------------------------------------------------------------------------------

  void byteTexts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("nothing") << qint64(0) << QStringLiteral("0 كيلوبايت");
    // 1536 / 1024 = 1.5, which rounds up to 2. Kilobytes are written without decimals, megabytes
    // with one and gigabytes with two.
    QTest::addRow("a half kilobyte goes up") << qint64(1536) << QStringLiteral("2 كيلوبايت");
    QTest::addRow("50 MiB") << qint64(52428800) << QStringLiteral("50.0 ميجابايت");
    QTest::addRow("250 MiB") << qint64(262144000) << QStringLiteral("250.0 ميجابايت");
    // The unit is chosen from the bytes before rounding: one byte short of 1 GiB is still written
    // in megabytes, and 1023.999999 rounds to 1024.0 there.
    QTest::addRow("just under 1 GiB") << qint64(1073741823) << QStringLiteral("1024.0 ميجابايت");
    QTest::addRow("1 GiB") << qint64(1073741824) << QStringLiteral("1.00 جيجابايت");
    QTest::addRow("11 GiB") << qint64(11811160064) << QStringLiteral("11.00 جيجابايت");
  }
  void byteTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // A static function, so no page or backend is needed.
    QCOMPARE(AdminTeachersPage::formatStorageBytes(bytes), text);
  }

  // The card's storage box from its quota and use: the share rounded to a whole percent, the use
  // line, and the remaining bytes held between 0 and the quota.
  void storageSummary_data() {
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<int>("bar");
    // A quota of 0 must give 0% instead of a division by zero. The 1000 bytes used round to 1
    // kilobyte, and the remainder of -1000 is held at 0.
    QTest::addRow("quota 0") << qint64(0) << qint64(1000) << "0%"
                             << "المستخدم: 1 كيلوبايت من 0 كيلوبايت  •  المتبقي: 0 كيلوبايت" << 0;
    // 1536 of 52428800 bytes is about 0.003%, shown as 0%. The remaining 52427264 bytes are
    // 49.9985 MiB and round back to 50.0, so the line seems to say that nothing is used up.
    QTest::addRow("1536 bytes of 50 MiB") << qint64(52428800) << qint64(1536) << "0%"
                                          << "المستخدم: 2 كيلوبايت من 50.0 ميجابايت  •  المتبقي: 50.0 ميجابايت" << 0;
    // 50 of 1024 MiB is 4.88%, rounded to 5%. The remainder, 1024 - 50 = 974 MiB, is below 1 GiB
    // and so is written in megabytes.
    QTest::addRow("50 MiB of 1 GiB") << qint64(1073741824) << qint64(52428800) << "5%"
                                     << "المستخدم: 50.0 ميجابايت من 1.00 جيجابايت  •  المتبقي: 974.0 ميجابايت" << 5;
    // 1 of 8 bytes is 12.5%, rounded up to 13%. The sizes themselves are far below half a kilobyte
    // and all read 0.
    QTest::addRow("a half percent goes up") << qint64(8) << qint64(1) << "13%"
                                            << "المستخدم: 0 كيلوبايت من 0 كيلوبايت  •  المتبقي: 0 كيلوبايت" << 13;
    // 60 of 50 MiB would be 120%; both the text and the bar stop at 100%, and the remainder of -10
    // MiB is held at 0.
    QTest::addRow("above the quota") << qint64(52428800) << qint64(62914560) << "100%"
                                     << "المستخدم: 60.0 ميجابايت من 50.0 ميجابايت  •  المتبقي: 0 كيلوبايت" << 100;
  }
  void storageSummary() {
    QFETCH(qint64, quota);
    QFETCH(qint64, used);
    QFETCH(QString, percent);
    QFETCH(QString, usage);
    QFETCH(int, bar);
    open();
    // Changes the stored row behind the page's back, so the new figures can reach the card only
    // through the refresh that follows.
    backend().db().update(
        "teacher_storage_usage", [](const Json& r) { return tx::textOf(r, "teacher_id") == "t1"; },
        Json{{"quota_bytes", quota}, {"used_bytes", used}});
    tap(page()->findChild<QWidget*>("refreshButton"));
    // The first load belongs to open(), so the refresh is finished when the count reaches 2.
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    QWidget* t1 = card("t1");
    QVERIFY(t1);
    QCOMPARE(textIn(t1, "storagePercent"), percent);
    QCOMPARE(textIn(t1, "storageUsage"), usage);
    auto* progress = t1->findChild<QProgressBar*>("storageBar");
    QVERIFY(progress);
    // Works out the filled share from the bar's own limits, so the check holds for any scale. On a
    // scale of 0 to 1000, a value of 125 would be 12.5% and round to 13.
    QCOMPARE(qRound(100.0 * (progress->value() - progress->minimum()) / (progress->maximum() - progress->minimum())),
             bar);
  }

  // ---- the list -----------------------------------------------------------------------------------

  void cards() {
    open();
    // The rows stand in the order t1 to t4, so this checks the order by name: س, ل, م, ي.
    QCOMPARE(shownNames(), QStringList({"سامر ناصر", "ليلى حسن", "منى الخطيب", "يوسف عودة"}));
    QWidget* t1 = card("t1");
    QCOMPARE(textIn(t1, "teacherEmail"), QStringLiteral("mona@school.test"));
    QCOMPARE(textIn(t1, "teacherPhone"), QStringLiteral("0521111111"));
    QCOMPARE(textIn(t1, "teacherRole"), QStringLiteral("الدور: معلم"));
    QCOMPARE(textIn(t1, "teacherCourseCountText"), QStringLiteral("2 مقرر"));
    // The rows hold no enrollments, so the number of students is 0 even with two courses.
    QCOMPARE(textIn(t1, "teacherStudentCountText"), QStringLiteral("0 طالب"));
    QCOMPARE(textIn(t1, "teacherStatus"), QStringLiteral("فعال"));
    QCOMPARE(textIn(t1, "teacherAvatar"), QStringLiteral("م"));
    // A missing phone leaves out the label altogether instead of showing an empty one.
    QVERIFY(!card("t2")->findChild<QLabel*>("teacherPhone"));
    QCOMPARE(textIn(card("t2"), "teacherStatus"), QStringLiteral("موقوف"));
    // "blocked" reads the same on the card as "suspended"; only an active status gets the other
    // word.
    QCOMPARE(textIn(card("t4"), "teacherStatus"), QStringLiteral("موقوف"));
    // A teacher without a usage row has the default quota.
    QCOMPARE(textIn(card("t4"), "storageUsage"),
             QStringLiteral("المستخدم: 0 كيلوبايت من 50.0 ميجابايت  •  المتبقي: 50.0 ميجابايت"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_teachers_page")));
  }

  // What a card makes of odd rows, answered by the procedure as they are.
  void cardEdgeCases() {
    open();
    // Replaces the procedure's answer after the first load, so these rows reach the page without
    // passing through the tables, where the usual procedure would have shaped them.
    backend().registerRpcResult("admin_get_active_teachers", tx::parseJson(R"([
      {"id": "a", "full_name": "  ", "email": "blank@x.test", "role": "staff", "status": " Active ", "course_count": 1},
      {"id": "b", "full_name": null, "email": "none@x.test"},
      {"id": "c", "full_name": "ضياء", "email": "c@x.test", "role": ""},
      {"id": "d", "full_name": "👩🏽‍🏫 Dana", "email": "d@x.test", "role": "admin"}
    ])"));
    page()->loadTeachers();
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    QCOMPARE(textIn(card("a"), "teacherName"), QStringLiteral("بدون اسم"));
    QCOMPARE(textIn(card("a"), "teacherAvatar"), QStringLiteral("ب"));
    // " Active " counts as active: blanks around the status and its case do not matter.
    QCOMPARE(textIn(card("a"), "teacherStatus"), QStringLiteral("فعال"));
    // A role the page has no word for is shown as it came.
    QCOMPARE(textIn(card("a"), "teacherRole"), QStringLiteral("الدور: staff"));
    // A row without a role reads as teacher, while the empty role of row c below gets no role line
    // at all. Missing and empty are two different cases.
    QCOMPARE(textIn(card("b"), "teacherRole"), QStringLiteral("الدور: معلم"));
    // Without a status the teacher counts as not active.
    QCOMPARE(textIn(card("b"), "teacherStatus"), QStringLiteral("موقوف"));
    QVERIFY(!card("c")->findChild<QLabel*>("teacherRole"));
    QCOMPARE(textIn(card("d"), "teacherRole"), QStringLiteral("الدور: مدير"));
    // The whole first grapheme, not its first code unit.
    QCOMPARE(textIn(card("d"), "teacherAvatar"), QStringLiteral("👩🏽‍🏫"));
  }

  void emptyAndFailedLoads() {
    open();
    auto* field = page()->searchField();
    field->setText(QStringLiteral("لا أحد"));
    // flush() starts the search now instead of after the typing pause.
    field->flush();
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    QVERIFY(labelWithText(page(), QStringLiteral("لا يوجد معلمون.")));
    // Broken only now, after the empty result was loaded, so the same page goes from an empty list
    // to an error.
    admintest::failRpc(backend(), "admin_get_active_teachers");
    auto* refresh = page()->findChild<QWidget*>("refreshButton");
    auto* add = page()->findChild<QWidget*>("addTeacherButton");
    tap(refresh);
    // While a load runs both app-bar buttons wait and only the spinner shows.
    QVERIFY(page()->isLoading());
    QVERIFY(!refresh->isEnabled() && !add->isEnabled());
    QVERIFY(!page()->findChild<QWidget*>("teachersList")->isVisible());
    // A failed load counts as well, so the wait works the same for success and failure.
    QTRY_VERIFY(page()->loadCount() == 3 && !page()->isLoading());
    QVERIFY(refresh->isEnabled() && add->isEnabled());
    // The user sees the general text, not the backend's own error.
    QCOMPARE(textIn(page(), "errorText"), kGenericText);
    auto* retry = page()->findChild<QPushButton*>("retryButton");
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->text(), QStringLiteral("إعادة المحاولة"));
  }

  // Typing waits for the 400 ms rest (here cut short by flush, so nothing waits for real time):
  // one load for the burst, with the trimmed text; only spaces list every teacher.
  void debouncedSearch() {
    open();
    auto* field = page()->searchField();
    QCOMPARE(field->debounce(), 400);
    QTest::keyClicks(field, QStringLiteral(" layla"));
    // The field's only way to start a late search is this timer; if it runs, the typing has been
    // noticed but not yet sent.
    auto* timer = field->findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 400);
    // Six characters were typed and no request has gone out.
    QCOMPARE(teacherLoads(), 0);
    field->flush();
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    QCOMPARE(teacherLoads(), 1);
    // Found by e-mail, since the name on the card is in Arabic. The blank typed before "layla"
    // would have matched nothing had it been sent.
    QCOMPARE(shownNames(), QStringList({"ليلى حسن"}));
    QCOMPARE(page()->currentSearch(), QStringLiteral("layla"));
    field->setText(QStringLiteral("   "));
    field->flush();
    QTRY_VERIFY(page()->loadCount() == 3 && !page()->isLoading());
    // Spaces alone are trimmed to an empty search, which brings back all four teachers.
    QCOMPARE(shownNames().size(), 4);
    // The clear sign reloads at once, with no search.
    field->setText(QStringLiteral("منى"));
    field->flush();
    QTRY_VERIFY(page()->loadCount() == 4 && !page()->isLoading());
    field->clearAction()->trigger();
    QTRY_VERIFY(page()->loadCount() == 5 && !page()->isLoading());
    QCOMPARE(shownNames().size(), 4);
  }

  // An older search that answers after a newer one is dropped: the newer one's cards stay.
  void staleSearchDropped() {
    open();
    auto* field = page()->searchField();
    // Makes the interceptor catch the first search only; the newer one must pass through to the
    // normal answer.
    bool held = false;
    backend().setInterceptor([&](const lb::Request& request) -> std::optional<lb::Reply> {
      if (held || !request.path.endsWith(QLatin1String("admin_get_active_teachers"))) return std::nullopt;
      // Set before the loop below starts, because the newer search enters this same interceptor
      // while the older call is still inside it.
      held = true;
      // While this (older) search is held, a newer one runs and shows.
      QTimer::singleShot(0, field, [field] {
        field->setText(QStringLiteral("ليلى"));
        field->flush();
      });
      // The nested loop keeps the older answer back while timers, typing and the newer search go
      // on. It ends once the newer load is finished.
      QEventLoop loop;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // open() made the first load and the newer search makes the second. The older one has not
        // counted.
        if (page()->loadCount() == 2 && !page()->isLoading()) loop.quit();
      });
      poll.start(5);
      // An upper limit, so that a newer search that never finishes makes the test fail instead of
      // hanging.
      QTimer::singleShot(10000, &loop, &QEventLoop::quit);
      loop.exec();
      // The late answer carries names that are nowhere in the rows, so a single card from it would
      // be noticed. It also has t3, which the newer search shows, to catch an overwrite of that
      // card.
      return lb::Reply::json(200, tx::parseJson(R"([{"id": "t1", "full_name": "منى القديمة", "email": "old@x.test"},
                                                      {"id": "t3", "full_name": "ليلى القديمة", "email": "old3@x.test"}])"));
    });
    field->setText(QStringLiteral("منى"));
    field->flush();
    QTRY_VERIFY(held);
    QTRY_VERIFY(page()->loadCount() == 2 && !page()->isLoading());
    // The older load goes on to its last read, then is dropped.
    QTRY_COMPARE(requestCount(backend(), "/rest/v1/courses"), 2);
    // Each load reads courses and enrollments after the teachers, so two requests of each kind
    // show that the older load has run through to its end.
    QTRY_COMPARE(requestCount(backend(), "/rest/v1/enrollments"), 2);
    // A few more turns of the event loop give a wrongly accepted answer the chance to show itself.
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
    // The interceptor refers to local variables of this test, so it is removed before they go out
    // of scope.
    backend().setInterceptor(nullptr);
    // A dropped load does not raise the count.
    QCOMPARE(page()->loadCount(), 2);
    QCOMPARE(shownNames(), QStringList({"ليلى حسن"}));
  }

  // ---- details, courses and transfer --------------------------------------------------------------

  void detailsSheet() {
    open();
    QDialog* sheet = openDetails("t1");
    QVERIFY(sheet);
    QCOMPARE(textIn(sheet, "detailsName"), kT1Name);
    QCOMPARE(textIn(sheet, "detailEmail"), QStringLiteral("mona@school.test"));
    QCOMPARE(textIn(sheet, "detailPhone"), QStringLiteral("0521111111"));
    QCOMPARE(textIn(sheet, "detailAddress"), QStringLiteral("شارع الجامعة"));
    QCOMPARE(textIn(sheet, "detailCity"), QStringLiteral("نابلس"));
    QCOMPARE(textIn(sheet, "detailGovernorate"), QStringLiteral("نابلس"));
    QCOMPARE(textIn(sheet, "detailSpecialization"), QStringLiteral("رياضيات"));
    QCOMPARE(textIn(sheet, "detailRole"), QStringLiteral("معلم"));
    // The action offers the opposite of the present state: suspending for an active teacher,
    // activating for any other, as t2 shows below.
    QCOMPARE(textIn(in<QWidget>(sheet, "statusTeacherAction"), "actionTitle"), QStringLiteral("إيقاف حساب المعلم"));
    QCOMPARE(textIn(in<QWidget>(sheet, "coursesTeacherAction"), "actionSubtitle"), QStringLiteral("2 مقرر"));
    QVERIFY(saveDialogScreenshot(page(), sheet, QStringLiteral("admin_teachers_details_sheet")));
    sheet->reject();
    // Only an e-mail: one contact tile and the role; not active: the green activation.
    sheet = openDetails("t2");
    QVERIFY(sheet);
    // The two tiles are the e-mail and the role; contact fields without a value get no tile.
    QCOMPARE(sheet->findChildren<QWidget*>("detailTile").size(), 2);
    QCOMPARE(textIn(in<QWidget>(sheet, "statusTeacherAction"), "actionTitle"), QStringLiteral("تفعيل حساب المعلم"));
    sheet->reject();
  }

  void courseTransfer_data() {
    QTest::addColumn<bool>("assistant");
    // Each role must reach the same result through its own procedure.
    QTest::addRow("administrator") << false;
    QTest::addRow("assistant") << true;
  }
  void courseTransfer() {
    QFETCH(bool, assistant);
    open(assistant);
    QVERIFY(detailsAction("t1", "transferTeacherAction"));
    QDialog* courses = waitForDialog("teacherCoursesSheet");
    QVERIFY(courses);
    QCOMPARE(textIn(courses, "coursesTitle"), QStringLiteral("مقررات ") + kT1Name);
    // c2 stands before c1, the reverse of the rows, so the card is looked up below by its courseId
    // and not by its position.
    QCOMPARE(labelTexts(courses, "courseTitle"), QStringList({"الهندسة التحليلية", "التفاضل والتكامل"}));
    QCOMPARE(labelTexts(courses, "courseStudents"), QStringList({"0 طالب", "0 طالب"}));
    if (!assistant) QVERIFY(saveDialogScreenshot(page(), courses, QStringLiteral("admin_teachers_courses_sheet")));
    QWidget* c1 = nullptr;
    for (QWidget* c : courses->findChildren<QWidget*>("teacherCourseCard"))
      if (c->property("courseId") == "c1") c1 = c;
    QVERIFY(tap(in<QWidget>(c1, "transferCourseButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("transferCourseDialog"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "transferCourseName"), QStringLiteral("المقرر: التفاضل والتكامل"));
    auto* choice = in<QComboBox>(dialog, "newTeacherField");
    // Active teachers other than the course's own.
    QStringList names;
    for (int i = 0; i < choice->count(); ++i) names << choice->itemText(i);
    // t1 owns the course, t2 is suspended and t4 blocked, which leaves t3 as the only choice.
    QCOMPARE(names, QStringList({"ليلى حسن"}));
    // No teacher is chosen beforehand, so a transfer cannot be saved without a deliberate choice.
    QVERIFY(!dialog->saveButton()->isEnabled());
    choice->setCurrentIndex(0);
    QVERIFY(dialog->saveButton()->isEnabled());
    if (!assistant) QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_transfer_dialog")));
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم نقل المقرر بنجاح، ولم يتم المساس ببيانات الطلاب.")));
    QCOMPARE(calls(prefix(assistant) + "transfer_course").size(), 1);
    // Compares the whole body, so an extra parameter fails the test as well as a wrong one.
    QCOMPARE(jsonText(calls(prefix(assistant) + "transfer_course").first().json()),
             jsonText(Json({{"p_course_id", "c1"}, {"p_new_teacher_id", "t3"}})));
    // The new counts can come only from a reloaded list: t3 goes from 1 to 2 courses and t1 from 2
    // to 1.
    QTRY_COMPARE(textIn(card("t3"), "teacherCourseCountText"), QStringLiteral("2 مقرر"));
    QCOMPARE(textIn(card("t1"), "teacherCourseCountText"), QStringLiteral("1 مقرر"));
  }

  void transferRefusals() {
    open();
    // The only other active teacher goes: nobody is left to take the course.
    backend().db().update(
        "profiles", [](const Json& r) { return tx::textOf(r, "id") == "t3"; }, Json{{"status", "suspended"}});
    // Called directly with rows that hold little more than an id, since the choice of teachers is
    // read from the backend and not from these rows.
    page()->showTransferCourseDialog(Held<AdminTeacherCourseRow>(Json{{"id", "c1"}, {"title", "x"}}),
                                     Held<AdminProfileRow>(Json{{"id", "t1"}}));
    QCOMPARE(errorDialogText(), QStringLiteral("لا يوجد معلمون فعالون يمكن نقل المقرر إليهم."));
    // The error takes the place of the transfer dialog; a dialog with an empty choice must not
    // appear.
    QVERIFY(!openDialog("transferCourseDialog"));
    // A failed transfer: the safe text, and no reload.
    backend().db().update(
        "profiles", [](const Json& r) { return tx::textOf(r, "id") == "t3"; }, Json{{"status", "active"}});
    admintest::failRpc(backend(), "admin_transfer_course");
    page()->showTransferCourseDialog(Held<AdminTeacherCourseRow>(Json{{"id", "c1"}, {"title", "x"}}),
                                     Held<AdminProfileRow>(Json{{"id", "t1"}}));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("transferCourseDialog"));
    QVERIFY(dialog);
    // The choice has to be made first, because the save button is disabled without it.
    in<QComboBox>(dialog, "newTeacherField")->setCurrentIndex(0);
    QVERIFY(save(dialog));
    QCOMPARE(errorDialogText(), kGenericText);
    QCOMPARE(teacherLoads(), 0);
    // A teacher without courses.
    QVERIFY(detailsAction("t4", "coursesTeacherAction"));
    QDialog* courses = waitForDialog("teacherCoursesSheet");
    QVERIFY(courses);
    QCOMPARE(textIn(courses, "noCoursesText"), QStringLiteral("لا توجد مقررات مسندة لهذا المعلم."));
    courses->reject();
    // A failed course load closes the progress dialog and shows the safe text.
    testing::breakTable(backend().db(), "courses");
    // Opened without the details sheet, with the id as the only thing known about the teacher.
    page()->showTeacherCourses(Held<AdminProfileRow>(Json{{"id", "t1"}}));
    QCOMPARE(errorDialogText(), kGenericText);
    // The progress dialog may still be closing when the error is read, hence the wait.
    QTRY_VERIFY(!openDialog("progressDialog"));
  }

  // ---- account dialogs ----------------------------------------------------------------------------

  // The add form's checks stop the submit before any call, each message under its field.
  void addTeacherChecks_data() {
    // Every row breaks one rule and keeps the other fields valid, so the message can only come
    // from the field under test.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("message");
    // A lone blank is trimmed away, so it counts as no name and not as a short one.
    QTest::addRow("no name") << " "
                             << "a@b.co"
                             << "12345678"
                             << "12345678"
                             << "teacherNameField"
                             << "يرجى إدخال اسم المعلم.";
    QTest::addRow("one letter") << " م "
                                << "a@b.co"
                                << "12345678"
                                << "12345678"
                                << "teacherNameField"
                                << "اسم المعلم قصير جدًا.";
    QTest::addRow("no e-mail") << "منى"
                               << "  "
                               << "12345678"
                               << "12345678"
                               << "teacherEmailField"
                               << "يرجى إدخال البريد الإلكتروني.";
    QTest::addRow("no dot after the at") << "منى"
                                         << "a@b"
                                         << "12345678"
                                         << "12345678"
                                         << "teacherEmailField"
                                         << "يرجى إدخال بريد إلكتروني صحيح.";
    // Nine characters as typed but seven without the blanks, and so too short: this form measures
    // the trimmed password. The dialog that changes a password counts the characters as typed.
    QTest::addRow("seven letters padded") << "منى"
                                          << "a@b.co"
                                          << " 1234567 "
                                          << " 1234567 "
                                          << "teacherPasswordField"
                                          << "كلمة المرور يجب أن تكون 8 أحرف أو أكثر.";
    QTest::addRow("no confirmation") << "منى"
                                     << "a@b.co"
                                     << "12345678"
                                     << ""
                                     << "teacherConfirmField"
                                     << "يرجى تأكيد كلمة المرور.";
    // Both are long enough and differ in the last character only.
    QTest::addRow("different confirmation") << "منى"
                                            << "a@b.co"
                                            << "12345678"
                                            << "12345679"
                                            << "teacherConfirmField"
                                            << "كلمة المرور غير متطابقة.";
  }
  void addTeacherChecks() {
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, fieldName);
    QFETCH(QString, message);
    open();
    tap(page()->findChild<QWidget*>("addTeacherButton"));
    QDialog* dialog = waitForDialog("addTeacherDialog");
    QVERIFY(dialog);
    field(dialog, "teacherNameField")->setText(name);
    field(dialog, "teacherEmailField")->setText(email);
    field(dialog, "teacherPasswordField")->setText(password);
    field(dialog, "teacherConfirmField")->setText(confirm);
    QVERIFY(save(dialog));
    QCOMPARE(errorUnder(dialog, qPrintable(fieldName)), message);
    QVERIFY(dialog->isVisible());
    // The check has to stop the submit before the server function is called, not merely show its
    // refusal.
    QCOMPARE(functionCalls("admin-create-teacher").size(), 0);
    dialog->reject();
  }

  // Created by the save button, or from the keyboard: Enter in a field moves on to the next one
  // and, in the last, creates the teacher; it never throws the form away.
  void addTeacher_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<bool>("byEnter");
    QTest::addRow("administrator") << false << false;
    QTest::addRow("assistant") << true << false;
    // The keyboard way is run for one role only, as it concerns the form and not the procedure
    // behind it.
    QTest::addRow("administrator, by Enter") << false << true;
  }
  void addTeacher() {
    QFETCH(bool, assistant);
    QFETCH(bool, byEnter);
    open(assistant);
    tap(page()->findChild<QWidget*>("addTeacherButton"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("addTeacherDialog"));
    QVERIFY(dialog);
    auto* quota = in<QComboBox>(dialog, "teacherQuotaField");
    QStringList quotas;
    for (int i = 0; i < quota->count(); ++i) quotas << quota->itemText(i);
    // These labels have no decimals, unlike the choices of the storage dialog, which are written
    // as 20.0 and 50.0.
    QCOMPARE(quotas, QStringList({"20 ميجابايت", "50 ميجابايت", "100 ميجابايت", "500 ميجابايت", "1 جيجابايت"}));
    QCOMPARE(quota->currentText(), QStringLiteral("50 ميجابايت"));
    field(dialog, "teacherNameField")->setText(QStringLiteral("  هبة منصور "));
    field(dialog, "teacherEmailField")->setText(QStringLiteral(" Heba@School.test "));
    field(dialog, "teacherCityField")->setText(QStringLiteral(" جنين "));
    // Blanks around a password belong to it. It must be sent with them, while name, e-mail and
    // city are trimmed.
    field(dialog, "teacherPasswordField")->setText(QStringLiteral("  pass1234  "));
    field(dialog, "teacherConfirmField")->setText(QStringLiteral("  pass1234  "));
    if (!assistant && !byEnter)
      QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_add_dialog")));
    if (byEnter) {
      dialog->activateWindow();
      // Keyboard focus needs an active window; without this wait the focus checks below could fail
      // on a slow desktop.
      QVERIFY(QTest::qWaitForWindowActive(dialog));
      field(dialog, "teacherNameField")->setFocus();
      QTest::keyClick(field(dialog, "teacherNameField"), Qt::Key_Return);
      QCOMPARE(dialog->focusWidget(), field(dialog, "teacherEmailField"));
      // The keypad's Enter is a key of its own in Qt, so it is tried next to the main Return key.
      QTest::keyClick(field(dialog, "teacherEmailField"), Qt::Key_Enter, Qt::KeypadModifier);
      QCOMPARE(dialog->focusWidget(), field(dialog, "teacherPhoneField"));
      QVERIFY(dialog->isVisible());
      // Moving through the fields has sent nothing yet.
      QCOMPARE(functionCalls("admin-create-teacher").size(), 0);
      // Jumps to the last field, the only one where Enter submits.
      field(dialog, "teacherConfirmField")->setFocus();
      QTest::keyClick(field(dialog, "teacherConfirmField"), Qt::Key_Return);
    } else {
      QVERIFY(save(dialog));
    }
    QTRY_VERIFY(!openDialog("addTeacherDialog"));
    const auto sent = functionCalls("admin-create-teacher");
    // Exactly one create, which also rules out that Enter both submitted and pressed a default
    // button.
    QCOMPARE(sent.size(), 1);
    const Json body = sent.first().json();
    QCOMPARE(tx::textOf(body, "fullName"), QStringLiteral("هبة منصور"));
    // The e-mail is put in lower case as well as trimmed.
    QCOMPARE(tx::textOf(body, "email"), QStringLiteral("heba@school.test"));
    QCOMPARE(tx::textOf(body, "password"), QStringLiteral("  pass1234  "));
    QCOMPARE(tx::textOf(body, "city"), QStringLiteral("جنين"));
    // A field left empty goes out as null, not as an empty text.
    QVERIFY(tx::field(body, "phone").is_null());
    // The preselected 50 MiB: 50 * 1024 * 1024 = 52428800.
    QCOMPARE(jsonText(tx::field(body, "storageQuotaBytes")), jsonText(Json(52428800)));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم إنشاء حساب المعلم \"هبة منصور\" بنجاح.")));
    QTRY_VERIFY(shownNames().contains(QStringLiteral("هبة منصور")));
  }

  // A failed create keeps the dialog open with what was typed and tells the function's message;
  // while it saves, the dialog refuses Esc, its close button and a second submit.
  void addTeacherFailureAndSaving() {
    open();
    int creates = 0;
    bool checked = false;
    // A QPointer turns null if the dialog is destroyed, so the check at the end can tell a closed
    // form from an open one without touching a dead object.
    QPointer<FormDialog> dialog;
    backend().setInterceptor([&](const lb::Request& request) -> std::optional<lb::Reply> {
      if (!request.path.endsWith(QLatin1String("admin-create-teacher"))) return std::nullopt;
      ++creates;
      // Runs inside the nested loop below, that is, while the create call is still unanswered and
      // the dialog is saving.
      QTimer::singleShot(0, [&] {
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        dialog->reject();
        save(dialog);
        // Taken after all four attempts, with the form still waiting. Kept in a flag because a
        // failed QVERIFY inside the lambda would not end the test.
        checked = dialog->isVisible() && dialog->isSaving() && !field(dialog, "teacherNameField")->isEnabled();
      });
      QEventLoop loop;
      // 50 ms leave the attempts time to run before the answer goes out.
      QTimer::singleShot(50, &loop, &QEventLoop::quit);
      loop.exec();
      // The text in "message" is what the user must see, not a general one.
      return lb::Reply::json(400, Json{{"success", false}, {"message", "البريد الإلكتروني مستخدم لحساب آخر."}});
    });
    tap(page()->findChild<QWidget*>("addTeacherButton"));
    dialog = qobject_cast<FormDialog*>(waitForDialog("addTeacherDialog"));
    QVERIFY(dialog);
    field(dialog, "teacherNameField")->setText(QStringLiteral("منى"));
    field(dialog, "teacherEmailField")->setText(QStringLiteral("mona@school.test"));
    field(dialog, "teacherPasswordField")->setText(QStringLiteral("12345678"));
    field(dialog, "teacherConfirmField")->setText(QStringLiteral("12345678"));
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("البريد الإلكتروني مستخدم لحساب آخر.")));
    backend().setInterceptor(nullptr);
    QVERIFY(checked);
    // The second save during the wait must not have sent another request.
    QCOMPARE(creates, 1);
    QVERIFY(dialog && dialog->isVisible() && !dialog->isSaving());
    QVERIFY(field(dialog, "teacherNameField")->isEnabled());
    QCOMPARE(field(dialog, "teacherNameField")->text(), QStringLiteral("منى"));
    // Nothing was created, so the list is not loaded again.
    QCOMPARE(teacherLoads(), 0);
    dialog->reject();
  }

  void editTeacher_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addRow("administrator") << false;
    QTest::addRow("assistant") << true;
  }
  void editTeacher() {
    QFETCH(bool, assistant);
    open(assistant);
    QVERIFY(detailsAction("t1", "editTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("editTeacherDialog"));
    QVERIFY(dialog);
    QCOMPARE(field(dialog, "editNameField")->text(), kT1Name);
    QCOMPARE(field(dialog, "editCityField")->text(), QStringLiteral("نابلس"));
    if (!assistant) QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_edit_dialog")));
    // Saved as stored (spaces around a value change nothing): nothing is written, nothing is said
    // to be saved, and the form stays.
    field(dialog, "editCityField")->setText(QStringLiteral(" نابلس "));
    QVERIFY(save(dialog));
    // The hint is looked up on the dialog itself, since the form is still in front.
    QCOMPARE(tx::SnackBar::currentText(dialog), FormDialog::unchangedText);
    QVERIFY(dialog->isVisible());
    // A short pause, so that a call sent late would still be in the log.
    QTest::qWait(20);
    QCOMPARE(calls(prefix(assistant) + "update_teacher_profile").size(), 0);
    QVERIFY(!snackTexts().contains(QStringLiteral("تم تحديث بيانات المعلم بنجاح.")));
    // One letter once trimmed, so the name is too short.
    field(dialog, "editNameField")->setText(QStringLiteral(" م "));
    QVERIFY(save(dialog));
    QCOMPARE(errorUnder(dialog, "editNameField"), QStringLiteral("الاسم قصير جدًا."));
    QCOMPARE(calls(prefix(assistant) + "update_teacher_profile").size(), 0);
    field(dialog, "editNameField")->setText(QStringLiteral(" منى أحمد "));
    // Clearing a field is a change like any other: the phone must be sent as null so that the
    // stored one is removed.
    field(dialog, "editPhoneField")->clear();
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم تحديث بيانات المعلم بنجاح.")));
    const Json params = calls(prefix(assistant) + "update_teacher_profile").value(0).json();
    QCOMPARE(tx::textOf(params, "p_full_name"), QStringLiteral("منى أحمد"));
    QVERIFY(tx::field(params, "p_phone").is_null());
    // The untouched city is sent too; leaving it out or sending null could lose the stored value.
    QCOMPARE(tx::textOf(params, "p_city"), QStringLiteral("نابلس"));
    QTRY_COMPARE(textIn(card("t1"), "teacherName"), QStringLiteral("منى أحمد"));
    // With the phone removed, the reloaded card has no phone line.
    QVERIFY(!card("t1")->findChild<QLabel*>("teacherPhone"));
  }

  void changePassword_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("newError");
    QTest::addColumn<QString>("confirmError");
    QTest::addRow("seven letters") << "1234567"
                                   << "1234567"
                                   << "أدخل 8 أحرف على الأقل."
                                   << "";
    // Seven digits and a blank make eight characters. The password is counted as typed, so it
    // passes.
    QTest::addRow("seven letters and a space pass") << "1234567 "
                                                    << "1234567 "
                                                    << ""
                                                    << "";
    QTest::addRow("different") << "12345678"
                               << "12345679"
                               << ""
                               << "كلمتا المرور غير متطابقتين.";
  }
  void changePassword() {
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, newError);
    QFETCH(QString, confirmError);
    open();
    // The rows give t1 only a profile. The function changes a login account, so one with the same
    // id is created here.
    backend().auth().createUser(QStringLiteral("mona@school.test"), QStringLiteral("old-password"), Json::object(),
                                Json::object(), QStringLiteral("t1"));
    QVERIFY(detailsAction("t1", "passwordTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("teacherPasswordDialog"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "passwordTeacherName"), QStringLiteral("المعلم: ") + kT1Name);
    field(dialog, "newPasswordField")->setText(password);
    field(dialog, "confirmPasswordField")->setText(confirm);
    QVERIFY(save(dialog));
    // For a row that passes, both expected messages are empty, which errorUnder() returns when no
    // label is visible.
    QCOMPARE(errorUnder(dialog, "newPasswordField"), newError);
    QCOMPARE(errorUnder(dialog, "confirmPasswordField"), confirmError);
    // The dialog grows with its messages: the last one is in sight without scrolling.
    if (!confirmError.isEmpty()) QTRY_VERIFY(errorInSight(dialog, "confirmPasswordField"));
    // The refused rows end here: nothing may have been sent, and the dialog is closed by hand.
    if (!newError.isEmpty() || !confirmError.isEmpty()) {
      QCOMPARE(functionCalls("admin-change-teacher-password").size(), 0);
      return dialog->reject();
    }
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم تغيير كلمة مرور المعلم بنجاح.")));
    // The password goes out exactly as typed, with the blank at its end.
    QCOMPARE(jsonText(functionCalls("admin-change-teacher-password").value(0).json()),
             jsonText(Json({{"targetId", "t1"}, {"password", tx::toStd(password)}})));
    // No card shows anything about passwords, so there is no reload.
    QCOMPARE(teacherLoads(), 0);
  }

  void changePasswordFailure() {
    open();
    // No account behind t1: the function's own message.
    QVERIFY(detailsAction("t1", "passwordTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("teacherPasswordDialog"));
    QVERIFY(dialog);
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_password_dialog")));
    field(dialog, "newPasswordField")->setText(QStringLiteral("12345678"));
    field(dialog, "confirmPasswordField")->setText(QStringLiteral("12345678"));
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("الحساب غير موجود.")));
    // The dialog stays open and is no longer saving, so another try is possible.
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isSaving());
    dialog->reject();
  }

  void changeStatus_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("done");
    // Title, question and sent status all follow from the present status: an active teacher is
    // suspended, any other is activated.
    const QString suspend = "إيقاف حساب المعلم", activate = "تفعيل حساب المعلم";
    const QString suspendText = "هل تريد إيقاف حساب \"منى الخطيب\"؟\n\nسيتم تغيير حالة الحساب إلى موقوف.";
    const QString blockedText = "هل تريد تفعيل حساب \"سامر ناصر\"؟\n\nسيتم تغيير حالة الحساب إلى فعال.";
    QTest::addRow("suspend, administrator") << false << "t1" << suspend << suspendText << "suspended"
                                            << "تم إيقاف حساب المعلم بنجاح.";
    QTest::addRow("suspend, assistant") << true << "t1" << suspend << suspendText << "suspended"
                                        << "تم إيقاف حساب المعلم بنجاح.";
    // t4's "blocked" becomes "active" directly, in one call.
    QTest::addRow("blocked is activated") << false << "t4" << activate << blockedText << "active"
                                          << "تم تفعيل حساب المعلم بنجاح.";
  }
  void changeStatus() {
    QFETCH(bool, assistant);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QFETCH(QString, done);
    open(assistant);
    QVERIFY(detailsAction(id, "statusTeacherAction"));
    QDialog* question = waitForDialog("teacherStatusDialog");
    QVERIFY(question);
    QCOMPARE(textIn(question, "dialogTitle"), title);
    QCOMPARE(textIn(question, "dialogText"), text);
    if (!assistant && id == "t1")
      QVERIFY(saveDialogScreenshot(page(), question, QStringLiteral("admin_teachers_status_dialog")));
    QVERIFY(tap(in<QWidget>(question, "confirmButton")));
    QTRY_VERIFY(snackTexts().contains(done));
    // The body is compared in full; the status goes out as the backend's word, not as the Arabic
    // one on the card.
    QCOMPARE(jsonText(calls(prefix(assistant) + "update_teacher_status").value(0).json()),
             jsonText(Json({{"p_teacher_id", tx::toStd(id)}, {"p_status", tx::toStd(sent)}})));
    // Waits, because the card changes only once the list has been loaded again.
    QTRY_COMPARE(textIn(card(id), "teacherStatus"),
                 sent == "active" ? QStringLiteral("فعال") : QStringLiteral("موقوف"));
  }

  void changeStatusCancelAndFailure() {
    open();
    QVERIFY(detailsAction("t1", "statusTeacherAction"));
    QDialog* question = waitForDialog("teacherStatusDialog");
    QVERIFY(tap(in<QWidget>(question, "cancelButton")));
    // The first question must be gone before the next one opens, or waitForDialog() could return
    // the old one.
    QTRY_VERIFY(!openDialog("teacherStatusDialog"));
    // Cancelling must leave the account alone.
    QCOMPARE(calls("admin_update_teacher_status").size(), 0);
    admintest::failRpc(backend(), "admin_update_teacher_status");
    QVERIFY(detailsAction("t1", "statusTeacherAction"));
    question = waitForDialog("teacherStatusDialog");
    QVERIFY(tap(in<QWidget>(question, "confirmButton")));
    // The line saying what failed comes from the page; the general text after it takes the place
    // of the backend's error.
    QCOMPARE(errorDialogText(), QStringLiteral("تعذر تغيير حالة المعلم:\n") + kGenericText);
    QCOMPARE(teacherLoads(), 0);
    // A row without an id cannot be changed.
    page()->confirmChangeTeacherStatus(Held<AdminProfileRow>(Json{{"full_name", "x"}}), true);
    QCOMPARE(errorDialogText(), QStringLiteral("تعذر تحديد حساب المعلم."));
  }

  // ---- storage quota ------------------------------------------------------------------------------

  void storageQuota_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("last");
    QTest::addColumn<qint64>("bytes");
    // 300 MiB is no fixed choice: it is listed last, after 11 GiB, and saved unchanged.
    QTest::addRow("300 MiB, administrator") << false << "t3" << 17 << "300.0 ميجابايت"
                                            << "300.0 ميجابايت" << qint64(314572800);
    QTest::addRow("300 MiB, assistant") << true << "t3" << 17 << "300.0 ميجابايت"
                                        << "300.0 ميجابايت" << qint64(314572800);
    // 1 GiB is one of the 16 fixed choices, so none is added. t3's 300 MiB above makes 16 + 1 = 17
    // entries.
    QTest::addRow("1 GiB") << false << "t1" << 16 << "1.00 جيجابايت"
                           << "11.00 جيجابايت" << qint64(1073741824);
    // t4 has no usage row, so the dialog starts from the same default of 50 MiB that its card
    // shows.
    QTest::addRow("no usage row: 50 MiB") << false << "t4" << 16 << "50.0 ميجابايت"
                                          << "11.00 جيجابايت" << qint64(52428800);
  }
  void storageQuota() {
    QFETCH(bool, assistant);
    QFETCH(QString, id);
    QFETCH(int, entries);
    QFETCH(QString, selected);
    QFETCH(QString, last);
    QFETCH(qint64, bytes);
    open(assistant);
    QVERIFY(tap(card(id)->findChild<QWidget*>("upgradeStorageButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("storageQuotaDialog"));
    QVERIFY(dialog);
    auto* choice = in<QComboBox>(dialog, "quotaField");
    QCOMPARE(choice->count(), entries);
    // The present quota is preselected, so saving without touching the choice must send the same
    // number of bytes.
    QCOMPARE(choice->currentText(), selected);
    QCOMPARE(choice->itemText(entries - 1), last);
    QCOMPARE(choice->itemText(0), QStringLiteral("20.0 ميجابايت"));
    if (id == "t3" && !assistant)
      QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_quota_dialog")));
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم تحديث السعة التخزينية.")));
    QCOMPARE(jsonText(calls(prefix(assistant) + "set_teacher_storage_quota").value(0).json()),
             jsonText(Json({{"p_teacher_id", tx::toStd(id)}, {"p_quota_bytes", bytes}})));
    // The word comes after the list was loaded again.
    QCOMPARE(teacherLoads(), 1);
    // With one reload counted and the page at rest, the message cannot have come before the new
    // list.
    QVERIFY(!page()->isLoading());
  }

  void storageQuotaFailure() {
    open();
    admintest::failRpc(backend(), "admin_set_teacher_storage_quota");
    QVERIFY(tap(card("t1")->findChild<QWidget*>("upgradeStorageButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("storageQuotaDialog"));
    // The first choice is 20 MiB, which is sent as 20 * 1024 * 1024 = 20971520 bytes.
    in<QComboBox>(dialog, "quotaField")->setCurrentIndex(0);
    QVERIFY(save(dialog));
    // This dialog tells a failure in a snack bar, not in the error dialog that the transfer and
    // the status change use.
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تعذر تحديث السعة: ") + kGenericText));
    QCOMPARE(jsonText(calls("admin_set_teacher_storage_quota").value(0).json()),
             jsonText(Json({{"p_teacher_id", "t1"}, {"p_quota_bytes", 20971520}})));
    QCOMPARE(teacherLoads(), 0);
  }

  // ---- permissions --------------------------------------------------------------------------------

  // A teacher without a row: the defaults are written first, by an administrator or an assistant
  // alike, then the row is read and shown as the backend keeps it.
  void permissionsWithoutRow_data() {
    QTest::addColumn<bool>("assistant");
    // An assistant must write the defaults through the assistant's own procedure.
    QTest::addRow("administrator") << false;
    QTest::addRow("assistant") << true;
  }
  void permissionsWithoutRow() {
    QFETCH(bool, assistant);
    open(assistant);
    QVERIFY(detailsAction("t3", "permissionsTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("teacherPermissionsDialog"));
    QVERIFY(dialog);
    QStringList order;
    for (const auto& r : dataRequests(backend())) {
      // Matches both the table and the procedure that writes it. The last part of the path then
      // tells the two apart in the list.
      if (r.path.contains(QLatin1String("teacher_permissions")))
        order << r.method + QLatin1Char(' ') + r.path.section('/', -1);
    }
    // The second read matters: the dialog shows what the backend stored and not what the page
    // meant to write.
    QCOMPARE(order, QStringList({"GET teacher_permissions", "POST " + prefix(assistant) + "update_teacher_permissions",
                                 "GET teacher_permissions"}));
    QCOMPARE(textIn(dialog, "dialogTitle"), QStringLiteral("صلاحيات ليلى حسن"));
    QStringList on;
    const auto switches = dialog->findChildren<QCheckBox*>();
    // The fourteen flags and the private messaging switch.
    QCOMPARE(switches.size(), 15);
    for (QCheckBox* s : switches)
      if (s->isChecked()) on << s->objectName();
    // The six flags that are on by default; private messaging is not among them.
    QCOMPARE(on, QStringList({"can_manage_students", "can_manage_enrollments", "can_manage_assignments",
                              "can_manage_exams", "can_manage_question_bank", "can_view_student_details"}));
    // The progress dialog has to be gone before the picture is taken.
    QTRY_VERIFY(!openDialog("progressDialog"));
    if (!assistant) QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_teachers_permissions_dialog")));
    dialog->reject();
  }

  // Only the boolean true is on; saving writes the fourteen flags, then the private messaging.
  void permissionsSave() {
    open();
    QVERIFY(detailsAction("t1", "permissionsTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("teacherPermissionsDialog"));
    QVERIFY(dialog);
    const auto on = [&](const char* key) { return in<QCheckBox>(dialog, QString::fromLatin1(key))->isChecked(); };
    QVERIFY(on("can_manage_courses"));
    // Stricter than the separate permissions page, where a text " TRUE " or the number 1 switches
    // a flag on.
    QVERIFY(!on("can_manage_students"));  // the text "true"
    QVERIFY(!on("can_manage_exams"));     // the number 1
    QVERIFY(on("can_use_private_messaging"));
    in<QCheckBox>(dialog, "can_delete_payment")->setChecked(true);
    in<QCheckBox>(dialog, "can_use_private_messaging")->setChecked(false);
    // Drops the requests made while the dialog was loading, so that the list of procedures below
    // holds only the save.
    backend().clearRequests();
    QVERIFY(save(dialog));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم حفظ صلاحيات المعلم بنجاح.")));
    QVERIFY(!openDialog("teacherPermissionsDialog"));
    // The order counts: the flags go first and the private messaging second.
    QCOMPARE(procedureNames(backend()),
             QStringList({"admin_update_teacher_permissions", "admin_update_teacher_private_messaging"}));
    const Json flags = procedureParams(backend(), "admin_update_teacher_permissions");
    // The teacher's id and the fourteen flags. Private messaging is not among them, as it has a
    // call of its own.
    QCOMPARE(flags.size(), size_t(15));
    QCOMPARE(jsonText(tx::field(flags, "p_can_delete_payment")), jsonText(Json(true)));
    // The stored text "true" was read as off, so saving turns it into a real false, although
    // nobody touched the switch.
    QCOMPARE(jsonText(tx::field(flags, "p_can_manage_students")), jsonText(Json(false)));
    QCOMPARE(jsonText(procedureParams(backend(), "admin_update_teacher_private_messaging")),
             jsonText(Json({{"p_teacher_id", "t1"}, {"p_enabled", false}})));
    QCOMPARE(teacherLoads(), 0);
  }

  // The second call fails: the flags are saved, the dialog stays open as switched and tells why.
  void permissionsFailures() {
    open();
    // Only the second of the two saving calls fails; the first one still goes through.
    admintest::failRpc(backend(), "admin_update_teacher_private_messaging");
    QVERIFY(detailsAction("t1", "permissionsTeacherAction"));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("teacherPermissionsDialog"));
    QVERIFY(dialog);
    in<QCheckBox>(dialog, "can_manage_notes")->setChecked(true);
    QVERIFY(save(dialog));
    QCOMPARE(errorDialogText(), QStringLiteral("تعذّر حفظ صلاحيات المعلم: ") + kGenericText);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isSaving());
    QVERIFY(in<QCheckBox>(dialog, "can_manage_notes")->isChecked());
    QVERIFY(in<QCheckBox>(dialog, "can_manage_notes")->isEnabled());
    // Both calls went out in order. t1 has a permission row, so opening the dialog wrote no
    // defaults and adds nothing to this list.
    QCOMPARE(procedureNames(backend()),
             QStringList({"admin_update_teacher_permissions", "admin_update_teacher_private_messaging"}));
    dialog->reject();
    // A teacher without a row whose defaults cannot be written.
    admintest::failRpc(backend(), "admin_update_teacher_permissions");
    // t3 has no row, so the dialog must write the defaults first, and that is the call that now
    // fails.
    page()->showTeacherPermissions(Held<AdminProfileRow>(Json{{"id", "t3"}}));
    QCOMPARE(errorDialogText(), QStringLiteral("تعذّر تحميل صلاحيات المعلم: ") + kGenericText);
    QTRY_VERIFY(!openDialog("progressDialog"));
    page()->showTeacherPermissions(Held<AdminProfileRow>(Json{{"full_name", "x"}}));
    // Without an id the page refuses with a message of its own instead of the general text.
    QCOMPARE(errorDialogText(), QStringLiteral("معرّف المعلم غير صالح."));
  }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it brings in
// the generated code for the Q_OBJECT class above.
QTEST_MAIN(TstAdminTeachersPage)
#include "tst_admin_teachers_page.moc"
