/*
 * Shows one course's students with a summary, a search, filter chips and a table, and opens the
 * dialogs that add, edit and cancel enrollments. A load reads the rows into small Entry values,
 * then sums and filters them on the pool; loadStudents keeps the resulting Loaded and render shows
 * it. Typing or choosing a chip goes through applyFilter, which works over the same entries
 * without a new read. Rows and entries match by index and the table shows a list of such indexes,
 * so the two must be replaced together. Successful writes end in a new load instead of patching
 * rows.
 */
#include "app/features/teacher/presentation/course_students_page.h"

#include "app/core/data/column_list.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/row_places.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/scroll_away.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/row_work.h"
#include "app/core/data/pool_work.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/shekel_field.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/student_details_sheet.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
using P = PageKit;

QString enrollmentStatusText(const QString& status) {
  if (status.isEmpty()) return QStringLiteral("—");
  if (status == QLatin1String("active")) return QStringLiteral("نشط");
  return status;
}

QColor enrollmentStatusColor(const QString& status) {
  if (status == QLatin1String("active")) return P::green;
  if (status == QLatin1String("pending")) return P::orange;
  return P::grey;
}

QString shownStudentName(const RosterRow& row) {
  const QString name = row.studentName();
  return name.isEmpty() ? QStringLiteral("طالب بدون اسم") : name;
}

constexpr int kStudentsTableWidth = 720;

}  // namespace

// What searching, filtering and the summary read of a row, read once per load so that typing in
// the search over thousands of rows touches no JSON.
struct CourseStudentsScreen::Entry {
  // Held in lower case, as the search key is, so that matching is a plain substring test.
  QString searchName;
  QString searchNumber;
  QString status;
  double fee = 0;
  double paid = 0;
  // Worked out once in entryOf, so the chips and the summary's counts follow the same rule.
  bool isPaid = false;
};

// A load's answer: the rows, what searching reads of them, the sums, and the rows the filter at
// the load's start keeps.
struct CourseStudentsScreen::Loaded {
  RosterTexts rows;
  // Shared and constant: a running filter holds its own reference, so a new load can replace the
  // page's entries without disturbing it.
  std::shared_ptr<const std::vector<Entry>> entries;
  int paidCount = 0;
  double feeSum = 0;
  double paidSum = 0;
  // The filter that `shown` was worked out with; render compares it with the current one before it
  // uses `shown`.
  Filter filter;
  // Indexes into both rows and entries, in ascending order.
  QList<int> shown;
};

// The inputs of the add and edit dialogs the save reads.
struct CourseStudentsScreen::Fields {
  // The inputs belong to the dialog; a QPointer turns null when the dialog deletes them, while
  // this struct may live on in a captured handler.
  QPointer<QLineEdit> fee;
  QPointer<QPlainTextEdit> notes;
  // Holds the status in the edit dialog and the course in the add dialog.
  QPointer<QComboBox> choice;
  // Set by the add dialog alone; null while editing.
  QPointer<QLineEdit> studentId;
};

namespace {

QLineEdit* enrollmentFeeField(FormDialog* dialog, const QString& label, const QString& text) {
  return shekelField(dialog, label, text, QStringLiteral("feeField"), QStringLiteral("feeSuffix"));
}

}  // namespace

TeacherCourseStudentsPage::TeacherCourseStudentsPage(AppServices& services,
                                                     std::shared_ptr<EnrollmentRepository> repository,
                                                     HeldRows<CourseRow> courses, QString courseId, QString courseTitle,
                                                     QWidget* parent)
    : TeacherScreenPage(
          services, QStringLiteral("TeacherCourseStudentsPage"),
          [&](QWidget* in) {
            // The factory captures by reference and moves the constructor's parameters out, so it
            // can be run once, and must be run before that constructor returns.
            return new CourseStudentsScreen(services, std::move(repository), std::move(courses), std::move(courseId),
                                            std::move(courseTitle), in);
          },
          parent) {}

