#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/presentation/admin_dashboard_parts.h"
#include "platform/async/async.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class AdminAccountsRepository;
class AdminAssistantsRepository;
class AdminHomeRepository;
class ChannelSubscription;

// Everything the administrator home knows and the loads that bring it: who the user is (the
// primary administrator, an assistant with its permission keys, or refused), the platform's
// figures, the unread support count with its live feed, and the two actions under way (the
// account check, the sign-out). The views draw it and hear of every change by `changed`;
// navigation, dialogs and floating messages belong to the page.
class AdminDashboardState : public QObject {
  Q_OBJECT
 public:
  static inline const QString refusedText = QStringLiteral("هذا الحساب غير مخول بدخول لوحة الإدارة.");

  // The loads are tied to the page: they stop touching anything once it is gone.
  AdminDashboardState(AppServices& services, QWidget* page);

  // Decides who the user is, then loads what that role's home shows.
  void open();
  // The primary administrator's figures, or an assistant's keys; nothing before the decision or
  // for a refused user.
  void refresh();
  // An assistant's keys, read again (nothing for anyone else); a failed read keeps those shown.
  void rereadPermissions();
  // The unread support count, read again.
  void recountSupport();

  bool isAccessResolved() const { return accessResolved_; }
  bool isPrimaryAdmin() const { return primary_; }
  bool isAssistant() const { return assistant_; }
  // The home's sections show: the decision is in and the user is one of the two roles.
  bool mayEnter() const { return accessResolved_ && (primary_ || assistant_); }
  // The primary administrator, or an assistant holding the support key.
  bool mayWorkSupport() const;
  // Why a user who may not enter is kept out: the failure's own words, else the refusal.
  QString refusal() const { return error_.value_or(refusedText); }
  const QSet<QString>& permissions() const { return permissions_; }
  const QMap<QString, int>& statistics() const { return statistics_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  int unreadSupportCount() const { return unreadSupport_; }
  // The live support channel's name; empty while there is none.
  QString supportChannelName() const;
  // Unread counts and permission re-reads ended so far (applied or failed).
  int supportCountsFinished() const;
  int permissionReadsFinished() const;

  // The legacy teacher account's check: it runs until the page has shown its outcome.
  bool isCheckingAccount() const { return checkingAccount_; }
  void setCheckingAccount(bool on);
  // The check's reply as the dialog reads it; safe to await while the page closes.
  QCoro::Task<adminhome::AccountCheck> checkOldTeacherAccount() const;
  bool isSigningOut() const { return signingOut_; }
  void setSigningOut(bool on);

 signals:
  // Any of the above changed: the views are brought in line.
  void changed();
  // A teacher's support message came in live (the count is being read again).
  void supportMessageArrived();

 private:
  struct Access {
    bool primary = false;
    bool assistant = false;
    QSet<QString> keys;
  };
  static QCoro::Task<Access> decideAccess(std::shared_ptr<AdminAssistantsRepository> assistants);
  void loadStatistics();
  // The unread count, then the live feed of new teacher messages.
  void followSupport();

  std::shared_ptr<AdminAccountsRepository> accounts_;
  std::shared_ptr<AdminAssistantsRepository> assistants_;
  std::shared_ptr<AdminHomeRepository> home_;
  bool accessResolved_ = false;
  bool primary_ = false;
  bool assistant_ = false;
  QSet<QString> permissions_;
  QMap<QString, int> statistics_;
  bool loading_ = true;
  std::optional<QString> error_;
  int unreadSupport_ = 0;
  bool checkingAccount_ = false;
  bool signingOut_ = false;
  QPointer<ChannelSubscription> supportFeed_;
  PageLoad* accessLoad_;
  PageLoad* statisticsLoad_;
  PageLoad* supportLoad_;
  PageLoad* permissionsLoad_;
};
