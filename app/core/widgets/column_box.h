#pragma once

#include <QMargins>
#include <QString>

class QVBoxLayout;
class QWidget;

// A plain widget (no card look) whose items stand in one column, `spacing` apart and `margins` in
// from its edges: a section of a card, a view of a stack, the content of a scroll area.
QWidget* columnBox(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing,
                   const QMargins& margins = {});
