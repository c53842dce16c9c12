#include "app/core/data/conversation_feed.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/message_row.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "platform/async/async.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcConversationFeed, "talvorix.conversation")

namespace {
using tx::Json;
using tx::JsonList;
using tx::textOf;

QStringList conversationIds(const JsonList& rows) {
  QStringList ids;
  for (const Json& row : rows)
    if (const QString id = MessageRow(row).id(); !id.isEmpty()) ids << id;
  return ids;
}
}  // namespace

// ---- model -----------------------------------------------------------------------------------

ConversationModel::ConversationModel(QObject* parent) : QAbstractListModel(parent) {}

void ConversationModel::sortMessages(JsonList& rows) {
  QList<QPair<qint64, int>> keys;
  keys.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) keys << qMakePair(MessageRow(rows[i]).createdAtMs(), i);
  // Each time is read once: a sort of ten thousand rows does not parse forty thousand dates.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  JsonList sorted;
  sorted.reserve(rows.size());
  for (const auto& key : std::as_const(keys)) sorted << rows[key.second];
  rows = std::move(sorted);
}

int ConversationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ConversationModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Json& row = rows_.at(index.row());
  switch (role) {
    case Qt::DisplayRole: return MessageRow(row).messageText();
    case IdRole: return MessageRow(row).id();
    case SenderRole: return MessageRow(row).senderId();
    default: return {};
  }
}

void ConversationModel::setMessages(JsonList rows) {
  beginResetModel();
  rows_ = std::move(rows);
  times_.clear();
  times_.reserve(rows_.size());
  rowIds_.clear();
  rowIds_.reserve(rows_.size());
  keys_.clear();
  keys_.reserve(rows_.size());
  ids_.clear();
  ids_.reserve(rows_.size());
  for (const Json& row : std::as_const(rows_)) {
    times_ << MessageRow(row).createdAtMs();
    const QString id = MessageRow(row).id();
    rowIds_ << id;
    keys_ << nextKey_++;
    if (!id.isEmpty()) ids_.insert(id);
  }
  endResetModel();
}

bool ConversationModel::addLive(const Json& row) {
  const QString id = MessageRow(row).id();
  if (id.isEmpty() || ids_.contains(id)) return false;
  const qint64 at = MessageRow(row).createdAtMs();
  // After every row of the same moment: equal times keep their arrival order.
  const int position = int(std::upper_bound(times_.cbegin(), times_.cend(), at) - times_.cbegin());
  beginInsertRows({}, position, position);
  rows_.insert(position, row);
  times_.insert(position, at);
  rowIds_.insert(position, id);
  keys_.insert(position, nextKey_++);
  ids_.insert(id);
  endInsertRows();
  return true;
}

int ConversationModel::addLive(JsonList rows) {
  JsonList fresh;
  QList<qint64> times;
  QStringList freshIds;
  QSet<QString> seen;
  bool inOrder = true;
  qint64 last = times_.isEmpty() ? std::numeric_limits<qint64>::min() : times_.last();
  // The rows are moved on, not copied: a burst is taken without a deep copy of each row.
  for (Json& row : rows) {
    const QString id = MessageRow(row).id();
    if (id.isEmpty() || ids_.contains(id) || seen.contains(id)) continue;
    seen.insert(id);
    const qint64 at = MessageRow(row).createdAtMs();
    inOrder = inOrder && at >= last;
    last = std::max(last, at);
    fresh << std::move(row);
    times << at;
    freshIds << id;
  }
  if (fresh.isEmpty()) return 0;
  if (!inOrder) {
    int taken = 0;
    for (const Json& row : std::as_const(fresh)) taken += addLive(row) ? 1 : 0;
    return taken;
  }
  const int first = int(rows_.size());
  beginInsertRows({}, first, first + int(fresh.size()) - 1);
  rows_ += fresh;
  times_ += times;
  rowIds_ += freshIds;
  for (qsizetype i = 0; i < fresh.size(); ++i) keys_ << nextKey_++;
  ids_.unite(seen);
  endInsertRows();
  return int(fresh.size());
}

