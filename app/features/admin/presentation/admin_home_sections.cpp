/*
 * Builds the pieces of the administrator home: the bar, the refusal view, the welcome banner, the
 * figures, the management tiles, the tools and the footer. The sections load nothing themselves:
 * each builds its widgets once in its constructor, is brought up to date through calls such as
 * showState() or showFor(), and reports clicks by signals. Those update calls set both sides of
 * every condition, so they can be repeated in any order. The two grids ask a function for the
 * page's body width and shape themselves by it. Object names tie the parts together, in style
 * sheet selectors and in child lookups.
 */
#include "app/features/admin/presentation/admin_home_sections.h"
#include "platform/ui/plain_text.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/bare_column.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/count_badge.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/shape_grid.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/admin/presentation/admin_dashboard_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace adminhome {

namespace {

// The quiet tone shared by subtitles, arrows, the loading text and the footer.
const QColor kAdminMuted{0xFF6B6880};

// A plain-text label cut with an ellipsis where its width ends, on at most `lines` lines; the whole
// text stays in the "fullText" property and the tooltip.
class AdminElidedLabel : public QLabel {
 public:
  // The height is fixed from the line count at once, so a card keeps its size whether the text
  // fills its lines or not. The font therefore has to be set before the height is taken, and a
  // later font change would need both the height and refit() again.
  AdminElidedLabel(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold, int lines,
                   const QColor& color = {})
      : QLabel(parent), full_(text), lines_(lines) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setWordWrap(lines > 1);
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    setFont(f);
    if (color.isValid()) PageKit::setColor(this, color);
    // Ignored horizontally, so a long text can't widen its card; the label takes the width it is
    // given and cuts the text to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setFixedHeight(fontMetrics().lineSpacing() * lines + 2);
    // The displayed text may be shortened and hold added line breaks, so this property is where
    // the whole text can be read back.
    setProperty("fullText", text);
    setToolTip(tx::plainToolTip(text));
    CardParts::startAligned(this);
    refit();
  }

 protected:
  // The cut depends on the width, so it is worked out again at each resize.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refit();
  }

 private:
  // Lays the text out by hand, line by line, and writes the result back with explicit breaks,
  // because QLabel itself can't put an ellipsis on wrapped text. It always starts from full_, so a
  // label that grows wider gets back the words it had lost.
  void refit() {
    // Lines are measured 2 px narrower than the label, and a room of 8 px or less counts as not
    // laid out yet: the full text stands until a resize brings a usable width.
    const int room = width() - 2;
    if (room <= 8) {
      setText(full_);
      return;
    }
    QTextLayout layout(full_, font());
    QTextOption option;
    // The label's own direction is passed on, so the text is measured the way it will be drawn,
    // right to left in an Arabic layout.
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int lastStart = 0;
    bool cut = false;
    for (int i = 0;; ++i) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(room);
      // The last permitted line is not stored like the others: only its start is kept, together
      // with whether text remains behind it. With two lines and a text of 50 characters whose
      // second line covers 20 to 39, lastStart is 20 and cut is true, since 40 < 50.
      if (i == lines_ - 1) {
        lastStart = line.textStart();
        cut = line.textStart() + line.textLength() < full_.size();
        break;
      }
      // A wrapped line carries the space it broke at; trimming drops it before the lines are
      // joined.
      shown << full_.mid(line.textStart(), line.textLength()).trimmed();
      // Keeps the start of what is still unplaced, so a text that ends before the last permitted
      // line leaves an empty rest rather than repeating its final line.
      lastStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = full_.mid(lastStart);
    // The whole remainder is passed to the eliding, not just the last line's words, so the
    // ellipsis appears as soon as that remainder is wider than the room. Without a cut the
    // remainder is exactly the last line.
    const QString last = cut ? fontMetrics().elidedText(rest, Qt::ElideRight, room) : rest;
    shown << last;
    const QString text = shown.join(QLatin1Char('\n'));
    // Setting an unchanged text is skipped, so a resize that moves no break causes no further
    // layout work.
    if (text != this->text()) setText(text);
  }

  QString full_;
  int lines_;
};

// The theme has no tertiary tone of its own: as the seed-based schemes make it, the primary's
// hue turned by 60 degrees.
QColor adminTertiaryOf(const QColor& primary) {
  // The hue wraps round the circle: 320 becomes 20. A grey has the hue -1 in Qt, which gives 59
  // here, but its saturation of 0 keeps it grey.
  const QColor hsl = primary.toHsl();
  return QColor::fromHsl((hsl.hslHue() + 60) % 360, hsl.hslSaturation(), hsl.lightness());
}

