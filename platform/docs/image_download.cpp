/*
 * Downloads files over http or https within a time and size limit, and decodes image bytes into a
 * QImage. downloadImage chains the two: downloadBytes fetches, then decodeAside runs decodeImage
 * on a pool thread and hands the picture back. A refused link, a failed request or undecodable
 * bytes all end as an empty optional, so callers need not tell them apart.
 */
#include "image_download.h"

#include "platform/net/http.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QUrl>

Q_LOGGING_CATEGORY(lcImages, "talvorix.docs.images")

namespace tx::docs {

std::optional<QImage> decodeImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The buffer has no file name, so the format is detected from the content; it is empty, and thus
  // refused below, when no reader recognises the bytes.
  const QByteArray format = reader.format().toLower();
  static const QList<QByteArray> allowed = {"jpeg", "jpg", "png", "gif", "webp"};
  if (!allowed.contains(format)) return std::nullopt;
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

namespace {

// Decodes on a pool thread; the result comes back on the application's thread.
QCoro::Task<std::optional<QImage>> decodeAside(QByteArray bytes) {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application object there is no event loop to deliver a queued result, so the decoding
  // happens in place.
  if (!app) co_return decodeImage(bytes);
  Completer<std::optional<QImage>> decoded;
  QThreadPool::globalInstance()->start([bytes = std::move(bytes), decoded, app]() mutable {
    std::optional<QImage> image = decodeImage(bytes);
    bytes = QByteArray();
    // Completing through the application's event queue makes the waiting coroutine resume there
    // and not on the pool thread.
    QMetaObject::invokeMethod(
        app, [decoded, image = std::move(image)]() mutable { decoded.complete(std::move(image)); },
        Qt::QueuedConnection);
  });
  co_return co_await decoded;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> downloadBytes(QString link, milliseconds limit, qint64 maxBytes) {
  const QString trimmed = link.trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    qCInfo(lcImages) << "file link refused: not an http(s) address";
    co_return std::nullopt;
  }
  try {
    HttpRequest request;
    request.url = url;
    HttpOptions options;
    options.timeout = limit;
    // A limit of zero or less is raised to one byte before it reaches the request.
    options.maxBodyBytes = std::max<qint64>(maxBytes, 1);
    HttpResponse response = co_await Http::send(request, options);
    if (!response.isSuccess()) {
      qCInfo(lcImages) << "file not fetched: status" << response.status;
      co_return std::nullopt;
    }
    co_return std::exchange(response.body, QByteArray());
  } catch (const std::exception& e) {
    qCInfo(lcImages) << "file not fetched:" << describe(e).typeName;
    co_return std::nullopt;
  }
}

// The time limit covers the download only; decoding starts afterwards and is not bound by it.
QCoro::Task<std::optional<QImage>> downloadImage(QString link, milliseconds limit, qint64 maxBytes) {
  std::optional<QByteArray> bytes = co_await downloadBytes(std::move(link), limit, maxBytes);
  if (!bytes) co_return std::nullopt;
  co_return co_await decodeAside(std::move(*bytes));
}

}  // namespace tx::docs
