// The font registry: every bundled font by the name documents use, a clear failure naming the
// assets folder for a missing one, and downloadable fonts that fall back to the bundled copy.

#include "docs_test_util.h"
#include "platform/docs/font_registry.h"
#include "platform/net/loopback_http_server.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QFontDatabase>
#include <QTcpServer>
#include <QTest>

using namespace tx::docs;

// The cases run in one process and share the registry's loaded fonts, and the time scale is
// process-wide too, so the case that shrinks it puts it back to 1.
class TstDocsFonts : public QObject {
  Q_OBJECT

 private slots:
  void everyBundledFontLoads() {
    // Comes before the families() query, because a bundled font shows up in the database only once
    // it is registered.
    QCOMPARE(FontRegistry::ensureAppFonts(), QStringList());
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Amiri", "Noto Naskh Arabic", "Noto Sans Arabic", "Noto Sans", "Cairo", "STIXGeneral"})
      QVERIFY2(families.contains(QString::fromLatin1(family)), family);
    QVERIFY(FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Bold.ttf")).bold);
    QVERIFY(!FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf")).bold);
    // The bold file answers to the plain family name; its weight is told by the bold flag alone.
    QCOMPARE(FontRegistry::load(QStringLiteral("assets/fonts/Cairo-Bold.ttf")).family, QStringLiteral("Cairo"));
  }

  void missingFontNamesTheAssetsFolder() {
    try {
      FontRegistry::load(QStringLiteral("assets/fonts/Missing-Regular.ttf"));
      QFAIL("a missing font loaded");
    } catch (const tx::Failure& e) {
      // Two texts are checked: the exception's own names the folder, while the described one must
      // hold the full key of the missing file.
      QVERIFY2(e.text().contains(QStringLiteral("assets/fonts/")), qPrintable(e.text()));
      QVERIFY(tx::describe(e).text.contains(QStringLiteral("assets/fonts/Missing-Regular.ttf")));
    }
    // Keys never leave the assets folder.
    QVERIFY(!FontRegistry::tryLoad(QStringLiteral("assets/../../etc/passwd")));
    // An absolute path is refused even on a machine where that font file exists.
    QVERIFY(!FontRegistry::tryLoad(QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf")));
    QVERIFY(FontRegistry::firstAvailable(
        {QStringLiteral("assets/fonts/Missing.ttf"), QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf")}));
  }

  // The server hands out the Bold file while the fallback is the Regular one, so a bold result can
  // only have come from the download.
  void downloadedFontIsUsedWhenItArrives() {
    QFile file(FontRegistry::assetPath(QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int requests = 0;
    tx::LoopbackHttpServer server([&](const tx::LoopbackRequest&) {
      ++requests;
      tx::LoopbackResponse r;
      r.body = bytes;
      r.length = bytes.size();
      return r;
    });
    // The port is read for the link only after listening has begun.
    server.listen();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/NotoSansArabic-Bold.ttf").arg(server.port()));
    const LoadedFont f =
        testing::await(FontRegistry::fetch(url, QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf")));
    // A downloaded font is keyed by its link, a fallback by its asset path, so the key tells which
    // of the two was used.
    QCOMPARE(f.key, url.toString());
    QCOMPARE(f.family, QStringLiteral("Noto Sans Arabic"));
    QVERIFY(f.bold);
    // Once fetched, kept for the process.
    testing::await(FontRegistry::fetch(url, QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf")));
    // Two fetches, one request: the second was answered without asking the server again.
    QCOMPARE(requests, 1);
  }

  void offlineExportFallsBackToTheBundledCopy() {
    const QString fallback = QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf");
    // Nothing listening, a server that never answers (within the scaled limit), not a font, and a
    // link that is no web address.
    QTcpServer silent;
    // The system completes connections to a listening socket by itself, so the client connects and
    // then waits for a reply that never comes; only the time limit ends this fetch.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The reply is complete and its length true, so the transfer itself works and it is the
    // content that cannot be used as a font.
    tx::LoopbackHttpServer garbage([](const tx::LoopbackRequest&) {
      tx::LoopbackResponse r;
      r.body = "<html>not a font</html>";
      r.length = r.body.size();
      return r;
    });
    garbage.listen();
    // Shrinks the 2000 ms limit given below to 20 ms, so the silent server costs the test little
    // time.
    tx::setTimeScale(0.01);
    for (const QString& link : {QStringLiteral("http://127.0.0.1:%1/f.ttf").arg(testing::deadLoopbackPort()),
                                QStringLiteral("http://127.0.0.1:%1/f.ttf").arg(silent.serverPort()),
                                QStringLiteral("http://127.0.0.1:%1/f.ttf").arg(garbage.port()),
                                QStringLiteral("file:///usr/share/fonts/truetype/noto/NotoSans-Regular.ttf")}) {
      const LoadedFont f = testing::await(FontRegistry::fetch(QUrl(link), fallback, std::chrono::milliseconds(2000)));
      // The key is the telling check: the family alone would not show which file was loaded, as
      // the Bold and Regular files share it.
      QCOMPARE(f.key, fallback);
      QCOMPARE(f.family, QStringLiteral("Noto Sans Arabic"));
    }
    tx::setTimeScale(1);
    // Without the bundled copy either, the failure names the assets folder.
    const auto failure = testing::failureOf(
        FontRegistry::fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/f.ttf").arg(testing::deadLoopbackPort())),
                            QStringLiteral("assets/fonts/Gone.ttf")));
    // Both sources are gone here, the link and the asset, so the fetch has to fail instead of
    // giving a font.
    QVERIFY(failure.text.contains(QStringLiteral("assets/fonts/")));
  }
};

// Font database calls need a QGuiApplication, which the guiless main would not create.
QTEST_MAIN(TstDocsFonts)
#include "tst_docs_fonts.moc"