int ConversationModel::addOlder(JsonList rows) {
  JsonList before, elsewhere;
  QList<qint64> times;
  QStringList beforeIds;
  QSet<QString> seen;
  const qint64 first = times_.isEmpty() ? std::numeric_limits<qint64>::max() : times_.first();
  qint64 last = std::numeric_limits<qint64>::min();
  for (Json& row : rows) {
    const QString id = MessageRow(row).id();
    if (id.isEmpty() || ids_.contains(id) || seen.contains(id)) continue;
    seen.insert(id);
    const qint64 at = MessageRow(row).createdAtMs();
    // Only a run that is in order and ends before the first row shown goes in as one block.
    if (at <= first && at >= last && elsewhere.isEmpty()) {
      before << std::move(row);
      times << at;
      beforeIds << id;
      last = at;
    } else {
      elsewhere << std::move(row);
    }
  }
  int taken = 0;
  if (!before.isEmpty()) {
    taken = int(before.size());
    // Put in front, where a list that grows at its front keeps room: neither the rows held (ten
    // thousand, say) are moved nor the new ones copied for each page that goes in above.
    beginInsertRows({}, 0, taken - 1);
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
      rows_.prepend(std::move(before[i]));
      times_.prepend(times.at(i));
      rowIds_.prepend(beforeIds.at(i));
      keys_.prepend(nextKey_++);
    }
    for (const QString& id : std::as_const(beforeIds)) ids_.insert(id);
    endInsertRows();
  }
  for (const Json& row : std::as_const(elsewhere)) taken += addLive(row) ? 1 : 0;
  return taken;
}

bool ConversationModel::removeId(const QString& id) {
  const int at = indexOfId(id);
  if (at < 0) return false;
  beginRemoveRows({}, at, at);
  rows_.removeAt(at);
  times_.removeAt(at);
  rowIds_.removeAt(at);
  keys_.removeAt(at);
  ids_.remove(id);
  endRemoveRows();
  return true;
}

int ConversationModel::indexOfId(const QString& id) const {
  if (!ids_.contains(id)) return -1;
  return int(rowIds_.lastIndexOf(id));
}

namespace {
QCoro::Task<> nothingToMeasure() { co_return; }
}  // namespace

QCoro::Task<> ConversationModel::measure(const JsonList& rows) const {
  return measure_ && !rows.isEmpty() ? measure_(MessageRows(rows)) : nothingToMeasure();
}

