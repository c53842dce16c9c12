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

}  // namespace tx

namespace tx {
// The operating system's credential store, falling back to memory at once when no keychain
// service answers.
std::shared_ptr<SecureStore> makeSystemSecureStore();
}  // namespace tx
