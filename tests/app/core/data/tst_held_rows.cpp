#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"

#include <QTest>

namespace {
class NamedRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
};
}  // namespace

class TestHeldRows : public QObject {
  Q_OBJECT
 private slots:
  // A row taken out of a list, a copy of it and a list filtered from it all outlive the list they
  // came from: a page keeps them after the repository's reply is gone.
  void rowsOutliveTheirList() {
    Held<NamedRow> kept;
    HeldRows<NamedRow> filtered;
    {
      tx::JsonList reply;
      for (int i = 0; i < 5; ++i) reply.append(tx::Json{{"id", std::to_string(i)}, {"title", "t" + std::to_string(i)}});
      HeldRows<NamedRow> rows(std::move(reply));
      kept = rows.held(3);
      filtered = rows.filtered([](const NamedRow& row) { return row.id().toInt() % 2 == 0; });
    }
    const Held<NamedRow> copy = kept;
    QCOMPARE(kept.id(), QStringLiteral("3"));
    QCOMPARE(copy.title(), QStringLiteral("t3"));
    QCOMPARE(filtered.size(), 3);
    QStringList ids;
    for (const NamedRow& row : filtered) ids << row.id();
    QCOMPARE(ids, (QStringList{"0", "2", "4"}));
    QCOMPARE(filtered.end() - filtered.begin(), 3);
  }

  // A value made without a reply reads every column as absent, and assignment moves the view
  // with the row it now holds.
  void emptyAndAssigned() {
    Held<NamedRow> none;
    QVERIFY(!none.isHeld());
    QCOMPARE(none.id(), QString());
    QCOMPARE(none.titleOr(QStringLiteral("-")), QStringLiteral("-"));
    none = Held<NamedRow>(tx::Json{{"id", "x"}});
    QVERIFY(none.isHeld());
    QCOMPARE(none.id(), QStringLiteral("x"));
  }

  // Rows compare by value, so that a reload that brought the same rows changes nothing on show.
  void comparedByValue() {
    const auto list = [](const char* title) {
      return HeldRows<NamedRow>(tx::JsonList{tx::Json{{"id", "1"}, {"title", title}}});
    };
    QVERIFY(list("a") == list("a"));
    QVERIFY(!(list("a") == list("b")));
    QVERIFY(!(list("a") == HeldRows<NamedRow>()));
    QVERIFY(list("a").held(0) == list("a").held(0));
    QVERIFY(!(list("a").held(0) == list("b").held(0)));
  }
};

QTEST_GUILESS_MAIN(TestHeldRows)
#include "tst_held_rows.moc"
