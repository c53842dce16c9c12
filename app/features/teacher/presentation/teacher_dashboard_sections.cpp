// The sections of the teacher home's body above its courses, and the more-functions sheet.
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"
#include "app/features/teacher/presentation/teacher_dashboard_page.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"
#include "platform/ui/dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using tx::Json;
using namespace teacherhome;

namespace {

const QColor& primary() {
  static const QColor c = AppTheme::light().scheme.primary;
  return c;
}
const QColor& muted() {
  static const QColor c = AppTheme::light().scheme.onSurfaceVariant;
  return c;
}

QFrame* homeCard(QWidget* parent, const QString& name) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  card->setProperty("homeCard", true);
  card->setAttribute(Qt::WA_StyledBackground);
  return card;
}

// A tappable white card.
TapCard* tapCard(QWidget* parent, const QString& name, std::function<void()> action) {
  auto* card = new TapCard(parent, name);
  card->setProperty("homeCard", true);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setCursor(Qt::PointingHandCursor);
  QObject::connect(card, &TapCard::tapped, card, [action = std::move(action)] { action(); });
  return card;
}

// An icon on a light tile of its colour.
QLabel* iconTile(QWidget* parent, AppIcon icon, const QColor& color, int size, int iconSize) {
  auto* tile = new QLabel(parent);
  tile->setProperty("iconTile", true);
  tile->setPixmap(appIconPixmap(icon, iconSize, color));
  tile->setAlignment(Qt::AlignCenter);
  tile->setFixedSize(size, size);
  tile->setStyleSheet(QStringLiteral("background: %1;").arg(PageKit::tint(color, 40).name(QColor::HexArgb)));
  return tile;
}

QLabel* chevron(QWidget* parent) {
  QPixmap pixmap = appIconPixmap(AppIcon::Chevron, 18, muted());
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  return label;
}

QLabel* sectionTitle(QWidget* parent, const QString& text, const QString& name) {
  return PageKit::label(parent, text, name, 18, true);
}

}  // namespace

// ---- welcome card -------------------------------------------------------------------------------

QWidget* TeacherDashboardPage::buildWelcomeCard() {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("welcomeCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(22, 20, 22, 20);
  row->setSpacing(16);
  auto* icon = new QLabel(card);
  icon->setPixmap(appIconPixmap(AppIcon::School, 40, Qt::white));
  icon->setFixedSize(64, 64);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40); border-radius: 32px;"));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(PageKit::label(card, QStringLiteral("مرحبًا بك في لوحة المعلم"), QStringLiteral("welcomeGreeting"), 14));
  welcomeName_ = PageKit::label(card, QString(), QStringLiteral("welcomeName"), 22, true);
  welcomeName_->setTextFormat(Qt::PlainText);
  welcomeName_->setWordWrap(false);
  welcomeName_->setMinimumWidth(0);
  welcomeName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  welcomeName_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  welcomeName_->installEventFilter(this);
  column->addWidget(welcomeName_);
  welcomeEmail_ = PageKit::label(card, QString(), QStringLiteral("welcomeEmail"), 13);
  welcomeEmail_->setTextFormat(Qt::PlainText);
  welcomeEmail_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  column->addWidget(welcomeEmail_);
  auto* chip = PageKit::label(card, QStringLiteral("مساحتك التعليمية المتكاملة"), QStringLiteral("welcomeChip"));
  chip->setWordWrap(false);
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addSpacing(6);
  column->addWidget(chip, 0, Qt::AlignLeading);
  row->addLayout(column, 1);
  renderWelcome();
  return card;
}

void TeacherDashboardPage::renderWelcome() {
  if (!welcomeName_) return;
  const Json user = homeRepository_->currentUser();
  const QString name = displayName(teacherDisplayName_.value_or(QString()), user);
  // One line, cut with an ellipsis where the card ends.
  welcomeName_->setToolTip(name);
  welcomeName_->setProperty("fullText", name);
  fitWelcomeName();
  const QString email = tx::textOf(user, "email").trimmed();
  welcomeEmail_->setText(email);
  welcomeEmail_->setVisible(!email.isEmpty());
}

