#include "app/core/widgets/date_time_fields.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Arabic month and day names ("يناير", "السبت") with Latin digits, as the client writes numbers
// everywhere: of the Arabic locales, the Emirates' has both and starts the week on Saturday.
QLocale calendarNames() { return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates); }

// The toolkit's editors lay their sections out by the page's direction and read digits by the
// locale's: in a right-to-left Arabic page "00:52" is drawn "52:00" and typed Latin digits are
// refused. The editor is a left-to-right island reading and writing Latin digits; its own spin
// buttons are left out (the field offers its own, drawn to fit the theme's rounded frame).
void makeLatinIsland(QDateTimeEdit* editor, const QString& format) {
  editor->setLocale(QLocale::c());
  editor->setLayoutDirection(Qt::LeftToRight);
  editor->setDisplayFormat(format);
  editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
  editor->setAlignment(Qt::AlignCenter);
  editor->setKeyboardTracking(true);
  editor->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers);
  // Wide enough for every digit of the widest value plus the theme's padding.
  const int digits = editor->fontMetrics().horizontalAdvance(format) + 48;
  editor->setMinimumWidth(digits);
}

QToolButton* fieldSign(QWidget* parent, AppIcon icon, const QString& name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, parent->palette().color(QPalette::ButtonText), 22));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(tx::plainToolTip(tip));
  button->setAccessibleName(tip);
  // The editor keeps the focus, and with it the section the arrows step.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

ArabicCalendar::ArabicCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setLocale(calendarNames());
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setGridVisible(false);
  // The toolkit paints Saturday and Sunday red whatever the locale's weekend: every day reads alike.
  QTextCharFormat day;
  day.setForeground(palette().color(QPalette::Text));
  for (int d = Qt::Monday; d <= Qt::Sunday; ++d) setWeekdayTextFormat(Qt::DayOfWeek(d), day);
  setMinimumSize(sizeHint().expandedTo(QSize(340, 280)));
}

DateField::DateField(QWidget* parent, const QString& name, CalendarShown shown)
    : QWidget(parent), editor_(new QDateEdit(this)), shown_(shown) {
  setObjectName(name);
  editor_->setObjectName(QStringLiteral("dateEditor"));
  makeLatinIsland(editor_, QStringLiteral("yyyy/MM/dd"));
  connect(editor_, &QDateEdit::dateChanged, this, [this](QDate date) {
    if (calendar_ && calendar_->selectedDate() != date) calendar_->setSelectedDate(date);
    emit dateChanged(date);
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(editor_);
  column->addLayout(row);
  if (shown_ == CalendarShown::Popup) {
    calendarButton_ = fieldSign(this, AppIcon::Calendar, QStringLiteral("calendarButton"), QStringLiteral("التقويم"));
    connect(calendarButton_, &QToolButton::clicked, this, &DateField::showCalendar);
    row->addWidget(calendarButton_);
  } else {
    column->addWidget(calendar());
  }
  row->addStretch();
}

QDate DateField::date() const { return editor_->date(); }

void DateField::setDate(QDate date) {
  if (!date.isValid()) return;
  editor_->setDate(date);
}

void DateField::setRange(QDate minimum, QDate maximum) {
  editor_->setDateRange(minimum.isValid() ? minimum : QDate(100, 1, 1),
                        maximum.isValid() ? maximum : QDate(9999, 12, 31));
  if (calendar_) calendar_->setDateRange(editor_->minimumDate(), editor_->maximumDate());
}

QDate DateField::minimum() const { return editor_->minimumDate(); }
QDate DateField::maximum() const { return editor_->maximumDate(); }
QString DateField::text() const { return editor_->text(); }

ArabicCalendar* DateField::calendar() {
  if (calendar_) return calendar_;
  QWidget* owner = this;
  if (shown_ == CalendarShown::Popup) {
    // A popup window of its own: it closes on a click elsewhere or Esc, like the toolkit's menus.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("calendarPopup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    popup_->setLayoutDirection(layoutDirection());
    auto* box = new QVBoxLayout(popup_);
    box->setContentsMargins(4, 4, 4, 4);
    owner = popup_;
  }
  calendar_ = new ArabicCalendar(owner);
  calendar_->setObjectName(QStringLiteral("dateCalendar"));
  calendar_->setDateRange(editor_->minimumDate(), editor_->maximumDate());
  calendar_->setSelectedDate(editor_->date());
  if (popup_) popup_->layout()->addWidget(calendar_);
  // A click picks the day; in a popup it also closes the calendar.
  connect(calendar_, &QCalendarWidget::clicked, this, &DateField::pickedInCalendar);
  connect(calendar_, &QCalendarWidget::activated, this, &DateField::pickedInCalendar);
  connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
    if (shown_ == CalendarShown::Inline) editor_->setDate(calendar_->selectedDate());
  });
  return calendar_;
}

void DateField::pickedInCalendar(QDate date) {
  editor_->setDate(date);
  if (popup_) popup_->hide();
}

void DateField::showCalendar() {
  ArabicCalendar* shownCalendar = calendar();
  if (!popup_) return;
  shownCalendar->setSelectedDate(editor_->date());
  popup_->adjustSize();
  // Under the field, aligned with its start side.
  const QPoint below =
      layoutDirection() == Qt::RightToLeft ? QPoint(width() - popup_->width(), height()) : QPoint(0, height());
  popup_->move(mapToGlobal(below));
  popup_->show();
  shownCalendar->setFocus();
}

bool DateField::calendarVisible() const { return calendar_ && calendar_->isVisible(); }

TimeField::TimeField(QWidget* parent, const QString& name) : QWidget(parent), editor_(new QTimeEdit(this)) {
  setObjectName(name);
  editor_->setObjectName(QStringLiteral("timeEditor"));
  makeLatinIsland(editor_, QStringLiteral("HH:mm"));
  editor_->setWrapping(true);
  editor_->setTime(QTime(0, 0));
  editor_->setCurrentSection(QDateTimeEdit::HourSection);
  connect(editor_, &QTimeEdit::timeChanged, this,
          [this](QTime time) { emit timeChanged(QTime(time.hour(), time.minute())); });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(editor_);
  QToolButton* up = fieldSign(this, AppIcon::ArrowUp, QStringLiteral("timeUpButton"), QStringLiteral("زيادة"));
  QToolButton* down = fieldSign(this, AppIcon::ArrowDown, QStringLiteral("timeDownButton"), QStringLiteral("إنقاص"));
  up->setAutoRepeat(true);
  down->setAutoRepeat(true);
  connect(up, &QToolButton::clicked, editor_, [this] { editor_->stepBy(1); });
  connect(down, &QToolButton::clicked, editor_, [this] { editor_->stepBy(-1); });
  row->addWidget(up);
  row->addWidget(down);
  row->addStretch();
}

QTime TimeField::time() const {
  const QTime t = editor_->time();
  return QTime(t.hour(), t.minute());
}

void TimeField::setTime(QTime time) {
  if (!time.isValid()) return;
  editor_->setTime(QTime(time.hour(), time.minute()));
}

QString TimeField::text() const { return editor_->text(); }
