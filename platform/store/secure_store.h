#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace tx {

// Secrets kept by the operating system's credential store.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
  // False when values only live as long as the process.
  virtual bool isPersistent() const = 0;

  // The process-wide store (the keychain one unless a test installed another).
  static SecureStore& instance();
  static void install(std::shared_ptr<SecureStore> store);
};

// Keeps values for the life of the process only.
class MemorySecureStore : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;
  bool isPersistent() const override { return false; }
  const QHash<QString, QString>& values() const { return values_; }

 private:
  QHash<QString, QString> values_;
};

// Keeps values in one file that only its owner may read or write (mode 600 where the file
// system has modes), for a desktop without a keychain service. The file is replaced whole on
// every change, so a crash leaves the old or the new values, never a mix.
class FileSecureStore : public SecureStore {
 public:
  explicit FileSecureStore(QString path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;
  bool isPersistent() const override { return true; }
  const QString& path() const { return path_; }

 private:
  QHash<QString, QString> load() const;
  void save(const QHash<QString, QString>& values) const;
  QString path_;
};

}  // namespace tx

namespace tx {
// The operating system's credential store. When no keychain service answers, it falls back at
// once to a FileSecureStore at fallbackFile (or to memory for the run when none is given).
std::shared_ptr<SecureStore> makeSystemSecureStore(QString fallbackFile = {});
}  // namespace tx
