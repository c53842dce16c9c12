// The teacher's storage: the compact bar under the welcome card and its details sheet.
#include "app/core/theme/app_theme.h"
#include "platform/ui/plain_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/teacher/presentation/teacher_dashboard_data.h"
#include "app/features/teacher/presentation/teacher_dashboard_sections.h"
#include "app/features/teacher/presentation/teacher_dashboard_state.h"
#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace teacherhome {

namespace {

// Orange, the 700 shade.
const QColor orange700{0xFFF57C00};

// Full and Warning return at once, while Normal breaks out to the last return. That way the
// function also has a colour for a value outside the listed cases, and without a default label the
// compiler can still warn when a new level is not handled.
QColor levelColor(StorageLevel level) {
  switch (level) {
    case StorageLevel::Full: return AppTheme::light().scheme.error;
    case StorageLevel::Warning: return orange700;
    case StorageLevel::Normal: break;
  }
  return AppTheme::light().scheme.primary;
}

// Shared by the compact bar and the sheet's bar, which differ only in height and in the level
// behind the colour. The ratio is expected to lie between 0 and 1: QProgressBar ignores a value
// outside its range and keeps the one it had.
void paintBar(QProgressBar* bar, double ratio, const QColor& color, int height) {
  // Set before the value, because setValue checks against the current range. The bar counts in
  // thousandths, so small changes still move it.
  bar->setRange(0, 1000);
  // Adding 0.5 before the cut to int rounds to the nearest step: a ratio of 0.3756 gives 376.1 and
  // so 376, where a plain cut would give 375.
  bar->setValue(int(ratio * 1000 + 0.5));
  bar->setTextVisible(false);
  bar->setFixedHeight(height);
  bar->setProperty("barColor", color.name());
  // The first arg fills both places of %1 and the second fills %2. The radius is a whole number of
  // pixels: a height of 5 gives 2 and a height of 9 gives 4.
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
  // The value carries the plain name and its caption the same name with "Label" added, so the two
  // can be found apart by object name.
  row->addWidget(PageKit::label(box, label, name + QStringLiteral("Label"), 14));
  row->addStretch();
  auto* shown = PageKit::label(box, value, name, 14, true);
  // Keeps a figure and its unit in left-to-right order whatever the direction of the sheet around
  // them.
  shown->setLayoutDirection(Qt::LeftToRight);
  row->addWidget(shown);
  return box;
}

}  // namespace

// Builds the widgets once and leaves them without figures; showStorage fills them later. The state
// is kept by reference, so it must outlive this card.
StorageIndicator::StorageIndicator(TeacherDashboardState& state, QWidget* parent)
    : TapCard(parent, QStringLiteral("storageIndicator")), state_(state) {
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  icon_ = tx::plainLabel({}, this);
  icon_->setObjectName(QStringLiteral("storageIcon"));
  row->addWidget(icon_);
  row->addWidget(PageKit::label(this, QStringLiteral("المساحة التخزينية"), QStringLiteral("storageLabel"), 14, true));
  row->addStretch();
  sizes_ = PageKit::label(this, QString(), QStringLiteral("storageSizes"), 13, true);
  // Sizes read left to right: "3.0 MB / 8.0 MB".
  sizes_->setLayoutDirection(Qt::LeftToRight);
  row->addWidget(sizes_);
  auto* chevron = tx::plainLabel({}, this);
  chevron->setPixmap(appIconPixmap(AppIcon::Chevron, 18, AppTheme::light().scheme.onSurfaceVariant));
  row->addWidget(chevron);
  column->addLayout(row);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("storageBar"));
  column->addWidget(bar_);
  // Stays hidden until storageChanged brings showStorage to figures worth showing.
  hide();
  connect(&state_.storage(), &TeacherHomeStorage::storageChanged, this, &StorageIndicator::showStorage);
}

// Runs on storageChanged and decides again from scratch whether the card is seen. It hides during
// a load, without a summary and with a quota of zero or less, so a card shown before can disappear
// again.
void StorageIndicator::showStorage() {
  const std::optional<StorageFigures>& summary = state_.storage().summary();
  // The default figures let f be read even when there is no summary; the check below still looks
  // at the summary itself before it trusts the quota.
  const StorageFigures f = summary.value_or(StorageFigures{});
  const bool shown = !state_.storage().isLoading() && summary && f.quota > 0;
  setVisible(shown);
  if (!shown) return;
  // The card takes its level from compactStorageLevel and the sheet from sheetStorageLevel, so
  // look at both when the colour for a ratio has to change.
  const QColor color = levelColor(compactStorageLevel(f.ratio));
  icon_->setPixmap(appIconPixmap(AppIcon::Cloud, 22, color));
  icon_->setProperty("iconColor", color.name());
  sizes_->setText(formatStorageSize(f.used) + QStringLiteral(" / ") + formatStorageSize(f.quota));
  paintBar(bar_, f.ratio, color, 5);
}

// Builds the sheet and hands it back without opening it. The figures are read once here, so a
// later storageChanged does not alter a sheet that is already built.
QDialog* makeStorageSheet(QWidget* page, const StorageFigures& f) {
  auto* sheet = new BottomSheet(page, QStringLiteral("storageDetailsSheet"), 0.82);
  QVBoxLayout* column = sheet->column();
  column->setSpacing(10);
  column->addWidget(PageKit::label(sheet, QStringLiteral("تفاصيل المساحة التخزينية"),
                                   QStringLiteral("storageDetailsTitle"), 18, true));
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
  auto* note =
      PageKit::label(sheet, QStringLiteral("تُحتسب الملفات التعليمية التي ترفعها ضمن مقرراتك."),
                     QStringLiteral("storageDetailsNote"), 12, false, AppTheme::light().scheme.onSurfaceVariant);
  note->setWordWrap(true);
  column->addWidget(note);
  return sheet;
}

}  // namespace teacherhome
