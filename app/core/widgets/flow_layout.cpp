/*
 * Places items in rows, starting a new row when the next item does not fit. place() does the walk:
 * with apply it moves the items, without it only the needed height is returned.
 */
#include "app/core/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  // The null for an index out of range is what ends the destructor's loop.
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = 0, y = 0, rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The x > 0 test keeps an item wider than the area from leaving an empty row above it. With
    // width 200, spacing 8 and items 90 wide, the third would end at 286 and wraps.
    if (x > 0 && x + hint.width() > area.width()) {
      x = 0;
      y += rowHeight + spacing_;
      rowHeight = 0;
    }
    if (apply) {
      // QRect::right() is one less than the true edge, hence the + 1.
      const int left = rightToLeft ? area.right() + 1 - x - hint.width() : area.left() + x;
      item->setGeometry(QRect(QPoint(left, area.top() + y), hint));
    }
    x += hint.width() + spacing_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  const QMargins m = contentsMargins();
  return y + rowHeight + m.top() + m.bottom();
}
