#include "app/core/widgets/network_image.h"

#include "platform/async/async.h"
#include "platform/docs/image_download.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <climits>

namespace {
// Pictures already fetched, by link, for the process: a list that builds its cards again as they
// scroll back into view shows them at once instead of fetching them anew. Public picture links
// name a new object for every upload, so a link keeps its picture. Failures are not kept.
QCache<QString, QImage>& fetchedPictures() {
  static QCache<QString, QImage> cache(48 * 1024 * 1024);  // cost: bytes
  return cache;
}
}  // namespace

NetworkImage::NetworkImage(int height, QString fallbackText, QWidget* parent)
    : QLabel(parent), height_(height), fallbackText_(std::move(fallbackText)) {
  setObjectName(QStringLiteral("networkImage"));
  // Its fallback text (a name or a title) is shown as written.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
  setMinimumHeight(0);
  hide();
}

void NetworkImage::setLink(const QString& link) {
  const QString trimmed = link.trimmed();
  if (trimmed == link_ && state_ != State::Empty) return;
  link_ = trimmed;
  const quint64 generation = ++generation_;
  image_.reset();
  if (link_.isEmpty()) {
    state_ = State::Empty;
    clear();
    hide();
    emit settled();
    return;
  }
  if (const QImage* known = fetchedPictures().object(link_)) {
    image_ = *known;
    showPicture();
    emit settled();
    return;
  }
  state_ = State::Loading;
  clear();
  setFixedHeight(height_);
  show();
  QPointer<NetworkImage> self(this);
  tx::detach(
      [](QPointer<NetworkImage> self, QString link, quint64 generation) -> QCoro::Task<> {
        std::optional<QImage> picture = co_await tx::docs::downloadImage(link);
        // Kept also when the widget went meanwhile (a card scrolled out of view before it came).
        if (picture && !picture->isNull())
          fetchedPictures().insert(link, new QImage(*picture), int(qMin<qsizetype>(picture->sizeInBytes(), INT_MAX)));
        if (!self || generation != self->generation_) co_return;
        if (picture && !picture->isNull()) {
          self->image_ = std::move(*picture);
          self->showPicture();
        } else {
          self->showFallback();
        }
        emit self->settled();
      }(self, link_, generation),
      "network image");
}

void NetworkImage::showPicture() {
  state_ = State::Shown;
  setFixedHeight(height_);
  setWordWrap(false);
  const int room = width() > 0 ? width() : image_->width();
  QSize size = image_->size().scaled(QSize(room, height_), Qt::KeepAspectRatio);
  if (size.height() > image_->height()) size = image_->size();  // never blow a small picture up
  QPixmap pixmap =
      QPixmap::fromImage(image_->scaled(size * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  setPixmap(pixmap);
  show();
}

void NetworkImage::showFallback() {
  state_ = State::Failed;
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  setWordWrap(true);
  setText(fallbackText_);
  show();
}

void NetworkImage::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (state_ == State::Shown && image_ && event->oldSize().width() != event->size().width()) showPicture();
}
