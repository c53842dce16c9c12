/*
 * Tests the serving of one in-memory video segment over loopback HTTP at three levels. The range
 * and guard tables call the request handler directly with hand-built requests, so each rule is
 * checked without a socket. The wire tests put small handlers behind a real server and compare
 * what comes back on a TCP socket. The controller tests join both: creating a controller starts a
 * server and gives the player its URL, and releasing it ends that server. The server count is
 * shared by the whole process, so a test that creates controllers must release them before it
 * ends.
 */
#include "app/features/video/data/kyr_segment_server.h"
#include "tests/app/features/video/fake_video_player.h"
#include "tests/app/features/video/kyr_test_support.h"

#include <QTcpSocket>
#include <QTest>

using kyrtest::FakeVideoPlayerFactory;

namespace {

const QString kToken = QStringLiteral("AbCdEfGhIjKlMnOp");

// The alphabet repeats every 26 bytes, so a slice taken at a slightly wrong offset does not
// compare equal. Byte 500, for example, is 'g', since 500 % 26 is 6.
QByteArray segmentOf(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char('a' + i % 26);
  return b;
}

// Builds what the handler would get from the server, with path and query split at the first
// question mark. The default peer is a loopback address, so only the guard rows have to name
// another one.
tx::LoopbackRequest requestFor(const QByteArray& method, const QString& target, const QByteArray& range = QByteArray(),
                               const QString& peer = QStringLiteral("127.0.0.1")) {
  tx::LoopbackRequest r;
  r.method = method;
  const int q = target.indexOf('?');
  r.path = q < 0 ? target : target.left(q);
  if (q >= 0) r.query = QUrlQuery(target.mid(q + 1));
  // Null and empty differ here: a null range leaves the header out, while an empty one sends a
  // Range header without a value, which the handler must refuse.
  if (!range.isNull()) r.headers.append({"Range", range});
  r.peer = peer;
  return r;
}

// The raw reply to one request over a real socket (empty when the connection is refused).
QByteArray exchange(quint16 port, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  QByteArray out;
  bool done = false;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { out += socket.readAll(); });
  // The end of a reply is recognised by the server closing the connection, not by counting
  // content-length. Surplus bytes after the announced length would therefore show up in the
  // result.
  QObject::connect(&socket, &QTcpSocket::disconnected, [&] { done = true; });
  // A refused connection never reaches disconnected, so the error has to end the wait too. Nothing
  // has been read by then, which gives the empty result.
  QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { done = true; });
  QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
  // This text is neither empty nor an HTTP status line, so a hang cannot pass for a refused
  // connection or a dropped request.
  if (!QTest::qWaitFor([&] { return done; }, 10000)) return "timeout";
  return out + socket.readAll();
}

}  // namespace

// Qt Test runs a slot ending in _data first and then its partner once for each row, so the column
// names and types must match the QFETCH lines.
class TstKyrSegmentServer : public QObject {
  Q_OBJECT
 private slots:
  // Runs before the other tests, so the controllers they create get fake players and no media is
  // decoded. The last test casts the installed factory back to this type.
  void initTestCase() { tx::VideoPlayerFactory::install(std::make_shared<FakeVideoPlayerFactory>()); }

  void tokenAndUrl() {
    const QString a = makeKyrAccessToken(), b = makeKyrAccessToken();
    // These characters need no escaping in a query, so the token appears in the URL exactly as it
    // was made.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{16}$")).match(a).hasMatch());
    QVERIFY(a != b);
    QCOMPARE(kyrSegmentUrl(4567, a).toString(), QStringLiteral("http://127.0.0.1:4567/kyr-segment.mp4?t=") + a);
  }

