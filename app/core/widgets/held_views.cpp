/*
 * Lays a card again only when its row's JSON or the page's extra fact differs from the text kept
 * on the card.
 */
#include "app/core/widgets/held_views.h"

#include "app/core/widgets/page_kit.h"

KeyedColumn::Fill rebuildWhenChangedWith(std::function<QString(const RowView& row)> shownFact,
                                         KeyedColumn::Fill build) {
  return [shownFact = std::move(shownFact), build = std::move(build)](QWidget* card, const RowView& row) {
    // The null character keeps the JSON and the fact apart in the joined text.
    const QString shown = QString::fromStdString(row.json().dump()) + QChar(0) + shownFact(row);
    if (card->property("keyedColumnRow").toString() == shown) return;
    card->setProperty("keyedColumnRow", shown);
    if (QLayout* layout = card->layout()) PageKit::clear(layout);
    build(card, row);
  };
}
