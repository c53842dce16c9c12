#pragma once

#include "app/core/data/row_view.h"

// Columns that many tables carry under one name and that every row reads the same way. A typed row
// names the ones its table has and adds its own accessors beside them:
//
//   class ModuleRow : public RowWith<IdColumn, TitleColumn> {
//    public:
//     using RowWith::RowWith;
//     QString moduleOnly() const { return text("module_only"); }
//   };

template <class Base>
class IdColumn : public Base {
 public:
  using Base::Base;
  QString id() const { return this->text("id"); }
};

template <class Base>
class CourseIdColumn : public Base {
 public:
  using Base::Base;
  QString courseId() const { return this->text("course_id"); }
};

template <class Base>
class StudentIdColumn : public Base {
 public:
  using Base::Base;
  QString studentId() const { return this->text("student_id"); }
};

// The title as text, or `fallback` when the row has none (an empty one counts as one).
template <class Base>
class TitleColumn : public Base {
 public:
  using Base::Base;
  QString title() const { return this->text("title"); }
  QString titleOr(const QString& fallback) const { return this->textOr("title", fallback); }
};

template <class Base>
class DescriptionColumn : public Base {
 public:
  using Base::Base;
  QString description() const { return this->text("description"); }
};

// The status as text, and as held for the callers that tell a missing one from an empty one.
template <class Base>
class StatusColumn : public Base {
 public:
  using Base::Base;
  QString status() const { return this->text("status"); }
  const tx::Json& statusValue() const { return this->value("status"); }
};

template <class Base>
class FullNameColumn : public Base {
 public:
  using Base::Base;
  QString fullName() const { return this->text("full_name"); }
};

template <class Base>
class GradeColumn : public Base {
 public:
  using Base::Base;
  QString grade() const { return this->text("grade"); }
};

template <class Base>
class NotesColumn : public Base {
 public:
  using Base::Base;
  QString notes() const { return this->text("notes"); }
};

template <class Base>
class TeacherIdColumn : public Base {
 public:
  using Base::Base;
  QString teacherId() const { return this->text("teacher_id"); }
};

template <class Base>
class SectionIdColumn : public Base {
 public:
  using Base::Base;
  QString sectionId() const { return this->text("section_id"); }
};

// The course's title where the read joined it to the row.
template <class Base>
class CourseTitleColumn : public Base {
 public:
  using Base::Base;
  QString courseTitle() const { return this->text("course_title"); }
};

template <class Base>
class NameColumn : public Base {
 public:
  using Base::Base;
  QString name() const { return this->text("name"); }
};

template <class Base>
class EmailColumn : public Base {
 public:
  using Base::Base;
  QString email() const { return this->text("email"); }
};

template <class Base>
class PhoneColumn : public Base {
 public:
  using Base::Base;
  QString phone() const { return this->text("phone"); }
};

template <class Base>
class StudentNumberColumn : public Base {
 public:
  using Base::Base;
  QString studentNumber() const { return this->text("student_number"); }
};

template <class Base>
class SchoolNameColumn : public Base {
 public:
  using Base::Base;
  QString schoolName() const { return this->text("school_name"); }
};

// Where the file is kept in its storage bucket.
template <class Base>
class StoragePathColumn : public Base {
 public:
  using Base::Base;
  QString storagePath() const { return this->text("storage_path"); }
};

// Who sent a message, by role ("admin", "teacher", ...).
template <class Base>
class SenderRoleColumn : public Base {
 public:
  using Base::Base;
  QString senderRole() const { return this->text("sender_role"); }
};

// Only the boolean true counts as active.
template <class Base>
class ActiveColumn : public Base {
 public:
  using Base::Base;
  bool isActive() const { return this->flag("is_active"); }
};

// Only the boolean true counts as published.
template <class Base>
class PublishedColumn : public Base {
 public:
  using Base::Base;
  bool isPublished() const { return this->flag("is_published"); }
};

template <template <class> class... Columns>
struct ColumnChain;

template <>
struct ColumnChain<> {
  using type = RowView;
};

template <template <class> class First, template <class> class... Rest>
struct ColumnChain<First, Rest...> {
  using type = First<typename ColumnChain<Rest...>::type>;
};

// A row over RowView with the shared columns named.
template <template <class> class... Columns>
class RowWith : public ColumnChain<Columns...>::type {
  using Base = typename ColumnChain<Columns...>::type;

 public:
  using Base::Base;
};
