#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// How the support pages read a ticket and its messages: one named accessor per column, over the
// row as it is held.

// A support ticket; the administrator's list adds the teacher's name and e-mail.
class SupportTicketRow : public RowWith<IdColumn, StatusColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& subjectValue() const { return value("subject"); }
  QString subject() const { return text("subject"); }
  const tx::Json& teacherNameValue() const { return value("teacher_name"); }
  QString teacherName() const { return text("teacher_name"); }
  const tx::Json& teacherEmailValue() const { return value("teacher_email"); }
  const tx::Json& createdAtValue() const { return value("created_at"); }
  const tx::Json& updatedAtValue() const { return value("updated_at"); }
  // The ticket as held once finished with this outcome, notes and report: what the finishing
  // write stored, so that the page shows it without reading the ticket again.
  static void markFinished(tx::Json& ticket, const QString& outcome, const QString& notes, const QString& reportPath,
                           const QString& closedAt) {
    ticket["status"] = tx::toStd(outcome);
    ticket["resolution_notes"] = tx::toStd(notes);
    ticket["report_path"] = tx::toStd(reportPath);
    ticket["closed_at"] = tx::toStd(closedAt);
    ticket["updated_at"] = tx::toStd(closedAt);
  }
};

// A message of a support ticket's conversation.
class SupportTicketMessageRow : public RowWith<IdColumn, SenderRoleColumn> {
 public:
  using RowWith::RowWith;
  QString messageText() const { return text("message_text"); }
  QString attachmentPath() const { return text("attachment_path"); }
  QString attachmentName() const { return text("attachment_name"); }
  QString createdAt() const { return text("created_at"); }
};
