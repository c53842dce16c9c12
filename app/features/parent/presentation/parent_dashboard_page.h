#pragma once

#include <QCoroTask>
#include <QWidget>

// "/parent": the home of the parent role, for now a greeting and what will come.
class ParentDashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit ParentDashboardPage(QWidget* parent = nullptr);
};

// "/unauthorized": where a signed-in user without access lands; the way out is signing out.
class UnauthorizedPage : public QWidget {
  Q_OBJECT
 public:
  explicit UnauthorizedPage(QWidget* parent = nullptr);

 private:
  QCoro::Task<> signOut();
};
