#pragma once

#include "app/features/sections/data/sections_repository.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A slot as the week's calendar and the timetable show it: the slot with its section's name,
// course title and id.
struct CalendarEvent {
  Held<SlotRow> slot;
  QString sectionName;
  QString courseTitle;
  QString sectionId;
};

// The rules the sections page, its week calendar and the printed timetable share: labels of
// courses and students, the notices' texts, the slot checks, which slots hold on a day, the shown
// week and the geometry of the week grid.
namespace SectionRules {

// 0 = Sunday … 6 = Saturday.
const QStringList& weekdayNames();
// The name, or `fallback` outside 0..6.
QString weekdayName(qint64 weekday, const QString& fallback = QStringLiteral("اليوم"));
// Sunday = 0 … Saturday = 6.
int weekdayOf(const QDate& date);

QString courseTitle(const SectionsSnapshot& s, const QString& courseId);
QString studentIdForAssignment(const SectionsSnapshot& s, const SectionAssignmentRow& assignment);
QString studentLabel(const SectionsSnapshot& s, const QString& studentId);
// The current assignments of a section, in load order.
HeldRows<SectionAssignmentRow> assignmentsOf(const SectionsSnapshot& s, const QString& sectionId);
// Students told of a change of the section's slots: distinct, non-empty, in assignment order.
QStringList recipientsOf(const SectionsSnapshot& s, const QString& sectionId);
// Enrollments of the section's course that no section holds now, in load order.
HeldRows<SectionEnrollmentRow> candidatesFor(const SectionsSnapshot& s, const SectionRow& section);
std::optional<Held<SectionRow>> sectionById(const SectionsSnapshot& s, const QString& id);

// A time text cut to five characters when it has five or more (15:00:00 → 15:00).
QString shortTime(const std::optional<QString>& time);
// A time text padded with spaces to five characters and cut there.
QString paddedTime(const std::optional<QString>& time);
// "<day> • <start> - <end>" and the parts under it of a slot's line in its section's card.
QString slotTitle(const SlotRow& slot);
QString slotSubtitle(const SlotRow& slot);

QString scheduleNoticeBody(const SectionsSnapshot& s, const SectionRow& section, const SlotRow& slot);
QString deleteNoticeBody(const SectionsSnapshot& s, const SectionRow& section);
// The notice of a change of the section's slots.
SectionNotice noticeOf(const SectionRow& section, const QString& title, const QString& body);

// None when the text passes.
std::optional<QString> validateTime(const std::optional<QString>& text);
std::optional<QString> validateDate(const std::optional<QString>& text);

bool scheduleApplies(const SlotRow& slot, const QDate& date);
// Slots of active sections on that weekday that hold on the date, as calendar events, by start time.
QList<CalendarEvent> eventsForDay(const SectionsSnapshot& s, int weekday, const QDate& date);
// The Sunday of the week holding `today`, moved by whole weeks.
QDate weekStart(const QDate& today, int weekOffset);
// "d/m".
QString dateLabel(const QDate& date);

// Minutes after midnight of a time text ("08:30:00" → 510).
int minutesOf(const std::optional<QString>& time);

// The week grid's fixed measures.
inline constexpr int kFirstMinute = 420;
inline constexpr int kHoursShown = 15;
inline constexpr int kHourHeight = 58;
inline constexpr int kDayHeight = kHoursShown * kHourHeight;
inline constexpr int kHourColumnWidth = 58;
inline constexpr int kDayColumnWidth = 174;
inline constexpr int kDayHeaderHeight = 62;
inline constexpr int kShortestMinutes = 30;
inline constexpr int kLongestMinutes = 480;
inline constexpr int kSmallestEventHeight = 44;
inline constexpr int kLowestEventTop = kDayHeight - 32;
inline constexpr int kGridFromWidth = 760;

// Where an event stands in its day area: top and height.
struct GridPlace {
  int top = 0;
  int height = 0;
};
GridPlace gridPlace(int startMinutes, int endMinutes);

// One of the six section colours, always the same for one id.
QColor sectionColour(const QString& sectionId);

}  // namespace SectionRules
