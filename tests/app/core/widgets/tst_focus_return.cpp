#include "app/core/theme/app_theme.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The keyboard goes on where it was: a page opened from a list and left by Esc, Alt+Left or its back
// button, and a dialog closed by Esc or its cancel button, give the focus back to the control that
// opened them, or to the page's first control when that one is gone.
namespace {

// A framed page with a back button (when laid over another) and a list of cards that open pages.
QWidget* listPage(const QString& name, int cards, QList<QPointer<TapCard>>* made = nullptr) {
  auto* page = new QWidget;
  page->setObjectName(name);
  QVBoxLayout* host = framePage(page, {.name = name, .title = name}).host;
  ScrollColumn list = scrollColumn(page, name + QStringLiteral("List"));
  host->addWidget(list.scroll);
  for (int i = 0; i < cards; ++i) {
    auto* card = new TapCard(list.content, QStringLiteral("card%1").arg(i));
    auto* row = new QVBoxLayout(card);
    row->addWidget(new QLabel(QStringLiteral("مقرر %1").arg(i), card));
    card->setMinimumHeight(90);
    QObject::connect(card, &TapCard::tapped, page, [page, i] {
      pushPageUnawaited(page, listPage(QStringLiteral("opened%1").arg(i), 2));
    });
    list.column->addWidget(card);
    if (made) made->append(card);
  }
  list.column->addStretch();
  return page;
}

enum class Close { Escape, AltLeft, BackButton };

QWidget* focus() { return QApplication::focusWidget(); }

}  // namespace

class TstFocusReturn : public QObject {
  Q_OBJECT
  std::unique_ptr<tx::Navigator> navigator;

  // Tab from the page's start until the card has the keyboard, as a keyboard user gets there.
  static bool tabTo(QWidget* target) {
    for (int i = 0; i < 40 && focus() != target; ++i) QTest::keyClick(focus(), Qt::Key_Tab);
    return focus() == target;
  }

