/*
 * Builds the student's home screen over one shared state object and carries out what takes the
 * student away from it. The section views read that state directly; their signals come back here
 * and become page pushes, router paths or dialogs, most of them run as detached coroutines. State
 * signals drive the other direction: a body change picks the loading, error or content view, and a
 * request's notice becomes a snack bar. Views are built before the state is opened, and on the way
 * out they are deleted before it. Coroutines that touch the page after a wait first take a guard
 * from alive_ and check it, since the page may be gone by then.
 */
#include "app/features/students/presentation/student_dashboard_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/data/course_rows.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/part_look.h"
#include "app/features/students/presentation/student_assignments_page.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_financial_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/core/widgets/text_line.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/router.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace studenthome;

namespace {

// Result codes of the dialogs beyond accept/reject.
constexpr int kAnswerYes = 1;
// Closing a dialog with Escape gives QDialog::Rejected, which is 0, so neither answer code is
// mistaken for a dismissal.
constexpr int kAnswerNo = 2;
// A picked row travels as this base plus its index: row 3 closes the dialog with 103. The base
// keeps row 0 apart from Rejected (0) and from the two answers above.
constexpr int kPickedBase = 100;
// Wheel travel past the top of the body that pulls a reload.
constexpr int kPullDistance = 240;

// A right-to-left dialog of the home over the page's window, with its title in place; the caller
// adds its content and then the buttons (cancelRow).
QDialog* homeDialog(QWidget* page, const QString& name, const QString& title, const QString& titleName) {
  // The parent is the page's window, so a page sitting inside a larger window can be deleted while
  // its dialog is still open. That is why the callers check their guard once the dialog has
  // answered.
  auto* dialog = new QDialog(page->window());
  dialog->setObjectName(name);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 16);
  auto* heading = tx::plainLabel(title, dialog);
  heading->setObjectName(titleName);
  QFont f = heading->font();
  f.setPixelSize(20);
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  return dialog;
}

// The dialog's last row: "إلغاء", which closes it with `answer`, and the buttons the caller adds to the row.
QHBoxLayout* cancelRow(QDialog* dialog, const QString& cancelName, int answer) {
  // The row is returned with the stretch and this button already in it, so buttons the caller adds
  // come after cancel.
  auto* cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
  cancel->setObjectName(cancelName);
  cancel->setProperty("variant", "text");
  cancel->setCursor(Qt::PointingHandCursor);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] { dialog->done(answer); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  // The cast relies on the vertical layout that homeDialog installs; a dialog with another kind of
  // layout must not be passed here. Content has to be added before this call, or it lands under
  // the buttons.
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
  return buttons;
}

// One entry of the course picker: book icon, title, grade under it, chevron at the end.
class CoursePickerDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The size does not depend on the entry, which is what lets the list declare uniform item sizes.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {420, 60}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, QColor(0xEE, 0xF1, 0xFA));
    // The divider is drawn under a row only when another row follows, so the last one has no line
    // beneath it.
    if (index.row() + 1 < index.model()->rowCount()) {
      p->setPen(QColor(0xE3, 0xE2, 0xEC));
      p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    // Positions are worked out by hand for both directions. For a right-to-left row 420 wide
    // starting at x 0, r spans 16 to 403, the book icon 379 to 402, the chevron 16 to 35 and the
    // text 44 to 367, which leaves a gap on both sides of the text.
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect.adjusted(16, 6, -16, -6);
    const QRect icon(rtl ? r.right() - 24 : r.left(), r.center().y() - 12, 24, 24);
    p->drawPixmap(icon, appIconPixmap(AppIcon::Book, 24, primary()));
    const QRect chevron(rtl ? r.left() : r.right() - 20, r.center().y() - 10, 20, 20);
    QPixmap chev = appIconPixmap(AppIcon::Chevron, 20, onSurfaceVariant());
    // The chevron's picture is used as it is for right-to-left and mirrored for left-to-right, so
    // that it points towards the row's end in both.
    if (!rtl) chev = chev.transformed(QTransform().scale(-1, 1));
    p->drawPixmap(chevron, chev);
    QRect text = r.adjusted(rtl ? 28 : 36, 0, rtl ? -36 : -28, 0);
    // AlignAbsolute stops Qt from swapping left and right by layout direction; the side has
    // already been chosen from rtl, and a second swap would undo it.
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(onSurface());
    // The title takes the upper half of the text area and the grade the lower. A 60-pixel row
    // leaves 48 after the insets, so 24 for each line. The title is elided with the bold font's
    // metrics, which is why the font is set on the painter first.
    drawReadingText(p, text.adjusted(0, 0, 0, -text.height() / 2), align,
                    p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p->setFont(option.font);
    p->setPen(onSurfaceVariant());
    drawReadingText(p, text.adjusted(0, text.height() / 2, 0, 0), align, index.data(Qt::UserRole).toString());
    p->restore();
  }
};

}  // namespace