void ConversationModel::touchAll() {
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// ---- feed ------------------------------------------------------------------------------------

ConversationFeed::ConversationFeed(Source source, QObject* parent)
    : QObject(parent), source_(std::move(source)), model_(new ConversationModel(this)) {
  model_->setPager([this] { fetchOlder(); });
}

void ConversationFeed::supersede() {
  ++generation_;
  takenSinceRead_.clear();
  queue_.clear();
  queued_.clear();
  // Their lookups still answer, to batches no longer held: their rows never go in.
  batches_.clear();
}

QCoro::Task<ConversationFeed::Apply> ConversationFeed::lookUp(JsonList rows) {
  if (rows.isEmpty()) co_return Apply{};
  if (source_.lookUpSenders) {
    // Only the ids go to the lookup: the rows stay with the caller alone, to be moved into the list.
    MessageKeys keys;
    keys.ids.reserve(rows.size());
    keys.senders.reserve(rows.size());
    for (const Json& row : rows) {
      const MessageRow message(row);
      if (QString id = message.id(); !id.isEmpty()) keys.ids << std::move(id);
      if (QString sender = message.senderId(); !sender.isEmpty()) keys.senders << std::move(sender);
    }
    rows = JsonList();
    auto lookUpSenders = source_.lookUpSenders;
    try {
      co_return co_await lookUpSenders(std::move(keys));
    } catch (const std::exception& e) {
      qCDebug(lcConversationFeed).noquote() << "Conversation lookup failed: " + AppErrorMessage::safeMessage(e);
    }
    co_return Apply{};
  }
  if (!source_.lookUp) co_return Apply{};
  auto lookUp = source_.lookUp;
  // The rows are handed over: the caller goes on with its own share of them (into the list, where
  // they are moved) while the lookup's frame may still stand, so a lookup lets them go before its
  // first wait, or every row is copied on its way in.
  // A lookup that fails shows its rows without what it would have added; it never stops the feed.
  try {
    co_return co_await lookUp(std::move(rows));
  } catch (const std::exception& e) {
    qCDebug(lcConversationFeed).noquote() << "Conversation lookup failed: " + AppErrorMessage::safeMessage(e);
  }
  co_return Apply{};
}

QCoro::Task<ConversationFeed::Page> ConversationFeed::read() {
  QPointer<ConversationFeed> self(this);
  supersede();
  Page page;
  page.generation = generation_;
  const int size = source_.pageSize;
  auto readPage = source_.readPage;
  page.rows = co_await readPage(0, size);
  if (!self) co_return page;
  page.more = int(page.rows.size()) >= size;
  const QCoro::Task<> measured = model_->measure(page.rows);
  page.apply = co_await lookUp(page.rows);
  co_await measured;
  co_return page;
}

bool ConversationFeed::adopt(Page page) {
  if (page.generation != generation_) return false;
  if (page.apply) page.apply();
  JsonList rows = std::move(page.rows);
  // A page read in several requests may hold a row twice; a deleted one not at all.
  QSet<QString> seen;
  rows.removeIf([this, &seen](const Json& row) {
    const QString id = MessageRow(row).id();
    if (removed_.contains(id) || (!id.isEmpty() && seen.contains(id))) return true;
    seen.insert(id);
    return false;
  });
  // Rows taken after the read began may be missing from what it read: they stay.
  if (!takenSinceRead_.isEmpty()) {
    const QStringList read = conversationIds(rows);
    const QSet<QString> have(read.cbegin(), read.cend());
    bool added = false;
    for (const Json& row : model_->rows_)
      if (const QString id = MessageRow(row).id(); takenSinceRead_.contains(id) && !have.contains(id)) {
        rows << row;
        added = true;
      }
    if (added) ConversationModel::sortMessages(rows);
  }
  model_->setHasOlder(page.more);
  model_->setMessages(std::move(rows));
  emit adopted();
  return true;
}

QCoro::Task<> ConversationFeed::reload() {
  QPointer<ConversationFeed> self(this);
  Page page = co_await read();
  if (!self) co_return;
  adopt(std::move(page));
}

QCoro::Task<> ConversationFeed::listen() {
  QPointer<ConversationFeed> self(this);
  if (!source_.subscribe) co_return;
  if (ChannelSubscription* old = std::exchange(subscription_, nullptr)) {
    co_await old->leave();
    if (!self) co_return;
    delete old;
  }
  subscription_ = source_.subscribe(this, [this](const Json& row) { take(row); });
}

void ConversationFeed::take(const Json& row) {
  const QString id = MessageRow(row).id();
  if (id.isEmpty() || model_->contains(id) || queued_.contains(id) || removed_.contains(id)) return;
  queued_.insert(id);
  queue_ << row;
  if (queue_.size() >= std::max(1, source_.batchLimit)) startBatches();
  // A lone row goes on the next turn of the event loop, with whatever else came in that turn.
  if (!queue_.isEmpty() && !flushQueued_) {
    flushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      flushQueued_ = false;
      startBatches();
    });
  }
}

// Full batches start while there is room; the rest of a burst only when none is in flight, so
// that the rows arriving meanwhile fill a batch rather than make many small ones.
void ConversationFeed::startBatches() {
  const int limit = std::max(1, source_.batchLimit);
  while (!queue_.isEmpty() && int(batches_.size()) < std::max(1, source_.batchesInFlight) &&
         (batches_.empty() || queue_.size() >= limit)) {
    auto batch = std::make_shared<LiveBatch>();
    batch->rows = queue_.mid(0, limit);
    queue_.remove(0, batch->rows.size());
    batches_.push_back(batch);
    tx::detach(lookUpBatch(batch), "conversation live rows");
  }
}

QCoro::Task<> ConversationFeed::lookUpBatch(std::shared_ptr<LiveBatch> batch) {
  QPointer<ConversationFeed> self(this);
  const QCoro::Task<> measured = model_->measure(batch->rows);
  Apply apply = co_await lookUp(batch->rows);
  co_await measured;
  if (!self) co_return;
  batch->apply = std::move(apply);
  batch->done = true;
  settleBatches();
}

