/*
 * Shows a teacher's monthly fees with totals, filters, a table, payment dialogs and PDF or Excel
 * exports. loadFees() reads the rows and a light entry for each off the window's thread, and its
 * answer replaces both together; filtering then runs over the entries alone and gives the table a
 * list of row indexes. Entry i must therefore describe row i. Changed payments lead back to
 * loadFees(), with any message queued before that reload starts. Slow work runs in detached
 * coroutines, which test a guard after waiting because the page may be closed by then.
 */
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "platform/ui/plain_text.h"
#include "app/core/widgets/part_look.h"

#include "app/core/data/row_places.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/resize_watch.h"
#include "app/core/widgets/row_work.h"
#include "app/core/data/pool_work.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/features/fees/data/fee_exports.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/fees/presentation/fee_payment_dialogs.h"
#include "platform/docs/document_output.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// Marks the collection rate wherever it appears: its tile, the status counts below it, and the
// ratio column with its bar until a fee is fully paid.
const QColor kFeeIndigo{0xFF3949AB};
// Shared by the total still owed and by the rows that still owe something, so the tile and the
// column read as one thing.
const QColor kFeeDeepOrange{0xFFE64A19};

// Matches the stored status value, not its translated label. An unknown status comes out grey
// here, while feeStatusIcon() gives it the warning sign.
QColor feeStatusColor(const QString& status) {
  if (status == QLatin1String("paid")) return P::green;
  if (status == QLatin1String("partial")) return P::orange;
  if (status == QLatin1String("unpaid")) return P::red;
  if (status == QLatin1String("waived")) return P::blue;
  return P::grey;
}

// Status icon: a check for paid, a time-lapse for partly paid, a badge for waived, a warning for
// anything else.
AppIcon feeStatusIcon(const QString& status) {
  if (status == QLatin1String("paid")) return AppIcon::CheckCircle;
  if (status == QLatin1String("partial")) return AppIcon::Hourglass;
  if (status == QLatin1String("waived")) return AppIcon::Badge;
  return AppIcon::Warning;
}


QString feeMoney(double value) { return ValueText::shekelText(value); }
// Takes a percentage, not a ratio, and keeps one decimal: 66.666 becomes "66.7%".
QString feePercent(double percent) { return QString::number(percent, 'f', 1) + QLatin1Char('%'); }

// Tells loadFees() whether the rows a load filtered still answer the current filters. A field
// added to FeeFilter belongs here too, and in the key showShown() builds, or a result made under
// its old value would pass for the current one.
bool sameFeeFilter(const feerows::FeeFilter& a, const feerows::FeeFilter& b) {
  return a.query == b.query && a.status == b.status && a.course == b.course && a.month == b.month && a.sort == b.sort;
}

// The icon is tinted with the page's text colour as it is at this moment; a later palette change
// does not recolour it.
QToolButton* feeBarAction(QWidget* page, const QString& name, const QString& tip, AppIcon icon) {
  auto* button = new QToolButton(page);
  button->setObjectName(name);
  button->setToolTip(tx::plainToolTip(tip));
  button->setIcon(appIcon(icon, page->palette().color(QPalette::WindowText)));
  return button;
}

// Builds a small captioned column, adds it to the flow and hands back only the combo. The part
// names grow from `name`: "statusFilter" also gives "statusFilterBox" and "statusFilterLabel".
QComboBox* feeDropDown(QWidget* parent, FlowLayout* flow, const QString& label, const QString& name) {
  QVBoxLayout* col = nullptr;
  auto* box = columnBox(parent, name + QStringLiteral("Box"), col, 4);
  col->addWidget(P::label(box, label, name + QStringLiteral("Label"), 12, false, P::grey));
  auto* combo = new QComboBox(box);
  combo->setObjectName(name);
  // The width follows the fixed minimum of 14 characters instead of the longest entry, so a long
  // course name arriving with a load does not stretch the filter row.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(14);
  col->addWidget(combo);
  box->setMinimumWidth(220);
  flow->addWidget(box);
  return combo;
}

// Fills a drop-down with (text, value) entries and shows `chosen`; a chosen value no longer among
// them stays chosen (the filter still holds it) and is shown as it is.
void fillFeeDropDown(QComboBox* combo, const QList<std::pair<QString, QString>>& entries, const QString& chosen) {
  // Clearing and refilling moves the current index several times; none of those steps should be
  // heard as a choice.
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto& [text, value] : entries) combo->addItem(text, value);
  int index = combo->findData(chosen);
  // With "B" chosen and only "all" and "A" offered, "B" is appended as the third entry and index 2
  // is selected, so the box never shows another choice than the one the filter applies.
  if (index < 0) {
    combo->addItem(chosen, chosen);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

// Every status under the label the rows show it with, after the choice of all of them.
QList<std::pair<QString, QString>> feeStatusChoices() {
  // The choice of everything carries the value "all" and not an empty one, because the drop-down
  // handler ignores entries whose value is empty.
  QList<std::pair<QString, QString>> choices{{QStringLiteral("كل الحالات"), QStringLiteral("all")}};
  for (const char* status : {"unpaid", "partial", "paid", "waived"})
    choices.append({feerows::statusTextOf(QString::fromLatin1(status)), QString::fromLatin1(status)});
  return choices;
}

}  // namespace

