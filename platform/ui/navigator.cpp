#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <QStackedLayout>
#include <QTimer>

namespace tx {

namespace {
// A control the keyboard can go on from: in sight in its window, enabled and a Tab stop.
bool takesFocusBack(const QWidget* widget) {
  return widget && widget->isEnabled() && widget->isVisibleTo(widget->window()) && !widget->window()->isHidden() &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// An opener the focus can go back to: still in sight in its window and enabled. The page itself,
// where a new stack put the keyboard, counts though it is no Tab stop.
bool canTakeFocusBack(const QWidget* opener) {
  return opener && opener->isEnabled() && opener->isVisibleTo(opener->window()) && !opener->window()->isHidden();
}

// The first Tab stop inside `root`, in the order Tab meets them.
QWidget* firstControlIn(QWidget* root) {
  if (!root) return nullptr;
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
    if (root->isAncestorOf(w) && !w->focusProxy() && takesFocusBack(w)) return w;
  return nullptr;
}

// The focus is nowhere a user can type: on nothing, in a hidden window or on a hidden control.
bool focusLost(const QWidget* gone) {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window()->isHidden() || !focus->isVisibleTo(focus->window())) return true;
  return gone && (focus == gone || gone->isAncestorOf(focus));
}

// The window a dialog finally stands over: its parent's window, up through dialogs opened from dialogs.
QWidget* ownerWindow(QWidget* dialog) {
  QWidget* owner = dialog;
  while (owner->parentWidget()) owner = owner->parentWidget()->window();
  return owner;
}
}  // namespace

// The stack's shown page fills the navigator. A page whose least height is more than the
// navigator has is given that height and scrolls inside the navigator, under a bar at its end
// side, where it would otherwise have grown the window past the screen or been cut.
class Navigator::PageStack : public QStackedLayout {
 public:
  explicit PageStack(QWidget* navigator) : QStackedLayout(navigator), bar_(new QScrollBar(Qt::Vertical, navigator)) {
    bar_->setObjectName(QStringLiteral("pageOverflowBar"));
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setSingleStep(24);
    bar_->hide();
    QObject::connect(bar_, &QScrollBar::valueChanged, navigator, [this] { place(); });
    QObject::connect(this, &QStackedLayout::currentChanged, navigator, [this] {
      bar_->setValue(0);
      place();
    });
  }

  void setGeometry(const QRect& rect) override {
    QStackedLayout::setGeometry(rect);
    room_ = rect;
    place();
  }

  QScrollBar* bar() const { return bar_; }

  // Scrolls the page so that the widget, a control of it, is in sight.
  void reveal(const QWidget* widget) {
    if (!bar_->isVisible()) return;
    const QWidget* navigator = parentWidget();
    const QRect at(widget->mapTo(navigator, QPoint(0, 0)), widget->size());
    if (at.bottom() > room_.bottom()) bar_->setValue(bar_->value() + at.bottom() - room_.bottom() + 8);
    if (at.top() < room_.top()) bar_->setValue(bar_->value() - (room_.top() - at.top()) - 8);
  }

 private:
  void place() {
    QWidget* page = currentWidget();
    if (!page || !room_.isValid()) return;
    const int least = page->minimumSizeHint().expandedTo(page->minimumSize()).height();
    if (least <= room_.height()) {
      bar_->hide();
      if (page->geometry() != room_) page->setGeometry(room_);
      return;
    }
    const int barWidth = bar_->sizeHint().width();
    QRect band = room_;
    QRect barPlace = room_;
    if (parentWidget()->layoutDirection() == Qt::RightToLeft) {
      band.setLeft(room_.left() + barWidth);
      barPlace.setWidth(barWidth);
    } else {
      band.setRight(room_.right() - barWidth);
      barPlace.setLeft(room_.right() - barWidth + 1);
    }
    {
      const QSignalBlocker quiet(bar_);
      bar_->setRange(0, least - room_.height());
      bar_->setPageStep(room_.height());
    }
    bar_->setGeometry(barPlace);
    bar_->show();
    bar_->raise();
    page->setGeometry(band.x(), band.y() - bar_->value(), band.width(), least);
  }

