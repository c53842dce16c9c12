/*
 * Builds yes-or-no questions from a ConfirmSpec and awaits their answers. makeConfirmDialog lays
 * out the parts and ties the two buttons to reject and accept. askConfirm opens that dialog and
 * turns its result code into a bool, and askDiscardDraft passes a fixed spec through askConfirm.
 */
#include "app/core/widgets/confirm_dialog.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QDialog* makeConfirmDialog(QWidget* parent, const ConfirmSpec& spec) {
  using P = PageKit;
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(spec.name);
  dialog->setModal(true);
  dialog->setMinimumWidth(420);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  if (spec.roomy) column->setContentsMargins(24, 24, 24, 16);
  // With `partNames` "leave" the title is named "leaveTitle"; with it empty, "dialogTitle".
  const auto partName = [&spec](const char* own, const QString& shared) {
    return spec.partNames.isEmpty() ? shared : spec.partNames + QLatin1String(own);
  };
  QLabel* title =
      P::label(dialog, spec.title, partName("Title", QStringLiteral("dialogTitle")), spec.roomy ? 20 : 18, true);
  if (spec.icon) {
    auto* head = new QHBoxLayout;
    // The icon has no shared name to fall back on, so it gets an empty one unless `partNames` is
    // set.
    head->addWidget(P::icon(dialog, {}, *spec.icon, spec.iconColor, 28, partName("Icon", {})));
    head->addWidget(title);
    head->addStretch();
    column->addLayout(head);
  } else {
    column->addWidget(title);
  }
  if (!spec.subject.isEmpty()) {
    QLabel* subject = P::label(dialog, spec.subject, partName("Subject", QStringLiteral("dialogSubject")), 0, true);
    subject->setWordWrap(true);
    column->addWidget(subject);
  }
  QLabel* text = P::label(dialog, spec.text, partName("Text", QStringLiteral("dialogText")));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // An explicit `cancelName` wins over the name made from `partNames`.
  const QString cancelName =
      spec.cancelName.isEmpty() ? partName("Cancel", QStringLiteral("cancelButton")) : spec.cancelName;
  QPushButton* no = P::button(dialog, spec.cancelText, cancelName, false);
  if (spec.roomy) no->setProperty("variant", "text");
  QPushButton* yes = spec.confirmIcon ? P::iconButton(dialog, spec.confirmText, *spec.confirmIcon, spec.confirmName)
                                      : P::button(dialog, spec.confirmText, spec.confirmName);
  // The theme's destructive look, so every red answer reads alike.
  if (spec.destructive) yes->setProperty("destructive", true);
  if (spec.confirmColor.isValid()) P::fillButton(yes, spec.confirmColor);
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  // Reads as (destructive || safeDefault) ? no : yes, so either flag alone moves the default to
  // the cancel button.
  QPushButton* safe = spec.destructive || spec.safeDefault ? no : yes;
  safe->setDefault(true);
  // Focus goes with the default mark, because in a dialog Enter presses the auto-default button
  // that has the focus.
  safe->setFocus(Qt::OtherFocusReason);
  return dialog;
}

// The spec is taken by value so that the coroutine's frame owns it, even when the caller passes a
// temporary.
QCoro::Task<bool> askConfirm(QWidget* parent, ConfirmSpec spec) {
  const int answer = co_await tx::openDialog(QPointer<QDialog>(makeConfirmDialog(parent, spec)));
  co_return answer == QDialog::Accepted;
}

const QString discardDraftName = QStringLiteral("discardDraftDialog");

QCoro::Task<bool> askDiscardDraft(QWidget* page) {
  ConfirmSpec spec;
  spec.name = discardDraftName;
  spec.title = QStringLiteral("تجاهل التعديلات؟");
  spec.text = QStringLiteral("لم تُحفظ التعديلات التي أدخلتها، وستفقدها إذا خرجت الآن.\n\nهل تريد الخروج دون حفظ؟");
  spec.confirmText = QStringLiteral("خروج دون حفظ");
  // Besides the red look, this makes cancel the default, so Enter keeps the user in the editor.
  spec.destructive = true;
  spec.cancelText = QStringLiteral("متابعة التعديل");
  co_return co_await askConfirm(page, std::move(spec));
}
