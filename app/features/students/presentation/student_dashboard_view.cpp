// The screen of the student home: header bar, body states, cards, counters and the portal grid.
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_financial_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/icons.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "app/core/widgets/page_kit.h"
#include "platform/async/async.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using tx::Json;
using namespace studenthome;

namespace {

// These colours are used twice: in the icons and texts of the course cards, and, for red and
// amber, in the style sheet of buildView() for the withdrawal button's border and text. Changing
// them here keeps both in step.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kAmber(0xB2, 0x6A, 0x00);
const QColor kRed(0xC6, 0x28, 0x28);
// Stands in for a blank title on both kinds of course card.
const QString kUnnamedCourse = QStringLiteral("مقرر بدون اسم");

// Copied once from the light theme on the first call and kept in a static, so the builders may
// hold a reference to it for as long as they like.
const tx::ColorScheme& scheme() {
  static const tx::ColorScheme s = AppTheme::light().scheme;
  return s;
}

// With its defaults this gives an unnamed label in the inherited font and colour. An invalid
// colour means "leave it alone"; a valid one becomes a style sheet on the label itself, so kGreen
// gives "color: #2e7d32;". AlignAbsolute stops Qt from mirroring AlignRight to the left in a
// right-to-left layout.
QLabel* textLabel(const QString& text, QWidget* parent, const QString& name = {}, int pixelSize = 0, bool bold = false,
                  const QColor& color = {}) {
  auto* label = new QLabel(text, parent);
  if (!name.isEmpty()) label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The page is right to left whatever the text: a Latin title starts at the right too.
  label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  // Bold is written whenever the font is touched, so asking for a size alone also fixes the weight
  // to normal, whatever the parent's font is.
  if (pixelSize > 0 || bold) {
    QFont f = label->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
  }
  if (color.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

void limitLines(QLabel* label, int lines) { PageKit::limitLines(label, lines); }

// The frame of each body section. The card property and the name are the hooks for style sheet
// rules, and WA_StyledBackground has Qt paint the background they define.
QFrame* card(QWidget* parent, const QString& name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setProperty("card", true);
  frame->setAttribute(Qt::WA_StyledBackground);
  return frame;
}

// The look comes entirely from the homeChip rule in buildView(); the role value here and the
// selector there must stay the same.
QLabel* chip(const QString& text, QWidget* parent, const QString& name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setProperty("role", "homeChip");
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The column of a section card of the body.
QVBoxLayout* sectionLayout(QFrame* frame) {
  // Becomes the frame's layout at once. Qt accepts only one layout per widget, so a section calls
  // this a single time and puts its rows into the returned column.
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(20, 16, 20, 20);
  layout->setSpacing(14);
  return layout;
}

// A section's heading: its icon, then its title over a subtitle; the caller adds the rest of the row.
QLabel* sectionHeading(QHBoxLayout* row, QWidget* parent, AppIcon icon, const QString& title, const QString& titleName,
                       const QString& subtitle, const QString& subtitleName) {
  // Returns the subtitle because the available courses section changes it with the fold; the
  // section of the student's own courses has a fixed one and ignores the result. The titles take
  // the spare width, which moves anything added later to the far end.
  const auto& s = scheme();
  row->setSpacing(10);
  row->addWidget(appIconLabel(icon, 28, s.primary, parent));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(textLabel(title, parent, titleName, 17, true, s.onSurface));
  QLabel* subtitleLabel = textLabel(subtitle, parent, subtitleName, 12, false, s.onSurfaceVariant);
  titles->addWidget(subtitleLabel);
  row->addLayout(titles, 1);
  return subtitleLabel;
}

// The column of a course card and its top row, which starts with the book icon.
QHBoxLayout* courseCardTop(QFrame* frame, QVBoxLayout*& layout) {
  // Gives back two things: the card's column through the reference and the top row as the result.
  // The row is not yet part of the column, so the caller must fill it and then add it with
  // addLayout(), before adding the lines that belong under it.
  layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(appIconLabel(AppIcon::Book, 28, scheme().primary, frame), 0, Qt::AlignTop);
  return top;
}

// An icon and one line of text.
QWidget* iconLine(AppIcon icon, const QColor& color, const QString& text, QWidget* parent, const QString& name,
                  int lines = 1) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(appIconLabel(icon, 18, color, row), 0, Qt::AlignTop);
  QLabel* label = textLabel(text, row, name, 13, false, scheme().onSurfaceVariant);
  // One line: the text does not wrap, and the Ignored policy stops a long text from widening the
  // card, with 10 as the least width. More lines: the text wraps and is capped at that number.
  // Either way the icon stays level with the first line.
  if (lines <= 1) {
    label->setWordWrap(false);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  } else {
    limitLines(label, lines);
  }
  layout->addWidget(label, 1);
  return row;
}

QToolButton* toolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, scheme().onSurface));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tooltip);
  return button;
}

// Inside a button: a small turning indicator at its start side.
void addButtonSpinner(QPushButton* button, const QColor& color) {
  // Puts a layout on the button, so it can be used once per button and only on one that has none.
  // The text is still painted by the button itself; the trailing stretch keeps the spinner at the
  // start side, away from it.
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(14, 0, 14, 0);
  auto* spinner = new BusyIndicator(16, 2, button);
  spinner->setObjectName(QStringLiteral("buttonSpinner"));
  QPalette p = spinner->palette();
  p.setColor(QPalette::WindowText, color);
  spinner->setPalette(p);
  layout->addWidget(spinner);
  layout->addStretch();
}

struct PortalEntry {
  const char* key;
  AppIcon icon;
  const char* title;
  const char* subtitle;
};
// The rows are tied by position to the switch in buildPortalTile(): row 2, "exams", must meet case
// 2. Reordering one without the other sends a tile to the wrong page. The key becomes part of the
// tile's object name.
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

