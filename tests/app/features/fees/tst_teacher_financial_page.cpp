// The fees page against the local backend: the load and its failures, the figures, each filter
// and sort and the search, the empty views, recording a payment (the 0.30 remaining case, refused
// amounts, a recalculation that fails after the payment is stored), and the payment history with
// its texts, edits and deletions.

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/features/fees/data/fee_rows.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "tests/app/features/fees/fee_page_rows.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QCalendarWidget>
#include <QComboBox>
#include "app/core/widgets/date_time_fields.h"
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// A value as the history shows it inside its Arabic line, in its own direction.
QString iso(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// Chooses the entry with that value in a drop-down as a user does.
bool choose(QComboBox* combo, const QString& value) {
  // The search goes by the item's data, such as "unpaid", and not by its Arabic text. A missing
  // combo box and an unknown value both end in -1 and a false result, so the caller's QVERIFY
  // fails instead of the test crashing.
  const int index = combo ? combo->findData(value) : -1;
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so a
  // page listening to that signal would not notice the change without this line.
  emit combo->activated(index);
  return true;
}

}  // namespace

// Drives the page through its own widgets and then checks three places: what the page shows, what
// its dialogs and snack bars say, and what the backend has stored. A test calls open() first,
// presses buttons through the helpers, and reads loadCount() before an action that reloads, so
// that waitReloaded() can tell the new load from the old one. Failures are made by an interceptor
// on the backend that answers chosen requests in its place.
class TstTeacherFinancialPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Set by open(), which therefore has to come before the helpers that read the page or its table.
  // fee() and paymentsOf() ask the backend instead and work earlier, as noFeesAtAll needs.
  TeacherFinancialPage* page = nullptr;

  // True means that the first load has ended, not that it succeeded: isLoading() turns false after
  // a failure too, and failedLoads depends on that.
  bool open() {
    page = new TeacherFinancialPage(host->app());
    if (!host->showPage(page, true)) return false;
    return QTest::qWaitFor([&] { return !page->isLoading(); });
  }
  // The ids stand in the order shown, after filter and sort, so their positions are table rows.
  QStringList shownIds() const {
    QStringList out;
    for (int i = 0; i < page->shownCount(); ++i) out << page->shownRow(i).id();
    return out;
  }
  QString text(const QString& name) const { return textIn(host->page(), name); }
  // The text of a row's cell in the column of the fees table's list named `key`.
  QString cell(int row, const QString& key) const {
    const int column = columnIndex(columnsIn(feeColumns(), TableOutput::Screen), key);
    // Returning a text that names the missing key makes the comparison fail with a readable cause,
    // where at(-1) would stop the whole program.
    if (column < 0) return QStringLiteral("<no column %1>").arg(key);
    // The text comes from the column's own definition and not from painted pixels, so a cell cut
    // short on screen still reads whole here.
    return page->table()->columns().at(column).text(rowOfView(page->shownRow(row)));
  }
  // Gives -1 for a fee that is filtered out or unknown, which pressRowButton checks before it
  // touches the table.
  int rowOfFee(const QString& id) const { return int(shownIds().indexOf(id)); }
  // Presses one of the buttons of the fee's table row.
  bool pressRowButton(const QString& feeId, const QString& button) {
    // The row is looked up at the moment of pressing, since a filter, sort or reload may have
    // moved the fee.
    const int row = rowOfFee(feeId);
    if (row < 0) return false;
    page->table()->view()->setCurrentIndex(page->table()->model()->index(row, 0));
    QToolButton* b = page->table()->actionButton(button);
    // The action buttons follow the table's current row, so the row is made current first. The
    // check of the "row" property makes sure that the buttons have moved there; otherwise the tap
    // could act on another fee.
    return b && b->property("row").toInt() == row && b->isVisible() && tap(b);
  }
  // The count must be read before the action. Waiting for isLoading() alone could succeed at once,
  // before the reload has begun, and waiting for it to turn true could miss a quick one.
  bool waitReloaded(int before) {
    return QTest::qWaitFor([&] { return page->loadCount() > before && !page->isLoading(); });
  }
  // Reads the row as the backend holds it, so a test can tell what was stored from what the page
  // shows.
  Json fee(const QString& id) const { return rowOf(host->backend, "enrollment_monthly_fees", id); }
  int paymentsOf(const QString& feeId) const {
    return int(host->backend.db().rowsWhere("enrollment_payments", "monthly_fee_id", Json(tx::toStd(feeId))).size());
  }
  // A null result covers both a button that could not be pressed and a dialog that did not appear.
  QDialog* openHistory(const QString& feeId) {
    if (!pressRowButton(feeId, QStringLiteral("historyButton"))) return nullptr;
    return waitForDialog(QStringLiteral("paymentsHistoryDialog"), page);
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before each test and each data row. The new host starts from the seeded rows again, so
  // payments stored by one test cannot change the figures of the next.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(feepagerows::kRows);
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
  }
  // A page that does not become idle and close fails the test here.
  void cleanup() { QVERIFY(closeWhenIdle<TeacherFinancialPage>(host)); }

  void loadsFiguresAndCards() {
    QVERIFY(open());
    QCOMPARE(text("appBarTitle"), QStringLiteral("الإدارة المالية"));
    QCOMPARE(text("introTitle"), QStringLiteral("الإدارة المالية الذكية"));
    // Another teacher's fee is not listed; the figures cover the seven of t-me.
    QCOMPARE(page->shownCount(), 7);
    // The seven amounts are 100 + 100 + 150 + 200 + 80 + 120 + 40 = 790, in the order f1 to f7.
    // Paid are 100 for f1, 99.70 for f2 and 50 for f4, together 249.70, which leaves 540.30.
    QCOMPARE(text("totalAmount"), QStringLiteral("790.00 ₪"));
    QCOMPARE(text("totalPaid"), QStringLiteral("249.70 ₪"));
    QCOMPARE(text("totalRemaining"), QStringLiteral("540.30 ₪"));
    // 249.70 / 790 is 0.31607, shown with one decimal. A new seeded fee changes this figure and
    // the three above it, and also the totals repeated in filtersSortsAndSearch.
    QCOMPARE(text("collectionRate"), QStringLiteral("31.6%"));
    // Waived, "late" and status-less fees are in the sums but in none of the counts.
    QCOMPARE(text("statusCounts"), QStringLiteral("مدفوع: 1 • جزئي: 2 • غير مدفوع: 1"));
    QCOMPARE(text("collectionCaption"), QStringLiteral("تم تحصيل 31.6% من إجمالي الرسوم"));
    QCOMPARE(text("resultsLine"), QStringLiteral("النتائج: 7"));
    // The cells of one fee: name, number, grade, course, month, money, ratio, status.
    const int f2 = rowOfFee("f2");
    QCOMPARE((QStringList{cell(f2, "student"), cell(f2, "number"), cell(f2, "grade"), cell(f2, "course"),
                          cell(f2, "month"), cell(f2, "amount"), cell(f2, "paid"), cell(f2, "remaining"),
                          cell(f2, "ratio"), cell(f2, "status")}),
             (QStringList{"Sara", "AB-12", "10", "Algebra", "أبريل 2024", "100.00 ₪", "99.70 ₪", "0.30 ₪", "99.7%",
                          "مدفوع جزئيًا"}));
    const int f4 = rowOfFee("f4");
    // The student of f4 has neither a name nor a number, and each has its own fallback text in the
    // table. The ratio is 50 / 200.
    QCOMPARE((QStringList{cell(f4, "student"), cell(f4, "number"), cell(f4, "ratio")}),
             (QStringList{"طالب", "غير مسجل", "25.0%"}));
    const int f7 = rowOfFee("f7");
    // f7 has no month and no status, and both show a dash; the unknown status of f6 below shows as
    // it is stored.
    QCOMPARE((QStringList{cell(f7, "month"), cell(f7, "status")}), (QStringList{"-", "-"}));
    QCOMPARE(cell(rowOfFee("f6"), "status"), QStringLiteral("late"));
    // Recording a payment is offered only while something remains.
    page->table()->view()->setCurrentIndex(page->table()->model()->index(f2, 0));
    QVERIFY(page->table()->actionButton("addPaymentButton")->isEnabled());
    // f1 is paid in full. Its payment button is hidden and not merely disabled, while the history
    // stays available. The row has to be made current first, because the buttons answer for the
    // current row.
    page->table()->view()->setCurrentIndex(page->table()->model()->index(rowOfFee("f1"), 0));
    QVERIFY(!page->table()->actionButton("addPaymentButton")->isVisible());
    QVERIFY(page->table()->actionButton("historyButton")->isEnabled());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_financial_page")));
  }

  // The table's rows scroll inside the scrolling page: the table is given the page's visible
  // height, so that scrolled down to, it shows a page of rows, not a strip. The four figures
  // stand in one row on a wide page, two by two on a narrower one, one above another on a narrow one.
  void tableTakesThePageHeightAndFiguresReflow() {
    QVERIFY(open());
    auto* scroll = host->find<QScrollArea>(QStringLiteral("feesScroll"));
    auto* rowsView = page->table()->view();
    auto* figures = host->page()->findChild<SummaryTiles*>();
    QVERIFY(figures);
    QWidget* window = host->page()->window();
    for (const QSize size : {QSize(1280, 800), QSize(1280, 1000), QSize(800, 700), QSize(520, 700)}) {
      window->resize(size);
      // The table may be up to 140 pixels lower than the page's viewport. The wait is needed
      // because the layout follows the resize through the event loop.
      QTRY_VERIFY(rowsView->height() >= scroll->viewport()->height() - 140);
      // The expected count follows the measured width of the tiles, not the window's, since the
      // page's margins lie between them: from 950 pixels four columns, from 560 two, below that
      // one.
      const int expected = figures->width() >= 950 ? 4 : figures->width() >= 560 ? 2 : 1;
      QTRY_COMPARE(figures->columns(), expected);
    }
    // The loop accepts whatever column count fits the width, so this line proves that the last
    // size, 520 pixels, really reached the single column. Widening again then shows that the tiles
    // also go back.
    QCOMPARE(figures->columns(), 1);
    window->resize(1280, 800);
    QTRY_COMPARE(figures->columns(), 4);
  }

  // On a 1024 or 1280 pixel window every row's actions are in sight without scrolling sideways,
  // the cells read whole and every title is whole: the columns give their room to their texts.
  void rowActionsStayInReach_data() {
    QTest::addColumn<QSize>("size");
    QTest::addRow("1024x700") << QSize(1024, 700);
    QTest::addRow("1280x720") << QSize(1280, 720);
  }
  void rowActionsStayInReach() {
    QFETCH(QSize, size);
    QVERIFY(open());
    QWidget* window = host->page()->window();
    window->resize(size);
    DataTable* table = page->table();
    // The new size may arrive late, so it is awaited before anything is measured. A scroll bar
    // maximum of 0 then means that no column reaches beyond the viewport.
    QTRY_COMPARE(window->size(), size);
    QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
    // Every title whole.
    QFont bold = table->header()->font();
    bold.setBold(true);
    // Titles are measured in bold with 16 pixels to spare, against the width the table itself
    // gives the column at the present viewport width.
    for (int c = 0; c < table->columns().size(); ++c)
      QVERIFY2(table->columnSpan(table->view()->viewport()->width(), c).second >=
                   QFontMetrics(bold).horizontalAdvance(table->columns()[c].title) + 16,
               qPrintable(table->columns()[c].title));
    // Counts the buttons that were really checked. Hidden ones are skipped below, so without the
    // final comparison a table that showed no buttons at all would pass.
    int pressable = 0;
    for (int row = 0; row < page->shownCount(); ++row) {
      const QModelIndex index = table->model()->index(row, 0);
      // The row is scrolled into view before it is made current, so that its buttons stand where a
      // user would find them when they are measured.
      table->view()->scrollTo(index);
      table->view()->setCurrentIndex(index);
      for (const QString& name : {QStringLiteral("historyButton"), QStringLiteral("addPaymentButton")}) {
        QToolButton* button = table->actionButton(name);
        if (!button->isVisible()) continue;
        ++pressable;
        const QRect onWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        // QRect::right() is the last pixel inside the rectangle, hence the strict comparison: in a
        // window 1024 wide a button may end at 1023.
        QVERIFY2(onWindow.left() >= 0 && onWindow.right() < window->width(),
                 qPrintable(QStringLiteral("%1 of row %2 at %3..%4").arg(name).arg(row).arg(onWindow.left()).arg(onWindow.right())));
      }
      const int width = table->view()->viewport()->width();
      // The check for cut cells decides only at 1280 pixels. At 1024 the second half of the
      // condition is true and a cut cell passes; the titles and buttons above are checked at both
      // sizes.
      for (int c = 0; c < table->columns().size(); ++c)
        QVERIFY2(!table->cellCut(width, c, rowOfView(page->shownRow(row))) || size.width() < 1280,
                 qPrintable(table->cellText(c, rowOfView(page->shownRow(row)))));
    }
    QVERIFY(pressable >= page->shownCount());
    // The width is part of the name, so that the two data rows do not write over each other's
    // picture.
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_financial_page_%1").arg(size.width())));
  }

  // Another filter, search or order starts the table at its first row, wherever the reader was.
  void anotherFilterStartsAtTheTop() {
    QVERIFY(open());
    // The window is made low on purpose, so that seven rows do not fit. The wait for a maximum
    // above 0 guards the test: without overflow the bar would stand at 0 anyway and the last
    // comparison would mean nothing.
    host->page()->window()->resize(1280, 520);
    QScrollBar* bar = page->table()->view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QVERIFY(choose(host->find<QComboBox>("sortOrder"), QStringLiteral("paid")));
    // A new order may still be in work when choose() returns, so the scroll position is read only
    // after the filtering has ended.
    QTRY_VERIFY(!page->isFiltering());
    QCOMPARE(bar->value(), 0);
  }

  // The ids in the last column are written in ascending order, because the test sorts what the
  // page shows before it compares.
  void filtersSortsAndSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("shown");  // ids, in any order
    QTest::addRow("everything") << ""
                                << "all"
                                << "all"
                                << "all" << QStringList{"f1", "f2", "f3", "f4", "f5", "f6", "f7"};
    QTest::addRow("unpaid") << ""
                            << "unpaid"
                            << "all"
                            << "all" << QStringList{"f3"};
    QTest::addRow("partial") << ""
                             << "partial"
                             << "all"
                             << "all" << QStringList{"f2", "f4"};
    QTest::addRow("paid") << ""
                          << "paid"
                          << "all"
                          << "all" << QStringList{"f1"};
    QTest::addRow("waived") << ""
                            << "waived"
                            << "all"
                            << "all" << QStringList{"f5"};
    QTest::addRow("course") << ""
                            << "all"
                            << "Physics"
                            << "all" << QStringList{"f4", "f7"};
    // A fee without a course title is filtered by the fallback text itself, which serves as the
    // value of its drop-down entry.
    QTest::addRow("untitled course") << ""
                                     << "all"
                                     << "مقرر غير محدد"
                                     << "all" << QStringList{"f5"};
    // The filter works with the month's key, 2024-04, and not with the Arabic month shown in the
    // list.
    QTest::addRow("month") << ""
                           << "all"
                           << "all"
                           << "2024-04" << QStringList{"f2", "f4"};
    // The blanks around the text are dropped and a part of the number is enough: AB-1 is found in
    // AB-12, the number on Sara's three fees.
    QTest::addRow("number, blanks and capitals") << "  AB-1 "
                                                 << "all"
                                                 << "all"
                                                 << "all" << QStringList{"f1", "f2", "f5"};
    // The nameless student is found by the fallback name, so the search covers what the table
    // shows and not only what is stored.
    QTest::addRow("the fallback name") << "طالب"
                                       << "all"
                                       << "all"
                                       << "all" << QStringList{"f4"};
    QTest::addRow("course text") << "PHYS"
                                 << "all"
                                 << "all"
                                 << "all" << QStringList{"f4", "f7"};
    // Both conditions have to hold: f4 is partial as well, but its course is Physics.
    QTest::addRow("filters combine") << ""
                                     << "partial"
                                     << "Algebra"
                                     << "all" << QStringList{"f2"};
    // Omar has f3, f6 and f7, and March 2024 has f1 and f3, so only f3 is in both.
    QTest::addRow("search within a month") << "omar"
                                           << "all"
                                           << "all"
                                           << "2024-03" << QStringList{"f3"};
  }
  void filtersSortsAndSearch() {
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, course);
    QFETCH(QString, month);
    QFETCH(QStringList, shown);
    QVERIFY(open());
    host->find<QLineEdit>("feesSearch")->setText(search);
    QVERIFY(choose(host->find<QComboBox>("statusFilter"), status));
    QVERIFY(choose(host->find<QComboBox>("courseFilter"), course));
    QVERIFY(choose(host->find<QComboBox>("monthFilter"), month));
    QStringList ids = shownIds();
    // The order is the business of sorts(); sorting here leaves only the question of which fees
    // remain.
    ids.sort();
    QCOMPARE(ids, shown);
    // The line counts the shown fees, while the figures checked below do not move with the filter.
    QCOMPARE(text("resultsLine"), QStringLiteral("النتائج: %1").arg(shown.size()));
    // The figures stay over every fee.
    QCOMPARE(text("totalAmount"), QStringLiteral("790.00 ₪"));
    QCOMPARE(text("statusCounts"), QStringLiteral("مدفوع: 1 • جزئي: 2 • غير مدفوع: 1"));
  }

  // The expectation is the text of one column from top to bottom. Fees with equal texts, such as
  // the two with 150.00 remaining, may stand in either order without failing.
  void sorts_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("keys");
    QTest::addRow("student") << "student"
                             << "student" << QStringList{"Omar", "Omar", "Omar", "Sara", "Sara", "Sara", "طالب"};
    QTest::addRow("remaining") << "remaining"
                               << "remaining" << QStringList{"150.00 ₪", "150.00 ₪", "120.00 ₪", "80.00 ₪",
                                                             "40.00 ₪",  "0.30 ₪",   "0.00 ₪"};
    QTest::addRow("paid") << "paid"
                          << "paid"
                          << QStringList{"100.00 ₪", "99.70 ₪", "50.00 ₪", "0.00 ₪", "0.00 ₪", "0.00 ₪", "0.00 ₪"};
    // The newest month comes first and the fee without a month last.
    QTest::addRow("month") << "month"
                           << "month" << QStringList{"مايو 2024", "أبريل 2024",  "أبريل 2024", "مارس 2024",
                                                     "مارس 2024", "فبراير 2024", "-"};
    // The order follows the shown label, not the stored code: the dash and late come before the
    // Arabic labels.
    QTest::addRow("status") << "status"
                            << "status"
                            << QStringList{"-", "late", "غير مدفوع", "مدفوع", "مدفوع جزئيًا", "مدفوع جزئيًا", "معفى"};
  }
  void sorts() {
    QFETCH(QString, sort);
    QFETCH(QString, column);
    QFETCH(QStringList, keys);
    QVERIFY(open());
    QVERIFY(choose(host->find<QComboBox>("sortOrder"), sort));
    QStringList shown;
    for (int i = 0; i < page->shownCount(); ++i) shown << cell(i, column);
    QCOMPARE(shown, keys);
  }

  void dropDownOptionsAndReset() {
    QVERIFY(open());
    auto* months = host->find<QComboBox>("monthFilter");
    QStringList monthTexts;
    for (int i = 0; i < months->count(); ++i) monthTexts << months->itemText(i);
    // Each month is listed once, newest first. f7 has no month and adds no entry.
    QCOMPARE(monthTexts, QStringList({"كل الأشهر", "مايو 2024", "أبريل 2024", "مارس 2024", "فبراير 2024"}));
    auto* courses = host->find<QComboBox>("courseFilter");
    QStringList courseTexts;
    for (int i = 0; i < courses->count(); ++i) courseTexts << courses->itemText(i);
    // The untitled course has an entry of its own, after the titled ones.
    QCOMPARE(courseTexts, QStringList({"كل المقررات", "Algebra", "Physics", "مقرر غير محدد"}));

    // Nothing matches: the empty view offers every fee again, and so does the reset.
    host->find<QLineEdit>("feesSearch")->setText("zzz");
    // Search, status and order are all moved away from their defaults, so that the reset further
    // down has something to undo in each of them.
    QVERIFY(choose(host->find<QComboBox>("statusFilter"), "paid"));
    QVERIFY(choose(host->find<QComboBox>("sortOrder"), "paid"));
    QCOMPARE(page->shownCount(), 0);
    QCOMPARE(text("feesEmptyTitle"), QStringLiteral("لا توجد نتائج تطابق البحث والفلاتر"));
    auto* showAll = host->find<QPushButton>("showAllFeesButton");
    QVERIFY(showAll->isVisible());
    // Filters and search survive a reload.
    const int before = page->loadCount();
    QVERIFY(tap(host->find<QToolButton>("refreshAction")));
    QVERIFY(waitReloaded(before));
    // Still nothing is shown after the reload: had the filters been lost, seven fees would be
    // back.
    QCOMPARE(page->shownCount(), 0);
    QVERIFY(tap(showAll));
    QCOMPARE(page->shownCount(), 7);
    QCOMPARE(host->find<QLineEdit>("feesSearch")->text(), QString());
    QCOMPARE(host->find<QComboBox>("statusFilter")->currentData().toString(), QStringLiteral("all"));
    QCOMPARE(page->filter().sort, QStringLiteral("student"));
    // The filter's field alone would not show that the order was applied again, so the first row
    // is read too: by student, Omar comes first.
    QCOMPARE(cell(0, "student"), QStringLiteral("Omar"));
  }

  void noFeesAtAll_data() {
    QTest::addColumn<bool>("othersLeft");
    QTest::addRow("none at all") << false;
    // Every fee read is another teacher's: none of them, nor its place, is kept.
    QTest::addRow("only another teacher's") << true;
  }
  void noFeesAtAll() {
    QFETCH(bool, othersLeft);
    // The other teacher's fee is copied before the table is cleared, as there would be nothing
    // left to put back afterwards.
    const Json others = fee("fx");
    host->backend.db().clear("enrollment_monthly_fees");
    if (othersLeft) host->backend.db().insert("enrollment_monthly_fees", others);
    QVERIFY(open());
    QCOMPARE(page->shownCount(), 0);
    QCOMPARE(text("feesEmptyTitle"), QStringLiteral("لا توجد رسوم شهرية مسجلة حاليًا"));
    QVERIFY(!host->find<QPushButton>("showAllFeesButton")->isVisible());
    // With nothing owed the rate is a plain zero and not the result of a division by zero.
    QCOMPARE(text("collectionRate"), QStringLiteral("0.0%"));
    QCOMPARE(host->find<QProgressBar>("collectionBar")->value(), 0);
    // Nothing to export.
    page->exportPdf();
    QTRY_COMPARE(lastSnack(), QStringLiteral("لا توجد بيانات لتصديرها."));
  }

  void failedLoads() {
    // A reply from the interceptor takes the place of the backend's answer, and std::nullopt lets
    // the request through. Only the fees read is dropped here, which the page reports as a network
    // error.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/enrollment_monthly_fees")) return lb::Reply::drop();
      return std::nullopt;
    });
    // open() succeeds although the load fails, since it waits only for the loading to end.
    QVERIFY(open());
    QCOMPARE(text("errorTitle"), QStringLiteral("تعذر تحميل البيانات المالية"));
    QCOMPARE(text("errorText"), AppErrorMessage::networkMessage);
    host->backend.setInterceptor({});
    // The empty interceptor set just before lets the requests through again, so the retry finds
    // the backend working.
    QVERIFY(tap(host->find<QPushButton>("retryButton")));
    QTRY_COMPARE(page->shownCount(), 7);
    // A failing reload keeps the rows under a banner; the next good one clears it.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.endsWith("/enrollment_monthly_fees")) return lb::Reply::drop();
      return std::nullopt;
    });
    int before = page->loadCount();
    page->loadFees();
    QVERIFY(waitReloaded(before));
    QCOMPARE(page->shownCount(), 7);
    // A failed first load has no rows to show and takes the error view, while a failed reload
    // leaves the seven rows in place and adds only the banner.
    QVERIFY(host->find("reloadErrorBanner")->isVisible());
    QCOMPARE(text("reloadErrorText"), QStringLiteral("تعذر تحديث البيانات: ") + AppErrorMessage::networkMessage);
    host->backend.setInterceptor({});
    before = page->loadCount();
    page->loadFees();
    QVERIFY(waitReloaded(before));
    QVERIFY(!host->find("reloadErrorBanner")->isVisible());
  }

  void addPayment_data() {
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");    // what is said
    // Written as the stored number's own text: a recalculated sum reads 150.0, while the untouched
    // seed reads 0. The refused rows therefore also show that the fee was not written again.
    QTest::addColumn<QString>("storedFee");  // paid/status afterwards
    // In binary 100 - 99.7 comes out slightly below 0.30, so a bare comparison with the raw
    // difference would refuse the exact remainder. The payment has to pass and bring the fee to
    // 100.0 and paid.
    QTest::addRow("the 0.30 remaining, exactly") << "f2"
                                                 << "0.30"
                                                 << "تم تسجيل الدفعة بنجاح."
                                                 << "100.0/paid";
    QTest::addRow("all that remains") << "f3"
                                      << "150"
                                      << "تم تسجيل الدفعة بنجاح."
                                      << "150.0/paid";
    // The blanks around the amount are accepted, and 40.5 of 150 makes the fee partial.
    QTest::addRow("part of it") << "f3"
                                << " 40.5 "
                                << "تم تسجيل الدفعة بنجاح."
                                << "40.5/partial";
    // The smallest step above the remainder is already refused, so the tolerance that lets the
    // exact 0.30 through has to stay below 0.01.
    QTest::addRow("one agora too much") << "f3"
                                        << "150.01"
                                        << "المبلغ أكبر من المتبقي (150.00 ₪)."
                                        << "0/unpaid";
    QTest::addRow("more than the 0.30") << "f2"
                                        << "0.31"
                                        << "المبلغ أكبر من المتبقي (0.30 ₪)."
                                        << "99.7/partial";
    // Text, zero and a negative amount share one message: an amount has to be a number above zero
    // before it is compared with what remains.
    QTest::addRow("no number") << "f3"
                               << "abc"
                               << "أدخل مبلغ دفعة صحيحًا."
                               << "0/unpaid";
    QTest::addRow("zero") << "f3"
                          << "0"
                          << "أدخل مبلغ دفعة صحيحًا."
                          << "0/unpaid";
    QTest::addRow("negative") << "f3"
                              << "-5"
                              << "أدخل مبلغ دفعة صحيحًا."
                              << "0/unpaid";
  }
  void addPayment() {
    QFETCH(QString, fee);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(QString, storedFee);
    QVERIFY(open());
    const int paymentsBefore = paymentsOf(fee);
    QVERIFY(pressRowButton(fee, "addPaymentButton"));
    QDialog* dialog = waitForDialog("addPaymentDialog", page);
    QVERIFY(dialog);
    if (fee == QLatin1String("f2")) {
      // The first label of the dialog is skipped and the next four are compared in order.
      QCOMPARE(labelTexts(dialog).mid(1, 4),
               QStringList({"الطالب: Sara", "المقرر: Algebra", "الشهر: أبريل 2024", "المتبقي: 0.30 ₪"}));
      QVERIFY(saveDialogScreenshot(page, dialog, QStringLiteral("teacher_financial_add_payment")));
    }
    in<QLineEdit>(dialog, "paymentAmountField")->setText(amount);
    QVERIFY(choose(in<QComboBox>(dialog, "paymentMethodField"), "electronic"));
    // Blanks as a reference and blanks around the notes test the clean-up before sending: the
    // first has to go out as null, the second as "by phone".
    in<QLineEdit>(dialog, "referenceField")->setText("  ");
    in<QPlainTextEdit>(dialog, "notesField")->setPlainText(" by phone ");
    const int loads = page->loadCount();
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    // The expected message decides which half of the checks applies, so a data row with another
    // success text would be taken for a refusal.
    const bool saved = message == QStringLiteral("تم تسجيل الدفعة بنجاح.");
    if (saved) {
      QTRY_VERIFY(!openDialog("addPaymentDialog"));
      QVERIFY(waitReloaded(loads));
      QTRY_COMPARE(lastSnack(), message);
      QCOMPARE(paymentsOf(fee), paymentsBefore + 1);
      // The last POST is the request of this test. Looking at what was sent shows that the texts
      // were trimmed before they left the program.
      const Json sent = host->backend.requestsTo("/rest/v1/enrollment_payments", "POST").last().json();
      QCOMPARE(tx::textOf(sent, "payment_method"), QStringLiteral("electronic"));
      QVERIFY(tx::field(sent, "reference_number").is_null());
      QCOMPARE(tx::textOf(sent, "notes"), QStringLiteral("by phone"));
    } else {
      QTRY_COMPARE(lastSnack(), message);
      QVERIFY(openDialog("addPaymentDialog"));
      // After a refusal the dialog stays open with the typed amount as it was, blanks included,
      // and no payment is stored.
      QCOMPARE(in<QLineEdit>(dialog, "paymentAmountField")->text(), amount);
      QCOMPARE(paymentsOf(fee), paymentsBefore);
      dialog->reject();
    }
    // The fetched column named fee hides the member function of that name, hence this->. An id
    // other than f2 or f3 would give an empty object, so a data row for another fee needs this
    // line extended.
    const Json stored = fee == QLatin1String("f2") || fee == QLatin1String("f3") ? this->fee(fee) : Json();
    QCOMPARE(tx::textOf(stored, "paid") + "/" + tx::textOf(stored, "status"), storedFee);
  }

  // Once the payment is stored, a failed recalculation does not make the dialog say it failed:
  // saving again would record the payment twice.
  void paymentStoredWhileTotalsFail() {
    QVERIFY(open());
    // Only the PATCH that writes the recalculated fee is dropped. The POST of the payment and the
    // reads of the reload go through, which leaves a stored payment beside an old total.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == "PATCH" && r.path.endsWith("/enrollment_monthly_fees")) return lb::Reply::drop();
      return std::nullopt;
    });
    QVERIFY(pressRowButton("f3", "addPaymentButton"));
    QDialog* dialog = waitForDialog("addPaymentDialog", page);
    in<QLineEdit>(dialog, "paymentAmountField")->setText("50");
    const int loads = page->loadCount();
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    QTRY_VERIFY(!openDialog("addPaymentDialog"));
    QVERIFY(waitReloaded(loads));
    // The message says both that the payment was recorded and why the totals were not, so the user
    // does not enter it again.
    QTRY_COMPARE(lastSnack(),
                 QStringLiteral("تم تسجيل الدفعة، لكن تعذر تحديث مجاميع الرسوم: ") + AppErrorMessage::networkMessage);
    QCOMPARE(paymentsOf("f3"), 1);
    // One payment is stored while the fee still reads unpaid, because its update did not arrive.
    QCOMPARE(tx::textOf(fee("f3"), "status"), QStringLiteral("unpaid"));
    host->backend.setInterceptor({});
  }

  void addPaymentFailure() {
    QVERIFY(open());
    // Here the POST itself is dropped, so nothing is recorded and saving again is the right thing
    // for the user to do.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == "POST" && r.path.endsWith("/enrollment_payments")) return lb::Reply::drop();
      return std::nullopt;
    });
    QVERIFY(pressRowButton("f3", "addPaymentButton"));
    QDialog* dialog = waitForDialog("addPaymentDialog", page);
    in<QLineEdit>(dialog, "paymentAmountField")->setText("50");
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر تسجيل الدفعة: ") + AppErrorMessage::networkMessage);
    QVERIFY(openDialog("addPaymentDialog"));
    // The dialog has to be usable after the failure: open, with its save button enabled again.
    QVERIFY(in<QPushButton>(dialog, "saveButton")->isEnabled());
    host->backend.setInterceptor({});
    dialog->reject();
  }

  void historyTexts() {
    QVERIFY(open());
    QDialog* history = openHistory("f2");
    QVERIFY(history);
    QCOMPARE(labelTexts(history, "paymentAmount"), QStringList({"99.70 ₪"}));
    // One label holds all lines of a payment. The stored values stand between direction isolates,
    // so that Latin text and digits keep their order inside the Arabic line; the method's label is
    // not wrapped.
    QCOMPARE(labelTexts(history, "paymentLines"),
             QStringList({"التاريخ: " + iso("2024-04-03") + "\nطريقة الدفع: تحويل بنكي\nرقم الإيصال: " + iso("R-9") +
                          "\nالمرجع: " + iso("TR-1") + "\nملاحظات: " + iso("first")}));
    QVERIFY(saveDialogScreenshot(page, history, QStringLiteral("teacher_financial_history")));
    history->reject();
    // The first history has to be gone before the next is opened, because both are found by the
    // same name.
    QTRY_VERIFY(!openDialog("paymentsHistoryDialog"));
    // Newest payment date first; a blank receipt, an unknown method and an unreadable date as they are.
    history = openHistory("f4");
    QVERIFY(history);
    // Receipt, reference and notes have a line only when there is something in them, so these two
    // entries end after the method.
    QCOMPARE(labelTexts(history, "paymentLines"),
             QStringList({"التاريخ: " + iso("not a date") + "\nطريقة الدفع: -",
                          "التاريخ: " + iso("2024-04-09") + "\nطريقة الدفع: wire"}));
    history->reject();
  }

  void editPayment() {
    QVERIFY(open());
    QDialog* history = openHistory("f2");
    QVERIFY(history);
    QVERIFY(tap(in<QToolButton>(history, "editPaymentButton")));
    QDialog* edit = waitForDialog("editPaymentDialog", page);
    QVERIFY(edit);
    QCOMPARE(textIn(edit, "paymentReceipt"), "رقم الإيصال: " + iso("R-9"));
    QCOMPARE(in<QLineEdit>(edit, "paymentAmountField")->text(), QStringLiteral("99.70"));
    QCOMPARE(in<QComboBox>(edit, "paymentMethodField")->currentData().toString(), QStringLiteral("bank_transfer"));
    // The date is a button that opens the calendar from 1 January 2000 to today at the stored day;
    // a cancelled pick changes nothing.
    auto* date = in<QPushButton>(edit, "paymentDateButton");
    QCOMPARE(date->text(), QStringLiteral("تاريخ الدفعة: 2024-04-03"));
    QVERIFY(saveDialogScreenshot(page, edit, QStringLiteral("teacher_financial_edit_payment")));
    // Used twice, for a cancelled and for a confirmed pick. It returns null if the button cannot
    // be tapped, and the QVERIFY after each call catches that.
    const auto openPicker = [&]() -> QDialog* {
      if (!tap(date)) return nullptr;
      return waitForDialog("paymentDatePicker");
    };
    QDialog* picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(textIn(picker, "dialogTitle"), QStringLiteral("اختر تاريخ الدفعة"));
    QCOMPARE(in<QPushButton>(picker, "cancelButton")->text(), QStringLiteral("إلغاء"));
    QCOMPARE(in<QPushButton>(picker, "confirmButton")->text(), QStringLiteral("اختيار"));
    auto* calendar = in<QCalendarWidget>(picker, "pickerCalendar");
    // The picker starts at the payment's stored day, not at today.
    QCOMPARE(calendar->selectedDate(), QDate(2024, 4, 3));
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate::currentDate());
    calendar->setSelectedDate(QDate(2024, 4, 20));
    in<QPushButton>(picker, "cancelButton")->click();
    QTRY_VERIFY(!openDialog("paymentDatePicker"));
    // The other day was selected before cancelling, so the unchanged text shows that a selection
    // counts only once it is confirmed.
    QCOMPARE(date->text(), QStringLiteral("تاريخ الدفعة: 2024-04-03"));
    // More than the fee allows is refused by the repository, and the dialog stays.
    in<QLineEdit>(edit, "paymentAmountField")->setText("100.01");
    // The limit of an edit is the fee's amount, 100, and not the 0.30 that remains, because the
    // new amount replaces the payment's own 99.70. That is why 100.01 fails here and 60 passes
    // below.
    QVERIFY(tap(in<QPushButton>(edit, "saveButton")));
    QTRY_VERIFY(lastSnack().startsWith(QStringLiteral("تعذر تعديل الدفعة: ")));
    QVERIFY(openDialog("editPaymentDialog"));
    // Up to the fee's amount passes; blank reference and notes are stored as none.
    in<QLineEdit>(edit, "paymentAmountField")->setText("60");
    picker = openPicker();
    QVERIFY(picker);
    in<QCalendarWidget>(picker, "pickerCalendar")->setSelectedDate(QDate(2024, 4, 5));
    in<QPushButton>(picker, "confirmButton")->click();
    // The button's text is the only sign of the chosen date in the dialog; the stored date is
    // checked after saving.
    QTRY_COMPARE(date->text(), QStringLiteral("تاريخ الدفعة: 2024-04-05"));
    in<QLineEdit>(edit, "referenceField")->setText(" ");
    in<QPlainTextEdit>(edit, "notesField")->setPlainText("");
    const int loads = page->loadCount();
    QVERIFY(tap(in<QPushButton>(edit, "saveButton")));
    QTRY_VERIFY(!openDialog("editPaymentDialog"));
    QVERIFY(waitReloaded(loads));
    const Json stored = rowOf(host->backend, "enrollment_payments", "pay1");
    QCOMPARE(tx::textOf(stored, "payment_date"), QStringLiteral("2024-04-05"));
    QVERIFY(tx::field(stored, "reference_number").is_null());
    QVERIFY(tx::field(stored, "notes").is_null());
    // The history behind the dialog is still open and has to refill itself: new date, and no lines
    // for the reference and notes that were emptied. The receipt number stays.
    QTRY_COMPARE(
        labelTexts(history, "paymentLines"),
        QStringList({"التاريخ: " + iso("2024-04-05") + "\nطريقة الدفع: تحويل بنكي\nرقم الإيصال: " + iso("R-9")}));
    // 60 of 100 are now paid, so the recalculated fee is partial, and the table has to follow with
    // its next load.
    QCOMPARE(tx::textOf(fee("f2"), "status"), QStringLiteral("partial"));
    QTRY_COMPARE(cell(rowOfFee("f2"), "paid"), QStringLiteral("60.00 ₪"));
    history->reject();
  }

  void unreadableDateOpensAtToday() {
    QVERIFY(open());
    QDialog* history = openHistory("f4");
    QVERIFY(history);
    // The first entry is pay3, whose date does not read.
    QVERIFY(tap(history->findChildren<QToolButton*>("editPaymentButton").first()));
    QDialog* edit = waitForDialog("editPaymentDialog", page);
    QVERIFY(edit);
    // A payment without a receipt number has no receipt label at all, not an empty one.
    QVERIFY(!in<QLabel>(edit, "paymentReceipt"));
    QCOMPARE(in<QPushButton>(edit, "paymentDateButton")->text(),
             QStringLiteral("تاريخ الدفعة: ") + QDate::currentDate().toString("yyyy-MM-dd"));
    // A payment stored without a method opens with cash chosen.
    QCOMPARE(in<QComboBox>(edit, "paymentMethodField")->currentData().toString(), QStringLiteral("cash"));
    QVERIFY(tap(in<QPushButton>(edit, "saveButton")));
    QTRY_VERIFY(!openDialog("editPaymentDialog"));
    // Saving without touching the date writes the day the dialog offered, so today replaces the
    // unreadable text in the store.
    QTRY_COMPARE(tx::textOf(rowOf(host->backend, "enrollment_payments", "pay3"), "payment_date"),
                 QDate::currentDate().toString("yyyy-MM-dd"));
    history->reject();
  }

  // A change made from the history reloads the page even when the history was closed meanwhile.
  void reloadAfterTheHistoryClosed() {
    QVERIFY(open());
    QDialog* history = openHistory("f2");
    QVERIFY(tap(in<QToolButton>(history, "editPaymentButton")));
    QDialog* edit = waitForDialog("editPaymentDialog", page);
    QVERIFY(edit);
    // The history is closed while the edit dialog is still open, so the save that follows has to
    // work without it.
    history->reject();
    QTRY_VERIFY(!openDialog("paymentsHistoryDialog"));
    in<QLineEdit>(edit, "paymentAmountField")->setText("10");
    const int loads = page->loadCount();
    // Read before the save, so that the difference below holds only the requests which the save
    // caused.
    const int feeReads = requestCount(host->backend, "/rest/v1/enrollment_payments", "GET");
    QVERIFY(tap(in<QPushButton>(edit, "saveButton")));
    QVERIFY(waitReloaded(loads));
    QTRY_COMPARE(cell(rowOfFee("f2"), "paid"), QStringLiteral("10.00 ₪"));
    // The closed history fetched nothing more (the repository's own checks read one payment row).
    QTest::qWait(50);
    // Two more reads belong to the save itself. A refill of the closed history would make a third,
    // and the pause before this line gives such a request time to show up.
    QCOMPARE(requestCount(host->backend, "/rest/v1/enrollment_payments", "GET"), feeReads + 2);
  }

  void deletePayment() {
    QVERIFY(open());
    QDialog* history = openHistory("f2");
    QVERIFY(history);
    // Dismissed: nothing is deleted.
    QVERIFY(tap(in<QToolButton>(history, "deletePaymentButton")));
    QDialog* confirm = waitForDialog("deletePaymentDialog");
    QVERIFY(confirm);
    QCOMPARE(textIn(confirm, "dialogTitle"), QStringLiteral("تأكيد حذف الدفعة"));
    // The question names the amount, so the user can see which payment is about to go.
    QCOMPARE(textIn(confirm, "dialogText"),
             QStringLiteral("هل تريد حذف دفعة بقيمة 99.70 ₪؟\n\nستُحدّث المجاميع وحالة الرسوم بواسطة قاعدة البيانات."));
    confirm->reject();
    QTRY_VERIFY(!openDialog("deletePaymentDialog"));
    // Dismissing the question closes only the question; the history stays open and is used again
    // below.
    QCOMPARE(paymentsOf("f2"), 1);
    // Confirmed: the last payment goes, the history says so and the fee reads unpaid again.
    QVERIFY(tap(in<QToolButton>(history, "deletePaymentButton")));
    confirm = waitForDialog("deletePaymentDialog");
    QVERIFY(tap(in<QPushButton>(confirm, "confirmButton")));
    // The history stays open after the last payment is gone and shows its empty text in place of
    // the entry.
    QTRY_COMPARE(textIn(history, "noPayments"), QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر."));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تم حذف الدفعة بنجاح"));
    QCOMPARE(paymentsOf("f2"), 0);
    // Compared without waiting, so the page's rows have to be up to date by the time the deletion
    // is announced. With no payment left, nothing is paid and the fee is unpaid again.
    QCOMPARE(cell(rowOfFee("f2"), "status"), QStringLiteral("غير مدفوع"));
    history->reject();
  }

  // A change made from the history refills it in place: the entry of a payment that stays is the
  // same widget, now the first (no line above it), and the deleted one's entry is gone.
  void historyKeepsEntriesAcrossChanges() {
    QVERIFY(open());
    QDialog* history = openHistory("f4");
    QVERIFY(history);
    const QList<QWidget*> before = history->findChildren<QWidget*>("paymentEntry");
    QCOMPARE(before.size(), 2);
    // A QPointer becomes null when its widget is destroyed, which lets the test see the deletion;
    // a plain pointer would be left dangling.
    QPointer<QWidget> deleted = before[0], kept = before[1];
    QVERIFY(tap(in<QToolButton>(deleted, "deletePaymentButton")));
    QDialog* confirm = waitForDialog("deletePaymentDialog");
    QVERIFY(confirm);
    QVERIFY(tap(in<QPushButton>(confirm, "confirmButton")));
    QTRY_COMPARE(history->findChildren<QWidget*>("paymentEntry").size(), 1);
    // The same address means that the entry was kept and not built again with equal texts.
    QCOMPARE(history->findChildren<QWidget*>("paymentEntry").first(), kept.data());
    // The wait allows the entry to leave the history first and be destroyed a little later by the
    // event loop.
    QTRY_VERIFY(!deleted);
    QCOMPARE(labelTexts(kept, "paymentAmount"), QStringList({"30.00 ₪"}));
    // isVisibleTo asks whether the line would show if the entry were shown, so the answer does not
    // depend on the state of the dialog around it.
    QVERIFY(!in<QWidget>(kept, "paymentDivider")->isVisibleTo(kept));
    history->reject();
  }

  void historyFailures() {
    QVERIFY(open());
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == "GET" && r.path.endsWith("/enrollment_payments")) return lb::Reply::drop();
      return std::nullopt;
    });
    // Pressed directly and not through openHistory(), which would wait for a dialog that must not
    // appear here.
    QVERIFY(pressRowButton("f2", "historyButton"));
    QTRY_COMPARE(lastSnack(), QStringLiteral("تعذر تحميل سجل الدفعات: ") + AppErrorMessage::networkMessage);
    QVERIFY(!openDialog("paymentsHistoryDialog"));
    // The waiting dialog has to close after a failed read too, or it would stay in front of the
    // page.
    QTRY_VERIFY(!openDialog("paymentsWaitDialog"));
    host->backend.setInterceptor({});
  }
};

// The tests create real widgets, which need an application object first; the main function made
// here creates it and then runs the private slots of the class.
QTEST_MAIN(TstTeacherFinancialPage)
#include "tst_teacher_financial_page.moc"
