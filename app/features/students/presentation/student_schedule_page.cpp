/*
 * Shows the student's courses as foldable cards, each listing the active weekly appointments of
 * its sections. The constructor builds the widgets once and starts load(), whose result lands in
 * `schedule` or `errorText`; render() then picks the loading, error or content view. For content,
 * updateCourses() drops repeated courses, works out each course's appointments with
 * appointmentsFor() and stores them in `shownAppointments`, from which the cards are filled. Which
 * cards are open is kept in `openCourses`, outside the cards, and is trimmed to the courses still
 * present.
 */
#include "app/features/students/presentation/student_schedule_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/students/data/student_repository.h"
#include "app/features/students/data/student_rows.h"
#include "platform/async/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;
using ShownAppointment = StudentSchedulePage::ShownAppointment;

// A time as hours and minutes: "08:30:00" shows "08:30".
QString shownTime(const QString& t) { return t.size() < 5 ? t : t.left(5); }
}  // namespace

// One course: its header folds the appointments open and shut in place; a load refills its texts
// and its appointment entries, known by their ids, and nothing else.
class StudentSchedulePage::CourseCard : public QFrame {
 public:
  // Builds the card without course texts; fill() supplies them. `open` is the page's own set,
  // shared by all cards, and must outlive this one.
  CourseCard(QWidget* parent, const QString& id, QSet<QString>& open)
      : QFrame(parent) {
    setObjectName(QStringLiteral("scheduleCourse_") + id);
    setProperty("card", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    auto* header = new TapCard(this, QStringLiteral("scheduleCourseHeader"));
    header->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(header);
    row->addWidget(P::icon(header, QStringLiteral("book"), AppIcon::Book, {}, 22));
    auto* texts = new QVBoxLayout;
    title = P::label(header, {}, QStringLiteral("scheduleCourseTitle"), 0, true);
    // A title in Latin letters still starts at the page's start side.
    title->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    line = P::label(header, {}, QStringLiteral("scheduleCourseLine"), 0, false, P::grey);
    texts->addWidget(title);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    col->addWidget(header);
    entries = new QWidget(this);
    entries->setObjectName(QStringLiteral("scheduleAppointments"));
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    none = new LabelSlot(entries, [](QWidget* parent) {
      return P::label(parent, {}, QStringLiteral("noAppointmentsText"), 0, false, P::grey);
    });
    entryColumn->addWidget(none);
    // One entry an appointment, known by its id: a reload refills the entries that stay.
    appointmentEntries =
        (new KeyedItemColumn<ShownAppointment>(
             makeEntry, fillEntry, [](const ShownAppointment& a) { return a.row.id(); }, entries))
            ->comparedBy([](const ShownAppointment& a) { return rowSignature(a.row) + QLatin1Char('\n') + a.sectionName; });
    // The inner column takes the spacing of the column around it, so entries stand as far apart as
    // the line above them.
    appointmentEntries->setSpacing(entryColumn->spacing());
    entryColumn->addWidget(appointmentEntries);
    col->addWidget(entries);
    // Comes after the entries widget is made, because that widget is what the tap folds.
    P::makeFoldable(header, row, entries, open, id);
  }

  // The course row with the appointments the schedule kept for it.
  void fill(const CourseRow& course, const QList<ShownAppointment>& appointments) {
    title->setText(course.titleOr(QStringLiteral("مقرر")));
    const QString grade = course.gradeOr(QStringLiteral("غير محدد"));
    line->setText(QStringLiteral("الصف: ") + grade + QStringLiteral(" • ") + QString::number(appointments.size()) +
                  QStringLiteral(" موعد"));
    // The empty text clears the message when a reload brings appointments to a course that had
    // none.
    none->setText(appointments.empty() ? QStringLiteral("لا توجد مواعيد نشطة مسندة إليك في هذا المقرر.") : QString());
    // Entries are compared by the row's signature and the section name. The name comes from a
    // different row, so without it a renamed section would leave the old name on an unchanged
    // appointment.
    appointmentEntries->setItems(appointments);
    // An empty column would still take the spacing under the line above it.
    appointmentEntries->setVisible(!appointments.empty());
  }

 private:
  static QWidget* makeEntry(QWidget* parent) {
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("appointment"));
    // fillEntry casts the entry's layout to this type without a check, so the two must be changed
    // together.
    new QHBoxLayout(entry);
    return entry;
  }

