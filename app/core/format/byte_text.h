#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts in units of 1024, as the administration's storage pages show them. Each page has
// its own unit words and decimals, so a page passes its Units; what they share is how a count is
// cut into a unit, rounded and written.
namespace ByteText {

struct Units {
  // Word for counts below 1024; empty writes those in kilobytes too.
  QString bytes{};
  QString kilo{};
  int kiloDecimals = 0;
  QString mega{};
  int megaDecimals = 0;
  // Empty writes a gigabyte and more in megabytes.
  QString giga{};
  int gigaDecimals = 0;
};

// A number with exactly `decimals` places, a half in the last place going up, a point and no
// digit grouping (whatever the locale): 1.5 with 0 places gives "2".
QString fixedText(double value, int decimals);
// The count in the largest unit it reaches, then one blank and the unit's word.
QString sizeText(qint64 bytes, const Units& units);
// The used part of a quota held between 0 and 1; 0 when the quota is not above 0.
double usedShare(qint64 usedBytes, qint64 quotaBytes);

}  // namespace ByteText
