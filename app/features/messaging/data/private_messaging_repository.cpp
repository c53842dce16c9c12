/*
 * Reads and writes private course conversations and their messages through a backend client. List
 * calls fetch conversation or pair rows, look up names, titles and the newest message, and return
 * the rows with summaries held beside them in the same order. Opening calls check the right to
 * message and then go through one find-or-create path keyed by course and student. Message pages,
 * sending and the live feed work from a conversation id alone, and messageSource ties paging and
 * feed together for a view. The work is done in coroutines that use the client after each
 * suspension.
 */
#include "app/features/messaging/data/private_messaging_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <exception>

// The debug lines below go out under this category, so Qt's logging rules can silence them, for
// example with talvorix.messaging.debug=false.
Q_LOGGING_CATEGORY(lcPrivateMessaging, "talvorix.messaging")

namespace {
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QString kDefaultStudentName = QStringLiteral("طالب");
const QString kDefaultTeacherName = QStringLiteral("معلم");
const QString kDefaultCourseTitle = QStringLiteral("مقرر");
const QString kUnnamedStudent = QStringLiteral("طالب بدون اسم");

// [[noreturn]] tells the compiler that control stops here, so a guard such as a missing course
// needs no return after it.
[[noreturn]] void failWith(const QString& text) { throw tx::OperationFailure(text); }

// A missing key, a null and a blank text all give the fallback; "  Sara " gives "Sara".
QString trimmedOr(const Json& row, const char* key, const QString& fallback) {
  const QString text = tx::has(row, key) && !tx::field(row, key).is_null() ? textOf(row, key).trimmed() : QString();
  return text.isEmpty() ? fallback : text;
}

// The newest message's moment as the entry shows it: its local time to the millisecond; none
// when unreadable.
std::optional<QDateTime> localTimeOf(const Json& createdAt) {
  // Two steps: parse the stored moment, then write it as local time and parse that text again. On
  // a machine at UTC+3, 10:00:00.123Z is written as 13:00:00.123, with no offset in the text.
  const auto instant = ValueText::instantOf(createdAt);
  if (!instant) return std::nullopt;
  return ValueText::instantOf(Json(tx::toStd(instant->toLocalTime().toString(Qt::ISODateWithMs))));
}

QString safeText(const std::exception& error) { return AppErrorMessage::safeMessage(error); }

// A name an entry shows, read from the row with this id: the fallback when there is none, it is
// blank or the read failed (which only the debug log tells, under `what`).
QCoro::Task<QString> entryNameOf(tx::BackendClient* client, QString table, const char* column, QString id,
                                 QString fallback, QString what) {
  try {
    // A null or blank column also ends in the fallback, through trimmedOr. The column pointer is
    // still valid after the suspension because the callers pass string literals.
    const auto row = co_await TableRows::byId(*client, table, QString::fromLatin1(column), id);
    if (row) co_return trimmedOr(*row, column, fallback);
  } catch (const std::exception& e) {
    qCDebug(lcPrivateMessaging).noquote() << "Private messaging " + what + " error: " + safeText(e);
  }
  co_return fallback;
}
}  // namespace

// Only a reference is kept, so the client must outlive this repository and any task of it that is
// still running.
PrivateMessagingRepository::PrivateMessagingRepository(tx::BackendClient& client) : client(client) {}

QString PrivateMessagingRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

QCoro::Task<bool> PrivateMessagingRepository::teacherCanUseMessaging(QString teacherId) {
  const auto row = co_await TableRows::oneWhere(client, QStringLiteral("teacher_permissions"),
                                                QStringLiteral("can_use_private_messaging"),
                                                QStringLiteral("teacher_id"), teacherId);
  // The value must equal JSON true, so a null does not permit. A failed read is not turned into
  // false: it throws to the caller.
  co_return row&& tx::field(*row, "can_use_private_messaging") == Json(true);
}

QCoro::Task<std::optional<PrivateMessagingRepository::Newest>> PrivateMessagingRepository::newestMessage(
    QString conversationId) {
  // Descending order with a limit of 1 makes the backend pick the newest row, so the conversation
  // is not downloaded.
  const auto row = co_await client.from(QStringLiteral("course_private_messages"))
                       .select(QStringLiteral("message_text, created_at"))
                       .eq(QStringLiteral("conversation_id"), conversationId)
                       .order(QStringLiteral("created_at"), tx::Order::Descending)
                       .limit(1)
                       .maybeSingle();
  if (!row) co_return std::nullopt;
  // An unreadable created_at still gives a Newest, with its text and no moment; nullopt is kept
  // for a conversation without messages.
  co_return Newest{textOf(*row, "message_text"), localTimeOf(tx::field(*row, "created_at"))};
}

