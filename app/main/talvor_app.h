#pragma once

#include "platform/backend/auth.h"

#include <QWidget>
#include <functional>

namespace tx {
class Navigator;
}

// The root view: the app's one window. It gives the application the light theme and right-to-left
// direction, shows the root navigator of appRouter (inside the page wrapper), and listens to the
// backend client's auth-state stream: every event bumps authRefreshNotifier, and a
// password-recovery event opens "/reset-password".
class TalvorApp : public QWidget {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("Talvorix");

  explicit TalvorApp(QWidget* parent = nullptr);
  ~TalvorApp() override;

  tx::Navigator* navigator() const { return navigator_; }

  // What wraps the navigator that shows every page (the app-wide listeners that live above all
  // pages); by default the attendance-prompt listener. Set before the root view is made; an empty
  // wrapper shows the navigator bare.
  static void setNavigatorWrapper(std::function<QWidget*(QWidget* navigator)> wrapper);

  // Arabic texts for the toolkit's own components, when the system has them.
  static void installToolkitTexts();

 private:
  void onAuthEvent(tx::AuthClient::Event event);
  void onAuthFailure(const tx::FailureInfo& failure);

  tx::Navigator* navigator_;
  QMetaObject::Connection authSubscription_, authFailureSubscription_;
};
