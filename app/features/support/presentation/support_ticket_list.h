#pragma once

#include "app/core/widgets/held_views.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/support/data/support_rows.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class SupportRepository;

// The support tickets: every ticket for an administrator, the signed-in teacher's own for a
// teacher, who may also open a new one. A ticket opens its chat; the list loads again when the
// chat closes and after a new ticket.
class SupportTicketList : public HeldRowsPage<SupportTicketRow> {
  Q_OBJECT
 public:
  static inline const QString loadFailedLead = QStringLiteral("تعذر تحميل الطلبات:");
  static inline const QString createFailedLead = QStringLiteral("تعذر إنشاء الطلب: ");
  // Told under the new-ticket form when the ticket was stored but its first message was not: the
  // form keeps what was typed and its next submit sends only the message, to that ticket.
  static inline const QString messagePendingText =
      QStringLiteral("أُنشئ الطلب دون رسالته الأولى. اضغط «إنشاء الطلب» مرة أخرى لإرسالها.");

  SupportTicketList(AppServices& services, bool adminMode, const QString& name, QWidget* parent = nullptr);
  ~SupportTicketList() override;

  bool adminMode() const { return adminMode_; }
  const HeldRows<SupportTicketRow>& tickets() const;

  // Teacher mode: the form for a new ticket, then the ticket and its first message; lands in the
  // new ticket's chat.
  void newTicket();
  // Pushes the ticket's chat and loads the list again once it has closed.
  void openTicket(const Held<SupportTicketRow>& ticket);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Draft;
  void load();
  void render();
  static InfoCardLook ticketLook(const SupportTicketRow& ticket, bool adminMode);
  void placeNewButton();
  QCoro::Task<> runNewTicket();
  QCoro::Task<> createWithin(QPointer<FormDialog> dialog, std::shared_ptr<Draft> draft);
  QCoro::Task<> pushChat(Held<SupportTicketRow> ticket);

  AppServices& services_;
  std::shared_ptr<SupportRepository> repository_;
  bool adminMode_;

  InfoCardList* cards_ = nullptr;
  QPushButton* newButton_ = nullptr;
  bool creating_ = false;
};

// The teacher's entry: the list in teacher mode.
class TeacherSupportPage : public SupportTicketList {
  Q_OBJECT
 public:
  explicit TeacherSupportPage(AppServices& services, QWidget* parent = nullptr);
};

// The administrators' entry: the list in administrator mode.
class AdminSupportPage : public SupportTicketList {
  Q_OBJECT
 public:
  explicit AdminSupportPage(AppServices& services, QWidget* parent = nullptr);
};
