// The parts of the home above and below its course sections: app bar, welcome card, counters,
// student data and the portal grid; and the small pieces every part of the home is made of.
#include "app/features/students/presentation/student_dashboard_sections.h"
#include "platform/ui/plain_text.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/students/data/student_rows.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_dashboard_state.h"
#include "app/core/widgets/text_line.h"
#include "app/core/widgets/surface_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

namespace studenthome {

namespace {
// The colour scheme is copied out of the theme once, on the first call, and the static copy lives
// until the program ends. That is why the getters below can hand out references into it.
const tx::ColorScheme& scheme() {
  static const tx::ColorScheme s = AppTheme::light().scheme;
  return s;
}
}  // namespace

// Each getter returns a reference into the static scheme, so a caller may keep it or pass it on
// without copying. The values come from the light scheme and stay as they were at the first call.
const QColor& primary() { return scheme().primary; }
const QColor& onSurface() { return scheme().onSurface; }
const QColor& onSurfaceVariant() { return scheme().onSurfaceVariant; }
const QColor& outline() { return scheme().outline; }
const QColor& errorColor() { return scheme().error; }

// Base for nearly all text of the home. An empty name leaves the object name unset, a pixelSize of
// 0 or less keeps the inherited size, and an invalid colour leaves the label's colour alone.
// AlignAbsolute is needed beside AlignRight because Qt otherwise mirrors AlignRight to the left
// edge in a right-to-left layout.
QLabel* textLabel(const QString& text, QWidget* parent, const QString& name, int pixelSize, bool bold,
                  const QColor& color) {
  auto* label = tx::plainLabel(text, parent);
  if (!name.isEmpty()) label->setObjectName(name);
  // With Qt's default format a label guesses whether its text is markup. Plain text makes a name
  // or title containing something like <b> appear exactly as it was entered.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The page is right to left whatever the text: a Latin title starts at the right too.
  label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  // The font is touched only when something is asked for. Once it is, bold is set either way, so a
  // label given a size and bold false gets a normal weight even where the inherited font is bold.
  if (pixelSize > 0 || bold) {
    QFont f = label->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
  }
  if (color.isValid()) SurfaceStyle::paintText(label, color);
  return label;
}

// Works on a frame that already exists, so the section classes can call it on themselves in their
// constructors and share one look with the frames made by sectionCard(). The name and the card
// property are what style sheet selectors match on; WA_StyledBackground has Qt paint the
// background those rules give.
void lookLikeSectionCard(QFrame* frame, const QString& name) {
  frame->setObjectName(name);
  frame->setProperty("card", true);
  frame->setAttribute(Qt::WA_StyledBackground);
}

QFrame* sectionCard(QWidget* parent, const QString& name) {
  auto* frame = new QFrame(parent);
  lookLikeSectionCard(frame, name);
  return frame;
}

// The layout installs itself on the frame and is owned by it. Qt refuses a second layout on the
// same widget, so call this once per frame and add everything else to the returned column.
QVBoxLayout* sectionLayout(QFrame* frame) {
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(20, 16, 20, 20);
  layout->setSpacing(14);
  return layout;
}

// Font, colours and rounding are not set here: they come from the page's style sheet rule for
// QLabel[role="homeChip"]. Changing the role value here without changing that rule leaves a bare
// label.
QLabel* chip(const QString& text, QWidget* parent, const QString& name) {
  auto* label = tx::plainLabel(text, parent);
  label->setObjectName(name);
  label->setProperty("role", "homeChip");
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Fills a row the caller owns and returns only the subtitle, the one part whose text a section may
// need to change later. The title column takes all spare width, so whatever the caller appends
// afterwards, such as a count chip, ends up at the far end of the row.
QLabel* sectionHeading(QHBoxLayout* row, QWidget* parent, AppIcon icon, const QString& title, const QString& titleName,
                       const QString& subtitle, const QString& subtitleName) {
  row->setSpacing(10);
  row->addWidget(PageKit::icon(parent, QStringLiteral("section"), icon, primary(), 28));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(textLabel(title, parent, titleName, 17, true, onSurface()));
  QLabel* subtitleLabel = textLabel(subtitle, parent, subtitleName, 12, false, onSurfaceVariant());
  titles->addWidget(subtitleLabel);
  row->addLayout(titles, 1);
  return subtitleLabel;
}

// Has two modes. With lines at 1 or less the text stays on one line and may be cut by the width it
// is given; with more it wraps and is capped by PageKit::limitLines(). The icon is aligned to the
// top so that it stays beside the first line of a wrapped text.
QWidget* iconLine(AppIcon icon, const QColor& color, const QString& text, QWidget* parent, const QString& name,
                  int lines) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(PageKit::icon(row, QStringLiteral("meta"), icon, color, 18), 0, Qt::AlignTop);
  QLabel* label = textLabel(text, row, name, 13, false, onSurfaceVariant());
  if (lines <= 1) {
    // Ignored makes the layout disregard the width the text would like, so a long text cannot push
    // its card wider. The minimum of 10 keeps the label from being squeezed away completely.
    label->setWordWrap(false);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  } else {
    PageKit::limitLines(label, lines);
  }
  layout->addWidget(label, 1);
  return row;
}

// The button shows only an icon, so the tooltip text also becomes its accessible name; without it
// a screen reader would have no words for the button.
QToolButton* toolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, onSurface()));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tx::plainToolTip(tooltip));
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Qt matches property selectors when a widget is polished. Changing a dynamic property afterwards
// has no visible effect until the style is taken off and applied again, which is what this does.
void restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// Builds the row that stands in for the button's own icon and text: a stretch at both ends keeps
// the visible parts centred however wide the button is. The button is blank until setLook() or
// setSending() has been called.
WideButton::WideButton(QWidget* parent, const QString& name) : QPushButton(parent) {
  setObjectName(name);
  setProperty("compact", true);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(8);
  row->addStretch();
  // Spinner and icon sit next to each other in the row, and one of them is hidden at a time once a
  // look is set. A hidden widget takes no room in a layout, so the visible one appears in the same
  // place before the label.
  spinner_ = new BusyIndicator(16, 2, this);
  spinner_->setObjectName(QStringLiteral("buttonSpinner"));
  spinner_->hide();
  icon_ = tx::plainLabel({}, this);
  icon_->setFixedSize(18, 18);
  label_ = tx::plainLabel({}, this);
  label_->setTextFormat(Qt::PlainText);
  QFont f = label_->font();
  f.setPixelSize(15);
  f.setWeight(QFont::DemiBold);
  label_->setFont(f);
  // The children cover part of the button. Letting mouse events pass through them means that a
  // press or hover on the icon or the text still reaches the button itself.
  for (QWidget* part : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(icon_), static_cast<QWidget*>(label_)}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(part);
  }
  row->addStretch();
}

