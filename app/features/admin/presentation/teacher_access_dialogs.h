#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

class AdminRepository;
class QWidget;

// The dialogs of what a teacher may use, opened over the teachers page: the storage quota and the
// permissions. Each holds what it needs itself; the page only learns the outcome.
class TeacherAccessDialogs {
 public:
  TeacherAccessDialogs() = delete;

  // The quota the administrator chose among the choices (label, bytes), the current one selected;
  // none when the dialog was closed otherwise.
  static QCoro::Task<std::optional<qint64>> chooseQuota(QWidget* over, QList<QPair<QString, qint64>> choices,
                                                         qint64 currentBytes);
  // Reads the teacher's permissions (making the row with the defaults when there is none), shows
  // them as switches and saves them; true once they were saved. Failures show in the page's error
  // dialog.
  static QCoro::Task<bool> editPermissions(QWidget* over, std::shared_ptr<AdminRepository> repository, tx::Json teacher);
};
