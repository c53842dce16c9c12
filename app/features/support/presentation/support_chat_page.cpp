/*
 * Runs the chat of one support ticket for its teacher or an administrator, and lets the
 * administrator end it with a PDF report. A load reads the conversation and the ticket together
 * and adopt puts them into the page, while the live feed adds messages between loads; render then
 * sets the visible state from the ticket, the error and the busy flags. Writes go through
 * runWrite, and a stored one is followed by a new load. A coroutine that goes on after a wait
 * checks its QPointer before it touches the page, which may have closed meanwhile.
 */
#include "app/features/support/presentation/support_chat_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/composer_row.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/support/data/support_report.h"
#include "app/features/support/data/support_repository.h"
#include "app/features/support/data/support_rows.h"
#include "app/features/support/presentation/support_finish_dialog.h"
#include "platform/docs/document_output.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// The writer's own messages at the start side, the other side's at the end; a file as a tile
// that opens it.
ConversationBubble supportBubble(const SupportTicketMessageRow& message, bool adminMode) {
  static const tx::ColorScheme scheme = AppTheme::light().scheme;
  ConversationBubble b;
  // Own means written by the viewer's side, not by this account: an admin message is own for every
  // administrator and the other side's for the teacher. The bubble's side and ground colour follow
  // from this.
  b.own = message.senderRole() == (adminMode ? QLatin1String("admin") : QLatin1String("teacher"));
  b.atEnd = !b.own;
  b.sender = message.senderLabel();
  b.text = message.messageText();
  // The tile opens the message's own file: the click names the message.
  if (!message.attachmentPath().isEmpty()) {
    const QString name = message.attachmentName();
    // The tile carries no target of its own (its last member is empty); the tileOpened handler
    // finds the message by its id. A file without a stored name gets a general caption.
    b.tiles << ConversationBubble::Tile{AppIcon::Attach, name.isEmpty() ? QStringLiteral("فتح المرفق") : name, {}};
  }
  b.time = message.createdAt();
  b.ground = b.own ? scheme.primaryContainer : scheme.surfaceVariant;
  b.soft = P::grey;
  b.link = scheme.primary;
  b.tileGround = QColor(255, 255, 255, 150);
  return b;
}

QCoro::Task<SupportChatPage::Conversation> readSupportConversation(std::shared_ptr<SupportRepository> repository,
                                                                   QString ticketId,
                                                                   QPointer<ConversationFeed> conversation) {
  if (!conversation) throw tx::StateError(QStringLiteral("The conversation has closed."));
  // Both reads are awaited as one, so messages and status come from about the same moment. A
  // ticket that cannot be seen comes back as none, which adopt handles.
  auto [messages, ticket] = co_await tx::whenAll(conversation->read(), repository->ticket(ticketId));
  co_return SupportChatPage::Conversation{std::move(messages), std::move(ticket)};
}

QCoro::Task<> sendSupportText(std::shared_ptr<SupportRepository> repository, QString ticketId, bool adminMode,
                              QString text, QDateTime now) {
  // The message is stored before the status moves, so a ticket is not marked in progress for a
  // message that failed.
  co_await repository->addMessage(ticketId, adminMode, text);
  // The update is filtered on the ticket being unfinished: a message never reopens an ended ticket.
  if (adminMode) co_await repository->markInProgress(ticketId, now);
}

QCoro::Task<> attachSupportFile(std::shared_ptr<SupportRepository> repository, QString ticketId, bool adminMode,
                                QString fileName, QByteArray bytes, qint64 millis) {
  // Upload first: if it fails, no message is written that names a missing object. The message text
  // repeats the file name, and unlike sent text a file leaves the ticket's status alone.
  const QString objectName = co_await repository->uploadAttachment(ticketId, fileName, std::move(bytes), millis);
  co_await repository->addMessage(ticketId, adminMode, QStringLiteral("مرفق: ") + fileName, objectName, fileName);
}

QCoro::Task<> setSupportWaiting(std::shared_ptr<SupportRepository> repository, QString ticketId, QString notes) {
  co_await repository->setWaitingForTeacher(ticketId, notes);
}

// The failure's words after "تعذر إنهاء الطلب: ": a ticket finished meanwhile says so, anything
// else gives the safe message.
QString supportFinishFailure(const std::exception& error) {
  // Only the exact finishedMeanwhile text is passed on; an OperationFailure with other words goes
  // through safeMessage like the remaining errors.
  if (const auto* failure = dynamic_cast<const tx::OperationFailure*>(&error);
      failure && failure->message() == SupportRepository::finishedMeanwhile)
    return SupportRepository::finishedMeanwhile;
  return AppErrorMessage::safeMessage(error);
}

}  // namespace