QCoro::Task<std::optional<HeldRows<ConversationEntryRow>>> PrivateMessagingRepository::teacherConversations(
    std::optional<QString> courseId) {
  const QString teacherId = currentUserId();
  // The missing result means not permitted, which callers can tell apart from an empty list of
  // conversations.
  if (!(co_await teacherCanUseMessaging(teacherId))) co_return std::nullopt;
  auto query = client.from(QStringLiteral("course_private_conversations"))
                   .select(conversationColumns)
                   .eq(QStringLiteral("teacher_id"), teacherId);
  // A blank course id counts as no filter and gives the conversations of all the teacher's
  // courses. The check trims, but the filter uses the id as given.
  if (courseId && !courseId->trimmed().isEmpty()) query.eq(QStringLiteral("course_id"), *courseId);
  const JsonList rows = co_await query.order(QStringLiteral("last_message_at"), tx::Order::Descending).list();

  QList<ConversationSummary> summaries;
  // One after the other: a teacher's list is short, and the server sees one request at a time.
  for (const Json& row : rows) {
    const QString id = textOf(row, "id");
    const QString name =
        co_await entryNameOf(&client, QStringLiteral("profiles"), "full_name", textOf(row, "student_id"),
                             kDefaultStudentName, QStringLiteral("profile"));
    const QString title = co_await entryNameOf(&client, QStringLiteral("courses"), "title", textOf(row, "course_id"),
                                               kDefaultCourseTitle, QStringLiteral("course"));
    std::optional<Newest> newest;
    // Caught for each entry, so one failed read costs only that entry its newest message and the
    // loop goes on. The entry then shows the same text as a conversation without messages.
    try {
      newest = co_await newestMessage(id);
    } catch (const std::exception& e) {
      qCDebug(lcPrivateMessaging).noquote() << "Private messaging last message error: " + safeText(e);
    }
    // Exactly one summary is added for each row, without skipping, because HeldRows receives the
    // two lists side by side.
    summaries << ConversationSummary{name, title, newest ? newest->text : noMessagesYet,
                                     newest ? newest->localTime : std::nullopt};
  }
  co_return HeldRows<ConversationEntryRow>(rows, std::move(summaries));
}

QCoro::Task<JsonList> PrivateMessagingRepository::messagingPairs() {
  const Json result = co_await client.rpc(QStringLiteral("get_student_private_messaging_teachers"));
  // Anything but an array, a null included, is a format error and not an empty list of pairs.
  if (!result.is_array()) throw tx::FormatException(BackendAccess::invalidReplyText);
  JsonList rows;
  // An item that is not an object becomes an empty object, so later field reads always have an
  // object to work on: [{...}, 5] gives two rows, the second one {}.
  for (const Json& item : result) rows << (item.is_object() ? item : Json::object());
  co_return rows;
}

