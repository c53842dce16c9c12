#pragma once

#include "app/core/widgets/form_dialog.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/async/async.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

class AdminTeachersRepository;
class QCheckBox;

// What one teacher may do, as switches in groups, saved from the dialog (the flags first, the
// private messaging after them). Failures of its load and of its save show in the teachers
// page's error dialog; a failed save leaves the switches as they were set.
class TeacherPermissionsDialog : public FormDialog {
  Q_OBJECT
 public:
  // Loads the teacher's permissions while a busy dialog shows (making the row with the defaults
  // when there is none), then opens the switches over the page; true once they were saved.
  static QCoro::Task<bool> edit(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository,
                                Held<AdminProfileRow> teacher);

 private:
  TeacherPermissionsDialog(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository, QString teacherId,
                           const QString& teacherName, const TeacherPermissionsRow& permissions);
  // The permissions as the backend keeps them; none (the failure told) when they could not be read.
  static QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> load(QWidget* over,
                                                                       std::shared_ptr<AdminTeachersRepository> repository,
                                                                       QString teacherId);
  QMap<QString, bool> values() const;
  void save();

  std::shared_ptr<AdminTeachersRepository> repository_;
  QString teacherId_;
  QList<QCheckBox*> switches_;
};