CourseStudentsScreen::CourseStudentsScreen(AppServices&, std::shared_ptr<EnrollmentRepository> repository,
                                           HeldRows<CourseRow> courses, QString courseId, QString courseTitle,
                                           QWidget* parent)
    : QWidget(parent),
      repository(std::move(repository)),
      courses(std::move(courses)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  // The title is read through this-> because the parameter of the same name has already been moved
  // into the member.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("courseStudentsScreen"),
                                           .title = QStringLiteral("طلاب مقرر ") + this->courseTitle,
                                           .reload = [this] { loadStudents(); }});

  // The body before what goes into it, each part made where it stays.
  auto* pageBody = new PageBody(frame.host);
  QVBoxLayout* col = nullptr;
  QWidget* content = columnBox(pageBody->contentParent(), QStringLiteral("studentsContent"), col, 12, {16, 12, 16, 0});
  pageBody->setContent(content);

  // The summary, search and filters scroll away with the table on a short window, which then
  // shows more than two rows.
  auto* away = new ScrollAwayBox(content, QStringLiteral("studentsHead"));
  QVBoxLayout* headColumn = nullptr;
  QWidget* head = columnBox(away->contentParent(), QStringLiteral("studentsHeadColumn"), headColumn, 12, {0, 0, 0, 0});
  away->setHead(head);
  col->addWidget(away);

  // Summary: the counts over the amounts.
  QFrame* summary = P::card(head, QStringLiteral("studentsSummary"));
  auto* summaryColumn = new QVBoxLayout(summary);
  counts =
      new SummaryTiles({{QStringLiteral("statStudents"), QStringLiteral("الطلاب"), P::blue, AppIcon::Family},
                        {QStringLiteral("statPaid"), QStringLiteral("المسددون"), P::green, AppIcon::CheckCircle},
                        {QStringLiteral("statUnpaid"), QStringLiteral("غير المسددين"), P::orange, AppIcon::Warning}},
                       summary);
  summaryColumn->addWidget(counts);
  auto* divider = PageKit::divider(summary);
  summaryColumn->addWidget(divider);
  sums = new SummaryTiles({{QStringLiteral("sumDue"), QStringLiteral("المستحق"), P::blue, std::nullopt},
                           {QStringLiteral("sumPaid"), QStringLiteral("المدفوع"), P::green, std::nullopt},
                           {QStringLiteral("sumRemaining"), QStringLiteral("المتبقي"), P::red, std::nullopt}},
                          summary, 17);
  summaryColumn->addWidget(sums);
  headColumn->addWidget(summary);

  searchField =
      new SearchField(QStringLiteral("studentSearch"), QStringLiteral("البحث باسم الطالب أو رقم الطالب"), head);
  // Made before the connections below, since both the search and the chips lead to applyFilter,
  // which uses it.
  filterWork = new RowWork(this);
  // The text is kept as typed; currentFilter trims and lowers it whenever a filter is needed.
  connect(searchField, &SearchField::searchChanged, this, [this](const QString& text) {
    searchQuery = text;
    applyFilter();
  });
  headColumn->addWidget(searchField);

  // shownOf compares these keys literally. The key "all" matches none of its tests, which is how
  // it lets through what the search finds.
  chips = new FilterChips(QStringLiteral("filterChips"),
                          {{QStringLiteral("all"), QStringLiteral("الكل")},
                           {QStringLiteral("active"), QStringLiteral("النشطون")},
                           {QStringLiteral("paid"), QStringLiteral("المسددون")},
                           {QStringLiteral("unpaid"), QStringLiteral("غير المسددين")}},
                          head);
  connect(chips, &FilterChips::chosenChanged, this, &CourseStudentsScreen::applyFilter);
  headColumn->addWidget(chips);

  // The table, or the empty card in its place.
  tableOrEmpty = new QStackedWidget(content);
  // Taken before the local list below is declared, whose name hides the member function columns().
  const ColumnList& columnList = columns();
  const int actionsColumn = columnIndex(columnList, u"actions");
  QList<DataColumn> columns;
  for (const TableColumn& column : columnList) {
    DataColumn shown = dataColumn(column);
    if (column.key == QLatin1String("name")) {
      shown.bold = true;
      shown.avatar = viewedBy<RosterRow>([](const RosterRow& row) { return row.studentName(); });
    } else if (column.key == QLatin1String("status")) {
      shown.color = viewedBy<RosterRow>([](const RosterRow& row) { return enrollmentStatusColor(row.status()); });
      shown.chip = true;
    }
    columns << std::move(shown);
  }
  // Each action passes on row.kept() instead of the view it was given, because the dialogs it
  // opens wait for the user and a reload may replace the table's rows meanwhile.
  QList<RowAction> actions = {
      {.name = QStringLiteral("detailsButton"),
       .text = QStringLiteral("تفاصيل الطالب"),
       .icon = AppIcon::Info,
       .color = P::blue,
       .column = columnIndex(columnList, u"name"),
       .run = viewedBy<RosterRow>([this](const RosterRow& row) { showStudentDetails(row.kept()); })},
      {.name = QStringLiteral("editButton"),
       .text = QStringLiteral("تعديل التسجيل"),
       .icon = AppIcon::Edit,
       .color = P::blue,
       .column = actionsColumn,
       .run = viewedBy<RosterRow>([this](const RosterRow& row) { showEditEnrollmentDialog(row.kept()); })},
      {.name = QStringLiteral("removeButton"),
       .text = QStringLiteral("إلغاء التسجيل"),
       .icon = AppIcon::PersonMinus,
       .color = P::red,
       .column = actionsColumn,
       .run = viewedBy<RosterRow>([this](const RosterRow& row) { confirmRemoveStudent(row.kept()); })},
  };
  dataTable = new DataTable(QStringLiteral("studentsTable"), std::move(columns), std::move(actions), tableOrEmpty);
  dataTable->setMinimumTableWidth(kStudentsTableWidth);
  away->follow(dataTable->view());
  // Added first and so at index 0, with the empty card following at 1; showShown switches between
  // them by these numbers.
  tableOrEmpty->addWidget(dataTable);

  QFrame* emptyCard = P::card(tableOrEmpty, QStringLiteral("emptyStudents"));
  auto* emptyColumn = new QVBoxLayout(emptyCard);
  emptyColumn->addWidget(P::emptyView(emptyCard, AppIcon::Family, QStringLiteral("لا توجد نتائج مطابقة."),
                                      QStringLiteral("يمكنك إضافة طالب من زر \"إضافة طالب\"."),
                                      QStringLiteral("emptyStudentsView")));
  tableOrEmpty->addWidget(emptyCard);
  col->addWidget(tableOrEmpty, 1);

  // The callbacks passed here use body, loads and addButton, which are assigned from the result
  // just below. The first load must therefore stay after those assignments.
  const enrollmentparts::StudentListFrame list = enrollmentparts::studentListFrame(
      this, pageBody, [this] { render(); }, [this] { loadStudents(); }, [this] { showAddStudentDialog(); });
  body = list.body;
  loads = list.loads;
  addButton = list.addButton;
  // Fills the tiles before the first answer arrives; entries is still null, which updateSummary
  // counts as no students.
  updateSummary();
  loadStudents();
}

