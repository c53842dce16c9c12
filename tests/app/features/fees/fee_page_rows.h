#pragma once

// The fees of the fees page's tests. t-me owns Algebra (c1), Physics (c2) and an untitled course
// (c3); another teacher's fee (fx) is never listed.
//   f1 Sara, Algebra, 2024-03, 100 paid 100 (paid)
//   f2 Sara, Algebra, 2024-04, 100 paid 99.7 (partial; 0.30 remaining), one payment pay1
//   f3 Omar, Algebra, 2024-03, 150 paid 0 (unpaid)
//   f4 (no name), Physics, 2024-04, 200 paid 50 (partial)
//   f5 Sara, untitled course, 2024-02, 80 paid 0 (waived)
//   f6 Omar, Algebra, 2024-05, 120 paid 0 ("late", a status the page does not know)
//   f7 Omar, Physics, no month, 40 paid 0, no status
namespace feepagerows {

inline const char* kRows = R"json({
  "profiles": [{"id": "s1", "full_name": "Sara"}, {"id": "s2", "full_name": "Omar"}, {"id": "s3", "full_name": "  "}],
  "students": [{"id": "s1", "student_number": "AB-12", "grade": "10", "school_name": null},
               {"id": "s2", "student_number": "2002", "grade": null, "school_name": null},
               {"id": "s3", "student_number": null, "grade": "11", "school_name": null}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "grade": "10"},
              {"id": "c2", "teacher_id": "t-me", "title": "Physics", "grade": "11"},
              {"id": "c3", "teacher_id": "t-me", "title": "", "grade": "10"},
              {"id": "cx", "teacher_id": "t-other", "title": "Theirs", "grade": "10"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active", "fee": 100, "paid": 0},
    {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active", "fee": 150, "paid": 0},
    {"id": "e3", "course_id": "c2", "student_id": "s3", "status": "active", "fee": 200, "paid": 0},
    {"id": "e4", "course_id": "c3", "student_id": "s1", "status": "active", "fee": 80, "paid": 0},
    {"id": "e5", "course_id": "c2", "student_id": "s2", "status": "active", "fee": 40, "paid": 0},
    {"id": "ex", "course_id": "cx", "student_id": "s2", "status": "active", "fee": 10, "paid": 0}],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "e1", "fee_month": "2024-03-01", "amount": 100, "paid": 100, "status": "paid"},
    {"id": "f2", "enrollment_id": "e1", "fee_month": "2024-04-01", "amount": 100, "paid": 99.7, "status": "partial"},
    {"id": "f3", "enrollment_id": "e2", "fee_month": "2024-03-01", "amount": 150, "paid": 0, "status": "unpaid"},
    {"id": "f4", "enrollment_id": "e3", "fee_month": "2024-04-01", "amount": 200, "paid": 50, "status": "partial"},
    {"id": "f5", "enrollment_id": "e4", "fee_month": "2024-02-01", "amount": 80, "paid": 0, "status": "waived"},
    {"id": "f6", "enrollment_id": "e2", "fee_month": "2024-05-01", "amount": 120, "paid": 0, "status": "late"},
    {"id": "f7", "enrollment_id": "e5", "fee_month": null, "amount": 40, "paid": 0, "status": null},
    {"id": "fx", "enrollment_id": "ex", "fee_month": "2024-03-01", "amount": 10, "paid": 0, "status": "unpaid"}],
  "enrollment_payments": [
    {"id": "pay1", "monthly_fee_id": "f2", "amount": 99.7, "payment_date": "2024-04-03", "payment_method": "bank_transfer",
     "reference_number": "TR-1", "receipt_number": "R-9", "notes": "first", "created_at": "2024-04-03T10:00:00Z"},
    {"id": "pay2", "monthly_fee_id": "f4", "amount": 30, "payment_date": "2024-04-09", "payment_method": "wire",
     "reference_number": null, "receipt_number": "  ", "notes": null, "created_at": "2024-04-09T10:00:00Z"},
    {"id": "pay3", "monthly_fee_id": "f4", "amount": 20, "payment_date": "not a date", "payment_method": null,
     "reference_number": null, "receipt_number": null, "notes": null, "created_at": "2024-04-01T10:00:00Z"}]
})json";

}  // namespace feepagerows
