// Pictures for documents: http and https only, a status outside 2xx or bytes that are no
// picture give nothing, the time limit ends a silent or trickling server, and a body larger than
// the picture limit (announced, or found while reading) is given up without being held.

#include "platform/docs/image_download.h"
#include "platform/net/loopback_http_server.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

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
  g += QByteArray::fromHex(
      "18001000"
      "800000"
      "132B4F"
      "FFFFFF");  // screen 24x16, 2-colour table
  g += QByteArray::fromHex(
      "2C"
      "00000000"
      "18001000"
      "00");  // image descriptor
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

// A server that answers every request with the same head and then a body: `declared` bytes
// after a Content-Length, chunks without end, or given bytes as chunks without a length. The body is written only as
// fast as the peer reads it (at most `ahead` bytes wait in the socket), or one small chunk per timer tick when
// trickling; it counts what it wrote.
class HostileServer : public QObject {
 public:
  enum Body { Declared, Endless, Trickle, Given };
  explicit HostileServer(Body body, qint64 declared = 0, QByteArray given = {})
      : body_(body), declared_(declared), given_(std::move(given)) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
    server_.listen(QHostAddress::LocalHost);
  }
  QString link() const { return QStringLiteral("http://127.0.0.1:%1/picture.png").arg(server_.serverPort()); }
  qint64 written = 0;
  bool peerClosed = false;

 private:
  void serve(QTcpSocket* socket) {
    socket->setParent(this);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      request_ += socket->readAll();
      if (started_ || !request_.contains("\r\n\r\n")) return;
      started_ = true;
      QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
      head += body_ == Declared ? "Content-Length: " + QByteArray::number(declared_) + "\r\n"
                                : "Transfer-Encoding: chunked\r\n";
      socket->write(head + "\r\n");
      if (body_ == Given) {
        socket->write(QByteArray::number(given_.size(), 16) + "\r\n" + given_ + "\r\n0\r\n\r\n");
      } else if (body_ == Trickle) {
        auto* tick = new QTimer(socket);
        QObject::connect(tick, &QTimer::timeout, socket, [this, socket] { writeChunk(socket, 16); });
        tick->start(5);
      } else {
        more(socket);
      }
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
      if (body_ == Declared || body_ == Endless) more(socket);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { peerClosed = true; });
  }
  void more(QTcpSocket* socket) {
    constexpr qint64 ahead = 1024 * 1024;
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < ahead) {
      if (body_ == Declared && written >= declared_) return;
      writeChunk(socket, 64 * 1024);
    }
  }
  void writeChunk(QTcpSocket* socket, qint64 size) {
    QByteArray bytes(size, '\0');
    if (written == 0) bytes.replace(0, 8, "\x89PNG\r\n\x1a\n");
    written += size;
    socket->write(body_ == Declared ? bytes : QByteArray::number(size, 16) + "\r\n" + bytes + "\r\n");
  }

  QTcpServer server_;
  Body body_;
  qint64 declared_;
  QByteArray given_;
  QByteArray request_;
  bool started_ = false;
};

// The process's resident memory and its peak since the peak was last reset, in bytes (Linux).
struct Memory {
  qint64 resident = 0, peak = 0;
};
Memory memoryNow() {
  QFile status(QStringLiteral("/proc/self/status"));
  Memory m;
  if (!status.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    if (parts[0] == "VmRSS:") m.resident = parts[1].toLongLong() * 1024;
    if (parts[0] == "VmHWM:") m.peak = parts[1].toLongLong() * 1024;
  }
  return m;
}
bool resetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace

class TstDocsImages : public QObject {
  Q_OBJECT

  QHash<QString, QPair<int, QByteArray>> replies_;
  int requests_ = 0;
  std::unique_ptr<tx::LoopbackHttpServer> server_;

