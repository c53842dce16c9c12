#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/fees/data/fee_rows.h"
#include "platform/async/async.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class DataTable;
class FeesRepository;
class AddPaymentDialog;
class PaymentHistoryDialog;

// The teacher's monthly fees over all their courses: collection figures, a search, status,
// course and month filters and five sort orders over a table of the fees, the payment history of
// a fee with its edit and delete, recording a payment, and the shown rows exported as a PDF
// statement or a spreadsheet. The table is the kit's data table, so that ten thousand fees
// filter, sort and scroll at once.
class TeacherFinancialPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherFinancialPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherFinancialPage() override;

  bool isLoading() const;
  // A search, filter or sort over many rows still being worked out.
  bool isFiltering() const;
  // Loads finished so far (tests wait on this).
  int loadCount() const;
  int shownCount() const;
  // The fee at a shown place, read from the table's row (valid while the table shows it).
  FeeRow shownRow(int index) const;
  DataTable* table() const { return dataTable; }
  const feerows::FeeFilter& filter() const { return filter_; }

  void loadFees();
  void applyFilters();
  void resetFilters();
  // What the table's buttons run.
  void showAddPayment(const FeeRow& fee);
  void showPayments(const FeeRow& fee);
  void exportPdf();
  void exportExcel();

 private:
  struct Loaded;

  // The fees and what filtering reads of them, read off the UI thread, with the rows the filters
  // at the load's start keep.
  static QCoro::Task<Loaded> readFees(std::shared_ptr<FeesRepository> repository, feerows::FeeFilter filter);

  void render();
  // Works out the rows the filters keep (off the UI thread when there are many), then shows them.
  void showRows();
  // The kept rows, by index into rows, into the table in one step.
  void showShown(QList<int> kept);
  void refreshFigures();
  void refreshOptions(const QStringList& courses, const QStringList& months);
  void snack(const QString& text);

  QCoro::Task<> awaitAddPayment(AddPaymentDialog* dialog);
  QCoro::Task<> openPayments(QString feeId);
  // After a change in the history: the page reloads whether or not the history is still open, and
  // an open history tells how that went.
  void afterHistoryChange(QPointer<PaymentHistoryDialog> history, QString failureLead, QString successText);
  // The shown rows and the day for an export; none, once the user was told, when nothing shows.
  struct FeeExport;
  class ExportRunning;
  std::optional<FeeExport> exportable();
  void setExporting(bool on);
  QCoro::Task<> writePdf(FeeExport job);
  QCoro::Task<> writeSpreadsheet(FeeExport job);

  AppServices& services;
  std::shared_ptr<FeesRepository> repository;
  // The fees as read, kept as their text and shared with the table's model (which shows them by
  // index and parses a row, with its student, when it is drawn), and what filtering reads of each.
  FeeRowTexts rows;
  std::shared_ptr<const std::vector<feerows::FeeEntry>> entries;
  feerows::FeeFigures figuresNow;
  // The load's own filtering, shown at once when the filters are still the ones it used.
  std::optional<std::pair<feerows::FeeFilter, QList<int>>> loadedShown;
  feerows::FeeFilter filter_;
  std::optional<QString> error;

  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  QToolButton* excelAction = nullptr;
  QToolButton* pdfAction = nullptr;
  bool exporting = false;
  QToolButton* refreshAction = nullptr;
  SummaryTiles* figures = nullptr;
  QLabel* countsLine = nullptr;
  QProgressBar* rateBar = nullptr;
  QLabel* rateCaption = nullptr;
  SearchField* searchField = nullptr;
  QComboBox* statusBox = nullptr;
  QComboBox* courseBox = nullptr;
  QComboBox* monthBox = nullptr;
  QComboBox* sortBox = nullptr;
  QLabel* resultsLine = nullptr;
  QProgressBar* loadingBar = nullptr;
  QWidget* errorBanner = nullptr;
  QLabel* errorBannerText = nullptr;
  QStackedWidget* tableOrEmpty = nullptr;
  DataTable* dataTable = nullptr;
  QLabel* emptyTitle = nullptr;
  QPushButton* showAllButton = nullptr;
  RowWork* filterWork = nullptr;
  tx::AliveToken alive;
};
