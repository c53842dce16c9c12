#pragma once

#include "platform/async/async.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class SharedRowsModel;

// One change a page makes (save, delete, approve, toggle): the control that started it shows that
// it runs and cannot start it again, the change runs, then a snack bar tells how it went and, when
// it went through, the page reloads what it concerns. A page that has gone meanwhile is left
// alone; the change itself still completes.
struct WriteSpec {
  // An IconButton turns busy with busyText; any other widget is disabled while the change runs.
  QPointer<QWidget> control;
  QString busyText;
  // Shown when the change went through; none when empty.
  QString successText;
  // Shown before the failure's safe message when it did not.
  QString failureLead;
  // Runs after a change that went through, while the page is still there.
  std::function<void()> reload;
  // The snack bar's background for each outcome; invalid keeps the theme's look.
  QColor successColor;
  QColor failureColor;
  // Words the failure after the lead in place of the safe message (a page that shows the
  // failure's own text); none gives the safe message.
  std::function<QString(const std::exception&)> failureText;
  // A painted row the change acts on: the row of that key in these rows is busy while it runs
  // (its buttons take no clicks), the other rows stay usable.
  QPointer<SharedRowsModel> rows;
  QString rowKey;
};

// True when the change went through. The control is busy (or disabled) while the change runs, so
// it cannot be started twice from it.
QCoro::Task<bool> runWrite(QWidget* page, QCoro::Task<> change, WriteSpec spec);

// A repository call that answers a value, run as a change whose value nobody needs.
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// A call of an object that must outlive it (a repository the page shares): the object is kept
// until the call has answered, even when the page that made it has gone.
template <typename T, typename Owner>
QCoro::Task<T> keepAlive(std::shared_ptr<Owner> owner, QCoro::Task<T> task) {
  co_return co_await std::move(task);
}
template <typename Owner>
QCoro::Task<> keepAlive(std::shared_ptr<Owner> owner, QCoro::Task<> task) {
  co_await std::move(task);
}
