#pragma once

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "platform/async/async.h"

// The form that adds a course or edits one: its place in the curriculum (stage, grade and, for
// the last two grades, the track), its name after a curriculum subject, a subject row or typed by
// hand, its teacher, and its description, price, currency, duration, cover and publication.
// Object name "courseFormDialog"; fields "courseStage", "courseGrade", "courseTrack",
// "courseSubjectChoice", "courseTitle", "courseTeacher", "courseSubject", "courseDescription",
// "coursePrice", "courseCurrency", "courseDuration", "courseCover", "coursePublish"; each checked
// field has its error line "<field>Error".
class AdminCourseForm : public FormDialog {
  Q_OBJECT
 public:
  // course: the row to edit, or null for a new course. teachers: the active teachers. The clock
  // stamps the payload's updated_at.
  AdminCourseForm(QWidget* parent, Held<AdminCourseRow> course, HeldRows<AdminCourseTeacherRow> teachers,
                  HeldRows<AdminSubjectRow> subjects,
                  const tx::Clock& clock);

  // The course's id; empty for a new course.
  const QString& courseId() const { return courseId_; }
  // Checks the fields, showing their messages; true when the payload may be sent.
  bool validate();
  // The 14 columns written for the course, in order.
  AdminCoursesRepository::CourseDraft payload() const;

  QString stage() const { return stage_; }
  QString gradeCode() const { return grade_; }
  QString track() const { return track_; }
  QString subjectChoice() const { return choice_; }

  void chooseStage(const QString& stage);
  void chooseGrade(const QString& gradeCode);
  void chooseTrack(const QString& track);
  void chooseSubject(const QString& choice);

 private:
  // The messages the fields call for now, by field name, in the form's order.
  QList<std::pair<QString, QString>> problems() const;
  void refill();
  void fillCombo(QComboBox* box, const QList<std::pair<QString, QString>>& entries, const QString& current);

  const tx::Clock* clock_;
  QString courseId_;
  HeldRows<AdminCourseTeacherRow> teachers_;
  HeldRows<AdminSubjectRow> subjects_;
  // The course as read, whose stored price is written back while the price is left as shown.
  Held<AdminCourseRow> course_;
  QString teacherId_;
  QString subjectId_;
  QString stage_, grade_, track_, choice_;
  bool refilling_ = false;

  QComboBox* stageBox_;
  QComboBox* gradeBox_;
  QComboBox* trackBox_;
  QWidget* trackRow_;
  QComboBox* choiceBox_;
  QLineEdit* title_;
  QWidget* titleRow_;
  QComboBox* teacherBox_;
  QComboBox* subjectBox_;
  QPlainTextEdit* description_;
  QLineEdit* price_;
  QComboBox* currency_;

  QString startPriceText_;
  QLineEdit* duration_;
  QLineEdit* cover_;
  QCheckBox* publish_;
  QLabel* publishLine_;
  QMap<QString, QLabel*> errors_;
};
