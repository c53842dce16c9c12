/*
 * Offers a list of storage sizes in a combo box and hands the picked number of bytes back to the
 * awaiting caller, without saving anything. The choice moves from the combo box to the dialog's
 * member when save is requested, and from there to a shared value that outlives the dialog.
 */
#include "app/features/admin/presentation/teacher_quota_dialog.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <memory>

TeacherQuotaDialog::TeacherQuotaDialog(QWidget* over, const QList<QPair<QString, qint64>>& choices, qint64 currentBytes)
    : FormDialog(over, QStringLiteral("storageQuotaDialog"), QStringLiteral("تعديل السعة التخزينية"),
                 QStringLiteral("حفظ"), AppIcon::Save, true, 420),
      chosen_(currentBytes) {
  column()->addWidget(PageKit::label(this, QStringLiteral("السعة الجديدة"), QStringLiteral("quotaLabel"), 13, true));
  choice_ = new QComboBox(this);
  choice_->setObjectName(QStringLiteral("quotaField"));
  for (const auto& [label, bytes] : choices) choice_->addItem(label, bytes);
  // findData gives -1 when the current quota is not among the choices, which leaves the box with
  // nothing selected.
  choice_->setCurrentIndex(choice_->findData(currentBytes));
  column()->addWidget(choice_);
  addInput(choice_);
  connect(this, &FormDialog::saveRequested, this, [this] {
    // With nothing selected, chosen_ keeps the current quota instead of turning an empty value
    // into 0 bytes. It has to be set before accept(), because the accepted handler in choose()
    // reads it.
    if (choice_->currentIndex() >= 0) chosen_ = choice_->currentData().toLongLong();
    accept();
  });
}

QCoro::Task<std::optional<qint64>> TeacherQuotaDialog::choose(QWidget* over, QList<QPair<QString, qint64>> choices,
                                                              qint64 currentBytes) {
  auto* dialog = new TeacherQuotaDialog(over, choices, currentBytes);
  // Kept as it closes: the dialog itself is deleted once it has finished.
  auto chosen = std::make_shared<qint64>(currentBytes);
  connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosenBytes(); });
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Any other way of closing yields none, so the caller can tell a dismissal from a confirmed but
  // unchanged quota.
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return *chosen;
}
