#include "app/core/widgets/count_badge.h"

#include "app/core/widgets/icons.h"

#include <QResizeEvent>
#include <algorithm>

namespace CountBadge {

QString text(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QLabel* make(QWidget* parent, const QString& name) {
  auto* badge = new QLabel(parent);
  badge->setObjectName(name);
  badge->setProperty("homeBadge", true);
  // Its own look, so that it reads the same on any page.
  badge->setStyleSheet(
      QStringLiteral("QLabel { background: #d32f2f; color: #ffffff; border-radius: 9px; "
                     "font-size: 10px; font-weight: 700; padding: 0 5px; }"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumSize(18, 18);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->hide();
  return badge;
}

void set(QLabel* badge, int count) {
  if (!badge) return;
  const QString shown = text(count);
  badge->setText(shown);
  badge->setVisible(!shown.isEmpty());
  badge->adjustSize();
}

}  // namespace CountBadge

BadgeToolButton::BadgeToolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent)
    : QToolButton(parent) {
  setObjectName(name);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setIcon(appIcon(icon, QColor(0x1F, 0x1B, 0x2E)));
  setIconSize({24, 24});
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(44, 44);
  badge_ = CountBadge::make(this, name + QStringLiteral("Badge"));
}

void BadgeToolButton::setCount(int count) {
  CountBadge::set(badge_, count);
  place();
}

void BadgeToolButton::place() {
  // On the button's top end corner, over the icon's edge.
  const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - badge_->width() - 2;
  badge_->move(std::max(0, x), 2);
  badge_->raise();
}

void BadgeToolButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  place();
}
