/*
 * Lays a vertical column on a kit card, setting only its spacing and leaving its margins alone.
 */
#include "app/core/widgets/column_card.h"

#include "app/core/widgets/page_kit.h"

#include <QFrame>
#include <QVBoxLayout>

QFrame* columnCard(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing) {
  QFrame* card = PageKit::card(parent, name);
  column = new QVBoxLayout(card);
  column->setSpacing(spacing);
  return card;
}