// ---- opening and closing ------------------------------------------------------------------------

// A request's outcome on the ground of its kind: sent green, refused orange, failed red; the
// theme's own ground for every other message.
void StudentDashboardPage::showNotice(const QString& text, StudentHomeRequests::Notice kind) {
  // The colour stays invalid for Plain, and that invalid value is what stands for "no ground of
  // its own" in the call below.
  QColor ground;
  switch (kind) {
    case StudentHomeRequests::Notice::Sent: ground = QColor(0x2E, 0x7D, 0x32); break;
    case StudentHomeRequests::Notice::Refused: ground = QColor(0xEF, 0x6C, 0x00); break;
    case StudentHomeRequests::Notice::Failed: ground = QColor(0xC6, 0x28, 0x28); break;
    case StudentHomeRequests::Notice::Plain: break;
  }
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, ground);
}

// The state is created in the initialiser list because buildView hands it to the section views. It
// is a child of the page, so Qt deletes it with the page's remaining children.
StudentDashboardPage::StudentDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), state_(new StudentDashboardState(services, this)) {
  setObjectName(QStringLiteral("StudentDashboardPage"));
  buildView();

  connect(&state_->home(), &StudentHomeLoad::bodyChanged, this, &StudentDashboardPage::showBody);
  connect(&state_->home(), &StudentHomeLoad::dashboardLoadFinished, this, &StudentDashboardPage::dashboardLoadFinished);
  connect(&state_->requests(), &StudentHomeRequests::notice, this, &StudentDashboardPage::showNotice);
  connect(&state_->requests(), &StudentHomeRequests::signedOut, this,
          [this] { services_.router().go(QStringLiteral("/login")); });
  // Without a GUI application object the cast gives null and no lifecycle connection is made. The
  // connection is kept so that the destructor can cut it.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    lifecycle_ =
        connect(app, &QGuiApplication::applicationStateChanged, this, &StudentDashboardPage::onApplicationStateChanged);
  PageKit::addPullToRefresh(this, [this] { pullToRefresh(); });
  // Opened after the connections above, so that a signal sent during the call already finds its
  // slot. The showBody that follows sets the view from the current state even if no signal came.
  state_->open();
  showBody();
}

// The application object outlives the page, so its connection is cut before the views are torn
// down. Only direct child widgets are deleted here, each taking its own descendants along; state_
// is left for the base class to delete afterwards.
StudentDashboardPage::~StudentDashboardPage() {
  disconnect(lifecycle_);
  // The views read the state until they go: they go first.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Coming back to the foreground sends a heartbeat at once; the other application states are
// ignored.
void StudentDashboardPage::onApplicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) state_->presence().sendPresenceHeartbeat();
}

// ---- screen -------------------------------------------------------------------------------------

