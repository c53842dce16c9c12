#include "storage.h"

#include "backend_client.h"

namespace tx {

namespace {

StorageException invalidKey(const QString& path) {
  return StorageException(QStringLiteral("Invalid key: %1").arg(path), 400, QStringLiteral("InvalidKey"));
}

// Segments are encoded one by one so that a "?", "#" or "%" in a name stays part of the name
// and only our own slashes separate folders.
QByteArray encodedPath(const QString& normalized) {
  QByteArray out;
  const QStringList segments = normalized.split(QLatin1Char('/'));
  for (const QString& segment : segments) {
    if (!out.isEmpty()) out += '/';
    out += QUrl::toPercentEncoding(segment);
  }
  return out;
}

[[noreturn]] void throwStorageError(const HttpResponse& response) {
  Json body;
  try {
    body = parseJson(response.body);
  } catch (const FormatException&) {
  }
  if (body.is_object()) {
    QString message;
    if (has(body, "message")) message = textOf(body, "message");
    else if (has(body, "error")) message = textOf(body, "error");
    else message = QString::fromUtf8(response.body);
    QString error = has(body, "error") ? textOf(body, "error") : textOf(body, "code");
    // The service names the real condition in "statusCode" (a duplicate name comes as 400 with
    // "409"), so that one wins over the HTTP status.
    const int status = int(intOf(field(body, "statusCode")).value_or(response.status));
    throw StorageException(message, status, error);
  }
  const QString message =
      response.body.isEmpty() ? QString::fromUtf8(response.reasonPhrase) : QString::fromUtf8(response.body);
  throw StorageException(message, response.status);
}

Json decodedReply(const HttpResponse& response) {
  if (response.body.trimmed().isEmpty()) return Json();
  try {
    return parseJson(response.body);
  } catch (const FormatException&) {
    return Json(response.body.toStdString());
  }
}

// A listing must be JSON: a reply that cannot be read is a failure, never an empty list.
Json strictReply(const HttpResponse& response) {
  if (response.body.trimmed().isEmpty()) return Json();
  return parseJson(response.body);
}

}  // namespace

QString normalizedObjectPath(const QString& path) {
  QStringList kept;
  for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) throw invalidKey(path);
    for (QChar c : segment)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) throw invalidKey(path);
    kept << segment;
  }
  if (kept.isEmpty()) throw invalidKey(path);
  return kept.join(QLatin1Char('/'));
}

namespace {

struct Target {
  QUrl url;
  QString path;  // normalised
};

Target objectTarget(const BackendClient& client, const QString& route, const QString& bucket, const QString& path) {
  const QString normalized = normalizedObjectPath(path);
  QByteArray url = client.storageUrl().toEncoded() + '/' + route.toUtf8() + '/' + QUrl::toPercentEncoding(bucket) +
                   '/' + encodedPath(normalized);
  return {QUrl::fromEncoded(url, QUrl::StrictMode), normalized};
}

QUrl bucketTarget(const BackendClient& client, const QString& route, const QString& bucket) {
  return QUrl::fromEncoded(
      client.storageUrl().toEncoded() + '/' + route.toUtf8() + '/' + QUrl::toPercentEncoding(bucket), QUrl::StrictMode);
}

QCoro::Task<HttpResponse> sendChecked(BackendClient* client, HttpRequest request) {
  HttpResponse response = co_await client->send(std::move(request));
  if (!response.isSuccess()) throwStorageError(response);
  co_return response;
}

HttpRequest jsonRequest(const QByteArray& method, QUrl url, const Json& body) {
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.setHeader("Content-Type", "application/json");
  request.body = dumpJson(body);
  return request;
}

}  // namespace

