/*
 * Joins three tables to answer one remote procedure: the caller's enrollments give course ids, the
 * courses give a teacher, and the teacher's permission rows decide whether the pair is listed. The
 * tables are read afresh on each call, so a changed enrollment or permission shows in the next
 * answer.
 */
#include "localbackend/demo_private_messages.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

namespace lb {

namespace {
// One row holding JSON true is enough; a missing table, a missing row or a value such as the text
// "true" counts as no.
bool messagingAllowed(LocalBackend& backend, const QString& teacherId) {
  if (!backend.db().hasTable(QStringLiteral("teacher_permissions"))) return false;
  for (const Json& row : backend.db().rowsWhere(QStringLiteral("teacher_permissions"), QStringLiteral("teacher_id"),
                                                tx::toStd(teacherId)))
    if (tx::field(row, "can_use_private_messaging") == Json(true)) return true;
  return false;
}
}  // namespace

void registerDemoPrivateMessages(LocalBackend& backend) {
  backend.registerRpc(
      QStringLiteral("get_student_private_messaging_teachers"), [&backend](const Json&, const Caller& caller) {
        Json rows = Json::array();
        // A caller who is not signed in gets an empty list with status 200, not an error.
        if (!caller.signedIn()) return Reply::json(200, rows);
        QStringList seen;
        for (const Json& enrollment : backend.db().rowsWhere(QStringLiteral("enrollments"),
                                                             QStringLiteral("student_id"), tx::toStd(caller.userId))) {
          if (tx::textOf(enrollment, "status") != QLatin1String("active")) continue;
          const QString courseId = tx::textOf(enrollment, "course_id");
          for (const Json& course :
               backend.db().rowsWhere(QStringLiteral("courses"), QStringLiteral("id"), tx::toStd(courseId))) {
            const QString teacherId = tx::textOf(course, "teacher_id");
            // Repeats are judged by course: two active enrollments in one course give one row,
            // while two courses of one teacher give two.
            if (teacherId.isEmpty() || seen.contains(courseId) || !messagingAllowed(backend, teacherId)) continue;
            seen << courseId;
            rows.push_back(Json{{"course_id", tx::toStd(courseId)},
                                {"teacher_id", tx::toStd(teacherId)},
                                {"course_title", tx::field(course, "title")}});
          }
        }
        return Reply::json(200, rows);
      });
}

}  // namespace lb
