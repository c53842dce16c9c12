/*
 * Shows a modal busy indicator that closes only through finish(). Closing can arrive by reject()
 * or by closeEvent(), so both check the one flag that finish() sets.
 */
#include "app/core/widgets/busy_dialog.h"

#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

BusyDialog::BusyDialog(QWidget* parent, const QString& name, const QString& text, const QString& textName)
    : QDialog(parent) {
  setObjectName(name);
  setModal(true);
  // Nothing but the turning arc (and its line): no frame or title a user could close it by.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  if (text.isEmpty()) {
    column->addWidget(new BusyIndicator(40, 4, this), 0, Qt::AlignCenter);
    return;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addWidget(new BusyIndicator(28, 3, this));
  row->addWidget(PageKit::label(this, text, textName), 1);
  column->addLayout(row);
  setMinimumWidth(380);
}

QPointer<BusyDialog> BusyDialog::showOver(QWidget* page, const QString& name, const QString& text,
                                          const QString& textName) {
  auto* dialog = new BusyDialog(page, name, text, textName);
  // The close in finish() deletes the dialog, after which the QPointer handed out reads null.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

void BusyDialog::finish() {
  // Must come before close(), or closeEvent() would ignore the event.
  finishing_ = true;
  close();
}

// Esc comes here without a close event; QDialog::closeEvent() also calls this, so a finishing
// dialog must pass.
void BusyDialog::reject() {
  if (finishing_) QDialog::reject();
}

void BusyDialog::closeEvent(QCloseEvent* event) {
  if (!finishing_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
