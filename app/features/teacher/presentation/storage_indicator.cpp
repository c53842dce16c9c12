// The teacher's storage: the compact bar under the welcome card and its details sheet.
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"
#include "app/features/teacher/presentation/teacher_dashboard_page.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace teacherhome;

namespace {

// Orange, the 700 shade.
const QColor orange700{0xFFF57C00};

QColor levelColor(StorageLevel level) {
  switch (level) {
    case StorageLevel::Full: return AppTheme::light().scheme.error;
    case StorageLevel::Warning: return orange700;
    case StorageLevel::Normal: break;
  }
  return AppTheme::light().scheme.primary;
}

void paintBar(QProgressBar* bar, double ratio, const QColor& color, int height) {
  bar->setRange(0, 1000);
  bar->setValue(int(ratio * 1000 + 0.5));
  bar->setTextVisible(false);
  bar->setFixedHeight(height);
  bar->setProperty("barColor", color.name());
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: #e8e6ef; border: none; border-radius: %1px; }"
                                    "QProgressBar::chunk { background: %2; border-radius: %1px; }")
                         .arg(height / 2)
                         .arg(color.name()));
}

// One row of the sheet: label at the start, value at the end.
QWidget* storageDetailRow(QWidget* parent, const QString& label, const QString& value, const QString& name) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 4, 0, 4);
  row->addWidget(PageKit::label(box, label, name + QStringLiteral("Label"), 14));
  row->addStretch();
  auto* shown = PageKit::label(box, value, name, 14, true);
  shown->setLayoutDirection(Qt::LeftToRight);
  row->addWidget(shown);
  return box;
}

}  // namespace

QWidget* TeacherDashboardPage::buildCompactStorageIndicator() {
  storageIndicator_ = new TapCard(nullptr, QStringLiteral("storageIndicator"));
  storageIndicator_->setAttribute(Qt::WA_StyledBackground);
  storageIndicator_->setCursor(Qt::PointingHandCursor);
  connect(storageIndicator_, &TapCard::tapped, this, [this] { tx::detach(showStorageDetails(), "storage details"); });
  auto* column = new QVBoxLayout(storageIndicator_);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  storageIcon_ = new QLabel(storageIndicator_);
  storageIcon_->setObjectName(QStringLiteral("storageIcon"));
  row->addWidget(storageIcon_);
  row->addWidget(PageKit::label(storageIndicator_, QStringLiteral("المساحة التخزينية"), QStringLiteral("storageLabel"),
                                14, true));
  row->addStretch();
  storageSizes_ = PageKit::label(storageIndicator_, QString(), QStringLiteral("storageSizes"), 13, true);
  // Sizes read left to right: "3.0 MB / 8.0 MB".
  storageSizes_->setLayoutDirection(Qt::LeftToRight);
  row->addWidget(storageSizes_);
  auto* chevron = new QLabel(storageIndicator_);
  chevron->setPixmap(appIconPixmap(AppIcon::Chevron, 18, AppTheme::light().scheme.onSurfaceVariant));
  row->addWidget(chevron);
  column->addLayout(row);
  storageBar_ = new QProgressBar(storageIndicator_);
  storageBar_->setObjectName(QStringLiteral("storageBar"));
  column->addWidget(storageBar_);
  storageIndicator_->hide();
  return storageIndicator_;
}

void TeacherDashboardPage::renderStorage() {
  if (!storageIndicator_) return;
  const StorageFigures f = storageSummary_ ? storageFigures(*storageSummary_) : StorageFigures{};
  const bool shown = !isStorageLoading_ && storageSummary_ && f.quota > 0;
  storageIndicator_->setVisible(shown);
  if (!shown) return;
  const QColor color = levelColor(compactStorageLevel(f.ratio));
  storageIcon_->setPixmap(appIconPixmap(AppIcon::Cloud, 22, color));
  storageIcon_->setProperty("iconColor", color.name());
  storageSizes_->setText(formatStorageSize(f.used) + QStringLiteral(" / ") + formatStorageSize(f.quota));
  paintBar(storageBar_, f.ratio, color, 5);
}

QCoro::Task<> TeacherDashboardPage::showStorageDetails() {
  if (!storageSummary_) co_return;
  // The figures as they are now; the sheet does not follow later loads.
  const StorageFigures f = storageFigures(*storageSummary_);
  auto* sheet = new BottomSheet(this, QStringLiteral("storageDetailsSheet"), 0.82);
  QVBoxLayout* column = sheet->column();
  column->setSpacing(10);
  column->addWidget(
      PageKit::label(sheet, QStringLiteral("تفاصيل المساحة التخزينية"), QStringLiteral("storageDetailsTitle"), 18, true));
  auto* bar = new QProgressBar(sheet);
  bar->setObjectName(QStringLiteral("storageDetailsBar"));
  paintBar(bar, f.ratio, levelColor(sheetStorageLevel(f.ratio)), 9);
  column->addWidget(bar);
  column->addWidget(storageDetailRow(sheet, QStringLiteral("المساحة المستخدمة"), formatStorageSize(f.used),
                                     QStringLiteral("storageUsedValue")));
  column->addWidget(storageDetailRow(sheet, QStringLiteral("المساحة المتبقية"), formatStorageSize(f.remaining),
                                     QStringLiteral("storageRemainingValue")));
  column->addWidget(storageDetailRow(sheet, QStringLiteral("السعة الإجمالية"), formatStorageSize(f.quota),
                                     QStringLiteral("storageQuotaValue")));
  column->addWidget(storageDetailRow(sheet, QStringLiteral("نسبة الاستهلاك"), storagePercentText(f.ratio),
                                     QStringLiteral("storagePercentValue")));
  auto* note = PageKit::label(sheet, QStringLiteral("تُحتسب الملفات التعليمية التي ترفعها ضمن مقرراتك."),
                              QStringLiteral("storageDetailsNote"), 12, false, AppTheme::light().scheme.onSurfaceVariant);
  note->setWordWrap(true);
  column->addWidget(note);
  co_await tx::openDialog(sheet);
}
