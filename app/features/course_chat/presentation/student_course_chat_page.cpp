/*
 * Builds the page of one course's chat and keeps it in step with its session. The constructor
 * makes the session, the file opener and the moderation first, then the bar, the banners, the list
 * with its empty view and the composer, and last connects the signals and starts the load. From
 * then on a signal leads either to render(), which reads the whole state again and sets the
 * widgets from it, or to the list, which lays its bubbles out anew. The widgets keep no copy of
 * the rights, the error or the online count: these are read from the session at each render().
 */
#include "app/features/course_chat/presentation/student_course_chat_page.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/part_look.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/course_chat/presentation/course_chat_files.h"
#include "app/features/course_chat/presentation/course_chat_look.h"
#include "app/features/course_chat/presentation/course_chat_moderation.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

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
  // A course title can be of any length, so it is held to one line; the stretch below gives it the
  // width the book icon leaves.
  P::limitLines(course, 1);
  courseRow->addWidget(course, 1);
  lines->addLayout(courseRow);
  row->addLayout(lines, 1);
  return heading;
}

// Starts hidden, so that nothing is said about the chat's state before render() has rights to go
// by.
QFrame* chatBanner(QWidget* parent, const QString& text, const QColor& color, AppIcon icon, const QString& name) {
  QFrame* banner = P::notice(parent, text, color, name, icon);
  banner->hide();
  return banner;
}
// The banners over the list: the members online with the user's role, and the chat's state.
CourseChatBanners chatBanners(QWidget* page, QVBoxLayout* host) {
  CourseChatBanners banners;
  banners.online = new QFrame(page);
  banners.online->setObjectName(QStringLiteral("onlineBanner"));
  SurfaceStyle::apply(banners.online, {.ground = QColor(0xFFE8F5E9), .radius = 12});
  auto* onlineRow = new QHBoxLayout(banners.online);
  onlineRow->setContentsMargins(14, 6, 14, 6);
  QLabel* dot = P::label(banners.online, QStringLiteral("●"), QStringLiteral("onlineDot"), 12, false, P::green);
  onlineRow->addWidget(dot);
  // The count and the role start empty and are written by render(). The stretch on the count
  // pushes the role to the far end of the row.
  banners.onlineText = P::label(banners.online, {}, QStringLiteral("onlineText"), 13, true, P::green);
  onlineRow->addWidget(banners.onlineText, 1);
  banners.role = P::label(banners.online, {}, QStringLiteral("onlineRole"), 12, true, P::teal);
  onlineRow->addWidget(banners.role);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(16, 8, 16, 0);
  column->setSpacing(6);
  column->addWidget(banners.online);
  banners.disabled = chatBanner(page, QStringLiteral("الدردشة معطلة حاليًا. يمكنك قراءة الرسائل السابقة."), P::amber,
                                AppIcon::Info, QStringLiteral("chatDisabledBanner"));
  banners.paused = chatBanner(page, QStringLiteral("إرسال الرسائل متوقف حاليًا. يمكنك قراءة المحادثة."), P::amber,
                              AppIcon::Info, QStringLiteral("postingPausedBanner"));
  banners.frozen = chatBanner(page, QStringLiteral("تم تقييد مشاركتك في هذه الدردشة. يمكنك قراءة الرسائل."), P::red,
                              AppIcon::Lock, QStringLiteral("frozenBanner"));
  // A hidden widget takes no room in a layout, so the column closes up around the banners in use.
  // At most three show together: the online one, either disabled or paused, and frozen.
  column->addWidget(banners.disabled);
  column->addWidget(banners.paused);
  column->addWidget(banners.frozen);
  host->addLayout(column);
  return banners;
}

// What the list's place shows while the chat has no message.
QWidget* chatEmptyView(QWidget* parent, const QString& courseTitle) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("chatEmptyView"));
  auto* column = new QVBoxLayout(view);
  column->addStretch();
  column->addWidget(P::icon(view, QStringLiteral("chat"), AppIcon::Chat, P::blue, 56), 0, Qt::AlignHCenter);
  QLabel* title = P::label(view, QStringLiteral("هنا تبدأ الأفكار الجميلة!"), QStringLiteral("emptyTitle"), 19, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text = P::label(
      view,
      QStringLiteral("هذه المساحة مخصصة للنقاش وتبادل المعرفة مع زملائك في مقرر ") + courseTitle + QStringLiteral("."),
      QStringLiteral("emptyText"), 14, false, P::grey);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  // The text takes the row's width up to this limit and the stretches share the rest: in a row of
  // 800 pixels, 280 are left over, about 140 on each side.
  text->setMaximumWidth(520);
  // Laid without an alignment of its own, the wrapped text is as tall as its lines at the width it
  // gets (an aligned one keeps its one-line height and its lines overlap); the stretches centre it.
  auto* textRow = new QHBoxLayout;
  textRow->addStretch();
  textRow->addWidget(text, 1);
  textRow->addStretch();
  column->addLayout(textRow);
  column->addWidget(P::chip(view, QStringLiteral("كن أول من يبدأ الحوار"), P::blue, QStringLiteral("emptyChip")), 0,
                    Qt::AlignHCenter);
  column->addStretch();
  return view;
}
}  // namespace

