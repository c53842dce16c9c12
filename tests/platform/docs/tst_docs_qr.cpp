// QR codes decoded back by a real reader (zbar), at the sizes the attendance dialog uses.

#include "docs_test_util.h"
#include "platform/docs/qr_code.h"

#include <QApplication>
#include <QTest>

using namespace tx::docs;

// Draws tokens as QR codes, saves the picture as a PNG and has zbarimg read it back, so what is
// compared has gone through pixels and a file. The widget takes the same road by way of a grab of
// what it paints. The remaining slots check the white margin pixel by pixel and the inputs for
// which encode gives no code.
class TstDocsQr : public QObject {
  Q_OBJECT

 private slots:
  void decodesBackToTheToken_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("side");
    QTest::addRow("short token, smallest side") << QByteArray("a1b2c3") << 150;
    QTest::addRow("uuid-like token") << QByteArray("4f9d2c1e-7b3a-4e8f-9a6d-0c5b1e2f3a4d") << 260;
    QTest::addRow("long opaque token") << QByteArray("eyJzZXNzaW9uIjoiNDJmIiwiZXhwIjoxNzAwMDAwMDAwfQ.") +
                                              QByteArray(120, 'x')
                                       << 260;
  }
  void decodesBackToTheToken() {
    QFETCH(QByteArray, token);
    QFETCH(int, side);
    const auto code = QrCode::encode(token);
    QVERIFY(code);
    const QImage image = code->toImage(side);
    QCOMPARE(image.size(), QSize(side, side));
    // The name holds only the side, so the two 260-pixel rows write the same file; each row
    // decodes its picture before the next one replaces it.
    const QString path =
        docs_test::outputPath(QStringLiteral("test-output/docs"), QStringLiteral("qr_%1.png").arg(side));
    QVERIFY(image.save(path));
    const auto r = docs_test::run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    QCOMPARE(r.out.trimmed().toUtf8(), token);
  }

  void whiteQuietZoneAroundTheModules() {
    const auto code = QrCode::encode("token");
    QVERIFY(code);
    const int total = code->size() + 2 * QrCode::kQuietZone;
    // A side of exactly four pixels a module puts the module edges on whole pixels, so the margin
    // can be checked up to its last pixel.
    const QImage image = code->toImage(total * 4);
    const int zone = QrCode::kQuietZone * 4;
    for (int i = 0; i < image.width(); ++i) {
      for (int k = 0; k < zone; ++k) {
        QCOMPARE(image.pixelColor(i, k), QColor(Qt::white));
        QCOMPARE(image.pixelColor(k, i), QColor(Qt::white));
      }
    }
    // The finder pattern's corner module is dark.
    QCOMPARE(image.pixelColor(zone + 1, zone + 1), QColor(Qt::black));
  }

  void viewHasItsSideAndDecodes() {
    QrView view;
    view.setData("session-token-17");
    view.setSide(200);
    QCOMPARE(view.size(), QSize(200, 200));
    QVERIFY(view.hasCode());
    const QString path = docs_test::outputPath(QStringLiteral("test-output/docs"), QStringLiteral("qr_view.png"));
    // A grab paints the widget without showing it, so no window is needed here.
    QVERIFY(view.grab().save(path));
    QCOMPARE(
        docs_test::run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path}).out.trimmed(),
        QStringLiteral("session-token-17"));
  }

  void nothingToEncode() {
    QVERIFY(!QrCode::encode(QByteArray()));
    QVERIFY(!QrCode::encode(QByteArray(8000, 'x')));  // beyond the largest version
  }
};

QTEST_MAIN(TstDocsQr)
#include "tst_docs_qr.moc"