  QScrollBar* bar_;
  QRect room_;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new PageStack(this)) {
  setObjectName(QStringLiteral("navigator"));
  stack_->setContentsMargins(0, 0, 0, 0);
  // A navigator that is a window of its own is not grown by its pages either.
  stack_->setSizeConstraint(QLayout::SetNoConstraint);
  // A control of a page that scrolls in the navigator is brought into sight as it takes the keyboard.
  if (qApp)
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now && currentPage() && currentPage()->isAncestorOf(now)) stack_->reveal(now);
    });
  // The mouse's back button is watched application-wide (buttons, lists and scroll areas do not
  // pass it on to their parents), and so are keys that reach the window while no widget has the
  // keyboard.
  if (qApp) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
  }
}

Navigator::~Navigator() {
  // The pages go after this body, and with them their focus: nothing of that reaches this navigator.
  if (qApp) {
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
  }
  // Openers still waiting for a result learn that the page is gone.
  auto entries = std::move(entries_);
  for (auto& e : entries) e.result.complete(QVariant());
}

void Navigator::replaceAll(QWidget* page, const QString& location) {
  // Where the keyboard was on the pages now dropped (or nowhere), it starts on the new page itself,
  // ringing nothing, and Tab goes on to its first control: left to the toolkit it moved on to that
  // control, the home's "sign out", which the next Enter or Space typed after signing in pressed.
  const bool focusLeaves = focusLost(currentPage()) && isVisible();
  // A control the page focused itself keeps it. Asked before the page shows: showing it, the stack
  // hands the keyboard to its first control. A page for one field names it as its focus proxy.
  const bool pageChose = page && page->focusWidget();
  auto old = std::move(entries_);
  entries_.clear();
  Entry entry{page, location, {}};
  entries_.append(entry);
  stack_->addWidget(page);
  connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
  showTop();
  for (auto& e : old) {
    if (e.page) {
      disconnect(e.page, &QObject::destroyed, this, nullptr);
      e.page->hide();
      stack_->removeWidget(e.page);
      e.page->deleteLater();
    }
    e.result.complete(QVariant());
  }
  if (focusLeaves && !pageChose && page && currentPage() == page) page->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, QString location) {
  QWidget* focus = QApplication::focusWidget();
  Entry entry{page, location, {}, focus && focus->window() == window() ? markOf(focus) : FocusMark{}};
  // As for a new stack: the keyboard that was on the page below starts on the new page itself (Tab
  // goes on to its first control) unless the page focused a control of its own; left to the
  // toolkit it landed on the page's first control, whatever that does, for the next key to press.
  const bool focusLeaves = focusLost(currentPage()) && isVisible();
  const bool pageChose = page && page->focusWidget();
  Completer<QVariant> result = entry.result;
  entries_.append(entry);
  stack_->addWidget(page);
  connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
  showTop();
  if (focusLeaves && !pageChose && currentPage() == page) page->setFocus(Qt::OtherFocusReason);
  co_return co_await result;
}

bool Navigator::pop(const QVariant& result) {
  if (entries_.size() <= 1) return false;
  Entry top = entries_.takeLast();
  // Asked before the page hides: hiding moves the focus on to whatever comes next in the window.
  const bool focusLeaves = focusLost(top.page);
  if (top.page) {
    disconnect(top.page, &QObject::destroyed, this, nullptr);
    top.page->hide();
    stack_->removeWidget(top.page);
    top.page->deleteLater();
  }
  showTop();
  if (focusLeaves) returnFocus(top.opener);
  top.result.complete(result);
  return true;
}

