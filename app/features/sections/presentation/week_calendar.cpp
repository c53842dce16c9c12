/*
 * Shows a teacher's weekly slots, as a grid of seven day columns when there is width enough and as
 * a list of one day when there is not. The calendar keeps a week offset and a selected weekday,
 * and each change of these or of the snapshot goes through render, which refreshes the title,
 * figures, grid, day chips and agenda together. Both views take their events from the same rule
 * and draw them with the same card class in two forms. A resize only chooses the view again and
 * lays the grid out anew if its column width changed.
 */
#include "app/features/sections/presentation/week_calendar.h"
#include "platform/ui/plain_text.h"
#include "app/core/widgets/surface_style.h"

#include "app/core/widgets/column_box.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace R = SectionRules;

namespace {
using P = PageKit;

// Room under the grid and the agenda for the page's floating button.
constexpr int kCalendarFooter = 72;

// The section's colour seen through at that strength.
QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(alpha);
  return colour;
}

QToolButton* weekButton(QWidget* parent, AppIcon icon, const QString& tip, const QString& name) {
  return barButton(parent, icon, parent->palette().color(QPalette::WindowText), tip, name, 22);
}

ElidedLabel* calendarLine(QWidget* parent, const QString& text, const QString& name, int pixelSize, int weight,
                          const QColor& colour = {}) {
  auto* label = new ElidedLabel(text, parent);
  label->setObjectName(name);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  // Without a colour the label keeps the one it inherits from the palette.
  if (colour.isValid()) P::setColor(label, colour);
  return label;
}

}  // namespace

// ---- event card ---------------------------------------------------------------------------------

QString SectionEventCard::timeText(const SlotRow& slot) {
  return R::shortTime(slot.startsAt()) + QStringLiteral(" - ") + R::shortTime(slot.endsAt());
}

// Builds one of two forms. The compact one, for the grid, has only time and course; the other, for
// the agenda, adds the section, an optional place, a colour bar and a shadow. Both tint themselves
// with the section's colour, so a section is recognisable across days and views.
SectionEventCard::SectionEventCard(const CalendarEvent& event, bool compact, QWidget* parent)
    : QFrame(parent), event_(event) {
  setObjectName(compact ? QStringLiteral("eventCard") : QStringLiteral("agendaEventCard"));
  const QColor colour = R::sectionColour(event.sectionId);
  setProperty("sectionColour", colour.name());
  // One colour serves twice, at 9 per cent for the ground and 42 per cent for the border, so the
  // text stays readable on it.
  SurfaceStyle::apply(this, {.ground = withAlpha(colour, 0.09), .radius = 8, .border = withAlpha(colour, 0.42)});
  const QString course = event.courseTitle;
  if (compact) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 3, 6, 3);
    column->setSpacing(0);
    column->addWidget(calendarLine(this, timeText(event.slot), QStringLiteral("eventTime"), 11, 800, colour));
    column->addWidget(calendarLine(this, course, QStringLiteral("eventCourse"), 11, 800));
    column->addStretch();
    // The grid card has no line for the section and may cut the course short, so the tooltip
    // carries all three in full.
    setToolTip(tx::plainToolTip(timeText(event.slot) + QLatin1Char('\n') + course + QLatin1Char('\n') + event.sectionName));
    return;
  }
  auto* row = new QHBoxLayout(this);
  // No margin at the start, so the colour bar sits right at the card's edge.
  row->setContentsMargins(0, 0, 12, 0);
  row->setSpacing(12);
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("sectionBar"));
  bar->setFixedWidth(6);
  SurfaceStyle::apply(bar, {.ground = colour, .radius = 3});
  row->addWidget(bar);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(4);
  column->addWidget(calendarLine(this, course, QStringLiteral("eventCourse"), 15, 700));
  column->addWidget(
      calendarLine(this, QStringLiteral("الشعبة: ") + event.sectionName, QStringLiteral("eventSection"), 13, 400));
  auto* time = new QHBoxLayout;
  time->setSpacing(6);
  time->addWidget(P::icon(this, QStringLiteral("schedule"), AppIcon::Clock, colour, 16));
  time->addWidget(calendarLine(this, timeText(event.slot), QStringLiteral("eventTime"), 13, 700, colour), 1);
  column->addLayout(time);
  const QString location = event.slot.location().trimmed();
  // The place line, icon included, is left out when the location is blank or only spaces.
  if (!location.isEmpty()) {
    auto* place = new QHBoxLayout;
    place->setSpacing(6);
    place->addWidget(P::icon(this, QStringLiteral("place"), AppIcon::Place, P::grey, 16));
    place->addWidget(calendarLine(this, location, QStringLiteral("eventLocation"), 13, 400, P::grey), 1);
    column->addLayout(place);
  }
  row->addLayout(column, 1);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 1);
  shadow->setColor(QColor(0, 0, 0, 30));
  setGraphicsEffect(shadow);
}