SupportChatPage::SupportChatPage(AppServices& services, Held<SupportTicketRow> ticket, bool adminMode, QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository_(services.get<SupportRepository>()),
      ticket_(std::move(ticket)),
      adminMode_(adminMode) {
  // Read from ticket_, because the ticket parameter has been moved from by now.
  const QString subject = ticket_.subject();
  QList<QWidget*> actions;
  if (adminMode_) {
    // Stays null for a teacher, so render tests the pointer before using it.
    finishButton_ = barButton(this, AppIcon::CheckCircle, P::green, QStringLiteral("إنهاء الطلب وإعداد التقرير"),
                              QStringLiteral("finishButton"));
    connect(finishButton_, &QToolButton::clicked, this, [this] { finishTicket(); });
    actions << finishButton_;
  }
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("SupportChatPage"),
                                       .title = subject.isEmpty() ? QStringLiteral("محادثة الدعم") : subject,
                                       .centred = false,
                                       .actions = actions})
                          .host;
  host->setSpacing(0);

  if (adminMode_) {
    QLabel* strip = P::label(this, teacherStripText(), QStringLiteral("teacherStrip"), 13);
    teacherStrip_ = strip;
    strip->setWordWrap(true);
    strip->setContentsMargins(16, 8, 16, 8);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, P::tint(P::blue, 24));
    strip->setPalette(palette);
    AppTheme::alignToStart(strip);
    host->addWidget(strip);
  }

  errorLine_ = P::label(this, {}, QStringLiteral("chatError"), 13, false, P::red);
  errorLine_->setWordWrap(true);
  errorLine_->setContentsMargins(16, 6, 16, 6);
  errorLine_->hide();
  host->addWidget(errorLine_);

  // Both sides hear the other's messages while the chat is open.
  conversation_ = new ConversationFeed(SupportRepository::messageSource(repository_, ticketId()), this);
  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  list_ = new ConversationView(
      conversation_->model(), services_.urlLauncher(),
      overViews<SupportTicketMessageRow>(
          [admin = adminMode_](const SupportTicketMessageRow& message) { return supportBubble(message, admin); }),
      body_->contentParent());
  body_->setContent(list_);
  textSelector_ = list_->selector();
  // The keyboard moves through the messages: Enter on one with a file opens it.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->installEventFilter(this);
  // A bubble here has at most one tile, so its number is ignored. The id is turned back into a row
  // at the click, since rows can change when messages are adopted or arrive.
  connect(list_, &ConversationView::tileOpened, this, [this](const MessageRow& message, int) {
    openAttachment(conversation_->model()->indexOfId(message.id()));
  });
  connect(conversation_, &ConversationFeed::adopted, this, [this] {
    list_->relayout();
    list_->scrollToNewest();
  });
  // The first message of an empty conversation replaces the empty view.
  connect(conversation_, &ConversationFeed::arrived, this, [this] { render(); });

  const ComposerRow composer =
      composerRow(host->parentWidget(), {.maxLines = 5,
                                         .placeholder = QStringLiteral("اكتب رسالتك..."),
                                         .spare = 6,
                                         .send = [this] { sendText(); }});
  composer_ = composer.widget;
  input_ = composer.input;
  attachButton_ = new QToolButton(composer_);
  attachButton_->setObjectName(QStringLiteral("attachButton"));
  attachButton_->setIcon(appIcon(AppIcon::Attach, P::grey));
  attachButton_->setIconSize(QSize(24, 24));
  attachButton_->setToolTip(QStringLiteral("إرفاق ملف أو صورة"));
  attachButton_->setAutoRaise(true);
  connect(attachButton_, &QToolButton::clicked, this, [this] { attachFile(); });
  sendButton_ = new IconButton(QString(), AppIcon::Send, QStringLiteral("sendButton"), composer_, true);
  sendButton_->setIcon(readingIcon(AppIcon::Send, Qt::white, layoutDirection(), 20));
  sendButton_->setToolTip(QStringLiteral("إرسال"));
  sendButton_->setFixedSize(48, 44);
  keepTypingAfterSend(input_, sendButton_);
  connect(sendButton_, &QPushButton::clicked, this, [this] { sendText(); });
  // The attach button goes before the input and the send button after it; bottom alignment keeps
  // both beside the last line while the input grows.
  composer.row->insertWidget(0, attachButton_, 0, Qt::AlignBottom);
  composer.row->addWidget(sendButton_, 0, Qt::AlignBottom);
  host->addWidget(composer_);

  finishedNote_ = P::label(this, finishedText, QStringLiteral("finishedNote"), 14, false, P::grey);
  finishedNote_->setAlignment(Qt::AlignCenter);
  finishedNote_->setWordWrap(true);
  finishedNote_->setContentsMargins(16, 14, 16, 18);
  host->addWidget(finishedNote_);

  // Made after the widgets that render touches, and before the load and the feed below, which can
  // both lead to render; render asks load_ whether it is busy.
  load_ = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { load(); });
  // The load and the feed start side by side: a message written meanwhile still shows.
  load();
  tx::detach(conversation_->listen(), "support messages feed");
}

