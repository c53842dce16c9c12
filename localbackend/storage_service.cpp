/*
 * Answers object storage requests out of buckets_, a map of buckets that hold their objects' bytes
 * and details in memory. A request enters through handle(), which picks the operation from path
 * and method; operations made for a caller ask allows() before they read or change an object. The
 * three ways of reading (signed link, public bucket, signed-in caller) meet in serve(), which adds
 * ranges and headers. Links carry a token keyed with secret_, so the same instance must sign and
 * check them. Seeds and tests fill the same map without asking the rules, and a bucket must exist
 * before objects are put into it.
 */
#include "localbackend/storage_service.h"

#include "localbackend/local_backend.h"
#include "platform/async/async.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace lb {

namespace {

// Error bodies in the service's own shape; "statusCode" is a text there.
Reply storageError(int httpStatus, const QString& statusCode, const QString& error, const QString& message) {
  // The HTTP status and the body's statusCode are separate and may differ: a refused upload goes
  // out as HTTP 400 with "403" in the body, a taken name as HTTP 400 with "409".
  return Reply::json(httpStatus, Json{{"statusCode", statusCode.toStdString()},
                                      {"error", error.toStdString()},
                                      {"message", message.toStdString()}});
}
Reply bucketNotFound() { return storageError(404, "404", "Bucket not found", "Bucket not found"); }
// Also the answer when allows() refuses a read or a single delete, so a caller without access gets
// the same reply as for a name that does not exist.
Reply objectNotFound() { return storageError(404, "404", "not_found", "Object not found"); }
Reply invalidKey(const QString& name) { return storageError(400, "400", "InvalidKey", "Invalid key: " + name); }
Reply badRequest(const QString& message) { return storageError(400, "400", "InvalidRequest", message); }

// split() keeps empty segments, so a leading, trailing or doubled slash fails here: "/a", "a/" and
// "a//b" each give an empty segment. "." and ".." are refused only as whole segments; "a..b" is
// accepted.
bool validName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QString& segment : name.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    for (QChar c : segment)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

// UTC with milliseconds gives every time the same layout, so comparing two of these texts orders
// them by time. The sort in list() depends on that.
QString isoTime(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }
bool mimeAllowed(const QStringList& allowed, const QString& contentType) {
  if (allowed.isEmpty()) return true;
  const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  for (const QString& a : allowed) {
    const QString pattern = a.trimmed().toLower();
    if (pattern == type) return true;
    if (pattern.endsWith(QLatin1String("/*")) && type.startsWith(pattern.chopped(1))) return true;
  }
  return false;
}

// Splits "<bucket>/<name>"; the name may be empty.
std::pair<QString, QString> splitTarget(const QString& rest) {
  // Only the first slash separates, since object names contain slashes themselves: "b/a/c.txt"
  // gives "b" and "a/c.txt". Without a slash the whole text is the bucket.
  const int slash = rest.indexOf(QLatin1Char('/'));
  if (slash < 0) return {rest, QString()};
  return {rest.left(slash), rest.mid(slash + 1)};
}

// One part of a multipart/form-data body.
struct FormPart {
  QString name;
  QString fileName;
  // Set by the presence of a filename parameter, even an empty one, so it cannot be derived from
  // fileName.
  bool isFile = false;
  QByteArray contentType;
  QByteArray bytes;
};

// The value of a parameter in a header such as `form-data; name="x"; filename="y"`.
QByteArray headerParameter(const QByteArray& header, const QByteArray& parameter) {
  // The parameter must be passed in lower case, because only the header's side is lowered before
  // comparing. Items without "=", such as the leading "form-data", are skipped, the first match
  // wins, and an absent parameter gives an empty value. One pair of surrounding quotes is removed;
  // an unquoted value is taken as it is.
  for (const QByteArray& raw : header.split(';')) {
    const QByteArray item = raw.trimmed();
    const int eq = item.indexOf('=');
    if (eq < 0 || item.left(eq).trimmed().toLower() != parameter) continue;
    QByteArray value = item.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return {};
}

// The parts of a multipart/form-data body; none when the body does not follow the boundary.
std::optional<QList<FormPart>> formParts(const QByteArray& body, const QByteArray& boundary) {
  // An empty boundary would leave "--" as the delimiter, which ordinary content can contain.
  if (boundary.isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  QList<FormPart> parts;
  // Whatever precedes the first delimiter is skipped.
  qsizetype pos = body.indexOf(delimiter);
  if (pos < 0) return std::nullopt;
  while (true) {
    // At the top of each round pos stands on a delimiter. What follows it decides: "--" ends the
    // body, a line break starts another part, and anything else makes the whole body malformed.
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") return parts;  // the closing delimiter
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
    if (headersEnd < 0) return std::nullopt;
    FormPart part;
    // Splitting at '\n' leaves a '\r' at the end of each line; trimming the value removes it.
    for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
      const int colon = line.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-disposition") {
        part.name = QString::fromUtf8(headerParameter(value, "name"));
        part.isFile = value.contains("filename=");
        part.fileName = QString::fromUtf8(headerParameter(value, "filename"));
      } else if (name == "content-type") {
        part.contentType = value;
      }
    }
    // The line break before a delimiter belongs to the delimiter, not to the content, so the bytes
    // stop ahead of it and content that ends in its own line break keeps it. A part with no
    // delimiter after it is refused rather than cut short.
    const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
    if (next < 0) return std::nullopt;
    part.bytes = body.mid(headersEnd + 4, next - headersEnd - 4);
    parts << part;
    // Steps over the line break only, leaving pos on the "--" of the delimiter as the top of the
    // loop expects.
    pos = next + 2;
  }
}

// One byte range of `Range: bytes=...` against an object of `size` bytes: [first, last], or none
// when the header asks for no satisfiable single range. Several ranges are served whole.
enum class RangeAsk { None, Satisfiable, Unsatisfiable };
// With size 1000, "bytes=0-99" gives 0 to 99, "bytes=900-" gives 900 to 999, "bytes=-200" gives
// 800 to 999, and "bytes=500-2000" is cut to 500 to 999. "bytes=1000-" is Unsatisfiable. first and
// last hold a usable range only when the result is Satisfiable; None leaves them untouched and
// means the header is ignored.
RangeAsk byteRange(const QByteArray& header, qint64 size, qint64* first, qint64* last) {
  const QByteArray h = header.trimmed();
  if (!h.startsWith("bytes=") || h.contains(',')) return RangeAsk::None;
  const QByteArray spec = h.mid(6).trimmed();
  const int dash = spec.indexOf('-');
  if (dash < 0) return RangeAsk::None;
  bool okFirst = false, okLast = false;
  const qint64 a = spec.left(dash).toLongLong(&okFirst);
  const qint64 b = spec.mid(dash + 1).toLongLong(&okLast);
  // With the dash in front the first number is missing by design, so a failed parse counts against
  // the header only when there was text before the dash.
  if (!okFirst && dash > 0) return RangeAsk::None;
  if (dash == 0) {  // the last b bytes
    // "bytes=-0" is well formed but asks for no bytes, hence Unsatisfiable; "bytes=-" has no
    // number at all and is ignored.
    if (!okLast || b <= 0) return okLast ? RangeAsk::Unsatisfiable : RangeAsk::None;
    *first = std::max<qint64>(0, size - b);
    *last = size - 1;
    // An empty object has no last byte: last would be -1 here.
    return size == 0 ? RangeAsk::Unsatisfiable : RangeAsk::Satisfiable;
  }
  // A reversed range such as "bytes=5-2" is invalid rather than out of bounds, so it is ignored
  // and the object is served whole. This must come before the size check, or "bytes=2000-5" on a
  // small object would be answered with 416.
  if (okLast && b < a) return RangeAsk::None;
  // Positions count from 0, so the first one past the end equals size. On an empty object this
  // refuses every range that names a first byte.
  if (a >= size) return RangeAsk::Unsatisfiable;
  *first = a;
  *last = okLast ? std::min(b, size - 1) : size - 1;
  return RangeAsk::Satisfiable;
}

}  // namespace

