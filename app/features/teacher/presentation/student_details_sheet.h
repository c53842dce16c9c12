#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDialog>

// A student's enrollment in one course, shown as a sheet over the course's students: who the
// student is, the course and the money of the enrollment, with a button that leads to its edit.
// The page hands the amounts it reads the row's fee and paid as.
class StudentDetailsSheet : public QDialog {
  Q_OBJECT
 public:
  StudentDetailsSheet(QWidget* page, const tx::Json& row, double fee, double paid);

  // Opens one over the page; true when the user asked to edit the enrollment.
  static QCoro::Task<bool> askEdit(QWidget* page, tx::Json row, double fee, double paid);

 signals:
  void editRequested();
};
