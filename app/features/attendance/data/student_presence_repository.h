#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>

// Which students of the signed-in teacher's courses are online now, as the backend decides it
// from the heartbeats the student home sends.
class StudentPresenceRepository {
 public:
  explicit StudentPresenceRepository(tx::BackendClient& client);

  // The rows of teacher_get_student_presence (at least full_name and is_online), online first, then
  // by full_name in plain character-code order. An answer that is not a list of rows is a failure.
  QCoro::Task<HeldRows<StudentPresenceRow>> getStudentPresence();

 private:
  tx::BackendClient& client;
};