// The look at rest, and the counterpart of setSending(). Each of the two sets everything the other
// changes, so they can follow one another in any order. The enabled flag is separate from the
// look: a button may show an icon and text and still refuse clicks.
void WideButton::setLook(AppIcon icon, const QColor& color, const QString& text, bool enabled, const char* variant) {
  spinner_->hide();
  icon_->setPixmap(appIconPixmap(icon, 18, color));
  icon_->show();
  setLabel(text, color);
  setEnabled(enabled);
  setVariant(variant);
}

// The look while a request is on its way. The spinner's WindowText role gets the label's colour,
// and the button is disabled, so a second click cannot send the request again. It stays disabled
// until setLook() enables it.
void WideButton::setSending(const QString& text, const QColor& color, const char* variant) {
  icon_->hide();
  QPalette p = spinner_->palette();
  p.setColor(QPalette::WindowText, color);
  spinner_->setPalette(p);
  spinner_->show();
  setLabel(text, color);
  setEnabled(false);
  setVariant(variant);
}

// The text is stored twice on purpose. The button's own text is not painted, but QPushButton takes
// its size hint and accessible name from it; the label is what the user sees. Setting only one of
// them would make the two disagree.
void WideButton::setLabel(const QString& text, const QColor& color) {
  setText(text);
  label_->setText(text);
  SurfaceStyle::paintText(label_, color);
}

