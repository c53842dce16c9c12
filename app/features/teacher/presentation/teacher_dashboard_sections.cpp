// The sections of the teacher home's screen above its courses, and the more-functions sheet.
#include "app/features/teacher/presentation/teacher_dashboard_sections.h"
#include "platform/ui/plain_text.h"

#include "app/core/format/value_text.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/resize_watch.h"
#include "app/features/teacher/presentation/teacher_dashboard_state.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace teacherhome {

namespace {

// The colour is copied from the light theme's scheme on the first call and kept in a
// function-local static, so the returned reference stays valid while the home is in use and a
// later change of scheme would not show here.
const QColor& homePrimary() {
  static const QColor c = AppTheme::light().scheme.primary;
  return c;
}
// Kept the same way as homePrimary(). It tints what should step back beside the titles: subtitles,
// captions, notes and the chevrons.
const QColor& homeMuted() {
  static const QColor c = AppTheme::light().scheme.onSurfaceVariant;
  return c;
}

// The column of a part of the home, headed by its title at the start and a short note at the end.
QVBoxLayout* headedColumn(QWidget* part, const QMargins& margins, QLabel* title, QLabel* note) {
  // Building the layout on the part installs it as the part's layout, so the part must not have
  // one yet. Callers add their own content to the returned column, which places it below the
  // heading.
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(margins);
  column->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->addWidget(title);
  // The stretch takes the spare width, so the title and the note sit at opposite ends and follow
  // the layout direction.
  heading->addStretch();
  heading->addWidget(note);
  column->addLayout(heading);
  return column;
}

// A plain card that does not react to taps. The dynamic property gives a style sheet something to
// select on whatever the object name is, and it is set before the card is first shown so that no
// re-polish is needed. homeTapCard() sets the same property, so both kinds share one look.
QFrame* homeCard(QWidget* parent, const QString& name) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  card->setProperty("homeCard", true);
  card->setAttribute(Qt::WA_StyledBackground);
  return card;
}

// A tappable white card.
TapCard* homeTapCard(QWidget* parent, const QString& name, std::function<void()> action) {
  auto* card = new TapCard(parent, name);
  card->setProperty("homeCard", true);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setCursor(Qt::PointingHandCursor);
  // The card is sender and context at once, so the action is dropped together with the card.
  // Whatever the action captures must live at least as long as the card does.
  QObject::connect(card, &TapCard::tapped, card, [action = std::move(action)] { action(); });
  return card;
}

// An icon on a light tile of its colour.
QLabel* iconTile(QWidget* parent, AppIcon icon, const QColor& color, int size, int iconSize) {
  // The shared helper takes the icon size before the tile size, the reverse of this function's
  // order: a call with 42, 24 here goes on as 24, 42. Swapping them would still compile, since
  // both are plain ints.
  QLabel* tile = CardParts::iconTile(parent, {}, icon, color, iconSize, size, 12, 40);
  tile->setProperty("iconTile", true);
  return tile;
}

// The arrow that closes a tool row. toolRow() does not add it; its callers append it after
// whatever else they put at the end.
QLabel* chevron(QWidget* parent) {
  auto* label = tx::plainLabel({}, parent);
  label->setPixmap(appIconPixmap(AppIcon::Chevron, 18, homeMuted()));
  return label;
}

// A vertical line parts the money figures standing side by side, a horizontal one parts them when
// they are stacked.
QFrame* divider(QWidget* parent, QFrame::Shape shape) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setProperty("homeDivider", true);
  return line;
}

// A tool the home offers as a row: its icon and colour, its texts, its name and where it leads.
struct ToolEntry {
  // The order of the fields is part of the contract: the tables below fill them by position and
  // toolRow() unpacks them by position. Title, subtitle and name share one type, so a swapped pair
  // would compile and only show on the screen.
  AppIcon icon;
  QColor color;
  QString title, subtitle, name;
  Destination where;
};

