#pragma once

#include "platform/async/async.h"

#include <QObject>
#include <QUrl>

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

  static ConnectivityChecker& instance();
  static void install(ConnectivityChecker* checker);  // caller keeps ownership; nullptr restores

 signals:
  void statusChanged(tx::ConnectivityChecker::Status status);
  void streamError(const QString& reason);
};

}  // namespace tx
