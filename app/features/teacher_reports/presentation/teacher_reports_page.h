#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/teacher_reports/data/report_rows.h"
#include "platform/async/async.h"

#include <QMap>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class TeacherReportsRepository;

// The teacher's report centre for one course at a time: the whole report of the chosen course,
// eight summary figures over all of it, and a date range, an exam and a search text that narrow
// the rows of the six sections the teacher ticks for export (an A4 PDF through the print dialog,
// a workbook through the save dialog). The page shows no rows itself.
class TeacherReportsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherReportsPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherReportsPage() override;

  bool isLoading() const;
  bool isExporting() const { return exporting_; }
  // Loads (courses and reports) finished so far; tests wait on this.
  int loadsFinished() const;
  const HeldRows<reportrows::ChoiceRow>& courses() const { return courses_; }
  const std::optional<QString>& selectedCourseId() const { return selectedCourseId_; }
  const reportrows::Report& report() const { return report_; }
  const reportrows::Filter& filter() const { return filter_; }
  QSet<QString> tickedSections() const;

  void exportPdf();
  void exportExcel();

 private:
  void loadCourses();
  void loadReport();
  void render();
  void refreshFilters();
  void refreshFigures();
  void refreshDates();
  void setExporting(bool exporting);
  // An export of the report: the export buttons wait while it runs; a failure is told in red.
  WriteSpec exportSpec(QString failureLead);
  void chooseCourse(int index);
  QString courseTitle() const;
  void message(const QString& text, bool error = false);
  QCoro::Task<> pickDateFor(bool from);
  QCoro::Task<> writePdf();
  QCoro::Task<> previewPdf();
  QCoro::Task<> writeExcel();

  AppServices& services_;
  std::shared_ptr<TeacherReportsRepository> repository_;
  HeldRows<reportrows::ChoiceRow> courses_;
  reportrows::Report report_;
  std::optional<QString> selectedCourseId_;
  reportrows::Filter filter_;
  bool exporting_ = false;
  std::optional<QString> error_;
  QMap<QString, bool> sections_;

  PageLoad* coursesLoad_ = nullptr;
  PageLoad* reportLoad_ = nullptr;
  PageBody* body_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QComboBox* courseBox_ = nullptr;
  SearchField* search_ = nullptr;
  QPushButton* fromButton_ = nullptr;
  QPushButton* toButton_ = nullptr;
  QPushButton* clearDates_ = nullptr;
  QWidget* examRow_ = nullptr;
  QComboBox* examBox_ = nullptr;
  QMap<QString, QCheckBox*> ticks_;
  QPushButton* excelButton_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  QWidget* exportProgress_ = nullptr;
  SummaryTiles* figuresTop_ = nullptr;
  SummaryTiles* figuresBottom_ = nullptr;
};
