#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/row_as_view.h"
#include "app/core/widgets/rows_load.h"

#include <QWidget>
#include <functional>
#include <type_traits>
#include <utility>

class PageBody;
enum class AppIcon;

// The kit's lists, cards and feeds hand their callbacks a row (a plain RowView, or the row as they
// hold it where a part still does); a page reads its rows only through its typed view. These bring
// the two together, so that a page names its view and never the row underneath.

// A kit callback over rows made from a page's function over views: every row argument reaches `f`
// as a `View`, every other argument as it is.
//
//   new InfoCardModel(overViews<TicketRow>([](const TicketRow& ticket) { return lookOf(ticket); }));
template <class View, class F>
auto overViews(F f) {
  // The return type is spelt out so that a kit part offering several callback forms (rows as
  // held, or a view of its own) sees at once which of them this one fits.
  return [f = std::move(f)](auto&&... args)
             -> decltype(f(kitrows::asView<View>(std::forward<decltype(args)>(args))...)) {
    return f(kitrows::asView<View>(std::forward<decltype(args)>(args))...);
  };
}

// KeyedColumn::rebuildWhenChanged for cards that also show a fact the page computes beside the row
// (`shownFact`: a status that follows the clock, say): the card is laid again when either changed.
KeyedColumn::Fill rebuildWhenChangedWith(std::function<QString(const RowView& row)> shownFact,
                                         KeyedColumn::Fill build);

// A page that lists the held rows of one load in its body: the load, the body it shows its states
// in, and what the tests ask of the load. The page makes both in its constructor and fills its list
// from the load's rows.
template <class View>
class HeldRowsPage : public QWidget {
 public:
  bool isLoading() const { return load_->isBusy(); }
  // Loads finished so far; tests wait on this.
  int loadCount() const { return load_->finishedCount(); }

 protected:
  explicit HeldRowsPage(QWidget* parent) : QWidget(parent) {}

  HeldRowsLoad<View>* load_ = nullptr;
  PageBody* body_ = nullptr;
};
