#include "app/core/widgets/list_model.h"
#include "tests/app/core/widgets/json_rows.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using tx::Json;

namespace {

QString keysOf(const JsonListModel& model) {
  QStringList keys;
  for (int i = 0; i < model.rowCount(); ++i) {
    const Json& row = model.rowAt(i);
    const int version = int(tx::intOr(tx::field(row, "v")));
    keys << tx::textOf(row, "id") + (version == 1 ? QString() : QStringLiteral(":%1").arg(version));
  }
  return keys.join(QLatin1Char(' '));
}

}  // namespace

class TstListModel : public QObject {
  Q_OBJECT

 private slots:
  // From one set of rows to another: rows whose key stays are kept, and the view is told only
  // what changed; a new order of kept rows starts the list over.
  void setRowsDiffs_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("resets");
    QTest::addRow("same rows") << "a b c" << "a b c" << 0 << 0 << 0 << 0;
    QTest::addRow("insert at the front") << "a b" << "n a b" << 1 << 0 << 0 << 0;
    QTest::addRow("insert between and at the end") << "a b" << "a x b y" << 2 << 0 << 0 << 0;
    QTest::addRow("remove") << "a b c d" << "b d" << 0 << 2 << 0 << 0;
    QTest::addRow("update in place") << "a b c" << "a b:2 c" << 0 << 0 << 1 << 0;
    QTest::addRow("remove, insert and update") << "a b c" << "x a:3 c" << 1 << 1 << 1 << 0;
    QTest::addRow("reorder") << "a b c" << "c a b" << 0 << 0 << 0 << 1;
    QTest::addRow("everything goes") << "a b" << "" << 0 << 2 << 0 << 0;
    QTest::addRow("from nothing") << "" << "a b" << 2 << 0 << 0 << 0;
  }
  void setRowsDiffs() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(int, resets);
    JsonListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(testing::versionedRows(before));
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy chg(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy rst(&model, &QAbstractItemModel::modelReset);
    model.setRows(testing::versionedRows(after));
    QCOMPARE(keysOf(model), after);
    // Rows told of, whether a run of neighbours comes in one step or one by one.
    const auto told = [](const QSignalSpy& spy) {
      int rows = 0;
      for (const auto& call : spy) rows += call.at(2).toInt() - call.at(1).toInt() + 1;
      return rows;
    };
    QCOMPARE(told(ins), inserted);
    QCOMPARE(told(rem), removed);
    QCOMPARE(chg.size(), changed);
    QCOMPARE(rst.size(), resets);
    for (int i = 0; i < model.rowCount(); ++i)
      QCOMPARE(model.index(i).data(JsonListModel::KeyRole).toString(), tx::textOf(model.rowAt(i), "id"));
  }

  // Neighbouring rows that come or go are told in one step each, so that a view over thousands
  // of rows lays itself out once a run.
  void runsAreToldTogether() {
    JsonListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(testing::versionedRows("a b c d e f"));
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    model.setRows(testing::versionedRows("a d x y z"));
    QCOMPARE(keysOf(model), QString("a d x y z"));
    QCOMPARE(rem.size(), 2);  // b c, then e f
    QCOMPARE(ins.size(), 1);  // x y z
  }

  // A kept row keeps its place in a view: the selection stays on it across a reload.
  void selectionFollowsKeptRow() {
    JsonListModel model;
    QListView view;
    view.setModel(&model);
    model.setRows(testing::versionedRows(QStringLiteral("a b c")));
    view.setCurrentIndex(model.index(1));
    model.setRows(testing::versionedRows(QStringLiteral("n a b:2 c")));
    QCOMPARE(view.currentIndex().data(JsonListModel::KeyRole).toString(), QStringLiteral("b"));
  }

  void appendUpdatesKnownKeysAndAddsTheRest() {
    JsonListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(testing::versionedRows(QStringLiteral("a b")));
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    model.appendRows(testing::versionedRows(QStringLiteral("b:2 c d")));
    QCOMPARE(keysOf(model), QStringLiteral("a b:2 c d"));
    QCOMPARE(ins.size(), 1);
    QCOMPARE(ins[0].at(1).toInt(), 2);
    QCOMPARE(ins[0].at(2).toInt(), 3);
    model.appendRows({});
    QVERIFY(model.updateRow(testing::versionedRows(QStringLiteral("c:5"))[0]));
    QVERIFY(!model.updateRow(testing::versionedRows(QStringLiteral("z"))[0]));
    QVERIFY(model.removeKey(QStringLiteral("a")));
    QVERIFY(!model.removeKey(QStringLiteral("a")));
    QCOMPARE(keysOf(model), QStringLiteral("b:2 c:5 d"));
  }

  // Pages come in through fetchMore, one fetch at a time, while the owner says there is more.
  void fetchMorePages() {
    JsonListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int asked = 0;
    model.setPager([&] { ++asked; });
    QVERIFY(!model.canFetchMore({}));  // nothing more until the owner says so
    model.setRows(testing::versionedRows(QStringLiteral("a b")));
    model.setHasMore(true);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(asked, 1);
    QVERIFY(model.isFetching());
    model.fetchMore({});  // a fetch runs: not asked twice
    QCOMPARE(asked, 1);
    model.appendRows(testing::versionedRows(QStringLiteral("c d")));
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
