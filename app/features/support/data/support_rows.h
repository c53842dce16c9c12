#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"

#include <QString>
#include <QStringList>

// How the support pages read a ticket and its messages: one named accessor per column, over the
// row as it is held.

// What the repository read beside a ticket: its teacher's name as the profile holds it now ("" when
// the profile could not be read or has no name).
struct SupportTicketJoined {
  QString currentTeacherName{};
  bool operator==(const SupportTicketJoined&) const = default;
};

// A support ticket; the administrator's list adds the teacher's name and e-mail.
class SupportTicketRow : public ComputedBeside<RowWith<IdColumn, StatusColumn>, SupportTicketJoined> {
 public:
  using ComputedBeside::ComputedBeside;
  QString subject() const { return text("subject"); }
  // The subject, or `whenMissing` when the ticket has none (an empty one counts as one).
  QString subjectOr(const QString& whenMissing) const { return textOr("subject", whenMissing); }
  // The teacher's name as the profile reads now, else as the ticket was opened with.
  QString teacherName() const { return teacherNameOr(QString()); }
  QString teacherNameOr(const QString& whenMissing) const {
    const QString& current = computed().currentTeacherName;
    return current.isEmpty() ? textOr("teacher_name", whenMissing) : current;
  }
  QString teacherEmailOr(const QString& whenMissing) const { return textOr("teacher_email", whenMissing); }
  QString createdAt() const { return text("created_at"); }
  // When the ticket last moved: its update time, else its creation time, else "".
  QString lastActivity() const { return textOr("updated_at", text("created_at")); }

  // Ended tickets are never moved back by this client.
  static inline const QStringList finishedStatuses = {QStringLiteral("resolved"), QStringLiteral("partially_resolved"),
                                                      QStringLiteral("unresolved"), QStringLiteral("closed")};
  // The status with a missing value read as open.
  QString statusOrOpen() const { return textOr("status", QStringLiteral("open")); }
  bool isFinished() const { return finishedStatuses.contains(statusOrOpen()); }
  // The ticket list's label of the status ("غير محددة" when missing, the value itself when unknown).
  QString statusLabel() const;

  // The ticket as held once finished with this outcome, notes and report: what the finishing
  // write stored, so that the page shows it without reading the ticket again.
  Held<SupportTicketRow> finished(const QString& outcome, const QString& notes, const QString& reportPath,
                                  const QString& closedAt) const;
};

// A message of a support ticket's conversation.
class SupportTicketMessageRow : public RowWith<IdColumn, SenderRoleColumn> {
 public:
  using RowWith::RowWith;
  QString messageText() const { return text("message_text"); }
  QString attachmentPath() const { return text("attachment_path"); }
  QString attachmentName() const { return text("attachment_name"); }
  QString createdAt() const { return text("created_at"); }
  // "الدعم الفني" for an administrator's message, "المعلم" otherwise.
  QString senderLabel() const;
};
