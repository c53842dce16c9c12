/*
 * Turns bytes into a square grid of modules and draws it with a painter, into an image or in a
 * widget. The grid comes from the documents module through encode; paint does the drawing for both
 * toImage and the widget's paint event. QrView keeps the last result, holding none when the data
 * could not be encoded or encoding threw, and repaints from it.
 */
#include "qr_code.h"

#include "platform/docs/docs_module.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>
#include <QPainter>
#include <cmath>

Q_LOGGING_CATEGORY(lcQr, "talvorix.docs.qr")

namespace tx::docs {

std::optional<QrCode> QrCode::encode(const QByteArray& data) {
  if (data.isEmpty()) return std::nullopt;
  QrCode code;
  if (!docsModule().encodeQr(data, &code.size_, &code.modules_)) return std::nullopt;
  return code;
}

void QrCode::paint(QPainter& painter, const QRectF& rect, int quietModules) const {
  const qreal side = std::min(rect.width(), rect.height());
  const QRectF square(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2, side, side);
  painter.fillRect(square, Qt::white);
  const int total = size_ + 2 * quietModules;
  // A default-made code has no modules and leaves just the white square; the test also keeps the
  // division below from a zero total.
  if (size_ == 0 || total <= 0) return;
  // With 21 modules and a quiet zone of 4, total is 29: a side of 290 gives modules of 10, the
  // first starting 40 from the edge.
  const qreal m = side / total;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      if (!dark(x, y)) continue;
      // Edges rounded outward to whole device pixels so neighbouring modules leave no seams.
      const qreal l = square.left() + (x + quietModules) * m, t = square.top() + (y + quietModules) * m;
      painter.fillRect(QRectF(l, t, m + 0.01, m + 0.01), Qt::black);
    }
  }
  painter.restore();
}

QImage QrCode::toImage(int side, int quietModules) const {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  paint(p, QRectF(0, 0, side, side), quietModules);
  return image;
}

QrView::QrView(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void QrView::setData(const QByteArray& data) {
  try {
    code_ = QrCode::encode(data);
  } catch (const Failure& failure) {
    // A view shows no code rather than ending the page; the cause goes to the log.
    code_.reset();
    qCWarning(lcQr) << failure.text();
  }
  update();
}

void QrView::setSide(int side) {
  side_ = std::max(side, 1);
  setFixedSize(side_, side_);
  updateGeometry();
  update();
}

void QrView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (code_) code_->paint(p, QRectF(rect()));
}

}  // namespace tx::docs