CourseStudentsScreen::~CourseStudentsScreen() = default;

// Built on the first call and then shared. The constructor looks columns up by the keys "name",
// "status" and "actions", so a renamed key must change there too. The stretches are shares of the
// width: 0.42 + 0.2 + 0.16 + 0.22 = 1.
const ColumnList& CourseStudentsScreen::columns() {
  static const ColumnList list = {
      {.key = QStringLiteral("name"),
       .header = QStringLiteral("اسم الطالب والتفاصيل"),
       .value = viewedBy<RosterRow>(shownStudentName),
       .stretch = 0.42},
      {.key = QStringLiteral("number"),
       .header = QStringLiteral("رقم الطالب"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) {
         const QString number = row.student().studentNumber();
         return number.isEmpty() ? QStringLiteral("—") : number;
       }),
       .stretch = 0.2},
      {.key = QStringLiteral("status"),
       .header = QStringLiteral("الحالة"),
       .value = viewedBy<RosterRow>([](const RosterRow& row) { return enrollmentStatusText(row.status()); }),
       .stretch = 0.16},
      // The row's buttons alone.
      {.key = QStringLiteral("actions"), .header = QStringLiteral("الإجراءات"), .value = nullptr, .stretch = 0.22},
  };
  return list;
}

// Blank text and text that does not parse count as a fee of 0. Nothing is returned for a negative
// or non-finite number, which acceptedFee turns into a message: "" gives 0, "150" gives 150 and
// "-5" gives none.
std::optional<double> CourseStudentsScreen::typedFee(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0.0;
  const std::optional<double> fee = tx::parseDecimal(trimmed);
  if (!fee) return 0.0;
  if (!std::isfinite(*fee) || *fee < 0) return std::nullopt;
  return *fee;
}