void StudentDashboardPage::buildView() {
  // A plain QWidget subclass does not paint a style sheet background unless WA_StyledBackground is
  // set.
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  const tx::ColorScheme& s = AppTheme::light().scheme;
  // The numbered places are filled by the order of the arguments at the end, so a new colour
  // belongs after the last one. %1 is shared by the chip, the portal tile's icon and the welcome
  // circle. The disabled rule for "warn" repeats its amber so that such a button keeps its colour
  // while it cannot be pressed.
  setStyleSheet(
      QStringLiteral(
          "QLabel[role=\"homeChip\"] { background: %1; color: %2; border-radius: 11px; padding: 2px 10px; "
          "font-size: 12px; font-weight: 600; }"
          "QLabel#notificationsBadge { background: #d32f2f; color: #ffffff; border-radius: 9px; font-size: 10px; "
          "font-weight: 700; padding: 0 4px; }"
          "QFrame#newCourseBadge { background: #fff3d6; border-radius: 10px; }"
          "QLabel#newCourseBadgeText { color: #8a5200; font-size: 11px; font-weight: 700; background: transparent; }"
          "QFrame[courseCard=\"true\"] { background: #ffffff; border: 1px solid %3; border-radius: 14px; }"
          "QFrame[tile=\"true\"] { background: %4; border-radius: 12px; }"
          "QFrame[portalTile=\"true\"] { background: #ffffff; border: 1px solid %3; border-radius: 14px; }"
          "QFrame[portalTile=\"true\"]:hover { background: %4; }"
          "QLabel#portalTileIcon { background: %1; border-radius: 12px; }"
          "QFrame#availableCoursesError { background: %5; border-radius: 12px; }"
          "QLabel#availableCoursesErrorText { color: %8; }"
          "QPushButton[variant=\"danger\"] { color: %6; border-color: %6; min-height: 40px; }"
          "QPushButton[variant=\"warn\"] { color: %7; border-color: %7; min-height: 40px; }"
          "QPushButton[variant=\"warn\"]:disabled { color: %7; border-color: %7; }"
          "QPushButton[compact=\"true\"] { min-height: 40px; }"
          "QLabel#welcomeCircle { background: %1; border-radius: 44px; }")
          .arg(s.primaryContainer.name(), s.onPrimaryContainer.name(), s.outlineVariant.name(), s.surfaceVariant.name(),
               s.errorContainer.name(), red.name(), amber.name(), s.onErrorContainer.name()));

  // From top to bottom: the header, the pull indicator, which is hidden until a pull, and the
  // stack, which takes the remaining height.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new HomeHeaderBar(*state_, this);
  connect(header, &HomeHeaderBar::notificationsRequested, this,
          [this] { tx::detach(openNotificationsPage(), "student notifications"); });
  outer->addWidget(header);

  // Over the body whatever it shows: the pull's indicator turns until the reload is done.
  pullIndicator_ = new BusyIndicator(28, 3, this);
  pullIndicator_->setObjectName(QStringLiteral("pullRefreshIndicator"));
  pullIndicator_->hide();
  outer->addWidget(pullIndicator_, 0, Qt::AlignHCenter);

  // The content is made once; a reload covers it with the loading view and uncovers it as it was
  // (scroll position, typed search, folded section, the cards already built).
  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("dashboardBody"));
  loadingView_ = buildLoadingView();
  errorView_ = buildErrorView();
  // A stacked widget shows the first page added to it, so the loading view is the one on screen
  // until showBody chooses.
  stack_->addWidget(loadingView_);
  stack_->addWidget(errorView_);

  scroll_ = new QScrollArea(stack_);
  scroll_->setObjectName(QStringLiteral("dashboardScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column goes into the scroll area while it is empty and is filled there (a styled widget
  // moved to another parent is styled again).
  auto* body = new QWidget;
  body->setProperty("scrollBody", true);
  scroll_->setWidget(body);
  // Kept as a member because applyMargins changes its margins with the page's width.
  bodyLayout_ = new QVBoxLayout(body);
  bodyLayout_->setSpacing(20);
  QVBoxLayout* column = nullptr;
  // columnBox hands its inner layout back through `column`; the sections are then added to it in
  // the order they appear on the page.
  auto* content = columnBox(body, QStringLiteral("dashboardContent"), column, 20);
  column->addWidget(new HomeWelcomeCard(*state_, content));
  column->addWidget(new HomeHighlights(*state_, content));
  column->addWidget(new HomeStudentInfo(*state_, content));
  auto* available = new HomeAvailableCourses(*state_, content);
  connect(available, &HomeAvailableCourses::openCourseRequested, this, &StudentDashboardPage::openCourse);
  column->addWidget(available);
  auto* mine = new HomeMyCourses(*state_, content);
  connect(mine, &HomeMyCourses::openCourseRequested, this, &StudentDashboardPage::openCourse);
  // The enrolment arrives by reference, but the coroutine takes it by value, so its frame owns a
  // copy that lasts through the dialog.
  connect(mine, &HomeMyCourses::withdrawalRequested, this, [this](const Held<EnrollmentRow>& enrollment) {
    tx::detach(requestCourseWithdrawal(enrollment), "withdrawal request");
  });
  connect(mine, &HomeMyCourses::joinByCodeRequested, this,
          [this] { tx::detach(openJoinCoursePage(), "join by code"); });
  column->addWidget(mine);
  auto* portal = new HomePortal(content);
  connect(portal, &HomePortal::tileTapped, this, &StudentDashboardPage::openTile);
  column->addWidget(portal);
  bodyLayout_->addWidget(content);
  bodyLayout_->addStretch();
  stack_->addWidget(scroll_);
  outer->addWidget(stack_, 1);

  // Wheel events of a scroll area arrive at its viewport, so the filter goes there and not on the
  // scroll area. The loading and error views are watched too, so a pull also works when no content
  // is shown.
  for (QWidget* pullable : {scroll_->viewport(), loadingView_, errorView_}) pullable->installEventFilter(this);
  applyMargins();
}

// The indicator sits 48 pixels below the top with a stretch beneath it, so it does not move when
// the page's height changes.
QWidget* StudentDashboardPage::buildLoadingView() {
  auto* view = new QWidget(stack_);
  view->setObjectName(QStringLiteral("dashboardLoading"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 48, 0, 0);
  layout->addWidget(new BusyIndicator(40, 4, view), 0, Qt::AlignHCenter);
  layout->addStretch();
  return view;
}

QWidget* StudentDashboardPage::buildErrorView() {
  QVBoxLayout* layout = nullptr;
  auto* view = columnBox(stack_, QStringLiteral("dashboardError"), layout, 16, {24, 48, 24, 0});
  layout->addWidget(PageKit::icon(view, QStringLiteral("error"), AppIcon::Error, errorColor(), 64), 0,
                    Qt::AlignHCenter);
  // Created empty; showBody puts the current error message in.
  errorText_ = textLabel(QString(), view, QStringLiteral("dashboardErrorText"), 16, true, onSurface());
  errorText_->setAlignment(Qt::AlignCenter);
  layout->addWidget(errorText_);
  QPushButton* retry = PageKit::iconButton(view, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                                           QStringLiteral("dashboardRetryButton"), true);
  connect(retry, &QPushButton::clicked, &state_->home(), &StudentHomeLoad::reload);
  layout->addWidget(retry, 0, Qt::AlignHCenter);
  layout->addStretch();
  return view;
}

// Loading wins over an error, and an error over a missing student, so a retry covers the old error
// at once. With no load running, no error and no student yet, the loading view stays; the content
// needs a student record.
void StudentDashboardPage::showBody() {
  QWidget* shown = stack_->currentWidget();
  QWidget* next = scroll_;
  const StudentHomeLoad& home = state_->home();
  if (home.isLoading()) next = loadingView_;
  else if (home.error()) next = errorView_;
  else if (!home.student()) next = loadingView_;
  // Set before the early return below, so that a new message replaces the old one even when the
  // error view is already showing.
  errorText_->setText(home.error().value_or(QString()));
  if (next == shown) return;
  // The focus has to be read before the switch, since hiding the content takes it away. Focus
  // elsewhere is stored as null, which also clears what an earlier load left behind.
  if (shown == scroll_) {
    QWidget* focus = QApplication::focusWidget();
    focusBeforeLoad_ = focus && scroll_->isAncestorOf(focus) ? focus : nullptr;
  }
  stack_->setCurrentWidget(next);
  // Focus goes back only in an active window, and only if nothing has it, it lies outside the
  // page's children, or it fell to the stack itself. If the student has moved on to a header
  // button meanwhile, it stays there. The QPointer is null if the remembered widget was deleted
  // during the load.
  if (next == scroll_ && focusBeforeLoad_ && window()->isActiveWindow()) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus) || focus == stack_) focusBeforeLoad_->setFocus(Qt::OtherFocusReason);
  }
}

