#include "app/core/widgets/floating_button.h"

#include <QWidget>
#include <algorithm>

void placeFloatingButton(QWidget* page, QWidget* button) {
  if (!button) return;
  button->adjustSize();
  button->resize(std::max(button->width(), 150), 48);
  const int x = page->layoutDirection() == Qt::RightToLeft ? 16 : page->width() - button->width() - 16;
  button->move(x, page->height() - button->height() - 16);
  button->raise();
}