bool CourseStudentsScreen::isLoading() const { return loads->isBusy(); }

int CourseStudentsScreen::shownCount() const { return dataTable->rowCount(); }

Held<RosterRow> CourseStudentsScreen::shownRow(int index) const {
  return dataTable->rowAs<RosterRow>(index).kept();
}

QListView* CourseStudentsScreen::table() const { return dataTable->view(); }

int CourseStudentsScreen::loadCount() const { return loads->finishedCount(); }

bool CourseStudentsScreen::isFiltering() const { return filterWork->isRunning(); }

// Lowered to match the entries' lower-case fields. Two searches that differ in case or outer
// spaces alone give equal filters, so render can still use a load's own result.
CourseStudentsScreen::Filter CourseStudentsScreen::currentFilter() const {
  return {searchQuery.trimmed().toLower(), chips->current()};
}

// Returns the indexes of the entries that pass, in load order. With the chip "unpaid", no search
// and three entries of which the second is paid, the result is 0 and 2.
QList<int> CourseStudentsScreen::shownOf(const std::vector<Entry>& entries, const Filter& filter,
                                         const std::function<bool()>& stopped) {
  const bool active = filter.chip == QLatin1String("active");
  const bool paid = filter.chip == QLatin1String("paid");
  const bool unpaid = filter.chip == QLatin1String("unpaid");
  QList<int> shown;
  shown.reserve(qsizetype(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // Asked at index 0, 4096, 8192 and so on, so an outdated run ends early without a call for
    // each row. The list is then partial. An empty `stopped` means that the run goes to the end.
    if (i % 4096 == 0 && stopped && stopped()) break;
    const Entry& e = entries[i];
    // An empty key passes every entry; otherwise a match in the name or in the number is enough.
    // The chip's test then applies on top of the search.
    if (!filter.key.isEmpty() && !e.searchName.contains(filter.key) && !e.searchNumber.contains(filter.key)) continue;
    if (active && e.status != QLatin1String("active")) continue;
    if (paid && !e.isPaid) continue;
    if (unpaid && e.isPaid) continue;
    shown << int(i);
  }
  return shown;
}

// Takes what it needs by value and touches no field of the page, so the page may change its search
// or start another load while this one is suspended.
QCoro::Task<CourseStudentsScreen::Loaded> CourseStudentsScreen::readStudents(
    std::shared_ptr<EnrollmentRepository> repository, QString courseId, Filter filter) {
  // What searching reads of a row is read while the row is decoded, on the pool: the row itself is
  // then let go, and only its text stays.
  auto entries = std::make_shared<std::vector<Entry>>();
  // Each entry is written at its row's place in the reply, so a row left out by the teacher check
  // leaves a place that belongs to nobody.
  auto read =
      co_await repository->getMyStudentTexts(courseId, readIntoPlaces(entries, viewedBy<RosterRow>(entryOf)));
  // Runs on the pool after the read has finished, when nothing else writes to the entries any
  // more.
  std::function<Loaded()> sum = [read = std::move(read), entries, filter = std::move(filter)] {
    Loaded loaded;
    if (qsizetype(entries->size()) != read.rows.size()) {
      // Rows of another teacher's course were left out: their places go too.
      std::vector<Entry> kept;
      kept.reserve(size_t(read.rows.size()));
      // keptFrom names the place in the reply that each kept row came from. With five places and
      // keptFrom 0, 2, 4, the entries 0, 2 and 4 move to 0, 1 and 2, and entry i belongs to row i
      // again.
      for (qsizetype from : read.keptFrom) kept.push_back(std::move((*entries)[size_t(from)]));
      *entries = std::move(kept);
    }
    // The sums cover the whole course, not the rows the filter keeps, so the summary does not
    // change while the user searches.
    for (const Entry& e : *entries) {
      loaded.paidCount += e.isPaid ? 1 : 0;
      loaded.feeSum += e.fee;
      loaded.paidSum += e.paid;
    }
    // Must follow the closing of the gaps above, because the indexes found here are used on the
    // final rows and entries.
    loaded.shown = shownOf(*entries, filter, {});
    loaded.entries = entries;
    loaded.filter = filter;
    loaded.rows = read.rows;
    return loaded;
  };
  co_return co_await poolwork::run<Loaded>(std::move(sum));
}

CourseStudentsScreen::Entry CourseStudentsScreen::entryOf(const RosterRow& row) {
  Entry e;
  const StudentRow student = row.student();
  e.searchName = student.profile().fullName().toLower();
  e.searchNumber = student.studentNumber().toLower();
  e.status = row.status();
  e.fee = row.feeAmount();
  e.paid = row.paidAmount();
  // A fee of 0 or less has nothing to pay and counts as paid. A fee of 200 with 150 paid is
  // unpaid; with 200 paid it is paid.
  e.isPaid = e.fee <= 0 || e.paid >= e.fee;
  return e;
}

// Starts a read with the filter as it is now. Success replaces rows, entries, sums and shown
// indexes in one step; failure sets the error text and leaves the earlier data in place.
void CourseStudentsScreen::loadStudents() {
  loads->start<Loaded>(
      readStudents(repository, courseId, currentFilter()),
      [this](Loaded loaded) {
        error.reset();
        students = std::move(loaded.rows);
        entries = std::move(loaded.entries);
        paidCount = loaded.paidCount;
        feeSum = loaded.feeSum;
        paidSum = loaded.paidSum;
        // Meant for a single use: the next render that shows content takes it and resets it, and
        // later renders filter for themselves.
        loadedShown.emplace(std::move(loaded.filter), std::move(loaded.shown));
      },
      [this](const std::exception& e) { error = AppErrorMessage::safeMessage(e); });
}

void CourseStudentsScreen::render() {
  // Done before the early returns, so that the button also has its place while loading and beside
  // an error.
  placeFloatingButton(this, addButton);
  // Asked before the error, so a message left from the previous load does not show while a retry
  // is running.
  if (loads->isBusy()) return body->showLoading();
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل الطلاب"), *error, [this] { loadStudents(); });
    // The error view brings its own button, so it is looked up after showError and may be missing.
    if (auto* retry = body->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  updateSummary();
  // The load filtered already; a filter changed while it ran is worked out anew.
  if (loadedShown && loadedShown->first == currentFilter()) {
    // A filter still running belongs to the previous entries; its late answer would put outdated
    // indexes on the new rows.
    filterWork->cancel();
    showShown(std::move(loadedShown->second));
  } else {
    applyFilter();
  }
  loadedShown.reset();
  body->showContent();
}

void CourseStudentsScreen::updateSummary() {
  const qsizetype count = entries ? qsizetype(entries->size()) : 0;
  counts->setValue(QStringLiteral("statStudents"), QString::number(count));
  counts->setValue(QStringLiteral("statPaid"), QString::number(paidCount));
  // Derived from the other two counts, so the three tiles agree with each other.
  counts->setValue(QStringLiteral("statUnpaid"), QString::number(count - paidCount));
  sums->setValue(QStringLiteral("sumDue"), ValueText::shekelText(feeSum));
  sums->setValue(QStringLiteral("sumPaid"), ValueText::shekelText(paidSum));
  // Taken from the two totals and held at 0: with 300 due and 350 paid it shows 0, not -50.
  sums->setValue(QStringLiteral("sumRemaining"), ValueText::shekelText(std::max(0.0, feeSum - paidSum)));
}

void CourseStudentsScreen::applyFilter() {
  // No load has succeeded yet, so the empty card stands in for the table.
  if (!entries) return showShown({});
  const std::shared_ptr<const std::vector<Entry>> read = entries;
  // Captures the entries and a copy of the filter but not the page, so the work reads nothing that
  // the page may change meanwhile. The page is touched again in the callback that receives the
  // result.
  std::function<QList<int>(const RowWork::Stop&)> work = [read, filter = currentFilter()](const RowWork::Stop& stop) {
    return shownOf(*read, filter, [&stop] { return stop(); });
  };
  filterWork->start<QList<int>>(qsizetype(read->size()), std::move(work),
                                [this](QList<int> shown) { showShown(std::move(shown)); });
}

void CourseStudentsScreen::showShown(QList<int> shown) {
  // The table shows the page's own rows by index: no row is copied, and the row the table had
  // current stays current where it is still shown.
  const bool none = shown.isEmpty();
  const Filter filter = currentFilter();
  // The last argument identifies the filter shown. The null character keeps its two parts apart:
  // without it the search "un" with the chip "paid" would read the same as no search with the chip
  // "unpaid".
  dataTable->showRows(students, std::move(shown), filter.key + QChar::Null + filter.chip);
  // `none` was worked out earlier because the list has been moved into the table by now.
  tableOrEmpty->setCurrentIndex(none ? 1 : 0);
}

void CourseStudentsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The button floats over the page and is placed by hand, so a new size needs a new placement.
  placeFloatingButton(this, addButton);
}

void CourseStudentsScreen::snack(const QString& text) { tx::SnackBar::show(this, text); }

// ---- details -----------------------------------------------------------------------------------

void CourseStudentsScreen::showStudentDetails(Held<RosterRow> row) {
  tx::detach(openDetails(std::move(row)), "student details");
}

QCoro::Task<> CourseStudentsScreen::openDetails(Held<RosterRow> row) {
  // Taken before the wait and tested after it: the page may be closed while the sheet is open, and
  // the edit dialog must not be opened on a page that is gone.
  auto guard = alive.guard();
  QCoro::Task<bool> asking = StudentDetailsSheet::askEdit(this, row);
  const bool wantsEdit = co_await std::move(asking);
  if (!guard || !wantsEdit) co_return;
  showEditEnrollmentDialog(row);
}

// ---- edit --------------------------------------------------------------------------------------

void CourseStudentsScreen::showEditEnrollmentDialog(Held<RosterRow> row) {
  tx::detach(openEdit(std::move(row)), "edit enrollment");
}

QCoro::Task<> CourseStudentsScreen::openEdit(Held<RosterRow> row) {
  const RosterRow& enrollment = row;
  const QString id = enrollment.id();
  // Without an id there is no row to update, so no dialog opens.
  if (id.isEmpty()) co_return;
  const QString feeText = enrollment.feeOr(QStringLiteral("0"));
  const QString status = enrollment.statusOr(QStringLiteral("active"));

  auto* dialog = new FormDialog(this, QStringLiteral("editEnrollmentDialog"), QStringLiteral("تعديل اشتراك الطالب"),
                                QStringLiteral("حفظ التعديل"), AppIcon::Save, false, 460);
  auto fields = std::make_shared<Fields>();
  fields->fee = enrollmentFeeField(dialog, QStringLiteral("الرسوم"), feeText);
  fields->choice = enrollmentparts::choiceField(dialog, QStringLiteral("حالة الاشتراك"), QStringLiteral("statusField"));
  fields->choice->addItem(QStringLiteral("نشط"), QStringLiteral("active"));
  fields->choice->addItem(QStringLiteral("منتهي"), QStringLiteral("expired"));
  fields->choice->addItem(QStringLiteral("ملغى"), QStringLiteral("cancelled"));
  // findData gives -1 for a status the list does not offer, such as pending. The box then shows no
  // choice, and saveEdit falls back to the status passed along, so saving the fee alone does not
  // change it.
  fields->choice->setCurrentIndex(fields->choice->findData(status));
  fields->notes = enrollmentparts::notesField(dialog, QStringLiteral("ملاحظات"), 4, enrollment.notes());
  QPointer<FormDialog> keep(dialog);
  // The handler captures the shared fields and a guarded pointer to the dialog, since it runs
  // later, each time the user asks to save.
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields, id, status] {
    if (keep) saveEdit(keep, fields, id, status);
  });
  // Waits here until the dialog closes; saving runs meanwhile through the handler connected above.
  co_await tx::openDialog(dialog);
}

