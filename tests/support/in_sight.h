#pragma once

#include <QScrollArea>
#include <QWidget>

namespace testing {

// Whether the widget shows whole where its user looks: inside every scrolling column it stands in
// and inside its window (a message below a dialog's fold is not).
inline bool wholeInView(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return false;
  for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (const auto* area = qobject_cast<const QScrollArea*>(up); area && area->widget()) {
      const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
      if (!area->viewport()->rect().contains(shown)) return false;
    }
  const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return widget->window()->rect().contains(inWindow);
}

}  // namespace testing