// A load's answer: the rows, what filtering reads of them, the figures and choices over all of
// them, and the rows the filters at the load's start keep.
struct TeacherFinancialPage::Loaded {
  FeeRowTexts rows;
  // Entry i describes row i, and `shown` holds such places. The entries are const from here on, so
  // a filter run may go on reading them while the page already holds those of a newer load.
  std::shared_ptr<const std::vector<feerows::FeeEntry>> entries;
  feerows::FeeFigures figures;
  QStringList courses;
  QStringList months;
  // Kept with the answer so that loadFees() can see whether the user changed a filter while the
  // load was running.
  feerows::FeeFilter filter;
  QList<int> shown;
};

// Everything an export needs, gathered on the window's thread before the work moves to the pool,
// where the page's widgets must not be touched.
struct TeacherFinancialPage::FeeExport {
  // The shown rows, made on the pool: a hundred thousand rows kept as text take seconds to parse.
  std::function<HeldRows<FeeRow>()> rows;
  // The same, one at a time, for the statement: it reads each row in turn, so it holds no more
  // than a row parsed (and a page laid out), not all of them.
  RowListModel::RowsOneByOne<FeeRow> oneByOne;
  // One date for the whole export, so the statement and its file name agree even when midnight
  // passes meanwhile.
  QDate today;
};

