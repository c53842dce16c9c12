#include "app/features/course_chat/presentation/student_course_chat_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/message_row.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/composer_row.h"
#include "app/core/widgets/composer_send_button.h"
#include "app/core/widgets/file_viewer.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/write_action.h"
#include "app/features/course_chat/data/course_chat_rows.h"
#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcCourseChat)

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;

const QColor kNavy{0xFF0F1B3D};
const QColor kBarTop{0xFF0D2B6B};
const QColor kBarBottom{0xFF1A4FA3};
// A signed link lives 600 seconds; one is reused for 540, so it never expires in the user's hands.
constexpr qint64 kLinkReuseSeconds = 540;

QString safe(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

struct ChatLoadAnswer {
  CourseChatRights rights;
  std::optional<QSet<QString>> moderators;
  ConversationFeed::Page messages;
};

QStringList chatSenders(const JsonList& rows, const QHash<QString, QString>& known) {
  QStringList ids;
  for (const Json& row : rows)
    if (const QString id = MessageRow(row).senderId(); !id.isEmpty() && !known.contains(id)) ids << id;
  return ids;
}

QStringList chatIds(const JsonList& rows) {
  QStringList ids;
  for (const Json& row : rows)
    if (const QString id = MessageRow(row).id(); !id.isEmpty()) ids << id;
  return ids;
}

// The names of the senders, none when the read fails: a message without its name still shows.
QCoro::Task<QHash<QString, QString>> chatNamesOf(std::shared_ptr<CourseChatRepository> repository,
                                                 QStringList senders) {
  try {
    co_return co_await repository->profileNames(senders);
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat names read failed: " + safe(e);
  }
  co_return QHash<QString, QString>{};
}

// The attachments of the messages, nothing when the read fails (what is shown is kept then).
QCoro::Task<std::optional<QHash<QString, JsonList>>> chatAttachmentsOf(std::shared_ptr<CourseChatRepository> repository,
                                                                       QString courseId, QStringList ids) {
  try {
    co_return co_await repository->attachmentsOf(courseId, ids);
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat attachments read failed: " + safe(e);
  }
  co_return std::nullopt;
}

// The whole (re)load, apart from the page: rights, moderators, the newest messages with their
// names and attachments. Touches nothing shown, the page may close while it runs.
QCoro::Task<ChatLoadAnswer> loadCourseChat(std::shared_ptr<CourseChatRepository> repository, QString courseId,
                                           QString userId, QPointer<ConversationFeed> conversation) {
  if (userId.isEmpty()) throw tx::StateError(QStringLiteral("No signed-in user."));
  ChatLoadAnswer answer;
  answer.rights = co_await repository->loadRights(courseId);
  try {
    answer.moderators = co_await repository->moderatorIds(courseId);
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat moderators read failed: " + safe(e);
  }
  if (!conversation) throw tx::StateError(QStringLiteral("The chat has closed."));
  answer.messages = co_await conversation->read();
  co_return answer;
}

// A text message: the feed brings the stored row.
QCoro::Task<Json> sendChatText(std::shared_ptr<CourseChatRepository> repository, QString courseId, QString text) {
  co_await repository->sendText(courseId, text);
  co_return Json();
}

// The channel's removal follows at once and may cut the untrack's reply short: the leave takes
// the presence off all the same.
QCoro::Task<> untrackQuietly(QCoro::Task<> untrack) {
  try {
    co_await std::move(untrack);
  } catch (const std::exception&) {
  }
}

// The heading of the app bar: the chat tile and three lines.
QWidget* chatHeading(QWidget* parent, const QString& courseTitle) {
  auto* heading = new QWidget(parent);
  heading->setObjectName(QStringLiteral("chatHeading"));
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(
      CardParts::filledTile(heading, QStringLiteral("chat"), AppIcon::Chat, 22, 40, SurfaceStyle::glass, 12));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  lines->addWidget(P::label(heading, QStringLiteral("Talvor · مساحة التعلّم"), QStringLiteral("headingBrand"), 11, false,
                            QColor(255, 255, 255, 190)));
  lines->addWidget(
      P::label(heading, QStringLiteral("دردشة المقرر"), QStringLiteral("headingTitle"), 17, true, Qt::white));
  auto* courseRow = new QHBoxLayout;
  courseRow->setSpacing(4);
  courseRow->addWidget(P::icon(heading, QStringLiteral("book"), AppIcon::Book, QColor(255, 255, 255, 210), 14));
  QLabel* course =
      P::label(heading, courseTitle, QStringLiteral("headingCourse"), 12, false, QColor(255, 255, 255, 210));
  P::limitLines(course, 1);
  courseRow->addWidget(course, 1);
  lines->addLayout(courseRow);
  row->addLayout(lines, 1);
  return heading;
}

QFrame* chatBanner(QWidget* parent, const QString& text, const QColor& color, AppIcon icon, const QString& name) {
  QFrame* banner = P::notice(parent, text, color, name, icon);
  banner->hide();
  return banner;
}
}  // namespace

