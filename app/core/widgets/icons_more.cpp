/*
 * Draws the icons declared after BackArrow, which reach it through drawnIconPixmap in icons.cpp.
 * Each call opens its own IconCanvas, one case of the switch draws the shape in shares of the
 * size, and finish() hands the picture out. Because a canvas serves a single icon, a case may
 * leave the brush changed. Angles run counter-clockwise from three o'clock, in sixteenths of a
 * degree for drawArc and whole degrees for arcTo, and y grows downwards. An icon without a case
 * comes out as an empty, transparent picture.
 */
#include "app/core/widgets/icons.h"

#include <QPainterPath>

namespace {

// A cover with the spine line at 0.32 and a short title line to its right.
void book(QPainter& p, double s) {
  p.drawRoundedRect(QRectF(s * 0.2, s * 0.14, s * 0.6, s * 0.72), s * 0.06, s * 0.06);
  p.drawLine(QPointF(s * 0.32, s * 0.14), QPointF(s * 0.32, s * 0.86));
  p.drawLine(QPointF(s * 0.42, s * 0.34), QPointF(s * 0.68, s * 0.34));
}

// `cx` is in pixels while the rest scales with `s`, so callers pass s * 0.5 or the like. Only the
// upper half of the shoulder ellipse is drawn, so the figure ends at 0.81 although the rectangle
// reaches 1.06, beyond the picture.
void person(QPainter& p, double s, double cx) {
  p.drawEllipse(QPointF(cx, s * 0.32), s * 0.14, s * 0.14);
  p.drawArc(QRectF(cx - s * 0.26, s * 0.56, s * 0.52, s * 0.5), 0, 180 * 16);
}

// The handle starts at 0.58 on the diagonal, where the rim ends: 0.42 + 0.22 * 0.707 is about
// 0.576.
void magnifier(QPainter& p, double s) {
  p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.22, s * 0.22);
  p.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.84, s * 0.84));
}

// Pointing left: forward in a right-to-left page.
void chevron(QPainter& p, double s) { drawPolyline(p, s, {{0.62, 0.28}, {0.38, 0.5}, {0.62, 0.72}}); }

}  // namespace

