/*
 * Builds the administrator's course catalogue and writes single courses back. Reading joins the
 * answers of three tables in memory and looks the teachers up in a fourth before the catalogue is
 * given out. Saving turns a draft into one payload that serves both insert and update, publishing
 * touches two columns only, and a transfer goes through a procedure instead of a table write.
 */
#include "app/features/admin/data/admin_courses_repository.h"

#include "app/core/format/value_text.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "platform/async/async.h"

#include <QSet>

using tx::Json;
using tx::JsonList;
using tx::textOf;

QCoro::Task<AdminCoursesRepository::Catalog> AdminCoursesRepository::loadCatalog() {
  tx::BackendClient* client = client_;
  // The order of the pushes matters: the answers are picked by position below, 0 for courses, 1
  // for teachers, 2 for subjects. A read added in between would shift them.
  std::vector<QCoro::Task<JsonList>> reads;
  reads.push_back(
      client->from(QStringLiteral("courses"))
          .select(QStringLiteral("id,teacher_id,subject_id,title,description,grade,cover_url,price,currency,"
                                 "duration_days,is_published,created_at,updated_at,curriculum_stage,"
                                 "grade_code,secondary_track"))
          .order(QStringLiteral("created_at"), tx::Order::Descending)
          .list());
  reads.push_back(client->from(QStringLiteral("teachers")).select(QStringLiteral("id")).list());
  reads.push_back(client->from(QStringLiteral("subjects"))
                      .select(QStringLiteral("id,name,description,icon,is_active"))
                      .order(QStringLiteral("name"), tx::Order::Descending)
                      .list());
  const QList<JsonList> answers = co_await tx::whenAllList(std::move(reads));
  Catalog catalog;
  catalog.courses = HeldRows<AdminCourseRow>(answers[0]);
  catalog.subjects = HeldRows<AdminSubjectRow>(answers[2]);
  const QStringList ids = BackendAccess::distinctTexts(answers[1], "id");
  // Without teachers the profile request is left out, and the catalogue goes out with its courses
  // and subjects and an empty teacher list.
  if (ids.isEmpty()) co_return catalog;
  JsonList teachers;
  const JsonList profiles = co_await client->from(QStringLiteral("profiles"))
                                .select(QStringLiteral("id,full_name,role,status"))
                                .in(QStringLiteral("id"), ids)
                                .list();
  // Profiles may come back in another order than the ids were sent, so they are looked up by id
  // while the teachers' answer sets the order: with teachers b, a and profiles a, b the list reads
  // b, a.
  QHash<QString, Json> byId;
  for (const Json& p : profiles) byId.insert(textOf(p, "id"), p);
  // The teachers' own profile rows, in the teachers' order: those of active teachers.
  for (const Json& row : answers[1]) {
    const Json profile = byId.value(textOf(row, "id"));
    // The role is checked as well as the status, so an id in teachers whose profile has another
    // role is left out. Case is ignored: "Active" passes.
    if (textOf(profile, "role").toLower() == QLatin1String("teacher") &&
        textOf(profile, "status").toLower() == QLatin1String("active"))
      teachers << profile;
  }
  catalog.teachers = HeldRows<AdminCourseTeacherRow>(std::move(teachers));
  co_return catalog;
}

namespace {

// Surrounding blanks go before the test, so "  " becomes null and " Maths " becomes "Maths".
Json courseNullable(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? Json() : tx::toJson(trimmed);
}

Json coursePayload(const AdminCoursesRepository::CourseDraft& draft) {
  Json p = Json::object();
  p["title"] = tx::toJson(draft.title);
  p["teacher_id"] = tx::toJson(draft.teacherId);
  p["subject_id"] = draft.subjectId.isEmpty() ? Json() : tx::toJson(draft.subjectId);
  p["curriculum_stage"] = tx::toJson(draft.curriculumStage);
  p["grade_code"] = tx::toJson(draft.gradeCode);
  p["secondary_track"] = draft.secondaryTrack ? tx::toJson(*draft.secondaryTrack) : Json();
  p["description"] = courseNullable(draft.description);
  p["grade"] = courseNullable(draft.grade);
  p["cover_url"] = courseNullable(draft.coverUrl);
  const Json& stored = draft.original.priceValue();
  // Only a stored number is written back untouched. A price stored as the text "150" is not a
  // number, so even when left as shown it is sent from draft.price, as is the price of a new
  // course.
  p["price"] = draft.priceAsShown && stored.is_number() ? stored : ValueText::storedNumber(draft.price);
  p["currency"] = tx::toJson(draft.currency);
  p["duration_days"] = draft.durationDays ? Json(*draft.durationDays) : Json();
  p["is_published"] = draft.published;
  // The time of a save comes with the draft, whereas setPublished reads the clock itself.
  p["updated_at"] = tx::toJson(draft.updatedAt.toString(Qt::ISODateWithMs));
  return p;
}

}  // namespace

QCoro::Task<> AdminCoursesRepository::saveCourse(QString courseId, CourseDraft draft) {
  // Every column of the form is in the payload, so an update also overwrites with null the
  // optional columns the draft leaves blank.
  Json payload = coursePayload(draft);
  if (courseId.isEmpty()) {
    co_await client_->from(QStringLiteral("courses")).insert(std::move(payload)).execute();
  } else {
    co_await TableRows::updateWhere(*client_, QStringLiteral("courses"), std::move(payload), QStringLiteral("id"),
                                    courseId);
  }
}

QCoro::Task<> AdminCoursesRepository::setPublished(QString courseId, bool published) {
  Json changes = Json::object();
  changes["is_published"] = published;
  changes["updated_at"] = tx::toJson(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  co_await TableRows::updateWhere(*client_, QStringLiteral("courses"), std::move(changes), QStringLiteral("id"),
                                  courseId);
}

QCoro::Task<> AdminCoursesRepository::deleteCourse(QString courseId) {
  co_await TableRows::removeWhere(*client_, QStringLiteral("courses"), QStringLiteral("id"), courseId);
}

QCoro::Task<> AdminCoursesRepository::transferCourse(QString courseId, QString newTeacherId,
                                                    AdminProcedures::RoleUnknown onFailure) {
  Json params{{"p_course_id", tx::toJson(courseId)}, {"p_new_teacher_id", tx::toJson(newTeacherId)}};
  co_await AdminProcedures(*client_).call(QStringLiteral("transfer_course"), std::move(params), onFailure);
}
