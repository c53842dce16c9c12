#include "app/core/widgets/shape_grid.h"

#include <QResizeEvent>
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
  relayout();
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
  const double cell = (width - spacing_ * (s.columns - 1)) / double(s.columns);
  const int cellHeight = int(std::lround(cell / s.ratio));
  return rows * cellHeight + (rows - 1) * spacing_;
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
    const int cellHeight = int(std::lround(cell / s.ratio));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < tiles.size(); ++i) {
      const int row = i / s.columns, col = i % s.columns;
      const int x0 = int(std::lround(col * (cell + spacing_)));
      const int x1 = int(std::lround(col * (cell + spacing_) + cell));
      const int x = rtl ? w - x1 : x0;
      tiles[i]->setGeometry(x, row * (cellHeight + spacing_), x1 - x0, cellHeight);
    }
  }
  updateGeometry();
}

void ShapeGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}
