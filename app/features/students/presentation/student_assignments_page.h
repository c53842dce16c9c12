#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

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
  const tx::JsonList& rows() const { return assignments->rows(); }

  // The status text of a listed row at the given time.
  static QString submissionStatus(const tx::Json& row, const QDateTime& now);
  static QColor statusColor(const QString& status);
  // "yyyy-MM-dd" of a readable due time in local time, else "غير محدد".
  static QString formatDate(const tx::Json& value);
  // Due work first (earlier due time first), undated rows after it, the most recently created first.
  static void sortRows(tx::JsonList& rows);

  // The whole listing: the reads one after the other, the merge by id, the student's submissions
  // and the sort. A failed submissions read marks every row instead of failing the list.
  static QCoro::Task<tx::JsonList> readAssignments(std::shared_ptr<CourseRepository> courses,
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
  RowsLoad* assignments = new RowsLoad(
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
