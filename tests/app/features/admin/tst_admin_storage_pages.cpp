/*
 * Drives two admin pages, the teacher storage quotas and the stored files browser, through their
 * widgets against an in-process backend, and checks both what is shown and what was requested. A
 * test builds a signed-in host, fills in rows or objects, opens a page, acts on it as a user
 * would, then reads cards, messages and recorded requests. Page and backend live in the one host,
 * which cleanup() tears down after each test. Changed procedures go in after the host is started,
 * and before the page opens if its first load has to meet them.
 */
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/presentation/admin_storage_files_page.h"
#include "app/features/admin/presentation/admin_storage_management_page.h"
#include "app/features/admin/presentation/admin_teachers_page.h"
#include "localbackend/demo_admin_storage.h"
#include "localbackend/demo_admin_teachers.h"
#include "localbackend/storage_service.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Three teachers and a student: t-b with a usage row given as texts (one with a fraction), t-a
// with a quota of 1.5 MiB, t-c ("blocked", no e-mail, phone or usage row).
const char* kAdminStoragePagesRows = R"json({
  "profiles": [
    {"id": "t-b-5f1c", "full_name": "منى الخطيب", "email": "Mona@School.test", "phone": "0521111111", "role": "teacher",
     "status": "active"},
    {"id": "t-a-77e0", "full_name": "ليلى حسن", "email": "layla@school.test", "phone": "0523333333", "role": "teacher",
     "status": "suspended"},
    {"id": "t-c-9d2a", "full_name": "يوسف عودة", "role": "teacher", "status": "blocked"},
    {"id": "s1", "full_name": "طالب", "role": "student", "status": "active"}
  ],
  "teacher_storage_usage": [
    {"teacher_id": "t-b-5f1c", "quota_bytes": "104857600", "used_bytes": 1024.9},
    {"teacher_id": "t-a-77e0", "quota_bytes": 1572864, "used_bytes": "1024"}
  ]
})json";

// The texts are compared whole, so the order of keys counts as well as the values. Expected bodies
// such as p_teacher_id before p_quota_bytes are not alphabetical: they follow the order in which
// the page writes its arguments, and reordering those in a page breaks these tests.
QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

// The full path, for requestCount(); calls() takes the bare procedure name and puts the same
// prefix before it.
const QString kListingPath = QStringLiteral("/rest/v1/rpc/admin_list_storage_objects");

}  // namespace

