/*
 * Checks which procedure or table each call of the assistants repository reaches, what it sends
 * and how replies become results. Slots ending in _data supply the rows for the slot of the same
 * name. A test first registers replies or inserts table rows, then signs in if the call needs an
 * account, then calls the repository and compares the result with the requests the backend
 * recorded.
 */
#include "app/features/admin/data/admin_assistants_repository.h"
#include "tests/app/admin/admin_backend.h"

#include <QTest>

using namespace admintest;

// Each test builds its own AdminBackend, so rows, sessions and recorded requests never carry over
// from one case to the next.
class TstAdminAssistants : public QObject {
  Q_OBJECT

 private slots:
  void listKeepsObjectItems_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("rows");
    // Five items go in and two come out: the number, the text and the null are dropped, while the
    // objects keep their order and content.
    QTest::addRow("mixed list") << QByteArray(R"([{"user_id":"a1","permissions":["support"]},3,"x",null,{"user_id":"a2"}])")
                                << QByteArray(R"([{"user_id":"a1","permissions":["support"]},{"user_id":"a2"}])");
    // A lone object is not taken as a list of one.
    QTest::addRow("object") << QByteArray(R"({"user_id":"a1"})") << QByteArray("[]");
    QTest::addRow("null") << QByteArray("null") << QByteArray("[]");
  }
  void listKeepsObjectItems() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, rows);
    AdminBackend b;
    b.backend.registerRpcResult("admin_assistant_list", tx::parseJson(reply));
    AdminAssistantsRepository repo(b.client);
    QCOMPARE(tx::dumpJson(tx::toArray(testing::await(repo.listAssistants()))), rows);
    // rpcParams() gives null unless there was exactly one call, so "{}" proves both a single call
    // and an empty parameter object.
    QCOMPARE(tx::dumpJson(b.rpcParams("admin_assistant_list")), QByteArray("{}"));
  }

  // One procedure for every caller: the assistant form is the only one.
  void writes_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QByteArray>("params");
    QTest::addRow("deactivate") << "deactivate" << "admin_assistant_set_status"
                                << QByteArray(R"({"p_assistant_id":"a1","p_is_active":false})");
    QTest::addRow("activate") << "activate" << "admin_assistant_set_status"
                              << QByteArray(R"({"p_assistant_id":"a1","p_is_active":true})");
    QTest::addRow("permissions in the order given") << "permissions" << "admin_assistant_set_permissions"
                                                    << QByteArray(R"({"p_assistant_id":"a1","p_permissions":["releases","support","manage_users"]})");
    // Clearing all permissions must still send the parameter, as [] and not as null or left out.
    QTest::addRow("no permissions: an empty list") << "no-permissions" << "admin_assistant_set_permissions"
                                                   << QByteArray(R"({"p_assistant_id":"a1","p_permissions":[]})");
  }
  void writes() {
    QFETCH(QString, op);
    QFETCH(QString, procedure);
    QFETCH(QByteArray, params);
    AdminBackend b;
    // A null reply is enough: the writes need no row back.
    b.backend.registerRpcResult(procedure, Json());
    b.signInAsAdmin();
    b.backend.clearRequests();
    AdminAssistantsRepository repo(b.client);
    // The flag comes first here, whereas setPermissions takes the id first.
    if (op == "deactivate") testing::await(repo.setActive(false, "a1"));
    if (op == "activate") testing::await(repo.setActive(true, "a1"));
    if (op == "permissions") testing::await(repo.setPermissions("a1", {"releases", "support", "manage_users"}));
    if (op == "no-permissions") testing::await(repo.setPermissions("a1", {}));
    // Comparing the whole list also rules out a second procedure call.
    QCOMPARE(b.rpcNames(), QStringList{procedure});
    QCOMPARE(tx::dumpJson(b.rpcParams(procedure)), params);
    // The write does not look up the caller's own assistant row first.
    QVERIFY(b.tableReads("admin_assistants").isEmpty());
  }

  void writeFailuresPassUnchanged() {
    AdminBackend b;
    b.failRpc("admin_assistant_set_status");
    AdminAssistantsRepository repo(b.client);
    // outcome() gives a bare type name only for failures that are not the data layer's own; a
    // wrapped one would read "_Exception: " and its text.
    QCOMPARE(outcome(repo.setActive(true, "a1")), QString("PostgrestException"));
  }

  void myPermissions_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("keys");
    QTest::addRow("list of keys") << QByteArray(R"(["manage_teachers","support","support"])")
                                  << QStringList{"manage_teachers", "support"};
    // The number 3 and the value true become "3" and "true" instead of being dropped. The expected
    // keys are written in sorted order, digits before letters.
    QTest::addRow("items in their text form") << QByteArray(R"(["releases",3,true])") << QStringList{"3", "releases", "true"};
    QTest::addRow("object") << QByteArray(R"({"support":true})") << QStringList{};
    QTest::addRow("null") << QByteArray("null") << QStringList{};
  }
  void myPermissions() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, keys);
    AdminBackend b;
    b.backend.registerRpcResult("admin_assistant_my_permissions", tx::parseJson(reply));
    AdminAssistantsRepository repo(b.client);
    QStringList actual = testing::await(repo.getMyPermissions()).values();
    // The test relies on no order of the returned keys, so it sorts them; expected lists in the
    // data must be sorted too.
    actual.sort();
    QCOMPARE(actual, keys);
  }

  void assistantTest_data() {
    QTest::addColumn<QString>("row");  // JSON of is_active, or "none"
    QTest::addColumn<bool>("expected");
    QTest::addRow("active") << "true" << true;
    QTest::addRow("inactive") << "false" << false;
    QTest::addRow("is_active null") << "null" << false;
    // Only the JSON value true counts as active: neither the text "true" here nor the number 1
    // below is converted.
    QTest::addRow("is_active as text") << R"("true")" << false;
    QTest::addRow("is_active as 1") << "1" << false;
    QTest::addRow("no row") << "none" << false;
  }
  void assistantTest() {
    QFETCH(QString, row);
    QFETCH(bool, expected);
    AdminBackend b;
    // Another user's active row is present in every case, so a read that forgot to filter by user
    // could not pass "no row".
    b.db.insert("admin_assistants", Json{{"user_id", "someone-else"}, {"is_active", true}});
    // "none" inserts no row at all, while "null" inserts a row whose is_active is null.
    b.signInAsAssistant(row == "none" ? std::nullopt : std::optional<Json>(tx::parseJson(row.toUtf8())));
    b.backend.clearRequests();
    AdminAssistantsRepository repo(b.client);
    QCOMPARE(testing::await(repo.isAssistant()), expected);
    const auto reads = b.tableReads("admin_assistants");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(queryOf(reads[0]), "select=user_id,is_active&user_id=eq." + b.assistantId);
    // This media type asks for a single object instead of a list. PostgREST refuses it when no row
    // matches, yet the "no row" case expects a plain false.
    QCOMPARE(reads[0].header("accept"), QByteArray("application/vnd.pgrst.object+json"));
  }

  void primaryAdmin_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("expected");
    QTest::addRow("admin, active") << "admin" << "active" << true;
    QTest::addRow("admin, suspended") << "admin" << "suspended" << false;
    // Role and status must match exactly; a capital or a trailing space is enough for a no.
    QTest::addRow("role with a capital") << "Admin" << "active" << false;
    QTest::addRow("role with a space") << "admin " << "active" << false;
    QTest::addRow("status with a capital") << "admin" << "Active" << false;
    QTest::addRow("staff") << "staff" << "active" << false;
    QTest::addRow("no profile") << "" << "" << false;
  }
  void primaryAdmin() {
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(bool, expected);
    AdminBackend b;
    // An empty role stands for an account without a profile row.
    if (!role.isEmpty())
      b.db.insert("profiles", Json{{"id", tx::toStd(b.adminId)}, {"role", tx::toStd(role)}, {"status", tx::toStd(status)}});
    b.signInAsAdmin();
    b.backend.clearRequests();
    AdminAssistantsRepository repo(b.client);
    QCOMPARE(testing::await(repo.isPrimaryAdmin()), expected);
    // Only the latest profile read is checked; the number of reads is left open, unlike in
    // assistantTest.
    QCOMPARE(queryOf(b.tableReads("profiles").last()), "select=role,status&id=eq." + b.adminId);
  }

  // Signed out, both questions answer no without asking the backend.
  void signedOutAnswersNo() {
    AdminBackend b;
    AdminAssistantsRepository repo(b.client);
    QCOMPARE(testing::await(repo.isAssistant()), false);
    QCOMPARE(testing::await(repo.isPrimaryAdmin()), false);
    QCOMPARE(b.backend.requests().size(), 0);
  }

  // A failed read reaches the caller.
  void failedReadsPassUnchanged() {
    AdminBackend b;
    b.breakAssistantTable();
    // Recreated without role and status, the table can no longer serve the columns
    // isPrimaryAdmin() selects.
    b.db.createTable("profiles", {"id"}, Json::object(), {"id"});
    // Signing in is essential: signed out, both questions answer no without a read, and no failure
    // would show.
    b.signInAsAdmin();
    AdminAssistantsRepository repo(b.client);
    QCOMPARE(outcome(repo.isAssistant()), QString("PostgrestException"));
    QCOMPARE(outcome(repo.isPrimaryAdmin()), QString("PostgrestException"));
  }
};

// No window is needed, so a core application will do. The moc include below is required because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstAdminAssistants)
#include "tst_admin_assistants.moc"
