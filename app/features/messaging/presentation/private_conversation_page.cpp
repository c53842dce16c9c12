#include "app/features/messaging/presentation/private_conversation_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/conversation_feed.h"
#include "app/core/data/message_row.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/local_hours.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/composer_row.h"
#include "app/core/widgets/composer_send_button.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/messaging/data/private_messaging_repository.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcPrivateMessaging)

namespace {
using P = PageKit;

const QColor kOwnBubble{0xFFD7E3FF};    // the theme's primary container
const QColor kOtherBubble{0xFFE3E2E6};  // the theme's highest surface container

// The times the bubbles show, formatted once for each moment (a row is described again on every
// layout and paint), the local zone asked for once an hour.
struct BubbleTimes {
  LocalHours hours;
  QHash<QString, QString> texts;  // created_at as read -> its time

  QString of(const MessageRow& message) {
    const QString createdAt = message.createdAt();
    auto kept = texts.constFind(createdAt);
    if (kept == texts.cend()) {
      const auto instant = ValueText::instantOfText(createdAt);
      kept = texts.insert(createdAt,
                          instant ? hours.wall(*instant).time.toString(QStringLiteral("HH:mm")) : QString());
    }
    return *kept;
  }
};

// The writer's own messages stand at the left edge whatever the text direction.
ConversationBubble privateBubble(const MessageRow& message, const QString& userId, Qt::LayoutDirection direction,
                                 BubbleTimes& times) {
  ConversationBubble b;
  b.own = !userId.isEmpty() && message.senderId() == userId;
  b.atEnd = b.own == (direction == Qt::RightToLeft);
  b.text = message.messageText();
  b.time = times.of(message);
  b.ground = b.own ? kOwnBubble : kOtherBubble;
  b.soft = P::grey;
  b.link = P::blue;
  return b;
}

QCoro::Task<std::optional<Held<MessageRow>>> storePrivateMessage(std::shared_ptr<PrivateMessagingRepository> repository,
                                                                 QString id, QString text) {
  co_return co_await repository->sendMessage(id, text);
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
  const PageFrame frame = framePage(this, {.name = QStringLiteral("PrivateConversationPage"), .centred = false});
  AppBar* bar = frame.bar;
  // The heading takes the title's place, so that the back button stays where every page has it.
  bar->setHeading(conversationHeading(bar, otherName.trimmed(), courseTitle), true);
  QVBoxLayout* host = frame.host;

  conversation_ = new ConversationFeed(repository->messageSource(conversationId, pageSize), this);
  const QString userId = repository->currentUserId();
  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  list = new ConversationView(
      conversation_->model(), launcher,
      [this, userId, times = std::make_shared<BubbleTimes>()](const MessageRow& message) {
        return privateBubble(message, userId, layoutDirection(), *times);
      },
      body->contentParent());
  body->setContent(list);
  connect(conversation_, &ConversationFeed::adopted, this, [this] {
    render();
    list->scrollToNewest();
  });
  connect(conversation_, &ConversationFeed::arrived, this, [this] { render(); });

  errorLine = P::label(this, {}, QStringLiteral("conversationError"), 13, false, P::red);
  errorLine->setWordWrap(true);
  errorLine->setContentsMargins(16, 4, 16, 4);
  errorLine->hide();
  host->addWidget(errorLine);

  const ComposerRow composer =
      composerRow(host->parentWidget(), {.maxLines = 4, .placeholder = QStringLiteral("اكتب رسالتك...")});
  input = composer.input;
  input->installEventFilter(this);
  sendButton = composerSendButton(composer.widget, QStringLiteral("إرسال"));
  keepTypingAfterSend(input, sendButton);
  connect(sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
  composer.row->addWidget(sendButton, 0, Qt::AlignBottom);
  host->addWidget(composer.widget);

  load = new PageLoad(this, [this] { render(); });
  // The load and the feed start side by side: a message sent or inserted meanwhile still shows.
  loadMessages();
  tx::detach(conversation_->listen(), "private messages feed");
}

PrivateConversationPage::~PrivateConversationPage() = default;

bool PrivateConversationPage::isLoading() const { return load->isBusy(); }

ConversationModel* PrivateConversationPage::messages() const { return conversation_->model(); }

ChannelSubscription* PrivateConversationPage::feed() const { return conversation_->subscription(); }

QString PrivateConversationPage::timeText(const QString& createdAt) {
  const auto instant = ValueText::instantOfText(createdAt);
  return instant ? instant->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

void PrivateConversationPage::loadMessages() {
  load->start<ConversationFeed::Page>(
      conversation_->read(),
      [this](ConversationFeed::Page page) {
        error.reset();
        conversation_->adopt(std::move(page));
      },
      [this](const std::exception& e) {
        error = loadFailedText;
        qCDebug(lcPrivateMessaging).noquote() << "Private messages read error: " + AppErrorMessage::safeMessage(e);
      });
}

void PrivateConversationPage::sendMessage() {
  const QString text = input->toPlainText().trimmed();
  if (repository->currentUserId().isEmpty() || text.isEmpty() || sending) return;
  tx::detach(send(text), "private message send");
}

namespace {

// A send the feed did not store is a failure of the write.
QCoro::Task<> storedOrFailed(QCoro::Task<bool> sending) {
  const bool stored = co_await std::move(sending);
  if (!stored) throw tx::StateError(QStringLiteral("the message was not stored"));
}

}  // namespace

QCoro::Task<> PrivateConversationPage::send(QString text) {
  error.reset();
  auto repo = repository;
  const QString id = conversationId;
  WriteSpec spec;
  spec.running = [this](bool on) {
    sending = on;
    render();
  };
  // The stored row is shown at once (the feed may bring it later, or first: it shows once).
  spec.reload = [this] {
    input->clear();
    list->scrollToNewest();
  };
  // A failure shows on the page's own line.
  spec.failureText = toldBy({}, [this](const QString& failure) {
    error = sendFailedText;
    qCDebug(lcPrivateMessaging).noquote() << "Private message send error: " + failure;
    render();
  });
  // Named before the wait: a temporary built inside a co_await expression is not safe with GCC 12.
  ConversationFeed::StoreMessage write = [repo, id, text] { return storePrivateMessage(repo, id, text); };
  std::function<QCoro::Task<>()> change = [this, write] { return storedOrFailed(conversation_->sendStored(write)); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

void PrivateConversationPage::render() {
  sendButton->setBusy(sending, {});
  errorLine->setText(error.value_or(QString()));
  errorLine->setVisible(error.has_value());
  if (load->isBusy()) return body->showLoading();
  if (conversation_->model()->rowCount() == 0)
    return body->showEmpty(AppIcon::Chat, QStringLiteral("ابدأ المحادثة بإرسال أول رسالة"));
  body->showContent();
}

// One to four lines: the field grows with what is typed, then scrolls.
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
