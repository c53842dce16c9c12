/*
 * Reads and writes a teacher's course sections, weekly slots, student assignments and notices
 * through one backend client. A load runs its queries in sequence, because later ones filter by
 * ids gathered from earlier ones, and it may return its snapshot early and partly empty. Writes
 * turn their arguments into JSON rows first. Updates, the ending of an assignment and the slot
 * delete ask for the changed rows back and throw when none came. The client is held by reference
 * and must outlive the repository and its running calls.
 */
#include "app/features/sections/data/sections_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcSections, "talvorix.teacher.sections")

using tx::Json;
using tx::JsonList;
using tx::textOf;

namespace {

// The one changed row of a write that asked for it back; none changed is no success.
Json changedRowOf(const JsonList& rows) {
  if (rows.isEmpty()) throw tx::OperationFailure(SectionsRepository::noRowText);
  return rows.first();
}

// A text of spaces is not empty and is stored as it stands; the dialogs trim what they hand over.
Json textOrNull(const QString& text) { return text.isEmpty() ? Json() : Json(tx::toStd(text)); }

// The columns keep this order on the wire.
Json sectionRowOf(const SectionPayload& section) {
  return Json{{"course_id", tx::toStd(section.courseId)},
              {"name", tx::toStd(section.name)},
              {"section_type", tx::toStd(section.sectionType)},
              {"capacity", section.capacity ? Json(*section.capacity) : Json()},
              {"notes", textOrNull(section.notes)},
              {"is_active", section.active},
              {"updated_at", tx::toStd(section.updatedAt)}};
}

Json slotRowOf(const SlotPayload& slot) {
  // Times come as HH:MM and gain their seconds here: "15:00" goes out as "15:00:00". A time that
  // already had seconds would become "15:00:00:00", so the slot dialog cuts stored times to five
  // characters.
  return Json{{"section_id", tx::toStd(slot.sectionId)},
              {"weekday", slot.weekday},
              {"starts_at", tx::toStd(slot.start + QStringLiteral(":00"))},
              {"ends_at", tx::toStd(slot.end + QStringLiteral(":00"))},
              {"effective_from", tx::toStd(slot.from)},
              {"effective_until", textOrNull(slot.until)},
              {"location", textOrNull(slot.location)},
              {"notes", textOrNull(slot.notes)},
              {"is_active", slot.active},
              {"updated_at", tx::toStd(slot.updatedAt)}};
}

Json activeChange(bool active, const QString& updatedAt) {
  Json changes = Json::object();
  changes["is_active"] = active;
  changes["updated_at"] = tx::toStd(updatedAt);
  return changes;
}

}  // namespace

QString SectionsRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

