#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <optional>

#include <QString>

// How the private messaging pages read a conversation of the list and a student to write to: one
// named accessor per column, over the row as it is held (the messages themselves: MessageRow).

// What a conversation's entry shows beside its row: the other party's name, the course's title
// (each none where not read), and the newest message's text and moment.
struct ConversationSummary {
  std::optional<QString> otherName{};
  std::optional<QString> courseTitle{};
  QString lastMessageText{};
  std::optional<QDateTime> lastMessageAt{};
  bool operator==(const ConversationSummary&) const = default;
};

// A private conversation as the course's list shows it; a student's list also names the course's
// teachers they have not written to yet (no id then).
class ConversationEntryRow : public RowWith<IdColumn, CourseIdColumn, TeacherIdColumn> {
 public:
  using Computed = ConversationSummary;
  explicit ConversationEntryRow(const tx::Json& row, ConversationSummary summary = {})
      : RowWith(row), summary_(std::move(summary)) {}
  explicit ConversationEntryRow(tx::Json&&, ConversationSummary = {}) = delete;
  const ConversationSummary& computed() const { return summary_; }
  // The other party's name: the student's in the teacher's list, the teacher's in the student's.
  QString studentName() const { return summary_.otherName.value_or(QString()); }
  QString studentNameOr(const QString& whenMissing) const { return summary_.otherName.value_or(whenMissing); }
  QString courseTitle() const { return summary_.courseTitle.value_or(QString()); }
  QString courseTitleOr(const QString& whenMissing) const { return summary_.courseTitle.value_or(whenMissing); }
  QString lastMessageText() const { return summary_.lastMessageText; }
  // The newest message's moment; none when there is none or it is unreadable.
  std::optional<QDateTime> lastMessageAt() const { return summary_.lastMessageAt; }

 private:
  ConversationSummary summary_;
};

// A student of the course the teacher may start a conversation with.
class MessagingStudentRow : public RowWith<IdColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
};
