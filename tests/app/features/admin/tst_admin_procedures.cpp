// Which form of an administrative procedure the signed-in user calls: the role asked afresh before
// every call, and what a failed question does under each rule.
#include "app/features/admin/data/admin_procedures.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::AppFixture;
using admintest::Json;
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

  // Asked afresh before every call, whatever asks: the procedures and the plain question alike;
  // signed out, nothing is asked and the administrator's form is called.
  void roleAskedBeforeEveryCall() {
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, 200);
    answer(fx.backend, "admin_assistant_" + kSuffix, 200);
    const QString admin = "admin_" + kSuffix, assistant = "admin_assistant_" + kSuffix;
    // Signing in forgets the requests made so far (AppFixture).
    fx.signInAs(Role::Admin);
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(call(fx, RoleUnknown::AdminForm), QString("ok"));
    QCOMPARE(testing::await(AdminProcedures(*fx.client).isAssistant(RoleUnknown::Fail)), false);
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 3);
    QCOMPARE(procedureNames(fx.backend), QStringList({admin, admin}));

    signInAsAssistant(fx);
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 2);
    QCOMPARE(procedureNames(fx.backend), QStringList({assistant, assistant}));
    QCOMPARE(testing::queryText(tableReads(fx.backend, "admin_assistants").first()),
             "select=user_id,is_active&user_id=eq." + kAssistantId);

    testing::await(fx.client->auth().signOut());
    fx.backend.clearRequests();
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 0);
    QCOMPARE(procedureNames(fx.backend), QStringList({admin}));
  }

  // An assistant made inactive between two calls is served as an administrator's form at the very
  // next one (which the backend then judges), and made active again as an assistant.
  void standingChangeTakesEffectAtOnce() {
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, 403);
    answer(fx.backend, "admin_assistant_" + kSuffix, 200);
    const QString admin = "admin_" + kSuffix, assistant = "admin_assistant_" + kSuffix;
    signInAsAssistant(fx);
    QCOMPARE(call(fx), QString("ok"));
    lb::Database& db = fx.backend.db();
    const auto mine = [](const Json& row) { return tx::textOf(row, "user_id") == kAssistantId; };
    db.update("admin_assistants", mine, Json{{"is_active", false}});
    QCOMPARE(call(fx), QString("PostgrestException"));
    db.update("admin_assistants", mine, Json{{"is_active", true}});
    QCOMPARE(call(fx), QString("ok"));
    QCOMPARE(procedureNames(fx.backend), QStringList({assistant, admin, assistant}));
  }

  // A failed read: under the teachers' rule the administrator's form is called; under the others'
  // the call fails and nothing is called.
  void failedRead() {
    AppFixture fx;
    answer(fx.backend, "admin_" + kSuffix, 200);
    admintest::breakAssistantTable(fx);
    fx.signInAs(Role::Admin);
    QCOMPARE(call(fx, RoleUnknown::AdminForm), QString("ok"));
    QCOMPARE(call(fx, RoleUnknown::Fail), QString("PostgrestException"));
    QCOMPARE(procedureNames(fx.backend), QStringList({"admin_" + kSuffix}));
    QCOMPARE(tableReads(fx.backend, "admin_assistants").size(), 2);
  }
};

QTEST_GUILESS_MAIN(TstAdminProcedures)
#include "tst_admin_procedures.moc"
