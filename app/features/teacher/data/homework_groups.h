#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/teacher_rows.h"

#include <QHash>
#include <QList>
#include <QString>

// The teacher's homework as the overview lists it: one group a course, in the order the courses
// were read, each holding its assignments soonest due first.
struct HomeworkGroup {
  Held<CourseRow> course;
  // Dated assignments by due time first; undated ones after them, in the order read.
  HeldRows<TeacherAssignmentRow> assignments;
};

struct HomeworkOverview {
  // A group for every course with an id, those without assignments included.
  QList<HomeworkGroup> groups;
  // The lesson of each listed assignment, by the lesson's id.
  QHash<QString, Held<LessonRow>> lessons;

  // The total of assignments over every group.
  qsizetype assignmentCount() const;
};

// Files each assignment under its course (its own course id, else its lesson's module's), keeping
// only the assignments of a read lesson and a read course, each id once.
HomeworkOverview groupHomework(const HeldRows<CourseRow>& courses, const HeldRows<ModuleRow>& modules,
                               const HeldRows<LessonRow>& lessons, const HeldRows<TeacherAssignmentRow>& assignments);
