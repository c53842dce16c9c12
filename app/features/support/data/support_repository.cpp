/*
 * Reads and writes support tickets, their messages and their stored files through one backend
 * client, and turns ticket rows into the labels the pages show. Ticket reads take two steps: the
 * rows come first, then currentNames looks up the teachers' profile names and pairs them with the
 * rows by position. Status changes go through updateUnfinished, whose filter lets a write touch a
 * ticket only while it has not ended. Uploads return the object name, which the caller then stores
 * with addMessage or finishWithReport.
 */
#include "app/features/support/data/support_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QRegularExpression>
#include <limits>

using tx::Json;
using tx::JsonList;
using tx::textOf;

QString SupportRepository::currentUserId() const { return BackendAccess::currentUserId(*client_); }

QString SupportRepository::requireUser() const { return BackendAccess::requireUserId(*client_, signInFirst); }

QString SupportRepository::teacherDisplayName() const {
  // The loop's pointers lead into this user, so it is held in a local for as long as they are
  // read.
  const Json user = client_->auth().currentUser();
  const Json& metadata = tx::field(user, "user_metadata");
  for (const Json* value : {&tx::field(metadata, "full_name"), &tx::field(metadata, "name"), &tx::field(user, "email")})
    if (!value->is_null()) return textOf(*value);
  return QStringLiteral("معلم");
}

QString SupportTicketRow::statusLabel() const {
  if (!holds("status")) return QStringLiteral("غير محددة");
  const QString value = status();
  if (value == QLatin1String("open")) return QStringLiteral("مفتوحة");
  if (value == QLatin1String("in_progress")) return QStringLiteral("قيد المعالجة");
  if (value == QLatin1String("waiting_teacher")) return QStringLiteral("بانتظار رد المعلم");
  if (value == QLatin1String("resolved")) return QStringLiteral("تمت المعالجة");
  if (value == QLatin1String("partially_resolved")) return QStringLiteral("تمت جزئيًا");
  if (value == QLatin1String("unresolved")) return QStringLiteral("لم تتم المعالجة");
  if (value == QLatin1String("closed")) return QStringLiteral("مغلقة");
  return value;
}

namespace {
// What finishing a ticket writes into it: the outcome as its status, the summary, the report and
// the time it closed (its last update too).
Json finishedValues(const QString& outcome, const QString& notes, const QString& reportPath, const QString& closedAt) {
  // Both finishWithReport and SupportTicketRow::finished build on this one object, so a column
  // added here reaches the stored row and the held copy alike.
  return Json{{"status", tx::toStd(outcome)},
              {"resolution_notes", tx::toStd(notes)},
              {"report_path", tx::toStd(reportPath)},
              {"closed_at", tx::toStd(closedAt)},
              {"updated_at", tx::toStd(closedAt)}};
}
}  // namespace

Held<SupportTicketRow> SupportTicketRow::finished(const QString& outcome, const QString& notes,
                                                  const QString& reportPath, const QString& closedAt) const {
  // The same values finishWithReport stores, over the ticket as held.
  Json ticket = json();
  ticket.update(finishedValues(outcome, notes, reportPath, closedAt));
  return Held<SupportTicketRow>(std::move(ticket), computed());
}

QString SupportTicketMessageRow::senderLabel() const {
  return senderRole() == QLatin1String("admin") ? QStringLiteral("الدعم الفني") : QStringLiteral("المعلم");
}

QString SupportRepository::attachmentObjectName(const QString& ticketId, qint64 millis, const QString& fileName) {
  // The ticket id as folder keeps tickets apart, and the milliseconds keep files of one name
  // apart: report.png sent to ticket t1 at 1700000000000 becomes t1/1700000000000_report.png.
  return StoredObject::named(bucket, ticketId + QLatin1Char('/') + QString::number(millis) + QLatin1Char('_'), fileName)
      .path;
}

QString SupportRepository::reportObjectName(const QString& ticketId, qint64 millis) {
  return ticketId + QStringLiteral("/support_report_") + QString::number(millis) + QStringLiteral(".pdf");
}

std::optional<QString> SupportRepository::attachmentContentType(const QString& fileName) {
  // The last dot decides and the comparison is case-sensitive: a.b.png gives image/png, while
  // photo.PNG and a name without a dot (lastIndexOf gives -1) give none.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0 && fileName.mid(dot + 1) == QLatin1String("png")) return QStringLiteral("image/png");
  return std::nullopt;
}