// Builds the page from the top down and starts the first load last, since the load's callbacks
// reach nearly every widget made here. `services` is held by reference and must outlive the page.
TeacherFinancialPage::TeacherFinancialPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services(services), repository(services.get<FeesRepository>()) {
  excelAction = feeBarAction(this, QStringLiteral("exportExcelAction"), QStringLiteral("تصدير Excel للنتائج الحالية"),
                             AppIcon::File);
  pdfAction = feeBarAction(this, QStringLiteral("exportPdfAction"), QStringLiteral("تصدير PDF للنتائج الحالية"),
                           AppIcon::Document);
  refreshAction =
      feeBarAction(this, QStringLiteral("refreshAction"), QStringLiteral("تحديث البيانات"), AppIcon::Refresh);
  connect(excelAction, &QToolButton::clicked, this, [this] { exportExcel(); });
  connect(pdfAction, &QToolButton::clicked, this, [this] { exportPdf(); });
  connect(refreshAction, &QToolButton::clicked, this, [this] { loadFees(); });
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherFinancialPage"),
                                           .title = QStringLiteral("الإدارة المالية"),
                                           .centred = false,
                                           .actions = {excelAction, pdfAction, refreshAction}});
  AppBar* bar = frame.bar;
  if (QLabel* title = bar->titleLabel()) {
    // The icon takes the title's own index in the row, which pushes the title one place along and
    // leaves the icon just before it. If the bar is laid out some other way, the icon is left out.
    auto* row = qobject_cast<QHBoxLayout*>(title->parentWidget()->layout());
    if (row) row->insertWidget(row->indexOf(title), appIconLabel(AppIcon::Payments, 22, P::blue, bar));
  }

  // The body, its scroll area and the column are in place before anything goes into them (a
  // styled part moved to another parent is styled again).
  body = new PageBody(frame.host);
  // The table scrolls its rows itself inside the scrolling page: it is given the page's visible
  // height, so that once the page is scrolled down to it, a page of rows shows.
  auto* scroll = new QScrollArea(body->contentParent());
  whenResized(scroll->viewport(), [this, scroll] {
    // The viewport can be resized before the table exists, hence the test. A viewport 700 high
    // gives the table at least 676; one of 300 gives it the floor of 320.
    if (tableOrEmpty) tableOrEmpty->setMinimumHeight(std::max(320, scroll->viewport()->height() - 24));
  });
  scroll->setObjectName(QStringLiteral("feesScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The table scrolls sideways on its own when the page is narrow.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QVBoxLayout* col = nullptr;
  QWidget* content = columnBox(nullptr, QStringLiteral("feesContent"), col, 10, {16, 12, 16, 12});
  // The column was made without a parent; the scroll area takes ownership of it here.
  scroll->setWidget(content);
  P::makeTransparent(scroll);
  body->setContent(scroll);

  // Intro banner.
  QFrame* intro = P::card(content, QStringLiteral("feesIntro"));
  auto* introRow = new QHBoxLayout(intro);
  introRow->setContentsMargins(14, 8, 14, 8);
  introRow->addWidget(appIconLabel(AppIcon::Payments, 30, P::blue, intro));
  auto* introText = new QVBoxLayout;
  introText->setSpacing(0);
  introText->addWidget(
      P::label(intro, QStringLiteral("الإدارة المالية الذكية"), QStringLiteral("introTitle"), 16, true));
  introText->addWidget(P::label(intro, QStringLiteral("تابع الرسوم والتحصيل والمتأخرات وسجلات الدفعات من مكان واحد."),
                                QStringLiteral("introText"), 12, false, P::grey));
  introRow->addLayout(introText, 1);
  col->addWidget(intro);

  // Figures over every row.
  QFrame* figuresCard = P::card(content, QStringLiteral("feesFigures"));
  auto* figuresColumn = new QVBoxLayout(figuresCard);
  figuresColumn->setContentsMargins(12, 10, 12, 10);
  figuresColumn->setSpacing(6);
  figures = new SummaryTiles(
      {{QStringLiteral("totalAmount"), QStringLiteral("إجمالي الرسوم"), P::blue, AppIcon::Payments},
       {QStringLiteral("totalPaid"), QStringLiteral("إجمالي المحصل"), P::green, AppIcon::CheckCircle},
       {QStringLiteral("totalRemaining"), QStringLiteral("إجمالي المتبقي"), kFeeDeepOrange, AppIcon::Hourglass},
       {QStringLiteral("collectionRate"), QStringLiteral("نسبة التحصيل"), kFeeIndigo, AppIcon::Grade}},
      figuresCard, 18);
  // Four cards side by side on a wide page, two by two on a narrower one, one above the other on
  // a narrow one; the status counts stand under the collection rate.
  figures->showAsCards();
  figures->setColumnSteps({{950, 4}, {560, 2}});
  figuresColumn->addWidget(figures);
  countsLine = P::label(figuresCard, {}, QStringLiteral("statusCounts"), 12, false, kFeeIndigo);
  countsLine->setAlignment(Qt::AlignCenter);
  countsLine->setWordWrap(true);
  figures->tileBox(QStringLiteral("collectionRate"))->layout()->addWidget(countsLine);
  rateBar = P::progressBar(figuresCard, 0, QStringLiteral("collectionBar"));
  setPartLook(rateBar, PartLook::RateBar);
  figuresColumn->addWidget(rateBar);
  rateCaption = P::label(figuresCard, {}, QStringLiteral("collectionCaption"), 12, false, P::grey);
  figuresColumn->addWidget(rateCaption);
  col->addWidget(figuresCard);

  // Filters.
  QFrame* filters = P::card(content, QStringLiteral("feesFilters"));
  auto* filtersColumn = new QVBoxLayout(filters);
  filtersColumn->setContentsMargins(12, 10, 12, 10);
  filtersColumn->setSpacing(8);
  searchField =
      new SearchField(QStringLiteral("feesSearch"), QStringLiteral("ابحث باسم الطالب أو رقمه أو المقرر..."), filters);
  searchField->clearAction()->setToolTip(QStringLiteral("مسح البحث"));
  searchField->clearAction()->setText(QStringLiteral("مسح البحث"));
  // Has to exist before the search field or a drop-down can call applyFilters(), which starts its
  // work on it.
  filterWork = new RowWork(this);
  connect(searchField, &SearchField::searchChanged, this, [this](const QString& text) {
    filter_.query = text;
    applyFilters();
  });
  filtersColumn->addWidget(searchField);
  auto* dropDowns = new QWidget(filters);
  auto* flow = new FlowLayout(dropDowns, 12);
  // The course and month choices come with the rows; the others are fixed.
  struct DropDown {
    // A reference to the page's own pointer, so the loop below can store each new combo in the
    // right member even though the table of specs is const.
    QComboBox*& box;
    QString label;
    QString name;
    // Names the FeeFilter field this box sets, which lets one handler serve all four boxes.
    QString feerows::FeeFilter::*field;
    QList<std::pair<QString, QString>> fixedChoices;
  };
  const DropDown dropDownSpecs[] = {
      {statusBox, QStringLiteral("حالة الدفع"), QStringLiteral("statusFilter"), &feerows::FeeFilter::status,
       feeStatusChoices()},
      {courseBox, QStringLiteral("المقرر"), QStringLiteral("courseFilter"), &feerows::FeeFilter::course, {}},
      {monthBox, QStringLiteral("الشهر"), QStringLiteral("monthFilter"), &feerows::FeeFilter::month, {}},
      {sortBox,
       QStringLiteral("ترتيب النتائج"),
       QStringLiteral("sortOrder"),
       &feerows::FeeFilter::sort,
       {{QStringLiteral("اسم الطالب"), QStringLiteral("student")},
        {QStringLiteral("الأعلى متبقيًا"), QStringLiteral("remaining")},
        {QStringLiteral("الأعلى تحصيلًا"), QStringLiteral("paid")},
        {QStringLiteral("الأحدث شهرًا"), QStringLiteral("month")},
        {QStringLiteral("حالة الدفع"), QStringLiteral("status")}}},
  };
  for (const DropDown& spec : dropDownSpecs) {
    QComboBox* combo = feeDropDown(dropDowns, flow, spec.label, spec.name);
    spec.box = combo;
    // The course and month boxes stay empty until refreshOptions() fills them from a load's
    // answer.
    if (!spec.fixedChoices.isEmpty()) fillFeeDropDown(combo, spec.fixedChoices, filter_.*spec.field);
    // `activated` comes only from the user's choice, not from setCurrentIndex(), so filling or
    // resetting a box does not filter by itself. The field is copied into the handler because the
    // spec table ends with the constructor.
    connect(combo, &QComboBox::activated, this, [this, combo, field = spec.field](int index) {
      const QString value = combo->itemData(index).toString();
      // An entry without a value leaves the filter as it was.
      if (value.isEmpty()) return;
      filter_.*field = value;
      applyFilters();
    });
  }
  filtersColumn->addWidget(dropDowns);
  auto* resultsRow = new QHBoxLayout;
  resultsLine = P::label(filters, {}, QStringLiteral("resultsLine"), 13, true);
  resultsRow->addWidget(resultsLine, 1);
  QPushButton* reset = P::iconButton(filters, QStringLiteral("إعادة ضبط الفلاتر"), AppIcon::Refresh,
                                     QStringLiteral("resetFiltersButton"), false);
  connect(reset, &QPushButton::clicked, this, [this] { resetFilters(); });
  resultsRow->addWidget(reset);
  filtersColumn->addLayout(resultsRow);
  col->addWidget(filters);

  loadingBar = new QProgressBar(content);
  loadingBar->setObjectName(QStringLiteral("reloadBar"));
  // An equal minimum and maximum make Qt draw a moving busy bar, as a load reports no progress.
  loadingBar->setRange(0, 0);
  loadingBar->setTextVisible(false);
  loadingBar->setFixedHeight(3);
  loadingBar->hide();
  col->addWidget(loadingBar);

  auto* banner = new QFrame(content);
  banner->setObjectName(QStringLiteral("reloadErrorBanner"));
  SurfaceStyle::apply(banner, {.ground = P::tint(P::red), .radius = 8});
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->addWidget(appIconLabel(AppIcon::Warning, 18, P::red, banner));
  errorBannerText = P::label(banner, {}, QStringLiteral("reloadErrorText"), 13, false, P::red);
  errorBannerText->setWordWrap(true);
  bannerRow->addWidget(errorBannerText, 1);
  // Hidden until render() finds an error while older rows are still on the page.
  banner->hide();
  errorBanner = banner;
  col->addWidget(banner);

  // The fees, or the empty view in their place.
  tableOrEmpty = new QStackedWidget(content);
  auto* tablePage = new QWidget(tableOrEmpty);
  auto* tableColumn = new QVBoxLayout(tablePage);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->addWidget(
      P::label(tablePage, QStringLiteral("تفاصيل الرسوم الشهرية"), QStringLiteral("feesHeading"), 15, true));
  // The table's columns as the exports have them, with the screen's look.
  QList<DataColumn> columns;
  // Only the look is decided here, by column key; which columns there are and what they say comes
  // from feeColumns(), which the exports use as well. A key without a branch below keeps its plain
  // look.
  for (const TableColumn& column : columnsIn(feeColumns(), TableOutput::Screen)) {
    DataColumn shown = dataColumn(column);
    const QString& key = column.key;
    if (key == QLatin1String("student")) {
      shown.bold = true;
      shown.avatar = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.studentName(); });
    } else if (key == QLatin1String("amount")) {
      shown.color = viewedBy<FeeRow>([](const FeeRow&) { return P::blue; });
    } else if (key == QLatin1String("paid")) {
      shown.color = viewedBy<FeeRow>([](const FeeRow&) { return P::green; });
    } else if (key == QLatin1String("remaining")) {
      // A fee with 50 still to pay is deep orange; at 0 it turns green.
      shown.color = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.remaining() > 0 ? kFeeDeepOrange : P::green; });
    } else if (key == QLatin1String("ratio")) {
      shown.color = viewedBy<FeeRow>([](const FeeRow&) { return kFeeIndigo; });
      shown.bar = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.paymentRatio(); });
      // The ratio runs on a scale where 1 means fully paid: 0.75 keeps the bar indigo, 1 or more
      // turns it green.
      shown.barColor = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.paymentRatio() >= 1 ? P::green : kFeeIndigo; });
    } else if (key == QLatin1String("status")) {
      shown.color = viewedBy<FeeRow>([](const FeeRow& fee) { return feeStatusColor(fee.status()); });
      shown.chip = true;
      shown.chipIcon =
          viewedBy<FeeRow>([](const FeeRow& fee) -> std::optional<AppIcon> { return feeStatusIcon(fee.status()); });
    }
    columns << shown;
  }
  columns << DataColumn{.title = QStringLiteral("الإجراءات"), .width = 220};
  // Both row actions find the fee by its id, so a row without one gets them disabled.
  const auto hasId = viewedBy<FeeRow>([](const FeeRow& fee) { return !fee.id().isEmpty(); });
  // Both labelled, as on a fee's card, while the table has room for the labels and every name
  // whole; signs otherwise. Recording a payment is not there at all once nothing remains.
  QList<RowAction> actions = {
      {.name = QStringLiteral("historyButton"),
       .text = QStringLiteral("سجل الدفعات"),
       .color = P::blue,
       .enabled = hasId,
       .run = viewedBy<FeeRow>([this](const FeeRow& fee) { showPayments(fee); }),
       .narrowIcon = AppIcon::Clock},
      {.name = QStringLiteral("addPaymentButton"),
       .text = QStringLiteral("تسجيل دفعة"),
       .color = P::green,
       .enabled = hasId,
       .run = viewedBy<FeeRow>([this](const FeeRow& fee) { showAddPayment(fee); }),
       .shown = viewedBy<FeeRow>([](const FeeRow& fee) { return fee.remaining() > 0; }),
       .narrowIcon = AppIcon::Payments},
  };
  dataTable = new DataTable(QStringLiteral("feesTable"), std::move(columns), std::move(actions), tablePage);
  dataTable->setRowHeight(56);
  tableColumn->addWidget(dataTable, 1);
  // Added first, so the table is index 0 of the stack and the empty card below is index 1;
  // showShown() switches between them by those numbers.
  tableOrEmpty->addWidget(tablePage);

  QFrame* emptyCard = P::card(tableOrEmpty, QStringLiteral("feesEmpty"));
  auto* emptyColumn = new QVBoxLayout(emptyCard);
  emptyColumn->addStretch();
  emptyColumn->addWidget(appIconLabel(AppIcon::Payments, 56, P::grey, emptyCard), 0, Qt::AlignHCenter);
  emptyTitle = P::label(emptyCard, {}, QStringLiteral("feesEmptyTitle"), 15, true, P::grey);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyTitle);
  showAllButton = P::button(emptyCard, QStringLiteral("عرض جميع الرسوم"), QStringLiteral("showAllFeesButton"), false);
  connect(showAllButton, &QPushButton::clicked, this, [this] { resetFilters(); });
  emptyColumn->addWidget(showAllButton, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  tableOrEmpty->addWidget(emptyCard);
  col->addWidget(tableOrEmpty, 1);

  // Made after the widgets, because render() shows, hides and enables them. loadFees(),
  // isLoading() and the messages queued after a change all go through this object.
  loads = new PageLoad(this, [this] { render(); });
  P::addPullToRefresh(this, [this] { loadFees(); });
  // Gives the tiles, the bar and the caption their text before the first answer arrives.
  refreshFigures();
  loadFees();
}

