#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/teacher_reports/data/report_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

// Everything the teacher's reports page turns into report sections and exports, read for one
// course and completed with the students' names and numbers. It only reads; the page filters,
// groups and formats. Backend failures reach the caller unchanged, and any failed read fails the
// whole report.
class TeacherReportsRepository {
 public:
  // Lists by key: enrollments, attendance, exams, attempts, assignments, submissions,
  // monthly_fees, payments (always all eight).
  using CourseReport = QMap<QString, tx::JsonList>;

  explicit TeacherReportsRepository(tx::BackendClient& client) : client(client) {}

  // The signed-in teacher's courses (id, title, created_at), newest first.
  QCoro::Task<HeldRows<reportrows::ChoiceRow>> getCourses();
  // Refused with notOwnerText for a course that does not exist or is another teacher's.
  QCoro::Task<CourseReport> loadCourseReport(QString courseId);

  static const QString notOwnerText;
  static const QString missingNameText;

 private:
  // A copy of each row with student_name, student_number and student_grade looked up by its
  // student_id (two reads, none for an empty list).
  QCoro::Task<tx::JsonList> withLookedUpStudents(tx::JsonList rows);

  tx::BackendClient& client;
};
