/*
 * Opens and revokes playback sessions through the backend's functions, and downloads single MP4
 * segments with HTTP posts of its own. Each of these requests first requires a signed-in user. The
 * segment and revoke calls need a session id, so a session has to be created before them; creating
 * one and fetching from it both send the same cached device hash. A download passes two timed
 * waits, for headers and then for the body, before its status, type and size are checked.
 * Connection trouble, refusals and malformed answers reach the caller as exceptions of different
 * types.
 */
#include "kyr_api.h"

#include "kyr_device_identity.h"

#include <QNetworkAccessManager>

#include "platform/net/trust.h"
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

using tx::Json;

const QString KyrApi::signedOutText = QStringLiteral("يجب تسجيل الدخول أولًا.");
const QString KyrApi::sessionRefusedText = QStringLiteral("تعذر إصدار تصريح تشغيل الفيديو.");
const QString KyrApi::notMp4Text = QStringLiteral("استجابة خادم الفيديو ليست ملف MP4 صالحًا.");
const QString KyrApi::badSizeText = QStringLiteral("حجم مقطع الفيديو غير صالح.");

KyrApi::KyrApi(tx::BackendClient& client) : client_(&client) {}

void KyrApi::requireUser() const {
  if (!client_->auth().currentSession()) throw tx::StateError(signedOutText);
}

// Keeps the first non-empty fingerprint for the life of this object. An empty result is returned
// but does not count as cached, so the next call asks KyrDeviceIdentity again.
QCoro::Task<QString> KyrApi::getDeviceHash() {
  if (!deviceHash_.isEmpty()) co_return QString(deviceHash_);
  QString hash = co_await KyrDeviceIdentity::fingerprintHash();
  deviceHash_ = hash;
  co_return hash;
}

QUrl KyrApi::segmentUrl() const {
  QString base = client_->baseUrl();
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/functions/v1/kyr-stream-segment"));
}

// The id is taken by value because the coroutine reads it after suspending, when a caller's
// reference could already be gone. The reply object is handed back as it came; only its being an
// object is checked here.
QCoro::Task<Json> KyrApi::createPlaybackSession(QString materialId) {
  requireUser();
  const QString device = co_await getDeviceHash();
  Json body = Json::object();
  body["materialId"] = tx::toStd(materialId);
  body["deviceFingerprintHash"] = tx::toStd(device);
  const QString name = QStringLiteral("kyr-create-playback-session");
  tx::FunctionResponse response = co_await client_->functions().invoke(name, std::move(body));
  if (!response.data.is_object()) throw tx::OperationFailure(sessionRefusedText);
  co_return Json(response.data);
}

QCoro::Task<> KyrApi::revokePlaybackSession(QString sessionId) {
  requireUser();
  Json body = Json::object();
  body["sessionId"] = tx::toStd(sessionId);
  const QString name = QStringLiteral("kyr-revoke-playback-session");
  co_await client_->functions().invoke(name, std::move(body));
}

namespace {

// Connection-level errors; anything else that comes with a status is an HTTP answer.
bool isTransportError(QNetworkReply::NetworkError error) {
  // Qt numbers connection and proxy errors below 200, and errors about content from 201.
  // HostNotFoundError (3) therefore counts as transport, but ContentNotFoundError (203, an HTTP
  // 404) does not, so its status and body can still be read.
  return error != QNetworkReply::NoError && int(error) < 200;
}

std::exception_ptr transportFailure(QNetworkReply* reply, bool timedOut, bool aborted) {
  // The two flags are tested before reply->error(), because the abort() made by waitFor() leaves a
  // cancellation error on the reply that would hide the real cause.
  if (timedOut) return std::make_exception_ptr(tx::TimeoutException(QStringLiteral("Connection timed out")));
  if (aborted) return std::make_exception_ptr(tx::AbortedException(QStringLiteral("Request aborted")));
  const QString host = reply->url().host();
  switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
      return std::make_exception_ptr(tx::SocketException(QStringLiteral("Failed host lookup: '%1'").arg(host)));
    case QNetworkReply::ConnectionRefusedError:
      return std::make_exception_ptr(tx::SocketException(
          QStringLiteral("Connection refused, address = %1, port = %2").arg(host).arg(reply->url().port())));
    case QNetworkReply::RemoteHostClosedError:
      return std::make_exception_ptr(tx::ClientException(QStringLiteral("Connection closed while receiving data")));
    case QNetworkReply::SslHandshakeFailedError:
      return std::make_exception_ptr(
          tx::HandshakeException(QStringLiteral("Handshake error in client (%1)").arg(reply->errorString())));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return std::make_exception_ptr(tx::SocketException(QStringLiteral("Network is unreachable")));
    default:
      return std::make_exception_ptr(tx::ClientException(reply->errorString()));
  }
}