// Creates the widget tree once, mostly without data. The sections leave pointers to their changing
// parts in members, and render() later fills these and chooses what is visible. The order matters:
// content_ before the sections that use it as parent, and applyMargins() last.
void StudentDashboardPage::buildView() {
  setProperty("page", true);
  // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
  // makes it do so.
  setAttribute(Qt::WA_StyledBackground);
  const auto& s = scheme();
  // One sheet on the page covers its children, which are matched by object name or by dynamic
  // property. The placeholders are numbered and filled by position: %1 and %2 are the primary
  // container and its text colour, %3 the outline, %4 the surface variant, %5 the error container,
  // %6 red and %7 amber. A new argument goes at the end, or the later numbers shift.
  setStyleSheet(QStringLiteral(
                    "QLabel[role=\"homeChip\"] { background: %1; color: %2; border-radius: 11px; padding: 2px 10px; "
                    "font-size: 12px; font-weight: 600; }"
                    "QLabel#notificationsBadge { background: #d32f2f; color: #ffffff; border-radius: 9px; font-size: 10px; "
                    "font-weight: 700; padding: 0 4px; }"
                    "QFrame#newCourseBadge { background: #fff3d6; border-radius: 10px; }"
                    "QFrame[courseCard=\"true\"] { background: #ffffff; border: 1px solid %3; border-radius: 14px; }"
                    "QFrame[tile=\"true\"] { background: %4; border-radius: 12px; }"
                    "QFrame[portalTile=\"true\"] { background: #ffffff; border: 1px solid %3; border-radius: 14px; }"
                    "QFrame[portalTile=\"true\"]:hover { background: %4; }"
                    "QFrame#dashboardErrorBox, QFrame#availableCoursesError { background: %5; border-radius: 12px; }"
                    "QPushButton[variant=\"danger\"] { color: %6; border-color: %6; min-height: 40px; }"
                    "QPushButton[variant=\"warn\"]:disabled { color: %7; border-color: %7; min-height: 40px; }"
                    "QPushButton[compact=\"true\"] { min-height: 40px; }"
                    "QLabel#welcomeCircle { background: %1; border-radius: 44px; }")
                    .arg(s.primaryContainer.name(), s.onPrimaryContainer.name(), s.outlineVariant.name(),
                         s.surfaceVariant.name(), s.errorContainer.name(), kRed.name(), kAmber.name()));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildHeaderBar());

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("dashboardScroll"));
  // The body follows the viewport's width, and with the horizontal bar switched off there is no
  // way to scroll to anything wider. Cards therefore have to wrap, shorten or restack their
  // contents to fit.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent; scroll_->setWidget() below takes ownership once the body has its layout
  // and contents.
  auto* body = new QWidget;
  body->setProperty("scrollBody", true);
  bodyLayout_ = new QVBoxLayout(body);
  bodyLayout_->setSpacing(20);

  // First in the column, so when it is shown it pushes the rest of the body down instead of
  // covering it. render() ties it to pulling_.
  pullIndicator_ = new BusyIndicator(28, 3, body);
  pullIndicator_->setObjectName(QStringLiteral("pullRefreshIndicator"));
  pullIndicator_->hide();
  bodyLayout_->addWidget(pullIndicator_, 0, Qt::AlignHCenter);

  // The loading box, the error box and the content share one column, and render() shows at most
  // one of them. As hidden widgets take no room, the visible one moves to the top.
  loadingBox_ = new QWidget(body);
  loadingBox_->setObjectName(QStringLiteral("dashboardLoading"));
  auto* loadingLayout = new QVBoxLayout(loadingBox_);
  loadingLayout->setContentsMargins(0, 48, 0, 0);
  loadingLayout->addWidget(new BusyIndicator(40, 4, loadingBox_), 0, Qt::AlignHCenter);
  bodyLayout_->addWidget(loadingBox_);

  errorBox_ = new QWidget(body);
  errorBox_->setObjectName(QStringLiteral("dashboardError"));
  auto* errorLayout = new QVBoxLayout(errorBox_);
  errorLayout->setContentsMargins(0, 48, 0, 0);
  errorLayout->setSpacing(16);
  errorLayout->addWidget(appIconLabel(AppIcon::Error, 64, s.error, errorBox_), 0, Qt::AlignHCenter);
  errorText_ = textLabel(QString(), errorBox_, QStringLiteral("dashboardErrorText"), 16, true);
  errorText_->setAlignment(Qt::AlignCenter);
  errorLayout->addWidget(errorText_);
  auto* retry = new QPushButton(appIcon(AppIcon::Refresh, Qt::white, 20), QStringLiteral("إعادة المحاولة"), errorBox_);
  retry->setObjectName(QStringLiteral("dashboardRetryButton"));
  retry->setProperty("variant", "filled");
  connect(retry, &QPushButton::clicked, this, [this] { tx::detach(loadDashboard(), "student home retry"); });
  errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
  bodyLayout_->addWidget(errorBox_);

  // The section builders use content_ as the parent of their frames, so it has to exist before the
  // first of them is called.
  content_ = new QWidget(body);
  content_->setObjectName(QStringLiteral("dashboardContent"));
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(20);
  contentLayout->addWidget(buildWelcomeCard());
  contentLayout->addWidget(buildStudentHighlights());
  contentLayout->addWidget(buildStudentInfo());
  contentLayout->addWidget(buildAvailableCoursesSection());
  contentLayout->addWidget(buildCoursesSection());
  contentLayout->addWidget(buildFeatureGrid());
  bodyLayout_->addWidget(content_);
  bodyLayout_->addStretch();

  scroll_->setWidget(body);
  // The filter sits on the viewport because that is the widget through which a scroll area gets
  // the events of its scrolled area; a filter on scroll_ itself would miss them.
  scroll_->viewport()->installEventFilter(this);
  outer->addWidget(scroll_, 1);
  // Comes last because it needs both bodyLayout_ and infoTiles_, and the latter is made by
  // buildStudentInfo().
  applyMargins();
}

