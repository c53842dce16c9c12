/*
 * Reads and writes a student's course data through the backend client and returns rows paired with
 * values joined from separate reads. Most reads select a fixed column list, wrap the reply in Held
 * or HeldRows, and attach a list of joined values that must match the rows in length and order.
 * Teacher details come from a second request, because course rows carry only teacher_id. The
 * with... methods enrich rows already read, starting from what was joined before. Reads that need
 * a user mostly return nothing when signed out, while the direct writes demand a signed-in user
 * first.
 */
#include "course_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"
#include "platform/async/async.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcCourses, "talvorix.students.courses")

using tx::Json;
using tx::JsonList;
using tx::Order;
namespace SignedOut = BackendAccess::SignedOut;

namespace {
using BackendAccess::cleanIds;

// The prefix in subject:subjects(...) renames the embedded row, so it arrives under the key
// "subject", which searchCourses reads. join_code is listed because the search matches against it
// too; dropping a column here silently drops it from the search.
const QString kCatalogueColumns = QStringLiteral(
    "id, title, description, grade, teacher_id, cover_url, price, currency, duration_days, is_published, join_code, "
    "subject:subjects(id, name, icon)");
// The same columns as the catalogue list except join_code, so a course opened by id does not carry
// its join code.
const QString kCourseByIdColumns = QStringLiteral(
    "id, title, description, grade, teacher_id, cover_url, price, currency, duration_days, is_published, "
    "subject:subjects(id, name, icon)");
// The enrollment is the outer row and the course is nested under "course", with the subject nested
// inside that. The course's teacher_id must stay in the list, since getMyCourses takes the
// teachers to ask for from it.
const QString kEnrolledCourseColumns = QStringLiteral(
    "id, status, start_date, end_date, fee, paid, "
    "course:courses(id, title, description, grade, teacher_id, cover_url, is_published, duration_days, "
    "subject:subjects(id, name, icon))");
const QString kMyEnrollmentColumns =
    QStringLiteral("id, course_id, student_id, status, start_date, end_date, fee, paid, notes, created_at");
const QString kModuleColumns = QStringLiteral("id, course_id, title, description, sort_order");
const QString kLessonColumns =
    QStringLiteral("id, module_id, title, description, sort_order, duration_minutes, is_preview, is_published");
// Built from kLessonColumns, which must be defined above it: globals of one source file are
// initialized in the order they are written, so moving this line up would join an empty string.
const QString kLessonWithModuleColumns = kLessonColumns + QStringLiteral(", module:modules(id, course_id, title)");
const QString kMaterialColumns =
    QStringLiteral("id, lesson_id, title, type, storage_path, external_url, description, sort_order");
const QString kProgressColumns =
    QStringLiteral("id, lesson_id, student_id, progress_percent, watched_seconds, completed_at, updated_at");
const TableRows::Sort kStudentContentOrder = TableRows::ascending(QStringLiteral("sort_order"));
// Names the table, its columns, the column that points to the parent and the sort order. It copies
// the two constants above it at start-up, so it has to stay below them.
const TableRows::Children kStudentModules{QStringLiteral("modules"), kModuleColumns, QStringLiteral("course_id"),
                                          kStudentContentOrder};
// A student sees only the published lessons.
const TableRows::Children kStudentLessons{QStringLiteral("lessons"), kLessonColumns, QStringLiteral("module_id"),
                                          kStudentContentOrder,
                                          std::pair{QStringLiteral("is_published"), tx::FilterValue(true)}};
const TableRows::Children kStudentMaterials{QStringLiteral("materials"), kMaterialColumns, QStringLiteral("lesson_id"),
                                            kStudentContentOrder};
const QString kTeacherProfileColumns = QStringLiteral("id, full_name, governorate, city, address, specialization");

// Local date and time without a zone designator, as the progress rows hold it.
QString localTimestamp() {
  // The clock is read in UTC and then converted to the device's time zone, with milliseconds, as
  // in 14:07:09.250. The text holds no offset, so a reader cannot tell which zone it was written
  // in.
  return tx::Clock::instance().nowUtc().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace

// The base class receives the three levels of the content tree, modules, lessons and materials.
// The published-only condition on lessons enters here and nowhere else in this class, so the
// content reads below do not repeat it.
CourseRepository::CourseRepository(tx::BackendClient& client)
    : CourseContentReads(client, {kStudentModules, kStudentLessons, kStudentMaterials}) {}

// Returns exactly one entry for each id passed in, in the same order, whatever the request yields.
// Callers pair the result with their rows by position and rely on this. For the ids t1, blank, t1
// one request asks for t1 once; entries 0 and 2 are filled and entry 1 stays empty.
QCoro::Task<QList<CourseJoined>> CourseRepository::teachersOf(QStringList teacherIds) {
  // Sized up front with empty entries, so each early exit and the failure path still return a list
  // of the right length.
  QList<CourseJoined> joined(teacherIds.size());
  QStringList asked;
  for (const QString& id : teacherIds) asked << id.trimmed();
  const QStringList ids = cleanIds(asked);
  if (ids.isEmpty()) co_return joined;
  // Teacher details are an extra beside the courses, so a failure here must not fail the course
  // read that is waiting for it. The exception ends in the log and the entries stay empty.
  try {
    const JsonList profiles = co_await client.from(QStringLiteral("teacher_public_profiles"))
                                  .select(kTeacherProfileColumns)
                                  .in(QStringLiteral("id"), ids)
                                  .list();
    // The reply has one row per teacher, in no requested order, and may lack some teachers.
    // Indexing it by id lets several courses share one profile.
    QHash<QString, Json> byId;
    for (const Json& profile : profiles) {
      const QString id = tx::textOf(profile, "id");
      if (!id.isEmpty()) byId.insert(id, profile);
    }
    // Walks the positions of the input rather than the reply, which keeps blank, unknown and
    // repeated ids in their own places.
    for (qsizetype i = 0; i < teacherIds.size(); ++i) {
      const auto it = byId.constFind(teacherIds[i]);
      if (it == byId.constEnd()) continue;
      const auto trimmed = [&it](const char* column) { return tx::textOf(*it, column).trimmed(); };
      joined[i] = CourseJoined{trimmed("full_name"), trimmed("governorate"), trimmed("city"), trimmed("address"),
                               trimmed("specialization")};
    }
  } catch (const std::exception& e) {
    qCDebug(lcCourses).noquote() << QStringLiteral("تعذر تحميل بيانات المعلمين العامة: ") +
                                        AppErrorMessage::safeMessage(e);
  }
  co_return joined;
}

QCoro::Task<std::optional<Held<CourseRow>>> CourseRepository::attachTeacherName(std::optional<Json> course) {
  if (!course) co_return std::nullopt;
  // The list has one element even when the teacher id is empty, and teachersOf returns as many
  // entries as it is given, so first() below always has an entry. The id is read before the row is
  // moved into the result.
  QStringList teacherId{CourseRow(*course).teacherId()};
  const QList<CourseJoined> joined = co_await teachersOf(std::move(teacherId));
  co_return Held<CourseRow>(std::move(*course), joined.first());
}

QCoro::Task<HeldRows<CourseRow>> CourseRepository::getAvailableCourses() {
  JsonList rows =
      co_await TableRows::where(client, QStringLiteral("courses"), kCatalogueColumns, QStringLiteral("is_published"),
                                true, TableRows::ascending(QStringLiteral("title")));
  // One id is added per row, blank ones included. Skipping a blank would shift the later teachers
  // onto the wrong courses.
  QStringList teacherIds;
  for (const Json& row : rows) teacherIds << CourseRow(row).teacherId();
  QList<CourseJoined> joined = co_await teachersOf(std::move(teacherIds));
  co_return HeldRows<CourseRow>(std::move(rows), std::move(joined));
}

// The query must already be in lower case, since only the value is lowered here. A JSON null is
// ruled out before it is turned into text, so it never matches.
bool CourseRepository::containsQuery(const Json& value, const QString& query) {
  if (value.is_null()) return false;
  return tx::textOf(value).toLower().contains(query);
}

QCoro::Task<HeldRows<CourseRow>> CourseRepository::searchCourses(QString query) {
  const QString needle = query.trimmed().toLower();
  // The search runs on this side: the whole published catalogue is read, teachers included, and
  // then filtered. The teacher fields come from a different table than the courses, so they can be
  // matched only once both have been joined.
  HeldRows<CourseRow> courses = co_await getAvailableCourses();
  if (needle.isEmpty()) co_return courses;
  // Keeps a course at the first field that contains the text, so a query such as "MATH" is
  // compared as "math" and matches a title or a subject name holding it in any case.
  co_return courses.filtered([&needle](const CourseRow& course) {
    const Json& row = course.json();
    for (const char* key : {"id", "title", "description", "grade", "join_code"})
      if (containsQuery(tx::field(row, key), needle)) return true;
    // The subject is an embedded row and may be null when the course has none, hence the object
    // check before its name is read.
    const Json& subject = tx::field(row, "subject");
    if (subject.is_object() && containsQuery(tx::field(subject, "name"), needle)) return true;
    for (const QString& teacher : {course.teacherName(), course.teacherGovernorate(), course.teacherCity(),
                                   course.teacherAddress(), course.teacherSpecialization()})
      if (teacher.toLower().contains(needle)) return true;
    return false;
  });
}

QCoro::Task<HeldRows<EnrollmentRow>> CourseRepository::getMyCourses() {
  const QString me = BackendAccess::currentUserId(client);
  // Without a user id the student_id condition would have nothing to match, so the method ends
  // before any request.
  if (me.isEmpty()) co_return HeldRows<EnrollmentRow>{};
  JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                             .select(kEnrolledCourseColumns)
                             .eq(QStringLiteral("student_id"), me)
                             .eq(QStringLiteral("status"), "active")
                             .order(QStringLiteral("created_at"), Order::Descending)
                             .list();
  // The teachers of the courses the enrollments embed (an enrollment without one asks for none).
  QStringList teacherIds;
  // An enrollment without an embedded course adds an empty id as a placeholder, which keeps the
  // teacher list in step with the enrollment list.
  for (const Json& row : enrollments) {
    const EnrollmentRow enrollment(row);
    teacherIds << (enrollment.hasCourse() ? enrollment.course().teacherId() : QString());
  }
  const QList<CourseJoined> teachers = co_await teachersOf(std::move(teacherIds));
  QList<EnrollmentJoined> joined;
  joined.reserve(teachers.size());
  // Only the course part is filled here. The withdrawal status is not read by this method;
  // withWithdrawalStatuses adds it later.
  for (const CourseJoined& teacher : teachers) joined << EnrollmentJoined{teacher, {}};
  co_return HeldRows<EnrollmentRow>(std::move(enrollments), std::move(joined));
}

QCoro::Task<std::optional<Held<CourseRow>>> CourseRepository::getCourseById(QString courseId) {
  std::optional<Json> row = co_await TableRows::byId(client, QStringLiteral("courses"), kCourseByIdColumns, courseId);
  co_return co_await attachTeacherName(std::move(row));
}

QCoro::Task<std::optional<Held<CourseRow>>> CourseRepository::findCourseByJoinCode(QString joinCode) {
  // The code is matched by equality, so the typed text is brought to one form first: " ab12 " is
  // looked up as "AB12". A join code stored with lower-case letters would therefore not be found.
  const QString code = joinCode.trimmed().toUpper();
  if (code.isEmpty()) co_return std::nullopt;
  // The is_published condition is part of the request, so the code of an unpublished course gives
  // none, the same result as an unknown code.
  std::optional<Json> row = co_await client.from(QStringLiteral("courses"))
                                .select(kCatalogueColumns)
                                .eq(QStringLiteral("join_code"), code)
                                .eq(QStringLiteral("is_published"), true)
                                .maybeSingle();
  co_return co_await attachTeacherName(std::move(row));
}

namespace {
// Wraps a single row that has no joined values; an absent row stays absent, so callers need not
// test for it themselves.
template <class View>
std::optional<Held<View>> heldOrNone(std::optional<Json> row) {
  if (!row) return std::nullopt;
  return Held<View>(std::move(*row));
}
}  // namespace

// The base class has a method of the same name, and this one hides it. The CourseContentReads::
// qualifier is what reaches the base read; without it the call would name this method again and
// recurse. The same holds for the four wrappers that follow.
QCoro::Task<HeldRows<ModuleRow>> CourseRepository::getModules(QString courseId) {
  co_return HeldRows<ModuleRow>(co_await CourseContentReads::getModules(std::move(courseId)));
}

QCoro::Task<HeldRows<LessonRow>> CourseRepository::getLessons(QString moduleId) {
  co_return HeldRows<LessonRow>(co_await CourseContentReads::getLessons(std::move(moduleId)));
}

QCoro::Task<HeldRows<MaterialRow>> CourseRepository::getMaterials(QString lessonId) {
  co_return HeldRows<MaterialRow>(co_await CourseContentReads::getMaterials(std::move(lessonId)));
}

QCoro::Task<HeldRows<ModuleRow>> CourseRepository::getModulesForCourses(QStringList courseIds) {
  co_return HeldRows<ModuleRow>(co_await CourseContentReads::getModulesForCourses(std::move(courseIds)));
}

QCoro::Task<HeldRows<LessonRow>> CourseRepository::getLessonsForModules(QStringList moduleIds) {
  co_return HeldRows<LessonRow>(co_await CourseContentReads::getLessonsForModules(std::move(moduleIds)));
}

// Asks for the lesson directly instead of going through the content tree, so the published-only
// condition given to the base class does not apply. The column list adds the parent module, which
// leads to the course id.
QCoro::Task<std::optional<Held<LessonRow>>> CourseRepository::getLessonById(QString lessonId) {
  co_return heldOrNone<LessonRow>(
      co_await TableRows::byId(client, QStringLiteral("lessons"), kLessonWithModuleColumns, lessonId));
}

QCoro::Task<QString> CourseRepository::createMaterialSignedUrl(QString storagePath) {
  // Only the test uses the trimmed path; the request gets the path exactly as given, because
  // blanks can be part of a stored file name.
  if (storagePath.trimmed().isEmpty()) throw tx::OperationFailure(QStringLiteral("مسار الملف غير موجود."));
  co_return co_await client.storage().from(QStringLiteral("course-materials")).createSignedUrl(storagePath, 3600);
}

QCoro::Task<std::optional<Held<LessonProgressRow>>> CourseRepository::getLessonProgress(QString lessonId) {
  co_return heldOrNone<LessonProgressRow>(co_await TableRows::ownRow(client, QStringLiteral("lesson_progress"),
                                                                     kProgressColumns, QStringLiteral("lesson_id"),
                                                                     lessonId, QStringLiteral("student_id")));
}

QCoro::Task<> CourseRepository::saveLessonProgress(QString lessonId) {
  // Unlike the reads, which answer a missing user with an empty result, this write must have a
  // user id, because the id is half of the key the row is stored under.
  const QString me = BackendAccess::requireUserId(client, SignedOut::notSignedIn);
  Json row = Json::object();
  row["lesson_id"] = tx::toStd(lessonId);
  row["student_id"] = tx::toStd(me);
  // Progress is not accumulated: the row states completion outright, with 100 percent and 0
  // watched seconds. Calling this for a lesson already completed writes these values and new times
  // over the earlier ones.
  row["progress_percent"] = 100.0;
  row["watched_seconds"] = 0;
  row["completed_at"] = tx::toStd(localTimestamp());
  row["updated_at"] = tx::toStd(localTimestamp());
  // The second argument names the columns that decide a conflict. When a row for this lesson and
  // student exists it is updated instead of a second one being inserted.
  co_await client.from(QStringLiteral("lesson_progress")).upsert(row, QStringLiteral("lesson_id,student_id")).execute();
}

QCoro::Task<std::optional<Held<EnrollmentRow>>> CourseRepository::getMyEnrollment(QString courseId) {
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return std::nullopt;
  // A student can have several enrollments in one course, since a cancelled one is kept when a new
  // one is requested. The descending order with limit(1) picks the newest and also keeps
  // maybeSingle from meeting more than one row.
  co_return heldOrNone<EnrollmentRow>(co_await client.from(QStringLiteral("enrollments"))
                                          .select(kMyEnrollmentColumns)
                                          .eq(QStringLiteral("course_id"), courseId)
                                          .eq(QStringLiteral("student_id"), me)
                                          .order(QStringLiteral("created_at"), Order::Descending)
                                          .limit(1)
                                          .maybeSingle());
}

QCoro::Task<Json> CourseRepository::requestCourseEnrollment(QString courseId, std::optional<double> fee) {
  const QString me = BackendAccess::requireUserId(client, SignedOut::notSignedIn);
  // Only the newest enrollment decides. With an older cancelled row and a newer pending one, the
  // request is refused as pending.
  const std::optional<Held<EnrollmentRow>> existing = co_await getMyEnrollment(courseId);
  // No earlier enrollment, or a cancelled one, falls through to the insert; every other status
  // throws. The named statuses come first so that each gets its own message.
  if (existing) {
    const QString status = existing->status();
    if (status == QLatin1String("active"))
      throw tx::OperationFailure(QStringLiteral("أنت مشترك بالفعل في هذا المقرر."));
    if (status == QLatin1String("pending"))
      throw tx::OperationFailure(QStringLiteral("لديك طلب انضمام قيد المراجعة لهذا المقرر."));
    if (status == QLatin1String("expired"))
      throw tx::OperationFailure(
          QStringLiteral("انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب انضمام جديد، مع الحفاظ "
                         "على السجل المالي السابق."));
    // Any status not handled above is refused, including an empty one, so a status added to the
    // backend later blocks new requests until it is given a case here.
    if (status != QLatin1String("cancelled"))
      throw tx::OperationFailure(QStringLiteral("لا يمكن إرسال طلب انضمام بسبب حالة التسجيل الحالية: ") + status);
  }
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["student_id"] = tx::toStd(me);
  row["status"] = "pending";
  // A missing fee is stored as 0.0 rather than null. The fee is taken from the caller and not
  // looked up from the course here.
  row["fee"] = fee.value_or(0.0);
  row["paid"] = 0;
  co_return co_await TableRows::insertReturning(client, QStringLiteral("enrollments"), row);
}

CourseRepository::SessionFacts CourseRepository::sessionFacts() const {
  const auto& session = client.auth().currentSession();
  // The user is examined only when a session exists, so authenticated can never be true while
  // exists is false.
  return {session.has_value(), session.has_value() && !session->user.is_null()};
}

QCoro::Task<std::optional<Held<VideoStatusRow>>> CourseRepository::getProtectedVideo(QString materialId) {
  co_return heldOrNone<VideoStatusRow>(co_await client.from(QStringLiteral("kyr_videos"))
                                           .select(QStringLiteral("status"))
                                           .eq(QStringLiteral("material_id"), materialId)
                                           .limit(1)
                                           .maybeSingle());
}

// Succeeds only if the status is 200 to 299, the reply is an object and its url is a non-blank
// string. Everything else falls through to the error below: a 403 with an error text throws that
// text, and a 200 with a blank url and no error throws the fixed text.
QCoro::Task<QString> CourseRepository::getWatermarkedMaterialUrl(QString materialId) {
  Json body = Json::object();
  body["materialId"] = tx::toStd(materialId);
  const QString function = QStringLiteral("get-watermarked-material");
  const tx::FunctionResponse reply = co_await client.functions().invoke(function, body);
  const bool statusOk = reply.status >= 200 && reply.status <= 299;
  if (statusOk && reply.data.is_object()) {
    const Json& url = tx::field(reply.data, "url");
    if (url.is_string() && !tx::textOf(url).trimmed().isEmpty()) co_return tx::textOf(url);
  }
  // Also reached with a success status whose link is unusable, so the error field is looked at
  // whatever the status was.
  QString message;
  if (reply.data.is_object()) message = tx::textOf(reply.data, "error");
  if (message.isEmpty()) message = QStringLiteral("لم يتمكن الخادم من تجهيز النسخة المحمية.");
  throw tx::OperationFailure(message);
}

QCoro::Task<bool> CourseRepository::canSeeCourseChat(QString courseId) {
  Json params = Json::object();
  params["p_course_id"] = tx::toStd(courseId);
  const QString procedure = QStringLiteral("talvorix_student_can_see_course_chat");
  const Json result = co_await client.rpc(procedure, params);
  // The type is checked before the value is taken, so null, a number or the text "true" all count
  // as no instead of failing the conversion.
  co_return result.is_boolean() && result.get<bool>();
}

QCoro::Task<QHash<QString, CourseRepository::TeacherAndAnnouncement>> CourseRepository::getTeachersAndAnnouncements(
    QStringList courseIds) {
  QHash<QString, TeacherAndAnnouncement> found;
  // Joins in steps: courses first, then the profiles of their teachers, with two maps linking
  // course to teacher and teacher to name. Unlike teachersOf, failures are not caught here and
  // reach the caller.
  const JsonList courses = co_await TableRows::among(client, QStringLiteral("courses"),
                                                     QStringLiteral("id, teacher_id, announcement_sent_at"),
                                                     QStringLiteral("id"), std::move(courseIds));
  QHash<QString, QString> teacherOfCourse;
  QStringList teacherIds;
  for (const Json& course : courses) {
    const QString id = tx::textOf(course, "id");
    if (id.isEmpty()) continue;
    // The course is recorded before its teacher is looked at, so one without a teacher still
    // appears in the result with its announcement time and an empty name.
    found.insert(id, {QString(), tx::field(course, "announcement_sent_at")});
    const QString teacherId = tx::textOf(course, "teacher_id");
    if (teacherId.isEmpty()) continue;
    teacherOfCourse.insert(id, teacherId);
    teacherIds << teacherId;
  }
  const JsonList profiles =
      co_await TableRows::among(client, QStringLiteral("teacher_public_profiles"), QStringLiteral("id, full_name"),
                                QStringLiteral("id"), std::move(teacherIds));
  QHash<QString, QString> nameOfTeacher;
  for (const Json& profile : profiles) {
    if (!profile.contains("id")) continue;
    const QString name = tx::textOf(profile, "full_name").trimmed();
    if (!name.isEmpty()) nameOfTeacher.insert(tx::textOf(profile, "id"), name);
  }
  // A missing link at either step yields an empty string: a course absent from teacherOfCourse
  // looks up an empty teacher id, and a teacher without a usable name is absent from
  // nameOfTeacher.
  for (auto it = found.begin(); it != found.end(); ++it)
    it->teacherName = nameOfTeacher.value(teacherOfCourse.value(it.key()));
  co_return found;
}

// The newest-first order is part of the contract, not just for display: withWithdrawalStatuses
// takes the first row it meets for an enrollment as the current one.
QCoro::Task<HeldRows<WithdrawalRequestRow>> CourseRepository::getMyWithdrawalRequests(QStringList enrollmentIds) {
  const QString me = BackendAccess::currentUserId(client);
  enrollmentIds = cleanIds(enrollmentIds);
  if (me.isEmpty() || enrollmentIds.isEmpty()) co_return HeldRows<WithdrawalRequestRow>{};
  co_return HeldRows<WithdrawalRequestRow>(co_await client.from(QStringLiteral("course_withdrawal_requests"))
                                               .select(QStringLiteral("enrollment_id, status"))
                                               .eq(QStringLiteral("student_id"), me)
                                               .in(QStringLiteral("enrollment_id"), enrollmentIds)
                                               .order(QStringLiteral("created_at"), Order::Descending)
                                               .list());
}

namespace {
// What the teachers-and-announcements read gives a course, over what was read beside it before.
CourseJoined withTeacherAndAnnouncement(const CourseRow& course,
                                        const QHash<QString, CourseRepository::TeacherAndAnnouncement>& found) {
  // Starts from the values already joined, so the governorate, city, address and specialization
  // read earlier survive.
  CourseJoined joined = course.computed();
  const auto it = found.constFind(course.id());
  // The name is replaced even when the course was not found, which clears an earlier name. The
  // announcement time below differs: it is left as it was for a course not found, and becomes
  // absent when a found course has a null one.
  joined.teacherName = it == found.constEnd() ? QString() : it->teacherName;
  if (it != found.constEnd())
    joined.announcementSentAt =
        it->announcementSentAt.is_null() ? std::nullopt : std::optional<QString>(tx::textOf(it->announcementSentAt));
  return joined;
}
}  // namespace

QCoro::Task<HeldRows<CourseRow>> CourseRepository::withTeachersAndAnnouncements(HeldRows<CourseRow> courses) {
  // Rows that are not objects or name no id are left out of the request only; they remain in the
  // result.
  QStringList ids;
  for (const CourseRow course : courses)
    if (course.json().is_object() && course.namesId()) ids << course.id();
  if (ids.isEmpty()) co_return courses;
  const auto found = co_await getTeachersAndAnnouncements(ids);
  QList<CourseJoined> joined;
  joined.reserve(courses.size());
  // Adds one entry for every row, including rows that cannot be looked up, because the rebuilt
  // HeldRows pairs rows and joined values by position.
  for (const CourseRow course : courses)
    joined << (course.json().is_object() ? withTeacherAndAnnouncement(course, found) : course.computed());
  co_return HeldRows<CourseRow>(courses.replyRows(), std::move(joined));
}

QCoro::Task<HeldRows<EnrollmentRow>> CourseRepository::withCourseTeachersAndAnnouncements(
    HeldRows<EnrollmentRow> enrollments) {
  // The ids gathered are those of the embedded courses, not of the enrollments, since the lookup
  // is keyed by course.
  QStringList ids;
  for (const EnrollmentRow enrollment : enrollments)
    if (enrollment.hasCourse() && enrollment.course().namesId()) ids << enrollment.course().id();
  if (ids.isEmpty()) co_return enrollments;
  const auto found = co_await getTeachersAndAnnouncements(ids);
  QList<EnrollmentJoined> joined;
  joined.reserve(enrollments.size());
  for (const EnrollmentRow enrollment : enrollments) {
    // Copies all joined values and replaces only the course part, so a withdrawal status set
    // earlier is kept. This method and withWithdrawalStatuses can therefore run in either order.
    EnrollmentJoined one = enrollment.computed();
    if (enrollment.hasCourse()) one.course = withTeacherAndAnnouncement(enrollment.course(), found);
    joined << std::move(one);
  }
  co_return HeldRows<EnrollmentRow>(enrollments.replyRows(), std::move(joined));
}

QCoro::Task<HeldRows<EnrollmentRow>> CourseRepository::withWithdrawalStatuses(HeldRows<EnrollmentRow> enrollments) {
  QStringList ids;
  for (const EnrollmentRow enrollment : enrollments)
    if (const QString id = enrollment.id(); !id.isEmpty()) ids << id;
  if (ids.isEmpty()) co_return enrollments;
  const HeldRows<WithdrawalRequestRow> requests = co_await getMyWithdrawalRequests(ids);
  // Holds one status per enrollment. Requests come newest first and the first one is kept, so for
  // e1 pending followed by e1 rejected the result is pending. A row without a status is skipped
  // before that, which lets an older row with a status count.
  QHash<QString, QString> newest;
  for (const WithdrawalRequestRow request : requests) {
    if (!request.hasEnrollmentId() || !request.hasStatus()) continue;
    const QString id = request.enrollmentId();
    if (!newest.contains(id)) newest.insert(id, request.status());
  }
  QList<EnrollmentJoined> joined;
  joined.reserve(enrollments.size());
  for (const EnrollmentRow enrollment : enrollments) {
    EnrollmentJoined one = enrollment.computed();
    // Always assigned, so an enrollment without a request gets an empty value even if a status had
    // been joined before.
    one.withdrawalStatus = newest.value(enrollment.id());
    joined << std::move(one);
  }
  co_return HeldRows<EnrollmentRow>(enrollments.replyRows(), std::move(joined));
}

QCoro::Task<> CourseRepository::submitCourseWithdrawalRequest(QString enrollmentId) {
  Json params = Json::object();
  params["p_enrollment_id"] = tx::toStd(enrollmentId);
  // The note parameter is sent as an explicit null instead of being left out, so the call names
  // both arguments of the procedure.
  params["p_student_note"] = nullptr;
  // The reply is not used; a failure of the call surfaces as an exception from the await.
  co_await client.rpc(QStringLiteral("submit_course_withdrawal_request"), params);
}