enum class Stage { Headers, Body };

// A finished reply satisfies both stages, even without a status; waitFor() sorts that case out
// afterwards. For headers, a valid status code is enough while the body is still arriving.
bool stageReached(QNetworkReply* reply, Stage stage) {
  if (reply->isFinished()) return true;
  return stage == Stage::Headers && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Waits until the reply has its status and headers (or has ended), or until it has ended, within
// its own limit; a time-out or the abort trigger abandons the reply.
QCoro::Task<> waitFor(QNetworkReply* reply, Stage stage, tx::milliseconds limit, QPointer<tx::AbortSignal> abort) {
  bool timedOut = false, aborted = false;
  if (abort && abort->isAborted()) {
    aborted = true;
    reply->abort();
  }
  if (!aborted && !stageReached(reply, stage)) {
    tx::Completer<void> reached;
    // Receiver for the connections below: they end with it when this block is left, so no later
    // signal touches the flags or the completer of a wait that is over.
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [&timedOut, reply] {
      // Set before abort(), because abort() makes the reply emit finished, which completes the
      // wait, and the code after the wait reads this flag.
      timedOut = true;
      reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &context, [reached]() mutable { reached.complete(); });
    if (stage == Stage::Headers)
      QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [reached, reply]() mutable {
        if (stageReached(reply, Stage::Headers)) reached.complete();
      });
    if (abort)
      QObject::connect(abort.data(), &tx::AbortSignal::aborted, &context, [&aborted, reply] {
        aborted = true;
        reply->abort();
      });
    timer.start(tx::scaled(limit));
    co_await reached;
  }
  if (timedOut || aborted) std::rethrow_exception(transportFailure(reply, timedOut, aborted));
  if (reply->isFinished() && isTransportError(reply->error()))
    std::rethrow_exception(transportFailure(reply, false, false));
  // The reply ended with neither a status nor a connection-level code, as after a protocol
  // failure. Without this check the caller would read the missing status as 0.
  if (reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
    std::rethrow_exception(transportFailure(reply, false, false));
}

QByteArray headerOf(QNetworkReply* reply, const QByteArray& name) {
  for (const auto& pair : reply->rawHeaderPairs())
    if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return pair.second;
  return {};
}

// The reason an error reply names in its `error` member, when it can be read at all.
std::optional<QString> errorReasonOf(const QByteArray& contentType, const QByteArray& body) {
  QByteArray mediaType = contentType, charset;
  const int semi = contentType.indexOf(';');
  if (semi >= 0) {
    mediaType = contentType.left(semi);
    for (const QByteArray& param : contentType.mid(semi + 1).split(';')) {
      const int eq = param.indexOf('=');
      if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
        charset = param.mid(eq + 1).trimmed();
        // A value of "utf-8" in quotes becomes plain utf-8, since the encoding lookup needs the
        // bare name. The size test keeps a lone quote from being taken for a pair.
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) charset = charset.mid(1, charset.size() - 2);
      }
    }
  }
  mediaType = mediaType.trimmed().toLower();
  // With no charset named, JSON is read as UTF-8 and other types as Latin-1. A body that cannot be
  // decoded or parsed gives nullopt, and fetchSegment() then reports the status number instead.
  if (charset.isEmpty()) charset = mediaType == "application/json" ? "utf-8" : "latin1";
  auto encoding = QStringConverter::encodingForName(charset.constData());
  if (!encoding) return std::nullopt;
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(body);
  if (decoder.hasError()) return std::nullopt;
  Json decoded;
  try {
    decoded = tx::parseJson(text.toUtf8());
  } catch (const tx::Failure&) {
    return std::nullopt;
  }
  if (!decoded.is_object() || !tx::has(decoded, "error")) return std::nullopt;
  return tx::textOf(decoded, "error");
}