void TeacherDashboardPage::fitWelcomeName() {
  const QString name = welcomeName_->property("fullText").toString();
  const int room = welcomeName_->width();
  welcomeName_->setText(room > 40 ? welcomeName_->fontMetrics().elidedText(name, Qt::ElideRight, room) : name);
}

// ---- feature section ----------------------------------------------------------------------------

QWidget* TeacherDashboardPage::buildFeatureSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("featureSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(sectionTitle(section, QStringLiteral("مساحة عملك"), QStringLiteral("featureSectionTitle")));
  header->addStretch();
  header->addWidget(PageKit::label(section, QStringLiteral("وصول سريع"), QStringLiteral("featureSectionNote"), 12,
                                   false, muted()));
  column->addLayout(header);

  featureGrid_ = new ShapeGrid(&featureGridShape, 7, section);
  featureGrid_->setObjectName(QStringLiteral("featureGrid"));
  featureGrid_->addTile(buildFeatureCard(AppIcon::Video, PageKit::deepPurple, QStringLiteral("الفيديوهات المحمية"),
                                         QStringLiteral("إدارة KYR وGoogle Drive وSupabase Storage"),
                                         QStringLiteral("kyrTile"), nullptr, [this] { openKyrManagement(); }));
  featureGrid_->addTile(buildFeatureCard(AppIcon::Assignment, PageKit::blue, QStringLiteral("الواجبات"),
                                         QStringLiteral("متابعة الواجبات حسب المقرر"), QStringLiteral("homeworkTile"),
                                         nullptr, [this] { openHomeworkOverview(); }));
  featureGrid_->addTile(buildFeatureCard(AppIcon::Bell, PageKit::orange, QStringLiteral("الإشعارات"),
                                         QStringLiteral("رسائل وتنبيهات المعلم"), QStringLiteral("notificationsTile"),
                                         &notificationsTileBadge_, [this] { openTeacherNotifications(); }));
  featureGrid_->addTile(buildFeatureCard(AppIcon::Attendance, PageKit::teal, QStringLiteral("إدارة الحضور"),
                                         QStringLiteral("تسجيل الحضور والغياب وQR"), QStringLiteral("attendanceTile"),
                                         nullptr, [this] { openAttendanceManagement(); }));
  notesTile_ = buildFeatureCard(AppIcon::Notes, PageKit::amber, QStringLiteral("ملاحظاتي وملصقاتي"),
                                QStringLiteral("مساحة خاصة للأفكار والملاحظات"), QStringLiteral("notesTile"), nullptr,
                                [this] { openNotesStickers(); });
  notesTile_->hide();
  featureGrid_->addTile(notesTile_);
  featureGrid_->addTile(buildFeatureCard(AppIcon::Category, PageKit::green, QStringLiteral("مختلف الوظائف"),
                                         QStringLiteral("الطلاب والطلبات والشعب والمالية"),
                                         QStringLiteral("moreFunctionsTile"), &moreFunctionsTileBadge_,
                                         [this] { tx::detach(openMoreFunctions(), "more functions"); }));
  column->addWidget(featureGrid_);
  return section;
}

QWidget* TeacherDashboardPage::buildFeatureCard(AppIcon icon, const QColor& color, const QString& title,
                                                const QString& subtitle, const QString& name, QLabel** badge,
                                                std::function<void()> action) {
  TapCard* card = tapCard(nullptr, name, std::move(action));
  card->setToolTip(title);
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
  column->addStretch();
  auto* titleLabel = PageKit::label(card, title, name + QStringLiteral("Title"), 14, true);
  column->addWidget(titleLabel);
  auto* subtitleLabel = PageKit::label(card, subtitle, name + QStringLiteral("Subtitle"), 12, false, muted());
  subtitleLabel->setWordWrap(true);
  PageKit::limitLines(subtitleLabel, 2);
  column->addWidget(subtitleLabel);
  auto* footer = new QHBoxLayout;
  footer->addWidget(PageKit::label(card, QStringLiteral("فتح"), name + QStringLiteral("Open"), 12, true, color));
  auto* arrow = new QLabel(card);
  arrow->setPixmap(appIconPixmap(AppIcon::ArrowForward, 14, color));
  footer->addWidget(arrow);
  footer->addStretch();
  column->addLayout(footer);
  return card;
}

