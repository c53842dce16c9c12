#include "app/features/admin/presentation/admin_dashboard_page.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/bare_column.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/count_badge.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/shape_grid.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_home_repository.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using tx::Json;
using namespace adminhome;

namespace {

const QColor kAdminMuted{0xFF6B6880};

// A plain-text label cut with an ellipsis where its width ends, on at most `lines` lines; the whole
// text stays in the "fullText" property and the tooltip.
class AdminElidedLabel : public QLabel {
 public:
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
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setFixedHeight(fontMetrics().lineSpacing() * lines + 2);
    setProperty("fullText", text);
    setToolTip(text);
    CardParts::startAligned(this);
    refit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refit();
  }

 private:
  void refit() {
    const int room = width() - 2;
    if (room <= 8) {
      setText(full_);
      return;
    }
    QTextLayout layout(full_, font());
    QTextOption option;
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
      if (i == lines_ - 1) {
        lastStart = line.textStart();
        cut = line.textStart() + line.textLength() < full_.size();
        break;
      }
      shown << full_.mid(line.textStart(), line.textLength()).trimmed();
      lastStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = full_.mid(lastStart);
    const QString last = cut ? fontMetrics().elidedText(rest, Qt::ElideRight, room) : rest;
    shown << last;
    const QString text = shown.join(QLatin1Char('\n'));
    if (text != this->text()) setText(text);
  }

  QString full_;
  int lines_;
};

// The theme has no tertiary tone of its own: as the seed-based schemes make it, the primary's
// hue turned by 60 degrees.
QColor adminTertiaryOf(const QColor& primary) {
  const QColor hsl = primary.toHsl();
  return QColor::fromHsl((hsl.hslHue() + 60) % 360, hsl.hslSaturation(), hsl.lightness());
}

