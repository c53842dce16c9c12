#pragma once

#include "platform/async/async.h"

#include <QDialog>
#include <QPointer>
#include <QString>

namespace tx {

// Opens the dialog without a nested event loop (open()) and resolves with its result code when
// it finishes; a dialog deleted before it finished counts as rejected. The dialog is deleted
// once control returns to the event loop after it finished.
QCoro::Task<int> openDialog(QPointer<QDialog> dialog);

enum class DialogButtonKind { Text, Filled };

// A dialog with a title, a text and one button that closes it, modal over the window of parent.
// Object names: "messageDialog", "dialogTitle", "dialogText", "dialogButton".
QDialog* makeMessageDialog(QWidget* parent, const QString& title, const QString& text, const QString& buttonText,
                           DialogButtonKind kind = DialogButtonKind::Text, bool dismissible = true);
// Shows such a dialog and resolves when it is closed.
QCoro::Task<> showMessageDialog(QWidget* parent, QString title, QString text, QString buttonText,
                                DialogButtonKind kind = DialogButtonKind::Text);

}  // namespace tx