// The wide margins begin at exactly 600 pixels; a page 599 wide gets the narrow ones.
void StudentDashboardPage::applyMargins() {
  if (width() >= 600) bodyLayout_->setContentsMargins(24, 24, 24, 24);
  else bodyLayout_->setContentsMargins(14, 16, 14, 16);
}

void StudentDashboardPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyMargins();
}

// ---- pull to refresh ----------------------------------------------------------------------------

void StudentDashboardPage::pullToRefresh() {
  // A pull during a running pull reload is dropped, so two of them never overlap.
  if (!pulling_) tx::detach(refreshFromPull(), "student home pull to refresh");
}

// The code up to the co_await runs within the caller's detach, so pulling_ is set before another
// pull can be handled. After the wait the guard is tested before any member is touched.
QCoro::Task<> StudentDashboardPage::refreshFromPull() {
  const auto guard = alive_.guard();
  pulling_ = true;
  pullIndicator_->show();
  co_await state_->home().loadDashboard();
  if (!guard) co_return;
  pulling_ = false;
  pullIndicator_->hide();
}

bool StudentDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  // The desktop form of pulling the list down: scrolling up past the top of the body.
  if (event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // A positive value is the wheel turning away from the user. An ordinary notch gives 120, so
    // two notches reach the 240 of kPullDistance; a touchpad's smaller steps add up the same way.
    const int dy = wheel->angleDelta().y();
    // The position is read before the scroll area handles the event, so the notch that brings the
    // list to its top does not count, and the next one does. The other two views do not scroll and
    // count as being at the top.
    const bool atTop = watched != scroll_->viewport() ||
                       scroll_->verticalScrollBar()->value() == scroll_->verticalScrollBar()->minimum();
    if (dy > 0 && atTop) {
      pullDistance_ += dy;
      if (pullDistance_ >= kPullDistance) {
        // Starting again from zero makes the next reload need the full distance once more.
        pullDistance_ = 0;
        pullToRefresh();
      }
    } else {
      // A downward or purely sideways step, or one made away from the top, ends the pull, so
      // separate small movements do not add up to a reload.
      pullDistance_ = 0;
    }
  }
  // The event is passed on unconsumed, so ordinary scrolling goes on as usual.
  return QWidget::eventFilter(watched, event);
}

