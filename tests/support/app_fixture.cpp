#include "tests/support/app_fixture.h"

#include "app/core/network/network_status_service.h"
#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/demo_backend.h"

#include <QDir>
#include <QFile>
#include <QWidget>

namespace testing {

const tx::Json& sharedSeed() {
  static const tx::Json seed = [] {
    QFile file(QStringLiteral(TALVORIX_TEST_DATA_DIR "/seed.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("the shared test seed is missing: %s", qPrintable(file.fileName()));
    return tx::Json::parse(file.readAll().toStdString());
  }();
  return seed;
}

AppFixture::AppFixture(AccessRules rules) {
  backend.loadSeed(sharedSeed());
  if (rules == AccessRules::Enforced) lb::installAccessRules(backend);
  // The guard asks whether a student may use the portal; the seed's students may.
  backend.registerRpcResult(QStringLiteral("student_can_access_portal"), true);
  services = std::make_shared<AppServices>(*client, NetworkStatusService::instance(), launcher);
}

void AppFixture::useDemoHandlers() {
  backend.unregisterRpc(QStringLiteral("student_can_access_portal"));
  lb::registerDemoBackend(backend);
}

AppFixture::~AppFixture() {
  if (processWide_) {
    tx::UrlLauncher::install(nullptr);
    tx::BackendClient::setInstance(nullptr);
  }
}

void AppFixture::makeProcessWide() {
  processWide_ = true;
  tx::BackendClient::setInstance(client.get());
  tx::UrlLauncher::install(launcher);
}

QString AppFixture::defaultId(Role role) {
  switch (role) {
    case Role::Admin: return QStringLiteral("u-admin");
    case Role::Assistant: return QStringLiteral("u-assistant");
    case Role::Teacher: return QStringLiteral("u-teacher");
    case Role::Student: return QStringLiteral("u-me");
    case Role::Parent: return QStringLiteral("u-parent");
  }
  return {};
}

QString AppFixture::addUser(Role role, const QString& givenId) {
  const QString id = givenId.isEmpty() ? defaultId(role) : givenId;
  backend.auth().createUser(emailOf(id), password, tx::Json::object(), tx::Json::object(), id);
  const char* profileRole = "student";
  switch (role) {
    case Role::Admin: profileRole = "admin"; break;
    case Role::Assistant: profileRole = "staff"; break;
    case Role::Teacher: profileRole = "teacher"; break;
    case Role::Student: profileRole = "student"; break;
    case Role::Parent: profileRole = "parent"; break;
  }
  const std::string idText = id.toStdString();
  lb::Database& db = backend.db();
  db.remove(QStringLiteral("profiles"), [&](const tx::Json& row) { return tx::textOf(row, "id") == id; });
  db.insert(QStringLiteral("profiles"), {{"id", idText},
                                         {"email", emailOf(id).toStdString()},
                                         {"full_name", idText},
                                         {"role", profileRole},
                                         {"status", "active"}});
  // Every key the platform knows: the rules then open what the page asks for, and a test of a
  // missing key narrows this row (or answers admin_assistant_my_permissions) itself.
  if (role == Role::Assistant)
    db.insert(QStringLiteral("admin_assistants"),
              {{"user_id", idText},
               {"is_active", true},
               {"permissions",
                {"manage_teachers", "manage_students", "manage_courses", "support", "teacher_permissions",
                 "teacher_applications", "manage_users", "subscriptions", "releases", "storage_management",
                 "storage_files", "subscription_finance"}}});
  // A teacher's tools open only with a current subscription; a test of the gate changes this row.
  if (role == Role::Teacher) {
    db.remove(QStringLiteral("teacher_subscriptions"),
              [&](const tx::Json& row) { return tx::textOf(row, "teacher_id") == id; });
    db.insert(QStringLiteral("teacher_subscriptions"), {{"id", "sub-" + idText},
                                                        {"teacher_id", idText},
                                                        {"status", "active"},
                                                        {"starts_at", "2000-01-01T00:00:00Z"},
                                                        {"ends_at", "2999-12-31T00:00:00Z"},
                                                        {"plan_name", "fixture"}});
    // The backend holds a teacher to its permission flags; the fixture's teacher has the ones that
    // are off by default and guard a teacher page's writes (a test of a flag narrows this row; a
    // test's own row for the teacher is laid over it, see addRows).
    db.remove(QStringLiteral("teacher_permissions"),
              [&](const tx::Json& row) { return tx::textOf(row, "teacher_id") == id; });
    db.insert(QStringLiteral("teacher_permissions"), {{"teacher_id", idText},
                                                      {"can_manage_courses", true},
                                                      {"can_manage_financial", true},
                                                      {"can_add_payment", true},
                                                      {"can_edit_payment", true},
                                                      {"can_delete_payment", true},
                                                      {"can_change_student_password", true},
                                                      {"can_manage_course_chat", true}});
  }
  if (role == Role::Student && db.rowsWhere(QStringLiteral("students"), QStringLiteral("id"), idText).isEmpty())
    db.insert(QStringLiteral("students"), {{"id", idText}});
  return id;
}

QString AppFixture::signInAs(Role role, const QString& givenId) {
  const QString id = addUser(role, givenId);
  await(client->auth().signInWithPassword(emailOf(id), password));
  backend.clearRequests();
  return id;
}

void AppFixture::addRows(const tx::Json& document) {
  const tx::Json& tables = document.contains("tables") ? document["tables"] : document;
  lb::Database& db = backend.db();
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    const QString table = QString::fromStdString(it.key());
    const tx::Json& rows = it.value().is_array() ? it.value() : tx::field(it.value(), "rows");
    if (!db.hasTable(table)) db.createTable(table);
    for (const auto& row : rows) {
      // A teacher's permission row of the case is laid over the one its fixture teacher was given:
      // the flags the case names are its own, the others stay as the fixture set them.
      if (table == QLatin1String("teacher_permissions")) {
        tx::Json merged = db.rowsWhere(table, QStringLiteral("teacher_id"), tx::field(row, "teacher_id")).value(0);
        if (!merged.is_object()) merged = tx::Json::object();
        for (auto it = row.begin(); it != row.end(); ++it) merged[it.key()] = it.value();
        db.remove(table, [&](const tx::Json& stored) {
          return tx::field(stored, "teacher_id") == tx::field(row, "teacher_id");
        });
        db.insert(table, merged);
        continue;
      }
      db.insert(table, row);
    }
  }
}

bool saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir =
      qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  QWidget* window = widget->window();
  if (window->size() != QSize(1280, 800)) window->resize(1280, 800);
  // Every pending layout (and the relayout it triggers) is carried out before the picture.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace testing
