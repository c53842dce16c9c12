#pragma once

#include <QString>

class QHBoxLayout;
class QScrollArea;
class QWidget;

// A scrolling body whose content keeps to a readable width in the middle of a wide window: the
// scroll area (resizing its widget, no frame), the layout across the scrolled widget that holds
// the content between two stretches, and the content itself, capped at `maxWidth`.
struct CentredColumn {
  QScrollArea* scroll = nullptr;
  QHBoxLayout* across = nullptr;
  QWidget* content = nullptr;
};
CentredColumn centredScrollColumn(QWidget* parent, const QString& scrollName, int maxWidth);
