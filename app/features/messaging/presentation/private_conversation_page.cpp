#include "app/features/messaging/presentation/private_conversation_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/messaging/data/private_messaging_repository.h"
#include "platform/async/async.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcPrivateMessaging)

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QColor kOwnBubble{0xFFD7E3FF};     // the theme's primary container
const QColor kOtherBubble{0xFFE3E2E6};   // the theme's highest surface container
constexpr double kBubbleShare = 0.78;

QCoro::Task<JsonList> fetchConversationMessages(std::shared_ptr<PrivateMessagingRepository> repository, QString id) {
  co_return co_await repository->messages(id);
}

bool holdsMessage(const JsonList& rows, const QString& id) {
  for (const Json& row : rows)
    if (textOf(row, "id") == id) return true;
  return false;
}

// The heading in the app bar: the other party's initial, name and, under it, the course.
QWidget* conversationHeading(QWidget* parent, const QString& name, const QString& courseTitle) {
  auto* heading = new QWidget(parent);
  heading->setObjectName(QStringLiteral("conversationHeading"));
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* badge = new InitialBadge(38, P::blue, heading, QStringLiteral("headingBadge"));
  badge->setName(name, QStringLiteral("م"));
  row->addWidget(badge);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QLabel* nameLabel = P::label(heading, name, QStringLiteral("headingName"), 16, true);
  P::limitLines(nameLabel, 1);
  texts->addWidget(nameLabel);
  auto* courseRow = new QHBoxLayout;
  courseRow->setSpacing(4);
  courseRow->addWidget(P::icon(heading, QStringLiteral("book"), AppIcon::Book, P::grey, 14));
  QLabel* course = P::label(heading, courseTitle, QStringLiteral("headingCourse"), 12, false, P::grey);
  P::limitLines(course, 1);
  courseRow->addWidget(course, 1);
  texts->addLayout(courseRow);
  row->addLayout(texts, 1);
  return heading;
}
}  // namespace

PrivateConversationPage::PrivateConversationPage(AppServices& services, QString id, QString otherName,
                                                 QString courseTitle, QWidget* parent)
    : QWidget(parent),
      repository(services.get<PrivateMessagingRepository>()),
      launcher(services.urlLauncher()),
      conversationId(std::move(id)) {
  setLayoutDirection(Qt::RightToLeft);
  AppBar* bar = makeAppBar(this, {}, false);
  // The heading takes the title's place, so that the back button stays where every page has it.
  bar->titleLabel()->hide();
  if (auto* barRow = qobject_cast<QHBoxLayout*>(bar->layout()))
    barRow->insertWidget(barRow->indexOf(bar->titleLabel()), conversationHeading(bar, otherName.trimmed(), courseTitle), 1);
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("PrivateConversationPage"), bar);

  QVBoxLayout* column = nullptr;
  scroll = P::scrollList(this, QStringLiteral("messagesScroll"), column);
  list = new KeyedColumn([this](const Json&, QWidget* parent) { return makeBubble(parent); },
                         [this](QWidget* bubble, const Json& row) { fillBubble(bubble, row); }, column->parentWidget());
  list->setObjectName(QStringLiteral("messageList"));
  list->setSpacing(8);
  column->addWidget(list);
  column->addStretch();
  body = new PageBody(scroll, this);
  host->addWidget(body, 1);

  errorLine = P::label(this, {}, QStringLiteral("conversationError"), 13, false, P::red);
  errorLine->setWordWrap(true);
  errorLine->setContentsMargins(16, 4, 16, 4);
  errorLine->hide();
  host->addWidget(errorLine);

  auto* inputRow = new QHBoxLayout;
  inputRow->setContentsMargins(12, 8, 12, 12);
  inputRow->setSpacing(8);
  input = new QPlainTextEdit(this);
  input->setObjectName(QStringLiteral("messageInput"));
  input->setPlaceholderText(QStringLiteral("اكتب رسالتك..."));
  input->setTabChangesFocus(true);
  input->installEventFilter(this);
  connect(input, &QPlainTextEdit::textChanged, this, [this] { fitInput(); });
  inputRow->addWidget(input, 1);
  sendButton = new IconButton({}, AppIcon::Send, QStringLiteral("sendButton"), this, true);
  sendButton->setIcon(readingIcon(AppIcon::Send, Qt::white, layoutDirection(), 20));
  sendButton->setToolTip(QStringLiteral("إرسال"));
  sendButton->setFixedSize(48, 48);
  connect(sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
  inputRow->addWidget(sendButton, 0, Qt::AlignBottom);
  host->addLayout(inputRow);
  fitInput();

  load = new PageLoad(this, [this] { render(); });
  // The load and the feed start side by side: a message sent meanwhile still shows.
  loadMessages();
  subscription = repository->subscribe(conversationId, this, [this](const Json& row) { addMessage(row); });
}

PrivateConversationPage::~PrivateConversationPage() = default;

bool PrivateConversationPage::isLoading() const { return load->isBusy(); }

