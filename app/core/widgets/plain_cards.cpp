#include "app/core/widgets/plain_cards.h"

#include "app/core/widgets/page_kit.h"

#include <QVBoxLayout>

KeyedColumn::Make plainCards(const QString& name, int spacing) {
  return [name, spacing](const RowView&, QWidget* parent) -> QWidget* {
    QFrame* card = PageKit::card(parent, name);
    auto* column = new QVBoxLayout(card);
    if (spacing >= 0) column->setSpacing(spacing);
    return card;
  };
}
