/*
 * Runs the playback API and the device fingerprint against a local backend and checks both sides:
 * the exact requests that arrive, and the values or failures that come back. Failures are compared
 * as type name and message, or as type name alone. The secure store, the fingerprint cache and the
 * time scale are process-wide, so tests that depend on the fingerprint first install a new store
 * and empty the cache. Handlers are registered before the call they answer, and signing in must
 * precede any call that is meant to reach the backend.
 */
#include "app/features/video/data/kyr_api.h"
#include "app/features/video/data/kyr_device_identity.h"
#include "tests/app/features/video/kyr_test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using kyrtest::freshInstallation;
using kyrtest::outcomeOf;
using tx::Json;

namespace {

const QString kSegmentPath = QStringLiteral("/functions/v1/kyr-stream-segment");
// These messages are compared character by character, so a change of wording in the API must be
// repeated here.
const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول أولًا.");
const QString kNotMp4 = QStringLiteral("استجابة خادم الفيديو ليست ملف MP4 صالحًا.");
const QString kBadSize = QStringLiteral("حجم مقطع الفيديو غير صالح.");
const QString kRefused = QStringLiteral("تعذر إصدار تصريح تشغيل الفيديو.");

// A store whose reads or writes fail, counting every access.
class FlakyStore : public tx::MemorySecureStore {
 public:
  bool failReads = false, failWrites = false;
  int accesses = 0;
  // The access is counted before the failure check, so failed attempts count too. Neither override
  // is a coroutine: the throw happens at the call itself, not when the task is awaited.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ++accesses;
    if (failReads) throw tx::ClientException(QStringLiteral("keychain read failed"));
    return tx::MemorySecureStore::read(key);
  }
  QCoro::Task<> write(QString key, QString value) override {
    ++accesses;
    if (failWrites) throw tx::ClientException(QStringLiteral("keychain write failed"));
    return tx::MemorySecureStore::write(key, value);
  }
};

// Answers any request with the given head after `headDelay` ms and the rest of the body after a
// further `bodyDelay` ms, so that each time limit can be tried on its own.
class SlowServer : public QObject {
 public:
  // The request is not read; connecting is enough to start the clock. The body delay runs from the
  // moment the head is sent, so delays of 300 and 300 finish about 600 ms after the connection.
  SlowServer(int headDelay, int bodyDelay) {
    // No port is given, so the system picks a free one, which the test reads back with
    // serverPort().
    server.listen(QHostAddress::LocalHost);
    connect(&server, &QTcpServer::newConnection, this, [this, headDelay, bodyDelay] {
      QTcpSocket* s = server.nextPendingConnection();
      // The socket is the timer's context, so if it is destroyed first the pending write is
      // dropped instead of touching a dead object.
      QTimer::singleShot(headDelay, s, [s, bodyDelay] {
        // The head promises 8 bytes but only "abcd" follows, which keeps the body incomplete until
        // "efgh" arrives.
        s->write("HTTP/1.1 200 OK\r\ncontent-type: video/mp4\r\ncontent-length: 8\r\nconnection: close\r\n\r\nabcd");
        QTimer::singleShot(bodyDelay, s, [s] {
          s->write("efgh");
          s->disconnectFromHost();
        });
      });
    });
  }
  QTcpServer server;
};

}  // namespace

