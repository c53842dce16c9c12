/*
 * Checks how replies from backend functions become user-facing results. A fixture's local backend
 * answers as "probe" with a scripted status, body and content type, and the same reply is read
 * under two rules, validated and plain, whose outcomes are flattened to strings so that a table
 * row can hold both. The rest covers a refused connection, the readers that pick objects, lists
 * and text sets out of a decoded result, and the user id checks when nobody is signed in. One
 * fixture serves the whole class, so state left by one test function is still there in the next.
 */
#include "app/core/data/backend_access.h"
#include "tests/support/app_fixture.h"

#include <QTest>

using tx::Json;
namespace BA = BackendAccess;

namespace {
// The two default texts must differ: the rows tell by the text which default a rule fell back to.
const QString fallback = QStringLiteral("تعذر تنفيذ العملية.");
const QString unreachable = QStringLiteral("تعذر الوصول إلى الخدمة.");
}  // namespace

class TstBackendAccess : public QObject {
  Q_OBJECT
  testing::AppFixture fx;

  // Replies a function named "probe" with the given status, body and content type.
  void answer(int status, QByteArray body, QByteArray contentType = "application/json") {
    // The lambda copies status, body and contentType because it runs later, when a client call
    // arrives and this method's parameters are gone.
    fx.backend.registerFunction(
        "probe", [=](const lb::Request&, const lb::Caller&) { return lb::Reply::text(status, body, contentType); });
  }
  // What each rule makes of the reply: "ok" or the failure's message.
  QString validated() {
    try {
      testing::await(BA::invokeValidated(*fx.client, "probe", Json{{"x", 1}}, fallback, unreachable));
      return "ok";
    } catch (const tx::OperationFailure& e) {
      return e.message();
    }
  }
  // Two failure types can come out of the plain rule. The prefix keeps them apart in one string
  // column, so a passed-on 400 reads "FunctionException 400" and cannot be mistaken for a message.
  QString plain() {
    try {
      testing::await(BA::invokePlain(*fx.client, "probe", Json{{"x", 1}}, fallback));
      return "ok";
    } catch (const tx::OperationFailure& e) {
      return e.message();
    } catch (const tx::FunctionException& e) {
      return "FunctionException " + QString::number(e.status());
    }
  }