// ---- what leads away from the home --------------------------------------------------------------

QCoro::Task<> StudentDashboardPage::pushPage(QWidget* page, QString location) {
  // Callers build the page before calling, so without a navigator nobody would take it over and it
  // is deleted here. Otherwise the wait lasts as long as the navigator's push does, and callers
  // place their follow-up work after it.
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page, location);
}

// The path is taken by value because the coroutine can outlive the temporary string its caller
// passed.
QCoro::Task<> StudentDashboardPage::pushPath(QString location) { co_await services_.router().push(location); }

// The course and the schedule open by their paths, so that the route guard sees them as it sees
// any other navigation.
void StudentDashboardPage::openCourse(const QString& courseId) {
  // The id is appended as it is: "abc" opens "/student/course/abc".
  tx::detach(pushPath(QStringLiteral("/student/course/") + courseId), "open course");
}

// Tiles leave in three ways: by a router path, by a page pushed on the navigator, or through the
// course picker when the destination needs a course first. The picker's flag is true for exams and
// false for lessons.
void StudentDashboardPage::openTile(HomePortal::Tile tile) {
  using Tile = HomePortal::Tile;
  switch (tile) {
    case Tile::Lessons: tx::detach(openCoursePortal(false), "lessons portal"); break;
    case Tile::Assignments:
      tx::detach(pushPage(new StudentAssignmentsPage(services_, tx::Navigator::of(this))), "assignments");
      break;
    case Tile::Exams: tx::detach(openCoursePortal(true), "exams portal"); break;
    case Tile::Attendance:
      tx::detach(pushPage(services_.page(routes::StudentQrAttendance{}, tx::Navigator::of(this))), "attendance");
      break;
    case Tile::Notifications: tx::detach(openNotificationsPage(), "notifications"); break;
    case Tile::Finance:
      tx::detach(pushPage(new StudentFinancialPage(services_, tx::Navigator::of(this))), "finance");
      break;
    case Tile::Schedule: tx::detach(pushPath(QStringLiteral("/student/schedule")), "schedule"); break;
    case Tile::Notes:
      tx::detach(pushPage(new UserNotesStickersPage(services_, tx::Navigator::of(this))), "notes");
      break;
    case Tile::PrivateMessages:
      tx::detach(
          pushPage(services_.page(routes::PrivateMessaging{std::nullopt, std::nullopt, true}, tx::Navigator::of(this))),
          "private messages");
      break;
  }
}

