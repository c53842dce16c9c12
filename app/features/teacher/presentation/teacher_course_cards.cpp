// The teacher's course cards, their buttons and the course chat control.
#include "app/core/theme/app_theme.h"
#include "platform/ui/plain_text.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/data/course_rows.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/teacher/presentation/teacher_dashboard_sections.h"
#include "app/features/teacher/presentation/teacher_dashboard_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>


namespace teacherhome {

namespace {

// The neutral colour, for a course that is not published and for a chat whose state is not known.
const QColor kBlueGrey{0xFF546E7A};

// Reads the theme on the first call and not during static initialisation, when other globals may
// not be ready. The colour is kept from then on.
const QColor& cardMuted() {
  static const QColor c = AppTheme::light().scheme.onSurfaceVariant;
  return c;
}

// Latin texts start at the right too: the page is right to left whatever the text.
constexpr Qt::Alignment kStart = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

// Used for the card and for the chat toggle request, so both name an untitled course alike.
QString courseTitleOf(const CourseRow& course) { return course.titleOr(QStringLiteral("مقرر بدون عنوان")); }

// Lays out its children left to right (mirrored) in rows, centred, wrapping when narrow.
class WrapRow : public QWidget {
 public:
  // The height depends on how many rows the width allows, and the size policy tells the
  // surrounding layout to ask for it.
  WrapRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Takes ownership through the parent. setParent hides a widget, so show has to come after it.
  void add(QWidget* w) {
    w->setParent(this);
    w->show();
    items_ << w;
    changed();
  }
  // Deletes the widget, so the caller must drop its own pointer. It leaves the list first, since
  // changed measures every widget still listed. For the same reason an item must not be deleted in
  // any way but this while the row is in use.
  void remove(QWidget* w) {
    items_.removeOne(w);
    delete w;
    changed();
  }
  bool hasHeightForWidth() const override { return true; }
  // Measures with the same code that places the items, so the height promised to the layout is the
  // height used.
  int heightForWidth(int width) const override { return place(width, false); }
  // The width asks for all items in one row. It counts a spacing after each item, one more than is
  // needed: three items of 44 with a spacing of 9 give 159, while the row takes 150.
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* i : items_) w += sizeOf(i).width() + spacing_;
    return {w, place(std::max(w, 1), false)};
  }
  // Small enough for the row to shrink until its 44 pixel buttons stand one to a line.
  QSize minimumSizeHint() const override { return {44, 44}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // updateGeometry lets the parent layout ask for the new size. The items are placed at the
  // present width straight away, and resizeEvent places them again if that size changes.
  void changed() {
    updateGeometry();
    place(width(), true);
  }
  // A fixed size is no size hint: the larger of the two is the item's size.
  static QSize sizeOf(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSize()); }
  // Splits the items into rows, then centres each row, and returns the height used. Geometry is
  // set only when apply is true. Take three 44 pixel items, a spacing of 9 and a width of 100: two
  // fit with 97, the third would need 150 and starts a second row, so the height is 44 + 9 + 44 =
  // 97.
  int place(int width, bool apply) const {
    QList<QList<QWidget*>> rows(1);
    int used = 0;
    for (QWidget* i : items_) {
      const int w = sizeOf(i).width();
      // The first item of a row is accepted even when it is wider than the row; otherwise an empty
      // row would be left above it.
      if (!rows.last().isEmpty() && used + spacing_ + w > width) {
        rows.append(QList<QWidget*>());
        used = 0;
      }
      used += (rows.last().isEmpty() ? 0 : spacing_) + w;
      rows.last() << i;
    }
    int y = 0;
    for (const auto& row : rows) {
      int total = 0, height = 0;
      for (QWidget* i : row) total += sizeOf(i).width(), height = std::max(height, sizeOf(i).height());
      total += spacing_ * (int(row.size()) - 1);
      // In the example the first row is 97 wide and starts at 1 (1.5 cut to a whole number), and
      // the second is 44 wide and starts at 28.
      int x = (width - total) / 2;
      for (QWidget* i : row) {
        const QSize s = sizeOf(i);
        if (apply) {
          // x runs from the start of the line, so it is mirrored for right to left: at width 100
          // the items at x 1 and 54 land at 55 and 2, and the first one stands rightmost.
          const int left = layoutDirection() == Qt::RightToLeft ? width - x - s.width() : x;
          i->setGeometry(left, y, s.width(), s.height());
        }
        x += s.width() + spacing_;
      }
      y += height + spacing_;
    }
    // Takes off the spacing added after the last row. Without items there is still one empty row
    // of height 0, so the result is 0.
    return y > 0 ? y - spacing_ : 0;
  }
  int spacing_;
  QList<QWidget*> items_;
};

