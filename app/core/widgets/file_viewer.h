#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>

class QDialog;
class QWidget;
namespace tx::docs {
class DocumentOutput;
}

// Opens a stored file for its reader inside the client. A signed link is never handed to the
// desktop (a machine without a viewer for the kind does nothing with it, and the desktop's
// launcher writes the whole address, token included, to the log when it finds no program):
// the file is fetched, a picture or a PDF is shown in the client's own viewer, and any other kind
// is offered for saving. Object names: "pictureViewer" (with "viewerTitle", "viewerPicture",
// "viewerSaveButton" and "closeButton"), the PDF in the documents layer's print preview, and the
// question "saveFileDialog".
namespace FileViewer {

enum class Outcome {
  Shown,     // pictures and PDFs, in the viewer
  Saved,     // another kind, saved where the user chose
  Declined,  // another kind, not saved by the user's choice
  Failed,    // neither shown nor saved: the page says so in its own words
};

// What the bytes are, from the bytes (a name's extension can be anything).
enum class Kind { Picture, Pdf, Other };
Kind kindOf(const QByteArray& bytes);

// The largest file fetched for viewing or saving, in bytes as sent.
inline constexpr qint64 maxBytes = 100LL * 1024 * 1024;

// Fetches the file behind `link` and shows or offers it under `fileName`, over `page`; PDFs go to
// the preview and files to the save dialog of `output` (the page's). Completes when its viewer or
// question has been dealt with.
QCoro::Task<Outcome> open(QWidget* page, tx::docs::DocumentOutput& output, QString link, QString fileName);
// The same for bytes already held.
QCoro::Task<Outcome> show(QWidget* page, tx::docs::DocumentOutput& output, QByteArray bytes, QString fileName);

// The picture viewer itself, not yet open: the picture fitted to the screen, the file's name over
// it, saving and closing under it.
QDialog* pictureDialog(QWidget* parent, tx::docs::DocumentOutput& output, const QImage& picture,
                      const QString& fileName, const QByteArray& bytes);

}  // namespace FileViewer
