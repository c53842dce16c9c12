#include "app/core/widgets/list_model.h"
#include "app/core/data/held_row_texts.h"
#include "tests/app/core/widgets/json_rows.h"
#include "tests/support/test_support.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <numeric>

using tx::Json;

namespace {

using Rows = HeldRows<RowView>;
using testing::heldVersionedRows;

// A row with a name looked up for it beside it.
class NamedRow : public RowView {
 public:
  using Computed = QString;
  explicit NamedRow(const Json& row, QString name = {}) : RowView(row), name_(std::move(name)) {}
  const QString& computed() const { return name_; }
  const QString& name() const { return name_; }
  int n() const { return int(tx::intOr(value("n"))); }

 private:
  QString name_;
};

QString keysOf(const RowListModel& model) {
  QStringList keys;
  for (int i = 0; i < model.rowCount(); ++i) {
    const Json& row = model.rowAt(i).json();
    const int version = int(tx::intOr(tx::field(row, "v")));
    keys << tx::textOf(row, "id") + (version == 1 ? QString() : QStringLiteral(":%1").arg(version));
  }
  return keys.join(QLatin1Char(' '));
}

}  // namespace

class TstListModel : public QObject {
  Q_OBJECT

 private slots:
  // From one set of rows to another: rows whose key stays are kept, and the view hears one step:
  // one run in or out, or one new layout, plus one range of changed rows.
  void setRowsDiffs_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("layouts");
    QTest::addRow("same rows") << "a b c"
                               << "a b c" << 0 << 0 << 0 << 0;
    QTest::addRow("insert at the front") << "a b"
                                         << "n a b" << 1 << 0 << 0 << 0;
    QTest::addRow("a run into the middle") << "a b c"
                                           << "a x y b c" << 2 << 0 << 0 << 0;
    QTest::addRow("a run out of the middle") << "a b c d"
                                             << "a d" << 0 << 2 << 0 << 0;
    QTest::addRow("insert in two places") << "a b"
                                          << "a x b y" << 0 << 0 << 0 << 1;
    QTest::addRow("remove in two places") << "a b c d"
                                          << "b d" << 0 << 0 << 0 << 1;
    QTest::addRow("update in place") << "a b c"
                                     << "a b:2 c" << 0 << 0 << 1 << 0;
    QTest::addRow("remove, insert and update") << "a b c"
                                               << "x a:3 c" << 0 << 0 << 1 << 1;
    QTest::addRow("reorder") << "a b c"
                             << "c a b" << 0 << 0 << 0 << 1;
    QTest::addRow("everything goes") << "a b"
                                     << "" << 0 << 2 << 0 << 0;
    QTest::addRow("from nothing") << ""
                                  << "a b" << 2 << 0 << 0 << 0;
  }
  void setRowsDiffs() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(int, layouts);
    RowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(heldVersionedRows(before));
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy chg(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy lay(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy rst(&model, &QAbstractItemModel::modelReset);
    model.setRows(heldVersionedRows(after));
    QCOMPARE(keysOf(model), after);
    const auto told = [](const QSignalSpy& spy) {
      int rows = 0;
      for (const auto& call : spy) rows += call.at(2).toInt() - call.at(1).toInt() + 1;
      return rows;
    };
    QCOMPARE(told(ins), inserted);
    QCOMPARE(told(rem), removed);
    QVERIFY(ins.size() <= 1 && rem.size() <= 1);
    QCOMPARE(chg.size(), changed);
    QCOMPARE(lay.size(), layouts);
    QCOMPARE(rst.size(), 0);
    for (int i = 0; i < model.rowCount(); ++i)
      QCOMPARE(model.index(i).data(RowListModel::KeyRole).toString(), tx::textOf(model.rowAt(i).json(), "id"));
  }

  // A search or sort over 100,000 rows hands the model indexes: the view hears one step, the
  // model shows the very rows it was given (no row copied, the list still shared), and the row the
  // view had current stays current where it went.
  void filteringManyRowsIsOneStepWithoutCopies() {
    constexpr int kMany = 100000;
    tx::JsonList list;
    list.reserve(kMany);
    for (int i = 0; i < kMany; ++i) list << Json{{"id", "r" + std::to_string(i)}, {"n", i}};
    const Rows rows(list);
    RowListModel model;
    QListView view;
    view.setModel(&model);
    model.showRows(rows);
    QCOMPARE(model.rowCount(), kMany);
    QCOMPARE(&model.rowAt(7).json(), &rows.replyRows().at(7));
    view.setCurrentIndex(model.index(30000));

    // Every third row, last first.
    QList<int> kept;
    for (int i = kMany - 1; i >= 0; --i)
      if (i % 3 == 0) kept << i;
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy chg(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy lay(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy rst(&model, &QAbstractItemModel::modelReset);
    model.showRows(rows, kept);
    QCOMPARE(ins.size() + rem.size() + chg.size() + lay.size() + rst.size(), 1);
    QCOMPARE(model.rowCount(), kept.size());
    QVERIFY(model.holds(rows));
    for (int i = 0; i < model.rowCount(); ++i) QCOMPARE(&model.rowAt(i).json(), &rows.replyRows().at(kept[i]));
    QCOMPARE(view.currentIndex().data(RowListModel::KeyRole).toString(), QStringLiteral("r30000"));
    QCOMPARE(view.currentIndex().row(), int(kept.indexOf(30000)));

    // The same rows read again (another list, same keys): the current row is found by its key.
    tx::JsonList copied = list;
    copied.detach();
    const Rows again(copied);
    model.showRows(again, kept);
    QCOMPARE(view.currentIndex().row(), int(kept.indexOf(30000)));
    QCOMPARE(&model.rowAt(0).json(), &again.replyRows().at(kept[0]));

    // A keyed replace of 100,000 rows by a scattered third of them is one step too.
    lay.clear();
    rem.clear();
    model.showRows(rows);
    tx::JsonList third;
    for (int i = 0; i < kMany; i += 3) third << list.at(i);
    rem.clear();
    lay.clear();
    model.setRows(Rows(third));
    QCOMPARE(rem.size() + lay.size(), 1);
    QCOMPARE(model.rowCount(), third.size());
  }

  // Rows kept as text show as parsed rows do: a filter is one step over the same texts, a row is
  // parsed when read, the current row is found again by key in a reload, and an update and an
  // export read the rows as they now are.
  void rowsKeptAsTextShowByIndex() {
    constexpr int kMany = 20000;
    QByteArray body = "[";
    for (int i = 0; i < kMany; ++i)
      body += (i ? "," : "") + QByteArray("{\"id\":\"r") + QByteArray::number(i) + "\",\"n\":" + QByteArray::number(i) +
              "}";
    body += "]";
    const HeldRowTexts<RowView> rows(testing::await(tx::decodeRowTexts(body, {})).rows);
    RowListModel model;
    QListView view;
    view.setModel(&model);
    QList<int> all(kMany);
    std::iota(all.begin(), all.end(), 0);
    model.showRows(rows, all);
    view.setCurrentIndex(model.index(3000));

    QList<int> kept;
    for (int i = kMany - 1; i >= 0; --i)
      if (i % 3 == 0) kept << i;
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy chg(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy lay(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy rst(&model, &QAbstractItemModel::modelReset);
    model.showRows(rows, kept);
    QCOMPARE(ins.size() + rem.size() + chg.size() + lay.size() + rst.size(), 1);
    QVERIFY(model.holds(rows));
    QVERIFY(model.holdsTexts());
    for (int i : {0, 1, int(kept.size()) - 1}) QCOMPARE(int(tx::intOr(tx::field(model.rowAt(i).json(), "n"))), kept.at(i));
    QCOMPARE(&model.rowAt(5).json(), &model.rowAt(5).json());
    QCOMPARE(view.currentIndex().row(), int(kept.indexOf(3000)));

    // The same rows decoded again: the current row is found by its key.
    view.setCurrentIndex(model.index(int(kept.indexOf(4200))));
    QList<int> reversed(kept.rbegin(), kept.rend());
    model.showRows(HeldRowTexts<RowView>(testing::await(tx::decodeRowTexts(body, {})).rows), reversed);
    QCOMPARE(view.currentIndex().data(RowListModel::KeyRole).toString(), QStringLiteral("r4200"));
    QCOMPARE(view.currentIndex().row(), int(reversed.indexOf(4200)));

    QVERIFY(model.updateRow(Held<RowView>(Json{{"id", "r3"}, {"n", -3}})));
    QCOMPARE(int(tx::intOr(tx::field(model.rowAt(model.indexOfKey(QStringLiteral("r3"))).json(), "n"))), -3);
    // Rows parsed ahead, several threads at once, read as rows parsed one at a time: in their shown
    // places, the update kept as it was given.
    model.parseAhead(0, 500);
    QCOMPARE(int(tx::intOr(tx::field(model.rowAt(1).json(), "n"))), -3);
    for (int i : {0, 2, 250, 499}) QCOMPARE(int(tx::intOr(tx::field(model.rowAt(i).json(), "n"))), reversed.at(i));
    const Rows exported = model.shownHeld<RowView>();
    QCOMPARE(exported.size(), reversed.size());
    QVERIFY(exported.replyRows().at(1) == (Json{{"id", "r3"}, {"n", -3}}));
    QCOMPARE(tx::textOf(exported.replyRows().at(2), "id"), QStringLiteral("r6"));
    // One at a time, the same rows, the update among them.
    const auto oneByOne = model.rowsOneByOneLater<RowView>();
    QCOMPARE(oneByOne.count, exported.size());
    for (const qsizetype i : {qsizetype(0), qsizetype(1), qsizetype(2), exported.size() - 1})
      QVERIFY2(oneByOne.row(i).json() == exported.replyRows().at(i), qPrintable(QString::number(i)));
  }

  // Rows kept as text come with what their data layer joins to them once parsed, beside the row
  // and never in it, for every reader (a view, a kit callback's RowView, an export, a row kept
  // for later); the same texts under another join are read again with the new values.
  void rowsKeptAsTextComeWithTheirJoinedValues() {
    const QByteArray body = R"([{"id": "a", "s": "s1"}, {"id": "b", "s": "s2"}, {"id": "c", "s": "s9"}])";
    const tx::RowTexts texts = testing::await(tx::decodeRowTexts(body, {})).rows;
    const auto namesFrom = [&texts](QHash<QString, QString> names) {
      return HeldRowTexts<NamedRow>(texts, [names](const Json& row) {
        return names.value(tx::textOf(row, "s"), QStringLiteral("?"));
      });
    };
    RowListModel model;
    const HeldRowTexts<NamedRow> rows = namesFrom({{"s1", "Sara"}, {"s2", "Omar"}});
    model.showRows(rows, {2, 0});
    QCOMPARE(model.viewAt<NamedRow>(1).name(), QStringLiteral("Sara"));
    QCOMPARE(model.viewAt<NamedRow>(0).name(), QStringLiteral("?"));
    QCOMPARE(viewOfRow<NamedRow>(model.rowAt(1)).name(), QStringLiteral("Sara"));
    QVERIFY(!model.rowAt(1).json().contains("name"));
    const HeldRows<NamedRow> exported = model.shownHeld<NamedRow>();
    QCOMPARE(exported.at(1).name(), QStringLiteral("Sara"));
    QVERIFY(exported.at(1).json() == Json::parse(R"({"id": "a", "s": "s1"})"));
    const Held<NamedRow> kept = model.heldAt<NamedRow>(1);
    QCOMPARE(viewOfRow<NamedRow>(model.keptAt(1).row()).name(), QStringLiteral("Sara"));
    // Shown again as they are: the rows held stay (the same read, the same join).
    const quint64 version = model.heldVersion();
    model.showRows(rows, {0, 2});
    QCOMPARE(model.heldVersion(), version);
    model.showRows(namesFrom({{"s1", "Sara A."}}), {2, 0});
    QVERIFY(model.heldVersion() != version);
    QCOMPARE(model.viewAt<NamedRow>(1).name(), QStringLiteral("Sara A."));
    QCOMPARE(model.rowsOneByOneLater<NamedRow>().row(1).name(), QStringLiteral("Sara A."));
    QCOMPARE(model.rowsLater<NamedRow>()().at(1).name(), QStringLiteral("Sara A."));
    QCOMPARE(kept.name(), QStringLiteral("Sara"));
    QCOMPARE(model.indexOfKey(QStringLiteral("a")), 1);
  }

  // What a view holds on to survives a new order, and rows shown by index obey the model rules.
  void shownByIndexKeepsItsInvariants() {
    RowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Rows rows = heldVersionedRows(QStringLiteral("a b c d e"));
    model.showRows(rows, {4, 2, 0});
    QCOMPARE(keysOf(model), QStringLiteral("e c a"));
    model.showRows(rows, {0, 1, 2, 3});
    QCOMPARE(keysOf(model), QStringLiteral("a b c d"));
    QVERIFY(model.removeKey(QStringLiteral("b")));
    QCOMPARE(keysOf(model), QStringLiteral("a c d"));
    QCOMPARE(model.shownHeld<RowView>().size(), 3);
    const auto oneByOne = model.rowsOneByOneLater<RowView>();
    QCOMPARE(oneByOne.count, qsizetype(3));
    QCOMPARE(tx::textOf(oneByOne.row(1).json(), "id"), QStringLiteral("c"));
    QVERIFY(model.holds(rows));
    model.showRows(rows, {});
    QCOMPARE(model.rowCount(), 0);
  }

  // A kept row keeps its place in a view: the selection stays on it across a reload.
  void selectionFollowsKeptRow() {
    RowListModel model;
    QListView view;
    view.setModel(&model);
    model.setRows(heldVersionedRows(QStringLiteral("a b c")));
    view.setCurrentIndex(model.index(1));
    model.setRows(heldVersionedRows(QStringLiteral("n a b:2 c")));
    QCOMPARE(view.currentIndex().data(RowListModel::KeyRole).toString(), QStringLiteral("b"));
  }

  void appendUpdatesKnownKeysAndAddsTheRest() {
    RowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(heldVersionedRows(QStringLiteral("a b")));
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    model.appendRows(heldVersionedRows(QStringLiteral("b:2 c d")));
    QCOMPARE(keysOf(model), QStringLiteral("a b:2 c d"));
    QCOMPARE(ins.size(), 1);
    QCOMPARE(ins[0].at(1).toInt(), 2);
    QCOMPARE(ins[0].at(2).toInt(), 3);
    model.appendRows(Rows());
    QVERIFY(model.updateRow(heldVersionedRows(QStringLiteral("c:5")).held(0)));
    QVERIFY(!model.updateRow(heldVersionedRows(QStringLiteral("z")).held(0)));
    QVERIFY(model.removeKey(QStringLiteral("a")));
    QVERIFY(!model.removeKey(QStringLiteral("a")));
    QCOMPARE(keysOf(model), QStringLiteral("b:2 c:5 d"));
  }

  // Pages come in through fetchMore, one fetch at a time, while the owner says there is more.
  void fetchMorePages() {
    RowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int asked = 0;
    model.setPager([&] { ++asked; });
    QVERIFY(!model.canFetchMore({}));  // nothing more until the owner says so
    model.setRows(heldVersionedRows(QStringLiteral("a b")));
    model.setHasMore(true);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(asked, 1);
    QVERIFY(model.isFetching());
    model.fetchMore({});  // a fetch runs: not asked twice
    QCOMPARE(asked, 1);
    model.appendRows(heldVersionedRows(QStringLiteral("c d")));
    model.setHasMore(false);
    QVERIFY(!model.isFetching());
    QVERIFY(!model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(asked, 1);
    QCOMPARE(keysOf(model), QStringLiteral("a b c d"));
    QVERIFY(!model.canFetchMore(model.index(0)));
  }

  void delegateMirrorsForRightToLeft() {
    const QRect card(100, 10, 200, 50);
    QCOMPARE(CardDelegate::fromStart(card, 8, 4, 20, 20, Qt::LeftToRight), QRect(108, 14, 20, 20));
    QCOMPARE(CardDelegate::fromStart(card, 8, 4, 20, 20, Qt::RightToLeft), QRect(272, 14, 20, 20));
  }
};

QTEST_MAIN(TstListModel)
#include "tst_list_model.moc"
