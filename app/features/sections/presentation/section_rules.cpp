/*
 * Answers questions about a sections snapshot that the caller passes in, and turns its rows into
 * the texts, events and measures that are shown or sent. Nothing is kept between calls except
 * constant tables and compiled patterns. Rows are joined by id: an assignment leads to its
 * enrollment, the enrollment to its student, and the student to a label or a place among a
 * notice's recipients. An id that leads nowhere ends in a fallback text, an empty string or none.
 * The calendar functions build on one another in the same way, from the weekday and the validity
 * dates to the day's sorted events.
 */
#include "app/features/sections/presentation/section_rules.h"

#include "app/core/format/value_text.h"
#include "app/features/sections/data/section_rows.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace SectionRules {

const QStringList& weekdayNames() {
  static const QStringList names = {QStringLiteral("الأحد"),    QStringLiteral("الإثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),
                                    QStringLiteral("السبت")};
  return names;
}

// The range is checked before the cast and the lookup, so the -1 that callers pass for a slot
// without a weekday gives the fallback instead of an index outside the list.
QString weekdayName(qint64 weekday, const QString& fallback) {
  return weekday >= 0 && weekday <= 6 ? weekdayNames()[int(weekday)] : fallback;
}

// Qt numbers Monday 1 up to Sunday 7; the remainder keeps 1 to 6 and turns Sunday's 7 into 0.
int weekdayOf(const QDate& date) { return date.dayOfWeek() % 7; }

std::optional<Held<SectionRow>> sectionById(const SectionsSnapshot& s, const QString& id) {
  for (qsizetype i = 0; i < s.sections.size(); ++i)
    if (s.sections[i].id() == id) return s.sections.held(i);
  return std::nullopt;
}

QString courseTitle(const SectionsSnapshot& s, const QString& courseId) {
  for (const SectionCourseRow row : s.courses) {
    if (row.id() != courseId) continue;
    QString label = row.titleOr(QStringLiteral("مقرر"));
    const QString grade = row.grade();
    if (!grade.isEmpty()) label += QStringLiteral(" - ") + grade;
    return label;
  }
  return QStringLiteral("مقرر غير معروف");
}

// An assignment names only its enrollment, so the student is looked up there. The result is empty
// when the snapshot does not hold that enrollment; studentLabel and recipientsOf both expect this.
QString studentIdForAssignment(const SectionsSnapshot& s, const SectionAssignmentRow& assignment) {
  const QString enrollmentId = assignment.enrollmentId();
  for (const SectionEnrollmentRow enrollment : s.enrollments)
    if (enrollment.id() == enrollmentId) return enrollment.studentId();
  return {};
}

// Falls back in steps: the name with number and grade where known, then the number with the grade,
// then a fixed text. A grade without a name or number is not shown.
QString studentLabel(const SectionsSnapshot& s, const QString& studentId) {
  if (studentId.isEmpty()) return QStringLiteral("طالب غير معروف");
  const QString name = s.profilesById.value(studentId).fullName().trimmed();
  const Held<SectionStudentRow> student = s.studentsById.value(studentId);
  const QString number = student.studentNumber().trimmed();
  const QString grade = student.grade().trimmed();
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

HeldRows<SectionAssignmentRow> assignmentsOf(const SectionsSnapshot& s, const QString& sectionId) {
  return s.assignments.filtered(
      [&sectionId](const SectionAssignmentRow& assignment) { return assignment.sectionId() == sectionId; });
}

QStringList recipientsOf(const SectionsSnapshot& s, const QString& sectionId) {
  QStringList out;
  for (const SectionAssignmentRow assignment : assignmentsOf(s, sectionId)) {
    const QString student = studentIdForAssignment(s, assignment);
    // The list itself is searched for duplicates, which keeps the assignment order that a set
    // would lose.
    if (!student.isEmpty() && !out.contains(student)) out << student;
  }
  return out;
}

HeldRows<SectionEnrollmentRow> candidatesFor(const SectionsSnapshot& s, const SectionRow& section) {
  QSet<QString> taken;
  // Assignments of every section are collected, not only this section's, so an enrollment that
  // another section holds is not offered here.
  for (const SectionAssignmentRow assignment : s.assignments) taken.insert(assignment.enrollmentId());
  const QString courseId = section.courseId();
  return s.enrollments.filtered([&](const SectionEnrollmentRow& row) {
    return row.courseId() == courseId && !taken.contains(row.id());
  });
}

QString shortTime(const std::optional<QString>& time) {
  const QString text = time.value_or(QString());
  return text.size() >= 5 ? text.left(5) : text;
}

QString paddedTime(const std::optional<QString>& time) {
  return time.value_or(QString()).leftJustified(5, QLatin1Char(' '), true);
}

QString slotTitle(const SlotRow& row) {
  return weekdayName(row.weekday().value_or(-1)) + QStringLiteral(" • ") + shortTime(row.startsAt()) +
         QStringLiteral(" - ") + shortTime(row.endsAt());
}

QString slotSubtitle(const SlotRow& row) {
  QStringList parts;
  QString validity = row.effectiveFromText();
  if (row.hasEffectiveUntil()) validity += QStringLiteral(" إلى ") + row.effectiveUntilText();
  parts << validity << row.location() << row.notes();
  if (!row.isActive()) parts << QStringLiteral("غير نشط");
  // Qt treats null and empty strings as equal, so this drops each absent part and no separator is
  // left standing alone.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" • "));
}

QString scheduleNoticeBody(const SectionsSnapshot& s, const SectionRow& sectionRow, const SlotRow& slotRow) {
  QString body = courseTitle(s, sectionRow.courseId()) + QStringLiteral(" — ") +
                 sectionRow.nameOr(QStringLiteral("الشعبة")) + QStringLiteral(". ");
  body += weekdayName(slotRow.weekday().value_or(-1), QStringLiteral("اليوم غير محدد"));
  body += QStringLiteral(" من ") + paddedTime(slotRow.startsAt());
  body += QStringLiteral(" إلى ") + paddedTime(slotRow.endsAt());
  const QString location = slotRow.location().trimmed();
  if (!location.isEmpty()) body += QStringLiteral("، المكان: ") + location;
  return body + QStringLiteral(".");
}

QString deleteNoticeBody(const SectionsSnapshot& s, const SectionRow& section) {
  return QStringLiteral("تم حذف أحد مواعيد ") + courseTitle(s, section.courseId()) + QStringLiteral(" — ") +
         section.name() + QStringLiteral(".");
}

SectionNotice noticeOf(const SectionRow& section, const QString& title, const QString& body) {
  return SectionNotice{.sectionId = section.id(),
                       .courseId = section.hasCourseId() ? std::optional<QString>(section.courseId()) : std::nullopt,
                       .title = title,
                       .body = body};
}

std::optional<QString> validateTime(const std::optional<QString>& text) {
  // Both hour digits are required: 09:00 and 23:59 pass, 9:00 and 24:00 do not, and neither does a
  // time with seconds.
  static const QRegularExpression pattern(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
  if (!text || !pattern.match(text->trimmed()).hasMatch()) return QStringLiteral("اكتب الوقت بصيغة HH:MM");
  return std::nullopt;
}

// The shape is checked first and the calendar second: 2023-2-9 fails on shape, 2023-02-29 only on
// the calendar. Each has its own message.
std::optional<QString> validateDate(const std::optional<QString>& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
  if (!text || !pattern.match(text->trimmed()).hasMatch()) return QStringLiteral("اكتب التاريخ بصيغة YYYY-MM-DD");
  // A day that does not exist (a 13th month, 30 February) is refused rather than rolled over.
  if (!QDate::fromString(text->trimmed(), Qt::ISODate).isValid()) return QStringLiteral("التاريخ غير صحيح");
  return std::nullopt;
}

// Both bounds are inclusive, and an absent bound leaves that side open. A slot valid from the 1st
// until the 10th still holds on the 10th.
bool scheduleApplies(const SlotRow& row, const QDate& date) {
  if (!row.isActive()) return false;
  const auto from = row.effectiveFrom();
  const auto until = row.effectiveUntil();
  if (from && date < *from) return false;
  if (until && date > *until) return false;
  return true;
}

QList<CalendarEvent> eventsForDay(const SectionsSnapshot& s, int weekday, const QDate& date) {
  QList<CalendarEvent> events;
  for (const SectionRow row : s.sections) {
    if (!row.isActive()) continue;
    const QString sectionId = row.id();
    const HeldRows<SlotRow> week = s.schedulesBySection.value(sectionId);
    for (qsizetype i = 0; i < week.size(); ++i) {
      const SlotRow slot = week[i];
      // An absent weekday compares unequal to any number, so a slot without one is on no day.
      if (slot.weekday() != weekday || !scheduleApplies(slot, date)) continue;
      events << CalendarEvent{week.held(i), row.nameOr(QStringLiteral("شعبة")), courseTitle(s, row.courseId()),
                              sectionId};
    }
  }
  // Start times are compared as text, which matches time order while hours have two digits. The
  // stable sort leaves slots with equal starts in section order.
  std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
    return a.slot.startsAtText() < b.slot.startsAtText();
  });
  return events;
}

// For a Wednesday weekdayOf gives 3, so three days are taken off to reach Sunday before whole
// weeks are added; an offset of -1 gives the Sunday before that.
QDate weekStart(const QDate& today, int weekOffset) {
  return today.addDays(-weekdayOf(today)).addDays(qint64(weekOffset) * 7);
}

QString dateLabel(const QDate& date) {
  return QString::number(date.day()) + QLatin1Char('/') + QString::number(date.month());
}

// Reads the first two parts only and counts a part that is no number as 0, so "8:xx" gives 480. An
// absent time or one without a colon gives 0.
int minutesOf(const std::optional<QString>& time) {
  const QString text = time.value_or(QStringLiteral("00:00"));
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2) return 0;
  const int hours = int(tx::parseInteger(parts[0].trimmed()).value_or(0));
  const int minutes = int(tx::parseInteger(parts[1].trimmed()).value_or(0));
  return hours * 60 + minutes;
}

GridPlace gridPlace(int startMinutes, int endMinutes) {
  // For 08:30 to 10:00 the top is 90 / 60 * 58 = 87 and the height is 87 too. For 22:00 to 23:00
  // the top of 870 is cut to 838, which leaves a height of 32 although the smallest is otherwise
  // 44.
  const double top = std::clamp((startMinutes - kFirstMinute) / 60.0 * kHourHeight, 0.0, double(kLowestEventTop));
  // An end before the start gives a negative length, which is raised to 30 minutes here.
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
  // The hash is read as signed and widened before abs, because the lowest 32-bit value has no
  // positive counterpart in 32 bits.
  return palette[std::abs(qint64(qint32(hash))) % 6];
}

}  // namespace SectionRules
