#pragma once

#include "platform/backend/auth.h"

#include <QWidget>
#include <functional>
#include <memory>

class AppServices;

namespace tx {
class Navigator;
}

// The root view: the app's one window. It gives the application the light theme and right-to-left
// direction, shows the root navigator of appRouter (inside the page wrapper), and listens to the
// auth-state stream: every event bumps authRefreshNotifier, and a
// password-recovery event opens "/reset-password".
class TalvorApp : public QWidget {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("Talvorix");

  // Without services the root view makes them over the process's backend client.
  explicit TalvorApp(QWidget* parent = nullptr);
  explicit TalvorApp(std::shared_ptr<AppServices> services, QWidget* parent = nullptr);
  ~TalvorApp() override;

  tx::Navigator* navigator() const { return navigator_; }
  const std::shared_ptr<AppServices>& services() const { return services_; }

  // Arabic texts for the toolkit's own components, when the system has them.
  static void installToolkitTexts();

 private:
  void onAuthEvent(tx::AuthClient::Event event);
  void onAuthFailure(const tx::FailureInfo& failure);

  std::shared_ptr<AppServices> services_;
  tx::Navigator* navigator_;
  QMetaObject::Connection authSubscription_, authFailureSubscription_;
};
