#include "platform/docs/temporary_documents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace tx::docs {
namespace {

Q_LOGGING_CATEGORY(lcTemporary, "talvorix.docs.temporary")

// When this run began (the library's load): what is older in the folder is an earlier run's.
const QDateTime runStarted = QDateTime::currentDateTimeUtc();

QMutex& temporaryFilesLock() {
  static QMutex mutex;
  return mutex;
}

QStringList& writtenThisRun() {
  static QStringList files;
  return files;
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
  int left = 0;
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.lastModified().toUTC() >= runStarted) continue;
    const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                              : QFile::remove(entry.absoluteFilePath());
    if (!removed) ++left;
  }
  if (left) qCInfo(lcTemporary) << left << "temporary documents of an earlier run are still held open";
}

}  // namespace tx::docs
