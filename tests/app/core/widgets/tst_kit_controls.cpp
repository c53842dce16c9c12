#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/search_field.h"
#include "tests/app/core/widgets/json_rows.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using tx::Json;

namespace {

QStringList spied(const QSignalSpy& spy) {
  QStringList out;
  for (const auto& call : spy) out << call.at(0).toString();
  return out;
}

}  // namespace

class TstKitControls : public QObject {
  Q_OBJECT

 private slots:
  // Typing answers at once without a debounce; with one, a burst of typing answers once when it
  // rests, and Enter answers at once.
  void searchDebounce_data() {
    QTest::addColumn<int>("debounce");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QStringList>("atRest");
    QTest::addRow("no debounce") << 0 << "ab" << false << QStringList{"a", "ab"} << QStringList{"a", "ab"};
    QTest::addRow("a burst answers once") << 5 << "abc" << false << QStringList{} << QStringList{"abc"};
    QTest::addRow("enter does not wait") << 60000 << "ab" << true << QStringList{"ab"} << QStringList{"ab"};
  }
  void searchDebounce() {
    QFETCH(int, debounce);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, atRest);
    SearchField field(QStringLiteral("search"), QStringLiteral("ابحث"));
    field.setDebounce(debounce);
    field.show();
    QSignalSpy changed(&field, &SearchField::searchChanged);
    QTest::keyClicks(&field, typed);
    if (enter) QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(spied(changed), atOnce);
    QTRY_COMPARE(spied(changed), atRest);
    QCOMPARE(field.query(), typed);
  }

  void searchClearSign() {
    SearchField field(QStringLiteral("search"), QStringLiteral("ابحث"));
    field.setDebounce(60000);
    QSignalSpy changed(&field, &SearchField::searchChanged);
    QAction* clear = field.clearAction();
    QCOMPARE(clear->objectName(), QStringLiteral("clearSearch"));
    QVERIFY(!clear->isVisible());
    field.setText(QStringLiteral("sa"));
    QVERIFY(clear->isVisible());
    field.flush();
    clear->trigger();
    QCOMPARE(field.text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(spied(changed), QStringList({"sa", ""}));
    // Emptied by keys, the field waits like any change: only the clear sign answers at once.
    field.show();
    field.setText(QStringLiteral("ab"));
    field.flush();
    changed.clear();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QString());
    QVERIFY(changed.isEmpty());
    QCOMPARE(field.query(), QStringLiteral("ab"));
    field.setClearable(false);
    field.setText(QStringLiteral("x"));
    QVERIFY(!clear->isVisible());
  }

  // Single choice keeps one chip chosen (pressing it again keeps it); several toggle each.
  void filterChips_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("chosen");
    QTest::addRow("first chosen at the start") << false << QStringList{} << QStringList{"all"};
    QTest::addRow("one at a time") << false << QStringList{"paid", "active"} << QStringList{"active"};
    QTest::addRow("pressed again stays") << false << QStringList{"paid", "paid"} << QStringList{"paid"};
    QTest::addRow("several at once") << true << QStringList{"paid", "active"} << QStringList{"active", "paid"};
    QTest::addRow("pressed again goes") << true << QStringList{"paid", "active", "paid"} << QStringList{"active"};
  }
  void filterChips() {
    QFETCH(bool, multiple);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, chosen);
    FilterChips chips(QStringLiteral("chips"),
                      {{QStringLiteral("all"), QStringLiteral("الكل")},
                       {QStringLiteral("active"), QStringLiteral("النشطون")},
                       {QStringLiteral("paid"), QStringLiteral("المسددون")}},
                      nullptr, multiple ? FilterChips::Choice::Multiple : FilterChips::Choice::Single);
    QSignalSpy changed(&chips, &FilterChips::chosenChanged);
    for (const QString& key : presses) chips.findChild<QPushButton*>("filter_" + key)->click();
    QCOMPARE(chips.chosen(), chosen);
    QCOMPARE(chips.current(), chosen.value(0));
    QCOMPARE(changed.size(), presses.size());
    // Set by the page: no announcement.
    chips.setCurrent(QStringLiteral("all"));
    QVERIFY(chips.chip(QStringLiteral("all"))->isChecked());
    QCOMPARE(changed.size(), presses.size());
  }

  // A load keeps the card of a key that stays (filled again), makes cards for new keys, drops
  // those of keys that went and lays the cards in the rows' order.
  void keyedColumnUpdatesInPlace_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addRow("kept and refilled") << "a b c"
                                       << "a b:2 c";
    QTest::addRow("new and gone") << "a b c"
                                  << "n b d";
    QTest::addRow("new order") << "a b c"
                               << "c a b:3";
    QTest::addRow("everything goes") << "a b"
                                     << "";
    QTest::addRow("keys missing or twice") << "a b"
                                           << "b a b";
  }
  void keyedColumnUpdatesInPlace() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    int made = 0;
    KeyedColumn column(
        [&made](const Json&, QWidget* parent) {
          ++made;
          auto* card = new QLabel(parent);
          card->setObjectName(QStringLiteral("card"));
          return card;
        },
        [](QWidget* card, const Json& row) {
          static_cast<QLabel*>(card)->setText(tx::textOf(row, "id") + QLatin1Char(':') + tx::textOf(row, "v"));
        });
    column.setRows(testing::versionedRows(before));
    QHash<QString, QPointer<QWidget>> first;
    for (const QString& key : column.keys()) first.insert(key, column.cardOf(key));
    made = 0;
    const QList<Json> rows = testing::versionedRows(after);
    column.setRows(rows);

    QStringList shown;
    for (int i = 0; i < column.layout()->count(); ++i)
      shown << static_cast<QLabel*>(column.layout()->itemAt(i)->widget())->text();
    QStringList expected;
    for (const Json& row : rows) expected << tx::textOf(row, "id") + QLatin1Char(':') + tx::textOf(row, "v");
    QCOMPARE(shown, expected);
    int kept = 0;
    for (auto it = first.begin(); it != first.end(); ++it) {
      const bool stays = column.keys().contains(it.key());
      QCOMPARE(column.cardOf(it.key()) == it.value(), stays);
      kept += stays ? 1 : 0;
    }
    QCOMPARE(made, column.count() - kept);
    // Gone cards leave the tree at once, and look-ups by name find the cards in the order they stand.
    QStringList found;
    for (const QLabel* card : column.findChildren<QLabel*>(QStringLiteral("card"))) found << card->text();
    QCOMPARE(found, expected);
  }
};

QTEST_MAIN(TstKitControls)
#include "tst_kit_controls.moc"
