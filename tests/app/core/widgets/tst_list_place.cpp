#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/list_model.h"

#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// Where a reader of a list stands after the list changed: a reload after a row's change keeps the
// place and the changed row in sight; a new search, filter or order starts at the first row. The
// same for every kind of list the kit makes.
namespace {
using tx::Json;
using tx::JsonList;

JsonList placeRows(int first, int count, const char* prefix = "r") {
  JsonList rows;
  for (int i = first; i < first + count; ++i)
    rows << Json{{"id", prefix + std::to_string(i)}, {"name", i % 2 ? "odd" : "even"}};
  return rows;
}

ActionRowLook placeLook(const RowView& row) {
  ActionRowLook look;
  look.title = tx::textOf(row.json(), "id");
  look.control = ActionRowLook::Control::Button;
  look.controlName = QStringLiteral("mark");
  return look;
}

// A page whose scrolling column holds a heading over a list that grows with its rows.
struct GrowingPage {
  QScrollArea page;
  ActionRowModel* model = new ActionRowModel(placeLook);
  ActionRowList* list;
  GrowingPage() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* heading = new QLabel(QStringLiteral("قائمة الطلاب"));
    heading->setFixedHeight(300);
    column->addWidget(heading);
    list = new ActionRowList(content, QStringLiteral("students"), model);
    list->growWithRows();
    column->addWidget(list);
    column->addStretch();
    page.setWidgetResizable(true);
    page.setWidget(content);
    page.resize(400, 400);
  }
  QScrollBar* bar() { return page.verticalScrollBar(); }
  // The row of that key wholly inside the page's viewport.
  bool inSight(const QString& key) {
    const int row = model->indexOfKey(key);
    if (row < 0) return false;
    const QRect rect = list->visualRect(model->index(row));
    const QRect shown(list->viewport()->mapTo(page.viewport(), rect.topLeft()), rect.size());
    return page.viewport()->rect().contains(shown);
  }
};

}  // namespace

class TstListPlace : public QObject {
  Q_OBJECT

 private slots:
  // The attendance list: marked far down, the list read again (with students added above the
  // marked one) keeps the marked student in sight; without a change, the place stays as it was.
  void reloadAfterARowsChangeKeepsItInSight() {
    GrowingPage p;
    p.model->setRows(HeldRows<RowView>(placeRows(0, 200)));
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    QTRY_VERIFY(p.bar()->maximum() > 5000);
    p.list->scrollTo(p.model->index(150));
    QTRY_VERIFY(p.inSight(QStringLiteral("r150")));
    const int place = p.bar()->value();

    // A reload with nothing changed: the same place.
    p.model->setRows(HeldRows<RowView>(placeRows(0, 200)));
    QCoreApplication::processEvents();
    QCOMPARE(p.bar()->value(), place);

    // A change runs on r150; the list read after it holds 40 more students above it.
    p.model->setBusy(QStringLiteral("r150"), true);
    p.model->setBusy(QStringLiteral("r150"), false);
    JsonList grown = placeRows(0, 40, "n");
    grown << placeRows(0, 200);
    p.model->setRows(HeldRows<RowView>(grown));
    QTRY_VERIFY(p.inSight(QStringLiteral("r150")));
  }

  // Another search or filter starts at the first row: rows kept by another search than the ones
  // shown (a backend search on Enter), or another match; the same search again keeps the place.
  void newSearchStartsAtTheFirstRow() {
    auto* model = new ActionRowModel(placeLook);
    ActionRowList list(nullptr, QStringLiteral("users"), model);
    list.resize(400, 300);
    model->setRows(HeldRows<RowView>(placeRows(0, 300)), QStringLiteral("all"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QScrollBar* bar = list.verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum());
    const int bottom = bar->value();

    model->setRows(HeldRows<RowView>(placeRows(0, 300)), QStringLiteral("all"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bottom);

    model->setRows(HeldRows<RowView>(placeRows(0, 250, "s")), QStringLiteral("أحمد"));
    QTRY_COMPARE(bar->value(), 0);

    bar->setValue(bar->maximum());
    model->setMatch([](const RowView& row) { return tx::textOf(row.json(), "name") == QLatin1String("odd"); },
                    QStringLiteral("odd"));
    QTRY_COMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    const int oddBottom = bar->value();
    QVERIFY(oddBottom > 0);
    // The same match named again (a render after a reload): the place stays.
    model->setMatch([](const RowView& row) { return tx::textOf(row.json(), "name") == QLatin1String("odd"); },
                    QStringLiteral("odd"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), oddBottom);
  }

  // A list that grows in its page: a new search brings the page back to the list's first row.
  void newSearchInAGrowingListShowsItsFirstRow() {
    GrowingPage p;
    p.model->setRows(HeldRows<RowView>(placeRows(0, 200)));
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    QTRY_VERIFY(p.bar()->maximum() > 5000);
    p.bar()->setValue(p.bar()->maximum());
    p.model->setMatch([](const RowView& row) { return tx::textOf(row.json(), "name") == QLatin1String("odd"); });
    QTRY_VERIFY(p.inSight(QStringLiteral("r1")));
  }

  // A card list over the shared-rows model of big pages (the teacher's students): rows kept by
  // another search or filter start at the first card; a reload of the same keeps the place.
  void cardListStartsOverOnAnotherSearch() {
    auto* model = new RowListModel;
    QListView* view = makeCardList(nullptr, QStringLiteral("studentsList"), model, new CardDelegate);
    view->resize(400, 300);
    const HeldRows<RowView> rows(placeRows(0, 400));
    QList<int> all;
    for (int i = 0; i < 400; ++i) all << i;
    model->showRows(rows, all, QStringLiteral("\nall\n"));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QScrollBar* bar = view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum() - 10);
    const int place = bar->value();
    model->showRows(HeldRows<RowView>(placeRows(0, 400)), all, QStringLiteral("\nall\n"));
    QCoreApplication::processEvents();
    QVERIFY(qAbs(bar->value() - place) < 40);
    QList<int> pending;
    for (int i = 0; i < 400; i += 2) pending << i;
    model->showRows(rows, pending, QStringLiteral("\npending\n"));
    QTRY_COMPARE(bar->value(), 0);
    delete view;
  }

  // A keyed column of cards in a scrolling page: another search starts at its first card, a
  // reload leaves the place.
  void keyedColumnStartsOverOnAnotherSearch() {
    QScrollArea page;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* cards = new KeyedColumn(
        [](const RowView&, QWidget* parent) {
          auto* card = new QLabel(parent);
          card->setFixedHeight(60);
          return static_cast<QWidget*>(card);
        },
        [](QWidget* card, const RowView& row) { static_cast<QLabel*>(card)->setText(tx::textOf(row.json(), "id")); },
        content);
    column->addWidget(cards);
    column->addStretch();
    page.setWidgetResizable(true);
    page.setWidget(content);
    page.resize(400, 300);
    cards->setRows(HeldRows<RowView>(placeRows(0, 80)), QStringLiteral("all"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum());
    const int place = bar->value();
    cards->setRows(HeldRows<RowView>(placeRows(0, 80)), QStringLiteral("all"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), place);
    cards->setRows(HeldRows<RowView>(placeRows(0, 60, "s")), QStringLiteral("أحمد"));
    // The column's first card, at the top of the page.
    QTRY_VERIFY(bar->value() <= cards->y());
  }
};

QTEST_MAIN(TstListPlace)
#include "tst_list_place.moc"
