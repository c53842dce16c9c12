/*
 * Holds rows for list views, either as parsed Json in source_ or, when lean_ is set, as texts
 * parsed on demand, and draws them as cards. order_ maps each view row to a place in the held
 * rows, so a filter or a sort needs a new order and no new rows. Where keys or contents are
 * compared, that happens while the old rows are still held; then they are swapped and the views
 * told. The delegate reads a row back from the model and leaves the inside of the card to
 * paintRow() and rowHeight().
 */
#include "app/core/widgets/list_model.h"

#include "app/core/data/pool_work.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/text_line.h"

#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <numeric>
#include <utility>

RowListModel::RowListModel(QObject* parent, KeyOf keyOf) : QAbstractListModel(parent), keyOf_(std::move(keyOf)) {}

QString RowListModel::keyOf(const RowView& row) const {
  return keyOf_ ? keyOf_(row) : tx::textOf(row.json(), "id");
}

// Texts carry their keys, so a row kept as text is read as Json for its key just when the owner
// gave a key function or the row was changed since.
QString RowListModel::heldKey(int at) const {
  if (lean_ && !keyOf_ && !changed_.count(at)) return texts_.key(at);
  return keyOf(heldRow(at));
}

// `at` is a place in the held rows here, in heldJson() and in parsedRow(), not a view row;
// order_.at(row) leads from one to the other.
RowView RowListModel::heldRow(int at) const { return lean_ ? parsedRow(at).rowView() : RowView(source_.at(at)); }

const tx::Json& RowListModel::heldJson(int at) const { return lean_ ? parsedRow(at).row : source_.at(at); }

QList<int> RowListModel::wholeOrder(qsizetype size) {
  QList<int> order(size);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

namespace {
// Parsed rows kept for rows kept as text: some screenfuls of rows, so that painting, a row's
// buttons and a dialog opened on a row never parse the same row twice in a row.
constexpr size_t kListModelParsedKept = 2048;
}  // namespace

// Changed rows come first, as they replace their text; then the kept parsed rows; parsing is the
// last resort. The reference may point into the cache, where a later parse can evict it, so take a
// copy to hold a row for longer.
const RowListModel::Parsed& RowListModel::parsedRow(int at) const {
  if (const auto changed = changed_.find(at); changed != changed_.end()) return changed->second;
  if (const auto found = parsed_.find(at); found != parsed_.end()) return *found->second;
  return keepParsed(at, textRow(at));
}

// Evicts by age of parsing, not by last use: with 2048 rows kept, the next one pushes out the one
// parsed first. parsed_ and parsedAge_ must name the same places, so callers check first that `at`
// is not kept yet.
const RowListModel::Parsed& RowListModel::keepParsed(int at, Parsed row) const {
  if (parsedAge_.size() >= kListModelParsedKept) {
    parsed_.erase(parsedAge_.front());
    parsedAge_.pop_front();
  }
  parsedAge_.push_back(at);
  return *parsed_.emplace(at, std::make_unique<Parsed>(std::move(row))).first->second;
}

// Takes view rows, where parseHeldAhead() counts held ones, and cuts the range to what is shown:
// with 10 rows on show, first 8 and count 5 parse the rows at 8 and 9.
void RowListModel::parseAhead(int first, int count) const {
  if (!lean_) return;
  const int end = std::min<int>(int(order_.size()), first + std::max(count, 0));
  std::vector<int> at;
  for (int place = std::max(first, 0); place < end; ++place) at.push_back(order_.at(place));
  parseHeld(std::move(at));
}

void RowListModel::parseHeldAhead(int count) const {
  if (!lean_) return;
  std::vector<int> at(size_t(std::clamp(count, 0, heldCount())));
  std::iota(at.begin(), at.end(), 0);
  parseHeld(std::move(at));
}

void RowListModel::parseHeld(std::vector<int> at) const {
  std::vector<int> fresh;
  for (const int held : at)
    if (!changed_.count(held) && !parsed_.count(held)) fresh.push_back(held);
  // More than the model keeps would only be parsed to be let go again.
  if (fresh.size() > kListModelParsedKept) fresh.resize(kListModelParsedKept);
  std::vector<Parsed> rows(fresh.size());
  // Each part writes its own slots of `rows`, which has its full size beforehand; the cache is
  // filled after the call, because keepParsed() changes containers that have no lock.
  poolwork::shareOut(fresh.size(), 8, [&]() -> poolwork::SharedPart {
    return [&fresh, &rows, texts = texts_, join = join_](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        rows[i].row = texts.row(fresh[i]);
        if (join) rows[i].beside = join(rows[i].row);
      }
    };
  });
  for (size_t i = 0; i < fresh.size(); ++i) keepParsed(fresh[i], std::move(rows[i]));
}

