#include "app/features/admin/presentation/admin_dashboard_page.h"
#include "app/features/admin/data/admin_home_rows.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/role_repository.h"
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
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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

// A centred, wrapping line whose text comes from elsewhere (a refusal, a failure): never read as
// markup.
QLabel* adminCentredText(QWidget* parent, const QString& name, int size, bool bold, const QColor& color = {}) {
  QLabel* label = PageKit::label(parent, QString(), name, size, bold, color);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

QToolButton* adminBarButton(QWidget* parent, AppIcon icon, const QString& tooltip, const QString& name) {
  QToolButton* button = barButton(parent, icon, QColor(0x1F, 0x1B, 0x2E), tooltip, name);
  button->setFixedSize(44, 44);
  return button;
}

// A management tile's or a figure's column: the icon tile over the card's start, the arrow (when
// the card opens a page) at its end, and the texts the caller adds pushed to the bottom.
QVBoxLayout* tiledColumn(QWidget* card, int verticalMargin, int spacing, QWidget* tile, QWidget* arrow) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, verticalMargin, 16, verticalMargin);
  column->setSpacing(spacing);
  auto* top = new QHBoxLayout;
  top->addWidget(tile);
  top->addStretch();
  if (arrow) top->addWidget(arrow);
  column->addLayout(top);
  column->addStretch();
  return column;
}

}  // namespace

struct AdminDashboardPage::State {
  bool accessResolved = false;
  bool primary = false;
  bool assistant = false;
  QSet<QString> permissions;
  QMap<QString, int> statistics;
  bool loading = true;
  bool checkingAccount = false;
  bool signingOut = false;
  std::optional<QString> error;
  int unreadSupport = 0;
  QPointer<ChannelSubscription> supportFeed;

  PageLoad* accessLoad = nullptr;
  PageLoad* statisticsLoad = nullptr;
  PageLoad* supportLoad = nullptr;
  PageLoad* permissionsLoad = nullptr;

  // ---- widgets
  BadgeToolButton* supportButton = nullptr;
  QToolButton* refreshButton = nullptr;
  QToolButton* signOutButton = nullptr;
  QWidget* signOutBusy = nullptr;
  QStackedWidget* stack = nullptr;
  QWidget* deciding = nullptr;
  QWidget* refused = nullptr;
  QLabel* refusedText = nullptr;
  QScrollArea* scroll = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* welcome = nullptr;
  QLabel* welcomeTitle = nullptr;
  QLabel* emblem = nullptr;
  QWidget* teachersButton = nullptr;
  QWidget* studentsButton = nullptr;
  QWidget* overviewHeading = nullptr;
  QWidget* statisticsSection = nullptr;
  QStackedWidget* statisticsStack = nullptr;
  QWidget* statisticsLoading = nullptr;
  QWidget* statisticsError = nullptr;
  QLabel* statisticsErrorText = nullptr;
  QWidget* statisticsRetry = nullptr;
  QWidget* statisticsShown = nullptr;
  QWidget* errorBar = nullptr;
  QLabel* errorBarText = nullptr;
  QWidget* errorBarRetry = nullptr;
  QMap<QString, QLabel*> statValues;
  QLabel* gridTitle = nullptr;
  QLabel* gridSubtitle = nullptr;
  ShapeGrid* tileGrid = nullptr;
  QMap<QString, TapCard*> tiles;
  QWidget* toolsHeading = nullptr;
  QWidget* tools = nullptr;
  IconButton* checkButton = nullptr;
};

// ---- opening and closing ----------------------------------------------------------------------

AdminDashboardPage::AdminDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      adminRepository_(services.get<AdminAccountsRepository>()),
      assistantsRepository_(services.get<AdminAssistantsRepository>()),
      homeRepository_(services.get<AdminHomeRepository>()),
      state_(std::make_unique<State>()) {
  state_->accessLoad = new PageLoad(this, [this] { render(); });
  state_->statisticsLoad = new PageLoad(this, [this] { render(); });
  state_->supportLoad = new PageLoad(this, [this] { render(); });
  state_->permissionsLoad = new PageLoad(this, [this] { render(); });
  setObjectName(QStringLiteral("AdminDashboardPage"));
  buildView();
  PageKit::addPullToRefresh(this, [this] { refreshDashboard(); });
  // An assistant's keys are the primary administrator's to change at any time: coming back to the
  // client reads them again, so that a tile whose key was taken away goes without a refresh.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && state_->accessResolved) rereadPermissions();
  });
  initializeDashboard();
  render();
}