TeacherFinancialPage::~TeacherFinancialPage() = default;

bool TeacherFinancialPage::isLoading() const { return loads->isBusy(); }
int TeacherFinancialPage::loadCount() const { return loads->finishedCount(); }
// Counts the rows left after filtering, not those loaded; the exports refuse to start when it is
// 0.
int TeacherFinancialPage::shownCount() const { return dataTable->rowCount(); }
// `index` is a place in the table as now filtered and sorted, not a place in `rows`.
FeeRow TeacherFinancialPage::shownRow(int index) const { return dataTable->rowAs<FeeRow>(index); }

// Separate from isLoading(): a changed filter works on entries already in memory and starts no
// load.
bool TeacherFinancialPage::isFiltering() const { return filterWork->isRunning(); }

// Works on its own copies of the repository pointer and the filter and touches no member of the
// page, so the page can change its filters or close while it runs. The repository fills the
// entries as it decodes; a second step on the pool then lines them up with the rows and computes
// what the page shows.
QCoro::Task<TeacherFinancialPage::Loaded> TeacherFinancialPage::readFees(std::shared_ptr<FeesRepository> repository,
                                                                         feerows::FeeFilter filter) {
  // What filtering reads of a fee is read while the fee is decoded, on the pool: the row itself is
  // then let go, and only its text stays.
  auto entries = std::make_shared<std::vector<feerows::FeeEntry>>();
  FeesRepository::FeeTexts texts =
      co_await repository->getMyMonthlyFeeTexts(readIntoPlaces(entries, feerows::ownEntryOf));
  // Mutable because it moves its captures into the answer, so it can give a full result only once.
  std::function<Loaded()> read = [texts = std::move(texts), entries, filter = std::move(filter)]() mutable {
    Loaded loaded;
    // Different sizes mean rows were dropped after decoding. With five entries and keptFrom 0, 2,
    // 4, the entries shrink to three and old entry 2 becomes entry 1, in step with row 1. Without
    // this, the shown indexes would point at the wrong fees.
    if (qsizetype(entries->size()) != texts.rows.size()) {
      // Fees of another teacher's courses were left out: their places go too.
      std::vector<feerows::FeeEntry> kept;
      kept.reserve(size_t(texts.rows.size()));
      for (qsizetype from : texts.keptFrom) kept.push_back(std::move((*entries)[size_t(from)]));
      *entries = std::move(kept);
    }
    // The order matters: the places are settled above, the students are joined in here, and only
    // then are the figures, the choices and the shown rows taken from the finished entries.
    feerows::nameEntries(*entries, texts.studentIds, *texts.students);
    loaded.figures = feerows::figuresOf(*entries);
    loaded.courses = feerows::courseOptions(*entries);
    loaded.months = feerows::monthOptions(*entries);
    loaded.shown = feerows::shownIndexes(*entries, filter);
    // Moved only after the last read of them; past this line the local pointer is empty.
    loaded.entries = std::move(entries);
    loaded.filter = std::move(filter);
    loaded.rows = std::move(texts.rows);
    return loaded;
  };
  co_return co_await poolwork::run<Loaded>(std::move(read));
}

