/*
 * Registers the procedures and functions that a course portal calls on its backend, answering them
 * from the local database, the local storage and a folder of video segments. A handler takes its
 * input from the request's JSON and the acting user from the Caller, so ownership tests compare
 * stored rows with caller.userId and not with an id that was sent. Lasting results go into tables
 * such as notifications and enrollments. Heartbeats, QR tokens, confirmations and playback
 * sessions live in memory, in containers shared by the lambdas that capture them. Video playback
 * needs its calls in order: a session is created first, its id then opens segments, and revoking
 * it ends that.
 */
#include "localbackend/demo_handlers.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace lb {

namespace {
// Returns the first profile with this id, or null for an empty id, a missing table or no match.
// Some callers read fields straight from the result, others test it with is_null() first, so null
// has to remain the answer for "no such profile".
Json profileOf(LocalBackend& backend, const QString& userId) {
  if (userId.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  for (const Json& row : backend.db().rows(QStringLiteral("profiles")))
    if (tx::textOf(row, "id") == userId) return row;
  return Json();
}

// The lookup by id that the handlers share. The id is compared as a JSON string, and the first
// match is returned. An empty id ends the search early, so a parameter that reads as empty text is
// treated as "not found" before the table is queried.
Json demoRowWithId(LocalBackend& backend, const QString& table, const QString& id) {
  if (id.isEmpty() || !backend.db().hasTable(table)) return Json();
  const JsonList rows = backend.db().rowsWhere(table, QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

// An attendance session of one of the caller's own courses that is open now; null otherwise, with
// the refusal in `refusal`.
Json openSessionOfCaller(LocalBackend& backend, const Caller& caller, const QString& sessionId, Reply& refusal) {
  // Both rows are fetched before the first test because a session carries only its course_id; the
  // teacher who owns it is named in the course row.
  const Json session = demoRowWithId(backend, QStringLiteral("attendance_sessions"), sessionId);
  const Json course = demoRowWithId(backend, QStringLiteral("courses"), tx::textOf(session, "course_id"));
  // The three tests write `refusal` only when they fail, and the null result tells the caller to
  // return that reply. On success `refusal` is left as it was passed in and must not be sent.
  if (session.is_null()) {
    refusal = postgrestError(400, QStringLiteral("P0001"), QStringLiteral("attendance session not found"));
    return Json();
  }
  // Ownership comes before the status test, so a teacher who does not own the session gets the
  // same 403 whether it is open or closed.
  if (tx::textOf(course, "teacher_id") != caller.userId) {
    refusal = postgrestError(403, QStringLiteral("42501"), QStringLiteral("not your session"));
    return Json();
  }
  if (tx::textOf(session, "status") != QLatin1String("open")) {
    refusal = postgrestError(400, QStringLiteral("P0001"), QStringLiteral("attendance session is not open"));
    return Json();
  }
  // The whole row is handed back, since the confirmation handler goes on to use its course_id,
  // title and id.
  return session;
}

// Collects the distinct students with an active enrollment in the course, in table order. A
// student with two active rows for the same course appears once, which keeps confirmation requests
// from reaching her twice.
QStringList activeStudentsOf(LocalBackend& backend, const QString& courseId) {
  QStringList ids;
  for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
    if (tx::textOf(row, "course_id") == courseId && tx::textOf(row, "status") == QLatin1String("active") &&
        !ids.contains(tx::textOf(row, "student_id")))
      ids << tx::textOf(row, "student_id");
  return ids;
}

// Gives the moment that many minutes from now as UTC text with milliseconds. With 5, 300 seconds
// are added, so 12:00:00.000Z becomes 12:05:00.000Z.
QString inMinutes(qint64 minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(minutes * 60).toString(Qt::ISODateWithMs);
}

}  // namespace

// The lambdas keep a reference to `backend`, so it must outlive each registration made here. The
// in-memory containers are created by this call: calling it again starts with no heartbeats,
// tokens or confirmations.
void registerDemoHandlers(LocalBackend& backend) {
  // A student may use the portal while the account is active.
  backend.registerRpc(QStringLiteral("student_can_access_portal"), [&backend](const Json&, const Caller& caller) {
    const Json profile = profileOf(backend, caller.userId);
    // Role and status must both match exactly. An account with another role or status gets a 200
    // with false, not an error, so the portal can tell a refusal from a failed call.
    const bool allowed = tx::textOf(profile, "role") == QLatin1String("student") &&
                         tx::textOf(profile, "status") == QLatin1String("active");
    return Reply::json(200, Json(allowed));
  });
  // A student who sent a heartbeat within the last two minutes counts as online; the demo's
  // student_presence rows mark others online from the start.
  auto lastSeen = std::make_shared<QHash<QString, QDateTime>>();
  backend.registerRpc(QStringLiteral("student_presence_heartbeat"), [lastSeen](const Json&, const Caller& caller) {
    // A later heartbeat overwrites the earlier one, so the hash holds one time per user. A caller
    // who is not signed in leaves no entry but gets the same answer.
    if (caller.signedIn()) lastSeen->insert(caller.userId, QDateTime::currentDateTimeUtc());
    return Reply::json(200, Json());
  });
  // The students of the caller's courses, each once, with whether they are online now.
  backend.registerRpc(QStringLiteral("teacher_get_student_presence"),
                      [&backend, lastSeen](const Json&, const Caller& caller) {
                        // Students whose row marks them online stay online whatever their
                        // heartbeats say, because the two sources are joined with "or" below. Only
                        // a JSON true counts, not a number or a text.
                        QSet<QString> seededOnline;
                        if (backend.db().hasTable(QStringLiteral("student_presence")))
                          for (const Json& row : backend.db().rows(QStringLiteral("student_presence")))
                            if (tx::field(row, "online") == Json(true))
                              seededOnline.insert(tx::textOf(row, "student_id"));
                        // The cutoff is taken once, so the whole list is judged against the same
                        // moment. At 10:05:00 it is 10:03:00: a heartbeat from 10:03:01 counts as
                        // online, one from exactly 10:03:00 does not.
                        const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-120);
                        // Kept outside the course loop on purpose: activeStudentsOf removes
                        // duplicates within one course only, and a student who takes two of the
                        // teacher's courses would otherwise be listed twice.
                        QStringList seen;
                        Json rows = Json::array();
                        for (const Json& course : backend.db().rows(QStringLiteral("courses"))) {
                          if (tx::textOf(course, "teacher_id") != caller.userId) continue;
                          for (const QString& studentId : activeStudentsOf(backend, tx::textOf(course, "id"))) {
                            if (seen.contains(studentId)) continue;
                            seen << studentId;
                            // For a student without a heartbeat value() gives an invalid
                            // QDateTime, which sorts before a valid one, so the comparison is
                            // false and no separate contains() test is needed.
                            const bool online = seededOnline.contains(studentId) || lastSeen->value(studentId) > recent;
                            rows.push_back(Json{{"student_id", tx::toStd(studentId)},
                                                {"full_name", tx::field(profileOf(backend, studentId), "full_name")},
                                                {"is_online", online}});
                          }
                        }
                        return Reply::json(200, rows);
                      });
  // A QR code for an open session of the caller's: a new token replaces the session's last one.
  auto qrTokens = std::make_shared<QHash<QString, QString>>();
  backend.registerRpc(
      QStringLiteral("teacher_create_attendance_qr"), [&backend, qrTokens](const Json& params, const Caller& caller) {
        Reply refusal;
        const QString sessionId = tx::textOf(params, "p_session_id");
        // The session is checked before the validity, so a wrong session is reported first even
        // when the minutes are wrong too.
        if (openSessionOfCaller(backend, caller, sessionId, refusal).is_null()) return refusal;
        // The fallback of 0 lies outside the accepted 1 to 60, so a request whose minutes cannot
        // be used is refused and gets no default duration.
        const qint64 minutes = tx::intOr(tx::field(params, "p_valid_minutes"), 0);
        if (minutes < 1 || minutes > 60)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("invalid validity"));
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        qrTokens->insert(sessionId, token);
        return Reply::json(200, Json{{"token", tx::toStd(token)}, {"expires_at", tx::toStd(inMinutes(minutes))}});
      });
  // A confirmation request reaches every active student of the session's course as a notification.
  backend.registerRpc(
      QStringLiteral("teacher_create_attendance_confirmation"), [&backend](const Json& params, const Caller& caller) {
        Reply refusal;
        const Json session = openSessionOfCaller(backend, caller, tx::textOf(params, "p_session_id"), refusal);
        if (session.is_null()) return refusal;
        // Works as in the QR handler, with 0 as a fallback that the range test refuses, but the
        // upper limit here is 30 minutes instead of 60.
        const qint64 minutes = tx::intOr(tx::field(params, "p_valid_minutes"), 0);
        if (minutes < 1 || minutes > 30)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("invalid validity"));
        // One id is shared by the whole request and copied into each student's notification, while
        // every notification row gets an id of its own. student_confirm_attendance_request finds
        // it again through user_id, type and data.request_id, so those keys and the type text must
        // stay the same in both handlers.
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Computed once, so the notifications and the reply to the teacher carry the same expiry
        // to the millisecond.
        const QString expiresAt = inMinutes(minutes);
        const QStringList students = activeStudentsOf(backend, tx::textOf(session, "course_id"));
        if (backend.db().hasTable(QStringLiteral("notifications")))
          for (const QString& studentId : students)
            backend.db().insert(
                QStringLiteral("notifications"),
                Json{{"id", tx::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                     {"user_id", tx::toStd(studentId)},
                     {"title", "تأكيد الحضور"},
                     {"body", tx::toStd(QStringLiteral("يرجى تأكيد حضورك في ") + tx::textOf(session, "title"))},
                     {"type", "attendance_confirmation"},
                     {"data", Json{{"request_id", tx::toStd(requestId)},
                                   {"session_id", tx::field(session, "id")},
                                   {"expires_at", tx::toStd(expiresAt)}}}});
        // The number of recipients is that of the active students, also when there is no
        // notifications table and no rows were written.
        return Reply::json(200, Json{{"recipients", students.size()}, {"expires_at", tx::toStd(expiresAt)}});
      });
  // A withdrawal request is recorded as pending for the caller's own enrollment.
  backend.registerRpc(QStringLiteral("submit_course_withdrawal_request"),
                      [&backend](const Json& params, const Caller& caller) {
                        const QString enrollmentId = tx::textOf(params, "p_enrollment_id");
                        Json enrollment;
                        for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
                          if (tx::textOf(row, "id") == enrollmentId) enrollment = row;
                        // An unknown enrollment and one that belongs to another student get the
                        // same answer, so the reply does not reveal that the other enrollment
                        // exists.
                        if (enrollment.is_null() || tx::textOf(enrollment, "student_id") != caller.userId)
                          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("enrollment not found"));
                        // The course is copied from the enrollment row and the student from the
                        // caller; the request itself supplies only the enrollment's id and the
                        // note.
                        backend.db().insert(QStringLiteral("course_withdrawal_requests"),
                                            Json{{"enrollment_id", tx::toStd(enrollmentId)},
                                                 {"student_id", tx::toStd(caller.userId)},
                                                 {"course_id", tx::field(enrollment, "course_id")},
                                                 {"student_note", tx::field(params, "p_student_note")},
                                                 {"status", "pending"}});
                        return Reply::json(200, Json());
                      });
  // Members of a course with an active enrollment see its chat.
  backend.registerRpc(QStringLiteral("talvorix_student_can_see_course_chat"), [&backend](const Json& params,
                                                                                         const Caller& caller) {
    const QString courseId = tx::textOf(params, "p_course_id");
    // One active row is enough. A student with a cancelled and an active enrollment in the course
    // is a member, whichever row comes first.
    bool member = false;
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
      member = member || (tx::textOf(row, "course_id") == courseId && tx::textOf(row, "student_id") == caller.userId &&
                          tx::textOf(row, "status") == QLatin1String("active"));
    return Reply::json(200, Json(member));
  });
  // A student confirms a request that was sent to her; a second confirmation says it was recorded.
  auto confirmed = std::make_shared<QSet<QString>>();
  backend.registerRpc(
      QStringLiteral("student_confirm_attendance_request"),
      [&backend, confirmed](const Json& params, const Caller& caller) {
        const QString requestId = tx::textOf(params, "p_request_id");
        // Turns true when a notification of the confirmation type, addressed to this caller,
        // carries the id. Knowing another student's request id is therefore not enough. The
        // contains("data") test has to come before row["data"], because reading a missing key from
        // a const JSON object is undefined.
        bool sentToCaller = false;
        if (backend.db().hasTable(QStringLiteral("notifications")))
          for (const Json& row : backend.db().rows(QStringLiteral("notifications")))
            sentToCaller = sentToCaller || (tx::textOf(row, "user_id") == caller.userId &&
                                            tx::textOf(row, "type") == QLatin1String("attendance_confirmation") &&
                                            row.contains("data") && tx::textOf(row["data"], "request_id") == requestId);
        // The empty id is refused separately, so that a request without one cannot match a
        // notification whose data holds no usable request_id.
        if (requestId.isEmpty() || !sentToCaller)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("attendance request not found"));
        const bool already = confirmed->contains(requestId);
        confirmed->insert(requestId);
        return Reply::json(200, Json{{"already_registered", already}});
      });
  // A teacher's announcement reaches the students of her own course: those with an active
  // enrollment, or every enrolled student when all of them are asked for. Each gets a row.
  backend.registerRpc(QStringLiteral("send_course_notification"), [&backend](const Json& params, const Caller& caller) {
    const QString courseId = tx::textOf(params, "p_course_id");
    const Json course = demoRowWithId(backend, QStringLiteral("courses"), courseId);
    // A course that does not exist and a course of another teacher give the same 403.
    if (course.is_null() || tx::textOf(course, "teacher_id") != caller.userId)
      return postgrestError(403, QStringLiteral("42501"), QStringLiteral("not your course"));
    // Title and body are trimmed before the test, so text made of spaces alone is refused, and the
    // trimmed form is what the students receive.
    const QString title = tx::textOf(params, "p_title").trimmed();
    const QString body = tx::textOf(params, "p_body").trimmed();
    if (title.isEmpty() || body.isEmpty())
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("title and body are required"));
    // Only a JSON true widens the audience; a missing flag or any other value keeps the message to
    // active enrollments.
    const bool everyone = tx::field(params, "p_all_students") == Json(true);
    // Extra data is taken over only if it is an object. The course keys are written after it and
    // win: {"course_id": "x", "tab": "files"} keeps its tab but gets the id of the checked course.
    Json data = tx::field(params, "p_data").is_object() ? tx::field(params, "p_data") : Json::object();
    data["course_id"] = tx::toStd(courseId);
    data["course_title"] = tx::field(course, "title");
    // Makes sure that a student gets one notification and is counted once. Three matching rows for
    // two students insert two notifications and give a sent_count of 2.
    QSet<QString> reached;
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments"))) {
      const QString status = tx::textOf(row, "status");
      // This filter runs before the student is marked as reached, so a cancelled row that is
      // skipped does not hide an active row of the same student further down.
      if (tx::textOf(row, "course_id") != courseId || (!everyone && status != QLatin1String("active"))) continue;
      const QString student = tx::textOf(row, "student_id");
      if (student.isEmpty() || reached.contains(student)) continue;
      reached.insert(student);
      backend.db().insert(QStringLiteral("notifications"), Json{{"user_id", tx::toStd(student)},
                                                                {"title", tx::toStd(title)},
                                                                {"body", tx::toStd(body)},
                                                                {"type", tx::field(params, "p_type")},
                                                                {"data", data},
                                                                {"is_read", false}});
    }
    return Reply::json(200, Json{{"sent_count", reached.size()}});
  });
  // Answers with the permissions stored in the caller's first assistant row. Without such a row,
  // or without the table, the answer is an empty array, so the client gets a 200 in either case.
  backend.registerRpc(QStringLiteral("admin_assistant_my_permissions"), [&backend](const Json&, const Caller& caller) {
    if (backend.db().hasTable(QStringLiteral("admin_assistants")))
      for (const Json& row : backend.db().rows(QStringLiteral("admin_assistants")))
        if (tx::textOf(row, "user_id") == caller.userId) return Reply::json(200, tx::field(row, "permissions"));
    return Reply::json(200, Json::array());
  });
  // The administration's look at one teacher account: its profile row and whether it can sign in.
  backend.registerFunction(
      QStringLiteral("admin-check-teacher"), [&backend](const Request& request, const Caller& caller) {
        const QString teacherId = tx::textOf(request.json(), "teacherId").trimmed();
        // A missing id is answered with 200 and success false, with the reason inside the body in
        // the same four-part shape as a real result, so the client can show it the same way.
        if (teacherId.isEmpty())
          return Reply::json(200, Json{{"success", false},
                                       {"message", "لم يُضبط معرّف حساب المعلم القديم في إعدادات البناء."},
                                       {"profile", nullptr},
                                       {"auth", Json{{"found", false}, {"error", "teacherId is empty"}}}});
        const Json profile = profileOf(backend, teacherId);
        // The sign-in account is looked up independently of the profile, because either can exist
        // without the other. An account counts as found when it has a non-empty email.
        const QString email = tx::textOf(backend.auth().userById(teacherId), "email");
        // `success` follows the profile alone. A teacher with a profile but no sign-in account
        // gets success true with auth.found false, so both parts have to be read.
        Json reply{
            {"success", !profile.is_null()},
            {"message", profile.is_null() ? "لا يوجد ملف شخصي بهذا المعرّف." : "تم العثور على الحساب."},
            {"profile", profile.is_null() ? Json()
                                          : Json{{"full_name", tx::field(profile, "full_name")},
                                                 {"role", tx::field(profile, "role")},
                                                 {"status", tx::field(profile, "status")}}},
            {"auth", Json{{"found", !email.isEmpty()}, {"email", email.isEmpty() ? Json() : Json(tx::toStd(email))}}}};
        return Reply::json(200, reply);
      });
  // A teacher enrolls an existing student in one of her courses, once: active from today.
  backend.registerRpc(QStringLiteral("teacher_add_student_to_course"), [&backend](const Json& params,
                                                                                  const Caller& caller) {
    const QString courseId = tx::textOf(params, "p_course_id");
    const QString studentId = tx::textOf(params, "p_student_id");
    // The three facts are gathered first and tested afterwards in a fixed order: own course, known
    // student, not yet enrolled. A teacher asking about a foreign course gets the 403 and learns
    // nothing about the student or her enrollment.
    bool ownCourse = false, knownStudent = false, enrolled = false;
    for (const Json& row : backend.db().rows(QStringLiteral("courses")))
      ownCourse = ownCourse || (tx::textOf(row, "id") == courseId && tx::textOf(row, "teacher_id") == caller.userId);
    for (const Json& row : backend.db().rows(QStringLiteral("students")))
      knownStudent = knownStudent || tx::textOf(row, "id") == studentId;
    // A cancelled enrollment does not block a new one. The student then has two rows for the
    // course, the old cancelled one and the new active one, and teacher_search_students has to
    // choose between them.
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
      enrolled = enrolled || (tx::textOf(row, "course_id") == courseId && tx::textOf(row, "student_id") == studentId &&
                              tx::textOf(row, "status") != QLatin1String("cancelled"));
    if (!ownCourse) return postgrestError(403, QStringLiteral("42501"), QStringLiteral("not your course"));
    if (!knownStudent) return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("student not found"));
    if (enrolled) return postgrestError(409, QStringLiteral("23505"), QStringLiteral("already enrolled"));
    // Notes made only of spaces are stored as null, not as an empty text.
    const QString notes = tx::textOf(params, "p_notes").trimmed();
    // Nothing is paid at the start and the fee is stored as it was sent. The start date is the
    // local calendar day, unlike the expiry times, which are in UTC.
    backend.db().insert(QStringLiteral("enrollments"),
                        Json{{"course_id", tx::toStd(courseId)},
                             {"student_id", tx::toStd(studentId)},
                             {"status", "active"},
                             {"start_date", tx::toStd(QDate::currentDate().toString(Qt::ISODate))},
                             {"fee", tx::field(params, "p_fee")},
                             {"paid", 0},
                             {"notes", notes.isEmpty() ? Json() : Json(tx::toStd(notes))}});
    return Reply::json(200, Json());
  });
  // Students a teacher may add to one of her courses, found by name, number, grade or phone, each
  // with the status of an enrollment the student already has in that course.
  backend.registerRpc(QStringLiteral("teacher_search_students"), [&backend](const Json& params, const Caller& caller) {
    const QString courseId = tx::textOf(params, "p_course_id");
    // The search text is lowered once here and each compared text in the loop below, which makes
    // the match independent of case.
    const QString search = tx::textOf(params, "p_search").trimmed().toLower();
    const Json course = demoRowWithId(backend, QStringLiteral("courses"), courseId);
    if (course.is_null() || tx::textOf(course, "teacher_id") != caller.userId)
      return postgrestError(403, QStringLiteral("42501"), QStringLiteral("not your course"));
    // Holds one status per student of this course. Rows read as cancelled, active, cancelled leave
    // "active": the second replaces the first, and the third finds a status that is no longer
    // cancelled.
    QHash<QString, QString> statuses;
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
      if (tx::textOf(row, "course_id") == courseId) {
        const QString student = tx::textOf(row, "student_id");
        // An enrollment that still counts wins over a cancelled one.
        if (!statuses.contains(student) || statuses.value(student) == QLatin1String("cancelled"))
          statuses.insert(student, tx::textOf(row, "status"));
      }
    JsonList found;
    for (const Json& student : backend.db().rows(QStringLiteral("students"))) {
      const QString id = tx::textOf(student, "id");
      // A student's row and profile share one id. The name and phone come from the profile, the
      // number and grade from the student row.
      const Json profile = profileOf(backend, id);
      const QStringList texts = {tx::textOf(profile, "full_name"), tx::textOf(student, "student_number"),
                                 tx::textOf(student, "grade"), tx::textOf(profile, "phone")};
      // One of the four texts has to contain the search as a substring, so "12" finds a student
      // number 3125 as well as a grade 12. An empty search skips the test and lets every student
      // through.
      if (!search.isEmpty() &&
          std::none_of(texts.begin(), texts.end(), [&](const QString& t) { return t.toLower().contains(search); }))
        continue;
      found << Json{{"student_id", tx::toStd(id)},
                    {"full_name", tx::field(profile, "full_name")},
                    {"student_number", tx::field(student, "student_number")},
                    {"grade", tx::field(student, "grade")},
                    {"phone", tx::field(profile, "phone")},
                    {"enrollment_status", statuses.contains(id) ? Json(tx::toStd(statuses.value(id))) : Json()}};
    }
    // Sorting has to come before the cut below, so that the limit keeps the first names in the
    // locale's order and not the first rows of the table.
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
      return tx::textOf(a, "full_name").localeAwareCompare(tx::textOf(b, "full_name")) < 0;
    });
    Json result = Json::array();
    // At most 30 students are returned: of 45 matches the last 15 by name are dropped, and the
    // reply does not say so. A narrower search brings them up.
    for (qsizetype i = 0; i < std::min<qsizetype>(found.size(), 30); ++i) result.push_back(found[i]);
    return Reply::json(200, result);
  });
  // The caller's usage row; a teacher without one has the default quota and nothing used.
  backend.registerRpc(QStringLiteral("teacher_get_my_storage_summary"), [&backend](const Json&, const Caller& caller) {
    // The defaults are filled in first and replaced only by a matching row, so a missing table and
    // a missing row give the same summary. The quota of 52428800 bytes is 50 × 1024 × 1024.
    Json summary{{"teacher_id", tx::toStd(caller.userId)}, {"used_bytes", 0}, {"quota_bytes", 52428800}};
    if (backend.db().hasTable(QStringLiteral("teacher_storage_usage")))
      for (const Json& row : backend.db().rows(QStringLiteral("teacher_storage_usage")))
        if (tx::textOf(row, "teacher_id") == caller.userId) {
          summary["used_bytes"] = tx::field(row, "used_bytes");
          summary["quota_bytes"] = tx::field(row, "quota_bytes");
        }
    return Reply::json(200, summary);
  });
  // A teacher asks for a subscription on an active plan; one request at a time waits for review.
  // The administration activates the subscription later, so nothing else changes here.
  backend.registerRpc(QStringLiteral("teacher_submit_subscription_request"), [&backend](const Json& params,
                                                                                        const Caller& caller) {
    const Json plan = demoRowWithId(backend, QStringLiteral("subscription_plans"), tx::textOf(params, "p_plan_id"));
    // An unknown plan and one that is not active are refused alike. is_active must be a JSON true;
    // a missing flag counts as inactive.
    if (plan.is_null() || tx::field(plan, "is_active") != Json(true))
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("الباقة المختارة غير متاحة."));
    const QString method = tx::textOf(params, "p_payment_method");
    if (method != QLatin1String("wallet") && method != QLatin1String("bank_transfer") &&
        method != QLatin1String("electronic"))
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("طريقة الدفع غير معروفة."));
    const QString table = QStringLiteral("teacher_subscription_requests");
    // This has to run before the insert, which is what keeps a teacher to one open request. Only
    // pending_review blocks: once a request has another status, a new one may be sent.
    for (const Json& row : backend.db().rows(table))
      if (tx::textOf(row, "teacher_id") == caller.userId &&
          tx::textOf(row, "status") == QLatin1String("pending_review"))
        return postgrestError(409, QStringLiteral("P0001"), QStringLiteral("لديك طلب اشتراك قيد المراجعة."));
    // Name, amount, currency and duration are copied from the plan, not from the request. The
    // caller cannot set her own price, and a later change to the plan leaves the recorded request
    // as it was.
    backend.db().insert(table, Json{{"id", tx::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                    {"teacher_id", tx::toStd(caller.userId)},
                                    {"plan_id", tx::field(plan, "id")},
                                    {"plan_name", tx::field(plan, "name")},
                                    {"amount", tx::field(plan, "price")},
                                    {"currency", tx::field(plan, "currency")},
                                    {"duration_days", tx::field(plan, "duration_days")},
                                    {"payment_method", tx::toStd(method)},
                                    {"payment_reference", tx::field(params, "p_payment_reference")},
                                    {"proof_path", tx::field(params, "p_proof_path")},
                                    {"teacher_note", tx::field(params, "p_teacher_note")},
                                    {"status", "pending_review"}});
    return Reply::json(200, Json());
  });
  // A PDF material's copy for the caller. The demo stamps nothing into it: the link is a signed
  // link to the stored file, short-lived as a prepared copy's would be.
  backend.registerFunction(
      QStringLiteral("get-watermarked-material"), [&backend](const Request& request, const Caller& caller) {
        if (!caller.signedIn()) return Reply::json(401, Json{{"error", "يجب تسجيل الدخول أولًا."}});
        const Json body = request.json();
        const Json material = demoRowWithId(backend, QStringLiteral("materials"), tx::textOf(body, "materialId"));
        // The type is compared without regard to case, so "PDF" passes too. A material of another
        // type is reported just like one that does not exist.
        if (material.is_null() || tx::textOf(material, "type").toLower() != QLatin1String("pdf"))
          return Reply::json(404, Json{{"error", "المادة المطلوبة غير موجودة."}});
        const QString path = tx::textOf(material, "storage_path").trimmed();
        const QString bucket = QStringLiteral("course-materials");
        // A link is signed only after the bucket and the object have been found, so the client
        // gets a 404 here and not a link that leads to nothing.
        if (path.isEmpty() || !backend.storage().hasBucket(bucket) || !backend.storage().object(bucket, path))
          return Reply::json(404, Json{{"error", "ملف المادة غير موجود في التخزين."}});
        return Reply::json(200, Json{{"url", tx::toStd(backend.storage().signedUrl(bucket, path, 600))}});
      });
  // Approving an exam result marks the attempt published and tells whether it had been before.
  backend.registerRpc(QStringLiteral("publish_exam_result"), [&backend](const Json& params, const Caller&) {
    // The id stays a JSON value and is not turned into text, so the lookup and the update below
    // compare exactly what was sent, type included.
    const Json id = tx::field(params, "p_attempt_id");
    const JsonList rows = backend.db().rowsWhere(QStringLiteral("exam_attempts"), QStringLiteral("id"), id);
    if (rows.isEmpty()) return Reply::json(400, Json{{"code", "P0001"}, {"message", "attempt not found"}});
    // Read before the update, which sets the flag to true in any case. The first call for an
    // unpublished attempt answers already_published false, a second one true.
    const bool already = tx::field(rows[0], "result_published") == Json(true);
    backend.db().update(
        QStringLiteral("exam_attempts"), [&](const Json& r) { return r["id"] == id; },
        Json{{"result_published", true}});
    return Reply::json(200, Json{{"success", true}, {"already_published", already}});
  });
}