AdminDashboardPage::~AdminDashboardPage() {
  // The widgets go while the state their signals' handlers read is still there.
  while (!children().isEmpty()) delete children().constLast();
}

bool AdminDashboardPage::isAccessResolved() const { return state_->accessResolved; }
bool AdminDashboardPage::isPrimaryAdmin() const { return state_->primary; }
bool AdminDashboardPage::isAssistant() const { return state_->assistant; }
const QSet<QString>& AdminDashboardPage::permissions() const { return state_->permissions; }
const QMap<QString, int>& AdminDashboardPage::statistics() const { return state_->statistics; }
bool AdminDashboardPage::isLoading() const { return state_->loading; }
const std::optional<QString>& AdminDashboardPage::error() const { return state_->error; }
int AdminDashboardPage::unreadSupportCount() const { return state_->unreadSupport; }
bool AdminDashboardPage::isCheckingAccount() const { return state_->checkingAccount; }
bool AdminDashboardPage::isSigningOut() const { return state_->signingOut; }

QString AdminDashboardPage::supportChannelName() const {
  return state_->supportFeed ? state_->supportFeed->name() : QString();
}
int AdminDashboardPage::supportCountsFinished() const { return state_->supportLoad->finishedCount(); }
int AdminDashboardPage::permissionReadsFinished() const { return state_->permissionsLoad->finishedCount(); }

// ---- the screen -------------------------------------------------------------------------------

void AdminDashboardPage::buildView() {
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildAppBar());

  state_->stack = new QStackedWidget(this);
  state_->stack->setObjectName(QStringLiteral("adminHomeStack"));
  state_->deciding = PageKit::spinner(state_->stack);
  state_->stack->addWidget(state_->deciding);
  state_->refused = buildRefusedView();
  state_->stack->addWidget(state_->refused);

  state_->scroll = new QScrollArea(state_->stack);
  state_->scroll->setObjectName(QStringLiteral("adminHomeScroll"));
  state_->scroll->setWidgetResizable(true);
  state_->scroll->setFrameShape(QFrame::NoFrame);
  state_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column goes into the scroll area while it is empty and is filled there (a styled widget
  // moved to another parent is styled again).
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("adminHomeContent"));
  content->setProperty("scrollBody", true);
  state_->scroll->setWidget(content);
  state_->column = new QVBoxLayout(content);
  state_->column->setContentsMargins(28, 22, 28, 22);
  state_->column->setSpacing(16);

  state_->column->addWidget(buildWelcome());
  state_->overviewHeading =
      sectionHeading(QStringLiteral("overviewHeading"), AppIcon::Sparkle, PageKit::blue, QStringLiteral("نظرة عامة"),
                     QStringLiteral("ملخص سريع لمكونات المنصة وحساباتها"));
  state_->column->addWidget(state_->overviewHeading);
  state_->column->addWidget(buildStatistics(content));

  auto* gridHeading = sectionHeading(QStringLiteral("gridHeading"), AppIcon::Category, PageKit::deepPurple,
                                     QStringLiteral("بوابات الإدارة"), QStringLiteral("الوصول إلى أقسام إدارة المنصة"));
  state_->gridTitle = gridHeading->findChild<QLabel*>(QStringLiteral("gridHeadingTitle"));
  state_->gridSubtitle = gridHeading->findChild<QLabel*>(QStringLiteral("gridHeadingSubtitle"));
  state_->column->addWidget(gridHeading);
  state_->tileGrid = new ShapeGrid([this](int) { return tileShape(bodyWidth()); }, 14, content);
  state_->tileGrid->setObjectName(QStringLiteral("managementGrid"));
  for (const ManagementTile& tile : managementTiles()) {
    TapCard* card = tileCard(tile);
    state_->tiles.insert(tile.name, card);
    state_->tileGrid->addTile(card);
  }
  state_->column->addWidget(state_->tileGrid);

  state_->toolsHeading =
      sectionHeading(QStringLiteral("toolsHeading"), AppIcon::Construction, PageKit::green,
                     QStringLiteral("أدوات النظام"), QStringLiteral("أدوات مساعدة لفحص الحسابات ومتابعة سلامة الوصول"));
  state_->column->addWidget(state_->toolsHeading);
  state_->column->addWidget(buildTools());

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
  state_->column->addWidget(footer);
  state_->column->addStretch();

  state_->scroll->viewport()->installEventFilter(this);
  state_->stack->addWidget(state_->scroll);
  outer->addWidget(state_->stack, 1);
}

