#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/row_as_view.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/info_cards.h"

#include <QLayout>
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
  // A keyed column holds the rows alone; the held values of a view that computes go through
  // a KeyedItemColumn<Held<View>>, which keeps each value whole.
  static_assert(!heldrows_detail::computes<View>, "a keyed column keeps no computed value beside its rows");
  using Fill = std::function<void(QWidget* card, const View& row)>;

  // A card made the same way for every row.
  static KeyedColumn::Make make(std::function<QWidget*(QWidget* parent)> make) {
    return [make = std::move(make)](const RowView&, QWidget* parent) { return make(parent); };
  }
  static KeyedColumn::Fill fill(Fill fill) {
    return [fill = std::move(fill)](QWidget* card, const RowView& row) { fill(card, kitrows::asView<View>(row)); };
  }
  // KeyedColumn::rebuildWhenChanged over the view.
  static KeyedColumn::Fill rebuildWhenChanged(Fill build) { return KeyedColumn::rebuildWhenChanged(fill(std::move(build))); }
  static KeyedColumn::KeyOf keyOf(std::function<QString(const View& row)> key) {
    return [key = std::move(key)](const RowView& row) { return key(kitrows::asView<View>(row)); };
  }
};

// The first row the predicate keeps, as a value of its own; none when no row does.
template <class View, class Keep>
std::optional<Held<View>> firstHeld(const HeldRows<View>& rows, Keep keep) {
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (keep(rows.at(i))) return rows.held(i);
  }
  return std::nullopt;
}

// The row a card of the column shows now, as a value of its own, out of `shown`, the rows the
// column was last given (it keeps them in their order, so even rows without a key of their own are
// found); none when the card is not shown.
template <class View>
std::optional<Held<View>> shownRowOf(const KeyedColumn* column, const QWidget* card, const HeldRows<View>& shown) {
  const QStringList& keys = column->keys();
  for (qsizetype i = 0; i < keys.size() && i < shown.size(); ++i) {
    if (column->cardOf(keys[i]) == card) return shown.held(i);
  }
  return std::nullopt;
}

// What a held row holds, as one text: two rows give the same text only when they hold the same.
// For a card that is laid again only when what it shows changed (KeyedItemColumn::comparedBy).
QString rowSignature(const RowView& row);

// A page that lists the rows of one typed load (HeldRowsPage without the view): the page makes its load
// and body in its constructor and sets pageLoad_ to its load.
class HeldListPage : public QWidget {
 public:
  bool isLoading() const { return pageLoad_->isBusy(); }
  // Loads finished so far; tests wait on this.
  int loadCount() const { return pageLoad_->finishedCount(); }

 protected:
  explicit HeldListPage(QWidget* parent) : QWidget(parent) {}

  PageLoad* pageLoad_ = nullptr;
  PageBody* body_ = nullptr;
};

// The shared-rows lists of the kit for a page that holds its rows as HeldRows<View>: the page
// says what a row of its own type shows or matches, and the rows reach the model shared with the
// page's list (no row is copied). A match may run on a worker thread, as the model's own does.
namespace heldcards {

// Each card reads its row's view as the list holds it, what the data layer computed included.
template <class View, class Look>
InfoCardModel* model(Look look, QObject* parent = nullptr) {
  return InfoCardModel::ofHeld<View>(std::move(look), parent);
}

// Rows known by what `keyOf` gives (by default their "id"). A key reads the row's own columns: the
// model knows its rows by key also where no view is at hand.
template <class View, class Look>
ActionRowModel* actionModel(Look look, QObject* parent = nullptr) {
  return ActionRowModel::ofHeld<View>(std::move(look), parent);
}
template <class View, class Look, class KeyOf>
ActionRowModel* actionModel(Look look, QObject* parent, KeyOf keyOf) {
  static_assert(!heldrows_detail::computes<View>, "a key is read from the row alone");
  return ActionRowModel::ofHeld<View>(std::move(look), parent, [keyOf = std::move(keyOf)](const RowView& row) {
    return keyOf(kitrows::asView<View>(row));
  });
}

template <class View>
void setRows(SharedRowsModel* model, const HeldRows<View>& rows, const QString& keptBy = {}) {
  model->setRows(rows, keptBy);
}

// showAll shows every row again.
template <class View, class Match>
void setMatch(SharedRowsModel* model, Match match, const QString& matchKey = {}) {
  model->setMatchOver<View>(std::move(match), matchKey);
}
template <class View>
void showAll(SharedRowsModel* model, const QString& matchKey = {}) {
  model->setMatch({}, matchKey);
}

// A shown row as a value of its own, for work that outlives the list's next reset.
template <class View>
Held<View> rowAt(const SharedRowsModel* model, int row) {
  return model->heldAt<View>(row);
}

}  // namespace heldcards
