#pragma once

#include <QCoroTask>
#include <QString>

namespace tx {
class BackendClient;
}

// The thin layer over the backend client's auth service that the sign-in and recovery pages use;
// who is signed in, and signing out, are RoleRepository's (app/core/data), which every feature shares.
class AuthRepository {
 public:
  static inline const QString resetRedirect = QStringLiteral("talvorix://reset-password");
  static inline const QString shortPasswordText = QStringLiteral("كلمة المرور يجب أن تحتوي على 6 أحرف على الأقل.");

  explicit AuthRepository(tx::BackendClient& client) : client_(client) {}

  // Makes the process's backend client for that backend (owned by the application, its session
  // kept in the secure store) and takes up the session an earlier run stored, before the first page
  // asks who is signed in.
  static QCoro::Task<> openSession(QString backendUrl, QString publishableKey);

  // Takes up the session an earlier run stored, before the first page asks who is signed in.
  QCoro::Task<> restoreSession();
  // The e-mail is sent trimmed, the password as typed.
  QCoro::Task<> signIn(QString email, QString password);
  // Asks for a reset mail whose link comes back to the client.
  QCoro::Task<> resetPassword(QString email);
  // Sets the trimmed password; shorter than 6 characters fails at once with an AuthException.
  QCoro::Task<> updatePassword(QString newPassword);

 private:
  tx::BackendClient& client_;
};
