#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>

// Which students of the signed-in teacher's courses are online now, as the backend decides it
// from the heartbeats the student home sends.
class StudentPresenceRepository {
 public:
  explicit StudentPresenceRepository(tx::BackendClient& client);

  // The rows of teacher_get_student_presence (at least full_name and is_online), copied. An answer
  // that is not a list of rows is a failure.
  QCoro::Task<tx::JsonList> getStudentPresence();

 private:
  tx::BackendClient& client;
};
