/*
 * Supplies the shared style sheet of the teacher home and a frameless modal sheet that sits on the
 * bottom edge of the page's window. The style rules select by dynamic property, so a widget takes
 * a look by setting, say, homeCard to true. The sheet's constructor builds an empty scrolling
 * column, the caller fills it, and showing the sheet measures that content to set its size and
 * place.
 */
#include "app/features/teacher/presentation/teacher_home_widgets.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/part_look.h"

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

// ---- BottomSheet ----------------------------------------------------------------------------------

BottomSheet::BottomSheet(QWidget* page, const QString& name, double heightShare)
    : QDialog(page->window(), Qt::Dialog | Qt::FramelessWindowHint), page_(page), heightShare_(heightShare) {
  setObjectName(name);
  setModal(true);
  setAttribute(Qt::WA_StyledBackground);
  // The frame rule names this dialog's object name, so it does not spread to dialogs opened from
  // the sheet. The home rules are added again because the sheet's parent is the window, so a style
  // set on the page itself does not reach it.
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
  setPartLook(handle, PartLook::SheetHandle);
  // A gap as wide as the close button balances it on the other side, which keeps the handle in the
  // middle.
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

// With a window of 1000 by 800, a share of 0.6 and content 300 high, wanted is 380, below the
// limit of 480, so the sheet is 720 by 380 and starts 140 from the window's left edge. Content 700
// high wants 780, is cut to 480 and scrolls.
void BottomSheet::fit() {
  // The page may be destroyed before the sheet, which clears page_; the dialog's parent window
  // then serves instead.
  QWidget* window = page_ ? page_->window() : parentWidget();
  if (!window) return;
  const QRect area = window->geometry();
  const int width = std::min(area.width(), 720);
  // The handle row, the margins and the scroll area's frame above the content.
  const int wanted = content_->sizeHint().height() + 80;
  const int height = std::min(wanted, int(area.height() * heightShare_));
  // The floor of 120 wins over the share: half of a window 200 high would be 100, yet the sheet
  // gets 120.
  setFixedSize(width, std::max(height, 120));
  move(area.x() + (area.width() - width) / 2, area.y() + area.height() - this->height());
}

void BottomSheet::showEvent(QShowEvent* event) {
  // Measured here and not in the constructor, since the column is still empty then.
  fit();
  QDialog::showEvent(event);
}

}  // namespace teacherhome
