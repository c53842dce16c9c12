#include "app/core/data/row_columns.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/held_views.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
class NamedRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
};

// A row with a figure worked out beside it.
class CountedRow : public RowWith<IdColumn> {
 public:
  using Computed = int;
  explicit CountedRow(const tx::Json& row, int count = 0) : RowWith(row), count_(count) {}
  explicit CountedRow(tx::Json&&, int = 0) = delete;
  int computed() const { return count_; }
  QString shown() const { return id() + QLatin1Char('=') + QString::number(count_); }

 private:
  int count_ = 0;
};

// `count` rows "r0".. with the figure i * 10 beside row i.
HeldRows<CountedRow> countedRows(int count) {
  tx::JsonList rows;
  QList<int> figures;
  for (int i = 0; i < count; ++i) {
    rows << tx::Json{{"id", tx::toStd(QStringLiteral("r%1").arg(i))}};
    figures << i * 10;
  }
  return HeldRows<CountedRow>(std::move(rows), std::move(figures));
}
}  // namespace

class TestHeldViews : public QObject {
  Q_OBJECT
 private slots:
  // A kit callback made from a function over views hands that function the row as its view and
  // every other argument as it came.
  void callbacksSeeViews() {
    KeyedColumn::Fill fill = overViews<NamedRow>([](QWidget* card, const NamedRow& row) {
      card->setObjectName(row.id() + QLatin1Char(':') + row.title());
    });
    KeyedColumn::KeyOf key = overViews<NamedRow>([](const NamedRow& row) { return row.title(); });
    const tx::Json row{{"id", "7"}, {"title", "Algebra"}};
    QWidget card;
    fill(&card, RowView(row));
    QCOMPARE(card.objectName(), QStringLiteral("7:Algebra"));
    QCOMPARE(key(RowView(row)), QStringLiteral("Algebra"));
  }

  // A card is laid again when its row or the fact shown beside it changed, and only then: a card
  // whose exam window opened meanwhile shows so, an unchanged one keeps its widgets.
  void cardsFollowRowAndFact() {
    QString fact = QStringLiteral("open");
    int builds = 0;
    KeyedColumn::Fill fill = rebuildWhenChangedWith([&fact](const RowView&) { return fact; },
                                                    [&builds](QWidget* card, const RowView&) {
                                                      ++builds;
                                                      card->layout()->addWidget(new QLabel(card));
                                                    });
    QWidget card;
    new QVBoxLayout(&card);
    const tx::Json row{{"id", "1"}, {"title", "a"}};
    fill(&card, RowView(row));
    fill(&card, RowView(row));
    QCOMPARE(builds, 1);
    fact = QStringLiteral("ended");
    fill(&card, RowView(row));
    QCOMPARE(builds, 2);
    const tx::Json renamed{{"id", "1"}, {"title", "b"}};
    fill(&card, RowView(renamed));
    QCOMPARE(builds, 3);
    // The earlier contents went with each rebuild.
    QCOMPARE(card.findChildren<QLabel*>().size(), 1);
  }

  // A card finds the row it shows now, rows without a key of their own or given twice included,
  // and a card taken off finds none.
  void cardsFindTheRowTheyShow() {
    QWidget host;
    auto* column = new KeyedColumn(HeldCards<NamedRow>::make([](QWidget* parent) { return new QWidget(parent); }),
                                   HeldCards<NamedRow>::fill([](QWidget*, const NamedRow&) {}), &host);
    const auto shown = [](const tx::Json& rows) {
      tx::JsonList list;
      for (const tx::Json& row : rows) list.append(row);
      return HeldRows<NamedRow>(list);
    };
    const auto titleOf = [column](const QString& key, const HeldRows<NamedRow>& rows) {
      const std::optional<Held<NamedRow>> row = shownRowOf(column, column->cardOf(key), rows);
      return row ? row->title() : QStringLiteral("none");
    };
    HeldRows<NamedRow> rows = shown(tx::Json::parse(
        R"([{"id": "a", "title": "first"}, {"id": "", "title": "keyless"}, {"id": "a", "title": "twice"},
            {"id": "b", "title": "last"}])"));
    column->setRows(rows);
    QCOMPARE(column->keys(), (QStringList{"a", "#1", "#2", "b"}));
    QCOMPARE(titleOf("a", rows) + titleOf("#1", rows) + titleOf("#2", rows) + titleOf("b", rows),
             QStringLiteral("firstkeylesstwicelast"));

    QPointer<QWidget> gone = column->cardOf("a");
    rows = shown(tx::Json::parse(R"([{"id": "b", "title": "renamed"}])"));
    column->setRows(rows);
    QCOMPARE(titleOf("b", rows), QStringLiteral("renamed"));
    QVERIFY(!shownRowOf(column, gone.data(), rows));
  }

  // The kit's held cards read each row with what was computed beside it: in the cards' and the
  // action rows' looks, in a match (also one run on a worker over a long list) and in a row kept
  // past the next reset.
  void heldCardsKeepWhatWasComputed() {
    std::unique_ptr<InfoCardModel> cards(heldcards::model<CountedRow>([](const CountedRow& row) {
      InfoCardLook look;
      look.title = row.shown();
      return look;
    }));
    std::unique_ptr<ActionRowModel> actions(heldcards::actionModel<CountedRow>([](const CountedRow& row) {
      ActionRowLook look;
      look.title = row.shown();
      return look;
    }));
    heldcards::setRows(cards.get(), countedRows(3));
    heldcards::setRows(actions.get(), countedRows(3));
    QCOMPARE(cards->lookAt(2).title, QStringLiteral("r2=20"));
    QCOMPARE(actions->lookAt(1).title, QStringLiteral("r1=10"));

    heldcards::setMatch<CountedRow>(cards.get(), [](const CountedRow& row) { return row.computed() != 10; });
    QCOMPARE(cards->rowCount(), 2);
    const Held<CountedRow> kept = heldcards::rowAt<CountedRow>(cards.get(), 1);
    heldcards::showAll<CountedRow>(cards.get());
    heldcards::setRows(cards.get(), countedRows(1));
    QCOMPARE(kept.shown(), QStringLiteral("r2=20"));

    const int many = SharedRowsModel::syncSearchLimit + 10;
    heldcards::setRows(cards.get(), countedRows(many));
    heldcards::setMatch<CountedRow>(cards.get(), [](const CountedRow& row) { return row.computed() % 20 == 0; });
    QVERIFY(QTest::qWaitFor([&] { return !cards->isSearching(); }, 5000));
    QCOMPARE(cards->rowCount(), many / 2);
    QCOMPARE(cards->lookAt(1).title, QStringLiteral("r2=20"));
  }
};

QTEST_MAIN(TestHeldViews)
#include "tst_held_views.moc"