// Each coroutine copies the client and bucket name before its first suspension: a bucket handle is
// usually a temporary (client.storage().from("x").upload(...)).
QCoro::Task<QString> StorageBucket::upload(QString path, QByteArray bytes, FileOptions options) const {
  BackendClient* client = client_;
  const QString bucket = bucket_;
  const Target target = objectTarget(*client, QStringLiteral("object"), bucket, path);
  HttpRequest request;
  request.method = "POST";
  request.url = target.url;
  request.setHeader("cache-control", "max-age=" + options.cacheControl.toUtf8());
  request.setHeader("x-upsert", options.upsert ? "true" : "false");
  request.setHeader("Content-Type", options.contentType.toUtf8());
  request.body = std::move(bytes);
  const HttpResponse response = co_await sendChecked(client, std::move(request));
  const Json reply = decodedReply(response);
  if (has(reply, "Key")) co_return textOf(reply, "Key");
  co_return bucket + QLatin1Char('/') + target.path;
}

QCoro::Task<QString> StorageBucket::createSignedUrl(QString path, int expiresIn) const {
  BackendClient* client = client_;
  const Target target = objectTarget(*client, QStringLiteral("object/sign"), bucket_, path);
  // Requests are built outside the co_await expression: GCC 12 miscompiles braced JSON there.
  Json body = Json::object();
  body["expiresIn"] = expiresIn;
  HttpRequest request = jsonRequest("POST", target.url, body);
  const HttpResponse response = co_await sendChecked(client, std::move(request));
  const Json reply = decodedReply(response);
  const QString signedPath = textOf(reply, "signedURL");
  if (signedPath.isEmpty())
    throw StorageException(QStringLiteral("The signed link is missing from the reply"), response.status);
  // The hosted service gives the name as it is ("/object/sign/<bucket>/<name>?token=..."), with
  // spaces, Arabic letters, even "?", "#" or "%" unencoded; an older stand-in gave it encoded. The
  // link's path is the one this request was sent to, so it is taken from there, already encoded
  // segment by segment, and only the query (the token, which never holds a "?") from the reply.
  const qsizetype query = signedPath.lastIndexOf(QLatin1Char('?'));
  if (query < 0) throw StorageException(QStringLiteral("The signed link has no token"), response.status);
  QUrl link = target.url;
  link.setQuery(signedPath.mid(query + 1));
  co_return link.toString(QUrl::FullyEncoded);
}

QString StorageBucket::getPublicUrl(const QString& path) const {
  return QString::fromLatin1(objectTarget(*client_, QStringLiteral("object/public"), bucket_, path).url.toEncoded());
}

QCoro::Task<JsonList> StorageBucket::remove(QStringList paths) const {
  Json body = Json::object();
  body["prefixes"] = toJson(paths);
  HttpRequest request = jsonRequest("DELETE", bucketTarget(*client_, QStringLiteral("object"), bucket_), body);
  const HttpResponse response = co_await sendChecked(client_, std::move(request));
  co_return objectsOf(strictReply(response));
}

QCoro::Task<JsonList> StorageBucket::list(QString prefix, ListOptions options) const {
  Json body = Json::object();
  body["prefix"] = toStd(prefix);
  body["limit"] = options.limit;
  body["offset"] = options.offset;
  Json sortBy = Json::object();
  sortBy["column"] = toStd(options.sortColumn);
  sortBy["order"] = options.sortOrder == Order::Ascending ? "asc" : "desc";
  body["sortBy"] = std::move(sortBy);
  body["search"] = toStd(options.search);
  HttpRequest request = jsonRequest("POST", bucketTarget(*client_, QStringLiteral("object/list"), bucket_), body);
  const HttpResponse response = co_await sendChecked(client_, std::move(request));
  co_return objectsOf(strictReply(response));
}

QCoro::Task<QByteArray> StorageBucket::download(QString path) const {
  HttpRequest request;
  request.method = "GET";
  request.url = objectTarget(*client_, QStringLiteral("object/authenticated"), bucket_, path).url;
  const HttpResponse response = co_await sendChecked(client_, std::move(request));
  co_return response.body;
}

}  // namespace tx