// ---- statistics ---------------------------------------------------------------------------------

QWidget* TeacherDashboardPage::buildStatisticsSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("statisticsSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(sectionTitle(section, QStringLiteral("النظرة العامة"), QStringLiteral("statisticsTitle")));
  statisticsGrid_ = new ShapeGrid(&statisticsGridShape, 8, section);
  statisticsGrid_->setObjectName(QStringLiteral("statisticsGrid"));
  statisticsGrid_->addTile(buildStatCard(AppIcon::School, PageKit::blue, QStringLiteral("إجمالي الطلاب"),
                                         QStringLiteral("studentsStat")));
  statisticsGrid_->addTile(buildStatCard(AppIcon::CheckCircle, PageKit::green, QStringLiteral("المسددون"),
                                         QStringLiteral("paidStudentsStat")));
  statisticsGrid_->addTile(buildStatCard(AppIcon::Warning, PageKit::red, QStringLiteral("غير المسددين"),
                                         QStringLiteral("unpaidStudentsStat")));
  statisticsGrid_->addTile(buildStatCard(AppIcon::Hourglass, PageKit::orange, QStringLiteral("طلبات معلقة"),
                                         QStringLiteral("pendingRequestsStat")));
  column->addWidget(statisticsGrid_);

  // The money card: three figures side by side from 480 pixels inside it, else three rows.
  moneyCard_ = homeCard(section, QStringLiteral("moneyCard"));
  auto* money = new QVBoxLayout(moneyCard_);
  money->setContentsMargins(16, 14, 16, 14);
  money->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(PageKit::label(moneyCard_, QStringLiteral("الملخص المالي"), QStringLiteral("moneyTitle"), 15, true));
  header->addStretch();
  header->addWidget(PageKit::label(moneyCard_, QStringLiteral("₪"), QStringLiteral("moneyCurrency"), 16, true, primary()));
  money->addLayout(header);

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
  for (const auto& [label, name, emphasize] : figures) {
    if (!first) {
      auto* vertical = new QFrame(moneyColumns_);
      vertical->setFrameShape(QFrame::VLine);
      vertical->setStyleSheet(QStringLiteral("color: #e3e2ec;"));
      columns->addWidget(vertical);
      auto* horizontal = new QFrame(moneyRows_);
      horizontal->setFrameShape(QFrame::HLine);
      horizontal->setStyleSheet(QStringLiteral("color: #e3e2ec;"));
      rows->addWidget(horizontal);
    }
    first = false;
    columns->addWidget(buildFinancialMetric(label, name, emphasize), 1);
    rows->addWidget(buildFinancialRow(label, name, emphasize));
  }
  money->addWidget(moneyColumns_);
  money->addWidget(moneyRows_);
  moneyCard_->installEventFilter(this);
  column->addWidget(moneyCard_);
  relayoutMoney();
  renderFigures();
  return section;
}

QWidget* TeacherDashboardPage::buildStatCard(AppIcon icon, const QColor& color, const QString& label,
                                             const QString& name) {
  QFrame* card = homeCard(nullptr, name);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  row->addWidget(iconTile(card, icon, color, 40, 22));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addStretch();
  auto* value = PageKit::label(card, QStringLiteral("0"), name + QStringLiteral("Value"), 20, true, color);
  // Digits start at the right like the label under them.
  value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  column->addWidget(value);
  column->addWidget(PageKit::label(card, label, name + QStringLiteral("Label"), 12, false, muted()));
  column->addStretch();
  row->addLayout(column, 1);
  return card;
}

QWidget* TeacherDashboardPage::buildFinancialMetric(const QString& label, const QString& name, bool emphasize) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(4);
  auto* caption = PageKit::label(box, label, name + QStringLiteral("MetricLabel"), 12, false, muted());
  caption->setAlignment(Qt::AlignCenter);
  column->addWidget(caption);
  auto* value = PageKit::label(box, QString(), name + QStringLiteral("Metric"), emphasize ? 16 : 14, true,
                               emphasize ? primary() : QColor());
  value->setAlignment(Qt::AlignCenter);
  column->addWidget(value);
  return box;
}

