#include "app/core/widgets/list_model.h"

#include "app/core/widgets/page_kit.h"

#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <algorithm>

JsonListModel::JsonListModel(QObject* parent, KeyOf keyOf) : QAbstractListModel(parent), keyOf_(std::move(keyOf)) {}

QString JsonListModel::keyOf(const tx::Json& row) const { return keyOf_ ? keyOf_(row) : tx::textOf(row, "id"); }

int JsonListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant JsonListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const tx::Json& row = rows_.at(index.row());
  switch (role) {
    case Qt::DisplayRole: return displayText_ ? displayText_(row) : keyOf(row);
    case RowRole: return QVariant::fromValue(QString::fromStdString(row.dump()));
    case KeyRole: return keyOf(row);
    default: return {};
  }
}

bool JsonListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && hasMore_ && !fetching_ && fetch_;
}

void JsonListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  fetching_ = true;
  fetch_();
}

void JsonListModel::setHasMore(bool more) {
  hasMore_ = more;
  fetching_ = false;
}

int JsonListModel::indexOfKey(const QString& key) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (keyOf(rows_[i]) == key) return i;
  return -1;
}

void JsonListModel::setRows(const QList<tx::Json>& rows) {
  // Keys are read once a row: a list of thousands would otherwise read each several times. Runs
  // of neighbouring rows go and come in one step each, so the view lays itself out once a run
  // rather than once a row.
  QStringList newKeys;
  newKeys.reserve(rows.size());
  QHash<QString, int> wanted;
  wanted.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    newKeys << keyOf(rows[i]);
    wanted.insert(newKeys.last(), i);
  }
  QStringList keys;
  keys.reserve(rows_.size());
  for (const auto& row : std::as_const(rows_)) keys << keyOf(row);
  // Rows whose key went, from the end so that indexes stay right.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (wanted.contains(keys[i])) continue;
    int first = i;
    while (first > 0 && !wanted.contains(keys[first - 1])) --first;
    beginRemoveRows({}, first, i);
    rows_.remove(first, i - first + 1);
    keys.remove(first, i - first + 1);
    endRemoveRows();
    i = first;
  }
  // Kept rows must stand in the new order; otherwise the whole list starts over.
  int last = -1;
  bool ordered = true;
  for (const auto& key : std::as_const(keys)) {
    const int at = wanted.value(key);
    if (at < last) {
      ordered = false;
      break;
    }
    last = at;
  }
  if (!ordered) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
    return;
  }
  for (int i = 0; i < rows.size();) {
    if (i < rows_.size() && keys[i] == newKeys[i]) {
      if (rows_[i] != rows[i]) {
        rows_[i] = rows[i];
        emit dataChanged(index(i), index(i));
      }
      ++i;
      continue;
    }
    // The new rows up to the next kept one come in together.
    int end = i;
    if (i < rows_.size()) {
      while (end < rows.size() && newKeys[end] != keys[i]) ++end;
    } else {
      end = int(rows.size());
    }
    beginInsertRows({}, i, end - 1);
    rows_.insert(i, end - i, tx::Json());
    keys.insert(i, end - i, QString());
    for (int k = i; k < end; ++k) {
      rows_[k] = rows[k];
      keys[k] = newKeys[k];
    }
    endInsertRows();
    i = end;
  }
}

void JsonListModel::replaceRows(QList<tx::Json> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void JsonListModel::appendRows(const QList<tx::Json>& rows) {
  QList<tx::Json> fresh;
  for (const auto& row : rows)
    if (!updateRow(row)) fresh << row;
  if (fresh.isEmpty()) return;
  beginInsertRows({}, int(rows_.size()), int(rows_.size() + fresh.size() - 1));
  rows_ += fresh;
  endInsertRows();
}

bool JsonListModel::updateRow(const tx::Json& row) {
  const int at = indexOfKey(keyOf(row));
  if (at < 0) return false;
  if (rows_[at] != row) {
    rows_[at] = row;
    emit dataChanged(index(at), index(at));
  }
  return true;
}

bool JsonListModel::removeKey(const QString& key) {
  const int at = indexOfKey(key);
  if (at < 0) return false;
  beginRemoveRows({}, at, at);
  rows_.removeAt(at);
  endRemoveRows();
  return true;
}

QRect CardDelegate::fromStart(const QRect& card, int x, int y, int width, int height, Qt::LayoutDirection direction) {
  const int left = direction == Qt::RightToLeft ? card.right() + 1 - x - width : card.left() + x;
  return QRect(left, card.top() + y, width, height);
}

int CardDelegate::paintChip(QPainter* painter, const QRect& area, int x, int centreY, const QString& text,
                            const QColor& color, const QFont& font, Qt::LayoutDirection direction, int height,
                            int maxWidth) {
  const QFontMetrics metrics(font);
  const int width = std::max(0, std::min(maxWidth, metrics.horizontalAdvance(text) + 20));
  const QRect chip = fromStart(area, x, centreY - area.top() - height / 2, width, height, direction);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(PageKit::tint(color, 36));
  painter->drawRoundedRect(chip, height / 2.0, height / 2.0);
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(chip, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, std::max(0, width - 12)));
  painter->restore();
  return width;
}

void CardDelegate::paintAvatar(QPainter* painter, const QRect& circle, const QString& text, const QColor& color,
                               const QFont& font) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(PageKit::tint(color, 44));
  painter->drawEllipse(circle);
  QFont bold = font;
  bold.setBold(true);
  painter->setFont(bold);
  painter->setPen(color);
  painter->drawText(circle, Qt::AlignCenter, firstGrapheme(text));
  painter->restore();
}

QString CardDelegate::firstGrapheme(const QString& text) {
  if (text.isEmpty()) return QString();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end > 0 ? end : 1);
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const JsonListModel*>(index.model());
  if (!model) return QStyledItemDelegate::paint(painter, option, index);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(margin_, margin_ / 2, -margin_, -margin_ / 2);
  QPainterPath path;
  path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const bool selected = option.state & QStyle::State_Selected;
  painter->fillPath(path, option.palette.color(QPalette::Base));
  painter->setPen(QPen(selected ? option.palette.color(QPalette::Highlight) : QColor(0xFFE0E0E0), selected ? 2 : 1));
  painter->drawPath(path);
  painter->restore();
  painter->save();
  paintRow(painter, card, model->rowAt(index.row()), option);
  painter->restore();
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const JsonListModel*>(index.model());
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  return {width, rowHeight(model->rowAt(index.row()), width - 2 * margin_, option) + margin_};
}

void CardDelegate::paintRow(QPainter* painter, const QRect& card, const tx::Json& row,
                            const QStyleOptionViewItem& option) const {
  painter->setPen(option.palette.color(QPalette::Text));
  const QRect text = card.adjusted(16, 0, -16, 0);
  painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(tx::textOf(row, "id"), Qt::ElideRight, text.width()));
}

int CardDelegate::rowHeight(const tx::Json&, int, const QStyleOptionViewItem& option) const {
  return option.fontMetrics.height() + 32;
}

QListView* makeCardList(QWidget* parent, const QString& objectName, JsonListModel* model, CardDelegate* delegate) {
  auto* view = new QListView(parent);
  view->setObjectName(objectName);
  view->setFrameShape(QFrame::NoFrame);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setResizeMode(QListView::Adjust);
  view->setUniformItemSizes(false);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setMouseTracking(true);
  view->setAttribute(Qt::WA_MacShowFocusRect, false);
  view->viewport()->setAutoFillBackground(false);
  model->setParent(view);
  delegate->setParent(view);
  view->setModel(model);
  view->setItemDelegate(delegate);
  return view;
}
