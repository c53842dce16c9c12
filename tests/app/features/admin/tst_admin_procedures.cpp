// Which form of an administrative procedure the signed-in user calls: the role read once per
// sign-in, read again when the backend refuses a call, and the call made once more only for a role
// that changed.
#include "app/features/admin/data/admin_procedures.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::AppFixture;
using admintest::Json;
using admintest::kAdminId;
using admintest::kAssistantId;
using admintest::outcome;
using admintest::Role;
using admintest::signInAsAssistant;
using testing::procedureNames;
using testing::tableReads;

namespace {

using RoleUnknown = AdminProcedures::RoleUnknown;

// A procedure of no page's, so that no rule of the demo set stands in front of it.
const QString kSuffix = QStringLiteral("check_thing");

void answer(lb::LocalBackend& backend, const QString& name, int status) {
  backend.registerRpc(name, [status](const Json&, const lb::Caller&) {
    if (status == 403) return lb::postgrestError(403, "42501", "permission denied for function");
    if (status != 200) return lb::postgrestError(status, "XX000", "procedure blew up");
    lb::Reply ok;
    ok.body = "null";
    return ok;
  });
}

QString call(AppFixture& fx, RoleUnknown onFailure = RoleUnknown::Fail) {
  return outcome(AdminProcedures(*fx.client).call(kSuffix, Json::object(), onFailure));
}

}  // namespace

class TstAdminProcedures : public QObject {
  Q_OBJECT

 private slots:
  void names() {
    QCOMPARE(AdminProcedures::nameFor("update_teacher_status", false), QString("admin_update_teacher_status"));
    QCOMPARE(AdminProcedures::nameFor("update_teacher_status", true), QString("admin_assistant_update_teacher_status"));
  }

  // Asked once for a sign-in, whatever asks: the procedures and the plain question alike. A new
  // sign-in, of another user or of the same one, asks again.
  void roleKeptForOneSignIn() {
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, 200);
    answer(fx.backend, "admin_assistant_" + kSuffix, 200);
    const QString admin = "admin_" + kSuffix, assistant = "admin_assistant_" + kSuffix;
    // Signing in forgets the requests made so far (AppFixture).
    fx.signInAs(Role::Admin);
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(call(fx, RoleUnknown::AdminForm), QString("ok"));
    QCOMPARE(testing::await(AdminProcedures(*fx.client).isAssistant(RoleUnknown::Fail)), false);
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 1);
    QCOMPARE(procedureNames(fx.backend), QStringList({admin, admin}));

    signInAsAssistant(fx);
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 1);
    QCOMPARE(procedureNames(fx.backend), QStringList({assistant, assistant}));

    testing::await(fx.client->auth().signOut());
    fx.backend.clearRequests();
    QCOMPARE(call(fx), QString("ok"));  // signed out: the administrator's form, nothing read
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 0);
    testing::await(fx.client->auth().signInWithPassword(AppFixture::emailOf(kAssistantId), AppFixture::password));
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 1);
    QCOMPARE(procedureNames(fx.backend), QStringList({admin, assistant}));
    QCOMPARE(testing::queryText(tableReads(fx.backend, "admin_assistants").first()),
             "select=user_id,is_active&user_id=eq." + kAssistantId);
  }

  // A failed read is never kept: under the teachers' rule the administrator's form is called and
  // the next call asks again; under the others' the call fails and nothing is called.
  void failedReadNotKept() {
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, 200);
    admintest::breakAssistantTable(fx);
    fx.signInAs(Role::Admin);
    QCOMPARE(call(fx, RoleUnknown::AdminForm), QString("ok"));
    QCOMPARE(call(fx, RoleUnknown::AdminForm), QString("ok"));
    QCOMPARE(call(fx, RoleUnknown::Fail), QString("PostgrestException"));
    QCOMPARE(procedureNames(fx.backend), QStringList({"admin_" + kSuffix, "admin_" + kSuffix}));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 3);
  }

  // After the role was read, the caller's standing changes (or not) and the backend answers the
  // form called from it.
  void refusalReadsTheRoleAgain_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("adminStatus");
    QTest::addColumn<int>("assistantStatus");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("called");
    QTest::addColumn<int>("reads");
    const QString admin = "admin_" + kSuffix, assistant = "admin_assistant_" + kSuffix;
    QTest::addRow("assistant made inactive: called again as administrator")
        << "assistant" << "inactive" << 200 << 403 << "ok" << QStringList{assistant, admin} << 2;
    QTest::addRow("assistant made active: called again as assistant")
        << "inactive assistant" << "active" << 403 << 200 << "ok" << QStringList{admin, assistant} << 2;
    QTest::addRow("nothing changed: the refusal stands, called once")
        << "administrator" << "" << 403 << 200 << "PostgrestException" << QStringList{admin} << 2;
    QTest::addRow("role unreadable now: the refusal stands")
        << "assistant" << "break" << 200 << 403 << "PostgrestException" << QStringList{assistant} << 2;
    QTest::addRow("a failure that is no refusal: the role is not read again")
        << "assistant" << "inactive" << 200 << 500 << "PostgrestException" << QStringList{assistant} << 1;
  }
  void refusalReadsTheRoleAgain() {
    QFETCH(QString, caller);
    QFETCH(QString, change);
    QFETCH(int, adminStatus);
    QFETCH(int, assistantStatus);
    QFETCH(QString, expected);
    QFETCH(QStringList, called);
    QFETCH(int, reads);
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, adminStatus);
    answer(fx.backend, "admin_assistant_" + kSuffix, assistantStatus);
    if (caller == "administrator") fx.signInAs(Role::Admin);
    else signInAsAssistant(fx, Json(caller == "assistant"));
    // The role as it was when this sign-in first asked.
    testing::await(AdminProcedures(*fx.client).isAssistant(RoleUnknown::Fail));
    lb::Database& db = fx.backend.db();
    const auto mine = [](const Json& row) { return tx::textOf(row, "user_id") == kAssistantId; };
    if (change == "inactive" || change == "active")
      db.update("admin_assistants", mine, Json{{"is_active", change == "active"}});
    if (change == "break") admintest::breakAssistantTable(fx);

    QCOMPARE(call(fx), expected);
    QCOMPARE(procedureNames(fx.backend), called);
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), reads);
    const QString asker = caller == "administrator" ? kAdminId : kAssistantId;
    QVERIFY(testing::queryText(tableReads(fx.backend, "admin_assistants").first()).endsWith("user_id=eq." + asker));
  }
};

QTEST_GUILESS_MAIN(TstAdminProcedures)
#include "tst_admin_procedures.moc"
