/*
 * Asks an administrator how a support ticket ends and returns the answer to the awaiting
 * coroutine. The outcome codes fill a combo box under Arabic labels, with the code itself kept as
 * item data. The save handler writes the code and the trimmed summary into shared storage and
 * accepts the dialog; the coroutine reads that storage after the dialog has closed.
 */
#include "app/features/support/presentation/support_finish_dialog.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace supportfinish {

// Each code needs its own branch in outcomeLabel(), or the box shows the bare code.
const QStringList outcomes = {QStringLiteral("resolved"), QStringLiteral("partially_resolved"),
                              QStringLiteral("unresolved"), QStringLiteral("waiting_teacher")};

// An unknown code comes back unchanged, so it stays visible instead of turning into an empty
// label.
QString outcomeLabel(const QString& outcome) {
  if (outcome == QLatin1String("resolved")) return QStringLiteral("تمت المعالجة");
  if (outcome == QLatin1String("partially_resolved")) return QStringLiteral("تمت المعالجة جزئيًا");
  if (outcome == QLatin1String("unresolved")) return QStringLiteral("لم تتم المعالجة");
  if (outcome == QLatin1String("waiting_teacher")) return QStringLiteral("بانتظار معلومات من المعلم");
  return outcome;
}

QCoro::Task<std::optional<FinishChoice>> askFinishChoice(QWidget* parent) {
  auto* dialog =
      new FormDialog(parent, QStringLiteral("finishDialog"), QStringLiteral("إنهاء طلب الدعم وإعداد التقرير"),
                     QStringLiteral("إنشاء التقرير"), AppIcon::Document, true, 460);
  dialog->column()->addWidget(PageKit::label(dialog, QStringLiteral("نتيجة المعالجة"), {}, 0, false, PageKit::grey));
  auto* outcome = new QComboBox(dialog);
  outcome->setObjectName(QStringLiteral("outcomeBox"));
  for (const QString& value : outcomes) outcome->addItem(outcomeLabel(value), value);
  outcome->setCurrentIndex(0);
  dialog->column()->addWidget(outcome);
  dialog->addInput(outcome);
  QPlainTextEdit* summary =
      dialog->addArea(QStringLiteral("ملخص الحل أو سبب عدم المعالجة"), QStringLiteral("summaryInput"), 3);
  summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 6 + 16);
  // Shared between the handler and the coroutine, so the value stays readable after the dialog and
  // its connections are gone.
  auto choice = std::make_shared<std::optional<FinishChoice>>();
  QPointer<FormDialog> guard(dialog);
  QObject::connect(dialog, &FormDialog::saveRequested, dialog, [guard, outcome, summary, choice] {
    const QString notes = summary->toPlainText().trimmed();
    // A summary of only spaces or line breaks trims to empty, and the dialog stays open with
    // nothing stored.
    if (!guard || notes.isEmpty()) return;
    // A choice without a value counts as the first outcome.
    QString value = outcome->currentData().toString();
    if (value.isEmpty()) value = outcomes.first();
    *choice = FinishChoice{value, notes};
    guard->accept();
  });
  summary->setFocus();
  const int result = co_await tx::openDialog(QPointer<QDialog>(dialog));
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *choice;
}

}  // namespace supportfinish
