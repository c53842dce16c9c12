#pragma once

#include <QString>

class QFrame;
class QVBoxLayout;
class QWidget;

// A card of the kit's look whose lines stand in one column, `spacing` apart: the detail and form
// sections of a page, which only add lines to it.
QFrame* columnCard(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing = 8);
