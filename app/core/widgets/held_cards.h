#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/info_cards.h"

#include <QObject>
#include <QString>
#include <utility>

// The shared-rows lists of the kit for a page that holds its rows as HeldRows<View>: the page
// says what a row of its own type shows or matches, and the rows reach the model shared with the
// page's list (no row is copied). A match may run on a worker thread, as the model's own does.
namespace heldcards {

template <class View, class Look>
InfoCardModel* model(Look look, QObject* parent = nullptr) {
  return new InfoCardModel([look = std::move(look)](const tx::Json& row) { return look(View(row)); }, parent);
}

// Rows known by what `keyOf` gives (by default their "id").
template <class View, class Look>
ActionRowModel* actionModel(Look look, QObject* parent = nullptr) {
  return new ActionRowModel([look = std::move(look)](const tx::Json& row) { return look(View(row)); }, parent);
}
template <class View, class Look, class KeyOf>
ActionRowModel* actionModel(Look look, QObject* parent, KeyOf keyOf) {
  return new ActionRowModel([look = std::move(look)](const tx::Json& row) { return look(View(row)); }, parent,
                            [keyOf = std::move(keyOf)](const tx::Json& row) { return keyOf(View(row)); });
}

template <class View>
void setRows(SharedRowsModel* model, const HeldRows<View>& rows, const QString& keptBy = {}) {
  model->setRows(rows.replyRows(), keptBy);
}

// An empty match shows every row.
template <class View, class Match>
void setMatch(SharedRowsModel* model, Match match, const QString& matchKey = {}) {
  model->setMatch([match = std::move(match)](const tx::Json& row) { return match(View(row)); }, matchKey);
}
template <class View>
void showAll(SharedRowsModel* model, const QString& matchKey = {}) {
  model->setMatch({}, matchKey);
}

// A shown row as a value of its own, for work that outlives the list's next reset.
template <class View>
Held<View> rowAt(const SharedRowsModel* model, int row) {
  return Held<View>(model->rowAt(row));
}

}  // namespace heldcards
