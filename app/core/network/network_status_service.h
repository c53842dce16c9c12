#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace tx {
class ConnectivityChecker;
}

// Follows whether the internet is reachable. isOnline() is empty until the first check answers.
class NetworkStatusService : public QObject {
  Q_OBJECT
 public:
  static NetworkStatusService& instance();

  std::optional<bool> isOnline() const { return isOnline_; }
  // Subscribes to the connectivity stream, then runs one check; a second call does nothing.
  QCoro::Task<> start();
  // Runs one check, stores and returns it; a failing check counts as offline.
  QCoro::Task<bool> checkNow();

  // For tests: forget the subscription and the flag.
  void resetForTesting();

 signals:
  // Emitted only when the value changes.
  void isOnlineChanged();

 private:
  NetworkStatusService() = default;
  void setOnline(bool online);

  std::optional<bool> isOnline_;
  bool subscribed_ = false;
  QMetaObject::Connection statusConnection_, errorConnection_;
  QPointer<tx::ConnectivityChecker> checker_;  // the one start() listens to
};
