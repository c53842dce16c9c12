#include "app/core/widgets/accessible_names.h"
#include "app/core/widgets/count_badge.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/scroll_away.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/shape_grid.h"
#include "tests/app/core/widgets/json_rows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QFrame>
#include <cmath>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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
        [&made](const RowView&, QWidget* parent) {
          ++made;
          auto* card = new QLabel(parent);
          card->setObjectName(QStringLiteral("card"));
          return card;
        },
        [](QWidget* card, const RowView& row) {
          static_cast<QLabel*>(card)->setText(tx::textOf(row.json(), "id") + QLatin1Char(':') + tx::textOf(row.json(), "v"));
        });
    column.setRows(HeldRows<RowView>(testing::versionedRows(before)));
    QHash<QString, QPointer<QWidget>> first;
    for (const QString& key : column.keys()) first.insert(key, column.cardOf(key));
    made = 0;
    const QList<Json> rows = testing::versionedRows(after);
    column.setRows(HeldRows<RowView>(rows));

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

  // A list page's head scrolls away with a long list and comes back at its top; a field of the
  // head with the keyboard shows it whole; a list with little to scroll keeps its head.
  void headScrollsAwayWithTheList_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("away");
    QTest::addRow("long list") << 60 << true;
    QTest::addRow("a list one head long") << 14 << false;
  }
  void headScrollsAwayWithTheList() {
    QFETCH(int, rows);
    QFETCH(bool, away);
    QWidget page;
    page.resize(800, 600);
    auto* column = new QVBoxLayout(&page);
    auto* box = new ScrollAwayBox(&page, QStringLiteral("head"));
    auto* head = new QWidget(box->contentParent());
    auto* headColumn = new QVBoxLayout(head);
    auto* search = new QLineEdit(head);
    headColumn->addWidget(search);
    for (int i = 0; i < 5; ++i) headColumn->addWidget(new QPushButton(QStringLiteral("مرشح %1").arg(i), head));
    box->setHead(head);
    column->addWidget(box);
    auto* list = new QScrollArea(&page);
    list->setWidgetResizable(true);
    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    for (int i = 0; i < rows; ++i) insideColumn->addWidget(new QPushButton(QStringLiteral("بطاقة %1").arg(i)));
    list->setWidget(inside);
    column->addWidget(list, 1);
    box->follow(list);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const int whole = box->headHeight();
    QVERIFY(whole > 100);
    QCOMPARE(box->height(), whole);
    const int viewportWas = list->viewport()->height();
    QScrollBar* bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // As the reader scrolls (the keyboard may rest in the search field the page opened with).
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE(box->offset() == whole, away);
    if (away) {
      QTRY_COMPARE(box->height(), 0);
      QTRY_COMPARE(list->viewport()->height(), viewportWas + whole);
      // The keyboard in its search field brings it back whole; leaving it lets it go again.
      page.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&page));
      list->setFocus();
      QCoreApplication::processEvents();
      search->setFocus();
      QTRY_COMPARE(box->height(), whole);
      list->setFocus();
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      QTRY_COMPARE(box->height(), 0);
    } else {
      // Never more than half of what the list scrolls, so its end is not pulled back.
      QVERIFY(box->offset() <= (bar->maximum() + box->offset()) / 2 + 1);
      QCOMPARE(bar->value(), bar->maximum());
    }
    bar->setValue(0);
    QTRY_COMPARE(box->height(), whole);
  }

  // A counter on an app bar's icon (the support headset's) covers none of the icon, whatever its
  // figures; without a count the icon stands where it always did.
  void badgeLeavesItsIconWhole_data() {
    QTest::addColumn<int>("count");
    QTest::addRow("one figure") << 3;
    QTest::addRow("two figures") << 10;
    QTest::addRow("99+") << 250;
  }
  void badgeLeavesItsIconWhole() {
    QFETCH(int, count);
    QWidget bar;
    bar.setLayoutDirection(Qt::RightToLeft);
    auto* row = new QHBoxLayout(&bar);
    auto* button = new BadgeToolButton(AppIcon::Headset, QStringLiteral("الدعم الفني"), QStringLiteral("supportButton"), &bar);
    row->addWidget(button);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The icon's ink: its dark strokes (the counter is red and white).
    const auto ink = [&] {
      const QImage picture = button->grab().toImage();
      QRect box;
      int dots = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (qGray(picture.pixel(x, y)) < 90 && qRed(picture.pixel(x, y)) < 120) {
            box |= QRect(x, y, 1, 1);
            ++dots;
          }
      return std::pair{box, dots};
    };
    const auto [plainBox, plainDots] = ink();
    QVERIFY(plainDots > 20);
    button->setCount(count);
    QCoreApplication::processEvents();
    QVERIFY(button->badge()->isVisible());
    const auto [box, dots] = ink();
    QVERIFY2(!button->badge()->geometry().intersects(box),
             qPrintable(QStringLiteral("badge %1,%2 %3x%4; icon %5,%6 %7x%8")
                            .arg(button->badge()->x())
                            .arg(button->badge()->y())
                            .arg(button->badge()->width())
                            .arg(button->badge()->height())
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())));
    QVERIFY(dots >= plainDots * 9 / 10);
    QVERIFY(QRect(QPoint(0, 0), button->size()).contains(box));
    button->setCount(0);
    QCoreApplication::processEvents();
    QCOMPARE(ink().first, plainBox);
  }

  // A tile grid's cells follow its shape only near what the fullest tile needs: the two wide
  // columns of a small window make no tall, mostly empty tiles, and a narrow cell cuts nothing.
  void tileGridFitsItsTiles_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("ratio");
    QTest::addRow("two wide columns at 1024") << 990 << 2 << 2.5;
    QTest::addRow("four columns, the shape's own height") << 1230 << 4 << 3.0;
    QTest::addRow("narrow cells, taller than the shape") << 400 << 4 << 3.0;
  }
  void tileGridFitsItsTiles() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, ratio);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* grid = new ShapeGrid([columns, ratio](int) { return GridShape{columns, ratio}; }, 8, &page);
    column->addWidget(grid);
    column->addStretch();
    for (int i = 0; i < 4; ++i) {
      auto* tile = new QFrame;
      auto* inside = new QVBoxLayout(tile);
      inside->addWidget(new QLabel(QString::number(i * 7)));
      auto* title = new QLabel(QStringLiteral("إجمالي الطلاب المسجلين في المقررات"));
      title->setWordWrap(true);
      inside->addWidget(title);
      grid->addTile(tile);
    }
    page.resize(width + 22, 900);
    page.show();
    QCoreApplication::processEvents();
    const double cell = (grid->width() - 8 * (columns - 1)) / double(columns);
    const int shaped = int(std::lround(cell / ratio));
    for (QFrame* tile : grid->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
      const int needed = tile->heightForWidth(tile->width());
      QVERIFY2(tile->height() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(tile->height()).arg(needed)));
      QVERIFY2(tile->height() <= needed + needed / 4,
               qPrintable(QStringLiteral("%1 for %2 of content").arg(tile->height()).arg(needed)));
      if (shaped >= needed && shaped <= needed + needed / 4) QCOMPARE(tile->height(), shaped);
    }
    QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));
  }

  // Controls are announced by what the user sees, never by their object names; a name the page
  // gave stays.
  void controlsAreNamedByTheirLabels() {
    AccessibleNameFilter names;
    qApp->installEventFilter(&names);
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(&page);
    auto* form = new FormDialog(&page, QStringLiteral("assistantDialog"), QStringLiteral("مدير مساعد جديد"),
                                QStringLiteral("حفظ"), AppIcon::Save);
    QLineEdit* nameField = form->addLine(QStringLiteral("الاسم الكامل"), QStringLiteral("assistantNameField"));
    QLineEdit* hinted = new QLineEdit(&page);
    hinted->setObjectName(QStringLiteral("searchField"));
    hinted->setPlaceholderText(QStringLiteral("ابحث بالاسم"));
    column->addWidget(hinted);
    // A switch with its title and subtitle beside it.
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(PageKit::label(&page, QStringLiteral("إدارة المقررات")));
    texts->addWidget(PageKit::label(&page, QStringLiteral("إنشاء وتعديل وإدارة المقررات")));
    row->addLayout(texts, 1);
    auto* toggle = new QCheckBox(&page);
    toggle->setObjectName(QStringLiteral("can_manage_courses"));
    row->addWidget(toggle);
    column->addLayout(row);
    auto* refresh = new QToolButton(&page);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("تحديث"));
    column->addWidget(refresh);
    auto* card = new TapCard(&page, QStringLiteral("stat_teachers"));
    QObject::connect(card, &TapCard::tapped, card, [] {});
    auto* inCard = new QVBoxLayout(card);
    inCard->addWidget(PageKit::label(card, QStringLiteral("المعلمون")));
    inCard->addWidget(PageKit::label(card, QStringLiteral("12")));
    column->addWidget(card);
    auto* own = new QToolButton(&page);
    own->setToolTip(QStringLiteral("تحديث"));
    own->setAccessibleName(QStringLiteral("تحديث القائمة"));
    column->addWidget(own);
    auto* labelled = new QPushButton(QStringLiteral("حفظ"), &page);
    column->addWidget(labelled);
    page.show();
    form->show();
    qApp->removeEventFilter(&names);
    QCOMPARE(nameField->accessibleName(), QStringLiteral("الاسم الكامل"));
    QCOMPARE(hinted->accessibleName(), QStringLiteral("ابحث بالاسم"));
    QCOMPARE(toggle->accessibleName(), QStringLiteral("إدارة المقررات"));
    QCOMPARE(refresh->accessibleName(), QStringLiteral("تحديث"));
    QCOMPARE(card->accessibleName(), QStringLiteral("المعلمون 12"));
    QCOMPARE(own->accessibleName(), QStringLiteral("تحديث القائمة"));
    // The toolkit reads a button's own text.
    QCOMPARE(labelled->accessibleName(), QString());
    form->close();
  }

  // A number field reads left to right and starts where every field of the client starts: its
  // digits stand on the right, as a worded field's text does.
  void numberFieldsStartAtTheStartSide() {
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(400, 120);
    auto* column = new QVBoxLayout(&page);
    auto* number = PageKit::numberField(new QLineEdit(QStringLiteral("250"), &page));
    auto* worded = new QLineEdit(QStringLiteral("نص"), &page);
    column->addWidget(number);
    column->addWidget(worded);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(number->layoutDirection(), Qt::LeftToRight);
    // Where the text is drawn: the dark pixels of each field lie in its right half.
    const auto inkRight = [](QLineEdit* field) {
      field->clearFocus();
      const QImage shot = field->grab().toImage();
      int left = 0, right = 0;
      for (int y = 4; y < shot.height() - 4; ++y)
        for (int x = 4; x < shot.width() - 4; ++x)
          if (qGray(shot.pixel(x, y)) < 110) (x < shot.width() / 2 ? left : right)++;
      return right > 0 && left == 0;
    };
    QVERIFY(inkRight(worded));
    QVERIFY(inkRight(number));
  }
};

QTEST_MAIN(TstKitControls)
#include "tst_kit_controls.moc"
