#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/rows_load.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

// The typed face of the kit's card lists: a page hands its keyed column and its list load held
// rows and reads each card's row through the row's view, so that the page never names the rows'
// JSON. A view handed to `fill` lives as long as the call; a card that acts on its row later keeps
// the row's key and finds the row again (firstHeld), so it acts on the row shown now.
template <class View>
struct HeldCards {
  using Fill = std::function<void(QWidget* card, const View& row)>;

  // A card made the same way for every row.
  static KeyedColumn::Make make(std::function<QWidget*(QWidget* parent)> make) {
    return [make = std::move(make)](const tx::Json&, QWidget* parent) { return make(parent); };
  }
  static KeyedColumn::Fill fill(Fill fill) {
    return [fill = std::move(fill)](QWidget* card, const tx::Json& row) { fill(card, View(row)); };
  }
  // KeyedColumn::rebuildWhenChanged over the view.
  static KeyedColumn::Fill rebuildWhenChanged(Fill build) { return KeyedColumn::rebuildWhenChanged(fill(std::move(build))); }
  static KeyedColumn::KeyOf keyOf(std::function<QString(const View& row)> key) {
    return [key = std::move(key)](const tx::Json& row) { return key(View(row)); };
  }
};

// Shows the held rows in the column, as KeyedColumn::setRows does (the rows are shared, not copied).
template <class View>
void showHeldRows(KeyedColumn* column, const HeldRows<View>& rows, const QString& keptBy = {}) {
  column->setRows(rows.replyRows(), keptBy);
}

// The first row the predicate keeps, as a value of its own; none when no row does.
template <class View, class Keep>
std::optional<Held<View>> firstHeld(const HeldRows<View>& rows, Keep keep) {
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (keep(rows.at(i))) return rows.held(i);
  }
  return std::nullopt;
}

// The list load of a page whose repository gives held rows (RowsLoad for typed rows).
template <class View>
class HeldRowsLoad : public KeptLoad<HeldRows<View>> {
 public:
  using KeptLoad<HeldRows<View>>::KeptLoad;

  const HeldRows<View>& rows() const { return this->value_; }
  // Once the list is filled: the empty view when there is nothing in it, else the list.
  void showRowsOrEmpty(PageBody* body, AppIcon icon, const QString& emptyTitle) const {
    showListOrEmpty(body, this->value_.isEmpty(), icon, emptyTitle);
  }
};

// A page that lists the rows of one typed load (RowsPage for typed rows): the page makes its load
// and body in its constructor and sets pageLoad_ to its load.
class HeldRowsPage : public QWidget {
 public:
  bool isLoading() const { return pageLoad_->isBusy(); }
  // Loads finished so far; tests wait on this.
  int loadCount() const { return pageLoad_->finishedCount(); }

 protected:
  explicit HeldRowsPage(QWidget* parent) : QWidget(parent) {}

  PageLoad* pageLoad_ = nullptr;
  PageBody* body_ = nullptr;
};