// The unread count is loaded again after the push ends, as notifications may have been read in
// between. The guard covers the home being deleted during that time.
QCoro::Task<> StudentDashboardPage::openNotificationsPage() {
  const auto guard = alive_.guard();
  QWidget* page = services_.page(routes::StudentNotifications{}, tx::Navigator::of(this));
  co_await pushPage(page);
  if (guard) state_->presence().loadUnreadNotificationsCount();
}

// The whole dashboard is loaded again after the join page, so a course joined there can appear
// among the student's own.
QCoro::Task<> StudentDashboardPage::openJoinCoursePage() {
  const auto guard = alive_.guard();
  co_await pushPage(new StudentJoinCoursePage(services_, tx::Navigator::of(this)));
  if (guard) co_await state_->home().loadDashboard();
}

QCoro::Task<> StudentDashboardPage::openCoursePortal(bool forExams) {
  const auto guard = alive_.guard();
  // This list fills the picker and later resolves the answer. Keeping it in a local for the whole
  // coroutine ties row n of the picker to element n here.
  const HeldRows<EnrollmentRow> candidates = state_->home().publishedCourses();
  if (candidates.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("لا توجد مقررات منشورة مسجل بها حاليًا."));
    co_return;
  }

  QDialog* dialog = homeDialog(this, QStringLiteral("coursePickerDialog"),
                               forExams ? QStringLiteral("اختر مقرر الاختبارات") : QStringLiteral("اختر مقرر الدروس"),
                               QStringLiteral("coursePickerTitle"));
  auto* list = new QListWidget(dialog);
  list->setObjectName(QStringLiteral("coursePickerList"));
  list->setFixedWidth(420);
  // Each entry is reckoned at 61 pixels plus 4 for the list: three courses ask for 187, while
  // seven would need 431 and are held at 420, after which the list scrolls.
  list->setMinimumHeight(qMin(420, int(candidates.size()) * 61 + 4));
  list->setItemDelegate(new CoursePickerDelegate(list));
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  setPartLook(list, PartLook::BorderlessList);
  for (const EnrollmentRow enrollment : candidates) {
    const CourseRow course = enrollment.course();
    auto* item = new QListWidgetItem(course.titleOr(unnamedCourse), list);
    // The delegate reads the grade from this role for its second line.
    item->setData(Qt::UserRole, course.grade());
  }
  // A click and a keyboard activation share this handler, so both close the dialog with the same
  // code for the same row.
  auto pick = [dialog, list](QListWidgetItem* item) { dialog->done(kPickedBase + list->row(item)); };
  connect(list, &QListWidget::itemClicked, dialog, pick);
  connect(list, &QListWidget::itemActivated, dialog, pick);
  dialog->layout()->addWidget(list);
  cancelRow(dialog, QStringLiteral("coursePickerCancel"), QDialog::Rejected);

  const int answer = co_await tx::openDialog(dialog);
  // A cancelled picker answers 0 and stops at the lower bound. With five courses, 104 is the last
  // code accepted and gives element 4.
  if (!guard || answer < kPickedBase || answer - kPickedBase >= candidates.size()) co_return;
  const Held<EnrollmentRow> chosen = candidates.held(answer - kPickedBase);
  const QString courseId = chosen.course().id();
  // Without an id neither destination could tell which course is meant, so nothing opens.
  if (courseId.isEmpty()) co_return;
  const QString title = chosen.course().titleOr(QStringLiteral("المقرر"));
  // Exams open as a page that is given the id and title; lessons go through the course's path.
  if (forExams) {
    QWidget* page = services_.page(routes::StudentExamList{courseId, title}, tx::Navigator::of(this));
    co_await pushPage(page);
  } else {
    openCourse(courseId);
  }
}

