#pragma once

#include <QString>
#include <functional>

class QAbstractItemView;
class QDialog;
class QWidget;

// A dialog that holds the window until it closes, right to left like every page, under `name`;
// its size and content are the caller's.
QDialog* modalDialog(QWidget* parent, const QString& name);

// A list to pick one row from: a click, Enter or Space on a row picks it (the keyboard starts on
// the first row), and nothing else does.
void picksRow(QAbstractItemView* list, std::function<void(int row)> pick);
