#pragma once

#include "app/core/widgets/keyed_column.h"

#include <QString>
#include <functional>

// How a keyed column makes the cards a fill lays out again on every change: the kit's plain card
// named `name`, its lines in one column (`spacing` apart; the style's own spacing when negative).
std::function<QWidget*(QWidget* parent)> plainCard(const QString& name, int spacing = -1);
// The same for a column of rows.
KeyedColumn::Make plainCards(const QString& name, int spacing = -1);