StorageService::StorageService(LocalBackend& backend) : backend_(backend) {
  // A fresh random key for each instance, so links signed by an earlier one no longer verify.
  // generate() fills whole 32-bit words: the 32 bytes are 8 of them, and another length would have
  // to stay a multiple of 4.
  secret_.resize(32);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(secret_.data()),
                                       reinterpret_cast<quint32*>(secret_.data() + secret_.size()));
}

StorageService::~StorageService() = default;

// ---- test and seed API ------------------------------------------------------------------------
void StorageService::createBucket(const QString& name, bool isPublic, std::optional<qint64> fileSizeLimit,
                                  QStringList allowedMimeTypes) {
  Bucket b;
  b.id = name;
  b.isPublic = isPublic;
  b.fileSizeLimit = fileSizeLimit;
  b.allowedMimeTypes = std::move(allowedMimeTypes);
  b.createdAt = now();
  // insert() replaces a bucket of the same name together with the objects in it, so creating a
  // bucket again empties it.
  buckets_.insert(name, std::move(b));
}

bool StorageService::hasBucket(const QString& name) const { return buckets_.contains(name); }

// Stores directly, without the access rules or the bucket's size and type limits that upload()
// applies. A missing bucket or an invalid name throws instead of producing a reply. Putting to a
// name already in use replaces the object and gives it a new id and creation time, whereas an
// overwriting upload keeps both.
void StorageService::putObject(const QString& bucket, const QString& path, QByteArray bytes, QString contentType,
                               QString owner) {
  auto it = buckets_.find(bucket);
  if (it == buckets_.end()) throw tx::StateError(QStringLiteral("no bucket named %1").arg(bucket));
  if (!validName(path)) throw tx::StateError(QStringLiteral("invalid object name %1").arg(path));
  StoredObject o;
  o.bytes = std::move(bytes);
  o.contentType = std::move(contentType);
  o.cacheControl = QStringLiteral("max-age=3600");
  o.owner = std::move(owner);
  o.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  o.createdAt = o.updatedAt = now();
  it->objects.insert(path, std::move(o));
}