StudentCourseChatPage::StudentCourseChatPage(AppServices& services, QString courseId, QString courseTitle,
                                             QWidget* parent)
    : QWidget(parent),
      repository(services.get<CourseChatRepository>()),
      launcher(services.urlLauncher()),
      clock(services.clock()),
      services(services),
      courseId_(std::move(courseId)),
      courseTitle_(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  userId = repository->currentUserId();
  context.currentUserId = userId;

  manageButton = new QToolButton(this);
  manageButton->setObjectName(QStringLiteral("manageChatButton"));
  manageButton->setToolTip(QStringLiteral("إدارة الدردشة"));
  manageButton->setIcon(appIcon(AppIcon::MoreVert, Qt::white));
  manageButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(manageButton);
  menu->setObjectName(QStringLiteral("manageChatMenu"));
  const auto entry = [&](const QString& text, const QString& value, void (StudentCourseChatPage::*run)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(value + QStringLiteral("Action"));
    action->setData(value);
    connect(action, &QAction::triggered, this, run);
  };
  entry(QStringLiteral("إدارة المشرفين"), QStringLiteral("admins"), &StudentCourseChatPage::showManageAdmins);
  entry(QStringLiteral("إدارة الأعضاء"), QStringLiteral("members"), &StudentCourseChatPage::showManageMembers);
  entry(QStringLiteral("إعدادات الدردشة"), QStringLiteral("settings"), &StudentCourseChatPage::showChatSettings);
  manageButton->setMenu(menu);
  refreshButton = P::refreshButton(this, [this] { initializeChat(); });
  refreshButton->setIcon(appIcon(AppIcon::Refresh, Qt::white));
  refreshButton->setToolTip(QStringLiteral("تحديث المحادثة"));

  AppBar* bar = makeAppBar(this, QStringLiteral("دردشة المقرر"), false, {manageButton, refreshButton});
  bar->setObjectName(QStringLiteral("chatAppBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(
      QStringLiteral("#chatAppBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }"
                     " #chatAppBar QToolButton { color: white; }"
                     " #manageChatButton::menu-indicator { image: none; width: 0px; }")
          .arg(kBarTop.name(), kBarBottom.name()));
  bar->backButton()->setIcon(appIcon(AppIcon::BackArrow, Qt::white));
  bar->setHeading(chatHeading(bar, courseTitle_), true);
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("StudentCourseChatPage"), bar);

  onlineBanner = new QFrame(this);
  onlineBanner->setObjectName(QStringLiteral("onlineBanner"));
  SurfaceStyle::apply(onlineBanner, {.ground = QColor(0xFFE8F5E9), .radius = 12});
  auto* onlineRow = new QHBoxLayout(onlineBanner);
  onlineRow->setContentsMargins(14, 6, 14, 6);
  QLabel* dot = P::label(onlineBanner, QStringLiteral("●"), QStringLiteral("onlineDot"), 12, false, P::green);
  onlineRow->addWidget(dot);
  onlineText = P::label(onlineBanner, {}, QStringLiteral("onlineText"), 13, true, P::green);
  onlineRow->addWidget(onlineText, 1);
  roleText = P::label(onlineBanner, {}, QStringLiteral("onlineRole"), 12, true, P::teal);
  onlineRow->addWidget(roleText);
  auto* banners = new QVBoxLayout;
  banners->setContentsMargins(16, 8, 16, 0);
  banners->setSpacing(6);
  banners->addWidget(onlineBanner);
  disabledBanner = chatBanner(this, QStringLiteral("الدردشة معطلة حاليًا. يمكنك قراءة الرسائل السابقة."), P::amber,
                              AppIcon::Info, QStringLiteral("chatDisabledBanner"));
  pausedBanner = chatBanner(this, QStringLiteral("إرسال الرسائل متوقف حاليًا. يمكنك قراءة المحادثة."), P::amber,
                            AppIcon::Info, QStringLiteral("postingPausedBanner"));
  frozenBanner = chatBanner(this, QStringLiteral("تم تقييد مشاركتك في هذه الدردشة. يمكنك قراءة الرسائل."), P::red,
                            AppIcon::Lock, QStringLiteral("frozenBanner"));
  banners->addWidget(disabledBanner);
  banners->addWidget(pausedBanner);
  banners->addWidget(frozenBanner);
  host->addLayout(banners);

  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  content = new QStackedWidget(body->contentParent());
  body->setContent(content);
  ConversationFeed::Source source;
  source.readPage = [repo = repository, course = courseId_](int offset, int limit) {
    return repo->messagesPage(course, offset, limit);
  };
  source.lookUp = [this](JsonList rows) { return lookUpRows(std::move(rows)); };
  source.subscribe = [repo = repository, course = courseId_](QObject* owner, std::function<void(const Json&)> take) {
    return repo->subscribeMessages(course, owner, std::move(take));
  };
  source.pageSize = CourseChatRepository::messageLimit;
  conversation = new ConversationFeed(std::move(source), this);
  list = new ConversationView(
      conversation->model(), launcher, [this](const Json& row) { return ChatText::bubble(row, context); }, content);
  connect(list, &ConversationView::moreRequested, this, [this](const Json& row) { deleteMessage(row); });
  connect(list, &ConversationView::tileActivated, this, [this](const Json& a) { openAttachment(a); });
  connect(list, &ConversationView::linkRefused, this, [this] { showMessage(LinkifiedText::openErrorText); });
  connect(conversation, &ConversationFeed::adopted, this, [this] {
    list->relayout();
    list->scrollToNewest();
  });
  connect(conversation, &ConversationFeed::arrived, this, [this] { render(); });
  connect(conversation, &ConversationFeed::lookedUp, this, [this] { list->relayout(); });
  // The whole text can also be copied from the list's menu.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list->indexAt(at);
    if (!index.isValid()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("messageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Json row = conversation->model()->rowAt(index.row());
    QAction* copy = menu->addAction(QStringLiteral("نسخ النص"));
    copy->setEnabled(!MessageRow(row).messageText().isEmpty());
    connect(copy, &QAction::triggered, this, [this, row] { copyMessageText(row); });
    menu->popup(list->viewport()->mapToGlobal(at));
  });
  content->addWidget(list);

  emptyView = new QWidget(content);
  emptyView->setObjectName(QStringLiteral("chatEmptyView"));
  auto* emptyColumn = new QVBoxLayout(emptyView);
  emptyColumn->addStretch();
  emptyColumn->addWidget(P::icon(emptyView, QStringLiteral("chat"), AppIcon::Chat, P::blue, 56), 0, Qt::AlignHCenter);
  QLabel* emptyTitle =
      P::label(emptyView, QStringLiteral("هنا تبدأ الأفكار الجميلة!"), QStringLiteral("emptyTitle"), 19, true);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyTitle);
  QLabel* emptyText = P::label(
      emptyView,
      QStringLiteral("هذه المساحة مخصصة للنقاش وتبادل المعرفة مع زملائك في مقرر ") + courseTitle_ + QStringLiteral("."),
      QStringLiteral("emptyText"), 14, false, P::grey);
  emptyText->setWordWrap(true);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setMaximumWidth(520);
  // Laid without an alignment of its own, the wrapped text is as tall as its lines at the width it
  // gets (an aligned one keeps its one-line height and its lines overlap); the stretches centre it.
  auto* emptyTextRow = new QHBoxLayout;
  emptyTextRow->addStretch();
  emptyTextRow->addWidget(emptyText, 1);
  emptyTextRow->addStretch();
  emptyColumn->addLayout(emptyTextRow);
  emptyColumn->addWidget(
      P::chip(emptyView, QStringLiteral("كن أول من يبدأ الحوار"), P::blue, QStringLiteral("emptyChip")), 0,
      Qt::AlignHCenter);
  emptyColumn->addStretch();
  content->addWidget(emptyView);

  const ComposerRow composerParts = composerRow(host->parentWidget(), {.maxLines = 5});
  composer = composerParts.widget;
  attachButton = new IconButton({}, AppIcon::Attach, QStringLiteral("attachButton"), composer, false);
  attachButton->setToolTip(QStringLiteral("إرفاق صورة أو ملف"));
  attachButton->setFixedSize(48, 48);
  connect(attachButton, &QPushButton::clicked, this, [this] { pickAndUploadAttachment(); });
  composerParts.row->insertWidget(0, attachButton, 0, Qt::AlignBottom);
  input = composerParts.input;
  input->installEventFilter(this);
  connect(input, &QPlainTextEdit::textChanged, this, [this] {
    // Typing and pasting stop at the limit, without a counter.
    const QString text = input->toPlainText();
    if (text.size() > maxMessageLength) {
      QTextCursor cursor = input->textCursor();
      const int at = std::min(cursor.position(), maxMessageLength);
      input->setPlainText(text.left(maxMessageLength));
      cursor = input->textCursor();
      cursor.setPosition(at);
      input->setTextCursor(cursor);
    }
  });
  sendButton = composerSendButton(composer, QStringLiteral("إرسال الرسالة"));
  connect(sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
  composerParts.row->addWidget(sendButton, 0, Qt::AlignBottom);
  host->addWidget(composer);

  load = new PageLoad(this, [this] { render(); });
  initializeChat();
}

