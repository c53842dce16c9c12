#pragma once

#include "tests/support/test_support.h"

#include <QHostAddress>
#include <QTcpServer>
#include <memory>

// What the attendance tests and their queue-writer child share.
namespace attendancetest {

inline const QString kPassword = QStringLiteral("secret-pass-1");

// Adds a user with a fixed id and signs the client in as that user.
inline void signInAs(lb::LocalBackend& backend, tx::BackendClient& client, const QString& id, const QString& email) {
  backend.auth().createUser(email, kPassword, tx::Json::object(), tx::Json::object(), id);
  testing::await(client.auth().signInWithPassword(email, kPassword));
  backend.clearRequests();
}

// A loopback port on which nothing listens.
inline quint16 deadPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost)) qFatal("no free loopback port");
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// A client that keeps the signed-in session of `secrets` but whose backend is out of reach.
inline std::unique_ptr<tx::BackendClient> offlineClient(const QString& key, tx::SecureStore& secrets) {
  auto client =
      std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()), key, secrets);
  testing::await(client->auth().initialize());
  if (!client->auth().isSignedIn()) qFatal("the offline client lost the session");
  return client;
}

}  // namespace attendancetest