// Reads the inputs first and then starts the write. A refused fee returns before anything is sent
// and leaves the dialog as it is for correction.
void CourseStudentsScreen::saveEdit(QPointer<FormDialog> dialog, std::shared_ptr<Fields> fields, QString id,
                                    QString preparedStatus) {
  const std::optional<double> fee = acceptedFee(fields->fee->text());
  if (!fee) return;
  const QString status =
      fields->choice->currentIndex() >= 0 ? fields->choice->currentData().toString() : preparedStatus;
  const QString notes = fields->notes->toPlainText();
  const auto repo = repository;
  // Owns copies of the values and a share of the repository, so the write depends on neither the
  // dialog's inputs nor the page once it has begun.
  const auto write = [repo, id, status, fee = *fee, notes] {
    return repo->updateStudentEnrollment(id, status, fee, notes);
  };
  tx::detach(saveAndReload(dialog, write, QStringLiteral("تعذر تعديل الاشتراك: "),
                           QStringLiteral("تم تعديل اشتراك الطالب بنجاح.")),
             "save enrollment");
}

std::optional<double> CourseStudentsScreen::acceptedFee(const QString& text) {
  const std::optional<double> fee = typedFee(text);
  if (!fee) snack(QStringLiteral("الرسوم لا يمكن أن تكون سالبة."));
  return fee;
}

