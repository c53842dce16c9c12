#pragma once

#include <memory>

#include "app/features/students/data/assignment_repository.h"
#include "app/features/students/data/course_repository.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

// "/student/lesson/:lessonId": one lesson with the student's progress, its materials (each opened
// by its kind), its assignments and the button that marks the lesson completed.
class StudentLessonPage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentLessonPage(QString lessonId, QWidget* parent = nullptr);

  const QString& lessonId() const { return lessonId_; }

  // The Arabic name of a material kind, compared exactly.
  static QString materialTypeName(const QString& type);
  // "dd/MM/yyyy - HH:mm" in local time, or "غير محدد" when the value does not parse.
  static QString formatAssignmentDate(const tx::Json& value);

 private:
  QCoro::Task<> loadLesson();
  QCoro::Task<> markCompleted();
  QCoro::Task<> openAssignment(QString assignmentId);
  QCoro::Task<> openMaterial(tx::Json material);
  QCoro::Task<> openUrl(QString link);
  // The video gate: true when the opening is to go on with the stored file.
  QCoro::Task<bool> videoGate(QString materialId, QString title);
  QCoro::Task<QString> watermarkedCopy(QString materialId);
  QCoro::Task<> showTextDialog(QString title, QString text);

  void render();
  QWidget* buildBody();
  QWidget* buildProgressCard(QWidget* parent);
  QWidget* buildEmptyMaterials(QWidget* parent);
  QWidget* buildMaterial(QWidget* parent, const tx::Json& material);
  QWidget* buildAssignmentsSection(QWidget* parent);
  QWidget* buildAssignmentCard(QWidget* parent, const tx::Json& assignment);
  QWidget* buildCompletionButton(QWidget* parent);

  QString lessonId_;
  std::shared_ptr<CourseRepository> courseRepository;
  std::shared_ptr<AssignmentRepository> assignmentRepository;
  bool loading = true;
  std::optional<QString> errorText;
  std::optional<tx::Json> lesson;
  tx::JsonList materials;
  tx::JsonList assignments;
  double progress = 0;
  bool completed = false;

  tx::Generation loads;
  QLabel* titleLabel = nullptr;
  QVBoxLayout* bodyLayout = nullptr;
  tx::AliveToken alive;
};
