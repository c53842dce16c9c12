/*
 * Answers the course chat's settings, member and moderator changes and message deletion from the
 * chat tables. The first three overwrite the row for a course and user, or insert it when there is
 * none, so repeating a call leaves one row. Deletion removes a message and then its attachment
 * rows. The tables are created by a separate function, which has to run before the calls unless
 * they exist already.
 */
#include "localbackend/demo_course_chat.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

namespace lb {

namespace {
const QString kChatMessages = QStringLiteral("course_chat_messages");
const QString kChatSettings = QStringLiteral("course_chat_settings");
const QString kChatControls = QStringLiteral("course_chat_member_controls");
const QString kChatAdmins = QStringLiteral("course_chat_admins");
const QString kChatAttachments = QStringLiteral("course_chat_attachments");

QString chatText(const Json& row, const char* key) { return tx::textOf(row, key); }

// Updates the row that matches both the course and the user column, and inserts one if nothing
// matched. The values are taken by copy because the two key columns are added to them for the
// insert; an update leaves the keys alone. Columns not named in the values keep their content on
// an update.
void chatUpsert(Database& db, const QString& table, const QString& courseId, const char* userColumn,
                const QString& userId, Json values) {
  const std::string column(userColumn);
  const int changed = db.update(
      table,
      [&](const Json& row) { return chatText(row, "course_id") == courseId && chatText(row, userColumn) == userId; },
      values);
  if (changed > 0) return;
  values["course_id"] = tx::toStd(courseId);
  values[column] = tx::toStd(userId);
  db.insert(table, values);
}
}  // namespace

// The key columns mirror how chatUpsert finds its rows: one settings row for a course, one control
// row for a course and student, one admin row for a course and user. Messages and attachments have
// an id of their own instead, with defaults for the id and the creation time.
void createCourseChatTables(Database& db) {
  db.createTable(kChatMessages, {QStringLiteral("id")}, Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}},
                 {"id", "course_id", "sender_id", "message_text", "created_at", "edited_at"});
  db.createTable(kChatSettings, {QStringLiteral("course_id")}, Json::object(),
                 {"course_id", "is_enabled", "posting_enabled", "attachments_enabled", "max_attachment_size_bytes"});
  db.createTable(kChatControls, {QStringLiteral("course_id"), QStringLiteral("student_id")}, Json::object(),
                 {"course_id", "student_id", "is_frozen", "reason"});
  db.createTable(
      kChatAdmins, {QStringLiteral("course_id"), QStringLiteral("user_id")}, Json::object(),
      {"course_id", "user_id", "can_send_messages", "can_upload_files", "can_manage_members", "can_manage_settings"});
  db.createTable(kChatAttachments, {QStringLiteral("id")}, Json{{"id", "gen_random_uuid()"}, {"created_at", "now()"}},
                 {"id", "course_id", "message_id", "uploaded_by", "bucket_id", "storage_path", "file_name", "mime_type",
                  "size_bytes", "created_at"});
}

// Who may call each procedure (the course's teacher, or a chat moderator with the right) is in
// access_rules.cpp.
void registerDemoCourseChat(LocalBackend& backend) {
  // The handlers keep this reference to the backend's database, so it must stay in place as long
  // as they can be called.
  Database& db = backend.db();
  backend.registerRpc(QStringLiteral("talvorix_chat_update_settings"), [&db](const Json& p, const Caller&) {
    const QString course = chatText(p, "p_course_id");
    // Settings belong to a course and have no user, so the course fills both key places: the match
    // tests course_id twice, and an insert sets it twice to the same value.
    chatUpsert(db, kChatSettings, course, "course_id", course,
               Json{{"is_enabled", tx::field(p, "p_is_enabled")},
                    {"posting_enabled", tx::field(p, "p_posting_enabled")},
                    {"attachments_enabled", tx::field(p, "p_attachments_enabled")},
                    {"max_attachment_size_bytes", tx::field(p, "p_max_attachment_size_bytes")}});
    return Reply::json(200, Json());
  });
  backend.registerRpc(QStringLiteral("talvorix_chat_set_member_frozen"), [&db](const Json& p, const Caller&) {
    const QString course = chatText(p, "p_course_id");
    // Unfreezing also goes through here: the row stays with is_frozen changed, and the reason is
    // overwritten by whatever this call sends.
    chatUpsert(db, kChatControls, course, "student_id", chatText(p, "p_student_id"),
               Json{{"is_frozen", tx::field(p, "p_is_frozen")}, {"reason", tx::field(p, "p_reason")}});
    return Reply::json(200, Json());
  });
  backend.registerRpc(QStringLiteral("talvorix_chat_assign_admin"), [&db](const Json& p, const Caller&) {
    const QString course = chatText(p, "p_course_id");
    // Assigning a moderator again replaces the four rights as a set; they are not added to the
    // earlier ones.
    chatUpsert(db, kChatAdmins, course, "user_id", chatText(p, "p_user_id"),
               Json{{"can_send_messages", tx::field(p, "p_can_send_messages")},
                    {"can_upload_files", tx::field(p, "p_can_upload_files")},
                    {"can_manage_members", tx::field(p, "p_can_manage_members")},
                    {"can_manage_settings", tx::field(p, "p_can_manage_settings")}});
    return Reply::json(200, Json());
  });
  backend.registerRpc(QStringLiteral("talvorix_chat_delete_message"), [&db](const Json& p, const Caller&) {
    const QString course = chatText(p, "p_course_id");
    const QString message = chatText(p, "p_message_id");
    // The message must also belong to the named course. The right to call is tied to a course, so
    // an id from another course removes nothing and gets the 404.
    const int removed = db.remove(kChatMessages, [&](const Json& row) {
      return chatText(row, "id") == message && chatText(row, "course_id") == course;
    });
    if (removed == 0) return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("message not found"));
    // Runs only after a message was removed, so the course has been matched and the message id
    // alone is enough. Only the attachment rows go here; the table may be absent.
    if (db.hasTable(kChatAttachments))
      db.remove(kChatAttachments, [&](const Json& row) { return chatText(row, "message_id") == message; });
    return Reply::json(200, Json());
  });
}

}  // namespace lb