QWidget* TeacherDashboardPage::buildFinancialRow(const QString& label, const QString& name, bool emphasize) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 4, 0, 4);
  row->addWidget(PageKit::label(box, label, name + QStringLiteral("RowLabel"), 13, emphasize));
  row->addStretch();
  row->addWidget(PageKit::label(box, QString(), name + QStringLiteral("Row"), emphasize ? 16 : 14, true));
  return box;
}

void TeacherDashboardPage::relayoutMoney() {
  if (!moneyCard_) return;
  const int inside = moneyCard_->contentsRect().width() - 32;
  const bool sideBySide = inside >= kMoneyColumnsFrom;
  moneyColumns_->setVisible(sideBySide);
  moneyRows_->setVisible(!sideBySide);
}

void TeacherDashboardPage::renderFigures() {
  auto set = [this](const QString& name, const QString& text) {
    if (auto* label = findChild<QLabel*>(name)) label->setText(text);
  };
  set(QStringLiteral("studentsStatValue"), QString::number(studentsCount_));
  set(QStringLiteral("paidStudentsStatValue"), QString::number(paidStudentsCount_));
  set(QStringLiteral("unpaidStudentsStatValue"), QString::number(unpaidStudentsCount_));
  set(QStringLiteral("pendingRequestsStatValue"), QString::number(pendingRequestsCount_));
  const std::pair<QString, double> money[] = {{QStringLiteral("totalFees"), totalFees_},
                                              {QStringLiteral("totalPaid"), totalPaid_},
                                              {QStringLiteral("totalRemaining"), totalRemaining_}};
  for (const auto& [name, value] : money) {
    set(name + QStringLiteral("Metric"), moneyText(value));
    set(name + QStringLiteral("Row"), moneyText(value));
  }
  setBadge(quickRequestsBadge_, pendingRequestsCount_);
  setBadge(moreFunctionsTileBadge_, pendingRequestsCount_);
}

// ---- quick actions and action cards -------------------------------------------------------------

QWidget* TeacherDashboardPage::buildQuickActions() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("quickActions"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto actionButton = [&](const QString& title, AppIcon icon, const QColor& color, const QString& name,
                          std::function<void()> onTap, QLabel** count) {
    auto* button = new IconButton(title, icon, name, box, true);
    button->setMinimumHeight(48);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; color: #ffffff; border: none; "
                                         "border-radius: 12px; font-weight: 700; }")
                              .arg(name, color.name()));
    connect(button, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    if (count) {
      *count = makeBadge(button, name + QStringLiteral("Badge"));
      (*count)->move(8, 4);
    }
    row->addWidget(button, 1);
  };
  actionButton(QStringLiteral("إدارة الطلاب"), AppIcon::School, PageKit::blue, QStringLiteral("manageStudentsButton"),
               [this] { openStudents(); }, nullptr);
  actionButton(QStringLiteral("طلبات الانضمام"), AppIcon::PersonAdd, PageKit::orange,
               QStringLiteral("enrollmentRequestsButton"), [this] { openEnrollmentRequests(); }, &quickRequestsBadge_);
  return box;
}

QWidget* TeacherDashboardPage::buildDashboardActionCard(AppIcon icon, const QColor& color, const QString& title,
                                                        const QString& subtitle, const QString& name,
                                                        std::function<void()> action) {
  TapCard* card = tapCard(nullptr, name, std::move(action));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  row->addWidget(iconTile(card, icon, color, 48, 26));
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(PageKit::label(card, title, name + QStringLiteral("Title"), 15, true));
  auto* sub = PageKit::label(card, subtitle, name + QStringLiteral("Subtitle"), 12, false, muted());
  sub->setWordWrap(true);
  column->addWidget(sub);
  row->addLayout(column, 1);
  row->addWidget(chevron(card));
  return card;
}

// ---- more functions -----------------------------------------------------------------------------