class TstKyrApi : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and each data row, so a scale left behind by one
  // test cannot shorten the time limits of the next.
  void init() { tx::setTimeScale(1.0); }

  void fingerprintOfAFreshInstallation() {
    auto store = freshInstallation();
    // With an empty store and cache, this call has to create an installation id, store it and hash
    // it.
    const QString first = testing::await(KyrDeviceIdentity::fingerprintHash());
    const QString id = store->values().value(QStringLiteral("talvorix_kyr_install_id_v1"));
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(id)
                .hasMatch());
    // 64 lower-case hex digits, that is a 256-bit hash.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first).hasMatch());
    QCOMPARE(KyrDeviceIdentity::bindingPrefix.size(), 22);
    QCOMPARE(first, KyrDeviceIdentity::fingerprintOf(id));

    // Cached: the store is not read again, even when its value changed meanwhile.
    testing::await(store->write(QStringLiteral("talvorix_kyr_install_id_v1"), QStringLiteral("other")));
    QCOMPARE(testing::await(KyrDeviceIdentity::fingerprintHash()), first);

    // A new process on the same store reads the stored value as it stands.
    KyrDeviceIdentity::resetProcessCacheForTesting();
    // "other" is not a UUID, yet it is hashed as it is: a stored id is not checked for its form.
    QCOMPARE(testing::await(KyrDeviceIdentity::fingerprintHash()), KyrDeviceIdentity::fingerprintOf("other"));
  }

  void emptyStoredIdIsReplaced() {
    auto store = freshInstallation();
    // An empty string counts as no id at all, unlike the malformed but non-empty value in the test
    // above.
    testing::await(store->write(QStringLiteral("talvorix_kyr_install_id_v1"), QString()));
    const QString fp = testing::await(KyrDeviceIdentity::fingerprintHash());
    const QString id = store->values().value(QStringLiteral("talvorix_kyr_install_id_v1"));
    // 36 characters is a UUID's text length: 32 hex digits and 4 hyphens. The fingerprint must
    // come from the id that was stored, not from the empty one.
    QCOMPARE(id.size(), 36);
    QCOMPARE(fp, KyrDeviceIdentity::fingerprintOf(id));
  }

  void storeFailuresPassThroughAndCacheNothing() {
    auto store = std::make_shared<FlakyStore>();
    tx::SecureStore::install(store);
    KyrDeviceIdentity::resetProcessCacheForTesting();
    // The store is empty, so the read succeeds and finds nothing, and the failure comes from
    // saving the new id.
    store->failWrites = true;
    QCOMPARE(outcomeOf(KyrDeviceIdentity::fingerprintHash()), QStringLiteral("ClientException|keychain write failed"));
    store->failWrites = false;
    // This failure can appear only if the store is asked again, which shows that the failed
    // attempt before it left no fingerprint in the cache.
    store->failReads = true;
    QCOMPARE(outcomeOf(KyrDeviceIdentity::fingerprintHash()), QStringLiteral("ClientException|keychain read failed"));
    store->failReads = false;
    const QString fp = testing::await(KyrDeviceIdentity::fingerprintHash());
    // Taken after the first success. The next call must give the same hash without adding a read
    // or a write.
    const int accesses = store->accesses;
    QCOMPARE(testing::await(KyrDeviceIdentity::fingerprintHash()), fp);
    QCOMPARE(store->accesses, accesses);
  }

  void signedOutFailsBeforeAnyRequest() {
    freshInstallation();
    testing::AppFixture fx;
    KyrApi api(*fx.client);
    // All three calls must fail with this same error, and the empty request list shows that the
    // session check comes before any network traffic.
    const QString expected = QStringLiteral("StateError|") + kSignedOut;
    QCOMPARE(outcomeOf(api.createPlaybackSession("m1")), expected);
    QCOMPARE(outcomeOf(api.revokePlaybackSession("s1")), expected);
    QCOMPARE(outcomeOf(api.fetchSegment("s1", "720p", 0, nullptr)), expected);
    QVERIFY(fx.backend.requests().isEmpty());
  }

  void playbackSessions() {
    freshInstallation();
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    // Both handlers capture these variables by reference, so assigning a new value changes the
    // next answer without registering again. A null reply stands for a refusal with status 401.
    Json reply = Json::parse(R"({"sessionId": "s-1", "variants": ["720p"]})");
    int revokeStatus = 200;
    fx.backend.registerFunction("kyr-create-playback-session", [&reply](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(reply.is_null() ? 401 : 200, reply.is_null() ? Json{{"error", "no"}} : reply);
    });
    fx.backend.registerFunction("kyr-revoke-playback-session", [&revokeStatus](const lb::Request&, const lb::Caller&) {
      return lb::Reply::text(revokeStatus, "done");
    });
    KyrApi api(*fx.client);
    const auto session = testing::await(api.createPlaybackSession("m-9"));
    QCOMPARE(tx::dumpJson(session.json()), QByteArray(R"({"sessionId":"s-1","variants":["720p"]})"));
    const auto sent = fx.backend.requestsTo("/functions/v1/kyr-create-playback-session");
    QCOMPARE(sent.size(), 1);
    // The call above has already cached the fingerprint, so this returns the value that was sent.
    const QString fp = testing::await(KyrDeviceIdentity::fingerprintHash());
    // The body is compared as bytes, so key order and the absence of spaces matter as well as the
    // values.
    QCOMPARE(sent[0].body, QByteArray(R"({"materialId":"m-9","deviceFingerprintHash":")") + fp.toUtf8() + "\"}");
    QCOMPARE(fx.backend.callerOf(sent[0]).userId, QStringLiteral("u1"));

    // Status 200 is not enough: an array, and then a bare string, must be turned into the refusal
    // message because a session has to be a JSON object.
    reply = Json::array({1, 2});
    QCOMPARE(outcomeOf(api.createPlaybackSession("m-9")), QStringLiteral("_Exception|") + kRefused);
    reply = Json("plain");
    QCOMPARE(outcomeOf(api.createPlaybackSession("m-9")), QStringLiteral("_Exception|") + kRefused);
    // Null makes the handler answer 401. That failure passes through with its own type instead of
    // becoming the refusal message.
    reply = Json();
    const auto failure = testing::failureOf(api.createPlaybackSession("m-9"));
    QCOMPARE(failure.typeName, QStringLiteral("FunctionException"));

    // The handler answers with the plain text "done", so a successful revoke must not depend on a
    // JSON reply.
    testing::await(api.revokePlaybackSession("s-1"));
    QCOMPARE(fx.backend.requestsTo("/functions/v1/kyr-revoke-playback-session").last().body,
             QByteArray(R"({"sessionId":"s-1"})"));
    // A failed revoke reaches the caller; it is not swallowed.
    revokeStatus = 500;
    QCOMPARE(testing::failureOf(api.revokePlaybackSession("s-1")).typeName, QStringLiteral("FunctionException"));
  }

  void segmentRequest() {
    freshInstallation();
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    fx.backend.registerFunction("kyr-stream-segment", [](const lb::Request&, const lb::Caller&) {
      lb::Reply r = lb::Reply::text(200, "MP4BYTES", "video/mp4");
      // The spaces around 12.5 must not spoil the number. The three values differ, so a mix-up of
      // the headers would show.
      r.headers = {{"x-kyr-start", " 12.5 "}, {"x-kyr-duration", "4"}, {"x-kyr-total-duration", "60.25"}};
      return r;
    });
    KyrApi api(*fx.client);
    const KyrSegment seg = testing::await(api.fetchSegment("s-1", "480p", 3, nullptr));
    QCOMPARE(seg.bytes, QByteArray("MP4BYTES"));
    QCOMPARE(seg.start, 12.5);
    QCOMPARE(seg.duration, 4.0);
    QCOMPARE(seg.totalDuration, 60.25);

    const auto sent = fx.backend.requestsTo(kSegmentPath);
    QCOMPARE(sent.size(), 1);
    const lb::Request& r = sent[0];
    QCOMPARE(r.method, QStringLiteral("POST"));
    // The index travels as a JSON number, not as text.
    QCOMPARE(r.body, QByteArray(R"({"sessionId":"s-1","variant":"480p","segmentIndex":3})"));
    QCOMPARE(r.header("authorization"), "Bearer " + fx.client->auth().currentSession()->accessToken.toUtf8());
    QCOMPARE(r.header("apikey"), fx.backend.publishableKey().toUtf8());
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(r.header("cache-control"), QByteArray("no-store"));
    QCOMPARE(r.header("x-kyr-device"), testing::await(KyrDeviceIdentity::fingerprintHash()).toUtf8());
    // The listed headers go out in the protocol's order.
    QStringList order;
    // Names are lowered before the comparison because header names ignore case, and headers that
    // the HTTP client adds by itself are skipped so that they cannot disturb the order.
    for (const auto& h : r.headers) {
      const QByteArray n = h.first.toLower();
      if (n == "authorization" || n == "apikey" || n == "content-type" || n == "cache-control" || n == "x-kyr-device")
        order << QString::fromLatin1(n);
    }
    QCOMPARE(order.join(','), QStringLiteral("authorization,apikey,content-type,cache-control,x-kyr-device"));
  }

  void segmentUrlIgnoresTrailingSlash() {
    tx::MemorySecureStore store;
    // The two addresses differ only in the final slash. Plain joining would give "//functions" for
    // the second. Nothing is sent here.
    tx::BackendClient a("https://example.test", "k", store), b("https://example.test/", "k", store);
    QCOMPARE(KyrApi(a).segmentUrl().toString(), QStringLiteral("https://example.test/functions/v1/kyr-stream-segment"));
    QCOMPARE(KyrApi(b).segmentUrl(), KyrApi(a).segmentUrl());
  }

  // Each row is one server answer and the text that segmentReplies builds from the result. That
  // test asks for index 3, so with no timing headers the start falls back to 3 × 6 = 18, the
  // duration to 6 and the total to 0, hence "ok 18 6 0".
  void segmentReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QByteArray>>("timing");  // start, duration, total ("" = absent)
    QTest::addColumn<QString>("outcome");
    const QList<QByteArray> none{"", "", ""};
    QTest::addRow("upper-case type") << 200 << QByteArray("video/MP4") << QByteArray("x") << none << "ok 18 6 0";
    QTest::addRow("type with parameters")
        << 200 << QByteArray("video/mp4; codecs=avc1") << QByteArray("x") << none << "ok 18 6 0";
    // A generic binary type, or none in the next row, is refused even with status 200.
    QTest::addRow("octet stream") << 200 << QByteArray("application/octet-stream") << QByteArray("x") << none
                                  << "StateError|" + kNotMp4;
    QTest::addRow("no type") << 200 << QByteArray() << QByteArray("x") << none << "StateError|" + kNotMp4;
    // An empty MP4 reply is an error of its own, not a segment of zero bytes.
    QTest::addRow("empty body") << 200 << QByteArray("video/mp4") << QByteArray() << none << "StateError|" + kBadSize;
    // Each header falls back separately: "abc" gives start 18 while 5.5 and 100 are kept. The
    // fallback start uses the fixed 6 seconds, not the received duration, which would give 3 × 5.5
    // = 16.5.
    QTest::addRow("unparsable start") << 200 << QByteArray("video/mp4") << QByteArray("x")
                                      << QList<QByteArray>{"abc", "5.5", "100"} << "ok 18 5.5 100";
    // Other success codes count as failures too: here a 206 is refused although its type and body
    // would pass with 200.
    QTest::addRow("206") << 206 << QByteArray("video/mp4") << QByteArray("x") << none
                         << QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (206).");
    QTest::addRow("204") << 204 << QByteArray() << QByteArray() << none
                         << QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (204).");
    QTest::addRow("403 with error") << 403 << QByteArray("application/json")
                                    << QByteArray(R"({"error":"الجهاز غير مسموح"})") << none
                                    << QStringLiteral("KyrPlaybackException|الجهاز غير مسموح");
    // An error value that is not a string is shown as text, so the number 12 becomes the message
    // "12".
    QTest::addRow("206 with error") << 206 << QByteArray("application/json") << QByteArray(R"({"error":12})") << none
                                    << QStringLiteral("KyrPlaybackException|12");
    // A null error counts as absent, so the general message with the status is used.
    QTest::addRow("403 error null") << 403 << QByteArray("application/json") << QByteArray(R"({"error":null})") << none
                                    << QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (403).");
    QTest::addRow("403 text") << 403 << QByteArray("text/plain") << QByteArray("forbidden") << none
                              << QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (403).");
    // The bytes FF FE are not valid UTF-8, so no error text can be taken from the body. The
    // failure keeps its type and falls back to the general message.
    QTest::addRow("403 unreadable") << 403 << QByteArray("application/json") << QByteArray("{\"error\":\"\xff\xfe\"}")
                                    << none << QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (403).");
    // Under text/plain the byte E9 is read as Latin-1, where it is é. The error is then found
    // although the type does not say JSON.
    QTest::addRow("403 latin-1 json") << 403 << QByteArray("text/plain") << QByteArray("{\"error\":\"caf\xe9\"}")
                                      << none << QStringLiteral("KyrPlaybackException|café");
  }
  void segmentReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QList<QByteArray>, timing);
    QFETCH(QString, outcome);
    freshInstallation();
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    fx.backend.registerFunction("kyr-stream-segment", [&](const lb::Request&, const lb::Caller&) {
      lb::Reply r = lb::Reply::text(status, body, contentType);
      const char* names[] = {"x-kyr-start", "x-kyr-duration", "x-kyr-total-duration"};
      // An empty entry leaves its header out altogether instead of sending it with no value.
      for (int i = 0; i < 3; ++i)
        if (!timing[i].isEmpty()) r.headers.append({names[i], timing[i]});
      return r;
    });
    KyrApi api(*fx.client);
    QString got;
    try {
      // The expected fallback start of 18 in the data rows depends on index 3 here.
      const KyrSegment s = testing::await(api.fetchSegment("s", "720p", 3, nullptr));
      // QString::arg writes a whole double without decimals, so 18.0 appears as "18" and 5.5 stays
      // "5.5".
      got = QStringLiteral("ok %1 %2 %3").arg(s.start).arg(s.duration).arg(s.totalDuration);
    } catch (const tx::Failure& e) {
      got = e.typeName() + QLatin1Char('|') + e.message();
    }
    QCOMPARE(got, outcome);
  }

  void redirectsAreNotFollowed() {
    freshInstallation();
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    const QByteArray elsewhere = fx.backend.baseUrl().toUtf8() + "/functions/v1/elsewhere";
    // Clients commonly turn a POST into a GET after 302 but repeat it unchanged after 307, so both
    // kinds are tried.
    for (int status : {302, 307}) {
      // The handler refers to this pass's own `status`, so it has to be registered anew on each
      // pass.
      fx.backend.registerFunction("kyr-stream-segment", [&](const lb::Request&, const lb::Caller&) {
        lb::Reply r = lb::Reply::text(status, QByteArray(), "text/plain");
        r.headers = {{"location", elsewhere}};
        return r;
      });
      // The target would answer with a valid MP4, so a client that followed the redirect would
      // succeed and fail both checks below.
      fx.backend.registerFunction(
          "elsewhere", [](const lb::Request&, const lb::Caller&) { return lb::Reply::text(200, "MP4", "video/mp4"); });
      KyrApi api(*fx.client);
      QCOMPARE(outcomeOf(api.fetchSegment("s", "720p", 0, nullptr)),
               QStringLiteral("KyrPlaybackException|تعذر تحميل مقطع الفيديو (%1).").arg(status));
      QVERIFY(fx.backend.requestsTo("/functions/v1/elsewhere").isEmpty());
    }
  }

  void abortEndsTheFetchAtOnce() {
    freshInstallation();
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    fx.backend.registerFunction("kyr-stream-segment",
                                [](const lb::Request&, const lb::Caller&) { return lb::Reply::hangForever(); });
    KyrApi api(*fx.client);
    tx::AbortSignal abort;
    // Fires 50 ms into the first fetch. The signal is not reset, so the second fetch below starts
    // with it already fired.
    QTimer::singleShot(50, &abort, &tx::AbortSignal::abort);
    // Only the abort can end it (the answer never comes): an abort, not the request's time limit.
    QCOMPARE(testing::failureOf(api.fetchSegment("s", "720p", 0, &abort)).typeName,
             QStringLiteral("RequestAbortedException"));
    // An already fired trigger never lets the request out.
    QCOMPARE(testing::failureOf(api.fetchSegment("s", "720p", 0, &abort)).typeName,
             QStringLiteral("RequestAbortedException"));
  }

  void headersAndBodyHaveSeparateLimits_data() {
    QTest::addColumn<int>("headDelay");
    QTest::addColumn<int>("bodyDelay");
    QTest::addColumn<QString>("outcome");
    // At this scale each limit is 500 ms.
    QTest::addRow("each part within its limit") << 300 << 300 << "ok";
    // 1500 ms is three times the limit, which leaves room for a slow machine. The next row puts
    // the same delay on the body alone.
    QTest::addRow("headers too late") << 1500 << 0 << "TimeoutException";
    QTest::addRow("body too late") << 0 << 1500 << "TimeoutException";
  }
  void headersAndBodyHaveSeparateLimits() {
    QFETCH(int, headDelay);
    QFETCH(int, bodyDelay);
    QFETCH(QString, outcome);
    freshInstallation();
    SlowServer slow(headDelay, bodyDelay);
    tx::MemorySecureStore store;
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    // The same signed-in session, sent to the slow server.
    tx::BackendClient client(QStringLiteral("http://127.0.0.1:%1").arg(slow.server.serverPort()), "k", *fx.secrets);
    // The new client shares the fixture's secret store, so this restores the session that signInAs
    // saved there. Without it the fetch would end with the signed-out error before reaching the
    // slow server.
    testing::await(client.auth().initialize());
    QVERIFY(client.auth().isSignedIn());
    // Lowered only now, so that signing in and restoring the session still run with the normal
    // limits.
    tx::setTimeScale(0.01);
    KyrApi api(client);
    const auto failure = testing::failureOf(api.fetchSegment("s", "720p", 0, nullptr));
    // Restored before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    tx::setTimeScale(1.0);
    // An empty type name means that the fetch did not fail.
    QCOMPARE(failure.typeName.isEmpty() ? QStringLiteral("ok") : failure.typeName, outcome);
  }
};

QTEST_MAIN(TstKyrApi)
#include "tst_kyr_api.moc"
