#include "secure_store.h"

#include "platform/async/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcSecureStore, "talvorix.store.secure")

namespace tx {

namespace {
std::shared_ptr<SecureStore>& processStore() {
  static std::shared_ptr<SecureStore> store = std::make_shared<MemorySecureStore>();
  return store;
}
}  // namespace

SecureStore& SecureStore::instance() { return *processStore(); }
void SecureStore::install(std::shared_ptr<SecureStore> store) {
  processStore() = store ? std::move(store) : std::make_shared<MemorySecureStore>();
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) co_return std::nullopt;
  co_return *it;
}
QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
  values_.insert(key, value);
  co_return;
}
QCoro::Task<> MemorySecureStore::remove(QString key) {
  values_.remove(key);
  co_return;
}

QHash<QString, QString> FileSecureStore::load() const {
  QHash<QString, QString> values;
  QFile file(path_);
  if (!file.exists()) return values;
  if (!file.open(QIODevice::ReadOnly))
    throw StateError(QStringLiteral("Secure storage could not read the value: ") + file.errorString());
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.value().isString()) values.insert(it.key(), it.value().toString());
  return values;
}

void FileSecureStore::save(const QHash<QString, QString>& values) const {
  QJsonObject object;
  for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), it.value());
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const QString temporary = path_ + QStringLiteral(".new");
  QFile::remove(temporary);
#ifdef Q_OS_UNIX
  // Created private: the secrets are never readable by others, not even for a moment.
  const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw StateError(QStringLiteral("Secure storage could not write the value: cannot create the file"));
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw StateError(QStringLiteral("Secure storage could not write the value: ") + file.errorString());
  }
#else
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly))
    throw StateError(QStringLiteral("Secure storage could not write the value: ") + file.errorString());
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
  const bool written = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
  const bool synced = written && ::fsync(file.handle()) == 0;
#else
  const bool synced = written;
#endif
  file.close();
#ifdef Q_OS_UNIX
  const bool replaced =
      synced && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path_).constData()) == 0;
#else
  const bool replaced = synced && (!QFile::exists(path_) || QFile::remove(path_)) && QFile::rename(temporary, path_);
#endif
  if (!replaced) {
    QFile::remove(temporary);
    throw StateError(QStringLiteral("Secure storage could not write the value to its file"));
  }
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
  const auto values = load();
  auto it = values.constFind(key);
  if (it == values.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value) {
  auto values = load();
  values.insert(key, value);
  save(values);
  co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key) {
  auto values = load();
  if (values.remove(key) == 0) co_return;
  save(values);
}

}  // namespace tx

namespace tx {

namespace {

const QString kService = QStringLiteral("talvorix");

struct JobOutcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QString text;
};

// Starts the job and waits for its finished signal; the job deletes itself afterwards.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job) {
  Completer<JobOutcome> done;
  QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) mutable {
    JobOutcome outcome{finished->error(), finished->errorString(), {}};
    if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
      if (outcome.error == QKeychain::NoError) outcome.text = reader->textData();
    }
    done.complete(std::move(outcome));
  });
  job->setAutoDelete(true);
  job->start();
  co_return co_await done;
}

// Shared by the store and its running operations, so an operation never outlives what it uses.
struct KeychainState {
  // Where values go once the keychain turned out to be missing.
  std::unique_ptr<SecureStore> memory = std::make_unique<MemorySecureStore>();
  bool fallback = false;  // no keychain service: memory for the rest of the process
  bool answered = false;  // the keychain has answered at least once

  // True when the outcome means there is no keychain to talk to. An unspecified error counts only
  // before the keychain ever answered: that is how a missing D-Bus session shows itself, while
  // later it is a real failure of a working keychain.
  bool meansNoService(const JobOutcome& outcome) const {
    switch (outcome.error) {
      case QKeychain::NoBackendAvailable:
      case QKeychain::NotImplemented: return true;
      case QKeychain::OtherError: return !answered;
      default: return false;
    }
  }

  void engageFallback(const JobOutcome& outcome) {
    if (fallback) return;
    fallback = true;
    if (memory->isPersistent())
      qCWarning(lcSecureStore).noquote() << "no keychain service answered (" + outcome.errorString +
                                                "); secrets are kept in a file only this user can read";
    else
      qCWarning(lcSecureStore).noquote() << "no keychain service answered (" + outcome.errorString +
                                                "); secrets are kept in memory for this run only";
  }
};

[[noreturn]] void failWith(const QString& operation, const JobOutcome& outcome) {
  throw StateError(QStringLiteral("Secure storage could not %1 the value: %2").arg(operation, outcome.errorString));
}

QCoro::Task<std::optional<QString>> keychainRead(std::shared_ptr<KeychainState> state, QString key) {
  if (!state->fallback) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job);
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) {
      state->answered = true;
      if (outcome.error == QKeychain::EntryNotFound) co_return std::nullopt;
      co_return outcome.text;
    }
    if (!state->meansNoService(outcome)) failWith(QStringLiteral("read"), outcome);
    state->engageFallback(outcome);
  }
  co_return co_await state->memory->read(std::move(key));
}

QCoro::Task<> keychainWrite(std::shared_ptr<KeychainState> state, QString key, QString value) {
  if (!state->fallback) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job);
    if (outcome.error == QKeychain::NoError) {
      state->answered = true;
      co_return;
    }
    if (!state->meansNoService(outcome)) failWith(QStringLiteral("write"), outcome);
    state->engageFallback(outcome);
  }
  co_await state->memory->write(std::move(key), std::move(value));
}

QCoro::Task<> keychainRemove(std::shared_ptr<KeychainState> state, QString key) {
  if (!state->fallback) {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job);
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) {
      state->answered = true;
      co_return;
    }
    if (!state->meansNoService(outcome)) failWith(QStringLiteral("remove"), outcome);
    state->engageFallback(outcome);
  }
  co_await state->memory->remove(std::move(key));
}

// The operating system's keychain (Secret Service on Linux, the credential store on Windows).
// Nothing touches the keychain until the first operation, so the store can be made before the
// application object exists.
// On Linux the keychain is reached over the desktop session bus; without one (no address and no
// bus socket in the runtime folder) there is no keychain to ask, and asking would only spend
// start-up time looking for keyring libraries.
bool sessionBusMissing() {
#ifdef Q_OS_LINUX
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"));
#else
  return false;
#endif
}

class KeychainSecureStore : public SecureStore {
 public:
  explicit KeychainSecureStore(QString fallbackFile) {
    if (!fallbackFile.isEmpty()) state_->memory = std::make_unique<FileSecureStore>(std::move(fallbackFile));
    if (sessionBusMissing())
      state_->engageFallback(JobOutcome{QKeychain::NoBackendAvailable, QStringLiteral("no session bus"), {}});
  }
  QCoro::Task<std::optional<QString>> read(QString key) override { return keychainRead(state_, std::move(key)); }
  QCoro::Task<> write(QString key, QString value) override {
    return keychainWrite(state_, std::move(key), std::move(value));
  }
  QCoro::Task<> remove(QString key) override { return keychainRemove(state_, std::move(key)); }
  // Optimistic until the keychain has been tried; then as persistent as the fallback.
  bool isPersistent() const override { return !state_->fallback || state_->memory->isPersistent(); }

 private:
  std::shared_ptr<KeychainState> state_ = std::make_shared<KeychainState>();
};

}  // namespace

std::shared_ptr<SecureStore> makeSystemSecureStore(QString fallbackFile) {
  return std::make_shared<KeychainSecureStore>(std::move(fallbackFile));
}

}  // namespace tx
