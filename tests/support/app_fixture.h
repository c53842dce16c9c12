#pragma once

#include "app/core/services/app_services.h"
#include "tests/support/test_support.h"

#include <QMetaType>
#include <QString>
#include <memory>

class QWidget;

namespace testing {

enum class Role { Admin, Assistant, Teacher, Student, Parent };

// Whether the backend refuses what the hosted project's row and storage rules refuse (see
// localbackend/access_rules.h). Every page and repository test runs under them: one that passes only
// because the rules are off would fail against the real project. Off serves the cases that show
// what the client checks on its own, for rows a backend with looser rules would let through.
enum class AccessRules { Enforced, Off };

// The one backend fixture of the app's tests: a local backend holding the shared schema
// (tests/data/seed.json) under the platform's rules, a client on it, a recording link launcher
// and the services object that pages and the composition root are handed. A test adds only the
// rows its case needs; rows it seeds in code are the service role's, every request a page sends
// is its signed-in user's.
struct AppFixture : BackendFixture {
  static inline const QString password = QStringLiteral("secret-pass-1");

  explicit AppFixture(AccessRules rules = AccessRules::Enforced);
  ~AppFixture();

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<AppServices> services;

  // The id a role's user gets when the test names none.
  static QString defaultId(Role role);
  // A user of the role with an active profile row (an assistant also gets an active assistant row
  // with every permission key; a teacher a current subscription; a student may use the portal),
  // signed in on the fixture's client; the requests made so far are forgotten, so a test sees
  // only what it causes. Gives the user's id.
  QString signInAs(Role role, const QString& id = {});
  // The same user without signing in. The e-mail is "<id>@example.test".
  QString addUser(Role role, const QString& id = {});
  static QString emailOf(const QString& id) { return id + QStringLiteral("@example.test"); }

  // Rows for the case: {"table": [rows], ...} or a seed document {"tables": {"t": {"rows": []}}}.
  // Tables of the shared schema keep their keys; an unknown table is made with an "id" key.
  void addRows(const tx::Json& rows);
  void addRows(const char* json) { addRows(tx::Json::parse(json)); }

  // The demo program's own handler set (lb::registerDemoBackend) in place of the fixture's
  // stand-in for the portal check, so that a test meets the procedures and functions as the demo
  // answers them.
  void useDemoHandlers();

  // Makes this fixture's client and launcher the process-wide ones while it lives, for the code
  // under test that still reads them (the composition root, app-wide listeners).
  void makeProcessWide();

 private:
  bool processWide_ = false;
};

// The shared schema and its seed rows (none by default), as a seed document.
const tx::Json& sharedSeed();

// Saves a widget's picture at 1280x800 as <build>/screenshots/<name>.png (for a person to look at).
bool saveScreenshot(QWidget* widget, const QString& name);

}  // namespace testing

// A test table may run some of its rows against a backend that lets every row through.
Q_DECLARE_METATYPE(testing::AccessRules)
