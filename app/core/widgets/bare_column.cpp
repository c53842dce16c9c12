/*
 * Makes a named widget with a margin-free vertical layout, returning the widget and handing the
 * layout out through `column`.
 */
#include "app/core/widgets/bare_column.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* bareColumn(QWidget* parent, const QString& name, QVBoxLayout*& column, int spacing) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(name);
  column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return widget;
}
