#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class PageBody;
class QVBoxLayout;

// A column of cards, one a row, known by the row's key. Each load hands it the rows: the card of
// a key that stays is kept and filled again, a new key gets a new card, a key that went loses
// its card, and the cards stand in the order of the rows. Nothing else is built again, so the
// scroll position, focus, typed text and open cards survive every load.
class KeyedColumn : public QWidget {
  Q_OBJECT
 public:
  using KeyOf = std::function<QString(const RowView& row)>;
  using Make = std::function<QWidget*(const RowView& row, QWidget* parent)>;
  using Fill = std::function<void(QWidget* card, const RowView& row)>;

  // `make` builds a card for a new key, `fill` brings a card in line with its row (also right after
  // make). A row without a key is known by its place. By default a row's key is its "id".
  KeyedColumn(Make make, Fill fill, QWidget* parent = nullptr, KeyOf keyOf = {});

  // A fill for cards whose contents follow their row as a whole: when the row differs from the one
  // the card last showed, the card's layout is emptied and `build` lays the contents again; a card
  // whose row did not change is left exactly as it was (focus, hover, a busy button).
  static Fill rebuildWhenChanged(Fill build);

  // Rows kept by another search, filter or order than the ones on show (`keptBy` names it) start the
  // reader at the first card; the same again (a reload) leaves the reader's place as it is.
  template <class View>
  void setRows(const ::HeldRows<View>& rows, const QString& keptBy = {}) {
    setRowsAt(int(rows.size()), [&rows](int at) -> RowView { return rows.at(at); }, keptBy);
  }
  // The row a key was last filled with: refills its card alone; false when the key is not shown.
  bool updateRow(const RowView& row);
  bool removeKey(const QString& key);

  QWidget* cardOf(const QString& key) const { return cards_.value(key); }
  const QStringList& keys() const { return order_; }
  int count() const { return int(order_.size()); }
  bool isEmpty() const { return order_.isEmpty(); }
  void setSpacing(int spacing);

 signals:
  // After setRows changed which cards show or their order.
  void layoutChanged();

 protected:
  // A column of cards a subclass shows through placeCards (values it composed, not rows).
  explicit KeyedColumn(QWidget* parent);
  // One card a key, standing in the keys' order (a key that is empty or given twice is known by its
  // place): a key without a card gets one from `make`, and `fill` is handed every card with the
  // place of its key.
  void placeCards(const QStringList& keys, const std::function<QWidget*(int at, const QString& key)>& make,
                  const std::function<void(QWidget* card, int at)>& fill, const QString& keptBy);
  // Empties a card's layout, for a fill that lays its contents again.
  static void emptyCard(QWidget* card);

 private:
  void setRowsAt(int count, const std::function<RowView(int at)>& rowAt, const QString& keptBy);
  QString keyOf(const RowView& row, int index) const;
  void drop(QWidget* card);

  Make make_;
  Fill fill_;
  KeyOf keyOf_;
  QVBoxLayout* column_;
  QHash<QString, QWidget*> cards_;
  QStringList order_;
  QString keptBy_;
};

// The body of a page that lists cards: a scrolling list named `name` holding a keyed column (12
// between cards) over a stretch, inside a PageBody that stretches in `host`. Gives the column and
// sets `body`.
KeyedColumn* addKeyedList(QVBoxLayout* host, const QString& name, KeyedColumn::Make make, KeyedColumn::Fill fill,
                          PageBody*& body);
