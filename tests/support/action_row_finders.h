#pragma once

#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/info_cards.h"

#include <optional>

#include <QStringList>
#include <QTest>
#include <QWidget>

namespace testing {

// The keys of the rows a painted list shows, in order.
inline QStringList rowKeys(const SharedRowsModel* rows) {
  QStringList keys;
  if (!rows) return keys;
  for (int i = 0; i < rows->rowCount(); ++i) keys << rows->keyAt(i);
  return keys;
}
inline QStringList rowKeys(const ActionRowList* list) { return rowKeys(list ? list->rows() : nullptr); }
inline QStringList rowKeys(const InfoCardList* list) { return rowKeys(list ? list->cards() : nullptr); }

// What the row of that key shows; a look with an empty title when no row has the key.
inline ActionRowLook rowLook(const ActionRowList* list, const QString& key) {
  const int row = list ? list->rows()->indexOfKey(key) : -1;
  return row < 0 ? ActionRowLook{} : list->rows()->lookAt(row);
}

// Clicks, as a user would, the control of the row of that key when the control has that name;
// false when there is no such row or control.
inline bool clickRowControl(ActionRowList* list, const QString& key, const QString& controlName) {
  const int row = list ? list->rows()->indexOfKey(key) : -1;
  if (row < 0 || list->rows()->lookAt(row).controlName != controlName) return false;
  const QRect control = list->controlRectOf(row);
  if (control.isEmpty()) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, control.center());
  return true;
}

// What the card of that key shows; none when no card has the key.
inline std::optional<InfoCardLook> cardLook(const InfoCardList* list, const QString& key) {
  const int row = list ? list->cards()->indexOfKey(key) : -1;
  if (row < 0) return std::nullopt;
  return list->cards()->lookAt(row);
}

// The value of a card's "label: value" line; empty when the card or the line is missing.
inline QString cardLine(const std::optional<InfoCardLook>& look, const QString& label) {
  if (look)
    for (const auto& [name, value] : look->lines)
      if (name == label) return value;
  return {};
}

// The button of that name on the card of that key; none when either is missing.
inline std::optional<CardButtonLook> cardButton(const InfoCardList* list, const QString& key, const QString& name) {
  if (const auto look = cardLook(list, key))
    for (const CardButtonLook& button : look->pressable())
      if (button.name == name) return button;
  return std::nullopt;
}

// Clicks, as a user would, the button of that name on the card of that key; false when the card
// has no such button.
inline bool clickCardButton(InfoCardList* list, const QString& key, const QString& name) {
  const int row = list ? list->cards()->indexOfKey(key) : -1;
  const QRect button = row < 0 ? QRect() : list->buttonRectOf(row, name);
  if (button.isEmpty()) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
  return true;
}

// Clicks, as a user would, the card of that key on its title (not on a button or a link); false
// when no card has the key.
inline bool clickCard(InfoCardList* list, const QString& key) {
  const int row = list ? list->cards()->indexOfKey(key) : -1;
  if (row < 0) return false;
  const QModelIndex at = list->cards()->index(row);
  list->scrollTo(at);
  const QRect card = list->visualRect(at);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(card.center().x(), card.top() + 30));
  return true;
}

// Clicks, as a user would, the first link in the body of the card of that key; false when the
// card shows no link.
inline bool clickCardLink(InfoCardList* list, const QString& key) {
  const int row = list ? list->cards()->indexOfKey(key) : -1;
  const QRect link = row < 0 ? QRect() : list->linkRectOf(row);
  if (link.isEmpty()) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, link.center());
  return true;
}

// How many rows of a painted list its delegate draws when `window` is drawn: a screenful, not
// every row, however many the list holds.
inline int paintedRows(QListView* list, QWidget* window) {
  struct Counting : QStyledItemDelegate {
    QAbstractItemDelegate* inner = nullptr;
    mutable int painted = 0;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      ++painted;
      inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      return inner->sizeHint(option, index);
    }
  };
  Counting counting;
  counting.inner = list->itemDelegate();
  list->setItemDelegate(&counting);
  list->doItemsLayout();
  window->grab();
  list->setItemDelegate(counting.inner);
  list->doItemsLayout();
  return counting.painted;
}

}  // namespace testing
