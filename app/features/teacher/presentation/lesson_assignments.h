#pragma once

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher/data/grading_repository.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>


// Asks for a due day (between firstDay and lastDay), then for its hour and minute; none when
// either picker is cancelled. The pickers start at the current due time, else at now.
QCoro::Task<std::optional<QDateTime>> pickDueTime(QWidget* parent, QDate firstDay, QDate lastDay,
                                                  std::optional<QDateTime> current, QDateTime now);

// The new-assignment dialog and the assignment editor of the teacher lesson page.
class AssignmentDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString savingText = QStringLiteral("جارٍ الحفظ...");

  AssignmentDialog(QWidget* parent, bool editing);
  // The due time the date button shows: "التسليم: yyyy/MM/dd HH:mm".
  static QString dueButtonText(const QDateTime& due);
  // The checked assignment; none (after telling why) when the title or the maximum score is refused.
  std::optional<AssignmentFields> values();
  void showDue();
  // Asks for the due time, starting no earlier than firstDay (at `now` while none is chosen), and
  // shows it once chosen.
  QCoro::Task<> chooseDue(QDate firstDay, QDateTime now);

  QLineEdit* title;
  QPlainTextEdit* instructions;
  QLineEdit* maxScore;
  IconButton* dueButton;
  QPushButton* clearDue;
  std::optional<QDateTime> due;

 private:
  bool editing_;
};