// The variant is matched by rules such as QPushButton[variant="danger"], so a change needs
// restyle() to show. An unchanged variant returns early and spares the repeated polishing.
void WideButton::setVariant(const char* variant) {
  if (property("variant").toString() == QLatin1String(variant)) return;
  setProperty("variant", variant);
  restyle(this);
}

void WideButton::paintEvent(QPaintEvent*) {
  // Only the button's frame: its icon and label are the children laid out side by side.
  QStylePainter painter(this);
  // The option starts as the button's real state, such as pressed, hovered or disabled, and only
  // this copy loses its text and icon. The style then draws the right frame without painting the
  // text a second time under the label.
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace studenthome

using namespace studenthome;

namespace {

// The greeting, whose closing hand is drawn as one of the app's line icons instead of a colour
// glyph; the label's text stays the whole greeting. One line, cut with an ellipsis when too long.
class GreetingLabel : public QLabel {
 public:
  static constexpr int waveSize = 26;
  static constexpr int gap = 8;
  // The Ignored width policy lets a narrow card squeeze the label below its text width, down to
  // 60, and paintEvent() then shortens the text to what is left.
  explicit GreetingLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("welcomeGreeting"));
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(22);
    f.setBold(true);
    setFont(f);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(60);
  }
  // Asks for room for the text plus the gap and the icon: a text 200 wide with the wave needs 200
  // + 8 + 26 = 234. The height is at least 26 even for a smaller font, so the icon is not clipped.
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(shownText()) + (hasWave() ? gap + waveSize : 0), qMax(fm.height(), waveSize)};
  }
  QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(onSurface());
    const QFontMetrics fm(font());
    // Room for the icon is taken off before the text is shortened, so the wave stays visible
    // however long the name is. In a label 300 wide the text may use 266. qMax covers a label
    // narrower than the 34 the icon and gap need.
    const int icon = hasWave() ? gap + waveSize : 0;
    const QString shown = fm.elidedText(shownText(), Qt::ElideRight, qMax(0, width() - icon));
    const int textWidth = fm.horizontalAdvance(shown);
    // Right to left, the text is pinned to the right edge and the icon follows on its left: with
    // width 300 and text 200 wide the text starts at 100 and the icon at 100 - 8 - 26 = 66. Left
    // to right mirrors this.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect textRect = rtl ? QRect(width() - textWidth, 0, textWidth, height()) : QRect(0, 0, textWidth, height());
    drawReadingText(&p, textRect, Qt::AlignVCenter | Qt::AlignHCenter, shown);
    if (hasWave()) {
      const int x = rtl ? textRect.left() - gap - waveSize : textRect.right() + gap;
      p.drawPixmap(x, (height() - waveSize) / 2, appIconPixmap(AppIcon::Wave, waveSize, QColor(0xE0, 0x8A, 0x00)));
    }
  }

 private:
  // The leading space belongs to the suffix, so cutting the suffix leaves no trailing blank. In
  // UTF-16 it counts three units, the space and a surrogate pair, which is why shownText() chops
  // by size() and not by a fixed number.
  static const QString& wave() {
    static const QString w = QStringLiteral(" 👋");
    return w;
  }
  // Decides by the end of the text alone. The greetings set in HomeWelcomeCard::showStudent() must
  // end in exactly this suffix; otherwise the hand is drawn as part of the text and no icon
  // appears.
  bool hasWave() const { return text().endsWith(wave()); }
  QString shownText() const { return hasWave() ? text().chopped(wave().size()) : text(); }
};