// Returns a copy, bytes included, so changing the result does not change the stored object, and it
// stays usable after a later delete.
std::optional<StorageService::StoredObject> StorageService::object(const QString& bucket, const QString& path) const {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return std::nullopt;
  auto o = b->objects.find(path);
  if (o == b->objects.end()) return std::nullopt;
  return *o;
}

QStringList StorageService::objectNames(const QString& bucket) const {
  auto b = buckets_.find(bucket);
  return b == buckets_.end() ? QStringList() : QStringList(b->objects.keys());
}

QStringList StorageService::bucketNames() const { return buckets_.keys(); }

bool StorageService::removeObject(const QString& bucket, const QString& path) {
  auto b = buckets_.find(bucket);
  return b != buckets_.end() && b->objects.remove(path) > 0;
}

// A section that is not an array is ignored and a bucket without a name is skipped, but an invalid
// object path throws out of putObject(), leaving what was loaded before it in place. Each bucket
// is created before its objects because putObject() requires it.
void StorageService::loadSeed(const Json& section) {
  if (!section.is_array()) return;
  for (const Json& bucket : section) {
    const QString name = tx::textOf(bucket, "name");
    if (name.isEmpty()) continue;
    std::optional<qint64> limit;
    if (tx::has(bucket, "file_size_limit")) limit = tx::intOf(tx::field(bucket, "file_size_limit"));
    // A missing or non-array field leaves this empty, which mimeAllowed() reads as no restriction.
    QStringList mimeTypes;
    for (const Json& m :
         tx::field(bucket, "allowed_mime_types").is_array() ? tx::field(bucket, "allowed_mime_types") : Json::array())
      mimeTypes << tx::textOf(m);
    // Only the JSON value true makes the bucket public; the text "true" or the number 1 does not.
    createBucket(name, tx::field(bucket, "public") == Json(true), limit, mimeTypes);
    for (const Json& o : tx::objectsOf(tx::field(bucket, "objects"))) {
      // "base64" wins when both fields are present; "text" is stored as UTF-8.
      const QByteArray bytes = tx::has(o, "base64") ? QByteArray::fromBase64(tx::textOf(o, "base64").toLatin1())
                                                    : tx::textOf(o, "text").toUtf8();
      const QString type =
          tx::has(o, "content_type") ? tx::textOf(o, "content_type") : QStringLiteral("application/octet-stream");
      putObject(name, tx::textOf(o, "path"), bytes, type, tx::textOf(o, "owner"));
    }
  }
}

// Builds the complete set first and then replaces the former one in a single step. Once a set is
// installed, allows() refuses every bucket it does not list, so even an empty section turns
// "everything allowed" into "nothing allowed" unless an access rule function is set.
void StorageService::setRules(const Json& section) {
  Rules rules;
  const QString from = tx::textOf(section, "roles_from");
  // The text before the first dot is the table and all the rest the column: "members.role" gives
  // "members" and "role". Without a dot both stay empty and the set has no role table.
  if (from.contains(QLatin1Char('.'))) {
    rules.roleTable = from.section(QLatin1Char('.'), 0, 0);
    rules.roleColumn = from.section(QLatin1Char('.'), 1);
  }
  const Json& buckets = tx::field(section, "buckets");
  if (buckets.is_object()) {
    for (auto it = buckets.begin(); it != buckets.end(); ++it) {
      QList<Rule>& list = rules.buckets[QString::fromStdString(it.key())];
      for (const Json& r : tx::objectsOf(it.value())) {
        Rule rule;
        for (const Json& o : tx::field(r, "for").is_array() ? tx::field(r, "for") : Json::array())
          rule.operations << tx::textOf(o);
        for (const Json& o : tx::field(r, "roles").is_array() ? tx::field(r, "roles") : Json::array())
          rule.roles << tx::textOf(o);
        // Counted from 1; 0, the default, means that the rule does not look at folders.
        rule.folder = int(tx::intOr(tx::field(r, "folder"), 0));
        rule.owner = tx::field(r, "owner") == Json(true);
        list << rule;
      }
    }
  }
  rules_ = std::move(rules);
}

