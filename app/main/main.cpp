#include "app/main/main.h"

#include "app/core/config/app_config.h"
#include "app/core/config/demo_backend.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/network/network_status_service.h"
#include "platform/backend/backend_client.h"
#include "platform/store/box_store.h"
#include "platform/store/secure_store.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcMain, "talvorix.main")

namespace {

std::function<QWidget*()>& rootViewFactory() {
  static std::function<QWidget*()> factory = [] {
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("TalvorApp"));
    window->setWindowTitle(QStringLiteral("talvorix"));
    window->setCentralWidget(new QLabel(QStringLiteral("Talvorix")));
    return window;
  };
  return factory;
}

// Each platform service is set up on its own; one that fails is logged and the others still come up.
void registerPlatformServices() {
  struct Registration {
    const char* name;
    std::function<void()> run;
  };
  const Registration registrations[] = {
      {"file picker", [] {}},
      {"secure key store", [] { tx::SecureStore::install(tx::makeSystemSecureStore()); }},
      {"platform folders", [] {}},
      {"preferences store", [] {}},
      {"URL launcher", [] {}},
      {"video player", [] {}},
  };
  for (const auto& r : registrations) {
    try {
      r.run();
    } catch (const std::exception& e) {
      qCWarning(lcMain) << "registering" << r.name << "failed:" << tx::describe(e).typeName;
    }
  }
}

QCoro::Task<> showRootView(QString dataDirectory) {
  try {
    QWidget* root = co_await startClient(dataDirectory, AppConfig::backendUrl, AppConfig::publishableKey);
    root->resize(1280, 720);
    root->show();
  } catch (const std::exception& e) {
    auto info = tx::describe(e);
    qCCritical(lcMain).noquote() << "start-up stopped:" << info.text;
    QCoreApplication::exit(1);
  }
}

}  // namespace

void setRootViewFactory(std::function<QWidget*()> factory) { rootViewFactory() = std::move(factory); }

QCoro::Task<QWidget*> startClient(QString dataDirectory, QString backendUrl, QString publishableKey) {
  AppConfig::validateUrl(backendUrl);

  tx::BoxStore::initialize(dataDirectory);

  auto* client = new tx::BackendClient(backendUrl, publishableKey, tx::SecureStore::instance(), qApp);
  tx::BackendClient::setInstance(client);
  co_await client->auth().initialize();

  tx::detach(NetworkStatusService::instance().start(), "connectivity service start");

  co_return rootViewFactory()();
}

int talvorixMain(int argc, char** argv) {
  registerPlatformServices();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("talvorix"));
  QApplication::setOrganizationName(QStringLiteral("talvorix"));
  QApplication::setLayoutDirection(Qt::RightToLeft);

  // The configuration check comes first: with a bad URL nothing else is set up.
  try {
    AppConfig::validate();
  } catch (const tx::Failure& e) {
    qCCritical(lcMain).noquote() << e.text();
    return 1;
  }
  if (DemoBackend::isDemoBuild()) DemoBackend::trustCertificate();
  const QString dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  tx::detach(showRootView(dataDirectory), "start-up");
  return app.exec();
}
