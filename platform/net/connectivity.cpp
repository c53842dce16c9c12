#include "connectivity.h"

#include "platform/net/http.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConnectivity, "talvorix.net.connectivity")

namespace tx {

namespace {

ConnectivityChecker* installed = nullptr;

// One endpoint: any HTTP answer, whatever its status, proves the way out is open.
QCoro::Task<> probe(QUrl url, HttpHeaders headers, milliseconds timeout, Completer<bool> answer,
                    std::shared_ptr<int> pending) {
  HttpRequest request;
  request.method = "HEAD";
  request.url = url;
  request.headers = std::move(headers);
  try {
    co_await Http::send(std::move(request), HttpOptions{timeout, {}});
    answer.complete(true);
  } catch (const std::exception& e) {
    qCDebug(lcConnectivity).noquote() << "probe of" << url.host() << "failed:" << describe(e).typeName;
  }
  if (--*pending == 0) answer.complete(false);
}

// Answers as soon as one endpoint does, or once all have failed.
QCoro::Task<bool> probeAll(QList<QUrl> endpoints, HttpHeaders headers, milliseconds timeout) {
  if (endpoints.isEmpty()) co_return false;
  Completer<bool> answer;
  auto pending = std::make_shared<int>(int(endpoints.size()));
  for (const QUrl& url : endpoints) detach(probe(url, headers, timeout, answer, pending), "reachability probe");
  co_return co_await answer;
}

}  // namespace

QList<QUrl> ReachabilityOptions::defaultEndpoints() {
  return {QUrl(QStringLiteral("https://one.one.one.one")), QUrl(QStringLiteral("https://dns.google")),
          QUrl(QStringLiteral("https://www.google.com/generate_204"))};
}

ReachabilityChecker::ReachabilityChecker(ReachabilityOptions options, QObject* parent)
    : ConnectivityChecker(parent), options_(std::move(options)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &ReachabilityChecker::startStreamCheck);
}

ReachabilityChecker::~ReachabilityChecker() = default;

QCoro::Task<bool> ReachabilityChecker::hasInternetAccess() {
  return probeAll(options_.endpoints, options_.headers, options_.probeTimeout);
}

void ReachabilityChecker::listen() {
  if (++listeners_ > 1) return;
  generation_.next();
  last_.reset();
  startStreamCheck();
}

void ReachabilityChecker::unlisten() {
  if (listeners_ == 0) return;
  if (--listeners_ > 0) return;
  // A check still running belongs to the old generation: its result is dropped.
  generation_.next();
  timer_.stop();
}

void ReachabilityChecker::startStreamCheck() {
  if (listeners_ == 0) return;
  runStreamCheck(generation_.current());
}

QCoro::Task<> ReachabilityChecker::runStreamCheck(quint64 generation) {
  auto guard = alive_.guard();
  const bool reachable = co_await probeAll(options_.endpoints, options_.headers, options_.probeTimeout);
  if (!guard || !generation_.isCurrent(generation) || listeners_ == 0) co_return;
  ++completedStreamChecks_;
  const Status status = reachable ? Status::Connected : Status::Disconnected;
  // The next check is timed from the end of this one, so slow probes never pile up.
  timer_.start(scaled(options_.period));
  if (last_ == status) co_return;
  last_ = status;
  emit statusChanged(status);
}

ConnectivityChecker& ConnectivityChecker::instance() {
  if (installed) return *installed;
  // Lives for the whole process; never destroyed, so no timer outlives the application object.
  static ReachabilityChecker* processChecker = new ReachabilityChecker;
  return *processChecker;
}

void ConnectivityChecker::install(ConnectivityChecker* checker) { installed = checker; }

}  // namespace tx