// Reads everything again under the filters of this moment. On failure only `error` is set: rows,
// entries and figures stay as they were, and render() decides how to tell it.
void TeacherFinancialPage::loadFees() {
  loads->start<Loaded>(
      readFees(repository, filter_),
      [this](Loaded loaded) {
        // Cleared by an answer and not at the start of a load, so an earlier failure stays on show
        // until a reload succeeds.
        error.reset();
        // Rows and entries are replaced in the same step; indexes found in one must never be used
        // on the other's older version.
        rows = std::move(loaded.rows);
        entries = std::move(loaded.entries);
        figuresNow = loaded.figures;
        refreshFigures();
        refreshOptions(loaded.courses, loaded.months);
        if (sameFeeFilter(loaded.filter, filter_)) {
          // A filter run still going was started over the previous entries, and its indexes would
          // land on the new rows. The load already filtered by the same choices, so its result is
          // shown directly.
          filterWork->cancel();
          showShown(std::move(loaded.shown));
        } else {
          // The filters changed during the load, for example from "all" to "paid", so the rows it
          // kept answer an old question and the new entries are filtered again.
          showRows();
        }
      },
      [this](const std::exception& e) { error = AppErrorMessage::safeMessage(e); });
}

// Draws the page from three things: whether a load runs, whether there are rows, and the last
// error. Without rows, loading or the error takes the whole body; with rows, they stay and only
// the thin bar or the banner is added. No rows, no load and no error leads to the content with its
// empty card.
void TeacherFinancialPage::render() {
  const bool busy = loads->isBusy();
  for (QToolButton* action : {excelAction, pdfAction, refreshAction}) action->setEnabled(!busy);
  if (rows.isEmpty()) {
    if (busy) return body->showLoading();
    if (error)
      return body->showError(
          QStringLiteral("تعذر تحميل البيانات المالية"), *error, [this] { loadFees(); }, AppIcon::Cloud);
  }
  loadingBar->setVisible(busy);
  errorBanner->setVisible(error.has_value());
  if (error) errorBannerText->setText(QStringLiteral("تعذر تحديث البيانات: ") + *error);
  body->showContent();
}

