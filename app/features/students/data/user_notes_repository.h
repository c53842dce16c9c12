#pragma once

#include "platform/backend/backend_client.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The signed-in user's private board of notes and stickers (table user_notes_stickers). Every
// read, change and deletion is limited to the user's own rows.
// What a card's save writes.
struct UserNoteFields {
  QString title;
  QString content;
  qint64 color = 0;
  QString kind;
  double x = 0;
  double y = 0;
  // When it was written (ISO 8601 with milliseconds).
  QString updatedAt;
};

class UserNotesRepository {
 public:
  explicit UserNotesRepository(tx::BackendClient& client) : client(client) {}

  // The user's cards, newest first. Signed out, an invalid-state failure before any request.
  QCoro::Task<HeldRows<UserNoteRow>> loadItems();
  // Writes a card: the user's id, then title, content, color, kind, pos_x, pos_y and updated_at.
  // With an id the card is changed, without one it is made. Signed out, an invalid-state failure
  // before any request.
  QCoro::Task<> saveItem(UserNoteFields fields, std::optional<QString> id);
  // Stores a card's place; false, with nothing sent, when no user is signed in.
  QCoro::Task<bool> moveItem(QString id, double x, double y, QString updatedAt);
  // Deletes a card; false, with nothing sent, when no user is signed in.
  QCoro::Task<bool> deleteItem(QString id);

 private:
  tx::BackendClient& client;
};