bool StorageService::allows(const Caller& caller, const QString& operation, const QString& bucket, const QString& name,
                            const StoredObject* object) const {
  // An access rule function decides alone and the stored rules are then not consulted. With
  // neither, everything is allowed. With stored rules, the first rule whose conditions all hold
  // grants the operation; rules can only add access, so their order does not change the outcome.
  if (accessRule_) return accessRule_(caller, operation, bucket, name, object);
  if (!rules_) return true;
  const auto granted = rules_->buckets.constFind(bucket);
  if (granted == rules_->buckets.constEnd()) return false;
  // A signed-in caller does not also count as "anon", so a rule meant for both has to name both.
  QStringList roles{caller.signedIn() ? QStringLiteral("authenticated") : QStringLiteral("anon")};
  bool roleRead = false;
  for (const Rule& rule : *granted) {
    if (!rule.operations.contains(operation)) continue;
    // The role table is read at most once per call, and only when some rule covers the operation.
    // Later rules reuse the roles gathered here, which matters in list(), where this method runs
    // for every object in the folder.
    if (caller.signedIn() && !roleRead) {
      roleRead = true;
      if (backend_.db().hasTable(rules_->roleTable))
        for (const Json& row :
             backend_.db().rowsWhere(rules_->roleTable, QStringLiteral("id"), Json(caller.userId.toStdString())))
          roles << tx::textOf(row, rules_->roleColumn.toStdString().c_str());
    }
    // A rule with an empty role list matches nobody.
    if (!std::any_of(rule.roles.cbegin(), rule.roles.cend(), [&](const QString& r) { return roles.contains(r); }))
      continue;
    // The chosen folder must be named after the caller's id. With folder 2, "a/u1/f.png" has three
    // segments and segments[1] is "u1", so user u1 passes; "a/u1" has only two, the second being
    // the object's name, and fails.
    if (rule.folder > 0) {
      const QStringList segments = name.split(QLatin1Char('/'));
      // The last segment is the object's own name, not a folder.
      if (!caller.signedIn() || rule.folder >= segments.size() || segments[rule.folder - 1] != caller.userId) continue;
    }
    // An insert is asked without an object, so the owner condition does not restrict it; upload()
    // then records the caller as owner.
    if (rule.owner && object && (!caller.signedIn() || object->owner != caller.userId)) continue;
    return true;
  }
  return false;
}

// ---- routing ----------------------------------------------------------------------------------
Reply StorageService::handle(const Request& request, const Caller& caller) {
  // Runs ahead of all routing, so a test can replace any reply. A HEAD request it lets through
  // reaches it a second time as GET, because the HEAD branch calls handle() again.
  if (interceptor_) {
    if (auto injected = interceptor_(request, caller)) return *injected;
  }
  // The prefix is cut by length without being compared, so the caller must pass only paths that
  // begin with "/storage/v1".
  const QString route = request.path.mid(QStringLiteral("/storage/v1").size());
  const QString& m = request.method;
  auto after = [&](const char* prefix) { return route.mid(int(qstrlen(prefix))); };

  // HEAD is answered as GET without the body (the official client's exists() asks that way).
  if (m == QLatin1String("HEAD")) {
    Request get = request;
    get.method = QStringLiteral("GET");
    Reply reply = handle(get, caller);
    reply.body.clear();
    return reply;
  }
  // The longer prefixes have to be tested before the plain "/object/" at the end, which matches
  // them too: "/object/sign/b/x" would otherwise be read as object "sign/b/x"'s tail in a bucket
  // called "sign".
  if (route.startsWith(QLatin1String("/object/sign/"))) {
    const QString target = after("/object/sign/");
    auto [bucket, name] = splitTarget(target);
    // The slash tells the two forms apart: "b" signs many names given in the body, "b/x.png" signs
    // one. "b/" goes to sign(), which refuses the empty name.
    if (m == QLatin1String("POST") && !target.contains(QLatin1Char('/'))) return signMany(request, caller, bucket);
    if (m == QLatin1String("POST")) return sign(request, caller, bucket, name);
    // No caller is passed on: the token in the query decides, so a link works for whoever holds
    // it.
    if (m == QLatin1String("GET")) return serveSigned(request, bucket, name);
  } else if (route.startsWith(QLatin1String("/object/public/"))) {
    auto [bucket, name] = splitTarget(after("/object/public/"));
    if (m == QLatin1String("GET")) return servePublic(request, bucket, name);
  } else if (route.startsWith(QLatin1String("/object/authenticated/"))) {
    auto [bucket, name] = splitTarget(after("/object/authenticated/"));
    if (m == QLatin1String("GET")) return download(request, caller, bucket, name);
  } else if (route.startsWith(QLatin1String("/object/list/"))) {
    const QString bucket = after("/object/list/");
    if (m == QLatin1String("POST") && !bucket.contains(QLatin1Char('/'))) return list(request, caller, bucket);
  } else if (route.startsWith(QLatin1String("/object/"))) {
    auto [bucket, name] = splitTarget(after("/object/"));
    const bool whole = !after("/object/").contains(QLatin1Char('/'));
    if (whole && m == QLatin1String("DELETE")) return removeMany(request, caller, bucket);
    if (!whole) {
      if (m == QLatin1String("POST")) {
        // POST creates unless this header says "true", in any letter case; PUT always overwrites.
        const bool upsert = request.header("x-upsert").trimmed().toLower() == "true";
        return upload(request, caller, bucket, name, upsert);
      }
      if (m == QLatin1String("PUT")) return upload(request, caller, bucket, name, true);
      if (m == QLatin1String("GET")) return download(request, caller, bucket, name);
      if (m == QLatin1String("DELETE")) return removeOne(caller, bucket, name);
    }
  }
  // Also reached when the path is known but the method is not one it takes.
  return Reply::notUnderstood(QStringLiteral("storage route not supported: %1 %2").arg(m, request.path));
}

