#pragma once

#include "app/features/teacher/presentation/teacher_dashboard_data.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
enum class AppIcon;

Q_DECLARE_LOGGING_CATEGORY(lcTeacherHome)

// Small views of the teacher home.
namespace teacherhome {

// Tiles in rows whose column count and cell shape follow the width the grid is given.
class ShapeGrid : public QWidget {
  Q_OBJECT
 public:
  using Shape = std::function<GridShape(int width)>;
  ShapeGrid(Shape shape, int spacing, QWidget* parent = nullptr);
  void addTile(QWidget* tile);
  GridShape shape() const { return shape_(width()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  // After a tile is shown or hidden.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<QWidget*> visibleTiles() const;
  Shape shape_;
  int spacing_;
  QList<QPointer<QWidget>> tiles_;
};

// The looks the home's cards, badges, tiles and course buttons share, for the page and its sheets.
QString homeStyleSheet();

// A red counter: hidden at 0, the count up to 99, "99+" beyond.
QLabel* makeBadge(QWidget* parent, const QString& name);
void setBadge(QLabel* badge, int count);

// An icon button of the app bar with a red counter on its corner.
class BadgeToolButton : public QToolButton {
  Q_OBJECT
 public:
  BadgeToolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent = nullptr);
  void setCount(int count);
  QLabel* badge() const { return badge_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QLabel* badge_;
};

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
