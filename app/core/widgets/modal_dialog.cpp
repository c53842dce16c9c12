/*
 * Makes window-modal style dialogs and turns an item view into a row picker. The picker is an
 * event filter on the list: mouse clicks and accepted keys both end in picked, which passes on the
 * row number.
 */
#include "app/core/widgets/modal_dialog.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QKeyEvent>

QDialog* modalDialog(QWidget* parent, const QString& name) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setModal(true);
  return dialog;
}

namespace {
class RowPicker : public QObject {
 public:
  RowPicker(QAbstractItemView* list, std::function<void(int)> pick) : QObject(list), list_(list), pick_(std::move(pick)) {
    list->installEventFilter(this);
    connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { picked(index); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only a list without a current row gets its first one, so an earlier choice survives the
    // focus coming back.
    if (event->type() == QEvent::FocusIn && !list_->currentIndex().isValid() && list_->model() &&
        list_->model()->rowCount(list_->rootIndex()) > 0)
      list_->setCurrentIndex(list_->model()->index(0, 0, list_->rootIndex()));
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The keypad's Enter carries KeypadModifier, so that bit is ignored; Ctrl+Enter still goes
      // to the list.
      const bool picks = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                         (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
      if (picks && list_->currentIndex().isValid()) {
        picked(list_->currentIndex());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void picked(const QModelIndex& index) {
    if (index.isValid() && pick_) pick_(index.row());
  }
  QAbstractItemView* list_;
  std::function<void(int)> pick_;
};
}  // namespace

// The picker is the list's child and is deleted with it.
void picksRow(QAbstractItemView* list, std::function<void(int row)> pick) { new RowPicker(list, std::move(pick)); }
