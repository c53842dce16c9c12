/*
 * Extends the standard confirm dialog with a labelled note field and a counter, then waits for the
 * answer. The widgets are inserted into the finished dialog's own layout before it opens.
 */
#include "app/core/widgets/note_confirm.h"

#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> askConfirmWithNote(QWidget* parent, ConfirmSpec spec, NoteSpec note) {
  using P = PageKit;
  QDialog* dialog = makeConfirmDialog(parent, spec);
  // The last item is taken to be the row of buttons. With three items `at` is 2: label, field and
  // counter land at 2, 3 and 4, and the buttons move to 5.
  auto* column = qobject_cast<QVBoxLayout*>(dialog->layout());
  // Between the question (title, text) and the row of buttons.
  const int at = column ? column->count() - 1 : 0;
  auto* label = P::label(dialog, note.label, note.name + QStringLiteral("Label"));
  label->setProperty("role", QStringLiteral("fieldLabel"));
  auto* area = new QPlainTextEdit(dialog);
  area->setObjectName(note.name);
  area->setPlaceholderText(note.hint);
  area->setTabChangesFocus(true);
  // Three lines of 20 pixels give 3 * 20 + 16 = 76; a count below 1 is treated as 1.
  area->setFixedHeight(area->fontMetrics().lineSpacing() * qMax(1, note.lines) + 16);
  QLabel* counter = limitLength(area, note.maxLength, dialog, note.name + QStringLiteral("Counter"));
  counter->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  if (column) {
    column->insertWidget(at, label);
    column->insertWidget(at + 1, area);
    column->insertWidget(at + 2, counter);
  }
  if (note.confirmFill.isValid() && !spec.destructive)
    if (auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")))
      PageKit::fillButton(yes, note.confirmFill);
  dialog->setMinimumWidth(460);
  area->setFocus();
  // The field may be destroyed during the wait, so it is watched, not held bare.
  QPointer<QPlainTextEdit> input(area);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // The dialog (and its input) goes once control is back in the event loop; the text is read now.
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return input ? input->toPlainText() : QString();
}
