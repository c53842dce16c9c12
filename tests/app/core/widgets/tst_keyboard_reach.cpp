#include "app/core/theme/app_theme.h"
#include "app/core/widgets/choice_card.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdlib>

// What the keyboard alone can do with the kit's controls under the client's theme: every control
// a click works is a Tab stop in the order it stands, shows a ring while the keyboard is on it,
// and answers Space and Enter; Enter in a dialog's field never presses a button nobody chose; a
// control the keyboard lands on is in sight.
namespace {

// A window with a field first, then what the case puts under it.
struct KeyWindow {
  QWidget window;
  QVBoxLayout* column;
  QLineEdit* start;
  KeyWindow() {
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(640, 480);
    column = new QVBoxLayout(&window);
    start = new QLineEdit(&window);
    start->setObjectName(QStringLiteral("start"));
    column->addWidget(start);
  }
  bool shown() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    start->setFocus(Qt::OtherFocusReason);
    return start->hasFocus();
  }
};

// A card holding one option, as pages make them.
QRadioButton* optionCard(QWidget* parent, QVBoxLayout* column, QButtonGroup* group, int id) {
  QFrame* card = PageKit::card(parent, QStringLiteral("option%1Card").arg(id));
  auto* row = new QHBoxLayout(card);
  auto* radio = new QRadioButton(QStringLiteral("خيار %1").arg(id), card);
  radio->setObjectName(QStringLiteral("option%1").arg(id));
  row->addWidget(radio);
  makeChoiceCard(card, radio);
  group->addButton(radio, id);
  column->addWidget(card);
  return radio;
}

QWidget* tab() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  return QApplication::focusWidget();
}

// The ring the theme draws around the control the keyboard is on, when one shows.
QFocusFrame* shownMark(QWidget* window) {
  for (QFocusFrame* mark : window->findChildren<QFocusFrame*>(QStringLiteral("focusMark")))
    if (mark->isVisible()) return mark;
  return nullptr;
}

}  // namespace

