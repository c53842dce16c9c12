/*
 * Builds the reports page and drives it through two chained loads: the course list arrives, its
 * first course is selected, and that starts the report load. Both loads lead to one render step,
 * which picks between the loading, error, empty and content views. The filter inputs and section
 * ticks only change stored state, which is read when an export begins. Both exports go through the
 * same write wrapper, which switches the buttons and the progress bar; the PDF is laid out on the
 * window's thread, while the workbook is encoded on the pool.
 */
#include "app/features/teacher_reports/presentation/teacher_reports_page.h"

#include "app/core/data/pool_work.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/date_picker_dialog.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher_reports/data/teacher_reports_repository.h"
#include "app/features/teacher_reports/data/report_exports.h"
#include "platform/docs/document_output.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using P = PageKit;

// Exam filter value that means no narrowing. It is the data of the exam box's first entry, and the
// filter returns to it when the course changes or the chosen exam is gone.
const QString kReportsAllExams = QStringLiteral("all");

// A field's label over its input, in a column of its own. `make` makes the input in the box (a
// styled widget moved to another parent is styled again).
template <typename Make>
QWidget* reportsField(QWidget* parent, const QString& label, const QString& name, Make make) {
  auto* box = new QWidget(parent);
  // Names are derived from the input's own name: "courseBox" gives "courseBoxField" for this box
  // and "courseBoxLabel" for the caption. The input sets its plain name itself in `make`.
  box->setObjectName(name + QStringLiteral("Field"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QLabel* caption = P::label(box, label, name + QStringLiteral("Label"), 13, false, P::grey);
  caption->setProperty("role", QStringLiteral("fieldLabel"));
  column->addWidget(caption);
  column->addWidget(make(box));
  return box;
}

// Hands back the card and, through `column`, the layout to fill. Callers pass a null pointer that
// is set here.
QFrame* reportsCard(QWidget* parent, const QString& name, QVBoxLayout*& column) {
  QFrame* card = P::card(parent, name);
  column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  return card;
}

// Makes the tiles for figures `from` to `from + count - 1`, stopping early if there are fewer.
// Looks are matched to figures by position, so a figure inserted or moved in reportrows::figures
// needs the same change in `looks`.
QList<SummaryTiles::Tile> reportsTiles(int from, int count) {
  static const QList<std::pair<QColor, AppIcon>> looks = {
      {P::blue, AppIcon::School},       {P::teal, AppIcon::Attendance},   {P::deepPurple, AppIcon::Quiz},
      {P::orange, AppIcon::Assignment}, {P::green, AppIcon::CheckCircle}, {P::blue, AppIcon::Payments},
      {P::green, AppIcon::Payments},    {P::amber, AppIcon::Document}};
  // An empty report is enough here, since only names and labels are taken; refreshFigures puts the
  // values in later.
  const QList<reportrows::Figure> figures = reportrows::figures({});
  QList<SummaryTiles::Tile> tiles;
  for (int i = from; i < from + count && i < figures.size(); ++i)
    tiles << SummaryTiles::Tile{figures[i].name, figures[i].label, looks[i].first, looks[i].second};
  return tiles;
}

// The report of a course, read by a coroutine that keeps the repository while it runs.
QCoro::Task<reportrows::Report> fetchCourseReport(std::shared_ptr<TeacherReportsRepository> repository,
                                                  QString courseId) {
  co_return co_await repository->loadCourseReport(courseId);
}

}  // namespace

TeacherReportsPage::TeacherReportsPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), repository_(services.get<TeacherReportsRepository>()) {
  // Each section starts as included, in agreement with the boxes that are created checked below.
  for (const reportrows::Section& section : reportrows::sections()) sections_.insert(section.key, true);
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherReportsPage"),
                                           .title = QStringLiteral("مركز تقارير المعلم"),
                                           .reload = [this] { loadReport(); }});
  refresh_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  const auto [scroll, column, inside] = scrollColumn(body_->contentParent(), QStringLiteral("reportsContent"));
  body_->setContent(scroll);

  // Course, search, dates and exam.
  QVBoxLayout* filters = nullptr;
  column->addWidget(reportsCard(inside, QStringLiteral("reportFiltersCard"), filters));
  // The layout was installed on the card by reportsCard, so its parent widget is the card itself.
  QWidget* filtersCard = filters->parentWidget();
  filters->addWidget(
      reportsField(filtersCard, QStringLiteral("المقرر"), QStringLiteral("courseBox"), [this](QWidget* box) {
        // reportsField calls this lambda before it returns, so the member is set by the time the
        // constructor goes on.
        courseBox_ = new QComboBox(box);
        courseBox_->setObjectName(QStringLiteral("courseBox"));
        // `activated` is emitted only when the user picks an entry, so filling the box or setting
        // its index from code does not start a load.
        connect(courseBox_, &QComboBox::activated, this, [this](int index) { chooseCourse(index); });
        return courseBox_;
      }));
  filters->addWidget(reportsField(filtersCard, QStringLiteral("بحث باسم الطالب أو رقم الطالب أو العنصر"),
                                  QStringLiteral("reportSearch"), [this](QWidget* box) {
                                    search_ = new SearchField(QStringLiteral("reportSearch"), QString(), box);
                                    // The text is only stored. The page lists no rows, so there is
                                    // nothing to narrow until an export reads the filter.
                                    connect(search_, &SearchField::searchChanged, this,
                                            [this](const QString& text) { filter_.search = text; });
                                    return search_;
                                  }));
  auto* dates = new QHBoxLayout;
  dates->setSpacing(10);
  fromButton_ = P::iconButton(filtersCard, QStringLiteral("من تاريخ"), AppIcon::Calendar,
                              QStringLiteral("fromDateButton"), false);
  toButton_ =
      P::iconButton(filtersCard, QStringLiteral("إلى تاريخ"), AppIcon::Calendar, QStringLiteral("toDateButton"), false);
  clearDates_ = P::iconButton(filtersCard, QStringLiteral("مسح التاريخ"), AppIcon::Clear,
                              QStringLiteral("clearDatesButton"), false);
  P::setColor(clearDates_, P::red);
  connect(fromButton_, &QPushButton::clicked, this, [this] { tx::detach(pickDateFor(true), "report from date"); });
  connect(toButton_, &QPushButton::clicked, this, [this] { tx::detach(pickDateFor(false), "report to date"); });
  connect(clearDates_, &QPushButton::clicked, this, [this] {
    filter_.from.reset();
    filter_.to.reset();
    refreshDates();
  });
  dates->addWidget(fromButton_, 1);
  dates->addWidget(toButton_, 1);
  dates->addWidget(clearDates_);
  filters->addLayout(dates);
  examRow_ = reportsField(filtersCard, QStringLiteral("تصفية نتائج الاختبارات"), QStringLiteral("examFilterBox"),
                          [this](QWidget* box) {
                            examBox_ = new QComboBox(box);
                            examBox_->setObjectName(QStringLiteral("examFilterBox"));
                            connect(examBox_, &QComboBox::activated, this,
                                    [this](int index) { filter_.examId = examBox_->itemData(index).toString(); });
                            return examBox_;
                          });
  filters->addWidget(examRow_);

  // What the exports hold, and the exports.
  QVBoxLayout* contents = nullptr;
  column->addWidget(reportsCard(inside, QStringLiteral("exportContentsCard"), contents));
  QWidget* contentsCard = contents->parentWidget();
  contents->addWidget(
      P::label(contentsCard, QStringLiteral("محتويات التصدير"), QStringLiteral("exportContentsTitle"), 16, true));
  auto* tickFlow = new FlowLayout(nullptr, 16);
  for (const reportrows::Section& section : reportrows::sections()) {
    auto* tick = new QCheckBox(section.label, contentsCard);
    tick->setObjectName(QStringLiteral("section_") + section.key);
    // Checked before the signal is connected, so this first change does not reach sections_.
    tick->setChecked(true);
    connect(tick, &QCheckBox::toggled, this, [this, key = section.key](bool on) { sections_[key] = on; });
    ticks_.insert(section.key, tick);
    tickFlow->addWidget(tick);
  }
  contents->addLayout(tickFlow);
  auto* exports = new QHBoxLayout;
  exports->setSpacing(12);
  excelButton_ =
      P::iconButton(contentsCard, QStringLiteral("تصدير Excel"), AppIcon::File, QStringLiteral("exportExcelButton"));
  pdfButton_ =
      P::iconButton(contentsCard, QStringLiteral("تصدير PDF"), AppIcon::Document, QStringLiteral("exportPdfButton"));
  P::setColor(excelButton_, P::green);
  connect(excelButton_, &QPushButton::clicked, this, [this] { exportExcel(); });
  connect(pdfButton_, &QPushButton::clicked, this, [this] { exportPdf(); });
  exports->addWidget(excelButton_, 1);
  exports->addWidget(pdfButton_, 1);
  contents->addLayout(exports);
  QProgressBar* progress = P::progressBar(contentsCard, 0, QStringLiteral("exportProgress"));
  // A range of 0 to 0 makes Qt show a busy indicator with no percentage; the export reports no
  // progress steps.
  progress->setRange(0, 0);
  exportProgress_ = progress;
  exportProgress_->hide();
  contents->addWidget(exportProgress_);

  // The figures of the whole report.
  figuresTop_ = new SummaryTiles(reportsTiles(0, 4), inside);
  figuresTop_->setObjectName(QStringLiteral("reportFiguresTop"));
  figuresTop_->showAsCards();
  // Figures 0 to 3 are in the group above, figures 4 to 7 in this one.
  figuresBottom_ = new SummaryTiles(reportsTiles(4, 4), inside);
  figuresBottom_->setObjectName(QStringLiteral("reportFiguresBottom"));
  figuresBottom_->showAsCards();
  column->addWidget(figuresTop_);
  column->addWidget(figuresBottom_);
  column->addStretch();

  // Both loads are made after the widgets and before loadCourses, because render touches the
  // widgets and asks both loads whether they are busy.
  coursesLoad_ = new PageLoad(this, [this] { render(); });
  reportLoad_ = new PageLoad(this, [this] { render(); });
  refreshDates();
  loadCourses();
}

