#pragma once

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace teacherexams {

// A question with "إلغاء" (no) and a filled confirm button (yes), red when destructive; closing
// it any other way answers no. Object names: the dialog's name, "dialogTitle", "dialogText",
// "cancelButton", "confirmButton".
inline QCoro::Task<bool> confirm(QWidget* parent, QString name, QString title, QString message, QString confirmText,
                                 AppIcon confirmIcon, bool destructive = false) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setMinimumWidth(420);
  auto* col = new QVBoxLayout(dialog);
  col->addWidget(PageKit::label(dialog, title, QStringLiteral("dialogTitle"), 18, true));
  QLabel* text = PageKit::label(dialog, message, QStringLiteral("dialogText"));
  text->setWordWrap(true);
  col->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* no = PageKit::button(dialog, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  auto* yes = PageKit::iconButton(dialog, confirmText, confirmIcon, QStringLiteral("confirmButton"));
  if (destructive)
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(PageKit::red.name()));
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(no);
  row->addWidget(yes);
  col->addLayout(row);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  co_return answer == QDialog::Accepted;
}

}  // namespace teacherexams
