#pragma once

#include "app/core/widgets/shape_grid.h"
#include "app/features/teacher/data/teacher_home_figures.h"

#include <QColor>
#include <QString>

// The rules of the teacher home that need no screen: the texts it derives and the shapes of its
// grids (its figures are read in the data layer). Kept apart so that they are tested as tables.
namespace teacherhome {

// "" for 0 or less (no badge), the count up to 99, "99+" from 100.
QString badgeText(int count);
// 1024-based: "1.50 GB", "3.0 MB", "1.0 KB", "1023 B".
QString formatStorageSize(double bytes);
// The support button's tooltip.
QString supportTooltip(int unread);

// Shapes of the grids by the width they are given.
using GridShape = ::GridShape;
GridShape featureGridShape(int width);
GridShape statisticsGridShape(int width);
// Side by side from this width inside the money card; rows below it.
constexpr int kMoneyColumnsFrom = 480;

// The colours of the compact storage bar and of the sheet.
enum class StorageLevel { Normal, Warning, Full };
StorageLevel compactStorageLevel(double ratio);
// The sheet knows no warning step.
StorageLevel sheetStorageLevel(double ratio);
// "37.5%".
QString storagePercentText(double ratio);

}  // namespace teacherhome
