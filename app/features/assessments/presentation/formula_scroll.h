#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QString>

// The strip typeset formulas show in: left to right whatever the page's direction, frameless over
// the box it sits in, scrolling only sideways and keeping a short formula at its left.
QScrollArea* formulaScroll(QWidget* parent, const QString& name);
