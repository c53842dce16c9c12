#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/sections/data/sections_repository.h"
#include "app/features/sections/presentation/section_rules.h"

#include <QDate>
#include <QFrame>
#include <QWidget>
#include <functional>

// One event's card, in its section's colour: compact in the week grid (time and course), full in
// the day agenda (course, section, time and place).
class SectionEventCard : public QFrame {
  Q_OBJECT
 public:
  SectionEventCard(const CalendarEvent& event, bool compact, QWidget* parent = nullptr);
  const CalendarEvent& event() const { return event_; }
  static QString timeText(const SlotRow& slot);

 private:
  CalendarEvent event_;
};

// The fixed-geometry week: the hour column and seven day columns, Sunday next to the hours at
// the start side, with each day's events placed by their times.
class SectionsWeekGrid : public QWidget {
  Q_OBJECT
 public:
  explicit SectionsWeekGrid(QWidget* parent = nullptr);
  void showWeek(const SectionsSnapshot& state, const QDate& sunday);
  // The day area of a weekday, in the grid's coordinates.
  QRect dayArea(int weekday) const;
  // Fits the day columns to the room the grid is shown in; true when their width changed (the
  // week is then shown again).
  bool fitWidth(int room);
  int dayWidth() const { return dayWidth_; }
  static constexpr int kNarrowestDay = 140;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int columnX(int index) const;  // index 0 is the hour column, 1..7 the days
  // The hour labels and day headers stay from week to week; only the event cards are made again
  // (a discarded widget leaves its parent, and under the app's style sheet is styled again).
  QList<QWidget*> hourLabels_;
  QList<QWidget*> dayHeaders_;
  QList<QLabel*> dayDates_;
  QList<QWidget*> cards_;
  int dayWidth_;
};

// The calendar tab: the week's header with its navigation, two figures, and the week grid on a wide
// window or a day's agenda under a strip of day chips on a narrow one. It only reads the page's
// state; the week shown and the chosen day are its own.
class WeekCalendar : public QWidget {
  Q_OBJECT
 public:
  WeekCalendar(std::function<QDate()> today, QWidget* parent = nullptr);

  void setState(const SectionsSnapshot* state);
  int weekOffset() const { return weekOffset_; }
  int selectedWeekday() const { return selectedWeekday_; }
  // The Sunday of the week shown, computed afresh from today.
  QDate weekSunday() const;
  bool showsGrid() const;

  void previousWeek();
  void nextWeek();
  void goToday();
  void selectWeekday(int weekday);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void renderAgenda(const QDate& sunday);
  void chooseLayout();

  std::function<QDate()> today_;
  const SectionsSnapshot* state_ = nullptr;
  int weekOffset_ = 0;
  int selectedWeekday_ = 0;

  QLabel* title_;
  QLabel* range_;
  SummaryTiles* stats_;
  QStackedWidget* stack_;
  QScrollArea* gridScroll_;
  SectionsWeekGrid* grid_;
  QWidget* narrow_;
  FilterChips* dayChips_;
  QScrollArea* agendaScroll_;
  QWidget* agenda_ = nullptr;
};
