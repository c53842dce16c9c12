#include "app/core/widgets/modal_dialog.h"

#include <QDialog>

QDialog* modalDialog(QWidget* parent, const QString& name) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setModal(true);
  return dialog;
}
