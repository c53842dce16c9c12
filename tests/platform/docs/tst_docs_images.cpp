// Pictures for documents: http and https only, a status outside 2xx or bytes that are no
// picture give nothing, and the time limit ends a silent server.

#include "platform/docs/image_download.h"
#include "platform/net/loopback_http_server.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTcpServer>
#include <QTest>

using namespace tx::docs;

namespace {
QByteArray encoded(const char* format) {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(0x13, 0x2B, 0x4F));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}
QByteArray gif24x16() {
  QByteArray g("GIF89a");
  g += QByteArray::fromHex("18001000" "800000" "132B4F" "FFFFFF");  // screen 24x16, 2-colour table
  g += QByteArray::fromHex("2C" "00000000" "18001000" "00");        // image descriptor
  // LZW data: clear, then 384 zero indices as codes, end. Built with a tiny encoder below.
  QByteArray codes;
  {
    // Emit with code size 3 bits, resetting before the table grows past 3 bits.
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
      acc |= quint32(code) << bits;
      bits += 3;
      while (bits >= 8) {
        codes += char(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    };
    for (int i = 0; i < 384; ++i) {
      if (i % 2 == 0) put(4);  // clear code keeps the table from growing
      put(0);
    }
    put(5);  // end of information
    if (bits > 0) codes += char(acc & 0xFF);
  }
  g += char(2);  // minimum code size
  for (int i = 0; i < codes.size(); i += 255) {
    const QByteArray block = codes.mid(i, 255);
    g += char(block.size());
    g += block;
  }
  g += char(0);
  g += char(0x3B);
  return g;
}

}  // namespace

class TstDocsImages : public QObject {
  Q_OBJECT

  QHash<QString, QPair<int, QByteArray>> replies_;
  int requests_ = 0;
  std::unique_ptr<tx::LoopbackHttpServer> server_;

  QString link(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_->port()).arg(path); }

 private slots:
  void initTestCase() {
    server_ = std::make_unique<tx::LoopbackHttpServer>([this](const tx::LoopbackRequest& request) {
      ++requests_;
      tx::LoopbackResponse r;
      const auto reply = replies_.value(request.path, {404, QByteArray("missing")});
      r.status = reply.first;
      r.body = reply.second;
      r.length = r.body.size();
      return r;
    });
    server_->listen();
    replies_[QStringLiteral("/a.png")] = {200, encoded("PNG")};
    replies_[QStringLiteral("/a.jpg")] = {200, encoded("JPEG")};
    // Qt writes no GIF: a 24 x 16 one made by hand (one colour, LZW code size 2, all index 0).
    replies_[QStringLiteral("/a.gif")] = {200, gif24x16()};
    replies_[QStringLiteral("/a.webp")] = {200, encoded("WEBP")};
    replies_[QStringLiteral("/a.bmp")] = {200, encoded("BMP")};
    replies_[QStringLiteral("/text")] = {200, QByteArray("not a picture")};
    replies_[QStringLiteral("/gone.png")] = {500, encoded("PNG")};
  }

  void picturesOfTheKnownKinds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("picture");
    QTest::addRow("png") << "/a.png" << true;
    QTest::addRow("jpeg") << "/a.jpg" << true;
    QTest::addRow("gif") << "/a.gif" << true;
    QTest::addRow("webp") << "/a.webp" << true;
    QTest::addRow("other picture kind") << "/a.bmp" << false;
    QTest::addRow("not a picture") << "/text" << false;
    QTest::addRow("server error") << "/gone.png" << false;
    QTest::addRow("not found") << "/nothing.png" << false;
  }
  void picturesOfTheKnownKinds() {
    QFETCH(QString, path);
    QFETCH(bool, picture);
    QVERIFY2(QImageWriter::supportedImageFormats().contains("webp"), "the WebP image plug-in is missing");
    const std::optional<QImage> image = testing::await(downloadImage(link(path)));
    QCOMPARE(image.has_value(), picture);
    if (picture) QCOMPARE(image->size(), QSize(24, 16));
  }

  void linksThatAreNoWebAddressAreRefusedWithoutARequest_data() {
    QTest::addColumn<QString>("link");
    QTest::addRow("file") << "file:///etc/hostname";
    QTest::addRow("qrc") << "qrc:/icons/logo.png";
    QTest::addRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::addRow("ftp") << "ftp://127.0.0.1/a.png";
    QTest::addRow("no scheme") << "/a.png";
    QTest::addRow("blank") << "   ";
  }
  void linksThatAreNoWebAddressAreRefusedWithoutARequest() {
    QFETCH(QString, link);
    const int before = requests_;
    QVERIFY(!testing::await(downloadImage(link)));
    QCOMPARE(requests_, before);
  }

  void aSilentServerEndsAtTheTimeLimit() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    tx::setTimeScale(0.001);  // 12 s become 12 ms
    const auto image = testing::await(downloadImage(QStringLiteral("http://127.0.0.1:%1/a.png").arg(silent.serverPort())));
    tx::setTimeScale(1);
    QVERIFY(!image);
    QVERIFY(!testing::await(downloadImage(QStringLiteral("http://127.0.0.1:%1/a.png").arg(testing::deadLoopbackPort()))));
  }
};

QTEST_MAIN(TstDocsImages)
#include "tst_docs_images.moc"
