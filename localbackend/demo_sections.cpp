/*
 * Decides whether a timetable slot may be stored by comparing it with the other active slots in
 * section_schedule. A slot names only its section, so the teacher is found through the section's
 * course, for the new slot and for each candidate. Times and dates are compared as text, which
 * needs one fixed-width format throughout.
 */
#include "localbackend/demo_sections.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QDate>

namespace lb {

namespace {

// A missing key and a null both become an empty string, which the date checks read as an open
// bound.
QString sectionsText(const Json& row, const char* key) {
  const Json& v = row.contains(key) ? row[key] : Json();
  return v.is_null() ? QString() : tx::textOf(v);
}

Json sectionsRowById(Database& db, const QString& table, const QString& id) {
  const JsonList rows = db.rowsWhere(table, QStringLiteral("id"), tx::toStd(id));
  return rows.isEmpty() ? Json() : rows.first();
}

QString sectionsTeacherOf(Database& db, const QString& sectionId) {
  const Json section = sectionsRowById(db, QStringLiteral("course_sections"), sectionId);
  if (section.is_null()) return {};
  return sectionsText(sectionsRowById(db, QStringLiteral("courses"), sectionsText(section, "course_id")), "teacher_id");
}

}  // namespace

namespace {

bool slotsOverlap(const Json& a, const Json& b) {
  if (tx::intOf(a.value("weekday", Json())) != tx::intOf(b.value("weekday", Json()))) return false;
  // Touching slots do not clash: 09:00-10:00 and 10:00-11:00 pass, because 10:00 is not before
  // 10:00.
  if (!(sectionsText(a, "starts_at") < sectionsText(b, "ends_at") &&
        sectionsText(b, "starts_at") < sectionsText(a, "ends_at")))
    return false;
  // Periods of dates: an empty end runs on.
  const QString aFrom = sectionsText(a, "effective_from"), bFrom = sectionsText(b, "effective_from");
  const QString aUntil = sectionsText(a, "effective_until"), bUntil = sectionsText(b, "effective_until");
  // The last day still counts: a slot ending on the day the other begins overlaps it.
  if (!aUntil.isEmpty() && aUntil < bFrom) return false;
  if (!bUntil.isEmpty() && bUntil < aFrom) return false;
  return true;
}

}  // namespace

bool sectionSlotAllowed(Database& db, const Json& row) {
  // An inactive slot takes up no time, so it is accepted without a look at the others.
  if (!(row.value("is_active", Json()) == Json(true))) return true;
  const QString teacher = sectionsTeacherOf(db, sectionsText(row, "section_id"));
  for (const Json& other : db.rows(QStringLiteral("section_schedule"))) {
    if (sectionsText(other, "id") == sectionsText(row, "id")) continue;
    if (!(other.value("is_active", Json()) == Json(true))) continue;
    if (sectionsTeacherOf(db, sectionsText(other, "section_id")) != teacher) continue;
    if (slotsOverlap(row, other)) return false;
  }
  return true;
}

}  // namespace lb