// The larger half of the icon set; appIconPixmap hands every icon it does not draw itself here.
QPixmap moreIconPixmap(AppIcon icon, int size, const QColor& color) {
  IconCanvas canvas(size, color);
  QPainter& p = canvas.painter();
  const double s = size;
  switch (icon) {
    case AppIcon::School:
      drawPolyline(p, s, {{0.08, 0.4}, {0.5, 0.2}, {0.92, 0.4}, {0.5, 0.6}}, true);
      // The lower half of an ellipse, from (0.26, 0.56) down to 0.78 and up again: the cap under
      // its board. The line after it is the tassel.
      p.drawArc(QRectF(s * 0.26, s * 0.34, s * 0.48, s * 0.44), 180 * 16, 180 * 16);
      p.drawLine(QPointF(s * 0.86, s * 0.42), QPointF(s * 0.86, s * 0.7));
      break;
    // Both bells share one outline, so a change to it shows in the ringing one too.
    case AppIcon::Bell:
    case AppIcon::BellRinging: {
      QPainterPath b;
      b.moveTo(s * 0.2, s * 0.72);
      b.lineTo(s * 0.8, s * 0.72);
      b.lineTo(s * 0.72, s * 0.6);
      b.lineTo(s * 0.72, s * 0.42);
      // Counter-clockwise over the top from the right side to the left. The arc starts at (0.72,
      // 0.41), just above where the line before it ended, and arcTo closes that small step with a
      // line.
      b.arcTo(QRectF(s * 0.28, s * 0.18, s * 0.44, s * 0.46), 0, 180);
      b.lineTo(s * 0.28, s * 0.6);
      b.closeSubpath();
      p.drawPath(b);
      p.drawLine(QPointF(s * 0.44, s * 0.84), QPointF(s * 0.56, s * 0.84));
      if (icon == AppIcon::BellRinging) {
        // Short strokes either side of the bell's top: it rings.
        p.drawArc(QRectF(s * 0.06, s * 0.16, s * 0.3, s * 0.34), 110 * 16, 70 * 16);
        // The mirror image of the left stroke: 0 to 70 degrees here answers 110 to 180 there, and
        // the two rectangles lie equally far from the middle.
        p.drawArc(QRectF(s * 0.64, s * 0.16, s * 0.3, s * 0.34), 0, 70 * 16);
      }
      break;
    }
    case AppIcon::Book:
    case AppIcon::Course: book(p, s); break;
    case AppIcon::Share: {
      // The lines run from centre to centre and the circles are not filled, so the line ends show
      // inside the rings.
      const QPointF a(s * 0.72, s * 0.24), b(s * 0.28, s * 0.5), c(s * 0.72, s * 0.76);
      for (const QPointF& pt : {a, b, c}) p.drawEllipse(pt, s * 0.09, s * 0.09);
      p.drawLine(a, b);
      p.drawLine(b, c);
      break;
    }
    case AppIcon::Check: drawPolyline(p, s, {{0.22, 0.52}, {0.42, 0.72}, {0.8, 0.3}}); break;
    // The order of the corners makes the glass: top left, top right, bottom left, bottom right.
    // The two slanting sides cross in the middle; going round the corners in turn would give a
    // plain rectangle.
    case AppIcon::Hourglass: drawPolyline(p, s, {{0.28, 0.16}, {0.72, 0.16}, {0.28, 0.84}, {0.72, 0.84}}, true); break;
    // The figure stands left of the middle to make room: its shoulders end at 0.66 and the minus
    // starts at 0.7.
    case AppIcon::PersonMinus:
      person(p, s, s * 0.4);
      p.drawLine(QPointF(s * 0.7, s * 0.4), QPointF(s * 0.92, s * 0.4));
      break;
    case AppIcon::Qr:
      // Three large squares at 0.16 and 0.58, leaving the lower right corner to the two small
      // ones.
      for (const QPointF& c : {QPointF(0.16, 0.16), QPointF(0.58, 0.16), QPointF(0.16, 0.58)})
        p.drawRect(QRectF(s * c.x(), s * c.y(), s * 0.26, s * 0.26));
      p.drawRect(QRectF(s * 0.62, s * 0.62, s * 0.08, s * 0.08));
      p.drawRect(QRectF(s * 0.76, s * 0.76, s * 0.08, s * 0.08));
      break;
    case AppIcon::Explore:
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      // A slim needle along the diagonal: the tips lie 0.14 from the middle in x and y, the two
      // side corners only 0.05.
      drawPolyline(p, s, {{0.64, 0.36}, {0.55, 0.55}, {0.36, 0.64}, {0.45, 0.45}}, true);
      break;
    case AppIcon::Search: magnifier(p, s); break;
    case AppIcon::SearchOff:
      magnifier(p, s);
      // The stroke stays inside the glass: it reaches about 0.17 from the centre, and the rim is
      // at 0.22.
      p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.54, s * 0.54));
      break;
    // The same cross as Close with slightly shorter arms, 0.28 to 0.72 against 0.26 to 0.74.
    case AppIcon::Clear:
      p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
      p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
      break;
    case AppIcon::Category:
      p.drawEllipse(QPointF(s * 0.3, s * 0.3), s * 0.13, s * 0.13);
      p.drawRect(QRectF(s * 0.56, s * 0.17, s * 0.26, s * 0.26));
      p.drawRect(QRectF(s * 0.17, s * 0.57, s * 0.26, s * 0.26));
      p.drawEllipse(QPointF(s * 0.69, s * 0.7), s * 0.13, s * 0.13);
      break;
    case AppIcon::Person: person(p, s, s * 0.5); break;
    case AppIcon::Place: {
      QPainterPath pin;
      pin.moveTo(s * 0.5, s * 0.88);
      // Each side is one curve between the lower tip and the top. The control points at the height
      // of the top make the two meet there without a corner, and the pin is widest at about 0.275
      // and 0.725, not at the control points' 0.2 and 0.8.
      pin.cubicTo(s * 0.2, s * 0.55, s * 0.2, s * 0.12, s * 0.5, s * 0.12);
      pin.cubicTo(s * 0.8, s * 0.12, s * 0.8, s * 0.55, s * 0.5, s * 0.88);
      p.drawPath(pin);
      p.drawEllipse(QPointF(s * 0.5, s * 0.38), s * 0.09, s * 0.09);
      break;
    }
    case AppIcon::Payments:
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.26, s * 0.76, s * 0.48), s * 0.05, s * 0.05);
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.1, s * 0.1);
      break;
    case AppIcon::Sparkle: {
      QPainterPath st;
      st.moveTo(s * 0.5, s * 0.1);
      // Control points close to the middle pull the four sides inwards, which leaves a star with
      // four sharp points.
      st.quadTo(s * 0.54, s * 0.46, s * 0.9, s * 0.5);
      st.quadTo(s * 0.54, s * 0.54, s * 0.5, s * 0.9);
      st.quadTo(s * 0.46, s * 0.54, s * 0.1, s * 0.5);
      st.quadTo(s * 0.46, s * 0.46, s * 0.5, s * 0.1);
      // This star is solid; nothing is drawn after it, so the brush is not put back.
      p.setBrush(color);
      p.drawPath(st);
      break;
    }
    case AppIcon::ArrowUp:
    case AppIcon::ArrowDown: {
      // The sign flips the arrow head: up puts the ends at 0.6 and the tip at 0.38, down puts them
      // at 0.4 and 0.62.
      const double d = icon == AppIcon::ArrowUp ? -1 : 1;
      drawPolyline(p, s, {{0.28, 0.5 - 0.1 * d}, {0.5, 0.5 + 0.12 * d}, {0.72, 0.5 - 0.1 * d}});
      break;
    }
    case AppIcon::ArrowForward:
      // Forward in a right-to-left window: the head at the left end of the shaft.
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      // With the shaft, the exact mirror image of BackArrow in icons.cpp. appIconPixmap does not
      // turn this icon, so it points left in either reading direction.
      drawPolyline(p, s, {{0.45, 0.25}, {0.2, 0.5}, {0.45, 0.75}});
      break;
    case AppIcon::Chevron: chevron(p, s); break;
    case AppIcon::Error:
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.56));
      // A single point takes the pen's width and round cap, so it shows as a dot as thick as the
      // lines.
      p.drawPoint(QPointF(s * 0.5, s * 0.7));
      break;
    case AppIcon::Add:
      p.drawLine(QPointF(s * 0.5, s * 0.22), QPointF(s * 0.5, s * 0.78));
      p.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
      break;
    // Drawn pointing right, with the notch of the tail at 0.28; appIconPixmap turns it for an
    // application that reads right to left.
    case AppIcon::Send: drawPolyline(p, s, {{0.84, 0.5}, {0.16, 0.18}, {0.28, 0.5}, {0.16, 0.82}}, true); break;
    case AppIcon::Assignment:
    case AppIcon::Notes:
      p.drawRoundedRect(QRectF(s * 0.22, s * 0.14, s * 0.56, s * 0.72), s * 0.05, s * 0.05);
      // Three text lines at equal steps of 0.14.
      for (double y : {0.36, 0.5, 0.64}) p.drawLine(QPointF(s * 0.34, s * y), QPointF(s * 0.66, s * y));
      break;
    case AppIcon::Quiz:
      p.drawRoundedRect(QRectF(s * 0.16, s * 0.16, s * 0.68, s * 0.68), s * 0.08, s * 0.08);
      // The hook of a question mark: from the bottom at -90 degrees, up the right side and over
      // the top to the left. It starts at (0.5, 0.5), where the stem goes on downwards.
      p.drawArc(QRectF(s * 0.38, s * 0.28, s * 0.24, s * 0.22), -90 * 16, 270 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.58));
      p.drawPoint(QPointF(s * 0.5, s * 0.7));
      break;
    case AppIcon::Attendance:
    case AppIcon::Calendar:
      p.drawRoundedRect(QRectF(s * 0.16, s * 0.22, s * 0.68, s * 0.62), s * 0.05, s * 0.05);
      p.drawLine(QPointF(s * 0.16, s * 0.38), QPointF(s * 0.84, s * 0.38));
      // The two rings cross the sheet's upper edge at 0.22, from 0.14 to 0.28.
      p.drawLine(QPointF(s * 0.34, s * 0.14), QPointF(s * 0.34, s * 0.28));
      p.drawLine(QPointF(s * 0.66, s * 0.14), QPointF(s * 0.66, s * 0.28));
      // The tick fits below the header line at 0.38, so the shared calendar needs no change for
      // it.
      if (icon == AppIcon::Attendance) drawPolyline(p, s, {{0.36, 0.6}, {0.46, 0.7}, {0.64, 0.5}});
      break;
    case AppIcon::Chat: {
      QPainterPath b;
      b.addRoundedRect(QRectF(s * 0.14, s * 0.18, s * 0.72, s * 0.5), s * 0.1, s * 0.1);
      p.drawPath(b);
      // The tail starts and ends on the bubble's lower edge, 0.18 + 0.5 = 0.68, and that edge
      // stays drawn across it.
      drawPolyline(p, s, {{0.3, 0.68}, {0.24, 0.84}, {0.46, 0.68}});
      break;
    }
    case AppIcon::Badge:
      p.drawRoundedRect(QRectF(s * 0.14, s * 0.24, s * 0.72, s * 0.52), s * 0.06, s * 0.06);
      p.drawEllipse(QPointF(s * 0.34, s * 0.46), s * 0.07, s * 0.07);
      p.drawLine(QPointF(s * 0.52, s * 0.42), QPointF(s * 0.74, s * 0.42));
      p.drawLine(QPointF(s * 0.52, s * 0.56), QPointF(s * 0.7, s * 0.56));
      break;
    case AppIcon::Grade:
      for (int i = 0; i < 3; ++i) {
        // Heights of 0.2, 0.38 and 0.56. The top is taken as 0.82 less the height, so the three
        // bars stand on one base line.
        const double h = 0.2 + 0.18 * i;
        p.drawRect(QRectF(s * (0.18 + 0.22 * i), s * (0.82 - h), s * 0.16, s * h));
      }
      break;
    case AppIcon::Close:
      p.drawLine(QPointF(s * 0.26, s * 0.26), QPointF(s * 0.74, s * 0.74));
      p.drawLine(QPointF(s * 0.74, s * 0.26), QPointF(s * 0.26, s * 0.74));
      break;
    case AppIcon::Warning:
      drawPolyline(p, s, {{0.5, 0.14}, {0.9, 0.84}, {0.1, 0.84}}, true);
      p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.6));
      p.drawPoint(QPointF(s * 0.5, s * 0.72));
      break;
    // Close to Error upside down: here the dot is above the stroke.
    case AppIcon::Info:
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.7));
      p.drawPoint(QPointF(s * 0.5, s * 0.32));
      break;
    case AppIcon::Delete:
      p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
      drawPolyline(p, s, {{0.4, 0.26}, {0.42, 0.14}, {0.58, 0.14}, {0.6, 0.26}});
      // The bin narrows towards its floor, from 0.26 at the lid to 0.3, and is left open at the
      // top because the lid line already closes it.
      drawPolyline(p, s, {{0.26, 0.26}, {0.3, 0.86}, {0.7, 0.86}, {0.74, 0.26}});
      p.drawLine(QPointF(s * 0.44, s * 0.4), QPointF(s * 0.44, s * 0.72));
      p.drawLine(QPointF(s * 0.56, s * 0.4), QPointF(s * 0.56, s * 0.72));
      break;
    case AppIcon::Edit:
      drawPolyline(p, s, {{0.2, 0.8}, {0.22, 0.64}, {0.66, 0.2}, {0.8, 0.34}, {0.36, 0.78}}, true);
      // Runs parallel to the pencil's blunt end, both going 0.14 across and 0.14 down, and so
      // marks off a band there.
      p.drawLine(QPointF(s * 0.58, s * 0.28), QPointF(s * 0.72, s * 0.42));
      break;
    case AppIcon::Link:
      // The corner radius is half the height, which makes the ends full half circles. The two
      // links overlap between 0.46 and 0.54.
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.36, s * 0.44, s * 0.28), s * 0.14, s * 0.14);
      p.drawRoundedRect(QRectF(s * 0.46, s * 0.36, s * 0.44, s * 0.28), s * 0.14, s * 0.14);
      break;
    case AppIcon::File:
      drawPolyline(p, s, {{0.24, 0.1}, {0.58, 0.1}, {0.78, 0.3}, {0.78, 0.9}, {0.24, 0.9}}, true);
      // The folded corner: it uses the same points, 0.58 and 0.78, where the outline is cut off.
      drawPolyline(p, s, {{0.58, 0.1}, {0.58, 0.3}, {0.78, 0.3}});
      break;
    case AppIcon::Video:
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.26, s * 0.56, s * 0.48), s * 0.06, s * 0.06);
      // Left open because both ends rest on the camera body's right edge, 0.1 + 0.56 = 0.66.
      drawPolyline(p, s, {{0.66, 0.42}, {0.9, 0.28}, {0.9, 0.72}, {0.66, 0.58}});
      break;
    case AppIcon::Clock:
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      // Both hands are one line with its bend at the centre of the face.
      drawPolyline(p, s, {{0.5, 0.28}, {0.5, 0.5}, {0.66, 0.6}});
      break;
    case AppIcon::Construction:
      p.drawRect(QRectF(s * 0.14, s * 0.36, s * 0.72, s * 0.22));
      // The stripes lean by 0.12 and run exactly between the board's edges, 0.36 and 0.36 + 0.22 =
      // 0.58.
      p.drawLine(QPointF(s * 0.3, s * 0.36), QPointF(s * 0.42, s * 0.58));
      p.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.62, s * 0.58));
      p.drawLine(QPointF(s * 0.26, s * 0.58), QPointF(s * 0.26, s * 0.86));
      p.drawLine(QPointF(s * 0.74, s * 0.58), QPointF(s * 0.74, s * 0.86));
      break;
    case AppIcon::Play: drawPolyline(p, s, {{0.32, 0.2}, {0.8, 0.5}, {0.32, 0.8}}, true); break;
    case AppIcon::Pause:
      p.drawLine(QPointF(s * 0.36, s * 0.22), QPointF(s * 0.36, s * 0.78));
      p.drawLine(QPointF(s * 0.64, s * 0.22), QPointF(s * 0.64, s * 0.78));
      break;
    // Two triangles pointing left, the second moved by 0.36. SeekForward holds the mirrored
    // points, so change the two together.
    case AppIcon::SeekBackward:
      drawPolyline(p, s, {{0.5, 0.28}, {0.16, 0.5}, {0.5, 0.72}}, true);
      drawPolyline(p, s, {{0.86, 0.28}, {0.52, 0.5}, {0.86, 0.72}}, true);
      break;
    case AppIcon::SeekForward:
      drawPolyline(p, s, {{0.5, 0.28}, {0.84, 0.5}, {0.5, 0.72}}, true);
      drawPolyline(p, s, {{0.14, 0.28}, {0.48, 0.5}, {0.14, 0.72}}, true);
      break;
    // Four brackets with their corners on the outside at 0.18 and 0.82.
    case AppIcon::Fullscreen:
      drawPolyline(p, s, {{0.18, 0.38}, {0.18, 0.18}, {0.38, 0.18}});
      drawPolyline(p, s, {{0.62, 0.18}, {0.82, 0.18}, {0.82, 0.38}});
      drawPolyline(p, s, {{0.82, 0.62}, {0.82, 0.82}, {0.62, 0.82}});
      drawPolyline(p, s, {{0.38, 0.82}, {0.18, 0.82}, {0.18, 0.62}});
      break;
    // The brackets end at the same points as in Fullscreen, but their corners lie inside at 0.38
    // and 0.62, so they point to the middle.
    case AppIcon::FullscreenExit:
      drawPolyline(p, s, {{0.18, 0.38}, {0.38, 0.38}, {0.38, 0.18}});
      drawPolyline(p, s, {{0.62, 0.18}, {0.62, 0.38}, {0.82, 0.38}});
      drawPolyline(p, s, {{0.82, 0.62}, {0.62, 0.62}, {0.62, 0.82}});
      drawPolyline(p, s, {{0.38, 0.82}, {0.38, 0.62}, {0.18, 0.62}});
      break;
    case AppIcon::Move:
      p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.9));
      p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
      // Each of the four heads has its tip at an end of the crossed shafts, at 0.1 or 0.9.
      drawPolyline(p, s, {{0.38, 0.22}, {0.5, 0.1}, {0.62, 0.22}});
      drawPolyline(p, s, {{0.38, 0.78}, {0.5, 0.9}, {0.62, 0.78}});
      drawPolyline(p, s, {{0.22, 0.38}, {0.1, 0.5}, {0.22, 0.62}});
      drawPolyline(p, s, {{0.78, 0.38}, {0.9, 0.5}, {0.78, 0.62}});
      break;
    case AppIcon::PushPin:
      p.drawLine(QPointF(s * 0.32, s * 0.12), QPointF(s * 0.68, s * 0.12));
      // Open at the top, where the cap line at 0.12 closes the shape.
      drawPolyline(p, s, {{0.38, 0.12}, {0.38, 0.42}, {0.24, 0.58}, {0.76, 0.58}, {0.62, 0.42}, {0.62, 0.12}});
      p.drawLine(QPointF(s * 0.5, s * 0.58), QPointF(s * 0.5, s * 0.9));
      break;
    case AppIcon::Smiley:
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      p.drawEllipse(QPointF(s * 0.38, s * 0.42), s * 0.03, s * 0.03);
      p.drawEllipse(QPointF(s * 0.62, s * 0.42), s * 0.03, s * 0.03);
      // From 200 to 340 degrees, evenly about the lowest point at 270, which gives a level smile.
      p.drawArc(QRectF(s * 0.32, s * 0.4, s * 0.36, s * 0.3), 200 * 16, 140 * 16);
      break;
    case AppIcon::Save:
      drawPolyline(p, s, {{0.14, 0.14}, {0.7, 0.14}, {0.86, 0.3}, {0.86, 0.86}, {0.14, 0.86}}, true);
      drawPolyline(p, s, {{0.3, 0.14}, {0.3, 0.34}, {0.62, 0.34}, {0.62, 0.14}});
      // The label rests on the outline's lower edge: 0.56 + 0.3 = 0.86.
      p.drawRect(QRectF(s * 0.3, s * 0.56, s * 0.4, s * 0.3));
      break;
    case AppIcon::MoreVert: {
      // Dots this small have to be solid to be seen, so the brush takes the pen's colour; it is
      // put back afterwards.
      p.setBrush(p.pen().color());
      for (double y : {0.22, 0.5, 0.78}) p.drawEllipse(QPointF(s * 0.5, s * y), s * 0.06, s * 0.06);
      p.setBrush(Qt::NoBrush);
      break;
    }
    case AppIcon::Key:
      p.drawEllipse(QPointF(s * 0.3, s * 0.5), s * 0.16, s * 0.16);
      // The shaft starts on the ring's edge, 0.3 + 0.16 = 0.46, and its bent end is the first
      // tooth; the short line below is the second.
      drawPolyline(p, s, {{0.46, 0.5}, {0.88, 0.5}, {0.88, 0.64}});
      p.drawLine(QPointF(s * 0.74, s * 0.5), QPointF(s * 0.74, s * 0.62));
      break;
    case AppIcon::PersonAdd:
      person(p, s, s * 0.4);
      // The plus is centred at (0.8, 0.34) with arms of 0.12, so its left end at 0.68 clears the
      // shoulders, which end at 0.66.
      p.drawLine(QPointF(s * 0.8, s * 0.22), QPointF(s * 0.8, s * 0.46));
      p.drawLine(QPointF(s * 0.68, s * 0.34), QPointF(s * 0.92, s * 0.34));
      break;
    case AppIcon::PlayCircle: {
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.4, s * 0.4);
      QPainterPath triangle;
      // The corners' mean x is (0.42 + 0.66 + 0.42) / 3 = 0.5, so the triangle's weight sits on
      // the circle's centre, although its box lies to the right of it.
      triangle.moveTo(s * 0.42, s * 0.34);
      triangle.lineTo(s * 0.66, s * 0.5);
      triangle.lineTo(s * 0.42, s * 0.66);
      triangle.closeSubpath();
      // Filled without an outline, so that the stroke does not make the triangle larger.
      p.fillPath(triangle, p.pen().color());
      break;
    }
    case AppIcon::Document:
      // The same sheet and fold as File, written out again: a change to one needs the other if
      // they are to match. The last text line is shorter, like the end of a paragraph.
      drawPolyline(p, s, {{0.24, 0.1}, {0.58, 0.1}, {0.78, 0.3}, {0.78, 0.9}, {0.24, 0.9}}, true);
      drawPolyline(p, s, {{0.58, 0.1}, {0.58, 0.3}, {0.78, 0.3}});
      p.drawLine(QPointF(s * 0.36, s * 0.5), QPointF(s * 0.66, s * 0.5));
      p.drawLine(QPointF(s * 0.36, s * 0.64), QPointF(s * 0.66, s * 0.64));
      p.drawLine(QPointF(s * 0.36, s * 0.78), QPointF(s * 0.56, s * 0.78));
      break;
    case AppIcon::Image:
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.18, s * 0.76, s * 0.64), s * 0.06, s * 0.06);
      p.drawEllipse(QPointF(s * 0.34, s * 0.38), s * 0.07, s * 0.07);
      // The hills start and end on the frame's sides, 0.12 and 0.88.
      drawPolyline(p, s, {{0.12, 0.72}, {0.38, 0.5}, {0.56, 0.66}, {0.68, 0.56}, {0.88, 0.74}});
      break;
    case AppIcon::Folder:
      drawPolyline(p, s, {{0.1, 0.24}, {0.4, 0.24}, {0.48, 0.34}, {0.9, 0.34}, {0.9, 0.8}, {0.1, 0.8}}, true);
      p.drawLine(QPointF(s * 0.1, s * 0.44), QPointF(s * 0.9, s * 0.44));
      break;
    case AppIcon::Wave: {
      // An open hand tilted as in a greeting, with two strokes of its movement.
      p.save();
      // Moving the origin, turning and moving back tilts the hand about (0.5, 0.62) instead of the
      // picture's corner. A negative angle turns counter-clockwise on the screen.
      p.translate(s * 0.5, s * 0.62);
      p.rotate(-18);
      p.translate(-s * 0.5, -s * 0.62);
      // The upper ends of the four fingers, which stand at x 0.33, 0.455, 0.58 and 0.705 and all
      // start at 0.5.
      const double tops[] = {0.26, 0.16, 0.14, 0.2};
      for (int i = 0; i < 4; ++i) {
        const double x = 0.33 + i * 0.125;
        p.drawLine(QPointF(s * x, s * 0.5), QPointF(s * x, s * tops[i]));
      }
      QPainterPath palm;
      // From the tip of the thumb round the heel of the hand and up its far side; left open
      // towards the fingers.
      palm.moveTo(s * 0.1, s * 0.46);
      palm.lineTo(s * 0.26, s * 0.64);
      palm.quadTo(s * 0.26, s * 0.92, s * 0.5, s * 0.92);
      palm.quadTo(s * 0.74, s * 0.92, s * 0.74, s * 0.66);
      palm.lineTo(s * 0.74, s * 0.44);
      p.drawPath(palm);
      // Restored before the two movement strokes, which are placed in the untilted picture.
      p.restore();
      p.drawArc(QRectF(s * 0.66, s * 0.04, s * 0.3, s * 0.3), 0, 90 * 16);
      p.drawArc(QRectF(s * 0.02, s * 0.7, s * 0.26, s * 0.26), 180 * 16, 90 * 16);
      break;
    }
    case AppIcon::Inbox:
      // A tray seen from the front: the open box with the dip where letters are dropped.
      drawPolyline(p, s, {{0.1, 0.56}, {0.22, 0.18}, {0.78, 0.18}, {0.9, 0.56}});
      // The three outlines share the end points (0.1, 0.56) and (0.9, 0.56), so moving one means
      // moving the others.
      drawPolyline(p, s, {{0.1, 0.56}, {0.34, 0.56}, {0.4, 0.68}, {0.6, 0.68}, {0.66, 0.56}, {0.9, 0.56}});
      drawPolyline(p, s, {{0.1, 0.56}, {0.1, 0.84}, {0.9, 0.84}, {0.9, 0.56}});
      break;
    case AppIcon::Attach: {
      // A paper clip standing slightly tilted: two nested loops joined at the bottom.
      p.save();
      // Tilts the clip by 35 degrees clockwise about the middle of the picture.
      p.translate(s * 0.5, s * 0.5);
      p.rotate(35);
      p.translate(-s * 0.5, -s * 0.5);
      QPainterPath clip;
      clip.moveTo(s * 0.58, s * 0.3);
      clip.lineTo(s * 0.58, s * 0.7);
      // From the right leg clockwise through the bottom to the left leg, at the height 0.7 where
      // the line before it ended. Arcs that start elsewhere are joined to the path by a straight
      // piece, as the next one is from 0.22 to 0.18.
      clip.arcTo(QRectF(s * 0.42, s * 0.62, s * 0.16, s * 0.16), 0, -180);
      clip.lineTo(s * 0.42, s * 0.22);
      clip.arcTo(QRectF(s * 0.42, s * 0.06, s * 0.24, s * 0.24), 180, -180);
      clip.lineTo(s * 0.66, s * 0.74);
      clip.arcTo(QRectF(s * 0.34, s * 0.58, s * 0.32, s * 0.32), 0, -180);
      clip.lineTo(s * 0.34, s * 0.36);
      p.drawPath(clip);
      p.restore();
      break;
    }
    case AppIcon::Headset: {
      // A headband over two ear cups, with the microphone arm.
      p.drawArc(QRectF(s * 0.18, s * 0.14, s * 0.64, s * 0.64), 0, 180 * 16);
      // The cups begin at 0.46, the height at which the half circle of the headband ends.
      p.drawRoundedRect(QRectF(s * 0.12, s * 0.46, s * 0.16, s * 0.26), s * 0.05, s * 0.05);
      p.drawRoundedRect(QRectF(s * 0.72, s * 0.46, s * 0.16, s * 0.26), s * 0.05, s * 0.05);
      QPainterPath arm;
      arm.moveTo(s * 0.8, s * 0.72);
      // The arm leaves the lower edge of the right cup, 0.46 + 0.26 = 0.72, and stops at 0.56, the
      // edge of the microphone's small circle.
      arm.quadTo(s * 0.8, s * 0.88, s * 0.56, s * 0.88);
      p.drawPath(arm);
      p.drawEllipse(QPointF(s * 0.52, s * 0.88), s * 0.04, s * 0.04);
      break;
    }
    case AppIcon::Cloud:
    case AppIcon::CloudOff: {
      QPainterPath cloud;
      cloud.moveTo(s * 0.26, s * 0.74);
      // Three clockwise arcs make the left, middle and right humps. Where one does not start at
      // the end of the last, arcTo adds a short line, and closing the path draws the flat base at
      // 0.74.
      cloud.arcTo(QRectF(s * 0.08, s * 0.42, s * 0.32, s * 0.32), 270, -180);
      cloud.arcTo(QRectF(s * 0.26, s * 0.22, s * 0.4, s * 0.4), 160, -150);
      cloud.arcTo(QRectF(s * 0.6, s * 0.42, s * 0.32, s * 0.32), 90, -180);
      cloud.closeSubpath();
      p.drawPath(cloud);
      if (icon == AppIcon::CloudOff) p.drawLine(QPointF(s * 0.12, s * 0.12), QPointF(s * 0.88, s * 0.88));
      break;
    }
    case AppIcon::LockOpen: drawLock(p, s, true); break;
    case AppIcon::Globe: {
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
      // The narrower ellipse has the globe's full height and stands for the meridians.
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.16, s * 0.38);
      p.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.88, s * 0.5));
      // These end at 0.2 and 0.8, just inside the circle, which at this height spans about 0.18 to
      // 0.82.
      p.drawLine(QPointF(s * 0.2, s * 0.3), QPointF(s * 0.8, s * 0.3));
      p.drawLine(QPointF(s * 0.2, s * 0.7), QPointF(s * 0.8, s * 0.7));
      break;
    }
    case AppIcon::Megaphone: {
      // The horn opens towards the end side; a handle hangs under its mouthpiece.
      QPainterPath horn;
      horn.moveTo(s * 0.18, s * 0.4);
      horn.lineTo(s * 0.36, s * 0.4);
      horn.lineTo(s * 0.78, s * 0.18);
      horn.lineTo(s * 0.78, s * 0.78);
      horn.lineTo(s * 0.36, s * 0.58);
      horn.lineTo(s * 0.18, s * 0.58);
      horn.closeSubpath();
      p.drawPath(horn);
      drawPolyline(p, s, {{0.3, 0.58}, {0.36, 0.82}, {0.46, 0.82}, {0.42, 0.62}});
      // A sound stroke in front of the horn's mouth, which ends at 0.78.
      p.drawLine(QPointF(s * 0.88, s * 0.4), QPointF(s * 0.88, s * 0.56));
      break;
    }
    case AppIcon::DoneAll:
      drawPolyline(p, s, {{0.06, 0.52}, {0.26, 0.72}, {0.62, 0.32}});
      // The second tick has only the end of its short arm; a full one would cross the long arm of
      // the first.
      drawPolyline(p, s, {{0.42, 0.66}, {0.48, 0.72}, {0.9, 0.3}});
      break;
    case AppIcon::AssignmentDone:
      // The same sheet as Assignment, with a single text line to leave room for the tick.
      p.drawRoundedRect(QRectF(s * 0.22, s * 0.14, s * 0.56, s * 0.72), s * 0.05, s * 0.05);
      p.drawLine(QPointF(s * 0.34, s * 0.3), QPointF(s * 0.66, s * 0.3));
      drawPolyline(p, s, {{0.36, 0.56}, {0.46, 0.66}, {0.66, 0.44}});
      break;
    // WifiOff without its stroke across.
    case AppIcon::Wifi: drawWifiSignal(p, s); break;
    default: break;  // drawn in icons.cpp
  }
  return canvas.finish();
}
