/*
 * Reads and writes the chat of a course through the backend client: rights, messages, attachments,
 * members, moderators, live inserts and presence. loadRights fetches up to four rows and leaves
 * the decision to derive, which touches no network. messageSource bundles the paged read and the
 * live subscription for a ConversationFeed. Attachments hang on a stored message: attachFile needs
 * its id, and storedAttachment puts the object under the course's folder, the same prefix that
 * removablePaths demands before a deletion. The coroutines use the client member after suspending,
 * so the repository must outlive them.
 */
#include "app/features/course_chat/data/course_chat_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/pool_work.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "platform/async/async.h"
#include "platform/backend/storage.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>
#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcCourseChat, "talvorix.course_chat")

namespace {
using tx::Json;
using tx::JsonList;
using tx::textOf;

// The value must equal JSON true: a missing row gives false, and so does a string such as "true".
bool exactlyTrue(const std::optional<Json>& row, const char* key) { return row && tx::field(*row, key) == Json(true); }

// Without a settings row, without the field or with text that is no whole number, the highest
// limit applies. A parsed value is returned unchecked, so a negative one comes out as it is and
// derive brings it into range.
qint64 sizeLimitOf(const std::optional<Json>& settings) {
  constexpr qint64 fallback = CourseChatRights::maxAttachmentLimit;
  if (!settings || !tx::has(*settings, "max_attachment_size_bytes")) return fallback;
  bool ok = false;
  const qint64 parsed = textOf(*settings, "max_attachment_size_bytes").trimmed().toLongLong(&ok);
  return ok ? parsed : fallback;
}

// Taking the builder by value keeps it in this coroutine's frame until the read ends. An absent
// row comes back as an empty optional, which derive treats as a normal case.
QCoro::Task<std::optional<Json>> chatMaybeRow(tx::QueryBuilder query) { co_return co_await query.maybeSingle(); }
}  // namespace

// Works out the rights from the rows alone. The owner gets every right at once, even in a disabled
// chat; for others, sending depends on the settings, the freeze and the moderator row, while
// uploading and managing need an explicit true in the moderator row.
CourseChatRights CourseChatRights::derive(const QString& userId, const std::optional<Json>& course,
                                          const std::optional<Json>& settings, const std::optional<Json>& control,
                                          const std::optional<Json>& moderator) {
  CourseChatRights r;
  r.teacherId = course ? textOf(*course, "teacher_id") : QString();
  // The check for an empty id matters: a signed-out user and a missing course both give empty
  // strings, which would compare equal and make that user the owner.
  r.isOwner = !userId.isEmpty() && r.teacherId == userId;
  r.isModerator = moderator.has_value();
  r.chatEnabled = exactlyTrue(settings, "is_enabled");
  r.postingEnabled = exactlyTrue(settings, "posting_enabled");
  // Unlike the two flags above, this one is on unless the settings say false, so a missing
  // settings row allows attachments.
  r.attachmentsEnabled = !(settings && tx::field(*settings, "attachments_enabled") == Json(false));
  // The result stays between 1 and maxAttachmentLimit: a stored 0 or -5 becomes 1, and anything
  // above the limit is cut to it.
  r.maxAttachmentSizeBytes = std::clamp<qint64>(sizeLimitOf(settings), 1, maxAttachmentLimit);
  r.isFrozen = exactlyTrue(control, "is_frozen");
  // The fields above are already filled, so an owner can have isFrozen set and canSend true
  // together; the freeze does not bind the owner.
  if (r.isOwner) {
    r.canSend = r.canUpload = r.canManageMembers = r.canManageSettings = true;
    return r;
  }
  // A moderator is held by the closed posting and by a freeze like any member. The moderator row
  // can only take sending away, by an explicit false; it cannot grant it.
  r.canSend = settings && r.chatEnabled && r.postingEnabled && !r.isFrozen &&
              !(moderator && tx::field(*moderator, "can_send_messages") == Json(false));
  r.canUpload = exactlyTrue(moderator, "can_upload_files");
  r.canManageMembers = exactlyTrue(moderator, "can_manage_members");
  r.canManageSettings = exactlyTrue(moderator, "can_manage_settings");
  return r;
}

CourseChatRepository::CourseChatRepository(tx::BackendClient& client) : client(client) {}

QString CourseChatRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