StudentCourseChatPage::~StudentCourseChatPage() {
  load->cancel();
  // The channels leave with their subscriptions (children of the page) without being waited for;
  // the user's presence is taken off first.
  if (presenceFeed && presenceFeed->isJoined())
    tx::detach(untrackQuietly(presenceFeed->untrack()), "chat presence untrack");
}

bool StudentCourseChatPage::isLoading() const { return load->isBusy(); }

int StudentCourseChatPage::onlineCount() const {
  return online.isEmpty() && !userId.isEmpty() ? 1 : int(online.size());
}

// ---- loading ---------------------------------------------------------------------------------

void StudentCourseChatPage::initializeChat() {
  error.reset();
  load->start<ChatLoadAnswer>(
      loadCourseChat(repository, courseId_, userId, conversation),
      [this](ChatLoadAnswer answer) {
        rights_ = answer.rights;
        context.teacherId = rights_.teacherId;
        context.isOwner = rights_.isOwner;
        context.isModerator = rights_.isModerator;
        if (answer.moderators) context.moderatorIds = *answer.moderators;
        conversation->adopt(std::move(answer.messages));
        tx::detach(openChannels(), "course chat channels");
      },
      [this](const std::exception& e) { error = safe(e); });
}

QCoro::Task<ConversationFeed::Apply> StudentCourseChatPage::lookUpRows(JsonList rows) {
  QPointer<StudentCourseChatPage> self(this);
  auto repo = repository;
  const QString course = courseId_;
  const QStringList senders = chatSenders(rows, context.names);
  const QStringList ids = chatIds(rows);
  // Let go of the rows before the lookups answer: the feed goes on with them while this coroutine's
  // frame still stands, and moves them into the list, which a second holder would turn into a deep
  // copy of every row (most of what a page of older rows cost).
  rows = JsonList();
  // The two reads go out together: a batch waits for the slower one, not for both in turn.
  auto found = co_await tx::whenAll(chatNamesOf(repo, senders), chatAttachmentsOf(repo, course, ids));
  if (!self) co_return ConversationFeed::Apply{};
  QHash<QString, QString> names = std::move(std::get<0>(found));
  std::optional<QHash<QString, JsonList>> groups = std::move(std::get<1>(found));
  co_return [this, names, groups, ids] {
    // Names of senders already shown change rows already measured.
    if (!names.isEmpty()) {
      context.names.insert(names);
      list->bubbles()->clear();
    }
    if (groups) storeAttachments(ids, *groups);
  };
}

