/*
 * Drives the release administration page against an in-process backend: what its cards show, how a
 * build is picked, checked, uploaded and recorded, and what stays on screen after a failure. Tests
 * with a page go through open(), or set up their own host and call showPage(), which waits for the
 * first load and then forgets its requests, so that later request counts cover the test's own
 * actions. The host and the picker are shared by the helpers and are replaced as tests open pages.
 * Uploads are checked in the storage bucket, records by the requests sent, and results by the
 * snack texts.
 */
#include "app/core/widgets/page_kit.h"
#include "app/features/admin/presentation/admin_releases_page.h"
#include "localbackend/demo_admin_releases.h"
#include "tests/app/features/admin/admin_cases.h"
#include "tests/support/fake_picker.h"
#include "tests/support/key_walk.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace testing;
using tx::Json;

namespace {

// Two rows chosen for contrast: r2 is complete, with two different zone offsets that both fall on
// 5 March in UTC. r1 has a null size, a date that can't be read, its active flag as text, and
// neither notes nor a storage path, so it exercises the fallback texts.
const char* kReleases = R"json({
  "app_releases": [
    {"id": "r2", "platform": "windows", "version": "2.0.0", "release_notes": "إصلاحات", "storage_path": "windows/2.0.0/1.exe",
     "file_size_bytes": 1536, "is_active": true, "released_at": "2026-03-05T23:30:00+03:00",
     "created_at": "2026-03-06T00:30:00+02:00"},
    {"id": "r1", "platform": "ios", "version": "1.0.0", "file_size_bytes": null, "is_active": "true",
     "released_at": "not a date", "created_at": "2026-01-01T08:00:00Z"}
  ]
})json";

// A size as a card line shows it: kept left to right after the Arabic lead.
QString sizeLine(const QString& lead, const QString& size) { return lead + QChar(0x2066) + size + QChar(0x2069); }

}  // namespace

class TstAdminReleasesPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;
  // Shared with the app, so a test can change the files or the failure flag after the page is
  // shown and the next pick will see it.
  std::shared_ptr<FakePicker> picker;

  // Null before a host exists or when the host shows some other page, so callers need open() or
  // showPage() first.
  AdminReleasesPage* page() const { return host ? qobject_cast<AdminReleasesPage*>(host->page()) : nullptr; }

  // The bucket is created before the page is shown, because publishing uploads into it. The rows
  // are JSON keyed by table name.
  void open(Role role = Role::Admin, const char* rows = kReleases) {
    host = PageHost::with(role, rows);
    host->backend.storage().createBucket("talvorix-app-releases", false);
    showPage();
  }
  // Needs a host that is already signed in and filled. The picker is installed before the page is
  // built, and the requests are cleared only once the first load has ended; cleared earlier, that
  // load's own read could end up in a test's count.
  void showPage() {
    picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    host->show(new AdminReleasesPage(host->app()));
    QVERIFY(QTest::qWaitFor([&] { return page()->loadCount() >= 1 && !page()->isLoading(); }));
    host->backend.clearRequests();
  }
  // The wait ends when the button carries the file's name, so this suits only files the page
  // accepts. A cancelled or failing pick has to call pickFile() directly.
  void pick(const QString& name, const QByteArray& bytes) {
    picker->files = QList<tx::PickedFile>{tx::PickedFile{name, bytes}};
    page()->pickFile();
    QVERIFY(QTest::qWaitFor([&] { return host->find<QPushButton>("releasePickButton")->text() == name; }));
  }
  // Index 0 is the APK form and 1 the EXE form. QComboBox emits activated() only when a user
  // chooses, not on setCurrentIndex(), so the signal is sent by hand to stand for the user's
  // choice.
  void choosePlatform(int index) {
    auto* box = host->find<QComboBox>("releasePlatform");
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Counts the snacks first, so that one left from an earlier step isn't taken for this result. It
  // also waits for publishing to end, since callers look at the form next. On a timeout it returns
  // a text that no expected message matches, which makes the comparison fail visibly.
  QString publishAndWaitForSnack() {
    const int before = int(snackTexts().size());
    page()->publish();
    if (!QTest::qWaitFor([&] { return snackTexts().size() > before && !page()->isPublishing(); })) return "<no snack>";
    return snackTexts().last();
  }

 private slots:
  // Qt Test runs this after each test function and each data row. The size and date tests can run
  // before any page was opened, hence the check for a host.
  void cleanup() {
    if (host) QVERIFY(closeWhenIdle<AdminReleasesPage>(host));
  }

  // Units step by 1024: 1536 / 1024 gives 1.5 KB with one decimal, 1024 * 1024 gives 1.00 MB with
  // two. A whole number written as text still counts, while null and "12.5" fall back to zero.
  void sizeTexts_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("below a kilobyte") << QByteArray("1023") << "1023 B";
    QTest::addRow("kilobytes") << QByteArray("1536") << "1.5 KB";
    QTest::addRow("a megabyte") << QByteArray("1048576") << "1.00 MB";
    QTest::addRow("as text") << QByteArray("\"2048\"") << "2.0 KB";
    QTest::addRow("missing") << QByteArray("null") << "0 B";
    QTest::addRow("not whole") << QByteArray("\"12.5\"") << "0 B";
  }
  void sizeTexts() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    // The value is spliced in as raw JSON, so the data rows keep their own quotes; that is what
    // tells the number 2048 from the text "2048".
    const Json row = tx::parseJson("{\"file_size_bytes\": " + value + "}");
    QCOMPARE(AdminReleasesPage::sizeText(AdminReleaseRow(row).fileSizeBytes()), text);
  }

  // A time with an offset is shown by its UTC day: 23:30 at -03:00 is 02:30 UTC on the next day,
  // so 5 March becomes 2026/03/06. Without a zone the written day stands unshifted.
  void dateTexts_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("offset gives the UTC day") << QByteArray("\"2026-03-05T23:30:00-03:00\"") << "2026/03/06";
    QTest::addRow("UTC") << QByteArray("\"2026-01-01T08:00:00Z\"") << "2026/01/01";
    QTest::addRow("no zone: as written") << QByteArray("\"2026-02-03T23:59:00\"") << "2026/02/03";
    QTest::addRow("unreadable") << QByteArray("\"soon\"") << "—";
    QTest::addRow("missing") << QByteArray("null") << "—";
  }
  void dateTexts() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    const Json row = tx::parseJson("{\"released_at\": " + value + "}");
    QCOMPARE(AdminReleasesPage::dateText(AdminReleaseRow(row).releasedAt()), text);
  }

  void cardsShowTheRows() {
    open();
    const QList<QWidget*> cards = page()->findChildren<QWidget*>("releaseCard");
    QCOMPARE(cards.size(), 2);
    QWidget* windows = cards[0];
    QWidget* other = cards[1];
    // The cards are told apart by title, so the test doesn't depend on the order in which
    // findChildren returns them.
    if (textIn(windows, "releaseTitle") != "Windows · 2.0.0") std::swap(windows, other);
    QCOMPARE(textIn(windows, "releaseTitle"), QString("Windows · 2.0.0"));
    QCOMPARE(textIn(windows, "releaseActiveChip"), QString("نشط"));
    QCOMPARE(textIn(windows, "releaseSize"), sizeLine("حجم الملف: ", "1.5 KB"));
    // 23:30 at +03:00 is 20:30 UTC on the same day. The creation time below, 00:30 at +02:00 on 6
    // March, is 22:30 UTC on the 5th, so both lines show the same date.
    QCOMPARE(textIn(windows, "releaseReleasedAt"), QString("تاريخ النشر: 2026/03/05"));
    QCOMPARE(textIn(windows, "releaseCreatedAt"), QString("تاريخ التسجيل: 2026/03/05"));
    QCOMPARE(textIn(windows, "releaseStoragePath"), QString("مسار التخزين: windows/2.0.0/1.exe"));
    // Any platform but android is Windows; "true" as text is not active.
    QCOMPARE(textIn(other, "releaseTitle"), QString("Windows · 1.0.0"));
    QCOMPARE(textIn(other, "releaseActiveChip"), QString("غير نشط"));
    QCOMPARE(textIn(other, "releaseNotesText"), QString("لا توجد ملاحظات"));
    QCOMPARE(textIn(other, "releaseSize"), sizeLine("حجم الملف: ", "0 B"));
    QCOMPARE(textIn(other, "releaseReleasedAt"), QString("تاريخ النشر: —"));
    QCOMPARE(textIn(other, "releaseStoragePath"), QString("مسار التخزين: —"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_releases_page")));
  }

  void pickIsFilteredAndDroppedWithThePlatform() {
    open();
    auto* button = host->find<QPushButton>("releasePickButton");
    QCOMPARE(button->text(), QString("اختيار ملف APK"));
    page()->publish();
    QCOMPARE(snackTexts().last(), QString("اختر ملف الإصدار أولًا."));
    choosePlatform(1);
    QCOMPARE(button->text(), QString("اختيار ملف EXE"));
    // The extension is in capitals on purpose: the filter asks for "exe", and the match must
    // ignore case.
    pick("Setup.EXE", QByteArray(2048, 'x'));
    QCOMPARE(picker->asked.last().allowedExtensions, QStringList{"exe"});
    QVERIFY(!picker->asked.last().allowMultiple);
    QCOMPARE(host->find<QLabel>("releasePickedSize")->text(), sizeLine("الحجم: ", "2.0 KB"));
    // Going back to the other platform must drop the picked file, or an EXE could be published as
    // an Android build.
    choosePlatform(0);
    QCOMPARE(button->text(), QString("اختيار ملف APK"));
    QVERIFY(host->find<QLabel>("releasePickedSize")->isHidden());
    // A cancelled pick keeps what there was; a failed one says why.
    picker->files.reset();
    // An empty optional stands for a cancelled dialog. Nothing on the page changes then, so there
    // is no condition to wait for and one round of events is processed instead.
    page()->pickFile();
    QCoreApplication::processEvents();
    QCOMPARE(button->text(), QString("اختيار ملف APK"));
    picker->fail = true;
    page()->pickFile();
    QTRY_VERIFY(snackTexts().last().startsWith("تعذر اختيار الملف: "));
    QCOMPARE(host->backend.requestsTo("/storage/v1/").size(), 0);
  }

  void badVersionIsRefusedAndKeepsTheForm() {
    open();
    choosePlatform(1);
    pick("Setup.EXE", "MZ");
    host->find<QLineEdit>("releaseVersion")->setText("1.2 beta");
    // The inner space makes the version invalid. It is refused before any upload, which the empty
    // storage request list below confirms, and both the text and the picked file remain for
    // another try.
    QCOMPARE(publishAndWaitForSnack(), QString("تعذر نشر الإصدار: Exception: رقم الإصدار غير صالح."));
    QCOMPARE(host->find<QLineEdit>("releaseVersion")->text(), QString("1.2 beta"));
    QCOMPARE(host->find<QPushButton>("releasePickButton")->text(), QString("Setup.EXE"));
    QCOMPARE(host->backend.requestsTo("/storage/v1/").size(), 0);
  }

  // The two roles share the upload but record it differently: the administrator through the
  // procedure, the assistant by inserting into the table.
  void publishUploadsThenRecords_data() {
    QTest::addColumn<int>("role");
    QTest::addRow("administrator: procedure") << int(Role::Admin);
    QTest::addRow("assistant: insert") << int(Role::Assistant);
  }
  void publishUploadsThenRecords() {
    QFETCH(int, role);
    tx::ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC));
    tx::Clock::install(&clock);
    // The installed clock is a local object, so it must be uninstalled before it goes out of
    // scope. The guard is declared after it and so runs first, even when a failed QCOMPARE returns
    // early.
    auto restoreClock = qScopeGuard([] { tx::Clock::install(nullptr); });
    open(Role(role));
    host->backend.registerRpcResult("admin_publish_app_release", Json());
    choosePlatform(1);
    pick("Setup.EXE", QByteArray(3000, 'z'));
    // The surrounding spaces must be trimmed: both the object name and the recorded version below
    // hold "1.2.0".
    host->find<QLineEdit>("releaseVersion")->setText(" 1.2.0 ");
    host->find<QPlainTextEdit>("releaseNotes")->setPlainText("ملاحظة");
    QCOMPARE(publishAndWaitForSnack(), QString("تم رفع الإصدار ونشره بنجاح."));

    // The name is platform, version, then the clock in microseconds since the epoch: 05:06:07.890
    // UTC on 4 March 2026 is 1772600767890 ms, and three zeros follow because the clock is set to
    // the millisecond.
    const QString objectName = "windows/1.2.0/1772600767890000.exe";
    QCOMPARE(host->backend.storage().objectNames("talvorix-app-releases"), QStringList{objectName});
    const auto stored = host->backend.storage().object("talvorix-app-releases", objectName);
    QCOMPARE(stored->contentType, QString("application/vnd.microsoft.portable-executable"));
    QCOMPARE(stored->bytes, QByteArray(3000, 'z'));
    const auto uploads = host->backend.requestsTo("/storage/v1/object/talvorix-app-releases/", "POST");
    QCOMPARE(uploads.size(), 1);
    // Without upsert an existing object of the same name makes the upload fail rather than being
    // overwritten; failedUploadLeavesNoRow() relies on this.
    QCOMPARE(uploads[0].header("x-upsert"), QByteArray("false"));
    if (Role(role) == Role::Admin) {
      const Json params = procedureParams(host->backend, "admin_publish_app_release");
      QCOMPARE(tx::textOf(params, "p_storage_path"), objectName);
      QCOMPARE(tx::textOf(params, "p_version"), QString("1.2.0"));
      QCOMPARE(host->backend.requestsTo("/rest/v1/app_releases", "POST").size(), 0);
    } else {
      QCOMPARE(host->backend.requestsTo("/rest/v1/rpc/admin_publish_app_release").size(), 0);
      const auto inserts = host->backend.requestsTo("/rest/v1/app_releases", "POST");
      QCOMPARE(inserts.size(), 1);
      QCOMPARE(tx::textOf(inserts[0].json(), "storage_path"), objectName);
      QVERIFY(tx::field(inserts[0].json(), "file_size_bytes") == Json(3000));
    }
    // The form is emptied and the list read again.
    QCOMPARE(host->find<QLineEdit>("releaseVersion")->text(), QString());
    QCOMPARE(host->find<QPlainTextEdit>("releaseNotes")->toPlainText(), QString());
    QCOMPARE(host->find<QPushButton>("releasePickButton")->text(), QString("اختيار ملف EXE"));
    // Exactly one read, since showPage() cleared the one from the first load. It is awaited
    // because the reload may still be on its way when the snack appears.
    QTRY_COMPARE(host->backend.requestsTo("/rest/v1/app_releases", "GET").size(), 1);
  }

  // Published by the keyboard alone: Tab from the version to the notes, out of the notes to the
  // file button (Space picks), on to "رفع الإصدار ونشره" (Enter publishes); the notes hold no tab.
  void publishedByTheKeyboard() {
    open();
    host->backend.registerRpcResult("admin_publish_app_release", Json());
    // Only the picker is prepared here; pick() would open it from code, and the Space key has to
    // do that. The file is an APK because the platform is left at its initial choice.
    picker->files = QList<tx::PickedFile>{tx::PickedFile{"app.apk", QByteArray(100, 'a')}};
    // Qt gives keyboard focus only within the active window, so the Tab walk can't start before
    // this.
    QVERIFY(activated(page()->window()));
    page()->setFocus(Qt::OtherFocusReason);
    QVERIFY(tabTo(QStringLiteral("releaseVersion")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.3.0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("releaseNotes"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("fixes"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("releasePickButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(host->find<QPushButton>("releasePickButton")->text(), QStringLiteral("app.apk"));
    QVERIFY(tabTo(QStringLiteral("releasePublishButton")));
    const int before = int(snackTexts().size());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(snackTexts().size() > before && !page()->isPublishing());
    QCOMPARE(snackTexts().last(), QStringLiteral("تم رفع الإصدار ونشره بنجاح."));
    const Json params = procedureParams(host->backend, "admin_publish_app_release");
    QCOMPARE(tx::textOf(params, "p_version"), QStringLiteral("1.3.0"));
    // An exact match also shows that the Tab pressed in the notes moved the focus and left no tab
    // character in the text.
    QCOMPARE(tx::textOf(params, "p_release_notes"), QStringLiteral("fixes"));
  }

  // An upload the storage refuses records nothing.
  void failedUploadLeavesNoRow() {
    open(Role::Assistant);
    host->backend.storage().putObject("talvorix-app-releases", "placeholder", "x");
    host->backend.registerRpcResult("admin_publish_app_release", Json());
    pick("app.apk", "PK");
    host->find<QLineEdit>("releaseVersion")->setText("1.0");
    // The object name is taken by the microsecond, so the same clock makes the upload collide.
    tx::ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    tx::Clock::install(&clock);
    auto restoreClock = qScopeGuard([] { tx::Clock::install(nullptr); });
    // Occupies the very name the page will build: android, version 1.0, and 05:06:07 UTC as
    // 1772600767000000 microseconds.
    host->backend.storage().putObject("talvorix-app-releases", "android/1.0/1772600767000000.apk", "old");
    QVERIFY(publishAndWaitForSnack().startsWith("تعذر نشر الإصدار: "));
    QCOMPARE(host->backend.requestsTo("/rest/v1/app_releases", "POST").size(), 0);
    // Both ways of recording are checked, the insert above and any procedure here, so the result
    // doesn't hang on which one the role would use.
    QCOMPARE(host->backend.requestsTo("/rest/v1/rpc/").size(), 0);
    QCOMPARE(host->find<QPushButton>("releasePickButton")->text(), QString("app.apk"));
  }

  // A failed reload shows the failure's own text in place of the list; the rows stay in memory
  // and come back with the next load, and the form stays usable meanwhile.
  void failedReloadShowsItsTextInPlaceOfTheList() {
    open();
    // Only the list's GET is answered with an error; returning nullopt lets other requests through
    // to the backend as usual.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/rest/v1/app_releases") && r.method == QLatin1String("GET"))
        return lb::postgrestError(500, QStringLiteral("XX000"), QStringLiteral("releases unavailable"));
      return std::nullopt;
    });
    page()->load();
    // loadCount() rises for a failed load too, so the wait is for the second finished load,
    // whatever its outcome.
    QTRY_VERIFY(page()->loadCount() >= 2 && !page()->isLoading());
    auto* error = host->find<QLabel>("releasesError");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains("releases unavailable"), qPrintable(error->text()));
    QCOMPARE(page()->releases().size(), 2);
    for (QWidget* card : page()->findChildren<QWidget*>("releaseCard")) QVERIFY(!card->isVisible());
    QVERIFY(host->find<QLineEdit>("releaseVersion")->isEnabled());
    QVERIFY(host->find<QPushButton>("releasePickButton")->isEnabled());

    host->backend.setInterceptor({});
    page()->load();
    QTRY_VERIFY(page()->loadCount() >= 3 && !page()->isLoading());
    QVERIFY(!error->isVisible());
    int shown = 0;
    for (QWidget* card : page()->findChildren<QWidget*>("releaseCard")) shown += card->isVisible();
    QCOMPARE(shown, 2);
  }

  // The demo: its two releases, and a build the primary administrator publishes recorded by the
  // demo backend's procedure at the head of the list. The procedure takes only a build that is in
  // the bucket and only from the administrator.
  void demoPublicationByTheAdministrator() {
    // Built by hand instead of through open(), because the data, handlers and account come from
    // the demo. The tables are emptied before seeding so that only demo rows are counted, and
    // signing in comes before showPage(), whose first load runs as that user.
    host = std::make_unique<PageHost>();
    host->backend.db().dropAll();
    host->backend.loadSeed(testing::demoSeed());
    host->useDemoHandlers();  // the demo program's handler set
    testing::await(host->client->auth().signInWithPassword("admin@talvorix.demo", "demo-admin-2026"));
    showPage();
    QCOMPARE(page()->releases().size(), 2);
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_releases_demo")));

    choosePlatform(1);
    pick("Talvorix-Setup.exe", QByteArray(5000, 'w'));
    host->find<QLineEdit>("releaseVersion")->setText(" 1.5.0 ");
    host->find<QPlainTextEdit>("releaseNotes")->setPlainText("دعم الشاشات عالية الدقة.");
    QCOMPARE(publishAndWaitForSnack(), QString("تم رفع الإصدار ونشره بنجاح."));
    QCOMPARE(host->backend.requestsTo("/rest/v1/rpc/admin_publish_app_release", "POST").size(), 1);
    QCOMPARE(host->backend.requestsTo("/rest/v1/app_releases", "POST").size(), 0);
    QTRY_COMPARE(page()->releases().size(), 3);
    const Json head = page()->releases().at(0).json();
    QCOMPARE(tx::textOf(head, "version"), QString("1.5.0"));
    QCOMPARE(tx::textOf(head, "release_notes"), QString("دعم الشاشات عالية الدقة."));
    QVERIFY(tx::field(head, "file_size_bytes") == Json(5000));
    QVERIFY(tx::field(head, "is_active") == Json(true));
    const QString path = tx::textOf(head, "storage_path");
    QVERIFY2(path.startsWith("windows/1.5.0/") && path.endsWith(".exe"), qPrintable(path));
    QCOMPARE(host->backend.storage().object("talvorix-app-releases", path)->bytes, QByteArray(5000, 'w'));
    QTRY_VERIFY(labelWithText(page(), "Windows · 1.5.0"));
    // 5000 / 1024 is 4.88, shown with one decimal as 4.9.
    QVERIFY(labelWithText(page(), sizeLine("حجم الملف: ", "4.9 KB")));
    auto* list = host->find<QScrollArea>("releasesList");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("admin_releases_demo_published")));

    // A row naming no uploaded build, and any caller but the administrator, are refused.
    const auto refused = [&](const QString& storagePath) {
      Json params = Json::object();
      params["p_platform"] = "windows";
      params["p_version"] = "1.6.0";
      params["p_release_notes"] = Json();
      params["p_storage_path"] = tx::toJson(storagePath);
      params["p_file_size_bytes"] = 10;
      try {
        testing::await(host->client->rpc("admin_publish_app_release", params));
      } catch (const std::exception&) {
        return true;
      }
      return false;
    };
    QVERIFY(refused("windows/1.6.0/1.exe"));
    testing::await(host->client->auth().signInWithPassword("rana.assistant@talvorix.demo", "demo-assistant-2026"));
    // This path does exist in the bucket, so a missing build can't be the reason for the refusal.
    // The row count below shows that neither attempt added a release.
    QVERIFY(refused(path));
    QCOMPARE(host->backend.db().rows("app_releases").size(), 3);
  }

  void emptyList() {
    // No app_releases table is given at all, and the page must show its empty text.
    open(Role::Admin, R"json({})json");
    QVERIFY(labelWithText(page(), "لا توجد إصدارات مسجلة بعد."));
  }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TstAdminReleasesPage)
#include "tst_admin_releases_page.moc"
