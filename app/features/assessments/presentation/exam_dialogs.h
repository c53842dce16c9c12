#pragma once

#include "app/core/widgets/confirm_dialog.h"

#include <QDialog>
#include <QString>

class QVBoxLayout;

// The dialogs of the student exam pages: right to left, modal over their window, deleted with the
// page that opened them (so a page that closes takes its open dialogs along).
namespace ExamDialogs {

// A dialog whose reject() (Esc, the window's close button) does nothing: it ends only through
// its own buttons.
class FixedDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}
};

// A dialog with a bold title ("dialogTitle"); gives its column for the content.
QVBoxLayout* setUp(QDialog* dialog, const QString& name, const QString& title, bool centredTitle = false);

// A question of the exam pages, in their roomy look: title, text ("dialogText") and the two
// buttons, each named by the page.
ConfirmSpec question(const QString& name, const QString& title, const QString& text, const QString& noText,
                     const QString& noName, const QString& yesText, const QString& yesName);

}  // namespace ExamDialogs