// The four reads are independent and are awaited together rather than in turn. The user id is read
// once, so the queries and derive judge the same user even if the session changes meanwhile.
QCoro::Task<CourseChatRights> CourseChatRepository::loadRights(QString courseId) {
  const QString userId = currentUserId();
  auto [course, settings, control, moderator] = co_await tx::whenAll(
      chatMaybeRow(client.from(QStringLiteral("courses"))
                       .select(QStringLiteral("teacher_id"))
                       .eq(QStringLiteral("id"), courseId)),
      chatMaybeRow(
          client.from(QStringLiteral("course_chat_settings"))
              .select(QStringLiteral("is_enabled, posting_enabled, attachments_enabled, max_attachment_size_bytes"))
              .eq(QStringLiteral("course_id"), courseId)),
      chatMaybeRow(client.from(QStringLiteral("course_chat_member_controls"))
                       .select(QStringLiteral("is_frozen"))
                       .eq(QStringLiteral("course_id"), courseId)
                       .eq(QStringLiteral("student_id"), userId)),
      chatMaybeRow(client.from(QStringLiteral("course_chat_admins"))
                       .select(QStringLiteral(
                           "user_id, can_send_messages, can_upload_files, can_manage_members, can_manage_settings"))
                       .eq(QStringLiteral("course_id"), courseId)
                       .eq(QStringLiteral("user_id"), userId)));
  co_return CourseChatRights::derive(userId, course, settings, control, moderator);
}

QCoro::Task<QSet<QString>> CourseChatRepository::moderatorIds(QString courseId) {
  const JsonList rows = co_await client.from(QStringLiteral("course_chat_admins"))
                            .select(QStringLiteral("user_id"))
                            .eq(QStringLiteral("course_id"), courseId)
                            .list();
  QSet<QString> ids;
  for (const Json& row : rows)
    if (const QString id = textOf(row, "user_id"); !id.isEmpty()) ids.insert(id);
  co_return ids;
}

// The offset counts back from the newest message, and both ends of the range are included, hence
// the -1. With limit 50, offset 0 asks for rows 0 to 49, the newest fifty, and offset 50 for rows
// 50 to 99.
QCoro::Task<JsonList> CourseChatRepository::messagesPage(QString courseId, int offset, int limit) {
  JsonList rows = co_await client.from(QStringLiteral("course_chat_messages"))
                      .select(messageColumns)
                      .eq(QStringLiteral("course_id"), courseId)
                      .order(QStringLiteral("created_at"), tx::Order::Descending)
                      .range(offset, offset + limit - 1)
                      .list();
  // The query needs descending order to reach the newest rows first; callers get the page from
  // oldest to newest.
  std::reverse(rows.begin(), rows.end());
  co_return rows;
}

// Both callbacks capture this along with a copy of the course id, so the source must not be used
// after the repository is gone.
ConversationFeed::Source CourseChatRepository::messageSource(const QString& courseId) {
  ConversationFeed::Source source;
  source.readPage = [this, courseId](int offset, int limit) { return messagesPage(courseId, offset, limit); };
  source.subscribe = [this, courseId](QObject* owner, std::function<void(const Json&)> take) {
    return subscribeMessages(courseId, owner, std::move(take));
  };
  source.pageSize = messageLimit;
  return source;
}

// Ids without a profile or with a blank name have no entry in the result, so a caller has to
// provide for a missing name.
QCoro::Task<QHash<QString, QString>> CourseChatRepository::profileNames(QStringList ids) {
  QHash<QString, QString> names;
  const JsonList rows = co_await TableRows::among(client, QStringLiteral("profiles"), QStringLiteral("id, full_name"),
                                                  QStringLiteral("id"), std::move(ids));
  for (const Json& row : rows) {
    const QString id = textOf(row, "id");
    const QString name = tx::has(row, "full_name") ? textOf(row, "full_name").trimmed() : QString();
    if (!id.isEmpty() && !name.isEmpty()) names.insert(id, name);
  }
  co_return names;
}

