#include "app/core/widgets/scroll_away.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>

ScrollAwayBox::ScrollAwayBox(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool inside = now && head_ && head_->isAncestorOf(now);
    if (inside == focused_) return;
    focused_ = inside;
    track();
  });
}

void ScrollAwayBox::setHead(QWidget* head) {
  head_ = head;
  if (!head) return;
  head->installEventFilter(this);
  place();
}

void ScrollAwayBox::follow(QAbstractScrollArea* list) {
  if (list_ == list) return;
  if (list_) list_->verticalScrollBar()->disconnect(this);
  list_ = list;
  if (list) {
    QScrollBar* bar = list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { track(); });
    // The reader who scrolls the list (wheel, bar) has left the head's fields: it may go again.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { focused_ = false; });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { track(); });
  }
  track();
}

int ScrollAwayBox::headHeight() const {
  if (!head_) return 0;
  return head_->hasHeightForWidth() ? head_->heightForWidth(width()) : head_->sizeHint().height();
}

void ScrollAwayBox::track() {
  const int whole = headHeight();
  int wanted = 0;
  if (list_ && !focused_ && list_->isVisible()) {
    const QScrollBar* bar = list_->verticalScrollBar();
    // What the list could scroll with the head shown whole: the head goes no further than half
    // of it, so that the list's own end is never pulled back by the room the head gives.
    const int wholeRange = bar->maximum() + offset_;
    wanted = std::clamp(std::min(bar->value(), wholeRange / 2), 0, whole);
  }
  if (wanted == offset_) return place();
  offset_ = wanted;
  updateGeometry();
  place();
}

void ScrollAwayBox::place() {
  if (!head_) return;
  head_->setGeometry(0, -offset_, width(), headHeight());
}

// The layout asks the height for the width it gives; the hints speak of the head at its own
// width. Read from the box's width before the layout had given it one (a new widget's narrow
// default), the head's wrapped lines asked for a page taller than the screen, and the window grew.
bool ScrollAwayBox::hasHeightForWidth() const { return true; }

int ScrollAwayBox::heightForWidth(int width) const {
  if (!head_) return 0;
  const int whole = head_->hasHeightForWidth() ? head_->heightForWidth(width) : head_->sizeHint().height();
  return std::max(0, whole - offset_);
}

QSize ScrollAwayBox::sizeHint() const {
  const QSize head = head_ ? head_->sizeHint() : QSize();
  return {head.width(), std::max(0, head.height() - offset_)};
}

QSize ScrollAwayBox::minimumSizeHint() const {
  const QSize head = head_ ? head_->minimumSizeHint() : QSize();
  return {head.width(), std::max(0, (head_ ? head_->sizeHint().height() : 0) - offset_)};
}

bool ScrollAwayBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == head_ && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    track();
  }
  return QWidget::eventFilter(watched, event);
}

void ScrollAwayBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}
