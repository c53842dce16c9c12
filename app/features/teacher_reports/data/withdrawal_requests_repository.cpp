#include "app/features/teacher_reports/data/withdrawal_requests_repository.h"

#include <QHash>
#include <QSet>

using tx::Json;
using tx::JsonList;

namespace {

// The distinct non-empty texts of one column, in the order met.
QStringList withdrawalIdsOf(const JsonList& rows, std::string_view key) {
  QStringList out;
  QSet<QString> seen;
  for (const Json& row : rows) {
    const QString id = tx::textOf(row, key);
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out << id;
  }
  return out;
}

QHash<QString, Json> withdrawalIndexById(const JsonList& rows) {
  QHash<QString, Json> out;
  for (const Json& row : rows) out.insert(tx::textOf(row, "id"), row);
  return out;
}

}  // namespace

QCoro::Task<JsonList> WithdrawalRequestsRepository::loadRequests() {
  JsonList requests = co_await client_.from(QStringLiteral("course_withdrawal_requests"))
                          .select(QStringLiteral("*"))
                          .order(QStringLiteral("created_at"), tx::Order::Descending)
                          .list();
  const QStringList courseIds = withdrawalIdsOf(requests, "course_id");
  const QStringList studentIds = withdrawalIdsOf(requests, "student_id");
  QHash<QString, Json> courses, students;
  if (!courseIds.isEmpty())
    courses = withdrawalIndexById(co_await client_.from(QStringLiteral("courses"))
                                      .select(QStringLiteral("id,title,grade,teacher_id"))
                                      .in(QStringLiteral("id"), courseIds)
                                      .list());
  if (!studentIds.isEmpty())
    students = withdrawalIndexById(co_await client_.from(QStringLiteral("profiles"))
                                       .select(QStringLiteral("id,full_name"))
                                       .in(QStringLiteral("id"), studentIds)
                                       .list());
  for (Json& request : requests) {
    const QString courseId = tx::textOf(request, "course_id");
    const QString studentId = tx::textOf(request, "student_id");
    request["course_info"] = courses.value(courseId, Json::object());
    request["student_info"] = students.value(studentId, Json::object());
  }
  co_return requests;
}

QCoro::Task<> WithdrawalRequestsRepository::review(QString requestId, QString decision, QString note) {
  Json params = Json::object();
  params["p_request_id"] = tx::toStd(requestId);
  params["p_decision"] = tx::toStd(decision);
  const QString trimmed = note.trimmed();
  params["p_teacher_note"] = trimmed.isEmpty() ? Json() : Json(tx::toStd(trimmed));
  co_await client_.rpc(QStringLiteral("review_course_withdrawal_request"), params);
}
