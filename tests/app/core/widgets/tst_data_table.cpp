#include "app/core/widgets/data_table.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "tests/support/restyle_watch.h"
#include "tests/support/test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QComboBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <cmath>

using tx::Json;

namespace {

// Rows as a data layer hands them to the table.
HeldRows<RowView> held(tx::JsonList rows) { return HeldRows<RowView>(std::move(rows)); }

// Rows "r0".."r(n-1)"; every third one is locked (its edit action refused).
QList<Json> numberedRows(int count, int version = 1) {
  QList<Json> rows;
  for (int i = 0; i < count; ++i)
    rows << Json{
        {"id", "r" + std::to_string(i)}, {"name", "Name " + std::to_string(i)}, {"v", version}, {"locked", i % 3 == 2}};
  return rows;
}

QString idOf(const RowView& row) { return tx::textOf(row.json(), "id"); }

// Counts the paints that draw the whole of a widget.
class WholePaints : public QObject {
 public:
  explicit WholePaints(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(widget->rect())) ++count;
    return false;
  }
};

}  // namespace

class TstDataTable : public QObject {
  Q_OBJECT
  // What the actions and the activation were run with, as "action:id".
  QStringList ran;

  DataTable* makeTable(QWidget* parent) {
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الاسم"),
         .stretch = 0.5,
         .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); },
         .avatar = [](const RowView& r) { return tx::textOf(r.json(), "name"); }},
        {.title = QStringLiteral("الحالة"),
         .stretch = 0.25,
         .text =
             [](const RowView& r) {
               return tx::field(r.json(), "locked").get<bool>() ? QStringLiteral("مقفل") : QStringLiteral("مفتوح");
             },
         .color = [](const RowView&) { return QColor(Qt::darkGreen); },
         .chip = true},
        {.title = QStringLiteral("الإجراءات"), .stretch = 0.25},
    };
    QList<RowAction> actions = {
        {.name = QStringLiteral("openButton"),
         .text = QStringLiteral("فتح"),
         .icon = AppIcon::Info,
         .color = Qt::blue,
         .column = 0,
         .run = [this](const RowView& r) { ran << "open:" + idOf(r); }},
        {.name = QStringLiteral("editButton"),
         .text = QStringLiteral("تعديل"),
         .icon = AppIcon::Edit,
         .color = Qt::blue,
         .column = 2,
         .enabled = [](const RowView& r) { return !tx::field(r.json(), "locked").get<bool>(); },
         .run = [this](const RowView& r) { ran << "edit:" + idOf(r); }},
        {.name = QStringLiteral("dropButton"),
         .text = QStringLiteral("حذف"),
         .icon = AppIcon::Delete,
         .color = Qt::red,
         .column = 2,
         .run = [this](const RowView& r) { ran << "drop:" + idOf(r); }},
    };
    auto* table = new DataTable(QStringLiteral("rowsTable"), columns, actions, parent);
    return table;
  }

  // A right-to-left window with the table filling it.
  std::unique_ptr<QWidget> window(DataTable*& table, int rows) {
    auto host = std::make_unique<QWidget>();
    host->setLayoutDirection(Qt::RightToLeft);
    host->resize(900, 500);
    table = makeTable(host.get());
    table->resize(host->size());
    table->setRows(held(numberedRows(rows)));
    host->show();
    if (!QTest::qWaitForWindowExposed(host.get())) return nullptr;
    return host;
  }

 private slots:
  void init() { ran.clear(); }

  // The model under the view passes the model tester through loads that insert, update, remove
  // and reorder rows, and it reads each row's cells as one line for assistive tools.
  void modelHoldsUpUnderTheTester() {
    QWidget host;
    DataTable* table = makeTable(&host);
    QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    table->setRows(held(numberedRows(5)));
    QCOMPARE(table->model()->index(2).data().toString(), QStringLiteral("Name 2 • مقفل"));
    table->setRows(held(numberedRows(8, 2)));
    QList<Json> fewer = numberedRows(8, 2);
    fewer.removeAt(3);
    fewer.removeAt(0);
    table->setRows(held(fewer));
    std::reverse(fewer.begin(), fewer.end());
    table->setRows(held(fewer));
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(idOf(table->rowAt(0)), QStringLiteral("r7"));
    table->setRows(held({}));
    QCOMPARE(table->rowCount(), 0);
  }

  // The buttons lie over the row under the pointer, in the cells the columns give them (from the
  // right in a right-to-left window), enabled as the row allows; a press runs the action on it.
  void actionsFollowThePointer() {
    DataTable* table = nullptr;
    auto host = window(table, 20);
    QVERIFY(host);
    QListView* view = table->view();
    QToolButton* open = table->actionButton(QStringLiteral("openButton"));
    QToolButton* edit = table->actionButton(QStringLiteral("editButton"));
    QVERIFY(!open->isVisible());
    for (int row : {2, 4}) {
      const QRect rect = view->visualRect(table->model()->index(row));
      QMouseEvent move(QEvent::MouseMove, rect.center(), view->viewport()->mapToGlobal(rect.center()), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &move);
      QCOMPARE(table->actionRow(), row);
      QVERIFY(open->isVisible());
      QCOMPARE(open->property("row").toInt(), row);
      QVERIFY(rect.contains(open->geometry()));
      // The name column stands at the right; its button at the column's far (left) end.
      const auto [start, width] = table->columnSpan(rect.width(), 0);
      QVERIFY(open->geometry().left() >= rect.right() - start - width);
      QVERIFY(open->geometry().right() < rect.right() - start - width + 60);
      QVERIFY(edit->geometry().right() < rect.right() - width);
      QCOMPARE(edit->isEnabled(), row != 2);
    }
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(ran, QStringList({"open:r4"}));
  }

  // Without a pointer the current row carries the buttons: arrows move it, Enter or Space runs
  // the row's first allowed action, Tab reaches its buttons, where Enter and Space press them.
  void keyboardReachesTheCurrentRow_data() {
    QTest::addColumn<int>("downs");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("enter on a row") << 1 << QList<int>{Qt::Key_Return} << QStringList{"open:r1"};
    QTest::addRow("space on a row") << 3 << QList<int>{Qt::Key_Space} << QStringList{"open:r3"};
    QTest::addRow("tab to the first button") << 1 << QList<int>{Qt::Key_Tab, Qt::Key_Space} << QStringList{"open:r1"};
    QTest::addRow("tab on to edit, enter")
        << 1 << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << QStringList{"edit:r1"};
    QTest::addRow("a locked row skips edit")
        << 2 << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << QStringList{"drop:r2"};
  }
  void keyboardReachesTheCurrentRow() {
    QFETCH(int, downs);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, expected);
    DataTable* table = nullptr;
    auto host = window(table, 20);
    QVERIFY(host);
    QListView* view = table->view();
    QApplication::setActiveWindow(host.get());
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    view->setFocus();
    view->setCurrentIndex(table->model()->index(0));
    for (int i = 0; i < downs; ++i) QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(table->actionRow(), downs);
    QCOMPARE(table->actionButton(QStringLiteral("dropButton"))->property("row").toInt(), downs);
    for (int key : keys) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(ran, expected);
  }

  // Labelled actions stand side by side in a column as wide as they are, whatever width was guessed
  // for it (too narrow, or too wide with blank room the names lack); an action a row does not have
  // is absent from it (no button at all), not merely disabled.
  void labelledActionsAndAbsentOnes_data() {
    QTest::addColumn<int>("guessed");
    QTest::addRow("guessed too narrow") << 40;
    QTest::addRow("guessed too wide") << 400;
  }
  void labelledActionsAndAbsentOnes() {
    QFETCH(int, guessed);
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    host.resize(900, 400);
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الاسم"),
         .stretch = 1,
         .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); },
         .bar = [](const RowView&) { return 0.5; }},
        {.title = QStringLiteral("الحالة"),
         .stretch = 1,
         .text = [](const RowView&) { return QStringLiteral("مدفوع"); },
         .chip = true,
         .chipIcon = [](const RowView&) -> std::optional<AppIcon> { return AppIcon::CheckCircle; }},
        {.title = QStringLiteral("الإجراءات"), .width = guessed},
    };
    QList<RowAction> actions = {
        {.name = QStringLiteral("historyButton"),
         .text = QStringLiteral("سجل الدفعات"),
         .color = Qt::blue,
         .run = [this](const RowView& r) { ran << "history:" + idOf(r); }},
        {.name = QStringLiteral("payButton"),
         .text = QStringLiteral("تسجيل دفعة"),
         .color = Qt::darkGreen,
         .run = [this](const RowView& r) { ran << "pay:" + idOf(r); },
         .shown = [](const RowView& r) { return !tx::field(r.json(), "locked").get<bool>(); }},
    };
    auto* table = new DataTable(QStringLiteral("feesTable"), columns, actions, &host);
    table->resize(host.size());
    table->setRows(held(numberedRows(6)));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QToolButton* history = table->actionButton(QStringLiteral("historyButton"));
    QToolButton* pay = table->actionButton(QStringLiteral("payButton"));
    QCOMPARE(history->text(), QStringLiteral("سجل الدفعات"));
    QVERIFY(history->width() > 34 && pay->width() > 34);
    table->view()->setCurrentIndex(table->model()->index(1));
    QVERIFY(history->isVisible() && pay->isVisible());
    QVERIFY(!history->geometry().intersects(pay->geometry()));
    const QRect row = table->view()->visualRect(table->model()->index(1));
    const auto [start, width] = table->columnSpan(row.width(), 2);
    QCOMPARE(width, history->width() + pay->width() + 24);
    for (QToolButton* button : {history, pay}) {
      QVERIFY(button->geometry().left() >= row.right() - start - width);
      QVERIFY(button->geometry().right() <= row.right() - start);
    }
    // r2 is locked: no payment action at all, and Enter runs what it has.
    table->view()->setCurrentIndex(table->model()->index(2));
    QVERIFY(history->isVisible());
    QVERIFY(!pay->isVisible());
    QTest::mouseClick(history, Qt::LeftButton);
    QCOMPARE(ran, QStringList({"history:r2"}));
    QVERIFY(!host.grab().isNull());
  }

  // The columns give their width to what is read: a column's share of the room follows its
  // longest text, every text is whole when the table has room for them all, and when it has not,
  // the longest give way first and a cut cell shows its whole text in a tip. A cell that repeats
  // its column's title shows its value alone.
  void columnsGiveTheirWidthToWhatIsRead() {
    const QString longCourse = QStringLiteral("رياضيات الصف العاشر - المستوى المتقدم والتحضير للامتحان النهائي "
                                              "مع مراجعة شاملة للوحدات");
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الصف"), .text = [](const RowView& r) { return "الصف: " + tx::textOf(r.json(), "grade"); }},
        {.title = QStringLiteral("المقرر"), .text = [](const RowView& r) { return tx::textOf(r.json(), "course"); }},
        {.title = QStringLiteral("الرقم"), .text = [](const RowView& r) { return tx::textOf(r.json(), "number"); }},
        {.title = QStringLiteral("الإجراءات"), .width = 120},
    };
    QList<RowAction> actions = {{.name = QStringLiteral("historyButton"),
                                 .text = QStringLiteral("سجل الدفعات"),
                                 .color = Qt::blue,
                                 .run = [](const RowView&) {}}};
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* table = new DataTable(QStringLiteral("fitTable"), columns, actions, &host);
    table->setMinimumTableWidth(0);
    table->setRows(held({Json{{"grade", "الصف العاشر"}, {"course", tx::toStd(longCourse)}, {"number", "W1-9001"}}}));
    QCoreApplication::processEvents();
    const RowView row = table->rowAt(0);
    QCOMPARE(table->cellText(0, row), QStringLiteral("الصف العاشر"));

    // Room for every text: none is cut, and the long course takes the most.
    for (int c = 0; c < 3; ++c) QVERIFY2(!table->cellCut(1200, c, row), qPrintable(QString::number(c)));
    QVERIFY(table->columnSpan(1200, 1).second > table->columnSpan(1200, 0).second);
    QVERIFY(table->columnSpan(1200, 1).second > table->columnSpan(1200, 2).second);
    // Less room: the course gives way, the short grade and number stay whole, the actions keep theirs.
    const int narrow = 560;
    QVERIFY(table->minimumTableWidth() < narrow);
    QVERIFY(table->cellCut(narrow, 1, row));
    QVERIFY(!table->cellCut(narrow, 0, row));
    QVERIFY(!table->cellCut(narrow, 2, row));
    QVERIFY(table->columnSpan(narrow, 3).second >= table->actionRoom(3));
    int total = 0;
    for (int c = 0; c < columns.size(); ++c) total += table->columnSpan(narrow, c).second;
    QVERIFY(total <= narrow);

    // The cut cell's whole text in its tip.
    host.resize(narrow, 300);
    table->resize(host.size());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QListView* view = table->view();
    QTRY_VERIFY(view->viewport()->width() > 0);
    const QRect rect = view->visualRect(table->model()->index(0));
    const auto [start, width] = table->columnSpan(rect.width(), 1);
    QVERIFY(table->cellCut(rect.width(), 1, row));
    const QPoint inCourse(rect.right() - start - width / 2, rect.center().y());
    QHelpEvent tip(QEvent::ToolTip, inCourse, view->viewport()->mapToGlobal(inCourse));
    QApplication::sendEvent(view->viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), longCourse);
    QToolTip::hideText();
  }

  // Figures are never cut (a cut amount reads as another amount): the worded columns give way,
  // and below the least of them all the table is as wide as that least and scrolls sideways. A
  // column with a letter among its texts is cut like any words.
  void figuresAreNeverCut() {
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الاسم"), .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); }},
        {.title = QStringLiteral("المبلغ المستحق على الطالب"),
         .text = [](const RowView& r) { return tx::textOf(r.json(), "amount"); }},
        {.title = QStringLiteral("الرمز"), .text = [](const RowView& r) { return tx::textOf(r.json(), "code"); }},
    };
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* table = new DataTable(QStringLiteral("figuresTable"), columns, {}, &host);
    table->setMinimumTableWidth(0);
    table->setRows(held({Json{{"name", "أحمد محمود عبد الرحمن السيد من مدرسة الأمل الثانوية"},
                         {"amount", "1234567890.50 ₪"},
                         {"code", "W1-2345678901234"}},
                    Json{{"name", "سارة"}, {"amount", "٩٨٧٦٥٤٣٢١٠٫٧٥ ₪"}, {"code", "W2"}}}));
    QCoreApplication::processEvents();
    const RowView first = table->rowAt(0);
    const RowView second = table->rowAt(1);
    for (const int width : {table->minimumTableWidth(), table->minimumTableWidth() / 2, 900}) {
      QVERIFY2(!table->cellCut(width, 1, first) && !table->cellCut(width, 1, second), qPrintable(QString::number(width)));
    }
    const int least = table->minimumTableWidth();
    QVERIFY(table->cellCut(least, 0, first));
    QVERIFY(table->cellCut(least, 2, first));
    // The title alone does not hold the column open.
    const int titleWidth = QFontMetrics(table->font()).horizontalAdvance(columns[1].title);
    QVERIFY2(table->columnSpan(least, 1).second < titleWidth + 40, qPrintable(QString::number(table->columnSpan(least, 1).second)));
  }

  // A column takes its width from the widest of the texts it shows, however many there are (they
  // are shaped a few at a time on several threads), and measures them again in a new font.
  void widthsComeFromTheWidestText() {
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الاسم"), .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); }},
        {.title = QStringLiteral("الحالة"), .text = [](const RowView&) { return QStringLiteral("نشط"); }},
    };
    QList<Json> many;
    for (int i = 0; i < 300; ++i)
      many << Json{{"id", "r" + std::to_string(i)},
                   {"name", tx::toStd(QStringLiteral("طالب ") + QString(i % 150 + 1, QChar(0x0628)))}};
    const Json widest = many.at(149);
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* all = new DataTable(QStringLiteral("allTable"), columns, {}, &host);
    auto* one = new DataTable(QStringLiteral("oneTable"), columns, {}, &host);
    for (DataTable* table : {all, one}) table->setMinimumTableWidth(0);
    all->setRows(held(many));
    one->setRows(held({widest}));
    QCoreApplication::processEvents();
    const int room = 3000;
    const auto nameOverState = [room](DataTable* table) {
      return table->columnSpan(room, 0).second - table->columnSpan(room, 1).second;
    };
    QCOMPARE(nameOverState(all), nameOverState(one));
    QVERIFY(nameOverState(all) > 0);

    // A larger font: the long names grow more than the short state.
    const int before = nameOverState(all);
    QFont larger = all->view()->font();
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 2);
    for (DataTable* table : {all, one}) table->view()->setFont(larger);
    QCoreApplication::processEvents();
    QVERIFY2(nameOverState(all) > before, qPrintable(QString::number(nameOverState(all))));
    QCOMPARE(nameOverState(all), nameOverState(one));
  }

  // Texts that differ in their digits alone (numbered names, phone numbers, Arabic-Indic and
  // Persian figures, a mix) are measured by their digit pattern: the widths are those of the
  // widest text shaped whole, as a table holding that row alone finds them.
  void digitsMeasureAsTheirPattern_data() {
    QTest::addColumn<QString>("lead");
    QTest::newRow("numbered names") << QStringLiteral("طالب رقم %1");
    QTest::newRow("phone numbers") << QStringLiteral("+97059%1");
    QTest::newRow("arabic-indic") << QStringLiteral("الصف ٣٤%1");
    QTest::newRow("persian") << QStringLiteral("۱۲%1 م");
    QTest::newRow("latin") << QStringLiteral("S-%1/WX");
  }
  void digitsMeasureAsTheirPattern() {
    QFETCH(QString, lead);
    QList<DataColumn> columns = {
        {.title = QStringLiteral("ن"), .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); }},
        {.title = QStringLiteral("الحالة"), .text = [](const RowView&) { return QStringLiteral("نشط"); }},
    };
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* all = new DataTable(QStringLiteral("allTable"), columns, {}, &host);
    auto* one = new DataTable(QStringLiteral("oneTable"), columns, {}, &host);
    for (DataTable* table : {all, one}) table->setMinimumTableWidth(0);
    const QFontMetricsF metrics(all->view()->font());
    QList<Json> many;
    QString widest;
    for (int i = 0; i < 300; ++i) {
      // Numbers of one to four digits, every digit among them.
      const QString text = lead.arg(i * 37 % (i % 4 == 0 ? 10 : i % 4 == 1 ? 100 : i % 4 == 2 ? 1000 : 10000));
      many << Json{{"id", "r" + std::to_string(i)}, {"name", tx::toStd(text)}};
      if (std::ceil(metrics.horizontalAdvance(text)) > std::ceil(metrics.horizontalAdvance(widest))) widest = text;
    }
    all->setRows(held(many));
    one->setRows(held({Json{{"id", "w"}, {"name", tx::toStd(widest)}}}));
    QCoreApplication::processEvents();
    const auto nameOverState = [](DataTable* table) {
      return table->columnSpan(3000, 0).second - table->columnSpan(3000, 1).second;
    };
    QCOMPARE(nameOverState(all), nameOverState(one));
  }

  // Columns take their widths from the rows the table holds: a search or a sort that shows others
  // of them (as rows or as texts) keeps the widths, so that the columns stand still while the user
  // types; other rows given, or a row updated, measure again.
  void aSearchKeepsTheColumnsWidths() {
    DataTable* table = nullptr;
    auto host = window(table, 30);
    QVERIFY(host);
    QList<Json> rows = numberedRows(30);
    rows[0]["name"] = tx::toStd(QStringLiteral("اسم طويل جدًا لا يتسع له عمود الأسماء كما كانت الأسماء الأخرى"));
    QByteArray body = "[";
    for (const Json& row : rows) body += (body.size() > 1 ? "," : "") + QByteArray::fromStdString(row.dump());
    body += "]";
    const HeldRowTexts<RowView> texts(testing::await(tx::decodeRowTexts(body, {})).rows);
    QList<int> withoutTheLong, reversed;
    for (int i = 29; i >= 0; --i) {
      reversed << i;
      if (i) withoutTheLong << i;
    }
    QWidget* view = table->view()->viewport();
    for (const bool asTexts : {false, true}) {
      const auto show = [&](const QList<int>& order) {
        if (asTexts) table->showRows(texts, order, QString::number(order.size()));
        else table->model()->showRows(held(rows), order, QString::number(order.size()));
      };
      table->setRows(held(numberedRows(30)));
      QCoreApplication::processEvents();
      const int narrow = table->columnSpan(view->width(), 0).second;
      show(reversed);
      QCoreApplication::processEvents();
      const int wide = table->columnSpan(view->width(), 0).second;
      QVERIFY2(wide > narrow, qPrintable(QStringLiteral("%1 %2").arg(wide).arg(narrow)));
      show(withoutTheLong);
      QCoreApplication::processEvents();
      QCOMPARE(table->columnSpan(view->width(), 0).second, wide);
      // The long name updated to a short one: measured again.
      Json shorter = rows[0];
      shorter["name"] = "Name 0";
      show(reversed);
      QVERIFY(table->model()->updateRow(Held<RowView>(shorter)));
      QCoreApplication::processEvents();
      QCOMPARE(table->columnSpan(view->width(), 0).second, narrow);
    }
  }

  // A row whose new text widens its column draws every row and the titles again by the new widths,
  // though the model told of that one row alone; a text that leaves the widths as they were draws
  // only what changed.
  void widerTextDrawsTheWholeTableAgain() {
    DataTable* table = nullptr;
    auto host = window(table, 20);
    QVERIFY(host);
    QWidget* rows = table->view()->viewport();
    QWidget* header = table->header();
    QTRY_VERIFY(rows->width() > 0);
    QCoreApplication::processEvents();
    WholePaints rowPaints(rows), headerPaints(header);
    const int nameWidth = table->columnSpan(rows->width(), 0).second;

    Json same = table->rowAt(5).json();
    same["v"] = 7;
    QVERIFY(table->model()->updateRow(Held<RowView>(same)));
    QTest::qWait(50);
    QCOMPARE(headerPaints.count, 0);
    QCOMPARE(table->columnSpan(rows->width(), 0).second, nameWidth);

    Json wider = table->rowAt(5).json();
    wider["name"] = tx::toStd(QStringLiteral("اسم طويل جدًا لا يتسع له عمود الأسماء كما كان من قبل"));
    QVERIFY(table->model()->updateRow(Held<RowView>(wider)));
    QTRY_VERIFY(headerPaints.count > 0);
    QTRY_VERIFY(rowPaints.count > 0);
    QVERIFY(table->columnSpan(rows->width(), 0).second > nameWidth);
  }

  // The sideways bar follows the table's size at once, never an event later: a paint in between
  // would show a bar the size does not need and then lay the table out and draw it again.
  void sidewaysBarFollowsTheSizeAtOnce() {
    DataTable* table = nullptr;
    auto host = window(table, 20);
    QVERIFY(host);
    const QScrollBar* bar = table->horizontalScrollBar();
    const int least = table->minimumTableWidth();
    for (const int width : {least - 200, least + 200, least - 100, least + 300}) {
      table->resize(width, 400);
      QCOMPARE(bar->isVisibleTo(table), width < least);
      QCoreApplication::processEvents();
      QCOMPARE(bar->isVisibleTo(table), width < least);
    }
  }

  // Thousands of rows are one view and the buttons of one row, whatever the count; a narrower
  // load keeps the rows that stay without starting the list over.
  void thousandsOfRowsStayCheap() {
    DataTable* table = nullptr;
    auto host = window(table, 5000);
    QVERIFY(host);
    const int widgets = int(host->findChildren<QWidget*>().size());
    QVERIFY2(widgets < 40, qPrintable(QString::number(widgets)));
    table->view()->scrollToBottom();
    QVERIFY(!host->grab().isNull());
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
    QList<Json> every = numberedRows(5000);
    QList<Json> odd;
    for (int i = 1; i < every.size(); i += 2) odd << every[i];
    table->setRows(held(odd));
    QCOMPARE(table->rowCount(), 2500);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(int(host->findChildren<QWidget*>().size()), widgets);
  }

  // A table of many columns in a 1024 pixel window (a teacher's fees): the actions take only what
  // their buttons need (signs with their labels as tips and spoken names once the labels would
  // cut the names), every title and figure is whole, the names take what is left with their
  // avatars' room, nothing scrolls sideways, and the buttons are still reached by the keyboard. A
  // little wider, three names in four are whole beside their avatars and only the longest is cut;
  // with room for everything the labels come back.
  void manyColumnsAtTheNarrowWindow() {
    QList<DataColumn> columns = {
        {.title = QStringLiteral("الطالب"),
         .stretch = 0.16,
         .text = [](const RowView& r) { return tx::textOf(r.json(), "name"); },
         .bold = true,
         .avatar = [](const RowView& r) { return tx::textOf(r.json(), "name"); }},
        {.title = QStringLiteral("رقم الطالب"), .stretch = 0.08, .text = [](const RowView&) { return QStringLiteral("S-1042"); }},
        {.title = QStringLiteral("الصف"), .stretch = 0.06, .text = [](const RowView&) { return QStringLiteral("الحادي عشر"); }},
        {.title = QStringLiteral("المقرر"),
         .stretch = 0.12,
         .text = [](const RowView&) { return QStringLiteral("الرياضيات المتقدمة"); }},
        {.title = QStringLiteral("الاستحقاق"), .stretch = 0.1, .text = [](const RowView&) { return QStringLiteral("سبتمبر 2026"); }},
        {.title = QStringLiteral("الرسوم"), .stretch = 0.08, .text = [](const RowView&) { return QStringLiteral("1200.00 ₪"); }},
        {.title = QStringLiteral("المدفوع"), .stretch = 0.08, .text = [](const RowView&) { return QStringLiteral("450.00 ₪"); }},
        {.title = QStringLiteral("المتبقي"), .stretch = 0.08, .text = [](const RowView&) { return QStringLiteral("750.00 ₪"); }},
        {.title = QStringLiteral("نسبة السداد"),
         .stretch = 0.1,
         .text = [](const RowView&) { return QStringLiteral("37.5%"); },
         .bar = [](const RowView&) { return 0.375; }},
        {.title = QStringLiteral("الحالة"),
         .stretch = 0.1,
         .text = [](const RowView&) { return QStringLiteral("مدفوع جزئيًا"); },
         .chip = true,
         .chipIcon = [](const RowView&) -> std::optional<AppIcon> { return AppIcon::Hourglass; }},
        {.title = QStringLiteral("الإجراءات"), .width = 220},
    };
    QList<RowAction> actions = {
        {.name = QStringLiteral("historyButton"),
         .text = QStringLiteral("سجل الدفعات"),
         .color = Qt::blue,
         .run = [this](const RowView& r) { ran << "history:" + idOf(r); },
         .narrowIcon = AppIcon::Clock},
        {.name = QStringLiteral("payButton"),
         .text = QStringLiteral("تسجيل دفعة"),
         .color = Qt::darkGreen,
         .run = [this](const RowView& r) { ran << "pay:" + idOf(r); },
         .narrowIcon = AppIcon::Payments},
    };
    const QStringList names = {QStringLiteral("عبد الرحمن محمد الأحمد"), QStringLiteral("فاطمة الزهراء خالد"),
                               QStringLiteral("يوسف إبراهيم النجار"), QStringLiteral("مريم عبد الله الخطيب"),
                               QStringLiteral("محمد عبد العزيز إبراهيم عبد الرحمن آل سعيد الحسيني")};
    QList<Json> rows;
    for (int i = 0; i < names.size(); ++i) rows << Json{{"id", "r" + std::to_string(i)}, {"name", tx::toStd(names[i])}};
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* table = new DataTable(QStringLiteral("feesTable"), columns, actions, &host);
    layout->addWidget(table);
    table->setRows(held(rows));
    host.resize(1024, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QToolButton* history = table->actionButton(QStringLiteral("historyButton"));
    QToolButton* pay = table->actionButton(QStringLiteral("payButton"));
    QTRY_VERIFY(table->narrowActions());
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    const int width = table->view()->viewport()->width();
    const int actionsColumn = int(columns.size()) - 1;
    QFont bold = table->header()->font();
    bold.setBold(true);
    QCOMPARE(table->columnSpan(width, actionsColumn).second,
             std::max(table->actionRoom(actionsColumn), QFontMetrics(bold).horizontalAdvance(columns.last().title) + 16));
    for (QToolButton* button : {history, pay}) {
      QCOMPARE(button->width(), 34);
      QVERIFY(!button->icon().isNull());
      QCOMPARE(button->toolTip(), button->accessibleName());
    }
    QCOMPARE(history->accessibleName(), QStringLiteral("سجل الدفعات"));
    for (int c = 0; c < columns.size(); ++c)
      QVERIFY2(table->columnSpan(width, c).second >= QFontMetrics(bold).horizontalAdvance(columns[c].title) + 16,
               qPrintable(columns[c].title));
    // Not room for three names in four whole: the figures are whole, a text is cut only where it
    // is as wide as the names, and the avatars give the names their room.
    QVERIFY(!table->avatarShown(width, 0));
    const int nameSpan = table->columnSpan(width, 0).second;
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 1; c < actionsColumn; ++c) {
        const bool figure = c >= 5 && c <= 8;
        const bool cut = table->cellCut(width, c, table->rowAt(r));
        QVERIFY2(!cut || (!figure && table->columnSpan(width, c).second <= nameSpan + 1),
                 qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
      }
    // A little wider: the names of three rows in four whole beside their avatars, the longest cut.
    host.resize(1140, 700);
    QTRY_VERIFY(table->view()->viewport()->width() > width + 100);
    const int wider = table->view()->viewport()->width();
    QVERIFY(table->narrowActions());
    QVERIFY(table->avatarShown(wider, 0));
    for (int r = 0; r < rows.size(); ++r)
      QCOMPARE(table->cellCut(wider, 0, table->rowAt(r)), r == names.size() - 1);
    host.resize(1024, 700);
    QTRY_COMPARE(table->view()->viewport()->width(), width);

    // The signs are buttons like the labels: Tab reaches them and Enter presses them.
    table->view()->setFocus();
    table->view()->setCurrentIndex(table->model()->index(1));
    QTest::keyClick(table->view(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), history);
    QTest::keyClick(history, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pay);
    QTest::keyClick(pay, Qt::Key_Return);
    QCOMPARE(ran, QStringList({"pay:r1"}));

    // Room for every text beside the labels: the labels again.
    host.resize(2400, 700);
    QTRY_VERIFY(!table->narrowActions());
    QVERIFY(history->icon().isNull() && history->width() > 34);
    QCOMPARE(history->text(), QStringLiteral("سجل الدفعات"));
    QVERIFY(!table->cellCut(table->view()->viewport()->width(), 0, table->rowAt(names.size() - 1)));
  }

  // Under a style sheet, a page body made in place, a scroll area given its column before it is
  // filled and a table made where it stays are each styled once, however much they hold: nothing
  // styled moves. Filled first and then put in place, as pages were made, the same parts are all
  // styled again.
  void partsMadeInPlaceAreStyledOnce() {
    qApp->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 10px; } QComboBox { padding: 4px; }"));
    const auto fill = [this](QWidget* column) {
      auto* rows = new QVBoxLayout(column);
      auto* choice = new QComboBox(column);
      choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      rows->addWidget(choice);
      rows->addWidget(makeTable(column));
    };
    QWidget window;
    auto* host = new QVBoxLayout(&window);
    window.show();
    {
      testing::RestyleWatch watch;
      auto* body = new PageBody(host);
      auto* scroll = new QScrollArea(body->contentParent());
      auto* column = new QWidget;
      scroll->setWidget(column);
      body->setContent(scroll);
      fill(column);
      body->showContent();
      QCOMPARE(watch.moves, QStringList());
    }
    {
      testing::RestyleWatch watch;
      auto* column = new QWidget;
      fill(column);
      auto* scroll = new QScrollArea;
      scroll->setWidget(column);
      host->addWidget(new PageBody(scroll, &window));
      QVERIFY2(watch.restyled > 10, qPrintable(watch.moves.join(QStringLiteral("; "))));
    }
    qApp->setStyleSheet(QString());
  }
};

QTEST_MAIN(TstDataTable)
#include "tst_data_table.moc"
