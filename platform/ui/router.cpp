/*
 * Opens locations as pages in a navigator, asking a guard first when one is set. Go, push and
 * refresh requests all run through one coroutine, which follows the guard's redirects, matches the
 * final location against the route table, builds the page and hands it over. A generation number
 * lets a newer request overtake one still waiting for its guard. The pending entry stands until
 * the guard loop ends, and a refresh arriving in that span is postponed.
 */
#include "platform/ui/router.h"
#include "platform/ui/plain_text.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcRouter, "talvorix.router")

QString pathOf(const QString& location) {
  // Query and fragment are both cut: "/a?x=1#y" gives "/a", while "?x=1" leaves nothing and
  // becomes "/".
  QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
  return path.isEmpty() ? QStringLiteral("/") : path;
}
}  // namespace

namespace tx {

QWidget* makeRouterErrorPage(const QString& message, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("routerErrorPage"));
  auto* layout = new QVBoxLayout(page);
  auto* label = tx::plainLabel(message, page);
  label->setObjectName(QStringLiteral("routerErrorText"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
  return page;
}

Router::Router(QList<Route> routes, QString initialLocation, QObject* parent)
    : QObject(parent), routes_(std::move(routes)), initialLocation_(std::move(initialLocation)) {}

Router::~Router() = default;

void Router::setNavigator(Navigator* navigator) { navigator_ = navigator; }

QString Router::currentLocation() const {
  // The navigator is asked first because a pop changes the location without passing through
  // navigate(); the stored one serves when it is absent or reports nothing.
  if (navigator_) {
    const QString located = navigator_->currentLocation();
    if (!located.isEmpty()) return located;
  }
  return shownLocation_;
}

RouteState Router::match(const QString& location) const {
  RouteState state;
  state.location = location;
  state.path = pathOf(location);
  const int q = location.indexOf(QLatin1Char('?'));
  if (q >= 0) state.query = QUrlQuery(location.mid(q + 1).section(QLatin1Char('#'), 0, 0));
  const QStringList segments = state.path.split(QLatin1Char('/'));
  for (const Route& route : routes_) {
    // Both sides keep the empty piece before the leading slash, and the counts must agree: "/a/7"
    // fits "/a/:id" with id "7", while "/a/7/" has one piece too many. The first fitting route in
    // table order wins.
    const QStringList pattern = route.pattern.split(QLatin1Char('/'));
    if (pattern.size() != segments.size()) continue;
    QHash<QString, QString> params;
    bool ok = true;
    for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
      if (pattern[i].startsWith(QLatin1Char(':')))
        params.insert(pattern[i].mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
      else ok = pattern[i] == segments[i];
    }
    if (!ok) continue;
    state.pattern = route.pattern;
    state.params = std::move(params);
    return state;
  }
  return state;
}

void Router::start() { go(initialLocation_); }

void Router::go(const QString& location) { tx::detach(navigate(location, Mode::Go, {}), "navigation"); }

QCoro::Task<QVariant> Router::push(QString location) {
  Completer<QVariant> result;
  tx::detach(navigate(location, Mode::Push, result), "navigation");
  co_return co_await result;
}

void Router::refresh() {
  // A navigation under way finishes first (its guard may itself have caused the refresh, as a
  // sign-out does); the guard then runs again where it ended.
  if (pending_) {
    // A flag, not a count: several requests during one navigation end in a single refresh.
    refreshAfterPending_ = true;
    return;
  }
  const QString location = currentLocation();
  if (location.isEmpty()) return;
  tx::detach(navigate(location, Mode::Refresh, {}), "refresh");
}

void Router::refreshIfAsked() {
  // By the time the timer fires another navigation may be pending; the flag then stays set until
  // that one ends.
  if (!refreshAfterPending_ || pending_) return;
  refreshAfterPending_ = false;
  refresh();
}

QWidget* Router::buildPage(const RouteState& state) const {
  for (const Route& route : routes_)
    if (route.pattern == state.pattern && !state.pattern.isEmpty()) return route.build(state, navigator_);
  return makeRouterErrorPage(QStringLiteral("Page not found: ") + state.path, navigator_);
}

// The location is taken by value so that the coroutine owns its copy while the guard keeps it
// suspended.
QCoro::Task<> Router::navigate(QString location, Mode mode, Completer<QVariant> result) {
  const quint64 generation = generation_.next();
  pending_ = Pending{location, mode};
  QPointer<Router> self(this);

  QString target = location;
  int redirects = 0;
  bool failed = false;
  QString failure;
  while (guard_) {
    const RouteState state = match(target);
    std::optional<QString> answer;
    try {
      answer = co_await guard_(state);
    } catch (const std::exception& e) {
      const auto info = describe(e);
      qCWarning(lcRouter).noquote() << "route guard failed:" << info.typeName;
      failed = true;
      failure = QStringLiteral("Route guard failed for ") + state.path;
      break;
    }
    if (!self) co_return;
    // By now pending_ belongs to the newer navigation, so it is left alone and only this caller is
    // answered, with an empty value.
    if (!generation_.isCurrent(generation)) {
      result.complete(QVariant());
      emit navigationFinished();
      co_return;
    }
    // Answering with the bare path also means staying, which keeps the query: for "/a?x=1" the
    // answer "/a" still opens "/a?x=1".
    if (!answer || *answer == target || *answer == state.path) break;
    // With a limit of 5, five redirects are followed and a sixth brings the error page.
    if (++redirects > redirectLimit_) {
      failed = true;
      failure = QStringLiteral("Too many redirects: ") + location;
      break;
    }
    target = *answer;
  }
  if (!self) co_return;
  // Cleared before a page is built or a signal sent, so a refresh() called from either starts at
  // once.
  pending_.reset();
  // Whatever happens below, a refresh asked for meanwhile runs once this navigation has shown.
  QTimer::singleShot(0, this, &Router::refreshIfAsked);

  if (!navigator_) {
    shownLocation_ = target;
    result.complete(QVariant());
    emit navigationFinished();
    co_return;
  }
  if (failed) {
    navigator_->replaceAll(makeRouterErrorPage(failure, navigator_), target);
    shownLocation_ = target;
    result.complete(QVariant());
    emit locationChanged(target);
    emit navigationFinished();
    co_return;
  }
  // A refresh whose guard lets the current location stand keeps its page as it is.
  if (mode == Mode::Refresh && target == location) {
    // Nobody awaits the completer that refresh() passes, so it is not resolved here.
    emit navigationFinished();
    co_return;
  }
  QWidget* page = buildPage(match(target));
  shownLocation_ = target;
  // A push that was redirected does not come here: it replaces the whole stack below and resolves
  // empty at once.
  if (mode == Mode::Push && target == location) {
    QPointer<Navigator> nav = navigator_;
    auto shown = nav->push(page, target);
    emit locationChanged(target);
    emit navigationFinished();
    // This wait lasts as long as the page is open, so the signals go out before it. Router and
    // navigator may both be gone afterwards, hence the check of the guarded pointers.
    QVariant value = co_await std::move(shown);
    result.complete(value);
    if (self && nav) emit locationChanged(currentLocation());
    co_return;
  }
  navigator_->replaceAll(page, target);
  result.complete(QVariant());
  emit locationChanged(target);
  emit navigationFinished();
}

}  // namespace tx
