#pragma once

#include <QMargins>

class QWidget;

// `inner` in a plain widget that keeps it `margins` away from its edges: a search or filter panel
// standing off the page's edges above a list that runs to them.
QWidget* insetBox(QWidget* parent, QWidget* inner, const QMargins& margins);
