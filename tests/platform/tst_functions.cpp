/*
 * Calls server functions through the client against a local test backend and checks both sides of
 * the exchange: the request the backend recorded, and the reply or failure the caller gets. A test
 * usually registers a handler under a name, invokes that name, then waits for the response or for
 * the exception that ends the call. Whatever stops a call, be it an error status, a refused
 * connection or a timeout, must arrive as one exception type, with a deliberate abort as the
 * exception to that. The backend and client live in a fixture rebuilt for each test, while the
 * time scale is global and has to be put back by hand.
 */
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using tx::Json;

namespace {

// Listening on port 0 lets the system pick a free port, and closing the probe leaves that number
// with no listener, so a connection to it is refused at once instead of hanging.
int refusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which surround each test
// and each data row, and the _data slots, which supply rows to the slot of the same name. The
// helpers above the slots are therefore not run by themselves.
class TstFunctions : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::BackendFixture> fx;

  // The FunctionException a call ends with; anything else fails the test (and gives a stand-in
  // that no expectation matches).
  template <typename T>
  tx::FunctionException functionFailure(QCoro::Task<T>&& task) {
    return testing::failureAs<tx::FunctionException>(std::move(task), "FunctionException", [](const QString& outcome) {
      return tx::FunctionException(-1, Json(tx::toStd(outcome)), QStringLiteral("<none>"));
    });
  }

  // The handler runs later, when the request arrives, so it captures the status, body and content
  // type by value; references to these parameters would be dangling by then.
  void answerWith(const QString& name, int status, const QByteArray& body, const QByteArray& contentType) {
    fx->backend.registerFunction(
        name, [=](const lb::Request&, const lb::Caller&) { return lb::Reply::text(status, body, contentType); });
  }

 private slots:
  // A new fixture per test keeps handlers and recorded requests from leaking into the next one.
  // Checks that count requests, or that rely on a name being unregistered, depend on this.
  void init() { fx = std::make_unique<testing::BackendFixture>(); }
  void cleanup() {
    fx.reset();
    // The scale is not part of the fixture, so a test that shortens time would speed up all later
    // ones without this. It belongs here because a failed comparison returns early from the test
    // body, yet cleanup still runs.
    tx::setTimeScale(1.0);
  }

