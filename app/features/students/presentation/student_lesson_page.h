#pragma once

#include <memory>

#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/data/assignment_repository.h"
#include "app/features/students/data/course_repository.h"
#include "platform/async/async.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QList>
#include <QWidget>
#include <optional>

// "/student/lesson/:lessonId": one lesson with the student's progress, its materials (each opened
// by its kind), its assignments and the button that marks the lesson completed.
//
// The view is built once and brought in line with the state by render(), so the scroll position
// survives reloads and the return from an assignment.
class StudentLessonPage : public QWidget {
  Q_OBJECT
 public:
  StudentLessonPage(AppServices& services, QString lessonId, QWidget* parent = nullptr);

  const QString& lessonId() const { return lessonId_; }

  // The Arabic name of a material kind, compared exactly.
  static QString materialTypeName(const QString& type);
  // "dd/MM/yyyy - HH:mm" in local time, or "غير محدد" without a time.
  static QString formatAssignmentDate(const std::optional<QDateTime>& at);

 private:
  struct LessonData {
    std::optional<Held<LessonRow>> lesson;
    HeldRows<MaterialRow> materials;
    HeldRows<StudentAssignmentRow> assignments;
    std::optional<Held<LessonProgressRow>> progress;
  };

  void loadLesson();
  static QCoro::Task<LessonData> readLesson(std::shared_ptr<CourseRepository> courses,
                                            std::shared_ptr<AssignmentRepository> assignmentReads, QString lessonId);
  void applyLesson(LessonData data);
  QCoro::Task<> markCompleted();
  QCoro::Task<> openAssignment(QString assignmentId);
  QCoro::Task<> openMaterial(Held<MaterialRow> material);
  QCoro::Task<> openUrl(QString link);
  // The video gate: true when the opening is to go on with the stored file.
  QCoro::Task<bool> videoGate(QString materialId, QString title);
  QCoro::Task<> showTextDialog(QString title, QString text);

  void render();
  void buildContent(QWidget* parent);
  void renderLesson();
  void renderProgress();
  void renderMaterials();
  void renderAssignments();

  AppServices& services_;
  QString lessonId_;
  std::shared_ptr<CourseRepository> courseRepository;
  std::shared_ptr<AssignmentRepository> assignmentRepository;
  std::optional<QString> errorText;
  bool loaded = false;
  std::optional<Held<LessonRow>> lesson;
  HeldRows<MaterialRow> materials;
  HeldRows<StudentAssignmentRow> assignments;
  double progress = 0;
  bool completed = false;

  PageLoad* load_ = nullptr;
  QLabel* titleLabel = nullptr;
  PageBody* body = nullptr;
  QWidget* notFound = nullptr;
  QScrollArea* list = nullptr;
  QLabel* lessonTitle = nullptr;
  QLabel* lessonDescription = nullptr;
  QLabel* lessonDuration = nullptr;
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
  QWidget* completedMark = nullptr;
  QFrame* emptyMaterials = nullptr;
  QVBoxLayout* materialColumn = nullptr;
  QList<TapCard*> materialCards;
  QFrame* emptyAssignments = nullptr;
  QVBoxLayout* assignmentColumn = nullptr;
  QList<TapCard*> assignmentCards;
  QFrame* doneBox = nullptr;
  QPushButton* markButton = nullptr;
  tx::AliveToken alive;
};
