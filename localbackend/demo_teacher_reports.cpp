/*
 * Registers the procedure that settles a withdrawal request. It checks the caller, the decision,
 * the request's existence and its pending status in that order, and writes only after all four
 * pass. The request row is updated first, then the enrollment it names.
 */
#include "localbackend/demo_teacher_reports.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

namespace lb {

namespace {

const QString kWithdrawals = QStringLiteral("course_withdrawal_requests");

}  // namespace

// The handler keeps a reference to the database, which belongs to the backend and so outlasts this
// function.
void registerDemoTeacherReports(LocalBackend& backend) {
  Database& db = backend.db();
  backend.registerRpc(QStringLiteral("review_course_withdrawal_request"), [&db](const Json& params,
                                                                                const Caller& caller) {
    if (!caller.signedIn()) return postgrestError(401, QStringLiteral("42501"), QStringLiteral("not signed in"));
    const QString id = tx::textOf(params, "p_request_id");
    const QString decision = tx::textOf(params, "p_decision");
    if (decision != QLatin1String("approved") && decision != QLatin1String("rejected"))
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("invalid decision"));
    // An empty id or an absent table ends in the same "not found" answer as an unknown id.
    const JsonList found = id.isEmpty() || !db.hasTable(kWithdrawals)
                               ? JsonList{}
                               : db.rowsWhere(kWithdrawals, QStringLiteral("id"), tx::toStd(id));
    if (found.isEmpty())
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("withdrawal request not found"));
    const Json request = found.first();
    // Only the course's teacher reaches here (access_rules.cpp).
    if (tx::textOf(request, "status") != QLatin1String("pending"))
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("withdrawal request already reviewed"));
    const Json& note = tx::field(params, "p_teacher_note");
    // The lb:: prefix is needed, since the local variable hides the function of the same name in
    // its own initializer.
    const QString now = lb::now().toString(Qt::ISODateWithMs);
    // A note that is missing or not a string is stored as null. The new status is what makes a
    // second decision fail the pending check above.
    db.update(
        kWithdrawals, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
        Json{{"status", tx::toStd(decision)},
             {"teacher_note", note.is_string() ? note : Json()},
             {"reviewed_at", tx::toStd(now)}});
    const QString enrollmentId = tx::textOf(request, "enrollment_id");
    // A rejection, or a request without an enrollment id, leaves the enrollments untouched.
    if (decision == QLatin1String("approved") && !enrollmentId.isEmpty() && db.hasTable(QStringLiteral("enrollments")))
      db.update(
          QStringLiteral("enrollments"),
          [&enrollmentId](const Json& row) { return tx::textOf(row, "id") == enrollmentId; },
          Json{{"status", "cancelled"}});
    return Reply::json(200, Json());
  });
}

}  // namespace lb
