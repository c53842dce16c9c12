#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/features/students/data/student_rows.h"
#include "app/core/data/held_rows.h"
#include "platform/ui/file_picker.h"

#include <QWidget>
#include <memory>
#include <optional>

class AssignmentRepository;

// "/student/assignment/:assignmentId": one assignment with the student's own submission. The
// student writes a text answer, attaches one file and hands it in, and may change it until the
// teacher has graded it; then the page shows the score and the teacher's notes, read only.
class StudentAssignmentPage : public QWidget {
  Q_OBJECT
 public:
  // The largest file a student may hand in.
  static constexpr qint64 maxFileBytes = 10485760;

  StudentAssignmentPage(AppServices& services, QString assignmentId, QWidget* parent = nullptr);

  const QString& assignmentId() const { return assignmentId_; }

  // "dd/MM/yyyy - HH:mm" in local time, or "غير محدد" without a time.
  static QString formatDate(const std::optional<QDateTime>& at);
  // "1.50 MB" from 1,048,576 bytes up, else "12.5 KB".
  static QString formatFileSize(qint64 bytes);

 private:
  struct Loaded {
    Held<StudentAssignmentRow> assignment;
    std::optional<Held<StudentSubmissionRow>> submission;
  };

  void loadAssignment();
  static QCoro::Task<Loaded> readAssignment(std::shared_ptr<AssignmentRepository> repository, QString assignmentId);
  void applyLoaded(Loaded loaded);
  QCoro::Task<> pickFile();
  void removeSelectedFile();
  QCoro::Task<> submitAnswer();
  QCoro::Task<> openSubmittedFile();
  void showMessage(const QString& text);
  // Graded as the student sees it: the submission has graded_at or a score.
  bool isGraded() const;
  bool isEditable() const { return !submitting && !isGraded(); }
  bool submissionHasFile() const;

  void buildContent(QWidget* content);
  void render();
  void renderControls();

  AppServices& services_;
  QString assignmentId_;
  std::shared_ptr<AssignmentRepository> repository;
  bool submitting = false;
  bool picking = false;
  bool openingFile = false;
  std::optional<QString> errorText;
  std::optional<tx::PickedFile> pickedFile;
  std::optional<Held<StudentAssignmentRow>> assignment;
  std::optional<Held<StudentSubmissionRow>> submission;

  PageLoad* load_ = nullptr;
  QLabel* appBarTitle = nullptr;
  PageBody* body = nullptr;
  QLabel* titleLabel = nullptr;
  QLabel* maxScoreLabel = nullptr;
  QLabel* dueLabel = nullptr;
  QLabel* instructionsLabel = nullptr;
  QFrame* statusCard = nullptr;
  QLabel* statusIcon = nullptr;
  QLabel* statusTitle = nullptr;
  QLabel* submittedAtLabel = nullptr;
  QWidget* attachedRow = nullptr;
  QPushButton* openFileButton = nullptr;
  QLabel* statusScore = nullptr;
  QPlainTextEdit* answerEditor = nullptr;
  IconButton* pickButton = nullptr;
  QFrame* fileTile = nullptr;
  QLabel* fileName = nullptr;
  QLabel* fileSize = nullptr;
  QToolButton* removeFileButton = nullptr;
  QLabel* keepFileNote = nullptr;
  IconButton* submitButton = nullptr;
  QFrame* gradeCard = nullptr;
  QLabel* gradeScore = nullptr;
  QLabel* feedbackLabel = nullptr;
  tx::AliveToken alive;
};
