#pragma once

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/data/held_rows.h"
#include "app/features/fees/data/fee_rows.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FeesRepository;
class LabelSlot;
struct FeePaymentFields;

// Recording a payment on one fee (the row as the fees table shows it): the amount, at most what
// remains, its method, reference and notes.
class AddPaymentDialog : public FormDialog {
  Q_OBJECT
 public:
  AddPaymentDialog(std::shared_ptr<FeesRepository> repository, const FeeRow& fee, QWidget* parent);
  // Once accepted: the failed recalculation of the fee's totals after the payment was stored, or
  // null when the totals were brought up to date too.
  std::exception_ptr totalsFailure() const { return *totals_; }

 private:
  void save();

  std::shared_ptr<FeesRepository> repository_;
  QString feeId_;
  double remaining_;
  std::shared_ptr<FeePaymentFields> fields_;
  std::shared_ptr<std::exception_ptr> totals_;
};

// Editing one payment of the history: amount, method, date (1 January 2000 .. today), reference
// and notes.
class EditPaymentDialog : public FormDialog {
  Q_OBJECT
 public:
  EditPaymentDialog(AppServices& services, std::shared_ptr<FeesRepository> repository, const FeePaymentRow& payment,
                    QWidget* parent);

 private:
  void save();

  std::shared_ptr<FeesRepository> repository_;
  QString paymentId_;
  std::shared_ptr<FeePaymentFields> fields_;
};

// The payment history of one fee, with each payment's edit and delete. It reads the payments
// itself; a change made from it is stored at once, and the page hears of it so that it shows the
// fee's new totals whether or not the history stays open.
class PaymentHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the fee's payments behind a small waiting dialog over `page`, then gives the history,
  // not yet open; a failed read is told on the page and gives null, as does a page closed
  // meanwhile.
  static QCoro::Task<PaymentHistoryDialog*> load(AppServices& services, std::shared_ptr<FeesRepository> repository,
                                                 QWidget* page, QString feeId);

  // Runs once a payment was changed or deleted, with the history (null when it was closed while
  // the change was stored). What the page's reload brings is for the history to tell:
  // failureLead before a failure, else successText (when not empty).
  using Changed = std::function<void(QPointer<PaymentHistoryDialog> history, QString failureLead, QString successText)>;
  void onPaymentsChanged(Changed changed) { changed_ = std::move(changed); }

 private:
  PaymentHistoryDialog(AppServices& services, std::shared_ptr<FeesRepository> repository, QString feeId,
                       HeldRows<FeePaymentRow> payments, QWidget* parent);

  void fill();
  QWidget* makeEntry(const FeePaymentRow& payment, QWidget* parent);
  static void fillEntry(QWidget* entry, const FeePaymentRow& payment);
  // The payment the history shows now under that id (an entry's buttons act on it); none when it
  // went meanwhile.
  std::optional<Held<FeePaymentRow>> shownPayment(const QString& paymentId) const;
  QCoro::Task<> editPayment(QString paymentId);
  QCoro::Task<> deletePayment(QString paymentId);
  // After a stored change: the page hears of it, and the payments are read again and shown in
  // place (a newer read drops an older one that answers late).
  void afterChange(const QString& failureLead, const QString& successText);

  AppServices& services_;
  std::shared_ptr<FeesRepository> repository_;
  QString feeId_;
  HeldRows<FeePaymentRow> payments_;
  PageLoad* paymentsLoad_ = nullptr;
  KeyedColumn* entries_ = nullptr;
  LabelSlot* none_ = nullptr;
  Changed changed_;
};