QWidget* AdminDashboardPage::buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("adminHomeBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  state_->supportButton =
      new BadgeToolButton(AppIcon::Headset, supportTooltip(0), QStringLiteral("supportButton"), bar);
  connect(state_->supportButton, &QToolButton::clicked, this,
          [this] { tx::detach(openAdminSupport(), "administrator support"); });
  row->addWidget(state_->supportButton);

  auto* appBar = new AppBar(QStringLiteral("لوحة تحكم الإدارة"), true, bar);
  setHomeHeading(appBar,
                 CardParts::filledTile(appBar, QStringLiteral("admin"), AppIcon::Badge, 18, 32,
                                       AppTheme::light().scheme.primary, 10, QStringLiteral("adminHomeTitleIcon")),
                 QStringLiteral("adminHomeTitle"));
  state_->refreshButton =
      adminBarButton(appBar, AppIcon::Refresh, QStringLiteral("تحديث الإحصائيات"), QStringLiteral("refreshButton"));
  connect(state_->refreshButton, &QToolButton::clicked, this, [this] {
    refreshDashboard();
    PageKit::refreshed();
  });
  appBar->addAction(state_->refreshButton);
  state_->signOutButton =
      adminBarButton(appBar, AppIcon::Logout, QStringLiteral("تسجيل الخروج"), QStringLiteral("signOutButton"));
  connect(state_->signOutButton, &QToolButton::clicked, this,
          [this] { tx::detach(signOut(), "administrator sign-out"); });
  // While a sign-out runs, a small turning indicator stands in the icon's place.
  auto* busy = new BusyIndicator(18, 2, state_->signOutButton);
  busy->setObjectName(QStringLiteral("signOutBusy"));
  busy->setAttribute(Qt::WA_TransparentForMouseEvents);
  busy->move((44 - 18) / 2, (44 - 18) / 2);
  busy->hide();
  state_->signOutBusy = busy;
  appBar->addAction(state_->signOutButton);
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
  state_->refusedText = adminCentredText(view, QStringLiteral("refusedText"), 16, true);
  column->addWidget(state_->refusedText);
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
  state_->welcomeTitle =
      PageKit::label(banner, QStringLiteral("مرحبًا بك في لوحة الإدارة"), QStringLiteral("welcomeTitle"), 27, true);
  state_->welcomeTitle->setWordWrap(true);
  column->addWidget(state_->welcomeTitle);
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
  state_->teachersButton = teachers;
  state_->studentsButton = students;
  column->addWidget(buttons);
  row->addLayout(column, 1);
  state_->emblem = new QLabel(banner);
  state_->emblem->setObjectName(QStringLiteral("welcomeEmblem"));
  state_->emblem->setAlignment(Qt::AlignCenter);
  row->addWidget(state_->emblem, 0, Qt::AlignVCenter);
  state_->welcome = banner;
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
  QWidget* icon = CardParts::iconTile(card, tile.name + QStringLiteral("Icon"), tile.icon, tile.accent, 24, 46, 13);
  QWidget* arrow = PageKit::icon(card, QStringLiteral("forward"), AppIcon::ArrowForward, kAdminMuted, 18);
  QVBoxLayout* column = tiledColumn(card, 14, 6, icon, arrow);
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

QWidget* AdminDashboardPage::buildStatistics(QWidget* parent) {
  QVBoxLayout* outer = nullptr;
  state_->statisticsSection = bareColumn(parent, QStringLiteral("statisticsSection"), outer);
  state_->statisticsStack = new QStackedWidget(state_->statisticsSection);

  // While the first figures load.
  auto* loading = PageKit::card(state_->statisticsStack, QStringLiteral("statisticsLoading"));
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->setContentsMargins(20, 26, 20, 26);
  loadingColumn->addWidget(new BusyIndicator(28, 3, loading), 0, Qt::AlignCenter);
  auto* loadingText = PageKit::label(loading, QStringLiteral("جارٍ تحميل إحصائيات المنصة..."),
                                     QStringLiteral("statisticsLoadingText"), 13, false, kAdminMuted);
  loadingText->setAlignment(Qt::AlignCenter);
  loadingColumn->addWidget(loadingText);
  state_->statisticsLoading = loading;
  state_->statisticsStack->addWidget(loading);

  // When the first figures could not be loaded.
  const auto [failed, failedColumn] =
      PageKit::cardColumn(state_->statisticsStack, QStringLiteral("statisticsError"), {20, 22, 20, 22}, 8);
  failedColumn->addWidget(PageKit::icon(failed, QStringLiteral("cloudOff"), AppIcon::WifiOff, PageKit::red, 36), 0,
                          Qt::AlignCenter);
  auto* failedTitle = PageKit::label(failed, QStringLiteral("تعذر تحميل إحصائيات لوحة الإدارة"),
                                     QStringLiteral("statisticsErrorTitle"), 15, true);
  failedTitle->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(failedTitle);
  state_->statisticsErrorText = adminCentredText(failed, QStringLiteral("statisticsErrorText"), 13, false, kAdminMuted);
  failedColumn->addWidget(state_->statisticsErrorText);
  auto* retry = PageKit::iconButton(failed, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                                    QStringLiteral("statisticsRetryButton"));
  connect(retry, &QPushButton::clicked, this, [this] { refreshDashboard(); });
  failedColumn->addWidget(retry, 0, Qt::AlignCenter);
  state_->statisticsRetry = retry;
  state_->statisticsError = failed;
  state_->statisticsStack->addWidget(failed);

  // The figures, with the bar of a later failure above them.
  QVBoxLayout* shownColumn = nullptr;
  QWidget* shown = bareColumn(state_->statisticsStack, QStringLiteral("statisticsShown"), shownColumn, 12);
  auto* bar = PageKit::card(shown, QStringLiteral("statisticsErrorBar"));
  SurfaceStyle::apply(bar, {.ground = PageKit::tint(PageKit::orange, 30), .radius = 12, .border = PageKit::orange});
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 8, 8, 8);
  barRow->addWidget(PageKit::icon(bar, QStringLiteral("warning"), AppIcon::Warning, PageKit::orange, 20));
  state_->errorBarText = PageKit::label(bar, QString(), QStringLiteral("statisticsErrorBarText"), 13);
  state_->errorBarText->setTextFormat(Qt::PlainText);
  state_->errorBarText->setWordWrap(true);
  barRow->addWidget(state_->errorBarText, 1);
  auto* barRetry = adminBarButton(bar, AppIcon::Refresh, QStringLiteral("إعادة المحاولة"),
                                  QStringLiteral("statisticsErrorBarRetry"));
  connect(barRetry, &QToolButton::clicked, this, [this] { refreshDashboard(); });
  barRow->addWidget(barRetry);
  state_->errorBar = bar;
  state_->errorBarRetry = barRetry;
  shownColumn->addWidget(bar);
  auto* grid = new ShapeGrid([this](int) { return statShape(bodyWidth()); }, 14, shown);
  grid->setObjectName(QStringLiteral("statisticsGrid"));
  for (const StatCard& card : statCards()) grid->addTile(statCard(card));
  shownColumn->addWidget(grid);
  state_->statisticsShown = shown;
  state_->statisticsStack->addWidget(shown);
  outer->addWidget(state_->statisticsStack);
  return state_->statisticsSection;
}

