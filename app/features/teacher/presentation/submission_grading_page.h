#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class PageBody;
class QLabel;
class QVBoxLayout;
class TeacherRepository;

// What the submissions page shows inside its subscription gate: every submission of one
// assignment with the student's name and text answer, and the grade dialog.
class TeacherAssignmentSubmissionsPageState : public QWidget {
  Q_OBJECT
 public:
  TeacherAssignmentSubmissionsPageState(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                        tx::Json assignment, QWidget* parent = nullptr);
  int loadsFinished() const { return loadsFinished_; }

 private:
  struct Loaded {
    tx::JsonList submissions;
    QHash<QString, tx::Json> names;
  };
  QCoro::Task<> loadSubmissions();
  static QCoro::Task<Loaded> readSubmissions(std::shared_ptr<TeacherRepository> repository, QString assignmentId);
  void startLoad();
  void render();
  QWidget* buildSubmissionCard(QWidget* parent, const tx::Json& submission);
  QCoro::Task<> showGradeDialog(tx::Json submission);

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  tx::Json assignment;
  bool isLoading = true;
  std::optional<QString> error;
  tx::JsonList submissions;
  QHash<QString, tx::Json> names;

  tx::Generation generation;
  PageBody* body = nullptr;
  QLabel* countLabel = nullptr;
  QVBoxLayout* cardColumn = nullptr;
  QWidget* emptyView = nullptr;
  int loadsFinished_ = 0;
  tx::AliveToken alive;
};
