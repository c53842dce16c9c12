#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "platform/async/async.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class GradingRepository;

// What the submissions page shows inside its subscription gate: every submission of one
// assignment with the student's name and text answer, and the grade dialog. The cards are painted
// rows of one list; a reload keeps the reader's place.
class TeacherAssignmentSubmissionsPageState : public QWidget {
  Q_OBJECT
 public:
  TeacherAssignmentSubmissionsPageState(AppServices& services, std::shared_ptr<GradingRepository> repository,
                                        Held<TeacherAssignmentRow> assignment, QWidget* parent = nullptr);
  int loadsFinished() const;

 private:
  struct Loaded {
    HeldRows<TeacherSubmissionRow> submissions;
    // The students' full names as stored, by student id.
    QHash<QString, QString> names;
  };
  static QCoro::Task<Loaded> readSubmissions(std::shared_ptr<GradingRepository> repository, QString assignmentId);
  void startLoad();
  void render();
  InfoCardLook submissionLook(const TeacherSubmissionRow& submission) const;
  QCoro::Task<> showGradeDialog(Held<TeacherSubmissionRow> submission);

  AppServices& services_;
  std::shared_ptr<GradingRepository> repository;
  Held<TeacherAssignmentRow> assignment;
  std::optional<QString> error;
  HeldRows<TeacherSubmissionRow> submissions;
  QHash<QString, QString> names;

  PageLoad* load = nullptr;
  PageBody* body = nullptr;
  QLabel* countLabel = nullptr;
  InfoCardList* cards = nullptr;
  QWidget* emptyView = nullptr;
};
