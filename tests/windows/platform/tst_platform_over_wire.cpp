// The platform layers as the client uses them, against a backend program reached over the wire:
// the wire client (auth, tables), realtime, storage, the box store and the documents. Built for
// Linux and cross-built for Windows from this one file, so the Windows build of each layer (its
// TLS, sockets, file system, SQLite and fonts) is checked under wine against the demo backend
// running on Linux.
//
// What it talks to comes from the environment:
//   TALVORIX_TEST_BACKEND_URL   base URL of the demo backend ("https://127.0.0.1:<port>")
//   TALVORIX_TEST_BACKEND_KEY   its publishable key
//   TALVORIX_TEST_BACKEND_CERT  the certificate it serves (PEM), trusted the way the client trusts it
//   TALVORIX_TEST_OUTPUT        a folder for the documents, which the runner reads back with
//                               the Linux readers
// The demo's accounts and rows are the demo seed's (localbackend/demo/).

#include "platform/backend/backend_client.h"
#include "platform/docs/document_output.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/docs/temporary_documents.h"
#include "platform/docs/xlsx_workbook.h"
#include "platform/failures/failures.h"
#include "platform/net/http.h"
#include "platform/net/trust.h"
#include "platform/store/box_store.h"
#include "platform/store/secure_store.h"
#include "platform/ui/deep_links.h"
#include "platform/ui/link_forwarding.h"
#include "tests/support/await_task.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using tx::Json;

namespace {

const QString kTeacherEmail = QStringLiteral("teacher@talvorix.demo");
const QString kTeacherPassword = QStringLiteral("demo-teacher-2026");
const QString kTeacher = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString kStudent = QStringLiteral("00000000-0000-4000-8000-000000000004");
const QString kCourse = QStringLiteral("20000000-0000-4000-8000-000000000001");  // the teacher's algebra course
// Vowel marks, tanween and a Latin run: text that a wrong code page or a byte-wise cut would spoil.
const QString kArabic = QStringLiteral("مرحبًا من الاختبار — جارٍ التحقق أولًا «2041»");

QString required(const char* name) {
  const QString value = qEnvironmentVariable(name);
  if (value.isEmpty()) qFatal("%s is not set (the runner passes the backend's address, key and certificate)", name);
  return value;
}

// A task run to its end while a local event loop turns; the requests carry their own time limits,
// so a silent backend fails the case instead of hanging it. A failure of the task is thrown here.
using testing::await;

// The failure a call ends with, by its type name and text; "none" when it succeeded.
template <typename T>
std::pair<QString, QString> failureOf(QCoro::Task<T>&& task, std::optional<tx::PostgrestException>* postgrest = nullptr) {
  try {
    if constexpr (std::is_void_v<T>)
      await(std::move(task));
    else
      (void)await(std::move(task));
  } catch (const tx::PostgrestException& e) {
    if (postgrest) postgrest->emplace(e);
    return {e.typeName(), e.text()};
  } catch (const tx::Failure& e) {
    return {e.typeName(), e.text()};
  }
  return {QStringLiteral("none"), QString()};
}

}  // namespace

class TstPlatformOverWire : public QObject {
  Q_OBJECT

  tx::MemorySecureStore secrets;
  std::unique_ptr<tx::BackendClient> client;
  QString output;

  Json newMessage(const QString& sender, const QString& text) const {
    return Json{{"course_id", tx::toStd(kCourse)}, {"sender_id", tx::toStd(sender)}, {"message_text", tx::toStd(text)}};
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Talvorix"));
    QCoreApplication::setApplicationName(QStringLiteral("talvorix-platform-over-wire"));
    QFile cert(required("TALVORIX_TEST_BACKEND_CERT"));
    QVERIFY2(cert.open(QIODevice::ReadOnly), qPrintable(cert.fileName()));
    // Pinned as the client pins the demo's own certificate: schannel takes no private authority.
    tx::addTrustedCertificatePem(cert.readAll());
    client = std::make_unique<tx::BackendClient>(required("TALVORIX_TEST_BACKEND_URL"),
                                                 required("TALVORIX_TEST_BACKEND_KEY"), secrets);
    client->setRequestTimeout(std::chrono::seconds(60));
    output = required("TALVORIX_TEST_OUTPUT");
    QVERIFY(QDir().mkpath(output));
  }

  void cleanupTestCase() {
    if (client) await(client->realtime().removeAllChannels());
    client.reset();
  }

