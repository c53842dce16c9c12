#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/fees/data/fee_rows.h"
#include "platform/json/json.h"

#include <QString>

// What the teacher home reads out of the rows it loads: the overview's figures, the welcome
// card's name and the storage summary. Pure functions of the rows, tested as tables.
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
// The same over the teacher's fees as the fees read holds them (what remains of each, as it reads).
StudentStatistics calculateStudentStatistics(const tx::JsonList& students, const HeldRows<FeeRow>& monthlyFees);

// Whose fee row this is: the row's student_id; else its enrollment's student_id, the enrollment's
// student's id, that student's profile id; else "enrollment:<enrollment_id>", "fee:<id>"; else "".
QString monthlyFeeStudentKey(const tx::Json& fee);

// The name the welcome card shows: the profile name, the metadata's full_name, name or
// display_name, the e-mail's local part with ".", "_" and "-" runs as spaces, else "المعلم".
QString displayName(const QString& profileName, const tx::Json& user);

// Storage: used and quota of a summary (0 when missing), the fill ratio (0 without a quota) and
// what remains.
struct StorageFigures {
  double quota = 0;
  double used = 0;
  double remaining = 0;
  double ratio = 0;
};
StorageFigures storageFigures(const tx::Json& summary);

}  // namespace teacherhome