struct PortalEntry {
  const char* key;
  AppIcon icon;
  const char* title;
  const char* subtitle;
};
// The order is a contract with HomePortal::Tile, because buildTile() turns a row's index straight
// into that enum: row 5, "finance", is Tile::Finance. Adding, removing or moving a row means doing
// the same in the enum. The key ends up in the tile's object name.
const PortalEntry kPortal[] = {
    {"lessons", AppIcon::Book, "الدروس", "الوصول إلى الدروس والمواد التعليمية"},
    {"assignments", AppIcon::Assignment, "الواجبات", "عرض الواجبات وتسليمها"},
    {"exams", AppIcon::Quiz, "الاختبارات", "عرض الاختبارات ومحاولات الاختبار"},
    {"attendance", AppIcon::Attendance, "الحضور", "متابعة سجل الحضور والغياب"},
    {"notifications", AppIcon::Bell, "الإشعارات", "عرض آخر الإشعارات"},
    {"finance", AppIcon::Payments, "المالية", "متابعة الرسوم والمدفوعات والمتبقي"},
    {"schedule", AppIcon::Calendar, "جدولي الدراسي", "عرض مواعيد مقرراتك خلال الأسبوع"},
    {"notes", AppIcon::Notes, "ملاحظاتي وملصقاتي", "دوّن أفكارك ونظّم ملاحظاتك وملصقاتك"},
    {"privateMessages", AppIcon::Chat, "المراسلة الخاصة", "تواصل مع معلميك عبر رسائل خاصة"},
};

}  // namespace

// ---- app bar ------------------------------------------------------------------------------------

