/*
 * Makes a plain widget with a vertical layout and hands that layout back through `column` for the
 * caller to fill.
 */
#include "app/core/widgets/column_box.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* columnBox(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing, const QMargins& margins) {
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return box;
}