void StudentCourseChatPage::storeAttachments(const QStringList& ids, const QHash<QString, JsonList>& groups) {
  for (const QString& id : ids) context.attachments.remove(id);
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) context.attachments.insert(it.key(), it.value());
}

QCoro::Task<> StudentCourseChatPage::openChannels() {
  QPointer<StudentCourseChatPage> self(this);
  co_await conversation->listen();
  if (!self) co_return;
  delete std::exchange(presenceFeed, nullptr);
  presenceFeed = repository->presenceChannel(courseId_, this, [this](const QSet<QString>& ids) {
    online = ids;
    render();
    tx::detach(fillNames(QStringList(ids.cbegin(), ids.cend())), "chat presence names");
  });
  connect(presenceFeed, &ChannelSubscription::statusChanged, this, [this](tx::RealtimeStatus status) {
    if (status == tx::RealtimeStatus::Subscribed) onPresenceStatus();
  });
  presenceFeed->join();
}

void StudentCourseChatPage::onPresenceStatus() {
  if (userId.isEmpty() || !presenceFeed) return;
  Json payload{{"user_id", tx::toStd(userId)},
               {"online_at", tx::toStd(clock.nowUtc().toUTC().toString(Qt::ISODateWithMs))}};
  tx::detach(presenceFeed->track(std::move(payload)), "chat presence track");
}

QCoro::Task<> StudentCourseChatPage::fillNames(QStringList ids) {
  QPointer<StudentCourseChatPage> self(this);
  QStringList unknown;
  for (const QString& id : ids)
    if (!id.isEmpty() && !context.names.contains(id)) unknown << id;
  if (unknown.isEmpty()) co_return;
  auto repo = repository;
  QHash<QString, QString> names;
  try {
    names = co_await repo->profileNames(unknown);
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat names read failed: " + safe(e);
    co_return;
  }
  if (!self || names.isEmpty()) co_return;
  context.names.insert(names);
  repaintBubbles();
}

QCoro::Task<> StudentCourseChatPage::reloadRights() {
  QPointer<StudentCourseChatPage> self(this);
  auto repo = repository;
  const CourseChatRights fresh = co_await repo->loadRights(courseId_);
  if (!self) co_return;
  rights_ = fresh;
  context.teacherId = fresh.teacherId;
  context.isOwner = fresh.isOwner;
  context.isModerator = fresh.isModerator;
  repaintBubbles();
  render();
}

// A change is saved when this runs: the rights are read again, and a failure to is only told, as
// the text the change's message adds, never as a refused change.
QCoro::Task<std::optional<QString>> StudentCourseChatPage::reloadRightsAfterSave() {
  try {
    co_await reloadRights();
  } catch (const std::exception& e) {
    co_return safe(e);
  }
  co_return std::nullopt;
}

// ---- sending ---------------------------------------------------------------------------------

void StudentCourseChatPage::sendMessage() {
  const QString text = input->toPlainText().trimmed();
  if (text.isEmpty() || sending || !rights_.canSend) return;
  if (text.size() > maxMessageLength) return showMessage(QStringLiteral("الرسالة طويلة جدًا؛ الحد الأقصى 10000 حرف."));
  tx::detach(send(text), "chat send");
}

