#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

// Line icons of the student home, drawn in code like the shell's own icons.
enum class HomeIcon {
  School, Bell, Book, Share, Check, CheckCircle, EyeOff, Hourglass, PersonMinus, Qr, Explore, Search, Clear,
  SearchOff, Category, Person, Place, Payments, Sparkle, ArrowUp, ArrowDown, ArrowForward, Chevron, Error, Mail,
  Refresh, Logout, Add, Send, Assignment, Quiz, Attendance, Notes, Chat, Calendar, Badge, Grade, Course
};

QPixmap homeIconPixmap(HomeIcon icon, int size, const QColor& color);
QIcon homeIcon(HomeIcon icon, const QColor& color, int size = 24);
QLabel* homeIconLabel(HomeIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