// Shows the figures over every loaded fee; the filters do not change them, so only a load calls
// this after construction.
void TeacherFinancialPage::refreshFigures() {
  const feerows::FeeFigures& f = figuresNow;
  figures->setValue(QStringLiteral("totalAmount"), feeMoney(f.amount));
  figures->setValue(QStringLiteral("totalPaid"), feeMoney(f.paid));
  figures->setValue(QStringLiteral("totalRemaining"), feeMoney(f.remaining));
  figures->setValue(QStringLiteral("collectionRate"), feePercent(f.rate));
  countsLine->setText(QStringLiteral("مدفوع: ") + QString::number(f.paidCount) + QStringLiteral(" • جزئي: ") +
                      QString::number(f.partialCount) + QStringLiteral(" • غير مدفوع: ") +
                      QString::number(f.unpaidCount));
  // The bar counts in thousandths: a rate of 87.3 gives 873. The clamp holds a rate above 100 at
  // 1000, while the caption still prints the rate itself.
  rateBar->setValue(int(std::lround(std::clamp(f.rate / 100.0, 0.0, 1.0) * 1000)));
  rateCaption->setText(QStringLiteral("تم تحصيل ") + QString::number(f.rate, 'f', 1) +
                       QStringLiteral("% من إجمالي الرسوم"));
}

// Rebuilds the two lists that depend on the data and keeps the user's choice in each, even when
// the new load no longer offers it.
void TeacherFinancialPage::refreshOptions(const QStringList& courseNames, const QStringList& monthKeys) {
  QList<std::pair<QString, QString>> courses{{QStringLiteral("كل المقررات"), QStringLiteral("all")}};
  for (const QString& course : courseNames) courses.append({course, course});
  fillFeeDropDown(courseBox, courses, filter_.course);
  QList<std::pair<QString, QString>> months{{QStringLiteral("كل الأشهر"), QStringLiteral("all")}};
  // The user reads the month as text, but the filter compares the key, so the key is stored as the
  // entry's value.
  for (const QString& month : monthKeys) months.append({feerows::monthTextOf(month), month});
  fillFeeDropDown(monthBox, months, filter_.month);
}

void TeacherFinancialPage::applyFilters() { showRows(); }

// Filters the entries in memory by the current choices and passes the kept indexes to showShown().
// Before the first answer there are no entries, and an empty result is shown at once.
void TeacherFinancialPage::showRows() {
  if (!entries) return showShown({});
  const std::shared_ptr<const std::vector<feerows::FeeEntry>> read = entries;
  // The work holds its own reference to the entries and its own copy of the filter, so a load or a
  // further choice can replace the page's while it runs. `stop` is handed down so that a long pass
  // can end early.
  std::function<QList<int>(const RowWork::Stop&)> work = [read, filter = filter_](const RowWork::Stop& stop) {
    return feerows::shownIndexes(*read, filter, [&stop] { return stop(); });
  };
  filterWork->start<QList<int>>(qsizetype(read->size()), std::move(work),
                                [this](QList<int> kept) { showShown(std::move(kept)); });
}

// Puts a filter result on the page. The text given to the table joins the five choices with a null
// character between them, so "ab" with "c" differs from "a" with "bc".
void TeacherFinancialPage::showShown(QList<int> kept) {
  // Taken first, because the list is moved into the table below.
  const qsizetype count = kept.size();
  // The table shows the page's own rows by index, in one step: no row is copied, and the fee the
  // table had current stays current where it is still shown. A row drawn from a new load comes
  // with its student as that load read them.
  dataTable->showRows(
      rows, std::move(kept),
      QStringList{filter_.query, filter_.status, filter_.course, filter_.month, filter_.sort}.join(QChar::Null));
  resultsLine->setText(QStringLiteral("النتائج: ") + QString::number(count));
  const bool none = count == 0;
  tableOrEmpty->setCurrentIndex(none ? 1 : 0);
  if (none) {
    emptyTitle->setText(rows.isEmpty() ? QStringLiteral("لا توجد رسوم شهرية مسجلة حاليًا")
                                       : QStringLiteral("لا توجد نتائج تطابق البحث والفلاتر"));
    // With no fees at all, resetting the filters would bring nothing, so the button appears only
    // when the filters hid the rows.
    showAllButton->setVisible(!rows.isEmpty());
  }
}

