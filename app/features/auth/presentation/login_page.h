/*
 * Declares the sign-in page: two texts it shows, the plain startLogin that signals can call, and
 * the coroutine behind it.
 */
#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/auth/data/auth_repository.h"

#include <QCoroTask>
#include <memory>
#include <QWidget>

namespace tx {
class Router;
}
class IconButton;
class NetworkStatusService;

// The sign-in page at "/login".
class LoginPage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPage(AppServices& services, QWidget* parent = nullptr);
  ~LoginPage() override;

  static inline const QString missingFieldsText = QStringLiteral("أدخل البريد الإلكتروني وكلمة المرور.");
  static inline const QString wrongCredentialsText = QStringLiteral("بيانات الدخول غير صحيحة أو تعذر التحقق منها.");

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> login();
  QCoro::Task<> recheckConnection();
  void startLogin();
  void setBusy(bool busy);
  void updateOfflineBanner();
  void showMessage(const QString& text);

  std::shared_ptr<AuthRepository> repository_;
  NetworkStatusService& network_;
  tx::Router& router_;
  // True while a sign-in write runs; the Enter handler of the password field reads it.
  bool busy_ = false;
  // Set at the card's first paint, so that the log line comes once.
  bool painted_ = false;

  // These widgets belong to Qt's parent tree; the pointers here only refer to them.
  QLineEdit* email_;
  QLineEdit* password_;
  QFrame* offlineBanner_;
  QPushButton* forgot_;
  IconButton* submit_;
};
