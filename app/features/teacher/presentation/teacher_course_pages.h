#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "app/features/teacher/presentation/teacher_gated_page.h"

#include <QString>
#include <memory>

class AppServices;
class GradingRepository;
class TeacherRepository;

// The teacher's course content pages. The teacher home opens them with its own TeacherRepository
// and they hand that same instance on to the pages they open; the homework lives in the
// GradingRepository the services hand out. None of them makes or releases one.
// Each page stands inside the subscription gate and loads its data whether or not the gate shows it.

// The modules and lessons of one course: create modules, create, edit, publish and delete lessons,
// open a lesson's materials, the course's exams and its question bank.
class TeacherCoursePage : public TeacherRowPage {
  Q_OBJECT
 public:
  TeacherCoursePage(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString courseId,
                    QString courseTitle, QWidget* parent = nullptr);
  const QString& courseId() const { return id_; }
  const QString& courseTitle() const { return title_; }
};

// One lesson: its materials (add, delete, preview a protected video) and its assignments (create,
// edit, delete, open the submissions).
class TeacherLessonPage : public TeacherRowPage {
  Q_OBJECT
 public:
  TeacherLessonPage(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString lessonId,
                    QString lessonTitle, QWidget* parent = nullptr);
  const QString& lessonId() const { return id_; }
  const QString& lessonTitle() const { return title_; }
};

// Every assignment of every course of the teacher, grouped by course, soonest due first.
class TeacherHomeworkOverviewPage : public TeacherGatedPage {
  Q_OBJECT
 public:
  TeacherHomeworkOverviewPage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                              QWidget* parent = nullptr);
};

// The submissions of one assignment (the row as the lesson page lists it) and their grading.
class TeacherAssignmentSubmissionsPage : public TeacherGatedPage {
  Q_OBJECT
 public:
  TeacherAssignmentSubmissionsPage(AppServices& services, std::shared_ptr<GradingRepository> repository,
                                   Held<TeacherAssignmentRow> assignment, QWidget* parent = nullptr);
  const Held<TeacherAssignmentRow>& assignment() const { return assignment_; }

 private:
  Held<TeacherAssignmentRow> assignment_;
};