void TeacherFinancialPage::resetFilters() {
  // Set before the boxes, as the loop below reads each box's default value from it.
  filter_ = feerows::FeeFilter{};
  {
    const QSignalBlocker block(searchField);
    searchField->clear();
  }
  searchField->flush();
  for (auto [combo, value] : {std::pair{statusBox, filter_.status}, std::pair{courseBox, filter_.course},
                              std::pair{monthBox, filter_.month}, std::pair{sortBox, filter_.sort}}) {
    // The four boxes move silently, and the filtering follows once they all stand at their
    // defaults.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(combo->findData(value));
  }
  applyFilters();
}

void TeacherFinancialPage::snack(const QString& text) { tx::SnackBar::show(this, text); }

// ---- the payment dialogs ---------------------------------------------------------------------------

void TeacherFinancialPage::showAddPayment(const FeeRow& fee) {
  // A payment is stored against the fee's id, so without one there is nothing to open.
  if (fee.id().isEmpty()) return;
  // The dialog reads the fee now: the row may be gone from the table by the time it closes.
  tx::detach(awaitAddPayment(new AddPaymentDialog(repository, fee, this)), "add payment");
}

QCoro::Task<> TeacherFinancialPage::awaitAddPayment(AddPaymentDialog* dialog) {
  // Tells after the wait whether the page still exists; until it has been tested, no member may be
  // touched.
  auto guard = alive.guard();
  // The dialog may be gone by the time the wait ends. The failure of the totals is then unknown,
  // and the payment is reported as stored.
  QPointer<AddPaymentDialog> added(dialog);
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  const std::exception_ptr totals = added ? added->totalsFailure() : std::exception_ptr();
  // The word comes once the page shows the payment.
  loads->afterNext([this, totals] {
    // The payment itself is stored in both cases; this only separates a payment whose totals could
    // not be recalculated, so the user does not enter it twice.
    if (totals)
      snack(QStringLiteral("تم تسجيل الدفعة، لكن تعذر تحديث مجاميع الرسوم: ") + AppErrorMessage::safeMessage(totals));
    else snack(QStringLiteral("تم تسجيل الدفعة بنجاح."));
  });
  // Comes after the message is queued, so that the message waits for this very reload.
  loadFees();
}

void TeacherFinancialPage::showPayments(const FeeRow& fee) {
  tx::detach(openPayments(fee.id()), "payment history");
}

// Takes the id by value: the row it came from may be replaced while the payments are read.
QCoro::Task<> TeacherFinancialPage::openPayments(QString feeId) {
  auto guard = alive.guard();
  PaymentHistoryDialog* history = co_await PaymentHistoryDialog::load(services, repository, this, std::move(feeId));
  // Null covers a failed read, which the page has already been told of, and a page closed
  // meanwhile.
  if (!guard || !history) co_return;
  QPointer<TeacherFinancialPage> page(this);
  // Set before the dialog opens so that the first change is heard. The page is held weakly, since
  // a change can finish storing after the page has closed.
  history->onPaymentsChanged([page](QPointer<PaymentHistoryDialog> shown, QString failureLead, QString successText) {
    if (page) page->afterHistoryChange(std::move(shown), std::move(failureLead), std::move(successText));
  });
  co_await tx::openDialog(history);
}

void TeacherFinancialPage::afterHistoryChange(QPointer<PaymentHistoryDialog> history, QString failureLead,
                                              QString successText) {
  // Runs once the reload is over, when `error` says how it went: set means the lead and the reason
  // are shown, empty means the success text. Both appear on the history, and nothing is said if it
  // has closed.
  loads->afterNext([this, history, failureLead, successText] {
    if (!history) return;
    if (error) tx::SnackBar::show(history, failureLead + *error);
    else if (!successText.isEmpty()) tx::SnackBar::show(history, successText);
  });
  loadFees();
}

// ---- exports -------------------------------------------------------------------------------------

void TeacherFinancialPage::exportPdf() {
  if (std::optional<FeeExport> job = exportable()) tx::detach(writePdf(std::move(*job)), "fees pdf");
}

void TeacherFinancialPage::exportExcel() {
  if (std::optional<FeeExport> job = exportable()) tx::detach(writeSpreadsheet(std::move(*job)), "fees spreadsheet");
}

// While a statement or a workbook is being made, both export actions wait for it: a second click
// would make a second file of the same rows.
class TeacherFinancialPage::ExportRunning {
 public:
  // Ties the exporting state to a scope, so every way out of an export coroutine, early return or
  // exception alike, ends it.
  explicit ExportRunning(TeacherFinancialPage* page) : page_(page) { page_->setExporting(true); }
  ~ExportRunning() {
    // The page may be closed while the file is made; the weak pointer is then null and there are
    // no buttons left to enable.
    if (page_) page_->setExporting(false);
  }
  // A copy ending early would enable the actions while the export still runs.
  ExportRunning(const ExportRunning&) = delete;
  ExportRunning& operator=(const ExportRunning&) = delete;