QCoro::Task<> StudentCourseChatPage::send(QString text) {
  auto repo = repository;
  const QString course = courseId_;
  WriteSpec spec;
  spec.failureLead = {QStringLiteral("تعذر إرسال الرسالة. تحقق من صلاحياتك وحالة الدردشة.\n"), kNavy};
  spec.reload = [this] { input->clear(); };
  spec.running = [this](bool on) {
    sending = on;
    render();
  };
  // Named before the wait: a temporary built inside a co_await expression is not safe with GCC 12.
  std::function<QCoro::Task<Json>()> write = [repo, course, text] { return sendChatText(repo, course, text); };
  std::function<QCoro::Task<>()> change = [this, write] { return discardResult(conversation->send(write)); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- attachments -----------------------------------------------------------------------------

void StudentCourseChatPage::pickAndUploadAttachment() {
  if (uploading || !rights_.canSend || !rights_.attachmentsEnabled || !rights_.canUpload) return;
  tx::detach(upload(), "chat attachment");
}

QCoro::Task<> StudentCourseChatPage::upload() {
  QPointer<StudentCourseChatPage> self(this);
  const qint64 limit = rights_.maxAttachmentSizeBytes;
  tx::FilePickOptions options;
  options.allowMultiple = false;
  // A file over the limit is refused by its size alone: it need not be read into memory.
  options.readLimit = limit;
  std::optional<QList<tx::PickedFile>> picked;
  std::optional<QString> failure;
  try {
    picked = co_await services.filePicker().pickFiles(options);
  } catch (const std::exception& e) {
    failure = safe(e);
  }
  if (!self) co_return;
  if (failure) co_return showMessage(QStringLiteral("تعذر رفع المرفق: ") + *failure);
  if (!picked || picked->isEmpty()) co_return;
  const tx::PickedFile file = picked->first();
  if (file.sizeInBytes() > limit)
    co_return showMessage(QStringLiteral("حجم الملف يتجاوز الحد المسموح (") +
                          QString::number(qint64(std::ceil(double(limit) / 1048576.0))) +
                          QStringLiteral(" ميغابايت)."));
  if (file.bytes.isEmpty()) co_return showMessage(QStringLiteral("تعذر قراءة الملف. جرّب اختيار الملف مرة أخرى."));
  const QString displayName = file.name.trimmed().isEmpty() ? QStringLiteral("attachment") : file.name.trimmed();
  QString text = input->toPlainText().trimmed();
  if (text.isEmpty()) text = QStringLiteral("📎 مرفق: ") + displayName;
  WriteSpec spec;
  spec.failureLead = {QStringLiteral("تعذر رفع المرفق: "), kNavy};
  spec.running = [this](bool on) {
    uploading = on;
    render();
  };
  std::function<QCoro::Task<>()> change = [this, text, displayName, bytes = file.bytes] {
    return sendWithAttachment(text, displayName, bytes);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The message, then its file: a file that could not be attached either takes its message back with
// it (nothing was sent, the typed text stays) or leaves the message without it, and says which.
QCoro::Task<> StudentCourseChatPage::sendWithAttachment(QString text, QString displayName, QByteArray bytes) {
  QPointer<StudentCourseChatPage> self(this);
  auto repo = repository;
  const QString course = courseId_;
  const Json message = co_await repo->createMessage(course, text);
  const QString messageId = MessageRow(message).id();
  const CourseChatRepository::AttachOutcome outcome = co_await repo->attachFile(course, messageId, displayName, bytes);
  if (!self) co_return;
  const QString attachFailure = outcome.failure ? AppErrorMessage::safeMessage(outcome.failure) : QString();
  if (outcome.failure && outcome.carrierRemoved) {
    // Nothing was sent: the typed text stays for another try, and the message the live feed may
    // already have brought leaves the list for good.
    conversation->forget(messageId);
    showMessage(QStringLiteral("تعذر إرسال الرسالة كاملةً مع مرفقها، فلم تُرسل: ") + attachFailure);
  } else {
    if (outcome.failure) showMessage(QStringLiteral("أُنشئت الرسالة لكن تعذر إرفاق الملف: ") + attachFailure);
    input->clear();
  }
  co_await conversation->reload();
}

void StudentCourseChatPage::copyMessageText(const Json& row) {
  QGuiApplication::clipboard()->setText(MessageRow(row).messageText());
}

void StudentCourseChatPage::openAttachment(const Json& attachment) {
  tx::detach(open(attachment), "chat attachment open");
}

QCoro::Task<std::optional<QString>> StudentCourseChatPage::signedUrl(Json attachment) {
  QPointer<StudentCourseChatPage> self(this);
  const QString path = ChatAttachmentRow(attachment).storagePath();
  if (path.isEmpty()) co_return std::nullopt;
  const QDateTime now = clock.nowUtc();
  if (const auto kept = links.constFind(path); kept != links.cend() && kept->signedAt.secsTo(now) < kLinkReuseSeconds)
    co_return kept->url;
  auto repo = repository;
  QString url;
  try {
    url = co_await repo->signedLink(path);
  } catch (const std::exception& e) {
    qCDebug(lcCourseChat).noquote() << "Chat attachment link failed: " + safe(e);
    co_return std::nullopt;
  }
  if (url.isEmpty()) co_return std::nullopt;
  if (self) links.insert(path, SignedLink{url, now});
  co_return url;
}

QCoro::Task<> StudentCourseChatPage::open(Json attachment) {
  QPointer<StudentCourseChatPage> self(this);
  const std::optional<QString> url = co_await signedUrl(attachment);
  if (!self) co_return;
  if (!url) co_return showMessage(QStringLiteral("تعذر فتح الملف. تحقق من صلاحية الوصول إلى المرفق."));
  const QString name = ChatAttachmentRow(attachment).fileNameOr(QStringLiteral("attachment"));
  const FileViewer::Outcome outcome = co_await FileViewer::open(this, services.documentOutput(), *url, name);
  if (!self) co_return;
  if (outcome == FileViewer::Outcome::Failed) showMessage(QStringLiteral("تعذر فتح الملف على هذا الجهاز."));
}

// ---- moderation ------------------------------------------------------------------------------

void StudentCourseChatPage::deleteMessage(const Json& row) { tx::detach(remove(row), "chat delete"); }

QCoro::Task<> StudentCourseChatPage::remove(Json row) {
  if (!rights_.isOwner) co_return showMessage(QStringLiteral("حذف الرسائل متاح لمالك المقرر فقط."));
  const QString id = MessageRow(row).id();
  if (id.isEmpty()) co_return showMessage(QStringLiteral("تعذر تحديد الرسالة المطلوب حذفها."));
  ConfirmSpec question;
  question.name = QStringLiteral("deleteMessageDialog");
  question.title = QStringLiteral("حذف الرسالة؟");
  question.text = QStringLiteral("سيتم حذف الرسالة ومرفقاتها. لا يمكن التراجع عن هذه العملية.");
  question.confirmText = QStringLiteral("حذف");
  question.destructive = true;
  // The deletion's own steps word a refusal and a file left behind; anything else is the plain lead.
  auto worded = std::make_shared<QString>();
  WriteSpec spec;
  spec.confirm = std::move(question);
  spec.successText = {QStringLiteral("تم حذف الرسالة ومرفقاتها بنجاح."), kNavy};
  spec.failureLead.color = kNavy;
  spec.failureText = [worded](const std::exception& e) {
    return worded->isEmpty() ? QStringLiteral("تعذر إتمام الحذف: ") + safe(e) : *worded;
  };
  std::function<QCoro::Task<>()> change = [this, id, worded] { return deleteAndForget(id, worded); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The files go after the procedure: a storage failure leaves a message that is already deleted,
// which leaves the list before the failure is told. Then the list is read again.
QCoro::Task<> StudentCourseChatPage::deleteAndForget(QString id, std::shared_ptr<QString> worded) {
  QPointer<StudentCourseChatPage> self(this);
  const JsonList attachments = context.attachments.value(id);
  auto repo = repository;
  std::exception_ptr storageFailure;
  try {
    co_await repo->deleteMessage(courseId_, id, attachments);
  } catch (const tx::StorageException& e) {
    *worded =
        QStringLiteral("حُذفت الرسالة، لكن تعذر حذف أحد ملفات التخزين. تحقق من سياسة DELETE في Storage.\n") + safe(e);
    storageFailure = std::current_exception();
  } catch (const tx::PostgrestException& e) {
    *worded =
        QStringLiteral("رفضت قاعدة البيانات العملية.\nالتفاصيل: ") + safe(e) + QStringLiteral("\nالرمز: ") + e.code();
    if (self) render();
    throw;
  } catch (const std::exception&) {
    if (self) render();
    throw;
  }
  if (!self) co_return;
  conversation->forget(id);
  context.attachments.remove(id);
  for (const Json& attachment : attachments) links.remove(ChatAttachmentRow(attachment).storagePath());
  if (storageFailure) {
    render();
    std::rethrow_exception(storageFailure);
  }
  co_await conversation->reload();
}

void StudentCourseChatPage::showChatSettings() {
  if (!rights_.canManageSettings) return;
  QPointer<ChatSettingsDialog> dialog =
      new ChatSettingsDialog(this, rights_.chatEnabled, rights_.postingEnabled, rights_.attachmentsEnabled);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &FormDialog::saveRequested, this,
          [this, dialog] { tx::detach(saveSettings(dialog), "chat settings"); });
  dialog->open();
}

QCoro::Task<> StudentCourseChatPage::saveSettings(QPointer<ChatSettingsDialog> dialog) {
  QPointer<StudentCourseChatPage> self(this);
  if (!dialog || dialog->isSaving()) co_return;
  auto repo = repository;
  const QString course = courseId_;
  const bool enabled = dialog->enabled(), posting = dialog->posting(), attachments = dialog->attachments();
  const qint64 limit = rights_.maxAttachmentSizeBytes;
  std::function<QCoro::Task<>()> write = [repo, course, enabled, posting, attachments, limit] {
    return repo->updateSettings(course, enabled, posting, attachments, limit);
  };
  const bool saved = co_await saveWithin(QPointer<FormDialog>(dialog.data()), std::move(write),
                                         QStringLiteral("جارٍ الحفظ..."), QStringLiteral("تعذر تحديث الإعدادات: "));
  if (!saved || !self) co_return;
  const std::optional<QString> failure = co_await reloadRightsAfterSave();
  if (!self) co_return;
  // The settings are saved either way: a failed reload must not read as a failed save.
  showMessage(failure ? QStringLiteral("تم تحديث إعدادات الدردشة، لكن تعذر تحديث الصفحة: ") + *failure
                      : QStringLiteral("تم تحديث إعدادات الدردشة."));
}

void StudentCourseChatPage::showManageMembers() {
  if (!rights_.canManageMembers) return;
  tx::detach(manageMembers(), "chat members");
}

QCoro::Task<> StudentCourseChatPage::manageMembers() {
  QPointer<StudentCourseChatPage> self(this);
  auto repo = repository;
  CourseChatMembers members;
  std::optional<QString> failure;
  try {
    members = co_await repo->members(courseId_, rights_.teacherId);
  } catch (const std::exception& e) {
    failure = safe(e);
  }
  if (!self) co_return;
  if (failure) co_return showMessage(QStringLiteral("تعذرت قراءة أعضاء المقرر: ") + *failure);
  if (membersDialog) membersDialog->close();
  auto* dialog = new ChatMembersDialog(this, members.profiles, members.controls);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &ChatMembersDialog::freezeRequested, this,
          [this](const QString& id, const QString& name, bool frozen) {
            tx::detach(freeze(id, name, frozen), "chat freeze");
          });
  membersDialog = dialog;
  dialog->open();
}

QCoro::Task<> StudentCourseChatPage::freeze(QString studentId, QString name, bool frozen) {
  QPointer<StudentCourseChatPage> self(this);
  auto repo = repository;
  const QString done = frozen ? QStringLiteral("تم تقييد ") + name + QStringLiteral(" من الإرسال.")
                              : QStringLiteral("تم رفع التقييد عن ") + name + QStringLiteral(".");
  WriteSpec spec;
  spec.successText = {done, kNavy};
  spec.failureLead = {QStringLiteral("تعذر تحديث حالة العضو: "), kNavy};
  spec.reload = [this] {
    if (membersDialog) membersDialog->close();
  };
  std::function<QCoro::Task<>()> change = [repo, course = courseId_, studentId, frozen] {
    return keepAlive(repo, repo->setMemberFrozen(course, studentId, frozen));
  };
  const bool saved = co_await runWrite(this, std::move(change), std::move(spec));
  if (!saved || !self) co_return;
  const std::optional<QString> failure = co_await reloadRightsAfterSave();
  if (!self) co_return;
  // Saved either way: the reload's failure says so rather than reading as a refused change.
  if (failure) showMessage(done + QStringLiteral(" تعذر تحديث الصفحة: ") + *failure);
  co_await manageMembers();
}

void StudentCourseChatPage::showManageAdmins() {
  if (!rights_.isOwner) return;
  QPointer<ChatModeratorsDialog> dialog = new ChatModeratorsDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModeratorIds(context.moderatorIds);
  connect(dialog, &ChatModeratorsDialog::reloadRequested, this,
          [this, dialog] { tx::detach(loadAllStudents(dialog), "chat students"); });
  connect(dialog, &ChatModeratorsDialog::assignRequested, this, [this, dialog](const QString& id, const QString& name) {
    tx::detach(assign(dialog, id, name), "chat assign");
  });
  connect(dialog, &ChatModeratorsDialog::removeRequested, this, [this, dialog](const QString& id, const QString& name) {
    tx::detach(unassign(dialog, id, name), "chat unassign");
  });
  dialog->open();
  QTimer::singleShot(0, dialog, [this, dialog] {
    if (dialog && dialog->isVisible() && dialog->isLoading() && dialog->students().isEmpty())
      tx::detach(loadAllStudents(dialog), "chat students");
  });
}

QCoro::Task<> StudentCourseChatPage::loadAllStudents(QPointer<ChatModeratorsDialog> dialog) {
  QPointer<StudentCourseChatPage> self(this);
  if (!dialog) co_return;
  dialog->setLoading(true);
  dialog->setError(std::nullopt);
  auto repo = repository;
  const QString course = courseId_;
  std::optional<QString> failure;
  JsonList students;
  std::optional<QSet<QString>> moderators;
  try {
    students = co_await repo->allStudents(course, rights_.teacherId);
    try {
      moderators = co_await repo->moderatorIds(course);
    } catch (const std::exception&) {
    }
  } catch (const std::exception& e) {
    failure = safe(e);
  }
  if (!self) co_return;
  if (moderators) {
    context.moderatorIds = *moderators;
    repaintBubbles();
  }
  if (!dialog) co_return;
  if (!failure) dialog->setStudents(std::move(students));
  dialog->setModeratorIds(context.moderatorIds);
  dialog->setError(failure);
  dialog->setLoading(false);
}

// A moderator change of the owner's list: its row stays busy while it runs, and its outcome shows
// in the page's own snack bar look.
namespace {

WriteSpec moderatorWrite(const QPointer<ChatModeratorsDialog>& dialog, const QString& id, QString failureLead,
                         QString successText) {
  WriteSpec spec;
  if (dialog) spec.row = {dialog->list()->rows()->busyKeys(), id};
  spec.failureLead = std::move(failureLead);
  spec.successText = std::move(successText);
  spec.successText.color = kNavy;
  spec.failureLead.color = kNavy;
  return spec;
}

}  // namespace

void StudentCourseChatPage::showModerators(QPointer<ChatModeratorsDialog> dialog) {
  repaintBubbles();
  if (dialog) dialog->setModeratorIds(context.moderatorIds);
}

QCoro::Task<> StudentCourseChatPage::assign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name) {
  QPointer<StudentCourseChatPage> self(this);
  auto chosen = std::make_shared<std::optional<ModeratorRightsDialog::Rights>>();
  auto* rightsDialog = new ModeratorRightsDialog(this, name);
  connect(rightsDialog, &QDialog::accepted, rightsDialog, [rightsDialog, chosen] { *chosen = rightsDialog->rights(); });
  co_await tx::openDialog(QPointer<QDialog>(rightsDialog));
  if (!self || !*chosen) co_return;
  const ModeratorRightsDialog::Rights r = **chosen;
  auto repo = repository;
  const QString course = courseId_;
  std::function<QCoro::Task<>()> change = [repo, course, id, r] {
    return repo->assignModerator(course, id, r.send, r.upload, r.members, r.settings);
  };
  QCoro::Task<> writing = writeModerator(dialog, id, true, std::move(change), QStringLiteral("تعذر تعيين المشرف: "),
                                         QStringLiteral("تم تعيين ") + name + QStringLiteral(" مشرفًا."));
  co_await std::move(writing);
}

QCoro::Task<> StudentCourseChatPage::unassign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name) {
  auto repo = repository;
  const QString course = courseId_;
  std::function<QCoro::Task<>()> change = [repo, course, id] { return repo->removeModerator(course, id); };
  QCoro::Task<> writing = writeModerator(dialog, id, false, std::move(change), QStringLiteral("تعذرت إزالة المشرف: "),
                                         QStringLiteral("تمت إزالة ") + name + QStringLiteral(" من مشرفي الدردشة."));
  co_await std::move(writing);
}

// The row of `id` shows busy while the change runs; once saved, the moderator set holds `id` (or
// no longer does) and the dialog shows it.
QCoro::Task<> StudentCourseChatPage::writeModerator(QPointer<ChatModeratorsDialog> dialog, QString id, bool moderator,
                                                    std::function<QCoro::Task<>()> change, QString failureLead,
                                                    QString successText) {
  WriteSpec spec = moderatorWrite(dialog, id, std::move(failureLead), std::move(successText));
  spec.reload = [this, dialog, id, moderator] {
    if (moderator) context.moderatorIds.insert(id);
    else context.moderatorIds.remove(id);
    showModerators(dialog);
  };
  // Made apart from the co_await: a temporary inside the awaited expression is not kept safely.
  QCoro::Task<bool> writing = runWrite(this, std::move(change), std::move(spec));
  co_await std::move(writing);
}

// ---- view ------------------------------------------------------------------------------------

void StudentCourseChatPage::showMessage(const QString& text) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, kNavy);
}

