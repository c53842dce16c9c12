#pragma once

#include "platform/async/async.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QStackedLayout;

namespace tx {

// Shows a stack of pages, the top one visible. The router replaces the stack or lays located
// pages over it; pages lay their own pages (with constructor arguments) over themselves and may
// await the value the pushed page is closed with.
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

  QWidget* currentPage() const;
  // The location of the topmost page that came from a location; empty when none did.
  QString currentLocation() const;
  int depth() const { return int(entries_.size()); }
  QList<QWidget*> pages() const;

  // The nearest navigator around a widget (the widget itself included); null when none.
  static Navigator* of(const QWidget* widget);

 signals:
  void currentPageChanged(QWidget* page);

 private:
  struct Entry {
    QPointer<QWidget> page;
    QString location;
    Completer<QVariant> result;
  };
  void showTop();
  void onPageDestroyed(QObject* page);

  QStackedLayout* stack_;
  QList<Entry> entries_;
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
