#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AssignmentRepository;
class CourseRepository;

// An assignment of the student's list, with what the listing found for it beside the row.
struct ListedAssignment {
  Held<StudentAssignmentRow> assignment;
  // The course it belongs to: its own, or its lesson's module's when it names none.
  QString courseId;
  // The title of that course ("مقرر بدون اسم" for a course without one).
  QString courseTitle;
  // The title of its lesson; none when it belongs to no listed lesson or the lesson has none.
  std::optional<QString> lessonTitle;
  // The student's newest submission; none when there is none, or when they could not be read.
  std::optional<Held<StudentSubmissionRow>> submission;
  // The student's submissions could not be read: whether this one was handed in is unknown.
  bool submissionLoadFailed = false;
};

// Every assignment of the student's active courses, read one after the other: the courses (from
// the enrollments), their modules and published lessons, the assignments of the courses and of the
// lessons merged by id in the order first met, and the student's submissions. An assignment whose
// course is not one of the student's is left out. A failed submissions read marks every
// assignment instead of failing the list.
QCoro::Task<QList<ListedAssignment>> readStudentAssignments(std::shared_ptr<CourseRepository> courses,
                                                            std::shared_ptr<AssignmentRepository> assignments);