  void sendsBodyAndHeadersAndDecodesJson() {
    // The handler echoes the parsed body, so a single call shows the JSON surviving both
    // directions.
    fx->backend.registerFunction(QStringLiteral("admin-create-student"), [](const lb::Request& r, const lb::Caller&) {
      Json reply = Json::object();
      reply["success"] = true;
      reply["received"] = r.json();
      return lb::Reply::json(200, reply);
    });
    Json body = Json::object();
    body["fullName"] = "طالب جديد";
    // A null field must travel as an explicit null and not be dropped, since a receiver can tell
    // the two apart.
    body["phone"] = nullptr;
    body["storageQuotaBytes"] = 52428800;
    const auto response = testing::await(
        fx->client->functions().invoke(QStringLiteral("admin-create-student"), body, {{"x-request-id", "r-1"}}));

    QCOMPARE(response.status, 200);
    // Comparing serialized bytes also pins the key order: "success" comes before "received", as
    // inserted, not sorted by name.
    QCOMPARE(tx::dumpJson(response.data),
             QByteArray(
                 R"({"success":true,"received":{"fullName":"طالب جديد","phone":null,"storageQuotaBytes":52428800}})"));

    const auto sent = fx->backend.requestsTo(QStringLiteral("/functions/v1/"));
    // Exactly one request, so a repeated or additional call to the functions path would show up
    // here.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QStringLiteral("POST"));
    QCOMPARE(sent[0].path, QStringLiteral("/functions/v1/admin-create-student"));
    QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));
    QCOMPARE(sent[0].header("apikey"), fx->backend.publishableKey().toUtf8());
    // Signed out, the key itself is the bearer.
    QCOMPARE(sent[0].header("authorization"), "Bearer " + fx->backend.publishableKey().toUtf8());
    QCOMPARE(sent[0].header("x-request-id"), QByteArray("r-1"));
    QCOMPARE(sent[0].body, tx::dumpJson(body));
  }

  void replyDecodedByItsContentType_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The decoded data written back as JSON. A text reply becomes a JSON string, so its expected
    // value has quotes around it.
    QTest::addColumn<QByteArray>("data");
    // The charset parameter must not hide the JSON type, and 2.0 has to stay a real instead of
    // shrinking to 2.
    QTest::addRow("json with charset") << QByteArray("application/json; charset=utf-8")
                                       << QByteArray(R"({"a":[1,2.0]})") << QByteArray(R"({"a":[1,2.0]})");
    QTest::addRow("json scalar") << QByteArray("application/json") << QByteArray("12.0") << QByteArray("12.0");
    QTest::addRow("plain text") << QByteArray("text/plain") << QByteArray("تمت العملية")
                                << QByteArray(R"("تمت العملية")");
    // The content type alone decides: a body that would parse as JSON stays one string when it is
    // sent as text/plain.
    QTest::addRow("text that looks like json")
        << QByteArray("text/plain") << QByteArray(R"({"success":true})") << QByteArray("\"{\\\"success\\\":true}\"");
    QTest::addRow("html") << QByteArray("text/html; charset=utf-8") << QByteArray("<p>ok</p>")
                          << QByteArray(R"("<p>ok</p>")");
  }
  void replyDecodedByItsContentType() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    answerWith(QStringLiteral("f"), 200, body, contentType);
    const auto response = testing::await(fx->client->functions().invoke(QStringLiteral("f")));
    QCOMPARE(response.status, 200);
    QCOMPARE(tx::dumpJson(response.data), data);
  }

  void statusOutside2xxIsAFunctionFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The failure's details come from the error body by the same rule as a successful reply: JSON
    // is parsed, and text such as boom becomes the string "boom".
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<QString>("reasonPhrase");
    QTest::addRow("json refusal") << 400 << QByteArray("application/json")
                                  << QByteArray(R"({"success":false,"error":"البريد مستخدم"})")
                                  << QByteArray(R"({"success":false,"error":"البريد مستخدم"})") << "Bad Request";
    QTest::addRow("text crash") << 500 << QByteArray("text/plain") << QByteArray("boom") << QByteArray(R"("boom")")
                                << "Internal Server Error";
    QTest::addRow("forbidden") << 403 << QByteArray("application/json") << QByteArray(R"({"message":"not admin"})")
                               << QByteArray(R"({"message":"not admin"})") << "Forbidden";
    // A text reply without a body still gives a string, not null.
    QTest::addRow("empty text") << 422 << QByteArray("text/plain") << QByteArray() << QByteArray("\"\"")
                                << "Unprocessable Entity";
  }
  void statusOutside2xxIsAFunctionFailure() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, details);
    QFETCH(QString, reasonPhrase);
    answerWith(QStringLiteral("admin-create-teacher"), status, body, contentType);
    const auto failure = functionFailure(fx->client->functions().invoke(QStringLiteral("admin-create-teacher")));
    QCOMPARE(failure.status(), status);
    QCOMPARE(tx::dumpJson(failure.details()), details);
    QCOMPARE(failure.reasonPhrase(), reasonPhrase);
    QCOMPARE(failure.typeName(), QStringLiteral("FunctionException"));
  }

  void unknownFunctionIsAFunctionFailure() {
    // Nothing is registered under this name, so the 404 and its JSON body come from the backend
    // itself.
    const auto failure = functionFailure(fx->client->functions().invoke(QStringLiteral("missing")));
    QCOMPARE(failure.status(), 404);
    QCOMPARE(tx::textOf(failure.details(), "message"), QStringLiteral("Requested function was not found: missing"));
    // The details are printed in the plain text form, with no quotes around keys or strings, not
    // as JSON.
    QCOMPARE(
        failure.text(),
        QStringLiteral("FunctionException(status: 404, details: {message: Requested function was not found: missing, "
                       "code: LOCAL_NOT_UNDERSTOOD}, reasonPhrase: Not Found)"));
  }

  void transportFailureHasStatusZero() {
    // Declared before the client that receives it, so it is destroyed after the client.
    tx::MemorySecureStore store;
    const int port = refusedPort();
    tx::BackendClient offline(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("k"), store);
    const auto failure = functionFailure(offline.functions().invoke(QStringLiteral("admin-check-teacher")));
    // No HTTP response ever arrived, so there is no status to report; 0 sets this apart from any
    // real reply.
    QCOMPARE(failure.status(), 0);
    QVERIFY(failure.details().is_string());
    // The transport failure's own text, type name included, as the error texts read it.
    QCOMPARE(tx::textOf(failure.details()), QStringLiteral("SocketException: Connection refused (OS Error: Connection "
                                                           "refused, errno = 111), address = 127.0.0.1, port = %1")
                                                .arg(port));
    // The reason phrase belongs to an HTTP response, so it stays empty here.
    QCOMPARE(failure.reasonPhrase(), QString());
  }

  void hangingFunctionRunsIntoTheTimeLimit() {
    // The handler never answers, which leaves the time limit as the only thing that can end the
    // call.
    fx->backend.registerFunction(QStringLiteral("slow"),
                                 [](const lb::Request&, const lb::Caller&) { return lb::Reply::hangForever(); });
    // Five minutes, longer than CTest lets a test run: only the scaled limit (300 ms) ends the call
    // in time, so a limit that was not scaled fails the test.
    tx::setTimeScale(0.001);
    fx->client->setRequestTimeout(300s);
    const auto failure = functionFailure(fx->client->functions().invoke(QStringLiteral("slow")));
    // A timeout shares status 0 with a refused connection; only the text in the details tells them
    // apart.
    QCOMPARE(failure.status(), 0);
    QCOMPARE(tx::textOf(failure.details()), QStringLiteral("TimeoutException: Connection timed out"));
  }

  // Giving up on purpose is the caller's doing, so it is not turned into a function failure.
  void abortPassesThrough() {
    fx->backend.registerFunction(QStringLiteral("slow"),
                                 [](const lb::Request&, const lb::Caller&) { return lb::Reply::hangForever(); });
    // The options hold a plain pointer to this signal, so it has to outlive the call.
    tx::AbortSignal abort;
    tx::HttpOptions options;
    options.abort = &abort;
    // The timer can fire only while the event loop runs, which happens during the wait below, so
    // the abort lands while the request is pending. Using the signal as the context object cancels
    // the timer if the signal is destroyed first.
    QTimer::singleShot(10, &abort, &tx::AbortSignal::abort);
    const auto info =
        testing::failureOf(fx->client->functions().invoke(QStringLiteral("slow"), Json::object(), {}, options));
    QCOMPARE(info.typeName, QStringLiteral("RequestAbortedException"));
  }
};

// Runs with a QCoreApplication, which gives sockets and timers their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TstFunctions)
#include "tst_functions.moc"
