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

}  // namespace

QString SectionsRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

QCoro::Task<SectionsSnapshot> SectionsRepository::load() {
  const QString teacherId = currentUserId();
  if (teacherId.isEmpty()) throw tx::OperationFailure(signedOutText);
  SectionsSnapshot out;
  out.courses = co_await TableRows::where(
      client, QStringLiteral("courses"), QStringLiteral("id,title,grade,subject_id,teacher_id"),
      QStringLiteral("teacher_id"), teacherId, TableRows::descending(QStringLiteral("title")));
  if (out.courses.isEmpty()) co_return out;
  const QStringList courseIds = BackendAccess::distinctTexts(out.courses, "id");
  out.sections = co_await client.from(QStringLiteral("course_sections"))
                     .select(QStringLiteral("*"))
                     .in(QStringLiteral("course_id"), courseIds)
                     .order(QStringLiteral("created_at"), tx::Order::Descending)
                     .list();
  out.enrollments = co_await client.from(QStringLiteral("enrollments"))
                        .select(QStringLiteral("id,course_id,student_id,status,start_date,end_date,fee,paid"))
                        .in(QStringLiteral("course_id"), courseIds)
                        .eq(QStringLiteral("status"), QStringLiteral("active"))
                        .order(QStringLiteral("created_at"), tx::Order::Descending)
                        .list();
  const QStringList studentIds = BackendAccess::distinctTexts(out.enrollments, "student_id");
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
        out.studentsById.insert(id, student);
        const Json& profile = tx::field(student, "profile");
        if (profile.is_object()) out.profilesById.insert(id, profile);
      }
    } catch (const std::exception& e) {
      // The page still works without names: its labels fall back to numbers.
      qCWarning(lcSections).noquote() << QStringLiteral("تعذر تحميل بيانات الطلاب وأسمائهم للشعب: ") +
                                             tx::describe(e).text;
    }
  }
  if (out.sections.isEmpty()) co_return out;
  const QStringList sectionIds = BackendAccess::distinctTexts(out.sections, "id");
  out.assignments = co_await client.from(QStringLiteral("section_enrollments"))
                        .select(QStringLiteral("*"))
                        .in(QStringLiteral("section_id"), sectionIds)
                        .isNull(QStringLiteral("ended_at"))
                        .list();
  const JsonList slotRows = co_await client.from(QStringLiteral("section_schedule"))
                                .select(QStringLiteral("*"))
                                .in(QStringLiteral("section_id"), sectionIds)
                                .order(QStringLiteral("weekday"), tx::Order::Descending)
                                .order(QStringLiteral("starts_at"), tx::Order::Descending)
                                .list();
  for (const Json& slot : slotRows) out.schedulesBySection[textOf(slot, "section_id")] << slot;
  co_return out;
}

QCoro::Task<Json> SectionsRepository::insertSection(Json row) {
  co_return co_await TableRows::insertReturning(client, QStringLiteral("course_sections"), std::move(row));
}

QCoro::Task<Json> SectionsRepository::updateSection(QString id, QString courseId, Json changes) {
  co_return co_await updateChildRow(QStringLiteral("course_sections"), id, QStringLiteral("course_id"), courseId,
                                    std::move(changes));
}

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
  const JsonList written = co_await client.from(QStringLiteral("section_enrollments"))
                               .insert(std::move(rows))
                               .select(QStringLiteral("id"))
                               .list();
  co_return int(written.size());
}

QCoro::Task<Json> SectionsRepository::endAssignment(QString id, QString endedAt) {
  Json changes = Json::object();
  changes["ended_at"] = tx::toStd(endedAt);
  const JsonList rows = co_await client.from(QStringLiteral("section_enrollments"))
                            .update(std::move(changes))
                            .eq(QStringLiteral("id"), id)
                            .select(QStringLiteral("*"))
                            .list();
  co_return changedRowOf(rows);
}

QCoro::Task<Json> SectionsRepository::insertSlot(Json row) {
  co_return co_await TableRows::insertReturning(client, QStringLiteral("section_schedule"), std::move(row));
}

QCoro::Task<Json> SectionsRepository::updateSlot(QString id, QString sectionId, Json changes) {
  co_return co_await updateChildRow(QStringLiteral("section_schedule"), id, QStringLiteral("section_id"), sectionId,
                                    std::move(changes));
}

QCoro::Task<Json> SectionsRepository::deleteSlot(QString id) {
  const JsonList rows = co_await client.from(QStringLiteral("section_schedule"))
                            .remove()
                            .eq(QStringLiteral("id"), id)
                            .select(QStringLiteral("*"))
                            .list();
  co_return changedRowOf(rows);
}

QCoro::Task<> SectionsRepository::insertNotifications(JsonList rows) {
  co_await client.from(QStringLiteral("notifications")).insert(tx::toArray(rows)).execute();
}