RowListModel::Parsed RowListModel::textRow(int at) const {
  Parsed parsed{texts_.row(at), {}};
  if (join_) parsed.beside = join_(parsed.row);
  return parsed;
}

int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const RowView row = rowAt(index.row());
  switch (role) {
    case Qt::DisplayRole: return displayText_ ? displayText_(row) : keyOf(row);
    case RowRole: return QVariant::fromValue(QString::fromStdString(row.json().dump()));
    case KeyRole: return keyOf(row);
    default: return {};
  }
}

bool RowListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && hasMore_ && !fetching_ && fetch_;
}

void RowListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // Set before the call: a fetch that ends at once may call setHasMore() inside fetch_(), and
  // setting the flag afterwards would leave it up and block the next fetch.
  fetching_ = true;
  fetch_();
}

void RowListModel::setHasMore(bool more) {
  hasMore_ = more;
  fetching_ = false;
}

namespace {
// Rows the model lets go of are freed on the pool from this many on: a reload of a hundred thousand
// rows would otherwise spend a long stretch of the UI thread freeing the ones it replaces.
constexpr qsizetype kListModelReleaseOnPool = 2000;

void listModelLetGo(tx::JsonList old) {
  if (old.size() >= kListModelReleaseOnPool) poolwork::release(std::move(old));
}

void listModelLetGoTexts(tx::RowTexts old) {
  if (old.size() >= kListModelReleaseOnPool) poolwork::release(std::move(old));
}
}  // namespace

RowListModel::Parsed RowListModel::Snapshot::held(int at) const {
  if (!lean) return {source.at(at), {}};
  if (const auto hit = changed.find(at); hit != changed.end()) return hit->second;
  Parsed parsed{texts.row(at), {}};
  if (join) parsed.beside = join(parsed.row);
  return parsed;
}

tx::JsonList RowListModel::Snapshot::shownList() const {
  bool whole = order.size() == source.size();
  for (qsizetype i = 0; whole && i < order.size(); ++i) whole = order.at(i) == i;
  if (whole) return source;
  tx::JsonList out;
  out.reserve(order.size());
  for (int at : order) out << source.at(at);
  return out;
}

RowListModel::Snapshot RowListModel::snapshot() const { return {lean_, texts_, source_, order_, changed_, join_}; }

RowListModel::Kept RowListModel::keptAt(int row) const {
  const int at = order_.at(row);
  return Kept(lean_ ? parsedRow(at) : Parsed{source_.at(at), {}});
}

int RowListModel::indexOfKey(const QString& key) const {
  for (int i = 0; i < order_.size(); ++i)
    if (heldKey(order_.at(i)) == key) return i;
  return -1;
}

void RowListModel::tellChanged(int first, int last) {
  if (first <= last) emit dataChanged(index(first), index(last));
}

// Leaves order_ to the caller, who must set it before the views read again. The parsed and changed
// rows are known by their place in the old rows, so they go with them.
void RowListModel::holdRows(tx::JsonList rows) {
  if (lean_ || !rows.isSharedWith(source_)) ++heldVersion_;
  tx::JsonList old = std::exchange(source_, std::move(rows));
  tx::RowTexts oldTexts = std::exchange(texts_, tx::RowTexts());
  lean_ = false;
  join_ = {};
  joinId_ = nullptr;
  parsed_.clear();
  parsedAge_.clear();
  changed_.clear();
  listModelLetGo(std::move(old));
  listModelLetGoTexts(std::move(oldTexts));
}

