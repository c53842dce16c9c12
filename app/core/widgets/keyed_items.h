#pragma once

#include "app/core/widgets/keyed_column.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <concepts>
#include <functional>
#include <utility>

// A keyed column of a page's own items (values the page composed, not backend rows, or held rows
// with facts the page worked out beside them): each item is known by its key, and the column
// keeps the behaviour of the rows' one: order, scroll place, cards that stay.
//
// By default a card is laid again (emptied, then `fill` lays its contents) only when its item
// differs from the one it last showed, compared with `==` or, for items without one, by what
// `comparedBy` makes of them (what the card shows, as one text): focus, hover and a busy button
// survive a load that changed nothing in them. A column `filledInPlace` hands every card to `fill`
// on every show and empties nothing, for cards that keep their parts (a fold, a list inside it).
template <class Item>
class KeyedItemColumn : public KeyedColumn {
 public:
  using KeyOfItem = std::function<QString(const Item& item)>;
  using MakeCard = std::function<QWidget*(QWidget* parent)>;
  // A card made knowing its item's key (a folding card that remembers by key whether it is open).
  using MakeKeyedCard = std::function<QWidget*(const QString& key, QWidget* parent)>;
  using FillCard = std::function<void(QWidget* card, const Item& item)>;
  using Signature = std::function<QString(const Item& item)>;

  KeyedItemColumn(MakeCard make, FillCard fill, KeyOfItem keyOf, QWidget* parent = nullptr)
      : KeyedItemColumn(MakeKeyedCard([make = std::move(make)](const QString&, QWidget* parent) { return make(parent); }),
                        std::move(fill), std::move(keyOf), parent) {}
  KeyedItemColumn(MakeKeyedCard make, FillCard fill, KeyOfItem keyOf, QWidget* parent = nullptr)
      : KeyedColumn(parent), make_(std::move(make)), fill_(std::move(fill)), keyOf_(std::move(keyOf)) {}

  // Items compared by what `signature` makes of them instead of `==`.
  KeyedItemColumn* comparedBy(Signature signature) {
    signature_ = std::move(signature);
    return this;
  }
  KeyedItemColumn* filledInPlace() {
    inPlace_ = true;
    return this;
  }

  // Items without a key, or with one given twice, are known by their place.
  void setItems(QList<Item> items, const QString& keptBy = {}) {
    QStringList keys;
    keys.reserve(items.size());
    QHash<QString, Item> last;
    QHash<QString, quint64> versions;
    for (const Item& item : std::as_const(items)) {
      const QString key = keyOf_(item);
      keys << key;
      // What a card compares when the items have no signature: a key whose item stayed keeps its
      // version (an item that cannot be compared is new on every show).
      if (!inPlace_ && !signature_) {
        bool same = false;
        if constexpr (std::equality_comparable<Item>) {
          const auto before = last_.constFind(key);
          same = before != last_.constEnd() && *before == item;
          last.insert(key, item);
        }
        versions.insert(key, same ? versions_.value(key) : ++lastVersion_);
      }
    }
    last_ = std::move(last);
    versions_ = std::move(versions);
    items_ = std::move(items);
    placeCards(
        keys, [this, &keys](int at, const QString&) { return make_(keys.at(at), this); },
        [this, &keys](QWidget* card, int at) { fillCard(card, items_.at(at), keys.at(at)); }, keptBy);
  }
  // The items on show, in their order.
  const QList<Item>& items() const { return items_; }

 private:
  void fillCard(QWidget* card, const Item& item, const QString& key) {
    if (!inPlace_) {
      const QString shown =
          signature_ ? signature_(item) : key + QLatin1Char('\n') + QString::number(versions_.value(key));
      // A card just made has shown nothing yet, not even an empty signature.
      if (const QVariant before = card->property("keyedItemShown"); before.isValid() && before.toString() == shown)
        return;
      card->setProperty("keyedItemShown", shown);
      emptyCard(card);
    }
    fill_(card, item);
  }

  MakeKeyedCard make_;
  FillCard fill_;
  KeyOfItem keyOf_;
  Signature signature_;
  bool inPlace_ = false;
  QList<Item> items_;
  QHash<QString, Item> last_;
  QHash<QString, quint64> versions_;
  quint64 lastVersion_ = 0;
};
