#include "app/core/widgets/floating_button.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantList>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int kEdge = 16;
// Between the end of a list scrolled to its end and the button's top.
constexpr int kGap = 8;
// The room a list was given for the button, so that a new placing replaces it rather than adds.
const char* const kRoom = "floatingButtonRoom";
// The place a list had before the room was given back, and the place that left it at.
const char* const kKeptPlace = "floatingButtonKeptPlace";

// A scroll area's viewport margins are the area's own to set; reached through a member pointer
// named from a subclass (the one way the language allows) for a list view, which has no column of
// its own to pad.
struct ViewportMarginsOf : QAbstractScrollArea {
  static QMargins get(const QAbstractScrollArea* area) {
    return (area->*static_cast<QMargins (QAbstractScrollArea::*)() const>(&ViewportMarginsOf::viewportMargins))();
  }
  static void set(QAbstractScrollArea* area, const QMargins& margins) {
    (area->*static_cast<void (QAbstractScrollArea::*)(const QMargins&)>(&ViewportMarginsOf::setViewportMargins))(
        margins);
  }
};

bool scrollsAList(const QAbstractScrollArea* area) {
  return qobject_cast<const QScrollArea*>(area) || qobject_cast<const QAbstractItemView*>(area);
}

// The scrolling lists the button stands over: those of the page whose view it covers, each the
// outermost of its kind (a list inside a scrolling column is scrolled by the column).
QList<QAbstractScrollArea*> listsUnder(QWidget* page, const QWidget* button) {
  QList<QAbstractScrollArea*> under;
  const QRect at = button->geometry();
  for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
    if (!scrollsAList(area) || area->window() != page->window() || !area->isVisibleTo(page)) continue;
    if (!QRect(area->mapTo(page, QPoint(0, 0)), area->size()).intersects(at)) continue;
    under << area;
  }
  QList<QAbstractScrollArea*> outermost;
  for (QAbstractScrollArea* area : under) {
    const bool inner = std::any_of(under.cbegin(), under.cend(),
                                   [area](const QAbstractScrollArea* other) { return other != area && other->isAncestorOf(area); });
    if (!inner) outermost << area;
  }
  return outermost;
}

// Gives a list the room the button takes: its view ends above the button, so that no row, at the
// list's end or in its middle, ever has its actions under the button (room made only at the end of
// what scrolls left the rows scrolled past the button covered).
void giveRoom(QAbstractScrollArea* area, int room) {
  const int before = area->property(kRoom).toInt();
  if (before == room) return;
  QScrollBar* bar = area->verticalScrollBar();
  const int place = bar->value();
  QMargins margins = ViewportMarginsOf::get(area);
  margins.setBottom(std::max(0, margins.bottom() - before + room));
  ViewportMarginsOf::set(area, margins);
  area->setProperty(kRoom, room);
  // The scroll range follows the view's new height at once: a scroll area sets it again only when
  // its content or its own size changes, and a list or a card grid scrolled meanwhile would stop
  // short of its end.
  if (qobject_cast<QScrollArea*>(area)) {
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &relayout);
  } else {
    QResizeEvent resized(area->size(), area->size());
    QCoreApplication::sendEvent(area, &resized);
  }
  // A button hidden for a moment (while its page reloads) gives the room back, and a list read near
  // its end then loses up to that much of its place as its range follows: the place is taken up
  // again with the room, unless the reader has scrolled away from it meanwhile.
  if (room < before) {
    area->setProperty(kKeptPlace, QVariantList{place, before - room});
  } else {
    const QVariantList kept = area->property(kKeptPlace).toList();
    area->setProperty(kKeptPlace, QVariant());
    if (kept.size() == 2) {
      const int was = kept[0].toInt();
      if (bar->value() < was && bar->value() >= was - kept[1].toInt()) bar->setValue(was);
    }
  }
}

// Every list the page holds gets room for the button while it shows over that list, and none
// otherwise: a list that moved out from under it, or a hidden button, gives its room back.
void keepRoom(QWidget* page, QWidget* button) {
  const QList<QAbstractScrollArea*> under = button->isHidden() ? QList<QAbstractScrollArea*>() : listsUnder(page, button);
  for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
    if (!area->property(kRoom).isValid() && !under.contains(area)) continue;
    int room = 0;
    if (under.contains(area)) {
      const int end = area->mapTo(page, QPoint(0, area->height())).y();
      room = std::max(0, end - button->y() + kGap);
    }
    giveRoom(area, room);
  }
}

// Puts the button in its corner: one button at least 150 wide and 48 high, a group of them (a
// column of buttons) at the size it asks for.
void placeAt(QWidget* page, QWidget* button) {
  button->adjustSize();
  if (qobject_cast<QAbstractButton*>(button)) button->resize(std::max(button->width(), 150), 48);
  else button->resize(std::max(button->sizeHint().width(), 150), button->sizeHint().height());
  const int x = page->layoutDirection() == Qt::RightToLeft ? kEdge : page->width() - button->width() - kEdge;
  button->move(x, page->height() - button->height() - kEdge);
  button->raise();
}

// The room follows the button's showing and hiding between two placings, and the page's lists as
// they show, hide, move or change size (a list shown in place of its loading view once the rows
// are in, a head that scrolls away above it): each settles it again once laid out. The button
// follows the page's size and direction by itself, so a page places it once.
class RoomWatch : public QObject {
 public:
  RoomWatch(QWidget* page, QWidget* button) : QObject(button), page_(page), button_(button) {
    setObjectName(QStringLiteral("floatingRoomWatch"));
    button->installEventFilter(this);
    page->installEventFilter(this);
  }
  // Lists made after the first placing are watched from the next.
  void watchLists() {
    for (QAbstractScrollArea* area : page_->findChildren<QAbstractScrollArea*>()) {
      if (!scrollsAList(area) || watched_.contains(area)) continue;
      watched_ << area;
      area->installEventFilter(this);
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == page_) {
      if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) && button_) {
        placeAt(page_, button_);
        settleSoon();
      }
      return false;
    }
    switch (event->type()) {
      case QEvent::ShowToParent:
      case QEvent::HideToParent: settleSoon(); break;
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        if (watched != button_) settleSoon();
        break;
      default: break;
    }
    return false;
  }
  void settleSoon() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (page_ && button_) keepRoom(page_, button_);
    });
  }

 private:
  QPointer<QWidget> page_;
  QPointer<QWidget> button_;
  QList<QPointer<QAbstractScrollArea>> watched_;
  bool pending_ = false;
};

}  // namespace

void placeFloatingButton(QWidget* page, QWidget* button) {
  if (!button) return;
  placeAt(page, button);
  auto* watch = button->findChild<RoomWatch*>(QStringLiteral("floatingRoomWatch"), Qt::FindDirectChildrenOnly);
  if (!watch) watch = new RoomWatch(page, button);
  watch->watchLists();
  keepRoom(page, button);
  watch->settleSoon();
}
