/*
 * Wraps the kit's card in factories that a keyed column can call for each card it needs.
 */
#include "app/core/widgets/plain_cards.h"

#include "app/core/widgets/page_kit.h"

#include <QVBoxLayout>

std::function<QWidget*(QWidget* parent)> plainCard(const QString& name, int spacing) {
  return [name, spacing](QWidget* parent) -> QWidget* {
    QFrame* card = PageKit::card(parent, name);
    auto* column = new QVBoxLayout(card);
    if (spacing >= 0) column->setSpacing(spacing);
    return card;
  };
}

KeyedColumn::Make plainCards(const QString& name, int spacing) {
  // The row is ignored here: a card starts out empty whichever row it is for.
  return [make = plainCard(name, spacing)](const RowView&, QWidget* parent) { return make(parent); };
}