QCoro::Task<SectionsSnapshot> SectionsRepository::load() {
  const QString teacherId = currentUserId();
  if (teacherId.isEmpty()) throw tx::OperationFailure(signedOutText);
  SectionsSnapshot out;
  JsonList courses = co_await TableRows::where(
      client, QStringLiteral("courses"), QStringLiteral("id,title,grade,subject_id,teacher_id"),
      QStringLiteral("teacher_id"), teacherId, TableRows::descending(QStringLiteral("title")));
  if (courses.isEmpty()) co_return out;
  // The ids must be taken before the rows are moved into the snapshot on the next line; afterwards
  // the list can no longer be relied on. The sections and enrollments below follow the same order.
  const QStringList courseIds = BackendAccess::distinctTexts(courses, "id");
  out.courses = HeldRows<SectionCourseRow>(std::move(courses));
  JsonList sections = co_await client.from(QStringLiteral("course_sections"))
                          .select(QStringLiteral("*"))
                          .in(QStringLiteral("course_id"), courseIds)
                          .order(QStringLiteral("created_at"), tx::Order::Descending)
                          .list();
  const QStringList sectionIds = BackendAccess::distinctTexts(sections, "id");
  out.sections = HeldRows<SectionRow>(std::move(sections));
  JsonList enrollments = co_await client.from(QStringLiteral("enrollments"))
                             .select(QStringLiteral("id,course_id,student_id,status,start_date,end_date,fee,paid"))
                             .in(QStringLiteral("course_id"), courseIds)
                             .eq(QStringLiteral("status"), QStringLiteral("active"))
                             .order(QStringLiteral("created_at"), tx::Order::Descending)
                             .list();
  const QStringList studentIds = BackendAccess::distinctTexts(enrollments, "student_id");
  out.enrollments = HeldRows<SectionEnrollmentRow>(std::move(enrollments));
  if (!studentIds.isEmpty()) {
    try {
      const JsonList students =
          co_await client.from(QStringLiteral("students"))
              .select(QStringLiteral("id,student_number,grade,school_name,profile:profiles(id,full_name)"))
              .in(QStringLiteral("id"), studentIds)
              .list();
      for (const Json& student : students) {
        const QString id = textOf(student, "id");
        if (id.isEmpty()) continue;
        out.studentsById.insert(id, Held<SectionStudentRow>(student));
        const Json& profile = tx::field(student, "profile");
        // The embedded profile is filed under the student's id, not its own, so one id finds both
        // entries. A student without a profile object gets no profile entry.
        if (profile.is_object()) out.profilesById.insert(id, Held<SectionStudentRow>(profile));
      }
    } catch (const std::exception& e) {
      // The page still works without names: its labels fall back to numbers.
      qCWarning(lcSections).noquote() << QStringLiteral("تعذر تحميل بيانات الطلاب وأسمائهم للشعب: ") +
                                             tx::describe(e).text;
    }
  }
  // Without sections there is nothing to assign or schedule, but the courses and enrollments read
  // so far still go back.
  if (out.sections.isEmpty()) co_return out;
  // A null ended_at marks an assignment as current. endAssignment fills that column instead of
  // deleting the row, so ended ones stop appearing here.
  out.assignments = HeldRows<SectionAssignmentRow>(co_await client.from(QStringLiteral("section_enrollments"))
                                                       .select(QStringLiteral("*"))
                                                       .in(QStringLiteral("section_id"), sectionIds)
                                                       .isNull(QStringLiteral("ended_at"))
                                                       .list());
  const JsonList slotRows = co_await client.from(QStringLiteral("section_schedule"))
                                .select(QStringLiteral("*"))
                                .in(QStringLiteral("section_id"), sectionIds)
                                .order(QStringLiteral("weekday"), tx::Order::Descending)
                                .order(QStringLiteral("starts_at"), tx::Order::Descending)
                                .list();
  // Appending in read order keeps each section's slots in the order the query gave. A section with
  // no slots gets no key at all, so a lookup must allow for a missing entry.
  QHash<QString, JsonList> slotsBySection;
  for (const Json& slot : slotRows) slotsBySection[textOf(slot, "section_id")] << slot;
  for (auto it = slotsBySection.begin(); it != slotsBySection.end(); ++it)
    out.schedulesBySection.insert(it.key(), HeldRows<SlotRow>(std::move(it.value())));
  co_return out;
}

QCoro::Task<QString> SectionsRepository::insertSection(SectionPayload section) {
  Json row = sectionRowOf(section);
  // The creator is added on insert alone; the shared row builder omits it, so an edit does not
  // overwrite it.
  row["created_by"] = tx::toStd(currentUserId());
  const Json inserted =
      co_await TableRows::insertReturning(client, QStringLiteral("course_sections"), std::move(row));
  co_return textOf(inserted, "id");
}

QCoro::Task<> SectionsRepository::updateSection(QString id, QString courseId, SectionPayload section) {
  // The row builder writes course_id too, so the payload's course is replaced by the one the
  // filter uses. Whatever the payload named, an edit cannot move the section to another course.
  section.courseId = courseId;
  co_await updateChildRow(QStringLiteral("course_sections"), id, QStringLiteral("course_id"), courseId,
                          sectionRowOf(section));
}

QCoro::Task<> SectionsRepository::setSectionActive(QString id, QString courseId, bool active, QString updatedAt) {
  co_await updateChildRow(QStringLiteral("course_sections"), id, QStringLiteral("course_id"), courseId,
                          activeChange(active, updatedAt));
}

