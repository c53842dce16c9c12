#include "app/core/widgets/keyed_column.h"

#include "app/core/widgets/page_kit.h"

#include <QLayout>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>
#include <QVBoxLayout>

KeyedColumn::KeyedColumn(Make make, Fill fill, QWidget* parent, KeyOf keyOf)
    : QWidget(parent),
      make_(std::move(make)),
      fill_(std::move(fill)),
      keyOf_(std::move(keyOf)),
      column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
}

KeyedColumn::KeyedColumn(QWidget* parent) : KeyedColumn({}, {}, parent) {}

KeyedColumn::Fill KeyedColumn::rebuildWhenChanged(Fill build) {
  return [build = std::move(build)](QWidget* card, const RowView& row) {
    const QString shown = QString::fromStdString(row.json().dump());
    if (card->property("keyedColumnRow").toString() == shown) return;
    card->setProperty("keyedColumnRow", shown);
    if (QLayout* layout = card->layout()) PageKit::clear(layout);
    build(card, row);
  };
}

void KeyedColumn::setSpacing(int spacing) { column_->setSpacing(spacing); }

QString KeyedColumn::keyOf(const RowView& row, int index) const {
  const QString key = keyOf_ ? keyOf_(row) : tx::textOf(row.json(), "id");
  return key.isEmpty() ? QStringLiteral("#") + QString::number(index) : key;
}

void KeyedColumn::drop(QWidget* card) {
  // Out of the tree at once, so that look-ups by name see only what is shown.
  column_->removeWidget(card);
  PageKit::discard(card);
}

void KeyedColumn::setRowsAt(int count, const std::function<RowView(int at)>& rowAt, const QString& keptBy) {
  QStringList keys;
  keys.reserve(count);
  for (int i = 0; i < count; ++i) keys << keyOf(rowAt(i), i);
  placeCards(
      keys, [this, &rowAt](int at, const QString&) { return make_(rowAt(at), this); },
      [this, &rowAt](QWidget* card, int at) { fill_(card, rowAt(at)); }, keptBy);
}

void KeyedColumn::placeCards(const QStringList& keys, const std::function<QWidget*(int at, const QString& key)>& make,
                             const std::function<void(QWidget* card, int at)>& fill, const QString& keptBy) {
  const bool startOver = keptBy != std::exchange(keptBy_, keptBy);
  if (startOver) {
    // Above the column once the cards stand: the scrolling page it stands in shows its first card.
    QMetaObject::invokeMethod(this, [this] {
      for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(up); page && page->widget()) {
          const int top = mapTo(page->widget(), QPoint(0, 0)).y();
          if (page->verticalScrollBar()->value() > top) page->verticalScrollBar()->setValue(std::max(0, top - 8));
          return;
        }
    }, Qt::QueuedConnection);
  }
  QStringList order;
  QSet<QString> seen;
  for (int i = 0; i < keys.size(); ++i) {
    QString key = keys[i];
    // A row without a key, or the later of two with one key, is known by its place.
    if (key.isEmpty() || seen.contains(key)) key = QStringLiteral("#") + QString::number(i);
    seen.insert(key);
    QWidget*& card = cards_[key];
    if (!card) card = make(i, key);
    fill(card, i);
    order << key;
  }
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    drop(it.value());
    it = cards_.erase(it);
  }
  if (order == order_) return;
  // Laid again in the new order; a card keeps its object (and what it holds) while it moves.
  for (const QString& key : order) column_->removeWidget(cards_.value(key));
  for (const QString& key : order) {
    QWidget* card = cards_.value(key);
    column_->addWidget(card);
    card->setVisible(true);
    // Last among its siblings too, so that look-ups by name find the cards in the order they stand.
    card->raise();
  }
  order_ = order;
  // The column's size changed: the layout it stands in hears of it now, not at the next event round,
  // so that a dialog opened right after the first rows are set is laid out around them.
  updateGeometry();
  emit layoutChanged();
}

void KeyedColumn::emptyCard(QWidget* card) {
  if (QLayout* layout = card->layout()) PageKit::clear(layout);
}

bool KeyedColumn::updateRow(const RowView& row) {
  if (!fill_) return false;
  const QString key = keyOf(row, -1);
  QWidget* card = cards_.value(key);
  if (!card) return false;
  fill_(card, row);
  return true;
}

bool KeyedColumn::removeKey(const QString& key) {
  QWidget* card = cards_.take(key);
  if (!card) return false;
  drop(card);
  order_.removeAll(key);
  emit layoutChanged();
  return true;
}

KeyedColumn* addKeyedList(QVBoxLayout* host, const QString& name, KeyedColumn::Make make, KeyedColumn::Fill fill,
                          PageBody*& body) {
  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  QVBoxLayout* column = nullptr;
  QScrollArea* list = PageKit::scrollList(body->contentParent(), name, column);
  body->setContent(list);
  auto* cards = new KeyedColumn(std::move(make), std::move(fill), list->widget());
  cards->setSpacing(12);
  column->addWidget(cards);
  column->addStretch();
  return cards;
}
