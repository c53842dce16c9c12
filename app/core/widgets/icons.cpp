/*
 * Draws the first icons of AppIcon, up to BackArrow, along with the shapes that icons_more.cpp
 * shares, and hands later icons to moreIconPixmap. A request through appIconPixmap looks in a
 * store of finished pictures first and draws only on a miss, on an IconCanvas that scales shares
 * of the size to logical pixels. The store belongs to the GUI thread and is keyed by everything
 * that changes the picture: icon, size, pixel ratio, turning and colour. A new icon before
 * BackArrow needs a case here, one after it a case in icons_more.cpp.
 */
#include "app/core/widgets/icons.h"
#include "platform/ui/plain_text.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QThread>

namespace {

// Both lids run from corner to corner. A quadratic curve goes only halfway to its control point,
// so the upper lid peaks at 0.31 of the size, not at 0.12.
void drawEye(QPainter& p, double s) {
  QPainterPath eye;
  eye.moveTo(s * 0.1, s * 0.5);
  eye.quadTo(s * 0.5, s * 0.12, s * 0.9, s * 0.5);
  eye.quadTo(s * 0.5, s * 0.88, s * 0.1, s * 0.5);
  p.drawPath(eye);
  p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.12, s * 0.12);
}

// Takes pixels, not shares: the callers multiply by the size first. The figure is 0.44 of `scale`
// high, since only the upper half of the shoulder ellipse is drawn.
void drawPerson(QPainter& p, double cx, double top, double scale) {
  p.drawEllipse(QPointF(cx, top + scale * 0.1), scale * 0.09, scale * 0.09);
  p.drawArc(QRectF(cx - scale * 0.16, top + scale * 0.24, scale * 0.32, scale * 0.4), 0, 180 * 16);
}

}  // namespace

