#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class AppBar;
class AppServices;
class AuthRepository;
class QVBoxLayout;
namespace tx {
class Router;
}

// Stand-ins for pages whose subsystems are not built yet: an app bar with the page's Arabic title
// (and the back button when the page was pushed) over a notice that the page is being built. The
// class name is the object name and the constructor arguments are kept, so a test can tell which
// page an action opened and with what. A subsystem that builds its page removes the page's line
// here and points the route table (or its opener) at the real one.
class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString underConstructionText = QStringLiteral("هذه الصفحة قيد الإنشاء");

  PlaceholderPage(const QString& className, const QString& title, const QStringList& arguments,
                  QWidget* parent = nullptr);
  const QStringList& arguments() const { return arguments_; }
  const QString& title() const { return title_; }

 protected:
  AppBar* appBar() const { return appBar_; }
  // The centred column under the notice, for what a page adds below it.
  QVBoxLayout* column() const { return column_; }

 private:
  QString title_;
  QStringList arguments_;
  AppBar* appBar_;
  QVBoxLayout* column_;
};

// A role's home that is not built yet. Being the first page of its role, it cannot be left back:
// it offers the way out instead, a sign-out that leads to the sign-in page.
class PlaceholderHome : public PlaceholderPage {
  Q_OBJECT
 public:
  static inline const QString signOutText = QStringLiteral("تسجيل الخروج");

  PlaceholderHome(AppServices& services, const QString& className, const QString& title, QWidget* parent = nullptr);

 private:
  QCoro::Task<> signOut();
  std::shared_ptr<AuthRepository> auth_;
  tx::Router& router_;
  bool signingOut_ = false;
};

// Each stand-in can be made with or without the services object first, so an opener that already
// hands its services on and one that does not both build.
#define TALVORIX_PLACEHOLDER_PAGE(Name, Title)                                                      \
  class Name : public PlaceholderPage {                                                             \
   public:                                                                                          \
    explicit Name(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral(#Name), Title, {}, parent) {} \
    explicit Name(AppServices&, QWidget* parent = nullptr) : Name(parent) {}                        \
  };
#define TALVORIX_PLACEHOLDER_PAGE_1(Name, Title)                                                    \
  class Name : public PlaceholderPage {                                                             \
   public:                                                                                          \
    explicit Name(const QString& argument, QWidget* parent = nullptr)                               \
        : PlaceholderPage(QStringLiteral(#Name), Title, {argument}, parent) {}                      \
    Name(AppServices&, const QString& argument, QWidget* parent = nullptr) : Name(argument, parent) {} \
  };
#define TALVORIX_PLACEHOLDER_PAGE_2(Name, Title)                                                    \
  class Name : public PlaceholderPage {                                                             \
   public:                                                                                          \
    Name(const QString& first, const QString& second, QWidget* parent = nullptr)                    \
        : PlaceholderPage(QStringLiteral(#Name), Title, {first, second}, parent) {}                 \
    Name(AppServices&, const QString& first, const QString& second, QWidget* parent = nullptr)      \
        : Name(first, second, parent) {}                                                            \
  };
#define TALVORIX_PLACEHOLDER_HOME(Name, Title)                                                      \
  class Name : public PlaceholderHome {                                                             \
   public:                                                                                          \
    explicit Name(AppServices& services, QWidget* parent = nullptr)                                 \
        : PlaceholderHome(services, QStringLiteral(#Name), Title, parent) {}                        \
  };
