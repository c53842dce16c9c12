#pragma once

#include "platform/async/async.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

namespace tx::docs {

// The largest picture a document or preview takes, in bytes as sent.
inline constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

// A picture for a document or a preview, fetched with one GET. Only http and https links are
// followed (file:, qrc:, data: and the like are refused without a request); a status outside
// 2xx, a failure, the time limit (for the whole transfer) or bytes that are no JPEG, PNG, GIF or
// WebP picture give nothing. A body larger than `maxBytes` gives nothing as soon as its
// Content-Length or the bytes read so far say so; it is never held in memory beyond that. The
// picture is decoded away from the calling thread, so a large one holds up no event loop.
QCoro::Task<std::optional<QImage>> downloadImage(QString link, milliseconds limit = milliseconds(12000),
                                                 qint64 maxBytes = kMaxPictureBytes);

// A file's bytes fetched with one GET under the same rules (http and https only, a status in 2xx,
// the time limit for the whole transfer, at most `maxBytes`); nothing otherwise. Nothing of the
// link is logged: a signed link carries its token in the address.
QCoro::Task<std::optional<QByteArray>> downloadBytes(QString link, milliseconds limit, qint64 maxBytes);

// The decoded picture when the bytes are one of the kinds above.
std::optional<QImage> decodeImage(const QByteArray& bytes);

}  // namespace tx::docs
