#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

// A widget named `name` whose items stand in one column to its very edges, `spacing` apart (-1:
// the style's): a section of a page that the column around it already spaces from the rest.
QWidget* bareColumn(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing = -1);
