#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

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
                                        tx::Json assignment, QWidget* parent = nullptr);
  int loadsFinished() const;

 private:
  struct Loaded {
    tx::JsonList submissions;
    QHash<QString, tx::Json> names;
  };
  static QCoro::Task<Loaded> readSubmissions(std::shared_ptr<GradingRepository> repository, QString assignmentId);
  void startLoad();
  void render();
  InfoCardLook submissionLook(const tx::Json& submission) const;
  QCoro::Task<> showGradeDialog(tx::Json submission);

  AppServices& services_;
  std::shared_ptr<GradingRepository> repository;
  tx::Json assignment;
  std::optional<QString> error;
  tx::JsonList submissions;
  QHash<QString, tx::Json> names;

  PageLoad* load = nullptr;
  PageBody* body = nullptr;
  QLabel* countLabel = nullptr;
  InfoCardList* cards = nullptr;
  QWidget* emptyView = nullptr;
};