// ---- week grid ----------------------------------------------------------------------------------

SectionsWeekGrid::SectionsWeekGrid(QWidget* parent) : QWidget(parent), dayWidth_(R::kDayColumnWidth) {
  setObjectName(QStringLiteral("weekGrid"));
  // The size is fixed and the scroll area does not resize its widget, so the grid scrolls where it
  // does not fit. The footer is part of the height, which lets the last hour scroll clear of the
  // floating button.
  setFixedSize(R::kHourColumnWidth + 7 * dayWidth_, R::kDayHeaderHeight + R::kDayHeight + kCalendarFooter);
}

// Adapts the day columns to the room and returns true only when their width changed. Headers and
// cards keep their old places until showWeek runs again, so the caller must call it after a true.
bool SectionsWeekGrid::fitWidth(int room) {
  // The day columns keep their width where the week fits; where it falls a little short (a
  // 1280-pixel window), they narrow so that Saturday is not cut, down to a width below which the
  // grid scrolls sideways instead.
  const int wanted = std::clamp((room - R::kHourColumnWidth) / 7, kNarrowestDay, R::kDayColumnWidth);
  // Most resizes on a wide window end here, because the width is already at its upper bound; the
  // cards are then not rebuilt.
  if (wanted == dayWidth_) return false;
  dayWidth_ = wanted;
  setFixedWidth(R::kHourColumnWidth + 7 * dayWidth_);
  return true;
}

// Index 0 is the hour column and 1 to 7 are Sunday to Saturday. With an hour column of 60, days of
// 100 and a total of 760, Sunday starts at 60 from left to right; mirrored it starts at 760 - 60 -
// 100 = 600, and Saturday at 760 - 660 - 100 = 0.
int SectionsWeekGrid::columnX(int index) const {
  const int left = index == 0 ? 0 : R::kHourColumnWidth + (index - 1) * dayWidth_;
  const int width = index == 0 ? R::kHourColumnWidth : dayWidth_;
  // Reading order: the hour column and then Sunday stand at the start side.
  return layoutDirection() == Qt::RightToLeft ? this->width() - left - width : left;
}

// Weekdays count from 0 for Sunday, while column 0 holds the hours, hence the shift by one.
QRect SectionsWeekGrid::dayArea(int weekday) const {
  return {columnX(weekday + 1), R::kDayHeaderHeight, dayWidth_, R::kDayHeight};
}

