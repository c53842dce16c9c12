#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

// A page's floating button never hides a row of the list it floats over: the list's view ends
// above it, and scrolled to its end,
// every kind of list the pages hold shows its last row whole above the button, a list of cards
// built as they come near still builds its last one, and a hidden button gives the room back.
namespace {

// A page as the pages make theirs: a heading, then a list taking the rest of the height, and the
// floating button laid over it by the kit.
struct FloatingPage {
  QWidget page;
  QAbstractScrollArea* list = nullptr;
  // The floating widget: one button, or a column of two.
  QWidget* button = nullptr;
  QVBoxLayout* column;
  FloatingPage() {
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(700, 500);
    column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("الطلاب"), &page));
  }
  void place(bool group = false) {
    if (group) {
      button = new QWidget(&page);
      auto* stack = new QVBoxLayout(button);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->addWidget(PageKit::iconButton(button, QStringLiteral("إضافة واجب"), AppIcon::Add, QStringLiteral("a")));
      stack->addWidget(PageKit::iconButton(button, QStringLiteral("إضافة مادة"), AppIcon::Add, QStringLiteral("b")));
    } else {
      button = PageKit::iconButton(&page, QStringLiteral("إضافة طالب"), AppIcon::Add, QStringLiteral("addButton"));
    }
    column->addWidget(list, 1);
    page.show();
    placeFloatingButton(&page, button);
    settle();
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  QRect inPage(const QWidget* widget, QRect rect) const {
    return QRect(widget->mapTo(&page, rect.topLeft()), rect.size());
  }
  void scrollToEnd() {
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    bar->setValue(bar->maximum());
    settle();
  }
};

// A scrolling column of `rows` buttons, each a row with its action.
QScrollArea* columnOfRows(QWidget* parent, int rows) {
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = PageKit::scrollList(parent, QStringLiteral("rowsList"), column);
  for (int i = 0; i < rows; ++i) {
    auto* row = new QPushButton(QStringLiteral("تعديل %1").arg(i));
    row->setObjectName(QStringLiteral("row%1").arg(i));
    column->addWidget(row);
  }
  column->addStretch();
  return scroll;
}

// A scrolling column whose cards a grid builds as they come near the view.
QScrollArea* columnOfCards(QWidget* parent, int cards, CardGrid*& grid) {
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = PageKit::scrollList(parent, QStringLiteral("cardsList"), column);
  grid = new CardGrid(10000, 10000, scroll->widget());
  grid->setFactory([](int index, QWidget* in) {
    QFrame* card = PageKit::card(in, QStringLiteral("card%1").arg(index));
    auto* inside = new QVBoxLayout(card);
    inside->addWidget(new QLabel(QStringLiteral("سؤال %1").arg(index), card));
    auto* edit = new QPushButton(QStringLiteral("تعديل"), card);
    edit->setObjectName(QStringLiteral("edit%1").arg(index));
    inside->addWidget(edit);
    return card;
  });
  column->addWidget(grid);
  column->addStretch();
  grid->setCount(cards);
  return scroll;
}

}  // namespace

class TstFloatingButton : public QObject {
  Q_OBJECT