QString PrivateConversationPage::timeText(const Json& value) {
  const auto instant = ValueText::instantOf(Json(tx::toStd(textOf(value))));
  return instant ? instant->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

void PrivateConversationPage::loadMessages() {
  load->start<JsonList>(
      fetchConversationMessages(repository, conversationId),
      [this](JsonList answer) {
        rows = std::move(answer);
        error.reset();
        scrollToBottom();
      },
      [this](const std::exception& e) {
        error = loadFailedText;
        qCDebug(lcPrivateMessaging).noquote() << "Private messages read error: " + AppErrorMessage::safeMessage(e);
      });
}

void PrivateConversationPage::addMessage(const Json& row) {
  if (holdsMessage(rows, textOf(row, "id"))) return;
  rows << row;
  PrivateMessagingRepository::sortMessages(rows);
  render();
  scrollToBottom();
}

void PrivateConversationPage::sendMessage() {
  const QString text = input->toPlainText().trimmed();
  if (repository->currentUserId().isEmpty() || text.isEmpty() || sending) return;
  tx::detach(send(text), "private message send");
}

QCoro::Task<> PrivateConversationPage::send(QString text) {
  QPointer<PrivateConversationPage> self(this);
  sending = true;
  error.reset();
  render();
  std::optional<Json> stored;
  QString failure;
  try {
    stored = co_await repository->sendMessage(conversationId, text);
  } catch (const std::exception& e) {
    failure = AppErrorMessage::safeMessage(e);
  }
  if (!self) co_return;
  if (stored) {
    if (!holdsMessage(rows, textOf(*stored, "id"))) {
      rows << *stored;
      PrivateMessagingRepository::sortMessages(rows);
    }
    error.reset();
    input->clear();
    scrollToBottom();
  } else {
    error = sendFailedText;
    qCDebug(lcPrivateMessaging).noquote() << "Private message send error: " + failure;
  }
  sending = false;
  render();
}

void PrivateConversationPage::render() {
  sendButton->setBusy(sending, {});
  errorLine->setText(error.value_or(QString()));
  errorLine->setVisible(error.has_value());
  if (load->isBusy()) return body->showLoading();
  list->setRows(rows);
  if (rows.isEmpty()) return body->showEmpty(AppIcon::Chat, QStringLiteral("ابدأ المحادثة بإرسال أول رسالة"));
  body->showContent();
}

void PrivateConversationPage::scrollToBottom() {
  // After the new bubbles have been laid out, so that the end of the range is where they end.
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = scroll->verticalScrollBar();
    auto* slide = new QPropertyAnimation(bar, "value", this);
    slide->setObjectName(QStringLiteral("scrollToBottom"));
    slide->setDuration(tx::scaled(std::chrono::milliseconds(250)));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(bar->value());
    slide->setEndValue(bar->maximum());
    // A range that grows while it slides (a late layout) still ends at the bottom.
    connect(slide, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

QWidget* PrivateConversationPage::makeBubble(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("messageRow"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(12, 0, 12, 0);
  auto* bubble = new QFrame(line);
  bubble->setObjectName(QStringLiteral("messageBubble"));
  auto* inside = new QVBoxLayout(bubble);
  inside->setContentsMargins(12, 8, 12, 6);
  inside->setSpacing(2);
  auto* text = new LinkifiedText(launcher, {}, std::nullopt, std::nullopt, true, bubble);
  text->setObjectName(QStringLiteral("messageText"));
  text->setWordWrap(true);
  inside->addWidget(text);
  QLabel* time = P::label(bubble, {}, QStringLiteral("messageTime"), 11, false, P::grey);
  inside->addWidget(time, 0, Qt::AlignAbsolute | Qt::AlignLeft);
  row->addWidget(bubble);
  return line;
}

void PrivateConversationPage::fillBubble(QWidget* line, const Json& data) {
  const bool own = textOf(data, "sender_id") == repository->currentUserId();
  line->setProperty("own", own);
  auto* row = static_cast<QHBoxLayout*>(line->layout());
  auto* bubble = line->findChild<QFrame*>(QStringLiteral("messageBubble"));
  // The writer's own messages stand at the left edge whatever the text direction.
  row->setAlignment(bubble, Qt::AlignAbsolute | (own ? Qt::AlignLeft : Qt::AlignRight));
  bubble->setStyleSheet(QStringLiteral("QFrame#messageBubble { background: %1; border-radius: 14px; }")
                            .arg((own ? kOwnBubble : kOtherBubble).name()));
  line->findChild<LinkifiedText*>(QStringLiteral("messageText"))->setText(textOf(data, "message_text"));
  QLabel* time = line->findChild<QLabel*>(QStringLiteral("messageTime"));
  time->setText(timeText(tx::field(data, "created_at")));
  time->setVisible(!time->text().isEmpty());
  fitBubble(line);
}

// A wrapped label takes no width of its own in a layout: the text gets the width it needs, up to
// the bubble's share of the window, so that its height follows from that width.
void PrivateConversationPage::fitBubble(QWidget* line) {
  auto* text = line->findChild<LinkifiedText*>(QStringLiteral("messageText"));
  const int widest = qMax(120, int(window()->width() * kBubbleShare) - 24);
  QFont bold = text->font();
  bold.setBold(true);  // links are drawn bold: measure the wider face
  const QRect needed = QFontMetrics(bold).boundingRect(QRect(0, 0, widest, 100000), Qt::TextWordWrap,
                                                       text->fullText());
  text->setFixedWidth(qBound(40, needed.width() + 4, widest));
}

void PrivateConversationPage::fitBubbles() {
  for (const QString& key : list->keys()) fitBubble(list->cardOf(key));
}

void PrivateConversationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitBubbles();
}

// One to four lines: the field grows with what is typed, then scrolls.
void PrivateConversationPage::fitInput() {
  const QFontMetrics metrics(input->font());
  const int typed = int(input->document()->size().height());
  const int lines = qBound(1, typed, 4);
  input->setVerticalScrollBarPolicy(typed > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const QMargins margins = input->contentsMargins();
  input->setFixedHeight(lines * metrics.lineSpacing() + 2 * int(input->document()->documentMargin()) + margins.top() +
                        margins.bottom() + 2 * input->frameWidth() + 4);
}

// Enter sends, as the keyboard's send action does; Shift+Enter starts a new line.
bool PrivateConversationPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      sendMessage();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
