#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "app/core/format/value_text.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QDateTime>
#include <optional>

// A withdrawal request as loadRequests gives it, read by name.
// The student's full name and the course's title as looked up for a request, trimmed ("" when
// unknown).
struct WithdrawalJoined {
  QString studentName{};
  QString courseTitle{};
  bool operator==(const WithdrawalJoined&) const = default;
};

class TeacherWithdrawalRow : public ComputedBeside<RowView, WithdrawalJoined> {
 public:
  using ComputedBeside::ComputedBeside;
  QString id() const { return text("id"); }
  QString status() const { return text("status"); }
  QString studentName() const { return computed().studentName; }
  QString courseTitle() const { return computed().courseTitle; }
  // The notes trimmed.
  QString studentNote() const { return text("student_note").trimmed(); }
  QString teacherNote() const { return text("teacher_note").trimmed(); }
  // When the request was made; none when the value cannot be read.
  std::optional<QDateTime> createdAt() const { return ValueText::instantOf(value("created_at")); }
};

// Students' requests to leave a course, as the teacher reviews them. The rows are made and
// changed only by the backend's procedures; the backend decides which requests the teacher sees
// and may decide.
class WithdrawalRequestsRepository {
 public:
  explicit WithdrawalRequestsRepository(tx::BackendClient& client) : client_(client) {}

  // Every request the backend shows, newest first, each with its course's title and its student's
  // name as looked up (empty when the id is missing or has no row). Two look-ups for the whole
  // list, none for an empty one.
  QCoro::Task<HeldRows<TeacherWithdrawalRow>> loadRequests();
  // Sends the teacher's decision ("approved" or "rejected"); a note of only blanks goes as null.
  QCoro::Task<> review(QString requestId, QString decision, QString note);

 private:
  tx::BackendClient& client_;
};