class TstKeyboardReach : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { AppTheme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }

  // A button the keyboard is on carries one mark, the ring around it: nothing is drawn inside the
  // button (the style's tinted box around the text read as a second, square mark).
  void aFocusedButtonIsMarkedOnce() {
    KeyWindow w;
    auto* outlined = PageKit::button(&w.window, QStringLiteral("طلب الانسحاب من المقرر"), QStringLiteral("outlined"), false);
    auto* filled = PageKit::button(&w.window, QStringLiteral("إرسال الطلب"), QStringLiteral("filled"), true);
    w.column->addWidget(outlined);
    w.column->addWidget(filled);
    QVERIFY(w.shown());
    for (QPushButton* button : {outlined, filled}) {
      const QImage before = button->grab().toImage();
      for (int i = 0; i < 10 && QApplication::focusWidget() != button; ++i) tab();
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
      QVERIFY(shownMark(&w.window));
      QCOMPARE(button->grab().toImage(), before);
    }
  }

  // Options of one group are a stop each, in the order they stand, ringed while the keyboard is on
  // them; Space chooses one, Enter another; a check box card toggles. The mouse puts the ring away.
  void choiceCardsAreStopsWorkedBySpaceAndEnter() {
    KeyWindow host;
    auto* group = new QButtonGroup(&host.window);
    QList<QRadioButton*> options;
    for (int i = 0; i < 3; ++i) options << optionCard(&host.window, host.column, group, i);
    QFrame* boxCard = PageKit::card(&host.window, QStringLiteral("boxCard"));
    auto* box = new QCheckBox(QStringLiteral("أوافق"), boxCard);
    (new QHBoxLayout(boxCard))->addWidget(box);
    makeChoiceCard(boxCard, box);
    host.column->addWidget(boxCard);
    auto* after = new QPushButton(QStringLiteral("التالي"), &host.window);
    host.column->addWidget(after);
    QVERIFY(host.shown());

    for (int i = 0; i < 3; ++i) {
      QCOMPARE(tab(), options[i]->parentWidget());
      QFocusFrame* mark = shownMark(&host.window);
      QVERIFY2(mark, "no ring around the focused option");
      QCOMPARE(mark->widget(), options[i]->parentWidget());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(group->checkedId(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(group->checkedId(), 1);
    QCOMPARE(QApplication::focusWidget(), options[1]->parentWidget());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(tab(), boxCard);
    QTest::keyClick(boxCard, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(box->isChecked());
    QTest::keyClick(boxCard, Qt::Key_Space);
    QVERIFY(!box->isChecked());
    QCOMPARE(tab(), after);

    // A click keeps working the card and takes the ring away.
    QTest::mouseClick(options[0]->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(group->checkedId(), 0);
    QVERIFY(!shownMark(&host.window));
  }

  // A card that answers a tap is a stop tapped by Space and Enter; one shown only as a card is not.
  // A plain check box and a button answer Enter as they answer Space.
  void tapCardsBoxesAndButtonsAnswerEnter() {
    KeyWindow host;
    auto* still = new TapCard(&host.window, QStringLiteral("still"));
    host.column->addWidget(still);
    auto* card = new TapCard(&host.window, QStringLiteral("card"));
    host.column->addWidget(card);
    QSignalSpy taps(card, &TapCard::tapped);
    auto* box = new QCheckBox(QStringLiteral("إدارة المقررات"), &host.window);
    host.column->addWidget(box);
    auto* button = new QPushButton(QStringLiteral("حفظ"), &host.window);
    host.column->addWidget(button);
    QSignalSpy presses(button, &QPushButton::clicked);
    QVERIFY(host.shown());

    QCOMPARE(tab(), card);
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Space);
    QCOMPARE(taps.size(), 2);
    QCOMPARE(tab(), box);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box->isChecked());
    QCOMPARE(tab(), button);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(presses.size(), 1);
    QVERIFY(shownMark(&host.window));
    QCOMPARE(shownMark(&host.window)->widget(), button);
  }

  // Every chip of a row is a stop (a button group kept only the chosen one); Enter chooses, and
  // a single choice stays single.
  void everyChipIsAStop() {
    KeyWindow host;
    auto* chips = new FilterChips(QStringLiteral("chips"),
                                  {{"all", QStringLiteral("الكل")}, {"paid", QStringLiteral("مدفوع")},
                                   {"late", QStringLiteral("متأخر")}},
                                  &host.window);
    host.column->addWidget(chips);
    QSignalSpy changed(chips, &FilterChips::chosenChanged);
    QVERIFY(host.shown());
    QCOMPARE(tab(), chips->chip("all"));
    QCOMPARE(tab(), chips->chip("paid"));
    QCOMPARE(tab(), chips->chip("late"));
    QTest::keyClick(chips->chip("late"), Qt::Key_Return);
    QCOMPARE(chips->current(), QStringLiteral("late"));
    QCOMPARE(chips->chosen(), QStringList{"late"});
    QTest::keyClick(chips->chip("late"), Qt::Key_Space);
    QCOMPARE(chips->chosen(), QStringList{"late"});
    QCOMPARE(changed.size(), 2);
    QTest::keyClick(chips->chip("late"), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), chips->chip("paid"));
  }

  // Enter in a dialog's field made Qt press the dialog's first button ("إلغاء"), closing it with
  // what was typed. Now it presses nothing the user did not choose; a focused button still answers.
  void enterInADialogsFieldPressesNoButtonNobodyChose() {
    KeyWindow host;
    QVERIFY(host.shown());
    QDialog* dialog = modalDialog(&host.window, QStringLiteral("dialog"));
    auto* column = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(dialog);
    column->addWidget(field);
    auto* cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
    auto* confirm = new QPushButton(QStringLiteral("تأكيد"), dialog);
    column->addWidget(cancel);
    column->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QVERIFY(testing::activated(dialog));
    field->setFocus();
    field->insert(QStringLiteral("حذف"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(field->text(), QStringLiteral("حذف"));
    QCOMPARE(tab(), cancel);
    QCOMPARE(tab(), confirm);
    QTest::keyClick(confirm, Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    delete dialog;
  }

  // A multi-line field made anywhere, however it was made, never takes a tab: Tab and Ctrl+Tab
  // move on to the next control, Shift+Tab and Ctrl+Shift+Tab back to the one before, and the
  // text stays as typed.
  void tabLeavesEveryMultiLineField_data() {
    QTest::addColumn<bool>("rich");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("forward");
    for (const bool rich : {false, true}) {
      const char* kind = rich ? "rich" : "plain";
      QTest::addRow("%s Tab", kind) << rich << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
      QTest::addRow("%s Ctrl+Tab", kind) << rich << int(Qt::Key_Tab) << int(Qt::ControlModifier) << true;
      QTest::addRow("%s Shift+Tab", kind) << rich << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false;
      QTest::addRow("%s Ctrl+Shift+Tab", kind)
          << rich << int(Qt::Key_Backtab) << int(Qt::ShiftModifier | Qt::ControlModifier) << false;
    }
  }
  void tabLeavesEveryMultiLineField() {
    QFETCH(bool, rich);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, forward);
    KeyWindow host;
    QWidget* field = rich ? static_cast<QWidget*>(new QTextEdit(&host.window))
                          : static_cast<QWidget*>(new QPlainTextEdit(&host.window));
    host.column->addWidget(field);
    auto* send = new QPushButton(QStringLiteral("إرسال"), &host.window);
    host.column->addWidget(send);
    QVERIFY(host.shown());
    QCOMPARE(tab(), field);
    QTest::keyClicks(field, QStringLiteral("a note"));
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), forward ? static_cast<QWidget*>(send) : host.start);
    const QString typed = rich ? static_cast<QTextEdit*>(field)->toPlainText()
                               : static_cast<QPlainTextEdit*>(field)->toPlainText();
    QCOMPARE(typed, QStringLiteral("a note"));
  }

  // A field focused by the page (or by Enter) far down a scrolling column is scrolled to, in the
  // inner column and the outer one alike.
  void aFocusedFieldIsInSight() {
    KeyWindow host;
    auto* outer = new QScrollArea(&host.window);
    outer->setWidgetResizable(true);
    auto* outerBody = new QWidget;
    auto* outerColumn = new QVBoxLayout(outerBody);
    auto* inner = new QScrollArea(outerBody);
    inner->setWidgetResizable(true);
    inner->setFixedHeight(300);
    auto* innerBody = new QWidget;
    auto* innerColumn = new QVBoxLayout(innerBody);
    QList<QLineEdit*> fields;
    for (int i = 0; i < 30; ++i) innerColumn->addWidget(fields.emplace_back(new QLineEdit(innerBody)));
    inner->setWidget(innerBody);
    for (int i = 0; i < 20; ++i) outerColumn->addWidget(new QLabel(QStringLiteral("سطر %1").arg(i), outerBody));
    outerColumn->addWidget(inner);
    outer->setWidget(outerBody);
    host.column->addWidget(outer, 1);
    QVERIFY(host.shown());
    QTRY_VERIFY(outer->verticalScrollBar()->maximum() > 0);
    QVERIFY(inner->verticalScrollBar()->maximum() > 0);

    QLineEdit* last = fields.last();
    last->setFocus(Qt::OtherFocusReason);
    const auto inSight = [](QWidget* w, QScrollArea* area) {
      return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
    };
    QTRY_VERIFY(inSight(last, inner));
    QVERIFY(inSight(last, outer));
  }

  // The ring is whole on every card: around a card with room about it, and inside the edge of a
  // card as wide as its column, whose column would otherwise cut the ring's sides away.
  void focusRingIsWholeOnEveryCard_data() {
    QTest::addColumn<int>("margin");
    QTest::addRow("card as wide as its column") << 0;
    QTest::addRow("card with room about it") << 16;
  }
  void focusRingIsWholeOnEveryCard() {
    QFETCH(int, margin);
    KeyWindow host;
    auto* columnWidget = new QWidget(&host.window);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(margin, margin, margin, margin);
    auto* card = new TapCard(columnWidget, QStringLiteral("wideCard"));
    card->setMinimumHeight(80);
    connect(card, &TapCard::tapped, card, [] {});
    column->addWidget(card);
    host.column->addWidget(columnWidget);
    QVERIFY(host.shown());
    QCOMPARE(tab(), card);
    QFocusFrame* mark = shownMark(&host.window);
    QVERIFY2(mark, "no ring around the focused card");
    QCoreApplication::processEvents();
    const QImage shot = host.window.grab().toImage();
    const QRect at(card->mapTo(&host.window, QPoint(0, 0)), card->size());
    // Ring-coloured pixels on each of the card's four sides, within a few pixels of its edge.
    const auto ringed = [&](QPoint from, QPoint step, int across) {
      for (int i = -AppTheme::focusMarkWidth - 1; i <= AppTheme::focusMarkWidth + 1; ++i) {
        const QPoint p = from + step * i;
        for (int j = -across / 4; j <= across / 4; ++j) {
          const QPoint q = p + QPoint(step.y(), step.x()) * j;
          if (!shot.rect().contains(q)) continue;
          const QColor c = shot.pixelColor(q);
          const QColor ring = QColor::fromRgba(AppTheme::focusMarkColor);
          if (std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
              std::abs(c.blue() - ring.blue()) < 40)
            return true;
        }
      }
      return false;
    };
    const QPoint mid = at.center();
    QVERIFY2(ringed(QPoint(at.left(), mid.y()), QPoint(1, 0), at.height()), "no ring on the left side");
    QVERIFY2(ringed(QPoint(at.right(), mid.y()), QPoint(1, 0), at.height()), "no ring on the right side");
    QVERIFY2(ringed(QPoint(mid.x(), at.top()), QPoint(0, 1), at.width()), "no ring on the top");
    QVERIFY2(ringed(QPoint(mid.x(), at.bottom()), QPoint(0, 1), at.width()), "no ring on the bottom");
  }
};

QTEST_MAIN(TstKeyboardReach)
#include "tst_keyboard_reach.moc"
