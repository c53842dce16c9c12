#pragma once

#include <memory>

#include "app/core/widgets/keyed_load.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/data/course_repository.h"
#include "platform/async/async.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <optional>

// "/student/course/:courseId": one course as a student sees it. With an active enrollment the
// modules with their published lessons and the progress through them; otherwise a preview with
// the state of the enrollment and, where allowed, a join request.
//
// The view is built once and brought in line with the state by render(): a load or a fold
// changes only the widgets it concerns, so the scroll position and the open module cards survive
// reloads and the return from a lesson.
class StudentCoursePage : public QWidget {
  Q_OBJECT
 public:
  StudentCoursePage(AppServices& services, QString courseId, QWidget* parent = nullptr);
  ~StudentCoursePage() override;

  const QString& courseId() const { return courseId_; }

 private:
  struct CourseData {
    Held<CourseRow> course;
    std::optional<QString> status;
    HeldRows<ModuleRow> modules;
    bool chat = false;
  };
  class ModuleCard;
  class LessonLine;

  // The whole course load; the progress of every module follows once the course is stored.
  void loadCourse();
  QCoro::Task<CourseData> readCourse();
  void applyCourse(CourseData data);
  QCoro::Task<> loadAllCourseProgress();
  QCoro::Task<> loadModuleProgress(QString moduleId, bool forceReload = false);
  QCoro::Task<> fetchModuleProgress(QString moduleId, KeyedLoad::Ticket ticket);
  QCoro::Task<> loadModuleSettled(QString moduleId);
  QCoro::Task<std::optional<Held<LessonProgressRow>>> progressOrNone(QString lessonId);
  QCoro::Task<HeldRows<LessonRow>> getModuleLessons(QString moduleId);
  QCoro::Task<> refreshCourseProgress();
  QCoro::Task<> requestCourseEnrollment();
  // Runs the lesson list of an opened module card and brings the page in line when it arrives.
  QCoro::Task<> showModuleLessons(QString moduleId);
  QCoro::Task<> openLesson(QString lessonId);
  void openJoinPage();
  void openCoursePage(int which);

  // Brings every widget in line with the state; builds a view only the first time it is needed.
  void render();
  void startLessonRequests();
  void buildEnrolledView();
  void buildPreview();
  TapCard* buildLinkCard(QWidget* parent, const QString& name, const QString& title, const QStringList& lines,
                         int which);
  void renderEnrolled();
  void renderProgressCard();
  void renderModules();
  void renderModule(ModuleCard* card, const ModuleRow& module, int index);
  void renderModuleLessons(ModuleCard* card);
  void renderLesson(LessonLine* row, const LessonRow& lesson);
  void renderPreview();
  void renderPreviewAction();
  QString courseTitle() const;

  struct Figures {
    int done = 0;
    int total = 0;
    double percent = 0;
  };
  // Over the lessons of every list given.
  Figures figuresOf(const QList<HeldRows<LessonRow>>& lists) const;

  AppServices& services_;
  QString courseId_;
  // Shared with the loads in flight, which may outlive the page.
  std::shared_ptr<CourseRepository> repository;
  std::optional<QString> errorText;
  std::optional<Held<CourseRow>> course;
  HeldRows<ModuleRow> modules;
  std::optional<QString> enrollmentStatus;
  bool chatVisible = false;
  QHash<QString, HeldRows<LessonRow>> moduleLessons;
  QSet<QString> completedLessons;
  // Each module's lessons and progress, read once and shared by whoever asks meanwhile; emptied
  // with the maps above, so that reads of before are dropped.
  KeyedLoad moduleLoads;

  // View state: which module cards are open, the lesson lists being asked for and the failures
  // they ended with (kept until the next full load or return from a lesson).
  QSet<QString> openModules;
  QSet<QString> lessonRequests;
  QHash<QString, QString> lessonFailures;
  QStringList pendingLessonRequests;

  PageLoad* load_ = nullptr;
  // The join request being sent.
  BusyKeys* joinRequest_ = nullptr;
  QLabel* titleLabel = nullptr;
  QToolButton* refreshAction = nullptr;
  PageBody* body = nullptr;
  QScrollArea* list = nullptr;
  QVBoxLayout* column = nullptr;

  // The enrolled view and the preview, each made on the first load that shows it.
  struct Enrolled;
  struct Preview;
  std::unique_ptr<Enrolled> enrolled;
  std::unique_ptr<Preview> preview;

  tx::AliveToken alive;
};