TeacherReportsPage::~TeacherReportsPage() = default;

// Busy while either load runs, so the hand-over from the course list to its report does not show
// as a finished page.
bool TeacherReportsPage::isLoading() const { return coursesLoad_->isBusy() || reportLoad_->isBusy(); }
int TeacherReportsPage::loadsFinished() const { return coursesLoad_->finishedCount() + reportLoad_->finishedCount(); }

QSet<QString> TeacherReportsPage::tickedSections() const {
  QSet<QString> out;
  for (auto it = sections_.cbegin(); it != sections_.cend(); ++it)
    if (it.value()) out.insert(it.key());
  return out;
}

void TeacherReportsPage::loadCourses() {
  error_.reset();
  // getCourses is a member coroutine that reaches the client through the repository, so the shared
  // pointer is passed along with the task.
  coursesLoad_->start<HeldRows<reportrows::ChoiceRow>>(
      keepAlive(repository_, repository_->getCourses()),
      [this](HeldRows<reportrows::ChoiceRow> rows) {
        courses_ = std::move(rows);
        // An earlier choice is dropped and the first course, the newest, is taken. With no courses
        // the selection stays empty, no report is read and render shows the message for an empty
        // list.
        selectedCourseId_.reset();
        if (!courses_.isEmpty()) selectedCourseId_ = courses_[0].id();
        const QSignalBlocker quiet(courseBox_);
        courseBox_->clear();
        for (const reportrows::ChoiceRow choice : courses_) {
          // The id travels as the entry's data; chooseCourse reads it back by index and
          // refreshFilters finds the entry by it. The title is for display only and may be a
          // placeholder.
          courseBox_->addItem(choice.titleOr(QStringLiteral("مقرر")), choice.id());
        }
        // The report load starts before this one ends, so the page goes on showing that it loads.
        if (selectedCourseId_) loadReport();
      },
      [this](const std::exception& e) { error_ = AppErrorMessage::safeMessage(e); });
}

