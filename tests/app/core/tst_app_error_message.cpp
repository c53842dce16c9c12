/*
 * Checks how a failure is sorted and worded for a reader. isNetworkError decides whether the
 * connection is at fault; safeMessage chooses between a network, a refusal and a generic message
 * and lets through only some of the backend's words; ownText passes more of them. The table slots
 * feed in failures built by hand, one row at a time, and the last slot provokes real ones through
 * the HTTP client, using the loopback address and a host name that cannot resolve.
 */
#include "app/core/errors/app_error_message.h"
#include "platform/failures/failures.h"
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QTest>
#include <memory>
#include <stdexcept>

// Lets a failure travel as a test column. It is held by pointer because copying it as a
// std::exception would slice off its concrete type, which the classification needs.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

using namespace std::chrono_literals;

class TstAppErrorMessage : public QObject {
  Q_OBJECT
 private slots:
  // Either the type name or the text can mark a network failure, so the rows vary one against the
  // other.
  void classification_data() {
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("network");
    QTest::addRow("time-out by type") << "TimeoutException"
                                      << "Future not completed" << true;
    QTest::addRow("client failure with a bland text") << "ClientException"
                                                      << "something odd" << true;
    QTest::addRow("capital letters") << "Exception"
                                     << "CONNECTION REFUSED by peer" << true;
    // The app's own network message, already wrapped once with the Exception prefix, is still
    // recognised, so a failure that is passed on keeps its class.
    QTest::addRow("own network message")
        << "_Exception"
        << "Exception: الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً." << true;
    QTest::addRow("second arabic marker") << "_Exception"
                                          << "انقطع الاتصال بالإنترنت أثناء الرفع" << true;
    QTest::addRow("row level security") << "PostgrestException"
                                        << "new row violates row-level security policy" << false;
    QTest::addRow("missing row") << "PostgrestException"
                                 << "JSON object requested, multiple (or no) rows returned" << false;
    // Same type name and same prefix as the network message above, so only the words after the
    // prefix can tell the two apart.
    QTest::addRow("server message") << "_Exception"
                                    << "Exception: المقرر غير موجود." << false;
    // With an empty text, the type name alone has to decide.
    QTest::addRow("handshake") << "HandshakeException"
                               << "" << true;
    QTest::addRow("auth retry") << "AuthRetryableFetchException"
                                << "" << true;
  }
  void classification() {
    QFETCH(QString, typeName);
    QFETCH(QString, text);
    QFETCH(bool, network);
    QCOMPARE(AppErrorMessage::isNetworkError(typeName, text), network);
  }

