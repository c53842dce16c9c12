#pragma once

namespace lb {
class LocalBackend;
// What the hosted database does around course withdrawal requests: a student reads her own
// requests and a teacher those of his courses; review_course_withdrawal_request lets the course's
// teacher decide a pending request once (approved or rejected, with an optional note), and an
// approval ends the enrollment.
void registerDemoTeacherReports(LocalBackend& backend);
}  // namespace lb
