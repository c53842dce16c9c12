#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/backend/rest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tx {

class BackendClient;

struct FileOptions {
  QString cacheControl = QStringLiteral("3600");
  bool upsert = false;  // false: an object of the same name makes the upload fail
  QString contentType = QStringLiteral("application/octet-stream");
};

struct ListOptions {
  int limit = 100;
  int offset = 0;
  QString sortColumn = QStringLiteral("name");
  Order sortOrder = Order::Ascending;
  QString search;
};

class StorageBucket {
 public:
  StorageBucket(BackendClient& client, QString bucket) : client_(&client), bucket_(std::move(bucket)) {}

  // Gives the object's key ("<bucket>/<path>"). Failures are StorageException.
  QCoro::Task<QString> upload(QString path, QByteArray bytes, FileOptions options = {}) const;
  // A full link that works for expiresIn seconds.
  QCoro::Task<QString> createSignedUrl(QString path, int expiresIn) const;
  QString getPublicUrl(const QString& path) const;
  // Gives the removed objects as the service lists them.
  QCoro::Task<JsonList> remove(QStringList paths) const;
  // Objects and folders under a prefix.
  QCoro::Task<JsonList> list(QString prefix = {}, ListOptions options = {}) const;
  QCoro::Task<QByteArray> download(QString path) const;

  const QString& name() const { return bucket_; }

 private:
  BackendClient* client_;
  QString bucket_;
};

class StorageClient {
 public:
  explicit StorageClient(BackendClient& client) : client_(&client) {}
  StorageBucket from(const QString& bucket) const { return StorageBucket(*client_, bucket); }

 private:
  BackendClient* client_;
};

}  // namespace tx
