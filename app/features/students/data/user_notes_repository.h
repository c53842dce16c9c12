#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The signed-in user's private board of notes and stickers (table user_notes_stickers). Every
// read, change and deletion is limited to the user's own rows.
class UserNotesRepository {
 public:
  explicit UserNotesRepository(tx::BackendClient& client) : client(client) {}

  // The user's cards, newest first. Signed out, an invalid-state failure before any request.
  QCoro::Task<tx::JsonList> loadItems();
  // Writes a card: `fields` holds title, content, color, kind, pos_x, pos_y and updated_at, and
  // the user's id is put before them. With an id the card is changed, without one it is made.
  // Signed out, an invalid-state failure before any request.
  QCoro::Task<> saveItem(tx::Json fields, std::optional<QString> id);
  // Stores a card's place; false, with nothing sent, when no user is signed in.
  QCoro::Task<bool> moveItem(QString id, double x, double y, QString updatedAt);
  // Deletes a card; false, with nothing sent, when no user is signed in.
  QCoro::Task<bool> deleteItem(QString id);

 private:
  tx::BackendClient& client;
};
