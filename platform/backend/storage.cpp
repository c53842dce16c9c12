#include "storage.h"

#include "backend_client.h"

namespace tx {

QCoro::Task<QString> StorageBucket::upload(QString, QByteArray, FileOptions) const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<QString> StorageBucket::createSignedUrl(QString, int) const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QString StorageBucket::getPublicUrl(const QString& path) const { return {}; }
QCoro::Task<JsonList> StorageBucket::remove(QStringList) const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<JsonList> StorageBucket::list(QString, ListOptions) const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<QByteArray> StorageBucket::download(QString) const { throw StateError(QStringLiteral("not implemented")); co_return {}; }

}  // namespace tx
