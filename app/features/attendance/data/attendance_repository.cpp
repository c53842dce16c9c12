/*
 * Reads and writes attendance on the backend for one client and keeps manual marks locally while
 * the backend cannot be reached. Course-bound work first resolves the signed-in user, then
 * compares that id with the course's teacher_id before reading students or changing a session. A
 * manual mark becomes a JSON operation with its own id, which syncOperation writes as an update or
 * an insert; recordAttendance calls it at once and stores the operation in the pending box on a
 * network error. syncPendingAttendance later replays the box through the same write, this time
 * letting newer rows win. Timed requests go through remote procedures, prompts through
 * notification rows.
 */
#include "attendance_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/notification_rows.h"
#include "app/core/data/teacher_courses_repository.h"
#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"
#include "platform/store/box_store.h"

#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcAttendance, "talvorix.teacher.attendance")

using tx::Json;
using tx::JsonList;
using tx::Order;

namespace {

const QString kSignedOutText = BackendAccess::SignedOut::genericTanweenOnLam;

const QString kCourseOwnerColumns = QStringLiteral("id, teacher_id");
// The nested select brings the students row along under the key "student", which getCourseStudents
// reads. Renaming that alias without changing the reader would leave the result empty.
const QString kEnrollmentColumns = QStringLiteral(
    "id, course_id, student_id, status, "
    "student:students(id, student_number, grade, school_name, profile:profiles(id, full_name))");
const QString kSessionColumns =
    QStringLiteral("id, course_id, title, session_type, starts_at, ends_at, status, created_by, created_at");
const QString kAttendanceColumns = QStringLiteral(
    "id, course_id, student_id, attendance_date, status, notes, session_id, recorded_at, method, recorded_by, "
    "client_operation_id, student:students(id, student_number, profile:profiles(full_name))");

// Also serves as the text for a course that does not exist, so a caller cannot tell a missing
// course from someone else's.
const QString kStudentsForbidden = QStringLiteral("لا تملك صلاحية عرض طلاب هذا المقرر.");
const QString kEmptySessionTitle = QStringLiteral("يرجى إدخال عنوان جلسة الحضور.");
const QString kCourseMissing = QStringLiteral("المقرر غير موجود.");
const QString kSessionCreateForbidden = QStringLiteral("لا تملك صلاحية إنشاء جلسة لهذا المقرر.");
const QString kBadSessionStatus = QStringLiteral("حالة جلسة الحضور غير صحيحة.");
const QString kSessionMissing = QStringLiteral("جلسة الحضور غير موجودة.");
const QString kSessionEditForbidden = QStringLiteral("لا تملك صلاحية تعديل هذه الجلسة.");
const QString kQrMinutes = QStringLiteral("مدة صلاحية QR يجب أن تكون بين دقيقة و60 دقيقة.");
const QString kQrNotObject = QStringLiteral("لم تُرجع قاعدة البيانات بيانات رمز QR بالشكل المتوقع.");
const QString kConfirmationMinutes = QStringLiteral("مدة الطلب يجب أن تكون بين دقيقة و30 دقيقة.");
const QString kConfirmationNotObject = QStringLiteral("لم تُرجع قاعدة البيانات نتيجة طلب تأكيد الحضور.");
const QString kConfirmNotObject = QStringLiteral("لم تُرجع قاعدة البيانات نتيجة تأكيد الحضور.");
const QString kUnknownStatusLead = QStringLiteral("حالة الحضور غير معروفة: ");
const QString kBadQueuedEntry = QStringLiteral("بيانات عملية الحضور المحلية غير صحيحة.");

// Compared as exact, case-sensitive text before an operation is built, so an unknown status never
// enters the queue.
const QStringList kAttendanceStatuses = {QStringLiteral("present"), QStringLiteral("absent"), QStringLiteral("late"),
                                         QStringLiteral("excused"), QStringLiteral("late_excused")};
const QStringList kSessionStatuses = {QStringLiteral("open"), QStringLiteral("closed"), QStringLiteral("cancelled")};

// Converts to UTC before formatting, so 09:00 on 2024-03-05 in a UTC+3 zone becomes
// "2024-03-05T06:00:00.000Z".
QString utcIso(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

// The row as written for a mark; the keys keep this order on the wire.
Json payloadOf(const Json& operation) {
  // The operation's own id goes out as client_operation_id, the column rowOfOperation searches.
  // There is deliberately no "id" key: the same payload serves updates, which must leave the row's
  // id alone, and inserts, which add one. Fields copied with tx::field keep their JSON type, so
  // null notes stay null rather than turning into text.
  Json payload = Json::object();
  payload["course_id"] = tx::toStd(tx::textOf(operation, "course_id"));
  payload["student_id"] = tx::toStd(tx::textOf(operation, "student_id"));
  for (const char* key : {"attendance_date", "status", "notes"}) payload[key] = tx::field(operation, key);
  payload["session_id"] = tx::toStd(tx::textOf(operation, "session_id"));
  for (const char* key : {"recorded_at", "method", "recorded_by"}) payload[key] = tx::field(operation, key);
  payload["client_operation_id"] = tx::toStd(tx::textOf(operation, "operation_id"));
  return payload;
}

// True when the row on the backend holds a mark recorded after this one. A moment that cannot be
// read on either side says nothing, and the mark is written as usual.
bool rowIsNewer(const Json& row, const Json& operation) {
  const std::optional<QDateTime> onRow = ValueText::instantOf(tx::field(row, "recorded_at"));
  const std::optional<QDateTime> queued = ValueText::instantOf(tx::field(operation, "recorded_at"));
  // The comparison is strict: a row recorded at 10:05 beats a mark from 10:00, but with equal
  // moments the queued mark is written.
  return onRow && queued && *onRow > *queued;
}

// A queued entry back as the mark it was written from; the box holds it as JSON text.
Json decodeQueued(const Json& value) {
  // Both layers are checked. The entry must be a JSON string, and the text inside must parse to an
  // object; a string holding "[1]" parses but is refused, because the later steps read fields by
  // name.
  if (!value.is_string()) throw tx::FormatException(kBadQueuedEntry);
  Json decoded = tx::parseJson(QByteArray::fromStdString(value.get<std::string>()));
  if (!decoded.is_object()) throw tx::FormatException(kBadQueuedEntry);
  return decoded;
}

// The parameters of a code a session hands out for a while (a QR code, a confirmation request):
// a time outside one to `mostMinutes` minutes is refused with `rangeText` before anything is sent.
Json sessionMinutes(const QString& sessionId, int validMinutes, int mostMinutes, const QString& rangeText) {
  // Both ends are allowed: with mostMinutes at 60, the values 1 and 60 pass while 0 and 61 throw.
  // Callers build the parameters as an argument of the procedure call, so the throw comes ahead of
  // the request.
  if (validMinutes < 1 || validMinutes > mostMinutes) throw tx::OperationFailure(rangeText);
  Json params = Json::object();
  params["p_session_id"] = tx::toStd(sessionId);
  params["p_valid_minutes"] = validMinutes;
  return params;
}

// A notification row as the prompt reads it.
AttendancePrompt promptOf(const Json& row) {
  // Body, request id and expiry are set only when the row carries them; otherwise they keep the
  // defaults of AttendancePrompt, so readers must expect prompts without them.
  const NotificationRow notice(row);
  AttendancePrompt prompt;
  prompt.id = notice.id();
  prompt.userId = notice.userId();
  prompt.type = notice.type();
  if (notice.hasBody()) prompt.body = notice.body();
  if (notice.hasDataObject()) {
    const NotificationDataRow asked = notice.dataObject();
    prompt.requestId = asked.requestId();
    prompt.expiresAtMicros = ValueText::microsOf(asked.expiresAt());
  }
  return prompt;
}

}  // namespace

const QString AttendanceRepository::kPendingBoxName = QStringLiteral("attendance_pending_operations");

QString AttendanceRepository::makeUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An empty IdMaker falls back to makeUuidV4, so makeId can be called without a check. The client
// is held by reference and must outlive the repository and its running coroutines.
AttendanceRepository::AttendanceRepository(tx::BackendClient& client, IdMaker makeId)
    : client(client), makeId(makeId ? std::move(makeId) : IdMaker(&AttendanceRepository::makeUuidV4)) {}

// Uses the local calendar day, which can differ from the UTC day in recorded_at: 22:30 UTC on 4
// March 2024 is "2024-03-05" in a UTC+3 zone. Zero padding keeps the text at YYYY-MM-DD for
// single-digit months and days.
QString AttendanceRepository::dateOnly(const QDateTime& moment) {
  const QDate day = moment.toLocalTime().date();
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Some callers use the returned id for ownership or authorship; others drop it and call this
// purely as a gate before their request.
QString AttendanceRepository::requireSignedIn() { return BackendAccess::requireUserId(client, kSignedOutText); }

// Opens the box on first use and again if it has been closed since. Code that resumes after a
// co_await should call this again instead of relying on an older reference, as the sync loop does.
tx::Box& AttendanceRepository::getPendingBox() {
  if (pendingBox == nullptr || !pendingBox->isOpen()) pendingBox = &tx::BoxStore::open(kPendingBoxName);
  return *pendingBox;
}

// Takes separate texts for a course that is missing and one owned by another teacher; passing the
// same text twice hides the difference. The strings are taken by value so that the coroutine frame
// holds them across the await.
QCoro::Task<> AttendanceRepository::requireCourseOwner(QString courseId, QString userId, QString missingText,
                                                       QString foreignText) {
  const std::optional<Json> course =
      co_await TableRows::byId(client, QStringLiteral("courses"), kCourseOwnerColumns, courseId);
  if (!course) throw tx::OperationFailure(missingText);
  if (tx::textOf(*course, "teacher_id") != userId) throw tx::OperationFailure(foreignText);
}

// --- reads ------------------------------------------------------------------------------------

QCoro::Task<HeldRows<AttendanceCourseRow>> AttendanceRepository::getMyCourses(
    std::shared_ptr<TeacherCoursesRepository> courses) {
  // The shared pointer is a by-value parameter, so the courses repository stays alive until the
  // awaited call finishes.
  co_return HeldRows<AttendanceCourseRow>(co_await courses->getMyCourses());
}

QCoro::Task<HeldRows<AttendanceStudentRow>> AttendanceRepository::getCourseStudents(QString courseId) {
  const QString me = requireSignedIn();
  co_await requireCourseOwner(courseId, me, kStudentsForbidden, kStudentsForbidden);
  const JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                                   .select(kEnrollmentColumns)
                                   .eq(QStringLiteral("course_id"), courseId)
                                   .eq(QStringLiteral("status"), "active")
                                   .order(QStringLiteral("created_at"), Order::Ascending)
                                   .list();
  // Each enrollment's students row as read; an enrollment without one is left out.
  JsonList students;
  for (const Json& enrollment : enrollments) {
    const Json& student = tx::field(enrollment, "student");
    // Copies the nested row out, since the enrollment list it sits in ends with this coroutine.
    if (student.is_object()) students << student;
  }
  co_return HeldRows<AttendanceStudentRow>(std::move(students));
}

QCoro::Task<HeldRows<AttendanceSessionRow>> AttendanceRepository::getCourseSessions(QString courseId) {
  requireSignedIn();
  co_return HeldRows<AttendanceSessionRow>(co_await TableRows::where(
      client, QStringLiteral("attendance_sessions"), kSessionColumns, QStringLiteral("course_id"), courseId,
      TableRows::descending(QStringLiteral("created_at"))));
}

QCoro::Task<HeldRows<AttendanceMarkRow>> AttendanceRepository::getSessionAttendance(QString sessionId) {
  requireSignedIn();
  co_return HeldRows<AttendanceMarkRow>(co_await client.from(QStringLiteral("attendance"))
                                            .select(kAttendanceColumns)
                                            .eq(QStringLiteral("session_id"), sessionId)
                                            .list());
}

QCoro::Task<int> AttendanceRepository::getPendingAttendanceCount() {
  // Uses currentUserId instead of requireSignedIn, so being signed out is no failure here; the
  // empty id turns off the owner filter in pendingFor.
  co_return pendingFor(BackendAccess::currentUserId(client));
}

// With five entries, two by this user, two by someone else and one unreadable, the count is three.
// There is no await inside, so the count is taken in one go on the calling thread.
int AttendanceRepository::pendingFor(const QString& me) {
  // What this user's sync tries to send: every entry but another user's own marks, which only
  // that user's sync sends (an entry that cannot be read is tried, and fails, for everyone).
  tx::Box& box = getPendingBox();
  int count = 0;
  for (const QString& id : box.keys()) {
    const std::optional<Json> stored = box.get(id);
    if (!stored) continue;
    try {
      // An entry that fails to decode throws past the continue into the empty handler and is
      // therefore counted. With an empty id nothing is decoded at all.
      if (!me.isEmpty() && tx::textOf(decodeQueued(*stored), "recorded_by") != me) continue;
    } catch (...) {
    }
    ++count;
  }
  return count;
}

// --- sessions ---------------------------------------------------------------------------------

QCoro::Task<Held<AttendanceSessionRow>> AttendanceRepository::createSession(QString courseId, QString sessionType, QDateTime startsAt,
                                                      QString title) {
  const QString me = requireSignedIn();
  // The blank-title check runs on the trimmed text and before the course lookup, so a title of
  // spaces costs no request. The trimmed form is also what is stored.
  const QString trimmedTitle = title.trimmed();
  if (trimmedTitle.isEmpty()) throw tx::OperationFailure(kEmptySessionTitle);
  // Unlike getCourseStudents, this passes different texts for a missing course and a course of
  // another teacher.
  co_await requireCourseOwner(courseId, me, kCourseMissing, kSessionCreateForbidden);
  Json values = Json::object();
  values["course_id"] = tx::toStd(courseId);
  values["title"] = tx::toStd(trimmedTitle);
  values["session_type"] = tx::toStd(sessionType);
  values["starts_at"] = tx::toStd(utcIso(startsAt));
  values["ends_at"] = nullptr;
  values["status"] = "open";
  values["created_by"] = tx::toStd(me);
  const Json row =
      co_await TableRows::insertReturning(client, QStringLiteral("attendance_sessions"), std::move(values));
  co_return Held<AttendanceSessionRow>(row);
}

QCoro::Task<> AttendanceRepository::updateSessionStatus(QString sessionId, QString status) {
  const QString me = requireSignedIn();
  // Checked before the first lookup, so a misspelt status is refused without contacting the
  // backend.
  if (!kSessionStatuses.contains(status)) throw tx::OperationFailure(kBadSessionStatus);
  const std::optional<Json> session = co_await TableRows::byId(client, QStringLiteral("attendance_sessions"),
                                                               QStringLiteral("id, course_id"), sessionId);
  if (!session) throw tx::OperationFailure(kSessionMissing);
  // A session row is not compared with the user directly: the right to edit it follows from its
  // course, which is why course_id was selected above. This must stay ahead of the update.
  co_await requireCourseOwner(tx::textOf(*session, "course_id"), me, kSessionEditForbidden, kSessionEditForbidden);
  Json values = Json::object();
  values["status"] = tx::toStd(status);
  co_await TableRows::updateWhere(client, QStringLiteral("attendance_sessions"), std::move(values),
                                  QStringLiteral("id"), sessionId);
}

// --- timed requests ---------------------------------------------------------------------------

QCoro::Task<Json> AttendanceRepository::callObjectProcedure(QString name, Json params, QString notObjectText) {
  // The reply passes through objectResult with the caller's own text, so each procedure reports a
  // reply of the wrong shape in its own words.
  const Json result = co_await client.rpc(name, std::move(params));
  co_return BackendAccess::objectResult(result, notObjectText);
}

QCoro::Task<Held<AttendanceRequestReply>> AttendanceRepository::createAttendanceQr(QString sessionId,
                                                                                    int validMinutes) {
  requireSignedIn();
  // QR codes may last up to 60 minutes, while confirmation requests below stop at 30; each limit
  // must agree with the range named in its text.
  co_return Held<AttendanceRequestReply>(co_await callObjectProcedure(
      QStringLiteral("teacher_create_attendance_qr"), sessionMinutes(sessionId, validMinutes, 60, kQrMinutes),
      kQrNotObject));
}

QCoro::Task<Held<AttendanceRequestReply>> AttendanceRepository::createAttendanceConfirmation(QString sessionId,
                                                                                              int validMinutes) {
  requireSignedIn();
  co_return Held<AttendanceRequestReply>(co_await callObjectProcedure(
      QStringLiteral("teacher_create_attendance_confirmation"),
      sessionMinutes(sessionId, validMinutes, 30, kConfirmationMinutes), kConfirmationNotObject));
}

QCoro::Task<Json> AttendanceRepository::confirmAttendanceRequest(QString requestId) {
  requireSignedIn();
  Json params = Json::object();
  // Only the request id is sent. The parameters name no student, so callers cannot confirm on
  // behalf of a chosen one.
  params["p_request_id"] = tx::toStd(requestId);
  co_return co_await callObjectProcedure(QStringLiteral("student_confirm_attendance_request"), std::move(params),
                                         kConfirmNotObject);
}

QCoro::Task<bool> AttendanceRepository::confirmAttendance(QString requestId) {
  // Goes through confirmAttendanceRequest, so calling both for one request sends the confirmation
  // twice.
  const Json reply = co_await confirmAttendanceRequest(requestId);
  co_return AttendanceRequestReply(reply).alreadyRegistered();
}

QCoro::Task<QList<AttendancePrompt>> AttendanceRepository::getUnreadConfirmationPrompts(QString userId, int limit) {
  // Sorting newest first before the limit decides which rows survive: with eight unread requests
  // and a limit of five, the three oldest are left out.
  const JsonList rows = co_await client.from(QStringLiteral("notifications"))
                            .select(QStringLiteral("id,user_id,title,body,type,data,is_read,created_at"))
                            .eq(QStringLiteral("user_id"), userId)
                            .eq(QStringLiteral("type"), promptType)
                            .eq(QStringLiteral("is_read"), false)
                            .order(QStringLiteral("created_at"), Order::Descending)
                            .limit(limit)
                            .list();
  QList<AttendancePrompt> prompts;
  prompts.reserve(rows.size());
  for (const Json& row : rows) prompts << promptOf(row);
  co_return prompts;
}

ChannelSubscription* AttendanceRepository::watchConfirmationPrompts(
    QString channelName, QString userId, QObject* owner, std::function<void(const AttendancePrompt& prompt)> onPrompt) {
  // The handler is registered before join() is called. It outlives this call, so it captures its
  // own copy of userId and takes over onPrompt; it does not capture the repository.
  auto* feed = new ChannelSubscription(client, channelName, owner);
  // Rows of other users never reach the handler, whatever the channel delivers.
  feed->onInsert(QStringLiteral("public"), QStringLiteral("notifications"), QString(),
                 [userId, onPrompt = std::move(onPrompt)](const Json& row) {
                   if (tx::textOf(row, "user_id") != userId) return;
                   // Other kinds of notification arrive on the same table, so the type is checked
                   // before a prompt is built.
                   if (NotificationRow(row).type() == promptType) onPrompt(promptOf(row));
                 })
      .join();
  return feed;
}

// --- marks and the queue ----------------------------------------------------------------------

QCoro::Task<std::optional<Json>> AttendanceRepository::rowOfOperation(QString operationId) {
  // Selects just the id, because callers only ask whether a row with this operation id exists.
  co_return co_await TableRows::oneWhere(client, QStringLiteral("attendance"), QStringLiteral("id"),
                                         QStringLiteral("client_operation_id"), operationId);
}

QCoro::Task<std::optional<Json>> AttendanceRepository::rowOfStudent(QString sessionId, QString studentId,
                                                                    bool withRecordedAt) {
  // recorded_at is requested only when the caller will compare moments; a direct mark overwrites
  // the row regardless and needs just its id.
  co_return co_await client.from(QStringLiteral("attendance"))
      .select(withRecordedAt ? QStringLiteral("id, recorded_at") : QStringLiteral("id"))
      .eq(QStringLiteral("session_id"), sessionId)
      .eq(QStringLiteral("student_id"), studentId)
      .maybeSingle();
}

// Order matters here: look for this operation, then for the student's row in the session, then
// update or insert. A normal return means the mark needs no more sending, even if nothing was
// written, and the sync pass then drops it from the queue.
QCoro::Task<> AttendanceRepository::syncOperation(Json operation, bool keepNewerMark) {
  const QString operationId = tx::textOf(operation, "operation_id");
  const QString sessionId = tx::textOf(operation, "session_id");
  const QString studentId = tx::textOf(operation, "student_id");

  // Written before (an earlier pass, or a reply lost on the way back): nothing to do.
  if (co_await rowOfOperation(operationId)) co_return;

  std::optional<Json> existing = co_await rowOfStudent(sessionId, studentId, keepNewerMark);
  // Also covers a mark that was written once and then replaced. The update overwrote
  // client_operation_id, so the lookup above no longer finds the older operation, but the row's
  // later recorded_at still stops it from coming back.
  if (existing && keepNewerMark && rowIsNewer(*existing, operation)) co_return;

  const Json payload = payloadOf(operation);
  if (existing) {
    // Replaces the student's existing mark instead of adding a second one. The payload carries the
    // new operation id, so a repeat of this write ends at the first check.
    co_await TableRows::updateWhere(client, QStringLiteral("attendance"), payload, QStringLiteral("id"),
                                    tx::textOf(*existing, "id"));
    co_return;
  }

  Json row = Json::object();
  // The row gets an id of its own, distinct from the operation id. Merging the payload afterwards
  // leaves it intact, as the payload has no "id" key.
  row["id"] = tx::toStd(makeId());
  row.update(payload);
  // Holds the failure outside the handler because C++ does not allow co_await inside a catch
  // block, and the recovery below needs further lookups.
  std::exception_ptr insertFailure;
  try {
    co_await client.from(QStringLiteral("attendance")).insert(std::move(row)).execute();
    co_return;
  } catch (...) {
    insertFailure = std::current_exception();
  }

  // The insert may have lost a race with another write of this mark or of this student's mark.
  if (co_await rowOfOperation(operationId)) co_return;
  // Looks again, since the earlier result predates the failed insert. If one of these lookups
  // throws, that failure reaches the caller in place of insertFailure.
  existing = co_await rowOfStudent(sessionId, studentId, keepNewerMark);
  // With no row for the operation or the student, a race does not explain the failure. The
  // original exception is rethrown so that recordAttendance can still tell a network error from a
  // refusal.
  if (!existing) std::rethrow_exception(insertFailure);
  // The row found now may come from the competing write, so the newer-mark rule is applied a
  // second time before it is overwritten.
  if (keepNewerMark && rowIsNewer(*existing, operation)) co_return;
  co_await TableRows::updateWhere(client, QStringLiteral("attendance"), payload, QStringLiteral("id"),
                                  tx::textOf(*existing, "id"));
}

QCoro::Task<bool> AttendanceRepository::recordAttendance(QString courseId, QString sessionId, QString studentId,
                                                         QString status, QDateTime attendanceDate) {
  const QString me = requireSignedIn();
  if (!kAttendanceStatuses.contains(status)) throw tx::OperationFailure(kUnknownStatusLead + status);

  Json operation = Json::object();
  // The same id goes into the immediate attempt and the queued copy. If the backend stored the row
  // but its reply was lost, the later sync finds that id and writes nothing twice.
  const QString operationId = makeId();
  operation["operation_id"] = tx::toStd(operationId);
  operation["session_id"] = tx::toStd(sessionId);
  operation["course_id"] = tx::toStd(courseId);
  operation["student_id"] = tx::toStd(studentId);
  // The date comes from the caller's moment, while recorded_at below is the time of marking.
  // Marking yesterday's session today keeps yesterday's date, and only recorded_at decides which
  // mark is newer during a sync.
  operation["attendance_date"] = tx::toStd(dateOnly(attendanceDate));
  operation["status"] = tx::toStd(status);
  operation["notes"] = nullptr;
  operation["method"] = "manual";
  operation["recorded_by"] = tx::toStd(me);
  operation["recorded_at"] = tx::toStd(utcIso(tx::Clock::instance().nowUtc()));

  std::exception_ptr failure;
  try {
    // Passing false makes a mark entered just now replace whatever the row holds, without
    // comparing recorded_at.
    co_await syncOperation(operation, false);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a mark that could not reach the backend waits in the queue. One the backend refused
  // would be refused again on every sync while the teacher believed it saved.
  if (!AppErrorMessage::isNetworkError(failure)) std::rethrow_exception(failure);
  qCDebug(lcAttendance) << "attendance mark queued while the backend is out of reach:" << operationId;
  // Stored as a JSON string containing the dumped object, the form decodeQueued requires. A
  // failure of this put is not caught, so false is returned only once the mark has been handed to
  // the box.
  getPendingBox().put(operationId, Json(tx::toStd(QString::fromUtf8(tx::dumpJson(operation)))));
  co_return false;
}

QCoro::Task<AttendanceSyncResult> AttendanceRepository::syncPendingAttendance() {
  const QString me = requireSignedIn();
  tx::Box& box = getPendingBox();
  // The loop walks this list of keys, so removing entries along the way does not disturb it, and
  // marks queued during the pass wait for the next one.
  QStringList ids = box.keys();
  // Gives a repeatable order but not a chronological one, as version 4 UUIDs are random.
  // Correctness rests on keepNewerMark: for marks of one student from 10:00 and 10:05, the 10:05
  // mark ends up on the row whichever is sent first.
  std::sort(ids.begin(), ids.end());

  AttendanceSyncResult result;
  for (const QString& id : ids) {
    // A pass running beside this one may have taken the entry already.
    const std::optional<Json> stored = getPendingBox().get(id);
    if (!stored) continue;
    std::exception_ptr failure;
    try {
      const Json operation = decodeQueued(*stored);
      // The queue is shared by everyone who signs in here; each user sends only their own marks.
      if (tx::textOf(operation, "recorded_by") != me) continue;
      co_await syncOperation(operation, true);
      // Removal comes after the write has succeeded. If the program stops in between, the entry is
      // sent again later and recognised by its operation id; removing it first could lose the
      // mark.
      getPendingBox().remove(id);
      ++result.synced;
    } catch (...) {
      failure = std::current_exception();
    }
    // One failed entry does not end the pass: it stays queued and the loop moves on. Unlike
    // recordAttendance, this treats refusals and network errors alike.
    if (failure) {
      ++result.failed;
      qCDebug(lcAttendance).noquote() << "queued attendance mark" << id
                                      << "not sent:" << tx::describe(failure).typeName;
    }
  }
  // Recounted from the box rather than derived from the two counters, so marks queued while the
  // pass was waiting are included. Without such additions, three own marks with one failure give
  // synced 2, failed 1 and pending 1.
  result.pending = pendingFor(me);
  co_return result;
}
