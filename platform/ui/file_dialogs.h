#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace tx {

enum class FileDialogKind { OpenOne, OpenMany, Save };

// The toolkit's file dialog as the client shows it: its own (not the desktop's, which speaks the
// desktop's language) laid out right to left, with Arabic labels, buttons, column titles, kinds
// ("مجلد") and sizes, dates written as the client writes them ("2025/03/07 09:05"), starting in the
// user's documents folder (the home folder when there is none), never where the program was
// started. The dialog deletes itself when closed.
QFileDialog* makeFileDialog(QWidget* parent, const QString& title, FileDialogKind kind);

// The folder a file dialog starts in.
QString fileDialogStartFolder();

}  // namespace tx
