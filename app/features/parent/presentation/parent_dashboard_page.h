#pragma once

#include <QCoroTask>
#include <QWidget>
#include <memory>

class AppServices;
class QLabel;
class RoleRepository;
namespace tx {
class Router;
}

// "/parent": the home of the parent role, for now a greeting and what will come.
class ParentDashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit ParentDashboardPage(AppServices& services, QWidget* parent = nullptr);

 private:
  std::shared_ptr<RoleRepository> auth_;
};

// "/unauthorized": where a signed-in user without access lands; the way out is signing out. An
// account that is suspended or inactive, or an assistant whose assistant rights were taken, reads
// why under the page's own text ("unauthorizedReason"), so that nobody takes it for a passing fault.
class UnauthorizedPage : public QWidget {
  Q_OBJECT
 public:
  explicit UnauthorizedPage(AppServices& services, QWidget* parent = nullptr);

  // Why the account has no access, from its profile's role and status and its assistant row;
  // empty where the page cannot say (a student the portal refuses, an account that is active).
  static QString reasonFor(const QString& role, const QString& status, bool activeAssistant);

 private:
  QCoro::Task<> signOut();
  QCoro::Task<> explain();

  std::shared_ptr<RoleRepository> auth_;
  tx::Router& router_;
  QLabel* reason_ = nullptr;
};
