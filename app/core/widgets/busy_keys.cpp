/*
 * Keeps the held keys in a set, signalling only when membership really changes.
 */
#include "app/core/widgets/busy_keys.h"

bool BusyKeys::hold(const QString& key) {
  if (keys_.contains(key)) return false;
  keys_.insert(key);
  emit changed(key);
  return true;
}

void BusyKeys::release(const QString& key) {
  if (keys_.remove(key)) emit changed(key);
}
