#include "app/main/talvor_app.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/main/app_pages.h"
#include "app/main/main.h"
#include "app/main/app_routes.h"
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/data/role_repository.h"
#include "app/features/attendance/presentation/attendance_prompt_listener.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcApp, "talvorix.app")
}  // namespace

// The toolkit's own texts (standard dialog buttons, text-field menus, file dialogs) in Arabic, with
// English as the fallback built into the toolkit. Installed once per process.
void TalvorApp::installToolkitTexts() {
  static QTranslator* translator = nullptr;
  if (translator) return;
  auto* candidate = new QTranslator(QCoreApplication::instance());
  if (candidate->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
  } else {
    qCDebug(lcApp) << "no Arabic texts for the toolkit's own components";
    delete candidate;
  }
}

namespace {
// The theme and the toolkit's texts, before the root view or any of its widgets is made: a widget
// takes the application's font when it is made, and one made before the theme's font would keep
// the system's size under the sheet's family (and load a font of that size for nothing).
QWidget* withAppTheme(QWidget* parent) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    AppTheme::apply(*app);
    TalvorApp::installToolkitTexts();
  }
  return parent;
}
}  // namespace

TalvorApp::TalvorApp(QWidget* parent) : TalvorApp(installationServices(), parent) {}

TalvorApp::TalvorApp(std::shared_ptr<AppServices> services, QWidget* parent)
    : QWidget(withAppTheme(parent)), services_(std::move(services)), navigator_(new tx::Navigator) {
  setObjectName(QStringLiteral("TalvorApp"));
  setWindowTitle(title);
  setAttribute(Qt::WA_StyledBackground);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // One attendance-prompt listener above every page, for as long as the root view lives.
  layout->addWidget(new AttendancePromptListener(services_, navigator_));

  rootNavigatorKey().attach(navigator_);
  installAppPages(appPages());
  installAppRoutes(appRoutes(services_), services_);
  tx::Router& router = appRouter();
  router.setNavigator(navigator_);
  // Pages navigate through the router that shows them.
  services_->setRouter(&router);
  // A refreshed page asks the guard again: an account suspended, or an assistant's rights taken,
  // since the page opened leads to where the guard sends it, not to the pages it held.
  PageKit::setRefreshHook([] { appRouter().refresh(); });

  const auto session = services_->get<RoleRepository>();
  authSubscription_ = session->watchAuth(this, [this](tx::AuthClient::Event event) { onAuthEvent(event); });
  authFailureSubscription_ =
      session->watchAuthFailures(this, [this](const tx::FailureInfo& failure) { onAuthFailure(failure); });

  router.start();
}

TalvorApp::~TalvorApp() {
  PageKit::setRefreshHook({});
  disconnect(authSubscription_);
  disconnect(authFailureSubscription_);
}

void TalvorApp::onAuthEvent(tx::AuthClient::Event event) {
  const char* kind = QMetaEnum::fromType<tx::AuthClient::Event>().valueToKey(int(event));
  qCDebug(lcApp).noquote() << QStringLiteral("Supabase Auth Event: ") + QString::fromLatin1(kind ? kind : "?");
  authRefreshNotifier().increment();
  if (event == tx::AuthClient::Event::PasswordRecovery) {
    // After the current event has been handled everywhere, and only while the root view lives.
    QTimer::singleShot(0, this, [] { appRouter().go(QStringLiteral("/reset-password")); });
  }
}

void TalvorApp::onAuthFailure(const tx::FailureInfo& failure) {
  const QString message = AppErrorMessage::isNetworkError(failure.typeName, failure.text)
                              ? AppErrorMessage::networkMessage
                              : AppErrorMessage::genericMessage;
  qCDebug(lcApp).noquote() << QStringLiteral("Supabase Auth State Error: ") + message;
}
