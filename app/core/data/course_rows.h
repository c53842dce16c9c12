#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <optional>

// The rows of a course and the people in it, as the teacher's and the student's pages read them:
// one named accessor a column, over the row as held. Accessors ending in "Value" give the value as
// held (numbers, flags and instants that the caller parses); the others give its text. An
// embedded row (`course:courses(title)`) is read through a view of its own.

// A profiles row: the person behind every role.
class ProfileRow : public RowWith<IdColumn, FullNameColumn, PhoneColumn, EmailColumn> {
 public:
  using RowWith::RowWith;
  bool hasFullName() const { return holds("full_name"); }
};

// A students row, with its profile when the read embeds it (`profile:profiles(...)`).
class StudentRow : public RowWith<IdColumn, GradeColumn, StudentNumberColumn, SchoolNameColumn> {
 public:
  using RowWith::RowWith;
  ProfileRow profile() const { return ProfileRow(value("profile")); }
};

// What the student's lists read beside a course: its teacher's public name and place ("" where
// not read or not given), and the course's announcement time (none where not read or not set).
struct CourseJoined {
  QString teacherName{};
  QString teacherGovernorate{};
  QString teacherCity{};
  QString teacherAddress{};
  QString teacherSpecialization{};
  std::optional<QString> announcementSentAt{};
  bool operator==(const CourseJoined&) const = default;
};

// A courses row, with its subject when the read embeds it (`subject:subjects(name)`).
class CourseRow
    : public RowWith<IdColumn, TitleColumn, GradeColumn, DescriptionColumn, PublishedColumn, TeacherIdColumn> {
 public:
  using Computed = CourseJoined;
  explicit CourseRow(const tx::Json& row, CourseJoined joined = {}) : RowWith(row), joined_(std::move(joined)) {}
  explicit CourseRow(tx::Json&&, CourseJoined = {}) = delete;
  const CourseJoined& computed() const { return joined_; }
  // Whether the row names its id at all (a null one included).
  bool namesId() const { return names("id"); }
  bool hasTitle() const { return holds("title"); }
  QString gradeOr(const QString& fallback) const { return textOr("grade", fallback); }
  QString subjectName() const { return tx::textOf(value("subject"), "name"); }
  const tx::Json& subjectValue() const { return value("subject"); }
  QString price() const { return text("price"); }
  const tx::Json& priceValue() const { return value("price"); }
  bool hasPrice() const { return holds("price"); }
  // The price as a number: none when it is absent or null, or when it reads as no number.
  std::optional<double> priceNumber() const { return tx::doubleOf(value("price")); }
  QString currency() const { return text("currency"); }
  bool hasCurrency() const { return holds("currency"); }
  QString durationDays() const { return text("duration_days"); }
  bool hasDurationDays() const { return holds("duration_days"); }
  const tx::Json& publishedValue() const { return value("is_published"); }
  QString teacherName() const { return joined_.teacherName; }
  // Where the course's teacher teaches, as the catalogue of open courses gives it.
  QString teacherGovernorate() const { return joined_.teacherGovernorate; }
  QString teacherCity() const { return joined_.teacherCity; }
  QString teacherAddress() const { return joined_.teacherAddress; }
  QString teacherSpecialization() const { return joined_.teacherSpecialization; }
  QString joinCode() const { return text("join_code"); }
  QString announcementSentAt() const { return joined_.announcementSentAt.value_or(QString()); }
  bool hasAnnouncementSentAt() const { return joined_.announcementSentAt.has_value(); }

 private:
  CourseJoined joined_;
};

// A modules row.
class ModuleRow : public RowWith<IdColumn, CourseIdColumn, TitleColumn, DescriptionColumn> {
 public:
  using RowWith::RowWith;
};

// A lessons row.
class LessonRow : public RowWith<IdColumn, TitleColumn, DescriptionColumn, PublishedColumn> {
 public:
  using RowWith::RowWith;
  QString moduleId() const { return text("module_id"); }
  const tx::Json& titleValue() const { return value("title"); }
  QString durationMinutes() const { return text("duration_minutes"); }
  bool hasDurationMinutes() const { return holds("duration_minutes"); }
  const tx::Json& publishedValue() const { return value("is_published"); }
  bool isPreview() const { return flag("is_preview"); }
};

