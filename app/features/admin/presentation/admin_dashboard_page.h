#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QWidget>

class AdminDashboardState;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
namespace adminhome {
class AdminHomeBar;
class AdminManagementSection;
class AdminRefusedView;
class AdminStatisticsSection;
class AdminToolsSection;
class AdminWelcomeSection;
}  // namespace adminhome

// "/admin" (and "/"): the administrator home and the entry of the administration area, for the
// primary administrator and for administrator assistants. On opening it decides on its own who
// the user is (primary administrator, assistant with permission keys, or refused) and from then
// on shows that role's home: the welcome header, the platform's figures (primary administrator),
// the management tiles the role may open, the system tools (primary administrator), and, for whoever
// may work support, the support button whose badge follows unread teacher messages live.
// What it knows lives in AdminDashboardState; the page lays the sections over it and handles what
// leads away from the home: pages, the account check's dialog, the sign-out and messages.
class AdminDashboardPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString liveSupportText = QStringLiteral("وصلت رسالة دعم فني جديدة من أحد المعلمين.");

  explicit AdminDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminDashboardPage() override;

 private:
  // ---- the screen: the sections (admin_home_sections.h) in a scrolling column
  void buildView();
  void connectSections();
  // Brings every section in line with the state.
  void render();
  void fitToWidth();
  int bodyWidth() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // ---- actions
  void open(const QString& route);
  QCoro::Task<> pushRoute(QString route);
  QCoro::Task<> openAdminSupport();
  QCoro::Task<> signOut();
  QCoro::Task<> checkOldTeacherAccount();

  AppServices& services_;
  AdminDashboardState* state_;
  adminhome::AdminHomeBar* bar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* deciding_ = nullptr;
  adminhome::AdminRefusedView* refused_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  adminhome::AdminWelcomeSection* welcome_ = nullptr;
  QWidget* overviewHeading_ = nullptr;
  adminhome::AdminStatisticsSection* figures_ = nullptr;
  adminhome::AdminManagementSection* management_ = nullptr;
  adminhome::AdminToolsSection* tools_ = nullptr;
};