bool Navigator::popPage(QWidget* page, const QVariant& result) {
  if (entries_.isEmpty() || entries_.last().page != page) return false;
  return pop(result);
}

QWidget* Navigator::currentPage() const { return entries_.isEmpty() ? nullptr : entries_.last().page.data(); }

QString Navigator::currentLocation() const {
  for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
    if (!it->location.isEmpty()) return it->location;
  return {};
}

QList<QWidget*> Navigator::pages() const {
  QList<QWidget*> list;
  for (const auto& e : entries_)
    if (e.page) list << e.page.data();
  return list;
}

Navigator* Navigator::of(const QWidget* widget) {
  for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
    if (auto* n = qobject_cast<Navigator*>(w)) return n;
  return nullptr;
}

namespace {
// The room the screen gives the navigator: its window's screen, less the window's frame.
QSize roomOnScreen(const QWidget* navigator) {
  const QWidget* top = navigator->window();
  const QScreen* screen = top->screen();
  if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QSize room = screen->availableGeometry().size();
  if (top->isVisible()) room -= top->frameGeometry().size() - top->size();
  return room.expandedTo(QSize(0, 0));
}
}  // namespace

QSize Navigator::sizeHint() const { return QWidget::sizeHint().boundedTo(roomOnScreen(this)); }

QSize Navigator::minimumSizeHint() const {
  // As narrow as the pages allow, within the screen; any height, since a page scrolls in it.
  return QSize(std::min(QWidget::minimumSizeHint().width(), roomOnScreen(this).width()), 0);
}

void Navigator::showTop() {
  if (auto* page = currentPage()) {
    stack_->setCurrentWidget(page);
    emit currentPageChanged(page);
  }
}

bool Navigator::canLeave(const QWidget* page) const {
  for (qsizetype i = 1; i < entries_.size(); ++i)
    if (entries_[i].page == page) return true;
  return false;
}

QWidget* Navigator::pageOf(const QWidget* widget) const {
  for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
    if (w == this) return nullptr;
    for (const auto& e : entries_)
      if (e.page == w) return w;
  }
  return nullptr;
}

bool Navigator::requestPop() {
  if (!canPop()) return false;
  QWidget* top = currentPage();
  if (!dynamic_cast<PopGuard*>(top)) return pop();
  if (!popGuardAsking_) detach(popAfterGuard(top), "pop guard");
  return true;
}

QCoro::Task<> Navigator::popAfterGuard(QPointer<QWidget> page) {
  QPointer<Navigator> self(this);
  popGuardAsking_ = true;
  bool allowed = false;
  try {
    if (auto* guard = dynamic_cast<PopGuard*>(page.data())) allowed = co_await guard->mayPop();
  } catch (...) {
    allowed = false;
  }
  if (!self) co_return;
  popGuardAsking_ = false;
  if (allowed && page) popPage(page);
}


void Navigator::returnFocus(const FocusMark& opener) {
  QWidget* page = currentPage();
  if (!page) return;
  // The opener on the page now shown, or anywhere else in the window (a side menu, say).
  QWidget* found = find(opener);
  if (found && found->window() == window() && canTakeFocusBack(found)) {
    found->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Hidden while its list loads again, or built anew: the keyboard waits on the page for it.
  if (!opener.isEmpty() && (!opener.page || opener.page == page)) {
    park(opener, page);
    return;
  }
  page->setFocus(Qt::OtherFocusReason);
}

bool Navigator::isOutermost() const { return !Navigator::of(parentWidget()); }

Navigator::FocusMark Navigator::markOf(QWidget* widget) const {
  FocusMark mark;
  if (!widget) return mark;
  mark.widget = widget;
  mark.names << widget->objectName();
  mark.className = widget->metaObject()->className();
  for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
    mark.around << w;
    mark.names << w->objectName();
  }
  // The outermost page: the one a pop or a new page takes away.
  for (const Navigator* n = this; n; n = n->parentWidget() ? Navigator::of(n->parentWidget()) : nullptr)
    if (QWidget* page = n->pageOf(widget)) {
      mark.page = page;
      break;
    }
  return mark;
}

