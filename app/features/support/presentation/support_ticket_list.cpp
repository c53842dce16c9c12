/*
 * Shows support tickets as cards, opens a ticket's chat and, outside admin mode, creates new
 * tickets. load() fetches through load_, whose callback render() picks between the loading or
 * error state, the empty text and the cards. Returning from a chat and storing a ticket both lead
 * back to load(). Creation goes from newTicket() through the dialog's save signal to
 * createWithin(); a Draft shared with runNewTicket() remembers a stored ticket across retries and
 * after the dialog closes.
 */
#include "app/features/support/presentation/support_ticket_list.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/support/data/support_repository.h"
#include "app/features/support/data/support_rows.h"
#include "app/features/support/presentation/support_chat_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// The ticket and its first message. A ticket stored by an earlier try whose message failed is
// not made again: the retry sends only the message, so no second, empty ticket is left behind.
QCoro::Task<> createTicketWithMessage(std::shared_ptr<SupportRepository> repository,
                                      std::shared_ptr<std::optional<Held<SupportTicketRow>>> ticket, QString subject,
                                      QString description) {
  // The slot is filled only after createTicket() completes, so if that call throws, the next try
  // creates the ticket afresh. Once it is filled, a retry ignores the subject.
  if (!*ticket) *ticket = co_await repository->createTicket(subject);
  co_await repository->addMessage((*ticket)->id(), false, description);
}

// Admin mode gives "name • status" on the first line, otherwise the status stands alone; the time
// goes on a second line. An empty time still gets its line break, but no direction marks around
// it.
QString ticketSubtitle(const SupportTicketRow& ticket, bool adminMode) {
  QString line;
  if (adminMode) line += ticket.teacherNameOr(QStringLiteral("معلم")) + QStringLiteral(" • ");
  line += ticket.statusLabel();
  const QString when = ticket.lastActivity();
  // The stored time keeps its own left-to-right order under the Arabic line.
  return line + QLatin1Char('\n') + (when.isEmpty() ? when : QChar(0x2066) + when + QChar(0x2069));
}

}  // namespace

// The optional is empty until a ticket has been stored. It sits behind its own shared pointer so
// that the write closure can keep the slot alive without holding the dialog or the page.
struct SupportTicketList::Draft {
  std::shared_ptr<std::optional<Held<SupportTicketRow>>> ticket =
      std::make_shared<std::optional<Held<SupportTicketRow>>>();
};

SupportTicketList::SupportTicketList(AppServices& services, bool adminMode, const QString& name, QWidget* parent)
    : HeldRowsPage(parent), services_(services), repository_(services.get<SupportRepository>()), adminMode_(adminMode) {
  QVBoxLayout* host =
      framePage(this, {.name = name,
                       .title = adminMode ? QStringLiteral("مركز الدعم الفني") : QStringLiteral("الدعم الفني"),
                       .centred = false,
                       .reload = [this] { load(); }})
          .host;
  body_ = new PageBody(host);
  QVBoxLayout* column = nullptr;
  QScrollArea* list = P::scrollList(body_->contentParent(), QStringLiteral("ticketsList"), column);
  body_->setContent(list);
  column->setSpacing(8);
  // Painted cards, made only for the tickets in sight: an administrator sees every teacher's
  // tickets, which keep coming for as long as the platform runs.
  cards_ = new InfoCardList(column->parentWidget(), QStringLiteral("ticketCards"),
                            InfoCardModel::ofHeld<SupportTicketRow>(
                                [adminMode](const SupportTicketRow& ticket) { return ticketLook(ticket, adminMode); }));
  cards_->setTappable(true);
  cards_->growWithRows();
  // The cards show the tickets as loaded, in their order and unfiltered.
  connect(cards_, &InfoCardList::cardActivated, this, [this](int row) {
    if (row >= 0 && row < tickets().size()) openTicket(tickets().held(row));
  });
  column->addWidget(cards_);
  // Room under the last card, so that the floating button never covers it.
  column->addSpacing(adminMode ? 0 : 72);
  column->addStretch();
  if (!adminMode) {
    newButton_ = P::iconButton(this, QStringLiteral("طلب دعم جديد"), AppIcon::Chat, QStringLiteral("newTicketButton"));
    connect(newButton_, &QPushButton::clicked, this, [this] { newTicket(); });
  }
  // render() uses body_ and cards_, so both are built before this, and the first load() comes last
  // because it needs load_.
  load_ = new HeldRowsLoad<SupportTicketRow>(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { load(); });
  load();
}

