/*
 * Runs the admin assistants repository against a backend held inside the test fixture. Each test
 * builds a new fixture, prepares what the backend will answer, waits for the repository's
 * asynchronous call, and then compares the returned value, the requests the backend recorded, or
 * both. Procedure replies are registered by name, while the two yes-or-no questions read rows from
 * the fixture's database for the signed-in user. Slots ending in _data supply the rows for the
 * slot of the same name.
 */
#include "app/features/admin/data/admin_assistants_repository.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::AppFixture;
using admintest::breakAssistantTable;
using admintest::failRpc;
using admintest::Json;
using admintest::kAdminId;
using admintest::kAssistantId;
using admintest::outcome;
using admintest::Role;
using admintest::signInAsAssistant;
using namespace testing;

// Holds no fields, so nothing passes from one slot or data row to the next. Qt Test finds the
// private slots through the meta-object and runs each one once per row of its _data slot.
class TstAdminAssistants : public QObject {
  Q_OBJECT

 private slots:
  void listKeepsObjectItems_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("rows");
    // The number, the string and the null are dropped and the two objects stay in their order. The
    // second has no permissions and is still kept, so being an object is the only condition.
    QTest::addRow("mixed list") << QByteArray(
                                       R"([{"user_id":"a1","permissions":["support"]},3,"x",null,{"user_id":"a2"}])")
                                << QByteArray(R"([{"user_id":"a1","permissions":["support"]},{"user_id":"a2"}])");
    // A single object is not taken for a list of one item: the result is empty.
    QTest::addRow("object") << QByteArray(R"({"user_id":"a1"})") << QByteArray("[]");
    QTest::addRow("null") << QByteArray("null") << QByteArray("[]");
  }
  void listKeepsObjectItems() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, rows);
    AppFixture fx;
    fx.backend.registerRpcResult("admin_assistant_list", tx::parseJson(reply));
    AdminAssistantsRepository repo(*fx.client);
    // The comparison is on serialized bytes, so expected rows must be written exactly as dumpJson
    // prints them, without spaces.
    QCOMPARE(tx::dumpJson(tx::toArray(testing::await(repo.listAssistants()).replyRows())), rows);
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, "admin_assistant_list")), QByteArray("{}"));
  }

  // One procedure for every caller: the assistant form is the only one.
  void writes_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QByteArray>("params");
    QTest::addRow("deactivate") << "deactivate"
                                << "admin_assistant_set_status"
                                << QByteArray(R"({"p_assistant_id":"a1","p_is_active":false})");
    QTest::addRow("activate") << "activate"
                              << "admin_assistant_set_status"
                              << QByteArray(R"({"p_assistant_id":"a1","p_is_active":true})");
    // The keys are not in alphabetical order, so a repository that sorted them would fail here.
    QTest::addRow("permissions in the order given")
        << "permissions"
        << "admin_assistant_set_permissions"
        << QByteArray(R"({"p_assistant_id":"a1","p_permissions":["releases","support","manage_users"]})");
    // An empty set must still send p_permissions as an empty array; leaving the parameter out
    // would not match.
    QTest::addRow("no permissions: an empty list")
        << "no-permissions"
        << "admin_assistant_set_permissions" << QByteArray(R"({"p_assistant_id":"a1","p_permissions":[]})");
  }
  void writes() {
    QFETCH(QString, op);
    QFETCH(QString, procedure);
    QFETCH(QByteArray, params);
    AppFixture fx;
    fx.backend.registerRpcResult(procedure, Json());
    fx.signInAs(Role::Admin);
    AdminAssistantsRepository repo(*fx.client);
    // The op text picks the call. A new row whose op matches none of these lines makes no call and
    // fails at the procedure name check below.
    if (op == "deactivate") testing::await(repo.setActive(false, "a1"));
    if (op == "activate") testing::await(repo.setActive(true, "a1"));
    if (op == "permissions") testing::await(repo.setPermissions("a1", {"releases", "support", "manage_users"}));
    if (op == "no-permissions") testing::await(repo.setPermissions("a1", {}));
    // Comparing the whole list also proves that exactly one procedure was called.
    QCOMPARE(procedureNames(fx.backend), QStringList{procedure});
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, procedure)), params);
    // A write must not look up the caller's assistant row first to choose a procedure.
    QVERIFY(tableReads(fx.backend, "admin_assistants").isEmpty());
  }

  void writeFailuresPassUnchanged() {
    AppFixture fx;
    failRpc(fx.backend, "admin_assistant_set_status");
    AdminAssistantsRepository repo(*fx.client);
    QCOMPARE(outcome(repo.setActive(true, "a1")), QString("PostgrestException"));
  }

  void myPermissions_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("keys");
    // The repeated "support" collapses: three items give two keys.
    QTest::addRow("list of keys") << QByteArray(R"(["manage_teachers","support","support"])")
                                  << QStringList{"manage_teachers", "support"};
    QTest::addRow("items in their text form")
        << QByteArray(R"(["releases",3,true])") << QStringList{"3", "releases", "true"};
    QTest::addRow("object") << QByteArray(R"({"support":true})") << QStringList{};
    QTest::addRow("null") << QByteArray("null") << QStringList{};
  }
  void myPermissions() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, keys);
    AppFixture fx;
    fx.backend.registerRpcResult("admin_assistant_my_permissions", tx::parseJson(reply));
    AdminAssistantsRepository repo(*fx.client);
    QStringList actual = testing::await(repo.getMyPermissions()).values();
    // Sorting makes the check independent of the order the keys come back in, so the expected
    // lists must be written sorted, as in "3", "releases", "true".
    actual.sort();
    QCOMPARE(actual, keys);
  }

  void assistantTest_data() {
    QTest::addColumn<QString>("row");  // JSON of is_active, or "none"
    QTest::addColumn<bool>("expected");
    QTest::addRow("active") << "true" << true;
    QTest::addRow("inactive") << "false" << false;
    QTest::addRow("is_active null") << "null" << false;
    // The inner quotes belong to the JSON, so this parses to a string, whereas the "active" row
    // parses to a boolean. Only the boolean true counts as active.
    QTest::addRow("is_active as text") << R"("true")" << false;
    QTest::addRow("is_active as 1") << "1" << false;
    QTest::addRow("no row") << "none" << false;
  }
  void assistantTest() {
    QFETCH(QString, row);
    QFETCH(bool, expected);
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    // Another user's active row is present in every case. If the read were not narrowed to the
    // signed-in user, "no row" could find this one.
    db.insert("admin_assistants", Json{{"user_id", "someone-else"}, {"is_active", true}});
    // "none" is tested before parsing because it is not JSON. It differs from "null", which gives
    // a row whose is_active is null.
    signInAsAssistant(fx, row == "none" ? std::nullopt : std::optional<Json>(tx::parseJson(row.toUtf8())));
    AdminAssistantsRepository repo(*fx.client);
    QCOMPARE(testing::await(repo.isAssistant()), expected);
    const auto reads = tableReads(fx.backend, "admin_assistants");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(queryText(reads[0]), "select=user_id,is_active&user_id=eq." + kAssistantId);
    // This media type asks PostgREST for one object instead of an array, and the "no row" case
    // must still come out as false.
    QCOMPARE(reads[0].header("accept"), QByteArray("application/vnd.pgrst.object+json"));
  }

  void primaryAdmin_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("expected");
    QTest::addRow("admin, active") << "admin"
                                   << "active" << true;
    QTest::addRow("admin, suspended") << "admin"
                                      << "suspended" << false;
    // Role and status are matched exactly: a different case or a trailing space is enough for a
    // no.
    QTest::addRow("role with a capital") << "Admin"
                                         << "active" << false;
    QTest::addRow("role with a space") << "admin "
                                       << "active" << false;
    QTest::addRow("status with a capital") << "admin"
                                           << "Active" << false;
    QTest::addRow("staff") << "staff"
                           << "active" << false;
    // An empty role tells the test to remove the profile, not to store an empty one.
    QTest::addRow("no profile") << ""
                                << "" << false;
  }
  void primaryAdmin() {
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(bool, expected);
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    fx.signInAs(Role::Admin);
    // The administrator's profile as the case gives it, or none.
    const auto mine = [](const Json& row) { return tx::textOf(row, "id") == kAdminId; };
    if (role.isEmpty()) db.remove("profiles", mine);
    else db.update("profiles", mine, Json{{"role", tx::toStd(role)}, {"status", tx::toStd(status)}});
    AdminAssistantsRepository repo(*fx.client);
    QCOMPARE(testing::await(repo.isPrimaryAdmin()), expected);
    // Taking the last read keeps the check valid even if signing in has read the table as well.
    QCOMPARE(queryText(tableReads(fx.backend, "profiles").last()), "select=role,status&id=eq." + kAdminId);
  }

  // Signed out, both questions answer no without asking the backend.
  void signedOutAnswersNo() {
    AppFixture fx;
    AdminAssistantsRepository repo(*fx.client);
    QCOMPARE(testing::await(repo.isAssistant()), false);
    QCOMPARE(testing::await(repo.isPrimaryAdmin()), false);
    // Counts requests of every kind, not just reads of the two tables.
    QCOMPARE(fx.backend.requests().size(), 0);
  }

  // A failed read reaches the caller.
  void failedReadsPassUnchanged() {
    AppFixture fx;
    // Signing in is needed: signed out, both questions answer false without a request, and no
    // failure could arise.
    fx.signInAs(Role::Admin);
    breakAssistantTable(fx);
    breakTable(fx.backend.db(), "profiles");
    AdminAssistantsRepository repo(*fx.client);
    QCOMPARE(outcome(repo.isAssistant()), QString("PostgrestException"));
    QCOMPARE(outcome(repo.isPrimaryAdmin()), QString("PostgrestException"));
  }
};

// Starts the tests without a GUI application, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstAdminAssistants)
#include "tst_admin_assistants.moc"
