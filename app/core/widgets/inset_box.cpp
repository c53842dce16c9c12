/*
 * Wraps a widget in a new plain one, whose layout holds the margins and reparents `inner`.
 */
#include "app/core/widgets/inset_box.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* insetBox(QWidget* parent, QWidget* inner, const QMargins& margins) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(margins);
  layout->addWidget(inner);
  return box;
}
