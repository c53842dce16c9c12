#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/subscription_finance_repository.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

template <typename T>
class KeptLoad;

// The money side of teacher subscriptions: totals per currency of active and expired
// subscriptions and of pending requests, the subscriptions with what was recorded, collected and
// remains, and the pending requests. From a subscription's card a collected payment is recorded
// or its start and end dates are changed. Both lists are painted cards over the rows as loaded,
// so that years of subscriptions open at once.
class AdminSubscriptionFinancePage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminSubscriptionFinancePage(AppServices& services, QWidget* parent = nullptr);

  bool isLoading() const;
  int loadCount() const;

  // Sums of the rows' amounts per currency ("غير محدد" when missing), added in whole minor units,
  // in the order each currency is first met: "150.50 ILS · 20.00 USD"; no rows give "0".
  static QString totalsText(const HeldRows<FinanceRow>& rows);
  // The amount with two decimals and the currency: "12.50 ILS"; without a currency the amount alone.
  static QString moneyText(qint64 minorUnits, const QString& currency);
  // The day in local time as yyyy/MM/dd; "—" when the value is no date and time.
  static QString dateText(const std::optional<QDateTime>& moment);

 private:
  void load();
  void render();
  // Narrows the subscriptions to the search and the status chosen (off the UI thread for a long
  // list); the heading follows once they show.
  void applyFilter();
  void showFilteredCount();
  QString teacherName(const FinanceRow& row) const;
  InfoCardLook subscriptionLook(const FinanceRow& entry) const;
  InfoCardLook requestLook(const FinanceRow& entry) const;
  void openPayment(const QString& subscriptionId);
  void openDates(const QString& subscriptionId);
  QCoro::Task<> savePayment(QPointer<FormDialog> dialog, QString subscriptionId);
  QCoro::Task<> saveDates(QPointer<FormDialog> dialog, QString subscriptionId);
  // A change typed in one of the page's forms: told over the page, then the page reads again.
  WriteSpec formWrite(QPointer<FormDialog> dialog, QString busyText, QString failureLead, QString successText);
  std::optional<Held<FinanceRow>> subscriptionOf(const QString& id) const;

  AppServices* services_;
  std::shared_ptr<SubscriptionFinanceRepository> repository_;

  KeptLoad<SubscriptionFinanceRepository::Ledger>* loads_ = nullptr;
  PageBody* body_ = nullptr;
  QLabel* activeTotal_ = nullptr;
  QLabel* expiredTotal_ = nullptr;
  QLabel* pendingTotal_ = nullptr;
  SearchField* searchField_ = nullptr;
  QComboBox* statusFilter_ = nullptr;
  QLabel* subscriptionsHeading_ = nullptr;
  QLabel* subscriptionsEmpty_ = nullptr;
  InfoCardList* subscriptionCards_ = nullptr;
  QLabel* requestsHeading_ = nullptr;
  InfoCardList* requestCards_ = nullptr;
};
