#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/support/data/support_rows.h"
#include "platform/async/async.h"

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

namespace tx::docs {
class PagedDocument;
}

class ChannelSubscription;
class ConversationView;
class MessageTextSelector;
class QListView;
class SupportRepository;

// One support ticket's conversation, for the teacher who opened it or for an administrator. Both
// write text and attach files (a file is reached through a 60-second signed link put on the
// clipboard); an administrator's text moves the ticket to in_progress, and an administrator
// finishes the ticket: waiting for the teacher, or with an outcome and a PDF report of the whole
// conversation, stored beside the ticket's files.
//
// Each load of the conversation reads the ticket again, so a ticket finished elsewhere shows as
// finished; a finished ticket is read-only (no composer, no finish button). While the chat is open
// it hears the ticket's new messages live, so neither side answers or closes a ticket without
// seeing what the other has just written.
class SupportChatPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString finishedText = QStringLiteral("تم إنهاء الطلب. احتُفظ بالمحادثة والتقرير في الأرشيف.");
  static inline const QString emptyText = QStringLiteral("ابدأ المحادثة بكتابة رسالة.");
  static inline const QString sendFailedLead = QStringLiteral("تعذر إرسال الرسالة: ");
  static inline const QString attachFailedLead = QStringLiteral("تعذر إرفاق الملف: ");
  static inline const QString linkFailedLead = QStringLiteral("تعذر إنشاء رابط للمرفق: ");
  static inline const QString linkCopiedText = QStringLiteral("تم نسخ رابط آمن مؤقت للمرفق.");
  static inline const QString finishFailedLead = QStringLiteral("تعذر إنهاء الطلب: ");
  static inline const QString statusUpdatedText = QStringLiteral("تم تحديث حالة الطلب.");

  SupportChatPage(AppServices& services, Held<SupportTicketRow> ticket, bool adminMode, QWidget* parent = nullptr);
  ~SupportChatPage() override;

  const Held<SupportTicketRow>& ticket() const { return ticket_; }
  // The messages on show, oldest first; a message read here lives until the conversation changes.
  int messageCount() const { return conversation_->model()->rowCount(); }
  SupportTicketMessageRow message(int row) const { return conversation_->model()->viewAt<SupportTicketMessageRow>(row); }
  bool isFinished() const;
  bool isLoading() const;
  int loadCount() const;
  bool isSending() const { return sending_; }
  bool isFinishing() const { return finishing_; }
  QListView* messageList() const;
  // The live feed of the ticket's messages.
  ChannelSubscription* feed() const;
  // The selectable text laid over a message.
  MessageTextSelector* selectableText() const { return textSelector_; }
  // Where the attachment button of a message row is drawn, in the list's viewport; empty when the
  // row has none.
  QRect attachmentButtonRect(int row) const;

  void sendText();
  void attachFile();
  void openAttachment(int row);
  void finishTicket();

  // One load: the messages, oldest first, and the ticket as stored now (none when unseen).
  struct Conversation {
    ConversationFeed::Page messages;
    std::optional<Held<SupportTicketRow>> ticket;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load();
  void render();
  void adopt(Conversation conversation);
  QString ticketId() const;
  QString teacherStripText() const;
  QCoro::Task<> runSend(QString text);
  QCoro::Task<> runAttach();
  QCoro::Task<> runOpenAttachment(QString path);
  QCoro::Task<> runFinish();
  QCoro::Task<> finishWaiting(QString notes);
  QCoro::Task<> finishWithReport(QString outcome, QString notes);
  QCoro::Task<> reportAndFinish(QString outcome, QString notes);
  QCoro::Task<> showReportDialog(std::shared_ptr<const tx::docs::PagedDocument> report);
  void snack(const QString& text);

  AppServices& services_;
  std::shared_ptr<SupportRepository> repository_;
  Held<SupportTicketRow> ticket_;
  bool adminMode_;
  std::optional<QString> error_;
  bool sending_ = false;
  bool finishing_ = false;
  bool askingFinish_ = false;

  PageLoad* load_ = nullptr;
  QToolButton* finishButton_ = nullptr;
  QLabel* teacherStrip_ = nullptr;
  QLabel* errorLine_ = nullptr;
  PageBody* body_ = nullptr;
  ConversationFeed* conversation_ = nullptr;
  ConversationView* list_ = nullptr;
  MessageTextSelector* textSelector_ = nullptr;
  QWidget* composer_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  IconButton* sendButton_ = nullptr;
  QToolButton* attachButton_ = nullptr;
  QLabel* finishedNote_ = nullptr;
};
