#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QFrame;
class QLabel;
enum class AppIcon;

// A row of summary figures of equal width: each a value in its colour (with its line icon beside
// it when given) over a grey title, centred. The value label carries the tile's name, so that a
// page and its tests find a figure by it.
class SummaryTiles : public QWidget {
  Q_OBJECT
 public:
  struct Tile {
    QString name{};
    QString title{};
    QColor color{};
    std::optional<AppIcon> icon{};
  };
  explicit SummaryTiles(const QList<Tile>& tiles, QWidget* parent = nullptr, int valuePixelSize = 20);

  void setValue(const QString& name, const QString& value);
  void setValue(const QString& name, const QString& value, const QColor& color);
  QLabel* valueLabel(const QString& name) const { return values_.value(name); }
  // Each tile in a card of its own, for figures that stand on the page rather than in a card.
  void showAsCards();
  // The tile's box, for a line that belongs under its value.
  QFrame* tileBox(const QString& name) const;
  // Tiles in rows of as many columns as the first step whose least width the tiles' width
  // reaches ({{950, 4}, {560, 2}}: four from 950, two from 560, else one); one row when not set.
  void setColumnSteps(QList<std::pair<int, int>> steps);
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeTiles(int columns);

  QHash<QString, QLabel*> values_;
  QList<QFrame*> boxes_;
  QList<std::pair<int, int>> steps_;
  int columns_ = 0;
};
