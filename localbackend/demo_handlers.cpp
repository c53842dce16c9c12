#include "localbackend/demo_handlers.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QSet>
#include <memory>

namespace lb {

namespace {
Json profileOf(LocalBackend& backend, const QString& userId) {
  if (userId.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  for (const Json& row : backend.db().rows(QStringLiteral("profiles")))
    if (tx::textOf(row, "id") == userId) return row;
  return Json();
}
}  // namespace

void registerDemoHandlers(LocalBackend& backend) {
  // A student may use the portal while the account is active.
  backend.registerRpc(QStringLiteral("student_can_access_portal"), [&backend](const Json&, const Caller& caller) {
    const Json profile = profileOf(backend, caller.userId);
    const bool allowed = tx::textOf(profile, "role") == QLatin1String("student") &&
                         tx::textOf(profile, "status") == QLatin1String("active");
    return Reply::json(200, Json(allowed));
  });
  backend.registerRpc(QStringLiteral("student_presence_heartbeat"),
                      [](const Json&, const Caller&) { return Reply::json(200, Json()); });
  // A withdrawal request is recorded as pending for the caller's own enrollment.
  backend.registerRpc(QStringLiteral("submit_course_withdrawal_request"), [&backend](const Json& params, const Caller& caller) {
    const QString enrollmentId = tx::textOf(params, "p_enrollment_id");
    Json enrollment;
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
      if (tx::textOf(row, "id") == enrollmentId) enrollment = row;
    if (enrollment.is_null() || tx::textOf(enrollment, "student_id") != caller.userId)
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("enrollment not found"));
    backend.db().insert(QStringLiteral("course_withdrawal_requests"),
                        Json{{"enrollment_id", tx::toStd(enrollmentId)},
                             {"student_id", tx::toStd(caller.userId)},
                             {"course_id", tx::field(enrollment, "course_id")},
                             {"reason", tx::field(params, "p_student_note")},
                             {"status", "pending"}});
    return Reply::json(200, Json());
  });
  // Members of a course with an active enrollment see its chat.
  backend.registerRpc(QStringLiteral("talvorix_student_can_see_course_chat"), [&backend](const Json& params, const Caller& caller) {
    const QString courseId = tx::textOf(params, "p_course_id");
    bool member = false;
    for (const Json& row : backend.db().rows(QStringLiteral("enrollments")))
      member = member || (tx::textOf(row, "course_id") == courseId && tx::textOf(row, "student_id") == caller.userId &&
                          tx::textOf(row, "status") == QLatin1String("active"));
    return Reply::json(200, Json(member));
  });
  // A student confirms a request that was sent to her; a second confirmation says it was recorded.
  auto confirmed = std::make_shared<QSet<QString>>();
  backend.registerRpc(QStringLiteral("student_confirm_attendance_request"),
                      [&backend, confirmed](const Json& params, const Caller& caller) {
    const QString requestId = tx::textOf(params, "p_request_id");
    bool sentToCaller = false;
    if (backend.db().hasTable(QStringLiteral("notifications")))
      for (const Json& row : backend.db().rows(QStringLiteral("notifications")))
        sentToCaller = sentToCaller || (tx::textOf(row, "user_id") == caller.userId &&
                                        tx::textOf(row, "type") == QLatin1String("attendance_confirmation") &&
                                        row.contains("data") && tx::textOf(row["data"], "request_id") == requestId);
    if (requestId.isEmpty() || !sentToCaller)
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("attendance request not found"));
    const bool already = confirmed->contains(requestId);
    confirmed->insert(requestId);
    return Reply::json(200, Json{{"already_registered", already}});
  });
  backend.registerRpc(QStringLiteral("admin_assistant_my_permissions"), [&backend](const Json&, const Caller& caller) {
    if (backend.db().hasTable(QStringLiteral("admin_assistants")))
      for (const Json& row : backend.db().rows(QStringLiteral("admin_assistants")))
        if (tx::textOf(row, "user_id") == caller.userId) return Reply::json(200, tx::field(row, "permissions"));
    return Reply::json(200, Json::array());
  });
  // Approving an exam result marks the attempt published and tells whether it had been before.
  backend.registerRpc(QStringLiteral("publish_exam_result"), [&backend](const Json& params, const Caller&) {
    const Json id = tx::field(params, "p_attempt_id");
    const JsonList rows = backend.db().rowsWhere(QStringLiteral("exam_attempts"), QStringLiteral("id"), id);
    if (rows.isEmpty()) return Reply::json(400, Json{{"code", "P0001"}, {"message", "attempt not found"}});
    const bool already = tx::field(rows[0], "result_published") == Json(true);
    backend.db().update(QStringLiteral("exam_attempts"), [&](const Json& r) { return r["id"] == id; },
                        Json{{"result_published", true}});
    return Reply::json(200, Json{{"success", true}, {"already_published", already}});
  });
}

}  // namespace lb
