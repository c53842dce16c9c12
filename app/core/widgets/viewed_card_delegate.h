#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/list_model.h"

#include <QModelIndex>
#include <QPainter>
#include <QRect>
#include <QStyleOptionViewItem>

// A painted card list (RowListModel + CardDelegate) for a page that reads its rows through a
// typed view: the page's delegate paints and measures a `View`, and the page hands the model and
// reads it back in held rows and views, never the rows underneath.
template <class View>
class ViewedCardDelegate : public CardDelegate {
 public:
  using CardDelegate::CardDelegate;

 protected:
  // Paints one row's content inside the card (already drawn); `card` excludes the margins.
  virtual void paintView(QPainter* painter, const QRect& card, const View& row,
                         const QStyleOptionViewItem& option) const = 0;
  // Height of a row's card, margins left out.
  virtual int viewHeight(const View& row, int width, const QStyleOptionViewItem& option) const = 0;

  // For a delegate that draws its own ground instead of the card's: the content of the row at
  // `index` painted in `card`.
  void paintViewAt(QPainter* painter, const QRect& card, const QModelIndex& index,
                   const QStyleOptionViewItem& option) const {
    if (const auto* model = qobject_cast<const RowListModel*>(index.model()))
      paintView(painter, card, model->template viewAt<View>(index.row()), option);
  }

 private:
  void paintRow(QPainter* painter, const QRect& card, const RowView& row,
                const QStyleOptionViewItem& option) const final {
    paintView(painter, card, viewOfRow<View>(row), option);
  }
  int rowHeight(const RowView& row, int width, const QStyleOptionViewItem& option) const final {
    return viewHeight(viewOfRow<View>(row), width, option);
  }
};

// Held rows into a painted card list (the model shares them: nothing is copied).
template <class View>
void setHeldRows(RowListModel* model, const HeldRows<View>& rows) {
  model->setRows(rows);
}

// The row shown at `row` read through its view, for as long as the model keeps it.
template <class View>
View viewAt(const RowListModel* model, int row) {
  return model->template viewAt<View>(row);
}

// The rows shown, in order, held as the page's rows (shared while every row shows in order).
template <class View>
HeldRows<View> shownHeld(const RowListModel* model) {
  return model->template shownHeld<View>();
}

// The row shown at `row` as a value of its own, for work that outlives the model's next change.
template <class View>
Held<View> heldAt(const RowListModel* model, int row) {
  return model->template heldAt<View>(row);
}

// Replaces the row with the same key by this one; false when no row has it.
template <class View>
bool updateHeldRow(RowListModel* model, const Held<View>& row) {
  return model->updateRow(row);
}
