#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/backend/rest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tx {

class BackendClient;

// The object name as it is sent: surrounding and doubled slashes dropped. A name that is empty,
// holds a "." or ".." segment (which would step into another folder, or out of the bucket) or a
// control character throws StorageException(status 400, error "InvalidKey") before any request.
QString normalizedObjectPath(const QString& path);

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

// One bucket of the storage service (<base>/storage/v1). Every object name goes through
// normalizedObjectPath and is sent percent-encoded segment by segment. A reply outside 2xx throws
// StorageException with the message, status ("statusCode" of the body when it has one, else the
// HTTP status) and error of the service's JSON body, or the body's text when it is no JSON;
// transport failures pass through unchanged.
class StorageBucket {
 public:
  StorageBucket(BackendClient& client, QString bucket) : client_(&client), bucket_(std::move(bucket)) {}

  // POST object/<bucket>/<path> with the raw bytes. Gives the object's key ("<bucket>/<path>").
  QCoro::Task<QString> upload(QString path, QByteArray bytes, FileOptions options = {}) const;
  // A full link that works for expiresIn seconds (the service's signedURL under <base>/storage/v1).
  QCoro::Task<QString> createSignedUrl(QString path, int expiresIn) const;
  // The permanent link of an object in a public bucket; makes no request.
  QString getPublicUrl(const QString& path) const;
  // Gives the removed objects as the service lists them.
  QCoro::Task<JsonList> remove(QStringList paths) const;
  // Objects and folders directly under a prefix, names relative to it.
  QCoro::Task<JsonList> list(QString prefix = {}, ListOptions options = {}) const;
  // The object's bytes through the authenticated route (the caller must be signed in).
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