StudentCourseChatPage::StudentCourseChatPage(AppServices& services, QString courseId, QString courseTitle,
                                             QWidget* parent)
    : QWidget(parent) {
  // The session, the files and the moderation come before the bar and the list: makeBar() connects
  // its menu entries to the moderation and makeList() takes the conversation from the session, and
  // a connection to a null object is not made. The course id is moved away here; the title is not,
  // as the bar and the empty view both still need it.
  session = new CourseChatSession(services.get<CourseChatRepository>(), std::move(courseId), services.clock(), this);
  files = new CourseChatFiles(this, services, session->repository());
  moderation = new CourseChatModeration(this, *session, *files);

  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("StudentCourseChatPage"), makeBar(courseTitle));
  banners = chatBanners(this, host);
  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(host);
  host->setStretchFactor(body, 1);
  // The stack holds only the list and the empty view, and render() picks between them. Loading and
  // failure are shown by the body instead.
  content = new QStackedWidget(body->contentParent());
  body->setContent(content);
  makeList(services.urlLauncher());
  content->addWidget(list);
  emptyView = chatEmptyView(content, courseTitle);
  content->addWidget(emptyView);

  composer = new CourseChatComposer(this, host->parentWidget(), services, *session);
  host->addWidget(composer->widget());
  connect(composer, &CourseChatComposer::busyChanged, this, [this] { render(); });
  connect(session, &CourseChatSession::changed, this, [this] { render(); });
  connect(session, &CourseChatSession::bubblesChanged, this, [this] { list->relayout(); });
  // This comes while the rows that brought the names are still on their way in, so the measured
  // bubbles are only dropped here, whereas bubblesChanged has no rows behind it and lays the list
  // out itself.
  connect(session, &CourseChatSession::namesLearned, this, [this] { list->bubbles()->clear(); });
  // Comes last because a load announces its start and end through changed(), and render() then
  // touches the banners, the body and the composer, which must all exist by that time.
  session->reload();
}

