#pragma once

#include <QString>

class FormDialog;
class QLineEdit;

// An amount field of a form dialog under its label: the number typed left to right with the
// shekel sign after it, named `name` (the sign `suffixName`), and one of the dialog's inputs.
QLineEdit* shekelField(FormDialog* dialog, const QString& label, const QString& text, const QString& name,
                       const QString& suffixName);