SupportChatPage::~SupportChatPage() = default;

QString SupportChatPage::ticketId() const { return ticket_.id(); }
bool SupportChatPage::isFinished() const { return ticket_.isFinished(); }
bool SupportChatPage::isLoading() const { return load_->isBusy(); }
int SupportChatPage::loadCount() const { return load_->finishedCount(); }

QListView* SupportChatPage::messageList() const { return list_; }

ChannelSubscription* SupportChatPage::feed() const { return conversation_->subscription(); }

QString SupportChatPage::teacherStripText() const {
  return QStringLiteral("المعلم: ") + ticket_.teacherName() + QStringLiteral(" • البريد: ") +
         ticket_.teacherEmailOr(QStringLiteral("غير متاح"));
}

void SupportChatPage::load() {
  // A successful read goes to adopt, and error_ is what render shows on the error line.
  loadInto<Conversation>(load_, readSupportConversation(repository_, ticketId(), conversation_), error_,
                         [this](Conversation conversation) { adopt(std::move(conversation)); });
}

// Takes over a finished read, from a load or from reportAndFinish. A ticket that came back as none
// leaves the held one in place, so ticketId keeps its value.
void SupportChatPage::adopt(Conversation conversation) {
  conversation_->adopt(std::move(conversation.messages));
  // The ticket as stored now: one finished elsewhere shows as finished.
  if (conversation.ticket) ticket_ = std::move(*conversation.ticket);
}

// Derives the visible state anew from the fields on each call, so callers change the fields first
// and then call it; repeated calls give the same result.
void SupportChatPage::render() {
  // The ticket as last read: a teacher renamed since the chat opened shows by the new name.
  if (teacherStrip_) teacherStrip_->setText(teacherStripText());
  errorLine_->setText(error_.value_or(QString()));
  errorLine_->setVisible(error_.has_value());
  // The loading and empty views appear only while there are no messages: busy with 0 rows shows
  // loading, idle with 0 rows shows empty, and busy with 3 rows keeps the conversation on screen
  // during a reload.
  const bool none = conversation_->model()->rowCount() == 0;
  if (load_->isBusy() && none) body_->showLoading();
  else if (none) body_->showEmpty(AppIcon::Chat, emptyText);
  else body_->showContent();
  const bool finished = isFinished();
  composer_->setVisible(!finished);
  finishedNote_->setVisible(finished);
  if (finishButton_) {
    finishButton_->setVisible(!finished);
    // Disabled while a report is being made, so that the button does not start a second one.
    finishButton_->setEnabled(!finishing_);
  }
}

void SupportChatPage::snack(const QString& text) { tx::SnackBar::show(this, text); }

// ---- writing -----------------------------------------------------------------------------------

void SupportChatPage::sendText() {
  // Text of blanks alone counts as empty. sending_ stops a second call, from the button or the
  // input, from storing another message while the first is under way.
  const QString text = input_->toPlainText().trimmed();
  if (text.isEmpty() || sending_) return;
  tx::detach(runSend(text), "send support message");
}

QCoro::Task<> SupportChatPage::runSend(QString text) {
  QPointer<SupportChatPage> self(this);
  sending_ = true;
  QCoro::Task<> change = sendSupportText(repository_, ticketId(), adminMode_, text, services_.clock().nowUtc());
  WriteSpec spec;
  spec.control = sendButton_;
  spec.failureLead = sendFailedLead;
  spec.reload = [this] { load(); };
  const bool sent = co_await runWrite(this, std::move(change), std::move(spec));
  if (!self) co_return;
  sending_ = false;
  // What was typed meanwhile stays.
  if (sent && input_->toPlainText().trimmed() == text) input_->clear();
}