QCoro::Task<HeldRows<ConversationEntryRow>> PrivateMessagingRepository::studentTeachers() {
  const QString studentId = currentUserId();
  const JsonList pairs = co_await messagingPairs();
  // With no pairs there are no names to look up, so the profile request is skipped.
  if (pairs.isEmpty()) co_return HeldRows<ConversationEntryRow>{};

  QStringList teacherIds;
  for (const Json& row : pairs) teacherIds << textOf(row, "teacher_id");
  // Names are gathered by teacher id in one request, since a teacher may appear in several pairs.
  // A teacher without a profile row gets the default name when the summary is built.
  QHash<QString, QString> names;
  const JsonList profiles =
      co_await TableRows::among(client, QStringLiteral("teacher_public_profiles"), QStringLiteral("id, full_name"),
                                QStringLiteral("id"), std::move(teacherIds));
  for (const Json& profile : profiles) {
    const QString id = textOf(profile, "id");
    if (!id.isEmpty()) names.insert(id, trimmedOr(profile, "full_name", kDefaultTeacherName));
  }

  JsonList entries;
  QList<ConversationSummary> summaries;
  for (const Json& row : pairs) {
    const QString courseId = textOf(row, "course_id");
    const QString teacherId = textOf(row, "teacher_id");
    const QString title = trimmedOr(row, "course_title", kDefaultCourseTitle);
    // Read for each pair in turn. Unlike in teacherConversations, a failure here or in the
    // newest-message read below is not caught and fails the whole list.
    const auto conversation = co_await findConversation(courseId, studentId);
    // The pair's conversation columns; no id while the student has not written yet.
    Json entry = Json::object();
    // A null id marks a pair without a conversation; the other three ids are filled in either way,
    // so the entry still says whom to write to.
    entry["id"] = conversation ? Json(tx::toStd(textOf(*conversation, "id"))) : Json();
    entry["course_id"] = tx::toStd(courseId);
    entry["student_id"] = tx::toStd(studentId);
    entry["teacher_id"] = tx::toStd(teacherId);
    std::optional<Newest> newest;
    if (conversation) newest = co_await newestMessage(textOf(*conversation, "id"));
    entries << std::move(entry);
    summaries << ConversationSummary{names.value(teacherId, kDefaultTeacherName), title,
                                     newest ? newest->text : startNewConversation,
                                     newest ? newest->localTime : std::nullopt};
  }
  // By the teacher's name, then the course's title. QString's own comparison is by UTF-16 code
  // unit: the plain character-code order.
  QList<qsizetype> order(entries.size());
  // Sorts positions instead of the lists themselves, so that entries and summaries can be
  // rearranged alike. Summaries (B, x), (A, z), (A, y) turn 0, 1, 2 into 2, 1, 0.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&summaries](qsizetype a, qsizetype b) {
    const ConversationSummary &first = summaries[a], &second = summaries[b];
    // The title decides only between equal names; pairs equal in both keep the backend's order, as
    // the sort is stable.
    if (first.otherName != second.otherName) return first.otherName < second.otherName;
    return first.courseTitle < second.courseTitle;
  });
  JsonList sorted;
  QList<ConversationSummary> sortedSummaries;
  for (const qsizetype at : order) {
    sorted << entries[at];
    sortedSummaries << summaries[at];
  }
  co_return HeldRows<ConversationEntryRow>(std::move(sorted), std::move(sortedSummaries));
}

QCoro::Task<HeldRows<MessagingStudentRow>> PrivateMessagingRepository::courseStudents(QString courseId) {
  const QString teacherId = currentUserId();
  if (teacherId.isEmpty()) failWith(signInFirst);
  if (courseId.trimmed().isEmpty()) failWith(QStringLiteral("لم يتم تحديد المقرر."));
  // Filtering by teacher as well as by id makes another teacher's course come back as no row, so
  // it gets the same message as a course that does not exist.
  const auto course = co_await client.from(QStringLiteral("courses"))
                          .select(QStringLiteral("id, title, teacher_id"))
                          .eq(QStringLiteral("id"), courseId)
                          .eq(QStringLiteral("teacher_id"), teacherId)
                          .maybeSingle();
  if (!course) failWith(QStringLiteral("المقرر غير موجود أو ليس ضمن مقرراتك."));
  if (!(co_await teacherCanUseMessaging(teacherId))) failWith(notPermitted);

  const JsonList enrolled = co_await client.from(QStringLiteral("enrollments"))
                                .select(QStringLiteral("student_id"))
                                .eq(QStringLiteral("course_id"), courseId)
                                .eq(QStringLiteral("status"), QStringLiteral("active"))
                                .list();
  QStringList ids;
  for (const Json& row : enrolled) ids << textOf(row, "student_id");
  // The list is built from the profiles that come back, so an enrolled student whose profile is
  // not returned does not appear.
  const JsonList profiles = co_await TableRows::among(
      client, QStringLiteral("profiles"), QStringLiteral("id, full_name"), QStringLiteral("id"), std::move(ids));
  JsonList students;
  for (const Json& profile : profiles) {
    const QString id = textOf(profile, "id");
    if (id.isEmpty()) continue;
    students << Json{{"id", tx::toStd(id)}, {"full_name", tx::toStd(trimmedOr(profile, "full_name", kUnnamedStudent))}};
  }
  // Sorted after the fallback name is filled in, so unnamed students stand where that text falls.
  // The comparison is by UTF-16 code unit, as in studentTeachers.
  std::stable_sort(students.begin(), students.end(),
                   [](const Json& a, const Json& b) { return textOf(a, "full_name") < textOf(b, "full_name"); });
  co_return HeldRows<MessagingStudentRow>(std::move(students));
}

