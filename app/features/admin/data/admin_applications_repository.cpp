/*
 * Lists teacher applications, narrowed by status and a search text, and approves one through a
 * backend procedure. The search text is cleaned of filter characters, then quoted, before it
 * enters the combined condition. Failures of either call pass to the caller without an added lead.
 */
#include "app/features/admin/data/admin_applications_repository.h"

#include "app/core/data/backend_access.h"
#include "app/features/admin/data/admin_procedures.h"

using tx::Json;
using tx::JsonList;

namespace {

// One condition value of an `or=(...)` text, double-quoted with `\` and `"` escaped, so that
// whatever the user typed stays inside the one condition it belongs to.
QString quotedConditionValue(const QString& value) {
  QString escaped = value;
  // Backslashes must be doubled before quotes are escaped: a"b becomes a\"b, and in the reverse
  // order the backslash just added would itself be doubled and the quote would end the value
  // early.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QCoro::Task<HeldRows<TeacherApplicationRow>> AdminApplicationsRepository::getTeacherApplications(QString search, QString statusFilter) {
  auto query = client_->from(QStringLiteral("teacher_applications"))
                   .select(QStringLiteral("id,user_id,full_name,email,phone,city,specialization,stage,experience,"
                                          "notes,status,admin_notes,reviewed_at,created_at"));
  // Only the exact text "all" lifts the status condition; any other value, even an empty one, is
  // compared as given.
  if (statusFilter != QLatin1String("all")) query.eq(QStringLiteral("status"), statusFilter);
  QString term = search.trimmed();
  if (!term.isEmpty()) {
    // `*` is the filter's other spelling of `%`: left in, it would widen the pattern the same way.
    for (QChar special : {QLatin1Char(','), QLatin1Char('('), QLatin1Char(')'), QLatin1Char('%'), QLatin1Char('*')})
      term.replace(special, QLatin1Char(' '));
    // Replaced characters leave spaces, so a search of "(%)" is empty after this second trim and
    // adds no condition, instead of a pattern made of blanks.
    term = term.trimmed();
    if (!term.isEmpty()) {
      const QString pattern = quotedConditionValue(QLatin1Char('%') + term + QLatin1Char('%'));
      QStringList conditions;
      for (const char* column : {"full_name", "email", "phone", "city", "specialization"})
        conditions << QString::fromLatin1(column) + QStringLiteral(".ilike.") + pattern;
      query.orFilter(conditions.join(QLatin1Char(',')));
    }
  }
  // Sorting newest first makes the limit keep the 200 latest matches; older ones are left out.
  query.order(QStringLiteral("created_at"), tx::Order::Descending).limit(200);
  co_return HeldRows<TeacherApplicationRow>(co_await query.list());
}

QCoro::Task<> AdminApplicationsRepository::approveTeacherApplication(QString adminNotes, QString applicationId) {
  const QString notes = adminNotes.trimmed();
  Json params = Json::object();
  params["p_application_id"] = tx::toJson(applicationId);
  // Blank notes go as JSON null, not as an empty text.
  params["p_admin_notes"] = notes.isEmpty() ? Json() : tx::toJson(notes);
  co_await AdminProcedures(*client_).call(QStringLiteral("approve_teacher_application"), std::move(params),
                                          AdminProcedures::RoleUnknown::Fail);
}
