/*
 * Opens and revokes playback sessions through the backend's functions, and fetches video segments
 * with a POST of its own. The three requests begin with requireUser(); opening a session and
 * fetching a segment also send the device hash, kept in deviceHash_ after its first use. A fetch
 * starts an exchange, waits for its headers and then for its end with waitFor(), checks status,
 * type and size, and only then fills a KyrSegment. Failures reach the awaiting caller as
 * exceptions, and none is retried here.
 */
#include "kyr_api.h"

#include "kyr_device_identity.h"

#include "platform/net/net_module.h"
#include "platform/net/trust.h"

#include <QStringDecoder>
#include <QTimer>
#include <memory>

using tx::Json;

const QString KyrApi::signedOutText = QStringLiteral("يجب تسجيل الدخول أولًا.");
const QString KyrApi::sessionRefusedText = QStringLiteral("تعذر إصدار تصريح تشغيل الفيديو.");
const QString KyrApi::notMp4Text = QStringLiteral("استجابة خادم الفيديو ليست ملف MP4 صالحًا.");
const QString KyrApi::badSizeText = QStringLiteral("حجم مقطع الفيديو غير صالح.");

// The client is kept as a plain pointer, so it must outlive this object and every task started on
// it.
KyrApi::KyrApi(tx::BackendClient& client) : client_(&client) {}

// Throws before anything is sent. Its callers are coroutines, so the error surfaces where their
// task is awaited.
void KyrApi::requireUser() const {
  if (!client_->auth().currentSession()) throw tx::StateError(signedOutText);
}

// The hash is stored only after the await succeeds, so a failure leaves the field empty and the
// next call tries again.
QCoro::Task<QString> KyrApi::getDeviceHash() {
  if (!deviceHash_.isEmpty()) co_return QString(deviceHash_);
  QString hash = co_await KyrDeviceIdentity::fingerprintHash();
  deviceHash_ = hash;
  co_return hash;
}

QUrl KyrApi::segmentUrl() const {
  QString base = client_->baseUrl();
  // One trailing slash is dropped, so a base with or without it gives the same address and the
  // path never starts with a doubled slash from it.
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/functions/v1/kyr-stream-segment"));
}

QCoro::Task<Held<PlaybackSessionReply>> KyrApi::createPlaybackSession(QString materialId) {
  requireUser();
  const QString device = co_await getDeviceHash();
  Json body = Json::object();
  body["materialId"] = tx::toStd(materialId);
  body["deviceFingerprintHash"] = tx::toStd(device);
  // A named local lives in the coroutine's frame until the await is over, so a reference to it
  // stays valid meanwhile.
  const QString name = QStringLiteral("kyr-create-playback-session");
  tx::FunctionResponse response = co_await client_->functions().invoke(name, std::move(body));
  // Only the outer shape is tested here. An object with missing members passes and is judged by
  // whoever reads it, for example through release().
  if (!response.data.is_object()) throw tx::OperationFailure(sessionRefusedText);
  // The JSON is copied into the result because the response ends with this coroutine.
  co_return Held<PlaybackSessionReply>(Json(response.data));
}

// The reply's content is ignored; returning normally means the call did not throw.
QCoro::Task<> KyrApi::revokePlaybackSession(QString sessionId) {
  requireUser();
  Json body = Json::object();
  body["sessionId"] = tx::toStd(sessionId);
  const QString name = QStringLiteral("kyr-revoke-playback-session");
  co_await client_->functions().invoke(name, std::move(body));
}

namespace {

// Builds the exception without throwing it. The two flags are tested before the state, because
// abandoning an exchange also ends it, and its own error would hide the real cause. A time-out
// wins if both flags are set.
std::exception_ptr transportFailure(const tx::net::ExchangeState& state, const QUrl& url, bool timedOut, bool aborted) {
  if (timedOut) return std::make_exception_ptr(tx::TimeoutException(QStringLiteral("Connection timed out")));
  if (aborted) return std::make_exception_ptr(tx::AbortedException(QStringLiteral("Request aborted")));
  const QString host = url.host();
  switch (state.error) {
    case tx::net::TransferError::HostNotFound:
      return std::make_exception_ptr(tx::SocketException(QStringLiteral("Failed host lookup: '%1'").arg(host)));
    case tx::net::TransferError::ConnectionRefused:
      return std::make_exception_ptr(
          tx::SocketException(QStringLiteral("Connection refused, address = %1, port = %2").arg(host).arg(url.port())));
    case tx::net::TransferError::RemoteClosed:
      return std::make_exception_ptr(tx::ClientException(QStringLiteral("Connection closed while receiving data")));
    case tx::net::TransferError::Handshake:
      return std::make_exception_ptr(
          tx::HandshakeException(QStringLiteral("Handshake error in client (%1)").arg(state.errorText)));
    case tx::net::TransferError::Unreachable:
      return std::make_exception_ptr(tx::SocketException(QStringLiteral("Network is unreachable")));
    // Any other error keeps the network module's own text.
    default: return std::make_exception_ptr(tx::ClientException(state.errorText));
  }
}

// Headers is reached once a status is known, Body only when the exchange has finished.
enum class Stage { Headers, Body };

// One segment request: the module's exchange and whatever waits on it.
struct SegmentExchange {
  const tx::net::NetModule& net;
  QUrl url{};
  // A shared slot for the callback of the current wait. The exchange's handlers hold the slot
  // itself, so each stage can put in its own callback without touching the handlers.
  std::shared_ptr<std::function<void()>> wake = std::make_shared<std::function<void()>>();
  std::unique_ptr<QObject> exchange{};

