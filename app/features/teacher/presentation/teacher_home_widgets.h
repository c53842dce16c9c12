#pragma once

#include "app/core/widgets/count_badge.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/shape_grid.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTeacherHome)

// Small views of the teacher home.
namespace teacherhome {

// The looks the home's cards, badges, tiles and course buttons share, for the page and its sheets.
QString homeStyleSheet();

// The kit's red counter, for the home's tiles and buttons.
inline QLabel* makeBadge(QWidget* parent, const QString& name) { return CountBadge::make(parent, name); }
inline void setBadge(QLabel* badge, int count) { CountBadge::set(badge, count); }

// A sheet over the bottom of the window: a drag handle, right to left, at most `heightShare` of
// the window's height (its content scrolls beyond), closed by Esc or its close button. The
// caller fills column().
class BottomSheet : public QDialog {
  Q_OBJECT
 public:
  BottomSheet(QWidget* page, const QString& name, double heightShare);
  QVBoxLayout* column() const { return column_; }
  // Sizes and places the sheet over the bottom of the page's window.
  void fit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<QWidget> page_;
  double heightShare_;
  QWidget* content_;
  QVBoxLayout* column_;
};

}  // namespace teacherhome
