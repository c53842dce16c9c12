/*
 * Holds the chat's messages in three containers that must change together: times_ has the moment
 * of the row at the same index, and ids_ the non-empty ids for quick duplicate checks. Insertion
 * searches times_ by halves, so it relies on the ascending order setMessages is given and both
 * addLive overloads keep.
 */
#include "app/features/course_chat/presentation/chat_message_model.h"

#include "app/features/course_chat/data/course_chat_repository.h"

#include <algorithm>
#include <limits>

ChatMessageModel::ChatMessageModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatMessageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const {
  // Rejects invalid, foreign and out-of-range indexes before rows_.at(), which requires a valid
  // position.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const tx::Json& row = rows_.at(index.row());
  switch (role) {
    case Qt::DisplayRole: return tx::textOf(row, "message_text");
    case IdRole: return tx::textOf(row, "id");
    case SenderRole: return tx::textOf(row, "sender_id");
    default: return {};
  }
}

void ChatMessageModel::setMessages(tx::JsonList rows) {
  beginResetModel();
  rows_ = std::move(rows);
  times_.clear();
  times_.reserve(rows_.size());
  ids_.clear();
  ids_.reserve(rows_.size());
  for (const tx::Json& row : std::as_const(rows_)) {
    // A row without an id still gets its time, or the indexes of times_ and rows_ would part.
    times_ << CourseChatRepository::createdAtMs(row);
    if (const QString id = tx::textOf(row, "id"); !id.isEmpty()) ids_.insert(id);
  }
  endResetModel();
}

bool ChatMessageModel::addLive(const tx::Json& row) {
  const QString id = tx::textOf(row, "id");
  if (id.isEmpty() || ids_.contains(id)) return false;
  const qint64 at = CourseChatRepository::createdAtMs(row);
  // Appending and sorting the whole list by created_at keeps equal moments in arrival order.
  const int position = int(std::upper_bound(times_.cbegin(), times_.cend(), at) - times_.cbegin());
  beginInsertRows({}, position, position);
  rows_.insert(position, row);
  times_.insert(position, at);
  ids_.insert(id);
  endInsertRows();
  return true;
}

int ChatMessageModel::addLive(const tx::JsonList& rows) {
  tx::JsonList fresh;
  QList<qint64> times;
  QSet<QString> seen;
  bool inOrder = true;
  // The lowest value lets any first row count as in order when the list is empty.
  qint64 last = times_.isEmpty() ? std::numeric_limits<qint64>::min() : times_.last();
  for (const tx::Json& row : rows) {
    const QString id = tx::textOf(row, "id");
    if (id.isEmpty() || ids_.contains(id) || seen.contains(id)) continue;
    seen.insert(id);
    const qint64 at = CourseChatRepository::createdAtMs(row);
    // After a last held time of 50, rows at 60 and 70 stay in order, while 60 and 55 do not.
    inOrder = inOrder && at >= last;
    last = std::max(last, at);
    fresh << row;
    times << at;
  }
  if (fresh.isEmpty()) return 0;
  // Nothing has been stored yet, so each row can still be placed singly, at one insert signal
  // apiece.
  if (!inOrder) {
    int taken = 0;
    for (const tx::Json& row : std::as_const(fresh)) taken += addLive(row) ? 1 : 0;
    return taken;
  }
  const int first = int(rows_.size());
  // The last index is inclusive: three rows added to ten are announced as 10 to 12.
  beginInsertRows({}, first, first + int(fresh.size()) - 1);
  rows_ += fresh;
  times_ += times;
  ids_.unite(seen);
  endInsertRows();
  return int(fresh.size());
}

int ChatMessageModel::indexOfId(const QString& id) const {
  if (!ids_.contains(id)) return -1;
  // Searched from the newest end, so a recent message is found in few steps.
  for (int i = int(rows_.size()) - 1; i >= 0; --i)
    if (tx::textOf(rows_[i], "id") == id) return i;
  return -1;
}

void ChatMessageModel::touchAll() {
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}
