#include "app/features/sections/presentation/section_rules.h"

#include "app/core/format/value_text.h"
#include "app/features/sections/data/section_rows.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

using tx::Json;
using tx::JsonList;
using tx::textOf;

namespace SectionRules {

const QStringList& weekdayNames() {
  static const QStringList names = {QStringLiteral("الأحد"),    QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),
                                    QStringLiteral("السبت")};
  return names;
}

QString weekdayName(qint64 weekday, const QString& fallback) {
  return weekday >= 0 && weekday <= 6 ? weekdayNames()[int(weekday)] : fallback;
}

int weekdayOf(const QDate& date) { return date.dayOfWeek() % 7; }

std::optional<Json> sectionById(const SectionsSnapshot& s, const QString& id) {
  for (const Json& section : s.sections)
    if (SectionRow(section).id() == id) return section;
  return std::nullopt;
}

QString courseTitle(const SectionsSnapshot& s, const QString& courseId) {
  for (const Json& course : s.courses) {
    const SectionCourseRow row(course);
    if (row.id() != courseId) continue;
    QString label = row.titleOr(QStringLiteral("مقرر"));
    const QString grade = row.grade();
    if (!grade.isEmpty()) label += QStringLiteral(" - ") + grade;
    return label;
  }
  return QStringLiteral("مقرر غير معروف");
}

QString studentIdForAssignment(const SectionsSnapshot& s, const Json& assignment) {
  const QString enrollmentId = SectionAssignmentRow(assignment).enrollmentId();
  for (const Json& enrollment : s.enrollments)
    if (SectionEnrollmentRow(enrollment).id() == enrollmentId) return SectionEnrollmentRow(enrollment).studentId();
  return {};
}

QString studentLabel(const SectionsSnapshot& s, const QString& studentId) {
  if (studentId.isEmpty()) return QStringLiteral("طالب غير معروف");
  const Json profile = s.profilesById.value(studentId);
  const QString name = SectionStudentRow(profile).fullName().trimmed();
  const Json student = s.studentsById.value(studentId);
  const QString number = SectionStudentRow(student).studentNumber().trimmed();
  const QString grade = SectionStudentRow(student).grade().trimmed();
  if (!name.isEmpty()) {
    QStringList parts{name};
    if (!number.isEmpty()) parts << QStringLiteral("رقم ") + number;
    if (!grade.isEmpty()) parts << ValueText::gradeText(grade);
    return parts.join(QStringLiteral(" • "));
  }
  if (number.isEmpty()) return QStringLiteral("اسم الطالب غير متاح");
  QString label = QStringLiteral("الطالب ") + number;
  if (!grade.isEmpty()) label += QStringLiteral(" • ") + ValueText::gradeText(grade);
  return label;
}

JsonList assignmentsOf(const SectionsSnapshot& s, const QString& sectionId) {
  JsonList out;
  for (const Json& assignment : s.assignments)
    if (SectionAssignmentRow(assignment).sectionId() == sectionId) out << assignment;
  return out;
}

QStringList recipientsOf(const SectionsSnapshot& s, const QString& sectionId) {
  QStringList out;
  for (const Json& assignment : assignmentsOf(s, sectionId)) {
    const QString student = studentIdForAssignment(s, assignment);
    if (!student.isEmpty() && !out.contains(student)) out << student;
  }
  return out;
}

JsonList candidatesFor(const SectionsSnapshot& s, const Json& section) {
  QSet<QString> taken;
  for (const Json& assignment : s.assignments) taken.insert(SectionAssignmentRow(assignment).enrollmentId());
  const QString courseId = SectionRow(section).courseId();
  JsonList out;
  for (const Json& enrollment : s.enrollments) {
    const SectionEnrollmentRow row(enrollment);
    if (row.courseId() == courseId && !taken.contains(row.id())) out << enrollment;
  }
  return out;
}

QString shortTime(const Json& value) {
  const QString text = value.is_null() ? QString() : textOf(value);
  return text.size() >= 5 ? text.left(5) : text;
}

QString paddedTime(const Json& value) {
  const QString text = value.is_null() ? QString() : textOf(value);
  return text.leftJustified(5, QLatin1Char(' '), true);
}

QString slotTitle(const Json& slot) {
  const SlotRow row(slot);
  const auto day = tx::intOf(row.weekday());
  return weekdayName(day.value_or(-1)) + QStringLiteral(" • ") + shortTime(row.startsAt()) + QStringLiteral(" - ") +
         shortTime(row.endsAt());
}

QString slotSubtitle(const Json& slot) {
  QStringList parts;
  const SlotRow row(slot);
  QString validity = row.effectiveFromText();
  if (!row.effectiveUntil().is_null()) validity += QStringLiteral(" إلى ") + row.effectiveUntilText();
  parts << validity << row.location() << row.notes();
  if (!row.isActive()) parts << QStringLiteral("غير نشط");
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" • "));
}

QString scheduleNoticeBody(const SectionsSnapshot& s, const Json& section, const Json& slot) {
  const SectionRow sectionRow(section);
  const SlotRow slotRow(slot);
  QString body = courseTitle(s, sectionRow.courseId()) + QStringLiteral(" — ") +
                 sectionRow.nameOr(QStringLiteral("الشعبة")) + QStringLiteral(". ");
  body += weekdayName(tx::intOf(slotRow.weekday()).value_or(-1), QStringLiteral("اليوم غير محدد"));
  body += QStringLiteral(" من ") + paddedTime(slotRow.startsAt());
  body += QStringLiteral(" إلى ") + paddedTime(slotRow.endsAt());
  const QString location = slotRow.location().trimmed();
  if (!location.isEmpty()) body += QStringLiteral("، المكان: ") + location;
  return body + QStringLiteral(".");
}

