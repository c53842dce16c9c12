#pragma once

#include <memory>

#include "app/features/students/data/course_repository.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <optional>

class AppServices;
class QScrollArea;
class QVBoxLayout;
class QLabel;

// "/student/course/:courseId": one course as a student sees it. With an active enrollment the
// modules with their published lessons and the progress through them; otherwise a preview with
// the state of the enrollment and, where allowed, a join request.
class StudentCoursePage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentCoursePage(QString courseId, QWidget* parent = nullptr);
  StudentCoursePage(AppServices&, QString courseId, QWidget* parent = nullptr) : StudentCoursePage(std::move(courseId), parent) {}
  ~StudentCoursePage() override;

  const QString& courseId() const { return courseId_; }

 private:
  QCoro::Task<> loadCourse();
  QCoro::Task<> loadAllCourseProgress();
  QCoro::Task<> loadModuleProgress(QString moduleId, bool forceReload = false);
  QCoro::Task<> fetchModuleProgress(QString moduleId);
  QCoro::Task<> loadModuleSettled(QString moduleId);
  QCoro::Task<std::optional<tx::Json>> progressOrNone(QString lessonId);
  QCoro::Task<tx::JsonList> getModuleLessons(QString moduleId);
  QCoro::Task<> refreshCourseProgress();
  QCoro::Task<> requestCourseEnrollment();
  // Runs the lesson list of an opened module card and rebuilds when it arrives.
  QCoro::Task<> showModuleLessons(QString moduleId);
  QCoro::Task<> openLesson(QString lessonId);
  void openJoinPage();
  void openCoursePage(int which);

  void render();
  QWidget* buildBody();
  QWidget* buildJoinCourseCard(QWidget* parent);
  QWidget* buildCourseHeader(QWidget* parent);
  QWidget* buildCourseProgressCard(QWidget* parent);
  QWidget* buildLinkCard(QWidget* parent, const QString& name, const QString& title, const QStringList& lines,
                         int which);
  QWidget* buildEmptyModules(QWidget* parent);
  QWidget* buildModule(QWidget* parent, const tx::Json& module, int index);
  QLabel* buildModuleProgressText(QWidget* parent, const QString& moduleId);
  QWidget* buildLesson(QWidget* parent, const tx::Json& lesson);
  QWidget* buildPublicCoursePreview(QWidget* parent);
  QString courseTitle() const;

  struct Figures {
    int done = 0;
    int total = 0;
    double percent = 0;
  };
  Figures figuresOf(const tx::JsonList& lessons) const;

  QString courseId_;
  // Shared with the loads in flight, which may outlive the page.
  std::shared_ptr<CourseRepository> repository;
  bool loading = true;
  std::optional<QString> errorText;
  std::optional<tx::Json> course;
  tx::JsonList modules;
  std::optional<QString> enrollmentStatus;
  bool requesting = false;
  bool chatVisible = false;
  QHash<QString, tx::JsonList> moduleLessons;
  QSet<QString> completedLessons;
  struct ModuleLoad {
    tx::Completer<void> done;
    quint64 serial = 0;
  };
  QHash<QString, ModuleLoad> moduleLoads;
  quint64 moduleLoadSerial = 0;
  // Course loads overlap when the student refreshes: only the newest one stores its rows. The
  // epoch changes whenever the progress maps are emptied, so module reads of before are dropped.
  tx::Generation loads;
  quint64 progressEpoch = 0;

  // View state: which module cards are open, the lesson lists being asked for and the failures
  // they ended with (kept until the next full load or return from a lesson).
  QSet<QString> openModules;
  QSet<QString> lessonRequests;
  QHash<QString, QString> lessonFailures;
  QStringList pendingLessonRequests;

  QLabel* titleLabel = nullptr;
  QVBoxLayout* bodyLayout = nullptr;
  tx::AliveToken alive;
};
