#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/features/students/data/assignment_listing.h"

#include "app/core/widgets/rows_load.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class AssignmentRepository;
class CourseRepository;

// Every assignment of the student's active courses with the state of the student's own
// submission, due work first; a card opens the assignment by its path and the list reads again
// when the student comes back, so that a new submission or grade shows.
//
// The list costs six requests whatever the number of courses: enrollments (with the teacher
// profiles the course repository adds), modules, published lessons, the assignments of the
// courses, those of the lessons, and the student's submissions.
class StudentAssignmentsPage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentAssignmentsPage(AppServices& services, QWidget* parent = nullptr);

  // The listed rows, in the order shown.
  const QList<ListedAssignment>& rows() const { return assignments->value(); }

  // The status text of a listed row at the given time.
  static QString submissionStatus(const ListedAssignment& row, const QDateTime& now);
  static QColor statusColor(const QString& status);
  // "yyyy-MM-dd" of a due time in local time; "غير محدد" without one.
  static QString formatDate(const std::optional<QDateTime>& due);
  // Due work first (earlier due time first), undated rows after it, the most recently created first.
  static void sortRows(QList<ListedAssignment>& rows);

  // The whole listing (readStudentAssignments) in the order shown.
  static QCoro::Task<QList<ListedAssignment>> readAssignments(std::shared_ptr<CourseRepository> courses,
                                                              std::shared_ptr<AssignmentRepository> assignments);

 private:
  class AssignmentCard;

  void loadAssignments();
  QCoro::Task<> openAssignment(QString assignmentId);
  void render();
  void renderRows();

  AppServices& services_;
  std::shared_ptr<CourseRepository> courseRepository;
  std::shared_ptr<AssignmentRepository> assignmentRepository;
  KeptLoad<QList<ListedAssignment>>* assignments = new KeptLoad<QList<ListedAssignment>>(
      this, [this] { render(); },
      [](const std::exception& e) { return QStringLiteral("تعذر تحميل الواجبات: ") + loadFailureText(e); });

  PageBody* body = nullptr;
  QWidget* emptyBox = nullptr;
  QWidget* summary = nullptr;
  QLabel* countLabel = nullptr;
  QVBoxLayout* cardColumn = nullptr;
  QList<AssignmentCard*> cards;
  tx::AliveToken alive;
};