// Groups the attachment rows by message. A message without attachments gets no key, not an empty
// list.
QCoro::Task<ChatAttachments> CourseChatRepository::attachmentsOf(QString courseId, QStringList messageIds) {
  messageIds = BackendAccess::cleanIds(messageIds);
  QHash<QString, JsonList> groups;
  // With no ids left after cleaning there is nothing to ask for, and the request is spared.
  if (messageIds.isEmpty()) co_return ChatAttachments{};
  const JsonList rows = co_await client.from(QStringLiteral("course_chat_attachments"))
                            .select(attachmentColumns)
                            .eq(QStringLiteral("course_id"), courseId)
                            .in(QStringLiteral("message_id"), messageIds)
                            .list();
  for (const Json& row : rows)
    if (const QString id = textOf(row, "message_id"); !id.isEmpty()) groups[id] << row;
  ChatAttachments held;
  held.reserve(groups.size());
  // The lists are moved out of the temporary hash, which is not read again afterwards.
  for (auto it = groups.begin(); it != groups.end(); ++it)
    held.insert(it.key(), HeldRows<ChatAttachmentRow>(std::move(it.value())));
  co_return held;
}

QCoro::Task<> CourseChatRepository::sendText(QString courseId, QString text) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["sender_id"] = tx::toStd(currentUserId());
  row["message_text"] = tx::toStd(text);
  co_await client.from(QStringLiteral("course_chat_messages")).insert(std::move(row)).execute();
}

// Differs from sendText in asking for the stored row in the same request, so the caller also gets
// the columns that the database fills in.
QCoro::Task<Held<MessageRow>> CourseChatRepository::createMessage(QString courseId, QString text) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["sender_id"] = tx::toStd(currentUserId());
  row["message_text"] = tx::toStd(text);
  auto insert = client.from(QStringLiteral("course_chat_messages")).insert(std::move(row)).select(messageColumns);
  co_return Held<MessageRow>(co_await insert.single());
}

// Uploads the object first and then records it in the table. If either step fails, it removes the
// object, if there is one, and then the message that was to carry the file. The failure is handed
// back in outcome.failure instead of being thrown, and carrierRemoved tells whether the message is
// gone as well.
QCoro::Task<CourseChatRepository::AttachOutcome> CourseChatRepository::attachFile(QString courseId, QString messageId,
                                                                                  QString displayName,
                                                                                  QByteArray bytes) {
  const QString userId = currentUserId();
  const StoredObject object = storedAttachment(courseId, userId, messageId, displayName);
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  // Asks storage not to replace an object that already lies at this path.
  options.upsert = false;
  options.contentType = object.contentType;
  // Read before the upload, which moves the bytes away; afterwards the array no longer tells the
  // size.
  const qint64 size = bytes.size();
  AttachOutcome outcome;
  // Separates the two failures: when the upload itself fails this stays false and the object
  // removal is skipped, while the message is still deleted.
  bool uploaded = false;
  try {
    co_await client.storage().from(bucket).upload(object.path, std::move(bytes), options);
    uploaded = true;
    Json row = Json::object();
    row["course_id"] = tx::toStd(courseId);
    row["message_id"] = tx::toStd(messageId);
    row["uploaded_by"] = tx::toStd(userId);
    row["bucket_id"] = tx::toStd(bucket);
    row["storage_path"] = tx::toStd(object.path);
    row["file_name"] = tx::toStd(displayName);
    row["mime_type"] = tx::toStd(object.contentType);
    row["size_bytes"] = size;
    // The row is passed without a move because the outcome takes it next. That outcome holds the
    // values sent here, without columns the database adds.
    co_await client.from(QStringLiteral("course_chat_attachments")).insert(row).execute();
    outcome.row = Held<ChatAttachmentRow>(std::move(row));
    co_return outcome;
  } catch (...) {
    // The exception is stored and the cleanup waits until after the handler, since C++ does not
    // allow co_await inside a catch block.
    outcome.failure = std::current_exception();
  }
  // The object without its record would be unreachable, and the message would promise a file.
  if (uploaded) {
    // An error in either cleanup step is logged and goes no further, so the caller still sees the
    // first failure, and a failed object removal does not stop the message's deletion.
    try {
      const QStringList orphan{object.path};
      co_await client.storage().from(bucket).remove(orphan);
    } catch (const std::exception& e) {
      qCDebug(lcCourseChat).noquote() << "Chat attachment cleanup (object) failed: " + AppErrorMessage::safeMessage(e);
    }
  }
  try {
    // Read back: a delete the row rules let through without a row is no removal.
    const JsonList removed = co_await client.from(QStringLiteral("course_chat_messages"))
                                 .remove()
                                 .eq(QStringLiteral("id"), messageId)
                                 .eq(QStringLiteral("sender_id"), userId)
                                 .select(QStringLiteral("id"))
                                 .list();
    outcome.carrierRemoved = !removed.isEmpty();
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat attachment cleanup (message) failed: " + AppErrorMessage::safeMessage(e);
  }
  co_return outcome;
}

