#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The most characters a form field takes, with the counter under it ("12/120"): typing and pasting
// stop at the limit, so what the user sees is what is sent. The counter is made under `parent`
// with the given object name and kept in line with the field.
QLabel* limitLength(QLineEdit* field, int max, QWidget* parent, const QString& counterName);
QLabel* limitLength(QPlainTextEdit* field, int max, QWidget* parent, const QString& counterName);
