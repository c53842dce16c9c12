#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>

// Line icons drawn by the client itself, so that no icon font or image set is needed.
enum class AppIcon {
  Mail, Lock, Eye, EyeOff, WifiOff, Refresh, Logout, Family, LockReset, Password, CheckCircle,
  Checklist, Phone,
  BackArrow,  // points to the right: back, in a right-to-left window
};

QPixmap appIconPixmap(AppIcon icon, int size, const QColor& color);
QIcon appIcon(AppIcon icon, const QColor& color, int size = 24);
// A label showing the icon at the given size.
QLabel* appIconLabel(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