// A lesson_materials row.
class MaterialRow : public RowWith<IdColumn, TitleColumn, DescriptionColumn, StoragePathColumn> {
 public:
  using RowWith::RowWith;
  QString type() const { return text("type"); }
  QString externalUrl() const { return text("external_url"); }
};

// An assignment_submissions row.
class SubmissionRow : public RowWith<IdColumn, StudentIdColumn, StoragePathColumn> {
 public:
  using RowWith::RowWith;
  QString submittedAt() const { return text("submitted_at"); }
  const tx::Json& submittedAtValue() const { return value("submitted_at"); }
  QString textAnswer() const { return text("text_answer"); }
  QString score() const { return text("score"); }
  QString scoreOr(const QString& fallback) const { return textOr("score", fallback); }
  bool hasScore() const { return holds("score"); }
  bool hasGradedAt() const { return holds("graded_at"); }
  const tx::Json& scoreValue() const { return value("score"); }
  QString teacherFeedback() const { return text("teacher_feedback"); }
};

// A lesson_assignments row. The student's list adds what it joined: the course's and the lesson's
// titles, the student's own submission and whether reading it failed.
class AssignmentRow : public RowWith<IdColumn, TitleColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  QString lessonId() const { return text("lesson_id"); }
  const tx::Json& courseIdValue() const { return value("course_id"); }
  QString instructions() const { return text("instructions"); }
  QString dueAt() const { return text("due_at"); }
  const tx::Json& dueAtValue() const { return value("due_at"); }
  bool hasDueAt() const { return holds("due_at"); }
  const tx::Json& createdAtValue() const { return value("created_at"); }
  QString maxScore() const { return text("max_score"); }
  QString maxScoreOr(const QString& fallback) const { return textOr("max_score", fallback); }
  const tx::Json& maxScoreValue() const { return value("max_score"); }
  bool hasCourseTitle() const { return holds("course_title"); }
  QString lessonTitle() const { return text("lesson_title"); }
  bool hasLessonTitle() const { return holds("lesson_title"); }
  bool hasCourseId() const { return holds("course_id"); }
  const tx::Json& mySubmissionValue() const { return value("my_submission"); }
  bool submissionLoadFailed() const { return value("submission_load_error") == tx::Json(true); }
};

// What the student's list reads beside an enrollment: what it reads beside its course, and the
// status of the enrollment's newest withdrawal request ("" where none).
struct EnrollmentJoined {
  CourseJoined course{};
  QString withdrawalStatus{};
  bool operator==(const EnrollmentJoined&) const = default;
};

// An enrollments row, with the student (and its profile) and the course when the read embeds them.
class EnrollmentRow : public RowWith<IdColumn, StudentIdColumn, CourseIdColumn, StatusColumn, NotesColumn> {
 public:
  using Computed = EnrollmentJoined;
  explicit EnrollmentRow(const tx::Json& row, EnrollmentJoined joined = {})
      : RowWith(row), joined_(std::move(joined)) {}
  explicit EnrollmentRow(tx::Json&&, EnrollmentJoined = {}) = delete;
  const EnrollmentJoined& computed() const { return joined_; }
  const tx::Json& studentIdValue() const { return value("student_id"); }
  QString statusOr(const QString& fallback) const { return textOr("status", fallback); }
  bool hasStatus() const { return holds("status"); }
  QString fee() const { return text("fee"); }
  QString feeOr(const QString& fallback) const { return textOr("fee", fallback); }
  const tx::Json& feeValue() const { return value("fee"); }
  const tx::Json& paidValue() const { return value("paid"); }
  QString createdAt() const { return text("created_at"); }
  // The newest withdrawal request's status, where the student's list read it.
  QString withdrawalStatus() const { return joined_.withdrawalStatus; }
  StudentRow student() const { return StudentRow(value("student")); }
  CourseRow course() const { return CourseRow(value("course"), joined_.course); }
  // Whether the read embedded the course as a row.
  bool hasCourse() const { return value("course").is_object(); }

 private:
  EnrollmentJoined joined_;
};
