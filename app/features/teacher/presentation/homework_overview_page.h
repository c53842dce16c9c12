#pragma once

#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/data/homework_groups.h"
#include "platform/async/async.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class GradingRepository;
class TeacherRepository;

// What the homework overview shows inside its subscription gate: the teacher's assignments grouped
// per course in the order of the courses, each group soonest due first, and their total. The
// groups are kept and filled again in place, open or folded as they were; a group's assignments
// are painted cards, so that a course with thousands of them opens at once.
class TeacherHomeworkOverviewPageState : public QWidget {
  Q_OBJECT
 public:
  TeacherHomeworkOverviewPageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                   QWidget* parent = nullptr);
  int loadsFinished() const;

  // "غير محدد" for an empty value, the text unchanged when it does not read as a time, else the
  // local date as dd/MM/yyyy.
  static QString formatDate(const QString& value);

 private:
  void startLoad();
  void render();
  QWidget* makeGroup(const QString& courseId, QWidget* parent);
  void fillGroup(QWidget* card, const HomeworkGroup& group);
  InfoCardLook entryLook(const TeacherAssignmentRow& assignment) const;
  // The title the overview gives the assignment's lesson.
  QString lessonTitleOf(const TeacherAssignmentRow& assignment) const;
  QCoro::Task<> openLesson(QString lessonId, QString lessonTitle);

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  std::shared_ptr<GradingRepository> grading;
  KeptLoad<HomeworkOverview>* load = nullptr;
  PageBody* body = nullptr;
  QLabel* totalLabel = nullptr;
  QWidget* emptyCard = nullptr;
  // The groups on show: a course is known by its id.
  KeyedItemColumn<HomeworkGroup>* groupCards = nullptr;
  QSet<QString> openGroups;
};
