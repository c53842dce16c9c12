/*
 * Writes that ask the backend to return the row they touched, so that a change its rules quietly
 * skip becomes an operation failure instead of passing as done, with a lookup of student names by
 * id beside them.
 */
#include "teacher_repository.h"

#include "app/core/data/backend_access.h"
#include "teacher_repository_internal.h"

using tx::Json;
using tx::JsonList;
using namespace teacherdata;

QCoro::Task<Json> TeacherRepository::gradeSubmissionChecked(QString submissionId, double score, QString feedback) {
  Json changes = Json::object();
  changes["score"] = score;
  // Blank feedback is stored as null, not as an empty string.
  changes["teacher_feedback"] = textOrNull(feedback.trimmed());
  changes["graded_at"] = textJson(nowUtcIso());
  const std::optional<Json> changed = co_await client.from(QStringLiteral("assignment_submissions"))
                                          .update(changes)
                                          .eq(QStringLiteral("id"), submissionId)
                                          .select(QStringLiteral("id, score, teacher_feedback, graded_at"))
                                          .maybeSingle();
  if (!changed) throw tx::OperationFailure(QStringLiteral("لم يتم حفظ التصحيح. تحقق من الصلاحيات."));
  co_return Json(*changed);
}

QCoro::Task<> TeacherRepository::deleteMaterialChecked(Json material) {
  if (!tx::has(material, "id")) throw tx::OperationFailure(QStringLiteral("معرف المادة غير موجود."));
  const QString id = tx::textOf(material, "id");
  // The select makes the delete answer with the ids it removed; without it a kept row would look
  // the same as a deleted one.
  const JsonList deleted = co_await client.from(QStringLiteral("materials"))
                               .remove()
                               .eq(QStringLiteral("id"), id)
                               .select(QStringLiteral("id"))
                               .list();
  if (deleted.isEmpty()) throw tx::OperationFailure(QStringLiteral("لم يتم حذف المادة. تحقق من الصلاحيات."));
  // The path comes from the row passed in, since the stored one is gone by now. A material without
  // a stored file, such as a link, ends here.
  const QString path = tx::textOf(material, "storage_path");
  if (path.isEmpty()) co_return;
  co_await removeMaterialObject(path, QStringLiteral("could not remove the file of deleted material ") + id);
}

QCoro::Task<JsonList> TeacherRepository::getStudentNames(QStringList studentIds) {
  const QStringList ids = cleanIds(studentIds);
  // With no id left after cleaning, the answer is empty and no request is sent.
  if (ids.isEmpty()) co_return JsonList{};
  co_return co_await client.from(QStringLiteral("students"))
      .select(QStringLiteral("id,profile:profiles(id,full_name)"))
      .in(QStringLiteral("id"), ids)
      .list();
}
