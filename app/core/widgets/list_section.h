#pragma once

#include "app/core/widgets/keyed_column.h"

#include <QString>
#include <QWidget>

class QLabel;

// A titled section of a page's list: the bold title (named `name`) with the count of its rows at
// the end side (`name` + "Count"), a note card (`emptyName`, its line `emptyName` + "Text") while
// it has no rows, and its cards, kept by key and filled again in place by every load.
class ListSection : public QWidget {
  Q_OBJECT
 public:
  ListSection(QWidget* parent, const QString& title, const QString& name, const QString& emptyText,
              const QString& emptyName, KeyedColumn::Make make, KeyedColumn::Fill fill);
  template <class View>
  void setRows(const HeldRows<View>& rows) {
    cards_->setRows(rows);
    counted(int(rows.size()));
  }
  KeyedColumn* cards() const { return cards_; }
  QLabel* count() const { return count_; }

 private:
  // The count, and the note or the cards.
  void counted(int rows);

  QLabel* count_;
  QWidget* empty_;
  KeyedColumn* cards_;
};