QWidget* Navigator::find(const FocusMark& mark) {
  if (mark.widget) return mark.widget;
  if (mark.isEmpty() || mark.names.first().isEmpty()) return nullptr;
  // The nearest widget around it that is still there holds the one built in its place: the only
  // one of its class and name that stands as deep in it, under widgets of the same names.
  for (qsizetype i = 0; i < mark.around.size(); ++i) {
    QWidget* holder = mark.around.at(i);
    if (!holder) continue;
    QWidget* match = nullptr;
    for (QWidget* candidate : holder->findChildren<QWidget*>(mark.names.first())) {
      if (candidate->metaObject()->className() != mark.className) continue;
      QWidget* up = candidate->parentWidget();
      bool same = true;
      for (qsizetype j = 1; j <= i && same; ++j, up = up ? up->parentWidget() : nullptr)
        same = up && up->objectName() == mark.names.at(j);
      if (!same || up != holder) continue;
      if (match) return nullptr;  // more than one: which is meant cannot be told
      match = candidate;
    }
    return match;
  }
  return nullptr;
}

void Navigator::park(const FocusMark& mark, QWidget* page) {
  if (!page) return;
  if (QWidget* found = find(mark); found && found->window() == window() && canTakeFocusBack(found)) {
    found->setFocus(Qt::OtherFocusReason);
    return;
  }
  parked_ = mark;
  parkSpot_ = page;
  // The page itself rings nothing: Enter and Space do nothing there, Tab goes on to its first control.
  page->setFocus(Qt::OtherFocusReason);
}

void Navigator::unparkSoon() {
  if (unparkQueued_) return;
  unparkQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    unparkQueued_ = false;
    if (parked_.isEmpty() || !parkSpot_) return;
    if (parkSpot_->window()->focusWidget() != parkSpot_ && QApplication::focusWidget()) return;
    QWidget* found = find(parked_);
    if (!found || found->window() != window() || !canTakeFocusBack(found)) return;
    parked_ = {};
    parkSpot_ = nullptr;
    found->setFocus(Qt::OtherFocusReason);
  });
}

void Navigator::onFocusChanged(QWidget* old, QWidget* now) {
  if (!isOutermost()) return;
  ++focusMoves_;
  if (!parked_.isEmpty() && now && now != parkSpot_) {
    parked_ = {};
    parkSpot_ = nullptr;
  }
  // Back on the page where it waits (its window active again): the control may be back already.
  if (!parked_.isEmpty() && now && now == parkSpot_) unparkSoon();
  // Taken away from under the keyboard: disabled or hidden as the focus left it, or deleted.
  const bool watch = old && held_.widget == old && (!now || now->window() == window()) &&
                     (!now || !old->isEnabled() || !old->isVisibleTo(old->window()));
  const FocusMark lost = watch ? held_ : FocusMark{};
  if (now && now->window() == window()) held_ = isAncestorOf(now) ? markOf(now) : FocusMark{};
  if (watch) {
    const quint64 moves = focusMoves_;
    QPointer<QWidget> standIn(now);
    QTimer::singleShot(0, this, [this, lost, moves, standIn] { keepFocusOff(lost, moves, standIn); });
  }
}

void Navigator::keepFocusOff(const FocusMark& lost, quint64 moves, QPointer<QWidget> standIn) {
  // The keyboard went somewhere by choice since.
  if (moves != focusMoves_) return;
  // Still there and usable: the window only lost the keyboard to another one.
  if (lost.widget && canTakeFocusBack(lost.widget)) return;
  // Hidden for good with a control shown in its place beside it ("التالي" giving way to "تسليم"
  // on the last question): the keyboard goes with it, unless that one destroys.
  const bool hidden = lost.widget && lost.widget->isEnabled();
  if (hidden && standIn && !lost.around.isEmpty() && standIn->parentWidget() == lost.around.first() &&
      !standIn->property("destructive").toBool())
    return;
  QWidget* page = currentPage();
  if (!page || !isVisible() || !lost.page || lost.page != page) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() != window()) return;
  park(lost, page);
}

