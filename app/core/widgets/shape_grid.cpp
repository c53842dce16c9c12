#include "app/core/widgets/shape_grid.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

ShapeGrid::ShapeGrid(Shape shape, int spacing, QWidget* parent)
    : QWidget(parent), shape_(std::move(shape)), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ShapeGrid::addTile(QWidget* tile) {
  tile->setParent(this);
  tiles_ << tile;
  // A tile whose content changes (a figure, a line shown) may ask for another height.
  tile->installEventFilter(this);
  relayout();
}

bool ShapeGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() && watched->parent() == this) relayout();
  return QWidget::eventFilter(watched, event);
}

int ShapeGrid::cellHeight(int width) const {
  const QList<QWidget*> tiles = visibleTiles();
  if (tiles.isEmpty() || width <= 0) return 0;
  const GridShape s = shape_(width);
  const double cell = (width - spacing_ * (s.columns - 1)) / double(s.columns);
  const int shaped = int(std::lround(cell / s.ratio));
  // What the fullest tile needs at the cell's width.
  int needed = 0;
  for (const QWidget* tile : tiles)
    needed = std::max(needed, tile->hasHeightForWidth() ? tile->heightForWidth(int(cell)) : tile->sizeHint().height());
  if (needed <= 0) return shaped;
  // The shape decides within a quarter above what the content needs; a cell made wide by fewer
  // columns would otherwise grow tall and mostly empty, and one made narrow would cut its content.
  return std::clamp(shaped, needed, needed + needed / 4);
}

QList<QWidget*> ShapeGrid::visibleTiles() const {
  QList<QWidget*> out;
  for (const auto& t : tiles_)
    if (t && !t->isHidden()) out << t.data();
  return out;
}

int ShapeGrid::heightForWidth(int width) const {
  const int count = int(visibleTiles().size());
  if (count == 0 || width <= 0) return 0;
  const GridShape s = shape_(width);
  const int rows = (count + s.columns - 1) / s.columns;
  return rows * cellHeight(width) + (rows - 1) * spacing_;
}

QSize ShapeGrid::sizeHint() const {
  const int w = width() > 0 ? width() : 600;
  return {w, heightForWidth(w)};
}

void ShapeGrid::relayout() {
  const QList<QWidget*> tiles = visibleTiles();
  const int w = width();
  if (w > 0 && !tiles.isEmpty()) {
    const GridShape s = shape_(w);
    setProperty("columns", s.columns);
    const double cell = (w - spacing_ * (s.columns - 1)) / double(s.columns);
    const int height = cellHeight(w);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < tiles.size(); ++i) {
      const int row = i / s.columns, col = i % s.columns;
      const int x0 = int(std::lround(col * (cell + spacing_)));
      const int x1 = int(std::lround(col * (cell + spacing_) + cell));
      const int x = rtl ? w - x1 : x0;
      tiles[i]->setGeometry(x, row * (height + spacing_), x1 - x0, height);
    }
  }
  updateGeometry();
}

void ShapeGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}
