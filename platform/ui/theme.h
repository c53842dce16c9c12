#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace tx {

// The light colour roles derived from one seed colour: the seed's hue carried through fixed
// tones (primary dark, containers light), with a neutral surface family of low chroma.
struct ColorScheme {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor outline, outlineVariant;

  static ColorScheme lightFromSeed(const QColor& seed);
};

// Loads the font files of a folder that match the name filters into the application's font
// database; gives the families that were added (empty when the folder is missing or holds none).
QStringList loadFontFolder(const QString& folder,
                           const QStringList& nameFilters = {QStringLiteral("*.ttf"), QStringLiteral("*.otf")});

}  // namespace tx