// Lays the week out. Hour labels and day headers are made on the first call and only moved or
// reworded later; the event cards are discarded and made anew each time. It uses the current day
// width, so fitWidth comes first when the room has changed.
void SectionsWeekGrid::showWeek(const SectionsSnapshot& state, const QDate& sunday) {
  for (QWidget* card : cards_) P::discard(card);
  cards_.clear();
  for (int hour = 0; hour < R::kHoursShown; ++hour) {
    if (hourLabels_.size() <= hour) {
      // The grid's first row is seven o'clock: hour 0 reads 07:00 and hour 3 reads 10:00.
      QLabel* label = P::label(this, QStringLiteral("%1:00").arg(7 + hour, 2, 10, QLatin1Char('0')),
                               QStringLiteral("hourLabel"), 11, false, P::grey);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      hourLabels_ << label;
    }
    // Set on each call, since a new width or direction moves the hour column; the 2 pixels keep
    // the text off the hour line.
    hourLabels_[hour]->setGeometry(columnX(0), R::kDayHeaderHeight + hour * R::kHourHeight + 2, R::kHourColumnWidth,
                                   20);
  }
  for (int day = 0; day < 7; ++day) {
    const QDate date = sunday.addDays(day);
    // Header and date label are appended together, so the same day index is valid in both lists.
    if (dayHeaders_.size() <= day) {
      auto* header = new QWidget(this);
      header->setObjectName(QStringLiteral("dayHeader"));
      header->setProperty("weekday", day);
      auto* column = new QVBoxLayout(header);
      column->setContentsMargins(4, 8, 4, 8);
      column->setSpacing(2);
      QLabel* name = P::label(header, R::weekdayName(day), QStringLiteral("dayName"), 14, true);
      QLabel* label = P::label(header, {}, QStringLiteral("dayDate"), 12, false, P::grey);
      name->setAlignment(Qt::AlignCenter);
      label->setAlignment(Qt::AlignCenter);
      column->addWidget(name);
      column->addWidget(label);
      dayHeaders_ << header;
      dayDates_ << label;
    }
    dayDates_[day]->setText(R::dateLabel(date));
    dayHeaders_[day]->setGeometry(columnX(day + 1), 0, dayWidth_, R::kDayHeaderHeight);
    const QRect area = dayArea(day);
    // In start order, each later card above the ones before it.
    for (const CalendarEvent& event : R::eventsForDay(state, day, date)) {
      // The place is measured from the top of the day's area, so the header's height is added
      // below through area.y().
      const R::GridPlace place =
          R::gridPlace(R::minutesOf(event.slot.startsAt()), R::minutesOf(event.slot.endsAt()));
      auto* card = new SectionEventCard(event, true, this);
      card->setProperty("weekday", day);
      // Inset by 3 pixels on each side, 6 in all, so the cards leave the column lines visible.
      card->setGeometry(area.x() + 3, area.y() + place.top, area.width() - 6, place.height);
      card->raise();
      cards_ << card;
    }
  }
  // A child added to a parent that is already visible stays hidden until it is shown, and this
  // method runs again long after the grid first appears.
  for (QWidget* part : hourLabels_ + dayHeaders_ + cards_) part->show();
  // The lines are painted and not built from widgets, so they need a repaint when the columns have
  // moved.
  update();
}

// Draws the hour and day lines under the cards, from the same column positions that place the
// cards.
void SectionsWeekGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor line(0xFFE0E0E0);
  painter.setPen(QPen(line, 1));
  // Which of the hour column and Saturday lies on the left depends on the reading direction, so
  // both ends are compared.
  const int gridLeft = std::min(columnX(0), columnX(7));
  const int gridRight = std::max(columnX(0), columnX(7)) + dayWidth_;
  // Runs one past the last hour, to close the grid at the bottom.
  for (int i = 0; i <= R::kHoursShown; ++i) {
    const int y = R::kDayHeaderHeight + i * R::kHourHeight;
    painter.drawLine(gridLeft, y, gridRight, y);
  }
  for (int day = 0; day < 7; ++day) {
    const QRect area = dayArea(day);
    painter.drawLine(area.left(), 0, area.left(), area.bottom());
    // QRect::right() is the last pixel inside the rectangle, so one is added to land on the
    // neighbouring column's left edge. Shared borders thus fall on the same pixel and stay one
    // line wide.
    painter.drawLine(area.right() + 1, 0, area.right() + 1, area.bottom());
  }
}

// ---- calendar -----------------------------------------------------------------------------------

