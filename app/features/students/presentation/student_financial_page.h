#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"

#include <QColor>
#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class StudentRepository;

// What the teachers have charged the student: four totals, one card per monthly fee and, on
// request, the payments recorded against a fee. Reads only.
class StudentFinancialPage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentFinancialPage(AppServices& services, QWidget* parent = nullptr);

  static QString statusLabel(const StudentFeeRow& fee);
  struct StatusLook {
    QColor color;
    QString icon;  // "check_circle", "warning", "timelapse"
  };
  static StatusLook statusLook(const StudentFeeRow& fee);
  // Paid share of the amount, held between 0 and 1.
  static double paidFraction(const StudentFeeRow& fee);
  // Of a month or a day as written ("" when the row has none).
  static QString monthTitle(const QString& month);
  static QString dateText(const QString& day);
  static QString courseTitleOf(const StudentFeeRow& fee);
  // What a payment entry of the payments dialog shows, line by line: the amount, the date and
  // the method, reference and notes that are not blank.
  static QStringList paymentLines(const StudentPaymentRow& payment);

 private:
  class FeeCard;
  class SummaryCard;

  void loadFinancialData();
  QCoro::Task<> openPayments(QString feeId);
  QCoro::Task<> showPaymentsDialog(HeldRows<StudentPaymentRow> payments);
  void showError(const QString& text);
  void render();
  // Brings the summary and the fee cards in line with the state: the card of a fee that stays is
  // kept and filled again, course headers are laid between them in the order of the rows.
  void updateContent();
  void updateFees();
  QWidget* courseHeader(int index, const QString& title);

  // Shared with the loads in flight, which may outlive the page.
  std::shared_ptr<StudentRepository> repository;
  std::optional<QString> errorText;
  double totalFees = 0, totalPaid = 0, totalRemaining = 0;
  qint64 feeCount = 0;
  HeldRows<StudentFeeRow> feeRows;

  PageLoad* loads = nullptr;
  QToolButton* refreshButton = nullptr;
  PageBody* body = nullptr;
  SummaryCard* totalFeesCard = nullptr;
  SummaryCard* totalPaidCard = nullptr;
  SummaryCard* totalRemainingCard = nullptr;
  SummaryCard* feeCountCard = nullptr;
  QFrame* emptyFees = nullptr;
  QVBoxLayout* feeColumn = nullptr;
  QHash<QString, FeeCard*> feeCards;
  QList<QWidget*> headers;
  QList<QWidget*> shownOrder;
  tx::AliveToken alive;
};