// Both the id and the parent must match, so a row that exists under a different parent counts as
// not found: the answer is empty and changedRowOf throws. The arguments are taken by value because
// the coroutine's frame then owns them across the wait; references could outlive what they point
// to.
QCoro::Task<Json> SectionsRepository::updateChildRow(QString table, QString id, QString parentColumn, QString parentId,
                                                     Json changes) {
  const JsonList rows = co_await client.from(table)
                            .update(std::move(changes))
                            .eq(QStringLiteral("id"), id)
                            .eq(parentColumn, parentId)
                            .select(QStringLiteral("*"))
                            .list();
  co_return changedRowOf(rows);
}

QCoro::Task<int> SectionsRepository::assignEnrollments(QString sectionId, QStringList enrollmentIds,
                                                       QString teacherId) {
  Json rows = Json::array();
  for (const QString& enrollmentId : enrollmentIds)
    rows.push_back(Json{{"enrollment_id", tx::toStd(enrollmentId)},
                        {"section_id", tx::toStd(sectionId)},
                        {"assigned_by", tx::toStd(teacherId)}});
  // All rows travel in one request. An empty answer is not treated as a failure here, unlike in
  // the updates; the count tells the caller.
  const JsonList written = co_await client.from(QStringLiteral("section_enrollments"))
                               .insert(std::move(rows))
                               .select(QStringLiteral("id"))
                               .list();
  co_return int(written.size());
}

QCoro::Task<> SectionsRepository::endAssignment(QString id, QString endedAt) {
  Json changes = Json::object();
  changes["ended_at"] = tx::toStd(endedAt);
  const JsonList rows = co_await client.from(QStringLiteral("section_enrollments"))
                            .update(std::move(changes))
                            .eq(QStringLiteral("id"), id)
                            .select(QStringLiteral("*"))
                            .list();
  // The row itself is not needed; the call is made for its throw when no assignment had this id.
  changedRowOf(rows);
}

QCoro::Task<Held<SlotRow>> SectionsRepository::insertSlot(SlotPayload slot) {
  Json row = slotRowOf(slot);
  row["created_by"] = tx::toStd(currentUserId());
  co_return Held<SlotRow>(
      co_await TableRows::insertReturning(client, QStringLiteral("section_schedule"), std::move(row)));
}

QCoro::Task<Held<SlotRow>> SectionsRepository::updateSlot(QString id, SlotPayload slot) {
  // The section id serves both as the filter and as a written column, so a slot can be edited
  // within its section but not moved. The payload must carry the slot's present section, or no row
  // matches.
  const QString sectionId = slot.sectionId;
  co_return Held<SlotRow>(co_await updateChildRow(QStringLiteral("section_schedule"), id,
                                                  QStringLiteral("section_id"), sectionId, slotRowOf(slot)));
}

QCoro::Task<> SectionsRepository::setSlotActive(QString id, QString sectionId, bool active, QString updatedAt) {
  co_await updateChildRow(QStringLiteral("section_schedule"), id, QStringLiteral("section_id"), sectionId,
                          activeChange(active, updatedAt));
}

QCoro::Task<> SectionsRepository::deleteSlot(QString id) {
  const JsonList rows = co_await client.from(QStringLiteral("section_schedule"))
                            .remove()
                            .eq(QStringLiteral("id"), id)
                            .select(QStringLiteral("*"))
                            .list();
  changedRowOf(rows);
}

// Needs no client and sends nothing, so the rows can be examined apart from the write. Three
// recipients give three rows that differ in user_id alone; no recipients give an empty list.
JsonList SectionsRepository::noticeRows(const QStringList& recipients, const SectionNotice& notice) {
  JsonList rows;
  // Stays in the row as null when the section names no course, so the key is present either way.
  const Json courseId = notice.courseId ? Json(tx::toStd(*notice.courseId)) : Json();
  for (const QString& student : recipients)
    rows << Json{{"user_id", tx::toStd(student)},
                 {"title", tx::toStd(notice.title)},
                 {"body", tx::toStd(notice.body)},
                 {"type", "schedule"},
                 {"data", Json{{"section_id", tx::toStd(notice.sectionId)},
                               {"course_id", courseId},
                               {"screen", "student_schedule"}}}};
  return rows;
}

QCoro::Task<> SectionsRepository::notifyStudents(QStringList recipients, SectionNotice notice) {
  co_await client.from(QStringLiteral("notifications")).insert(tx::toArray(noticeRows(recipients, notice))).execute();
}
