#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/teacher/data/roster_rows.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// The teacher's students: the enrollments of her courses, join requests and their decision, and
// a student's password. An accepted enrollment starts its first monthly fee, which the fees
// repository writes. Writes on requests first check in the client that the request belongs to a
// course of the signed-in teacher; the backend's row rules stay the final judge.
class EnrollmentRepository {
 public:
  explicit EnrollmentRepository(tx::BackendClient& client) : client(client), fees(client) {}

  // Non-cancelled enrollments of the teacher's courses, newest first. A blank courseId, and a blank
  // status or "all", apply no filter.
  QCoro::Task<tx::JsonList> getMyStudents(std::optional<QString> courseId = std::nullopt,
                                          std::optional<QString> status = std::nullopt);
  // The same rows kept as their text (a teacher may hold a hundred thousand), each kept row read
  // once by `reading` as it is decoded; rows of other teachers' courses are left out unread.
  QCoro::Task<ReadHeldRowTexts<RosterRow>> getMyStudentTexts(QString courseId, tx::RowReading reading,
                                                          std::optional<QString> status = std::nullopt);
  // Pending requests of the teacher's courses, newest first.
  QCoro::Task<HeldRows<EnrollmentRow>> getPendingEnrollmentRequests();
  // None when the enrollment is missing or belongs to another teacher's course.
  QCoro::Task<std::optional<Held<RosterRow>>> getEnrollmentById(QString enrollmentId);
  // Rows of the teacher_search_students procedure as they come; a reply that is not a list of
  // objects is a failure.
  QCoro::Task<HeldRows<StudentSearchRow>> searchStudentsForCourse(QString courseId, QString search);
  QCoro::Task<> addStudentToCourse(QString courseId, QString studentId, double fee, QString notes);

  QCoro::Task<> approveEnrollment(QString enrollmentId);
  QCoro::Task<> rejectEnrollment(QString enrollmentId);
  // Decides a pending request ("active" or "cancelled") only while it is still pending; activation
  // then creates the enrollment's first monthly fee.
  QCoro::Task<> updateEnrollmentStatus(QString enrollmentId, QString status);
  // Edits from the students pages; no ownership check in the client (the backend's rules decide).
  QCoro::Task<> updateStudentEnrollment(QString enrollmentId, QString status, std::optional<double> fee = std::nullopt,
                                        std::optional<QString> notes = std::nullopt);
  QCoro::Task<> removeStudentFromCourse(QString enrollmentId);
  // Sets a student's password through the server function admin-change-teacher-password with
  // {userId, password}; the function decides whether the teacher may. A reply outside 2xx is the
  // function's failure; a 2xx reply whose body says `success` is anything but true is refused too,
  // as an operation failure carrying the reply's message, error or details.
  QCoro::Task<> changeStudentPassword(QString userId, QString password);

  // Accepting a join request is two writes: the decision, then the enrollment's first monthly
  // fee. This accepts as approveEnrollment does, but once the decision is stored a failure of the
  // fee no longer throws: it is given back (null when the fee step went through), because the
  // request is accepted by then and must not be reported as refused.
  struct Acceptance {
    std::exception_ptr feeFailure{};  // null when the fee step went through
  };
  QCoro::Task<Acceptance> approveEnrollmentReportingFee(QString enrollmentId);

 private:
  // The decision on a request that is still pending, without the fee step.
  QCoro::Task<> decidePendingEnrollment(QString enrollmentId, QString status);

  tx::BackendClient& client;
  FeesRepository fees;
};