TapCard* AdminDashboardPage::statCard(const StatCard& stat) {
  auto* card = new TapCard(nullptr, QStringLiteral("stat_") + stat.key);
  CardParts::lookLikeCard(card);
  card->setTappable(!stat.route.isEmpty());
  if (!stat.route.isEmpty()) card->setCursor(Qt::PointingHandCursor);
  QWidget* tile = CardParts::iconTile(card, stat.key + QStringLiteral("Icon"), stat.icon, stat.accent, 20, 38, 11);
  QWidget* arrow = stat.route.isEmpty()
                       ? nullptr
                       : PageKit::icon(card, QStringLiteral("outward"), AppIcon::ArrowForward, kAdminMuted, 16,
                                       QStringLiteral("stat_") + stat.key + QStringLiteral("Arrow"));
  QVBoxLayout* column = tiledColumn(card, 12, 4, tile, arrow);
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
  state_->statValues.insert(stat.key, value);
  const QString route = stat.route;
  if (!route.isEmpty()) connect(card, &TapCard::tapped, this, [this, route] { open(route); });
  return card;
}

QWidget* AdminDashboardPage::buildTools() {
  const auto [card, column] = PageKit::cardColumn(nullptr, QStringLiteral("accountCheckCard"), {18, 16, 18, 16}, 10);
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
  state_->checkButton = new IconButton(QStringLiteral("بدء فحص الحساب"), AppIcon::Checklist,
                                       QStringLiteral("accountCheckButton"), card, true);
  state_->checkButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(state_->checkButton, &QPushButton::clicked, this,
          [this] { tx::detach(checkOldTeacherAccount(), "legacy teacher account check"); });
  column->addWidget(state_->checkButton);
  state_->tools = card;
  return card;
}

