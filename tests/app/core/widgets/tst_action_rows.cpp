#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/info_cards.h"
#include "tests/support/action_row_finders.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <QToolTip>

using tx::Json;

namespace {

// Rows as a data layer hands them to the kit.
HeldRows<RowView> held(tx::JsonList rows) { return HeldRows<RowView>(std::move(rows)); }

tx::JsonList numberedRows(int count) {
  tx::JsonList rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i)
    rows << Json{{"id", "r" + std::to_string(i)}, {"name", i % 10 == 7 ? "seven" : "other"}};
  return rows;
}

// Rows whose id holds "b" are busy-looking buttons, "s" switches (on when the name says so),
// "n" have no control.
ActionRowLook lookOfTestRow(const RowView& row) {
  const QString id = tx::textOf(row.json(), "id");
  ActionRowLook look;
  look.title = tx::textOf(row.json(), "name");
  look.subtitle = QStringLiteral("sub ") + id;
  look.control = id.startsWith('s')   ? ActionRowLook::Control::Switch
                 : id.startsWith('n') ? ActionRowLook::Control::None
                                      : ActionRowLook::Control::Button;
  look.controlName = QStringLiteral("act");
  look.controlText = QStringLiteral("act on ") + id;
  look.checked = look.title == QLatin1String("on");
  return look;
}

ActionRowModel::Match nameIs(const QString& name) {
  return [name](const RowView& row) { return tx::textOf(row.json(), "name") == name; };
}

// A question's card with an icon-only arrow and a labelled remove button.
InfoCardLook arrowAndRemoveCard() {
  InfoCardLook card;
  card.title = QStringLiteral("سؤال");
  card.buttons = {
      {.name = QStringLiteral("up"), .text = QStringLiteral("تحريك لأعلى"), .icon = AppIcon::ArrowUp, .iconOnly = true},
      {.name = QStringLiteral("remove"), .text = QStringLiteral("إزالة"), .icon = AppIcon::Delete}};
  return card;
}

// Every worker done and whatever it posted delivered.
void settleWorkers() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

}  // namespace

class TstActionRows : public QObject {
  Q_OBJECT

 private slots:
  // A card's body cut after some lines is as tall as those lines whatever follows them; lines read
  // as sentences take one line each however long; a chevron is drawn at the end side only when
  // asked for.
  void cardsCutTheirBodyAndShowAChevron() {
    const QFont font;
    const QString longText = QString(QStringLiteral("نص طويل يلتف على أسطر كثيرة ")).repeated(40);
    InfoCardLook look;
    look.title = QStringLiteral("واجب");
    const int bare = InfoCardDelegate::heightFor(look, 600, font);
    look.body = longText;
    const int whole = InfoCardDelegate::heightFor(look, 600, font);
    look.bodyLines = 2;
    const int cut = InfoCardDelegate::heightFor(look, 600, font);
    look.body = longText + longText;
    QCOMPARE(InfoCardDelegate::heightFor(look, 600, font), cut);
    QVERIFY(bare < cut && cut < whole);

    InfoCardLook joined;
    joined.title = QStringLiteral("طالب");
    joined.linesJoined = true;
    joined.lines << std::pair{QStringLiteral("الصف"), QStringLiteral("10")};
    const int shortLine = InfoCardDelegate::heightFor(joined, 600, font);
    joined.lines.first().second = longText;
    QCOMPARE(InfoCardDelegate::heightFor(joined, 600, font), shortLine);

    // Right to left, the chevron stands at the left edge, where nothing else is drawn.
    const auto leftEdgeInk = [&](bool chevron) {
      InfoCardModel model([chevron](const RowView&) {
        InfoCardLook card;
        card.title = QStringLiteral("تذكرة");
        card.chevron = chevron;
        return card;
      });
      model.setRows(held({tx::Json{{"id", "t1"}}}));
      InfoCardDelegate delegate;
      QImage image(600, 120, QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      QStyleOptionViewItem option;
      option.rect = QRect(0, 0, 600, 120);
      option.direction = Qt::RightToLeft;
      option.font = font;
      delegate.paint(&painter, option, model.index(0, 0));
      painter.end();
      int ink = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 20; x < 60; ++x) ink += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
      return ink;
    };
    QCOMPARE(leftEdgeInk(false), 0);
    QVERIFY(leftEdgeInk(true) > 10);
  }