// The chat state of one course and the button that opens, locks or reads it again.
class ChatControl : public QFrame {
 public:
  ChatControl(TeacherDashboardState& state, QString courseId, QWidget* parent)
      : QFrame(parent), state_(state), courseId_(std::move(courseId)) {
    setObjectName(QStringLiteral("courseChatControl"));
    setAttribute(Qt::WA_StyledBackground);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 8, 12, 8);
    row_->setSpacing(10);
    icon_ = PageKit::icon(this, QStringLiteral("chat"), AppIcon::Chat, kBlueGrey, 22);
    row_->addWidget(icon_);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(PageKit::label(this, QStringLiteral("دردشة المقرر"), QStringLiteral("courseChatTitle"), 13, true));
    status_ = PageKit::label(this, QString(), QStringLiteral("courseChatStatus"), 12, false, kBlueGrey);
    text->addWidget(status_);
    row_->addLayout(text, 1);
    button_ = PageKit::iconButton(this, QString(), AppIcon::Refresh, QStringLiteral("courseChatButtonAction"), false);
    row_->addWidget(button_);
    showState();
  }
  // The control does not act on a click itself; the card that owns it connects this button.
  QPushButton* button() const { return button_; }

  // Brings the whole control in line with the state and can be called at any time. The entry has
  // three cases: no value means the setting is not known and the button offers a retry, true means
  // open and false means locked. The button names the action and not the state, so an open chat
  // offers the lock.
  void showState() {
    const std::optional<bool> entry = state_.access().chatEnabled(courseId_);
    const QColor color = !entry ? kBlueGrey : *entry ? PageKit::green : PageKit::red;
    PageKit::tintPanel(this, color, 26);
    icon_->setPixmap(appIconPixmap(AppIcon::Chat, 22, color));
    status_->setText(!entry   ? QStringLiteral("إعدادات الدردشة غير متاحة")
                     : *entry ? QStringLiteral("مفتوحة — يمكن للطلاب المشاركة")
                              : QStringLiteral("مقفلة أمام الطلاب"));
    PageKit::setColor(status_, color);
    const bool busy = state_.access().isTogglingChat(courseId_);
    // The pointer also tells whether the indicator exists, so repeated calls while busy do not add
    // a second one.
    if (busy && !busy_) {
      busy_ = new BusyIndicator(22, 3, this);
      busy_->setObjectName(QStringLiteral("courseChatBusy"));
      row_->addWidget(busy_);
    } else if (!busy && busy_) {
      delete busy_;
      busy_ = nullptr;
    }
    // With the button hidden while a change is under way, it cannot be clicked a second time.
    button_->setVisible(!busy);
    button_->setText(!entry   ? QStringLiteral("إعادة المحاولة")
                     : *entry ? QStringLiteral("قفل الدردشة")
                              : QStringLiteral("فتح الدردشة"));
    button_->setIcon(appIcon(!entry   ? AppIcon::Refresh
                             : *entry ? AppIcon::Lock
                                      : AppIcon::LockOpen,
                             AppTheme::light().scheme.primary));
  }

 private:
  TeacherDashboardState& state_;
  QString courseId_;
  QHBoxLayout* row_;
  QLabel* icon_;
  QLabel* status_;
  QPushButton* button_;
  QWidget* busy_ = nullptr;
};

