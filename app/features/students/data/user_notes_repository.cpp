/*
 * Stores and reads the signed-in user's board cards in one table. Each method takes the user id
 * from the current session and puts it into the query or row, next to any card id the caller
 * gives. When nobody is signed in, loading and saving throw, while moving and deleting answer
 * false.
 */
#include "app/features/students/data/user_notes_repository.h"

#include "app/core/data/table_rows.h"
#include "platform/failures/failures.h"

using tx::Json;
using tx::JsonList;

namespace {
const QString kNotesTable = QStringLiteral("user_notes_stickers");
}  // namespace

QCoro::Task<HeldRows<UserNoteRow>> UserNotesRepository::loadItems() {
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) throw tx::StateError(QStringLiteral("signed out"));
  co_return HeldRows<UserNoteRow>(co_await TableRows::where(
      client, kNotesTable, QStringLiteral("id,user_id,title,content,color,kind,pos_x,pos_y,created_at,updated_at"),
      QStringLiteral("user_id"), userId, TableRows::descending(QStringLiteral("created_at"))));
}

// Builds one row for both cases and lets the presence of the id choose between update and insert.
// An id that is present but empty still takes the update path.
QCoro::Task<> UserNotesRepository::saveItem(UserNoteFields fields, std::optional<QString> id) {
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) throw tx::StateError(QStringLiteral("signed out"));
  Json row = Json::object();
  row["user_id"] = tx::toStd(userId);
  row["title"] = tx::toStd(fields.title);
  row["content"] = tx::toStd(fields.content);
  row["color"] = fields.color;
  row["kind"] = tx::toStd(fields.kind);
  row["pos_x"] = fields.x;
  row["pos_y"] = fields.y;
  row["updated_at"] = tx::toStd(fields.updatedAt);
  // The update matches on card id and user id together, so an id belonging to another user's card
  // selects nothing. The inserted row carries no id of its own.
  if (id)
    co_await TableRows::updateWhere(client, kNotesTable, row, {QStringLiteral("id"), *id},
                                    {QStringLiteral("user_id"), userId});
  else co_await client.from(kNotesTable).insert(row).execute();
}

// Sends just the place and the time, so a drag leaves the card's stored title, content and color
// as they are. True means the request finished without throwing; whether a row matched is not
// looked at.
QCoro::Task<bool> UserNotesRepository::moveItem(QString id, double x, double y, QString updatedAt) {
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) co_return false;
  Json changes = Json::object();
  changes["pos_x"] = x;
  changes["pos_y"] = y;
  changes["updated_at"] = tx::toStd(updatedAt);
  co_await TableRows::updateWhere(client, kNotesTable, changes, {QStringLiteral("id"), id},
                                  {QStringLiteral("user_id"), userId});
  co_return true;
}

// Both conditions must hold for a row to be removed. As with moving, true reports a finished
// request and not that a card was found.
QCoro::Task<bool> UserNotesRepository::deleteItem(QString id) {
  const QString userId = client.auth().currentUserId();
  if (userId.isEmpty()) co_return false;
  co_await TableRows::removeWhere(client, kNotesTable, QStringLiteral("id"), id,
                                  TableRows::Condition{QStringLiteral("user_id"), userId});
  co_return true;
}
