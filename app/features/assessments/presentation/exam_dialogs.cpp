#include "exam_dialogs.h"

#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ExamDialogs {

QVBoxLayout* setUp(QDialog* dialog, const QString& name, const QString& title, bool centredTitle) {
  dialog->setObjectName(name);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* heading = PageKit::label(dialog, title, QStringLiteral("dialogTitle"), 20, true);
  if (centredTitle) heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  return column;
}

QDialog* makeConfirm(QWidget* page, const QString& name, const QString& title, const QString& text,
                     const QString& noText, const QString& noName, const QString& yesText, const QString& yesName) {
  auto* dialog = new QDialog(page);
  QVBoxLayout* column = setUp(dialog, name, title);
  dialog->setMinimumWidth(420);
  column->addWidget(PageKit::label(dialog, text, QStringLiteral("dialogText")));
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* no = PageKit::button(dialog, noText, noName, false);
  no->setProperty("variant", "text");
  auto* yes = PageKit::button(dialog, yesText, yesName, true);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  return dialog;
}

}  // namespace ExamDialogs
