#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class PageBody;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TeacherRepository;

// What the course page shows inside its subscription gate: the modules of the course, each with
// a folding panel of its lessons. The module list is read on entry, by refresh and after a module
// is created; every lesson list is read again on each rebuild (after a lesson action or the return
// from a lesson page), and a panel shows only what its latest query answered.
class TeacherCoursePageState : public QWidget {
  Q_OBJECT
 public:
  TeacherCoursePageState(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString courseId,
                         QString courseTitle, QWidget* parent = nullptr);
  ~TeacherCoursePageState() override;

  // Module loads finished so far and lesson queries answered so far (tests wait on them).
  int moduleLoads() const { return moduleLoads_; }
  int lessonAnswers() const { return lessonAnswers_; }

 private:
  struct ModulePanel;

  QCoro::Task<> loadModules();
  void startLoadModules();
  void renderBody();
  void buildModules();
  // Starts a new lesson query for every module with an id.
  void rebuild();
  QCoro::Task<> loadLessons(std::weak_ptr<ModulePanel> panel, quint64 generation, QString moduleId);
  void renderLessons(ModulePanel* panel);
  QWidget* buildLesson(QWidget* parent, const tx::Json& lesson);

  QCoro::Task<> showCreateModuleDialog();
  QCoro::Task<> showCreateLessonDialog(QString moduleId);
  QCoro::Task<> showEditLessonDialog(tx::Json lesson);
  QCoro::Task<> toggleLessonPublished(QString lessonId, bool published);
  QCoro::Task<> confirmDeleteLesson(QString lessonId, QString title);
  QCoro::Task<> openLesson(QString lessonId, QString title);
  void openExams();
  void openQuestionBank();

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  QString courseId;
  QString courseTitle;

  bool isLoading = true;
  std::optional<QString> error;
  tx::JsonList modules;

  tx::Generation moduleGeneration;
  PageBody* body = nullptr;
  QWidget* emptyModules = nullptr;
  QVBoxLayout* moduleColumn = nullptr;
  QList<std::shared_ptr<ModulePanel>> panels;
  QSet<QString> openModules;
  int moduleLoads_ = 0;
  int lessonAnswers_ = 0;
  tx::AliveToken alive;
};
