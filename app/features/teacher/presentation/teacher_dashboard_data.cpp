/*
 * Functions of their arguments alone that turn counts, byte sizes, widths and fill ratios into the
 * home's texts, grid shapes and bar levels.
 */
#include "app/features/teacher/presentation/teacher_dashboard_data.h"

#include "app/core/format/byte_text.h"
#include "app/core/widgets/count_badge.h"

#include <cmath>

namespace teacherhome {

QString badgeText(int count) { return CountBadge::text(count); }

QString formatStorageSize(double bytes) {
  static const ByteText::Units units{
      QStringLiteral("B"), QStringLiteral("KB"), 1, QStringLiteral("MB"), 1, QStringLiteral("GB"), 2};
  // Rounded to whole bytes before the unit is picked, so 1023.6 counts as 1024.
  return ByteText::sizeText(qint64(std::llround(bytes)), units);
}

QString supportTooltip(int unread) {
  if (unread < 1) return QStringLiteral("الدعم الفني");
  return QStringLiteral("الدعم الفني — ") + QString::number(unread) + QStringLiteral(" رسالة غير مقروءة");
}

GridShape featureGridShape(int width) {
  const int columns = width >= 1000 ? 5 : width >= 600 ? 3 : 2;
  // The ratio has its own steps: width 320 gives 2 columns at 1.05, 400 gives 2 at 1.2, 700 gives
  // 3 at 1.2.
  const double ratio = width >= 1000 ? 1.0 : width >= 360 ? 1.2 : 1.05;
  return {columns, ratio};
}

GridShape statisticsGridShape(int width) {
  const int columns = width >= 1000 ? 4 : width >= 360 ? 2 : 1;
  // Follows the column count, so both change at the same widths.
  const double ratio = columns == 1 ? 3.8 : columns == 2 ? 2.5 : 3.0;
  return {columns, ratio};
}

StorageLevel compactStorageLevel(double ratio) {
  // Highest step first; both limits are inclusive, so 0.75 is already Warning.
  if (ratio >= 0.9) return StorageLevel::Full;
  if (ratio >= 0.75) return StorageLevel::Warning;
  return StorageLevel::Normal;
}

StorageLevel sheetStorageLevel(double ratio) { return ratio >= 0.9 ? StorageLevel::Full : StorageLevel::Normal; }

QString storagePercentText(double ratio) { return QString::number(ratio * 100.0, 'f', 1) + QStringLiteral("%"); }

}  // namespace teacherhome