void StudentCourseChatPage::repaintBubbles() { list->relayout(); }

void StudentCourseChatPage::render() {
  const bool busy = load->isBusy();
  refreshButton->setEnabled(!busy);
  const bool manages = rights_.isOwner || rights_.canManageMembers || rights_.canManageSettings;
  manageButton->setVisible(manages);
  for (QAction* action : manageButton->menu()->actions()) {
    const QString value = action->data().toString();
    action->setVisible(value == QLatin1String("admins")    ? rights_.isOwner
                       : value == QLatin1String("members") ? rights_.canManageMembers
                                                           : rights_.canManageSettings);
  }
  disabledBanner->setVisible(!busy && !rights_.chatEnabled);
  pausedBanner->setVisible(!busy && rights_.chatEnabled && !rights_.postingEnabled);
  frozenBanner->setVisible(!busy && rights_.isFrozen);
  onlineBanner->setVisible(!busy && !error);
  onlineText->setText(QString::number(onlineCount()) + QStringLiteral(" متصل الآن"));
  roleText->setText(rights_.isOwner       ? QStringLiteral("مالك المقرر")
                    : rights_.isModerator ? QStringLiteral("مشرف الدردشة")
                                          : QString());
  roleText->setVisible(!roleText->text().isEmpty());
  composer->setVisible(!busy && !error);
  attachButton->setVisible(rights_.attachmentsEnabled && rights_.canUpload);
  attachButton->setBusy(uploading, {});
  attachButton->setEnabled(rights_.canSend && !uploading);
  input->setEnabled(rights_.canSend && !sending);
  input->setPlaceholderText(rights_.canSend ? QStringLiteral("اكتب شيئًا جميلًا...")
                                            : QStringLiteral("الإرسال غير متاح لك حاليًا"));
  sendButton->setBusy(sending || uploading, {});
  sendButton->setEnabled(rights_.canSend && !sending && !uploading);
  if (busy) return body->showLoading();
  if (error)
    return body->showError(
        QStringLiteral("تعذر فتح المحادثة"), *error, [this] { initializeChat(); }, AppIcon::CloudOff);
  content->setCurrentWidget(conversation->model()->rowCount() > 0 ? static_cast<QWidget*>(list) : emptyView);
  body->showContent();
}

// One to five lines: the field grows with what is typed, then scrolls.

// Enter starts a new line, as the composer's newline action does; Ctrl+Enter sends.
bool StudentCourseChatPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      sendMessage();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
