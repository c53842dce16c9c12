#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/fees/data/fee_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// The teacher's monthly fees and their payments. Money is compared and summed in whole agorot, so
// that binary fractions never refuse an exact remaining amount. Every write first checks in the
// client that the fee belongs to a course of the signed-in teacher; the backend's row rules stay
// the final judge. The repository's own refusals are operation failures with finished texts.
class FeesRepository {
 public:
  explicit FeesRepository(tx::BackendClient& client) : client(client) {}

  // Fees of the teacher's courses, newest month first, each with the student it names beside it.
  QCoro::Task<HeldRows<FeeRow>> getMyMonthlyFees();
  // The same fees kept as the text they came in (for a list of many thousands), each row's student
  // joined to it when it is read. `reading` reads each of the teacher's fees as it is decoded.
  struct FeeTexts {
    FeeRowTexts rows{};
    // Where each row was among those `reading` was given (empty when it was given only these).
    QList<qsizetype> keptFrom{};
    // The student of each row, in the rows' order.
    std::vector<QString> studentIds{};
    std::shared_ptr<const feerows::FeeStudents> students{};
  };
  QCoro::Task<FeeTexts> getMyMonthlyFeeTexts(tx::RowReading reading);
  QCoro::Task<HeldRows<FeePaymentRow>> getPaymentsForMonthlyFee(QString feeId);
  // Each payment change is followed by the fee's recalculation (paid and status).
  QCoro::Task<tx::Json> addPayment(QString feeId, double amount, QString paymentMethod,
                                   std::optional<QString> referenceNumber = std::nullopt,
                                   std::optional<QString> notes = std::nullopt);
  // paymentDate: its own calendar date is stored, without a time-zone conversion.
  QCoro::Task<> updatePayment(QString paymentId, double amount, QDateTime paymentDate, QString paymentMethod,
                              std::optional<QString> referenceNumber = std::nullopt,
                              std::optional<QString> notes = std::nullopt);
  QCoro::Task<> deletePayment(QString paymentId);

  // Recording a payment is two writes: the payment, then the fee's paid amount and status. This
  // records as addPayment does, but once the payment is stored a failed recalculation no longer
  // throws: it is given back, because the payment exists by then and saving it again would
  // record it twice.
  struct RecordedPayment {
    Held<FeePaymentRow> payment{};
    std::exception_ptr totalsFailure{};  // null when the fee's totals were brought up to date
  };
  QCoro::Task<RecordedPayment> addPaymentReportingTotals(QString feeId, double amount, QString paymentMethod,
                                                         std::optional<QString> referenceNumber = std::nullopt,
                                                         std::optional<QString> notes = std::nullopt);

  // Creates the first monthly fee of an active enrollment whose fee is above zero when its month
  // (that of its start date, a date and time counting by its own calendar date) has none yet;
  // repeating it creates nothing more. Accepting a join request ends with it.
  QCoro::Task<> ensureInitialMonthlyFee(QString enrollmentId);

 private:
  QString requireTeacher();
  QCoro::Task<feerows::FeeStudents> readFeeStudents(QStringList studentIds);
  // The checks and the insert of a payment, without the fee's recalculation.
  QCoro::Task<tx::Json> insertPayment(QString feeId, double amount, QString paymentMethod,
                                      std::optional<QString> referenceNumber, std::optional<QString> notes);
  QCoro::Task<> recalculateMonthlyFee(QString feeId);

  tx::BackendClient& client;
};
