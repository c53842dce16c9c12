#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QWidget>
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
class TeacherCoursePage : public QWidget {
  Q_OBJECT
 public:
  TeacherCoursePage(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString courseId,
                    QString courseTitle, QWidget* parent = nullptr);
  const QString& courseId() const { return courseId_; }
  const QString& courseTitle() const { return courseTitle_; }

 private:
  QString courseId_;
  QString courseTitle_;
};

// One lesson: its materials (add, delete, preview a protected video) and its assignments (create,
// edit, delete, open the submissions).
class TeacherLessonPage : public QWidget {
  Q_OBJECT
 public:
  TeacherLessonPage(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString lessonId,
                    QString lessonTitle, QWidget* parent = nullptr);
  const QString& lessonId() const { return lessonId_; }
  const QString& lessonTitle() const { return lessonTitle_; }

 private:
  QString lessonId_;
  QString lessonTitle_;
};

// Every assignment of every course of the teacher, grouped by course, soonest due first.
class TeacherHomeworkOverviewPage : public QWidget {
  Q_OBJECT
 public:
  TeacherHomeworkOverviewPage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                              QWidget* parent = nullptr);
};

// The submissions of one assignment (the row as the lesson page lists it) and their grading.
class TeacherAssignmentSubmissionsPage : public QWidget {
  Q_OBJECT
 public:
  TeacherAssignmentSubmissionsPage(AppServices& services, std::shared_ptr<GradingRepository> repository,
                                   tx::Json assignment, QWidget* parent = nullptr);
  const tx::Json& assignment() const { return assignment_; }

 private:
  tx::Json assignment_;
};
