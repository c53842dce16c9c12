#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/data/held_rows.h"
#include "app/features/support/data/support_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ChannelSubscription;
class QObject;

// Support tickets between teachers and the platform's administrators: the tickets
// (`support_tickets`), their conversation (`support_messages`) and the files sent in it and the
// closing reports (bucket "support-attachments", always under a folder named after the ticket).
//
// Ticket statuses: open, in_progress, waiting_teacher while the work goes on; resolved,
// partially_resolved, unresolved and closed once it has ended. An ended ticket is never moved back
// by this client: every status change is filtered on the ticket still being unfinished, so a
// ticket finished by another administrator meanwhile keeps its outcome.
class SupportRepository {
 public:
  static inline const QString bucket = QStringLiteral("support-attachments");
  static inline const QString ticketsTable = QStringLiteral("support_tickets");
  static inline const QString messagesTable = QStringLiteral("support_messages");
  static inline const QString signInFirst = QStringLiteral("يجب تسجيل الدخول أولًا.");
  static inline const QString finishedMeanwhile = QStringLiteral("انتهت معالجة هذا الطلب من قبل.");
  static inline const QStringList& finishedStatuses = SupportTicketRow::finishedStatuses;
  // Seconds an attachment's signed link works.
  static constexpr int linkSeconds = 60;

  explicit SupportRepository(tx::BackendClient& client) : client_(&client) {}

  // Empty when signed out.
  QString currentUserId() const;
  // The name a new ticket carries: the account's full_name, else its name, else its e-mail, else
  // "معلم".
  QString teacherDisplayName() const;

  // "<ticket>/<ms>_<name>", the name with every character but A-Z, a-z, 0-9, ".", "_", "-" as "_".
  static QString attachmentObjectName(const QString& ticketId, qint64 millis, const QString& fileName);
  static QString reportObjectName(const QString& ticketId, qint64 millis);
  // "image/png" for a name ending exactly in ".png"; none (the storage client's default) otherwise.
  static std::optional<QString> attachmentContentType(const QString& fileName);
  static QString isoText(const QDateTime& moment);

  // Every ticket for an administrator, the signed-in teacher's own otherwise; the most recently
  // updated first, never-updated ones last. Signed out: an operation failure with signInFirst.
  // Tickets are read with their teacher's name as the profile holds it now (see currentNames).
  QCoro::Task<HeldRows<SupportTicketRow>> tickets(bool adminMode);
  // The ticket as stored now; none when it cannot be seen.
  QCoro::Task<std::optional<Held<SupportTicketRow>>> ticket(QString ticketId);
  // A new open ticket of the signed-in teacher; gives the stored row.
  QCoro::Task<Held<SupportTicketRow>> createTicket(QString subject);
  // The conversation, oldest first.
  QCoro::Task<tx::JsonList> messages(QString ticketId);
  // Every message inserted into the ticket's conversation from now on, from either side, for as
  // long as the owner stands.
  ChannelSubscription* subscribeMessages(const QString& ticketId, QObject* owner,
                                         std::function<void(const tx::Json& row)> onMessage);
  // Where a ticket's conversation comes from: every message at once (a support conversation is
  // short), and the live inserts while its owner stands.
  static ConversationFeed::Source messageSource(std::shared_ptr<SupportRepository> repository, const QString& ticketId);
  // The channel of one ticket's conversation.
  static QString channelName(const QString& ticketId) { return QStringLiteral("support-chat-") + ticketId; }
  // A message as the signed-in user; with an attachment, its object name and its name as picked.
  QCoro::Task<> addMessage(QString ticketId, bool adminMode, QString text, std::optional<QString> attachmentPath = {},
                           std::optional<QString> attachmentName = {});
  // An administrator's text moves an unfinished ticket (a missing status included) to in_progress;
  // an ended one is left alone. True when the ticket moved.
  QCoro::Task<bool> markInProgress(QString ticketId, QDateTime now);
  // Uploads the file under the ticket's folder; gives the object name.
  QCoro::Task<QString> uploadAttachment(QString ticketId, QString fileName, QByteArray bytes, qint64 millis);
  // A link to the object that works for linkSeconds.
  QCoro::Task<QString> signedLink(QString objectName);
  // Status waiting_teacher and the summary, only while the ticket is unfinished; fails with
  // finishedMeanwhile otherwise.
  QCoro::Task<> setWaitingForTeacher(QString ticketId, QString notes);
  // Uploads a report PDF under a new name; gives the name.
  QCoro::Task<QString> uploadReport(QString ticketId, QByteArray pdf, qint64 millis);
  // Status (the outcome), resolution_notes, report_path, closed_at and updated_at, only while the
  // ticket is unfinished; fails with finishedMeanwhile otherwise.
  QCoro::Task<> finishWithReport(QString ticketId, QString outcome, QString notes, QString reportPath, QDateTime now);

 private:
  QString requireUser() const;
  // The ticket stores the teacher's name as it was when the ticket was opened; a teacher renamed
  // since is shown by the profile's name, read here for each ticket in order. A profile that cannot
  // be read, or has no name, reads as no name, and the ticket shows the stored one.
  QCoro::Task<QList<SupportTicketJoined>> currentNames(tx::JsonList tickets);
  // The filter that matches an unfinished ticket: no status, or one that has not ended.
  static QString unfinishedFilter();
  // Writes the values into the ticket while it is unfinished; true when it was.
  QCoro::Task<bool> updateUnfinished(QString ticketId, tx::Json values);
  tx::BackendClient* client_;
};
