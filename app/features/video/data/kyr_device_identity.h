#pragma once

#include <QCoroTask>
#include <QString>

// The identity of this installation as the protected-video service sees it: a random id kept in
// the secure store, hashed with a fixed binding prefix. The service binds playback sessions to it.
class KyrDeviceIdentity {
 public:
  KyrDeviceIdentity() = delete;

  static const QString storageKey;     // "talvorix_kyr_install_id_v1"
  static const QString bindingPrefix;  // 22 ASCII characters, the same in every installation

  // 64 lower-case hex characters: SHA-256 of the prefix followed by the installation id. The first
  // successful call creates the id when the store has none (or an empty one); the result is kept
  // for the rest of the process. Store failures pass through and leave nothing cached.
  static QCoro::Task<QString> fingerprintHash();

  // The fingerprint of a given installation id (pure).
  static QString fingerprintOf(const QString& installId);

  // Forgets the process cache, as a new process would start; for tests only.
  static void resetProcessCacheForTesting();
};