// Also the action of the frame's refresh button, which therefore rereads the chosen course's
// report and not the course list.
void TeacherReportsPage::loadReport() {
  if (!selectedCourseId_) return;
  // Cleared at the start, because render shows an error ahead of the content and an old failure
  // would otherwise cover the new report.
  error_.reset();
  // The previous report stays until the new one is in.
  reportLoad_->start<reportrows::Report>(
      fetchCourseReport(repository_, *selectedCourseId_),
      [this](reportrows::Report report) { report_ = std::move(report); },
      [this](const std::exception& e) { error_ = AppErrorMessage::safeMessage(e); });
}

void TeacherReportsPage::chooseCourse(int index) {
  const QString id = courseBox_->itemData(index).toString();
  // Picking the course that is already selected keeps its report and exam filter. An empty
  // selection compares unequal to every id, so it passes on to the load.
  if (selectedCourseId_ == id) return;
  selectedCourseId_ = id;
  // Exam ids come from one course's report, so the old choice has no meaning in the next one. The
  // search text and the dates are kept.
  filter_.examId = kReportsAllExams;
  loadReport();
}

// Chooses the view from the state of both loads. The order matters: a failed course load can leave
// the list empty too, so the error is tested before the message about having no courses.
void TeacherReportsPage::render() {
  const bool busy = isLoading();
  refresh_->setEnabled(!busy);
  if (busy) return body_->showLoading();
  if (error_) return body_->showEmpty(AppIcon::Error, *error_);
  if (courses_.isEmpty()) return body_->showEmpty(AppIcon::Course, QStringLiteral("لا توجد مقررات مرتبطة بحسابك."));
  refreshFilters();
  refreshFigures();
  body_->showContent();
}

