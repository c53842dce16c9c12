#pragma once

#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/async/async.h"

#include <QString>
#include <memory>
#include <optional>

class AdminAccountsRepository;
class AdminTeachersRepository;
class QWidget;

// The account dialogs opened over the teachers page: adding a teacher, editing the profile and
// setting the password. Each checks its fields, saves within itself and tells the page only
// whether it saved; failures show inside the dialog, which stays open to be corrected.
class TeacherAccountDialogs {
 public:
  TeacherAccountDialogs() = delete;

  // The name of the teacher made; none when the dialog was closed without one.
  static QCoro::Task<std::optional<QString>> addTeacher(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository);
  static QCoro::Task<bool> editTeacher(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository,
                                       Held<AdminProfileRow> row);
  static QCoro::Task<bool> changePassword(QWidget* over, std::shared_ptr<AdminAccountsRepository> accounts,
                                          Held<AdminProfileRow> row);
};