// Shared by the add and edit dialogs. The write comes as a function, so no request exists until
// saveWithin calls it. Without success nothing is reloaded and no success text appears.
QCoro::Task<> CourseStudentsScreen::saveAndReload(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write,
                                                  QString failureLead, QString successText) {
  auto guard = alive.guard();
  const bool saved =
      co_await saveWithin(dialog, std::move(write), QStringLiteral("جاري الحفظ..."), std::move(failureLead));
  // The guard is tested before the page is touched: the write may have succeeded after the page
  // was closed, and then there is nothing left to show it on.
  if (!saved || !guard) co_return;
  snack(successText);
  loadStudents();
}

// ---- cancel ------------------------------------------------------------------------------------

void CourseStudentsScreen::confirmRemoveStudent(Held<RosterRow> row) {
  tx::detach(removeStudent(std::move(row)), "remove student");
}

QCoro::Task<> CourseStudentsScreen::removeStudent(Held<RosterRow> row) {
  const QString id = row.id();
  if (id.isEmpty()) co_return;
  auto guard = alive.guard();
  // A share of its own keeps the repository alive while the question is open.
  const auto repo = repository;
  const QString name = row.studentName();
  // Specs and tasks are made before they are awaited: a braced temporary inside a co_await is
  // not destroyed safely by every compiler.
  ConfirmSpec question{.name = QStringLiteral("removeConfirmDialog"),
                       .title = QStringLiteral("إلغاء تسجيل الطالب"),
                       .text = QStringLiteral("هل تريد إلغاء تسجيل \"") +
                               (name.isEmpty() ? QStringLiteral("هذا الطالب") : name) +
                               QStringLiteral("\" من هذا المقرر؟"),
                       .confirmText = QStringLiteral("تأكيد"),
                       .safeDefault = true};
  const bool confirmed = co_await askConfirm(this, std::move(question));
  if (!guard || !confirmed) co_return;
  WriteSpec write{.successText = QStringLiteral("تم إلغاء تسجيل الطالب."),
                  .failureLead = QStringLiteral("تعذر إلغاء التسجيل: "),
                  .reload = [this] { loadStudents(); }};
  // A QCoro task starts running when its function is called, not when it is awaited, so this call
  // must stay below the confirmation check.
  QCoro::Task<> removal = repo->removeStudentFromCourse(id);
  co_await runWrite(this, std::move(removal), std::move(write));
}