  // A wrong password is the auth service's typed refusal; the right one signs in and the session
  // is kept in the secure store.
  void signIn() {
    const auto [type, text] = failureOf(client->auth().signInWithPassword(kTeacherEmail, QStringLiteral("wrong")));
    QCOMPARE(type, QStringLiteral("AuthApiException"));
    QVERIFY(!client->auth().isSignedIn());

    const tx::Session session = await(client->auth().signInWithPassword(kTeacherEmail, kTeacherPassword));
    QCOMPARE(session.userId(), kTeacher);
    QVERIFY(!session.accessToken.isEmpty());
    QCOMPARE(client->auth().currentUserId(), kTeacher);
    QVERIFY(secrets.values().contains(client->auth().sessionStorageKey()));
  }

  void selectFilteredAndOrdered() {
    QVERIFY(client->auth().isSignedIn());
    const tx::JsonList rows = await(client->from(QStringLiteral("course_chat_messages"))
                                      .select(QStringLiteral("id, sender_id, message_text, created_at"))
                                      .eq(QStringLiteral("course_id"), kCourse)
                                      .in(QStringLiteral("sender_id"), QStringList{kTeacher, kStudent})
                                      .order(QStringLiteral("created_at"), tx::Order::Ascending)
                                      .limit(3)
                                      .list());
    QCOMPARE(rows.size(), 3);
    QString previous;
    for (const Json& row : rows) {
      const QString sender = tx::textOf(row, "sender_id");
      QVERIFY2(sender == kTeacher || sender == kStudent, qPrintable(sender));
      QVERIFY2(tx::textOf(row, "created_at") >= previous, qPrintable(tx::textOf(row, "created_at")));
      previous = tx::textOf(row, "created_at");
    }
    // The seed's first message of the course, in Arabic, as stored.
    QVERIFY2(tx::textOf(rows.first(), "message_text").startsWith(QStringLiteral("مرحبًا بكم في دردشة")),
             qPrintable(tx::textOf(rows.first(), "message_text")));
    const qint64 all = await(client->from(QStringLiteral("course_chat_messages"))
                               .select(QStringLiteral("id"))
                               .eq(QStringLiteral("course_id"), kCourse)
                               .count());
    QVERIFY2(all >= 3, qPrintable(QString::number(all)));
  }

  void insertReadBack() {
    const QString text = kArabic + QStringLiteral(" ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Json inserted = await(client->from(QStringLiteral("course_chat_messages"))
                                  .insert(newMessage(kTeacher, text))
                                  .select(QStringLiteral("id, message_text"))
                                  .single());
    const QString id = tx::textOf(inserted, "id");
    QVERIFY(!id.isEmpty());
    const Json again = await(client->from(QStringLiteral("course_chat_messages"))
                               .select(QStringLiteral("id, sender_id, message_text"))
                               .eq(QStringLiteral("id"), id)
                               .single());
    QCOMPARE(tx::textOf(again, "message_text"), text);
    QCOMPARE(tx::textOf(again, "sender_id"), kTeacher);
  }

  // A row in another user's name is refused by the table's rules, and the refusal arrives typed,
  // with the database's code, not as a transport failure.
  void refusedWriteIsTyped() {
    std::optional<tx::PostgrestException> refusal;
    const auto [type, text] = failureOf(
        client->from(QStringLiteral("course_chat_messages")).insert(newMessage(kStudent, QStringLiteral("x"))).execute(),
        &refusal);
    QCOMPARE(type, QStringLiteral("PostgrestException"));
    QVERIFY(refusal);
    QCOMPARE(refusal->code(), QStringLiteral("42501"));
    QCOMPARE(refusal->status(), 403);
    QVERIFY2(text.contains(QStringLiteral("row-level security")), qPrintable(text));
  }

  // The course chat's feed: joined over the websocket, then a row inserted through the tables
  // arrives on it.
  void realtimeChangeArrives() {
    QList<tx::RealtimeStatus> statuses;
    QList<Json> arrived;
    tx::RealtimeChannel& channel = client->channel(QStringLiteral("course-chat-") + kCourse);
    channel
        .onInsert(QStringLiteral("public"), QStringLiteral("course_chat_messages"), QStringLiteral("course_id=eq.") + kCourse,
                  [&arrived](const Json& record) { arrived << record; })
        .subscribe([&statuses](tx::RealtimeStatus status, const QString&) { statuses << status; });
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 60000);
    QCOMPARE(statuses.first(), tx::RealtimeStatus::Subscribed);
    QVERIFY(client->realtime().isConnected());

    const QString text = QStringLiteral("عبر القناة ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    await(client->from(QStringLiteral("course_chat_messages")).insert(newMessage(kTeacher, text)).execute());
    const auto sawIt = [&] {
      for (const Json& record : arrived)
        if (tx::textOf(record, "message_text") == text) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sawIt(), 60000);
    await(client->removeChannel(&channel));
    QVERIFY(client->realtime().channels().isEmpty());
  }