 private:
  QPointer<TeacherFinancialPage> page_;
};

// Only the two exports wait; refreshing stays possible while a file is made.
void TeacherFinancialPage::setExporting(bool on) {
  exporting = on;
  excelAction->setEnabled(!on);
  pdfAction->setEnabled(!on);
}

// Gives the job for an export, or nothing when one is already running or no row is shown. Only the
// second case is told to the user.
std::optional<TeacherFinancialPage::FeeExport> TeacherFinancialPage::exportable() {
  // The flag holds the rule by itself, since render() also sets these buttons, by the state of the
  // load.
  if (exporting) return std::nullopt;
  if (shownCount() == 0) {
    snack(QStringLiteral("لا توجد بيانات لتصديرها."));
    return std::nullopt;
  }
  // The local date counts: 22:30 UTC in a zone three hours ahead belongs to the next day.
  return FeeExport{dataTable->model()->rowsLater<FeeRow>(), dataTable->model()->rowsOneByOneLater<FeeRow>(),
                   services.clock().nowUtc().toLocalTime().date()};
}

// Makes the statement on the pool and passes the bytes to the platform's share step. Failures are
// kept and told after the try block, and not at all when the page has gone.
QCoro::Task<> TeacherFinancialPage::writePdf(FeeExport job) {
  auto guard = alive.guard();
  ExportRunning running(this);
  std::exception_ptr failure;
  QString failureText;
  try {
    // The fonts are registered here, on the window's thread; the statement of a hundred thousand
    // fees is laid out and written on the pool, so the window stays free while it is made.
    const feeexports::StatementFonts fonts = feeexports::loadStatementFonts();
    QCoro::Task<QByteArray> writing = poolwork::run<QByteArray>([rows = job.oneByOne, fonts, today = job.today] {
      return feeexports::statement(rows.count, rows.row, feeColumns(), fonts, today).toPdf();
    });
    const QByteArray pdf = co_await std::move(writing);
    // With the page closed there is no one to share the file with, so the finished bytes are
    // dropped.
    if (!guard) co_return;
    QCoro::Task<void> handed =
        services.documentOutput().share(pdf, feeexports::fileName(job.today, QStringLiteral("pdf")));
    co_await std::move(handed);
  } catch (const std::exception& e) {
    // Kept as a pointer because the message for the user is made from it after the handler has
    // ended.
    failure = std::current_exception();
    // Collects the technical text only to recognise missing fonts by their path; the user sees
    // either the font hint or the safe message, never this text.
    failureText = QString::fromUtf8(e.what());
    if (const auto* f = dynamic_cast<const tx::Failure*>(&e)) failureText += QLatin1Char(' ') + f->text();
  }
  if (!failure || !guard) co_return;
  if (failureText.contains(QLatin1String("assets/fonts/")))
    snack(
        QStringLiteral("لتصدير PDF، تأكد من وجود الخطوط NotoSansArabic-Regular.ttf و NotoSansArabic-Bold.ttf و "
                       "NotoSans-Regular.ttf و NotoSans-Bold.ttf داخل assets/fonts وتسجيل مجلد الخطوط في "
                       "app/CMakeLists.txt."));
  else snack(QStringLiteral("تعذر إنشاء تقرير PDF: ") + AppErrorMessage::safeMessage(failure));
}

// Encodes the shown rows as a workbook on the pool, then asks where to save it.
QCoro::Task<> TeacherFinancialPage::writeSpreadsheet(FeeExport job) {
  auto guard = alive.guard();
  ExportRunning running(this);
  std::exception_ptr failure;
  std::optional<QString> path;
  try {
    // The rows are parsed by the call inside the work, so that cost falls on the pool as well.
    QCoro::Task<QByteArray> encoding = poolwork::run<QByteArray>(
        [rows = job.rows] { return feeexports::workbook(rows(), feeColumns()).encode(); });
    const QByteArray bytes = co_await std::move(encoding);
    if (!guard) co_return;
    // Thrown inside the try block so that an empty workbook is reported in the same way as other
    // failures, before a save dialog opens.
    if (bytes.isEmpty()) throw tx::OperationFailure(QStringLiteral("تعذر إنشاء ملف Excel."));
    tx::docs::SaveRequest request{.title = QStringLiteral("حفظ التقرير المالي بصيغة Excel"),
                                  .suggestedName = feeexports::fileName(job.today, QStringLiteral("xlsx")),
                                  .extensions = {QStringLiteral("xlsx")}};
    QCoro::Task<std::optional<QString>> saving = services.documentOutput().save(std::move(request), bytes);
    path = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  // Tested again because saving is a second wait, during which the page can close. When there is
  // neither a failure nor a path, nothing was saved and nothing is said.
  if (!guard) co_return;
  if (failure) snack(QStringLiteral("تعذر تصدير Excel: ") + AppErrorMessage::safeMessage(failure));
  else if (path) tx::docs::tellSaved(this, *path, QStringLiteral("تم تجهيز تقرير Excel."));
}