WeekCalendar::WeekCalendar(std::function<QDate()> today, QWidget* parent) : QWidget(parent), today_(std::move(today)) {
  setObjectName(QStringLiteral("weekCalendar"));
  // Set before the render at the end, which needs a weekday for the chips and the agenda.
  selectedWeekday_ = R::weekdayOf(today_());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(12);

  QFrame* header = P::card(this, QStringLiteral("calendarHeader"));
  auto* headerColumn = new QVBoxLayout(header);
  auto* row = new QHBoxLayout;
  QToolButton* previous =
      weekButton(header, AppIcon::BackArrow, QStringLiteral("الأسبوع السابق"), QStringLiteral("previousWeekButton"));
  QToolButton* next =
      weekButton(header, AppIcon::ArrowForward, QStringLiteral("الأسبوع التالي"), QStringLiteral("nextWeekButton"));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = P::label(header, {}, QStringLiteral("weekTitle"), 17, true);
  range_ = P::label(header, {}, QStringLiteral("weekRange"), 12, false, P::grey);
  title_->setAlignment(Qt::AlignCenter);
  range_->setAlignment(Qt::AlignCenter);
  titles->addWidget(title_);
  titles->addWidget(range_);
  QPushButton* todayButton = P::button(header, QStringLiteral("اليوم"), QStringLiteral("todayButton"), false);
  row->addWidget(previous);
  row->addLayout(titles, 1);
  row->addWidget(next);
  row->addWidget(todayButton);
  headerColumn->addLayout(row);
  stats_ =
      new SummaryTiles({{QStringLiteral("weekEventsStat"), QStringLiteral("موعد هذا الأسبوع"),
                         palette().color(QPalette::Highlight), AppIcon::Calendar},
                        {QStringLiteral("activeSectionsStat"), QStringLiteral("شعبة نشطة"), P::teal, AppIcon::Family}},
                       header, 22);
  stats_->showAsCards();
  headerColumn->addWidget(stats_);
  column->addWidget(header);
  connect(previous, &QToolButton::clicked, this, [this] { previousWeek(); });
  connect(next, &QToolButton::clicked, this, [this] { nextWeek(); });
  connect(todayButton, &QPushButton::clicked, this, [this] { goToday(); });

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("calendarStack"));
  gridScroll_ = new QScrollArea(stack_);
  gridScroll_->setObjectName(QStringLiteral("weekGridScroll"));
  gridScroll_->setFrameShape(QFrame::NoFrame);
  gridScroll_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // Made without a parent because setWidget takes it over.
  grid_ = new SectionsWeekGrid;
  gridScroll_->setWidget(grid_);
  stack_->addWidget(gridScroll_);

  narrow_ = new QWidget(stack_);
  narrow_->setObjectName(QStringLiteral("dayAgendaView"));
  auto* narrowColumn = new QVBoxLayout(narrow_);
  narrowColumn->setContentsMargins(0, 0, 0, 0);
  QList<FilterChips::Chip> chips;
  // The chip's key is the weekday number as text, 0 to 6, which the handler below turns back into
  // a number.
  for (int day = 0; day < 7; ++day) chips << FilterChips::Chip{QString::number(day), R::weekdayName(day)};
  dayChips_ =
      new FilterChips(QStringLiteral("dayChips"), chips, narrow_, FilterChips::Choice::Single, QStringLiteral("day_"));
  narrowColumn->addWidget(dayChips_);
  connect(dayChips_, &FilterChips::chosenChanged, this, [this] { selectWeekday(dayChips_->current().toInt()); });
  agendaScroll_ = new QScrollArea(narrow_);
  agendaScroll_->setObjectName(QStringLiteral("dayAgenda"));
  agendaScroll_->setFrameShape(QFrame::NoFrame);
  agendaScroll_->setWidgetResizable(true);
  narrowColumn->addWidget(agendaScroll_, 1);
  stack_->addWidget(narrow_);
  column->addWidget(stack_, 1);
  // Must stay last: it writes to the labels, chips, grid and scroll areas made above. It copes
  // with there being no snapshot yet.
  render();
}

void WeekCalendar::setState(const SectionsSnapshot* state) {
  // Only the pointer is kept, so the snapshot must live until another is set. Changes made inside
  // it appear at the next render; null shows an empty week.
  state_ = state;
  render();
}

// Worked out from today's date on each call, so an offset of 0 keeps meaning the current week
// after midnight on Saturday. The PDF export asks here too and therefore prints the week on
// screen.
QDate WeekCalendar::weekSunday() const { return R::weekStart(today_(), weekOffset_); }

bool WeekCalendar::showsGrid() const { return stack_->currentWidget() == gridScroll_; }

void WeekCalendar::previousWeek() {
  --weekOffset_;
  render();
}

void WeekCalendar::nextWeek() {
  ++weekOffset_;
  render();
}

// Resets the day as well as the week; otherwise the agenda would open this week at whichever
// weekday was last chosen.
void WeekCalendar::goToday() {
  weekOffset_ = 0;
  selectedWeekday_ = R::weekdayOf(today_());
  render();
}

void WeekCalendar::selectWeekday(int weekday) {
  // The number is used as an offset from Sunday, so one outside 0 to 6 would show a day of another
  // week.
  if (weekday < 0 || weekday > 6) return;
  selectedWeekday_ = weekday;
  render();
}

void WeekCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  chooseLayout();
}

