#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

// The column count a grid takes at a width and the shape of its cells.
struct GridShape {
  int columns{};
  double ratio{};  // width to height of a cell
};

// Tiles in rows whose column count and cell shape follow the width the grid is given, each cell
// as tall as its shape makes it but never less than the fullest tile needs nor more than a quarter
// above that (a small window's fewer, wider cells stay filled). The grid grows with its tiles
// inside the page's own scroll area (it never scrolls by itself), and a hidden tile leaves no gap. The column count in use is kept as the "columns" property for tests.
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int cellHeight(int width) const;
  QList<QWidget*> visibleTiles() const;
  Shape shape_;
  int spacing_;
  QList<QPointer<QWidget>> tiles_;
};
