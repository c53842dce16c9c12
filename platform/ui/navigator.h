#pragma once

#include "platform/async/async.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QStackedLayout;

namespace tx {

// A page that may refuse to be left by the navigator's back actions (an exam in progress asks
// first). Pages that do not implement it are left at once.
class PopGuard {
 public:
  virtual ~PopGuard() = default;
  // True when the page may be popped now.
  virtual QCoro::Task<bool> mayPop() = 0;
};

// Shows a stack of pages, the top one visible. Whenever it can pop, Esc, Alt+Left and the mouse's
// back button pop the top page (after its PopGuard agrees), as the app bar's back button does.
// Esc that a widget of the page takes for itself is left to that widget; Alt+Left and the back
// key are the navigator's wherever the keyboard is on the page (a list, a table, a button), and a
// page that cannot be popped gets them itself (a page with a way back of its own).
// The keyboard goes on where it was (the outermost navigator of the window sees to it):
// - a popped page hands the focus back to the control that opened it, and a closed dialog of the
//   window to the control it was opened from;
// - a control that the program takes away from under the keyboard (disabled while its work runs,
//   hidden while its list loads again, rebuilt with its card) does not hand the keyboard on to the
//   next control (the back button, the refresh button, a button that deletes): the keyboard waits
//   on the page itself and goes back to that control when it is there again, or to the control of
//   the same name in the same place of its card when the card was built again;
// - a page that focused a control of its own when shown (the one field it is for) keeps it.
// The router replaces the stack or lays located pages over it; pages lay their own pages (with
// constructor arguments) over themselves and may await the value the pushed page is closed with.
class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // Drops every page (their awaited results resolve empty) and shows this one. The navigator
  // takes ownership; the old pages are deleted once control returns to the event loop, so a page
  // may navigate from inside its own handlers.
  void replaceAll(QWidget* page, const QString& location = {});
  // Lays a page over the current one and resolves with the value pop() closes it with; empty
  // when it is closed otherwise (replaced, deleted, or the navigator goes away).
  QCoro::Task<QVariant> push(QWidget* page, QString location = {});
  // Closes the top page with a result; false (nothing happens) when only one page is left.
  bool pop(const QVariant& result = {});
  // Closes the given page when it is the top one.
  bool popPage(QWidget* page, const QVariant& result = {});
  bool canPop() const { return entries_.size() > 1; }
  // The user asks to go back: pops the top page once its PopGuard (if any) agrees. False when
  // there is nothing to pop.
  bool requestPop();
  // True when the page is on this navigator's stack above its first page, so it can be left.
  bool canLeave(const QWidget* page) const;
  // The page of this navigator's stack that holds the widget; null when none does.
  QWidget* pageOf(const QWidget* widget) const;

  QWidget* currentPage() const;
  // The location of the topmost page that came from a location; empty when none did.
  QString currentLocation() const;
  int depth() const { return int(entries_.size()); }
  QList<QWidget*> pages() const;

  // The nearest navigator around a widget (the widget itself included); null when none.
  static Navigator* of(const QWidget* widget);

  // What the pages ask of the window, never more than the screen it stands on holds, and no
  // height at all: a page's size hints never grow the window (a page taller than the window
  // scrolls inside it), and the window's height does not follow the pages' width either.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 signals:
  void currentPageChanged(QWidget* page);

 private:
  // A control the keyboard was on, found again when it was built anew: the control, the widgets
  // around it up to the window, and their object names (the control's first).
  struct FocusMark {
    QPointer<QWidget> widget;
    QList<QPointer<QWidget>> around;
    QStringList names;
    QByteArray className;
    QPointer<QWidget> page;
    bool isEmpty() const { return names.isEmpty(); }
  };
  struct Entry {
    QPointer<QWidget> page;
    QString location;
    Completer<QVariant> result;
    // What had the keyboard when the page was laid over the one below.
    FocusMark opener{};
  };
  FocusMark markOf(QWidget* widget) const;
  // The control itself, or the one built in its place; null when neither is there.
  static QWidget* find(const FocusMark& mark);
  void showTop();
  // The focus, which was on a page just taken away (or on nothing), goes to `opener` or else waits
  // on the page shown.
  void returnFocus(const FocusMark& opener);
  // The keyboard waits on `page` until the marked control can take it again.
  void park(const FocusMark& mark, QWidget* page);
  void unparkSoon();
  void onFocusChanged(QWidget* old, QWidget* now);
  void keepFocusOff(const FocusMark& lost, quint64 moves, QPointer<QWidget> standIn);
  bool isOutermost() const;
  void noteDialog(QWidget* dialog, bool shown);
  void onPageDestroyed(QObject* page);
  QCoro::Task<> popAfterGuard(QPointer<QWidget> page);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PageStack;
  bool popGuardAsking_ = false;

  PageStack* stack_;
  QList<Entry> entries_;
  // Each open dialog of the window and the control it was opened from.
  QList<std::pair<QPointer<QWidget>, FocusMark>> dialogOpeners_;
  // The control that has the keyboard now, and how often the keyboard moved.
  FocusMark held_;
  quint64 focusMoves_ = 0;
  // Where the keyboard waits and for which control.
  FocusMark parked_;
  QPointer<QWidget> parkSpot_;
  bool unparkQueued_ = false;
};

// Hands app-wide code the root navigator (dialogs and snack bars over every page).
class NavigatorKey {
 public:
  Navigator* currentState() const { return navigator_.data(); }
  // The navigator as a context for dialogs and snack bars; null while there is none.
  QWidget* currentContext() const { return navigator_.data(); }
  void attach(Navigator* navigator) { navigator_ = navigator; }

 private:
  QPointer<Navigator> navigator_;
};

}  // namespace tx