int AdminDashboardPage::bodyWidth() const { return state_->scroll ? state_->scroll->viewport()->width() : width(); }

bool AdminDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  if (state_->scroll && watched == state_->scroll->viewport() && event->type() == QEvent::Resize) fitToWidth();
  return QWidget::eventFilter(watched, event);
}

void AdminDashboardPage::fitToWidth() {
  const int w = bodyWidth();
  const int side = sideMargin(w);
  state_->column->setContentsMargins(side, 22, side, 22);
  QFont f = state_->welcomeTitle->font();
  const int titleSize = w >= 400 ? 27 : 21;
  if (f.pixelSize() != titleSize) {
    f.setPixelSize(titleSize);
    state_->welcomeTitle->setFont(f);
  }
  const int across = w >= 1000 ? 124 : 88;
  state_->emblem->setVisible(w >= 600);
  if (state_->emblem->width() != across) {
    state_->emblem->setFixedSize(across, across);
    state_->emblem->setPixmap(appIconPixmap(AppIcon::Badge, across / 2, Qt::white));
    SurfaceStyle::apply(state_->emblem, {.ground = SurfaceStyle::glass, .radius = across / 2});
  }
}

void AdminDashboardPage::render() {
  const bool shown = state_->accessResolved && (state_->primary || state_->assistant);
  if (!state_->accessResolved) {
    state_->stack->setCurrentWidget(state_->deciding);
  } else if (!shown) {
    state_->refusedText->setText(state_->error.value_or(refusedText));
    state_->stack->setCurrentWidget(state_->refused);
  } else {
    state_->stack->setCurrentWidget(state_->scroll);
  }

  // The app bar.
  const bool mayWorkSupport =
      state_->accessResolved && (state_->primary || (state_->assistant && state_->permissions.contains(kSupportKey)));
  state_->supportButton->setVisible(mayWorkSupport);
  state_->supportButton->setCount(state_->unreadSupport);
  state_->supportButton->setToolTip(supportTooltip(state_->unreadSupport));
  state_->refreshButton->setEnabled(!state_->loading);
  state_->signOutButton->setEnabled(!state_->signingOut);
  state_->signOutButton->setIcon(state_->signingOut ? QIcon() : appIcon(AppIcon::Logout, QColor(0x1F, 0x1B, 0x2E)));
  state_->signOutBusy->setVisible(state_->signingOut);
  if (!shown) return;

  // The role's parts.
  state_->teachersButton->setVisible(state_->primary ||
                                     state_->permissions.contains(QStringLiteral("manage_teachers")));
  state_->studentsButton->setVisible(state_->primary ||
                                     state_->permissions.contains(QStringLiteral("manage_students")));
  state_->overviewHeading->setVisible(state_->primary);
  state_->statisticsSection->setVisible(state_->primary);
  state_->toolsHeading->setVisible(state_->primary);
  state_->tools->setVisible(state_->primary);
  state_->gridTitle->setText(state_->primary ? QStringLiteral("بوابات الإدارة") : QStringLiteral("الأقسام المصرح بها"));
  state_->gridSubtitle->setText(state_->primary
                                    ? QStringLiteral("الوصول إلى أقسام إدارة المنصة")
                                    : QStringLiteral("تظهر هنا الأقسام التي منحك المدير الأساسي صلاحية الوصول إليها"));
  bool tilesChanged = false;
  for (const ManagementTile& tile : managementTiles()) {
    TapCard* card = state_->tiles.value(tile.name);
    const bool visible = tileShown(tile, state_->primary, state_->permissions);
    if (card->isHidden() == visible) {
      card->setHidden(!visible);
      tilesChanged = true;
    }
  }
  if (tilesChanged) state_->tileGrid->relayout();
  state_->checkButton->setBusy(state_->checkingAccount, QStringLiteral("جارٍ فحص الحساب..."));
  if (state_->primary) renderStatistics();
}