// ---- operations -------------------------------------------------------------------------------
Reply StorageService::upload(const Request& request, const Caller& caller, const QString& bucket, const QString& name,
                             bool overwrite) {
  // The order of the checks decides which error a request with several problems gets: bucket,
  // name, form, permission, size, type and last the taken name. Nothing is stored until all have
  // passed.
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  if (!validName(name)) return invalidKey(name);
  const QByteArray type = request.header("content-type");
  QByteArray bytes = request.body;
  // For a plain body the request's own headers describe the object; for a form both values are
  // replaced below by what the form says.
  QString contentType = type.isEmpty() ? QStringLiteral("application/octet-stream") : QString::fromUtf8(type);
  const QByteArray cache = request.header("cache-control");
  QString cacheControl = cache.isEmpty() ? QStringLiteral("no-cache") : QString::fromUtf8(cache);
  if (type.toLower().startsWith("multipart/form-data")) {
    // The official client sends a file (Blob) as a form: a "cacheControl" field with the seconds,
    // then the file part, whose own type becomes the object's; the service stores the cache time
    // as "max-age=<seconds>" (its upload documentation: cacheControl is the seconds the asset is
    // cached, 3600 by default).
    const auto parts = formParts(request.body, headerParameter(type, "boundary"));
    if (!parts) return badRequest(QStringLiteral("Malformed multipart body"));
    // Points into parts, which lives only as long as this block; that is why the bytes and the
    // type are copied out before it ends.
    const FormPart* file = nullptr;
    QString cacheSeconds;
    for (const FormPart& part : *parts) {
      // The first file is stored and further ones are ignored, while a repeated cacheControl field
      // takes the last value.
      if (part.isFile && !file) file = &part;
      else if (!part.isFile && part.name == QLatin1String("cacheControl"))
        cacheSeconds = QString::fromUtf8(part.bytes).trimmed();
    }
    if (!file) return badRequest(QStringLiteral("The multipart body has no file"));
    bytes = file->bytes;
    contentType =
        file->contentType.isEmpty() ? QStringLiteral("application/octet-stream") : QString::fromUtf8(file->contentType);
    cacheControl = cacheSeconds.isEmpty() ? QStringLiteral("no-cache") : QStringLiteral("max-age=") + cacheSeconds;
  }
  auto existing = b->objects.find(name);
  const bool exists = existing != b->objects.end();
  // Who may write is asked first, and the insert before the name's uniqueness, as the database
  // behind the service does: "Duplicate" answers only one who could have written the object, so
  // the key alone cannot ask whether a private object exists.
  const bool replacing = exists && overwrite;
  // An update is judged against the stored object, so an owner condition looks at the present
  // owner, before the caller is written in as the new one.
  if (replacing ? !allows(caller, QStringLiteral("update"), bucket, name, &*existing)
                : !allows(caller, QStringLiteral("insert"), bucket, name, nullptr))
    return storageError(400, "403", "Unauthorized", "new row violates row-level security policy");
  // Two sets of limits apply, the bucket's own and those in bounds_, and an upload must satisfy
  // both. Form uploads are measured by the file's bytes, without the surrounding form, and a file
  // of exactly the limit is accepted.
  const UploadBounds bounds = bounds_.value(bucket);
  if ((b->fileSizeLimit && bytes.size() > *b->fileSizeLimit) || (bounds.sizeLimit && bytes.size() > *bounds.sizeLimit))
    return storageError(413, "413", "Payload too large", "The object exceeded the maximum allowed size");
  if (!mimeAllowed(b->allowedMimeTypes, contentType) || !mimeAllowed(bounds.types, contentType))
    return storageError(415, "415", "invalid_mime_type",
                        QStringLiteral("mime type %1 is not supported").arg(contentType));
  // The name is taken whoever may see it (the key is unique in the objects table).
  if (exists && !overwrite) return storageError(400, "409", "Duplicate", "The resource already exists");

  StoredObject o;
  if (existing != b->objects.end()) {
    // An overwrite keeps the id and creation time, so references by id survive; content, type,
    // cache time, owner and update time are all replaced.
    o = *existing;
  } else {
    o.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    o.createdAt = now();
  }
  o.bytes = bytes;
  o.contentType = contentType;
  o.cacheControl = cacheControl;
  o.owner = caller.userId;
  o.updatedAt = now();
  // Taken before o is moved into the map, after which its members can no longer be relied on.
  const QString id = o.id;
  b->objects.insert(name, std::move(o));
  return Reply::json(200, Json{{"Id", id.toStdString()}, {"Key", (bucket + QLatin1Char('/') + name).toStdString()}});
}

// The token is the encoded claims, a dot, and the encoded HMAC-SHA256 of the claims. The MAC
// covers the encoded text rather than the JSON, so serveSigned() can check it on the characters
// received, before decoding anything. expiresAt is in seconds since the epoch.
QByteArray StorageService::tokenFor(const QString& url, qint64 expiresAt) const {
  const QByteArray payload = base64Url(tx::dumpJson(Json{{"url", url.toStdString()}, {"exp", expiresAt}}));
  const QByteArray mac = QMessageAuthenticationCode::hash(payload, secret_, QCryptographicHash::Sha256);
  return payload + '.' + base64Url(mac);
}

