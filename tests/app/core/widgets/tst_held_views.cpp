#include "app/core/data/row_columns.h"
#include "app/core/widgets/held_views.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {
class NamedRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
};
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
    fill(&card, row);
    QCOMPARE(card.objectName(), QStringLiteral("7:Algebra"));
    QCOMPARE(key(row), QStringLiteral("Algebra"));
  }

  // A card is laid again when its row or the fact shown beside it changed, and only then: a card
  // whose exam window opened meanwhile shows so, an unchanged one keeps its widgets.
  void cardsFollowRowAndFact() {
    QString fact = QStringLiteral("open");
    int builds = 0;
    KeyedColumn::Fill fill = rebuildWhenChangedWith([&fact](const tx::Json&) { return fact; },
                                                    [&builds](QWidget* card, const tx::Json&) {
                                                      ++builds;
                                                      card->layout()->addWidget(new QLabel(card));
                                                    });
    QWidget card;
    new QVBoxLayout(&card);
    const tx::Json row{{"id", "1"}, {"title", "a"}};
    fill(&card, row);
    fill(&card, row);
    QCOMPARE(builds, 1);
    fact = QStringLiteral("ended");
    fill(&card, row);
    QCOMPARE(builds, 2);
    const tx::Json renamed{{"id", "1"}, {"title", "b"}};
    fill(&card, renamed);
    QCOMPARE(builds, 3);
    // The earlier contents went with each rebuild.
    QCOMPARE(card.findChildren<QLabel*>().size(), 1);
  }
};

QTEST_MAIN(TestHeldViews)
#include "tst_held_views.moc"
