#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Students' requests to leave a course, as the teacher reviews them. The rows are made and
// changed only by the backend's procedures; the backend decides which requests the teacher sees
// and may decide.
class WithdrawalRequestsRepository {
 public:
  explicit WithdrawalRequestsRepository(tx::BackendClient& client) : client_(client) {}

  // Every request the backend shows, newest first, each with "course_info" (id, title, grade,
  // teacher_id) and "student_info" (id, full_name): the looked-up rows, or empty objects when the
  // id is missing or has no row. Two look-ups for the whole list, none for an empty one.
  QCoro::Task<tx::JsonList> loadRequests();
  // Sends the teacher's decision ("approved" or "rejected"); a note of only blanks goes as null.
  QCoro::Task<> review(QString requestId, QString decision, QString note);

 private:
  tx::BackendClient& client_;
};
