#include "app/features/students/presentation/student_schedule_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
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
using tx::Json;
using tx::JsonList;

// The weekday of a row, Sunday = 0; a missing one counts as Sunday; none when it is no whole number.
std::optional<qint64> weekdayOf(const Json& row) {
  const Json& value = ScheduleAppointmentRow(row).weekdayValue();
  if (value.is_null()) return 0;
  return tx::intOf(value);
}

// A time as hours and minutes: "08:30:00" shows "08:30".
QString shownTime(const QString& t) { return t.size() < 5 ? t : t.left(5); }
}  // namespace

// One course: its header folds the appointments open and shut in place; a load refills its texts
// and its appointment entries, known by their ids, and nothing else.
class StudentSchedulePage::CourseCard : public QFrame {
 public:
  CourseCard(QWidget* parent, const QString& id, QSet<QString>& open) : QFrame(parent) {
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
    appointmentEntries = new KeyedColumn([](const Json&, QWidget* parent) { return makeEntry(parent); },
                                         [](QWidget* entry, const Json& a) { fillEntry(entry, a); }, entries);
    appointmentEntries->setSpacing(entryColumn->spacing());
    entryColumn->addWidget(appointmentEntries);
    col->addWidget(entries);
    P::makeFoldable(header, row, entries, open, id);
  }

  // The course row with the appointments the schedule kept for it.
  void fill(const Json& row) {
    const CourseRow course(row);
    const Json& appointments = ScheduleCourseRow(row).appointmentsValue();
    title->setText(course.titleOr(QStringLiteral("مقرر")));
    const QString grade = course.gradeOr(QStringLiteral("غير محدد"));
    line->setText(QStringLiteral("الصف: ") + grade + QStringLiteral(" • ") + QString::number(appointments.size()) +
                  QStringLiteral(" موعد"));
    none->setText(appointments.empty() ? QStringLiteral("لا توجد مواعيد نشطة مسندة إليك في هذا المقرر.") : QString());
    appointmentEntries->setRows(tx::objectsOf(appointments));
    // An empty column would still take the spacing under the line above it.
    appointmentEntries->setVisible(!appointments.empty());
  }

 private:
  static QWidget* makeEntry(QWidget* parent) {
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("appointment"));
    auto* er = new QHBoxLayout(entry);
    er->addWidget(P::icon(entry, QStringLiteral("event_available"), AppIcon::Calendar, P::teal, 20));
    auto* lines = new QVBoxLayout;
    lines->addWidget(P::label(entry, {}, QStringLiteral("appointmentTime"), 0, true));
    lines->addWidget(P::label(entry, {}, QStringLiteral("appointmentDetails"), 0, false, P::grey));
    er->addLayout(lines, 1);
    return entry;
  }

  static void fillEntry(QWidget* entry, const Json& row) {
    const ScheduleAppointmentRow a(row);
    const int weekday = int(*weekdayOf(row));
    entry->findChild<QLabel*>(QStringLiteral("appointmentTime"))
        ->setText(dayName(weekday) + QStringLiteral(" • ") + shownTime(a.startsAt()) + QStringLiteral(" - ") +
                  shownTime(a.endsAt()));
    QStringList parts{QStringLiteral("الشعبة: ") + a.sectionName()};
    const QString location = a.location().trimmed();
    if (!location.isEmpty()) parts << QStringLiteral("المكان: ") + location;
    if (!a.effectiveFrom().isEmpty()) parts << QStringLiteral("يبدأ: ") + a.effectiveFrom();
    if (!a.effectiveUntil().isEmpty()) parts << QStringLiteral("ينتهي: ") + a.effectiveUntil();
    const QString notes = a.notes();
    if (!notes.trimmed().isEmpty()) parts << notes;
    entry->findChild<QLabel*>(QStringLiteral("appointmentDetails"))->setText(parts.join(QStringLiteral(" • ")));
  }

  QLabel* title;
  QLabel* line;
  QWidget* entries;
  LabelSlot* none;
  KeyedColumn* appointmentEntries;
};