// ---- add ---------------------------------------------------------------------------------------

void CourseStudentsScreen::showAddStudentDialog() { tx::detach(openAdd(), "add student"); }

QCoro::Task<> CourseStudentsScreen::openAdd() {
  // Also protects the fallback below, which reads the first course without asking whether there is
  // one.
  if (courses.isEmpty()) {
    snack(QStringLiteral("لا توجد مقررات لإضافة الطالب إليها."));
    co_return;
  }
  auto* dialog = new FormDialog(this, QStringLiteral("addStudentDialog"), QStringLiteral("إضافة طالب إلى مقرر"),
                                QStringLiteral("إضافة الطالب"), AppIcon::PersonAdd, false, 460);
  auto fields = std::make_shared<Fields>();
  fields->choice = enrollmentparts::choiceField(dialog, QStringLiteral("المقرر"), QStringLiteral("courseField"));
  for (const CourseRow row : courses) {
    const QString id = row.id();
    // A course without an id could not be saved to, so it is not offered.
    if (id.isEmpty()) continue;
    const QString title = row.title();
    fields->choice->addItem(title.isEmpty() ? QStringLiteral("مقرر") : title, id);
  }
  // The page's own course when the list has it; otherwise the newest course, the list's first.
  int chosen = fields->choice->findData(courseId);
  // The result can still be -1 when the first course was skipped for lack of an id. Nothing is
  // then selected, and saveAdd asks the user to choose.
  if (chosen < 0) chosen = fields->choice->findData(courses[0].id());
  fields->choice->setCurrentIndex(chosen);
  enrollmentparts::fieldLabel(dialog, QStringLiteral("معرّف الطالب"));
  fields->studentId = new QLineEdit(dialog);
  fields->studentId->setObjectName(QStringLiteral("studentIdField"));
  fields->studentId->setPlaceholderText(QStringLiteral("UUID الخاص بالطالب"));
  // The id consists of Latin letters and digits, so the field runs left to right on a page whose
  // texts are Arabic.
  fields->studentId->setLayoutDirection(Qt::LeftToRight);
  dialog->column()->addWidget(fields->studentId);
  dialog->addInput(fields->studentId);
  fields->fee = enrollmentFeeField(dialog, QStringLiteral("رسوم الاشتراك"), QString());
  fields->notes = enrollmentparts::notesField(dialog, QStringLiteral("ملاحظات"), 3, QString());
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields] {
    if (keep) saveAdd(keep, fields);
  });
  co_await tx::openDialog(dialog);
}