HomeHeaderBar::HomeHeaderBar(StudentDashboardState& state, QWidget* parent)
    : AppBar(QString(), false, parent), state_(state) {
  setObjectName(QStringLiteral("dashboardHeader"));
  setFixedHeight(72);
  // The product's name and tagline stand where a page's title stands, after the back button.
  auto* row = static_cast<QHBoxLayout*>(layout());
  // The row is AppBar's own layout, reached through an unchecked static_cast. It holds only while
  // AppBar lays itself out in a QHBoxLayout.
  row->setContentsMargins(12, 8, 16, 8);
  // The label is hidden but left in the layout, because its index is used below as the place to
  // insert the product block. Were it no longer in the row, indexOf() would give -1 and the block
  // would be appended at the end.
  titleLabel()->hide();
  auto* titleBlock = new QWidget(this);
  auto* block = new QHBoxLayout(titleBlock);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(8);
  block->addWidget(PageKit::icon(titleBlock, QStringLiteral("brand"), AppIcon::School, primary(), 34));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(
      textLabel(QStringLiteral("Talvorix"), titleBlock, QStringLiteral("productName"), 20, true, onSurface()));
  titles->addWidget(textLabel(QStringLiteral("بوابتك التعليمية"), titleBlock, QStringLiteral("productTagline"), 12,
                              false, onSurfaceVariant()));
  block->addLayout(titles);
  row->insertWidget(row->indexOf(titleLabel()), titleBlock);

  auto* notifications =
      toolButton(AppIcon::Bell, QStringLiteral("الإشعارات"), QStringLiteral("notificationsButton"), this);
  notifications->setFixedSize(44, 44);
  // The badge is a child of the button and belongs to no layout. It is placed by hand at x 22 in a
  // button 44 wide, so at its minimum width of 18 it ends at 40, still inside the button.
  badge_ = tx::plainLabel({}, notifications);
  badge_->setObjectName(QStringLiteral("notificationsBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumSize(18, 18);
  badge_->move(22, 2);
  badge_->hide();
  connect(notifications, &QToolButton::clicked, this, &HomeHeaderBar::notificationsRequested);
  refresh_ = toolButton(AppIcon::Refresh, QStringLiteral("تحديث البيانات"), QStringLiteral("refreshButton"), this);
  connect(refresh_, &QToolButton::clicked, &state_.home(), &StudentHomeLoad::reload);
  auto* signOut = toolButton(AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"), this);
  connect(signOut, &QToolButton::clicked, &state_.requests(), &StudentHomeRequests::signOut);
  addAction(notifications);
  addAction(refresh_);
  addAction(signOut);

  // The signals only report later changes, so after connecting, the constructor draws the current
  // count and the refresh button's state itself. Without those two calls the bar would show its
  // defaults until the next change.
  connect(&state_.presence(), &StudentHomePresence::unreadCountChanged, this, &HomeHeaderBar::showUnreadCount);
  connect(&state_.home(), &StudentHomeLoad::bodyChanged, this,
          [this] { refresh_->setEnabled(!state_.home().isLoading()); });
  showUnreadCount();
  refresh_->setEnabled(!state_.home().isLoading());
}

// A count of 0 hides the badge, 99 is shown as it is, and 100 or more becomes "99+" to keep it
// narrow. adjustSize() must follow the text, since no layout resizes the badge.
void HomeHeaderBar::showUnreadCount() {
  const int count = state_.presence().unreadNotificationsCount();
  badge_->setVisible(count > 0);
  badge_->setText(count >= 100 ? QStringLiteral("99+") : QString::number(count));
  badge_->adjustSize();
}

// ---- welcome card -------------------------------------------------------------------------------

HomeWelcomeCard::HomeWelcomeCard(StudentDashboardState& state, QWidget* parent) : QFrame(parent), state_(state) {
  lookLikeSectionCard(this, QStringLiteral("welcomeCard"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(22, 20, 22, 20);
  layout->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(chip(QStringLiteral("مرحبًا بك في Talvorix"), this, QStringLiteral("welcomeChip")), 0,
                   Qt::AlignLeading);
  greeting_ = new GreetingLabel(this);
  texts->addWidget(greeting_);
  texts->addWidget(textLabel(QStringLiteral("واصل التعلم، فكل خطوة تقرّبك من النجاح."), this,
                             QStringLiteral("welcomeLine"), 14, false, onSurfaceVariant()));
  emailRow_ = new QWidget(this);
  emailRow_->setObjectName(QStringLiteral("welcomeEmailRow"));
  auto* emailLayout = new QHBoxLayout(emailRow_);
  emailLayout->setContentsMargins(0, 0, 0, 0);
  emailLayout->setSpacing(6);
  emailLayout->addWidget(PageKit::icon(emailRow_, QStringLiteral("mail"), AppIcon::Mail, onSurfaceVariant(), 18));
  email_ = textLabel(QString(), emailRow_, QStringLiteral("welcomeEmail"), 13, false, onSurfaceVariant());
  email_->setWordWrap(false);
  emailLayout->addWidget(email_);
  emailLayout->addStretch();
  texts->addWidget(emailRow_);
  layout->addLayout(texts, 1);
  auto* circle = tx::plainLabel({}, this);
  circle->setObjectName(QStringLiteral("welcomeCircle"));
  // The square of 88 goes with the 44 pixel corner radius that the page's style sheet gives this
  // name; a different size needs a different radius to stay a circle.
  circle->setFixedSize(88, 88);
  circle->setAlignment(Qt::AlignCenter);
  circle->setPixmap(appIconPixmap(AppIcon::School, 48, primary()));
  layout->addWidget(circle, 0, Qt::AlignVCenter);

  connect(&state_.home(), &StudentHomeLoad::studentChanged, this, &HomeWelcomeCard::showStudent);
  showStudent();
}

// Before the record has loaded, an empty row stands in for it, so the card shows the general
// greeting and no e-mail row. Trimming makes a name of blanks count as empty too.
void HomeWelcomeCard::showStudent() {
  const Held<CurrentStudentRow> student = state_.home().student().value_or(Held<CurrentStudentRow>());
  const QString name = student.fullName().trimmed();
  greeting_->setText(name.isEmpty() ? QStringLiteral("أهلًا بك، طالبنا المميز 👋")
                                    : QStringLiteral("أهلًا بك، ") + name + QStringLiteral(" 👋"));
  // The greeting's size hint is computed from its text, so the layout has to be told to ask for it
  // again.
  greeting_->updateGeometry();
  const QString mail = student.email().trimmed();
  emailRow_->setVisible(!mail.isEmpty());
  email_->setText(mail);
}

// ---- counters -----------------------------------------------------------------------------------

HomeHighlights::HomeHighlights(StudentDashboardState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("studentHighlights"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Builds one counter and returns only its value label, the part that changes. Equal stretch
  // gives the counters equal widths. The label's name is derived from the tile's:
  // "highlightMyCourses" yields "highlightMyCoursesValue".
  auto tile = [&](AppIcon icon, const QString& label, const QString& name) {
    QFrame* frame = sectionCard(this, name);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(4);
    v->addWidget(PageKit::icon(frame, QStringLiteral("counter"), icon, primary(), 26));
    QLabel* value = textLabel(QStringLiteral("0"), frame, name + QStringLiteral("Value"), 24, true, onSurface());
    v->addWidget(value);
    v->addWidget(textLabel(label, frame, QString(), 13, false, onSurfaceVariant()));
    layout->addWidget(frame, 1);
    return value;
  };
  myCourses_ = tile(AppIcon::Book, QStringLiteral("مقرراتي"), QStringLiteral("highlightMyCourses"));
  activeCourses_ = tile(AppIcon::CheckCircle, QStringLiteral("مقررات نشطة"), QStringLiteral("highlightActiveCourses"));
  notifications_ = tile(AppIcon::Bell, QStringLiteral("إشعارات جديدة"), QStringLiteral("highlightNotifications"));

  // Two separate updates, each tied to its own signal, so a new unread count leaves the course
  // numbers alone. Both are also run once below to replace the initial zeros with the present
  // state.
  auto showCourses = [this] {
    myCourses_->setText(QString::number(state_.home().myCourses().size()));
    activeCourses_->setText(QString::number(state_.home().activeCoursesCount()));
  };
  auto showUnread = [this] { notifications_->setText(QString::number(state_.presence().unreadNotificationsCount())); };
  connect(&state_.home(), &StudentHomeLoad::myCoursesChanged, this, showCourses);
  connect(&state_.presence(), &StudentHomePresence::unreadCountChanged, this, showUnread);
  showCourses();
  showUnread();
}

// ---- student data -------------------------------------------------------------------------------

HomeStudentInfo::HomeStudentInfo(StudentDashboardState& state, QWidget* parent) : QFrame(parent), state_(state) {
  lookLikeSectionCard(this, QStringLiteral("studentInfoCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);
  layout->addWidget(
      textLabel(QStringLiteral("بيانات الطالب"), this, QStringLiteral("studentInfoTitle"), 17, true, onSurface()));
  auto* tiles = new QWidget(this);
  tiles->setObjectName(QStringLiteral("studentInfoTiles"));
  // A QBoxLayout and not a QHBoxLayout, because resizeEvent() changes its direction at run time.
  // LeftToRight is itself mirrored by Qt when the layout direction is right to left.
  tiles_ = new QBoxLayout(QBoxLayout::LeftToRight, tiles);
  tiles_->setContentsMargins(0, 0, 0, 0);
  tiles_->setSpacing(12);
  auto infoTile = [&](AppIcon icon, const QString& label, const QString& name) {
    auto* tile = new QFrame(tiles);
    tile->setObjectName(name);
    tile->setProperty("tile", true);
    tile->setAttribute(Qt::WA_StyledBackground);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(10);
    h->addWidget(PageKit::icon(tile, QStringLiteral("info"), icon, primary(), 24), 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(textLabel(label, tile, QString(), 12, false, onSurfaceVariant()));
    QLabel* value = textLabel(QString(), tile, name + QStringLiteral("Value"), 15, true, onSurface());
    PageKit::limitLines(value, 2);
    v->addWidget(value);
    h->addLayout(v, 1);
    tiles_->addWidget(tile, 1);
    return value;
  };
  studentNumber_ = infoTile(AppIcon::Badge, QStringLiteral("رقم الطالب"), QStringLiteral("infoStudentNumber"));
  grade_ = infoTile(AppIcon::Grade, QStringLiteral("الصف"), QStringLiteral("infoGrade"));
  school_ = infoTile(AppIcon::School, QStringLiteral("المدرسة"), QStringLiteral("infoSchool"));
  layout->addWidget(tiles);

  connect(&state_.home(), &StudentHomeLoad::studentChanged, this, &HomeStudentInfo::showStudent);
  showStudent();
}

// A missing record and a blank field look the same here: both show the "not set" text.
// showStudent() also runs from the constructor, so the tiles do not appear empty before the load.
void HomeStudentInfo::showStudent() {
  const Held<CurrentStudentRow> student = state_.home().student().value_or(Held<CurrentStudentRow>());
  auto orUnset = [](const QString& text) {
    const QString value = text.trimmed();
    return value.isEmpty() ? QStringLiteral("غير محدد") : value;
  };
  studentNumber_->setText(orUnset(student.studentNumber()));
  grade_->setText(orUnset(student.grade()));
  school_->setText(orUnset(student.schoolName()));
}

// Measures the card's own width, not the window's: at 700 the tiles stand side by side, at 699
// they are stacked.
void HomeStudentInfo::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  tiles_->setDirection(width() >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// ---- portal -------------------------------------------------------------------------------------

HomePortal::HomePortal(QWidget* parent) : QFrame(parent) {
  lookLikeSectionCard(this, QStringLiteral("portalCard"));
  QVBoxLayout* layout = sectionLayout(this);
  layout->addWidget(
      textLabel(QStringLiteral("بوابة الطالب"), this, QStringLiteral("portalTitle"), 17, true, onSurface()));
  auto* grid = new CardGrid(600, 1000, this);
  grid->setObjectName(QStringLiteral("portalGrid"));
  grid->setSpacing(14, 14);
  grid->setWidthSource(this);
  grid->setWidthToHeight(2.4);
  grid->setFactory([this](int index, QWidget* parent) { return buildTile(index, parent); });
  // The count comes from the table, so the grid asks the factory for indexes inside it. That is
  // what lets buildTile() use the index without a range check.
  grid->setCount(int(std::size(kPortal)));
  layout->addWidget(grid);
}

QWidget* HomePortal::buildTile(int index, QWidget* parent) {
  const PortalEntry& entry = kPortal[index];
  auto* tile = new TapCard(parent);
  // The tile is styled through its portalTile property, which carries the border and hover rules
  // in the page's style sheet. Setting card to false keeps rules for card="true" from applying as
  // well.
  tile->setProperty("card", false);
  tile->setProperty("portalTile", true);
  tile->setObjectName(QStringLiteral("portalTile_") + QLatin1String(entry.key));
  auto* h = new QHBoxLayout(tile);
  h->setContentsMargins(14, 10, 14, 10);
  h->setSpacing(12);
  auto* icon = tx::plainLabel({}, tile);
  icon->setObjectName(QStringLiteral("portalTileIcon"));
  icon->setFixedSize(48, 48);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(appIconPixmap(entry.icon, 26, primary()));
  h->addWidget(icon);
  auto* v = new QVBoxLayout;
  v->setSpacing(2);
  // A stretch above and another below the texts keep them centred vertically when the tile is
  // taller than they are.
  v->addStretch();
  v->addWidget(
      textLabel(QString::fromUtf8(entry.title), tile, QStringLiteral("portalTileTitle"), 15, true, onSurface()));
  QLabel* subtitle = textLabel(QString::fromUtf8(entry.subtitle), tile, QStringLiteral("portalTileSubtitle"), 12, false,
                               onSurfaceVariant());
  PageKit::limitLines(subtitle, 2);
  v->addWidget(subtitle);
  v->addStretch();
  h->addLayout(v, 1);
  h->addWidget(PageKit::icon(tile, QStringLiteral("forward"), AppIcon::Chevron, onSurfaceVariant(), 20));
  // The index is captured by value, since the handler runs long after this function has returned.
  // The tile only announces which entry was tapped; whoever receives tileTapped() decides where
  // that leads.
  connect(tile, &TapCard::tapped, this, [this, index] { emit tileTapped(Tile(index)); });
  return tile;
}