 private slots:
  void initTestCase() {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) AppTheme::apply(*app);
  }
  void init() {
    navigator = std::make_unique<tx::Navigator>();
    navigator->resize(1024, 700);
    navigator->show();
    navigator->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(navigator.get()));
  }
  void cleanup() { navigator.reset(); }

  void pageGivesTheFocusBackToItsOpener_data() {
    QTest::addColumn<int>("close");
    QTest::addColumn<int>("card");
    QTest::addRow("Esc, first card") << int(Close::Escape) << 0;
    // A card far down the list: the list keeps its place and the card is still in sight.
    QTest::addRow("Esc, a card scrolled to") << int(Close::Escape) << 11;
    QTest::addRow("Alt+Left") << int(Close::AltLeft) << 3;
    QTest::addRow("back button by keyboard") << int(Close::BackButton) << 2;
  }
  void pageGivesTheFocusBackToItsOpener() {
    QFETCH(int, close);
    QFETCH(int, card);
    QList<QPointer<TapCard>> cards;
    navigator->replaceAll(listPage(QStringLiteral("home"), 12, &cards));
    QWidget* home = navigator->currentPage();
    QApplication::processEvents();
    home->findChild<QWidget*>(QStringLiteral("card0"))->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(cards.at(card)));
    QTest::keyClick(focus(), Qt::Key_Return);
    QTRY_COMPARE(navigator->depth(), 2);
    QWidget* opened = navigator->currentPage();
    // The opened page starts with the keyboard on itself: no control of it is pressed by the next key.
    QTRY_COMPARE(focus(), opened);
    switch (Close(close)) {
      case Close::Escape: QTest::keyClick(focus() ? focus() : navigator->window(), Qt::Key_Escape); break;
      case Close::AltLeft:
        QTest::keyClick(focus() ? focus() : navigator->window(), Qt::Key_Left, Qt::AltModifier);
        break;
      case Close::BackButton: {
        auto* back = opened->findChild<QWidget*>(QStringLiteral("backButton"));
        QVERIFY(back);
        QVERIFY(tabTo(back));
        QTest::keyClick(back, Qt::Key_Space);
        break;
      }
    }
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(cards.at(card)));
    // The keyboard goes on from there: the next card is one Tab away.
    if (card + 1 < cards.size()) {
      QTest::keyClick(focus(), Qt::Key_Tab);
      QCOMPARE(focus(), static_cast<QWidget*>(cards.at(card + 1)));
    }
    auto* list = home->findChild<QScrollArea*>(QStringLiteral("homeList"));
    const QRect seen(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
    const QRect at(cards.at(card)->mapToGlobal(QPoint(0, 0)), cards.at(card)->size());
    QVERIFY2(seen.contains(at), "the opener is out of sight");
  }

  // The opener went while the page was open (the list was read again): the page's first control
  // takes the keyboard rather than nothing.
  void goneOpenerLeavesTheFocusOnThePage() {
    QList<QPointer<TapCard>> cards;
    navigator->replaceAll(listPage(QStringLiteral("home"), 3, &cards));
    QWidget* home = navigator->currentPage();
    cards.at(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Space);
    QTRY_COMPARE(navigator->depth(), 2);
    delete cards.at(1).data();
    QTest::keyClick(focus() ? focus() : navigator->window(), Qt::Key_Escape);
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_VERIFY(focus());
    QVERIFY2(home->isAncestorOf(focus()), qPrintable(focus()->objectName()));
    QVERIFY(focus()->isVisible());
  }

  // A new stack (the home after signing in) never starts with its first control pressed by the
  // next key: the focus is on the page, and Tab goes on to that control. A field the page focused
  // itself keeps the focus.
  void newStackStartsOnThePage() {
    auto* signIn = new QWidget;
    auto* field = new QLineEdit(signIn);
    navigator->replaceAll(signIn);
    field->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(field));
    QTest::keyClick(field, Qt::Key_A);
    QWidget* home = listPage(QStringLiteral("home"), 2);
    auto* signOut = new QPushButton(QStringLiteral("خروج"), home);
    static_cast<QVBoxLayout*>(home->layout())->insertWidget(0, signOut);
    QSignalSpy pressed(signOut, &QPushButton::clicked);
    navigator->replaceAll(home);
    QCOMPARE(focus(), home);
    QTest::keyClick(focus(), Qt::Key_Space);
    QTest::keyClick(focus(), Qt::Key_Return);
    QCOMPARE(pressed.count(), 0);
    // A prompt the page opens by itself (an attendance call on arrival), closed by Esc, leaves the
    // keyboard where it was, not on that first control.
    QPointer<FormDialog> prompt = new FormDialog(home, QStringLiteral("prompt"), QStringLiteral("تأكيد الحضور"),
                                                 QStringLiteral("تأكيد"), AppIcon::Save);
    tx::detach(tx::openDialog(prompt.data()), "prompt");
    QTRY_VERIFY(prompt && prompt->isVisible() && focus() && focus()->window() == prompt);
    QTest::keyClick(focus(), Qt::Key_Escape);
    QTRY_VERIFY(!prompt || !prompt->isVisible());
    QTRY_COMPARE(focus(), home);
    QTest::keyClick(focus(), Qt::Key_Space);
    QCOMPARE(pressed.count(), 0);
    QTest::keyClick(focus(), Qt::Key_Tab);
    QVERIFY(focus() && home->isAncestorOf(focus()));

    auto* next = new QWidget;
    auto* own = new QLineEdit(next);
    own->setFocus(Qt::OtherFocusReason);
    navigator->replaceAll(next);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(own));
  }

  void dialogGivesTheFocusBackToItsOpener_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("openerGone");
    QTest::addRow("Esc") << true << false;
    QTest::addRow("cancel button") << false << false;
    QTest::addRow("Esc, opener disabled meanwhile") << true << true;
  }
  void dialogGivesTheFocusBackToItsOpener() {
    QFETCH(bool, byEscape);
    QFETCH(bool, openerGone);
    QList<QPointer<TapCard>> cards;
    navigator->replaceAll(listPage(QStringLiteral("home"), 4, &cards));
    QWidget* home = navigator->currentPage();
    QPointer<FormDialog> dialog;
    auto* opener = new TapCard(home, QStringLiteral("dialogOpener"));
    opener->setMinimumSize(200, 60);
    home->layout()->addWidget(opener);
    opener->show();
    cards[2] = opener;
    QObject::connect(opener, &TapCard::tapped, home, [home, &dialog] {
      dialog = new FormDialog(home, QStringLiteral("noteDialog"), QStringLiteral("ملاحظة"), QStringLiteral("حفظ"),
                              AppIcon::Save);
      dialog->addLine(QStringLiteral("العنوان"), QStringLiteral("titleField"));
      tx::detach(tx::openDialog(dialog.data()), "dialog");
    });
    cards.at(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Return);
    QTRY_VERIFY(dialog && dialog->isVisible());
    QTRY_COMPARE(focus(), dialog->findChild<QWidget*>(QStringLiteral("titleField")));
    if (openerGone) cards.at(2)->setEnabled(false);
    if (byEscape) {
      QTest::keyClick(focus(), Qt::Key_Escape);
    } else {
      QVERIFY(tabTo(dialog->cancelButton()));
      QTest::keyClick(focus(), Qt::Key_Space);
    }
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    // The page stays: a dialog's Esc is the dialog's.
    QCOMPARE(navigator->depth(), 1);
    if (!openerGone) {
      QTRY_COMPARE(focus(), static_cast<QWidget*>(cards.at(2)));
    } else {
      QTRY_VERIFY(focus() && home->isAncestorOf(focus()) && focus()->isEnabled());
    }
    // The keyboard works again at once: the next Tab moves within the page.
    QWidget* before = focus();
    QTest::keyClick(focus(), Qt::Key_Tab);
    QVERIFY(focus() && focus() != before && home->isAncestorOf(focus()));
  }
};

QTEST_MAIN(TstFocusReturn)
#include "tst_focus_return.moc"
