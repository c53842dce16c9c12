/*
 * Declares the page that sets a new password, with its two fixed texts and the two coroutines that
 * save the password and then deal with the outcome.
 */
#pragma once

#include "app/core/data/role_repository.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/auth/data/auth_repository.h"

#include <QCoroTask>
#include <exception>
#include <memory>
#include <QWidget>

namespace tx {
class Router;
}

// "/reset-password": sets a new password under the recovery session, then signs out.
class ResetPasswordPage : public QWidget {
  Q_OBJECT
 public:
  explicit ResetPasswordPage(AppServices& services, QWidget* parent = nullptr);
  ~ResetPasswordPage() override;

  static inline const QString mismatchText = QStringLiteral("كلمتا المرور غير متطابقتين.");
  static inline const QString updateFailedText =
      QStringLiteral("تعذر تحديث كلمة المرور. قد يكون رابط الاستعادة منتهي الصلاحية.");

 private:
  QCoro::Task<> updatePassword();
  // Runs after the update with its exception, or with null when it succeeded.
  QCoro::Task<> afterUpdate(std::exception_ptr failure);
  void showMessage(const QString& text);

  std::shared_ptr<AuthRepository> repository_;
  // Needed for the sign-out that follows a successful change.
  std::shared_ptr<RoleRepository> roles_;
  tx::Router& router_;

  QLineEdit* password_;
  QLineEdit* confirm_;
  IconButton* save_;
};