  void cardsShowABadgeAWrappedTitleChipsAndIconButtons() {
    const QFont font;
    const QString longText = QString(QStringLiteral("سؤال طويل يلتف على أسطر كثيرة ")).repeated(40);
    InfoCardLook look;
    look.title = QStringLiteral("سؤال");
    const int bare = InfoCardDelegate::heightFor(look, 600, font);
    look.title = longText;
    QCOMPARE(InfoCardDelegate::heightFor(look, 600, font), bare);
    look.titleLines = 4;
    const int wrapped = InfoCardDelegate::heightFor(look, 600, font);
    look.title = longText + longText;
    QCOMPARE(InfoCardDelegate::heightFor(look, 600, font), wrapped);
    QVERIFY(wrapped > bare + 2 * QFontMetrics(font).height());
    // A title of one line stands where a one-line title always stood.
    look.title = QStringLiteral("سؤال");
    QCOMPARE(InfoCardDelegate::heightFor(look, 600, font), bare);

    // Chips take a row of their own and go on to another when they do not fit.
    InfoCardLook chipped;
    chipped.title = QStringLiteral("سؤال");
    chipped.chips = {{QStringLiteral("typeChip"), QStringLiteral("مقالي"), QColor(Qt::blue)},
                     {QStringLiteral("pointsChip"), QStringLiteral("2 درجة"), QColor(Qt::darkCyan)}};
    const int oneRow = InfoCardDelegate::heightFor(chipped, 600, font);
    QVERIFY(oneRow > bare);
    for (int i = 0; i < 30; ++i) chipped.chips << CardChipLook{QStringLiteral("c"), QStringLiteral("صعب جدا"), {}};
    QVERIFY(InfoCardDelegate::heightFor(chipped, 600, font) > oneRow);

    // The badge stands at the start side: the content moves away from it, and a card of one short
    // line is as tall as the badge needs.
    InfoCardLook numbered = arrowAndRemoveCard();
    const QRect item(0, 0, 600, 200);
    const QList<QRect> plain = InfoCardDelegate::buttonRects(numbered, item, font, Qt::RightToLeft);
    numbered.badge = QStringLiteral("12");
    const QList<QRect> badged = InfoCardDelegate::buttonRects(numbered, item, font, Qt::RightToLeft);
    QCOMPARE(badged.size(), 2);
    QCOMPARE(badged[0].right(), plain[0].right() - 48);
    // An icon button is as wide as its icon needs, whatever its text says.
    QVERIFY(badged[0].width() < badged[1].width());
    QCOMPARE(badged[0].width(), 40);
    InfoCardLook onlyBadge;
    onlyBadge.title = QStringLiteral("سؤال");
    const int withoutBadge = InfoCardDelegate::heightFor(onlyBadge, 600, font);
    onlyBadge.badge = QStringLiteral("3");
    QVERIFY(InfoCardDelegate::heightFor(onlyBadge, 600, font) > withoutBadge);

    // The badge's whole number is what a screen reader hears first; the chips are read too.
    InfoCardModel model([](const RowView&) {
      InfoCardLook card;
      card.title = QStringLiteral("سؤال");
      card.badge = QStringLiteral("12");
      card.chips = {{QStringLiteral("typeChip"), QStringLiteral("مقالي"), {}}};
      return card;
    });
    model.setRows(held({tx::Json{{"id", "q1"}}}));
    QCOMPARE(model.data(model.index(0, 0), Qt::AccessibleTextRole).toString(), QStringLiteral("12، سؤال، مقالي"));
  }