// Clearing changed_ brings back the texts' own values, so rows changed in the meantime count as
// new contents even when the same texts come again.
void RowListModel::holdTexts(tx::RowTexts rows, Join join, const void* joinId) {
  // Another join may make other values for the same rows: the rows read before are read again.
  if (!lean_ || !rows.isSharedWith(texts_) || !changed_.empty() || joinId != joinId_) ++heldVersion_;
  join_ = std::move(join);
  joinId_ = joinId;
  tx::JsonList old = std::exchange(source_, tx::JsonList());
  tx::RowTexts oldTexts = std::exchange(texts_, std::move(rows));
  lean_ = true;
  parsed_.clear();
  parsedAge_.clear();
  changed_.clear();
  listModelLetGo(std::move(old));
  listModelLetGoTexts(std::move(oldTexts));
}

// Moves from texts to Json with every row at its old place, so order_ stays valid; changed rows go
// in instead of their texts.
void RowListModel::parseAllHeld() {
  if (!lean_) return;
  tx::JsonList rows;
  rows.reserve(texts_.size());
  for (qsizetype at = 0; at < texts_.size(); ++at)
    rows << (changed_.count(int(at)) ? changed_.at(int(at)).row : texts_.row(at));
  holdRows(std::move(rows));
}

// Moves the views to a new order within Qt's layout signals. Indexes the views hold are matched by
// key when the rows are other ones and by held place when they are the same; one whose row is gone
// becomes invalid. The matching must end before take(), as heldKey() needs the old rows and
// newKey() the list that take() moves away.
void RowListModel::relayout(QList<int> order, bool keyed, const std::function<QString(int)>& newKey,
                             const std::function<void()>& take) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal, as a selection model makes its persistent indexes in answer to it.
  const QModelIndexList held = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(held.size());
  if (!held.isEmpty()) {
    // Only what the views hold on to (the current row, a selection) is looked for, so a list
    // with no such row costs no key at all.
    QHash<QString, int> byKey;
    QHash<int, int> byIndex;
    if (keyed) {
      byKey.reserve(order.size());
      for (int i = 0; i < order.size(); ++i) byKey.insert(newKey(order.at(i)), i);
    } else {
      byIndex.reserve(order.size());
      for (int i = 0; i < order.size(); ++i) byIndex.insert(order.at(i), i);
    }
    for (const QModelIndex& at : held) {
      const int was = at.row();
      const int now = was < 0 || was >= order_.size()
                          ? -1
                          : (keyed ? byKey.value(heldKey(order_.at(was)), -1) : byIndex.value(order_.at(was), -1));
      moved << (now < 0 ? QModelIndex() : createIndex(now, at.column()));
    }
  }
  take();
  order_ = std::move(order);
  changePersistentIndexList(held, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Called last by showList() and showTexts(), so a view that scrolls up on the signal finds the new
// rows in place. Going from one search to another emits it; a reload under the same name does not.
void RowListModel::keptBy(const QString& keptBy) {
  if (keptBy != std::exchange(keptBy_, keptBy)) emit startedOver();
}

// Takes one of three ways: a reset when nothing was or will be shown, a new order matched by place
// when the list is the one already held, or a match by key with every row told as changed.
void RowListModel::showList(tx::JsonList rows, QList<int> order, const QString& keptBy) {
  if (order_.isEmpty() || order.isEmpty()) {
    // Nothing shown before or after: nothing for the view to keep.
    beginResetModel();
    holdRows(std::move(rows));
    order_ = std::move(order);
    endResetModel();
    this->keptBy(keptBy);
    return;
  }
  const bool sameRows = !lean_ && (rows.isSharedWith(source_) || (rows.isEmpty() && source_.isEmpty()));
  relayout(
      std::move(order), !sameRows, [&rows, this](int at) { return keyOf(RowView(rows.at(at))); },
      [&] {
        if (!sameRows) holdRows(std::move(rows));
      });
  // Rows read anew may hold other values under the same key: whoever keeps something drawn from a
  // row (a laid-out card) drops it.
  if (!sameRows) tellChanged(0, int(order_.size()) - 1);
  this->keptBy(keptBy);
}

// The course of showList() for rows kept as text. joinId stands for the join in the comparison, as
// std::function objects cannot be compared with each other.
void RowListModel::showTexts(tx::RowTexts rows, Join join, const void* joinId, QList<int> order,
                             const QString& keptBy) {
  if (order_.isEmpty() || order.isEmpty()) {
    beginResetModel();
    holdTexts(std::move(rows), std::move(join), joinId);
    order_ = std::move(order);
    endResetModel();
    this->keptBy(keptBy);
    return;
  }
  // The same texts under another join are other rows (their values beside them are made anew).
  const bool sameRows = lean_ && rows.isSharedWith(texts_) && joinId == joinId_;
  // Keys come with the texts; a key function of the owner's own reads the parsed row.
  const auto newKey = [&rows, this](int at) {
    if (!keyOf_) return rows.key(at);
    const tx::Json row = rows.row(at);
    return keyOf_(RowView(row));
  };
  relayout(std::move(order), !sameRows, newKey, [&] {
    if (!sameRows) holdTexts(std::move(rows), std::move(join), joinId);
  });
  if (!sameRows) tellChanged(0, int(order_.size()) - 1);
  this->keptBy(keptBy);
}

void startAtFirstRowOnNewSearch(QAbstractItemView* view, RowListModel* model) {
  QObject::connect(model, &RowListModel::startedOver, view, [view] { view->scrollToTop(); });
}

// Shows all of `rows` and tells the views of a single run where it can, by matching keys from both
// ends. A B C becoming A X B C has a head of 1 and a tail of 2, so one row comes in at 1; changes
// in several places go through relayout().
void RowListModel::setList(const tx::JsonList& rows) {
  const int oldCount = int(order_.size());
  const int newCount = int(rows.size());
  if (oldCount == 0 && newCount == 0) {
    holdRows(rows);
    return;
  }
  // Keys are read once a row.
  QStringList oldKeys, newKeys;
  oldKeys.reserve(oldCount);
  newKeys.reserve(newCount);
  for (int i = 0; i < oldCount; ++i) oldKeys << heldKey(order_.at(i));
  for (const auto& row : rows) newKeys << keyOf(RowView(row));
  // The rows before the first difference and after the last one.
  int head = 0;
  while (head < oldCount && head < newCount && oldKeys[head] == newKeys[head]) ++head;
  int tail = 0;
  // The head's rows are out of bounds for the tail, or A A becoming A would count the one A twice;
  // as it is, head is 1, tail 0, and row 1 goes.
  while (tail < oldCount - head && tail < newCount - head &&
         oldKeys[oldCount - 1 - tail] == newKeys[newCount - 1 - tail])
    ++tail;
  // Kept rows whose content changed, as one range in the new order; computed before the rows go.
  const bool sameList = !lean_ && rows.isSharedWith(source_);
  int firstChanged = newCount, lastChanged = -1;
  // Rows 2 and 5 changed are told as 2 to 5, the ones between included. Comparing is skipped when
  // both lists share their data.
  const auto changedAt = [&](int newRow, int oldRow) {
    if (sameList || heldJson(order_.at(oldRow)) == rows.at(newRow)) return;
    firstChanged = std::min(firstChanged, newRow);
    lastChanged = std::max(lastChanged, newRow);
  };
  if (head + tail == oldCount || head + tail == newCount) {
    // One run comes in or goes (or nothing but content changed): told as that run.
    for (int i = 0; i < head; ++i) changedAt(i, i);
    for (int i = 0; i < tail; ++i) changedAt(newCount - 1 - i, oldCount - 1 - i);
    if (newCount > oldCount) {
      beginInsertRows({}, head, head + newCount - oldCount - 1);
      holdRows(rows);
      order_ = wholeOrder(newCount);
      endInsertRows();
    } else if (newCount < oldCount) {
      beginRemoveRows({}, head, head + oldCount - newCount - 1);
      holdRows(rows);
      order_ = wholeOrder(newCount);
      endRemoveRows();
    } else {
      // Equal counts here mean the same keys in the same places, so no row moves and tellChanged()
      // below is all the views need.
      holdRows(rows);
      order_ = wholeOrder(newCount);
    }
    tellChanged(firstChanged, lastChanged);
    return;
  }
  // Rows coming and going in several places, or kept rows in a new order: one new layout.
  QHash<QString, int> oldAt;
  oldAt.reserve(oldCount);
  for (int i = 0; i < oldCount; ++i) oldAt.insert(oldKeys[i], i);
  for (int i = 0; i < newCount; ++i) {
    const auto was = oldAt.constFind(newKeys[i]);
    if (was != oldAt.constEnd()) changedAt(i, *was);
  }
  relayout(
      wholeOrder(newCount), true, [&rows, this](int at) { return keyOf(RowView(rows.at(at))); },
      [&] { holdRows(rows); });
  tellChanged(firstChanged, lastChanged);
}

void RowListModel::appendList(const tx::JsonList& rows) {
  tx::JsonList fresh;
  for (const auto& row : rows)
    if (!updateOne(row)) fresh << row;
  if (fresh.isEmpty()) return;
  parseAllHeld();
  const int count = int(order_.size());
  beginInsertRows({}, count, int(count + fresh.size() - 1));
  ++heldVersion_;
  for (auto& row : fresh) {
    // The size before the append is the new row's held place: with 5 rows held and 3 shown, it is
    // held at 5 and shown at 3.
    order_ << int(source_.size());
    source_ << std::move(row);
  }
  endInsertRows();
}

// False means the key is not on show; an equal row gives true and no signal. For rows kept as text
// the new value goes to changed_, which parsedRow() asks first, with the join's values made again.
bool RowListModel::updateOne(const tx::Json& row) {
  const int at = indexOfKey(keyOf(RowView(row)));
  if (at < 0) return false;
  if (heldJson(order_.at(at)) != row) {
    if (lean_) changed_[order_.at(at)] = Parsed{row, join_ ? join_(row) : Beside()};
    else source_[order_.at(at)] = row;
    ++heldVersion_;
    emit dataChanged(index(at), index(at));
  }
  return true;
}

bool RowListModel::removeKey(const QString& key) {
  const int at = indexOfKey(key);
  if (at < 0) return false;
  // The row stays in the held list (which may be shared): only the view's order loses it.
  beginRemoveRows({}, at, at);
  order_.removeAt(at);
  endRemoveRows();
  return true;
}

// `x` counts from the side where reading starts. On a card from 0 to 100, x 10 and width 20 give
// left 10, or 70 from right to left; QRect::right() is one short of the edge, hence the + 1.
QRect CardDelegate::fromStart(const QRect& card, int x, int y, int width, int height, Qt::LayoutDirection direction) {
  const int left = direction == Qt::RightToLeft ? card.right() + 1 - x - width : card.left() + x;
  return QRect(left, card.top() + y, width, height);
}

// Gives back the width taken, so that a caller can place what follows. A text 50 wide makes a chip
// of 70; a maxWidth of 60 narrows it and the text is cut to 48.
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
  drawReadingText(painter, chip, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, std::max(0, width - 12)));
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
  const auto* model = qobject_cast<const RowListModel*>(index.model());
  // Rows are read from the RowListModel itself, so other models, a proxy included, get Qt's own
  // drawing.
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
  // A second save, so that paintRow() starts without the pen and antialiasing above and its own
  // settings do not reach the next row.
  painter->save();
  paintRow(painter, card, model->rowAt(index.row()), option);
  painter->restore();
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const RowListModel*>(index.model());
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  return {width, rowHeight(model->rowAt(index.row()), width - 2 * margin_, option) + margin_};
}

void CardDelegate::paintRow(QPainter* painter, const QRect& card, const RowView& row,
                            const QStyleOptionViewItem& option) const {
  painter->setPen(option.palette.color(QPalette::Text));
  const QRect text = card.adjusted(16, 0, -16, 0);
  drawReadingText(painter, text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(tx::textOf(row.json(), "id"), Qt::ElideRight, text.width()));
}

int CardDelegate::rowHeight(const RowView&, int, const QStyleOptionViewItem& option) const {
  return option.fontMetrics.height() + 32;
}

QListView* makeCardList(QWidget* parent, const QString& objectName, RowListModel* model, CardDelegate* delegate) {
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
  // A view does not own its model or delegate in Qt; as children they are deleted with it, so
  // neither is to be shared with a second view.
  model->setParent(view);
  delegate->setParent(view);
  view->setModel(model);
  view->setItemDelegate(delegate);
  startAtFirstRowOnNewSearch(view, model);
  return view;
}