// The link stops working after signedLinkSeconds, so it should be requested when needed rather
// than stored.
QCoro::Task<QString> CourseChatRepository::signedLink(QString storagePath) {
  co_return co_await client.storage().from(bucket).createSignedUrl(storagePath, signedLinkSeconds);
}

QCoro::Task<> CourseChatRepository::updateSettings(QString courseId, bool enabled, bool posting, bool attachments,
                                                   qint64 maxBytes) {
  Json params{{"p_course_id", tx::toStd(courseId)},
              {"p_is_enabled", enabled},
              {"p_posting_enabled", posting},
              {"p_attachments_enabled", attachments},
              {"p_max_attachment_size_bytes", maxBytes}};
  co_await client.rpc(QStringLiteral("talvorix_chat_update_settings"), std::move(params));
}

// A freeze carries the fixed freezeReason; lifting it sends JSON null as the reason.
QCoro::Task<> CourseChatRepository::setMemberFrozen(QString courseId, QString studentId, bool frozen) {
  Json params{{"p_course_id", tx::toStd(courseId)},
              {"p_student_id", tx::toStd(studentId)},
              {"p_is_frozen", frozen},
              {"p_reason", frozen ? Json(tx::toStd(freezeReason)) : Json()}};
  co_await client.rpc(QStringLiteral("talvorix_chat_set_member_frozen"), std::move(params));
}

QCoro::Task<> CourseChatRepository::assignModerator(QString courseId, QString userId, bool send, bool upload,
                                                    bool members, bool settings) {
  Json params{{"p_course_id", tx::toStd(courseId)}, {"p_user_id", tx::toStd(userId)},
              {"p_can_send_messages", send},        {"p_can_upload_files", upload},
              {"p_can_manage_members", members},    {"p_can_manage_settings", settings}};
  co_await client.rpc(QStringLiteral("talvorix_chat_assign_admin"), std::move(params));
}

// Both conditions are needed: by the course alone, all of its moderators would be removed.
QCoro::Task<> CourseChatRepository::removeModerator(QString courseId, QString userId) {
  co_await TableRows::removeWhere(client, QStringLiteral("course_chat_admins"), QStringLiteral("course_id"), courseId,
                                  TableRows::Condition{QStringLiteral("user_id"), userId});
}

// Reads the active enrolments, then their profiles, then the course's controls. At most
// messageLimit enrolments are considered, and the teacher is left out even if enrolled. The
// controls are read for the whole course, so frozenIds can hold students who are not among the
// profiles.
QCoro::Task<CourseChatMembers> CourseChatRepository::members(QString courseId, QString teacherId) {
  const JsonList enrolled = co_await client.from(QStringLiteral("enrollments"))
                                .select(QStringLiteral("student_id"))
                                .eq(QStringLiteral("course_id"), courseId)
                                .eq(QStringLiteral("status"), QStringLiteral("active"))
                                .limit(messageLimit)
                                .list();
  QStringList ids;
  for (const Json& row : enrolled) ids << textOf(row, "student_id");
  ids = BackendAccess::cleanIds(ids);
  ids.removeAll(teacherId);
  CourseChatMembers result;
  result.profiles = HeldRows<ChatMemberRow>(co_await TableRows::among(client, QStringLiteral("profiles"), QStringLiteral("id, full_name"),
                                              QStringLiteral("id"), std::move(ids)));
  const JsonList controls = co_await client.from(QStringLiteral("course_chat_member_controls"))
                                .select(QStringLiteral("student_id, is_frozen, reason"))
                                .eq(QStringLiteral("course_id"), courseId)
                                .list();
  for (const Json& row : controls)
    if (ChatMemberControlRow(row).isFrozen()) result.frozenIds.insert(textOf(row, "student_id"));
  co_return result;
}