  // The rows assume a segment of 1000 bytes, so 999 is the last valid position. contentLength is
  // the header's value and bodyLength what is really sent; the two part ways for HEAD.
  void ranges_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("range");  // null: no header
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("bodyLength");
    QTest::addRow("no range") << QByteArray("GET") << QByteArray() << 200 << QByteArray() << QByteArray("1000") << 0ll
                              << 1000ll;
    QTest::addRow("head") << QByteArray("HEAD") << QByteArray() << 200 << QByteArray() << QByteArray("1000") << 0ll
                          << 0ll;
    QTest::addRow("open end") << QByteArray("GET") << QByteArray("bytes=0-") << 206 << QByteArray("bytes 0-999/1000")
                              << QByteArray("1000") << 0ll << 1000ll;
    // Both ends of a range count: 19 - 10 + 1 gives 10 bytes. HEAD announces them but sends none.
    QTest::addRow("head range") << QByteArray("HEAD") << QByteArray("bytes=10-19") << 206
                                << QByteArray("bytes 10-19/1000") << QByteArray("10") << 10ll << 0ll;
    QTest::addRow("suffix 500") << QByteArray("GET") << QByteArray("bytes=-500") << 206
                                << QByteArray("bytes 500-999/1000") << QByteArray("500") << 500ll << 500ll;
    // A suffix longer than the segment is cut to the whole of it, yet the answer stays 206 because
    // a range was asked for.
    QTest::addRow("suffix 5000") << QByteArray("GET") << QByteArray("bytes=-5000") << 206
                                 << QByteArray("bytes 0-999/1000") << QByteArray("1000") << 0ll << 1000ll;
    // An end past the segment is pulled back to 999, which leaves 999 - 900 + 1 = 100 bytes.
    QTest::addRow("end past length") << QByteArray("GET") << QByteArray("bytes=900-5000") << 206
                                     << QByteArray("bytes 900-999/1000") << QByteArray("100") << 900ll << 100ll;
    QTest::addRow("single byte") << QByteArray("GET") << QByteArray("bytes=999-999") << 206
                                 << QByteArray("bytes 999-999/1000") << QByteArray("1") << 999ll << 1ll;
    QTest::addRow("spaces around") << QByteArray("GET") << QByteArray("  bytes=5-9 ") << 206
                                   << QByteArray("bytes 5-9/1000") << QByteArray("5") << 5ll << 5ll;
    // A refused range names no positions, only the full size, from which a client can work out a
    // valid request.
    const QByteArray all = "bytes */1000";
    const auto refused = [&](const char* name, const char* range) {
      QTest::addRow("%s", name) << QByteArray("GET") << QByteArray(range) << 416 << all << QByteArray("0") << 0ll
                                << 0ll;
    };
    // A suffix of zero bytes selects nothing, so it is refused rather than answered with an empty
    // 206.
    refused("suffix 0", "bytes=-0");
    refused("start at length", "bytes=1000-");
    refused("end before start", "bytes=10-5");
    refused("both empty", "bytes=-");
    // Several ranges would need a multipart answer; they are refused as a whole, although each one
    // alone would be valid.
    refused("two ranges", "bytes=0-1,5-6");
    refused("other unit", "items=0-1");
    refused("upper-case unit", "Bytes=0-1");
    refused("inner space", "bytes= 0-1");
    // Twenty digits do not fit into 64 bits. The range is refused, not clamped as an end of 5000
    // is.
    refused("too many digits", "bytes=0-99999999999999999999");
    refused("empty header", "");
  }
  void ranges() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(QByteArray, contentLength);
    QFETCH(qint64, first);
    QFETCH(qint64, bodyLength);
    const QByteArray bytes = segmentOf(1000);
    const auto r = handleKyrSegmentRequest(requestFor(method, "/kyr-segment.mp4?t=" + kToken, range), bytes, kToken);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("content-range"), contentRange);
    QCOMPARE(r.header("content-length"), contentLength);
    // Every answer that got past the guard carries the same headers, 416 included.
    QCOMPARE(r.header("content-type"), QByteArray("video/mp4"));
    QCOMPARE(r.header("cache-control"), QByteArray("no-store, max-age=0"));
    QCOMPARE(r.header("pragma"), QByteArray("no-cache"));
    QCOMPARE(r.header("accept-ranges"), QByteArray("bytes"));
    QCOMPARE(r.header("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(r.length, bodyLength);
    // The offset has no meaning without a body, so it goes unchecked for HEAD and refused ranges.
    if (bodyLength > 0) QCOMPARE(r.offset, first);
    // The response must share the segment's buffer instead of copying it; offset and length alone
    // describe the slice.
    QVERIFY(r.body.isSharedWith(bytes) || bodyLength == 0);
  }

  // Each row breaks one condition and keeps the others valid, so a failure points at a single
  // check. The wrong token differs in its last character only.
  void guard_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("peer");
    QTest::addRow("foreign peer") << QByteArray("GET") << "/kyr-segment.mp4?t=" + kToken << "192.168.1.5";
    QTest::addRow("unknown peer") << QByteArray("GET") << "/kyr-segment.mp4?t=" + kToken << "";
    QTest::addRow("wrong token") << QByteArray("GET") << "/kyr-segment.mp4?t=AbCdEfGhIjKlMnOq"
                                 << "127.0.0.1";
    QTest::addRow("no token") << QByteArray("GET") << "/kyr-segment.mp4"
                              << "127.0.0.1";
    QTest::addRow("other path") << QByteArray("GET") << "/segment.mp4?t=" + kToken << "127.0.0.1";
    QTest::addRow("post") << QByteArray("POST") << "/kyr-segment.mp4?t=" + kToken << "127.0.0.1";
    QTest::addRow("lower-case get") << QByteArray("get") << "/kyr-segment.mp4?t=" + kToken << "127.0.0.1";
  }
  void guard() {
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QString, peer);
    // This range would give 206 on ten bytes, so the 404 shows that the guard decides before the
    // range is looked at.
    const auto r = handleKyrSegmentRequest(requestFor(method, target, "bytes=0-1", peer), segmentOf(10), kToken);
    QCOMPARE(r.status, 404);
    QCOMPARE(r.length, 0);
    QCOMPARE(r.headers.size(), 1);  // content-length 0 only
  }

  void loopbackAddresses_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::addRow("ipv4") << "127.0.0.1" << true;
    QTest::addRow("ipv4 elsewhere in 127/8") << "127.255.3.9" << true;
    QTest::addRow("ipv6") << "::1" << true;
    QTest::addRow("ipv4-mapped") << "::ffff:127.0.0.1" << true;
    // The mapped prefix is compared without regard to case, and the whole of 127/8 counts behind
    // it.
    QTest::addRow("ipv4-mapped upper case") << "::FFFF:127.1.2.3" << true;
    QTest::addRow("localhost") << "LocalHost" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("private ipv4") << "192.168.1.5" << false;
    QTest::addRow("128/8") << "128.0.0.1" << false;
    QTest::addRow("unspecified") << "0.0.0.0" << false;
    QTest::addRow("ipv6 other") << "::2" << false;
    QTest::addRow("ipv4-mapped foreign") << "::ffff:10.0.0.1" << false;
    QTest::addRow("ipv4-compatible") << "::127.0.0.1" << false;
    QTest::addRow("octet over 255") << "127.0.0.256" << false;
    QTest::addRow("three parts") << "127.0.1" << false;
    // Some parsers read a leading zero as octal, which would make 0127 mean 87, so such a spelling
    // does not count as loopback.
    QTest::addRow("leading zero") << "0127.0.0.1" << false;
    QTest::addRow("trailing dot") << "127.0.0.1." << false;
    // A plain test for the prefix 127. would let this host name through.
    QTest::addRow("name under 127") << "127.0.0.1.example.com" << false;
    QTest::addRow("localhost subdomain") << "localhost.example.com" << false;
    QTest::addRow("padded") << " 127.0.0.1" << false;
  }
  void loopbackAddresses() {
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(tx::isLoopbackAddress(host), loopback);
  }

  void servesOverLoopbackUntilReleased() {
    // An empty segment fails before a server is left running, as the count after it shows.
    QCOMPARE(testing::failureOf(createKyrSegmentController(QByteArray())).text,
             QStringLiteral("Invalid argument(s): KYR segment is empty."));
    QCOMPARE(kyrSegmentServerCount(), 0);

    const QByteArray bytes = segmentOf(1000);
    const tx::VideoPlayerPtr player = testing::await(createKyrSegmentController(bytes));
    QCOMPARE(kyrSegmentServerCount(), 1);
    const QUrl url = player->source();
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    // The request line is built from the player's own URL in its encoded form, so the test asks
    // for just what a player would.
    const QString target = url.path() + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    const quint16 port = quint16(url.port());

    QByteArray reply = exchange(port, "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY2(reply.startsWith("HTTP/1.1 200 "), reply.left(200).constData());
    QVERIFY(reply.endsWith("\r\n\r\n" + bytes));
    QVERIFY(reply.contains("content-length: 1000\r\n"));

    reply = exchange(port, "GET " + target.toUtf8() + " HTTP/1.1\r\nRange: bytes=-500\r\n\r\n");
    QVERIFY(reply.startsWith("HTTP/1.1 206 "));
    QVERIFY(reply.contains("content-range: bytes 500-999/1000\r\n"));
    QVERIFY(reply.endsWith("\r\n\r\n" + bytes.mid(500)));

    reply = exchange(port, "HEAD " + target.toUtf8() + " HTTP/1.1\r\n\r\n");
    QVERIFY(reply.startsWith("HTTP/1.1 200 "));
    // The reply ends at the blank line: HEAD announces 1000 bytes and sends none of them.
    QVERIFY(reply.endsWith("\r\n\r\n"));
    QVERIFY(reply.contains("content-length: 1000\r\n"));

    reply = exchange(port, "GET " + target.toUtf8() + " HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n");
    QVERIFY(reply.startsWith("HTTP/1.1 416 "));
    QVERIFY(reply.contains("content-range: bytes */1000\r\n"));
    QVERIFY(reply.endsWith("content-length: 0\r\nconnection: close\r\n\r\n") || reply.endsWith("\r\n\r\n"));

    reply = exchange(port, "GET /kyr-segment.mp4?t=nope HTTP/1.1\r\n\r\n");
    QVERIFY(reply.startsWith("HTTP/1.1 404 "));
    QVERIFY(reply.endsWith("\r\n\r\n"));

    // A reader that is still being served when the player is released is cut off.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(slow.waitForConnected(5000));
    testing::await(releaseKyrSegmentController(player));
    QCOMPARE(kyrSegmentServerCount(), 0);
    // The server side is gone once the release has finished, but the client learns of it only when
    // its events are processed, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // An empty result means the port no longer accepts connections.
    QVERIFY(exchange(port, "GET " + target.toUtf8() + " HTTP/1.1\r\n\r\n").isEmpty());
    testing::await(releaseKyrSegmentController(player));  // a second release does nothing
    QCOMPARE(kyrSegmentServerCount(), 0);
  }

  void aFailingRequestGets500AndServingGoesOn() {
    int calls = 0;
    tx::LoopbackHttpServer server([&calls](const tx::LoopbackRequest& r) {
      // Only the first call throws. The second request goes through the same server, which proves
      // that the exception neither escaped nor stopped it.
      if (++calls == 1) throw tx::StateError(QStringLiteral("broken"));
      return handleKyrSegmentRequest(r, segmentOf(10), kToken);
    });
    server.listen();
    const QByteArray request = "GET /kyr-segment.mp4?t=" + kToken.toUtf8() + " HTTP/1.1\r\n\r\n";
    const QByteArray failed = exchange(server.port(), request);
    QVERIFY2(failed.startsWith("HTTP/1.1 500 "), failed.constData());
    QVERIFY(failed.endsWith("\r\n\r\n"));
    QVERIFY(exchange(server.port(), request).startsWith("HTTP/1.1 200 "));
  }

  // The server itself, on the wire: what reaches the handler, and the answers it gives on its own.
  void wire_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");  // empty: dropped unanswered
    // The expected echo covers four rules: %20 in the path and %2B in the query arrive decoded,
    // the header value loses its outer spaces, its name is found in either case, and the line
    // without a colon is skipped.
    const QByteArray echoed = "GET /a b|1+2|v w|127.0.0.1";
    QTest::addRow("request as the handler sees it")
        << QByteArray("GET /a%20b?x=1%2B2 HTTP/1.1\r\nX-One:  v w \r\nbroken line\r\n\r\n")
        << "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray::number(echoed.size()) + "\r\nconnection: close\r\n\r\n" +
               echoed;
    const QByteArray badRequest = "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
    QTest::addRow("no version") << QByteArray("GET /a\r\n\r\n") << badRequest;
    QTest::addRow("other version") << QByteArray("GET /a HTTP/2\r\n\r\n") << badRequest;
    QTest::addRow("slice outside its bytes")
        << QByteArray("GET /slice HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    // The header value alone exceeds the limit and no blank line follows, so the size must trigger
    // the drop, not the end of the head.
    QTest::addRow("head too large") << "GET /a HTTP/1.1\r\nX: " +
                                           QByteArray(tx::LoopbackHttpServer::maxHeadBytes + 1, 'a')
                                    << QByteArray();
  }
  void wire() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    tx::LoopbackHttpServer server([](const tx::LoopbackRequest& r) {
      tx::LoopbackResponse response;
      if (r.path == QLatin1String("/slice")) {
        response.body = "abc";
        response.offset = 1;
        // Offset 1 plus length 3 reaches position 4 in a body of 3 bytes. The server must answer
        // 500 instead of reading past the end.
        response.length = 3;
        return response;
      }
      response.body = r.method + ' ' + r.path.toUtf8() + '|' + r.queryValue(QStringLiteral("x")).toUtf8() + '|' +
                      r.header("x-one") + '|' + r.peer.toUtf8();
      response.length = response.body.size();
      return response;
    });
    server.listen();
    QCOMPARE(exchange(server.port(), request), reply);
  }

  void closeDropsOpenConnections() {
    tx::LoopbackHttpServer server([](const tx::LoopbackRequest&) { return tx::LoopbackResponse(); });
    server.listen();
    QVERIFY(server.isListening());
    const quint16 port = server.port();
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, port);
    // The client can count as connected before the server has taken the connection up, so the test
    // waits for the server's own count before closing.
    QVERIFY(QTest::qWaitFor([&] { return server.openConnections() == 1; }, 5000));
    server.close();
    // Checked without running the event loop in between: close has to drop its connections before
    // it returns.
    QCOMPARE(server.openConnections(), 0);
    QVERIFY(!server.isListening());
    QVERIFY(QTest::qWaitFor([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(exchange(port, "GET / HTTP/1.1\r\n\r\n").isEmpty());
  }

  void eachSegmentHasItsOwnServerAndToken() {
    const auto a = testing::await(createKyrSegmentController(segmentOf(10)));
    const auto b = testing::await(createKyrSegmentController(segmentOf(20)));
    // Both controllers are still alive here, so their servers cannot share a port.
    QVERIFY(a->source().port() != b->source().port());
    QVERIFY(a->source().query() != b->source().query());
    auto& factory = static_cast<FakeVideoPlayerFactory&>(tx::VideoPlayerFactory::instance());
    QCOMPARE(factory.lastOptions.mixWithOthers, false);
    QCOMPARE(factory.lastOptions.allowBackgroundPlayback, false);
    testing::await(releaseKyrSegmentController(a));
    testing::await(releaseKyrSegmentController(b));
    QCOMPARE(kyrSegmentServerCount(), 0);
  }
};

QTEST_MAIN(TstKyrSegmentServer)
#include "tst_kyr_segment_server.moc"
