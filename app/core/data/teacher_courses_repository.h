#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>

// The signed-in teacher's own courses: what the teacher's home and pages, the attendance screen
// and the announcement form all list, whichever feature they belong to.
class TeacherCoursesRepository {
 public:
  explicit TeacherCoursesRepository(tx::BackendClient& client) : client_(client) {}

  // Newest first; signed out: the empty list without a request.
  QCoro::Task<tx::JsonList> getMyCourses();
  // The same rows, held for a page that reads them through CourseRow.
  QCoro::Task<HeldRows<CourseRow>> getMyCourseRows();

 private:
  tx::BackendClient& client_;
};
