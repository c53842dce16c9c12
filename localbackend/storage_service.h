#pragma once

#include "localbackend/types.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <optional>

namespace lb {

class LocalBackend;

// Storage buckets in memory, answering the object routes of the hosted storage service under
// /storage/v1: upload (POST, or PUT / x-upsert to overwrite; raw bytes or a multipart form),
// signed links (one, or several in one request) and their GETs, public GETs, authenticated
// downloads (all with byte ranges, and HEAD), removal of a list of names, and folder listings.
// Public GETs need a public bucket and authenticated downloads a signed-in caller; a signed or
// public GET with `download` in its query answers with Content-Disposition: attachment (under
// that name when it is not empty).
//
// Access rules, as the hosted platform's policies on its objects table would grant (the seed's
// "storage_rules" section, see setRules): once rules are set, a caller may read an object
// (download it, sign a link to it, see it in a listing), add one, overwrite one or remove one
// only as a rule of its bucket grants; a bucket no rule names grants nothing (its public links
// still work when it is public). A refused upload is 400 with statusCode "403" and "new row
// violates row-level security policy"; an object the caller may not read is not there for
// them (404 on a download, sign or single removal; left out of a listing or a removal of many).
// Without rules (a backend for tests of the wire protocol alone) any holder of the key may do
// anything.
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

  // The "storage_rules" section of a seed document:
  //   { "roles_from": "profiles.role",   a signed-in caller's role: that column of the row whose
  //                                      "id" is the caller's user id (this is the default)
  //     "buckets": { "course-materials": [
  //         { "for": ["select", "insert", "update", "delete"],   what the rule grants
  //           "roles": ["teacher"],     "anon" (signed out), "authenticated" (anyone signed in)
  //                                     or roles read through roles_from
  //           "folder": 1,              optional: the object name's folder at that place (1 the
  //                                     first) must be the caller's user id
  //           "owner": true }           optional: the object's uploader must be the caller
  //       ], ... } }
  // Rules set again replace the earlier ones.
  void setRules(const Json& section);
  // Back to no rules at all.
  void clearRules() {
    rules_.reset();
    accessRule_ = nullptr;
  }
  bool hasRules() const { return rules_.has_value() || bool(accessRule_); }
  // The platform's rules for every bucket at once (see access_rules.h), asked instead of the
  // seed's rules: whether the caller may do the operation to the object of that name (`object` is
  // none for one not yet stored). A bucket the rule does not grant refuses.
  using AccessRule = std::function<bool(const Caller& caller, const QString& operation, const QString& bucket,
                                        const QString& name, const StoredObject* object)>;
  void setAccessRule(AccessRule rule) { accessRule_ = std::move(rule); }
  // What a bucket takes, whenever it is made: the most bytes an object may hold and the content
  // types it accepts ("image/*" covers a family; none: any), on top of the bucket's own settings.
  void setUploadBounds(const QString& bucket, std::optional<qint64> sizeLimit, QStringList types) {
    bounds_.insert(bucket, UploadBounds{sizeLimit, std::move(types)});
  }

  // For tests.
  void createBucket(const QString& name, bool isPublic, std::optional<qint64> fileSizeLimit = std::nullopt,
                    QStringList allowedMimeTypes = {});
  bool hasBucket(const QString& name) const;
  // Stores an object directly (no request); throws tx::StateError for an unknown bucket.
  void putObject(const QString& bucket, const QString& path, QByteArray bytes,
                 QString contentType = QStringLiteral("application/octet-stream"), QString owner = {});
  std::optional<StoredObject> object(const QString& bucket, const QString& path) const;
  QStringList objectNames(const QString& bucket) const;  // every object name, sorted
  QStringList bucketNames() const;                       // every bucket, sorted
  // Removes a stored object directly (as a server function with full rights would); false when
  // there is no such object.
  bool removeObject(const QString& bucket, const QString& path);
  // A signed download link to a stored object, whole (the backend's base URL included), as a
  // server function hands one out; no access rule is asked.
  QString signedUrl(const QString& bucket, const QString& name, qint64 expiresIn) const;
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

  struct Rule {
    QStringList operations;
    QStringList roles;
    int folder = 0;  // 0: any name
    bool owner = false;
  };
  struct Rules {
    QString roleTable = QStringLiteral("profiles");
    QString roleColumn = QStringLiteral("role");
    QHash<QString, QList<Rule>> buckets;
  };
  // Whether the caller may do `operation` ("select", "insert", "update", "delete") to the object
  // of that name (`object` is none for one not yet stored).
  bool allows(const Caller& caller, const QString& operation, const QString& bucket, const QString& name,
              const StoredObject* object) const;

  Reply upload(const Request& request, const Caller& caller, const QString& bucket, const QString& path,
               bool overwrite);
  Reply sign(const Request& request, const Caller& caller, const QString& bucket, const QString& path);
  Reply signMany(const Request& request, const Caller& caller, const QString& bucket);
  QString signedPath(const QString& bucket, const QString& name, qint64 expiresIn) const;
  Reply serveSigned(const Request& request, const QString& bucket, const QString& path);
  Reply servePublic(const Request& request, const QString& bucket, const QString& path);
  Reply download(const Request& request, const Caller& caller, const QString& bucket, const QString& path);
  Reply removeMany(const Request& request, const Caller& caller, const QString& bucket);
  Reply removeOne(const Caller& caller, const QString& bucket, const QString& path);
  Reply list(const Request& request, const Caller& caller, const QString& bucket);

  Reply serve(const Request& request, const StoredObject& object) const;
  QByteArray tokenFor(const QString& url, qint64 expiresAt) const;
  Json objectRow(const QString& bucket, const QString& name, const StoredObject& object) const;

  LocalBackend& backend_;
  QByteArray secret_;
  QMap<QString, Bucket> buckets_;
  std::optional<Rules> rules_;
  AccessRule accessRule_;
  struct UploadBounds {
    std::optional<qint64> sizeLimit;
    QStringList types;
  };
  QHash<QString, UploadBounds> bounds_;
  Interceptor interceptor_;
};

}  // namespace lb