void SupportChatPage::attachFile() { tx::detach(runAttach(), "attach support file"); }

QCoro::Task<> SupportChatPage::runAttach() {
  QPointer<SupportChatPage> self(this);
  std::optional<QList<tx::PickedFile>> picked;
  try {
    tx::FilePickOptions options;
    options.allowMultiple = false;
    picked = co_await services_.filePicker().pickFiles(options);
  } catch (const std::exception& e) {
    if (self) snack(attachFailedLead + AppErrorMessage::safeMessage(e));
    co_return;
  }
  // No value and an empty list both mean that there is no file to send, which ends quietly.
  if (!self || !picked || picked->isEmpty()) co_return;
  const tx::PickedFile file = picked->first();
  QCoro::Task<> change = attachSupportFile(repository_, ticketId(), adminMode_, file.name, file.bytes,
                                           services_.clock().nowUtc().toMSecsSinceEpoch());
  WriteSpec spec;
  spec.failureLead = attachFailedLead;
  spec.reload = [this] { load(); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QRect SupportChatPage::attachmentButtonRect(int row) const {
  // An empty rectangle stands for each case without a button: a row out of range, one with no
  // valid place in the view, or a message without a file, where value(0) gives a default QRect.
  if (row < 0 || row >= conversation_->model()->rowCount()) return {};
  if (!list_->visualRect(conversation_->model()->index(row)).isValid()) return {};
  return list_->geometryOf(row).tiles.value(0);
}

void SupportChatPage::openAttachment(int row) {
  // Rows come from a click or the keyboard; one out of range, such as -1, and a message without a
  // file are passed over in silence.
  if (row < 0 || row >= conversation_->model()->rowCount()) return;
  const QString path = message(row).attachmentPath();
  if (path.isEmpty()) return;
  tx::detach(runOpenAttachment(path), "support attachment link");
}

QCoro::Task<> SupportChatPage::runOpenAttachment(QString path) {
  QPointer<SupportChatPage> self(this);
  std::shared_ptr<SupportRepository> repository = repository_;
  try {
    // The link is put on the clipboard and not opened, and it works only for linkSeconds (60). The
    // copy is made even when the page has closed meanwhile; just the notice needs the page.
    const QString link = co_await repository->signedLink(path);
    QGuiApplication::clipboard()->setText(link);
    if (self) snack(linkCopiedText);
  } catch (const std::exception& e) {
    if (self) snack(linkFailedLead + AppErrorMessage::safeMessage(e));
  }
}

bool SupportChatPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return, keypad Enter and Space act on the current message. The key is consumed even when
    // that message has no file, so the list does not handle it too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && list_->currentIndex().isValid()) {
      openAttachment(list_->currentIndex().row());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- finishing ---------------------------------------------------------------------------------

void SupportChatPage::finishTicket() {
  // The flags cover different spans: askingFinish_ while the choice dialog is open, finishing_
  // while the report is made and stored. Without the first, a second call could open a second
  // dialog.
  if (!adminMode_ || finishing_ || askingFinish_ || isFinished()) return;
  tx::detach(runFinish(), "finish support ticket");
}

QCoro::Task<> SupportChatPage::runFinish() {
  QPointer<SupportChatPage> self(this);
  askingFinish_ = true;
  const std::optional<FinishChoice> choice = co_await supportfinish::askFinishChoice(this);
  if (!self) co_return;
  askingFinish_ = false;
  if (!choice) co_return;
  // Waiting for the teacher does not end the ticket, so no report is made; other outcomes go on to
  // the report and become the ticket's status.
  if (choice->outcome == QLatin1String("waiting_teacher")) co_await finishWaiting(choice->notes);
  else co_await finishWithReport(choice->outcome, choice->notes);
}

QCoro::Task<> SupportChatPage::finishWaiting(QString notes) {
  QPointer<SupportChatPage> self(this);
  QCoro::Task<> change = setSupportWaiting(repository_, ticketId(), notes);
  WriteSpec spec;
  spec.successText = statusUpdatedText;
  spec.failureLead = finishFailedLead;
  spec.failureText = supportFinishFailure;
  spec.reload = [this] { load(); };
  const bool done = co_await runWrite(this, std::move(change), std::move(spec));
  // A ticket finished meanwhile shows as such.
  if (self && !done) load();
}

QCoro::Task<> SupportChatPage::finishWithReport(QString outcome, QString notes) {
  QPointer<SupportChatPage> self(this);
  WriteSpec spec;
  spec.failureLead = finishFailedLead;
  spec.failureText = supportFinishFailure;
  // finishing_ follows the whole write, the report's dialog included, and the render at each
  // change disables or enables the finish button.
  spec.running = [this](bool on) {
    finishing_ = on;
    render();
  };
  // Given as a function and not as a task already made, so the work begins when it is called and
  // not on this line.
  std::function<QCoro::Task<>()> change = [this, outcome, notes] { return reportAndFinish(outcome, notes); };
  co_await runWrite(this, std::move(change), std::move(spec));
  // Read again after success and failure alike, so the page ends on the stored ticket.
  if (self) load();
}

// The report, its upload and the ticket's finishing, then (the page still busy) the report's
// dialog.
QCoro::Task<> SupportChatPage::reportAndFinish(QString outcome, QString notes) {
  QPointer<SupportChatPage> self(this);
  std::shared_ptr<SupportRepository> repository = repository_;
  const QString id = ticketId();
  // The services outlive the page; the page itself may be gone after any wait below.
  const tx::Clock* clock = &services_.clock();
  // Used as it is only when the read below cannot see the ticket; otherwise the fresh row replaces
  // it, so the report carries current data.
  Held<SupportTicketRow> ticket = ticket_;
  // The report holds the conversation as it stands now, messages sent since the last load too.
  Conversation now = co_await readSupportConversation(repository, id, conversation_);
  if (now.ticket) {
    // Checked before a report is laid out or uploaded, so a ticket ended elsewhere costs neither.
    // One that ends after this point is still caught by the filtered write in the repository's
    // finishWithReport.
    if (now.ticket->isFinished()) throw tx::OperationFailure(SupportRepository::finishedMeanwhile);
    ticket = *now.ticket;
  }
  // Laid out before adopt moves the messages away. The same document gives the stored bytes and
  // the preview, so the two show the same content.
  const std::shared_ptr<const tx::docs::PagedDocument> report =
      supportreport::laidOut(ticket, now.messages, outcome, notes);
  const QByteArray pdf = report->toPdf();
  // From here on the work no longer needs the page: with it closed, the report is still uploaded
  // and the ticket ended.
  if (self) {
    adopt(std::move(now));
    render();
  }
  // One moment serves the object's name, closed_at and updated_at, and the held copy made further
  // down.
  const QDateTime moment = clock->nowUtc();
  const QString path = co_await repository->uploadReport(id, pdf, moment.toMSecsSinceEpoch());
  co_await repository->finishWithReport(id, outcome, notes, path, moment);
  if (!self) co_return;
  // Built from the values just stored, so the page turns read-only at once, before the load that
  // follows the dialog.
  ticket_ = ticket_.finished(outcome, notes, path, SupportRepository::isoText(moment));
  // Finished: read-only from here on.
  render();
  co_await showReportDialog(report);
}

QCoro::Task<> SupportChatPage::showReportDialog(std::shared_ptr<const tx::docs::PagedDocument> report) {
  // The kit's form frame: its save button previews (and may be pressed again), its cancel button closes.
  auto* dialog = new FormDialog(this, QStringLiteral("reportDialog"), QStringLiteral("تم إعداد التقرير"),
                                QStringLiteral("معاينة / طباعة PDF"), AppIcon::Document, true, 460);
  QLabel* text =
      P::label(dialog,
               QStringLiteral("حُفظ تقرير PDF في مساحة التخزين الخاصة. يمكنك معاينته أو طباعته، وتبقى المحادثة "
                              "محفوظة داخل المنصة."),
               QStringLiteral("dialogText"));
  text->setWordWrap(true);
  dialog->column()->addWidget(text);
  dialog->cancelButton()->setText(QStringLiteral("إغلاق"));
  tx::docs::DocumentOutput* output = &services_.documentOutput();
  // The preview's name has no milliseconds, unlike the stored object's: support_report_t1 for
  // ticket t1.
  const QString name = QStringLiteral("support_report_") + ticketId();
  // The connection belongs to the dialog and does not capture the page. The shared report stays
  // alive for repeated previews, each started without making the dialog wait.
  connect(dialog, &FormDialog::saveRequested, dialog,
          [output, report, name] { tx::detach(output->printPreview(report, name), "support report preview"); });
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}
