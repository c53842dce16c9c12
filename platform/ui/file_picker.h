#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tx {

// One chosen file: its name without the folder, and its contents (empty when it could not be read).
struct PickedFile {
  QString name;
  QByteArray bytes;
  // The size the file system gives, which can differ from the bytes read (a file that could not be
  // read, or one left unread for its size); -1 when only the bytes are known.
  qint64 size = -1;

  qint64 sizeInBytes() const { return size >= 0 ? size : bytes.size(); }
};

struct FilePickOptions {
  bool allowMultiple = false;
  // Extensions without the dot ("pdf", "jpg"); empty allows any file.
  QStringList allowedExtensions;
  QString title;
  // Files larger than this many bytes are handed over with their size and no contents, so that a
  // huge file picked by mistake is not read into memory only to be refused; 0 reads every file.
  qint64 readLimit = 0;
};

// The native file picker. The process-wide instance opens the platform's dialog; tests install a
// fake that hands over files of their own.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen files in the order the picker gives them; none when the user cancelled.
  virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(FilePickOptions options) = 0;

  static FilePicker& instance();
  // Replaces the process-wide picker; nullptr restores the dialog one.
  static void install(std::shared_ptr<FilePicker> picker);
};

// Opens a QFileDialog without blocking (open(), then awaits its end) and reads the chosen files.
class DialogFilePicker : public FilePicker {
 public:
  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(FilePickOptions options) override;
};

}  // namespace tx
