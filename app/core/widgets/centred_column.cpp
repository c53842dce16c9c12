#include "app/core/widgets/centred_column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

CentredColumn centredScrollColumn(QWidget* parent, const QString& scrollName, int maxWidth) {
  CentredColumn centred;
  centred.scroll = new QScrollArea(parent);
  centred.scroll->setObjectName(scrollName);
  centred.scroll->setWidgetResizable(true);
  centred.scroll->setFrameShape(QFrame::NoFrame);
  auto* canvas = new QWidget(centred.scroll);
  centred.across = new QHBoxLayout(canvas);
  centred.content = new QWidget(canvas);
  centred.content->setMaximumWidth(maxWidth);
  // The content takes all the width up to its cap; only then do the stretches share the rest.
  centred.across->addStretch();
  centred.across->addWidget(centred.content, 100);
  centred.across->addStretch();
  centred.scroll->setWidget(canvas);
  return centred;
}
