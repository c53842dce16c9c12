/*
 * Runs the teacher home's backend calls and hands back small values in place of raw replies. Row
 * views pick out the fields, and the display name and storage figures are worked out by the
 * functions in teacherhome. The calls that reach the backend's tables are coroutines, while the
 * user accessors answer at once from the client's auth state. New support replies arrive through a
 * channel subscription instead, which only signals that one came.
 */
#include "app/features/teacher/data/teacher_home_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/table_rows.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "platform/failures/failures.h"

using tx::Json;
using tx::JsonList;

namespace {

// The teacher's permission flags as read.
class TeacherPermissionsRow : public RowView {
 public:
  using RowView::RowView;
  bool manageCourseChat() const { return flag("can_manage_course_chat"); }
  bool manageNotes() const { return flag("can_manage_notes"); }
  bool usePrivateMessaging() const { return flag("can_use_private_messaging"); }
};

}  // namespace

QString TeacherHomeRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

QString TeacherHomeRepository::currentUserEmail() const {
  const Json user = client.auth().currentUser();
  return ProfileRow(user).email().trimmed();
}

QString TeacherHomeRepository::currentUserDisplayName(const QString& profileName) const {
  return teacherhome::displayName(profileName, client.auth().currentUser());
}

QCoro::Task<TeacherHomeRepository::Permissions> TeacherHomeRepository::getPermissions() {
  const QString me = currentUserId();
  // The column list has to name each flag TeacherPermissionsRow reads, since a flag left out of
  // the reply can't come back as true.
  const std::optional<Json> row = co_await TableRows::oneWhere(
      client, QStringLiteral("teacher_permissions"),
      QStringLiteral("can_manage_course_chat, can_manage_notes, can_use_private_messaging"),
      QStringLiteral("teacher_id"), me);
  Permissions granted;
  if (!row) co_return granted;
  // The flags are copied out as plain bools, so the result doesn't depend on the row, which ends
  // with this coroutine.
  const TeacherPermissionsRow flags(*row);
  granted.manageCourseChat = flags.manageCourseChat();
  granted.manageNotes = flags.manageNotes();
  granted.usePrivateMessaging = flags.usePrivateMessaging();
  co_return granted;
}

QCoro::Task<QHash<QString, bool>> TeacherHomeRepository::getCourseChatSettings(QStringList courseIds) {
  const JsonList rows = co_await client.from(QStringLiteral("course_chat_settings"))
                            .select(QStringLiteral("course_id, is_enabled, posting_enabled"))
                            .in(QStringLiteral("course_id"), courseIds)
                            .list();
  QHash<QString, bool> open;
  for (const Json& row : rows) {
    const CourseChatSettingRow setting(row);
    const QString id = setting.courseId();
    // A course without a settings row gets no entry, so a caller can tell "no settings" from a
    // locked chat.
    if (!id.isEmpty()) open.insert(id, setting.isEnabled());
  }
  co_return open;
}

QCoro::Task<> TeacherHomeRepository::setCourseChatEnabled(QString courseId, bool enabled) {
  Json changes = Json::object();
  changes["is_enabled"] = enabled;
  // Locking leaves posting as the chat page set it.
  if (enabled) changes["posting_enabled"] = true;
  // The changed row is asked back because an update that matches nothing shows only as an empty
  // reply. This is a plain update, so it doesn't create a missing settings row.
  const std::optional<Json> row = co_await client.from(QStringLiteral("course_chat_settings"))
                                      .update(changes)
                                      .eq(QStringLiteral("course_id"), courseId)
                                      .select(QStringLiteral("course_id, is_enabled, posting_enabled"))
                                      .maybeSingle();
  if (!row) throw tx::OperationFailure(noChatRowText);
}

QCoro::Task<QString> TeacherHomeRepository::getProfileName() {
  const QString me = currentUserId();
  const std::optional<Json> row =
      co_await TableRows::byId(client, QStringLiteral("profiles"), QStringLiteral("full_name"), me);
  // No row and a blank name both give "", which displayName treats as no profile name and passes
  // over.
  co_return row ? ProfileRow(*row).fullName().trimmed() : QString();
}

QCoro::Task<std::optional<teacherhome::StorageFigures>> TeacherHomeRepository::getStorageSummary() {
  const Json summary = co_await client.rpc(QStringLiteral("teacher_get_my_storage_summary"));
  // None keeps "no summary" apart from a summary whose figures are 0.
  if (!summary.is_object()) co_return std::nullopt;
  co_return teacherhome::storageFigures(summary);
}

QCoro::Task<int> TeacherHomeRepository::getUnreadSupportCount() {
  // The count is the number of rows in the reply, so the id column is enough.
  const JsonList rows = co_await client.from(QStringLiteral("support_messages"))
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("sender_role"), QStringLiteral("admin"))
                            .isNull(QStringLiteral("teacher_read_at"))
                            .list();
  co_return int(rows.size());
}

ChannelSubscription* TeacherHomeRepository::subscribeToAdminSupportReplies(QObject* owner,
                                                                           std::function<void()> onAdminReply) {
  const QString me = currentUserId();
  auto* feed =
      new ChannelSubscription(client, supportChannelPrefix + (me.isEmpty() ? QStringLiteral("guest") : me), owner);
  // The channel has no filter, so the handler checks the sender itself; without that, the
  // teacher's own messages would also run the callback. The handler is registered before join() so
  // that it is in place when the channel opens. The callback receives no row, so a caller that
  // needs the new state has to read it.
  feed->onInsert(QStringLiteral("public"), QStringLiteral("support_messages"), QString(),
                 [onAdminReply = std::move(onAdminReply)](const Json& row) {
                   if (SupportMessageRow(row).senderRole() == QLatin1String("admin")) onAdminReply();
                 })
      .join();
  return feed;
}