void Navigator::noteDialog(QWidget* dialog, bool shown) {
  // A dialog's opener is known when it shows: the window's focus has not left for it yet.
  if (shown) {
    dialogOpeners_.removeIf([](const auto& pair) { return !pair.first; });
    QWidget* focus = QApplication::focusWidget();
    FocusMark from = focus && focus->window() != dialog ? markOf(focus) : FocusMark{};
    // Opened while the keyboard waits on the page for its control (the next step of that control's
    // action): that control is where the keyboard goes back to.
    if (focus && focus == parkSpot_ && !parked_.isEmpty()) from = parked_;
    dialogOpeners_.append(std::make_pair(QPointer<QWidget>(dialog), from));
    return;
  }
  FocusMark opener;
  bool known = false;
  for (qsizetype i = 0; i < dialogOpeners_.size(); ++i)
    if (dialogOpeners_[i].first == dialog) {
      opener = dialogOpeners_.takeAt(i).second;
      known = true;
      break;
    }
  if (!known) return;
  // Settled once the window system has had its turn.
  QPointer<QWidget> closed(dialog);
  QPointer<QWidget> parentWindow(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
  QPointer<QWidget> pageThen(currentPage());
  QTimer::singleShot(0, this, [this, closed, opener, parentWindow, pageThen] {
    if (closed && closed->isVisible()) return;
    // Another dialog opened meanwhile (the next step of the same action) has the keyboard coming.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != closed) return;
    for (const auto& [open, from] : std::as_const(dialogOpeners_))
      if (open && open != closed && open->isVisible()) return;
    const bool lost = focusLost(closed);
    QWidget* focus = QApplication::focusWidget();
    // The dialog's action opened another page: the keyboard is that page's.
    const bool samePage = pageThen && pageThen == currentPage();
    QWidget* found = find(opener);
    if (found && canTakeFocusBack(found)) {
      // Where the window gave the keyboard to another control of the same page (the opener was
      // busy a moment), it goes back to the opener all the same.
      const bool elsewhereOnPage = !lost && samePage && focus && focus != found && focus->window() == window() &&
                                   found->window() == window() && pageThen->isAncestorOf(focus);
      if (!lost && !elsewhereOnPage) return;
      found->setFocus(Qt::OtherFocusReason);
      if (!found->window()->isActiveWindow()) found->window()->activateWindow();
      return;
    }
    if (parentWindow == window() && samePage && !opener.isEmpty() &&
        (lost || (focus && focus->window() == window()))) {
      // Disabled while the action runs, hidden while the list loads, or built anew: the keyboard
      // waits on the page for it rather than on whatever control comes next.
      park(opener, currentPage());
      if (!window()->isActiveWindow()) window()->activateWindow();
      return;
    }
    if (!lost) return;
    QWidget* target = nullptr;
    if (parentWindow && parentWindow->isVisible())
      target = parentWindow == window() ? currentPage() : firstControlIn(parentWindow);
    if (!target) return;
    target->setFocus(Qt::OtherFocusReason);
    if (!target->window()->isActiveWindow()) target->window()->activateWindow();
  });
}

namespace {
bool isBackKey(const QKeyEvent* key) {
  if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) return true;
  if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) return true;
  return key->key() == Qt::Key_Back;
}
}  // namespace

void Navigator::wheelEvent(QWheelEvent* event) {
  // What the page did not scroll itself scrolls the page in the navigator, when it does.
  if (stack_->bar()->isVisible()) {
    QCoreApplication::sendEvent(stack_->bar(), event);
    return;
  }
  QWidget::wheelEvent(event);
}