// Reads the folder once, at registration: variants or segments added later are not noticed until
// it is called again. Files are counted here but opened by number later, so a variant needs its
// files named from 0 without gaps, for example 0.mp4, 1.mp4 and 2.mp4 for a count of 3.
void registerDemoVideo(LocalBackend& backend, const QString& folder) {
  // One session per request; the segments of every variant are the files <variant>/<index>.mp4.
  const QDir root(folder);
  QStringList variants;
  Json counts = Json::object();
  int segments = 0;
  for (const QString& variant : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const int n = int(QDir(root.filePath(variant)).entryList({QStringLiteral("*.mp4")}, QDir::Files).size());
    // A folder without segments is left out completely, so it is neither offered in a session nor
    // accepted as a variant when a segment is asked for.
    if (n == 0) continue;
    variants << variant;
    counts[tx::toStd(variant)] = n;
    // Keeps the count of the longest variant, which serves as the shared upper limit for segment
    // numbers and as the base of the total duration.
    segments = std::max(segments, n);
  }
  // The length each segment is taken to have. Start times and durations are calculated from it and
  // not read from the files: 10 segments are announced as 60 seconds, whatever the last one really
  // lasts.
  const double segmentSeconds = 6.0;
  // Each session is its creator's and its material's: only that account streams it or ends it, and
  // it streams only that material's video (the rules let a session open only on a ready one).
  struct Session {
    QString user;
    QString material;
  };
  // Shared by the three functions below, which is how a session created by one is known to the
  // others. It lives in memory, and an entry leaves it only through kyr-revoke-playback-session.
  auto sessions = std::make_shared<QHash<QString, Session>>();
  backend.registerFunction(
      QStringLiteral("kyr-create-playback-session"),
      [variants, counts, segments, segmentSeconds, sessions](const Request& request, const Caller& caller) {
        if (!caller.signedIn()) return Reply::json(401, Json{{"error", "يجب تسجيل الدخول أولًا."}});
        const QString material = tx::textOf(request.json(), "materialId").trimmed();
        // Without a single usable variant no session is opened, so the client learns at once that
        // there is nothing to play.
        if (variants.isEmpty() || material.isEmpty()) return Reply::json(404, Json{{"error", "الفيديو غير متاح."}});
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The material is stored in its trimmed form, and kyr-stream-segment compares a material
        // it is sent with exactly this text.
        sessions->insert(id, Session{caller.userId, material});
        // segmentCounts gives each variant's own number of segments, while durationSeconds follows
        // the longest one.
        return Reply::json(200, Json{{"sessionId", tx::toStd(id)},
                                     {"variants", tx::toJson(variants)},
                                     {"segmentCounts", counts},
                                     {"durationSeconds", segments * segmentSeconds}});
      });
  backend.registerFunction(QStringLiteral("kyr-stream-segment"), [root, variants, segments, segmentSeconds, sessions](
                                                                     const Request& request, const Caller& caller) {
    const Json body = request.json();
    const QString session = tx::textOf(body, "sessionId");
    const QString variant = tx::textOf(body, "variant");
    // The fallback is -1 because 0 is a valid segment: a request without a usable index ends in
    // the 404 below and does not play the start of the video.
    const qint64 index = tx::intOr(tx::field(body, "segmentIndex"), -1);
    const auto found = sessions->constFind(session);
    // A request that names a material names the session's own.
    const QString material = tx::textOf(body, "materialId");
    // The order matters: `found` is compared with constEnd() before it is dereferenced. An unknown
    // session, another user's session and a different material share one 403, so the reply does
    // not tell which of them applied.
    if (!caller.signedIn() || found == sessions->constEnd() || found->user != caller.userId ||
        (!material.isEmpty() && material != found->material))
      return Reply::json(403, Json{{"error", "جلسة المشاهدة غير صالحة."}});
    // The variant is one of the folders listed at start, never a path from the request.
    if (!variants.contains(variant) || index < 0 || index >= segments)
      return Reply::json(404, Json{{"error", "المقطع غير موجود."}});
    // Index 4 opens <folder>/<variant>/4.mp4. The range test uses the longest variant, so a
    // shorter one can still lack the file: with variants of 10 and 8 segments, index 9 passes the
    // test for both, and for the shorter one the failed open gives the 404.
    QFile file(root.filePath(variant + QLatin1Char('/') + QString::number(index) + QStringLiteral(".mp4")));
    if (!file.open(QIODevice::ReadOnly)) return Reply::json(404, Json{{"error", "المقطع غير موجود."}});
    Reply reply = Reply::text(200, file.readAll(), "video/mp4");
    // Tells the player where the segment belongs on the timeline. With 10 segments, index 4 gives
    // a start of 24, a duration of 6 and a total of 60.
    reply.headers = {{"x-kyr-start", QByteArray::number(double(index) * segmentSeconds)},
                     {"x-kyr-duration", QByteArray::number(segmentSeconds)},
                     {"x-kyr-total-duration", QByteArray::number(segments * segmentSeconds)}};
    return reply;
  });
  backend.registerFunction(QStringLiteral("kyr-revoke-playback-session"),
                           [sessions](const Request& request, const Caller& caller) {
                             const QString session = tx::textOf(request.json(), "sessionId");
                             // Only a session that exists and belongs to someone else is refused.
                             // An unknown or already ended one falls through to remove(), which
                             // then does nothing, so a client can repeat the call and still get
                             // success.
                             if (sessions->contains(session) && sessions->value(session).user != caller.userId)
                               return Reply::json(403, Json{{"error", "جلسة المشاهدة ليست لك."}});
                             sessions->remove(session);
                             return Reply::json(200, Json{{"success", true}});
                           });
}

}  // namespace lb