// Checks the course, the student's id and the fee in that order and reports the first that fails.
// The dialog is not closed here, so what was typed stays.
void CourseStudentsScreen::saveAdd(QPointer<FormDialog> dialog, std::shared_ptr<Fields> fields) {
  const QString course = fields->choice->currentIndex() >= 0 ? fields->choice->currentData().toString() : QString();
  if (course.isEmpty()) return snack(QStringLiteral("اختر المقرر أولاً."));
  // An id pasted with spaces around it still works, and one made of spaces alone counts as
  // missing.
  const QString studentId = fields->studentId->text().trimmed();
  if (studentId.isEmpty()) return snack(QStringLiteral("أدخل معرّف الطالب."));
  const std::optional<double> fee = acceptedFee(fields->fee->text());
  if (!fee) return;
  const QString notes = fields->notes->toPlainText();
  const auto repo = repository;
  const auto write = [repo, course, studentId, fee = *fee, notes] {
    return repo->addStudentToCourse(course, studentId, fee, notes);
  };
  // The load that follows reads this page's course, so a student added to another course from the
  // list does not appear in this table.
  tx::detach(saveAndReload(dialog, write, QStringLiteral("تعذر إضافة الطالب: "),
                           QStringLiteral("تمت إضافة الطالب إلى المقرر بنجاح.")),
             "add student save");
}