double timingOr(QNetworkReply* reply, const QByteArray& name, double fallback) {
  const QByteArray raw = headerOf(reply, name);
  if (raw.isNull()) return fallback;
  return tx::parseDecimal(QString::fromLatin1(raw)).value_or(fallback);
}

}  // namespace

QCoro::Task<KyrSegment> KyrApi::fetchSegment(QString sessionId, QString variant, int segmentIndex,
                                             QPointer<tx::AbortSignal> abortTrigger) {
  requireUser();
  // Read before the first co_await: requireUser() has just seen a session, and a sign-out during
  // the suspension could leave none to dereference.
  const QString token = client_->auth().currentSession()->accessToken;
  const QString device = co_await getDeviceHash();

  tx::applyTrustedCertificates();
  QNetworkRequest request(segmentUrl());
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setRawHeader("apikey", client_->publishableKey().toUtf8());
  request.setRawHeader("Content-Type", "application/json; charset=utf-8");
  request.setRawHeader("Cache-Control", "no-store");
  request.setRawHeader("X-KYR-Device", device.toUtf8());
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  Json body = Json::object();
  body["sessionId"] = tx::toStd(sessionId);
  body["variant"] = tx::toStd(variant);
  body["segmentIndex"] = segmentIndex;

  // A client of its own for this request: no connection is shared between segments, and closing
  // it never touches another request.
  std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> http(
      new QNetworkAccessManager(), [](QNetworkAccessManager* m) { m->deleteLater(); });
  // A redirect is an answer other than 200 like any other: following it would send the access token
  // and the device fingerprint to wherever it points.
  http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = http->post(request, tx::dumpJson(body));
  // Declared after http, so on leaving the function it runs before the manager is scheduled for
  // deletion, and a reply still in progress is stopped rather than left downloading.
  struct Closer {
    QNetworkReply* reply;
    ~Closer() {
      if (!reply->isFinished()) reply->abort();
    }
  } closer{reply};

  co_await waitFor(reply, Stage::Headers, headersLimit, abortTrigger);
  // The body limit starts anew once the headers are in, so the two limits add up. If the reply
  // already ended during the first wait, this one returns without suspending.
  co_await waitFor(reply, Stage::Body, bodyLimit, abortTrigger);

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray bytes = reply->readAll();
  if (status != 200) {
    const auto reason = errorReasonOf(headerOf(reply, "content-type"), bytes);
    throw KyrPlaybackException(reason ? *reason : QStringLiteral("تعذر تحميل مقطع الفيديو (%1).").arg(status));
  }
  if (!headerOf(reply, "content-type").toLower().startsWith("video/mp4")) throw tx::StateError(notMp4Text);
  if (bytes.isEmpty() || bytes.size() > maxSegmentBytes) throw tx::StateError(badSizeText);

  KyrSegment segment;
  segment.bytes = bytes;
  // Without usable timing headers the position follows from a fixed length of 6: index 3 starts at
  // 18.0 and lasts 6.0. A missing total becomes 0.0.
  segment.start = timingOr(reply, "x-kyr-start", segmentIndex * 6.0);
  segment.duration = timingOr(reply, "x-kyr-duration", 6.0);
  segment.totalDuration = timingOr(reply, "x-kyr-total-duration", 0.0);
  co_return segment;
}