// A row of the sheet or a tool card: icon tile, title and line under it, chevron at the end.
TapCard* toolRow(QWidget* parent, const ToolEntry& tool, std::function<void()> action, bool large) {
  // The destination plays no part in drawing the row. The caller has already put it into the
  // action, as a signal for the cards on the home or as a dialog result for the sheet.
  const auto& [icon, color, title, subtitle, name, where] = tool;
  TapCard* card = homeTapCard(parent, name, std::move(action));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(large ? 16 : 12, large ? 14 : 10, large ? 16 : 12, large ? 14 : 10);
  row->setSpacing(large ? 14 : 12);
  row->addWidget(large ? iconTile(card, icon, color, 48, 26) : iconTile(card, icon, color, 40, 22));
  auto* text = new QVBoxLayout;
  text->setSpacing(large ? 2 : 0);
  // The labels' object names grow from the entry's name: "studentsEntry" gives
  // "studentsEntryTitle" and "studentsEntrySubtitle". Names must therefore differ between entries
  // of one parent if lookups by name are to stay unambiguous.
  text->addWidget(PageKit::label(card, title, name + QStringLiteral("Title"), large ? 15 : 14, true));
  auto* sub = PageKit::label(card, subtitle, name + QStringLiteral("Subtitle"), 12, false, homeMuted());
  if (large) sub->setWordWrap(true);
  text->addWidget(sub);
  // The texts take all the spare width, so widgets a caller appends to this layout afterwards,
  // such as a badge or the chevron, end up at the far end. The layout must stay a horizontal box
  // for that to hold.
  row->addLayout(text, 1);
  return card;
}

}  // namespace

// ---- app bar ----------------------------------------------------------------------------------