// A centred, wrapping line whose text comes from elsewhere (a refusal, a failure): never read as
// markup.
QLabel* adminCentredText(QWidget* parent, const QString& name, int size, bool bold, const QColor& color = {}) {
  // Starts empty; the owner fills it in once the reason is known. An invalid colour is the default
  // for callers that want none of their own.
  QLabel* label = PageKit::label(parent, QString(), name, size, bold, color);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

QToolButton* adminBarButton(QWidget* parent, AppIcon icon, const QString& tooltip, const QString& name) {
  QToolButton* button = barButton(parent, icon, QColor(0x1F, 0x1B, 0x2E), tooltip, name);
  // The sign-out indicator is placed by hand from this 44, so the two have to change together.
  button->setFixedSize(44, 44);
  return button;
}

// A management tile's or a figure's column: the icon tile over the card's start, the arrow (when
// the card opens a page) at its end, and the texts the caller adds pushed to the bottom.
QVBoxLayout* tiledColumn(QWidget* card, int verticalMargin, int spacing, QWidget* tile, QWidget* arrow) {
  // Installs the layout on the card itself, so it may be called once per card, and the caller adds
  // the texts to the layout it returns.
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, verticalMargin, 16, verticalMargin);
  column->setSpacing(spacing);
  auto* top = new QHBoxLayout;
  top->addWidget(tile);
  top->addStretch();
  // The stretch before it pushes the arrow to the far end. Without an arrow the row keeps the icon
  // tile at the start.
  if (arrow) top->addWidget(arrow);
  column->addLayout(top);
  // Widgets the caller adds come after this stretch, which is what holds them at the bottom of a
  // card taller than its content.
  column->addStretch();
  return column;
}

// A section and its heading, stacked with the home column's spacing.
QVBoxLayout* sectionColumn(QWidget* section) {
  // No margins of its own, since the section already sits inside the page's column.
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  return column;
}

}  // namespace

