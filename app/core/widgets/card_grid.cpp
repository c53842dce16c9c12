#include "app/core/widgets/card_grid.h"

#include <QCoreApplication>

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

CardGrid::CardGrid(int twoFrom, int threeFrom, QWidget* parent)
    : QWidget(parent), twoFrom_(twoFrom), threeFrom_(threeFrom) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
}

void CardGrid::setSpacing(int multiColumn, int singleColumn) {
  multiSpacing_ = multiColumn;
  singleSpacing_ = singleColumn;
}

int CardGrid::columnsFor(int width) const {
  if (width >= threeFrom_) return 3;
  if (width >= twoFrom_) return 2;
  return 1;
}

namespace {
// Deleted later: the card whose button asked for this may still be delivering its click. Its name
// goes at once, so that lookups by name see only the cards that stand.
void dropCard(QWidget* card) {
  card->setObjectName(QString());
  card->hide();
  card->deleteLater();
}
}  // namespace

void CardGrid::setCount(int count) {
  for (QWidget* card : std::as_const(cards_)) dropCard(card);
  cards_.clear();
  rowHeights_.clear();
  count_ = count;
  relayout();
}

void CardGrid::rebuild() {
  for (QWidget* card : std::as_const(cards_)) dropCard(card);
  cards_.clear();
  relayout();
}

QWidget* CardGrid::revealCard(int index) {
  if (index < 0 || index >= count_) return nullptr;
  attachScrollArea();
  relayout();
  if (area_) {
    // The scroll range follows the grid's height at once, as the grid grows on the way down.
    const auto followHeight = [this] {
      if (QWidget* content = area_->widget(); content && content->layout()) content->layout()->activate();
      QEvent relayout(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(area_, &relayout);
    };
    followHeight();
    // Walk down in steps: rows above may change height as they are measured on the way.
    for (int attempt = 0; attempt < 50 && !cards_.value(index); ++attempt) {
      QScrollBar* bar = area_->verticalScrollBar();
      const int before = bar->value();
      bar->setValue(before + area_->viewport()->height());
      relayout();
      followHeight();
      if (bar->value() == before) break;
    }
    if (QWidget* card = cards_.value(index)) area_->ensureWidgetVisible(card, 0, 0);
    relayout();
  }
  return cards_.value(index);
}

void CardGrid::resizeEvent(QResizeEvent*) { relayout(); }
void CardGrid::moveEvent(QMoveEvent*) { scheduleLayout(); }
void CardGrid::showEvent(QShowEvent*) { relayout(); }

bool CardGrid::eventFilter(QObject* watched, QEvent* event) {
  if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) scheduleLayout();
  return QWidget::eventFilter(watched, event);
}

void CardGrid::scheduleLayout() {
  if (layoutScheduled_) return;
  layoutScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    layoutScheduled_ = false;
    relayout();
  });
}

void CardGrid::attachScrollArea() {
  if (area_) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      area_ = area;
      connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
      area->viewport()->installEventFilter(this);
      return;
    }
  }
}

int CardGrid::cardHeight(QWidget* card, int cardWidth, int columns) const {
  if (widthToHeight_ > 0) return qRound(cardWidth / widthToHeight_);
  if (columns > 1 && multiColumnHeight_ > 0) return multiColumnHeight_;
  card->ensurePolished();
  if (QLayout* layout = card->layout()) {
    layout->activate();
    if (layout->hasHeightForWidth()) return layout->totalHeightForWidth(cardWidth);
    return layout->totalSizeHint().height();
  }
  return card->sizeHint().height();
}

void CardGrid::relayout() {
  // Hidden (the page covered by a loading view, a folded section) nothing is seen: the cards and
  // their measured heights stay as they are, and the grid is laid out again when it shows.
  if (inLayout_ || !isVisible()) return;
  inLayout_ = true;
  attachScrollArea();
  const int w = width();
  const int columns = columnsFor(sourceWidth());
  const int spacing = spacingFor(columns);
  const int cardWidth = qMax(1, (w - (columns - 1) * spacing) / columns);
  if (w != measuredWidth_) {
    rowHeights_.clear();
    measuredWidth_ = w;
  }
  const int rows = (count_ + columns - 1) / columns;

  // The part of the grid worth building: the visible part of the scroll area and one view's
  // height on each side. Without a scroll area: everything.
  int from = INT_MIN / 2, to = INT_MAX / 2;
  if (area_) {
    const int top = mapFrom(area_->viewport(), QPoint(0, 0)).y();
    const int view = area_->viewport()->height();
    from = top - view;
    to = top + 2 * view;
  }
  const bool build = w > 0 && factory_;

  int measuredTotal = 0, measuredRows = 0;
  for (auto it = rowHeights_.constBegin(); it != rowHeights_.constEnd(); ++it) {
    measuredTotal += it.value();
    ++measuredRows;
  }
  const int estimate =
      measuredRows ? measuredTotal / measuredRows : (widthToHeight_ > 0 ? qRound(cardWidth / widthToHeight_) : 300);

  int y = 0;
  for (int row = 0; row < rows; ++row) {
    int height = rowHeights_.value(row, -1);
    if (height < 0) height = estimate;
    const bool near = build && y + height >= from && y <= to;
    const int first = row * columns;
    const int last = qMin(count_, first + columns);
    if (near) {
      int rowHeight = 0;
      QList<QPair<QWidget*, int>> placed;
      for (int i = first; i < last; ++i) {
        QWidget* card = cards_.value(i);
        if (!card) {
          card = factory_(i, this);
          cards_.insert(i, card);
        }
        const int h = cardHeight(card, cardWidth, columns);
        rowHeight = qMax(rowHeight, h);
        placed.append({card, h});
      }
      for (int k = 0; k < placed.size(); ++k) {
        const int column = k;
        const int x =
            isRightToLeft() ? w - (column + 1) * cardWidth - column * spacing : column * (cardWidth + spacing);
        placed[k].first->setGeometry(x, y, cardWidth, placed[k].second);
        placed[k].first->show();
      }
      rowHeights_.insert(row, rowHeight);
      height = rowHeight;
    } else {
      for (int i = first; i < last; ++i) {
        if (QWidget* card = cards_.take(i)) dropCard(card);
      }
    }
    y += height + (row + 1 < rows ? spacing : 0);
  }
  if (height() != y) setFixedHeight(y);
  inLayout_ = false;
}