SupportTicketList::~SupportTicketList() = default;

// The rows belong to load_, so this may be called only after the constructor has created it.
const HeldRows<SupportTicketRow>& SupportTicketList::tickets() const { return load_->rows(); }

void SupportTicketList::load() { load_->fetch(repository_->tickets(adminMode_)); }

void SupportTicketList::render() {
  // While loading or after an error the cards keep their previous rows, since setRows() is not
  // reached. The callback given here runs the same fetch again.
  if (load_->showLoadOrError(body_, loadFailedLead, [this] { load(); })) return;
  load_->showRowsOrEmpty(body_, AppIcon::Headset,
                         adminMode_ ? QStringLiteral("لا توجد طلبات دعم حتى الآن.")
                                    : QStringLiteral("لا توجد محادثات دعم. اضغط «طلب دعم جديد» لبدء محادثة."));
  // Done for an empty result too, so cards of an earlier load do not linger.
  cards_->cards()->setRows(load_->rows());
  // The button is a child of the page itself, floating over the body, and has to stay on top of
  // whatever the body now shows.
  if (newButton_) newButton_->raise();
}

// Takes the mode as an argument and uses no page state, so the card model's lambda captures just a
// bool.
InfoCardLook SupportTicketList::ticketLook(const SupportTicketRow& ticket, bool adminMode) {
  InfoCardLook look;
  const bool finished = ticket.isFinished();
  look.tile = true;
  look.tileIcon = finished ? AppIcon::CheckCircle : AppIcon::Headset;
  look.accent = finished ? P::green : P::blue;
  look.title = ticket.subjectOr(QStringLiteral("طلب دعم"));
  // Who, the status and the time, on the lines they were written on.
  look.body = ticketSubtitle(ticket, adminMode);
  look.chevron = true;
  return look;
}

// Starts the chat without waiting for it. The coroutine takes its ticket by value, because the row
// referred to here may be replaced by a later load.
void SupportTicketList::openTicket(const Held<SupportTicketRow>& ticket) {
  tx::detach(pushChat(ticket), "open support ticket");
}

QCoro::Task<> SupportTicketList::pushChat(Held<SupportTicketRow> ticket) {
  QPointer<SupportTicketList> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  co_await navigator->push(new SupportChatPage(services_, std::move(ticket), adminMode_, navigator));
  // The page may have been destroyed during the await, so the guard is tested before any member is
  // touched. The reload picks up changes made to the ticket in the chat.
  if (self) load();
}

void SupportTicketList::newTicket() {
  // creating_ stays true while the dialog is open, so a second click does not open another one.
  if (adminMode_ || creating_) return;
  tx::detach(runNewTicket(), "new support ticket");
}

