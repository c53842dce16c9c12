#pragma once

#include "app/core/widgets/keyed_column.h"

#include <QString>

// How a KeyedColumn makes the cards a fill lays out again on every change: the kit's plain card
// named `name`, its lines in one column (`spacing` apart; the style's own spacing when negative).
KeyedColumn::Make plainCards(const QString& name, int spacing = -1);