IconCanvas::IconCanvas(int size, const QColor& color) {
  // Without an application object there is no screen ratio to ask for, so one pixel per unit is
  // used.
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // The pixmap is made in device pixels: size 24 at ratio 2 gives 48 by 48. The ratio is set
  // before the painter begins, so drawing still runs from 0 to 24.
  pixmap_ = QPixmap(QSize(size, size) * dpr);
  pixmap_.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined until it is filled.
  pixmap_.fill(Qt::transparent);
  painter_.begin(&pixmap_);
  painter_.setRenderHint(QPainter::Antialiasing);
  // The stroke is a thirteenth of the size but at least 1.5: size 24 gives about 1.85, size 16
  // would give 1.23 and gets 1.5.
  painter_.setPen(QPen(color, qMax(1.5, size / 13.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter_.setBrush(Qt::NoBrush);
}

QPixmap IconCanvas::finish() {
  // The painter has to let go of the pixmap before it is handed out. The check lets finish() be
  // called again, which gives the same picture.
  if (painter_.isActive()) painter_.end();
  return pixmap_;
}

// The path is drawn with the painter's current brush as well as its pen, so it stays a bare line
// only while no brush is set, as IconCanvas leaves it.
void drawPolyline(QPainter& p, double s, std::initializer_list<QPointF> points, bool closed) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& point : points) {
    // At size 24 the share (0.5, 0.52) becomes the point (12, 12.48).
    const QPointF at(point.x() * s, point.y() * s);
    if (first) path.moveTo(at);
    else path.lineTo(at);
    first = false;
  }
  // Closing the path joins the last corner like the others; drawing back to the first point would
  // leave two line ends there.
  if (closed) path.closeSubpath();
  p.drawPath(path);
}

// The shackle is one path: up the left leg, clockwise over the top (start 180, sweep -180), down
// the right leg. Closed, both legs end on the body's upper edge at 0.45.
void drawLock(QPainter& p, double s, bool open) {
  QRectF body(s * 0.22, s * 0.45, s * 0.56, s * 0.42);
  p.drawRoundedRect(body, s * 0.06, s * 0.06);
  QPainterPath shackle;
  shackle.moveTo(s * 0.34, s * 0.45);
  if (open) {
    shackle.lineTo(s * 0.34, s * 0.26);
    shackle.arcTo(QRectF(s * 0.34, s * 0.1, s * 0.32, s * 0.32), 180, -180);
    shackle.lineTo(s * 0.66, s * 0.3);
    // The lifted shackle moves right by 0.2 and up by 0.04, so its left foot ends at (0.54, 0.41),
    // just above the body, and its shorter right leg hangs free.
    p.drawPath(shackle.translated(s * 0.2, -s * 0.04));
  } else {
    shackle.lineTo(s * 0.34, s * 0.32);
    shackle.arcTo(QRectF(s * 0.34, s * 0.16, s * 0.32, s * 0.32), 180, -180);
    shackle.lineTo(s * 0.66, s * 0.45);
    p.drawPath(shackle);
  }
  p.drawEllipse(QPointF(s * 0.5, s * 0.64), s * 0.035, s * 0.035);
}

void drawWifiSignal(QPainter& p, double s) {
  // The radii are 0.16, 0.30 and 0.44 of the size around one centre; each arc covers the quarter
  // from 45 to 135 degrees, facing up.
  for (int i = 0; i < 3; ++i) {
    const double r = s * (0.16 + 0.14 * i);
    p.drawArc(QRectF(s * 0.5 - r, s * 0.72 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
  }
  p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.03, s * 0.03);
}

// Declared here and not in icons.h; the signature must match the definition in icons_more.cpp or
// the program does not link.
QPixmap moreIconPixmap(AppIcon icon, int size, const QColor& color);

namespace {

// Icons that point along the text: a send arrow points the way the line is read.
bool pointsAlongText(AppIcon icon) { return icon == AppIcon::Send; }

// The mirroring goes through an image. The ratio is set again so that 48 device pixels at ratio 2
// still count as 24 logical ones.
QPixmap turnedRound(const QPixmap& drawn) {
  QPixmap turned = QPixmap::fromImage(drawn.toImage().mirrored(true, false));
  turned.setDevicePixelRatio(drawn.devicePixelRatio());
  return turned;
}

// The icon as drawn, for a left-to-right reader.
QPixmap drawnIconPixmap(AppIcon icon, int size, const QColor& color);

}  // namespace

namespace {

// Each look is drawn once and kept, for every dialog made again and every row painted (pixmaps
// live on the GUI thread only, and so does the store; off it a look is drawn every time). The
// looks are the few the code asks for; a key packs what tells two apart.
using LookKey = std::pair<quint64, quint64>;

// Only keptLook uses this, and only on the GUI thread, so it needs no lock. Nothing removes
// entries: each new size or colour stays until the program ends.
QHash<LookKey, QPixmap>& drawnLooks() {
  static QHash<LookKey, QPixmap> looks;
  return looks;
}

// `draw` runs at most once, before this returns, so the callers' lambdas can capture their
// arguments by reference.
template <typename Draw>
QPixmap keptLook(const LookKey& key, Draw draw) {
  const bool kept = qGuiApp && QThread::currentThread() == qGuiApp->thread();
  if (kept)
    if (const auto found = drawnLooks().constFind(key); found != drawnLooks().cend()) return *found;
  const QPixmap drawn = draw();
  if (kept) drawnLooks().insert(key, drawn);
  return drawn;
}

// The ratio in hundredths, 1.25 as 125, so that a changed screen ratio leads to a new drawing
// instead of one kept for the old ratio.
quint64 ratioBits() { return quint64(quint16(qRound((qGuiApp ? qGuiApp->devicePixelRatio() : 1.0) * 100))); }

}  // namespace

// Every button, label and menu takes its icon from here, so a send arrow on a dialog's button
// points the same way as the chat composer's: the way the application reads.
QPixmap appIconPixmap(AppIcon icon, int size, const QColor& color) {
  // The direction is read at every call and is part of the key, so both ways of an arrow can be
  // kept side by side.
  const bool turned = pointsAlongText(icon) && QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // From the lowest bit: turned in bit 0, the ratio from bit 1, the size from bit 24, the icon
  // from bit 40. The fields must not overlap, or two looks would share a picture. The colour,
  // alpha included, is the second half.
  const LookKey key{(quint64(icon) << 40) | (quint64(quint16(size)) << 24) | (ratioBits() << 1) | quint64(turned),
                    color.rgba()};
  return keptLook(key, [&] {
    const QPixmap drawn = drawnIconPixmap(icon, size, color);
    return turned ? turnedRound(drawn) : drawn;
  });
}

QPixmap appDiscPixmap(int size, const QColor& color) {
  // Apart from every icon: the top bit, which no icon's number reaches.
  const LookKey key{(quint64(1) << 63) | (quint64(quint16(size)) << 24) | (ratioBits() << 1), color.rgba()};
  return keptLook(key, [&] {
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap disc(QSize(size, size) * dpr);
    disc.setDevicePixelRatio(dpr);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    // No outline: the disc reaches the pixmap's edge, and half of a stroke there would be cut off.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    // Ended by hand because the painter still holds the disc when it is returned.
    painter.end();
    return disc;
  });
}

namespace {

QPixmap drawnIconPixmap(AppIcon icon, int size, const QColor& color) {
  // This rests on the order of the enum: whatever is declared after BackArrow is drawn in
  // icons_more.cpp.
  if (icon > AppIcon::BackArrow) return moreIconPixmap(icon, size, color);
  IconCanvas canvas(size, color);
  QPainter& p = canvas.painter();
  const double s = size;
  switch (icon) {
    case AppIcon::Mail: {
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.24, s * 0.76, s * 0.52), s * 0.05, s * 0.05);
      drawPolyline(p, s, {{0.12, 0.24}, {0.5, 0.52}, {0.88, 0.24}});
      break;
    }
    case AppIcon::Lock: drawLock(p, s, false); break;
    case AppIcon::Eye: drawEye(p, s); break;
    case AppIcon::EyeOff:
      drawEye(p, s);
      p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
      break;
    case AppIcon::WifiOff:
      drawWifiSignal(p, s);
      p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
      break;
    case AppIcon::Refresh: {
      QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
      // From 60 degrees, 300 degrees counter-clockwise, which leaves the gap between 0 and 60 at
      // the upper right.
      p.drawArc(r, 60 * 16, 300 * 16);
      // The arc's start, where the arrow head sits: cos 60 is 0.5 and sin 60 is 0.866, on a radius
      // of 0.3. The sine is subtracted because y grows downwards.
      const QPointF tip(s * 0.5 + s * 0.3 * 0.5, s * 0.5 - s * 0.3 * 0.866);
      p.drawLine(tip, tip + QPointF(-s * 0.02, -s * 0.16));
      p.drawLine(tip, tip + QPointF(s * 0.15, s * 0.02));
      break;
    }
    case AppIcon::Logout:
      drawPolyline(p, s, {{0.45, 0.15}, {0.18, 0.15}, {0.18, 0.85}, {0.45, 0.85}});
      p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.85, s * 0.5));
      drawPolyline(p, s, {{0.7, 0.35}, {0.85, 0.5}, {0.7, 0.65}});
      break;
    case AppIcon::Family:
      drawPerson(p, s * 0.3, s * 0.18, s * 0.75);
      drawPerson(p, s * 0.7, s * 0.18, s * 0.75);
      drawPerson(p, s * 0.5, s * 0.45, s * 0.5);
      break;
    case AppIcon::LockReset: {
      p.drawArc(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), 100 * 16, 300 * 16);
      p.save();
      // The lock is shrunk into the arc: its body from 0.22 to 0.78 lands at about 0.32 to 0.68,
      // still centred. The stroke shrinks with it.
      p.translate(s * 0.18, s * 0.2);
      p.scale(0.64, 0.64);
      drawLock(p, s, false);
      p.restore();
      break;
    }
    case AppIcon::Password: {
      // Three asterisks, each of three strokes about 60 degrees apart: (0.085, 0.05) is nearly as
      // long as the upright 0.1.
      for (int i = 0; i < 3; ++i) {
        const QPointF c(s * (0.25 + 0.25 * i), s * 0.45);
        p.drawLine(c + QPointF(0, -s * 0.1), c + QPointF(0, s * 0.1));
        p.drawLine(c + QPointF(-s * 0.085, -s * 0.05), c + QPointF(s * 0.085, s * 0.05));
        p.drawLine(c + QPointF(-s * 0.085, s * 0.05), c + QPointF(s * 0.085, -s * 0.05));
      }
      p.drawLine(QPointF(s * 0.12, s * 0.75), QPointF(s * 0.88, s * 0.75));
      break;
    }
    case AppIcon::CheckCircle:
      p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
      drawPolyline(p, s, {{0.32, 0.52}, {0.45, 0.65}, {0.7, 0.38}});
      break;
    case AppIcon::Checklist:
      for (int i = 0; i < 3; ++i) {
        const double y = s * (0.25 + 0.25 * i);
        p.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.17, y + s * 0.07));
        p.drawLine(QPointF(s * 0.17, y + s * 0.07), QPointF(s * 0.3, y - s * 0.07));
        p.drawLine(QPointF(s * 0.42, y), QPointF(s * 0.9, y));
      }
      break;
    case AppIcon::Phone:
      p.drawRoundedRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.84), s * 0.07, s * 0.07);
      p.drawLine(QPointF(s * 0.28, s * 0.76), QPointF(s * 0.72, s * 0.76));
      p.drawLine(QPointF(s * 0.45, s * 0.84), QPointF(s * 0.55, s * 0.84));
      break;
    case AppIcon::BackArrow:
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      p.drawLine(QPointF(s * 0.8, s * 0.5), QPointF(s * 0.55, s * 0.25));
      p.drawLine(QPointF(s * 0.8, s * 0.5), QPointF(s * 0.55, s * 0.75));
      break;
    default: break;
  }
  return canvas.finish();
}

}  // namespace

QIcon appIcon(AppIcon icon, const QColor& color, int size) { return QIcon(appIconPixmap(icon, size, color)); }

// Draws directly instead of through appIconPixmap, which would already have turned a send arrow by
// the application's direction and made this turn it back. It turns whichever icon it is given, and
// the result is not kept.
QIcon readingIcon(AppIcon icon, const QColor& color, Qt::LayoutDirection direction, int size) {
  const QPixmap drawn = drawnIconPixmap(icon, size, color);
  return QIcon(direction == Qt::RightToLeft ? turnedRound(drawn) : drawn);
}

QLabel* appIconLabel(AppIcon icon, int size, const QColor& color, QWidget* parent) {
  auto* label = tx::plainLabel({}, parent);
  label->setPixmap(appIconPixmap(icon, size, color));
  // Logical pixels, like the picture, so the icon fills the label exactly.
  label->setFixedSize(size, size);
  return label;
}