// Converted to UTC first, so the text ends in Z whatever zone the moment came in: 12:30 at UTC+3
// has the time part 09:30:00.000Z.
QString SupportRepository::isoText(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

QString SupportRepository::unfinishedFilter() {
  // The null test is needed because in SQL a null status satisfies neither in nor not in. The text
  // becomes status.is.null,status.not.in.(resolved,partially_resolved,unresolved,closed), its two
  // parts joined by OR.
  return QStringLiteral("status.is.null,status.not.in.(") + finishedStatuses.join(QLatin1Char(',')) + QLatin1Char(')');
}

QCoro::Task<bool> SupportRepository::updateUnfinished(QString ticketId, Json values) {
  // The condition travels with the write in one request, so no other client can end the ticket
  // between a check and the update. Asking for the id back tells the outcome: a ticket the filter
  // excludes leaves the list empty and is not an error in itself.
  tx::QueryBuilder query = client_->from(ticketsTable);
  query.update(std::move(values))
      .eq(QStringLiteral("id"), ticketId)
      .orFilter(unfinishedFilter())
      .select(QStringLiteral("id"));
  const JsonList moved = co_await query.list();
  co_return !moved.isEmpty();
}

QCoro::Task<HeldRows<SupportTicketRow>> SupportRepository::tickets(bool adminMode) {
  // Called in both modes, since it also fails a signed-out caller before a request goes out; the
  // id itself is used only for a teacher's list.
  const QString me = requireUser();
  tx::QueryBuilder query = client_->from(ticketsTable).select();
  if (!adminMode) query.eq(QStringLiteral("teacher_id"), me);
  query.order(QStringLiteral("updated_at"), tx::Order::Descending);
  JsonList rows = co_await query.list();
  QList<SupportTicketJoined> joined = co_await currentNames(rows);
  co_return HeldRows<SupportTicketRow>(std::move(rows), std::move(joined));
}

QCoro::Task<std::optional<Held<SupportTicketRow>>> SupportRepository::ticket(QString ticketId) {
  std::optional<Json> row = co_await TableRows::byId(*client_, ticketsTable, QStringLiteral("*"), ticketId);
  if (!row) co_return std::nullopt;
  // Wrapped as a list of one, so that a single ticket gets its name by the same lookup as the
  // list.
  const JsonList one{*row};
  const QList<SupportTicketJoined> joined = co_await currentNames(one);
  co_return Held<SupportTicketRow>(std::move(*row), joined.value(0));
}

QCoro::Task<QList<SupportTicketJoined>> SupportRepository::currentNames(JsonList tickets) {
  QStringList teacherIds;
  for (const Json& ticket : tickets) teacherIds << textOf(ticket, "teacher_id");
  QHash<QString, QString> names;
  try {
    const JsonList profiles = co_await TableRows::among(*client_, QStringLiteral("profiles"),
                                                       QStringLiteral("id,full_name"), QStringLiteral("id"), teacherIds);
    for (const Json& profile : profiles) {
      const QString name = textOf(profile, "full_name").trimmed();
      // A blank profile name is not recorded and so reads like an unread profile: an empty current
      // name, which makes teacherNameOr fall back to the stored one.
      if (!name.isEmpty()) names.insert(textOf(profile, "id"), name);
    }
  } catch (const std::exception&) {
    // The tickets still show, under the names they were opened with.
  }
  // One entry per ticket in the tickets' order, also for those without a name, because the callers
  // pair the two lists by position. If only teacher b has a name, tickets of a and b give an empty
  // name, then b's.
  QList<SupportTicketJoined> joined;
  joined.reserve(tickets.size());
  for (const Json& ticket : tickets) joined.append({.currentTeacherName = names.value(textOf(ticket, "teacher_id"))});
  co_return joined;
}

QCoro::Task<Held<SupportTicketRow>> SupportRepository::createTicket(QString subject) {
  const QString me = requireUser();
  const Json user = client_->auth().currentUser();
  Json row = Json::object();
  row["teacher_id"] = tx::toStd(me);
  row["teacher_name"] = tx::toStd(teacherDisplayName());
  row["teacher_email"] = tx::field(user, "email");
  row["subject"] = tx::toStd(subject);
  row["status"] = "open";
  row["priority"] = "normal";
  tx::QueryBuilder query = client_->from(ticketsTable);
  // The insert answers with the stored row; no profile name is joined to it, so the ticket shows
  // the teacher_name written above.
  query.insert(std::move(row)).select();
  co_return Held<SupportTicketRow>(co_await query.single());
}

QCoro::Task<JsonList> SupportRepository::messages(QString ticketId) {
  co_return co_await TableRows::where(*client_, messagesTable, QStringLiteral("*"), QStringLiteral("ticket_id"),
                                      ticketId, TableRows::ascending(QStringLiteral("created_at")));
}

namespace {
QCoro::Task<JsonList> supportMessagesPage(std::shared_ptr<SupportRepository> repository, QString ticketId, int offset) {
  // The first page already holds the whole conversation, so a further one is answered as empty
  // without a request.
  if (offset > 0) co_return JsonList{};
  co_return co_await repository->messages(ticketId);
}
}  // namespace

ConversationFeed::Source SupportRepository::messageSource(std::shared_ptr<SupportRepository> repository,
                                                         const QString& ticketId) {
  ConversationFeed::Source source;
  // The lambda passes its captures on as arguments to a free coroutine, which keeps its own copies
  // while it waits and does not depend on the lambda.
  source.readPage = [repository, ticketId](int offset, int) {
    return supportMessagesPage(repository, ticketId, offset);
  };
  source.subscribe = [repository, ticketId](QObject* owner, std::function<void(const Json&)> take) {
    return repository->subscribeMessages(ticketId, owner, std::move(take));
  };
  source.pageSize = std::numeric_limits<int>::max();
  return source;
}

ChannelSubscription* SupportRepository::subscribeMessages(const QString& ticketId, QObject* owner,
                                                         std::function<void(const Json& row)> onMessage) {
  auto* feed = new ChannelSubscription(*client_, channelName(ticketId), owner);
  // The insert handler is registered before join, so it is in place when the channel opens. For
  // ticket t1 the channel is support-chat-t1 and the filter ticket_id=eq.t1.
  feed->onInsert(QStringLiteral("public"), messagesTable, QStringLiteral("ticket_id=eq.") + ticketId,
                 std::move(onMessage))
      .join();
  return feed;
}

QCoro::Task<> SupportRepository::addMessage(QString ticketId, bool adminMode, QString text,
                                            std::optional<QString> attachmentPath,
                                            std::optional<QString> attachmentName) {
  const QString me = requireUser();
  Json row = Json::object();
  row["ticket_id"] = tx::toStd(ticketId);
  row["sender_id"] = tx::toStd(me);
  row["sender_role"] = adminMode ? "admin" : "teacher";
  row["message_text"] = tx::toStd(text);
  // Without a file both keys are left out of the row instead of being sent as null.
  if (attachmentPath) row["attachment_path"] = tx::toStd(*attachmentPath);
  if (attachmentName) row["attachment_name"] = tx::toStd(*attachmentName);
  tx::QueryBuilder query = client_->from(messagesTable);
  query.insert(std::move(row));
  co_await query.execute();
}

QCoro::Task<bool> SupportRepository::markInProgress(QString ticketId, QDateTime now) {
  // Applies from every unfinished status, waiting_teacher included; an ended ticket gives false
  // and not a failure.
  Json values = Json::object();
  values["status"] = "in_progress";
  values["updated_at"] = tx::toStd(isoText(now));
  co_return co_await updateUnfinished(ticketId, std::move(values));
}

QCoro::Task<QString> SupportRepository::uploadAttachment(QString ticketId, QString fileName, QByteArray bytes,
                                                         qint64 millis) {
  // Called for its failure only: a signed-out user stops here before the bytes are sent.
  requireUser();
  const QString objectName = attachmentObjectName(ticketId, millis, fileName);
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = false;
  if (const auto type = attachmentContentType(fileName)) options.contentType = *type;
  co_await client_->storage().from(bucket).upload(objectName, std::move(bytes), options);
  co_return objectName;
}

QCoro::Task<QString> SupportRepository::signedLink(QString objectName) {
  co_return co_await client_->storage().from(bucket).createSignedUrl(objectName, linkSeconds);
}

QCoro::Task<> SupportRepository::setWaitingForTeacher(QString ticketId, QString notes) {
  Json values = Json::object();
  values["status"] = "waiting_teacher";
  values["resolution_notes"] = tx::toStd(notes);
  // Unlike in markInProgress, a ticket that did not move is a failure here, since the
  // administrator's decision was not stored.
  const bool moved = co_await updateUnfinished(ticketId, std::move(values));
  if (!moved) throw tx::OperationFailure(finishedMeanwhile);
}

QCoro::Task<QString> SupportRepository::uploadReport(QString ticketId, QByteArray pdf, qint64 millis) {
  const QString objectName = reportObjectName(ticketId, millis);
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = false;
  options.contentType = QStringLiteral("application/pdf");
  co_await client_->storage().from(bucket).upload(objectName, std::move(pdf), options);
  co_return objectName;
}

QCoro::Task<> SupportRepository::finishWithReport(QString ticketId, QString outcome, QString notes, QString reportPath,
                                                  QDateTime now) {
  // The report must be uploaded before this call, so that report_path names an existing object.
  const bool moved = co_await updateUnfinished(ticketId, finishedValues(outcome, notes, reportPath, isoText(now)));
  if (!moved) throw tx::OperationFailure(finishedMeanwhile);
}