void AdminDashboardPage::renderStatistics() {
  if (state_->loading && state_->statistics.isEmpty()) {
    state_->statisticsStack->setCurrentWidget(state_->statisticsLoading);
  } else if (state_->error && state_->statistics.isEmpty()) {
    state_->statisticsErrorText->setText(*state_->error);
    state_->statisticsRetry->setEnabled(!state_->loading);
    state_->statisticsStack->setCurrentWidget(state_->statisticsError);
  } else {
    state_->errorBar->setVisible(state_->error.has_value());
    if (state_->error) state_->errorBarText->setText(QStringLiteral("تعذر تحديث البيانات: ") + *state_->error);
    state_->errorBarRetry->setEnabled(!state_->loading);
    for (auto it = state_->statValues.cbegin(); it != state_->statValues.cend(); ++it)
      it.value()->setText(QString::number(state_->statistics.value(it.key(), 0)));
    state_->statisticsStack->setCurrentWidget(state_->statisticsShown);
  }
  // The stack takes the height of the view in front.
  for (int i = 0; i < state_->statisticsStack->count(); ++i) {
    QWidget* view = state_->statisticsStack->widget(i);
    view->setSizePolicy(QSizePolicy::Preferred, view == state_->statisticsStack->currentWidget()
                                                    ? QSizePolicy::Preferred
                                                    : QSizePolicy::Ignored);
  }
  state_->statisticsStack->adjustSize();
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
  state_->accessLoad->start<Access>(
      decideAccess(assistantsRepository_),
      [this](Access access) {
        state_->accessResolved = true;
        if (access.primary) {
          state_->primary = true;
          // Loading stays until the figures are in.
          loadStatistics();
          startSupportFollowing();
        } else if (access.assistant) {
          state_->assistant = true;
          state_->permissions = std::move(access.keys);
          state_->loading = false;
          if (state_->permissions.contains(kSupportKey)) startSupportFollowing();
        } else {
          state_->loading = false;
          state_->error = refusedText;
        }
      },
      [this](const std::exception& e) {
        state_->accessResolved = true;
        state_->loading = false;
        state_->error = cleanError(e);
      });
}

void AdminDashboardPage::startSupportFollowing() {
  loadUnreadSupportMessages();
  subscribeToSupportMessages();
}

