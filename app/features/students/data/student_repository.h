#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The signed-in student's own record and money: profile and student record joined into one map,
// the monthly fees of every enrollment with their totals, and the payments of one fee. The
// student side only reads fees and payments.
class StudentRepository {
 public:
  explicit StudentRepository(tx::BackendClient& client) : client(client) {}

  // Keys in order: id, email, full_name, phone, role, status, student_number, grade, school_name
  // (the last three null without a students row). None when signed out (without a request) or
  // when the user has no profiles row.
  QCoro::Task<std::optional<Held<CurrentStudentRow>>> getCurrentStudent();
  // Fee rows of every enrollment of the student, fee_month descending, each with its course's
  // title and what remains of it (amount minus paid, a real number) beside it.
  QCoro::Task<HeldRows<StudentFeeRow>> getMyMonthlyFees();
  // The totals of those fees (what remains: a fee's remaining, else its amount minus paid), their
  // number and the fees themselves.
  QCoro::Task<FinancialSummary> getMyFinancialSummary();
  // Payments of one of the student's own fees, newest payment_date first, then newest created_at.
  QCoro::Task<HeldRows<StudentPaymentRow>> getPaymentsForMonthlyFee(QString monthlyFeeId);

 private:
  static QString extractCourseTitle(const tx::Json& enrollment);

  tx::BackendClient& client;

 public:
  // What the weekly schedule shows: the courses of the student's active enrollments, the active
  // sections of those courses that the student is assigned to now, and their active appointment
  // rows (weekday then start time, both descending). Signed out, it fails before any request.
  struct WeeklySchedule {
    HeldRows<CourseRow> courses{};
    HeldRows<ScheduleSectionRow> sections{};
    HeldRows<ScheduleAppointmentRow> appointments{};
  };
  QCoro::Task<WeeklySchedule> getMyWeeklySchedule();
  // Tells the backend that the signed-in student is online (the teachers' monitor reads it); the
  // answer is not read. Signed out: nothing is sent.
  QCoro::Task<> sendPresenceHeartbeat();
};