QCoro::Task<std::optional<Json>> PrivateMessagingRepository::findConversation(QString courseId, QString studentId) {
  co_return co_await client.from(QStringLiteral("course_private_conversations"))
      .select(conversationColumns)
      .eq(QStringLiteral("course_id"), courseId)
      .eq(QStringLiteral("student_id"), studentId)
      .maybeSingle();
}

// Looks up, inserts if nothing was found, and looks up once more if the insert failed. The lookup
// goes by course and student only, so teacherId matters just for a new row; a found conversation
// is returned with the teacher it already has.
QCoro::Task<Json> PrivateMessagingRepository::findOrCreate(QString courseId, QString studentId, QString teacherId) {
  const std::optional<Json> found = co_await findConversation(courseId, studentId);
  if (found) co_return *found;
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["student_id"] = tx::toStd(studentId);
  row["teacher_id"] = tx::toStd(teacherId);
  auto insert =
      client.from(QStringLiteral("course_private_conversations")).insert(std::move(row)).select(conversationColumns);
  std::optional<Json> created;
  // C++ does not allow co_await inside a catch handler, so the failure is stored here and the
  // second lookup runs after the try block.
  std::exception_ptr insertFailure;
  try {
    created = co_await insert.single();
  } catch (...) {
    insertFailure = std::current_exception();
  }
  if (created) co_return *created;
  // The other side may have made it meanwhile: the backend keeps one conversation a pair.
  const std::optional<Json> again = co_await findConversation(courseId, studentId);
  if (again) co_return *again;
  // No conversation turned up, so the insert failed for another reason, and the caller gets that
  // first error.
  std::rethrow_exception(insertFailure);
}

QCoro::Task<Held<ConversationEntryRow>> PrivateMessagingRepository::openTeacherConversation(QString courseId,
                                                                                          QString courseTitle,
                                                                                          QString studentId,
                                                                                          QString studentName) {
  const QString teacherId = currentUserId();
  if (teacherId.isEmpty() || courseId.trimmed().isEmpty()) failWith(QStringLiteral("تعذر تحديد المستخدم أو المقرر."));
  // Must come before findOrCreate, which may insert a row.
  if (!(co_await teacherCanUseMessaging(teacherId))) failWith(notPermitted);
  Json entry = co_await findOrCreate(courseId, studentId, teacherId);

  // The title is chosen in three steps: the stored course title, else the opener's trimmed title,
  // else the default. With " Algebra " given and a blank stored title, the result is "Algebra".
  QString title = courseTitle.trimmed().isEmpty() ? kDefaultCourseTitle : courseTitle.trimmed();
  try {
    const auto course = co_await TableRows::byId(client, QStringLiteral("courses"), QStringLiteral("title"), courseId);
    if (course) title = trimmedOr(*course, "title", title);
  } catch (const std::exception&) {
    // The title the opener gave stands.
  }
  // The newest message is not read here, so the summary carries the no-messages text and no
  // moment, for a found conversation too.
  co_return Held<ConversationEntryRow>(std::move(entry), ConversationSummary{studentName, title, noMessagesYet, {}});
}

QCoro::Task<Held<ConversationEntryRow>> PrivateMessagingRepository::openStudentConversation(QString courseId,
                                                                                          QString teacherId) {
  const QString studentId = currentUserId();
  if (studentId.isEmpty()) failWith(signInFirst);
  // Asked again at the moment of opening: the teacher's right may have been withdrawn since the
  // list was loaded, and then nothing is read or created.
  const JsonList pairs = co_await messagingPairs();
  const bool allowed = std::any_of(pairs.begin(), pairs.end(), [&](const Json& row) {
    return textOf(row, "course_id") == courseId && textOf(row, "teacher_id") == teacherId;
  });
  if (!allowed) failWith(QStringLiteral("المراسلة الخاصة غير متاحة لهذا المعلم أو أن صلاحيتها أُوقفت."));
  // No summary is passed: the name and title stay unset, and the entry's accessors with a fallback
  // return the caller's text.
  co_return Held<ConversationEntryRow>(co_await findOrCreate(courseId, studentId, teacherId));
}