  // Every byte value, over the authenticated route and over a signed link.
  void storageRoundTrip() {
    QByteArray bytes;
    for (int i = 0; i < 256 * 1024; ++i) bytes.append(char((i * 7 + i / 256) & 0xff));
    const QString path =
        kTeacher + QStringLiteral("/platform-check/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".bin");
    const tx::StorageBucket bucket = client->storage().from(QStringLiteral("question-media"));
    // The bucket takes pictures only; the bytes travel as one.
    tx::FileOptions picture;
    picture.contentType = QStringLiteral("image/png");
    const QString key = await(bucket.upload(path, bytes, picture));
    QCOMPARE(key, QStringLiteral("question-media/") + path);
    QCOMPARE(await(bucket.download(path)), bytes);

    const QString link = await(bucket.createSignedUrl(path, 60));
    QVERIFY2(link.startsWith(client->storageUrl().toString()), qPrintable(link));
    // A signed link carries its own token; the key goes along only because the demo backend asks
    // every request for one.
    tx::HttpRequest request;
    request.url = QUrl(link);
    request.setHeader("apikey", client->publishableKey().toUtf8());
    const tx::HttpResponse fetched = await(tx::Http::send(request));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, bytes);

    const tx::JsonList removed = await(bucket.remove({path}));
    QCOMPARE(removed.size(), 1);
    const auto [type, text] = failureOf(bucket.download(path));
    QCOMPARE(type, QStringLiteral("StorageException"));
  }

  // Written, closed, opened again from the user's own data folder, read back.
  void boxStoreSurvivesReopening() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY2(folder.startsWith(QDir::homePath()), qPrintable(folder + QStringLiteral(" / ") + QDir::homePath()));
    tx::BoxStore::initialize(folder);
    const Json value{{"text", tx::toStd(kArabic)}, {"amount", 12.5}, {"count", 12}, {"flags", {true, false}}};
    tx::Box& box = tx::BoxStore::open(QStringLiteral("platform_check"));
    box.clear();
    box.put(QStringLiteral("first"), value);
    box.putFlag(QStringLiteral("second"), true);
    tx::BoxStore::close();
    QVERIFY(!box.isOpen());

