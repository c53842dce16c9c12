#pragma once

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"

#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// The error view a student page shows for a failed load, its retry button with the refresh icon.
// A failed load always follows the loading view, so an error view already in front is this load's
// and is left as it is (focus and all) by a second render.
inline void showLoadError(PageBody* body, const QString& title, const QString& text, std::function<void()> retry) {
  if (body->current()->objectName() == QLatin1String("errorView")) return;
  body->showError(title, text, std::move(retry));
  if (auto* button = body->current()->findChild<QPushButton*>(QStringLiteral("retryButton")))
    button->setIcon(appIcon(AppIcon::Refresh, Qt::white, 20));
}

// The loading view while the load runs, else this error view after it failed; false when neither
// shows, and the content is to be brought in line.
inline bool showLoadingOrLoadError(PageBody* body, const PageLoad& load, const std::optional<QString>& error,
                                   const QString& title, std::function<void()> retry) {
  if (load.isBusy()) {
    body->showLoading();
    return true;
  }
  if (!error) return false;
  showLoadError(body, title, *error, std::move(retry));
  return true;
}
