#pragma once

#include <QCoroTask>
#include <QWidget>
#include <memory>

class AppServices;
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

// "/unauthorized": where a signed-in user without access lands; the way out is signing out.
class UnauthorizedPage : public QWidget {
  Q_OBJECT
 public:
  explicit UnauthorizedPage(AppServices& services, QWidget* parent = nullptr);

 private:
  QCoro::Task<> signOut();

  std::shared_ptr<RoleRepository> auth_;
  tx::Router& router_;
};
