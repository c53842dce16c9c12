#include "box_store.h"

#include "platform/failures/failures.h"

namespace tx {
void BoxStore::initialize(const QString&) {}
bool BoxStore::isInitialized() { return false; }
Box& BoxStore::open(const QString&) { throw StateError(QStringLiteral("not implemented")); }
void BoxStore::close() {}
}  // namespace tx
