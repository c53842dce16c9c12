#include "secure_store.h"

namespace tx {

namespace {
std::shared_ptr<SecureStore>& processStore() {
  static std::shared_ptr<SecureStore> store = std::make_shared<MemorySecureStore>();
  return store;
}
}  // namespace

SecureStore& SecureStore::instance() { return *processStore(); }
void SecureStore::install(std::shared_ptr<SecureStore> store) { processStore() = std::move(store); }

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

}  // namespace tx

namespace tx {
std::shared_ptr<SecureStore> makeSystemSecureStore() { return std::make_shared<MemorySecureStore>(); }
}  // namespace tx
