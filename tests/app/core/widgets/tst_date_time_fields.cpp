/*
 * Drives the date and time fields the way a user would, with typed digits, arrow buttons, arrow
 * keys and calendar clicks, then checks the value held, the text shown and the change signal. Each
 * test builds a fresh PageHost and shows a page with one field before touching it, because focus,
 * key presses and geometry need a shown widget. Later checks read the drawn result: cursor
 * positions, button geometry and the cells of the calendar's grid.
 */
#include "app/core/widgets/date_time_fields.h"
#include "tests/support/page_host.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testing;

namespace {

// A right-to-left page holding the fields, as a dialog of the client does.
QWidget* pageWith(QWidget* field) {
  auto* page = new QWidget;
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(page);
  column->addWidget(field);
  // The stretch takes the spare height, so the field stays at the top at its own height.
  column->addStretch();
  return page;
}

// Clicks into the editor's section at `section` as a user would, and types.
void typeInto(QDateTimeEdit* editor, QDateTimeEdit::Section section, const QString& keys) {
  editor->setFocus();
  // Selecting a section also selects its text, so the first key replaces the old digits. Focus
  // comes first, since gaining it may move the selection.
  editor->setSelectedSection(section);
  QTest::keyClicks(editor, keys);
}

// Where the line edit draws its cursor before the character at `position`.
int cursorX(QLineEdit* line, int position) {
  // This moves the line edit's real cursor, and the x returned is in that line edit's own
  // coordinates, so compare values from the same line edit only.
  line->setCursorPosition(position);
  return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data"; QFETCH reads a
// column by its exact name and type.
class TstDateTimeFields : public QObject {
  Q_OBJECT

 private slots:
  // Whatever way the time was given, typed digits, the arrows or the arrow keys, the field holds
  // it and writes it hours first, left to right, inside the right-to-left page.
  void timeTypedAndStepped_data() {
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QTime>("expected");
    QTest::addColumn<QString>("shown");
    // The four digits are typed from the hours on: "00" fills that section, the editor moves on by
    // itself, and "52" lands in the minutes.
    QTest::addRow("typed hours and minutes") << QTime(9, 0) << "type:0052" << QTime(0, 52) << "00:52";
    QTest::addRow("typed minutes only") << QTime(14, 0) << "minutes:30" << QTime(14, 30) << "14:30";
    // The hours wrap from 23 to 0 and the minutes stay at 52. No section is chosen first, so this
    // row also relies on the hours being the current one.
    QTest::addRow("up arrow steps the hours") << QTime(23, 52) << "up" << QTime(0, 52) << "00:52";
    QTest::addRow("down arrow on the minutes") << QTime(0, 53) << "minutes-down" << QTime(0, 52) << "00:52";
    QTest::addRow("arrow keys") << QTime(1, 52) << "key-down" << QTime(0, 52) << "00:52";
    // Seconds are dropped: 00:52:41 must come back as exactly 00:52:00. An empty "how" matches no
    // branch below, so only the starting value is tested.
    QTest::addRow("set in code") << QTime(0, 52, 41) << "" << QTime(0, 52) << "00:52";
  }
  void timeTypedAndStepped() {
    QFETCH(QTime, start);
    QFETCH(QString, how);
    QFETCH(QTime, expected);
    QFETCH(QString, shown);
    PageHost host;
    auto* field = new TimeField(nullptr, QStringLiteral("time"));
    host.show(pageWith(field));
    field->setTime(start);
    // Attached after the starting time is set, so it records only what the user's action causes.
    QSignalSpy changed(field, &TimeField::timeChanged);
    QTimeEdit* editor = field->editor();
    if (how.startsWith(QLatin1String("type:"))) {
      typeInto(editor, QDateTimeEdit::HourSection, how.mid(5));
    } else if (how.startsWith(QLatin1String("minutes:"))) {
      typeInto(editor, QDateTimeEdit::MinuteSection, how.mid(8));
    } else if (how == QLatin1String("up")) {
      field->findChild<QToolButton*>(QStringLiteral("timeUpButton"))->click();
    } else if (how == QLatin1String("minutes-down")) {
      editor->setFocus();
      editor->setCurrentSection(QDateTimeEdit::MinuteSection);
      field->findChild<QToolButton*>(QStringLiteral("timeDownButton"))->click();
    } else if (how == QLatin1String("key-down")) {
      editor->setFocus();
      editor->setCurrentSection(QDateTimeEdit::HourSection);
      QTest::keyClick(editor, Qt::Key_Down);
    }
    QCOMPARE(field->time(), expected);
    QCOMPARE(field->text(), shown);
    // Typing may signal at several keys, so the last signal must carry the final time. At least
    // one is required, as last() cannot be read from an empty spy.
    if (!how.isEmpty()) QCOMPARE(changed.last().at(0).toTime(), expected);
  }

  // 00:52 reads 00:52 on screen: the zeros of the hours are drawn left of the minutes, and the
  // field and its arrows are whole inside the page.
  void timeDrawnHoursFirst() {
    PageHost host;
    auto* field = new TimeField(nullptr, QStringLiteral("time"));
    QWidget* page = pageWith(field);
    host.show(page);
    field->setTime(QTime(0, 52));
    // Lets pending layout and paint events run before positions are measured.
    QCoreApplication::processEvents();
    QTimeEdit* editor = field->editor();
    QCOMPARE(editor->layoutDirection(), Qt::LeftToRight);
    QLineEdit* line = editor->findChild<QLineEdit*>();
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("00:52"));
    // Drawn: the line edit puts "00" at the left of "52" (a right-to-left run would swap them).
    const int left = cursorX(line, 0);
    // Position 5 is after the last of the five characters in "00:52", and position 0 is before the
    // first.
    const int right = cursorX(line, 5);
    QVERIFY2(left < right, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    for (const char* name : {"timeUpButton", "timeDownButton"}) {
      auto* button = field->findChild<QToolButton*>(QLatin1String(name));
      QVERIFY(button->isVisible());
      QVERIFY(field->rect().contains(button->geometry()));
      QVERIFY(button->width() >= button->iconSize().width());
    }
    QVERIFY(editor->width() >= editor->minimumSizeHint().width());
    QVERIFY(saveScreenshot(page, QStringLiteral("kit_time_field")));
  }

  // A date typed or picked in the calendar is the field's date; the range bounds both.
  void dateTypedPickedAndBounded_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("expected");
    QTest::addRow("typed day") << "type-day:10" << QDate(2099, 5, 10);
    QTest::addRow("arrow key on the month") << "key-month-up" << QDate(2099, 6, 1);
    QTest::addRow("picked in the calendar") << "pick" << QDate(2099, 5, 20);
    // Dates outside the range are pulled to the nearest end: 2099-04-01 becomes 2099-05-01, and
    // 2101-01-01 in the next row becomes 2100-01-01.
    QTest::addRow("before the range") << "set:2099-04-01" << QDate(2099, 5, 1);
    QTest::addRow("after the range") << "set:2101-01-01" << QDate(2100, 1, 1);
  }
  void dateTypedPickedAndBounded() {
    QFETCH(QString, how);
    QFETCH(QDate, expected);
    PageHost host;
    auto* field = new DateField(nullptr, QStringLiteral("date"));
    host.show(pageWith(field));
    // The range is set before the date, and the starting date is its lower end, so every row
    // starts from a valid value.
    field->setRange(QDate(2099, 5, 1), QDate(2100, 1, 1));
    field->setDate(QDate(2099, 5, 1));
    QSignalSpy changed(field, &DateField::dateChanged);
    QDateEdit* editor = field->editor();
    if (how.startsWith(QLatin1String("type-day:"))) {
      typeInto(editor, QDateTimeEdit::DaySection, how.mid(9));
    } else if (how == QLatin1String("key-month-up")) {
      editor->setFocus();
      editor->setCurrentSection(QDateTimeEdit::MonthSection);
      QTest::keyClick(editor, Qt::Key_Up);
    } else if (how == QLatin1String("pick")) {
      field->findChild<QToolButton*>(QStringLiteral("calendarButton"))->click();
      QTRY_VERIFY(field->calendarVisible());
      QCOMPARE(field->calendar()->minimumDate(), QDate(2099, 5, 1));
      // Emitting the signal stands in for a mouse click on a day. The field must take the date
      // from the signal and close the calendar, which is waited for.
      emit field->calendar()->clicked(QDate(2099, 5, 20));
      QTRY_VERIFY(!field->calendarVisible());
    } else if (how.startsWith(QLatin1String("set:"))) {
      field->setDate(QDate::fromString(how.mid(4), Qt::ISODate));
    }
    QCOMPARE(field->date(), expected);
    QCOMPARE(field->text(), expected.toString(QStringLiteral("yyyy/MM/dd")));
    // The row that ends on the starting date need not signal a change, so its spy may be empty and
    // is not read.
    if (expected != QDate(2099, 5, 1)) QCOMPARE(changed.last().at(0).toDate(), expected);
  }

  // The calendar speaks Arabic: month and day names, right to left, with Latin numbers.
  void calendarInArabic() {
    PageHost host;
    auto* field = new DateField(nullptr, QStringLiteral("date"), DateField::CalendarShown::Inline);
    QWidget* page = pageWith(field);
    host.show(page);
    field->setDate(QDate(2099, 5, 10));
    ArabicCalendar* calendar = field->calendar();
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->layoutDirection(), Qt::RightToLeft);
    // These are the object names Qt gives the buttons inside its own calendar widget, so the
    // lookup depends on Qt's internals.
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    QVERIFY(month && year);
    QCOMPARE(month->text(), QStringLiteral("مايو"));
    QCOMPARE(year->text(), QStringLiteral("2099"));
    // Selecting in code, without a click, must still turn the page to June and update the field.
    calendar->setSelectedDate(QDate(2099, 6, 3));
    QCOMPARE(month->text(), QStringLiteral("يونيو"));
    QCOMPARE(field->date(), QDate(2099, 6, 3));
    // The grid: Arabic day names over Latin day numbers.
    auto* grid = calendar->findChild<QAbstractItemView*>();
    QVERIFY(grid);
    QStringList cells;
    // Reads the whole model, where the day names are cells like the day numbers.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      for (int c = 0; c < grid->model()->columnCount(); ++c) cells << grid->model()->index(r, c).data().toString();
    QVERIFY2(cells.contains(QStringLiteral("السبت")) && cells.contains(QStringLiteral("الجمعة")),
             qPrintable(cells.join(',')));
    QVERIFY2(cells.contains(QStringLiteral("3")) && cells.contains(QStringLiteral("30")), qPrintable(cells.join(',')));
    // U+0660 to U+0669 are the Arabic-Indic digits; a single one in any cell fails the test.
    for (const QString& cell : cells)
      for (const QChar ch : cell) QVERIFY2(ch < QChar(0x0660) || ch > QChar(0x0669), qPrintable(cell));
    QVERIFY(calendar->width() >= calendar->minimumSizeHint().width());
    QVERIFY(saveScreenshot(page, QStringLiteral("kit_date_field_calendar")));
  }
};

// Supplies main() with the application object widgets need. The moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstDateTimeFields)
#include "tst_date_time_fields.moc"
