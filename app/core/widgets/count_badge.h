#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolButton>

enum class AppIcon;

// A small red counter over an icon: hidden at 0, the count up to 99, "99+" beyond.
namespace CountBadge {
// "" for 0 or less (no badge), the count up to 99, "99+" from 100.
QString text(int count);
// A hidden counter on `parent`, at least 18 across, that lets taps through to what it covers.
QLabel* make(QWidget* parent, const QString& name);
void set(QLabel* badge, int count);
}  // namespace CountBadge

// An icon button of an app bar with a red counter on its top corner at the start side. The
// counter is named after the button with "Badge" added.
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
  QIcon plainIcon_;
  QSize plainSize_;
  bool lowered_ = false;
};