HomeBar::HomeBar(TeacherDashboardState& state, QWidget* parent) : HomePart(state, parent) {
  setObjectName(QStringLiteral("teacherHomeBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(0);
  // The button starts with the tooltip for no unread messages. The constructor does not read the
  // counts itself; both counters here are filled by the signals connected at the end, so the bar
  // should exist before the counts change.
  support_ = new BadgeToolButton(AppIcon::Headset, supportTooltip(0), QStringLiteral("supportButton"), this);
  connect(support_, &QToolButton::clicked, this, [this] { emit requested(Destination::Support); });
  row->addWidget(support_);

  auto* appBar = new AppBar(QStringLiteral("لوحة المعلم"), true, this);
  // The title: an icon tile beside "لوحة المعلم" (the theme fills the tile).
  auto* tile = PageKit::icon(appBar, QStringLiteral("school"), AppIcon::School, QColor(Qt::white), 20,
                             QStringLiteral("teacherHomeTitleIcon"));
  tile->setFixedSize(34, 34);
  tile->setAlignment(Qt::AlignCenter);
  setHomeHeading(appBar, tile, QStringLiteral("teacherHomeTitle"));

  // The outer lambda may capture by reference because it is only called inside this constructor.
  // The click handler outlives it and so copies the destination. The order of the calls below is
  // the order in which the buttons are handed to the app bar.
  auto action = [&](AppIcon icon, const QString& tooltip, const QString& name, Destination where) {
    auto* button = new BadgeToolButton(icon, tooltip, name, appBar);
    connect(button, &QToolButton::clicked, this, [this, where] { emit requested(where); });
    appBar->addAction(button);
    return button;
  };
  action(AppIcon::Assignment, QStringLiteral("واجباتي حسب المقرر"), QStringLiteral("homeworkAction"),
         Destination::HomeworkOverview);
  action(AppIcon::Send, QStringLiteral("إرسال الإشعارات"), QStringLiteral("sendNotificationsAction"),
         Destination::SendNotifications);
  // This button alone is kept from the row of actions, because its count has to be updated later.
  notifications_ = action(AppIcon::Bell, QStringLiteral("إشعارات المعلم"), QStringLiteral("notificationsAction"),
                          Destination::TeacherNotifications);
  action(AppIcon::Wave, QStringLiteral("الطلاب المتصلون الآن"), QStringLiteral("presenceAction"),
         Destination::StudentPresence);
  action(AppIcon::Attendance, QStringLiteral("إدارة الحضور والغياب"), QStringLiteral("attendanceAction"),
         Destination::AttendanceManagement);
  // Refreshing and signing out open no page, yet they leave through the same signal as the rest.
  // The bar only reports the wish and the receiver decides what it means.
  action(AppIcon::Refresh, QStringLiteral("تحديث"), QStringLiteral("refreshAction"), Destination::Refresh);
  action(AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"), Destination::SignOut);
  row->addWidget(appBar, 1);

  // The signal serves only as a notice here: the number is read from the state when it arrives, so
  // the button shows what the state holds at that moment.
  connect(&state_.counts(), &TeacherHomeCounts::notificationsCountChanged, this,
          [this] { notifications_->setCount(state_.counts().unreadNotificationsCount()); });
  connect(&state_.counts(), &TeacherHomeCounts::supportCountChanged, this, &HomeBar::showSupportCount);
}

void HomeBar::showSupportCount() {
  // Read once and used for both the badge and the tooltip, so the two cannot disagree.
  const int unread = state_.counts().unreadSupportMessagesCount();
  support_->setCount(unread);
  support_->setToolTip(tx::plainToolTip(supportTooltip(unread)));
}

// ---- welcome card -------------------------------------------------------------------------------

WelcomeCard::WelcomeCard(TeacherDashboardState& state, QWidget* parent) : QFrame(parent), state_(state) {
  setObjectName(QStringLiteral("welcomeCard"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 20, 22, 20);
  row->setSpacing(16);
  auto* icon = tx::plainLabel({}, this);
  icon->setObjectName(QStringLiteral("welcomeIcon"));
  icon->setPixmap(appIconPixmap(AppIcon::School, 40, Qt::white));
  icon->setFixedSize(64, 64);
  icon->setAlignment(Qt::AlignCenter);
  // Aligned to the top so that the icon stays beside the greeting when the text column is taller
  // than its 64 pixels.
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(
      PageKit::label(this, QStringLiteral("مرحبًا بك في لوحة المعلم"), QStringLiteral("welcomeGreeting"), 14));
  name_ = PageKit::label(this, QString(), QStringLiteral("welcomeName"), 22, true);
  // The name is data, not markup: as plain text, a name containing something like <b> is shown as
  // typed instead of being interpreted as rich text.
  name_->setTextFormat(Qt::PlainText);
  name_->setWordWrap(false);
  name_->setMinimumWidth(0);
  // With the horizontal size ignored, the label's width comes from the card and not from its text.
  // A long name therefore cannot widen the card, and putting in a shorter, cut text does not
  // change the room that fitName() measures.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Qt mirrors AlignRight in a right-to-left layout unless AlignAbsolute is given as well. The
  // pair keeps the name at the right edge even when it is written in Latin letters.
  name_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  // The width is only known once the layout has run and it changes with the window, so the cut is
  // made anew on each resize of the label.
  whenResized(name_, [this] { fitName(); });
  column->addWidget(name_);
  email_ = PageKit::label(this, QString(), QStringLiteral("welcomeEmail"), 13);
  email_->setTextFormat(Qt::PlainText);
  email_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  column->addWidget(email_);
  auto* chip = PageKit::label(this, QStringLiteral("مساحتك التعليمية المتكاملة"), QStringLiteral("welcomeChip"));
  chip->setWordWrap(false);
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addSpacing(6);
  // The alignment keeps the chip at its own width at the start of the line; without it the layout
  // cell would span the whole column.
  column->addWidget(chip, 0, Qt::AlignLeading);
  row->addLayout(column, 1);
  connect(&state_.welcome(), &TeacherHomeWelcome::welcomeChanged, this, &WelcomeCard::showTeacher);
  // Draws what the state already holds, since a welcome signal sent before this card was built
  // would not reach it.
  showTeacher();
}

void WelcomeCard::showTeacher() {
  const QString name = state_.welcome().teacherName();
  // One line, cut with an ellipsis where the card ends.
  name_->setToolTip(tx::plainToolTip(name));
  // The label's own text may be a shortened one, so the whole name is kept beside it. Cutting from
  // the label's text instead would lose letters for good: after narrowing and widening again the
  // full name could not come back. It must be set before fitName(), which reads it.
  name_->setProperty("fullText", name);
  fitName();
  const QString email = state_.welcome().teacherEmail();
  email_->setText(email);
  // A hidden label takes no room in the column, so a teacher without an e-mail leaves no blank
  // line.
  email_->setVisible(!email.isEmpty());
}

void WelcomeCard::fitName() {
  const QString name = name_->property("fullText").toString();
  const int room = name_->width();
  // At 40 pixels or less, as before the first layout or in a very narrow card, the whole name is
  // set and simply clipped, because hardly more than the ellipsis would fit. At 200 pixels a name
  // that needs 260 is cut to fit 200, while one that needs 150 stays whole.
  name_->setText(room > 40 ? name_->fontMetrics().elidedText(name, Qt::ElideRight, room) : name);
}

// ---- feature section ----------------------------------------------------------------------------

FeatureSection::FeatureSection(TeacherDashboardState& state, QWidget* parent) : HomePart(state, parent) {
  setObjectName(QStringLiteral("featureSection"));
  QLabel* title = PageKit::label(this, QStringLiteral("مساحة عملك"), QStringLiteral("featureSectionTitle"), 18, true);
  QLabel* note =
      PageKit::label(this, QStringLiteral("وصول سريع"), QStringLiteral("featureSectionNote"), 12, false, homeMuted());
  QVBoxLayout* column = headedColumn(this, {}, title, note);

  grid_ = new ShapeGrid(&featureGridShape, 7, this);
  grid_->setObjectName(QStringLiteral("featureGrid"));
  grid_->addTile(tile(AppIcon::Video, PageKit::deepPurple, QStringLiteral("الفيديوهات المحمية"),
                      QStringLiteral("إدارة KYR وGoogle Drive وSupabase Storage"), QStringLiteral("kyrTile"),
                      Destination::KyrManagement));
  grid_->addTile(tile(AppIcon::Assignment, PageKit::blue, QStringLiteral("الواجبات"),
                      QStringLiteral("متابعة الواجبات حسب المقرر"), QStringLiteral("homeworkTile"),
                      Destination::HomeworkOverview));
  // The address of the member lets tile() hand back the badge it creates, so the count can be set
  // later without looking the label up. Tiles added without this argument get no badge.
  grid_->addTile(tile(AppIcon::Bell, PageKit::orange, QStringLiteral("الإشعارات"),
                      QStringLiteral("رسائل وتنبيهات المعلم"), QStringLiteral("notificationsTile"),
                      Destination::TeacherNotifications, &notificationsBadge_));
  grid_->addTile(tile(AppIcon::Attendance, PageKit::teal, QStringLiteral("إدارة الحضور"),
                      QStringLiteral("تسجيل الحضور والغياب وQR"), QStringLiteral("attendanceTile"),
                      Destination::AttendanceManagement));
  notesTile_ = tile(AppIcon::Notes, PageKit::amber, QStringLiteral("ملاحظاتي وملصقاتي"),
                    QStringLiteral("مساحة خاصة للأفكار والملاحظات"), QStringLiteral("notesTile"), Destination::Notes);
  // Hidden explicitly before it joins the grid, so showing the section does not bring it up. It
  // stays hidden until a permissions signal finds that notes may be managed.
  notesTile_->hide();
  grid_->addTile(notesTile_);
  // The badge on this tile counts the pending join requests, because their entry lies inside the
  // sheet the tile leads to. makeMoreFunctionsSheet() puts its count on that same entry.
  grid_->addTile(tile(AppIcon::Category, PageKit::green, QStringLiteral("مختلف الوظائف"),
                      QStringLiteral("الطلاب والطلبات والشعب والمالية"), QStringLiteral("moreFunctionsTile"),
                      Destination::MoreFunctions, &moreFunctionsBadge_));
  column->addWidget(grid_);

  connect(&state_.access(), &TeacherHomeAccess::permissionsChanged, this, [this] {
    // Visibility is changed first and the grid laid out afterwards, so that the new arrangement is
    // worked out with the notes tile already in its new state. This runs in both directions, when
    // the permission is granted and when it is withdrawn.
    notesTile_->setVisible(state_.access().canManageNotes());
    grid_->relayout();
  });
  connect(&state_.counts(), &TeacherHomeCounts::notificationsCountChanged, this,
          [this] { setBadge(notificationsBadge_, state_.counts().unreadNotificationsCount()); });
  connect(&state_.overview(), &TeacherHomeOverview::figuresChanged, this,
          [this] { setBadge(moreFunctionsBadge_, state_.overview().pendingRequestsCount()); });
}

QWidget* FeatureSection::tile(AppIcon icon, const QColor& color, const QString& title, const QString& subtitle,
                              const QString& name, Destination where, QLabel** badge) {
  // The card is made without a parent and the constructor then passes it to the grid. The
  // destination is copied into the handler, since the parameter is gone by the time of a tap.
  TapCard* card = homeTapCard(nullptr, name, [this, where] { emit requested(where); });
  card->setToolTip(tx::plainToolTip(title));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 12, 12, 10);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(iconTile(card, icon, color, 42, 24));
  top->addStretch();
  if (badge) {
    *badge = makeBadge(card, name + QStringLiteral("Badge"));
    top->addWidget(*badge, 0, Qt::AlignTop);
  }
  column->addLayout(top);
  // Pushes the texts and the footer to the bottom, so they line up across tiles of equal height
  // while the icon and badge stay at the top.
  column->addStretch();
  column->addWidget(PageKit::label(card, title, name + QStringLiteral("Title"), 14, true));
  auto* subtitleLabel = PageKit::label(card, subtitle, name + QStringLiteral("Subtitle"), 12, false, homeMuted());
  subtitleLabel->setWordWrap(true);
  PageKit::limitLines(subtitleLabel, 2);
  column->addWidget(subtitleLabel);
  auto* footer = new QHBoxLayout;
  // The word and the arrow beside it are labels and not a button; the whole card takes the tap.
  footer->addWidget(PageKit::label(card, QStringLiteral("فتح"), name + QStringLiteral("Open"), 12, true, color));
  auto* arrow = tx::plainLabel({}, card);
  arrow->setPixmap(appIconPixmap(AppIcon::ArrowForward, 14, color));
  footer->addWidget(arrow);
  footer->addStretch();
  column->addLayout(footer);
  return card;
}

// ---- statistics ---------------------------------------------------------------------------------

namespace {

// The name is more than a label for tests or styles: showFigures() finds the number by it.
// "studentsStat" gives "studentsStatValue", so a card renamed here must be renamed there too, or
// its number stays at the initial 0.
QWidget* statCard(AppIcon icon, const QColor& color, const QString& label, const QString& name) {
  QFrame* card = homeCard(nullptr, name);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  row->addWidget(iconTile(card, icon, color, 40, 22));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  // Together with the stretch after the caption, this keeps the two lines centred vertically
  // beside the icon.
  column->addStretch();
  auto* value = PageKit::label(card, QStringLiteral("0"), name + QStringLiteral("Value"), 20, true, color);
  // Digits start at the right like the label under them.
  value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  column->addWidget(value);
  column->addWidget(PageKit::label(card, label, name + QStringLiteral("Label"), 12, false, homeMuted()));
  column->addStretch();
  row->addLayout(column, 1);
  return card;
}

// One figure of the side-by-side arrangement, with the caption over the amount. The amount starts
// empty and is found by showFigures() under the name plus "Metric", such as "totalFeesMetric".
QWidget* moneyMetric(QWidget* parent, const QString& label, const QString& name, bool emphasize) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(4);
  auto* caption = PageKit::label(box, label, name + QStringLiteral("MetricLabel"), 12, false, homeMuted());
  caption->setAlignment(Qt::AlignCenter);
  column->addWidget(caption);
  auto* value = PageKit::label(box, QString(), name + QStringLiteral("Metric"), emphasize ? 16 : 14, true,
                               emphasize ? homePrimary() : QColor());
  value->setAlignment(Qt::AlignCenter);
  column->addWidget(value);
  return box;
}

// The same figure for the stacked arrangement, with the caption and the amount at opposite ends of
// one line. Its amount label ends in "Row", such as "totalFeesRow", so it does not clash with the
// one from moneyMetric().
QWidget* moneyRow(QWidget* parent, const QString& label, const QString& name, bool emphasize) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 4, 0, 4);
  row->addWidget(PageKit::label(box, label, name + QStringLiteral("RowLabel"), 13, emphasize));
  row->addStretch();
  row->addWidget(PageKit::label(box, QString(), name + QStringLiteral("Row"), emphasize ? 16 : 14, true));
  return box;
}

}  // namespace

