#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/presentation/admin_dashboard_parts.h"
#include "platform/async/async.h"

#include <QMap>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class AdminAssistantsRepository;
class AdminHomeRepository;
class AdminAccountsRepository;

// "/admin" (and "/"): the administrator home and the entry of the administration area, for the
// primary administrator and for administrator assistants. On opening it decides on its own who
// the user is (primary administrator, assistant with permission keys, or refused) and from then
// on shows that role's home: the welcome header, the platform's figures (primary administrator),
// the management tiles the role may open, the system tools (primary administrator), and, for whoever
// may work support, the support button whose badge follows unread teacher messages live.
class AdminDashboardPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString refusedText = QStringLiteral("هذا الحساب غير مخول بدخول لوحة الإدارة.");
  static inline const QString liveSupportText = QStringLiteral("وصلت رسالة دعم فني جديدة من أحد المعلمين.");

  explicit AdminDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminDashboardPage() override;

  // ---- the state, for tests
  bool isAccessResolved() const;
  bool isPrimaryAdmin() const;
  bool isAssistant() const;
  const QSet<QString>& permissions() const;
  const QMap<QString, int>& statistics() const;
  bool isLoading() const;
  const std::optional<QString>& error() const;
  int unreadSupportCount() const;
  bool isCheckingAccount() const;
  bool isSigningOut() const;
  // The support channel's name; empty while there is none.
  QString supportChannelName() const;
  // Unread counts and permission re-reads ended so far (applied or failed); tests wait on them.
  int supportCountsFinished() const;
  int permissionReadsFinished() const;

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
  // What the page knows, its loads and its sections: the page's own business.
  struct State;
  std::unique_ptr<State> state_;
};
