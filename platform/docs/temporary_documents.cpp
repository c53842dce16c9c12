#include "platform/docs/temporary_documents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <map>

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

QString temporaryStem(const QString& name) {
  QString stem = name;
  for (QChar& c : stem)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32) c = u'_';
  stem = stem.trimmed();
  return stem.isEmpty() ? QStringLiteral("document") : stem.left(80);
}

// A run's folder "run-<tag>" has beside it "run-<tag>.lock", which the run holds while it lives.
// The lock is taken before the folder is made, so a sweep never finds a live run's folder
// without its lock. Held locks are never stale by age: a client may run for days.
const QLatin1String kLockSuffix(".lock");

std::unique_ptr<QLockFile> runLock(const QString& folder) {
  auto lock = std::make_unique<QLockFile>(folder + kLockSuffix);
  lock->setStaleLockTime(0);
  return lock;
}

struct RunFolder {
  QString path;
  std::unique_ptr<QLockFile> lock;
};

// This run's folder under each documents folder it used (the user's temporary folder is read
// at each use, as the environment names it).
std::map<QString, RunFolder>& runFolders() {
  static std::map<QString, RunFolder> folders;
  return folders;
}

// This run's folder in the documents folder, made and locked at its first use; empty when it
// cannot be made. Called with the lock held.
QString runFolder() {
  const QString root = temporaryDocumentsFolder();
  RunFolder& run = runFolders()[root];
  if (run.lock) return QDir().mkpath(run.path) ? run.path : QString();
  if (!QDir().mkpath(root)) return {};
  for (int attempt = 0; attempt < 8 && !run.lock; ++attempt) {
    const QString path =
        root + QStringLiteral("/run-") + QString::number(QRandomGenerator::global()->generate64(), 36).left(10);
    auto lock = runLock(path);
    if (!lock->tryLock(0)) continue;
    if (!QDir().mkdir(path)) continue;
    run.path = path;
    run.lock = std::move(lock);
  }
  if (!run.lock) {
    qCWarning(lcTemporary) << "no folder of this run could be made in" << root;
    runFolders().erase(root);
    return {};
  }
  // What this run leaves goes when the client ends, a workbook's scratch folder included.
  static const bool removedAtExit = [] {
    qAddPostRoutine(&removeTemporaryDocuments);
    return true;
  }();
  Q_UNUSED(removedAtExit);
  return run.path;
}

bool isRunFolderOfThisRun(const QString& path) {
  for (const auto& [root, run] : runFolders())
    if (run.path == path || run.path + kLockSuffix == path) return true;
  return false;
}

}  // namespace

QString temporaryDocumentsFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::TempLocation)) +
         QStringLiteral("/talvorix-documents");
}

QString writeTemporaryDocument(const QByteArray& bytes, const QString& stem, const QString& suffix) {
  QMutexLocker held(&temporaryFilesLock());
  const QString folder = runFolder();
  if (folder.isEmpty()) return {};
  // A name of its own for every file: a viewer still showing an earlier one keeps its file.
  QTemporaryFile file(folder + QLatin1Char('/') + temporaryStem(stem) + QStringLiteral("-XXXXXX.") + suffix);
  file.setAutoRemove(false);
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    if (file.isOpen()) file.remove();
    return {};
  }
  file.close();
  const QString path = file.fileName();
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
  // A run folder that is empty now goes with its lock; one still in use (a file held open, a
  // workbook being written) stays this run's.
  for (auto it = runFolders().begin(); it != runFolders().end();) {
    if (QDir().rmdir(it->second.path)) {
      it->second.lock->unlock();
      it = runFolders().erase(it);
    } else {
      ++it;
    }
  }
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
    // Locks are taken with their folders below; Qt's own ".rmlock" files come and go with them.
    if (isRunFolderOfThisRun(path) || path.endsWith(kLockSuffix) || path.endsWith(QLatin1String(".rmlock"))) continue;
    if (entry.isDir() && !entry.isSymLink()) {
      // Another client's folder, while it runs, is its own; a folder without a lock is what a
      // run left that has ended.
      const auto lock = runLock(path);
      if (!lock->tryLock(0)) continue;
      if (!QDir(path).removeRecursively()) ++left;
      lock->unlock();
    } else if (!QFile::remove(path)) {
      ++left;
    }
  }
  if (left) qCInfo(lcTemporary) << left << "temporary documents of an earlier run are still held open";
}

ScratchFolder::ScratchFolder(const QString& stem) {
  QMutexLocker held(&temporaryFilesLock());
  const QString folder = runFolder();
  if (!folder.isEmpty())
    dir_ = std::make_unique<QTemporaryDir>(folder + QLatin1Char('/') + temporaryStem(stem) + QStringLiteral("-XXXXXX"));
}

ScratchFolder::~ScratchFolder() = default;

bool ScratchFolder::isValid() const { return dir_ && dir_->isValid(); }
QString ScratchFolder::path() const { return dir_ ? dir_->path() : QString(); }
QString ScratchFolder::filePath(const QString& name) const { return dir_ ? dir_->filePath(name) : QString(); }

}  // namespace tx::docs