StatisticsSection::StatisticsSection(TeacherDashboardState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("statisticsSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(PageKit::label(this, QStringLiteral("النظرة العامة"), QStringLiteral("statisticsTitle"), 18, true));
  auto* grid = new ShapeGrid(&statisticsGridShape, 8, this);
  grid->setObjectName(QStringLiteral("statisticsGrid"));
  grid->addTile(
      statCard(AppIcon::School, PageKit::blue, QStringLiteral("إجمالي الطلاب"), QStringLiteral("studentsStat")));
  grid->addTile(
      statCard(AppIcon::CheckCircle, PageKit::green, QStringLiteral("المسددون"), QStringLiteral("paidStudentsStat")));
  grid->addTile(
      statCard(AppIcon::Warning, PageKit::red, QStringLiteral("غير المسددين"), QStringLiteral("unpaidStudentsStat")));
  grid->addTile(statCard(AppIcon::Hourglass, PageKit::orange, QStringLiteral("طلبات معلقة"),
                         QStringLiteral("pendingRequestsStat")));
  column->addWidget(grid);

  // The money card: three figures side by side from 480 pixels inside it, else three rows.
  moneyCard_ = homeCard(this, QStringLiteral("moneyCard"));
  QLabel* moneyTitle =
      PageKit::label(moneyCard_, QStringLiteral("الملخص المالي"), QStringLiteral("moneyTitle"), 15, true);
  QLabel* currency =
      PageKit::label(moneyCard_, QStringLiteral("₪"), QStringLiteral("moneyCurrency"), 16, true, homePrimary());
  QVBoxLayout* money = headedColumn(moneyCard_, {16, 14, 16, 14}, moneyTitle, currency);

  // Both arrangements are built once and kept. A resize only switches which of them is visible, so
  // no labels have to be rebuilt or refilled while the window is being dragged.
  moneyColumns_ = new QWidget(moneyCard_);
  moneyColumns_->setObjectName(QStringLiteral("moneyColumns"));
  auto* columns = new QHBoxLayout(moneyColumns_);
  columns->setContentsMargins(0, 0, 0, 0);
  moneyRows_ = new QWidget(moneyCard_);
  moneyRows_->setObjectName(QStringLiteral("moneyRows"));
  auto* rows = new QVBoxLayout(moneyRows_);
  rows->setContentsMargins(0, 0, 0, 0);
  const std::tuple<QString, QString, bool> figures[] = {
      {QStringLiteral("إجمالي الرسوم"), QStringLiteral("totalFees"), false},
      {QStringLiteral("إجمالي المدفوع"), QStringLiteral("totalPaid"), false},
      {QStringLiteral("إجمالي المتبقي"), QStringLiteral("totalRemaining"), true}};
  bool first = true;
  // One table feeds both arrangements, which keeps their order and captions the same. A divider
  // goes in before each figure but the first, so three figures get two dividers and none stands at
  // an edge.
  for (const auto& [label, name, emphasize] : figures) {
    if (!first) {
      columns->addWidget(divider(moneyColumns_, QFrame::VLine));
      rows->addWidget(divider(moneyRows_, QFrame::HLine));
    }
    first = false;
    // Equal stretch shares the spare width among the figures; the dividers have no stretch and
    // stay thin.
    columns->addWidget(moneyMetric(moneyColumns_, label, name, emphasize), 1);
    rows->addWidget(moneyRow(moneyRows_, label, name, emphasize));
  }
  money->addWidget(moneyColumns_);
  money->addWidget(moneyRows_);
  whenResized(moneyCard_, [this] { relayoutMoney(); });
  column->addWidget(moneyCard_);
  // Picks an arrangement right away, so the two are not both visible before the first resize.
  relayoutMoney();
  // Must come after all the cards are built, because the labels are looked up by name among this
  // section's descendants.
  showFigures();
  connect(&state_.overview(), &TeacherHomeOverview::figuresChanged, this, &StatisticsSection::showFigures);
}

void StatisticsSection::showFigures() {
  auto set = [this](const QString& name, const QString& text) {
    // The search goes through all levels below the section. A name that is not found is passed
    // over without a message, so a mistyped suffix shows only as a figure that does not change.
    if (auto* label = findChild<QLabel*>(name)) label->setText(text);
  };
  const StudentStatistics& s = state_.overview().statistics();
  set(QStringLiteral("studentsStatValue"), QString::number(s.students));
  set(QStringLiteral("paidStudentsStatValue"), QString::number(s.paidStudents));
  set(QStringLiteral("unpaidStudentsStatValue"), QString::number(s.unpaidStudents));
  set(QStringLiteral("pendingRequestsStatValue"), QString::number(state_.overview().pendingRequestsCount()));
  // These names must match the ones in the constructor's table, as the label names are put
  // together from them.
  const std::pair<QString, double> money[] = {{QStringLiteral("totalFees"), s.totalFees},
                                              {QStringLiteral("totalPaid"), s.totalPaid},
                                              {QStringLiteral("totalRemaining"), s.remaining}};
  // Each amount is written to both of its labels, the hidden one included, because a resize swaps
  // the arrangements without calling this method.
  for (const auto& [name, value] : money) {
    set(name + QStringLiteral("Metric"), ValueText::shekelText(value));
    set(name + QStringLiteral("Row"), ValueText::shekelText(value));
  }
}

void StatisticsSection::relayoutMoney() {
  // The 32 is the money card's left and right margins, 16 each, as given to headedColumn(); the
  // two must change together. With the threshold at 480, a contents width of 512 leaves exactly
  // 480 and shows the columns, while 500 leaves 468 and shows the rows.
  const int inside = moneyCard_->contentsRect().width() - 32;
  const bool sideBySide = inside >= kMoneyColumnsFrom;
  // Both widgets follow one condition, so exactly one of them is meant to be seen at any width.
  moneyColumns_->setVisible(sideBySide);
  moneyRows_->setVisible(!sideBySide);
}

// ---- quick actions and tool cards ---------------------------------------------------------------

QuickActions::QuickActions(TeacherDashboardState& state, QWidget* parent) : HomePart(state, parent) {
  setObjectName(QStringLiteral("quickActions"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto actionButton = [&](const QString& title, AppIcon icon, const QColor& color, const QString& name,
                          Destination where) {
    auto* button = new IconButton(title, icon, name, this, true);
    button->setMinimumHeight(48);
    PageKit::fillButton(button, color);
    connect(button, &QPushButton::clicked, this, [this, where] { emit requested(where); });
    // The same stretch for both buttons divides the row evenly between them, however long their
    // titles are.
    row->addWidget(button, 1);
    return button;
  };
  actionButton(QStringLiteral("إدارة الطلاب"), AppIcon::School, PageKit::blue, QStringLiteral("manageStudentsButton"),
               Destination::Students);
  QPushButton* requests = actionButton(QStringLiteral("طلبات الانضمام"), AppIcon::PersonAdd, PageKit::orange,
                                       QStringLiteral("enrollmentRequestsButton"), Destination::EnrollmentRequests);
  requestsBadge_ = makeBadge(requests, QStringLiteral("enrollmentRequestsButtonBadge"));
  // The badge is a child of the button and lies over it outside any layout, so it is placed by
  // hand. The position counts from the button's top left corner and is not mirrored in a
  // right-to-left layout.
  requestsBadge_->move(8, 4);
  connect(&state_.overview(), &TeacherHomeOverview::figuresChanged, this,
          [this] { setBadge(requestsBadge_, state_.overview().pendingRequestsCount()); });
}

// These cards show nothing from the state, so the class takes none and declares its own signal
// instead of deriving from HomePart.
ToolCards::ToolCards(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolCards"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  const ToolEntry cards[] = {{AppIcon::Calendar, PageKit::teal, QStringLiteral("إدارة الشعب والجداول الدراسية"),
                              QStringLiteral("أنشئ الشعب، وزّع الطلاب، ونظّم مواعيد الحصص"),
                              QStringLiteral("sectionsActionCard"), Destination::Sections},
                             {AppIcon::Payments, PageKit::green, QStringLiteral("الإدارة المالية"),
                              QStringLiteral("تابع الرسوم والمدفوعات والمبالغ المستحقة"),
                              QStringLiteral("financeActionCard"), Destination::Financial},
                             {AppIcon::PlayCircle, PageKit::deepPurple, QStringLiteral("معاينة فيديوهات المعلم"),
                              QStringLiteral("استعرض فيديوهات مقرراتك وشغّلها عبر مشغل KYR المحمي"),
                              QStringLiteral("videosActionCard"), Destination::VideoPreview},
                             {AppIcon::Document, PageKit::orange, QStringLiteral("مركز التقارير والتصدير"),
                              QStringLiteral("درجات الطلاب والحضور والواجبات والرسوم بصيغتي Excel وPDF"),
                              QStringLiteral("reportsActionCard"), Destination::Reports}};
  for (const ToolEntry& entry : cards) {
    // The destination is copied into the action: the table is local to this constructor, and a
    // reference into it would dangle by the time a card is tapped.
    TapCard* card = toolRow(
        this, entry, [this, where = entry.where] { emit requested(where); }, true);
    // Goes in after the texts, which take the spare width, and so lands at the end of the row.
    card->layout()->addWidget(chevron(card));
    column->addWidget(card);
  }
}

// ---- more functions -----------------------------------------------------------------------------

QDialog* makeMoreFunctionsSheet(QWidget* page, int pendingRequests) {
  // The sheet is only built here; showing it and reading its result are left to the caller. The
  // result is the one way a choice gets out, as the sheet sends no signal for a destination.
  auto* sheet = new BottomSheet(page, QStringLiteral("moreFunctionsSheet"), 0.82);
  QVBoxLayout* column = sheet->column();
  column->addWidget(
      PageKit::label(sheet, QStringLiteral("مختلف الوظائف"), QStringLiteral("moreFunctionsTitle"), 18, true));
  column->addWidget(PageKit::label(sheet, QStringLiteral("اختر الأداة التي تريد العمل عليها."),
                                   QStringLiteral("moreFunctionsHint"), 13, false, homeMuted()));
  const ToolEntry entries[] = {
      {AppIcon::School, PageKit::blue, QStringLiteral("إدارة الطلاب"), QStringLiteral("عرض الطلاب ومتابعة تسجيلاتهم"),
       QStringLiteral("studentsEntry"), Destination::Students},
      {AppIcon::PersonAdd, PageKit::orange, QStringLiteral("طلبات الانضمام"), QStringLiteral("مراجعة الطلبات المعلقة"),
       QStringLiteral("enrollmentRequestsEntry"), Destination::EnrollmentRequests},
      {AppIcon::PersonMinus, PageKit::red, QStringLiteral("طلبات الانسحاب"),
       QStringLiteral("مراجعة طلبات انسحاب الطلبة"), QStringLiteral("withdrawalRequestsEntry"),
       Destination::WithdrawalRequests},
      {AppIcon::Share, PageKit::deepPurple, QStringLiteral("مراجعة مشاركات الطلاب"),
       QStringLiteral("مراجعة المشاركات والموافقة عليها أو رفضها"), QStringLiteral("postsReviewEntry"),
       Destination::PostsReview},
      {AppIcon::Calendar, PageKit::teal, QStringLiteral("الشعب والجداول"), QStringLiteral("تنظيم الشعب ومواعيد الحصص"),
       QStringLiteral("sectionsEntry"), Destination::Sections},
      {AppIcon::Payments, PageKit::green, QStringLiteral("الإدارة المالية"), QStringLiteral("الرسوم والمدفوعات"),
       QStringLiteral("financeEntry"), Destination::Financial},
      {AppIcon::PlayCircle, PageKit::deepPurple, QStringLiteral("معاينة فيديوهات المعلم"),
       QStringLiteral("مكتبة الفيديوهات المحمية"), QStringLiteral("videosEntry"), Destination::VideoPreview},
      {AppIcon::Document, PageKit::orange, QStringLiteral("مركز التقارير والتصدير"),
       QStringLiteral("تقارير Excel وPDF لجميع بيانات المقرر"), QStringLiteral("reportsEntry"), Destination::Reports},
      {AppIcon::Send, PageKit::blue, QStringLiteral("إرسال إشعار"), QStringLiteral("إرسال رسالة للطلاب"),
       QStringLiteral("sendNotificationEntry"), Destination::SendNotifications},
  };
  for (const ToolEntry& e : entries) {
    // The offset keeps choices clear of the dialog's own results, Rejected (0) and Accepted (1).
    // SendNotifications has the value 1 and would look like a plain acceptance, but becomes 101;
    // Students, with the value 5, becomes 105. The receiver subtracts kSheetChoice, so reordering
    // the enum does no harm as long as both sides use it.
    const int answer = kSheetChoice + int(e.where);
    TapCard* tile = toolRow(
        sheet, e, [sheet, answer] { sheet->done(answer); }, false);
    QLabel* badge = makeBadge(tile, e.name + QStringLiteral("Badge"));
    // Only the join requests carry a count; the other rows pass 0. The number is the one given
    // when the sheet was made and does not follow the state while the sheet is open.
    setBadge(badge, e.where == Destination::EnrollmentRequests ? pendingRequests : 0);
    // The cast relies on toolRow() installing a QHBoxLayout. It is needed because the base
    // QLayout::addWidget() takes no alignment; if toolRow() changed to another kind of layout,
    // this would still compile but be undefined behaviour.
    auto* row = static_cast<QHBoxLayout*>(tile->layout());
    // A round counter, not one stretched to the row's height.
    row->addWidget(badge, 0, Qt::AlignVCenter);
    // Added after the badge, so the count stands between the texts and the arrow.
    row->addWidget(chevron(tile));
    column->addWidget(tile);
  }
  return sheet;
}

}  // namespace teacherhome