// Brings the filter card in line with the selection, the loaded report and the stored filter. The
// signals of both boxes are blocked while they are changed from code.
void TeacherReportsPage::refreshFilters() {
  {
    const QSignalBlocker quiet(courseBox_);
    const int at = selectedCourseId_ ? courseBox_->findData(*selectedCourseId_) : -1;
    if (at >= 0) courseBox_->setCurrentIndex(at);
  }
  // Taken from the loaded report, so the box offers the exams of the current course alone.
  const HeldRows<reportrows::ChoiceRow> exams = reportrows::examsOf(report_);
  {
    const QSignalBlocker quiet(examBox_);
    examBox_->clear();
    examBox_->addItem(QStringLiteral("جميع الاختبارات"), kReportsAllExams);
    for (const reportrows::ChoiceRow exam : exams)
      examBox_->addItem(exam.titleOr(QStringLiteral("اختبار")), exam.id());
    // With exams A and B the entries are "all" at 0, A at 1 and B at 2, so a filter on B gives 2.
    // If B is missing after a reload, findData gives -1 and the first entry is taken.
    int at = examBox_->findData(filter_.examId);
    // An exam the reloaded report no longer has filters nothing out any more.
    if (at < 0) {
      filter_.examId = kReportsAllExams;
      at = 0;
    }
    examBox_->setCurrentIndex(at);
  }
  // Without exams the row is hidden, and the filter is already back at "all", since no other entry
  // could have matched.
  examRow_->setVisible(!exams.isEmpty());
  refreshDates();
  // Applies the current flag again, so a render during an export leaves the buttons disabled and
  // the indicator visible.
  setExporting(exporting_);
}

