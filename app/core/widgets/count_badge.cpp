#include "app/core/widgets/count_badge.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>

namespace CountBadge {

QString text(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QLabel* make(QWidget* parent, const QString& name) {
  auto* badge = tx::plainLabel({}, parent);
  badge->setObjectName(name);
  badge->setProperty("homeBadge", true);
  // Its own look, so that it reads the same on any page.
  badge->setStyleSheet(
      QStringLiteral("QLabel { background: #d32f2f; color: #ffffff; border-radius: 8px; "
                     "font-size: 10px; font-weight: 700; padding: 0 5px; }"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumSize(16, 16);
  badge->setMaximumHeight(16);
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
  setToolTip(tx::plainToolTip(tooltip));
  setAccessibleName(tooltip);
  setIcon(appIcon(icon, QColor(0x1F, 0x1B, 0x2E)));
  setIconSize({24, 24});
  plainIcon_ = QToolButton::icon();
  plainSize_ = iconSize();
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
  // On the button's top start corner. While it shows, the icon stands lower, below it: a counter
  // of two or three figures laid over the icon hid the icon's top, and what it counts with it.
  const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - badge_->width();
  badge_->move(std::max(0, x), 0);
  badge_->raise();
  const bool shown = !badge_->isHidden();
  if (shown == lowered_) return;
  lowered_ = shown;
  if (!shown) {
    setIcon(plainIcon_);
    setIconSize(plainSize_);
    return;
  }
  // The icon drawn at the foot of a taller picture: the button centres the picture, which puts
  // the icon's top below the counter.
  const int drop = 2 * (badge_->height() + 2) - (height() - plainSize_.height());
  QPixmap lowered(plainSize_.width(), plainSize_.height() + std::max(0, drop));
  lowered.fill(Qt::transparent);
  QPainter painter(&lowered);
  painter.drawPixmap(0, lowered.height() - plainSize_.height(), plainIcon_.pixmap(plainSize_));
  painter.end();
  setIconSize(lowered.size());
  setIcon(QIcon(lowered));
}

void BadgeToolButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  place();
}
