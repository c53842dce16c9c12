#pragma once

#include "localbackend/types.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <optional>

namespace lb {

class LocalBackend;

// Storage buckets in memory, answering the object routes of the hosted storage service under
// /storage/v1: upload (POST, or PUT / x-upsert to overwrite; raw bytes or a multipart form),
// signed links (one, or several in one request) and their GETs, public GETs, authenticated
// downloads (all with byte ranges, and HEAD), removal of a list of names, and folder listings. There are no
// row policies: any holder of the key may upload, sign, list and remove; authenticated downloads
// need a signed-in caller and public GETs a public bucket.
class StorageService {
 public:
  struct StoredObject {
    QByteArray bytes;
    QString contentType;
    QString cacheControl;  // as the upload sent it ("max-age=3600")
    QString owner;         // the uploader's user id; empty for the anonymous key
    QString id;
    QDateTime createdAt;
    QDateTime updatedAt;
  };

  explicit StorageService(LocalBackend& backend);
  ~StorageService();

  Reply handle(const Request& request, const Caller& caller);

  // The "buckets" section of a seed document, a list of buckets:
  //   [{ "name": "course-materials", "public": false,
  //      "file_size_limit": 52428800,               (optional, bytes)
  //      "allowed_mime_types": ["application/pdf"], (optional; "image/*" covers a family)
  //      "objects": [{ "path": "u1/lessons/l1/1-a.pdf", "content_type": "application/pdf",
  //                    "text": "..." or "base64": "...", "owner": "<user id>" (optional) }] }]
  // A bucket named again is replaced.
  void loadSeed(const Json& section);

  // For tests.
  void createBucket(const QString& name, bool isPublic, std::optional<qint64> fileSizeLimit = std::nullopt,
                    QStringList allowedMimeTypes = {});
  bool hasBucket(const QString& name) const;
  // Stores an object directly (no request); throws tx::StateError for an unknown bucket.
  void putObject(const QString& bucket, const QString& path, QByteArray bytes,
                 QString contentType = QStringLiteral("application/octet-stream"), QString owner = {});
  std::optional<StoredObject> object(const QString& bucket, const QString& path) const;
  QStringList objectNames(const QString& bucket) const;  // every object name, sorted
  // Failure injection: asked before every storage request; a reply it gives is sent instead.
  using Interceptor = std::function<std::optional<Reply>(const Request& request, const Caller& caller)>;
  void setInterceptor(Interceptor interceptor) { interceptor_ = std::move(interceptor); }

 private:
  struct Bucket {
    QString id;
    bool isPublic = false;
    std::optional<qint64> fileSizeLimit;
    QStringList allowedMimeTypes;
    QDateTime createdAt;
    QMap<QString, StoredObject> objects;
  };

  Reply upload(const Request& request, const Caller& caller, const QString& bucket, const QString& path, bool overwrite);
  Reply sign(const Request& request, const QString& bucket, const QString& path);
  Reply signMany(const Request& request, const QString& bucket);
  QString signedPath(const QString& bucket, const QString& name, qint64 expiresIn) const;
  Reply serveSigned(const Request& request, const QString& bucket, const QString& path);
  Reply servePublic(const Request& request, const QString& bucket, const QString& path);
  Reply download(const Request& request, const Caller& caller, const QString& bucket, const QString& path);
  Reply removeMany(const Request& request, const QString& bucket);
  Reply removeOne(const QString& bucket, const QString& path);
  Reply list(const Request& request, const QString& bucket);

  Reply serve(const Request& request, const StoredObject& object) const;
  QByteArray tokenFor(const QString& url, qint64 expiresAt) const;
  Json objectRow(const QString& bucket, const QString& name, const StoredObject& object) const;

  LocalBackend& backend_;
  QByteArray secret_;
  QMap<QString, Bucket> buckets_;
  Interceptor interceptor_;
};

}  // namespace lb
