#include "app/features/teacher/presentation/enrollment_page_parts.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/placeholders/placeholder_pages.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace enrollmentparts {

QDialog* makeConfirmDialog(QWidget* parent, const QString& name, const QString& title, const QString& text,
                           const QString& noText, const QString& yesText) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setMinimumWidth(380);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  column->addWidget(PageKit::label(dialog, title, QStringLiteral("dialogTitle"), 18, true));
  column->addWidget(PageKit::label(dialog, text, QStringLiteral("dialogText")));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* no = PageKit::button(dialog, noText, QStringLiteral("cancelButton"), false);
  auto* yes = PageKit::button(dialog, yesText, QStringLiteral("confirmButton"));
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  column->addLayout(buttons);
  yes->setDefault(true);
  return dialog;
}

QFrame* iconChip(QWidget* parent, AppIcon icon, const QString& text, const QColor& color, const QString& name) {
  auto* chip = new QFrame(parent);
  chip->setObjectName(name + QStringLiteral("Chip"));
  chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                          .arg(chip->objectName(), PageKit::tint(color).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(10, 3, 10, 3);
  row->setSpacing(6);
  row->addWidget(appIconLabel(icon, 16, color, chip));
  QLabel* label = PageKit::label(chip, text, name, 12, true, color);
  label->setWordWrap(false);
  row->addWidget(label);
  chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return chip;
}

void wrapInGate(QWidget* page, QWidget* screen) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TeacherSubscriptionGate(screen, page));
}

QString failureLine(const QString& lead, const std::exception& error) {
  return lead + AppErrorMessage::safeMessage(error);
}

}  // namespace enrollmentparts
