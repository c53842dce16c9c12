#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class TeacherRepository;

// What the course page shows inside its subscription gate: the modules of the course, each with
// a folding panel of its lessons. The module list is read on entry, by refresh and after a module
// is created; every lesson list is read again after a lesson action or the return from a lesson
// page, and a panel shows only what its latest query answered. Cards are kept and filled again in
// place, so open panels and the scroll position survive every load.
class TeacherCoursePageState : public QWidget {
  Q_OBJECT
 public:
  TeacherCoursePageState(AppServices& services, std::shared_ptr<TeacherRepository> repository, QString courseId,
                         QString courseTitle, QWidget* parent = nullptr);
  ~TeacherCoursePageState() override;

  // Module loads finished so far and lesson queries answered so far (tests wait on them).
  int moduleLoads() const;
  int lessonAnswers() const { return lessonAnswers_; }

 private:
  class ModulePanel;

  void loadModules();
  void render();
  QWidget* makeModule(const ModuleRow& module, QWidget* parent);
  void fillModule(QWidget* card, const ModuleRow& module);
  // Starts a new lesson query for every module with an id.
  void reloadLessons();
  QWidget* makeLesson(QWidget* parent);
  void fillLesson(QWidget* entry, const LessonRow& lesson);
  // The lesson an entry of a module's panel shows now; none once the entry is gone.
  std::optional<Held<LessonRow>> lessonOf(QWidget* entry) const;

  QCoro::Task<> showCreateModuleDialog();
  QCoro::Task<> showCreateLessonDialog(QString moduleId);
  QCoro::Task<> showEditLessonDialog(Held<LessonRow> lesson);
  // A lesson typed in its dialog: saved from there, then the lessons are read again.
  WriteSpec lessonSaved(FormDialog* dialog, QString successText, QString failureLead);
  QCoro::Task<> toggleLessonPublished(QString lessonId, bool published);
  QCoro::Task<> confirmDeleteLesson(QString lessonId, QString title);
  QCoro::Task<> openLesson(QString lessonId, QString title);
  // The menu button of the lesson's entry, busy while a change of the lesson runs.
  QWidget* lessonMenuButton(const QString& lessonId) const;
  void openExams();
  void openQuestionBank();

  AppServices& services_;
  std::shared_ptr<TeacherRepository> repository;
  QString courseId;
  QString courseTitle;

  std::optional<QString> error;
  HeldRows<ModuleRow> modules;

  PageLoad* moduleLoad = nullptr;
  PageBody* body = nullptr;
  QWidget* emptyModules = nullptr;
  KeyedColumn* moduleCards = nullptr;
  QSet<QString> openModules;
  int lessonAnswers_ = 0;
};