// Collects the active students without the cap that members has: it pages through the enrolments,
// reads the names in chunks and returns the rows sorted by name.
QCoro::Task<HeldRows<ChatMemberRow>> CourseChatRepository::allStudents(QString courseId, QString teacherId) {
  constexpr int pageSize = 500;
  constexpr int chunkSize = 100;
  QStringList ids;
  // A page shorter than 500 is the last. For 1,200 enrolments the reads cover 0 to 499, 500 to 999
  // and 1000 to 1499, and the third returns 200; for exactly 1,000 a third, empty read ends the
  // loop. The backend must be willing to return 500 rows at once, or a cut page would pass for the
  // last one.
  for (int from = 0;; from += pageSize) {
    const JsonList page = co_await client.from(QStringLiteral("enrollments"))
                              .select(QStringLiteral("student_id"))
                              .eq(QStringLiteral("course_id"), courseId)
                              .eq(QStringLiteral("status"), QStringLiteral("active"))
                              .range(from, from + pageSize - 1)
                              .list();
    for (const Json& row : page) ids << textOf(row, "student_id");
    if (page.size() < pageSize) break;
  }
  ids = BackendAccess::cleanIds(ids);
  ids.removeAll(teacherId);
  // The name reads, one a chunk, go out side by side, as many at once as the network layer opens
  // connections to a host (six), and are taken in the chunks' order: one after another, a course
  // of 100,000 students waited on a thousand round trips in a row.
  constexpr qsizetype readsAtOnce = 6;
  std::deque<QCoro::Task<JsonList>> reading;
  JsonList profiles;
  for (int at = 0; at < ids.size(); at += chunkSize) {
    // QCoro tasks start when they are created, so the queue holds reads already under way. With
    // 1,250 ids there are 13 chunks: six go out, and the seventh waits until the first has been
    // taken. Awaiting the oldest keeps the chunk order even when a later one finishes sooner.
    if (qsizetype(reading.size()) == readsAtOnce) {
      profiles += co_await std::move(reading.front());
      reading.pop_front();
    }
    reading.push_back(client.from(QStringLiteral("profiles"))
                          .select(QStringLiteral("id, full_name"))
                          .in(QStringLiteral("id"), ids.mid(at, chunkSize))
                          .list());
  }
  // Takes the reads still under way after the last chunk was sent, up to six, again in order.
  for (; !reading.empty(); reading.pop_front()) profiles += co_await std::move(reading.front());
  // Sorted on the pool (a hundred thousand names held the window for a frame or more), each name
  // trimmed once rather than at each of the sort's comparisons. QString compares by UTF-16 code
  // unit: the character-code order, not the locale's.
  auto held = std::make_shared<JsonList>(std::move(profiles));
  QCoro::Task<JsonList> sorting = poolwork::run<JsonList>([held] {
    // Sorts light pairs of name and position instead of the rows. Rows named "Sara" and "Ali" give
    // ("Sara", 0) and ("Ali", 1), which sort to positions 1, 0. Equal names keep the order in
    // which they were read, and an empty name comes first.
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(size_t(held->size()));
    for (qsizetype i = 0; i < held->size(); ++i) order.emplace_back(textOf(held->at(i), "full_name").trimmed(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    JsonList byName;
    byName.reserve(held->size());
    // Each position occurs once in the order, so moving the row out leaves nothing that is read
    // again.
    for (const auto& entry : order) byName.push_back(std::move((*held)[entry.second]));
    return byName;
  });
  co_return HeldRows<ChatMemberRow>(co_await std::move(sorting));
}

// Picks the storage paths that may be deleted with a message of this course, without duplicates
// and in their first order. For course "c1" it keeps "c1/u1/m1_a.pdf" and drops "c2/u1/m1_a.pdf"
// as well as the bare folder "c1/".
QStringList CourseChatRepository::removablePaths(const QString& courseId, const JsonList& attachments) {
  QStringList paths;
  if (courseId.isEmpty()) return paths;
  // The slash is part of the test: without it, "c1" would also match the files of a course "c10".
  const QString prefix = courseId + QLatin1Char('/');
  for (const Json& row : attachments) {
    const QString path = textOf(row, "storage_path");
    if (!path.startsWith(prefix) || path.size() == prefix.size()) continue;
    // A name that steps out of its folder would reach another course's files.
    try {
      // "c1/../c2/x" passes the plain prefix test above, so the normalised form must begin with
      // the prefix too. A path that makes the normaliser throw is skipped, and the others are
      // still considered.
      if (!tx::normalizedObjectPath(path).startsWith(prefix)) continue;
    } catch (const std::exception&) {
      continue;
    }
    if (!paths.contains(path)) paths << path;
  }
  return paths;
}

// The message goes first: if the call fails, the exception leaves the files untouched. If the file
// removal fails afterwards, the caller gets an exception although the message is already deleted.
QCoro::Task<> CourseChatRepository::deleteMessage(QString courseId, QString messageId,
                                                 HeldRows<ChatAttachmentRow> attachments) {
  Json params{{"p_course_id", tx::toStd(courseId)}, {"p_message_id", tx::toStd(messageId)}};
  co_await client.rpc(QStringLiteral("talvorix_chat_delete_message"), std::move(params));
  const QStringList paths = removablePaths(courseId, attachments.replyRows());
  if (!paths.isEmpty()) co_await client.storage().from(bucket).remove(paths);
}

// The insert handler is registered before join(), so that it is in place when the channel starts.
// The filter limits the events to one course, for example "course_id=eq.c1".
ChannelSubscription* CourseChatRepository::subscribeMessages(const QString& courseId, QObject* owner,
                                                             std::function<void(const Json& row)> onMessage) {
  auto* feed = new ChannelSubscription(client, QStringLiteral("course-chat-") + courseId, owner);
  feed->onInsert(QStringLiteral("public"), QStringLiteral("course_chat_messages"),
                 QStringLiteral("course_id=eq.") + courseId, std::move(onMessage))
      .join();
  return feed;
}

// Sets up the presence handler but does not call join(), unlike subscribeMessages; that is left to
// the caller.
ChannelSubscription* CourseChatRepository::presenceChannel(const QString& courseId, QObject* owner,
                                                           std::function<void(const QSet<QString>& online)> onOnline) {
  tx::RealtimeChannelOptions options;
  options.presenceKey = QStringLiteral("user_id");
  auto* channel = new ChannelSubscription(client, QStringLiteral("course-chat-presence-") + courseId, owner, options);
  // Each sync builds the full set of users present and passes it on, not the difference from the
  // last one. A user who appears in several entries, say from two devices, is counted once, and
  // entries without an id are ignored.
  channel->onPresenceSync([onOnline = std::move(onOnline)](const tx::PresenceState& state) {
    QSet<QString> online;
    for (const JsonList& metas : state)
      for (const Json& meta : metas)
        if (const QString id = textOf(meta, "user_id"); !id.isEmpty()) online.insert(id);
    onOnline(online);
  });
  return channel;
}

// The user_id in the payload is the field that the presence handler reads back, so the two names
// must stay the same. The time is converted to UTC before it is written as text.
QCoro::Task<> CourseChatRepository::trackPresence(ChannelSubscription* channel, QString userId, QDateTime onlineAt) {
  Json payload{{"user_id", tx::toStd(userId)}, {"online_at", tx::toStd(onlineAt.toUTC().toString(Qt::ISODateWithMs))}};
  co_await channel->track(std::move(payload));
}

namespace {
// A chat attachment always names a type: the generic one for an ending the table does not know.
QString chatAttachmentType(const QString& displayName) {
  const QString type = StoredObject::contentTypeOf(StoredObject::extensionOf(displayName));
  return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}
}  // namespace

// Course "c1", user "u1" and message "m1" give the prefix "c1/u1/m1_". The course id has to stay
// the first folder, because removablePaths accepts nothing outside it, and the message id keeps
// equal file names of different messages apart.
StoredObject CourseChatRepository::storedAttachment(const QString& courseId, const QString& userId,
                                                    const QString& messageId, const QString& displayName) {
  return StoredObject::named(bucket,
                             courseId + QLatin1Char('/') + userId + QLatin1Char('/') + messageId + QLatin1Char('_'),
                             displayName, chatAttachmentType(displayName));
}

// A missing or unreadable time counts as 0, the start of 1970, so such a row sorts before the
// dated ones.
qint64 CourseChatRepository::createdAtMs(const Json& row) {
  const auto at = ValueText::instantOf(tx::field(row, "created_at"));
  return at ? at->toMSecsSinceEpoch() : qint64(0);
}

// Orders from oldest to newest in place. The sort is stable, so messages of the same millisecond
// keep their relative order and do not swap places when the list is sorted again.
void CourseChatRepository::sortMessages(JsonList& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const Json& a, const Json& b) { return createdAtMs(a) < createdAtMs(b); });
}