  // A painted arrow says what it does when the pointer rests on it, as a tool button would; a
  // button that shows its words has no tip.
  void iconOnlyCardButtonsShowTheirTip() {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(600, 300);
    auto* model = new InfoCardModel([](const RowView&) { return arrowAndRemoveCard(); });
    auto* list = new InfoCardList(&window, QStringLiteral("cards"), model);
    list->resize(600, 300);
    model->setRows(held({Json{{"id", "q1"}}}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto restAt = [list](const QPoint& at) {
      QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(list->viewport(), &event);
    };
    restAt(list->buttonRectOf(0, QStringLiteral("up")).center());
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("تحريك لأعلى"));
    restAt(list->buttonRectOf(0, QStringLiteral("remove")).center());
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  // A small list is searched at once; a large one on a worker, whose result comes in one reset.
  // The model shares the caller's rows instead of copying them.
  void searchOneResetSharedRows_data() {
    QTest::addColumn<int>("count");
    QTest::addRow("small, at once") << 100;
    QTest::addRow("100,000, on a worker") << 100000;
  }
  void searchOneResetSharedRows() {
    QFETCH(int, count);
    ActionRowModel model(lookOfTestRow);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const HeldRows<RowView> rows = held(numberedRows(count));
    model.setRows(rows);
    QCOMPARE(model.rowCount(), count);
    // The model reads the data layer's rows in place.
    QVERIFY(&model.rowAt(0).json() == &rows[0].json());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setMatch(nameIs("seven"));
    QCOMPARE(model.isSearching(), count > ActionRowModel::syncSearchLimit);
    QTRY_VERIFY(!model.isSearching());
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserted.size() + removed.size(), 0);
    QCOMPARE(model.rowCount(), count / 10);
    QCOMPARE(model.keyAt(0), QString("r7"));
    // The shown row is the caller's record itself, not a copy of it.
    QVERIFY(&model.rowAt(0).json() == &rows[7].json());
    model.setMatch({});
    QCOMPARE(model.rowCount(), count);
  }

  // Of searches typed one after another over a large list, only the newest lands, and a search
  // still running when the model goes away lands nowhere.
  void newerSearchSupersedes() {
    auto* model = new ActionRowModel(lookOfTestRow);
    QSignalSpy shown(model, &ActionRowModel::rowsShown);
    model->setRows(held(numberedRows(50000)));
    shown.clear();
    model->setMatch(nameIs("other"));
    model->setMatch(nameIs("nobody"));
    model->setMatch(nameIs("seven"));
    QTRY_VERIFY(!model->isSearching());
    settleWorkers();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(model->rowCount(), 5000);
    // New rows are searched with the search in force.
    model->setRows(held(numberedRows(40000)));
    QTRY_COMPARE(model->rowCount(), 4000);
    model->setMatch(nameIs("other"));
    delete model;
    settleWorkers();
  }

  // Fewer rows given while a search is in force show with that search's result: until it lands the
  // view reads the rows its indexes point into, never the new list through the old indexes.
  void rowsGivenDuringSearchShowWithItsResult() {
    ActionRowModel model(lookOfTestRow);
    model.setRows(held(numberedRows(50000)));
    model.setMatch(nameIs("seven"));
    QTRY_VERIFY(!model.isSearching());
    model.setRows(held(numberedRows(10000)));
    QVERIFY(model.isSearching());
    QCOMPARE(model.rowCount(), 5000);
    QCOMPARE(model.keyAt(4999), QString("r49997"));
    QTRY_VERIFY(!model.isSearching());
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.keyAt(999), QString("r9997"));
    settleWorkers();
  }

  // What a screen reader and a test read of a row, and the busy mark the model adds.
  void rowTexts() {
    ActionRowModel model(lookOfTestRow);
    model.setRows(held({Json{{"id", "s1"}, {"name", "on"}}, Json{{"id", "b2"}, {"name", "two"}}}));
    QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QString("on، sub s1"));
    QCOMPARE(model.data(model.index(0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.data(model.index(1), Qt::CheckStateRole).isValid());
    QCOMPARE(model.data(model.index(1), Qt::AccessibleDescriptionRole).toString(), QString("act on b2"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setBusy("b2", true);
    QCOMPARE(changed.size(), 1);
    QVERIFY(model.lookAt(1).busy && !model.lookAt(0).busy);
  }

  // The control is where it is painted in either direction: a click on it acts on its row, a click
  // beside it does not; Enter and space act on the focused row; a busy row and a row without a
  // control take nothing.
  void controlsByMouseAndKeys_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addRow("right to left") << Qt::RightToLeft;
    QTest::addRow("left to right") << Qt::LeftToRight;
  }
  void controlsByMouseAndKeys() {
    QFETCH(Qt::LayoutDirection, direction);
    QWidget window;
    window.setLayoutDirection(direction);
    window.resize(400, 300);
    auto* model = new ActionRowModel(lookOfTestRow);
    auto* list = new ActionRowList(&window, "list", model);
    list->resize(400, 300);
    model->setRows(held({Json{{"id", "b0"}, {"name", "zero"}}, Json{{"id", "s1"}, {"name", "one"}},
                         Json{{"id", "b2"}, {"name", "two"}}, Json{{"id", "n3"}, {"name", "three"}}}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy activated(list, &ActionRowList::controlActivated);

    const QRect control = list->controlRectOf(1);
    QVERIFY(list->viewport()->rect().contains(control));
    QVERIFY(direction == Qt::RightToLeft ? control.center().x() < 200 : control.center().x() > 200);
    QVERIFY(testing::clickRowControl(list, "s1", "act"));
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.takeFirst().at(0).toInt(), 1);
    // Beside the control: the row is chosen, nothing acts.
    const QRect row = list->visualRect(model->index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), row.center().y()));
    QCOMPARE(activated.size(), 0);

    model->setBusy("b2", true);
    QVERIFY(testing::clickRowControl(list, "b2", "act"));
    QCOMPARE(activated.size(), 0);

    list->setFocus();
    list->setCurrentIndex(model->index(0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);  // busy
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);  // no control
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.takeFirst().at(0).toInt(), 1);
    model->setBusy("b2", false);
    list->setCurrentIndex(model->index(2));
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(activated.size(), 1);
  }
};

QTEST_MAIN(TstActionRows)
#include "tst_action_rows.moc"
