#pragma once

#include <QFont>

// A copy of the font with a private part of its own, for shaping on another thread: a font keeps
// the engines it was shaped with in its shared part, from the font cache of the thread that shaped
// it, and two threads shaping with one part would swap those engines under each other. A new size
// always gives the copy a part of its own; the size set back leaves it equal.
inline QFont fontOfItsOwn(const QFont& font) {
  QFont own = font;
  if (const int pixels = own.pixelSize(); pixels > 0) {
    own.setPixelSize(pixels + 1);
    own.setPixelSize(pixels);
  } else {
    const qreal points = own.pointSizeF();
    own.setPointSizeF(points + 1);
    own.setPointSizeF(points);
  }
  return own;
}
