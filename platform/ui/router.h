#pragma once

#include "platform/async/async.h"
#include "platform/ui/navigator.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace tx {

// A location as the router matched it.
struct RouteState {
  QString location;                // as asked for, query included
  QString path;                    // without the query; "/" for an empty one
  QString pattern;                 // the route that matched ("/student/course/:courseId"); empty when none did
  QHash<QString, QString> params;  // path parameters, percent-decoded
  QUrlQuery query;

  // The parameter's text; empty when the route has no such parameter.
  QString param(const QString& name) const { return params.value(name); }
  bool hasParam(const QString& name) const { return params.contains(name); }
};

struct Route {
  // A flat path; segments beginning with ':' are parameters and match any one segment.
  QString pattern;
  // Makes the page under `parent`, the navigator that will show it (null when there is none).
  // Made in its place, a page is styled once: moved there afterwards, it and everything in it
  // would be styled again under the application's style sheet.
  std::function<QWidget*(const RouteState&, QWidget* parent)> build;
};

// A router over a flat table of paths. Every navigation first asks the guard, which answers a
// location to open instead or nothing to stay; the answer is asked again for the new location,
// up to the redirect limit. The router holds a navigation until its guard has answered; when a
// newer navigation starts meanwhile, the older one is dropped. A refresh re-runs the guard on
// the current location (or on the one being opened) even when nobody navigated.
class Router : public QObject {
  Q_OBJECT
 public:
  using Guard = std::function<QCoro::Task<std::optional<QString>>(RouteState)>;

  Router(QList<Route> routes, QString initialLocation, QObject* parent = nullptr);
  ~Router() override;

  void setGuard(Guard guard) { guard_ = std::move(guard); }
  // Replaces the route table; the page shown stays until the next navigation.
  void setRoutes(QList<Route> routes) { routes_ = std::move(routes); }
  // Redirects allowed in a row before the error screen shows (5 by default).
  void setRedirectLimit(int limit) { redirectLimit_ = limit; }

  // The navigator that shows the pages (the root navigator); the router shows nothing without one.
  void setNavigator(Navigator* navigator);
  Navigator* navigator() const { return navigator_.data(); }

  // Every emission of the signal re-runs the guard.
  template <typename Obj, typename Signal>
  void addRefreshSource(Obj* source, Signal signal) {
    connect(source, signal, this, &Router::refresh);
  }

  // Opens the initial location.
  void start();
  // Replaces the current location and the page stack.
  void go(const QString& location);
  // Lays the location over the current page; resolves with the value the page is popped with
  // (empty when it goes away otherwise or the navigation was dropped or redirected away).
  QCoro::Task<QVariant> push(QString location);
  // Runs the guard on the current location again; during a navigation, once it has ended.
  void refresh();

  const QString& initialLocation() const { return initialLocation_; }
  // The location shown; empty before the first navigation ends.
  QString currentLocation() const;
  // True while a navigation or refresh waits for its guard.
  bool isNavigating() const { return pending_.has_value() || refreshAfterPending_; }

  RouteState match(const QString& location) const;

 signals:
  // A navigation or refresh ended (shown, kept, or dropped for a newer one).
  void navigationFinished();
  void locationChanged(const QString& location);

 private:
  enum class Mode { Go, Push, Refresh };
  struct Pending {
    QString location;
    Mode mode;
  };
  QCoro::Task<> navigate(QString location, Mode mode, Completer<QVariant> result);
  QWidget* buildPage(const RouteState& state) const;
  void refreshIfAsked();

  QList<Route> routes_;
  QString initialLocation_;
  Guard guard_;
  int redirectLimit_ = 5;
  QPointer<Navigator> navigator_;
  QString shownLocation_;
  std::optional<Pending> pending_;
  bool refreshAfterPending_ = false;
  Generation generation_;
};

// A page the router shows itself: an unknown path or a run of redirects that did not end.
QWidget* makeRouterErrorPage(const QString& message, QWidget* parent = nullptr);

}  // namespace tx
