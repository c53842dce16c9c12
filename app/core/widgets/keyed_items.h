#pragma once

#include "app/core/widgets/keyed_column.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// A keyed column of a page's own items (values the page composed, not backend rows): each item is
// known by its key, and its card is laid again only when the item differs (`==`) from the one the
// card last showed, so that focus, hover and a busy button survive a load that changed nothing
// in it. The cards keep the column's behaviour: order, scroll place, cards that stay.
template <class Item>
class KeyedItemColumn : public KeyedColumn {
 public:
  using KeyOfItem = std::function<QString(const Item&)>;
  using MakeCard = std::function<QWidget*(QWidget* parent)>;
  using BuildCard = std::function<void(QWidget* card, const Item& item)>;

  KeyedItemColumn(MakeCard make, BuildCard build, KeyOfItem keyOf, QWidget* parent = nullptr)
      : KeyedColumn([make](const RowView&, QWidget* parent) { return make(parent); },
                    rebuildWhenChanged([this](QWidget* card, const RowView& token) {
                      build_(card, last_.value(tx::textOf(token.json(), "id")));
                    }),
                    parent),
        build_(std::move(build)),
        keyOf_(std::move(keyOf)) {}

  // Items without a key, or with one given twice, are not supported: each card is its key's.
  void setItems(const QList<Item>& items, const QString& keptBy = {}) {
    QHash<QString, Item> last;
    QHash<QString, quint64> versions;
    // What the column compares: a card whose item kept its version keeps its token.
    QList<tx::Json> tokens;
    for (qsizetype i = 0; i < items.size(); ++i) {
      const QString key = keyOf_(items[i]);
      const auto before = last_.constFind(key);
      const quint64 version =
          before != last_.constEnd() && *before == items[i] ? versions_.value(key) : ++lastVersion_;
      last.insert(key, items[i]);
      versions.insert(key, version);
      tokens << tx::Json{{"id", tx::toStd(key)}, {"version", version}};
    }
    last_ = std::move(last);
    versions_ = std::move(versions);
    setRows(tokens, keptBy);
  }

 private:
  BuildCard build_;
  KeyOfItem keyOf_;
  QHash<QString, Item> last_;
  QHash<QString, quint64> versions_;
  quint64 lastVersion_ = 0;
};