  // Lays the entry again: it changes only when its appointment did.
  static void fillEntry(QWidget* entry, const ShownAppointment& shown) {
    // The code below only adds to the layout and removes nothing, so it counts on getting an entry
    // whose layout is empty.
    auto* er = static_cast<QHBoxLayout*>(entry->layout());
    er->addWidget(P::icon(entry, QStringLiteral("event_available"), AppIcon::Calendar, P::teal, 20));
    auto* lines = new QVBoxLayout;
    const ScheduleAppointmentRow& a = shown.row;
    lines->addWidget(P::label(entry,
                              dayName(int(shown.weekday)) + QStringLiteral(" • ") + shownTime(a.startsAt()) +
                                  QStringLiteral(" - ") + shownTime(a.endsAt()),
                              QStringLiteral("appointmentTime"), 0, true));
    // The section is always listed; the other parts appear only when they have text, so no
    // separator is left dangling.
    QStringList parts{QStringLiteral("الشعبة: ") + shown.sectionName};
    const QString location = a.location().trimmed();
    if (!location.isEmpty()) parts << QStringLiteral("المكان: ") + location;
    if (!a.effectiveFrom().isEmpty()) parts << QStringLiteral("يبدأ: ") + a.effectiveFrom();
    if (!a.effectiveUntil().isEmpty()) parts << QStringLiteral("ينتهي: ") + a.effectiveUntil();
    // Notes of blanks only are skipped, but other notes are shown as stored, whereas the location
    // is shown trimmed.
    const QString notes = a.notes();
    if (!notes.trimmed().isEmpty()) parts << notes;
    lines->addWidget(
        P::label(entry, parts.join(QStringLiteral(" • ")), QStringLiteral("appointmentDetails"), 0, false, P::grey));
    er->addLayout(lines, 1);
  }

  // Plain pointers: these widgets are children within the card and are deleted with it.
  QLabel* title;
  QLabel* line;
  QWidget* entries;
  LabelSlot* none;
  KeyedItemColumn<ShownAppointment>* appointmentEntries;
};

StudentSchedulePage::StudentSchedulePage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<StudentRepository>()), clock(services.clock()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentSchedulePage"),
                                           .title = QStringLiteral("جدولي الدراسي"),
                                           .centred = false,
                                           .reload = [this] { load(); }});
  refreshButton = frame.refresh;

  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(frame.host);
  auto* content = new QWidget(body->contentParent());
  body->setContent(content);
  content->setObjectName(QStringLiteral("scheduleContent"));
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  // This label and the list below share the content area; updateCourses() shows one and hides the
  // other.
  noCourses = P::label(content, QStringLiteral("لا توجد مقررات مسجل بها حاليًا."), QStringLiteral("noCoursesText"));
  noCourses->setAlignment(Qt::AlignCenter);
  contentColumn->addWidget(noCourses);
  const ScrollColumn scroll = scrollColumn(content, QStringLiteral("scheduleList"));
  list = scroll.scroll;
  QVBoxLayout* column = scroll.column;
  contentColumn->addWidget(list);
  QWidget* listContent = scroll.content;
  auto* intro = P::card(listContent, QStringLiteral("scheduleIntro"));
  auto* introRow = new QHBoxLayout(intro);
  introRow->addWidget(P::icon(intro, QStringLiteral("calendar"), AppIcon::Calendar, {}, 22));
  introRow->addWidget(
      P::label(intro, QStringLiteral("مواعيد الشعب المسندة إليك في كل مقرر. تُعرض المواعيد النشطة ضمن فترة سريانها."),
               {}),
      1);
  column->addWidget(intro);
  // The course cards, known by the course's id: a reload keeps every card that stays, open or
  // folded as it was, makes the new ones and drops the ones that went.
  courseCards = new KeyedColumn(
      makeViewed<CourseRow>([this](const CourseRow& course, QWidget* parent) -> QWidget* {
        // The card gets the page's set by reference, so a tap on any card is recorded where
        // updateCourses() can trim it.
        return new CourseCard(parent, course.id(), openCourses);
      }),
      fillViewed<CourseRow>([this](QWidget* card, const CourseRow& course) {
        // The cast holds because the maker above creates nothing but CourseCard. A course without
        // an entry in the map gets an empty list, which shows the message for no appointments.
        static_cast<CourseCard*>(card)->fill(course, shownAppointments.value(course.id()));
      }),
      listContent);
  column->addWidget(courseCards);
  column->addStretch();

  // Created after the widgets, because its callback render() uses the body, the button and the
  // cards, and before load(), which needs it.
  loads = new PageLoad(this, [this] { render(); });
  load();
}

// Days count from Sunday = 0 to Saturday = 6; a number outside that range gives an empty string
// instead of reading past the list.
QString StudentSchedulePage::dayName(int weekday) {
  static const QStringList names = {QStringLiteral("الأحد"),    QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),
                                    QStringLiteral("السبت")};
  return weekday >= 0 && weekday < 7 ? names[weekday] : QString();
}