  // The two fixed messages are written out in full here, so a change of wording in the app fails
  // this test until the expected text is changed with it.
  void safeMessageNeverShowsTheFailureText() {
    tx::PostgrestException missing("JSON object requested, multiple (or no) rows returned", "PGRST116", {}, {}, 406);
    QCOMPARE(AppErrorMessage::safeMessage(missing), QString("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    tx::TimeoutException timeout("Future not completed after 5000 ms");
    QCOMPARE(AppErrorMessage::safeMessage(timeout),
             QString("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً."));
    // A plain standard exception is still classified, by its text.
    QCOMPARE(AppErrorMessage::safeMessage(std::runtime_error("boom")), AppErrorMessage::genericMessage);
  }

  // A failure in its own words: what the backend said passes, the wrapper its failure prints never
  // reaches a page, nor a refusal in the backend's own English.
  void ownTextNeverShowsAWrapper_data() {
    QTest::addColumn<std::shared_ptr<std::exception>>("failure");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.");
    const QString generic = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
    const QString network = QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");
    // Taking the base pointer as a parameter converts each make_shared result to the column's
    // exact type, which QTest requires. The tag goes in as an argument, so a percent sign in it
    // would not be read as a format.
    const auto add = [](const char* tag, std::shared_ptr<std::exception> failure, const QString& expected) {
      QTest::addRow("%s", tag) << failure << expected;
    };
    // The empty JSON values are spelled tx::Json() because make_shared deduces its argument types,
    // and a bare {} has none to deduce.
    add("refused procedure",
        std::make_shared<tx::PostgrestException>("permission denied for function admin_x", "42501", tx::Json(),
                                                 tx::Json(), 403),
        refused);
    // The spaces around the message are trimmed before it is shown.
    add("procedure's own words",
        std::make_shared<tx::PostgrestException>(" تعذر الوصول ", "XX000", tx::Json(), tx::Json(), 400),
        QStringLiteral("تعذر الوصول"));
    // English passes through ownText when the failure is no refusal; compare the English procedure
    // rule in refusals_data, which safeMessage replaces with the generic message.
    add("backend's message", std::make_shared<tx::PostgrestException>("procedure blew up", "XX000", tx::Json(),
                                                                      tx::Json(), 500),
        QStringLiteral("procedure blew up"));
    // A message of spaces alone counts as no message.
    add("no message", std::make_shared<tx::PostgrestException>("  ", "XX000", tx::Json(), tx::Json(), 500), generic);
    // The words come from the error field of the reply's JSON, not from the status phrase
    // Conflict.
    add("function's message",
        std::make_shared<tx::FunctionException>(409, tx::Json{{"success", false}, {"error", "البريد مستخدم."}},
                                                "Conflict"),
        QStringLiteral("البريد مستخدم."));
    // The error field is filled here too, but with bare English on a 403, so the refused message
    // takes its place.
    add("refused function without words",
        std::make_shared<tx::FunctionException>(403, tx::Json{{"error", "forbidden"}}, "Forbidden"), refused);
    // Zero is no HTTP status; the socket error carried in the details is what makes this a network
    // failure.
    add("function never reached",
        std::make_shared<tx::FunctionException>(0, tx::Json("SocketException: Connection refused"), ""), network);
    add("storage refusal", std::make_shared<tx::StorageException>("new row violates row-level security policy", 403),
        refused);
    add("time-out", std::make_shared<tx::TimeoutException>("Future not completed"), network);
    add("finished message", std::make_shared<tx::OperationFailure>("المقرر غير موجود."),
        QStringLiteral("Exception: المقرر غير موجود."));
    add("standard exception", std::make_shared<std::runtime_error>("boom"), generic);
  }
  void ownTextNeverShowsAWrapper() {
    QFETCH(std::shared_ptr<std::exception>, failure);
    QFETCH(QString, expected);
    QCOMPARE(AppErrorMessage::ownText(*failure), expected);
  }

  // A refusal is told as one, never as a failure worth retrying: with the backend's own words
  // where it wrote them for a reader, else the refused message. Developers' English stays hidden.
  void refusals_data() {
    QTest::addColumn<std::shared_ptr<std::exception>>("failure");
    QTest::addColumn<QString>("shown");
    const QString refused = QStringLiteral("رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.");
    const QString generic = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
    // Takes ownership of the raw pointer, so each row must pass a fresh new. Deleting through the
    // base is sound because std::exception has a virtual destructor.
    const auto row = [](const char* name, std::exception* e, const QString& shown) {
      QTest::addRow("%s", name) << std::shared_ptr<std::exception>(e) << shown;
    };
    row("procedure not granted",
        new tx::PostgrestException("permission denied for function admin_assistant_list_users", "42501", {}, {}, 403),
        refused);
    row("row level security",
        new tx::PostgrestException("new row violates row-level security policy", "42501", {}, {}, 403), refused);
    // Arabic words on a 403 are taken as written for the reader and replace the refused message.
    row("function refusal with its words",
        new tx::FunctionException(403, tx::Json{{"success", false}, {"error", "لا تملك صلاحية تغيير كلمة مرور هذا الحساب."}},
                                  "Forbidden"),
        QStringLiteral("لا تملك صلاحية تغيير كلمة مرور هذا الحساب."));
    // A 401 is treated as a refusal just as a 403 is, and its English text is not shown.
    row("function refusal in English", new tx::FunctionException(401, tx::Json{{"error", "Unauthorized"}}, "Unauthorized"),
        refused);
    // The error text is Arabic, yet a 500 is a fault of the server and no refusal, so the words
    // stay hidden.
    row("function failing on the server", new tx::FunctionException(500, tx::Json{{"error", "خطأ داخلي"}}, "Error"),
        generic);
    row("storage refusal", new tx::StorageException("new row violates row-level security policy", 403), refused);
    // Code P0001 is what a PostgreSQL procedure raises by default. Its Arabic text is shown as it
    // stands, although the status is 409 and not 403.
    row("procedure rule in Arabic",
        new tx::PostgrestException("لديك طلب اشتراك قيد المراجعة.", "P0001", {}, {}, 409),
        QStringLiteral("لديك طلب اشتراك قيد المراجعة."));
    // The same code with English text gives the generic message, not the refused one: nothing here
    // says that permission was lacking.
    row("procedure rule in English", new tx::PostgrestException("subscription not found", "P0001", {}, {}, 400), generic);
    // The refused message is found at the end of a longer text, and the lead-in about what failed
    // to load is dropped.
    row("refusal carried on", new tx::OperationFailure(QStringLiteral("تعذر تحميل المعلمين: ") + refused), refused);
    row("plain failure", new std::runtime_error("boom"), generic);
  }
  void refusals() {
    QFETCH(std::shared_ptr<std::exception>, failure);
    QFETCH(QString, shown);
    QCOMPARE(AppErrorMessage::safeMessage(*failure), shown);
    // No row here may count as a network failure, not even those that end in the generic message.
    QCOMPARE(AppErrorMessage::isNetworkError(*failure), false);
    // The same through a stored failure.
    const auto* own = dynamic_cast<const tx::Failure*>(failure.get());
    // A std::runtime_error is no tx::Failure, so the cast gives null and the plain failure is
    // checked by reference only.
    if (own) QCOMPARE(AppErrorMessage::safeMessage(own->toPtr()), shown);
  }

  // Real transport failures through the HTTP client come out as the network message.
  void realTransportFailuresAreNetworkFailures() {
    tx::setTimeScale(1.0);
    tx::HttpRequest refused;
    refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(testing::deadLoopbackPort()));
    auto e1 = testing::errorOf(tx::Http::send(refused));
    // QVERIFY leaves the slot when it fails, so a request that unexpectedly succeeds is never
    // handed on to be classified.
    QVERIFY(e1);
    QVERIFY(AppErrorMessage::isNetworkError(e1));

    tx::HttpRequest lookup;
    // The invalid top-level domain is reserved and never resolves, so the failure comes from the
    // name lookup and not from a connection.
    lookup.url = QUrl(QStringLiteral("http://no-such-host.invalid/"));
    auto e2 = testing::errorOf(tx::Http::send(lookup));
    QCOMPARE(tx::describe(e2).typeName, QString("SocketException"));
    QVERIFY(AppErrorMessage::isNetworkError(e2));

    // A server that accepts and never answers: the time limit fires.
    QTcpServer silent;
    // Listening comes before the address is built: no port is given, so the system picks a free
    // one, and serverPort() knows it only afterwards. The server must also outlive the request, or
    // the connection would be closed instead of left waiting.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    tx::HttpRequest slow;
    slow.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    tx::HttpOptions options;
    // Short enough to keep the test quick; since nothing ever answers, a longer limit would only
    // add waiting.
    options.timeout = 200ms;
    auto e3 = testing::errorOf(tx::Http::send(slow, options));
    QCOMPARE(tx::describe(e3).typeName, QString("TimeoutException"));
    QVERIFY(AppErrorMessage::isNetworkError(e3));
  }
};

// Runs the slots under a QCoreApplication, which gives the sockets their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TstAppErrorMessage)
#include "tst_app_error_message.moc"
