#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace tx::docs {

// Files with people's data that another program must open (a received PDF for the system's
// viewer) or that a library can only write to disk (a workbook) live in one folder of our own in
// the user's temporary folder, and nowhere else. Each run keeps its files in a folder of its own
// there, locked while the run lives, so that one client never removes what another running
// client still uses. What this run writes is removed when the client no longer needs it, or when
// it ends; a file a viewer still holds open then, or one left by a run that did not end cleanly,
// is removed at the next start.
QString temporaryDocumentsFolder();

// A new file in this run's folder there holding `bytes`, named "<stem>-XXXXXX.<suffix>" (the stem made fit for a file
// name); empty when it cannot be written. It is removed when the client ends.
QString writeTemporaryDocument(const QByteArray& bytes, const QString& stem, const QString& suffix);

// Removes the files writeTemporaryDocument wrote in this run (those no program holds open);
// runs by itself when the application object goes.
void removeTemporaryDocuments();

// Removes what runs that have ended left in the folder; what a running client (this one or
// another) keeps there stays. The client calls it once, after its first frame.
void sweepTemporaryDocuments();

// A private folder in this run's folder for a library's scratch files, removed with everything in it when this
// object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const QString& stem);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool isValid() const;
  QString path() const;
  QString filePath(const QString& name) const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace tx::docs