 private slots:
  void replyRules_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("validatedResult");
    QTest::addColumn<QString>("plainResult");
    const QByteArray js = "application/json";
    // Bare literals such as "ok" are stored by QTest as QString, which fits the result columns.
    // The body and content type columns hold QByteArray, so their values need the explicit type.
    QTest::addRow("success") << 200 << QByteArray(R"({"success": true, "id": 1})") << js << "ok"
                             << "ok";
    // The rules part ways on a body that is not an object: validated gives one fixed text, while
    // plain shows the body itself as the failure message.
    QTest::addRow("text body on 200") << 200 << QByteArray("done") << QByteArray("text/plain")
                                      << "استجابة غير صالحة من خادم Supabase."
                                      << "done";
    // Plain shows the decoded list written out again, not the bytes received: "[1,2]" comes back
    // as "[1, 2]".
    QTest::addRow("list body on 200") << 200 << QByteArray("[1,2]") << js << "استجابة غير صالحة من خادم Supabase."
                                      << "[1, 2]";
    // A blank message still ends the search, so "E" is not used by either rule. Validated then
    // replaces the blank with the fallback, while plain passes on the two spaces.
    QTest::addRow("blank message then error")
        << 200 << QByteArray(R"({"success": false, "message": "  ", "error": "E"})") << js << fallback << "  ";
    QTest::addRow("only error") << 200 << QByteArray(R"({"success": false, "error": "bad input"})") << js << "bad input"
                                << "bad input";
    // Only a JSON true counts as success. The text "true" is a failure, and with no message to
    // show both rules give the fallback.
    QTest::addRow("success as text") << 200 << QByteArray(R"({"success": "true"})") << js << fallback << fallback;
    QTest::addRow("success as 1") << 200 << QByteArray(R"({"success": 1, "message": "m"})") << js << "m"
                                  << "m";
    // Unlike a blank message, a null one counts as absent, so the search goes on to details and
    // finds "d".
    QTest::addRow("null message skipped")
        << 200 << QByteArray(R"({"success": false, "message": null, "details": "d"})") << js << "d"
        << "d";
    QTest::addRow("message kept untrimmed")
        << 200 << QByteArray(R"({"success": false, "message": " spaced "})") << js << " spaced "
        << " spaced ";
  }
  void replyRules() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, validatedResult);
    QFETCH(QString, plainResult);
    // Both rules are then run against this one reply, so a difference in their results comes from
    // the rule alone.
    answer(status, body, contentType);
    QCOMPARE(validated(), validatedResult);
    QCOMPARE(plain(), plainResult);
  }

  // Outside 2xx the function failure is turned into a message under the validated rule and
  // passed on unchanged under the plain rule.
  void non2xxReplies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("validatedResult");
    QTest::addRow("object with message") << QByteArray(R"({"message": "email exists"})")
                                         << QByteArray("application/json") << "email exists";
    // Here the surrounding spaces are cut off, whereas the message field of a 200 reply keeps its
    // own.
    QTest::addRow("text body") << QByteArray("  upstream down  ") << QByteArray("text/plain") << "upstream down";
    // With nothing to show, a non-2xx reply gives the unreachable text and not the fallback.
    QTest::addRow("empty object") << QByteArray("{}") << QByteArray("application/json") << unreachable;
  }
  void non2xxReplies() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, validatedResult);
    answer(400, body, contentType);
    QCOMPARE(validated(), validatedResult);
    QCOMPARE(plain(), QString("FunctionException 400"));
  }

  void transportFailureShowsTheTransportText() {
    const auto offline = fx.offlineClient();
    try {
      testing::await(BA::invokeValidated(*offline, "probe", Json::object(), fallback, unreachable));
      // Without this line a call that wrongly succeeds would skip the catch block and the test
      // would pass.
      QFAIL("expected a failure");
    } catch (const tx::OperationFailure& e) {
      QVERIFY2(e.message().contains("Connection refused"), qPrintable(e.message()));
      QCOMPARE(e.message(), e.message().trimmed());
    }
  }

  void procedureResultReaders() {
    // Elements that are not objects are dropped without a failure: of the four here, 2 and "x" go
    // and two rows remain.
    auto rows = BA::listResult(tx::parseJson(R"([{"a":1}, 2, "x", {"b":2}])"));
    QCOMPARE(rows.size(), 2);
    QVERIFY(BA::listResult(Json::object()).isEmpty());
    // Numbers are turned into text and duplicates merge, so four elements give a set of three.
    QCOMPARE(BA::textSetResult(tx::parseJson(R"(["manage_teachers", 3, "support", "support"])")),
             (QSet<QString>{"manage_teachers", "3", "support"}));
    QVERIFY(BA::textSetResult(Json("x")).isEmpty());
    QCOMPARE(tx::dumpJson(BA::objectOrFirstObject(tx::parseJson(R"([{"a":1},{"a":2}])"))), QByteArray(R"({"a":1})"));
    // Only the first element is looked at. As it is a number and not an object, the result is an
    // empty object.
    QCOMPARE(tx::dumpJson(BA::objectOrFirstObject(tx::parseJson(R"([1])"))), QByteArray("{}"));
    QCOMPARE(tx::dumpJson(BA::objectOrFirstObject(Json())), QByteArray("{}"));
    // These two readers are strict: the wrong shape throws, where listResult and
    // objectOrFirstObject give something empty.
    QVERIFY_THROWS_EXCEPTION(tx::OperationFailure, BA::objectResult(Json::array(), "x"));
    QVERIFY_THROWS_EXCEPTION(tx::OperationFailure, BA::requiredListResult(Json::object(), "x"));
  }

  void signedOutRule() {
    // Earlier test functions have sent requests through the shared fixture. Clearing them lets the
    // count at the end prove that the user id checks send nothing.
    fx.backend.clearRequests();
    QVERIFY(BA::currentUserId(*fx.client).isEmpty());
    try {
      BA::requireUserId(*fx.client, BA::SignedOut::teacher);
      QFAIL("expected a failure");
    } catch (const tx::OperationFailure& e) {
      QCOMPARE(e.message(), QString("يجب تسجيل الدخول بحساب المعلم."));
    }
    QVERIFY_THROWS_EXCEPTION(tx::StateError, BA::requireUserIdOrStateError(*fx.client, BA::SignedOut::notSignedIn));
    // The two "sign in first" texts are different strings.
    QVERIFY(BA::SignedOut::generic != BA::SignedOut::genericTanweenOnLam);
    QCOMPARE(fx.backend.requests().size(), 0);
  }
};

QTEST_GUILESS_MAIN(TstBackendAccess)
#include "tst_backend_access.moc"
