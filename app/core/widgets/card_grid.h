#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;

// Cards in rows of 1 to 3 inside the page's scroll area. Only the rows near the visible part of
// the scroll area have widgets; the others are counted with their measured (or estimated) height,
// so a list of hundreds of courses costs a handful of cards. Cards are pure views of the page's
// state: a row scrolled far away is dropped and built again when it comes back. A hidden grid
// keeps its cards, so that covering and uncovering the page builds nothing again.
class CardGrid : public QWidget {
  Q_OBJECT
 public:
  using Factory = std::function<QWidget*(int index, QWidget* parent)>;

  // twoFrom/threeFrom: the widths from which 2 and 3 cards stand in a row.
  CardGrid(int twoFrom, int threeFrom, QWidget* parent = nullptr);

  void setFactory(Factory factory) { factory_ = std::move(factory); }
  // The widget whose width picks the column count (the surrounding card); the grid's own width
  // when none is set.
  void setWidthSource(QWidget* source) { widthSource_ = source; }
  // Spacing between cards when several stand in a row, and between rows of single cards.
  void setSpacing(int multiColumn, int singleColumn);
  // Height of every card when several stand in a row (0: each card keeps its own height).
  void setMultiColumnCardHeight(int height) { multiColumnHeight_ = height; }
  // Height as a share of the card's width, in every column count (0: off).
  void setWidthToHeight(double ratio) { widthToHeight_ = ratio; }

  // Drops every card; count cards are built from the factory as they come near the view.
  void setCount(int count);
  // Builds the cards that stand again (the state they show changed).
  void rebuild();
  int count() const { return count_; }
  int columns() const { return columnsFor(sourceWidth()); }
  int columnsFor(int width) const;
  // The card of an index while it has a widget; null otherwise.
  QWidget* cardAt(int index) const { return cards_.value(index); }
  int builtCount() const { return int(cards_.size()); }
  // Scrolls the surrounding scroll area so that the card of an index is shown, and builds it.
  QWidget* revealCard(int index);
  // Lays the built cards out again soon, each at its height now (a card whose content grew or
  // shrank after it was built, such as a picture that arrived).
  void layoutAgain() { scheduleLayout(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleLayout();
  void relayout();
  void attachScrollArea();
  int cardHeight(QWidget* card, int cardWidth, int columns) const;
  int sourceWidth() const { return widthSource_ ? widthSource_->width() : width(); }
  int spacingFor(int columns) const { return columns > 1 ? multiSpacing_ : singleSpacing_; }

  int twoFrom_, threeFrom_;
  int multiSpacing_ = 16, singleSpacing_ = 16;
  int multiColumnHeight_ = 0;
  double widthToHeight_ = 0;
  Factory factory_;
  int count_ = 0;
  QHash<int, QWidget*> cards_;
  QHash<int, int> rowHeights_;  // measured, by row; valid for measuredWidth_
  int measuredWidth_ = -1;
  QPointer<QScrollArea> area_;
  QPointer<QWidget> widthSource_;
  bool layoutScheduled_ = false;
  bool inLayout_ = false;
};