QCoro::Task<JsonList> PrivateMessagingRepository::messagesPage(QString conversationId, int offset, int limit) {
  JsonList newestFirst;
  while (newestFirst.size() < limit) {
    // Each round continues after the rows already held. With offset 0, limit 50 and a server cap
    // of 20, the rounds ask for 0-49, 20-49 and 40-49 and get 20, 20 and 10 rows. A limit of 0
    // sends no request.
    const int from = offset + int(newestFirst.size());
    const int wanted = limit - int(newestFirst.size());
    const JsonList rows = co_await client.from(QStringLiteral("course_private_messages"))
                              .select(messageColumns)
                              .eq(QStringLiteral("conversation_id"), conversationId)
                              .order(QStringLiteral("created_at"), tx::Order::Descending)
                              .range(from, from + wanted - 1)
                              .list();
    newestFirst += rows;
    // A full answer ends the page; an empty one ends the conversation; a short one may be the
    // server's cap, and the next read tells.
    if (rows.isEmpty() || rows.size() >= wanted) break;
  }
  // A message sent while the page was read moves the older ones down by one: the row read twice
  // is kept once.
  JsonList oldestFirst;
  QSet<QString> seen;
  // Walking backwards turns newest-first into oldest-first while dropping repeats. If m6 arrives
  // between two reads of two rows, they give m5, m4 and then m4, m3, and the result is m3, m4, m5.
  for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
    const QString id = textOf(*it, "id");
    // Rows without an id cannot be compared, so they are all kept.
    if (!id.isEmpty() && seen.contains(id)) continue;
    seen.insert(id);
    oldestFirst << *it;
  }
  co_return oldestFirst;
}

ConversationFeed::Source PrivateMessagingRepository::messageSource(const QString& conversationId, int pageSize) {
  ConversationFeed::Source source;
  // Both functions capture this, so the repository must outlive the source and whatever uses it;
  // the conversation id is copied into each.
  source.readPage = [this, conversationId](int offset, int limit) { return messagesPage(conversationId, offset, limit); };
  source.subscribe = [this, conversationId](QObject* owner, std::function<void(const Json&)> take) {
    return subscribe(conversationId, owner, std::move(take));
  };
  source.pageSize = pageSize;
  return source;
}

QCoro::Task<Held<MessageRow>> PrivateMessagingRepository::sendMessage(QString conversationId, QString text) {
  const QString senderId = currentUserId();
  if (senderId.isEmpty()) failWith(signInFirst);
  Json row = Json::object();
  row["conversation_id"] = tx::toStd(conversationId);
  row["sender_id"] = tx::toStd(senderId);
  row["message_text"] = tx::toStd(text);
  // The select makes the insert answer with the stored row, which brings the columns not set
  // above, such as id, created_at and read_at. The text is stored as passed; trimming and refusing
  // an empty one is up to the caller.
  auto insert = client.from(QStringLiteral("course_private_messages")).insert(std::move(row)).select(messageColumns);
  co_return Held<MessageRow>(co_await insert.single());
}

ChannelSubscription* PrivateMessagingRepository::subscribe(const QString& conversationId, QObject* owner,
                                                           std::function<void(const Json& row)> onMessage) {
  auto* feed = new ChannelSubscription(client, channelName(conversationId), owner);
  // The handler is registered before join. The filter limits the feed to one conversation: id 7
  // gives "conversation_id=eq.7".
  feed->onInsert(QStringLiteral("public"), QStringLiteral("course_private_messages"),
                 QStringLiteral("conversation_id=eq.") + conversationId, std::move(onMessage))
      .join();
  return feed;
}

void PrivateMessagingRepository::sortMessages(JsonList& messages) {
  const auto instant = [](const Json& row) {
    const auto at = ValueText::instantOf(Json(tx::toStd(textOf(row, "created_at"))));
    // Zero puts rows without a readable time ahead of those dated after 1970. Rows equal to the
    // millisecond keep the order they came in, because the sort below is stable.
    return at ? at->toMSecsSinceEpoch() : qint64(0);
  };
  std::stable_sort(messages.begin(), messages.end(),
                   [&](const Json& a, const Json& b) { return instant(a) < instant(b); });
}
