#include "app/core/widgets/page_parts.h"
#include "tests/support/page_host.h"

#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace testing;

namespace {

// A page with an app bar and a text field, as most pages are.
QWidget* barPage(const QString& name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* col = new QVBoxLayout(page);
  col->addWidget(makeAppBar(page, name, false));
  auto* field = new QLineEdit(page);
  field->setObjectName(QStringLiteral("field"));
  col->addWidget(field);
  col->addStretch();
  return page;
}

// A page that asks before it may be left.
class GuardedPage : public QWidget, public tx::PopGuard {
 public:
  bool allow = false;
  int asked = 0;
  GuardedPage() {
    setObjectName(QStringLiteral("guarded"));
    auto* col = new QVBoxLayout(this);
    col->addWidget(makeAppBar(this, QStringLiteral("guarded"), false));
  }
  QCoro::Task<bool> mayPop() override {
    ++asked;
    co_return allow;
  }
};

bool backShown(QWidget* page) {
  auto* back = page->findChild<QToolButton*>(QStringLiteral("backButton"));
  return back && back->isVisibleTo(page);
}

}  // namespace

class TstNavigation : public QObject {
  Q_OBJECT

 private slots:
  void leaveBy_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("focusInField");
    QTest::addRow("back button") << int(Leave::BackButton) << false;
    QTest::addRow("escape, nothing focused") << int(Leave::Escape) << false;
    QTest::addRow("escape from a text field") << int(Leave::Escape) << true;
    QTest::addRow("alt+left") << int(Leave::AltLeft) << true;
    QTest::addRow("mouse back button") << int(Leave::MouseBack) << false;
  }
  // A pushed page shows the back button at the start side, and every way back pops exactly it.
  void leaveBy() {
    QFETCH(int, how);
    QFETCH(bool, focusInField);
    PageHost host;
    host.navigator.activateWindow();
    host.show(barPage(QStringLiteral("home")));
    QVERIFY(!backShown(host.page()));
    host.push(barPage(QStringLiteral("first")));
    host.push(barPage(QStringLiteral("second")));
    QCOMPARE(host.navigator.depth(), 3);
    QWidget* second = host.page();
    QVERIFY(backShown(second));
    auto* back = second->findChild<QToolButton*>(QStringLiteral("backButton"));
    auto* title = second->findChild<QLabel*>(QStringLiteral("appBarTitle"));
    // Right to left, the start side is the right: the back button stands right of the title.
    QTRY_VERIFY(back->mapTo(second, QPoint()).x() > title->mapTo(second, QPoint()).x());
    if (focusInField) second->findChild<QLineEdit*>(QStringLiteral("field"))->setFocus();
    QVERIFY(leavePage(host.navigator, Leave(how)));
    QTRY_COMPARE(host.navigator.depth(), 2);
    QCOMPARE(host.page()->objectName(), QString("first"));
    QVERIFY(backShown(host.page()));
    QVERIFY(leavePage(host.navigator, Leave(how)));
    QTRY_COMPARE(host.navigator.depth(), 1);
    QCOMPARE(host.page()->objectName(), QString("home"));
    QVERIFY(!backShown(host.page()));
    // Nothing is left to pop: the first page stays.
    leavePage(host.navigator, Leave::Escape);
    QCOMPARE(host.navigator.depth(), 1);
  }

  // A page taller than its window scrolls inside it: the window keeps its size and asks no more
  // than the screen holds, a bar at the end side scrolls the page (by the wheel too), and a field
  // the keyboard reaches below the fold is brought into sight.
  void aTallPageScrollsInsideTheWindow() {
    PageHost host;
    host.navigator.resize(600, 400);
    QWidget* page = barPage(QStringLiteral("tall"));
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    QLineEdit* last = nullptr;
    for (int i = 0; i < 30; ++i) {
      last = new QLineEdit(page);
      last->setObjectName(QStringLiteral("row%1").arg(i));
      last->setMinimumHeight(40);
      column->insertWidget(column->count() - 1, last);
    }
    host.show(page);
    QTRY_VERIFY(page->height() > 1200);
    QCOMPARE(host.navigator.size(), QSize(600, 400));
    QVERIFY(host.navigator.minimumSizeHint().height() <= host.navigator.screen()->availableGeometry().height());
    auto* bar = host.navigator.findChild<QScrollBar*>(QStringLiteral("pageOverflowBar"));
    QVERIFY(bar && bar->isVisible());
    // Right to left, the bar stands at the left edge, beside the page.
    QCOMPARE(bar->x(), 0);
    QVERIFY(page->x() >= bar->width());
    const auto seen = [&](QWidget* w) {
      return host.navigator.rect().contains(QRect(w->mapTo(&host.navigator, QPoint()), w->size()));
    };
    QVERIFY(!seen(last));
    last->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(seen(last));
    const int down = bar->value();
    QVERIFY(down > 0);
    QWheelEvent up(QPointF(100, 100), host.navigator.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&host.navigator, &up);
    QVERIFY(bar->value() < down);
    // A page that fits fills the window, with no bar.
    host.push(barPage(QStringLiteral("short")));
    QTRY_COMPARE(host.page()->objectName(), QStringLiteral("short"));
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(host.page()->geometry(), host.navigator.rect());
  }

  // A page that asks first is left only when it agrees, and is asked once per request.
  void guardedPageDecides() {
    PageHost host;
    host.show(barPage(QStringLiteral("home")));
    auto* page = new GuardedPage;
    host.push(page);
    QVERIFY(leavePage(host.navigator, Leave::Escape));
    QTRY_COMPARE(page->asked, 1);
    QCOMPARE(host.page(), static_cast<QWidget*>(page));
    page->allow = true;
    QVERIFY(leavePage(host.navigator, Leave::BackButton));
    QTRY_COMPARE(host.navigator.depth(), 1);
  }
};

QTEST_MAIN(TstNavigation)
#include "tst_navigation.moc"
