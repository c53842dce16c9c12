#include "app/core/theme/app_theme.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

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


// A pushed page whose list of cards each carry an "editButton", as keyed cards do; the cards are
// named by their row.
QWidget* cardsWithButtons(const QString& name, QList<QPointer<QPushButton>>* buttons) {
  auto* page = new QWidget;
  page->setObjectName(name);
  QVBoxLayout* host = framePage(page, {.name = name, .title = name, .reload = [] {}}).host;
  ScrollColumn list = scrollColumn(page, QStringLiteral("cardList"));
  host->addWidget(list.scroll);
  for (int i = 0; i < 3; ++i) {
    auto* card = new QWidget(list.content);
    card->setObjectName(QStringLiteral("card%1").arg(i));
    auto* row = new QVBoxLayout(card);
    auto* edit = new QPushButton(QStringLiteral("تعديل"), card);
    edit->setObjectName(QStringLiteral("editButton"));
    row->addWidget(edit);
    list.column->addWidget(card);
    buttons->append(edit);
  }
  list.column->addStretch();
  return page;
}

// A page that is left by its own way back (to another route), not by popping.
class OwnBackPage : public QWidget {
 public:
  int backs = 0;
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) {
      ++backs;
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

// Widgets that take Alt+Left for themselves when they have the keyboard.
QWidget* keyEater(const QString& kind, QWidget* parent) {
  if (kind == QLatin1String("table")) {
    auto* table = new QTableWidget(4, 3, parent);
    table->setCurrentCell(1, 1);
    return table;
  }
  if (kind == QLatin1String("list")) {
    auto* list = new QListWidget(parent);
    list->addItems({QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")});
    list->setCurrentRow(2);
    return list;
  }
  if (kind == QLatin1String("text")) return new QTextBrowser(parent);
  if (kind == QLatin1String("check box")) return new QCheckBox(QStringLiteral("خيار"), parent);
  auto* cards = scrollColumn(parent, QStringLiteral("cards")).scroll;
  cards->setFocusPolicy(Qt::StrongFocus);
  return cards;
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

  // Alt+Left goes back from wherever the keyboard is on a page, also from a list, a table or a
  // button that takes the arrow keys for itself; a page left by its own way back hears it there.
  void backKeyFromAnywhereOnThePage_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"table", "list", "text", "check box", "card list"}) QTest::addRow("%s", kind) << kind;
  }
  void backKeyFromAnywhereOnThePage() {
    QFETCH(QString, kind);
    navigator->replaceAll(listPage(QStringLiteral("home"), 1));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    QWidget* eater = keyEater(kind, page);
    column->addWidget(eater);
    tx::detach(navigator->push(page), "page");
    QTRY_COMPARE(navigator->depth(), 2);
    eater->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), eater);
    QTest::keyClick(eater, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(navigator->depth(), 1);

    auto* own = new OwnBackPage;
    auto* ownColumn = new QVBoxLayout(own);
    QWidget* inner = keyEater(kind, own);
    ownColumn->addWidget(inner);
    navigator->replaceAll(own);
    inner->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), inner);
    QTest::keyClick(inner, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(own->backs, 1);
    QCOMPARE(focus(), inner);
  }

  // A control taken away from under the keyboard (disabled while its work runs, its list hidden
  // while it loads again, rebuilt with its card) never hands the keyboard to the next control (the
  // back button): the keyboard waits on the page, where Enter and Space press nothing, and goes
  // back to that control, or to the one built in its place, once it is there.
  void keyboardWaitsForItsControl_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("disabled") << "disabled";
    QTest::addRow("list hidden") << "hidden";
    QTest::addRow("card rebuilt") << "rebuilt";
    QTest::addRow("whole card rebuilt") << "card gone";
  }
  void keyboardWaitsForItsControl() {
    QFETCH(QString, how);
    navigator->replaceAll(listPage(QStringLiteral("home"), 1));
    QList<QPointer<QPushButton>> buttons;
    QWidget* page = cardsWithButtons(QStringLiteral("cards"), &buttons);
    tx::detach(navigator->push(page), "page");
    QTRY_COMPARE(navigator->depth(), 2);
    QPointer<QPushButton> edit = buttons.at(1);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(edit));
    auto* list = page->findChild<QScrollArea*>(QStringLiteral("cardList"));
    QWidget* card = edit->parentWidget();
    if (how == QLatin1String("disabled")) edit->setEnabled(false);
    else if (how == QLatin1String("hidden")) list->hide();
    else if (how == QLatin1String("rebuilt")) delete edit.data();
    else delete card;
    QTRY_COMPARE(focus(), page);
    QTest::keyClick(focus(), Qt::Key_Return);
    QTest::keyClick(focus(), Qt::Key_Space);
    QCOMPARE(navigator->depth(), 2);
    QWidget* back = nullptr;
    if (how == QLatin1String("disabled")) {
      edit->setEnabled(true);
      back = edit;
    } else if (how == QLatin1String("hidden")) {
      list->show();
      back = edit;
    } else {
      if (how == QLatin1String("card gone")) {
        card = new QWidget(list->widget());
        card->setObjectName(QStringLiteral("card1"));
        new QVBoxLayout(card);
        static_cast<QVBoxLayout*>(list->widget()->layout())->insertWidget(1, card);
      }
      // The neighbours' buttons of the same name are no stand-ins; the card's own new one is.
      auto* rebuilt = new QPushButton(QStringLiteral("تعديل"), card);
      rebuilt->setObjectName(QStringLiteral("editButton"));
      card->layout()->addWidget(rebuilt);
      rebuilt->show();
      card->show();
      back = rebuilt;
    }
    QTRY_COMPARE(focus(), back);
  }

  // After a dialog's action the keyboard returns to what opened it, also when that control was
  // busy (disabled) while the action ran and Qt had handed the keyboard on meanwhile.
  void dialogActionGivesTheKeyboardBack() {
    QList<QPointer<QPushButton>> buttons;
    navigator->replaceAll(listPage(QStringLiteral("home"), 1));
    QWidget* page = cardsWithButtons(QStringLiteral("cards"), &buttons);
    tx::detach(navigator->push(page), "page");
    QTRY_COMPARE(navigator->depth(), 2);
    QPointer<QPushButton> opener = buttons.at(2);
    QPointer<FormDialog> dialog;
    QObject::connect(opener, &QPushButton::clicked, page, [page, opener, &dialog] {
      dialog = new FormDialog(page, QStringLiteral("editDialog"), QStringLiteral("تعديل"), QStringLiteral("حفظ"),
                              AppIcon::Save);
      dialog->addLine(QStringLiteral("الاسم"), QStringLiteral("nameField"));
      QObject::connect(dialog, &FormDialog::saveRequested, dialog, [opener, d = dialog.data()] {
        // The write runs with its control busy; the dialog closes.
        opener->setEnabled(false);
        d->accept();
      });
      tx::detach(tx::openDialog(dialog.data()), "dialog");
    });
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Space);
    QTRY_VERIFY(dialog && dialog->isVisible());
    QTRY_COMPARE(focus(), dialog->findChild<QWidget*>(QStringLiteral("nameField")));
    QTest::keyClicks(focus(), QStringLiteral("Sara"));
    QTest::keyClick(focus(), Qt::Key_Return);
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QTRY_VERIFY(focus() && focus()->window() == navigator.get());
    auto* back = page->findChild<QWidget*>(QStringLiteral("backButton"));
    auto* refresh = page->findChild<QWidget*>(QStringLiteral("refreshButton"));
    QTRY_COMPARE(focus(), page);
    QVERIFY(focus() != back && focus() != refresh);
    // The action's next step (its outcome in a dialog of its own, a code shown) comes and goes
    // meanwhile: the keyboard still goes back to the control that started it.
    QPointer<QDialog> outcome = tx::makeMessageDialog(page, QStringLiteral("تم"), QStringLiteral("تم الحفظ."),
                                                      QStringLiteral("إغلاق"));
    tx::detach(tx::openDialog(outcome.data()), "outcome");
    QTRY_VERIFY(outcome && outcome->isVisible() && focus() && focus()->window() == outcome);
    QTest::keyClick(focus(), Qt::Key_Return);
    QTRY_VERIFY(!outcome || !outcome->isVisible());
    QTRY_COMPARE(focus(), page);
    opener->setEnabled(true);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(opener));
  }

  // F5 does what the page's refresh button does, however the page made its bar, and a page that
  // gives F5 a reload of its own still has exactly one (two would make the key do nothing).
  void f5RefreshesAPageWithARefreshButton_data() {
    QTest::addColumn<QString>("made");
    QTest::addRow("framed page") << "frame";
    QTest::addRow("framed page, own F5 after") << "frame and own";
    QTest::addRow("bar of its own") << "bar";
  }
  void f5RefreshesAPageWithARefreshButton() {
    QFETCH(QString, made);
    int reloads = 0, own = 0;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("refreshing"));
    auto* field = new QLineEdit;
    if (made == QLatin1String("bar")) {
      auto* column = new QVBoxLayout(page);
      QToolButton* refresh = PageKit::refreshButton(page, [&reloads] { ++reloads; });
      column->addWidget(makeAppBar(page, QStringLiteral("صفحة"), true, {refresh}));
      column->addWidget(field);
    } else {
      framePage(page, {.name = QStringLiteral("refreshing"), .reload = [&reloads] { ++reloads; }}).host->addWidget(field);
      if (made == QLatin1String("frame and own")) PageKit::addPullToRefresh(page, [&own] { ++own; });
    }
    navigator->replaceAll(page);
    field->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(field));
    QTest::keyClick(field, Qt::Key_F5);
    if (made == QLatin1String("frame and own")) {
      QCOMPARE(own, 1);
      QCOMPARE(reloads, 0);
    } else {
      QCOMPARE(reloads, 1);
    }
  }

  // Enter on a list in a dialog picks from it; it never answers the dialog for the row the list
  // happened to stand on: a choice last in a form opens its list, and a list of rows picks the
  // row the keyboard is on (Space as well).
  void enterOnAListPicks() {
    navigator->replaceAll(listPage(QStringLiteral("home"), 1));
    QWidget* home = navigator->currentPage();
    QPointer<FormDialog> form = new FormDialog(home, QStringLiteral("transferDialog"), QStringLiteral("نقل"),
                                               QStringLiteral("نقل"), AppIcon::Save);
    auto* box = new QComboBox(form);
    box->setObjectName(QStringLiteral("teacherChoice"));
    box->addItems({QStringLiteral("المعلم الأول"), QStringLiteral("المعلم الثاني")});
    form->column()->addWidget(box);
    form->addInput(box);
    QSignalSpy saves(form.data(), &FormDialog::saveRequested);
    tx::detach(tx::openDialog(form.data()), "form");
    QTRY_VERIFY(form && form->isVisible());
    box->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(box));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(box->view()->isVisible());
    QCOMPARE(saves.count(), 0);
    QVERIFY(form->isVisible());
    box->hidePopup();
    form->reject();
    QTRY_VERIFY(!form);

    QDialog* results = modalDialog(home, QStringLiteral("resultsDialog"));
    auto* list = new QListWidget(results);
    list->addItems({QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")});
    (new QVBoxLayout(results))->addWidget(list);
    int picked = -1;
    picksRow(list, [&picked, results](int row) {
      picked = row;
      results->accept();
    });
    std::optional<int> answer;
    QPointer<QDialog> open(results);
    tx::detach([](QPointer<QDialog> d, std::optional<int>* a) -> QCoro::Task<> { *a = co_await tx::openDialog(d); }(open, &answer),
               "results");
    QTRY_VERIFY(open && open->isVisible());
    list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), static_cast<QWidget*>(list));
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, int(QDialog::Accepted));
    QCOMPARE(picked, 1);
  }
};

QTEST_MAIN(TstFocusReturn)
#include "tst_focus_return.moc"
