#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/auth/data/auth_repository.h"

#include <QCoroTask>
#include <exception>
#include <memory>
#include <QWidget>

namespace tx {
class Router;
}

// "/forgot-password": asks the backend to mail a password-reset link.
class ForgotPasswordPage : public QWidget {
  Q_OBJECT
 public:
  explicit ForgotPasswordPage(AppServices& services, QWidget* parent = nullptr);
  ~ForgotPasswordPage() override;

  // The form's check of the e-mail field: the text to show, or empty when it passes.
  static QString validateEmail(const QString& text);

 protected:
  // Esc, Alt+Left and the mouse's back button lead back to the sign-in page, as the back button
  // does: this page replaced it, so the navigator has nothing to pop.
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void goBack();
  bool leftByNavigator() const;
  QCoro::Task<> resetPassword();
  QCoro::Task<> tellOutcome(std::exception_ptr failure);
  bool validateForm();

  std::shared_ptr<AuthRepository> repository_;
  tx::Router& router_;

  QLineEdit* email_;
  QLabel* emailError_;
  IconButton* send_;
  QPushButton* back_;
};