  // A finished exchange counts for both stages, so one that fails before any header arrives still
  // wakes the first wait. A status of 0 means that no headers have come yet.
  bool reached(Stage stage) const {
    const auto state = net.exchangeState(exchange.get());
    return state.finished || (stage == Stage::Headers && state.status != 0);
  }
};

// Waits until the reply has its status and headers (or has ended), or until it has ended, within
// its own limit; a time-out or the abort trigger abandons the reply.
QCoro::Task<> waitFor(SegmentExchange& ex, Stage stage, tx::milliseconds limit, QPointer<tx::AbortSignal> abort) {
  bool timedOut = false, aborted = false;
  // A trigger that fired earlier will not signal again for this wait, so its flag has to be read
  // first.
  if (abort && abort->isAborted()) {
    aborted = true;
    ex.net.abortExchange(ex.exchange.get());
  }
  // The reply may have ended during the headers stage. No further event would come then, so the
  // wait is skipped altogether.
  if (!aborted && !ex.reached(stage)) {
    tx::Completer<void> reached;
    *ex.wake = [&ex, stage, reached]() mutable {
      if (ex.reached(stage)) reached.complete();
    };
    // Receiver of both connections below. When it leaves scope they are cut, so a later abort
    // cannot write to the flags of a wait that is over.
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [&timedOut, &ex] {
      // The flag is set before the abort, because the abort ends the exchange and the waiter this
      // wakes decides by the flag.
      timedOut = true;
      ex.net.abortExchange(ex.exchange.get());
    });
    if (abort)
      QObject::connect(abort.data(), &tx::AbortSignal::aborted, &context, [&aborted, &ex] {
        aborted = true;
        ex.net.abortExchange(ex.exchange.get());
      });
    // Each stage starts a timer of its own: 50000 ms for the headers, then a new 50000 ms for the
    // body, so before scaling a slow segment may take up to 100 seconds.
    timer.start(tx::scaled(limit));
    // The slot is emptied right after this, since its callback belongs to this stage alone; an
    // event arriving between stages then finds nothing to call.
    co_await reached;
    *ex.wake = nullptr;
  }
  const auto state = ex.net.exchangeState(ex.exchange.get());
  if (timedOut || aborted) std::rethrow_exception(transportFailure(state, ex.url, timedOut, aborted));
  // Only transport trouble is raised here. A complete 403 reply passes, for fetchSegment() to
  // explain, while a 200 whose connection broke midway fails, so a partial body is never taken for
  // a segment.
  if (state.finished && (state.connectionError || state.status == 0))
    std::rethrow_exception(transportFailure(state, ex.url, false, false));
}

// Returns the first match, ignoring case. A missing header gives a null array, which timingOr()
// relies on to choose its fallback.
QByteArray headerOf(const tx::HttpHeaders& headers, const QByteArray& name) {
  for (const auto& pair : headers)
    if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return pair.second;
  return {};
}

// The reason an error reply names in its `error` member, when it can be read at all.
std::optional<QString> errorReasonOf(const QByteArray& contentType, const QByteArray& body) {
  // Splits the header by hand: application/json; charset="UTF-8" gives the media type
  // application/json and the charset UTF-8 without its quotes.
  QByteArray mediaType = contentType, charset;
  const int semi = contentType.indexOf(';');
  if (semi >= 0) {
    mediaType = contentType.left(semi);
    for (const QByteArray& param : contentType.mid(semi + 1).split(';')) {
      const int eq = param.indexOf('=');
      if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
          charset = charset.mid(1, charset.size() - 2);
      }
    }
  }
  mediaType = mediaType.trimmed().toLower();
  // Without a charset, JSON is read as UTF-8 and anything else as Latin-1.
  if (charset.isEmpty()) charset = mediaType == "application/json" ? "utf-8" : "latin1";
  auto encoding = QStringConverter::encodingForName(charset.constData());
  if (!encoding) return std::nullopt;
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(body);
  // Bytes that do not fit the charset give no reason at all rather than a garbled one; the caller
  // then shows its own text with the status.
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

