#pragma once

// A second signed-in user on a test host's backend, with its own client, services and window, for
// tests where two people use one backend at once (live messages, presence, support chats).

#include "app/core/network/network_status_service.h"
#include "tests/support/page_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>

namespace testing {

struct PeerClient {
  std::shared_ptr<tx::MemorySecureStore> secrets = std::make_shared<tx::MemorySecureStore>();
  std::unique_ptr<tx::BackendClient> client;
  std::unique_ptr<AppServices> services;
  tx::Navigator navigator;

  // Without a clock the services use the process's own.
  PeerClient(PageHost& host, const QString& email, const QString& password, tx::Clock* clock = nullptr) {
    client = std::make_unique<tx::BackendClient>(host.backend.baseUrl(), host.backend.publishableKey(), *secrets);
    await(client->auth().signInWithPassword(email, password));
    services = std::make_unique<AppServices>(*client, NetworkStatusService::instance(), host.launcher, clock);
    navigator.resize(1280, 800);
    navigator.show();
  }
  ~PeerClient() {
    navigator.replaceAll(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QWidget* page() const { return navigator.currentPage(); }
};

}  // namespace testing
