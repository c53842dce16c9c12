#pragma once

#include "app/features/teacher/data/roster_rows.h"
#include "platform/async/async.h"

#include <QDialog>

// A student's enrollment in one course, shown as a sheet over the course's students: who the
// student is, the course and the money of the enrollment, with a button that leads to its edit.
class StudentDetailsSheet : public QDialog {
  Q_OBJECT
 public:
  StudentDetailsSheet(QWidget* page, const RosterRow& enrollment);

  // Opens one over the page; true when the user asked to edit the enrollment.
  static QCoro::Task<bool> askEdit(QWidget* page, Held<RosterRow> enrollment);

 signals:
  void editRequested();
};
