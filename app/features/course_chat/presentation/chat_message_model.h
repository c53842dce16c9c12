#pragma once

#include "platform/json/json.h"

#include <QAbstractListModel>
#include <QSet>

// The messages of a course chat, oldest first, for a list view that may hold thousands. A whole
// load replaces the list in one reset; a live message is inserted where its created_at puts it
// (after the messages of the same moment), so the view only lays out what it gained. Messages are
// known by id: a message already held is not taken twice.
class ChatMessageModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { IdRole = Qt::UserRole + 1, SenderRole };
  explicit ChatMessageModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The rows must be in ascending created_at order.
  void setMessages(tx::JsonList rows);
  // False (and nothing changes) for a row without an id or with one already held.
  bool addLive(const tx::Json& row);
  // The same for several rows; rows that all come after the last one held go in as one block.
  // Gives how many were taken.
  int addLive(const tx::JsonList& rows);
  bool contains(const QString& id) const { return ids_.contains(id); }
  const tx::Json& rowAt(int row) const { return rows_.at(row); }
  const tx::JsonList& rows() const { return rows_; }
  int indexOfId(const QString& id) const;
  // Every row's look may have changed (names, roles, attachments): the view paints them again.
  void touchAll();

 private:
  tx::JsonList rows_;
  QList<qint64> times_;
  QSet<QString> ids_;
};
