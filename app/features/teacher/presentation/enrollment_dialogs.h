#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/roster_rows.h"
#include "platform/async/async.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class FormDialog;
class EnrollmentRepository;

// The dialogs the teacher students page opens over itself: enrolling a student found by search,
// an enrollment's details (read afresh), its edit and the student's password. Each saves within
// itself and answers whether it did; what the teacher must be told comes out as `message`, and
// the details' read as `busyChanged`, so the page decides where both show.
class EnrollmentDialogs : public QObject {
  Q_OBJECT
 public:
  EnrollmentDialogs(QWidget* page, std::shared_ptr<EnrollmentRepository> repository);
  ~EnrollmentDialogs() override;

  // True once the student was enrolled; the course chosen first is the filter's, else the first.
  QCoro::Task<bool> addStudent(HeldRows<CourseRow> courses, std::optional<QString> courseFilter);
  // The enrollment as read for the dialog when its edit was asked for; none otherwise.
  QCoro::Task<std::optional<Held<RosterRow>>> showDetails(Held<RosterRow> row);
  QCoro::Task<bool> editEnrollment(Held<RosterRow> row);
  QCoro::Task<> changePassword(Held<RosterRow> row);

 signals:
  void message(const QString& text);
  void busyChanged(bool busy);

 private:
  struct AddState;
  struct EditFields;
  struct PasswordFields;

  void showMessage(const QString& text);
  void searchStudents(std::shared_ptr<AddState> state);
  QCoro::Task<> runSearch(std::shared_ptr<AddState> state, QString courseId, QString text);
  void refreshAddDialog(std::shared_ptr<AddState> state);
  void submitAdd(std::shared_ptr<AddState> state);
  void submitEdit(QPointer<FormDialog> dialog, std::shared_ptr<EditFields> fields, QString enrollmentId);
  QCoro::Task<> submitPassword(QPointer<FormDialog> dialog, std::shared_ptr<PasswordFields> fields, QString userId);

  QWidget* page;
  std::shared_ptr<EnrollmentRepository> repository;
};
