#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTeacherHome, "talvorix.teacher.home")

namespace teacherhome {

// ---- ShapeGrid -----------------------------------------------------------------------------------

ShapeGrid::ShapeGrid(Shape shape, int spacing, QWidget* parent)
    : QWidget(parent), shape_(std::move(shape)), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ShapeGrid::addTile(QWidget* tile) {
  tile->setParent(this);
  tiles_ << tile;
  relayout();
}

QList<QWidget*> ShapeGrid::visibleTiles() const {
  QList<QWidget*> out;
  for (const auto& t : tiles_)
    if (t && !t->isHidden()) out << t.data();
  return out;
}

int ShapeGrid::heightForWidth(int width) const {
  const int count = int(visibleTiles().size());
  if (count == 0 || width <= 0) return 0;
  const GridShape s = shape_(width);
  const int rows = (count + s.columns - 1) / s.columns;
  const double cell = (width - spacing_ * (s.columns - 1)) / double(s.columns);
  const int cellHeight = int(std::lround(cell / s.ratio));
  return rows * cellHeight + (rows - 1) * spacing_;
}

QSize ShapeGrid::sizeHint() const {
  const int w = width() > 0 ? width() : 600;
  return {w, heightForWidth(w)};
}

void ShapeGrid::relayout() {
  const QList<QWidget*> tiles = visibleTiles();
  const int w = width();
  if (w > 0 && !tiles.isEmpty()) {
    const GridShape s = shape_(w);
    setProperty("columns", s.columns);
    const double cell = (w - spacing_ * (s.columns - 1)) / double(s.columns);
    const int cellHeight = int(std::lround(cell / s.ratio));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < tiles.size(); ++i) {
      const int row = i / s.columns, col = i % s.columns;
      const int x0 = int(std::lround(col * (cell + spacing_)));
      const int x1 = int(std::lround(col * (cell + spacing_) + cell));
      const int x = rtl ? w - x1 : x0;
      tiles[i]->setGeometry(x, row * (cellHeight + spacing_), x1 - x0, cellHeight);
    }
  }
  updateGeometry();
}

void ShapeGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// ---- the home's look -------------------------------------------------------------------------------

QString homeStyleSheet() {
  const tx::ColorScheme& s = AppTheme::light().scheme;
  return QStringLiteral(
             "QLabel[homeBadge=\"true\"] { background: #d32f2f; color: #ffffff; border-radius: 9px; "
             "font-size: 10px; font-weight: 700; padding: 0 5px; }"
             "QFrame[homeCard=\"true\"] { background: #ffffff; border: 1px solid %1; border-radius: 14px; }"
             "QFrame[homeCard=\"true\"]:hover { border-color: %2; }"
             "QFrame[homeDivider=\"true\"] { color: %1; }"
             "QLabel[iconTile=\"true\"] { border-radius: 12px; }"
             "QToolButton[courseAction=\"true\"] { background: %3; border: none; border-radius: 10px; }"
             "QToolButton[courseAction=\"true\"]:hover { background: %4; }")
      .arg(s.outlineVariant.name(), s.primary.name(), s.surfaceVariant.name(), s.primaryContainer.name());
}

// ---- badges ---------------------------------------------------------------------------------------

QLabel* makeBadge(QWidget* parent, const QString& name) {
  auto* badge = new QLabel(parent);
  badge->setObjectName(name);
  badge->setProperty("homeBadge", true);
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumSize(18, 18);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->hide();
  return badge;
}

void setBadge(QLabel* badge, int count) {
  if (!badge) return;
  const QString text = badgeText(count);
  badge->setText(text);
  badge->setVisible(!text.isEmpty());
  badge->adjustSize();
}

BadgeToolButton::BadgeToolButton(AppIcon icon, const QString& tooltip, const QString& name, QWidget* parent)
    : QToolButton(parent) {
  setObjectName(name);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setIcon(appIcon(icon, QColor(0x1F, 0x1B, 0x2E)));
  setIconSize({24, 24});
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(44, 44);
  badge_ = makeBadge(this, name + QStringLiteral("Badge"));
}

void BadgeToolButton::setCount(int count) {
  setBadge(badge_, count);
  place();
}

void BadgeToolButton::place() {
  // On the button's top end corner, over the icon's edge.
  const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - badge_->width() - 2;
  badge_->move(std::max(0, x), 2);
  badge_->raise();
}

void BadgeToolButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  place();
}

// ---- BottomSheet ----------------------------------------------------------------------------------

BottomSheet::BottomSheet(QWidget* page, const QString& name, double heightShare)
    : QDialog(page->window(), Qt::Dialog | Qt::FramelessWindowHint), page_(page), heightShare_(heightShare) {
  setObjectName(name);
  setLayoutDirection(Qt::RightToLeft);
  setModal(true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QDialog#%1 { background: #ffffff; border: 1px solid #d7d4e0; "
                               "border-top-left-radius: 18px; border-top-right-radius: 18px; }")
                    .arg(name) +
                homeStyleSheet());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 8, 0, 8);
  outer->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(12, 0, 12, 0);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("sheetCloseButton"));
  close->setToolTip(QStringLiteral("إغلاق"));
  close->setIcon(appIcon(AppIcon::Close, QColor(0x49, 0x45, 0x4F)));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  auto* handle = new QFrame(this);
  handle->setObjectName(QStringLiteral("sheetHandle"));
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background: #c9c5d0; border-radius: 2px;"));
  top->addSpacing(close->sizeHint().width());
  top->addStretch();
  top->addWidget(handle, 0, Qt::AlignVCenter);
  top->addStretch();
  top->addWidget(close);
  outer->addLayout(top);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(name + QStringLiteral("Scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(name + QStringLiteral("Content"));
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(20, 4, 20, 12);
  column_->setSpacing(8);
  scroll->setWidget(content_);
  outer->addWidget(scroll, 1);
}

void BottomSheet::fit() {
  QWidget* window = page_ ? page_->window() : parentWidget();
  if (!window) return;
  const QRect area = window->geometry();
  const int width = std::min(area.width(), 720);
  // The handle row, the margins and the scroll area's frame above the content.
  const int wanted = content_->sizeHint().height() + 80;
  const int height = std::min(wanted, int(area.height() * heightShare_));
  setFixedSize(width, std::max(height, 120));
  move(area.x() + (area.width() - width) / 2, area.y() + area.height() - this->height());
}

void BottomSheet::showEvent(QShowEvent* event) {
  fit();
  QDialog::showEvent(event);
}

}  // namespace teacherhome
