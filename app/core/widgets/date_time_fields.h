#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QTime>
#include <QWidget>

class QDateEdit;
class QFrame;
class QTimeEdit;
class QToolButton;

// The kit's month calendar: Arabic month and day names in a right-to-left grid, with the day and
// year numbers in Latin digits as every other date of the client is written.
class ArabicCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit ArabicCalendar(QWidget* parent = nullptr);
};

// A date the user types or picks: the date as "yyyy/MM/dd", digits and separators left to right
// inside the right-to-left page ("dateEditor"), typed digits fill the section under the cursor and
// the up and down keys step it; the calendar sign beside it ("calendarButton") opens the month
// calendar under the field, or the calendar stands below the field when it is Inline. Dates outside
// the range are refused: setDate() and typing stop at its ends.
class DateField : public QWidget {
  Q_OBJECT
 public:
  enum class CalendarShown { Popup, Inline };
  explicit DateField(QWidget* parent = nullptr, const QString& name = {}, CalendarShown shown = CalendarShown::Popup);

  // The field starts on no day of ours: its owner sets the one to show (today from the services'
  // clock, say).
  QDate date() const;
  void setDate(QDate date);
  // Both ends are allowed; an invalid end leaves that side open.
  void setRange(QDate minimum, QDate maximum);
  QDate minimum() const;
  QDate maximum() const;
  // What the field shows ("2099/05/10").
  QString text() const;
  QDateEdit* editor() const { return editor_; }
  // The inline calendar, or the popup's (made on first use).
  ArabicCalendar* calendar();
  // Opens the popup calendar under the field; an inline calendar is always shown.
  void showCalendar();
  bool calendarVisible() const;

 signals:
  void dateChanged(QDate date);

 private:
  void pickedInCalendar(QDate date);

  QDateEdit* editor_;
  QToolButton* calendarButton_ = nullptr;
  QFrame* popup_ = nullptr;
  ArabicCalendar* calendar_ = nullptr;
  CalendarShown shown_;
};

// A time of day in hours and minutes, shown "HH:mm" left to right (00:52 stays 00:52 in a
// right-to-left page) in "timeEditor". Typed digits fill hours then minutes; the up and down keys
// and the two arrow buttons ("timeUpButton", "timeDownButton") step the section under the cursor
// (the hours until another is chosen), wrapping round the day.
class TimeField : public QWidget {
  Q_OBJECT
 public:
  explicit TimeField(QWidget* parent = nullptr, const QString& name = {});

  // Whole minutes: seconds are dropped.
  QTime time() const;
  void setTime(QTime time);
  // What the field shows ("00:52").
  QString text() const;
  QTimeEdit* editor() const { return editor_; }

 signals:
  void timeChanged(QTime time);

 private:
  QTimeEdit* editor_;
};