QCoro::Task<> StudentDashboardPage::requestCourseWithdrawal(Held<EnrollmentRow> enrollment) {
  const auto guard = alive_.guard();
  // Checked before the dialog, so the student is not asked to confirm a request that cannot go
  // out. A request already being sent ends here silently; the other two refusals say why.
  switch (state_->requests().checkWithdrawal(enrollment)) {
    case StudentHomeRequests::WithdrawalCheck::NoEnrollmentId:
      tx::SnackBar::show(this, QStringLiteral("تعذر تحديد تسجيل المقرر. يرجى تحديث الصفحة."));
      co_return;
    case StudentHomeRequests::WithdrawalCheck::AlreadySending: co_return;
    case StudentHomeRequests::WithdrawalCheck::AlreadyPending:
      tx::SnackBar::show(this, QStringLiteral("طلب الانسحاب قيد المراجعة بالفعل."));
      co_return;
    case StudentHomeRequests::WithdrawalCheck::Ask: break;
  }
  // The id is taken before the wait, so the request sent is for the enrolment the student was
  // asked about.
  const QString id = enrollment.id();
  const QString title = enrollment.course().titleOr(QStringLiteral("المقرر"));

  QDialog* dialog = homeDialog(this, QStringLiteral("withdrawalDialog"), QStringLiteral("طلب الانسحاب من المقرر"),
                               QStringLiteral("withdrawalDialogTitle"));
  dialog->setMinimumWidth(380);
  dialog->layout()->setSpacing(16);
  auto* text = tx::plainLabel(QStringLiteral("هل تريد إرسال طلب انسحاب من ") + QLatin1Char('"') + title + QLatin1Char('"') +
                              QStringLiteral("؟ سيبقى تسجيلك فعالًا حتى يراجع المعلم الطلب ويوافق عليه."), dialog);
  text->setObjectName(QStringLiteral("withdrawalDialogText"));
  text->setWordWrap(true);
  // The course title is data from outside the code; as plain text, any tags in it are shown as
  // typed and not rendered.
  text->setTextFormat(Qt::PlainText);
  dialog->layout()->addWidget(text);
  QPushButton* send = PageKit::iconButton(dialog, QStringLiteral("إرسال الطلب"), AppIcon::Send,
                                          QStringLiteral("withdrawalConfirmButton"), true);
  connect(send, &QPushButton::clicked, dialog, [dialog] { dialog->done(kAnswerYes); });
  // The send button was made earlier, but its place comes from this row: after cancel.
  cancelRow(dialog, QStringLiteral("withdrawalCancelButton"), kAnswerNo)->addWidget(send);
  const int answer = co_await tx::openDialog(dialog);
  // Cancel answers 2 and Escape 0, so a request goes out only on an explicit yes and while the
  // page still exists.
  if (answer != kAnswerYes || !guard) co_return;
  // Nothing is awaited here; messages from the requests object reach the student through the
  // notice signal connected in the constructor.
  state_->requests().submitWithdrawal(id);
}