Reply StorageService::sign(const Request& request, const Caller& caller, const QString& bucket, const QString& name) {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  if (!validName(name)) return invalidKey(name);
  auto o = b->objects.find(name);
  // Asked before the body is looked at, so a caller without access learns nothing from the errors
  // about expiresIn.
  if (o == b->objects.end() || !allows(caller, QStringLiteral("select"), bucket, name, &*o)) return objectNotFound();
  const std::optional<qint64> expiresIn = tx::intOf(tx::field(request.json(), "expiresIn"));
  if (!expiresIn || *expiresIn < 1) return badRequest(QStringLiteral("body/expiresIn must be >= 1"));
  return Reply::json(200, Json{{"signedURL", signedPath(bucket, name, *expiresIn).toStdString()}});
}

// The hosted service puts the object's name into the link as it is, not percent-encoded
// ("/object/sign/<bucket>/<name>?token=..."); its official client then encodes the whole link
// with encodeURI, so an encoded name here would be encoded twice and the link refused.
QString StorageService::signedPath(const QString& bucket, const QString& name, qint64 expiresIn) const {
  // This exact text goes into the token and serveSigned() rebuilds it from the request's bucket
  // and name. Both must join the two in the same way, or every link is refused.
  const QString url = bucket + QLatin1Char('/') + name;
  const QByteArray token = tokenFor(url, now().toSecsSinceEpoch() + expiresIn);
  // The two-argument arg() fills both places in one pass, so a name that itself contains "%2"
  // stays as it is. The path is relative to "/storage/v1", which signedUrl() puts in front.
  return QStringLiteral("/object/sign/%1?token=%2").arg(url, QString::fromLatin1(token));
}

// Signs without looking up the object or asking the rules; sign() and signMany() do both before
// they call signedPath().
QString StorageService::signedUrl(const QString& bucket, const QString& name, qint64 expiresIn) const {
  return backend_.baseUrl() + QStringLiteral("/storage/v1") + signedPath(bucket, name, expiresIn);
}

// Several links in one request: POST /object/sign/<bucket> {expiresIn, paths}. Each name gets
// {error, path, signedURL}; a name without an object gets the service's error text and a null
// link instead of failing the whole request.
Reply StorageService::signMany(const Request& request, const Caller& caller, const QString& bucket) {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  const Json body = request.json();
  const std::optional<qint64> expiresIn = tx::intOf(tx::field(body, "expiresIn"));
  if (!expiresIn || *expiresIn < 1) return badRequest(QStringLiteral("body/expiresIn must be >= 1"));
  const Json& paths = tx::field(body, "paths");
  if (!paths.is_array() || paths.empty())
    return badRequest(QStringLiteral("body/paths must NOT have fewer than 1 items"));
  Json out = Json::array();
  for (const Json& p : paths) {
    const QString name = tx::textOf(p);
    // An invalid name is treated like a missing one, so it yields an entry with an error and the
    // other names still get their links.
    const auto o = validName(name) ? b->objects.constFind(name) : b->objects.constEnd();
    if (o != b->objects.constEnd() && allows(caller, QStringLiteral("select"), bucket, name, &*o)) {
      out.push_back(Json{{"error", nullptr},
                         {"path", name.toStdString()},
                         {"signedURL", signedPath(bucket, name, *expiresIn).toStdString()}});
    } else {
      out.push_back(Json{{"error", "Either the object does not exist or you do not have access to it"},
                         {"path", name.toStdString()},
                         {"signedURL", nullptr}});
    }
  }
  return Reply::json(200, out);
}

Reply StorageService::serveSigned(const Request& request, const QString& bucket, const QString& name) {
  const QByteArray token = request.queryValue(QStringLiteral("token")).toLatin1();
  if (token.isEmpty()) return storageError(400, "400", "Error", "querystring must have required property 'token'");
  const int dot = token.indexOf('.');
  const QByteArray payload = token.left(dot);
  // Computed over the payload as it arrived, and compared before the payload is parsed, so the
  // claims read below come only from a token signed with this instance's key.
  const QByteArray mac = QMessageAuthenticationCode::hash(payload, secret_, QCryptographicHash::Sha256);
  if (dot < 0 || !sameBytes(base64Url(mac), token.mid(dot + 1)))
    return storageError(400, "400", "InvalidJWT", "invalid signature");
  Json claims;
  try {
    claims = tx::parseJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding));
  } catch (const tx::FormatException&) {
    return storageError(400, "400", "InvalidJWT", "jwt malformed");
  }
  // The expiry second itself is already too late: with exp 1000, a request at 999 is served and
  // one at 1000 is refused.
  if (now().toSecsSinceEpoch() >= tx::intOr(tx::field(claims, "exp")))
    return storageError(400, "400", "InvalidJWT", "jwt expired");
  // Ties the token to one object; otherwise a valid token for one name would open every other name
  // too.
  if (tx::textOf(claims, "url") != bucket + QLatin1Char('/') + name)
    return storageError(400, "400", "InvalidSignature", "The url do not match the signature");
  // The object is looked up at the time of the request: one deleted since signing gives 404, one
  // overwritten is served with its new content. The access rules are not asked again, since they
  // were asked when the link was requested.
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  auto o = b->objects.find(name);
  if (o == b->objects.end()) return objectNotFound();
  return serve(request, *o);
}