// Every figure is offered to both groups by name, so this relies on setValue passing over a name
// its group does not hold. The filter is not involved.
void TeacherReportsPage::refreshFigures() {
  for (const reportrows::Figure& figure : reportrows::figures(report_)) {
    figuresTop_->setValue(figure.name, figure.value);
    figuresBottom_->setValue(figure.name, figure.value);
  }
}

// Each button shows its chosen day, or its label when no day is set. The clear button is visible
// as soon as one of the two dates is set.
void TeacherReportsPage::refreshDates() {
  const auto shown = [](const std::optional<QDate>& day, const QString& label) {
    return day ? reportrows::dayText(*day) : label;
  };
  fromButton_->setText(shown(filter_.from, QStringLiteral("من تاريخ")));
  toButton_->setText(shown(filter_.to, QStringLiteral("إلى تاريخ")));
  clearDates_->setVisible(filter_.from || filter_.to);
}

// Keeps the flag, both buttons and the indicator in step. Either export disables both buttons.
void TeacherReportsPage::setExporting(bool exporting) {
  exporting_ = exporting;
  excelButton_->setEnabled(!exporting);
  pdfButton_->setEnabled(!exporting);
  exportProgress_->setVisible(exporting);
}

// Gives an empty text when no course is selected or the course has no title; the exports put in
// their own wording for that case.
QString TeacherReportsPage::courseTitle() const {
  for (const reportrows::ChoiceRow course : courses_)
    if (selectedCourseId_ && course.id() == *selectedCourseId_) return course.title();
  return {};
}

void TeacherReportsPage::message(const QString& text, bool error) {
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, error ? P::red : QColor());
}

QCoro::Task<> TeacherReportsPage::pickDateFor(bool from) {
  // The page may be destroyed while the dialog is open. The pointer then turns null, and nothing
  // of `this` may be touched after the wait before it has been checked.
  QPointer<TeacherReportsPage> self(this);
  const std::optional<QDate>& chosen = from ? filter_.from : filter_.to;
  DatePickSpec spec;
  spec.name = from ? QStringLiteral("fromDatePicker") : QStringLiteral("toDatePicker");
  // Opens on the date already chosen, otherwise on today in local time, converted from the UTC
  // clock.
  spec.initial = chosen ? *chosen : services_.clock().nowUtc().toLocalTime().date();
  spec.minimum = QDate(2000, 1, 1);
  spec.maximum = QDate(2100, 1, 1);
  QCoro::Task<std::optional<QDate>> picking = pickDate(this, std::move(spec));
  const std::optional<QDate> picked = co_await std::move(picking);
  // A dialog closed without a date leaves the filter as it was; removing a date is the clear
  // button's work.
  if (!self || !picked) co_return;
  (from ? filter_.from : filter_.to) = *picked;
  refreshDates();
}

void TeacherReportsPage::exportPdf() {
  if (selectedCourseId_) tx::detach(writePdf(), "reports pdf");
}

void TeacherReportsPage::exportExcel() {
  if (selectedCourseId_) tx::detach(writeExcel(), "reports spreadsheet");
}

namespace {

// The workbook is made on the pool from copies of what the page shows (a course with a hundred
// thousand rows takes seconds to encode), so the window stays free; the save dialog comes back on
// the window's thread.
QCoro::Task<> saveWorkbook(tx::docs::DocumentOutput& output, reportrows::Report report, reportrows::Filter filter,
                           QSet<QString> ticked, QDateTime now, std::shared_ptr<std::optional<QString>> path) {
  // The lambda takes over this coroutine's own copies, so the pool thread reads no page state and
  // the user can change filters or course while it encodes.
  QCoro::Task<QByteArray> encoding = poolwork::run<QByteArray>(
      [report = std::move(report), filter = std::move(filter), ticked = std::move(ticked)] {
        return reportexports::workbook(report, filter, ticked).encode();
      });
  const QByteArray bytes = co_await std::move(encoding);
  // Thrown before the save dialog opens, so the user is not asked for a file name when there is
  // nothing to write.
  if (bytes.isEmpty()) throw tx::OperationFailure(reportexports::emptyWorkbookText);
  tx::docs::SaveRequest request{.title = QStringLiteral("حفظ تقارير Talvorix"),
                                .suggestedName = reportexports::workbookFileName(now),
                                .extensions = {QStringLiteral("xlsx")}};
  // The dialog's result, empty when it was closed, goes into the shared `path`, where writeExcel's
  // closing message finds it.
  QCoro::Task<std::optional<QString>> saving = output.save(std::move(request), bytes);
  *path = co_await std::move(saving);
}

}  // namespace