QCoro::Task<> SupportTicketList::runNewTicket() {
  if (repository_->currentUserId().isEmpty()) co_return;
  QPointer<SupportTicketList> self(this);
  // Set before the first co_await, and after the check for a signed-in user, whose early return
  // would otherwise leave the flag on and block later clicks.
  creating_ = true;
  auto* dialog = new FormDialog(this, QStringLiteral("newTicketDialog"), QStringLiteral("فتح طلب دعم فني"),
                                QStringLiteral("إنشاء الطلب"), AppIcon::Send, false, 420);
  QLineEdit* subject = dialog->addLine(QStringLiteral("عنوان المشكلة"), QStringLiteral("subjectInput"));
  QPlainTextEdit* description = dialog->addArea(QStringLiteral("اشرح المشكلة"), QStringLiteral("descriptionInput"), 3);
  description->setMaximumHeight(description->fontMetrics().lineSpacing() * 6 + 16);
  dialog->addErrorLine(QStringLiteral("pendingMessageNote"));
  // Made once for the dialog, not for each submit, so a second submit finds the ticket stored by
  // the first.
  auto draft = std::make_shared<Draft>();
  QPointer<FormDialog> guard(dialog);
  connect(dialog, &FormDialog::saveRequested, this,
          [this, guard, draft] { tx::detach(createWithin(guard, draft), "create support ticket"); });
  subject->setFocus();
  const int result = co_await tx::openDialog(QPointer<QDialog>(dialog));
  if (!self) co_return;
  creating_ = false;
  const std::optional<Held<SupportTicketRow>> created = *draft->ticket;
  if (!created) co_return;
  // A ticket stored without its first message shows in the list too.
  load();
  // A dialog dismissed after its ticket was stored only refreshes the list; the chat opens just
  // for an accepted one.
  if (result == QDialog::Accepted) co_await pushChat(*created);
}

// Runs once per submit. The draft is held by value, so it outlives the signal handler that started
// the coroutine.
QCoro::Task<> SupportTicketList::createWithin(QPointer<FormDialog> dialog, std::shared_ptr<Draft> draft) {
  // A submit that arrives while an earlier one is still saving is dropped, which prevents two
  // writes from filling the same draft.
  if (!dialog || dialog->isSaving()) co_return;
  auto* subjectInput = dialog->findChild<QLineEdit*>(QStringLiteral("subjectInput"));
  auto* descriptionInput = dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionInput"));
  const QString subject = subjectInput->text().trimmed();
  const QString description = descriptionInput->toPlainText().trimmed();
  // If either field is blank after trimming, nothing is sent and the dialog stays open.
  if (subject.isEmpty() || description.isEmpty()) co_return;
  // Local copies let the closure capture the repository and the slot instead of the page, so the
  // write does not depend on the page staying alive.
  std::shared_ptr<SupportRepository> repository = repository_;
  std::shared_ptr<std::optional<Held<SupportTicketRow>>> ticket = draft->ticket;
  std::function<QCoro::Task<>()> write = [repository, ticket, subject, description] {
    return createTicketWithMessage(repository, ticket, subject, description);
  };
  const bool saved =
      co_await saveWithin(dialog, std::move(write), QStringLiteral("جارٍ إنشاء الطلب..."), createFailedLead);
  // Only a failed save with a stored ticket goes on. If creating the ticket itself failed, the
  // slot is empty and the title stays editable for the next try.
  if (saved || !dialog || !*ticket) co_return;
  // The ticket is stored: its title can no longer change, and the note says what the next submit does.
  subjectInput->setEnabled(false);
  if (auto* note = dialog->findChild<QLabel*>(QStringLiteral("pendingMessageNote"))) {
    note->setText(messagePendingText);
    note->show();
  }
}

void SupportTicketList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeNewButton();
}

// The position depends on the page's size, so this runs on each resize; in admin mode there is no
// button to place.
void SupportTicketList::placeNewButton() {
  if (!newButton_) return;
  newButton_->adjustSize();
  // The natural width is kept when it exceeds 150, so a long label is not cut.
  newButton_->resize(std::max(newButton_->width(), 150), 48);
  // The floating button sits at the end corner: the left one, right to left.
  const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - newButton_->width() - 16;
  // For a 400 by 700 page and a 150 by 48 button, y is 700 - 48 - 16 = 636, and x is 16 right to
  // left or 400 - 150 - 16 = 234 left to right.
  newButton_->move(x, height() - newButton_->height() - 16);
  newButton_->raise();
}

TeacherSupportPage::TeacherSupportPage(AppServices& services, QWidget* parent)
    : SupportTicketList(services, false, QStringLiteral("TeacherSupportPage"), parent) {}

// Admin mode leaves out the new-ticket button and puts the teacher's name on each card.
AdminSupportPage::AdminSupportPage(AppServices& services, QWidget* parent)
    : SupportTicketList(services, true, QStringLiteral("AdminSupportPage"), parent) {}