  QString link(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_->port()).arg(path);
  }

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

  // A picture of exactly the limit is taken; one byte over it is not, whether the server
  // announced its length or not.
  void theSizeLimitHoldsToTheByte_data() {
    QTest::addColumn<bool>("announced");
    QTest::addColumn<qint64>("over");
    QTest::addColumn<bool>("picture");
    QTest::addRow("announced, at the limit") << true << qint64(0) << true;
    QTest::addRow("announced, one byte over") << true << qint64(1) << false;
    QTest::addRow("found while reading, at the limit") << false << qint64(0) << true;
    QTest::addRow("found while reading, one byte over") << false << qint64(1) << false;
  }
  void theSizeLimitHoldsToTheByte() {
    QFETCH(bool, announced);
    QFETCH(qint64, over);
    QFETCH(bool, picture);
    const QByteArray png = encoded("PNG");
    HostileServer chunks(HostileServer::Given, 0, png);
    const QString target = announced ? link(QStringLiteral("/a.png")) : chunks.link();
    const auto image = testing::await(downloadImage(target, tx::milliseconds(12000), png.size() - over));
    QCOMPARE(image.has_value(), picture);
    if (picture) QCOMPARE(image->size(), QSize(24, 16));
  }

  // A body announced as 2 GiB is refused on its head; an endless one once the limit is read. The
  // memory taken stays under the limit and the event loop keeps turning meanwhile.
  void hugeAndEndlessBodiesAreGivenUpAtTheLimit_data() {
    QTest::addColumn<bool>("endless");
    QTest::addRow("2 GiB announced") << false;
    QTest::addRow("endless") << true;
  }
  void hugeAndEndlessBodiesAreGivenUpAtTheLimit() {
    QFETCH(bool, endless);
    HostileServer server(endless ? HostileServer::Endless : HostileServer::Declared, qint64(2) << 30);
    // The body is read a piece at a time between turns of the event loop, not in one go that
    // stands it still: a timer that fires at every turn runs again and again meanwhile. (Turns are
    // counted, not milliseconds: a busy machine stretches any time.)
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(0);
    const Memory before = memoryNow();
    const bool peakReset = resetPeakMemory();
    const auto image = testing::await(downloadImage(server.link()));
    tick.stop();
    QVERIFY(!image);
    QVERIFY2(turns >= 4, qPrintable(QStringLiteral("the event loop turned %1 times").arg(turns)));
    if (endless) QVERIFY2(server.written > kMaxPictureBytes, "the endless body was read up to the limit");
    // Reading stopped at the limit: the server got no further than that and what the system's
    // socket buffers took on its way.
    QVERIFY2(server.written < kMaxPictureBytes + 16 * 1024 * 1024, qPrintable(QString::number(server.written)));
    if (peakReset) {
      const qint64 grown = memoryNow().peak - before.resident;
      QVERIFY2(grown < kMaxPictureBytes + 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));
    }
    QTRY_VERIFY(server.peerClosed);
  }

  // A body that keeps coming slowly ends at the time limit, however long it would go on.
  void aTricklingBodyEndsAtTheTimeLimit() {
    HostileServer server(HostileServer::Trickle);
    QElapsedTimer took;
    took.start();
    QVERIFY(!testing::await(downloadImage(server.link(), tx::milliseconds(300))));
    // Not before the limit (a busy machine only makes it later); the body itself never ends.
    QVERIFY2(took.elapsed() >= 250, qPrintable(QString::number(took.elapsed())));
    QVERIFY(server.written > 0);
    QTRY_VERIFY(server.peerClosed);
  }

  void aSilentServerEndsAtTheTimeLimit() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    tx::setTimeScale(0.001);  // 12 s become 12 ms
    const auto image =
        testing::await(downloadImage(QStringLiteral("http://127.0.0.1:%1/a.png").arg(silent.serverPort())));
    tx::setTimeScale(1);
    QVERIFY(!image);
    QVERIFY(
        !testing::await(downloadImage(QStringLiteral("http://127.0.0.1:%1/a.png").arg(testing::deadLoopbackPort()))));
  }
};

QTEST_MAIN(TstDocsImages)
#include "tst_docs_images.moc"
