#include "app/features/students/presentation/student_schedule_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"

#include <QAction>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

QStringList uniqueTexts(const JsonList& rows, std::string_view key) {
  QStringList out;
  for (const Json& row : rows) {
    const QString v = textOf(row, key);
    if (!out.contains(v)) out << v;
  }
  return out;
}

// The weekday of a row, Sunday = 0; a missing one counts as Sunday; none when it is no whole number.
std::optional<qint64> weekdayOf(const Json& row) {
  const Json& value = tx::field(row, "weekday");
  if (value.is_null()) return 0;
  return tx::intOf(value);
}

QString shownTime(const Json& row, std::string_view key) {
  const QString t = textOf(row, key);
  return t.size() < 5 ? t : t.left(5);
}

std::optional<QDate> dateOf(const Json& row, std::string_view key) {
  const QString text = textOf(row, key).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}
}  // namespace

StudentSchedulePage::StudentSchedulePage(QWidget* parent, std::function<QDate()> todayFn)
    : QWidget(parent), today(todayFn ? std::move(todayFn) : [] { return QDate::currentDate(); }) {
  setLayoutDirection(Qt::RightToLeft);
  const auto reload = [this] { tx::detach(load(), "schedule reload"); };
  refreshButton = PageKit::refreshButton(this, reload);
  PageKit::addPullToRefresh(this, reload);

  bodyLayout = P::setUpPage(this, QStringLiteral("StudentSchedulePage"),
                            makeAppBar(this, QStringLiteral("جدولي الدراسي"), false, {refreshButton}));
  tx::detach(load(), "schedule load");
}

QString StudentSchedulePage::dayName(int weekday) {
  static const QStringList names = {QStringLiteral("الأحد"),   QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"), QStringLiteral("الجمعة"),
                                    QStringLiteral("السبت")};
  return weekday >= 0 && weekday < 7 ? names[weekday] : QString();
}

JsonList StudentSchedulePage::appointmentsFor(const QString& courseId, const JsonList& sections,
                                              const JsonList& appointments, const QDate& today) {
  const int t = today.dayOfWeek() % 7;  // Qt counts Monday = 1 ... Sunday = 7
  JsonList kept;
  for (const Json& section : sections) {
    if (textOf(section, "course_id") != courseId) continue;
    const QString sectionId = textOf(section, "id");
    for (const Json& row : appointments) {
      if (textOf(row, "section_id") != sectionId) continue;
      const auto weekday = weekdayOf(row);
      if (!weekday || *weekday < 0 || *weekday > 6) continue;
      const QDate day = today.addDays((*weekday - t + 7) % 7);
      const auto from = dateOf(row, "effective_from");
      const auto until = dateOf(row, "effective_until");
      if (from && day < *from) continue;
      if (until && day > *until) continue;
      Json shown = row;
      shown["_section_name"] = tx::toStd(textOf(section, "name"));
      kept << shown;
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
    const qint64 wa = *weekdayOf(a), wb = *weekdayOf(b);
    if (wa != wb) return wa < wb;
    return shownTime(a, "starts_at") < shownTime(b, "starts_at");
  });
  return kept;
}

QCoro::Task<> StudentSchedulePage::load() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  loading = true;
  errorText.reset();
  render();
  tx::BackendClient& client = tx::BackendClient::instance();
  try {
    const QString userId = client.auth().currentUserId();
    if (userId.isEmpty()) throw tx::OperationFailure(QStringLiteral("المستخدم غير مسجل الدخول."));
    const JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                                     .select(QStringLiteral("id,course_id,student_id,status"))
                                     .eq(QStringLiteral("student_id"), userId)
                                     .eq(QStringLiteral("status"), QStringLiteral("active"))
                                     .list();
    if (!guard || !loads.isCurrent(generation)) co_return;
    if (enrollments.isEmpty()) {
      courses.clear();
      sections.clear();
      appointments.clear();
      loading = false;
      render();
      co_return;
    }
    const QStringList courseIds = uniqueTexts(enrollments, "course_id");
    const QStringList enrollmentIds = uniqueTexts(enrollments, "id");
    auto [sectionRows, assigned] = co_await tx::whenAll(client.from(QStringLiteral("course_sections"))
                                                            .select(QStringLiteral("id,course_id,name,is_active"))
                                                            .in(QStringLiteral("course_id"), courseIds)
                                                            .eq(QStringLiteral("is_active"), true)
                                                            .list(),
                                                        client.from(QStringLiteral("section_enrollments"))
                                                            .select(QStringLiteral("enrollment_id,section_id"))
                                                            .in(QStringLiteral("enrollment_id"), enrollmentIds)
                                                            .isNull(QStringLiteral("ended_at"))
                                                            .list());
    if (!guard || !loads.isCurrent(generation)) co_return;
    const QStringList assignedIds = uniqueTexts(assigned, "section_id");
    JsonList keptSections;
    for (const Json& s : sectionRows)
      if (assignedIds.contains(textOf(s, "id"))) keptSections << s;
    JsonList rows;
    if (!keptSections.isEmpty()) {
      rows = co_await client.from(QStringLiteral("section_schedule"))
                 .select(QStringLiteral("*"))
                 .in(QStringLiteral("section_id"), uniqueTexts(keptSections, "id"))
                 .eq(QStringLiteral("is_active"), true)
                 .order(QStringLiteral("weekday"), tx::Order::Descending)
                 .order(QStringLiteral("starts_at"), tx::Order::Descending)
                 .list();
      if (!guard || !loads.isCurrent(generation)) co_return;
    }
    const JsonList courseRows = co_await client.from(QStringLiteral("courses"))
                                    .select(QStringLiteral("id,title,grade,description"))
                                    .in(QStringLiteral("id"), courseIds)
                                    .list();
    if (!guard || !loads.isCurrent(generation)) co_return;
    courses = courseRows;
    sections = keptSections;
    appointments = rows;
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    errorText = AppErrorMessage::safeMessage(e);
  }
  render();
}