QString deleteNoticeBody(const SectionsSnapshot& s, const Json& section) {
  return QStringLiteral("تم حذف أحد مواعيد ") + courseTitle(s, SectionRow(section).courseId()) + QStringLiteral(" — ") +
         SectionRow(section).name() + QStringLiteral(".");
}

JsonList noticeRows(const QStringList& recipients, const Json& section, const QString& title, const QString& body) {
  JsonList rows;
  const SectionRow row(section);
  const Json courseId = row.hasCourseId() ? Json(tx::toStd(row.courseId())) : Json();
  for (const QString& student : recipients)
    rows << Json{
        {"user_id", tx::toStd(student)},
        {"title", tx::toStd(title)},
        {"body", tx::toStd(body)},
        {"type", "schedule"},
        {"data", Json{{"section_id", tx::toStd(row.id())}, {"course_id", courseId}, {"screen", "student_schedule"}}}};
  return rows;
}

std::optional<QString> validateTime(const std::optional<QString>& text) {
  static const QRegularExpression pattern(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
  if (!text || !pattern.match(text->trimmed()).hasMatch()) return QStringLiteral("اكتب الوقت بصيغة HH:MM");
  return std::nullopt;
}

std::optional<QString> validateDate(const std::optional<QString>& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
  if (!text || !pattern.match(text->trimmed()).hasMatch()) return QStringLiteral("اكتب التاريخ بصيغة YYYY-MM-DD");
  // A day that does not exist (a 13th month, 30 February) is refused rather than rolled over.
  if (!QDate::fromString(text->trimmed(), Qt::ISODate).isValid()) return QStringLiteral("التاريخ غير صحيح");
  return std::nullopt;
}

namespace {
std::optional<QDate> slotBoundOf(const Json& value) {
  const QString text = value.is_null() ? QString() : textOf(value).trimmed();
  const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
  if (date.isValid()) return date;
  if (const auto instant = ValueText::instantOf(value)) return instant->toLocalTime().date();
  return std::nullopt;
}
}  // namespace

bool scheduleApplies(const Json& slot, const QDate& date) {
  const SlotRow row(slot);
  if (!row.isActive()) return false;
  const auto from = slotBoundOf(row.effectiveFrom());
  const auto until = slotBoundOf(row.effectiveUntil());
  if (from && date < *from) return false;
  if (until && date > *until) return false;
  return true;
}

JsonList eventsForDay(const SectionsSnapshot& s, int weekday, const QDate& date) {
  JsonList events;
  for (const Json& section : s.sections) {
    const SectionRow row(section);
    if (!row.isActive()) continue;
    const QString sectionId = row.id();
    for (const Json& slot : s.schedulesBySection.value(sectionId)) {
      if (tx::intOf(SlotRow(slot).weekday()) != weekday || !scheduleApplies(slot, date)) continue;
      events << CalendarEventRow::make(slot, row.nameOr(QStringLiteral("شعبة")), courseTitle(s, row.courseId()),
                                       sectionId);
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Json& a, const Json& b) { return SlotRow(a).startsAtText() < SlotRow(b).startsAtText(); });
  return events;
}

QDate weekStart(const QDate& today, int weekOffset) {
  return today.addDays(-weekdayOf(today)).addDays(qint64(weekOffset) * 7);
}

QString dateLabel(const QDate& date) {
  return QString::number(date.day()) + QLatin1Char('/') + QString::number(date.month());
}

int minutesOf(const Json& value) {
  const QString text = value.is_null() ? QStringLiteral("00:00") : textOf(value);
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2) return 0;
  const int hours = int(tx::parseInteger(parts[0].trimmed()).value_or(0));
  const int minutes = int(tx::parseInteger(parts[1].trimmed()).value_or(0));
  return hours * 60 + minutes;
}

GridPlace gridPlace(int startMinutes, int endMinutes) {
  const double top = std::clamp((startMinutes - kFirstMinute) / 60.0 * kHourHeight, 0.0, double(kLowestEventTop));
  const int duration = std::clamp(endMinutes - startMinutes, kShortestMinutes, kLongestMinutes);
  double height = std::max(duration / 60.0 * kHourHeight, double(kSmallestEventHeight));
  // Late events take the room left at the foot of the day, so the grid keeps its height.
  height = std::min(height, kDayHeight - top);
  return {int(std::lround(top)), int(std::lround(height))};
}

QColor sectionColour(const QString& sectionId) {
  static const QColor palette[] = {QColor(0xFF3F51B5), QColor(0xFF009688), QColor(0xFFFF5722),
                                   QColor(0xFF9C27B0), QColor(0xFF2196F3), QColor(0xFFE91E63)};
  // FNV-1a over the id's UTF-16 units: the same id gives the same colour in every run.
  quint32 hash = 2166136261u;
  for (const QChar c : sectionId) {
    hash ^= c.unicode();
    hash *= 16777619u;
  }
  return palette[std::abs(qint64(qint32(hash))) % 6];
}

}  // namespace SectionRules
