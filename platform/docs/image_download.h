#pragma once

#include "platform/async/async.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

namespace tx::docs {

// A picture for a document or a preview, fetched with one GET. Only http and https links are
// followed (file:, qrc:, data: and the like are refused without a request); a status outside
// 2xx, a failure, the time limit or bytes that are no JPEG, PNG, GIF or WebP picture give nothing.
QCoro::Task<std::optional<QImage>> downloadImage(QString link, milliseconds limit = milliseconds(12000));

// The decoded picture when the bytes are one of the kinds above.
std::optional<QImage> decodeImage(const QByteArray& bytes);

}  // namespace tx::docs
