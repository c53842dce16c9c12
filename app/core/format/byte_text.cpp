/*
 * Cuts a byte count into a unit, rounds it and writes it, with integer arithmetic after one
 * scaling step. sizeText picks the unit from the raw count, then leaves rounding to fixedText.
 */
#include "app/core/format/byte_text.h"

#include <algorithm>
#include <cmath>

namespace ByteText {

QString fixedText(double value, int decimals) {
  const bool negative = value < 0;
  const double scale = std::pow(10.0, decimals);
  // Rounding works on the magnitude: 1.25 with one decimal scales to 12.5 and becomes 13, written
  // "1.3".
  const qint64 scaled = qint64(std::floor(std::abs(value) * scale + 0.5));
  const qint64 unit = qint64(scale);
  QString text = QString::number(scaled / unit);
  if (decimals > 0)
    text += QLatin1Char('.') + QString::number(scaled % unit).rightJustified(decimals, QLatin1Char('0'));
  // A negative value that rounds to nothing loses its sign: -0.04 with one decimal gives "0.0".
  return negative && scaled != 0 ? QLatin1Char('-') + text : text;
}

QString sizeText(qint64 bytes, const Units& units) {
  constexpr qint64 kib = 1024, mib = 1048576, gib = 1073741824;
  if (bytes >= gib && !units.giga.isEmpty())
    return fixedText(double(bytes) / double(gib), units.gigaDecimals) + QLatin1Char(' ') + units.giga;
  if (bytes >= mib) return fixedText(double(bytes) / double(mib), units.megaDecimals) + QLatin1Char(' ') + units.mega;
  if (bytes < kib && !units.bytes.isEmpty()) return QString::number(bytes) + QLatin1Char(' ') + units.bytes;
  return fixedText(double(bytes) / double(kib), units.kiloDecimals) + QLatin1Char(' ') + units.kilo;
}

double usedShare(qint64 usedBytes, qint64 quotaBytes) {
  if (quotaBytes <= 0) return 0.0;
  return std::clamp(double(usedBytes) / double(quotaBytes), 0.0, 1.0);
}

}  // namespace ByteText
