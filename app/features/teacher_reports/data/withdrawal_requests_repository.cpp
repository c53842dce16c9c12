/*
 * Reads the withdrawal requests first, then uses the ids found in them to read the matching
 * courses and student profiles. The three results are joined in memory into rows that carry a name
 * and a title beside the request. Sending a decision is a separate procedure call that returns
 * nothing, so a caller that wants the new status has to load again.
 */
#include "app/features/teacher_reports/data/withdrawal_requests_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QSet>

using tx::Json;
using tx::JsonList;

QCoro::Task<HeldRows<TeacherWithdrawalRow>> WithdrawalRequestsRepository::loadRequests() {
  const JsonList requests = co_await client_.from(QStringLiteral("course_withdrawal_requests"))
                          .select(QStringLiteral("*"))
                          .order(QStringLiteral("created_at"), tx::Order::Descending)
                          .list();
  const QHash<QString, Json> courses = BackendAccess::rowsById(
      co_await TableRows::among(client_, QStringLiteral("courses"), QStringLiteral("id,title,grade,teacher_id"),
                                QStringLiteral("id"), BackendAccess::distinctTexts(requests, "course_id")));
  const QHash<QString, Json> students = BackendAccess::rowsById(
      co_await TableRows::among(client_, QStringLiteral("profiles"), QStringLiteral("id,full_name"),
                                QStringLiteral("id"), BackendAccess::distinctTexts(requests, "student_id")));
  // One entry is appended per request in the same order, even when both look-ups miss, so entry i
  // belongs to request i. Skipping a request here would shift the names after it.
  QList<WithdrawalJoined> joined;
  joined.reserve(requests.size());
  for (const Json& request : requests) {
    const Json course = courses.value(tx::textOf(request, "course_id"), Json::object());
    const Json student = students.value(tx::textOf(request, "student_id"), Json::object());
    joined.append({.studentName = tx::textOf(student, "full_name").trimmed(),
                   .courseTitle = tx::textOf(course, "title").trimmed()});
  }
  co_return HeldRows<TeacherWithdrawalRow>(requests, std::move(joined));
}

QCoro::Task<> WithdrawalRequestsRepository::review(QString requestId, QString decision, QString note) {
  Json params = Json::object();
  params["p_request_id"] = tx::toStd(requestId);
  params["p_decision"] = tx::toStd(decision);
  const QString trimmed = note.trimmed();
  // The key is sent even without a note, with a null value. "  ok " goes as "ok".
  params["p_teacher_note"] = trimmed.isEmpty() ? Json() : Json(tx::toStd(trimmed));
  co_await client_.rpc(QStringLiteral("review_course_withdrawal_request"), params);
}
