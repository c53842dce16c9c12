/*
 * Builds one-button message dialogs and lets a coroutine wait for a dialog to end.
 * makeMessageDialog() only builds the widget; openDialog() shows it, waits and schedules its
 * deletion. showMessageDialog() chains the two.
 */
#include "platform/ui/dialogs.h"
#include "platform/ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tx {

QCoro::Task<int> openDialog(QPointer<QDialog> dialog) {
  if (!dialog) co_return int(QDialog::Rejected);
  Completer<int> done;
  QObject::connect(dialog, &QDialog::finished, dialog, [done, dialog](int result) mutable {
    done.complete(result);
    // Deferred, because the dialog is still emitting finished here.
    if (dialog) dialog->deleteLater();
  });
  // After a normal finish the deferred delete fires this too, so complete() runs twice and
  // Completer has to keep the first result.
  QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
  dialog->open();
  co_return co_await done;
}

QDialog* makeMessageDialog(QWidget* parent, const QString& title, const QString& text, const QString& buttonText,
                           DialogButtonKind kind, bool dismissible) {
  auto* dialog = new QDialog(parent ? parent->window() : nullptr);
  dialog->setObjectName(QStringLiteral("messageDialog"));
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  dialog->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(16);
  auto* titleLabel = tx::plainLabel(title, dialog);
  titleLabel->setObjectName(QStringLiteral("dialogTitle"));
  // pixelSize() is -1 for a font sized in points, hence the two branches: 16 px becomes 21.6,
  // rounded to 22, and 10 pt becomes 13.5.
  QFont f = titleLabel->font();
  // The theme gives fonts in pixels, the toolkit's default in points.
  if (f.pixelSize() > 0) f.setPixelSize(qRound(f.pixelSize() * 1.35));
  else f.setPointSizeF(f.pointSizeF() * 1.35);
  f.setBold(true);
  titleLabel->setFont(f);
  titleLabel->setWordWrap(true);
  auto* textLabel = tx::plainLabel(text, dialog);
  textLabel->setObjectName(QStringLiteral("dialogText"));
  textLabel->setWordWrap(true);
  textLabel->setTextFormat(Qt::PlainText);
  auto* button = new QPushButton(buttonText, dialog);
  button->setObjectName(QStringLiteral("dialogButton"));
  button->setProperty("variant", kind == DialogButtonKind::Filled ? "filled" : "text");
  button->setDefault(true);
  QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button);
  layout->addWidget(titleLabel);
  layout->addWidget(textLabel);
  layout->addLayout(buttons);
  // Set before showing, since changing window flags hides a visible widget.
  if (!dismissible) dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
  return dialog;
}

QCoro::Task<> showMessageDialog(QWidget* parent, QString title, QString text, QString buttonText,
                                DialogButtonKind kind) {
  // The result code is dropped: pressing the button and closing the dialog both just end the wait.
  co_await openDialog(makeMessageDialog(parent, title, text, buttonText, kind));
}

}  // namespace tx