Reply StorageService::servePublic(const Request& request, const QString& bucket, const QString& name) {
  // Neither a caller nor the access rules play a part here; the bucket's public flag alone opens
  // its objects.
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  // A private bucket does not say whether the object exists.
  if (!b->isPublic) return objectNotFound();
  auto o = b->objects.find(name);
  if (o == b->objects.end()) return objectNotFound();
  return serve(request, *o);
}

Reply StorageService::download(const Request& request, const Caller& caller, const QString& bucket,
                               const QString& name) {
  // Applies to public buckets as well and comes before any lookup, so without signing in this
  // route gives the same answer whether or not the bucket exists.
  if (!caller.signedIn()) return storageError(403, "403", "Unauthorized", "Sign in to read this object");
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  auto o = b->objects.find(name);
  if (o == b->objects.end() || !allows(caller, QStringLiteral("select"), bucket, name, &*o)) return objectNotFound();
  return serve(request, *o);
}

// Objects are served with byte ranges, as the hosted service does for every object route: a
// media player seeking in a lesson video asks `Range: bytes=<first>-<last>` and expects
// 206 Partial Content with Content-Range (RFC 9110 section 14); a range past the end is 416.
Reply StorageService::serve(const Request& request, const StoredObject& object) const {
  const qint64 size = object.bytes.size();
  qint64 first = 0, last = size - 1;
  const RangeAsk ask = byteRange(request.header("range"), size, &first, &last);
  if (ask == RangeAsk::Unsatisfiable) {
    Reply r = storageError(416, "416", "InvalidRange", "The requested range is not satisfiable");
    r.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
    return r;
  }
  // Both ends are inclusive, hence the + 1: 0 to 99 is 100 bytes.
  Reply r = ask == RangeAsk::Satisfiable
                ? Reply::text(206, object.bytes.mid(first, last - first + 1), object.contentType.toUtf8())
                : Reply::text(200, object.bytes, object.contentType.toUtf8());
  if (ask == RangeAsk::Satisfiable)
    r.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                           QByteArray::number(size)});
  r.headers.append({QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")});
  r.headers.append({"Cache-Control", object.cacheControl.toUtf8()});
  // A link made with a download name (`download=<name>`, or empty for the object's own) asks
  // for the file to be saved, as the service's renderer answers: the name percent-encoded as
  // JavaScript's encodeURIComponent does, plain and as the RFC 5987 form.
  if (request.hasQuery(QStringLiteral("download"))) {
    const QString name = request.queryValue(QStringLiteral("download"));
    // Qt already leaves letters, digits and "-._~" alone; the extra characters are those that
    // encodeURIComponent also keeps. "a b(1).png" becomes "a%20b(1).png".
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!'()*");
    r.headers.append({"Content-Disposition",
                      name.isEmpty() ? QByteArray("attachment;")
                                     : "attachment; filename=" + encoded + "; filename*=UTF-8''" + encoded + ';'});
  }
  // Hashes the whole object even when only a range is sent, so all pieces of one version carry the
  // same tag. It equals the eTag in objectRow().
  r.headers.append({"ETag", '"' + QCryptographicHash::hash(object.bytes, QCryptographicHash::Md5).toHex() + '"'});
  return r;
}

Json StorageService::objectRow(const QString& bucket, const QString& name, const StoredObject& o) const {
  // An object without an owner shows null rather than an empty text.
  Json owner = o.owner.isEmpty() ? Json() : Json(o.owner.toStdString());
  return Json{
      {"bucket_id", bucket.toStdString()},
      {"name", name.toStdString()},
      {"owner", owner},
      {"owner_id", owner},
      {"id", o.id.toStdString()},
      {"updated_at", isoTime(o.updatedAt).toStdString()},
      {"created_at", isoTime(o.createdAt).toStdString()},
      {"last_accessed_at", isoTime(o.updatedAt).toStdString()},
      {"metadata",
       Json{{"eTag", ('"' + QCryptographicHash::hash(o.bytes, QCryptographicHash::Md5).toHex() + '"').toStdString()},
            {"size", o.bytes.size()},
            {"mimetype", o.contentType.toStdString()},
            {"cacheControl", o.cacheControl.toStdString()},
            {"lastModified", isoTime(o.updatedAt).toStdString()},
            {"contentLength", o.bytes.size()},
            {"httpStatusCode", 200}}}};
}

// The entries of "prefixes" are compared as complete object names, so a folder name removes
// nothing below it. Names that are missing or that the caller may not delete are passed over, and
// the reply lists only what was removed; a name given twice appears once, as the second lookup
// finds nothing.
Reply StorageService::removeMany(const Request& request, const Caller& caller, const QString& bucket) {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  const Json body = request.json();
  const Json& prefixes = tx::field(body, "prefixes");
  if (!prefixes.is_array()) return badRequest(QStringLiteral("body must have required property 'prefixes'"));
  Json removed = Json::array();
  for (const Json& p : prefixes) {
    const QString name = tx::textOf(p);
    auto o = b->objects.find(name);
    if (o == b->objects.end() || !allows(caller, QStringLiteral("delete"), bucket, name, &*o)) continue;
    // The row has to be built before the erase, which invalidates the iterator.
    removed.push_back(objectRow(bucket, name, *o));
    b->objects.erase(o);
  }
  return Reply::json(200, removed);
}

Reply StorageService::removeOne(const Caller& caller, const QString& bucket, const QString& name) {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  auto o = b->objects.find(name);
  if (o == b->objects.end() || !allows(caller, QStringLiteral("delete"), bucket, name, &*o)) return objectNotFound();
  b->objects.erase(o);
  return Reply::json(200, Json{{"message", "Successfully deleted"}});
}

Reply StorageService::list(const Request& request, const Caller& caller, const QString& bucket) {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return bucketNotFound();
  const Json body = request.json();
  QString prefix = tx::textOf(body, "prefix");
  while (prefix.startsWith(QLatin1Char('/'))) prefix.remove(0, 1);
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  // The slash is put back after trimming so that only whole folder names match: "/a/b/" becomes
  // "a/b/", which takes in "a/b/x.png" but not "a/bc.png". An empty prefix lists from the top of
  // the bucket.
  const QString folder = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
  const QString search = tx::textOf(body, "search");
  const qint64 limit = tx::has(body, "limit") ? tx::intOr(tx::field(body, "limit"), 100) : 100;
  const qint64 offset = tx::intOr(tx::field(body, "offset"), 0);
  const Json& sortBy = tx::field(body, "sortBy");
  const QString column = tx::has(sortBy, "column") ? tx::textOf(sortBy, "column") : QStringLiteral("name");
  const bool descending = tx::textOf(sortBy, "order").toLower() == QLatin1String("desc");
  static const QStringList columns = {QStringLiteral("name"), QStringLiteral("created_at"),
                                      QStringLiteral("updated_at"), QStringLiteral("last_accessed_at")};
  // The column becomes the key that the comparison reads from each row, so only keys present in
  // folder rows and object rows alike may pass. A new sort column must be added to both.
  if (!columns.contains(column)) return badRequest(QStringLiteral("cannot sort by %1").arg(column));
  if (limit < 0 || offset < 0) return badRequest(QStringLiteral("limit and offset must be >= 0"));

  struct Entry {
    QString name;
    Json row;
  };
  QList<Entry> entries;
  QSet<QString> folders;
  for (auto it = b->objects.cbegin(); it != b->objects.cend(); ++it) {
    if (!it.key().startsWith(folder)) continue;
    // Objects the caller may not read are not there for them, nor are folders of only such.
    if (!allows(caller, QStringLiteral("select"), bucket, it.key(), &*it)) continue;
    // Only the next level is shown. For folder "a/", the object "a/x.png" gives the entry "x.png",
    // while "a/b/c.png" leaves "b/c.png" and gives the folder "b".
    const QString rest = it.key().mid(folder.size());
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString entryName = slash < 0 ? rest : rest.left(slash);
    // Matches the beginning of the entry's name at this level, not the full path or the middle of
    // the name.
    if (!entryName.startsWith(search, Qt::CaseInsensitive)) continue;
    if (slash >= 0) {
      // Folders are not stored but derived from object names, so many objects lead to the same one
      // and it is listed once.
      if (folders.contains(entryName)) continue;
      folders.insert(entryName);
      entries.append({entryName, Json{{"name", entryName.toStdString()},
                                      {"id", nullptr},
                                      {"updated_at", nullptr},
                                      {"created_at", nullptr},
                                      {"last_accessed_at", nullptr},
                                      {"metadata", nullptr}}});
    } else {
      Json row = objectRow(bucket, it.key(), *it);
      Json item = Json::object();
      for (const char* key : {"name", "id", "updated_at", "created_at", "last_accessed_at", "metadata"})
        item[key] = row[key];
      // objectRow() puts in the full path; a listing shows the name relative to the folder.
      item["name"] = entryName.toStdString();
      entries.append({entryName, std::move(item)});
    }
  }
  // Folders carry no times: as in SQL, nulls sort after every value going up and before going down.
  const std::string key = column.toStdString();
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
    const Json& a = x.row[key];
    const Json& c = y.row[key];
    // Exactly one side is null here. Going up, the entry with a value comes first; going down, the
    // folder does.
    if (a.is_null() != c.is_null()) return descending ? a.is_null() : c.is_null();
    if (!a.is_null()) {
      const QString av = tx::textOf(a), cv = tx::textOf(c);
      if (av != cv) return descending ? av > cv : av < cv;
    }
    // Equal values, and two folders under a time column, fall back to the name in the same
    // direction, which keeps the order fixed from one page to the next.
    return descending ? x.name > y.name : x.name < y.name;
  });
  Json out = Json::array();
  // The page is cut after filtering and sorting, so offset counts visible entries: with five of
  // them, offset 2 and limit 2 return the third and fourth. An offset past the end gives an empty
  // array.
  for (qint64 i = offset; i < entries.size() && i < offset + limit; ++i) out.push_back(entries[i].row);
  return Reply::json(200, out);
}

}  // namespace lb
