#pragma once

#include "app/core/widgets/form_dialog.h"
#include "platform/async/async.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QComboBox;

// The storage quota of one teacher, chosen among fixed sizes (label, bytes) with the current one
// selected. It only chooses: the page saves the choice once the dialog has closed, so the dialog
// may be dismissed at any time.
class TeacherQuotaDialog : public FormDialog {
  Q_OBJECT
 public:
  TeacherQuotaDialog(QWidget* over, const QList<QPair<QString, qint64>>& choices, qint64 currentBytes);
  // The bytes chosen (the current ones when nothing else was picked).
  qint64 chosenBytes() const { return chosen_; }

  // Opens one over the page; the bytes chosen, none when it was closed otherwise. The current
  // quota is answered too when it was left as it was, so that it is sent again.
  static QCoro::Task<std::optional<qint64>> choose(QWidget* over, QList<QPair<QString, qint64>> choices,
                                                   qint64 currentBytes);

 private:
  QComboBox* choice_;
  qint64 chosen_;
};
