#include "app/core/widgets/file_viewer.h"
#include "localbackend/storage_service.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/page_host.h"
#include "tests/support/recording_output.h"
#include "tests/support/sample_files.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_finders.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

// The kit's file viewer: a stored file behind a signed link is shown in the client (pictures,
// PDFs), offered for saving (any other kind) or said to have failed, and no log line carries the
// link's token.
namespace {

using namespace testing;

const QString kBucket = QStringLiteral("files");

// Every message logged while it lives, the client's own debug lines included.
struct LogCapture {
  static inline QStringList lines;
  QtMessageHandler previous;
  LogCapture() {
    lines.clear();
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
      lines << QString::fromLatin1(context.category ? context.category : "default") + QLatin1Char(' ') + message;
    });
    QLoggingCategory::setFilterRules(QStringLiteral("talvorix.*=true"));
  }
  ~LogCapture() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
};

QCoro::Task<> openInto(std::optional<FileViewer::Outcome>* outcome, QWidget* page, tx::docs::DocumentOutput* output,
                       QString link, QString name) {
  *outcome = co_await FileViewer::open(page, *output, link, name);
}

}  // namespace

class TstFileViewer : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { tx::setTimeScale(0.05); }

  // Each kind of file: what the reader gets, what was handed to the preview or the save dialog,
  // and a log without the link's token (nor the link whole).
  void eachKindOfFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("answer");  // the dialog the reader meets and the button pressed
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("previews");
    QTest::addColumn<int>("saves");
    QTest::addRow("picture") << "board.png" << pngBytes() << "pictureViewer/closeButton"
                             << int(FileViewer::Outcome::Shown) << 0 << 0;
    QTest::addRow("picture saved from the viewer") << "board" << pngBytes() << "pictureViewer/viewerSaveButton"
                                                   << int(FileViewer::Outcome::Shown) << 0 << 1;
    QTest::addRow("PDF") << "sheet.pdf" << pdfBytes() << "" << int(FileViewer::Outcome::Shown) << 1 << 0;
    QTest::addRow("PDF the preview cannot draw") << "broken.pdf" << QByteArray("%PDF-1.4 not really")
                                                 << "saveFileDialog/confirmButton" << int(FileViewer::Outcome::Saved)
                                                 << 0 << 1;
    QTest::addRow("other kind saved") << "notes.docx" << QByteArray("PK\x03\x04 a document")
                                      << "saveFileDialog/confirmButton" << int(FileViewer::Outcome::Saved) << 0 << 1;
    QTest::addRow("other kind declined") << "notes.docx" << QByteArray("PK\x03\x04 a document")
                                         << "saveFileDialog/cancelButton" << int(FileViewer::Outcome::Declined) << 0
                                         << 0;
    QTest::addRow("missing file") << "gone.png" << QByteArray() << "" << int(FileViewer::Outcome::Failed) << 0 << 0;
  }
  void eachKindOfFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, answer);
    QFETCH(int, outcome);
    QFETCH(int, previews);
    QFETCH(int, saves);
    PageHost host;
    host.backend.storage().createBucket(kBucket, false);
    const QString path = QStringLiteral("c1/") + name;
    if (!bytes.isEmpty()) host.backend.storage().putObject(kBucket, path, bytes);
    const QString link = host.backend.storage().signedUrl(kBucket, path, 600);
    const QString token = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token"));
    QVERIFY(token.size() > 8);
    auto* page = new QWidget;
    host.show(page);
    RecordingOutput output;
    std::optional<FileViewer::Outcome> result;
    {
      LogCapture log;
      tx::detach(openInto(&result, page, &output, link, name), "file viewer test");
      if (!answer.isEmpty()) {
        const QStringList parts = answer.split(u'/');
        QDialog* dialog = waitForDialog(parts[0]);
        QVERIFY(dialog);
        if (parts[0] == QLatin1String("pictureViewer")) {
          auto* picture = dialog->findChild<QLabel*>(QStringLiteral("viewerPicture"));
          QVERIFY(picture && !picture->pixmap().isNull());
          QCOMPARE(picture->pixmap().size(), QSize(64, 40));
        }
        auto* button = dialog->findChild<QPushButton*>(parts[1]);
        QVERIFY(button);
        button->click();
        if (parts[1] == QLatin1String("viewerSaveButton")) {
          QTRY_COMPARE(output.saves, 1);
          dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
        }
      }
      QTRY_VERIFY(result.has_value());
      for (const QString& line : std::as_const(LogCapture::lines)) {
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(link), qPrintable(line));
      }
    }
    QCOMPARE(int(*result), outcome);
    QCOMPARE(output.previews.size(), previews);
    if (previews) QCOMPARE(output.previews[0], bytes);
    QCOMPARE(output.saves, saves);
    if (saves) {
      QCOMPARE(output.saved, bytes);
      // The name the file had, with the extension its bytes show when it had none.
      QCOMPARE(output.request.suggestedName, name.contains(u'.') ? name : name + QStringLiteral(".png"));
    }
    QVERIFY(host.launcher->launched.isEmpty());
  }

  // The desktop's launcher writes the whole address when it finds no program for a link ("Unable
  // to detect a launcher for '...'"): while it opens one, the link's query, fragment and user part
  // are taken out of every line logged, and only then.
  void launchingKeepsTheLinksSecretsOutOfTheLog() {
    const QUrl link(
        QStringLiteral("https://me:pw@files.example/storage/v1/object/sign/b/%D9%85.pdf?token=eyJsecret.part%2B#frag"));
    LogCapture log;
    {
      const tx::ScopedLogRedaction quiet(tx::ScopedLogRedaction::secretsOf(link));
      qWarning("Unable to detect a launcher for '%s'", qPrintable(link.toString()));
      qWarning("%s", link.toEncoded().constData());
    }
    const QStringList during = LogCapture::lines;
    qWarning("after: %s", "eyJsecret.part");
    QCOMPARE(during.filter(QStringLiteral("files.example/storage/v1/object/sign/b/")).size(), 2);
    for (const QString& line : during) {
      QVERIFY2(!line.contains(QStringLiteral("eyJsecret")), qPrintable(line));
      QVERIFY2(!line.contains(QStringLiteral("frag")), qPrintable(line));
      QVERIFY2(!line.contains(QStringLiteral("pw@")), qPrintable(line));
    }
    QVERIFY(LogCapture::lines.last().contains(QStringLiteral("eyJsecret.part")));
  }
};

QTEST_MAIN(TstFileViewer)
#include "tst_file_viewer.moc"
