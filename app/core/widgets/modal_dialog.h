#pragma once

#include <QString>

class QDialog;
class QWidget;

// A dialog that holds the window until it closes, right to left like every page, under `name`;
// its size and content are the caller's.
QDialog* modalDialog(QWidget* parent, const QString& name);
