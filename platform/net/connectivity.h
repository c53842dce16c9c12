#pragma once

#include "platform/net/http.h"

#include "platform/async/async.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace tx {

// Whether the internet is reachable: an on-demand check, and while listened to a status stream
// that re-checks every 10 seconds and reports each change.
class ConnectivityChecker : public QObject {
  Q_OBJECT
 public:
  enum class Status { Connected, Disconnected };
  Q_ENUM(Status)

  using QObject::QObject;
  virtual QCoro::Task<bool> hasInternetAccess() = 0;
  // The stream runs while at least one listener is registered.
  virtual void listen() = 0;
  virtual void unlisten() = 0;

  // The installed checker, or else the process's own ReachabilityChecker with default settings
  // (made on first use).
  static ConnectivityChecker& instance();
  static void install(ConnectivityChecker* checker);  // caller keeps ownership; nullptr restores

 signals:
  void statusChanged(tx::ConnectivityChecker::Status status);
  void streamError(const QString& reason);
};

struct ReachabilityOptions {
  // Probed side by side; the internet counts as reachable when any of them gives any HTTP answer.
  QList<QUrl> endpoints = defaultEndpoints();
  // Between the end of one stream check and the start of the next (scaled).
  milliseconds period{10000};
  // Each probe gives up after this long (scaled).
  milliseconds probeTimeout{5000};
  // Sent with every probe (an endpoint of our own backend wants its key).
  HttpHeaders headers{};

  static QList<QUrl> defaultEndpoints();
};

// Probes a few public endpoints with HEAD requests.
class ReachabilityChecker : public ConnectivityChecker {
  Q_OBJECT
 public:
  explicit ReachabilityChecker(ReachabilityOptions options = {}, QObject* parent = nullptr);
  ~ReachabilityChecker() override;

  QCoro::Task<bool> hasInternetAccess() override;
  // Listening starts with an immediate check whose result is always reported; after that only
  // changes are. Listeners are counted: the stream stops when the last one leaves.
  void listen() override;
  void unlisten() override;

  int listenerCount() const { return listeners_; }
  const ReachabilityOptions& options() const { return options_; }
  // Stream checks finished since construction (lets tests tell a quiet stream from a stalled one).
  int completedStreamChecks() const { return completedStreamChecks_; }

 private:
  void startStreamCheck();
  QCoro::Task<> runStreamCheck(quint64 generation);

  ReachabilityOptions options_;
  QTimer timer_;
  int listeners_ = 0;
  Generation generation_;
  std::optional<Status> last_;
  int completedStreamChecks_ = 0;
  AliveToken alive_;
};

}  // namespace tx