// A missing header and one that is not a number both give the fallback, so bad timing data does
// not fail the segment.
double timingOr(const tx::HttpHeaders& headers, const QByteArray& name, double fallback) {
  const QByteArray raw = headerOf(headers, name);
  if (raw.isNull()) return fallback;
  return tx::parseDecimal(QString::fromLatin1(raw)).value_or(fallback);
}

}  // namespace

QCoro::Task<KyrSegment> KyrApi::fetchSegment(QString sessionId, QString variant, int segmentIndex,
                                             QPointer<tx::AbortSignal> abortTrigger) {
  requireUser();
  // Read with no await since requireUser(), so the session just checked is still there. The copy
  // stays usable if the session changes during the awaits below.
  const QString token = client_->auth().currentSession()->accessToken;
  const QString device = co_await getDeviceHash();

  tx::applyTrustedCertificates();
  tx::HttpRequest request;
  request.method = "POST";
  request.url = segmentUrl();
  request.setHeader("Authorization", "Bearer " + token.toUtf8());
  request.setHeader("apikey", client_->publishableKey().toUtf8());
  request.setHeader("Content-Type", "application/json; charset=utf-8");
  request.setHeader("Cache-Control", "no-store");
  request.setHeader("X-KYR-Device", device.toUtf8());
  Json body = Json::object();
  body["sessionId"] = tx::toStd(sessionId);
  body["variant"] = tx::toStd(variant);
  body["segmentIndex"] = segmentIndex;
  request.body = tx::dumpJson(body);

  // A connection of its own for this request: nothing is shared between segments, and closing it
  // never touches another request. A redirect is an answer other than 200 like any other: following
  // it would send the access token and the device fingerprint to wherever it points.
  tx::net::ExchangeOptions options;
  options.ownConnection = true;
  options.followRedirects = false;
  SegmentExchange ex{tx::net::netModule(), request.url, std::make_shared<std::function<void()>>(), nullptr};
  tx::net::ExchangeHandlers handlers;
  // Captures the slot, not the exchange struct, so the handler does not depend on this coroutine's
  // frame.
  handlers.metaData = [wake = ex.wake] {
    // A copy: the waiter it wakes replaces it.
    if (const auto current = *wake) current();
  };
  // One handler serves both events, because the waiter checks for itself whether its stage is
  // reached.
  handlers.finished = handlers.metaData;
  // Deleting the exchange drops a transfer still running.
  ex.exchange.reset(ex.net.startExchange(request, options, std::move(handlers)));

  // If either wait throws, leaving the function destroys ex and its exchange with it.
  co_await waitFor(ex, Stage::Headers, headersLimit, abortTrigger);
  co_await waitFor(ex, Stage::Body, bodyLimit, abortTrigger);

  const auto state = ex.net.exchangeState(ex.exchange.get());
  const int status = state.status;
  const QByteArray& bytes = state.body;
  if (status != 200) {
    const auto reason = errorReasonOf(headerOf(state.headers, "content-type"), bytes);
    throw KyrPlaybackException(reason ? *reason : QStringLiteral("تعذر تحميل مقطع الفيديو (%1).").arg(status));
  }
  // Tested as a prefix in lower case, so a content type with parameters after video/mp4 passes
  // too.
  if (!headerOf(state.headers, "content-type").toLower().startsWith("video/mp4")) throw tx::StateError(notMp4Text);
  // The limit is inclusive: a body of exactly 134217728 bytes is accepted, one byte more is not.
  if (bytes.isEmpty() || bytes.size() > maxSegmentBytes) throw tx::StateError(badSizeText);

  KyrSegment segment;
  segment.bytes = bytes;
  // Without the header the start assumes segments of 6 seconds counted from 0, so segment 3 starts
  // at 18.0.
  segment.start = timingOr(state.headers, "x-kyr-start", segmentIndex * 6.0);
  segment.duration = timingOr(state.headers, "x-kyr-duration", 6.0);
  segment.totalDuration = timingOr(state.headers, "x-kyr-total-duration", 0.0);
  co_return segment;
}