void StudentSchedulePage::render() {
  refreshButton->setEnabled(!loading);
  P::showBody(bodyLayout, buildBody());
}

QWidget* StudentSchedulePage::buildBody() {
  if (loading) return P::spinner(this);
  if (errorText)
    return P::errorView(this, QStringLiteral("تعذر تحميل الجدول الدراسي"), *errorText,
                        [this] { tx::detach(load(), "schedule retry"); });
  if (courses.isEmpty()) {
    auto* none = P::label(this, QStringLiteral("لا توجد مقررات مسجل بها حاليًا."), QStringLiteral("noCoursesText"));
    none->setAlignment(Qt::AlignCenter);
    return none;
  }
  QVBoxLayout* col = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("scheduleList"), col);
  QWidget* content = scroll->widget();
  auto* intro = P::card(content, QStringLiteral("scheduleIntro"));
  auto* introRow = new QHBoxLayout(intro);
  introRow->addWidget(P::icon(intro, QStringLiteral("calendar"), AppIcon::Calendar, {}, 22));
  introRow->addWidget(
      P::label(intro, QStringLiteral("مواعيد الشعب المسندة إليك في كل مقرر. تُعرض المواعيد النشطة ضمن فترة سريانها."), {}),
      1);
  col->addWidget(intro);
  for (const Json& course : courses) col->addWidget(buildCourse(content, course));
  col->addStretch();
  return scroll;
}

QWidget* StudentSchedulePage::buildCourse(QWidget* parent, const Json& course) {
  const QString id = textOf(course, "id");
  const JsonList shown = appointmentsFor(id, sections, appointments, today());
  auto* card = P::card(parent, QStringLiteral("scheduleCourse_") + id);
  auto* col = new QVBoxLayout(card);
  auto* header = new TapCard(card, QStringLiteral("scheduleCourseHeader"));
  header->setFrameShape(QFrame::NoFrame);
  auto* row = new QHBoxLayout(header);
  row->addWidget(P::icon(header, QStringLiteral("book"), AppIcon::Book, {}, 22));
  auto* texts = new QVBoxLayout;
  texts->addWidget(P::label(header, tx::has(course, "title") ? textOf(course, "title") : QStringLiteral("مقرر"),
                            QStringLiteral("scheduleCourseTitle"), 0, true));
  const QString grade = tx::has(course, "grade") ? textOf(course, "grade") : QStringLiteral("غير محدد");
  texts->addWidget(P::label(header,
                            QStringLiteral("الصف: ") + grade + QStringLiteral(" • ") + QString::number(shown.size()) +
                                QStringLiteral(" موعد"),
                            QStringLiteral("scheduleCourseLine"), 0, false, P::grey));
  row->addLayout(texts, 1);
  const bool open = P::makeFoldable(header, row, nullptr, openCourses, id, [this] { render(); });
  col->addWidget(header);
  if (!open) return card;
  if (shown.isEmpty())
    col->addWidget(P::label(card, QStringLiteral("لا توجد مواعيد نشطة مسندة إليك في هذا المقرر."),
                            QStringLiteral("noAppointmentsText"), 0, false, P::grey));
  for (const Json& a : shown) {
    auto* entry = new QWidget(card);
    entry->setObjectName(QStringLiteral("appointment"));
    auto* er = new QHBoxLayout(entry);
    er->addWidget(P::icon(entry, QStringLiteral("event_available"), AppIcon::Calendar, P::teal, 20));
    auto* lines = new QVBoxLayout;
    const int weekday = int(*weekdayOf(a));
    lines->addWidget(P::label(entry,
                              dayName(weekday) + QStringLiteral(" • ") + shownTime(a, "starts_at") + QStringLiteral(" - ") +
                                  shownTime(a, "ends_at"),
                              QStringLiteral("appointmentTime"), 0, true));
    QStringList parts{QStringLiteral("الشعبة: ") + textOf(a, "_section_name")};
    const QString location = textOf(a, "location").trimmed();
    if (!location.isEmpty()) parts << QStringLiteral("المكان: ") + location;
    if (!textOf(a, "effective_from").isEmpty()) parts << QStringLiteral("يبدأ: ") + textOf(a, "effective_from");
    if (!textOf(a, "effective_until").isEmpty()) parts << QStringLiteral("ينتهي: ") + textOf(a, "effective_until");
    const QString notes = textOf(a, "notes");
    if (!notes.trimmed().isEmpty()) parts << notes;
    lines->addWidget(P::label(entry, parts.join(QStringLiteral(" • ")), QStringLiteral("appointmentDetails"), 0, false, P::grey));
    er->addLayout(lines, 1);
    col->addWidget(entry);
  }
  return card;
}
