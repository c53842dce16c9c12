/*
 * Lets the user choose files in a dialog and returns their names, sizes and, within a limit,
 * contents. instance() gives the process-wide picker, which install() can replace. pickFiles()
 * suspends while the dialog is open, and a cancel gives nullopt.
 */
#include "file_picker.h"

#include "platform/async/async.h"
#include "platform/ui/file_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace tx {

namespace {
std::shared_ptr<FilePicker>& processPicker() {
  static std::shared_ptr<FilePicker> picker = std::make_shared<DialogFilePicker>();
  return picker;
}
}  // namespace

FilePicker& FilePicker::instance() { return *processPicker(); }

void FilePicker::install(std::shared_ptr<FilePicker> picker) {
  // A null picker brings back a fresh DialogFilePicker.
  processPicker() = picker ? std::move(picker) : std::make_shared<DialogFilePicker>();
}

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFiles(FilePickOptions options) {
  QPointer<QFileDialog> dialog =
      makeFileDialog(QApplication::activeWindow(), options.title,
                     options.allowMultiple ? FileDialogKind::OpenMany : FileDialogKind::OpenOne);
  if (!options.allowedExtensions.isEmpty()) {
    QStringList patterns;
    // "pdf" and "png" become the single filter "*.pdf *.png", so extensions are given without a
    // dot.
    for (const QString& ext : options.allowedExtensions) patterns << QStringLiteral("*.") + ext;
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
  }
  // A dialog that goes away with its parent window never reports an end: count that as a cancel.
  Completer<int> done;
  QObject::connect(dialog, &QFileDialog::finished, dialog, [done](int result) mutable { done.complete(result); });
  QObject::connect(dialog, &QObject::destroyed, [done]() mutable { done.complete(int(QDialog::Rejected)); });
  dialog->open();
  const int result = co_await done;
  // makeFileDialog() sets WA_DeleteOnClose, so the dialog may be gone by now, and selectedFiles()
  // needs it alive.
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  const QStringList paths = dialog->selectedFiles();

  QList<PickedFile> files;
  for (const QString& path : paths) {
    PickedFile file;
    const QFileInfo info(path);
    file.name = info.fileName();
    file.size = info.size();
    QFile f(path);
    // A readLimit of zero or less means no limit. With 100, a file of 100 bytes is read; one of
    // 101 is still listed, but not read.
    const bool tooLarge = options.readLimit > 0 && file.size > options.readLimit;
    if (!tooLarge && f.open(QIODevice::ReadOnly)) file.bytes = f.readAll();
    files << file;
  }
  co_return files;
}

}  // namespace tx
