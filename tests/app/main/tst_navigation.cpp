#include "app/core/widgets/page_parts.h"
#include "tests/support/page_host.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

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