void AdminDashboardPage::refreshDashboard() {
  if (!state_->accessResolved) return;
  if (state_->assistant) rereadPermissions();
  else if (state_->primary) loadStatistics();
}

void AdminDashboardPage::rereadPermissions() {
  if (!state_->assistant) return;
  // A failed re-read keeps the keys shown.
  state_->permissionsLoad->start<QSet<QString>>(
      assistantsRepository_->getMyPermissions(), [this](QSet<QString> keys) { state_->permissions = std::move(keys); },
      [](const std::exception&) {});
}

void AdminDashboardPage::loadStatistics() {
  state_->loading = true;
  state_->error.reset();
  state_->statisticsLoad->start<QMap<QString, int>>(
      adminRepository_->getDashboardStatistics(),
      [this](QMap<QString, int> figures) {
        state_->statistics = std::move(figures);
        state_->loading = false;
      },
      [this](const std::exception& e) {
        // The figures shown before stay.
        state_->error = cleanError(e);
        state_->loading = false;
      });
}

void AdminDashboardPage::loadUnreadSupportMessages() {
  state_->supportLoad->start<int>(
      homeRepository_->getUnreadSupportCount(), [this](int count) { state_->unreadSupport = count; },
      [](const std::exception& e) {
        qCDebug(lcAdminHome).noquote() << QStringLiteral("تعذر تحميل عدد رسائل الدعم غير المقروءة: ") +
                                              AppErrorMessage::safeMessage(e);
      });
}

void AdminDashboardPage::subscribeToSupportMessages() {
  if (state_->supportFeed) return;
  state_->supportFeed = homeRepository_->subscribeToSupportMessages(this, [this](const AdminSupportMessageRow& row) {
    if (row.senderRole() != QLatin1String("teacher")) return;
    loadUnreadSupportMessages();
    snack(liveSupportText);
  });
}

// ---- where the home leads ---------------------------------------------------------------------

void AdminDashboardPage::open(const QString& route) { tx::detach(pushRoute(route), "administration page"); }

QCoro::Task<> AdminDashboardPage::pushRoute(QString route) {
  const QPointer<AdminDashboardPage> self(this);
  // The page goes over the home; the route's guard checks an assistant's key once more.
  tx::Router& router = services_.router();
  co_await router.push(route);
  // A key taken away meanwhile (the page may just have been refused) takes its tile with it.
  if (self) rereadPermissions();
}

QCoro::Task<> AdminDashboardPage::openAdminSupport() {
  const QPointer<AdminDashboardPage> self(this);
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  QWidget* page = services_.page(routes::AdminSupport{}, navigator);
  co_await navigator->push(page);
  if (!self) co_return;
  loadUnreadSupportMessages();
}

QCoro::Task<> AdminDashboardPage::signOut() {
  if (state_->signingOut) co_return;
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تسجيل الخروج: ");
  spec.failureText = cleanError;
  spec.running = [this](bool on) {
    state_->signingOut = on;
    render();
  };
  spec.reload = [this] { services_.router().go(QStringLiteral("/login")); };
  std::function<QCoro::Task<>()> change = [roles = services_.get<RoleRepository>()] {
    return keepAlive(roles, roles->signOut());
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> AdminDashboardPage::checkOldTeacherAccount() {
  if (state_->checkingAccount) co_return;
  const QPointer<AdminDashboardPage> self(this);
  state_->checkingAccount = true;
  render();
  const std::shared_ptr<AdminAccountsRepository> repository = adminRepository_;
  std::optional<AccountCheck> reply;
  QString failure;
  try {
    reply = readAccountCheck(co_await repository->checkOldTeacherAccount());
  } catch (const std::exception& e) {
    failure = cleanError(e);
  }
  if (!self) co_return;
  if (reply) {
    const QPointer<QDialog> dialog = makeResultDialog(*reply);
    co_await tx::openDialog(dialog);
    if (!self) co_return;
  } else {
    snack(QStringLiteral("تعذر فحص الحساب: ") + failure);
  }
  state_->checkingAccount = false;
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
    const auto [box, boxColumn] = PageKit::cardColumn(content, name, {14, 12, 14, 12}, 6);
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
