#pragma once

#include "app/core/widgets/shape_grid.h"
#include "platform/json/json.h"

#include <QColor>
#include <QString>

// The rules of the teacher home that need no screen: its figures, the texts it derives and the
// shapes of its grids. Kept apart so that they are tested as tables.
namespace teacherhome {

// The six figures of the overview.
struct StudentStatistics {
  int students = 0;
  int paidStudents = 0;
  int unpaidStudents = 0;
  double totalFees = 0;
  double totalPaid = 0;
  double remaining = 0;
};

// A money value of a row: a number as it is, any other present value as its text trimmed and
// stripped of ","; what does not parse, and what reads as not-a-number or infinite, counts 0.
double moneyValue(const tx::Json& value);

// Distinct students over the enrollments, and the fee figures: each student's remaining amounts
// are summed over all their fee rows (an overpayment offsets another month), a positive sum counts
// the student unpaid, any other paid.
StudentStatistics calculateStudentStatistics(const tx::JsonList& students, const tx::JsonList& monthlyFees);

// Whose fee row this is: the row's student_id; else its enrollment's student_id, the enrollment's
// student's id, that student's profile id; else "enrollment:<enrollment_id>", "fee:<id>"; else "".
QString monthlyFeeStudentKey(const tx::Json& fee);

// The name the welcome card shows: the profile name, the metadata's full_name, name or
// display_name, the e-mail's local part with ".", "_" and "-" runs as spaces, else "المعلم".
QString displayName(const QString& profileName, const tx::Json& user);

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

// Storage: used and quota of a summary (0 when missing), the fill ratio (0 without a quota) and
// the colours of the compact bar and of the sheet.
struct StorageFigures {
  double quota = 0;
  double used = 0;
  double remaining = 0;
  double ratio = 0;
};
StorageFigures storageFigures(const tx::Json& summary);
enum class StorageLevel { Normal, Warning, Full };
StorageLevel compactStorageLevel(double ratio);
// The sheet knows no warning step.
StorageLevel sheetStorageLevel(double ratio);
// "37.5%".
QString storagePercentText(double ratio);

}  // namespace teacherhome
