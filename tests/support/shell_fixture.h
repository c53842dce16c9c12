#pragma once

#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_router.h"
#include "app/main/talvor_app.h"
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "platform/net/connectivity.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/app_fixture.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace shell {

// Answers connectivity checks as told.
class FakeChecker : public tx::ConnectivityChecker {
 public:
  bool reachable = true;
  QCoro::Task<bool> hasInternetAccess() override { co_return reachable; }
  void listen() override {}
  void unlisten() override {}
};

// The root view over the one app fixture: the real router, guard and pages built with the
// fixture's services, with connectivity under the test's control. One per test executable (the
// router is process-wide).
struct ShellFixture {
  testing::AppFixture fx;
  FakeChecker checker;
  std::unique_ptr<TalvorApp> app;

  ShellFixture() {
    tx::ConnectivityChecker::install(&checker);
    NetworkStatusService::instance().resetForTesting();
    // The root view listens to the process's client for auth events.
    fx.makeProcessWide();
    app = std::make_unique<TalvorApp>(fx.services);
    app->resize(1280, 800);
    app->show();
  }
  ~ShellFixture() {
    app.reset();
    NetworkStatusService::instance().resetForTesting();
    tx::ConnectivityChecker::install(nullptr);
  }

  lb::LocalBackend& backend() { return fx.backend; }
  tx::AuthClient& auth() { return fx.client->auth(); }

  // Empty: no probe answer yet.
  void setOnline(std::optional<bool> online) {
    if (!online) {
      NetworkStatusService::instance().resetForTesting();
      return;
    }
    checker.reachable = *online;
    testing::await(NetworkStatusService::instance().start());
    testing::await(NetworkStatusService::instance().checkNow());
  }

  tx::Navigator* navigator() const { return app->navigator(); }
  QWidget* page() const { return navigator()->currentPage(); }
  QString pageName() const { return page() ? page()->objectName() : QString(); }
  template <typename T>
  T* find(const QString& name) const {
    return page() ? page()->findChild<T*>(name) : nullptr;
  }

  // The open message dialog, if any.
  QDialog* dialog() const { return testing::openDialog(QStringLiteral("messageDialog"), app.get()); }
};

// Waits until the router has no navigation under way, after at least one has finished since spy.
inline bool settled(QSignalSpy& spy) { return spy.count() > 0 && !appRouter().isNavigating(); }

}  // namespace shell

// Navigates and waits for the router to settle.
#define SHELL_GO(location)                                                \
  do {                                                                    \
    QSignalSpy settleSpy_(&appRouter(), &tx::Router::navigationFinished); \
    appRouter().go(location);                                             \
    QTRY_VERIFY(shell::settled(settleSpy_));                              \
  } while (0)
