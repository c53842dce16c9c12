#include "platform/docs/temporary_documents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace tx::docs {
namespace {

Q_LOGGING_CATEGORY(lcTemporary, "talvorix.docs.temporary")

QMutex& temporaryFilesLock() {
  static QMutex mutex;
  return mutex;
}

QStringList& writtenThisRun() {
  static QStringList files;
  return files;
}

// The scratch folders in use now.
QStringList& liveScratch() {
  static QStringList folders;
  return folders;
}

QString temporaryStem(const QString& name) {
  QString stem = name;
  for (QChar& c : stem)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32) c = u'_';
  stem = stem.trimmed();
  return stem.isEmpty() ? QStringLiteral("document") : stem.left(80);
}

}  // namespace

QString temporaryDocumentsFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::TempLocation)) +
         QStringLiteral("/talvorix-documents");
}

QString writeTemporaryDocument(const QByteArray& bytes, const QString& stem, const QString& suffix) {
  const QString folder = temporaryDocumentsFolder();
  if (!QDir().mkpath(folder)) return {};
  // A name of its own for every file: a viewer still showing an earlier one keeps its file.
  QTemporaryFile file(folder + QLatin1Char('/') + temporaryStem(stem) + QStringLiteral("-XXXXXX.") + suffix);
  file.setAutoRemove(false);
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    if (file.isOpen()) file.remove();
    return {};
  }
  file.close();
  const QString path = file.fileName();
  QMutexLocker held(&temporaryFilesLock());
  if (writtenThisRun().isEmpty()) qAddPostRoutine(&removeTemporaryDocuments);
  writtenThisRun() << path;
  return path;
}

void removeTemporaryDocuments() {
  QMutexLocker held(&temporaryFilesLock());
  QStringList kept;
  for (const QString& path : std::as_const(writtenThisRun()))
    if (QFile::exists(path) && !QFile::remove(path)) kept << path;
  // A viewer still holds these open: the next start's sweep removes them.
  if (!kept.isEmpty()) qCInfo(lcTemporary) << kept.size() << "temporary documents are left for the next start";
  writtenThisRun() = kept;
}

void sweepTemporaryDocuments() {
  QDir folder(temporaryDocumentsFolder());
  if (!folder.exists()) return;
  QMutexLocker held(&temporaryFilesLock());
  int left = 0;
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString path = entry.absoluteFilePath();
    if (writtenThisRun().contains(path) || liveScratch().contains(path)) continue;
    const bool removed =
        entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed) ++left;
  }
  if (left) qCInfo(lcTemporary) << left << "temporary documents of an earlier run are still held open";
}

ScratchFolder::ScratchFolder(const QString& stem) {
  const QString folder = temporaryDocumentsFolder();
  QMutexLocker held(&temporaryFilesLock());
  QDir().mkpath(folder);
  dir_ = std::make_unique<QTemporaryDir>(folder + QLatin1Char('/') + temporaryStem(stem) + QStringLiteral("-XXXXXX"));
  if (dir_->isValid()) liveScratch() << QFileInfo(dir_->path()).absoluteFilePath();
}

ScratchFolder::~ScratchFolder() {
  QMutexLocker held(&temporaryFilesLock());
  if (dir_->isValid()) liveScratch().removeOne(QFileInfo(dir_->path()).absoluteFilePath());
  dir_.reset();
}

bool ScratchFolder::isValid() const { return dir_->isValid(); }
QString ScratchFolder::path() const { return dir_->path(); }
QString ScratchFolder::filePath(const QString& name) const { return dir_->filePath(name); }

}  // namespace tx::docs
