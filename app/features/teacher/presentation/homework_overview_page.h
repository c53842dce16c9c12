#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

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
  // Groups the assignments under the courses (the four reads in their order) as the page lists
  // them: a group for every course with an id, entries sorted by due time, undated ones last.
  static tx::JsonList groupAssignments(const tx::JsonList& courses, const tx::JsonList& modules,
                                       const tx::JsonList& lessons, const tx::JsonList& assignments);

 private:
  void startLoad();
  void render();
  QWidget* makeGroup(const tx::Json& group, QWidget* parent);
  void fillGroup(QWidget* card, const tx::Json& group);
  static InfoCardLook entryLook(const tx::Json& row);
  QCoro::Task<> openLesson(QString lessonId, QString lessonTitle);

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  std::shared_ptr<GradingRepository> grading;
  RowsLoad* load = nullptr;
  PageBody* body = nullptr;
  QLabel* totalLabel = nullptr;
  QWidget* emptyCard = nullptr;
  KeyedColumn* groupCards = nullptr;
  QSet<QString> openGroups;
};