// The bar is placed in the page's outer layout above the scroll area, so it stays in place while
// the body scrolls. The members it sets, the badge and the refresh button, are updated by render()
// even while the body shows only the loading or error box.
QWidget* StudentDashboardPage::buildHeaderBar() {
  const auto& s = scheme();
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("dashboardHeader"));
  bar->setProperty("appBar", true);
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(8);
  layout->addWidget(appIconLabel(AppIcon::School, 34, s.primary, bar));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(textLabel(QStringLiteral("Talvorix"), bar, QStringLiteral("productName"), 20, true, s.onSurface));
  titles->addWidget(textLabel(QStringLiteral("بوابتك التعليمية"), bar, QStringLiteral("productTagline"), 12, false,
                              s.onSurfaceVariant));
  layout->addLayout(titles);
  // Separates the titles from the buttons, which are pushed to the far end of the bar.
  layout->addStretch();

  notificationsButton_ = toolButton(AppIcon::Bell, QStringLiteral("الإشعارات"), QStringLiteral("notificationsButton"), bar);
  notificationsButton_->setFixedSize(44, 44);
  // A child of the button that belongs to no layout: it is placed by move() and sized by
  // adjustSize() in render(). The minimum of 18 by 18 goes with the 9 pixel radius in the style
  // sheet, so a single digit sits in a round badge.
  badge_ = new QLabel(notificationsButton_);
  badge_->setObjectName(QStringLiteral("notificationsBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumSize(18, 18);
  badge_->move(22, 2);
  badge_->hide();
  connect(notificationsButton_, &QToolButton::clicked, this,
          [this] { tx::detach(openNotificationsPage(), "student notifications"); });
  refreshButton_ = toolButton(AppIcon::Refresh, QStringLiteral("تحديث البيانات"), QStringLiteral("refreshButton"), bar);
  connect(refreshButton_, &QToolButton::clicked, this, [this] { tx::detach(loadDashboard(), "student home refresh"); });
  auto* signOutButton = toolButton(AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"), bar);
  connect(signOutButton, &QToolButton::clicked, this, [this] { tx::detach(signOut(), "student sign-out"); });
  layout->addWidget(notificationsButton_);
  layout->addWidget(refreshButton_);
  layout->addWidget(signOutButton);
  return bar;
}

// Builds the card with an empty greeting and e-mail; render() writes both when there is a student.
// The e-mail row is kept as a widget of its own so that icon and text can be hidden together.
QWidget* StudentDashboardPage::buildWelcomeCard() {
  const auto& s = scheme();
  QFrame* frame = card(content_, QStringLiteral("welcomeCard"));
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(22, 20, 22, 20);
  layout->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(chip(QStringLiteral("مرحبًا بك في Talvorix"), frame, QStringLiteral("welcomeChip")), 0, Qt::AlignLeading);
  greeting_ = textLabel(QString(), frame, QStringLiteral("welcomeGreeting"), 22, true, s.onSurface);
  texts->addWidget(greeting_);
  texts->addWidget(textLabel(QStringLiteral("واصل التعلم، فكل خطوة تقرّبك من النجاح."), frame,
                             QStringLiteral("welcomeLine"), 14, false, s.onSurfaceVariant));
  emailRow_ = new QWidget(frame);
  emailRow_->setObjectName(QStringLiteral("welcomeEmailRow"));
  auto* emailLayout = new QHBoxLayout(emailRow_);
  emailLayout->setContentsMargins(0, 0, 0, 0);
  emailLayout->setSpacing(6);
  emailLayout->addWidget(appIconLabel(AppIcon::Mail, 18, s.onSurfaceVariant, emailRow_));
  email_ = textLabel(QString(), emailRow_, QStringLiteral("welcomeEmail"), 13, false, s.onSurfaceVariant);
  // textLabel() turns wrapping on; it is switched off here so that the address stays on one line,
  // with the stretch after it taking up the rest of the row.
  email_->setWordWrap(false);
  emailLayout->addWidget(email_);
  emailLayout->addStretch();
  texts->addWidget(emailRow_);
  layout->addLayout(texts, 1);
  auto* circle = new QLabel(frame);
  circle->setObjectName(QStringLiteral("welcomeCircle"));
  // 88 by 88 is twice the 44 pixel radius given to this name in the style sheet, which is what
  // makes the background a full circle.
  circle->setFixedSize(88, 88);
  circle->setAlignment(Qt::AlignCenter);
  circle->setPixmap(appIconPixmap(AppIcon::School, 48, s.primary));
  layout->addWidget(circle, 0, Qt::AlignVCenter);
  return frame;
}

QWidget* StudentDashboardPage::buildStudentHighlights() {
  const auto& s = scheme();
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("studentHighlights"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Makes one counter and hands back its value label, which the caller stores for render(). The
  // tiles have equal stretch and so equal width. The "0" is only what shows until the first
  // render().
  auto tile = [&](AppIcon icon, const QString& label, const QString& name) {
    QFrame* frame = card(row, name);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(4);
    v->addWidget(appIconLabel(icon, 26, s.primary, frame));
    QLabel* value = textLabel(QStringLiteral("0"), frame, name + QStringLiteral("Value"), 24, true, s.onSurface);
    v->addWidget(value);
    v->addWidget(textLabel(label, frame, QString(), 13, false, s.onSurfaceVariant));
    layout->addWidget(frame, 1);
    return value;
  };
  myCoursesValue_ = tile(AppIcon::Book, QStringLiteral("مقرراتي"), QStringLiteral("highlightMyCourses"));
  activeCoursesValue_ = tile(AppIcon::CheckCircle, QStringLiteral("مقررات نشطة"), QStringLiteral("highlightActiveCourses"));
  notificationsValue_ = tile(AppIcon::Bell, QStringLiteral("إشعارات جديدة"), QStringLiteral("highlightNotifications"));
  return row;
}

// infoTiles_ is kept as a member because applyMargins() looks up its layout to switch between a
// row and a column. That needs a QBoxLayout, whose direction can be changed later.
QWidget* StudentDashboardPage::buildStudentInfo() {
  const auto& s = scheme();
  QFrame* frame = card(content_, QStringLiteral("studentInfoCard"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);
  layout->addWidget(textLabel(QStringLiteral("بيانات الطالب"), frame, QStringLiteral("studentInfoTitle"), 17, true, s.onSurface));
  infoTiles_ = new QWidget(frame);
  infoTiles_->setObjectName(QStringLiteral("studentInfoTiles"));
  auto* tiles = new QBoxLayout(QBoxLayout::LeftToRight, infoTiles_);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(12);
  // The value starts empty and is written by render(). It may use two lines, so a long school name
  // wraps instead of widening its tile.
  auto infoTile = [&](AppIcon icon, const QString& label, const QString& name) {
    auto* tile = new QFrame(infoTiles_);
    tile->setObjectName(name);
    tile->setProperty("tile", true);
    tile->setAttribute(Qt::WA_StyledBackground);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(10);
    h->addWidget(appIconLabel(icon, 24, s.primary, tile), 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(textLabel(label, tile, QString(), 12, false, s.onSurfaceVariant));
    QLabel* value = textLabel(QString(), tile, name + QStringLiteral("Value"), 15, true, s.onSurface);
    limitLines(value, 2);
    v->addWidget(value);
    h->addLayout(v, 1);
    tiles->addWidget(tile, 1);
    return value;
  };
  studentNumberValue_ = infoTile(AppIcon::Badge, QStringLiteral("رقم الطالب"), QStringLiteral("infoStudentNumber"));
  gradeValue_ = infoTile(AppIcon::Grade, QStringLiteral("الصف"), QStringLiteral("infoGrade"));
  schoolValue_ = infoTile(AppIcon::School, QStringLiteral("المدرسة"), QStringLiteral("infoSchool"));
  layout->addWidget(infoTiles_);
  return frame;
}

// The section has a header that stays visible and a body that folds away. The body holds the
// search row and, below it, four alternative views: loading, error, empty and the grid.
// renderAvailableCourses() decides between them, so nothing is shown or hidden here.
QWidget* StudentDashboardPage::buildAvailableCoursesSection() {
  const auto& s = scheme();
  QFrame* frame = card(content_, QStringLiteral("availableCoursesSection"));
  QVBoxLayout* layout = sectionLayout(frame);

  auto* header = new PressCard(frame);
  header->setObjectName(QStringLiteral("availableCoursesHeader"));
  header->setCursor(Qt::PointingHandCursor);
  // The whole header is the tap target, not just the arrow. The arrow and the subtitle take no
  // part in the tap: they are redrawn from availableCoursesExpanded.
  header->setOnTap([this] { tx::detach(toggleAvailableCoursesExpanded(), "fold available courses"); });
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(0, 0, 0, 0);
  // Created with an empty subtitle, since its wording depends on whether the section is open.
  availableSubtitle_ = sectionHeading(h, header, AppIcon::Explore, QStringLiteral("المقررات المتاحة"),
                                      QStringLiteral("availableCoursesTitle"), QString(),
                                      QStringLiteral("availableCoursesSubtitle"));
  availableCount_ = chip(QString(), header, QStringLiteral("availableCoursesCount"));
  h->addWidget(availableCount_, 0, Qt::AlignVCenter);
  availableArrow_ = new QLabel(header);
  availableArrow_->setObjectName(QStringLiteral("availableCoursesArrow"));
  h->addWidget(availableArrow_);
  layout->addWidget(header);

  availableBody_ = new QWidget(frame);
  availableBody_->setObjectName(QStringLiteral("availableCoursesBody"));
  auto* body = new QVBoxLayout(availableBody_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  auto* fieldLabel = textLabel(QStringLiteral("البحث في المقررات والمعلمين"), availableBody_,
                               QStringLiteral("availableCoursesSearchLabel"), 13, false, s.onSurfaceVariant);
  body->addWidget(fieldLabel);
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(6);
  searchController = new QLineEdit(availableBody_);
  searchController->setObjectName(QStringLiteral("availableCoursesSearch"));
  searchController->setPlaceholderText(QStringLiteral("اسم المقرر أو رقمه أو المعلم أو المدينة أو التخصص"));
  searchController->setProperty("outlined", true);
  searchController->addAction(appIcon(AppIcon::Search, s.onSurfaceVariant), QLineEdit::LeadingPosition);
  // Typing only updates the action button and the section's display, such as which empty message
  // applies. The search itself is started by Enter or by the action button.
  connect(searchController, &QLineEdit::textChanged, this, [this] {
    updateSearchAction();
    renderAvailableCourses();
  });
  connect(searchController, &QLineEdit::returnPressed, this,
          [this] { tx::detach(searchAvailableCourses(), "search available courses"); });
  searchRow->addWidget(searchController, 1);
  searchAction_ = new QToolButton(availableBody_);
  searchAction_->setObjectName(QStringLiteral("availableCoursesSearchAction"));
  searchAction_->setIconSize(QSize(22, 22));
  // One button with two uses. With text in the field it first clears it and then searches, which
  // now runs on an empty field; with an empty field it just searches. updateSearchAction() keeps
  // the icon and the tooltip in line with this.
  connect(searchAction_, &QToolButton::clicked, this, [this] {
    if (!searchController->text().isEmpty()) {
      searchController->clear();
      updateSearchAction();
      renderAvailableCourses();
    }
    tx::detach(searchAvailableCourses(), "search available courses");
  });
  searchRow->addWidget(searchAction_);
  body->addLayout(searchRow);
  // Gives the button its first icon and tooltip; both the field and the button must exist by now.
  updateSearchAction();

  availableLoading_ = new QWidget(availableBody_);
  availableLoading_->setObjectName(QStringLiteral("availableCoursesLoading"));
  auto* loading = new QVBoxLayout(availableLoading_);
  loading->addWidget(new BusyIndicator(32, 3, availableLoading_), 0, Qt::AlignHCenter);
  body->addWidget(availableLoading_);

  // Has to be a QFrame and not a plain QWidget, because the style sheet rule is written as
  // QFrame#availableCoursesError.
  auto* errorFrame = new QFrame(availableBody_);
  errorFrame->setObjectName(QStringLiteral("availableCoursesError"));
  errorFrame->setAttribute(Qt::WA_StyledBackground);
  availableErrorBox_ = errorFrame;
  auto* errorLayout = new QHBoxLayout(errorFrame);
  errorLayout->setContentsMargins(14, 10, 14, 10);
  errorLayout->addWidget(appIconLabel(AppIcon::Error, 24, s.error, errorFrame));
  availableErrorText_ = textLabel(QString(), errorFrame, QStringLiteral("availableCoursesErrorText"), 14, false,
                                  s.onErrorContainer);
  errorLayout->addWidget(availableErrorText_, 1);
  auto* retry = new QPushButton(QStringLiteral("إعادة المحاولة"), errorFrame);
  retry->setObjectName(QStringLiteral("availableCoursesRetry"));
  retry->setProperty("compact", true);
  // Retries the list of available courses alone; the rest of the home stays as it is.
  connect(retry, &QPushButton::clicked, this, [this] { tx::detach(loadAvailableCourses(), "reload available courses"); });
  errorLayout->addWidget(retry);
  body->addWidget(errorFrame);

  availableEmpty_ = new QWidget(availableBody_);
  availableEmpty_->setObjectName(QStringLiteral("availableCoursesEmpty"));
  auto* empty = new QVBoxLayout(availableEmpty_);
  empty->setSpacing(6);
  // Gets no picture here, because renderAvailableCourses() picks one depending on whether a search
  // is active.
  availableEmptyIcon_ = new QLabel(availableEmpty_);
  empty->addWidget(availableEmptyIcon_, 0, Qt::AlignHCenter);
  availableEmptyText_ = textLabel(QString(), availableEmpty_, QStringLiteral("availableCoursesEmptyText"), 15, true, s.onSurface);
  availableEmptyText_->setAlignment(Qt::AlignCenter);
  empty->addWidget(availableEmptyText_);
  availableEmptyHint_ = textLabel(QStringLiteral("جرّب كتابة جزء آخر من اسم المقرر."), availableEmpty_,
                                  QStringLiteral("availableCoursesEmptyHint"), 13, false, s.onSurfaceVariant);
  availableEmptyHint_->setAlignment(Qt::AlignCenter);
  empty->addWidget(availableEmptyHint_);
  body->addWidget(availableEmpty_);

  availableGrid_ = new CardGrid(650, 1100, availableBody_);
  availableGrid_->setObjectName(QStringLiteral("availableCoursesGrid"));
  availableGrid_->setSpacing(16, 16);
  availableGrid_->setWidthSource(frame);
  // The factory captures the page and not the rows, so each card is built from the list as it
  // stands at that moment. value() returns a null Json for an index past the end instead of
  // reading outside the list.
  availableGrid_->setFactory([this](int index, QWidget* parent) {
    return buildAvailableCourseCard(availableCourses.value(index), parent);
  });
  body->addWidget(availableGrid_);
  layout->addWidget(availableBody_);
  return frame;
}

// Looks at the raw text, so a single blank already offers to clear the field.
// renderAvailableCourses() trims instead, and for the same blank it shows the message for no
// search.
void StudentDashboardPage::updateSearchAction() {
  const bool hasText = !searchController->text().isEmpty();
  searchAction_->setIcon(appIcon(hasText ? AppIcon::Clear : AppIcon::Search, scheme().onSurfaceVariant));
  searchAction_->setToolTip(hasText ? QStringLiteral("مسح البحث") : QStringLiteral("بحث"));
}

QWidget* StudentDashboardPage::buildCoursesSection() {
  const auto& s = scheme();
  QFrame* frame = card(content_, QStringLiteral("myCoursesSection"));
  QVBoxLayout* layout = sectionLayout(frame);
  auto* header = new QHBoxLayout;
  // The result is not kept: this subtitle has one fixed wording.
  sectionHeading(header, frame, AppIcon::Course, QStringLiteral("مقرراتي"), QStringLiteral("myCoursesTitle"),
                 QStringLiteral("تابع تعلمك وتقدمك في مقرراتك"), QStringLiteral("myCoursesLine"));
  myCoursesCount_ = chip(QString(), frame, QStringLiteral("myCoursesCount"));
  header->addWidget(myCoursesCount_, 0, Qt::AlignVCenter);
  layout->addLayout(header);

  // The empty notice and the grid are both created here, and renderCourseCards() shows one or the
  // other depending on whether there are rows.
  myCoursesEmpty_ = new QWidget(frame);
  myCoursesEmpty_->setObjectName(QStringLiteral("myCoursesEmpty"));
  auto* empty = new QVBoxLayout(myCoursesEmpty_);
  empty->setSpacing(6);
  empty->addWidget(appIconLabel(AppIcon::Book, 44, s.outline, myCoursesEmpty_), 0, Qt::AlignHCenter);
  auto* emptyText = textLabel(QStringLiteral("لا توجد مقررات مسجل بها حاليًا"), myCoursesEmpty_,
                              QStringLiteral("myCoursesEmptyText"), 15, true, s.onSurface);
  emptyText->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptyText);
  auto* emptyHint = textLabel(QStringLiteral("يمكنك اختيار مقرر من قائمة المقررات المتاحة أعلاه والانضمام إليه مباشرة."),
                              myCoursesEmpty_, QStringLiteral("myCoursesEmptyHint"), 13, false, s.onSurfaceVariant);
  emptyHint->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptyHint);
  layout->addWidget(myCoursesEmpty_);

  myCoursesGrid_ = new CardGrid(650, 1100, frame);
  myCoursesGrid_->setObjectName(QStringLiteral("myCoursesGrid"));
  myCoursesGrid_->setSpacing(16, 12);
  myCoursesGrid_->setWidthSource(frame);
  myCoursesGrid_->setMultiColumnCardHeight(350);
  // Reads the current list when a card is built, in the same way as the grid of available courses.
  // The row passed on is a temporary, so buildCourseCard() has to copy what its click handlers
  // need later.
  myCoursesGrid_->setFactory([this](int index, QWidget* parent) { return buildCourseCard(myCourses.value(index), parent); });
  layout->addWidget(myCoursesGrid_);

  // Placed outside both the grid and the empty notice, so joining by code is offered whether or
  // not the student has courses.
  auto* join = new QPushButton(appIcon(AppIcon::Qr, s.primary, 20), QStringLiteral("لدي كود مقرر؟ الانضمام بالكود"), frame);
  join->setObjectName(QStringLiteral("joinByCodeButton"));
  connect(join, &QPushButton::clicked, this, [this] { tx::detach(openJoinCoursePage(), "join by code"); });
  layout->addWidget(join);
  return frame;
}

// The portal depends on no loaded data: its count comes from the table and render() does not touch
// its tiles. It is hidden with the rest of the content while the home loads or has failed.
QWidget* StudentDashboardPage::buildFeatureGrid() {
  const auto& s = scheme();
  QFrame* frame = card(content_, QStringLiteral("portalCard"));
  QVBoxLayout* layout = sectionLayout(frame);
  layout->addWidget(textLabel(QStringLiteral("بوابة الطالب"), frame, QStringLiteral("portalTitle"), 17, true, s.onSurface));
  portalGrid_ = new CardGrid(600, 1000, frame);
  portalGrid_->setObjectName(QStringLiteral("portalGrid"));
  portalGrid_->setSpacing(14, 14);
  portalGrid_->setWidthSource(frame);
  portalGrid_->setWidthToHeight(2.4);
  portalGrid_->setFactory([this](int index, QWidget* parent) { return buildPortalTile(index, parent); });
  portalGrid_->setCount(int(std::size(kPortal)));
  layout->addWidget(portalGrid_);
  return frame;
}

// Takes its index without a check, relying on the grid's count being the size of kPortal. The same
// index picks the texts here and the destination in the tap handler.
QWidget* StudentDashboardPage::buildPortalTile(int index, QWidget* parent) {
  const auto& s = scheme();
  const PortalEntry& entry = kPortal[index];
  auto* tile = new PressCard(parent);
  // Rules for card="true" must not apply on top of the portalTile rule, which gives the tile its
  // own border, radius and hover colour.
  tile->setProperty("card", false);
  tile->setProperty("portalTile", true);
  tile->setObjectName(QStringLiteral("portalTile_") + QLatin1String(entry.key));
  tile->setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(tile);
  h->setContentsMargins(14, 10, 14, 10);
  h->setSpacing(12);
  auto* icon = new QLabel(tile);
  icon->setFixedSize(48, 48);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(s.primaryContainer.name()));
  icon->setPixmap(appIconPixmap(entry.icon, 26, s.primary));
  h->addWidget(icon);
  auto* v = new QVBoxLayout;
  v->setSpacing(2);
  v->addStretch();
  v->addWidget(textLabel(QString::fromUtf8(entry.title), tile, QStringLiteral("portalTileTitle"), 15, true, s.onSurface));
  QLabel* subtitle = textLabel(QString::fromUtf8(entry.subtitle), tile, QStringLiteral("portalTileSubtitle"), 12, false,
                               s.onSurfaceVariant);
  limitLines(subtitle, 2);
  v->addWidget(subtitle);
  v->addStretch();
  h->addLayout(v, 1);
  h->addWidget(appIconLabel(AppIcon::Chevron, 20, s.onSurfaceVariant, tile));
  // The numbers are positions in kPortal. Lessons and exams, cases 0 and 2, share one function and
  // differ only in its argument. There is no default, so a row added to the table without a case
  // gives a tile that does nothing when tapped.
  tile->setOnTap([this, index] {
    switch (index) {
      case 0: tx::detach(openCoursePortal(false), "lessons portal"); break;
      case 1: tx::detach(openAssignmentsPage(), "assignments"); break;
      case 2: tx::detach(openCoursePortal(true), "exams portal"); break;
      case 3: tx::detach(openStudentQrAttendancePage(), "attendance"); break;
      case 4: tx::detach(openNotificationsPage(), "notifications"); break;
      case 5: tx::detach(openFinancialPage(), "finance"); break;
      case 6: tx::detach(pushPath(QStringLiteral("/student/schedule")), "schedule"); break;
      case 7: tx::detach(pushPage(pageWithOwnServices<UserNotesStickersPage>()), "notes"); break;
      case 8:
        tx::detach(pushPage(new CoursePrivateMessagingPage(std::nullopt, std::nullopt, true)), "private messages");
        break;
    }
  });
  return tile;
}

// Builds a card as a snapshot of one row. A blank subject, teacher, place, grade or description
// leaves its line out, so cards differ in height. Whether the student is enrolled or a join is
// running is also read only now, which is why renderAvailableCourses() passes both to the grid as
// part of its key.
QWidget* StudentDashboardPage::buildAvailableCourseCard(const Json& course, QWidget* parent) {
  const auto& s = scheme();
  const QString id = tx::textOf(course, "id");
  qCDebug(lcStudentHome).noquote() << QStringLiteral("COURSE: ") + tx::textOf(course, "title") +
                                          QStringLiteral(" | teacher_id: ") + tx::textOf(course, "teacher_id") +
                                          QStringLiteral(" | teacher_name: ") + tx::textOf(course, "teacher_name") +
                                          QStringLiteral(" | governorate: ") + trimmedText(course, "teacher_governorate") +
                                          QStringLiteral(" | city: ") + trimmedText(course, "teacher_city") +
                                          QStringLiteral(" | address: ") + trimmedText(course, "teacher_address");
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("availableCourseCard_") + id);
  frame->setProperty("courseCard", true);
  frame->setAttribute(Qt::WA_StyledBackground);
  QVBoxLayout* layout = nullptr;
  // layout is set by this call through the reference, so it must not be used before it.
  QHBoxLayout* top = courseCardTop(frame, layout);
  auto* titleColumn = new QVBoxLayout;
  titleColumn->setSpacing(4);
  const QString title = trimmedText(course, "title");
  QLabel* titleLabel = textLabel(title.isEmpty() ? kUnnamedCourse : title, frame, QStringLiteral("availableCourseTitle"),
                                 16, true, s.onSurface);
  limitLines(titleLabel, 3);
  titleColumn->addWidget(titleLabel);
  // Judged against the current UTC time when the card is built; the badge does not disappear by
  // itself while the card stays on screen.
  if (isNewCourse(course, tx::Clock::instance().nowUtc())) {
    auto* badge = new QFrame(frame);
    badge->setObjectName(QStringLiteral("newCourseBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(6, 0, 6, 0);
    badgeLayout->setSpacing(4);
    badgeLayout->addWidget(appIconLabel(AppIcon::Sparkle, 12, QColor(0x8A, 0x52, 0x00), badge));
    auto* badgeText = new QLabel(QStringLiteral("جديد NEW"), badge);
    badgeText->setObjectName(QStringLiteral("newCourseBadgeText"));
    badgeText->setStyleSheet(QStringLiteral("color: #8a5200; font-size: 11px; font-weight: 700; background: transparent;"));
    badgeLayout->addWidget(badgeText);
    // The alignment keeps the badge at its own width at the start of the line; without it the
    // column would stretch it across the card.
    titleColumn->addWidget(badge, 0, Qt::AlignLeading);
  }
  top->addLayout(titleColumn, 1);
  layout->addLayout(top);

  // The name sits in a nested object, so it is read in two steps: first the subject, then its
  // name.
  const QString subject = trimmedText(tx::field(course, "subject"), "name");
  if (!subject.isEmpty()) layout->addWidget(iconLine(AppIcon::Category, s.primary, subject, frame, QStringLiteral("availableCourseSubject")));
  const QString teacher = trimmedText(course, "teacher_name");
  if (!teacher.isEmpty())
    layout->addWidget(iconLine(AppIcon::Person, s.primary, QStringLiteral("المعلم: ") + teacher, frame,
                               QStringLiteral("availableCourseTeacher"), 2));
  // Collects only the parts that have text, from the widest area to the narrowest, and joins them
  // afterwards. With the city blank, "A" and "C" become "A • C", without a doubled separator; with
  // all three blank the box is left out.
  QStringList place;
  for (const char* key : {"teacher_governorate", "teacher_city", "teacher_address"}) {
    const QString part = trimmedText(course, key);
    if (!part.isEmpty()) place << part;
  }
  if (!place.isEmpty()) {
    auto* box = new QFrame(frame);
    box->setProperty("tile", true);
    box->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 6, 10, 6);
    boxLayout->addWidget(iconLine(AppIcon::Place, s.primary, place.join(QStringLiteral(" • ")), box,
                                  QStringLiteral("availableCourseLocation"), 2));
    layout->addWidget(box);
  }
  const QString grade = trimmedText(course, "grade");
  if (!grade.isEmpty())
    layout->addWidget(iconLine(AppIcon::School, s.primary, QStringLiteral("الصف: ") + grade, frame, QStringLiteral("availableCourseGrade")));
  // The fee line appears only for a row that has a price. A missing or null currency falls back to
  // ILS, so a price of 50 alone reads "50 ILS". contains() is tested first so that the index
  // operator is not used on a key the constant object lacks.
  if (tx::has(course, "price")) {
    const QString currency = course.contains("currency") && !course["currency"].is_null() ? trimmedText(course, "currency")
                                                                                            : QStringLiteral("ILS");
    layout->addWidget(iconLine(AppIcon::Payments, s.primary,
                               QStringLiteral("الرسوم: ") + tx::textOf(course, "price") + QLatin1Char(' ') + currency, frame,
                               QStringLiteral("availableCourseFee")));
  }
  const QString description = trimmedText(course, "description");
  if (!description.isEmpty()) {
    QLabel* d = textLabel(description, frame, QStringLiteral("availableCourseDescription"), 13, false, s.onSurfaceVariant);
    limitLines(d, 2);
    layout->addWidget(d);
  }
  auto* share = new QPushButton(appIcon(AppIcon::Share, s.primary, 18), QStringLiteral("مشاركة المقرر"), frame);
  share->setObjectName(QStringLiteral("availableCourseShareButton"));
  share->setProperty("variant", "text");
  // The handler holds its own copy of the course. The parameter refers to a temporary made by the
  // grid's factory, which is gone long before anyone clicks.
  connect(share, &QPushButton::clicked, this, [this, course] { tx::detach(shareCourse(course), "share course"); });
  layout->addWidget(share, 0, Qt::AlignLeading);

  // An enrolled course is offered for opening and any other for joining. The answer depends on the
  // student's own list, so these cards have to be rebuilt when that list changes even though their
  // own rows did not.
  if (isAlreadyEnrolled(id)) {
    auto* open = new QPushButton(appIcon(AppIcon::Check, s.primary, 18), QStringLiteral("مشترك بالفعل - فتح المقرر"), frame);
    open->setObjectName(QStringLiteral("availableCourseOpenButton"));
    open->setProperty("compact", true);
    connect(open, &QPushButton::clicked, this, [this, id] { openCourse(id); });
    layout->addWidget(open);
  } else {
    auto* join = new QPushButton(frame);
    join->setObjectName(QStringLiteral("availableCourseJoinButton"));
    join->setProperty("variant", "filled");
    join->setProperty("compact", true);
    // isJoining is one flag for the whole page. While a request is running, each join button built
    // shows the spinner and is disabled, not just the one that was pressed, so a second join
    // cannot be started from another card.
    if (isJoining) {
      join->setText(QStringLiteral("جاري إرسال الطلب..."));
      join->setEnabled(false);
      addButtonSpinner(join, s.outline);
    } else {
      join->setIcon(appIcon(AppIcon::Add, Qt::white, 18));
      join->setText(QStringLiteral("الانضمام إلى المقرر"));
    }
    // Connected in both states; a disabled button emits no clicks, so nothing is sent while a join
    // is running.
    connect(join, &QPushButton::clicked, this, [this, course] { tx::detach(joinCourse(course), "join course"); });
    layout->addWidget(join);
  }
  return frame;
}

// Builds the card of one enrollment, with the course taken out of the row by courseOf(). A row
// without a course object still gets a card, with the fallback title and no share button, so that
// an active enrollment can still be withdrawn from.
QWidget* StudentDashboardPage::buildCourseCard(const Json& enrollment, QWidget* parent) {
  const auto& s = scheme();
  const Json course = courseOf(enrollment);
  const bool hasCourse = course.is_object();
  const QString enrollmentId = tx::textOf(enrollment, "id");
  const QString courseId = tx::textOf(course, "id");
  // Counts as published only when the value is a real boolean true; null, a number or the string
  // "true" does not. The type is checked first because get<bool>() throws on other types.
  const Json& publishedValue = tx::field(course, "is_published");
  const bool published = publishedValue.is_boolean() && publishedValue.get<bool>();

  auto* frame = new PressCard(parent);
  frame->setProperty("card", false);
  frame->setProperty("courseCard", true);
  frame->setObjectName(QStringLiteral("myCourseCard_") + enrollmentId);
  QVBoxLayout* layout = nullptr;
  QHBoxLayout* top = courseCardTop(frame, layout);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  const QString title = trimmedText(course, "title");
  QLabel* titleLabel = textLabel(title.isEmpty() ? kUnnamedCourse : title, frame, QStringLiteral("courseTitle"), 16, true, s.onSurface);
  limitLines(titleLabel, 2);
  titles->addWidget(titleLabel);
  const QString subject = trimmedText(tx::field(course, "subject"), "name");
  if (!subject.isEmpty()) {
    QLabel* subjectLabel = textLabel(subject, frame, QStringLiteral("courseSubject"), 12, false, s.onSurfaceVariant);
    // Kept to one line that the layout may make narrower than its text, so a long subject cannot
    // push the share button out of the card.
    subjectLabel->setWordWrap(false);
    subjectLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subjectLabel);
  }
  top->addLayout(titles, 1);
  if (hasCourse) {
    QToolButton* share = toolButton(AppIcon::Share, QStringLiteral("مشاركة المقرر"), QStringLiteral("courseShareButton"), frame);
    connect(share, &QToolButton::clicked, this, [this, course] { tx::detach(shareCourse(course), "share course"); });
    top->addWidget(share, 0, Qt::AlignTop);
  }
  layout->addLayout(top);

  const QString grade = trimmedText(course, "grade");
  if (!grade.isEmpty())
    layout->addWidget(iconLine(AppIcon::School, s.primary, QStringLiteral("الصف: ") + grade, frame, QStringLiteral("courseGrade")));
  const QString teacher = trimmedText(course, "teacher_name");
  if (!teacher.isEmpty())
    layout->addWidget(iconLine(AppIcon::Person, s.primary, QStringLiteral("المعلم: ") + teacher, frame, QStringLiteral("courseTeacher")));
  const QString description = trimmedText(course, "description");
  if (!description.isEmpty()) {
    QLabel* d = textLabel(description, frame, QStringLiteral("courseDescription"), 13, false, s.onSurfaceVariant);
    limitLines(d, 2);
    layout->addWidget(d);
  }
  // Takes up the spare height when the grid makes the card taller than its contents. The
  // availability line and the withdrawal button thus stay at the bottom and line up across a row
  // of cards.
  layout->addStretch(1);

  auto* availability = new QHBoxLayout;
  availability->setSpacing(6);
  // The "open" hint and the chevron appear only for a published course, in line with the end of
  // this method, where an unpublished card gets no tap handler.
  if (published) {
    availability->addWidget(appIconLabel(AppIcon::CheckCircle, 18, kGreen, frame));
    availability->addWidget(textLabel(QStringLiteral("المقرر متاح"), frame, QStringLiteral("courseAvailability"), 13, true, kGreen));
    availability->addStretch();
    availability->addWidget(textLabel(QStringLiteral("فتح المقرر"), frame, QStringLiteral("courseOpenHint"), 13, true, s.primary));
    availability->addWidget(appIconLabel(AppIcon::Chevron, 16, s.primary, frame));
  } else {
    availability->addWidget(appIconLabel(AppIcon::EyeOff, 18, kAmber, frame));
    availability->addWidget(textLabel(QStringLiteral("المقرر غير منشور"), frame, QStringLiteral("courseAvailability"), 13, true, kAmber));
    availability->addStretch();
  }
  layout->addLayout(availability);

  // Only an active enrollment can be withdrawn from. The states are tested in order: a request
  // being sent comes first, then one that is pending, and only when neither applies is the button
  // live. An id still in withdrawingEnrollmentIds therefore shows the spinner even if its row
  // already says pending.
  if (tx::textOf(enrollment, "status") == QLatin1String("active")) {
    auto* withdraw = new QPushButton(frame);
    withdraw->setObjectName(QStringLiteral("withdrawButton"));
    if (withdrawingEnrollmentIds.contains(enrollmentId)) {
      withdraw->setText(QStringLiteral("جارٍ إرسال الطلب..."));
      withdraw->setEnabled(false);
      withdraw->setProperty("variant", "warn");
      addButtonSpinner(withdraw, kAmber);
    } else if (tx::textOf(enrollment, "withdrawal_status") == QLatin1String("pending")) {
      withdraw->setIcon(appIcon(AppIcon::Hourglass, kAmber, 18));
      withdraw->setText(QStringLiteral("طلب الانسحاب قيد المراجعة"));
      withdraw->setEnabled(false);
      withdraw->setProperty("variant", "warn");
    } else {
      withdraw->setIcon(appIcon(AppIcon::PersonMinus, kRed, 18));
      withdraw->setText(QStringLiteral("طلب الانسحاب من المقرر"));
      withdraw->setProperty("variant", "danger");
      // The handler needs its own copy, since the enrollment passed in lives only as long as the
      // factory's call.
      const Json row = enrollment;
      connect(withdraw, &QPushButton::clicked, this,
              [this, row] { tx::detach(requestCourseWithdrawal(row), "withdrawal request"); });
    }
    layout->addWidget(withdraw);
  }
  // Opening needs both an id and a published course. Otherwise the card gets neither a handler nor
  // the hand cursor, so it does not look clickable.
  if (!courseId.isEmpty() && published) {
    frame->setCursor(Qt::PointingHandCursor);
    frame->setOnTap([this, courseId] { openCourse(courseId); });
  }
  return frame;
}

// ---- rendering ------------------------------------------------------------------------------

void StudentDashboardPage::render() {
  // Writes the page's whole state into the widgets and can be called after any change. content_ is
  // tested first because before buildView() there is nothing to write to.
  if (!content_) return;
  badge_->setVisible(unreadNotificationsCount > 0);
  // 99 is shown in full and 100 becomes "99+". The badge is outside any layout, so it has to be
  // resized after its text changes.
  badge_->setText(unreadNotificationsCount >= 100 ? QStringLiteral("99+") : QString::number(unreadNotificationsCount));
  badge_->adjustSize();
  refreshButton_->setEnabled(!isLoading);
  pullIndicator_->setVisible(pulling_);

  // Loading wins over an error, and an error wins over the content, so old data is not shown
  // beside a failure. With no load, no error and no student, all three boxes are hidden.
  const bool failed = !isLoading && error.has_value();
  const bool shown = !isLoading && !error.has_value() && student.has_value();
  loadingBox_->setVisible(isLoading);
  errorBox_->setVisible(failed);
  errorText_->setText(error.value_or(QString()));
  content_->setVisible(shown);

  // Without a student the labels keep their last texts, but content_ is hidden in that case, so
  // they are not seen. A name of blanks counts as missing and gives the general greeting.
  if (student) {
    const QString name = trimmedText(*student, "full_name");
    greeting_->setText(name.isEmpty() ? QStringLiteral("أهلًا بك، طالبنا المميز 👋")
                                      : QStringLiteral("أهلًا بك، ") + name + QStringLiteral(" 👋"));
    const QString mail = trimmedText(*student, "email");
    emailRow_->setVisible(!mail.isEmpty());
    email_->setText(mail);
    auto orUnset = [](const QString& v) { return v.isEmpty() ? QStringLiteral("غير محدد") : v; };
    studentNumberValue_->setText(orUnset(trimmedText(*student, "student_number")));
    gradeValue_->setText(orUnset(trimmedText(*student, "grade")));
    schoolValue_->setText(orUnset(trimmedText(*student, "school_name")));
  }
  // The first counter is the length of the list whatever the status; the second counts only the
  // rows whose status is "active". Five rows with three active show 5 and 3.
  int active = 0;
  for (const Json& row : myCourses)
    if (tx::textOf(row, "status") == QLatin1String("active")) ++active;
  myCoursesValue_->setText(QString::number(myCourses.size()));
  activeCoursesValue_->setText(QString::number(active));
  notificationsValue_->setText(QString::number(unreadNotificationsCount));

  // Both are separate functions because each section can be redrawn without the rest; the search
  // field, for one, calls renderAvailableCourses() directly.
  renderAvailableCourses();
  renderCourseCards();
}

// Runs on each change of the search text as well as from render(). It reads only the state and the
// field and starts no request, so calling it often does no more than redraw.
void StudentDashboardPage::renderAvailableCourses() {
  const auto& s = scheme();
  availableSubtitle_->setText(availableCoursesExpanded ? QStringLiteral("استكشف المقررات وابحث عن معلمك")
                                                       : QStringLiteral("اضغط لعرض المقررات والبحث فيها"));
  availableArrow_->setPixmap(appIconPixmap(availableCoursesExpanded ? AppIcon::ArrowUp : AppIcon::ArrowDown, 24, s.onSurfaceVariant));
  // The number is hidden during a load, when it would still be that of the previous list.
  availableCount_->setVisible(!isLoadingAvailableCourses);
  availableCount_->setText(QString::number(availableCourses.size()) + QStringLiteral(" مقرر"));
  availableBody_->setVisible(availableCoursesExpanded);

  // Exactly one of the four views is visible, in this order of precedence: loading, error, empty,
  // grid. If an error is set while rows are still held, the error is shown and the grid is hidden.
  const bool loading = isLoadingAvailableCourses;
  const bool failed = !loading && availableCoursesError.has_value();
  const bool empty = !loading && !failed && availableCourses.isEmpty();
  availableLoading_->setVisible(loading);
  availableErrorBox_->setVisible(failed);
  availableErrorText_->setText(availableCoursesError.value_or(QString()));
  availableEmpty_->setVisible(empty);
  // The texts are chosen only while the view is visible. Trimming means that a field of blanks is
  // not a search, so the student reads that there are no courses rather than that nothing matched.
  if (empty) {
    const bool searching = !searchController->text().trimmed().isEmpty();
    availableEmptyIcon_->setPixmap(appIconPixmap(searching ? AppIcon::SearchOff : AppIcon::Book, 44, s.outline));
    availableEmptyText_->setText(searching ? QStringLiteral("لا توجد مقررات مطابقة للبحث")
                                           : QStringLiteral("لا توجد مقررات متاحة حاليًا"));
    availableEmptyHint_->setVisible(searching);
  }
  // Visibility and contents are handled separately: the grid is synced below even while it is
  // hidden. For myCoursesVersion_ 3 the last argument is "3/joining" during a join and "3" again
  // afterwards.
  availableGrid_->setVisible(!loading && !failed && !empty);
  // Beside their rows the cards show the enrolled courses (already-enrolled button) and the joining flag.
  availableGrid_->sync(int(availableCourses.size()), availableVersion_,
                       QString::number(myCoursesVersion_) + (isJoining ? QStringLiteral("/joining") : QString()));
}

// The chip, the notice and the grid all follow the same list, so the notice and the grid are never
// visible together.
void StudentDashboardPage::renderCourseCards() {
  myCoursesCount_->setText(QString::number(myCourses.size()) + QStringLiteral(" مقرر"));
  myCoursesEmpty_->setVisible(myCourses.isEmpty());
  myCoursesGrid_->setVisible(!myCourses.isEmpty());
  // The ids come from a set, whose order is not fixed. Sorting makes the same ids give the same
  // string, "a,b" for a and b in either order, so the key changes only when a withdrawal starts or
  // ends.
  QStringList sending = withdrawingEnrollmentIds.values();
  sending.sort();
  myCoursesGrid_->sync(int(myCourses.size()), myCoursesVersion_, sending.join(QLatin1Char(',')));
}

// Applies both width breakpoints of the page: the margins of the body and the direction of the
// student data tiles. The first test covers a resize that arrives before buildView() has made the
// layout.
void StudentDashboardPage::applyMargins() {
  if (!bodyLayout_) return;
  if (width() >= 600)
    bodyLayout_->setContentsMargins(24, 24, 24, 24);
  else
    bodyLayout_->setContentsMargins(14, 16, 14, 16);
  // Uses the margins set just above, so they must be set first. A page 748 wide leaves 748 - 24 -
  // 24 = 700 and puts the tiles side by side; at 747 they are stacked. With the narrow margins the
  // page is under 600, so the tiles are stacked there too.
  if (auto* tiles = qobject_cast<QBoxLayout*>(infoTiles_->layout())) {
    // The data card is the body's width less the margins and its own padding.
    const int cardWidth = width() - bodyLayout_->contentsMargins().left() -
                          bodyLayout_->contentsMargins().right();
    tiles->setDirection(cardWidth >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  }
}

// Both breakpoints depend on the page's width, so they are checked again after each change of
// size.
void StudentDashboardPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyMargins();
}