QCoro::Task<> TeacherDashboardPage::openMoreFunctions() {
  const auto guard = alive_.guard();
  auto* sheet = new BottomSheet(this, QStringLiteral("moreFunctionsSheet"), 0.82);
  QVBoxLayout* column = sheet->column();
  column->addWidget(PageKit::label(sheet, QStringLiteral("مختلف الوظائف"), QStringLiteral("moreFunctionsTitle"), 18, true));
  column->addWidget(PageKit::label(sheet, QStringLiteral("اختر الأداة التي تريد العمل عليها."),
                                   QStringLiteral("moreFunctionsHint"), 13, false, muted()));
  struct Entry {
    AppIcon icon;
    QColor color;
    QString title, subtitle, name;
    int count;
    std::function<void()> action;
  };
  const QList<Entry> entries = {
      {AppIcon::School, PageKit::blue, QStringLiteral("إدارة الطلاب"), QStringLiteral("عرض الطلاب ومتابعة تسجيلاتهم"),
       QStringLiteral("studentsEntry"), 0, [this] { openStudents(); }},
      {AppIcon::PersonAdd, PageKit::orange, QStringLiteral("طلبات الانضمام"), QStringLiteral("مراجعة الطلبات المعلقة"),
       QStringLiteral("enrollmentRequestsEntry"), pendingRequestsCount_, [this] { openEnrollmentRequests(); }},
      {AppIcon::PersonMinus, PageKit::red, QStringLiteral("طلبات الانسحاب"), QStringLiteral("مراجعة طلبات انسحاب الطلبة"),
       QStringLiteral("withdrawalRequestsEntry"), 0, [this] { openWithdrawalRequests(); }},
      {AppIcon::Share, PageKit::deepPurple, QStringLiteral("مراجعة مشاركات الطلاب"),
       QStringLiteral("مراجعة المشاركات والموافقة عليها أو رفضها"), QStringLiteral("postsReviewEntry"), 0,
       [this] { openPostsReview(); }},
      {AppIcon::Calendar, PageKit::teal, QStringLiteral("الشعب والجداول"), QStringLiteral("تنظيم الشعب ومواعيد الحصص"),
       QStringLiteral("sectionsEntry"), 0, [this] { openSectionsManagement(); }},
      {AppIcon::Payments, PageKit::green, QStringLiteral("الإدارة المالية"), QStringLiteral("الرسوم والمدفوعات"),
       QStringLiteral("financeEntry"), 0, [this] { openFinancial(); }},
      {AppIcon::PlayCircle, PageKit::deepPurple, QStringLiteral("معاينة فيديوهات المعلم"),
       QStringLiteral("مكتبة الفيديوهات المحمية"), QStringLiteral("videosEntry"), 0, [this] { openVideoPreview(); }},
      {AppIcon::Document, PageKit::orange, QStringLiteral("مركز التقارير والتصدير"),
       QStringLiteral("تقارير Excel وPDF لجميع بيانات المقرر"), QStringLiteral("reportsEntry"), 0,
       [this] { openReports(); }},
      {AppIcon::Send, PageKit::blue, QStringLiteral("إرسال إشعار"), QStringLiteral("إرسال رسالة للطلاب"),
       QStringLiteral("sendNotificationEntry"), 0, [this] { openSendNotifications(); }},
  };
  constexpr int kChosen = 100;
  for (int i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    TapCard* tile = tapCard(sheet, e.name, [sheet, i] { sheet->done(kChosen + i); });
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(iconTile(tile, e.icon, e.color, 40, 22));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(PageKit::label(tile, e.title, e.name + QStringLiteral("Title"), 14, true));
    text->addWidget(PageKit::label(tile, e.subtitle, e.name + QStringLiteral("Subtitle"), 12, false, muted()));
    row->addLayout(text, 1);
    QLabel* badge = makeBadge(tile, e.name + QStringLiteral("Badge"));
    setBadge(badge, e.count);
    row->addWidget(badge);
    row->addWidget(chevron(tile));
    column->addWidget(tile);
  }
  const int answer = co_await tx::openDialog(sheet);
  if (!guard) co_return;
  // The sheet is gone before the page opens, so going back lands on the home.
  const int chosen = answer - kChosen;
  if (chosen >= 0 && chosen < entries.size()) entries[chosen].action();
}
