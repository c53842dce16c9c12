#pragma once

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QPushButton>
#include <QString>
#include <functional>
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