// One course: its texts, state and buttons, kept and brought in line with the state in place.
class CourseCard : public TapCard {
 public:
  // Builds the fixed parts, then lets showCourse and showAccess fill in what can change. The state
  // is held by reference and must outlive the card; actions leave the card only through the two
  // functions passed in.
  CourseCard(TeacherDashboardState& state, const Held<CourseRow>& course, QWidget* parent,
             std::function<void(CourseAction, const CourseRow&)> request,
             std::function<void(const QString&)> toggleChat)
      : TapCard(parent, QStringLiteral("courseCard")),
        state_(state),
        request_(std::move(request)),
        toggleChat_(std::move(toggleChat)) {
    setProperty("homeCard", true);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    // course_ is read at the tap, so the request carries the latest row and not the one the card
    // was built with.
    connect(this, &TapCard::tapped, this, [this] { request_(CourseAction::Open, course_); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    column_->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* icon = tx::plainLabel({}, this);
    icon->setPixmap(appIconPixmap(AppIcon::Course, 26, AppTheme::light().scheme.primary));
    icon->setFixedSize(46, 46);
    icon->setAlignment(Qt::AlignCenter);
    icon->setProperty("iconTile", true);
    SurfaceStyle::apply(icon, {.ground = AppTheme::light().scheme.primaryContainer, .radius = 12});
    heading->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QVBoxLayout;
    text_->setSpacing(3);
    title_ = PageKit::label(this, QString(), QStringLiteral("courseTitle"), 16, true);
    title_->setAlignment(kStart);
    // A title that holds markup is shown as it was typed, not rendered.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    PageKit::limitLines(title_, 2);
    text_->addWidget(title_);
    auto* published = new QHBoxLayout;
    published->setSpacing(6);
    publishedIcon_ = PageKit::icon(this, QStringLiteral("lock"), AppIcon::Lock, kBlueGrey, 16,
                                   QStringLiteral("coursePublishedIcon"));
    published->addWidget(publishedIcon_);
    published_ = PageKit::label(this, QString(), QStringLiteral("coursePublished"), 12, true, kBlueGrey);
    published->addWidget(published_);
    published->addStretch();
    text_->addLayout(published);
    heading->addLayout(text_, 1);
    auto* arrow = tx::plainLabel({}, this);
    arrow->setPixmap(appIconPixmap(AppIcon::Chevron, 20, cardMuted()));
    heading->addWidget(arrow, 0, Qt::AlignVCenter);
    column_->addLayout(heading);
    // Must come before showAccess, which takes the id from course_.
    showCourse(course);
    showAccess();
  }

  const Held<CourseRow>& course() const { return course_; }

  // The row's texts (of the same course); an empty grade, subject or description leaves its line
  // out.
  void showCourse(const Held<CourseRow>& row) {
    // Stored first, since the texts below and every later click read the row from here.
    course_ = row;
    const CourseRow& course = course_;
    const QString id = course.id();
    setProperty("courseId", id);
    title_->setText(courseTitleOf(course));
    // The title has position 0 in the text column, so the subject goes to 1.
    showLine(subject_, 1, course.subjectName(), QStringLiteral("courseSubject"), false);
    const QString grade = course.grade();
    // The position counts the optional lines that exist above, so the calls must keep this order:
    // each relies on the pointers the earlier ones have just updated. With a grade but no subject,
    // the grade sits at 1 and the description at 2.
    showLine(grade_, 1 + (subject_ ? 1 : 0), grade.isEmpty() ? QString() : QStringLiteral("الصف: ") + grade,
             QStringLiteral("courseGrade"), false);
    showLine(description_, 1 + (subject_ ? 1 : 0) + (grade_ ? 1 : 0), course.description(),
             QStringLiteral("courseDescription"), true);
    const bool isPublished = course.isPublished();
    const QColor color = isPublished ? PageKit::green : kBlueGrey;
    publishedIcon_->setPixmap(appIconPixmap(isPublished ? AppIcon::Globe : AppIcon::Lock, 16, color));
    publishedIcon_->setProperty("icon", isPublished ? QStringLiteral("globe") : QStringLiteral("lock"));
    published_->setText(isPublished ? QStringLiteral("منشور") : QStringLiteral("غير منشور"));
    PageKit::setColor(published_, color);
  }

  // The buttons (a course without an id has none) and the chat control the teacher's
  // permissions allow.
  void showAccess() {
    const QString id = course_.id();
    const bool chat = state_.access().canManageCourseChat(), messaging = state_.access().canUsePrivateMessaging();
    // The row of buttons is made once and then kept; later calls change only the chat and
    // messaging buttons in it.
    if (!id.isEmpty() && !buttons_) {
      buttons_ = new WrapRow(9, this);
      buttons_->setObjectName(QStringLiteral("courseButtons"));
      buttons_->add(actionButton(AppIcon::Quiz, CourseAction::QuestionBank, QStringLiteral("بنك الأسئلة"),
                                 QStringLiteral("questionBankButton")));
      buttons_->add(actionButton(AppIcon::School, CourseAction::Students, QStringLiteral("الطلاب المسجلون"),
                                 QStringLiteral("courseStudentsButton")));
      buttons_->add(actionButton(AppIcon::PersonAdd, CourseAction::EnrollmentRequests, QStringLiteral("طلبات الانضمام"),
                                 QStringLiteral("courseRequestsButton")));
      // Position 1 is just under the heading, so the buttons stay above the chat control, which is
      // added at the end.
      column_->insertWidget(1, buttons_);
    }
    // Nothing is touched unless a permission differs from the buttons present. WrapRow can only
    // append, so if chat is granted while messaging is already there, messaging is removed first
    // and comes back after chat.
    if (buttons_ && (bool(chatButton_) != chat || bool(messagingButton_) != messaging)) {
      // Taken out and added again together, so that they stay in their order.
      if (chatButton_) buttons_->remove(chatButton_);
      if (messagingButton_) buttons_->remove(messagingButton_);
      // remove has deleted both widgets, so the pointers are cleared before they are tested or
      // filled again.
      chatButton_ = messagingButton_ = nullptr;
      if (chat)
        buttons_->add(chatButton_ = actionButton(AppIcon::Chat, CourseAction::Chat, QStringLiteral("دخول دردشة المقرر"),
                                                 QStringLiteral("courseChatButton")));
      if (messaging)
        buttons_->add(messagingButton_ =
                          actionButton(AppIcon::Mail, CourseAction::PrivateMessaging, QStringLiteral("المراسلة الخاصة"),
                                       QStringLiteral("privateMessagingButton")));
    }
    // Makes the control when chat management is granted and deletes it when that is withdrawn. A
    // new control reads its state in its own constructor.
    if (chat && !chatControl_) {
      chatControl_ = new ChatControl(state_, id, this);
      connect(chatControl_->button(), &QPushButton::clicked, this, [this] { toggleChat_(course_.id()); });
      column_->addWidget(chatControl_);
    } else if (!chat && chatControl_) {
      delete chatControl_;
      chatControl_ = nullptr;
    }
  }

  // Does nothing on a card without the control, so callers need not check the permission.
  void showChat() {
    if (chatControl_) chatControl_->showState();
  }

 private:
  // The button shows only an icon, so the tooltip's text serves as its accessible name too. The
  // action is fixed here, while the row is read from course_ at the click.
  QToolButton* actionButton(AppIcon icon, CourseAction action, const QString& tooltip, const QString& name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(tx::plainToolTip(tooltip));
    button->setAccessibleName(tooltip);
    button->setIcon(appIcon(icon, AppTheme::light().scheme.primary));
    button->setIconSize({22, 22});
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("courseAction", true);
    connect(button, &QToolButton::clicked, this, [this, action] { request_(action, course_); });
    return button;
  }

  // A plain line under the title at `at`, made or dropped as its text comes and goes.
  void showLine(QLabel*& line, int at, const QString& text, const QString& name, bool wraps) {
    if (text.isEmpty()) {
      // Deleting a null pointer does nothing, so a line that was never made needs no check.
      delete line;
      line = nullptr;
      return;
    }
    if (!line) {
      line = PageKit::label(this, QString(), name, 13, false, cardMuted());
      line->setTextFormat(Qt::PlainText);
      line->setAlignment(kStart);
      if (wraps) {
        line->setWordWrap(true);
        PageKit::limitLines(line, 2);
      }
      text_->insertWidget(at, line);
    }
    line->setText(text);
  }

  TeacherDashboardState& state_;
  std::function<void(CourseAction, const CourseRow&)> request_;
  std::function<void(const QString&)> toggleChat_;
  Held<CourseRow> course_;
  QVBoxLayout* column_;
  QVBoxLayout* text_;
  QLabel* title_;
  // Null while the course has no text for the line; showCourse works out the positions from these
  // three pointers.
  QLabel* subject_ = nullptr;
  QLabel* grade_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* publishedIcon_;
  QLabel* published_;
  // Null until a course with an id has been shown.
  WrapRow* buttons_ = nullptr;
  // These two point into buttons_, which owns the widgets; null means the permission is not
  // reflected by a button.
  QToolButton* chatButton_ = nullptr;
  QToolButton* messagingButton_ = nullptr;
  ChatControl* chatControl_ = nullptr;
};

}  // namespace

// ---- the course list ----------------------------------------------------------------------------

CoursesSection::CoursesSection(TeacherDashboardState& state, QWidget* parent) : QWidget(parent), state_(state) {
  // Sets up the header, the empty card and the grid once. The count starts at zero, and the rest
  // follows the signals connected at the end.
  setObjectName(QStringLiteral("coursesSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addWidget(PageKit::label(this, QStringLiteral("مقرراتي"), QStringLiteral("coursesTitle"), 18, true));
  count_ = PageKit::label(this, QStringLiteral("0 مقرر"), QStringLiteral("coursesCountChip"));
  header->addWidget(count_);
  header->addStretch();
  column->addLayout(header);

  auto* empty = new QFrame(this);
  empty->setObjectName(QStringLiteral("emptyCoursesCard"));
  empty->setProperty("homeCard", true);
  empty->setAttribute(Qt::WA_StyledBackground);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setContentsMargins(20, 24, 20, 24);
  emptyColumn->setSpacing(8);
  emptyColumn->addWidget(PageKit::icon(empty, QStringLiteral("book"), AppIcon::Book, cardMuted(), 40), 0,
                         Qt::AlignHCenter);
  auto* text = PageKit::label(empty, QStringLiteral("لا توجد مقررات مرتبطة بهذا المعلم حاليًا."),
                              QStringLiteral("emptyCoursesText"), 14, false, cardMuted());
  text->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(text);
  // Hidden from the start, so an empty list is announced only after showCourses has seen one.
  empty->hide();
  empty_ = empty;
  column->addWidget(empty_);

  // Hundreds of courses cost a handful of cards: only those near the view are built.
  grid_ = new CardGrid(700, 1180, this);
  grid_->setObjectName(QStringLiteral("courseGrid"));
  grid_->setSpacing(14, 12);
  grid_->setWidthSource(this);
  // The grid asks for a card by index, and buildCard reads the row at that moment.
  grid_->setFactory([this](int index, QWidget* parent) { return buildCard(index, parent); });
  column->addWidget(grid_);

  connect(&state_.overview(), &TeacherHomeOverview::coursesChanged, this, &CoursesSection::showCourses);
  // Only cards that exist are updated; one built later reads the permissions in its constructor.
  // Buttons and the chat control may have come or gone, so the grid is laid out again afterwards.
  connect(&state_.access(), &TeacherHomeAccess::permissionsChanged, this, [this] {
    for (int i = 0; i < grid_->count(); ++i)
      if (auto* card = dynamic_cast<CourseCard*>(grid_->cardAt(i))) card->showAccess();
    grid_->layoutAgain();
  });
  connect(&state_.access(), &TeacherHomeAccess::chatStateChanged, this, &CoursesSection::showCards);
}

// Runs on coursesChanged and takes one of two ways: another list resets the grid, while the same
// list only refreshes the built cards whose rows differ.
void CoursesSection::showCourses() {
  const HeldRows<CourseRow>& courses = state_.overview().courses();
  count_->setText(QString::number(courses.size()) + QStringLiteral(" مقرر"));
  empty_->setVisible(courses.isEmpty());
  grid_->setVisible(!courses.isEmpty());
  QStringList ids;
  for (const CourseRow course : courses) ids << course.id();
  // The ids are compared in order, so the same courses in another order count as another list.
  // Updating in place would then put rows on cards that stand for different courses.
  if (ids != shownIds_ || grid_->count() != int(courses.size())) {
    // Another list: the cards stand for other rows now.
    shownIds_ = ids;
    grid_->setCount(int(courses.size()));
    return;
  }
  // The same courses: the built cards take their rows' new texts in place.
  for (int i = 0; i < courses.size(); ++i)
    if (auto* card = dynamic_cast<CourseCard*>(grid_->cardAt(i)); card && !(card->course() == courses.held(i)))
      card->showCourse(courses.held(i));
  // New texts can add or drop lines and so change the height of a card.
  grid_->layoutAgain();
}

// Refreshes the chat control of one course, or of every built card when the id is empty.
void CoursesSection::showCards(const QString& courseId) {
  for (int i = 0; i < grid_->count(); ++i)
    if (auto* card = dynamic_cast<CourseCard*>(grid_->cardAt(i));
        card && (courseId.isEmpty() || card->course().id() == courseId))
      card->showChat();
}

// Called by the grid for one position. The callbacks turn a card's actions into this section's
// signals and capture the section, so a card must not be used after it.
QWidget* CoursesSection::buildCard(int index, QWidget* parent) {
  const HeldRows<CourseRow>& courses = state_.overview().courses();
  // An index outside the present rows gets a blank widget instead of a read past the list. The
  // dynamic_cast in the loops above passes over such a widget.
  if (index < 0 || index >= courses.size()) return new QWidget(parent);
  return new CourseCard(
      state_, courses.held(index), parent,
      [this](CourseAction action, const CourseRow& course) { emit courseRequested(action, course); },
      [this](const QString& courseId) {
        // The card sends only the id, so the title is looked up in the present rows. A course that
        // has left the list in the meantime emits nothing.
        for (const CourseRow course : state_.overview().courses())
          if (course.id() == courseId) emit chatToggleRequested(courseId, courseTitleOf(course));
      });
}

}  // namespace teacherhome
