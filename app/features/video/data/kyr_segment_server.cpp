/*
 * Serves one in-memory MP4 segment to a video player over a loopback HTTP server.
 * createKyrSegmentController() makes a random token, starts a server that answers through
 * handleKyrSegmentRequest(), and opens a player on the matching URL. The registry ties each player
 * to its server and keeps the server alive until releaseKyrSegmentController() is called for that
 * player, so every created player needs that call.
 */
#include "kyr_segment_server.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <memory>

namespace {

// What the player asked of the segment server and got (never the token).
Q_LOGGING_CATEGORY(lcKyrSegments, "talvorix.kyr.segments", QtInfoMsg)

struct Entry {
  std::unique_ptr<tx::LoopbackHttpServer> server{};
};

// Keyed by the player's address without owning the player, so an entry must be taken out while its
// player still exists.
QHash<const tx::VideoPlayer*, std::shared_ptr<Entry>>& registry() {
  static QHash<const tx::VideoPlayer*, std::shared_ptr<Entry>> r;
  return r;
}

tx::LoopbackResponse notFound() {
  tx::LoopbackResponse r;
  r.status = 404;
  r.setHeader("content-length", "0");
  return r;
}

// Keeps the headers already set on the response; the zero length keeps the attached body from
// being sent.
tx::LoopbackResponse rangeNotSatisfiable(tx::LoopbackResponse r, qint64 length) {
  r.status = 416;
  r.setHeader("content-range", "bytes */" + QByteArray::number(length));
  r.setHeader("content-length", "0");
  r.length = 0;
  return r;
}

// Fails on digits too large for 64 bits, which the caller answers with 416.
std::optional<qint64> parseCount(const QString& digits) {
  bool ok = false;
  const qint64 v = digits.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

QString makeKyrAccessToken() {
  // The size must stay a multiple of 4, as the buffer is filled in 32-bit words. Twelve bytes are
  // three words and encode to 16 characters without padding, all of them usable in a URL query as
  // they are.
  QByteArray raw(12, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                       reinterpret_cast<quint32*>(raw.data() + raw.size()));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl kyrSegmentUrl(quint16 port, const QString& token) {
  return QUrl(QStringLiteral("http://127.0.0.1:%1/kyr-segment.mp4?t=%2").arg(port).arg(token));
}

tx::LoopbackResponse handleKyrSegmentRequest(const tx::LoopbackRequest& request, const QByteArray& bytes,
                                             const QString& token) {
  // Every refusal looks the same, so a stranger learns nothing about what it got wrong.
  if (!tx::isLoopbackAddress(request.peer)) return notFound();
  if (request.path != QLatin1String("/kyr-segment.mp4")) return notFound();
  const QString t = request.queryValue(QStringLiteral("t"));
  // A missing parameter is tested on its own because Qt treats a null string as equal to an empty
  // one.
  if (t.isNull() || t != token) return notFound();
  if (request.method != "GET" && request.method != "HEAD") return notFound();

  tx::LoopbackResponse r;
  r.body = bytes;
  r.setHeader("content-type", "video/mp4");
  r.setHeader("cache-control", "no-store, max-age=0");
  r.setHeader("pragma", "no-cache");
  r.setHeader("accept-ranges", "bytes");
  r.setHeader("X-Content-Type-Options", "nosniff");

  const qint64 length = bytes.size();
  // Both ends are inclusive. Without a range header they cover the whole segment.
  qint64 first = 0, last = length - 1;
  if (request.hasHeader("range")) {
    static const QRegularExpression grammar(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = grammar.match(QString::fromLatin1(request.header("range").trimmed()));
    // Only a single range is understood, so "bytes=0-1,5-6" is answered with 416.
    if (!match.hasMatch() || length == 0) return rangeNotSatisfiable(std::move(r), length);
    const QString a = match.captured(1), b = match.captured(2);
    if (a.isEmpty() && b.isEmpty()) return rangeNotSatisfiable(std::move(r), length);
    // A suffix range counts from the end: for 1000 bytes, "bytes=-200" gives 800 to 999, and
    // "bytes=-5000" is cut to start at 0.
    if (a.isEmpty()) {
      const auto suffix = parseCount(b);
      if (!suffix || *suffix <= 0) return rangeNotSatisfiable(std::move(r), length);
      first = std::max<qint64>(length - *suffix, 0);
      last = length - 1;
    } else {
      const auto from = parseCount(a);
      const auto to = b.isEmpty() ? std::optional<qint64>(length - 1) : parseCount(b);
      if (!from || !to) return rangeNotSatisfiable(std::move(r), length);
      // For 1000 bytes, "bytes=1000-" starts past the end and is refused, while "bytes=900-2000"
      // is cut to 900 to 999.
      if (*to < *from || *from >= length) return rangeNotSatisfiable(std::move(r), length);
      first = *from;
      last = std::min(*to, length - 1);
    }
    r.status = 206;
    r.setHeader("content-range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                     QByteArray::number(length));
  }
  // One is added because both ends count: 800 to 999 is 200 bytes.
  r.setHeader("content-length", QByteArray::number(last - first + 1));
  r.offset = first;
  // HEAD announces the same content-length as GET but sends no body.
  r.length = request.method == "HEAD" ? 0 : last - first + 1;
  return r;
}

QCoro::Task<tx::VideoPlayerPtr> createKyrSegmentController(QByteArray bytes) {
  if (bytes.isEmpty()) throw tx::ArgumentError(QStringLiteral("KYR segment is empty."));
  const QString token = makeKyrAccessToken();
  auto entry = std::make_shared<Entry>();
  // The handler holds its own copies of the bytes and the token, since it answers requests long
  // after this coroutine has ended.
  entry->server = std::make_unique<tx::LoopbackHttpServer>(
      [bytes, token](const tx::LoopbackRequest& request) {
        tx::LoopbackResponse response = handleKyrSegmentRequest(request, bytes, token);
        qCDebug(lcKyrSegments).noquote() << "segment server:" << request.method << response.status << response.length
                                         << "of" << bytes.size() << "bytes";
        return response;
      });
  // Must come before the URL is built, which needs the server's port.
  entry->server->listen();
  tx::VideoPlayerOptions options;
  options.mixWithOthers = false;
  options.allowBackgroundPlayback = false;
  tx::VideoPlayerPtr player =
      tx::VideoPlayerFactory::instance().create(kyrSegmentUrl(entry->server->port(), token), options);
  // If creating the player throws, this line is not reached and the server ends with the local
  // entry.
  registry().insert(player.get(), entry);
  co_return player;
}

QCoro::Task<> releaseKyrSegmentController(tx::VideoPlayerPtr player) {
  if (!player) co_return;
  // Taking the entry also removes it, so a second release of the same player finds nothing and
  // does nothing.
  const auto entry = registry().take(player.get());
  if (entry) entry->server->close();
  co_return;
}

int kyrSegmentServerCount() { return int(registry().size()); }