 private slots:
  void lastRowScrollsAboveTheButton_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("column of rows") << "rows";
    QTest::addRow("column of built cards") << "cards";
    QTest::addRow("list view") << "view";
    // A table scrolls its rows in a list under its header, inside a sideways scrolling frame.
    QTest::addRow("table") << "table";
    // A short list fits above the button and is given no scrolling for it.
    QTest::addRow("short column") << "short";
    // Two buttons stacked in one floating column.
    QTest::addRow("column of rows under two buttons") << "group";
  }
  void lastRowScrollsAboveTheButton() {
    QFETCH(QString, kind);
    FloatingPage p;
    CardGrid* grid = nullptr;
    QListView* view = nullptr;
    DataTable* table = nullptr;
    auto* strings = new QStringListModel(&p.page);
    if (kind == QLatin1String("rows") || kind == QLatin1String("group")) p.list = columnOfRows(&p.page, 40);
    if (kind == QLatin1String("short")) p.list = columnOfRows(&p.page, 3);
    if (kind == QLatin1String("cards")) p.list = columnOfCards(&p.page, 60, grid);
    if (kind == QLatin1String("view")) {
      QStringList rows;
      for (int i = 0; i < 300; ++i) rows << QStringLiteral("طالب %1").arg(i);
      strings->setStringList(rows);
      view = new QListView(&p.page);
      view->setModel(strings);
      p.list = view;
    }
    if (kind == QLatin1String("table")) {
      table = new DataTable(QStringLiteral("studentsTable"),
                            {{.title = QStringLiteral("الطالب"),
                              .text = [](const RowView& row) { return tx::textOf(row.json(), "name"); }}},
                            {}, &p.page);
      QList<tx::Json> rows;
      for (int i = 0; i < 300; ++i) rows << tx::Json{{"name", "طالب " + std::to_string(i)}};
      table->setRows(HeldRows<RowView>(rows));
      p.list = table;
    }
    p.place(kind == QLatin1String("group"));
    QVERIFY(p.button->isVisible());
    if (table) view = table->view();
    // The view itself ends above the button: no row mid-list is under it either.
    const QAbstractScrollArea* rowsView = view ? static_cast<QAbstractScrollArea*>(view) : p.list;
    QVERIFY(!p.inPage(rowsView->viewport(), rowsView->viewport()->rect()).intersects(p.button->geometry()));
    p.scrollToEnd();
    if (table) {
      view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
      p.settle();
    }

    QRect last;
    if (grid) {
      // The grid builds the card once it comes near the view, and finds it on its own.
      QWidget* card = grid->revealCard(grid->count() - 1);
      QVERIFY2(card, "the last card was never built");
      p.scrollToEnd();
      QVERIFY(grid->cardAt(grid->count() - 1) == card);
      last = p.inPage(card, card->rect());
    } else if (view) {
      const QModelIndex end = view->model()->index(view->model()->rowCount() - 1, 0);
      last = p.inPage(view->viewport(), view->visualRect(end));
    } else {
      QWidget* row = p.page.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^row\\d+$"))).constLast();
      last = p.inPage(row, row->rect());
    }
    const QAbstractScrollArea* scrolling = view ? static_cast<QAbstractScrollArea*>(view) : p.list;
    const QRect viewport = p.inPage(scrolling->viewport(), scrolling->viewport()->rect());
    // Wholly in view from top to bottom (a table's row may run wider than its view, sideways).
    QVERIFY2(viewport.top() <= last.top() && last.bottom() <= viewport.bottom(),
             qPrintable(QStringLiteral("last row %1 to %2, view %3 to %4")
                            .arg(last.top())
                            .arg(last.bottom())
                            .arg(viewport.top())
                            .arg(viewport.bottom())));
    QVERIFY2(!last.intersects(p.button->geometry()),
             qPrintable(QStringLiteral("last row ends at %1, button starts at %2")
                            .arg(last.bottom())
                            .arg(p.button->geometry().top())));
    if (kind == QLatin1String("short")) QCOMPARE(p.list->verticalScrollBar()->maximum(), 0);
  }

  // Placed once, the button keeps its corner and its room as the page is resized: a page need not
  // place it again from its own resize handler. A column of buttons shows each of them whole.
  void buttonFollowsThePage() {
    for (const bool group : {false, true}) {
      FloatingPage p;
      p.list = columnOfRows(&p.page, 40);
      p.place(group);
      for (const QSize size : {QSize(1000, 700), QSize(600, 420)}) {
        p.page.resize(size);
        p.settle();
        const QRect at = p.button->geometry();
        QCOMPARE(at.left(), 16);
        QCOMPARE(at.bottom() + 1, size.height() - 16);
        QVERIFY(at.width() >= 150);
        for (auto* inner : p.button->findChildren<QPushButton*>())
          QVERIFY(p.button->rect().contains(inner->geometry()));
        p.scrollToEnd();
        QWidget* row = p.page.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^row\\d+$"))).constLast();
        QVERIFY2(!p.inPage(row, row->rect()).intersects(at), qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
      }
    }
  }

  // Hidden, the button gives the list its room back; shown again, takes it again.
  void hiddenButtonGivesTheRoomBack() {
    FloatingPage p;
    p.list = columnOfRows(&p.page, 40);
    p.place();
    QScrollBar* bar = p.list->verticalScrollBar();
    const int withButton = bar->maximum();
    p.button->hide();
    p.settle();
    const int without = bar->maximum();
    QVERIFY2(without < withButton - p.button->height(),
             qPrintable(QStringLiteral("%1 against %2").arg(without).arg(withButton)));
    p.button->show();
    p.settle();
    QCOMPARE(bar->maximum(), withButton);
    // Placed again (a resize, a new text), the room is not added twice.
    placeFloatingButton(&p.page, p.button);
    p.settle();
    QCOMPARE(bar->maximum(), withButton);
  }
};

QTEST_MAIN(TstFloatingButton)
#include "tst_floating_button.moc"