// Joins the course to its sections and those to their appointments by id, then keeps the
// appointments whose next occurrence falls within their effective period. The result is ordered by
// weekday from Sunday, then by start time, and not by nearness to today.
QList<ShownAppointment> StudentSchedulePage::appointmentsFor(const QString& courseId,
                                                             const HeldRows<ScheduleSectionRow>& sections,
                                                             const HeldRows<ScheduleAppointmentRow>& appointments,
                                                             const QDate& today) {
  // The remainder turns Qt's Sunday, 7, into 0 and leaves the other days as they are, which
  // matches the weekday numbers of the rows.
  const int t = today.dayOfWeek() % 7;  // Qt counts Monday = 1 ... Sunday = 7
  QList<ShownAppointment> kept;
  for (const ScheduleSectionRow& section : sections) {
    if (section.courseId() != courseId) continue;
    const QString sectionId = section.id();
    // Counts by index because held(i) below needs the position of the row, not just the row.
    for (qsizetype i = 0; i < appointments.size(); ++i) {
      const ScheduleAppointmentRow appointment = appointments.at(i);
      if (appointment.sectionId() != sectionId) continue;
      const auto weekday = appointment.weekday();
      // A missing or out-of-range weekday has no date to test and no name to show, so the
      // appointment is left out.
      if (!weekday || *weekday < 0 || *weekday > 6) continue;
      // The next date with that weekday, today included, so 0 to 6 days ahead. On a Wednesday (3)
      // a Monday appointment (1) gives (1 - 3 + 7) % 7 = 5 days, and a Wednesday one gives 0.
      // Adding 7 keeps the remainder from going negative.
      const QDate day = today.addDays((*weekday - t + 7) % 7);
      const auto from = appointment.effectiveFromDay();
      const auto until = appointment.effectiveUntilDay();
      // The limits are tested against that next date, not against today: a Monday appointment that
      // takes effect next Monday already shows on the Wednesday before. Both end days are
      // included, and a missing limit leaves that side open.
      if (from && day < *from) continue;
      if (until && day > *until) continue;
      kept << ShownAppointment{appointments.held(i), section.name(), *weekday};
    }
  }
  // Times are compared as text, which gives clock order only while hours have two digits: "08:30"
  // sorts before "10:00". Appointments with equal day and time stay in the order they were
  // collected.
  std::stable_sort(kept.begin(), kept.end(), [](const ShownAppointment& a, const ShownAppointment& b) {
    if (a.weekday != b.weekday) return a.weekday < b.weekday;
    return shownTime(a.row.startsAt()) < shownTime(b.row.startsAt());
  });
  return kept;
}

void StudentSchedulePage::load() {
  // Cleared before the read starts, since render() tests the error before the content and an old
  // one would hide a good result.
  errorText.reset();
  loads->start<StudentRepository::WeeklySchedule>(
      repository->getMyWeeklySchedule(),
      [this](StudentRepository::WeeklySchedule read) { schedule = std::move(read); },
      // The lists keep what the last good load left in them.
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

// The order of the tests matters: while busy neither an error nor old content is shown, and after
// a failure the cards are left untouched behind the error view. The refresh button is off during a
// load, so it cannot start a second one.
void StudentSchedulePage::render() {
  const bool busy = loads->isBusy();
  refreshButton->setEnabled(!busy);
  if (busy) return body->showLoading();
  if (errorText) return body->showError(QStringLiteral("تعذر تحميل الجدول الدراسي"), *errorText, [this] { load(); });
  updateCourses();
  body->showContent();
}

void StudentSchedulePage::updateCourses() {
  noCourses->setVisible(schedule.courses.isEmpty());
  list->setVisible(!schedule.courses.isEmpty());
  // The weekday is taken from the local date, which can differ from the UTC one: 22:30 UTC is
  // already the next day at UTC+3.
  const QDate day = clock.nowUtc().toLocalTime().date();
  QSet<QString> kept;
  // The cards are known by course id, so one id may appear only once. The first row with an id
  // wins, and the ids gathered here also serve the clean-up of the open set below.
  const HeldRows<CourseRow> shown = schedule.courses.filtered([&kept](const CourseRow& course) {
    const QString id = course.id();
    if (kept.contains(id)) return false;
    kept.insert(id);
    return true;
  });
  // Must be filled before setRows() below, because filling a card reads its appointments from this
  // map. Clearing first drops courses that are no longer listed.
  shownAppointments.clear();
  for (const CourseRow& course : shown)
    shownAppointments.insert(course.id(),
                             appointmentsFor(course.id(), schedule.sections, schedule.appointments, day));
  courseCards->setRows(shown);
  // A course that went and comes back later starts folded.
  for (auto it = openCourses.begin(); it != openCourses.end();)
    it = kept.contains(*it) ? std::next(it) : openCourses.erase(it);
}
