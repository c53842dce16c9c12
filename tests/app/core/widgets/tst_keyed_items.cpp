// A keyed column of a page's own items: a card is laid again only when its item changed, a card
// whose item stayed keeps its widgets, and the cards follow the items' keys and order.
#include "app/core/widgets/keyed_items.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct Shown {
  QString key;
  QString text;
  bool operator==(const Shown&) const = default;
};

}  // namespace

class TstKeyedItems : public QObject {
  Q_OBJECT

  QHash<QString, int> builds;

  KeyedItemColumn<Shown>* column(QWidget* parent) {
    return new KeyedItemColumn<Shown>(
        [](QWidget* parent) {
          auto* card = new QWidget(parent);
          new QVBoxLayout(card);
          return card;
        },
        [this](QWidget* card, const Shown& item) {
          ++builds[item.key];
          card->layout()->addWidget(new QLabel(item.text, card));
        },
        [](const Shown& item) { return item.key; }, parent);
  }
  static QString textOf(KeyedColumn* cards, const QString& key) {
    const auto labels = cards->cardOf(key)->findChildren<QLabel*>();
    return labels.size() == 1 ? labels.first()->text() : QStringLiteral("%1 labels").arg(labels.size());
  }

 private slots:
  void init() { builds.clear(); }

  void onlyAChangedItemIsLaidAgain() {
    QWidget host;
    KeyedItemColumn<Shown>* cards = column(&host);
    cards->setItems({{"a", "one"}, {"b", "two"}});
    QPointer<QLabel> keptLabel = cards->cardOf("a")->findChild<QLabel*>();

    cards->setItems({{"a", "one"}, {"b", "three"}});
    QCOMPARE(builds.value("a"), 1);
    QCOMPARE(builds.value("b"), 2);
    QVERIFY(keptLabel);
    QCOMPARE(textOf(cards, "b"), QStringLiteral("three"));

    // Back to what the card showed before is a change too.
    cards->setItems({{"a", "one"}, {"b", "two"}});
    QCOMPARE(builds.value("b"), 3);
    QCOMPARE(textOf(cards, "b"), QStringLiteral("two"));
  }

  void cardsFollowTheItems() {
    QWidget host;
    KeyedItemColumn<Shown>* cards = column(&host);
    cards->setItems({{"a", "one"}, {"b", "two"}, {"c", "three"}});
    QWidget* c = cards->cardOf("c");
    cards->setItems({{"c", "three"}, {"a", "one"}});
    QCOMPARE(cards->keys(), (QStringList{"c", "a"}));
    QVERIFY(!cards->cardOf("b"));
    QCOMPARE(cards->cardOf("c"), c);
    QCOMPARE(builds.value("c"), 1);
    // A key that went and came back gets a new card with its item.
    cards->setItems({{"b", "two"}});
    QCOMPARE(textOf(cards, "b"), QStringLiteral("two"));
    QCOMPARE(builds.value("b"), 2);
  }

  // Items compared by what the card shows of them: a change the signature leaves out lays nothing
  // again, one it names does.
  void itemsComparedByTheirSignature() {
    QWidget host;
    KeyedItemColumn<Shown>* cards = column(&host)->comparedBy([](const Shown& item) { return item.text.left(3); });
    cards->setItems({{"a", "one"}});
    cards->setItems({{"a", "one!"}});
    QCOMPARE(builds.value("a"), 1);
    QCOMPARE(textOf(cards, "a"), QStringLiteral("one"));
    cards->setItems({{"a", "two"}});
    QCOMPARE(builds.value("a"), 2);
    QCOMPARE(textOf(cards, "a"), QStringLiteral("two"));
  }

  // Cards made by key and filled in place: the maker learns the key, and every show fills the card
  // again without emptying it.
  void cardsFilledInPlace() {
    QStringList made;
    QWidget host;
    auto* cards = (new KeyedItemColumn<Shown>(
                       [&made](const QString& key, QWidget* parent) -> QWidget* {
                         made << key;
                         auto* card = new QLabel(parent);
                         card->setObjectName(key);
                         return card;
                       },
                       [](QWidget* card, const Shown& item) { static_cast<QLabel*>(card)->setText(item.text); },
                       [](const Shown& item) { return item.key; }, &host))
                      ->filledInPlace();
    cards->setItems({{"x", "one"}, {"y", "two"}});
    QPointer<QWidget> x = cards->cardOf("x");
    cards->setItems({{"x", "one"}});
    cards->setItems({{"x", "three"}});
    QCOMPARE(made, (QStringList{"x", "y"}));
    QCOMPARE(cards->cardOf("x"), x.data());
    QCOMPARE(static_cast<QLabel*>(x.data())->text(), QStringLiteral("three"));
    QCOMPARE(cards->items().size(), 1);
  }
};

QTEST_MAIN(TstKeyedItems)
#include "tst_keyed_items.moc"
