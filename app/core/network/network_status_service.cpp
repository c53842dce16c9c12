/*
 * Keeps one shared online flag, fed by connectivity events and by direct checks. Both go through
 * setOnline, which signals listeners.
 */
#include "network_status_service.h"

#include "platform/net/connectivity.h"

NetworkStatusService& NetworkStatusService::instance() {
  static NetworkStatusService* service = new NetworkStatusService;
  return *service;
}

void NetworkStatusService::setOnline(bool online) {
  // An empty flag differs from false as well, so the first answer is signalled even when it is
  // offline.
  if (isOnline_ == online) return;
  isOnline_ = online;
  emit isOnlineChanged();
}

QCoro::Task<> NetworkStatusService::start() {
  if (subscribed_) co_return;
  // Set before the first wait, so a second call made while the check is still running does not
  // subscribe twice.
  subscribed_ = true;
  auto& checker = tx::ConnectivityChecker::instance();
  checker_ = &checker;
  statusConnection_ = connect(
      &checker, &tx::ConnectivityChecker::statusChanged, this,
      [this](tx::ConnectivityChecker::Status s) { setOnline(s == tx::ConnectivityChecker::Status::Connected); });
  errorConnection_ = connect(&checker, &tx::ConnectivityChecker::streamError, this, [this] { setOnline(false); });
  checker.listen();
  co_await checkNow();
}

QCoro::Task<bool> NetworkStatusService::checkNow() {
  bool online = false;
  try {
    online = co_await tx::ConnectivityChecker::instance().hasInternetAccess();
  } catch (...) {
    online = false;
  }
  setOnline(online);
  co_return online;
}

void NetworkStatusService::resetForTesting() {
  if (subscribed_ && checker_) checker_->unlisten();
  checker_.clear();
  disconnect(statusConnection_);
  disconnect(errorConnection_);
  subscribed_ = false;
  // Clears the flag without signalling, unlike setOnline.
  isOnline_.reset();
}
