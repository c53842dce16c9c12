/*
 * Passes sign-in, session and password requests on to the backend client's auth service, trimming
 * e-mail addresses and new passwords first. openSession creates the process-wide client; the other
 * methods use the one their repository was built with.
 */
#include "app/features/auth/data/auth_repository.h"

#include "platform/backend/backend_client.h"
#include "platform/store/secure_store.h"

#include <QCoreApplication>

QCoro::Task<> AuthRepository::openSession(QString backendUrl, QString publishableKey) {
  auto* client = new tx::BackendClient(backendUrl, publishableKey, tx::SecureStore::instance(), qApp);
  tx::BackendClient::setInstance(client);
  // The temporary repository lives until this whole await expression ends, so restoreSession can
  // still use client_ after being suspended.
  co_await AuthRepository(*client).restoreSession();
}

QCoro::Task<> AuthRepository::signIn(QString email, QString password) {
  co_await client_.auth().signInWithPassword(email.trimmed(), password);
}

QCoro::Task<> AuthRepository::restoreSession() { co_await client_.auth().initialize(); }

QCoro::Task<> AuthRepository::resetPassword(QString email) {
  co_await client_.auth().resetPasswordForEmail(email.trimmed(), resetRedirect);
}

QCoro::Task<> AuthRepository::updatePassword(QString newPassword) {
  const QString password = newPassword.trimmed();
  // Measured after trimming, so "12345 " counts as 5 and is refused before any request.
  if (password.size() < 6) throw tx::AuthException(shortPasswordText);
  tx::Json attributes = tx::Json::object();
  attributes["password"] = password.toStdString();
  co_await client_.auth().updateUser(attributes);
}