// The common part of both exports; only the lead of the failure text differs. writeExcel adds its
// closing message on top.
WriteSpec TeacherReportsPage::exportSpec(QString failureLead) {
  WriteSpec spec;
  spec.failureLead = std::move(failureLead);
  spec.failureLead.color = P::red;
  spec.running = [this](bool on) { setExporting(on); };
  return spec;
}

QCoro::Task<> TeacherReportsPage::writePdf() {
  WriteSpec spec = exportSpec(QStringLiteral("تعذر إنشاء PDF: "));
  // Wrapped as a function that starts the work when called, so runWrite decides when the preview
  // begins.
  std::function<QCoro::Task<>()> change = [this] { return previewPdf(); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> TeacherReportsPage::previewPdf() {
  QPointer<TeacherReportsPage> self(this);
  // Laying out a long report holds the window for seconds: the disabled buttons and the progress
  // indicator are painted first, so the press shows at once and is not repeated.
  co_await tx::delay(std::chrono::milliseconds(0));
  // The page can be gone after even a zero delay, since control went back to the event loop.
  // Everything below reads members.
  if (!self) co_return;
  const reportexports::Assets assets = reportexports::loadAssets();
  const QString title = courseTitle();
  // Report, filter and ticks are read here, after the delay, and the document is built from them
  // without another wait, so all of its parts come from one state of the page.
  const QList<reportexports::PdfSection> sections = reportexports::pdfSections(report_, filter_, tickedSections());
  // Held by a shared pointer so that the print preview can share the finished document instead of
  // laying it out again.
  auto document = std::make_shared<const tx::docs::PagedDocument>(
      reportexports::pdf(sections, title.isEmpty() ? QStringLiteral("المقرر") : title,
                         services_.clock().nowUtc().toLocalTime().date(), assets));
  // Laid out once before the dialog, so a document that cannot be laid out fails here.
  document->pageCount();
  // The wait lasts as long as the preview, so the export counts as running until then and its
  // buttons stay disabled.
  QCoro::Task<void> previewing = services_.documentOutput().printPreview(document, document->title());
  co_await std::move(previewing);
}

QCoro::Task<> TeacherReportsPage::writeExcel() {
  WriteSpec spec = exportSpec(QStringLiteral("تعذر تصدير Excel: "));
  // Shared between the work, which fills it, and the closing message, which reads it. It starts
  // empty, and that stands for nothing saved.
  auto path = std::make_shared<std::optional<QString>>();
  // Taken before the work starts, so the message names the exported course even if another one is
  // chosen meanwhile.
  const QString title = courseTitle();
  // Told only when the workbook was saved; a save dialog closed without a file says nothing.
  spec.reload = [this, path, title] {
    if (*path)
      tx::docs::tellSaved(this, **path,
                          QStringLiteral("تم تجهيز تقرير Excel للمقرر: ") +
                              (title.isEmpty() ? QStringLiteral("Course") : title));
  };
  std::function<QCoro::Task<>()> change = [this, path] {
    // The report and filter are passed by value, so they are copied on the window's thread when
    // the work starts, and later changes on the page do not reach the workbook.
    return saveWorkbook(services_.documentOutput(), report_, filter_, tickedSections(), services_.clock().nowUtc(),
                        path);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