AppBar* StudentCourseChatPage::makeBar(const QString& courseTitle) {
  manageButton = new QToolButton(this);
  manageButton->setObjectName(QStringLiteral("manageChatButton"));
  manageButton->setToolTip(QStringLiteral("إدارة الدردشة"));
  manageButton->setIcon(appIcon(AppIcon::MoreVert, Qt::white));
  manageButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(manageButton);
  menu->setObjectName(QStringLiteral("manageChatMenu"));
  // The value serves twice: "admins" names the action "adminsAction" and is also the data by which
  // render() decides whether to show it. render() treats a value other than "admins" and "members"
  // as the settings entry, so a new entry needs a case of its own there.
  const auto entry = [&](const QString& text, const QString& value, void (CourseChatModeration::*run)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(value + QStringLiteral("Action"));
    action->setData(value);
    connect(action, &QAction::triggered, moderation, run);
  };
  entry(QStringLiteral("إدارة المشرفين"), QStringLiteral("admins"), &CourseChatModeration::showManageAdmins);
  entry(QStringLiteral("إدارة الأعضاء"), QStringLiteral("members"), &CourseChatModeration::showManageMembers);
  entry(QStringLiteral("إعدادات الدردشة"), QStringLiteral("settings"), &CourseChatModeration::showChatSettings);
  // The button does not take ownership of a menu set on it; this one is freed with the button
  // because it was created as its child.
  manageButton->setMenu(menu);
  refreshButton = P::refreshButton(this, [this] { session->reload(); });
  refreshButton->setIcon(appIcon(AppIcon::Refresh, Qt::white));
  refreshButton->setToolTip(QStringLiteral("تحديث المحادثة"));

  AppBar* bar = makeAppBar(this, QStringLiteral("دردشة المقرر"), false, {manageButton, refreshButton});
  bar->setObjectName(QStringLiteral("chatAppBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  SurfaceStyle::apply(bar, {.ground = CourseChatLook::barTop, .groundEnd = CourseChatLook::barBottom});
  setPartLook(manageButton, PartLook::MenuButton);
  bar->backButton()->setIcon(appIcon(AppIcon::BackArrow, Qt::white));
  bar->setHeading(chatHeading(bar, courseTitle), true);
  return bar;
}

void StudentCourseChatPage::makeList(tx::UrlLauncher& launcher) {
  ConversationFeed* conversation = session->conversation();
  // The bubble is worked out from the session's context as it stands at the call, so names, roles
  // or files learnt later show only once the bubbles are built again. That is why the signals
  // about them end in a relayout or a clear.
  list = new ConversationView(
      conversation->model(), launcher,
      [this](const MessageRow& message) { return ChatText::bubble(message, session->context()); }, content);
  connect(list, &ConversationView::messageMenuRequested, moderation, &CourseChatModeration::deleteMessage);
  // A tile is the message's file at the tile's place.
  connect(list, &ConversationView::tileOpened, this, [this](const MessageRow& message, int tile) {
    // The files are looked up at the click, and may have changed since the tile was drawn, so the
    // place is checked against the present count: with two files, tiles 0 and 1 open and tile 2
    // does nothing.
    const HeldRows<ChatAttachmentRow> attachments = session->context().attachments.value(message.id());
    if (tile >= 0 && tile < attachments.size()) files->open(attachments.at(tile));
  });
  connect(list, &ConversationView::linkRefused, this,
          [this] { CourseChatLook::tell(this, LinkifiedText::openErrorText); });
  // The heights are worked out before the scroll, since where the newest message lies depends on
  // them.
  connect(conversation, &ConversationFeed::adopted, this, [this] {
    list->relayout();
    list->scrollToNewest();
  });
  // The first message to arrive in an empty chat takes the row count from 0 to 1, and render()
  // then swaps the empty view for the list.
  connect(conversation, &ConversationFeed::arrived, this, [this] { render(); });
  connect(conversation, &ConversationFeed::lookedUp, this, [this] { list->relayout(); });
  // The whole text can also be copied from the list's menu.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area gives this position in its viewport's coordinates, which is what indexAt()
  // expects and why the viewport maps it to the screen below. A click beside the messages opens no
  // menu.
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list->indexAt(at);
    if (!index.isValid()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("messageMenu"));
    // popup() returns at once, so the menu has to outlive this handler and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The text is taken now and held by the action: rows may move while the menu is open, and the
    // row number could then mean another message.
    const QString text = session->conversation()->model()->messageAt(index.row()).messageText();
    QAction* copy = menu->addAction(QStringLiteral("نسخ النص"));
    copy->setEnabled(!text.isEmpty());
    connect(copy, &QAction::triggered, this, [text] { QGuiApplication::clipboard()->setText(text); });
    menu->popup(list->viewport()->mapToGlobal(at));
  });
}

void StudentCourseChatPage::render() {
  const bool busy = session->isLoading();
  const std::optional<QString>& error = session->error();
  const CourseChatRights& rights = session->rights();
  refreshButton->setEnabled(!busy);
  // The button shows if at least one entry below would, so it never opens an empty menu. Someone
  // who may only manage members gets the button with that single entry.
  manageButton->setVisible(rights.isOwner || rights.canManageMembers || rights.canManageSettings);
  for (QAction* action : manageButton->menu()->actions()) {
    const QString value = action->data().toString();
    action->setVisible(value == QLatin1String("admins")    ? rights.isOwner
                       : value == QLatin1String("members") ? rights.canManageMembers
                                                           : rights.canManageSettings);
  }
  // Disabled goes before paused: with both the chat and posting off, only the disabled banner
  // shows. The freeze concerns the user rather than the chat, so its banner can stand beside
  // either.
  banners.disabled->setVisible(!busy && !rights.chatEnabled);
  banners.paused->setVisible(!busy && rights.chatEnabled && !rights.postingEnabled);
  banners.frozen->setVisible(!busy && rights.isFrozen);
  banners.online->setVisible(!busy && !error);
  banners.onlineText->setText(QString::number(session->onlineCount()) + QStringLiteral(" متصل الآن"));
  // Ownership is tested first, so an owner who is also a moderator is named as the owner. Anyone
  // else gets an empty text, and the label is hidden.
  banners.role->setText(rights.isOwner       ? QStringLiteral("مالك المقرر")
                        : rights.isModerator ? QStringLiteral("مشرف الدردشة")
                                             : QString());
  banners.role->setVisible(!banners.role->text().isEmpty());
  composer->render(!busy && !error);
  // The body shows one state at a time, with loading ahead of failure and failure ahead of
  // messages. Both early returns leave the stack on its last page, which is chosen again once a
  // load has succeeded.
  if (busy) return body->showLoading();
  if (error)
    return body->showError(
        QStringLiteral("تعذر فتح المحادثة"), *error, [this] { session->reload(); }, AppIcon::CloudOff);
  content->setCurrentWidget(session->conversation()->model()->rowCount() > 0 ? static_cast<QWidget*>(list)
                                                                             : emptyView);
  body->showContent();
}