// Chooses grid or agenda by the calendar's own width, then fits the grid's columns to the scroll
// area. It runs on each resize and at the end of render.
void WeekCalendar::chooseLayout() {
  stack_->setCurrentWidget(width() >= R::kGridFromWidth ? static_cast<QWidget*>(gridScroll_) : narrow_);
  // The room beside a vertical scroll bar, which the grid's height always brings.
  const int room = gridScroll_->width() - gridScroll_->verticalScrollBar()->sizeHint().width();
  // The cards are placed in absolute coordinates, so a new column width means laying the week out
  // again.
  if (grid_->fitWidth(room)) grid_->showWeek(state_ ? *state_ : SectionsSnapshot(), weekSunday());
}

// Brings each part in line with the current state, week and weekday. It is called after any change
// of these, and the order matters at the end: the week is laid out before chooseLayout, which
// repeats that only if the column width changes.
void WeekCalendar::render() {
  static const SectionsSnapshot none;
  const SectionsSnapshot& state = state_ ? *state_ : none;
  const QDate sunday = weekSunday();
  const QDate saturday = sunday.addDays(6);
  title_->setText(weekOffset_ == 0 ? QStringLiteral("هذا الأسبوع") : QStringLiteral("الأسبوع الدراسي"));
  QString range = R::dateLabel(sunday) + QStringLiteral(" — ") + R::dateLabel(saturday);
  // The year is written only when it holds for both ends, so a week from 29 December to 4 January
  // shows none.
  if (sunday.year() == saturday.year()) range += QLatin1Char(' ') + QString::number(sunday.year());
  range_->setText(range);
  int events = 0;
  // Counted with the rule that fills the grid, so the figure equals the number of cards in the
  // week.
  for (int day = 0; day < 7; ++day) events += int(R::eventsForDay(state, day, sunday.addDays(day)).size());
  int active = 0;
  // Counts active sections in the whole snapshot; unlike the events, this figure does not change
  // with the week.
  for (const SectionRow section : state.sections) active += section.isActive() ? 1 : 0;
  stats_->setValue(QStringLiteral("weekEventsStat"), QString::number(events));
  stats_->setValue(QStringLiteral("activeSectionsStat"), QString::number(active));
  grid_->showWeek(state, sunday);
  // The chips stay in place and only their text changes, so each shows its weekday with the date
  // it has in the shown week.
  for (int day = 0; day < 7; ++day)
    if (QPushButton* chip = dayChips_->chip(QString::number(day)))
      chip->setText(R::weekdayName(day) + QLatin1Char(' ') + R::dateLabel(sunday.addDays(day)));
  dayChips_->setCurrent(QString::number(selectedWeekday_));
  renderAgenda(sunday);
  chooseLayout();
}

void WeekCalendar::renderAgenda(const QDate& sunday) {
  static const SectionsSnapshot none;
  const SectionsSnapshot& state = state_ ? *state_ : none;
  // The agenda is a passive list of one day: it is laid again for the day and week shown, while
  // its scroll area (and so the tab around it) stays.
  // The new list goes into the scroll area while it is empty, and is filled there (a styled widget
  // moved to another parent is styled again).
  QVBoxLayout* column = nullptr;
  QWidget* list = columnBox(nullptr, QStringLiteral("agendaList"), column, 10, {0, 4, 0, kCalendarFooter});
  // Taken out first because setWidget deletes the widget it replaces at once. Once taken it
  // belongs to nobody, so it is discarded below; on the first call there is none.
  QWidget* old = agendaScroll_->takeWidget();
  agendaScroll_->setWidget(list);
  agenda_ = list;
  if (old) P::discard(old);
  const QList<CalendarEvent> events = R::eventsForDay(state, selectedWeekday_, sunday.addDays(selectedWeekday_));
  if (events.isEmpty()) {
    // This stretch and the one after the hint centre the empty message vertically.
    column->addStretch();
    QLabel* icon = P::icon(list, QStringLiteral("event_busy"), AppIcon::Calendar, P::grey, 64);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* line = P::label(list, QStringLiteral("لا توجد مواعيد في ") + R::weekdayName(selectedWeekday_),
                            QStringLiteral("agendaEmptyTitle"), 16, true);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    QLabel* hint = P::label(list, QStringLiteral("يمكنك إضافة موعد من تبويب الشعب والمواعيد."),
                            QStringLiteral("agendaEmptyText"), 0, false, P::grey);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch();
  } else {
    for (const CalendarEvent& event : events) column->addWidget(new SectionEventCard(event, false, list));
    // Takes up the spare height, so that a few cards stay together at the top.
    column->addStretch();
  }
}
