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
  // monthly_fees, payments (always all eight), each row with what was joined beside it.
  using CourseReport = reportrows::Report;

  explicit TeacherReportsRepository(tx::BackendClient& client) : client(client) {}

  // The signed-in teacher's courses (id, title, created_at), newest first.
  QCoro::Task<HeldRows<reportrows::ChoiceRow>> getCourses();
  // Refused with notOwnerText for a course that does not exist or is another teacher's.
  QCoro::Task<CourseReport> loadCourseReport(QString courseId);

  static const QString notOwnerText;
  static const QString missingNameText;

 private:
  // For each row's student_id, the student's name, number and grade (two reads, none when no id
  // is given).
  QCoro::Task<QList<reportrows::Joined>> lookedUpStudents(QStringList studentIds);

  tx::BackendClient& client;
};