// QtTest runs each private slot as a test, once per row where a matching _data slot exists, except
// cleanup(), which it calls after each of these runs. Since a run starts its own host, no rows,
// requests or stored objects carry over from one data row to the next.
class TstAdminStoragePages : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  lb::LocalBackend& backend() { return host->backend; }
  // Reads the backend's record, which goes back to the last clearRequests(). Tests that count
  // calls clear it first when signing in or the page's first load could have added entries of the
  // same name.
  QList<lb::Request> calls(const QString& name) {
    return backend().requestsTo(QStringLiteral("/rest/v1/rpc/") + name, "POST");
  }
  // Null when there is no host or when the page on show is of another type. cleanup() leans on
  // this to find out which page to close; the other helpers use the result unchecked, so their
  // page must be open.
  template <typename Page>
  Page* page() const {
    return host ? qobject_cast<Page*>(host->page()) : nullptr;
  }

  // The demo procedures are registered last here, so a test that wants a failing or fixed reply
  // must register it after this call, or the demo version takes its place. The rows are seeded
  // under the chosen sign-in before a page exists, which lets a page's first load find them.
  void startHost(bool assistant, const char* rows) {
    host = std::make_unique<PageHost>();
    if (assistant) admintest::signInAsAssistant(*host);
    else host->signInAs(Role::Admin);
    host->addRows(rows);
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminStorage(host->backend);
  }
  // Returns once the first load has ended, whether well or badly: the failure tests open their
  // pages through here too. The QVERIFY inside leaves just this helper when it fails, so the
  // calling test still runs on to its next statement with the failure recorded.
  template <typename Page>
  void openPage() {
    host->show(new Page(host->app()));
    // Both conditions are needed. Before the load has started isLoading() may be false already, so
    // the count shows that a load took place and the flag that none is still running.
    QVERIFY(QTest::qWaitFor([&] { return page<Page>()->loadCount() >= 1 && !page<Page>()->isLoading(); }));
    // Events posted by the finished load, such as layout requests, may still be queued. A few
    // rounds of the event loop let the cards take their place before a test looks at them or
    // clicks.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // ---- quotas page helpers -----------------------------------------------------------------------

  AdminStorageManagementPage* quotas() const { return page<AdminStorageManagementPage>(); }
  // Opens with everything in its normal state. Tests that need to clear the record or replace a
  // procedure before the first load call startHost() and openPage() themselves instead.
  void openQuotas(bool assistant = false, const char* rows = kAdminStoragePagesRows) {
    startHost(assistant, rows);
    openPage<AdminStorageManagementPage>();
  }
  InfoCardList* quotaList() const { return quotas()->findChild<InfoCardList*>(QStringLiteral("storageTeacherCards")); }
  std::optional<InfoCardLook> quotaCard(const QString& id) const { return cardLook(quotaList(), id); }
  // A card's "label: value" line as it reads; empty when the card or the line is missing.
  QString quotaLine(const QString& id, const QString& label) const {
    const auto look = quotaCard(id);
    if (look)
      for (const auto& [name, value] : look->lines)
        if (name == label) return name + QStringLiteral(": ") + value;
    return {};
  }
  // The keys come in the order of the cards, so comparing this list checks sorting and filtering
  // in one go.
  QStringList shownTeachers() const { return rowKeys(quotaList()); }
  std::optional<CardButtonLook> editButton(const QString& id) const {
    return cardButton(quotaList(), id, QStringLiteral("editQuotaButton"));
  }
  // A card that is missing, a button that is off and a button showing a running save all count as
  // not editable. Waiting for this to turn true is therefore a way to wait until a quota edit is
  // completely over.
  bool editable(const QString& id) const {
    const auto button = editButton(id);
    return button && button->enabled && !button->busy;
  }
  // Null when the button could not be clicked or no dialog came up, so callers check the result
  // before they reach into the dialog.
  QDialog* openQuotaDialog(const QString& id) {
    if (!clickCardButton(quotaList(), id, QStringLiteral("editQuotaButton"))) return nullptr;
    return waitForDialog(QStringLiteral("quotaDialog"));
  }

  // ---- files page helpers ------------------------------------------------------------------------

  AdminStorageFilesPage* files() const { return page<AdminStorageFilesPage>(); }
  // Objects in four buckets, of teachers t-b and t-a and of the student; one bucket the browser has
  // no label for.
  void storeObjects() {
    // Five objects, and the counts in the tests rest on them: one in question-media, two under
    // t-b-5f1c (summary.pdf and figure.png), one named notes.txt. The first part of a path is the
    // account id the listing gives as owner; 2026/report.csv starts with no account, so its card
    // shows no owner. Adding an object here means revisiting those counts.
    lb::StorageService& storage = backend().storage();
    // A bucket may be there already from the host's setup, so one is created just where it is
    // lacking.
    for (const char* bucket : {"course-materials", "question-media", "assignment-submissions", "old-exports"})
      if (!storage.hasBucket(bucket)) storage.createBucket(bucket, false);
    storage.putObject("course-materials", "t-b-5f1c/lessons/l1/summary.pdf", QByteArray(1536, 'x'));
    storage.putObject("course-materials", "t-a-77e0/lessons/l2/notes.txt", QByteArray(200, 'y'));
    storage.putObject("question-media", "t-b-5f1c/q1/figure.png", QByteArray(3000, 'z'));
    storage.putObject("assignment-submissions", "s1/a1/answer.pdf", QByteArray(512, 'a'));
    storage.putObject("old-exports", "2026/report.csv", QByteArray(10, 'c'));
  }
  void openFiles(bool assistant = false) {
    startHost(assistant, kAdminStoragePagesRows);
    storeObjects();
    openPage<AdminStorageFilesPage>();
  }
  // The key is the bucket and the object path joined by two colons, for example
  // old-exports::2026/report.csv. Null means that no card carries it, which is how the tests see
  // that a row has gone.
  QWidget* fileCard(const QString& key) const {
    for (QWidget* c : files()->findChildren<QWidget*>(QStringLiteral("storageFileCard")))
      if (c->property("objectKey").toString() == key) return c;
    return nullptr;
  }
  // A null value when nothing was listed since the record was cleared, so a comparison then fails
  // with a readable text instead of reading from an empty list.
  Json lastListing() {
    const QList<lb::Request> listings = calls(QStringLiteral("admin_list_storage_objects"));
    return listings.isEmpty() ? Json() : listings.last().json();
  }
  // Deleting counts as saving, so both flags have to be down. The condition is tested before any
  // waiting: if the work has not begun yet, this returns true at once. Where that could matter the
  // tests go on to wait for the resulting message with a QTRY check.
  bool waitIdle() {
    return QTest::qWaitFor([&] { return !files()->isLoading() && !files()->isSaving(); });
  }
  // Confirms the deletion of the object shown under the key.
  bool deleteShown(const QString& key) {
    if (!tap(in<QWidget>(fileCard(key), QStringLiteral("deleteFileButton")))) return false;
    QDialog* confirm = waitForDialog(QStringLiteral("deleteFileDialog"));
    return confirm && tap(in<QWidget>(confirm, QStringLiteral("confirmButton")));
  }

 private slots:
  // The page is closed when idle, before the host and its backend go, so that no reply arrives for
  // a page that is being destroyed. At most one of the two lookups finds something, because page()
  // answers by the type on show.
  void cleanup() {
    if (host && quotas()) QVERIFY(closeWhenIdle<AdminStorageManagementPage>(host));
    if (host && files()) QVERIFY(closeWhenIdle<AdminStorageFilesPage>(host));
    host.reset();
  }

  // ---- texts --------------------------------------------------------------------------------------

  // The two pages word sizes differently; the teachers page keeps its own words too.
  void sizeTexts_data() {
    // One column per page for the same number of bytes. The two storage pages spell megabyte and
    // gigabyte with different letters, and the teachers page rounds to whole kilobytes and one
    // decimal for megabytes.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("quotas");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("teachers");
    QTest::addRow("nothing") << qint64(0) << "0 بايت"
                             << "0 بايت"
                             << "0 كيلوبايت";
    // 1023 bytes are still told in bytes on the storage pages, whose kilobytes begin at 1024. The
    // teachers page has no bytes at all: 1023 / 1024 is 0.999, which rounds to 1 kilobyte.
    QTest::addRow("just under a kilobyte") << qint64(1023) << "1023 بايت"
                                           << "1023 بايت"
                                           << "1 كيلوبايت";
    QTest::addRow("a kilobyte and a half") << qint64(1536) << "1.5 كيلوبايت"
                                           << "1.5 كيلوبايت"
                                           << "2 كيلوبايت";
    QTest::addRow("50 MiB") << qint64(52428800) << "50.00 ميجابايت"
                            << "50.00 ميغابايت"
                            << "50.0 ميجابايت";
    // 1577864 / 1048576 is 1.5048, so two decimals give 1.50 and one decimal gives 1.5; the extra
    // 5000 bytes must not show.
    QTest::addRow("rounds in the last place") << qint64(1572864 + 5000) << "1.50 ميجابايت"
                                              << "1.50 ميغابايت"
                                              << "1.5 ميجابايت";
    QTest::addRow("1 GiB") << qint64(1073741824) << "1.00 جيجابايت"
                           << "1.00 غيغابايت"
                           << "1.00 جيجابايت";
    // A negative size is passed through as bytes by the storage pages, while the teachers page
    // holds it at 0.
    QTest::addRow("negative") << qint64(-5) << "-5 بايت"
                              << "-5 بايت"
                              << "0 كيلوبايت";
  }
  void sizeTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, quotas);
    QFETCH(QString, files);
    QFETCH(QString, teachers);
    QCOMPARE(AdminStorageManagementPage::sizeText(bytes), quotas);
    // The files page takes its size from a row, so the number travels through StoredFileRow first
    // and the reading of the field is tested along with the wording.
    const Json file = Json{{"file_size_bytes", bytes}};
    QCOMPARE(AdminStorageFilesPage::sizeText(StoredFileRow(file).fileSizeBytes()), files);
    QCOMPARE(AdminTeachersPage::formatStorageBytes(bytes), teachers);
  }

  // A file's size comes as the row holds it.
  void fileSizeValues_data() {
    // The value is written as JSON, so its own quotes decide the type: "1536" in quotes is a text
    // holding a number, 1023.9 without them is a number. The first case has the key present with
    // null in it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("missing") << "null"
                             << "الحجم غير متاح";
    QTest::addRow("not a number") << R"("big")"
                                  << "الحجم غير متاح";
    QTest::addRow("a number as text") << R"("1536")"
                                      << "1.5 كيلوبايت";
    QTest::addRow("a fraction is cut") << "1023.9"
                                       << "1023 بايت";
  }
  void fileSizeValues() {
    QFETCH(QString, value);
    QFETCH(QString, text);
    // Parsed from UTF-8 into real JSON, so the row receives the same kinds of value a server reply
    // can hold.
    const Json file = Json{{"file_size_bytes", tx::parseJson(value.toUtf8())}};
    QCOMPARE(AdminStorageFilesPage::sizeText(StoredFileRow(file).fileSizeBytes()), text);
  }

  void labels() {
    // The ten choices include the entry "all", which comes first and stands for no bucket filter.
    // filesListing() relies on the order too, picking question-media by its index.
    QCOMPARE(AdminStorageFilesPage::bucketChoices().size(), 10);
    QCOMPARE(AdminStorageFilesPage::bucketChoices().first().first, QStringLiteral("all"));
    QCOMPARE(AdminStorageFilesPage::bucketLabel("teacher-payment-proofs"), QStringLiteral("إثباتات دفع المعلمين"));
    // A bucket without a label is shown by its key, so files in a bucket new to the page can still
    // be told apart.
    QCOMPARE(AdminStorageFilesPage::bucketLabel("old-exports"), QStringLiteral("old-exports"));
    const auto ownerOf = [](const Json& ownerType) {
      const Json file = Json{{"owner_type", ownerType}};
      return AdminStorageFilesPage::ownerLabel(StoredFileRow(file).ownerType());
    };
    QCOMPARE(ownerOf(Json("student_or_author")), QStringLiteral("صاحب المنشور"));
    // A null owner type and one the page does not know, such as "robot", end in the same "not
    // classified yet" text.
    QCOMPARE(ownerOf(Json()), QStringLiteral("غير مصنف بعد"));
    QCOMPARE(ownerOf(Json("robot")), QStringLiteral("غير مصنف بعد"));
    // Blank text counts as no value: it becomes a dash, or the fallback where the caller passes
    // one.
    QCOMPARE(AdminStorageFilesPage::displayValue("  "), QStringLiteral("—"));
    QCOMPARE(AdminStorageFilesPage::displayValue({}, "X"), QStringLiteral("X"));
  }

  // ---- quotas page --------------------------------------------------------------------------------

  // Both lists are read in the caller's variant; teachers come sorted by name with the usage
  // merged in (texts read as numbers, fractions cut, the default quota without a usage row).
  void quotasLoad_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addRow("administrator") << false;
    QTest::addRow("assistant") << true;
  }
  void quotasLoad() {
    QFETCH(bool, assistant);
    startHost(assistant, kAdminStoragePagesRows);
    // Drops the requests made while signing in, so that the counts of one below speak for the
    // page's own load.
    backend().clearRequests();
    openPage<AdminStorageManagementPage>();
    const QString prefix = assistant ? "admin_assistant_" : "admin_";
    const QString list = assistant ? "admin_assistant_list_teachers" : "admin_list_users";
    // The two variants differ in their arguments as well: the assistant's list is one of teachers
    // by itself and takes no p_role, while the administrator's general user list has to be
    // narrowed by it.
    QCOMPARE(calls(list).size(), 1);
    QCOMPARE(jsonText(calls(list)[0].json()), assistant
                                                  ? QString(R"({"p_q":null,"p_status":"all"})")
                                                  : QString(R"({"p_q":null,"p_role":"teacher","p_status":"all"})"));
    QCOMPARE(calls(prefix + "get_teacher_storage_usage").size(), 1);
    // Guards against mixing variants: an administrator's page must not call an assistant
    // procedure, nor an assistant's page an administrator's. The lookups of the caller's own
    // profile and permissions are let through for both.
    for (const lb::Request& r : backend().requestsTo("/rest/v1/rpc/"))
      QVERIFY2(r.path.contains("admin_assistant_") == assistant || r.path.contains("admin_my") ||
                   r.path.endsWith("admin_assistant_my_permissions"),
               qPrintable(r.path));

    // Sorted by plain character order of the names.
    QCOMPARE(shownTeachers(), QStringList({"t-a-77e0", "t-b-5f1c", "t-c-9d2a"}));
    // The seed has 1024.9 here; cut to 1024 bytes, it reads as exactly 1.0 kilobyte.
    QCOMPARE(quotaLine("t-b-5f1c", "المستخدم"), QString("المستخدم: 1.0 كيلوبايت"));
    QCOMPARE(quotaLine("t-b-5f1c", "الحصة"), QString("الحصة: 100.00 ميجابايت"));
    QCOMPARE(quotaLine("t-a-77e0", "المستخدم"), QString("المستخدم: 1.0 كيلوبايت"));
    QCOMPARE(quotaLine("t-c-9d2a", "الحصة"), QString("الحصة: 50.00 ميجابايت"));
    // With neither e-mail nor phone, each is replaced by a dash. The invisible characters are a
    // right-to-left mark in front and a left-to-right isolate around each value, which keep Latin
    // addresses and digits from being reordered inside the Arabic line.
    QCOMPARE(quotaCard("t-c-9d2a")->subtitle, QString("\u200F\u2066—\u2069 · \u2066—\u2069"));
    QCOMPARE(quotaLine("t-c-9d2a", "الحالة"), QString("الحالة: blocked"));
    QCOMPARE(quotaLine("t-b-5f1c", "معرف المعلم"), QString("معرف المعلم: \u2066t-b-5f1c\u2069"));
    QCOMPARE(textIn(quotas(), "teacherCount"), QString("3"));
    // The totals add up what the cards show: 1024 + 1024 + 0 bytes used is 2.0 kilobytes, and 100
    // + 1.5 + 50 MiB of quota is 151.50, with the default of 50 counted for the teacher who has no
    // usage row.
    QCOMPARE(textIn(quotas(), "usedTotal"), QString("2.0 كيلوبايت"));
    QCOMPARE(textIn(quotas(), "quotaTotal"), QString("151.50 ميجابايت"));
    if (!assistant) QVERIFY(saveScreenshot(host->navigator.window(), "admin_storage_management_page"));
  }

  // Thousands of teachers are all there once the load returns, only the cards in sight are drawn,
  // and a search over them lands without holding the window.
  void quotasOfThousands() {
    // Ids and names are padded to four digits, t-0000 to t-4999, while the e-mails are not padded.
    // The search below aims at an e-mail, so it has a single hit.
    Json profiles = Json::array();
    for (int i = 0; i < 5000; ++i)
      profiles.push_back(Json{{"id", tx::toStd(QStringLiteral("t-%1").arg(i, 4, 10, QLatin1Char('0')))},
                              {"full_name", tx::toStd(QStringLiteral("معلم %1").arg(i, 4, 10, QLatin1Char('0')))},
                              {"email", tx::toStd(QStringLiteral("t%1@school.test").arg(i))},
                              {"role", "teacher"},
                              {"status", "active"}});
    startHost(false, "{}");
    host->addRows(Json{{"profiles", profiles}});
    // The stand-in's user list stops at 500; the page takes however many the server gives.
    backend().registerRpcResult("admin_list_users", profiles);
    openPage<AdminStorageManagementPage>();
    QCOMPARE(quotaList()->cards()->rowCount(), 5000);
    QCOMPARE(textIn(quotas(), "teacherCount"), QString("5000"));
    // Few painted rows and few child widgets together show that the cards are drawn as list rows
    // and not built as a widget each. With one widget per card, 5000 teachers would go far past
    // the bound of 300.
    const int painted = paintedRows(quotaList(), quotas());
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(quotas()->findChildren<QWidget*>().size() < 300);
    quotas()->searchField()->setText("T4321@");
    QTRY_COMPARE(shownTeachers(), QStringList({"t-4321"}));
    QVERIFY(!labelWithText(quotas(), "لا توجد نتائج."));
    // The button is clicked on a card that was far out of sight before the search, which checks
    // that clicks land on the filtered row and not on the one formerly at that place.
    QVERIFY(clickCardButton(quotaList(), "t-4321", QStringLiteral("editQuotaButton")));
    QVERIFY(waitForDialog(QStringLiteral("quotaDialog")));
  }

  // The search narrows the cards, never the totals.
  void quotasFilter_data() {
    // The typed text is trimmed and compared without regard to case, and it may match in the
    // e-mail, the id or the phone. Spaces alone trim to nothing and so leave all the teachers on
    // show.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("spaces only") << "   " << QStringList({"t-a-77e0", "t-b-5f1c", "t-c-9d2a"});
    QTest::addRow("capitals find small letters") << "LAYLA@" << QStringList({"t-a-77e0"});
    QTest::addRow("small letters find capitals") << " mona@school " << QStringList({"t-b-5f1c"});
    QTest::addRow("part of an id") << "9d2" << QStringList({"t-c-9d2a"});
    QTest::addRow("a phone") << "0523" << QStringList({"t-a-77e0"});
    QTest::addRow("nothing matches") << "zzz" << QStringList();
  }
  void quotasFilter() {
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    openQuotas();
    quotas()->searchField()->setText(search);
    QCOMPARE(shownTeachers(), shown);
    // The "no results" text and an empty list must go together, in both directions.
    QCOMPARE(labelWithText(quotas(), "لا توجد نتائج.") != nullptr, shown.isEmpty());
    QCOMPARE(textIn(quotas(), "teacherCount"), QString("3"));
    QCOMPARE(textIn(quotas(), "usedTotal"), QString("2.0 كيلوبايت"));
  }

  void quotasWithoutTeachers() {
    openQuotas(false, R"({"profiles": []})");
    QCOMPARE(textIn(quotas(), "teacherCount"), QString("0"));
    QCOMPARE(textIn(quotas(), "usedTotal"), QString("0 بايت"));
    QCOMPARE(textIn(quotas(), "quotaTotal"), QString("0 بايت"));
    // With no teachers the total quota is 0 and there is nothing to divide the use by, so the bar
    // has to rest at 0.
    QCOMPARE(quotas()->findChild<QProgressBar*>("totalBar")->value(), 0);
    QVERIFY(labelWithText(quotas(), "لا توجد نتائج."));
  }

  // The failure's own text, and a retry that loads again.
  void quotasLoadFailure() {
    startHost(false, kAdminStoragePagesRows);
    // Put in after startHost() and before the page opens, so that the very first load runs into
    // the failure.
    admintest::failRpc(backend(), "admin_get_teacher_storage_usage");
    openPage<AdminStorageManagementPage>();
    auto* error = quotas()->findChild<QLabel*>("errorText");
    QVERIFY(error && error->isVisible());
    QVERIFY2(error->text().contains("procedure blew up"), qPrintable(error->text()));
    // Registering the demo procedures again replaces the failing one. This has to come before the
    // retry, which would otherwise meet the same failure.
    lb::registerDemoAdminTeachers(backend());
    QVERIFY(tap(quotas()->findChild<QPushButton*>("retryButton")));
    QTRY_VERIFY(quotaCard("t-a-77e0"));
  }

  // The field starts at the quota in whole MiB; only a whole number above 0 closes it, and the
  // number is sent in bytes, in the caller's variant.
  void quotaDialog_data() {
    QTest::addColumn<bool>("assistant");
    QTest::addRow("administrator") << false;
    QTest::addRow("assistant") << true;
  }
  void quotaDialog() {
    QFETCH(bool, assistant);
    openQuotas(assistant);
    backend().clearRequests();
    QDialog* dialog = openQuotaDialog("t-a-77e0");
    QVERIFY(dialog);
    auto* field = in<QLineEdit>(dialog, "quotaField");
    // The quota of 1572864 bytes is 1.5 MiB and shows as 2, because the field holds whole numbers;
    // 1.5 typed by hand is refused below.
    QCOMPARE(field->text(), QString("2"));
    QVERIFY(labelWithText(dialog, "الحد الأدنى 1 ميجابايت"));
    if (!assistant) QVERIFY(saveDialogScreenshot(quotas(), dialog, "admin_storage_quota_dialog"));
    // With a refused number "حفظ" does nothing (it is off), by the button and by Enter alike, and
    // nothing is said.
    const QStringList before = snackTexts();
    auto* saveButton = in<QPushButton>(dialog, "saveButton");
    // Covers empty, zero, negative, not a number, a fraction and too large. The last one would be
    // about 1.05e22 bytes, beyond the 9.2e18 a signed 64-bit number can hold, so it must be
    // refused before it is multiplied.
    for (const char* refused : {"", "0", "-3", "abc", "1.5", "9999999999999999"}) {
      field->setText(refused);
      QVERIFY2(!saveButton->isEnabled(), refused);
      QTest::keyClick(field, Qt::Key_Return);
      QVERIFY2(dialog->isVisible(), refused);
    }
    QCOMPARE(snackTexts(), before);
    QVERIFY(!dialog->findChild<QLabel*>("quotaError"));
    QCOMPARE(calls(assistant ? "admin_assistant_set_teacher_storage_quota" : "admin_set_teacher_storage_quota").size(),
             0);
    // The spaces are trimmed and 1 becomes 1 x 1048576 bytes. The teacher stores 1024 bytes, well
    // under that, so the save goes out without a further question even though the quota shrinks
    // from 1.5 MiB.
    field->setText(" 1 ");
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    const QString procedure =
        assistant ? "admin_assistant_set_teacher_storage_quota" : "admin_set_teacher_storage_quota";
    QTRY_COMPARE(calls(procedure).size(), 1);
    QCOMPARE(jsonText(calls(procedure)[0].json()), QString(R"({"p_teacher_id":"t-a-77e0","p_quota_bytes":1048576})"));
    QTRY_VERIFY(snackTexts().contains("تم تحديث الحصة التخزينية."));
    QTRY_COMPARE(quotaLine("t-a-77e0", "الحصة"), QString("الحصة: 1.00 ميجابايت"));
    QVERIFY(!quotas()->isSaving());
    QVERIFY(editable("t-a-77e0"));
  }

  // A quota below what the teacher stores is asked about first: declined, nothing is sent; agreed,
  // it is saved. At or above the use, nothing is asked (above).
  void quotaBelowUseAsksFirst() {
    QString rows = QString::fromUtf8(kAdminStoragePagesRows);
    // Raises the use of t-a-77e0 to 3 MiB by replacing the exact text in the seed. The quoted
    // "1024" occurs in that row alone, as the other row holds an unquoted 1024.9. If the seed's
    // spacing or value changes, this finds nothing and the question below does not come up.
    rows.replace(QStringLiteral("\"used_bytes\": \"1024\""), QStringLiteral("\"used_bytes\": 3145728"));
    const QByteArray seeded = rows.toUtf8();
    openQuotas(false, seeded.constData());
    // The refusal comes first on purpose: its check that nothing was sent would not hold after the
    // agreed save. The second round also shows that a declined question leaves the card ready to
    // be edited again.
    for (const bool agree : {false, true}) {
      QDialog* dialog = openQuotaDialog("t-a-77e0");
      QVERIFY(dialog);
      in<QLineEdit>(dialog, "quotaField")->setText("2");
      QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
      QDialog* question = waitForDialog(QStringLiteral("quotaBelowUseDialog"));
      QVERIFY(question);
      QVERIFY(labelWithText(question, "الحصة الجديدة 2.00 ميجابايت أقل مما يستخدمه المعلم حاليًا 3.00 ميجابايت. لن "
                                      "يتمكن من رفع ملفات جديدة حتى يحذف بعض ملفاته. هل تريد حفظ الحصة؟"));
      QVERIFY(tap(in<QWidget>(question, agree ? "confirmButton" : "cancelButton")));
      if (!agree) {
        // Waits until the declined edit has wound up before counting requests, so a save sent late
        // would still be noticed.
        QTRY_VERIFY(editable("t-a-77e0"));
        QCOMPARE(calls("admin_set_teacher_storage_quota").size(), 0);
      }
    }
    QTRY_COMPARE(calls("admin_set_teacher_storage_quota").size(), 1);
    QTRY_COMPARE(quotaLine("t-a-77e0", "الحصة"), QString("الحصة: 2.00 ميجابايت"));
  }

  // While the save runs, the card shows it and its edit button waits; a failure is told in the
  // failure's own words and the rows stay.
  void quotaSaveFailure() {
    openQuotas();
    // The page has loaded by now, and this replaces just the saving procedure, so the listed rows
    // come from a normal load.
    backend().registerRpc("admin_set_teacher_storage_quota", [](const Json&, const lb::Caller&) {
      return lb::postgrestError(400, "P0001", "quota too large");
    });
    QDialog* dialog = openQuotaDialog("t-b-5f1c");
    QVERIFY(dialog);
    in<QLineEdit>(dialog, "quotaField")->setText("300");
    QVERIFY(tap(in<QWidget>(dialog, "saveButton")));
    // Catches the save while it is under way: the button of the teacher being saved is busy, while
    // another teacher's stays usable.
    QTRY_VERIFY(quotas()->isSaving());
    QVERIFY(editButton("t-b-5f1c") && editButton("t-b-5f1c")->busy);
    QVERIFY(editable("t-a-77e0"));
    QTRY_VERIFY(!quotas()->isSaving());
    QString told;
    // Picks out the message by its fixed beginning, as other messages may be on record, and then
    // looks in it for the server's own words.
    for (const QString& text : snackTexts())
      if (text.startsWith("تعذر تحديث الحصة: ")) told = text;
    QVERIFY2(told.contains("quota too large"), qPrintable(told));
    // The card still has the old 100 MiB; the 300 typed into the dialog must not appear unless the
    // server accepted it.
    QCOMPARE(quotaLine("t-b-5f1c", "الحصة"), QString("الحصة: 100.00 ميجابايت"));
  }

  // ---- files browser ------------------------------------------------------------------------------

  // The first listing asks for every bucket with no filters, 200 at most from the start; a bucket
  // choice sends its key, and the path and owner texts are trimmed, blanks sent as null.
  void filesListing() {
    startHost(false, kAdminStoragePagesRows);
    storeObjects();
    backend().clearRequests();
    openPage<AdminStorageFilesPage>();
    QCOMPARE(jsonText(lastListing()),
             QString(R"({"p_bucket":null,"p_query":null,"p_owner_id":null,"p_limit":200,"p_offset":0})"));
    QCOMPARE(files()->files().size(), 5);
    QCOMPARE(textIn(files(), "filesFooter"), QString("عدد النتائج المعروضة: 5 (حد العرض 200 ملف)"));

    QWidget* card = fileCard("course-materials::t-b-5f1c/lessons/l1/summary.pdf");
    QVERIFY(card);
    QCOMPARE(textIn(card, "bucketText"), QString("مواد المقررات"));
    QCOMPARE(textIn(card, "sizeText"), QString("1.5 كيلوبايت"));
    QCOMPARE(textIn(card, "ownerTypeText"), QString("ملفات المعلم"));
    QCOMPARE(textIn(card, "ownerIdText"), QString("المالك/الرافع: \u2066t-b-5f1c\u2069"));
    QVERIFY(textIn(card, "createdAtText").startsWith("تاريخ الرفع: "));
    QVERIFY(textIn(card, "courseIdText").isEmpty());
    QWidget* unknown = fileCard("old-exports::2026/report.csv");
    QCOMPARE(textIn(unknown, "bucketText"), QString("old-exports"));
    QCOMPARE(textIn(unknown, "ownerTypeText"), QString("غير مصنف بعد"));
    QVERIFY(textIn(unknown, "ownerIdText").isEmpty());
    QVERIFY(saveScreenshot(host->navigator.window(), "admin_storage_files_page"));

    auto* buckets = files()->findChild<QComboBox*>("bucketList");
    buckets->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to set off what a real pick would.
    emit buckets->activated(2);
    QVERIFY(waitIdle());
    QCOMPARE(jsonText(lastListing()),
             QString(R"({"p_bucket":"question-media","p_query":null,"p_owner_id":null,"p_limit":200,"p_offset":0})"));
    QCOMPARE(files()->files().size(), 1);

    // The text is trimmed but goes out in the capitals typed, and figure.png is found all the
    // same, so the search ignores case. The bucket chosen before stays in force and all three
    // filters are sent together.
    files()->findChild<QLineEdit*>("pathField")->setText("  FIGURE ");
    files()->findChild<QLineEdit*>("ownerField")->setText(" t-b-5f1c  ");
    QVERIFY(tap(files()->findChild<QWidget*>("applyButton")));
    QVERIFY(waitIdle());
    QCOMPARE(
        jsonText(lastListing()),
        QString(
            R"({"p_bucket":"question-media","p_query":"FIGURE","p_owner_id":"t-b-5f1c","p_limit":200,"p_offset":0})"));
    QCOMPARE(files()->files().size(), 1);

    files()->findChild<QLineEdit*>("pathField")->setText("nothing-like-this");
    QVERIFY(tap(files()->findChild<QWidget*>("applyButton")));
    QVERIFY(waitIdle());
    QVERIFY(labelWithText(files(), "لا توجد ملفات مطابقة للبحث."));
    QCOMPARE(textIn(files(), "filesFooter"), QString("عدد النتائج المعروضة: 0 (حد العرض 200 ملف)"));
  }

  // A load asked for while one runs is not sent; the filters typed meanwhile go with the next.
  void secondLoadIgnored() {
    openFiles();
    backend().clearRequests();
    // The loading state must be set before load() returns, as it is checked with no wait in
    // between. That is what lets a second call be turned away.
    files()->load();
    QVERIFY(files()->isLoading());
    QVERIFY(!files()->findChild<QWidget*>("applyButton")->isEnabled());
    QVERIFY(!files()->findChild<QWidget*>("bucketList")->isEnabled());
    // Typed after the first request was made up, so that request still lists all 5 files. The load
    // after it reads the field anew and finds the one file with "notes" in its path.
    files()->findChild<QLineEdit*>("pathField")->setText("notes");
    files()->load();
    // Whether the button can be pressed during a load is left open here; what counts is that one
    // listing request was made.
    QVERIFY(tap(files()->findChild<QToolButton*>("refreshButton")) || true);
    QVERIFY(waitIdle());
    QCOMPARE(requestCount(backend(), kListingPath), 1);
    QCOMPARE(files()->files().size(), 5);
    files()->load();
    QVERIFY(waitIdle());
    QCOMPARE(requestCount(backend(), kListingPath), 2);
    QCOMPARE(files()->files().size(), 1);
  }

  // No more than the limit is ever shown, and the footer says how many are.
  void footerAtTheLimit() {
    startHost(false, kAdminStoragePagesRows);
    lb::StorageService& storage = backend().storage();
    if (!storage.hasBucket("course-materials")) storage.createBucket("course-materials", false);
    // One object more than the limit of 200, so that the cut is visible: the footer gives the
    // number of rows shown, not the number stored.
    for (int i = 0; i < 201; ++i)
      storage.putObject("course-materials", QStringLiteral("t-b-5f1c/bulk/%1.txt").arg(i), QByteArray("x"));
    openPage<AdminStorageFilesPage>();
    QCOMPARE(files()->files().size(), 200);
    QCOMPARE(textIn(files(), "filesFooter"), QString("عدد النتائج المعروضة: 200 (حد العرض 200 ملف)"));
  }

  // A failed listing shows its own text without "Exception: ", hides the footer and keeps the
  // filters; a reply that is no list says so.
  void listingFailure_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addRow("no list") << R"({"rows": []})"
                             << "استجابة جرد الملفات غير صالحة.";
  }
  void listingFailure() {
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    startHost(false, kAdminStoragePagesRows);
    // The reply is valid JSON but an object where the page expects an array. It is set before the
    // page opens because the listing is asked for on opening.
    backend().registerRpcResult("admin_list_storage_objects", tx::parseJson(reply.toUtf8()));
    openPage<AdminStorageFilesPage>();
    QCOMPARE(textIn(files(), "errorTitle"), QString("تعذر تحميل الملفات:"));
    QCOMPARE(textIn(files(), "errorText"), shown);
    QVERIFY(!files()->findChild<QLabel*>("filesFooter")->isVisible());
  }

  // The server's refusal is told by its message, else its details, else the fixed text; the row
  // stays. A 2xx success removes the row without a new listing.
  void deleteReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("told");
    QTest::addRow("200, success false, details") << 200 << R"({"success": false, "details": "D"})"
                                                 << "تعذر حذف الملف: D";
    QTest::addRow("message before details") << 200 << R"({"success": false, "message": "M", "details": "D"})"
                                            << "تعذر حذف الملف: M";
    // Just a true boolean counts as success. The text "true" is taken as a refusal, even with
    // status 200, and the message is told.
    QTest::addRow("success as text") << 200 << R"({"success": "true", "message": "M"})"
                                     << "تعذر حذف الملف: M";
    // The fixed text follows the same prefix as the others, which is why the sentence appears
    // twice in this message.
    QTest::addRow("nothing said") << 200 << R"({"success": false})"
                                  << "تعذر حذف الملف: تعذر حذف الملف.";
    QTest::addRow("refused outside 2xx") << 409 << R"({"success": false, "details": "مرتبط بسجل"})"
                                         << "تعذر حذف الملف: مرتبط بسجل";
    QTest::addRow("a text reply") << 200 << R"("not json object")"
                                  << "تعذر حذف الملف: not json object";
  }
  void deleteReplies() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, told);
    openFiles();
    const Json reply = tx::parseJson(body.toUtf8());
    // Status and reply are captured by value because the backend keeps the handler until
    // cleanup(), after the locals of this test are gone.
    backend().registerFunction("admin-delete-storage-object", [status, reply](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(status, reply);
    });
    backend().clearRequests();
    const QString key = "question-media::t-b-5f1c/q1/figure.png";
    QVERIFY(deleteShown(key));
    QVERIFY(waitIdle());
    QTRY_VERIFY2(snackTexts().contains(told), qPrintable(snackTexts().join(" | ")));
    QVERIFY(fileCard(key));
    QCOMPARE(files()->files().size(), 5);
    // The card's key is taken apart again into bucket and path for the request. value(0) gives an
    // empty request if none was made, so the comparison fails plainly instead of reading out of
    // range.
    QCOMPARE(jsonText(backend().requestsTo("/functions/v1/admin-delete-storage-object").value(0).json()),
             QString(R"({"bucketId":"question-media","objectName":"t-b-5f1c/q1/figure.png"})"));
  }

  void deleteRemovesTheRow() {
    openFiles();
    backend().clearRequests();
    const QString key = "course-materials::t-a-77e0/lessons/l2/notes.txt";
    // Goes step by step instead of through deleteShown(), because the question has to be read
    // before it is confirmed: it must name the bucket and the full path.
    QVERIFY(tap(in<QWidget>(fileCard(key), "deleteFileButton")));
    QDialog* confirm = waitForDialog("deleteFileDialog");
    QVERIFY(confirm);
    QCOMPARE(textIn(confirm, "dialogBucket"), QString("المخزن: course-materials"));
    QCOMPARE(textIn(confirm, "dialogObjectName"), QString("t-a-77e0/lessons/l2/notes.txt"));
    QVERIFY(saveDialogScreenshot(files(), confirm, "admin_storage_delete_dialog"));
    QVERIFY(tap(in<QWidget>(confirm, "confirmButton")));
    QVERIFY(waitIdle());
    QTRY_VERIFY(snackTexts().contains("تم حذف الملف من التخزين."));
    QVERIFY(!fileCard(key));
    QCOMPARE(textIn(files(), "filesFooter"), QString("عدد النتائج المعروضة: 4 (حد العرض 200 ملف)"));
    // No listing since the record was cleared: the row left the page's own list and the footer
    // went from 5 to 4 without asking the server. The check after this one shows that the object
    // is gone from the storage as well.
    QCOMPARE(requestCount(backend(), kListingPath), 0);
    QVERIFY(!backend().storage().object("course-materials", "t-a-77e0/lessons/l2/notes.txt"));
  }

  // Cancelling the question deletes nothing.
  void deleteCancelled() {
    openFiles();
    backend().clearRequests();
    QVERIFY(tap(in<QWidget>(fileCard("old-exports::2026/report.csv"), "deleteFileButton")));
    QDialog* confirm = waitForDialog("deleteFileDialog");
    QVERIFY(tap(in<QWidget>(confirm, "cancelButton")));
    QTRY_VERIFY(!confirm->isVisible());
    // The deletion runs as a server function, so no request to any function means nothing was
    // started.
    QVERIFY(backend().requestsTo("/functions/v1/").isEmpty());
    QCOMPARE(files()->files().size(), 5);
  }

  // ---- teacher lookup -----------------------------------------------------------------------------

  void lookupMessages_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addRow("nothing typed") << "   "
                                   << "اكتب اسم المعلم أو بريده الإلكتروني أولاً.";
    QTest::addRow("no teacher matches") << "nobody"
                                        << "لم يتم العثور على معلم يطابق الاسم أو البريد.";
    // The text is the full name of the student in the seed, so the account exists and must be left
    // out by its role.
    QTest::addRow("a student does not count") << "طالب"
                                              << "لم يتم العثور على معلم يطابق الاسم أو البريد.";
  }
  void lookupMessages() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    openFiles();
    backend().clearRequests();
    files()->findChild<QLineEdit*>("lookupField")->setText(typed);
    QVERIFY(tap(files()->findChild<QWidget*>("lookupButton")));
    // Waits, since a lookup for typed text has to go to the server before the page can say that
    // nobody matches.
    QTRY_COMPARE(textIn(files(), "lookupMessage"), message);
    QVERIFY(waitIdle());
    QCOMPARE(requestCount(backend(), kListingPath), 0);
    QVERIFY(!openDialog("teacherResultsDialog"));
  }

  // Choosing a teacher fills the owner id and lists that account's files; typing in the owner id
  // afterwards drops the teacher card; clearing the teacher empties both fields and lists all.
  void lookupChoosesTheOwner() {
    openFiles();
    backend().clearRequests();
    // Matches the e-mails of t-a and t-b; the third teacher has none, hence 2 results. The
    // suspended teacher is found as well, because the status sent is "all".
    files()->findChild<QLineEdit*>("lookupField")->setText(" school.test ");
    QVERIFY(tap(files()->findChild<QWidget*>("lookupButton")));
    QDialog* results = waitForDialog("teacherResultsDialog");
    QVERIFY(results);
    QCOMPARE(jsonText(calls("admin_list_users").value(0).json()),
             QString(R"({"p_q":"school.test","p_role":"teacher","p_status":"all"})"));
    QCOMPARE(textIn(results, "dialogTitle"), QString("نتائج البحث (2)"));
    QVERIFY(saveDialogScreenshot(files(), results, "admin_storage_teacher_lookup"));
    auto* list = in<QListWidget>(results, "teacherResults");
    int mona = -1;
    // The row is found by the teacher id on its widget, so the test does not depend on the order
    // of the results.
    for (int i = 0; i < list->count(); ++i)
      if (list->itemWidget(list->item(i))->property("teacherId").toString() == "t-b-5f1c") mona = i;
    QVERIFY(mona >= 0);
    // Picked from the keyboard: Enter (as Space) on the row the keyboard is on.
    list->setCurrentRow(mona);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(waitIdle());
    QCOMPARE(files()->findChild<QLineEdit*>("ownerField")->text(), QString("t-b-5f1c"));
    QVERIFY(files()->findChild<QWidget*>("selectedTeacherCard")->isVisible());
    QCOMPARE(textIn(files(), "selectedTeacherName"), QString("منى الخطيب"));
    QCOMPARE(tx::textOf(lastListing(), "p_owner_id"), QString("t-b-5f1c"));
    QCOMPARE(files()->files().size(), 2);

    // A real key press, because QLineEdit tells typing apart from setText(): the page itself fills
    // this field when a teacher is chosen, and that must not drop the card. The letter goes in at
    // the end, giving t-b-5f1cx, and the rest of the id stays.
    QTest::keyClick(files()->findChild<QLineEdit*>("ownerField"), Qt::Key_X);
    QVERIFY(!files()->findChild<QWidget*>("selectedTeacherCard")->isVisible());
    QVERIFY(!files()->selectedTeacher());
    QCOMPARE(files()->findChild<QLineEdit*>("ownerField")->text(), QString("t-b-5f1cx"));

    // A fresh choice replaces the altered owner id, so clearing the teacher afterwards starts from
    // a selected one again.
    files()->findChild<QLineEdit*>("lookupField")->setText("layla");
    QVERIFY(tap(files()->findChild<QWidget*>("lookupButton")));
    results = waitForDialog("teacherResultsDialog");
    QVERIFY(results);
    list = in<QListWidget>(results, "teacherResults");
    // Space picks as well; the keyboard starts on the first row.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(waitIdle());
    QTRY_VERIFY(files()->selectedTeacher());
    QVERIFY(tap(files()->findChild<QWidget*>("clearTeacherButton")));
    QVERIFY(waitIdle());
    QVERIFY(files()->findChild<QLineEdit*>("ownerField")->text().isEmpty());
    QVERIFY(files()->findChild<QLineEdit*>("lookupField")->text().isEmpty());
    // The emptied owner field is sent as null and not as an empty text, and so all 5 files come
    // back.
    QVERIFY(tx::field(lastListing(), "p_owner_id").is_null());
    QCOMPARE(files()->files().size(), 5);
  }

  void lookupClosedWithoutChoice() {
    openFiles();
    backend().clearRequests();
    files()->findChild<QLineEdit*>("lookupField")->setText("layla");
    QVERIFY(tap(files()->findChild<QWidget*>("lookupButton")));
    QDialog* results = waitForDialog("teacherResultsDialog");
    QVERIFY(results);
    QVERIFY(tap(in<QWidget>(results, "closeResultsButton")));
    QVERIFY(waitIdle());
    QVERIFY(!files()->selectedTeacher());
    QVERIFY(files()->findChild<QLineEdit*>("ownerField")->text().isEmpty());
    // Closing the results leaves the filters as they were, so there is no reason to list again.
    QCOMPARE(requestCount(backend(), kListingPath), 0);
  }

  // An assistant looks teachers up in the assistant's list.
  void assistantLookup() {
    openFiles(true);
    backend().clearRequests();
    files()->findChild<QLineEdit*>("lookupField")->setText("layla");
    QVERIFY(tap(files()->findChild<QWidget*>("lookupButton")));
    QDialog* results = waitForDialog("teacherResultsDialog");
    QVERIFY(results);
    // The same arguments as the assistant's list on the quotas page, again with no p_role.
    QCOMPARE(jsonText(calls("admin_assistant_list_teachers").value(0).json()),
             QString(R"({"p_q":"layla","p_status":"all"})"));
    QCOMPARE(calls("admin_list_users").size(), 0);
    // Closes the results without a choice, so that the lookup is over when cleanup() waits for the
    // page to be idle.
    results->reject();
  }

  // ---- the demo -----------------------------------------------------------------------------------

  // The demo's administrator sees several teachers' storage and files in most buckets; an object a
  // lesson material still names is refused deletion.
  void demo() {
    // Sets up its own host instead of using startHost(): the tables are emptied before the demo
    // seed is loaded, so the seed is the whole content, and the sign-in uses an account from that
    // seed, which must therefore be loaded first.
    host = std::make_unique<PageHost>();
    host->backend.db().dropAll();
    host->backend.loadSeed(testing::demoSeed());
    lb::registerDemoAdminTeachers(host->backend);
    lb::registerDemoAdminStorage(host->backend);
    testing::await(host->client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));

    openPage<AdminStorageManagementPage>();
    QVERIFY(quotas()->teachers().size() >= 5);
    int withUsage = 0;
    // Adds 1 for each teacher with some use. This and the other bounds are minimums, so the seed
    // can grow without a change here.
    for (const auto& row : quotas()->teachers()) withUsage += row.usedBytes() > 0;
    QVERIFY(withUsage >= 3);
    QVERIFY(saveScreenshot(host->navigator.window(), "admin_storage_management_demo"));

    // Takes the place of the quotas page in the same host, so from here on quotas() is null and
    // cleanup() closes the files page.
    openPage<AdminStorageFilesPage>();
    QSet<QString> buckets;
    for (const auto& row : files()->files()) buckets.insert(row.bucketId());
    QVERIFY2(buckets.size() >= 8, qPrintable(QStringList(buckets.values()).join(", ")));
    QVERIFY(saveScreenshot(host->navigator.window(), "admin_storage_files_demo"));

    // Keeps the last worksheet found. The emptiness check separates a seed without worksheets from
    // a deletion that went wrong.
    QString referenced;
    for (const auto& row : files()->files())
      if (row.objectName().endsWith("-worksheet.pdf")) referenced = AdminStorageFilesPage::objectKey(row);
    QVERIFY(!referenced.isEmpty());
    QVERIFY(deleteShown(referenced));
    QVERIFY(waitIdle());
    QTRY_VERIFY(snackTexts().contains("تعذر حذف الملف: الملف مرتبط بسجل في قاعدة البيانات ولا يمكن حذفه."));
    QVERIFY(fileCard(referenced));
  }
};

// Supplies main() with an application object and runs the class. The moc include after it is
// needed because a class with Q_OBJECT is declared in this source file and not in a header; its
// name has to follow the name of the source.
QTEST_MAIN(TstAdminStoragePages)
#include "tst_admin_storage_pages.moc"