void ConversationFeed::settleBatches() {
  // The batches ready at the front go in together: one insertion, one layout of the list.
  JsonList fresh;
  bool looked = false;
  while (!batches_.empty() && batches_.front()->done) {
    const std::shared_ptr<LiveBatch> batch = batches_.front();
    batches_.pop_front();
    if (batch->apply) {
      batch->apply();
      looked = true;
    }
    for (Json& row : batch->rows) {
      const QString id = MessageRow(row).id();
      queued_.remove(id);
      if (removed_.contains(id)) continue;
      takenSinceRead_.insert(id);
      fresh << std::move(row);
    }
  }
  QString sent;
  for (const Json& row : fresh)
    if (const QString id = textOf(row, "id"); sentOnTheirWay_.remove(id)) sent = id;
  if (model_->addLive(std::move(fresh)) > 0) emit arrived();
  else if (looked) emit lookedUp();
  if (!sent.isEmpty()) {
    if (const int row = model_->indexOfId(sent); row >= 0) emit model_->sentShown(row);
  }
  startBatches();
}

void ConversationFeed::forget(const QString& id) {
  if (id.isEmpty()) return;
  removed_.insert(id);
  takenSinceRead_.remove(id);
  model_->removeId(id);
}

void ConversationFeed::fetchOlder() {
  if (fetchingOlder_ || !model_->hasOlder() || !source_.readPage) return;
  tx::detach(readOlder(), "conversation older rows");
}

QCoro::Task<> ConversationFeed::readOlder() {
  QPointer<ConversationFeed> self(this);
  fetchingOlder_ = true;
  const quint64 generation = generation_;
  const int size = source_.pageSize;
  // Counted from the newest: rows that arrived since the list was read move the window down, and
  // the rows read twice are taken once.
  const int offset = model_->rowCount();
  auto readPage = source_.readPage;
  JsonList rows;
  bool failed = false;
  try {
    rows = co_await readPage(offset, size);
  } catch (const std::exception& e) {
    qCDebug(lcConversationFeed).noquote() << "Older messages read failed: " + AppErrorMessage::safeMessage(e);
    failed = true;
  }
  if (!self) co_return;
  Apply apply;
  if (!failed) {
    const QCoro::Task<> measured = model_->measure(rows);
    apply = co_await lookUp(rows);
    co_await measured;
  }
  if (!self) co_return;
  fetchingOlder_ = false;
  if (generation != generation_) co_return;
  if (apply) apply();
  int taken = 0;
  if (!failed) {
    if (!removed_.isEmpty()) rows.removeIf([this](const Json& row) { return removed_.contains(MessageRow(row).id()); });
    model_->setHasOlder(int(rows.size()) >= size);
    taken = model_->addOlder(std::move(rows));
  }
  emit olderAdded(taken);
}

namespace {
QCoro::Task<Json> storedRowOf(ConversationFeed::StoreMessage write) {
  const std::optional<Held<MessageRow>> stored = co_await write();
  co_return stored ? stored->json() : Json();
}
}  // namespace

QCoro::Task<bool> ConversationFeed::sendStored(StoreMessage write) {
  std::function<QCoro::Task<Json>()> asRow = [write = std::move(write)] { return storedRowOf(write); };
  const std::optional<Json> stored = co_await send(std::move(asRow));
  co_return stored.has_value();
}

QCoro::Task<std::optional<Json>> ConversationFeed::send(std::function<QCoro::Task<Json>()> write) {
  QPointer<ConversationFeed> self(this);
  ++sending_;
  // One at a time, in the order asked: each waits for the one before it.
  while (writing_) {
    co_await qCoro(this, &ConversationFeed::sendFinished);
    if (!self) co_return std::nullopt;
  }
  writing_ = true;
  std::exception_ptr failure;
  Json stored;
  try {
    stored = co_await write();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return stored.is_object() ? std::optional<Json>(stored) : std::nullopt;
  }
  writing_ = false;
  --sending_;
  emit sendFinished();
  if (failure) std::rethrow_exception(failure);
  if (!stored.is_object() || MessageRow(stored).id().isEmpty()) {
    // The write stored the message without reading it back: the live feed brings it (it may have
    // already). The view goes to the newest message now and follows the row in when it comes, as
    // it does for a row it was handed.
    emit model_->sentShown(model_->rowCount() - 1);
    co_return std::nullopt;
  }
  const QString id = MessageRow(stored).id();
  if (const int row = model_->indexOfId(id); row >= 0) {
    // The live feed brought it first.
    emit model_->sentShown(row);
  } else if (!removed_.contains(id)) {
    sentOnTheirWay_.insert(id);
    take(stored);
  }
  co_return stored;
}