QToolButton* adminBarButton(QWidget* parent, AppIcon icon, const QString& tooltip, const QString& name) {
  QToolButton* button = barButton(parent, icon, QColor(0x1F, 0x1B, 0x2E), tooltip, name);
  button->setFixedSize(44, 44);
  return button;
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

AdminDashboardPage::AdminDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      adminRepository_(services.get<AdminAccountsRepository>()),
      assistantsRepository_(services.get<AdminAssistantsRepository>()),
      homeRepository_(services.get<AdminHomeRepository>()),
      accessLoad_(new PageLoad(this, [this] { render(); })),
      statisticsLoad_(new PageLoad(this, [this] { render(); })),
      supportLoad_(new PageLoad(this, [this] { render(); })),
      permissionsLoad_(new PageLoad(this, [this] { render(); })) {
  setObjectName(QStringLiteral("AdminDashboardPage"));
  setLayoutDirection(Qt::RightToLeft);
  buildView();
  PageKit::addPullToRefresh(this, [this] { refreshDashboard(); });
  initializeDashboard();
  render();
}

AdminDashboardPage::~AdminDashboardPage() = default;

QString AdminDashboardPage::supportChannelName() const { return supportFeed_ ? supportFeed_->name() : QString(); }
int AdminDashboardPage::supportCountsFinished() const { return supportLoad_->finishedCount(); }
int AdminDashboardPage::permissionReadsFinished() const { return permissionsLoad_->finishedCount(); }

// ---- the screen -------------------------------------------------------------------------------

void AdminDashboardPage::buildView() {
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildAppBar());

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("adminHomeStack"));
  deciding_ = PageKit::spinner(stack_);
  stack_->addWidget(deciding_);
  refused_ = buildRefusedView();
  stack_->addWidget(refused_);

  scroll_ = new QScrollArea(stack_);
  scroll_->setObjectName(QStringLiteral("adminHomeScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("adminHomeContent"));
  content->setProperty("scrollBody", true);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(28, 22, 28, 22);
  column_->setSpacing(16);

  column_->addWidget(buildWelcome());
  overviewHeading_ = sectionHeading(QStringLiteral("overviewHeading"), AppIcon::Sparkle, PageKit::blue,
                                    QStringLiteral("نظرة عامة"), QStringLiteral("ملخص سريع لمكونات المنصة وحساباتها"));
  column_->addWidget(overviewHeading_);
  column_->addWidget(buildStatistics());

  auto* gridHeading = sectionHeading(QStringLiteral("gridHeading"), AppIcon::Category, PageKit::deepPurple,
                                     QStringLiteral("بوابات الإدارة"), QStringLiteral("الوصول إلى أقسام إدارة المنصة"));
  gridTitle_ = gridHeading->findChild<QLabel*>(QStringLiteral("gridHeadingTitle"));
  gridSubtitle_ = gridHeading->findChild<QLabel*>(QStringLiteral("gridHeadingSubtitle"));
  column_->addWidget(gridHeading);
  tileGrid_ = new ShapeGrid([this](int) { return tileShape(bodyWidth()); }, 14, content);
  tileGrid_->setObjectName(QStringLiteral("managementGrid"));
  for (const ManagementTile& tile : managementTiles()) {
    TapCard* card = tileCard(tile);
    tiles_.insert(tile.name, card);
    tileGrid_->addTile(card);
  }
  column_->addWidget(tileGrid_);

  toolsHeading_ =
      sectionHeading(QStringLiteral("toolsHeading"), AppIcon::Construction, PageKit::green,
                     QStringLiteral("أدوات النظام"), QStringLiteral("أدوات مساعدة لفحص الحسابات ومتابعة سلامة الوصول"));
  column_->addWidget(toolsHeading_);
  column_->addWidget(buildTools());

  // The footer.
  auto* footer = new QWidget(content);
  footer->setObjectName(QStringLiteral("adminHomeFooter"));
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(0, 12, 0, 0);
  footerColumn->setSpacing(2);
  auto* brand = new QHBoxLayout;
  brand->addStretch();
  brand->addWidget(PageKit::icon(footer, QStringLiteral("shield"), AppIcon::Lock, kAdminMuted, 16));
  brand->addWidget(PageKit::label(footer, QStringLiteral("Talvorix • لوحة الإدارة"), QStringLiteral("footerBrand"), 12,
                                  true, kAdminMuted));
  brand->addStretch();
  footerColumn->addLayout(brand);
  auto* note = PageKit::label(footer, QStringLiteral("تُعرض الإحصائيات وفق البيانات التي يسمح بها Supabase."),
                              QStringLiteral("footerNote"), 10, false, kAdminMuted);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  footerColumn->addWidget(note);
  column_->addWidget(footer);
  column_->addStretch();

  scroll_->setWidget(content);
  scroll_->viewport()->installEventFilter(this);
  stack_->addWidget(scroll_);
  outer->addWidget(stack_, 1);
}

QWidget* AdminDashboardPage::buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("adminHomeBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  supportButton_ = new BadgeToolButton(AppIcon::Headset, supportTooltip(0), QStringLiteral("supportButton"), bar);
  connect(supportButton_, &QToolButton::clicked, this,
          [this] { tx::detach(openAdminSupport(), "administrator support"); });
  row->addWidget(supportButton_);

  auto* appBar = new AppBar(QString(), true, bar);
  auto* title = new QWidget(appBar);
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(8);
  const tx::ColorScheme scheme = AppTheme::light().scheme;
  auto* emblem = PageKit::icon(title, QStringLiteral("admin"), AppIcon::Badge, QColor(Qt::white), 18,
                               QStringLiteral("adminHomeTitleIcon"));
  emblem->setFixedSize(32, 32);
  emblem->setAlignment(Qt::AlignCenter);
  SurfaceStyle::apply(emblem, {.ground = scheme.primary, .radius = 10});
  titleRow->addWidget(emblem);
  titleRow->addWidget(
      PageKit::label(title, QStringLiteral("لوحة تحكم الإدارة"), QStringLiteral("adminHomeTitle"), 20, true));
  appBar->titleLabel()->hide();
  appBar->titleLabel()->setText(QStringLiteral("لوحة تحكم الإدارة"));
  if (auto* barRow = qobject_cast<QHBoxLayout*>(appBar->layout())) {
    const int at = barRow->indexOf(appBar->titleLabel());
    barRow->insertWidget(at + 1, title, 0, Qt::AlignCenter);
  }
  refreshButton_ =
      adminBarButton(appBar, AppIcon::Refresh, QStringLiteral("تحديث الإحصائيات"), QStringLiteral("refreshButton"));
  connect(refreshButton_, &QToolButton::clicked, this, [this] { refreshDashboard(); });
  appBar->addAction(refreshButton_);
  signOutButton_ =
      adminBarButton(appBar, AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"));
  connect(signOutButton_, &QToolButton::clicked, this, [this] { tx::detach(signOut(), "administrator sign-out"); });
  // While a sign-out runs, a small turning indicator stands in the icon's place.
  auto* busy = new BusyIndicator(18, 2, signOutButton_);
  busy->setObjectName(QStringLiteral("signOutBusy"));
  busy->setAttribute(Qt::WA_TransparentForMouseEvents);
  busy->move((44 - 18) / 2, (44 - 18) / 2);
  busy->hide();
  signOutBusy_ = busy;
  appBar->addAction(signOutButton_);
  row->addWidget(appBar, 1);
  return bar;
}

QWidget* AdminDashboardPage::buildRefusedView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("refusedView"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addStretch();
  column->addWidget(
      PageKit::icon(view, QStringLiteral("lock"), AppIcon::Lock, PageKit::red, 56, QStringLiteral("refusedIcon")), 0,
      Qt::AlignCenter);
  refusedText_ = PageKit::label(view, QString(), QStringLiteral("refusedText"), 16, true);
  refusedText_->setTextFormat(Qt::PlainText);
  refusedText_->setAlignment(Qt::AlignCenter);
  refusedText_->setWordWrap(true);
  column->addWidget(refusedText_);
  auto* button = PageKit::iconButton(view, QStringLiteral("تسجيل الخروج"), AppIcon::Logout,
                                     QStringLiteral("refusedSignOutButton"));
  connect(button, &QPushButton::clicked, this, [this] { tx::detach(signOut(), "administrator sign-out"); });
  column->addWidget(button, 0, Qt::AlignCenter);
  column->addStretch();
  return view;
}

QWidget* AdminDashboardPage::buildWelcome() {
  auto* banner = new QFrame;
  banner->setObjectName(QStringLiteral("welcomeHeader"));
  banner->setAttribute(Qt::WA_StyledBackground);
  const tx::ColorScheme scheme = AppTheme::light().scheme;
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
  pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addWidget(pill, 0, Qt::AlignLeading);
  welcomeTitle_ =
      PageKit::label(banner, QStringLiteral("مرحبًا بك في لوحة الإدارة"), QStringLiteral("welcomeTitle"), 27, true);
  welcomeTitle_->setWordWrap(true);
  column->addWidget(welcomeTitle_);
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
  connect(teachers, &QPushButton::clicked, this, [this] { open(QStringLiteral("/admin/teachers")); });
  flow->addWidget(teachers);
  auto* students = PageKit::iconButton(buttons, QStringLiteral("إدارة الطلاب"), AppIcon::Person,
                                       QStringLiteral("welcomeStudentsButton"), false);
  students->setIcon(appIcon(AppIcon::Person, QColor(Qt::white), 20));
  connect(students, &QPushButton::clicked, this, [this] { open(QStringLiteral("/admin/students")); });
  flow->addWidget(students);
  teachersButton_ = teachers;
  studentsButton_ = students;
  column->addWidget(buttons);
  row->addLayout(column, 1);
  emblem_ = new QLabel(banner);
  emblem_->setObjectName(QStringLiteral("welcomeEmblem"));
  emblem_->setAlignment(Qt::AlignCenter);
  row->addWidget(emblem_, 0, Qt::AlignVCenter);
  welcome_ = banner;
  return banner;
}

QWidget* AdminDashboardPage::sectionHeading(const QString& name, AppIcon icon, const QColor& color,
                                            const QString& title, const QString& subtitle) {
  auto* heading = new QWidget;
  heading->setObjectName(name);
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(12);
  row->addWidget(CardParts::iconTile(heading, name + QStringLiteral("Icon"), icon, color, 20, 38, 11), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = PageKit::label(heading, title, name + QStringLiteral("Title"), 18, true);
  QFont f = titleLabel->font();
  f.setWeight(QFont::ExtraBold);
  titleLabel->setFont(f);
  texts->addWidget(titleLabel);
  auto* sub = PageKit::label(heading, subtitle, name + QStringLiteral("Subtitle"), 12, false, kAdminMuted);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  return heading;
}

TapCard* AdminDashboardPage::tileCard(const ManagementTile& tile) {
  auto* card = new TapCard(nullptr, tile.name);
  CardParts::lookLikeCard(card);
  card->setCursor(Qt::PointingHandCursor);
  card->setAccessibleName(tile.title);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(CardParts::iconTile(card, tile.name + QStringLiteral("Icon"), tile.icon, tile.accent, 24, 46, 13));
  top->addStretch();
  top->addWidget(PageKit::icon(card, QStringLiteral("forward"), AppIcon::ArrowForward, kAdminMuted, 18));
  column->addLayout(top);
  column->addStretch();
  column->addWidget(new AdminElidedLabel(card, tile.title, tile.name + QStringLiteral("Title"), 15, true, 1));
  column->addWidget(
      new AdminElidedLabel(card, tile.subtitle, tile.name + QStringLiteral("Subtitle"), 12, false, 2, kAdminMuted));
  const QString route = tile.route;
  connect(card, &TapCard::tapped, this, [this, route] {
    if (route.isEmpty()) tx::detach(openAdminSupport(), "administrator support");
    else open(route);
  });
  return card;
}

QWidget* AdminDashboardPage::buildStatistics() {
  QVBoxLayout* outer = nullptr;
  statisticsSection_ = bareColumn(nullptr, QStringLiteral("statisticsSection"), outer);
  statisticsStack_ = new QStackedWidget(statisticsSection_);

  // While the first figures load.
  auto* loading = PageKit::card(statisticsStack_, QStringLiteral("statisticsLoading"));
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->setContentsMargins(20, 26, 20, 26);
  loadingColumn->addWidget(new BusyIndicator(28, 3, loading), 0, Qt::AlignCenter);
  auto* loadingText = PageKit::label(loading, QStringLiteral("جارٍ تحميل إحصائيات المنصة..."),
                                     QStringLiteral("statisticsLoadingText"), 13, false, kAdminMuted);
  loadingText->setAlignment(Qt::AlignCenter);
  loadingColumn->addWidget(loadingText);
  statisticsLoading_ = loading;
  statisticsStack_->addWidget(loading);

  // When the first figures could not be loaded.
  auto* failed = PageKit::card(statisticsStack_, QStringLiteral("statisticsError"));
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->setContentsMargins(20, 22, 20, 22);
  failedColumn->setSpacing(8);
  failedColumn->addWidget(PageKit::icon(failed, QStringLiteral("cloudOff"), AppIcon::WifiOff, PageKit::red, 36), 0,
                          Qt::AlignCenter);
  auto* failedTitle = PageKit::label(failed, QStringLiteral("تعذر تحميل إحصائيات لوحة الإدارة"),
                                     QStringLiteral("statisticsErrorTitle"), 15, true);
  failedTitle->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(failedTitle);
  statisticsErrorText_ =
      PageKit::label(failed, QString(), QStringLiteral("statisticsErrorText"), 13, false, kAdminMuted);
  statisticsErrorText_->setTextFormat(Qt::PlainText);
  statisticsErrorText_->setAlignment(Qt::AlignCenter);
  statisticsErrorText_->setWordWrap(true);
  failedColumn->addWidget(statisticsErrorText_);
  auto* retry = PageKit::iconButton(failed, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                                    QStringLiteral("statisticsRetryButton"));
  connect(retry, &QPushButton::clicked, this, [this] { refreshDashboard(); });
  failedColumn->addWidget(retry, 0, Qt::AlignCenter);
  statisticsRetry_ = retry;
  statisticsError_ = failed;
  statisticsStack_->addWidget(failed);

  // The figures, with the bar of a later failure above them.
  QVBoxLayout* shownColumn = nullptr;
  QWidget* shown = bareColumn(statisticsStack_, QStringLiteral("statisticsShown"), shownColumn, 12);
  auto* bar = PageKit::card(shown, QStringLiteral("statisticsErrorBar"));
  SurfaceStyle::apply(bar, {.ground = PageKit::tint(PageKit::orange, 30), .radius = 12, .border = PageKit::orange});
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 8, 8, 8);
  barRow->addWidget(PageKit::icon(bar, QStringLiteral("warning"), AppIcon::Warning, PageKit::orange, 20));
  errorBarText_ = PageKit::label(bar, QString(), QStringLiteral("statisticsErrorBarText"), 13);
  errorBarText_->setTextFormat(Qt::PlainText);
  errorBarText_->setWordWrap(true);
  barRow->addWidget(errorBarText_, 1);
  auto* barRetry = adminBarButton(bar, AppIcon::Refresh, QStringLiteral("إعادة المحاولة"),
                                  QStringLiteral("statisticsErrorBarRetry"));
  connect(barRetry, &QToolButton::clicked, this, [this] { refreshDashboard(); });
  barRow->addWidget(barRetry);
  errorBar_ = bar;
  errorBarRetry_ = barRetry;
  shownColumn->addWidget(bar);
  auto* grid = new ShapeGrid([this](int) { return statShape(bodyWidth()); }, 14, shown);
  grid->setObjectName(QStringLiteral("statisticsGrid"));
  for (const StatCard& card : statCards()) grid->addTile(statCard(card));
  shownColumn->addWidget(grid);
  statisticsShown_ = shown;
  statisticsStack_->addWidget(shown);
  outer->addWidget(statisticsStack_);
  return statisticsSection_;
}

TapCard* AdminDashboardPage::statCard(const StatCard& stat) {
  auto* card = new TapCard(nullptr, QStringLiteral("stat_") + stat.key);
  CardParts::lookLikeCard(card);
  card->setTappable(!stat.route.isEmpty());
  if (!stat.route.isEmpty()) card->setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(CardParts::iconTile(card, stat.key + QStringLiteral("Icon"), stat.icon, stat.accent, 20, 38, 11));
  top->addStretch();
  if (!stat.route.isEmpty())
    top->addWidget(PageKit::icon(card, QStringLiteral("outward"), AppIcon::ArrowForward, kAdminMuted, 16,
                                 QStringLiteral("stat_") + stat.key + QStringLiteral("Arrow")));
  column->addLayout(top);
  column->addStretch();
  column->addWidget(new AdminElidedLabel(card, stat.title, QStringLiteral("stat_") + stat.key + QStringLiteral("Title"),
                                         12, false, 1, kAdminMuted));
  auto* figures = new QHBoxLayout;
  figures->setSpacing(8);
  auto* value = PageKit::label(card, QStringLiteral("0"), QStringLiteral("stat_") + stat.key + QStringLiteral("Value"),
                               27, true, stat.accent);
  QFont f = value->font();
  f.setWeight(QFont::Black);
  value->setFont(f);
  value->setWordWrap(false);
  figures->addWidget(value, 0, Qt::AlignBottom);
  auto* sub = PageKit::label(card, stat.subtitle, QStringLiteral("stat_") + stat.key + QStringLiteral("Subtitle"), 10,
                             false, kAdminMuted);
  sub->setWordWrap(false);
  figures->addWidget(sub, 0, Qt::AlignBottom);
  figures->addStretch();
  column->addLayout(figures);
  statValues_.insert(stat.key, value);
  const QString route = stat.route;
  if (!route.isEmpty()) connect(card, &TapCard::tapped, this, [this, route] { open(route); });
  return card;
}

QWidget* AdminDashboardPage::buildTools() {
  auto* card = PageKit::card(nullptr, QStringLiteral("accountCheckCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);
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
  top->addLayout(texts, 1);
  column->addLayout(top);
  checkButton_ = new IconButton(QStringLiteral("بدء فحص الحساب"), AppIcon::Checklist,
                                QStringLiteral("accountCheckButton"), card, true);
  checkButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(checkButton_, &QPushButton::clicked, this,
          [this] { tx::detach(checkOldTeacherAccount(), "legacy teacher account check"); });
  column->addWidget(checkButton_);
  tools_ = card;
  return card;
}

int AdminDashboardPage::bodyWidth() const { return scroll_ ? scroll_->viewport()->width() : width(); }

bool AdminDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) fitToWidth();
  return QWidget::eventFilter(watched, event);
}

void AdminDashboardPage::fitToWidth() {
  const int w = bodyWidth();
  const int side = sideMargin(w);
  column_->setContentsMargins(side, 22, side, 22);
  QFont f = welcomeTitle_->font();
  const int titleSize = w >= 400 ? 27 : 21;
  if (f.pixelSize() != titleSize) {
    f.setPixelSize(titleSize);
    welcomeTitle_->setFont(f);
  }
  const int across = w >= 1000 ? 124 : 88;
  emblem_->setVisible(w >= 600);
  if (emblem_->width() != across) {
    emblem_->setFixedSize(across, across);
    emblem_->setPixmap(appIconPixmap(AppIcon::Badge, across / 2, Qt::white));
    SurfaceStyle::apply(emblem_, {.ground = SurfaceStyle::glass, .radius = across / 2});
  }
}

void AdminDashboardPage::render() {
  const bool shown = accessResolved_ && (primary_ || assistant_);
  if (!accessResolved_) {
    stack_->setCurrentWidget(deciding_);
  } else if (!shown) {
    refusedText_->setText(error_.value_or(refusedText));
    stack_->setCurrentWidget(refused_);
  } else {
    stack_->setCurrentWidget(scroll_);
  }

  // The app bar.
  const bool mayWorkSupport = accessResolved_ && (primary_ || (assistant_ && permissions_.contains(kSupportKey)));
  supportButton_->setVisible(mayWorkSupport);
  supportButton_->setCount(unreadSupport_);
  supportButton_->setToolTip(supportTooltip(unreadSupport_));
  refreshButton_->setEnabled(!loading_);
  signOutButton_->setEnabled(!signingOut_);
  signOutButton_->setIcon(signingOut_ ? QIcon() : appIcon(AppIcon::Logout, QColor(0x1F, 0x1B, 0x2E)));
  signOutBusy_->setVisible(signingOut_);
  if (!shown) return;

  // The role's parts.
  teachersButton_->setVisible(primary_ || permissions_.contains(QStringLiteral("manage_teachers")));
  studentsButton_->setVisible(primary_ || permissions_.contains(QStringLiteral("manage_students")));
  overviewHeading_->setVisible(primary_);
  statisticsSection_->setVisible(primary_);
  toolsHeading_->setVisible(primary_);
  tools_->setVisible(primary_);
  gridTitle_->setText(primary_ ? QStringLiteral("بوابات الإدارة") : QStringLiteral("الأقسام المصرح بها"));
  gridSubtitle_->setText(primary_ ? QStringLiteral("الوصول إلى أقسام إدارة المنصة")
                                  : QStringLiteral("تظهر هنا الأقسام التي منحك المدير الأساسي صلاحية الوصول إليها"));
  bool tilesChanged = false;
  for (const ManagementTile& tile : managementTiles()) {
    TapCard* card = tiles_.value(tile.name);
    const bool visible = tileShown(tile, primary_, permissions_);
    if (card->isHidden() == visible) {
      card->setHidden(!visible);
      tilesChanged = true;
    }
  }
  if (tilesChanged) tileGrid_->relayout();
  checkButton_->setBusy(checkingAccount_, QStringLiteral("جارٍ فحص الحساب..."));
  if (primary_) renderStatistics();
}

void AdminDashboardPage::renderStatistics() {
  if (loading_ && statistics_.isEmpty()) {
    statisticsStack_->setCurrentWidget(statisticsLoading_);
  } else if (error_ && statistics_.isEmpty()) {
    statisticsErrorText_->setText(*error_);
    statisticsRetry_->setEnabled(!loading_);
    statisticsStack_->setCurrentWidget(statisticsError_);
  } else {
    errorBar_->setVisible(error_.has_value());
    if (error_) errorBarText_->setText(QStringLiteral("تعذر تحديث البيانات: ") + *error_);
    errorBarRetry_->setEnabled(!loading_);
    for (auto it = statValues_.cbegin(); it != statValues_.cend(); ++it)
      it.value()->setText(QString::number(statistics_.value(it.key(), 0)));
    statisticsStack_->setCurrentWidget(statisticsShown_);
  }
  // The stack takes the height of the view in front.
  for (int i = 0; i < statisticsStack_->count(); ++i) {
    QWidget* view = statisticsStack_->widget(i);
    view->setSizePolicy(QSizePolicy::Preferred,
                        view == statisticsStack_->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  }
  statisticsStack_->adjustSize();
}

void AdminDashboardPage::snack(const QString& text) { tx::SnackBar::show(this, text); }

// ---- the access decision and the loads ----------------------------------------------------------

QCoro::Task<AdminDashboardPage::Access> AdminDashboardPage::decideAccess(
    std::shared_ptr<AdminAssistantsRepository> assistants) {
  Access access;
  if (co_await assistants->isPrimaryAdmin()) {
    access.primary = true;
    co_return access;
  }
  if (co_await assistants->isAssistant()) {
    access.assistant = true;
    access.keys = co_await assistants->getMyPermissions();
  }
  co_return access;
}

void AdminDashboardPage::initializeDashboard() {
  accessLoad_->start<Access>(
      decideAccess(assistantsRepository_),
      [this](Access access) {
        accessResolved_ = true;
        if (access.primary) {
          primary_ = true;
          // Loading stays until the figures are in.
          loadStatistics();
          startSupportFollowing();
        } else if (access.assistant) {
          assistant_ = true;
          permissions_ = std::move(access.keys);
          loading_ = false;
          if (permissions_.contains(kSupportKey)) startSupportFollowing();
        } else {
          loading_ = false;
          error_ = refusedText;
        }
      },
      [this](const std::exception& e) {
        accessResolved_ = true;
        loading_ = false;
        error_ = cleanError(e);
      });
}

void AdminDashboardPage::startSupportFollowing() {
  loadUnreadSupportMessages();
  subscribeToSupportMessages();
}

void AdminDashboardPage::refreshDashboard() {
  if (!accessResolved_) return;
  if (assistant_) {
    // A failed re-read keeps the keys shown.
    permissionsLoad_->start<QSet<QString>>(
        assistantsRepository_->getMyPermissions(), [this](QSet<QString> keys) { permissions_ = std::move(keys); },
        [](const std::exception&) {});
  } else if (primary_) {
    loadStatistics();
  }
}

void AdminDashboardPage::loadStatistics() {
  loading_ = true;
  error_.reset();
  statisticsLoad_->start<QMap<QString, int>>(
      adminRepository_->getDashboardStatistics(),
      [this](QMap<QString, int> figures) {
        statistics_ = std::move(figures);
        loading_ = false;
      },
      [this](const std::exception& e) {
        // The figures shown before stay.
        error_ = cleanError(e);
        loading_ = false;
      });
}

void AdminDashboardPage::loadUnreadSupportMessages() {
  supportLoad_->start<int>(
      homeRepository_->getUnreadSupportCount(), [this](int count) { unreadSupport_ = count; },
      [](const std::exception& e) {
        qCDebug(lcAdminHome).noquote() << QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: ") +
                                              AppErrorMessage::safeMessage(e);
      });
}

void AdminDashboardPage::subscribeToSupportMessages() {
  if (supportFeed_) return;
  supportFeed_ = homeRepository_->subscribeToSupportMessages(this, [this](const Json& row) {
    if (tx::textOf(row, "sender_role") != QLatin1String("teacher")) return;
    loadUnreadSupportMessages();
    snack(liveSupportText);
  });
}

// ---- where the home leads ---------------------------------------------------------------------

void AdminDashboardPage::open(const QString& route) { tx::detach(pushRoute(route), "administration page"); }

QCoro::Task<> AdminDashboardPage::pushRoute(QString route) {
  // The page goes over the home; the route's guard checks an assistant's key once more.
  tx::Router& router = services_.router();
  co_await router.push(route);
}

QCoro::Task<> AdminDashboardPage::openAdminSupport() {
  const QPointer<AdminDashboardPage> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  QWidget* page = services_.page(routes::AdminSupport{});
  co_await navigator->push(page);
  if (!self) co_return;
  loadUnreadSupportMessages();
}

QCoro::Task<> AdminDashboardPage::signOut() {
  if (signingOut_) co_return;
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تسجيل الخروج: ");
  spec.failureText = cleanError;
  spec.running = [this](bool on) {
    signingOut_ = on;
    render();
  };
  spec.reload = [this] { services_.router().go(QStringLiteral("/login")); };
  std::function<QCoro::Task<>()> change = [repository = adminRepository_] {
    return keepAlive(repository, repository->signOut());
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> AdminDashboardPage::checkOldTeacherAccount() {
  if (checkingAccount_) co_return;
  const QPointer<AdminDashboardPage> self(this);
  checkingAccount_ = true;
  render();
  const std::shared_ptr<AdminAccountsRepository> repository = adminRepository_;
  std::optional<Json> reply;
  QString failure;
  try {
    reply = co_await repository->checkOldTeacherAccount();
  } catch (const std::exception& e) {
    failure = cleanError(e);
  }
  if (!self) co_return;
  if (reply) {
    const QPointer<QDialog> dialog = makeResultDialog(readAccountCheck(*reply));
    co_await tx::openDialog(dialog);
    if (!self) co_return;
  } else {
    snack(QStringLiteral("تعذر فحص الحساب: ") + failure);
  }
  checkingAccount_ = false;
  render();
}

QDialog* AdminDashboardPage::makeResultDialog(const AccountCheck& check) {
  QDialog* dialog = modalDialog(window(), QStringLiteral("accountCheckDialog"));
  dialog->setMinimumWidth(440);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(10);
  const tx::ColorScheme scheme = AppTheme::light().scheme;
  column->addWidget(check.success ? PageKit::icon(dialog, QStringLiteral("verified"), AppIcon::CheckCircle,
                                                  PageKit::green, 42, QStringLiteral("accountCheckIcon"))
                                  : PageKit::icon(dialog, QStringLiteral("info"), AppIcon::Info, scheme.primary, 42,
                                                  QStringLiteral("accountCheckIcon")),
                    0, Qt::AlignCenter);
  auto* title = PageKit::label(dialog, QStringLiteral("نتيجة فحص حساب المعلم"),
                               QStringLiteral("accountCheckDialogTitle"), 18, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);

  const auto [scroll, body, content] = dialogScrollColumn(dialog, QString(), {}, 8);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!check.message.isEmpty()) {
    auto* message = PageKit::label(content, check.message, QStringLiteral("accountCheckMessage"), 14);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont f = message->font();
    f.setWeight(QFont::DemiBold);
    message->setFont(f);
    body->addWidget(message);
    body->addSpacing(6);
  }
  auto group = [&](const QString& name, AppIcon icon, const QString& heading, const QList<InfoRow>& rows) {
    auto* box = PageKit::card(content, name);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(PageKit::icon(box, name + QStringLiteral("Icon"), icon, scheme.primary, 20));
    head->addWidget(PageKit::label(box, heading, name + QStringLiteral("Title"), 14, true), 1);
    boxColumn->addLayout(head);
    if (rows.isEmpty()) {
      boxColumn->addWidget(PageKit::label(box, QStringLiteral("لا توجد بيانات متاحة."), name + QStringLiteral("Empty"),
                                          13, false, kAdminMuted));
    }
    for (const InfoRow& row : rows) {
      auto* line = new QHBoxLayout;
      auto* label = PageKit::label(box, row.label, QStringLiteral("infoLabel"), 12, false, kAdminMuted);
      label->setWordWrap(true);
      auto* value = PageKit::label(box, row.value, QStringLiteral("infoValue"), 13);
      value->setTextFormat(Qt::PlainText);
      value->setWordWrap(true);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      QFont f = value->font();
      f.setWeight(QFont::DemiBold);
      value->setFont(f);
      line->addWidget(label, 2);
      line->addWidget(value, 3);
      boxColumn->addLayout(line);
    }
    body->addWidget(box);
  };
  group(QStringLiteral("profileGroup"), AppIcon::Badge, QStringLiteral("بيانات الملف الشخصي"), profileRows(check));
  body->addSpacing(4);
  group(QStringLiteral("authGroup"), AppIcon::Lock, QStringLiteral("بيانات المصادقة"), authRows(check));
  body->addStretch();
  // As tall as its content while that fits; a long reply scrolls.
  scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 440));
  column->addWidget(scroll, 1);
  PageKit::addCloseButton(dialog, column, QStringLiteral("accountCheckCloseButton"));
  return dialog;
}
