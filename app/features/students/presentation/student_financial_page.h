#pragma once

#include <memory>

#include "app/features/students/data/student_repository.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QColor>
#include <QWidget>
#include <optional>

class AppServices;
class QToolButton;
class QVBoxLayout;

// What the teachers have charged the student: four totals, one card per monthly fee and, on
// request, the payments recorded against a fee. Reads only.
class StudentFinancialPage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentFinancialPage(QWidget* parent = nullptr);
  explicit StudentFinancialPage(AppServices&, QWidget* parent = nullptr) : StudentFinancialPage(parent) {}

  // Whole numbers without decimals (150), anything else with two (150.50).
  static QString moneyText(double value);
  static QString statusLabel(const tx::Json& fee);
  struct StatusLook {
    QColor color;
    QString icon;  // "check_circle", "warning", "timelapse"
  };
  static StatusLook statusLook(const tx::Json& fee);
  // Paid share of the amount, held between 0 and 1.
  static double paidFraction(const tx::Json& fee);
  static QString monthTitle(const tx::Json& value);
  static QString dateText(const tx::Json& value);
  static QString courseTitleOf(const tx::Json& fee);

 private:
  QCoro::Task<> loadFinancialData();
  QCoro::Task<> openPayments(tx::Json fee);
  QCoro::Task<> showPaymentsDialog(tx::JsonList payments);
  void showError(const QString& text);
  void render();
  QWidget* buildBody();
  QWidget* buildFeeCard(QWidget* parent, const tx::Json& fee);

  // Shared with the loads in flight, which may outlive the page.
  std::shared_ptr<StudentRepository> repository;
  bool loading = true;
  std::optional<QString> errorText;
  double totalFees = 0, totalPaid = 0, totalRemaining = 0;
  qint64 feeCount = 0;
  tx::JsonList feeRows;

  tx::Generation loads;
  QToolButton* refreshButton = nullptr;
  QVBoxLayout* bodyLayout = nullptr;
  tx::AliveToken alive;
};
