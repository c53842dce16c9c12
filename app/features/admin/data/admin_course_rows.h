#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <optional>

// A value as the courses list prints it: "" for null, a text as it is, anything else in its JSON
// form (an id or a price stored as a number reads as that number).
inline QString adminCourseValueText(const tx::Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return tx::textOf(value);
  return QString::fromStdString(value.dump());
}

// A course as the administrator's courses list reads it, by name.
class AdminCourseRow : public RowWith<IdColumn, GradeColumn, DescriptionColumn, PublishedColumn> {
 public:
  using RowWith::RowWith;
  // The title, none when it is absent or null.
  std::optional<QString> title() const { return printed("title"); }
  // The title as searched ("" when absent).
  QString titleText() const { return text("title"); }
  QString teacherId() const { return adminCourseValueText(value("teacher_id")); }
  QString subjectId() const { return adminCourseValueText(value("subject_id")); }
  std::optional<QString> price() const { return printed("price"); }
  QString currency() const { return text("currency"); }
  std::optional<QString> durationDays() const { return printed("duration_days"); }
  // The values the course form starts from, printed ("" when absent or null).
  QString printedTitle() const { return printed("title").value_or(QString()); }
  QString printedDescription() const { return printed("description").value_or(QString()); }
  QString printedCoverUrl() const { return printed("cover_url").value_or(QString()); }
  QString printedPrice() const { return printed("price").value_or(QString()); }
  // The price as stored (a number, text or none), for a form that writes it back untouched.
  const tx::Json& priceValue() const { return value("price"); }
  QString printedDurationDays() const { return printed("duration_days").value_or(QString()); }
  QString printedCurrency() const { return printed("currency").value_or(QString()); }
  QString printedGrade() const { return printed("grade").value_or(QString()); }
  QString curriculumStage() const { return printed("curriculum_stage").value_or(QString()); }
  QString gradeCode() const { return printed("grade_code").value_or(QString()); }
  QString secondaryTrack() const { return printed("secondary_track").value_or(QString()); }

 private:
  std::optional<QString> printed(std::string_view key) const {
    const tx::Json& held = value(key);
    if (held.is_null()) return std::nullopt;
    return adminCourseValueText(held);
  }
};

// An active teacher the courses list names: her profile's id, and her name ("معلم بدون اسم" when
// the profile has none).
class AdminCourseTeacherRow : public RowWith<IdColumn> {
 public:
  using RowWith::RowWith;
  // The name as the list prints it.
  std::optional<QString> name() const {
    if (value("full_name").is_null()) return QStringLiteral("معلم بدون اسم");
    return adminCourseValueText(value("full_name"));
  }
  // The name as a choice lists it.
  QString nameText() const { return textOr("full_name", QStringLiteral("معلم بدون اسم")); }
};

class AdminSubjectRow : public RowWith<IdColumn, ActiveColumn> {
 public:
  using RowWith::RowWith;
  QString nameText() const { return text("name"); }
  std::optional<QString> name() const {
    if (value("name").is_null()) return std::nullopt;
    return adminCourseValueText(value("name"));
  }
};