// The names of the icon and the two labels are made from the heading's name, and callers rely on
// that: the management section finds its title as "gridHeading" + "Title". Changing a suffix here
// breaks such lookups without a compile error.
QWidget* sectionHeading(QWidget* parent, const QString& name, AppIcon icon, const QColor& color, const QString& title,
                        const QString& subtitle) {
  auto* heading = new QWidget(parent);
  heading->setObjectName(name);
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(12);
  // Aligned to the top, so the icon stays beside the title when the subtitle wraps onto more
  // lines.
  row->addWidget(CardParts::iconTile(heading, name + QStringLiteral("Icon"), icon, color, 20, 38, 11), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = PageKit::label(heading, title, name + QStringLiteral("Title"), 18, true);
  QFont f = titleLabel->font();
  f.setWeight(QFont::ExtraBold);
  titleLabel->setFont(f);
  texts->addWidget(titleLabel);
  // The subtitle wraps and its column takes the stretch in the row, so a narrow page makes the
  // heading taller instead of wider.
  auto* sub = PageKit::label(heading, subtitle, name + QStringLiteral("Subtitle"), 12, false, kAdminMuted);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  return heading;
}

// ---- the app bar ----------------------------------------------------------------------------------

AdminHomeBar::AdminHomeBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("adminHomeBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  // Made for a count of zero; showState() later sets the visibility, the count and the tooltip
  // together.
  support_ = new BadgeToolButton(AppIcon::Headset, supportTooltip(0), QStringLiteral("supportButton"), this);
  connect(support_, &QToolButton::clicked, this, &AdminHomeBar::supportRequested);
  row->addWidget(support_);

  auto* appBar = new AppBar(QStringLiteral("لوحة تحكم الإدارة"), true, this);
  setHomeHeading(appBar,
                 CardParts::filledTile(appBar, QStringLiteral("admin"), AppIcon::Badge, 18, 32,
                                       AppTheme::light().scheme.primary, 10, QStringLiteral("adminHomeTitleIcon")),
                 QStringLiteral("adminHomeTitle"));
  refresh_ = adminBarButton(appBar, AppIcon::Refresh, QStringLiteral("تحديث الإحصائيات"), QStringLiteral("refreshButton"));
  connect(refresh_, &QToolButton::clicked, this, [this] {
    emit refreshRequested();
    PageKit::refreshed();
  });
  appBar->addAction(refresh_);
  signOut_ = adminBarButton(appBar, AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"));
  connect(signOut_, &QToolButton::clicked, this, &AdminHomeBar::signOutRequested);
  // While a sign-out runs, a small turning indicator stands in the icon's place.
  auto* busy = new BusyIndicator(18, 2, signOut_);
  busy->setObjectName(QStringLiteral("signOutBusy"));
  // The indicator lies over the button as its child; mouse events pass through it to the button
  // beneath.
  busy->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The button has no layout to centre a child, so the place is worked out: (44 - 18) / 2 = 13 px
  // from the left and the top.
  busy->move((44 - 18) / 2, (44 - 18) / 2);
  busy->hide();
  signOutBusy_ = busy;
  appBar->addAction(signOut_);
  row->addWidget(appBar, 1);
}

// Takes the whole state of the bar in one call and sets each part anew, so nothing from an earlier
// state can linger, such as an indicator after a failed sign-out.
void AdminHomeBar::showState(bool mayWorkSupport, int unreadSupport, bool loading, bool signingOut) {
  support_->setVisible(mayWorkSupport);
  support_->setCount(unreadSupport);
  support_->setToolTip(tx::plainToolTip(supportTooltip(unreadSupport)));
  // Disabled while figures load, so a second refresh can't be asked for from here in the meantime.
  refresh_->setEnabled(!loading);
  signOut_->setEnabled(!signingOut);
  // The icon is emptied rather than covered, or it would show through the turning indicator. Its
  // colour repeats the one adminBarButton() used, so the button looks the same once the icon
  // returns.
  signOut_->setIcon(signingOut ? QIcon() : appIcon(AppIcon::Logout, QColor(0x1F, 0x1B, 0x2E)));
  signOutBusy_->setVisible(signingOut);
}

// ---- a refused account ----------------------------------------------------------------------------

AdminRefusedView::AdminRefusedView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("refusedView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  // This stretch and the one at the end share the spare height and so centre the content
  // vertically.
  column->addStretch();
  column->addWidget(
      PageKit::icon(this, QStringLiteral("lock"), AppIcon::Lock, PageKit::red, 56, QStringLiteral("refusedIcon")), 0,
      Qt::AlignCenter);
  // Plain text, since the reason can be a failure's own words.
  reason_ = adminCentredText(this, QStringLiteral("refusedText"), 16, true);
  column->addWidget(reason_);
  auto* button = PageKit::iconButton(this, QStringLiteral("تسجيل الخروج"), AppIcon::Logout,
                                     QStringLiteral("refusedSignOutButton"));
  // Carries the same request as the bar's button; the sign-out itself is left to the listener.
  connect(button, &QPushButton::clicked, this, &AdminRefusedView::signOutRequested);
  column->addWidget(button, 0, Qt::AlignCenter);
  column->addStretch();
}

// Replaces the text whole, so it can be called again when the reason changes.
void AdminRefusedView::setReason(const QString& text) { reason_->setText(text); }

// ---- the welcome banner ---------------------------------------------------------------------------

AdminWelcomeSection::AdminWelcomeSection(QWidget* parent) : QFrame(parent) {
  QFrame* banner = this;
  banner->setObjectName(QStringLiteral("welcomeHeader"));
  // Lets the style sheet paint the frame's background, on which the gradient and the round corners
  // depend.
  banner->setAttribute(Qt::WA_StyledBackground);
  const tx::ColorScheme scheme = AppTheme::light().scheme;
  // The selectors go by object name, so renaming the pill, the emblem or either button below loses
  // its look silently. %1 stands twice and both are filled with the primary colour: the gradient's
  // start and the text of the white button. The gradient runs from the top right corner to the
  // bottom left.
  banner->setStyleSheet(
      QStringLiteral(
          "QFrame#welcomeHeader { background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
          "border-radius: 20px; }"
          "QFrame#welcomeHeader QLabel { color: #ffffff; background: transparent; }"
          "QFrame#welcomeHeader QLabel#welcomePill { background: rgba(255,255,255,46); border-radius: 11px; "
          "padding: 3px 12px; font-size: 12px; font-weight: 600; }"
          "QFrame#welcomeHeader QLabel#welcomeEmblem { background: rgba(255,255,255,40); }"
          "QFrame#welcomeHeader QPushButton#welcomeStudentsButton { color: #ffffff; background: transparent; "
          "border: 1px solid rgba(255,255,255,170); }"
          "QFrame#welcomeHeader QPushButton#welcomeTeachersButton { color: %1; background: #ffffff; border: none; }")
          .arg(scheme.primary.name(), adminTertiaryOf(scheme.primary).name()));
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(26, 22, 26, 22);
  row->setSpacing(20);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* pill = PageKit::label(banner, QStringLiteral("Talvorix • الإدارة المركزية"), QStringLiteral("welcomePill"));
  pill->setWordWrap(false);
  // Fixed in both directions, so the pill's rounded background ends with its text instead of
  // stretching across the banner.
  pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addWidget(pill, 0, Qt::AlignLeading);
  title_ =
      PageKit::label(banner, QStringLiteral("مرحبًا بك في لوحة الإدارة"), QStringLiteral("welcomeTitle"), 27, true);
  title_->setWordWrap(true);
  column->addWidget(title_);
  auto* line = PageKit::label(
      banner, QStringLiteral("أدر حسابات المستخدمين والمعلمين والطلاب، وتابع المؤشرات الأساسية للمنصة من مكان واحد."),
      QStringLiteral("welcomeLine"), 14);
  line->setWordWrap(true);
  column->addWidget(line);
  auto* buttons = new QWidget(banner);
  buttons->setObjectName(QStringLiteral("welcomeButtons"));
  auto* flow = new FlowLayout(buttons, 10);
  flow->setContentsMargins(0, 6, 0, 0);
  auto* teachers = PageKit::iconButton(buttons, QStringLiteral("إدارة المعلمين"), AppIcon::School,
                                       QStringLiteral("welcomeTeachersButton"), true);
  // On the banner the filled button is white, so its icon takes the banner's colour.
  teachers->setIcon(appIcon(AppIcon::School, scheme.primary, 20));
  // The routes equal those of the matching tiles in managementTiles(); a moved page has to be
  // changed in both places.
  connect(teachers, &QPushButton::clicked, this, [this] { emit routeRequested(QStringLiteral("/admin/teachers")); });
  flow->addWidget(teachers);
  auto* students = PageKit::iconButton(buttons, QStringLiteral("إدارة الطلاب"), AppIcon::Person,
                                       QStringLiteral("welcomeStudentsButton"), false);
  // The outlined button stands directly on the gradient, so its icon is white like its text.
  students->setIcon(appIcon(AppIcon::Person, QColor(Qt::white), 20));
  connect(students, &QPushButton::clicked, this, [this] { emit routeRequested(QStringLiteral("/admin/students")); });
  flow->addWidget(students);
  teachers_ = teachers;
  students_ = students;
  column->addWidget(buttons);
  row->addLayout(column, 1);
  // Has neither size nor picture yet: fitTo() gives it both, so the banner needs that call before
  // the emblem can show properly.
  emblem_ = tx::plainLabel({}, banner);
  emblem_->setObjectName(QStringLiteral("welcomeEmblem"));
  emblem_->setAlignment(Qt::AlignCenter);
  row->addWidget(emblem_, 0, Qt::AlignVCenter);
}

// The keys are those of the teachers and students tiles, so a shortcut shows exactly when its tile
// does. They are written out again here and must follow any change in the table.
void AdminWelcomeSection::showFor(bool primary, const QSet<QString>& keys) {
  teachers_->setVisible(primary || keys.contains(QStringLiteral("manage_teachers")));
  students_->setVisible(primary || keys.contains(QStringLiteral("manage_students")));
}

void AdminWelcomeSection::fitTo(int bodyWidth) {
  QFont f = title_->font();
  const int titleSize = bodyWidth >= 400 ? 27 : 21;
  // The font is set only when the size really changes, so a resize within one range leaves the
  // title's layout alone.
  if (f.pixelSize() != titleSize) {
    f.setPixelSize(titleSize);
    title_->setFont(f);
  }
  // Three breakpoints work side by side: 400 for the title, 600 for showing the emblem, 1000 for
  // its size. A body 700 wide gets the 27 px title and an 88 px emblem; one 500 wide has the same
  // title and no emblem.
  const int across = bodyWidth >= 1000 ? 124 : 88;
  emblem_->setVisible(bodyWidth >= 600);
  // The width doubles as the record of what was last drawn. After the first drawing the picture
  // and the ground are made again only when the size switches between 88 and 124.
  if (emblem_->width() != across) {
    emblem_->setFixedSize(across, across);
    emblem_->setPixmap(appIconPixmap(AppIcon::Badge, across / 2, Qt::white));
    // A radius of half the side makes the square a circle: 62 for 124, 44 for 88.
    SurfaceStyle::apply(emblem_, {.ground = SurfaceStyle::glass, .radius = across / 2});
  }
}

// ---- the platform's figures -----------------------------------------------------------------------

AdminStatisticsSection::AdminStatisticsSection(QWidget* parent, std::function<int()> bodyWidth)
    : QWidget(parent), bodyWidth_(std::move(bodyWidth)) {
  // The stack has to exist before buildFigures() runs, as the figures are created inside it. The
  // loading card and the figures stay for the section's whole life; an error view comes and goes
  // beside them.
  setObjectName(QStringLiteral("statisticsSection"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);

  // While the first figures load.
  auto* loading = PageKit::card(stack_, QStringLiteral("statisticsLoading"));
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->setContentsMargins(20, 26, 20, 26);
  loadingColumn->addWidget(new BusyIndicator(28, 3, loading), 0, Qt::AlignCenter);
  auto* loadingText = PageKit::label(loading, QStringLiteral("جارٍ تحميل إحصائيات المنصة..."),
                                     QStringLiteral("statisticsLoadingText"), 13, false, kAdminMuted);
  loadingText->setAlignment(Qt::AlignCenter);
  loadingColumn->addWidget(loadingText);
  // Remembered so that bringToFront() can tell the two lasting views from an error view.
  loading_ = loading;
  stack_->addWidget(loading);

  shown_ = buildFigures();
  stack_->addWidget(shown_);
  outer->addWidget(stack_);
}

// The figures, with the bar of a later failure above them.
QWidget* AdminStatisticsSection::buildFigures() {
  QVBoxLayout* column = nullptr;
  // bareColumn() hands its layout back through column, which is null until this call.
  QWidget* shown = bareColumn(stack_, QStringLiteral("statisticsShown"), column, 12);
  auto* bar = PageKit::card(shown, QStringLiteral("statisticsErrorBar"));
  SurfaceStyle::apply(bar, {.ground = PageKit::tint(PageKit::orange, 30), .radius = 12, .border = PageKit::orange});
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 8, 8, 8);
  barRow->addWidget(PageKit::icon(bar, QStringLiteral("warning"), AppIcon::Warning, PageKit::orange, 20));
  errorBarText_ = PageKit::label(bar, QString(), QStringLiteral("statisticsErrorBarText"), 13);
  // The failure's words come from elsewhere, so they must not be read as markup.
  errorBarText_->setTextFormat(Qt::PlainText);
  errorBarText_->setWordWrap(true);
  barRow->addWidget(errorBarText_, 1);
  errorBarRetry_ = adminBarButton(bar, AppIcon::Refresh, QStringLiteral("إعادة المحاولة"),
                                  QStringLiteral("statisticsErrorBarRetry"));
  // Retrying from the bar and from the full error view raises the same signal, so the listener
  // needs no distinction.
  connect(errorBarRetry_, &QToolButton::clicked, this, &AdminStatisticsSection::retryRequested);
  barRow->addWidget(errorBarRetry_);
  errorBar_ = bar;
  column->addWidget(bar);
  // The width the grid passes in is ignored: the shape follows the page's body width, on which the
  // breakpoints in statShape() are based. The function is copied into the grid's callback.
  auto* grid = new ShapeGrid([width = bodyWidth_](int) { return statShape(width()); }, 14, shown);
  grid->setObjectName(QStringLiteral("statisticsGrid"));
  for (const StatCard& stat : statCards()) {
    auto* card = new TapCard(nullptr, QStringLiteral("stat_") + stat.key);
    CardParts::lookLikeCard(card);
    // The route decides three things together: whether the card can be tapped, whether it shows
    // the hand cursor and whether it has an arrow. A card without one is a plain display.
    card->setTappable(!stat.route.isEmpty());
    if (!stat.route.isEmpty()) card->setCursor(Qt::PointingHandCursor);
    QWidget* tile = CardParts::iconTile(card, stat.key + QStringLiteral("Icon"), stat.icon, stat.accent, 20, 38, 11);
    QWidget* arrow = stat.route.isEmpty()
                         ? nullptr
                         : PageKit::icon(card, QStringLiteral("outward"), AppIcon::ArrowForward, kAdminMuted, 16,
                                         QStringLiteral("stat_") + stat.key + QStringLiteral("Arrow"));
    QVBoxLayout* cardColumn = tiledColumn(card, 12, 4, tile, arrow);
    // One line only, cut with an ellipsis, so each card's title takes the same height.
    cardColumn->addWidget(new AdminElidedLabel(
        card, stat.title, QStringLiteral("stat_") + stat.key + QStringLiteral("Title"), 12, false, 1, kAdminMuted));
    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    auto* value = PageKit::label(card, QStringLiteral("0"),
                                 QStringLiteral("stat_") + stat.key + QStringLiteral("Value"), 27, true, stat.accent);
    QFont f = value->font();
    f.setWeight(QFont::Black);
    value->setFont(f);
    // Neither the number nor the small text beside it wraps, which keeps them on one row, set
    // along its bottom edge.
    value->setWordWrap(false);
    figures->addWidget(value, 0, Qt::AlignBottom);
    auto* sub = PageKit::label(card, stat.subtitle, QStringLiteral("stat_") + stat.key + QStringLiteral("Subtitle"),
                               10, false, kAdminMuted);
    sub->setWordWrap(false);
    figures->addWidget(sub, 0, Qt::AlignBottom);
    figures->addStretch();
    cardColumn->addLayout(figures);
    // The labels are filed under the figure's key, the same key showState() uses to look up the
    // number.
    values_.insert(stat.key, value);
    // Copied into the handler by value, so the tap doesn't depend on the loop's reference.
    const QString route = stat.route;
    if (!route.isEmpty()) connect(card, &TapCard::tapped, this, [this, route] { emit routeRequested(route); });
    grid->addTile(card);
  }
  column->addWidget(grid);
  return shown;
}

// Chooses one of three views by whether figures were ever loaded. With none, loading shows the
// waiting card and a failure the full error view. With some, they stay in front whatever happens,
// and a failure just adds the bar above them. Loading is tested first, so a retry after a first
// failure goes back to the waiting card.
void AdminStatisticsSection::showState(const QMap<QString, int>& figures, bool loading,
                                  const std::optional<QString>& error) {
  if (loading && figures.isEmpty()) return bringToFront(loading_);
  if (error && figures.isEmpty()) {
    // The kit's error view, made again only when the failure's text changed.
    QWidget* failed = failed_;
    // A repeated state with the same text keeps the existing view, so the button the user may be
    // pressing isn't replaced under them.
    if (!failed || failedText_ != *error) {
      failed = PageKit::errorView(stack_, QStringLiteral("تعذر تحميل إحصائيات لوحة الإدارة"), *error,
                                  [this] { emit retryRequested(); }, AppIcon::WifiOff);
      failed->setObjectName(QStringLiteral("statisticsError"));
      failedText_ = *error;
      // The earlier error view, if any, is still in the stack here; bringToFront() removes it once
      // the new one is in front.
      stack_->addWidget(failed);
    }
    if (auto* retry = failed->findChild<QPushButton*>(QStringLiteral("retryButton"))) retry->setEnabled(!loading);
    bringToFront(failed);
    return;
  }
  // Hidden again as soon as a state without an error arrives, so a successful refresh clears the
  // notice.
  errorBar_->setVisible(error.has_value());
  if (error) errorBarText_->setText(QStringLiteral("تعذر تحديث البيانات: ") + *error);
  errorBarRetry_->setEnabled(!loading);
  // Goes by the cards, not by the map: a figure without a card is passed over and a card without a
  // figure shows 0. With users = 12 alone in the map, the users card shows 12 and the others 0.
  for (auto it = values_.cbegin(); it != values_.cend(); ++it)
    it.value()->setText(QString::number(figures.value(it.key(), 0)));
  bringToFront(shown_);
}

void AdminStatisticsSection::bringToFront(QWidget* view) {
  // The order matters: the new view comes to the front before the old error view is discarded, and
  // failed_ is overwritten last because the test between still needs the old pointer.
  stack_->setCurrentWidget(view);
  // An error view not in front any more goes; a new failure makes its own.
  if (failed_ && failed_ != view) PageKit::discard(failed_);
  // Set just for an error view. For the two lasting views it becomes null, so they can't be
  // discarded at the next change.
  failed_ = view != loading_ && view != shown_ ? view : nullptr;
  // The stack takes the height of the view in front.
  for (int i = 0; i < stack_->count(); ++i) {
    QWidget* shown = stack_->widget(i);
    // QStackedWidget sizes itself by its largest page, but a page whose vertical policy is Ignored
    // counts as having no height. Without this the short waiting card would leave a gap as tall as
    // the whole grid of figures.
    shown->setSizePolicy(QSizePolicy::Preferred, shown == view ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  }
  stack_->adjustSize();
}

// ---- the management tiles -------------------------------------------------------------------------

AdminManagementSection::AdminManagementSection(QWidget* parent, std::function<int()> bodyWidth) : QWidget(parent) {
  // Creates a card for each tile whatever the role; showFor() then hides those not permitted. A
  // change of keys therefore needs no rebuilding.
  setObjectName(QStringLiteral("managementSection"));
  QVBoxLayout* column = sectionColumn(this);
  QWidget* heading = sectionHeading(this, QStringLiteral("gridHeading"), AppIcon::Category, PageKit::deepPurple,
                                    QStringLiteral("بوابات الإدارة"), QStringLiteral("الوصول إلى أقسام إدارة المنصة"));
  // Found by the names sectionHeading() forms, since it returns only the heading. showFor() uses
  // both labels unchecked, so the names have to match.
  title_ = heading->findChild<QLabel*>(QStringLiteral("gridHeadingTitle"));
  subtitle_ = heading->findChild<QLabel*>(QStringLiteral("gridHeadingSubtitle"));
  column->addWidget(heading);
  // An empty grid alone reads as a page that failed to load.
  noSections_ = PageKit::notice(this,
                                QStringLiteral("لا توجد أقسام مصرح لك بها حاليًا. اطلب من المدير الأساسي منحك "
                                               "صلاحية الوصول إلى الأقسام التي تحتاجها."),
                                PageKit::blue, QStringLiteral("noSectionsNotice"), AppIcon::Info);
  // Hidden until showFor() has found that no tile is permitted.
  noSections_->hide();
  column->addWidget(noSections_);
  // The width function is moved into the grid's callback, as nothing else in this section needs
  // it.
  grid_ = new ShapeGrid([width = std::move(bodyWidth)](int) { return tileShape(width()); }, 14, this);
  grid_->setObjectName(QStringLiteral("managementGrid"));
  for (int i = 0; i < managementTiles().size(); ++i) {
    TapCard* card = tileCard(i);
    // Filed under the tile's name, the key by which showFor() finds the card again.
    tiles_.insert(managementTiles()[i].name, card);
    grid_->addTile(card);
  }
  column->addWidget(grid_);
}

TapCard* AdminManagementSection::tileCard(int index) {
  // A reference into the static table, valid for as long as the program runs.
  const ManagementTile& tile = managementTiles()[index];
  auto* card = new TapCard(nullptr, tile.name);
  CardParts::lookLikeCard(card);
  card->setCursor(Qt::PointingHandCursor);
  // The title label may be cut short, so the card itself carries the whole title for screen
  // readers.
  card->setAccessibleName(tile.title);
  QWidget* icon = CardParts::iconTile(card, tile.name + QStringLiteral("Icon"), tile.icon, tile.accent, 24, 46, 13);
  QWidget* arrow = PageKit::icon(card, QStringLiteral("forward"), AppIcon::ArrowForward, kAdminMuted, 18);
  QVBoxLayout* column = tiledColumn(card, 14, 6, icon, arrow);
  column->addWidget(new AdminElidedLabel(card, tile.title, tile.name + QStringLiteral("Title"), 15, true, 1));
  column->addWidget(
      new AdminElidedLabel(card, tile.subtitle, tile.name + QStringLiteral("Subtitle"), 12, false, 2, kAdminMuted));
  // Empty for the support tile: its tap sends an empty route, and the receiver has to treat that
  // as the request for support rather than as a page.
  const QString route = tile.route;
  connect(card, &TapCard::tapped, this, [this, route] { emit routeRequested(route); });
  return card;
}

void AdminManagementSection::showFor(bool primary, const QSet<QString>& keys) {
  // An assistant reads a different heading, because the grid then shows just the sections granted
  // to them.
  title_->setText(primary ? QStringLiteral("بوابات الإدارة") : QStringLiteral("الأقسام المصرح بها"));
  subtitle_->setText(primary ? QStringLiteral("الوصول إلى أقسام إدارة المنصة")
                             : QStringLiteral("تظهر هنا الأقسام التي منحك المدير الأساسي صلاحية الوصول إليها"));
  bool changed = false;
  bool any = false;
  for (const ManagementTile& tile : managementTiles()) {
    TapCard* card = tiles_.value(tile.name);
    const bool visible = tileShown(tile, primary, keys);
    any = any || visible;
    // isHidden() tells whether the card itself was hidden, not whether it is on screen, so the
    // comparison holds even while the page isn't shown yet. Equal values mean the card is in the
    // wrong state: hidden though permitted, or the reverse.
    if (card->isHidden() == visible) {
      card->setHidden(!visible);
      changed = true;
    }
  }
  // Follows the result for the whole table, so the notice goes again as soon as one tile is
  // granted.
  noSections_->setVisible(!any);
  // Hiding a card leaves its place to be closed by the grid. The relayout is skipped when no card
  // changed, which keeps repeated calls with the same keys cheap.
  if (changed) grid_->relayout();
}

// ---- the system tools -----------------------------------------------------------------------------

AdminToolsSection::AdminToolsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolsSection"));
  QVBoxLayout* outer = sectionColumn(this);
  outer->addWidget(sectionHeading(this, QStringLiteral("toolsHeading"), AppIcon::Construction, PageKit::green,
                                  QStringLiteral("أدوات النظام"),
                                  QStringLiteral("أدوات مساعدة لفحص الحسابات ومتابعة سلامة الوصول")));
  // cardColumn() returns the card together with its layout; the card is the parent of the widgets
  // and the layout places them.
  const auto [card, column] = PageKit::cardColumn(this, QStringLiteral("accountCheckCard"), {18, 16, 18, 16}, 10);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(CardParts::iconTile(card, QStringLiteral("searchList"), AppIcon::Search, PageKit::green, 22, 44, 12),
                 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(
      PageKit::label(card, QStringLiteral("فحص حساب المعلم القديم"), QStringLiteral("accountCheckTitle"), 15, true));
  auto* text = PageKit::label(
      card, QStringLiteral("تشغيل فحص الحساب المحدد في إعدادات المستودع وعرض نتيجة الملف الشخصي والمصادقة."),
      QStringLiteral("accountCheckText"), 13, false, kAdminMuted);
  text->setWordWrap(true);
  texts->addWidget(text);
  // The texts take the stretch, so the description wraps beside the icon and the icon keeps its
  // size.
  top->addLayout(texts, 1);
  column->addLayout(top);
  // Kept as a member because showChecking() turns it busy and back.
  check_ = new IconButton(QStringLiteral("بدء فحص الحساب"), AppIcon::Checklist, QStringLiteral("accountCheckButton"),
                          card, true);
  check_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(check_, &QPushButton::clicked, this, &AdminToolsSection::checkRequested);
  column->addWidget(check_);
  outer->addWidget(card);
}

// The text is passed in both directions, though it describes the running check. The check itself
// belongs to the state; this only shows it.
void AdminToolsSection::showChecking(bool checking) { check_->setBusy(checking, QStringLiteral("جارٍ فحص الحساب...")); }

// ---- the footer -----------------------------------------------------------------------------------

QWidget* homeFooter(QWidget* parent) {
  // Built as a plain widget without a class, since nothing in it changes after it is made.
  auto* footer = new QWidget(parent);
  footer->setObjectName(QStringLiteral("adminHomeFooter"));
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(0, 12, 0, 0);
  footerColumn->setSpacing(2);
  auto* brand = new QHBoxLayout;
  // A stretch on either side centres the icon and the brand as one group.
  brand->addStretch();
  brand->addWidget(PageKit::icon(footer, QStringLiteral("shield"), AppIcon::Lock, kAdminMuted, 16));
  brand->addWidget(PageKit::label(footer, QStringLiteral("Talvorix • لوحة الإدارة"), QStringLiteral("footerBrand"), 12,
                                  true, kAdminMuted));
  brand->addStretch();
  footerColumn->addLayout(brand);
  auto* note = PageKit::label(footer, QStringLiteral("تُعرض الإحصائيات وفق البيانات التي يسمح بها Supabase."),
                              QStringLiteral("footerNote"), 10, false, kAdminMuted);
  note->setAlignment(Qt::AlignCenter);
  // Wraps, so the sentence doesn't set a minimum width for a narrow page.
  note->setWordWrap(true);
  footerColumn->addWidget(note);
  return footer;
}

}  // namespace adminhome
