/*
 * Sets up a bare scroll area and returns it empty: the caller puts its view in and sets the
 * height, as no vertical bar will ever appear.
 */
#include "app/features/assessments/presentation/formula_scroll.h"

#include "app/core/widgets/page_kit.h"

#include <QFrame>
#include <QScrollArea>

QScrollArea* formulaScroll(QWidget* parent, const QString& name) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setLayoutDirection(Qt::LeftToRight);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PageKit::makeTransparent(scroll);
  return scroll;
}
