/*
 * Gives a held row as its JSON text, so rows compare as strings.
 */
#include "app/core/widgets/held_cards.h"

#include "platform/json/json.h"

QString rowSignature(const RowView& row) { return QString::fromStdString(row.json().dump()); }