void Navigator::keyPressEvent(QKeyEvent* event) {
  // Reaches here only when no widget of the page used the key; an inner navigator that cannot
  // pop passes it on to the outer one.
  if (isBackKey(event) && canPop()) {
    requestPop();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QDialog*>(watched)) {
    auto* dialog = static_cast<QDialog*>(watched);
    // The outermost navigator of the window sees to the window's dialogs.
    if (dialog->parentWidget() && ownerWindow(dialog) == window() && !Navigator::of(parentWidget()))
      noteDialog(dialog, event->type() == QEvent::Show);
    return QWidget::eventFilter(watched, event);
  }
  // The keyboard waits on a page for a control that is back now (shown again, enabled again, or
  // built anew).
  if ((event->type() == QEvent::Show || event->type() == QEvent::EnabledChange) && !parked_.isEmpty() && parkSpot_ &&
      watched->isWidgetType() && parkSpot_->isAncestorOf(static_cast<QWidget*>(watched)))
    unparkSoon();
  // Lists, tables, scroll areas and buttons take Alt+Left for themselves (a button moves the focus
  // on an arrow key whatever the modifiers): the back key is the navigator's first, wherever the
  // keyboard is on a page.
  if (event->type() == QEvent::KeyPress && isVisible() && watched->isWidgetType() &&
      watched == QApplication::focusWidget() && isAncestorOf(static_cast<QWidget*>(watched))) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool back = (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) || key->key() == Qt::Key_Back;
    if (back) {
      auto* widget = static_cast<QWidget*>(watched);
      // The innermost navigator around the widget that can pop takes it.
      for (Navigator* n = Navigator::of(widget); n; n = n->parentWidget() ? Navigator::of(n->parentWidget()) : nullptr) {
        if (n->canPop()) {
          if (n != this) return false;
          requestPop();
          return true;
        }
        if (n == this) break;
      }
      // None can: a page with a way back of its own (left for another route) hears it, from
      // wherever its keyboard is. The outermost navigator hands it on, once.
      if (!isOutermost()) return false;
      Navigator* inner = Navigator::of(widget);
      QWidget* page = inner ? inner->pageOf(widget) : nullptr;
      if (!page || page == widget) return false;
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      QCoreApplication::sendEvent(page, &copy);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && watched == window() && isVisible() && canPop()) {
    // Keys that a focused widget of the page leaves reach keyPressEvent by themselves; this is
    // for a window where nothing (or nothing inside the navigator) has the keyboard.
    QWidget* focus = QApplication::focusWidget();
    if ((!focus || !isAncestorOf(focus)) && isBackKey(static_cast<QKeyEvent*>(event))) {
      for (auto* inner : findChildren<Navigator*>())
        if (inner->isVisible() && inner->canPop()) return false;  // the innermost one pops
      requestPop();
      return true;
    }
  }
  if (event->type() != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::BackButton || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  if (!isVisible() || !isAncestorOf(widget)) return QWidget::eventFilter(watched, event);
  // The innermost navigator around the widget that can pop handles it; outer ones leave it.
  for (Navigator* n = Navigator::of(widget); n; n = n->parentWidget() ? Navigator::of(n->parentWidget()) : nullptr) {
    if (n->canPop()) {
      if (n == this) requestPop();
      return n == this;
    }
    if (n == this) break;
  }
  return QWidget::eventFilter(watched, event);
}

void Navigator::onPageDestroyed(QObject* page) {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].page.isNull() || entries_[i].page.data() == page) {
      const bool wasTop = i == entries_.size() - 1;
      Entry e = entries_.takeAt(i);
      e.result.complete(QVariant());
      showTop();
      if (wasTop && focusLost(nullptr)) returnFocus(e.opener);
      return;
    }
  }
}

}  // namespace tx