    tx::BoxStore::initialize(folder);
    tx::Box& again = tx::BoxStore::open(QStringLiteral("platform_check"));
    QCOMPARE(again.keys(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(tx::dumpJson(again.get(QStringLiteral("first")).value()), tx::dumpJson(value));
    QCOMPARE(again.flag(QStringLiteral("second")), std::optional<bool>(true));
    const QString database = tx::BoxStore::databasePath();
    QCOMPARE(QFileInfo(database).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(QFileInfo(database).size() > 0);
    // The runner looks for it in the user's folder from outside.
    qInfo("box store: %s", qPrintable(QDir::toNativeSeparators(database)));
    tx::BoxStore::close();
  }

  // A right-to-left PDF with a table and a workbook, written where the runner reads them back.
  void documentsWritten() {
    QVERIFY2(tx::docs::FontRegistry::ensureAppFonts().isEmpty(), "the bundle's fonts are missing");
    tx::docs::PagedDocument document;
    document.setTitle(QStringLiteral("تقرير الرسوم"));
    const tx::docs::TextStyle style =
        tx::docs::TextStyle::of(tx::docs::FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf")), 14);
    document.addParagraph(QStringLiteral("تقرير الرسوم الشهرية"), style);
    tx::docs::Table table;
    table.headers = {QStringLiteral("الطالب"), QStringLiteral("المبلغ"), QStringLiteral("code")};
    for (int i = 0; i < 60; ++i)
      table.rows << QStringList{QStringLiteral("طالب %1").arg(i + 1), QString::number(100 + i), QStringLiteral("WIRE-%1").arg(2041 + i)};
    table.headerStyle = style;
    table.bodyStyle = style;
    document.addTable(table);
    const QByteArray pdf = document.toPdf();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY2(document.pageCount() >= 2, "the table should run over a page");
    tx::docs::writeFileAtomically(QDir(output).filePath(QStringLiteral("platform.pdf")), pdf);

    tx::docs::XlsxWorkbook workbook;
    tx::docs::XlsxWorkbook::Sheet& sheet = workbook.sheet(QStringLiteral("الرسوم"));
    sheet.appendTextRow({QStringLiteral("الطالب"), QStringLiteral("المبلغ")});
    for (int i = 0; i < 150; ++i)
      sheet.appendRow({QStringLiteral("طالب %1").arg(i + 1), double(2041 + i) + 0.5});
    sheet.appendRow({kArabic, std::monostate{}});
    const QByteArray xlsx = workbook.encode();
    QVERIFY(xlsx.startsWith("PK"));
    tx::docs::writeFileAtomically(QDir(output).filePath(QStringLiteral("platform.xlsx")), xlsx);
  }

  // Files with people's data leave the temporary folder: what an earlier run left there is swept,
  // and the copy this run wrote for a viewer goes when the program ends (the runner looks).
  void temporaryDocumentsGo() {
    const QString folder = tx::docs::temporaryDocumentsFolder();
    QVERIFY(QDir().mkpath(folder));
    QFile earlier(QDir(folder).filePath(QStringLiteral("earlier-run.pdf")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("%PDF-1.4 an earlier run's copy");
    earlier.close();
    const QString mine = tx::docs::writeTemporaryDocument("%PDF-1.4 this run's copy", kArabic, QStringLiteral("pdf"));
    QVERIFY2(!mine.isEmpty(), qPrintable(folder));
    // In this run's own folder there.
    QCOMPARE(QFileInfo(QFileInfo(mine).absolutePath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    tx::docs::sweepTemporaryDocuments();
    QVERIFY(!earlier.exists());
    QVERIFY(QFile::exists(mine));
    qInfo("temporary documents: %s", qPrintable(QDir::toNativeSeparators(folder)));
  }

  // A later start hands its links to the running client over the system's local channel (a
  // named pipe on Windows): only links of the client's scheme arrive, a name nobody serves fails
  // at once, a live name cannot be taken by a second client, a start that connects and stays
  // silent holds up no other, and the name is free again once its client has gone.
  void linksHandedOver() {
    tx::DeepLinkReceiver receiver;
    QSignalSpy links(&receiver, &tx::DeepLinkReceiver::linkReceived);
    const QString name = QStringLiteral("talvorix-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    QElapsedTimer nobody;
    nobody.start();
    QVERIFY(!await(tx::LinkForwardingServer::forwardToRunning(name, {QStringLiteral("talvorix://x")})));
    QVERIFY2(nobody.elapsed() < 1000, qPrintable(QString::number(nobody.elapsed())));

    auto server = std::make_unique<tx::LinkForwardingServer>(QStringLiteral("talvorix"), receiver);
    QSignalSpy activations(server.get(), &tx::LinkForwardingServer::activationRequested);
    QVERIFY(server->listen(name));
    tx::LinkForwardingServer second(QStringLiteral("talvorix"), receiver);
    QVERIFY(!second.listen(name));

    const QStringList arguments = {QStringLiteral("talvorix://reset-password?code=abc123"),
                                   QStringLiteral("https://elsewhere.example/x"), QStringLiteral("--flag")};
    QVERIFY(await(tx::LinkForwardingServer::forwardToRunning(name, arguments)));
    QTRY_COMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=abc123")));
    QCOMPARE(activations.size(), 1);

    {
#ifdef Q_OS_WIN
      const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + name).toStdWString();
      const HANDLE silent = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      QVERIFY(silent != INVALID_HANDLE_VALUE);
      const auto closeSilent = qScopeGuard([silent] { CloseHandle(silent); });
#endif
      // A start without links still brings the running client up.
      QVERIFY(await(tx::LinkForwardingServer::forwardToRunning(name, {})));
      QTRY_COMPARE(activations.size(), 2);
      QCOMPARE(links.size(), 1);
    }

    server.reset();
    QVERIFY(!await(tx::LinkForwardingServer::forwardToRunning(name, {QStringLiteral("talvorix://late")})));
    tx::LinkForwardingServer later(QStringLiteral("talvorix"), receiver);
    QVERIFY(later.listen(name));
  }

  // A report and a question sheet printed through the print preview the client opens: the preview
  // is a dialog of the client's window, drawn from the documents' own layout, and its printing is
  // what the dialog's Print runs once a printer is chosen, here one that prints to a file (the
  // print dialog's PDF choice; under wine there is no printer). The runner holds each printed
  // file's text against the saved PDF's, page by page.
  void documentsPrinted_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("report") << QStringLiteral("report");
    QTest::addRow("question sheet") << QStringLiteral("sheet");
  }
  void documentsPrinted() {
    QFETCH(QString, kind);
    QVERIFY2(tx::docs::FontRegistry::ensureAppFonts().isEmpty(), "the bundle's fonts are missing");
    const auto document = std::make_shared<const tx::docs::PagedDocument>(
        kind == QLatin1String("report") ? reportDocument() : questionSheetDocument());
    const int pages = document->pageCount();
    QVERIFY2(pages >= 2, "the document should run over a page");
    tx::docs::writeFileAtomically(QDir(output).filePath(kind + QStringLiteral("-saved.pdf")), document->toPdf());
    const QString printed = QDir(output).filePath(kind + QStringLiteral("-printed.pdf"));

    QWidget window;
    window.setObjectName(QStringLiteral("TalvorApp"));
    window.resize(900, 640);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool inside = false;
    int shownPages = -1;
    QTimer::singleShot(0, &window, [&] {
      QPrintPreviewDialog* dialog = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<QPrintPreviewDialog*>(QStringLiteral("printPreviewDialog"))) &&
                                   dialog->isVisible(),
                               30000);
      inside = dialog->parentWidget() == &window;
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      QTRY_VERIFY_WITH_TIMEOUT(preview && preview->pageCount() > 0, 30000);
      shownPages = preview->pageCount();
      dialog->grab().save(QDir(output).filePath(kind + QStringLiteral("-preview.png")));
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(printed);
      preview->print();
      dialog->reject();
    });
    tx::docs::DialogDocumentOutput dialogs;
    await(dialogs.printPreview(document, kind == QLatin1String("report") ? QStringLiteral("تقرير الرسوم")
                                                                          : QStringLiteral("بنك أسئلة المقرر.pdf")));
    QVERIFY2(inside, "the preview is not a dialog of the client's window");
    QCOMPARE(shownPages, pages);
    QVERIFY2(QFileInfo(printed).size() > 0, qPrintable(printed));
  }

 private:
  // Shaped as the client's course report: a title, a right-to-left table over pages, a footer.
  static tx::docs::PagedDocument reportDocument() {
    const tx::docs::LoadedFont font = tx::docs::FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"));
    const tx::docs::TextStyle style = tx::docs::TextStyle::of(font, 10);
    tx::docs::PagedDocument document;
    document.setTitle(QStringLiteral("تقرير الرسوم"));
    document.setFooter(
        [style](int page, int count) {
          return tx::docs::text(QStringLiteral("صفحة %1 من %2").arg(page).arg(count), style);
        },
        8);
    document.add(tx::docs::text(QStringLiteral("تقرير المقرر: الجبر للصف التاسع"), tx::docs::TextStyle::of(font, 16)));
    document.addParagraph(QStringLiteral("تاريخ إنشاء التقرير: 2026/12/17"), style);
    tx::docs::Table table;
    table.headers = {QStringLiteral("الطالب"), QStringLiteral("البريد"), QStringLiteral("الرسوم")};
    for (int i = 1; i <= 70; ++i)
      table.rows << QStringList{QStringLiteral("طالب رقم %1").arg(i), QStringLiteral("s%1@talvorix.demo").arg(i),
                                QString::number(120 + i * 2.5, 'f', 1)};
    table.headerStyle = style;
    table.bodyStyle = style;
    table.headerFill = QColor(0xFFE8F5E9);
    document.addTable(table);
    return document;
  }

  // Shaped as the client's question sheet: cards with a question, a formula and lettered options.
  static tx::docs::PagedDocument questionSheetDocument() {
    const tx::docs::LoadedFont font = tx::docs::FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
    const tx::docs::TextStyle style = tx::docs::TextStyle::of(font, 12);
    tx::docs::PagedDocument document(
        tx::docs::PageSetup::a4(QPageLayout::Portrait, QMarginsF(38, 34, 38, 38)));
    document.setTitle(QStringLiteral("بنك أسئلة المقرر"));
    document.setFooter(
        [style](int page, int count) {
          return tx::docs::text(QStringLiteral("Talvorix  •  %1 / %2").arg(page).arg(count), style);
        },
        12);
    tx::docs::BoxStyle card;
    card.borderColor = QColor(0xFFBDBDBD);
    card.borderWidth = 0.8;
    card.radius = 6;
    card.padding = QMarginsF(10, 8, 10, 8);
    for (int i = 1; i <= 14; ++i)
      document.add(tx::docs::column(
          {tx::docs::box(tx::docs::column({tx::docs::text(QStringLiteral("السؤال %1: احسب قيمة المقدار عند س = %1").arg(i), style),
                                           tx::docs::formula(QStringLiteral("\\frac{%1}{2} + x^2").arg(i), 12),
                                           tx::docs::text(QStringLiteral("أ. %1    ب. %2    ج. %3").arg(i).arg(i * 2).arg(i * 3), style)},
                                          4),
                         card),
           tx::docs::gap(10)}));
    return document;
  }
};

QTEST_MAIN(TstPlatformOverWire)
#include "tst_platform_over_wire.moc"
