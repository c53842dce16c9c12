/*
 * Derives this installation's fingerprint from a random id in the secure store, and keeps it in a
 * process-wide cache so that later calls skip the store.
 */
#include "kyr_device_identity.h"

#include "platform/store/secure_store.h"

#include <QCryptographicHash>
#include <QUuid>
#include <optional>

const QString KyrDeviceIdentity::storageKey = QStringLiteral("talvorix_kyr_install_id_v1");
// Changing this changes the fingerprint of every installation, so it never changes.
const QString KyrDeviceIdentity::bindingPrefix = QStringLiteral("talvorix.kyr.device.1:");

namespace {
std::optional<QString>& processCache() {
  static std::optional<QString> cache;
  return cache;
}
}  // namespace

QString KyrDeviceIdentity::fingerprintOf(const QString& installId) {
  return QString::fromLatin1(
      QCryptographicHash::hash((bindingPrefix + installId).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QString> KyrDeviceIdentity::fingerprintHash() {
  if (processCache()) co_return QString(*processCache());
  auto& store = tx::SecureStore::instance();
  std::optional<QString> stored = co_await store.read(storageKey);
  QString id = stored.value_or(QString());
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before the fingerprint is handed out; an id that was not kept would give the next
    // process a different fingerprint.
    co_await store.write(storageKey, id);
  }
  const QString fingerprint = fingerprintOf(id);
  // Reached only once reading and any needed write have succeeded.
  processCache() = fingerprint;
  co_return fingerprint;
}

void KyrDeviceIdentity::resetProcessCacheForTesting() { processCache().reset(); }
