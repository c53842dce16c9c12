#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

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
    QString name;
    QString title;
    QColor color;
    std::optional<AppIcon> icon;
  };
  explicit SummaryTiles(const QList<Tile>& tiles, QWidget* parent = nullptr, int valuePixelSize = 20);

  void setValue(const QString& name, const QString& value);
  void setValue(const QString& name, const QString& value, const QColor& color);
  QLabel* valueLabel(const QString& name) const { return values_.value(name); }
  // Each tile in a card of its own, for figures that stand on the page rather than in a card.
  void showAsCards();

 private:
  QHash<QString, QLabel*> values_;
  QList<QFrame*> boxes_;
};
