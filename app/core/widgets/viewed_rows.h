#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/row_as_view.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

// The kit's lists (the data table, the keyed column, the list model) hold rows as the reply gave
// them; a page reads a row only through its typed view. These turn a page's function of the view
// into the function of the held row that the kit part calls, so that the page never names the
// row's form:
//
//   column.color = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.remaining() > 0 ? red : green; });
//
// The view lasts as long as the call: a page that keeps a row past it keeps a `Held` value.

// For the kit's callbacks of one row (a cell's text or colour, a row action, a key), whether the
// kit part hands the row as held or as a typed row.
template <class View, class F>
auto viewedBy(F f) {
  return [f = std::move(f)](const auto& row) { return f(kitrows::asView<View>(row)); };
}

// A keyed column's card maker and filler over the view.
template <class View, class F>
KeyedColumn::Make makeViewed(F make) {
  return [make = std::move(make)](const RowView& row, QWidget* parent) { return make(View(row.json()), parent); };
}
template <class View, class F>
KeyedColumn::Fill fillViewed(F fill) {
  return [fill = std::move(fill)](QWidget* card, const RowView& row) { fill(card, View(row.json())); };
}

// Held rows into a keyed column or a shared rows model (the list shares the rows: nothing is
// copied but the handle; a model keeps what the view computed beside each row).
template <class Target, class View>
void showHeldRows(Target* target, const HeldRows<View>& rows, const QString& keptBy = {}) {
  target->setRows(rows, keptBy);
}
