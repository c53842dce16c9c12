/*
 * Derives a light colour scheme from one seed colour and, separately, registers a folder's fonts
 * with the application. The scheme keeps the seed's hue and varies lightness and saturation by
 * role, apart from white and the fixed error colours.
 */
#include "platform/ui/theme.h"

#include <QDir>
#include <QFontDatabase>

namespace tx {

namespace {
// A colour of the seed's hue at a given lightness (0-100) and saturation share.
QColor tone(const QColor& seed, int lightness, double saturationShare) {
  // Qt reports a hue of -1 for greys; 0 can stand in because their saturation is 0 as well.
  const int hue = seed.hslHue() < 0 ? 0 : seed.hslHue();
  const int saturation = qBound(0, int(seed.hslSaturation() * saturationShare), 255);
  // Whole-number division scales the percentage to Qt's 0-255 range: 40 gives 102 and 90 gives
  // 229.
  return QColor::fromHsl(hue, saturation, qBound(0, lightness * 255 / 100, 255));
}
}  // namespace

ColorScheme ColorScheme::lightFromSeed(const QColor& seed) {
  ColorScheme s;
  s.primary = tone(seed, 40, 0.9);
  s.onPrimary = Qt::white;
  s.primaryContainer = tone(seed, 90, 0.9);
  s.onPrimaryContainer = tone(seed, 12, 0.9);
  s.secondary = tone(seed, 40, 0.25);
  s.onSecondary = Qt::white;
  s.secondaryContainer = tone(seed, 90, 0.35);
  s.onSecondaryContainer = tone(seed, 12, 0.3);
  // Fixed values keep errors red whatever the seed's hue.
  const QColor red = QColor::fromRgb(0xBA, 0x1A, 0x1A);
  s.error = red;
  s.onError = Qt::white;
  s.errorContainer = QColor::fromRgb(0xFF, 0xDA, 0xD6);
  s.onErrorContainer = QColor::fromRgb(0x41, 0x00, 0x02);
  s.surface = tone(seed, 98, 0.15);
  s.onSurface = tone(seed, 10, 0.1);
  s.surfaceVariant = tone(seed, 90, 0.12);
  s.onSurfaceVariant = tone(seed, 30, 0.1);
  s.outline = tone(seed, 50, 0.08);
  s.outlineVariant = tone(seed, 80, 0.08);
  return s;
}

QStringList loadFontFolder(const QString& folder, const QStringList& nameFilters) {
  QStringList families;
  const QDir dir(folder);
  if (!dir.exists()) return families;
  const auto files = dir.entryInfoList(nameFilters, QDir::Files, QDir::Name);
  for (const QFileInfo& file : files) {
    const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
    // A font that fails to load is skipped and the others still register.
    if (id < 0) continue;
    // One file can hold several families and several files can share one, so each name is listed
    // once, in file name order.
    for (const QString& family : QFontDatabase::applicationFontFamilies(id))
      if (!families.contains(family)) families << family;
  }
  return families;
}

}  // namespace tx
