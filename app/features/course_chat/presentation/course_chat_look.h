#pragma once

#include "platform/ui/snack_bar.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The course chat's own colours, and how it tells its user what happened: its snack bar in navy,
// the one before it taken away first.
namespace CourseChatLook {
inline const QColor navy{0xFF0F1B3D};
inline const QColor barTop{0xFF0D2B6B};
inline const QColor barBottom{0xFF1A4FA3};

inline void tell(QWidget* page, const QString& text) {
  tx::SnackBar::hideCurrent(page);
  tx::SnackBar::show(page, text, tx::SnackBar::defaultDuration, navy);
}
}  // namespace CourseChatLook