StudentSchedulePage::StudentSchedulePage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<StudentRepository>()), clock(services.clock()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentSchedulePage"),
                                           .title = QStringLiteral("جدولي الدراسي"),
                                           .centred = false,
                                           .reload = [this] { load(); },
                                           .refreshKey = true});
  refreshButton = frame.refresh;

  // The body before what goes into it (a styled widget moved to another parent is styled again).
  body = new PageBody(frame.host);
  auto* content = new QWidget(body->contentParent());
  body->setContent(content);
  content->setObjectName(QStringLiteral("scheduleContent"));
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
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
      [this](const Json& course, QWidget* parent) -> QWidget* {
        return new CourseCard(parent, CourseRow(course).id(), openCourses);
      },
      [](QWidget* card, const Json& course) { static_cast<CourseCard*>(card)->fill(course); }, listContent);
  column->addWidget(courseCards);
  column->addStretch();

  loads = new PageLoad(this, [this] { render(); });
  load();
}

QString StudentSchedulePage::dayName(int weekday) {
  static const QStringList names = {QStringLiteral("الأحد"),    QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),
                                    QStringLiteral("السبت")};
  return weekday >= 0 && weekday < 7 ? names[weekday] : QString();
}

JsonList StudentSchedulePage::appointmentsFor(const QString& courseId, const JsonList& sections,
                                              const JsonList& appointments, const QDate& today) {
  const int t = today.dayOfWeek() % 7;  // Qt counts Monday = 1 ... Sunday = 7
  JsonList kept;
  for (const Json& read : sections) {
    const ScheduleSectionRow section(read);
    if (section.courseId() != courseId) continue;
    const QString sectionId = section.id();
    for (const Json& row : appointments) {
      const ScheduleAppointmentRow appointment(row);
      if (appointment.sectionId() != sectionId) continue;
      const auto weekday = weekdayOf(row);
      if (!weekday || *weekday < 0 || *weekday > 6) continue;
      const QDate day = today.addDays((*weekday - t + 7) % 7);
      const auto from = ValueText::dateOf(appointment.effectiveFromValue());
      const auto until = ValueText::dateOf(appointment.effectiveUntilValue());
      if (from && day < *from) continue;
      if (until && day > *until) continue;
      Json shown = row;
      shown[ScheduleAppointmentRow::kSectionNameKey] = tx::toStd(section.name());
      kept << shown;
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
    const qint64 wa = *weekdayOf(a), wb = *weekdayOf(b);
    if (wa != wb) return wa < wb;
    return shownTime(ScheduleAppointmentRow(a).startsAt()) < shownTime(ScheduleAppointmentRow(b).startsAt());
  });
  return kept;
}

void StudentSchedulePage::load() {
  errorText.reset();
  loads->start<StudentRepository::WeeklySchedule>(
      repository->getMyWeeklySchedule(),
      [this](StudentRepository::WeeklySchedule read) {
        courses = std::move(read.courses);
        sections = std::move(read.sections);
        appointments = std::move(read.appointments);
      },
      // The lists keep what the last good load left in them.
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

void StudentSchedulePage::render() {
  const bool busy = loads->isBusy();
  refreshButton->setEnabled(!busy);
  if (busy) return body->showLoading();
  if (errorText) return body->showError(QStringLiteral("تعذر تحميل الجدول الدراسي"), *errorText, [this] { load(); });
  updateCourses();
  body->showContent();
}

void StudentSchedulePage::updateCourses() {
  noCourses->setVisible(courses.isEmpty());
  list->setVisible(!courses.isEmpty());
  const QDate day = clock.nowUtc().toLocalTime().date();
  JsonList shown;
  QSet<QString> kept;
  for (const Json& course : courses) {
    const QString id = CourseRow(course).id();
    if (kept.contains(id)) continue;
    kept.insert(id);
    Json row = course;
    row[ScheduleCourseRow::kAppointmentsKey] = tx::toArray(appointmentsFor(id, sections, appointments, day));
    shown << row;
  }
  courseCards->setRows(shown);
  // A course that went and comes back later starts folded.
  for (auto it = openCourses.begin(); it != openCourses.end();)
    it = kept.contains(*it) ? std::next(it) : openCourses.erase(it);
}
