/*
 * Reads assignments and the signed-in student's submissions from the backend, and stores handed-in
 * files and answers. Reads go through the shared table helpers or the client's query chain, and
 * rows come back in Held or HeldRows wrappers, except the submissions map, which stays plain Json.
 * Handing in has a fixed order: the checks, then the upload, then the table write, because the row
 * stores the object name that the upload gives. That stored name is later what
 * createSubmissionFileUrl turns into a link. Refusals on the way are thrown as
 * tx::OperationFailure with an Arabic message.
 */
#include "assignment_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"

#include <QDateTime>
#include <QSet>
#include <chrono>

using tx::Json;
using tx::JsonList;
using tx::Order;
namespace SignedOut = BackendAccess::SignedOut;

namespace {
using BackendAccess::cleanIds;
using BackendAccess::textOrNull;
using BackendAccess::uniqueMicros;

const QString kAssignmentColumns =
    QStringLiteral("id, lesson_id, course_id, title, instructions, due_at, max_score, created_at");
// Both the submission reads and the writes that return a StudentSubmissionRow select this list, so
// an insert or update gives back the same fields as getMySubmission. A column the row view starts
// to need has to be added here.
const QString kSubmissionColumns = QStringLiteral(
    "id, assignment_id, student_id, storage_path, text_answer, score, teacher_feedback, submitted_at, graded_at");
const QString kBucket = QStringLiteral("assignment-submissions");
// The limit is inclusive: a file of exactly 10485760 bytes (10 * 1024 * 1024) passes and one byte
// more is refused. The refusal text in validateFile spells out 10 megabytes, so the two change
// together.
constexpr qint64 kMaxBytes = 10485760;
// Long enough to open the file once, short enough that a shared link soon stops working.
constexpr int kSignedLinkSeconds = 600;

}  // namespace

// The first check that fails decides the message: a dot in the name, the extension, an empty file,
// then the size. An empty "notes.txt" is therefore refused for its type, not for being empty.
// uploadSubmissionFile runs this again itself, so a caller need not have called it first.
std::optional<QString> AssignmentRepository::validateFile(const QByteArray& bytes, const QString& fileName) {
  const QStringList parts = fileName.split(QLatin1Char('.'));
  if (parts.size() < 2) return QStringLiteral("نوع الملف غير معروف.");
  static const QStringList allowed = {"jpg", "jpeg", "png", "pdf", "doc", "docx"};
  // Only the text after the last dot counts, in lower case: "essay.v2.PDF" gives "pdf" and passes,
  // while "essay.pdf.zip" gives "zip" and is refused.
  if (!allowed.contains(parts.last().toLower()))
    return QStringLiteral("نوع الملف غير مسموح. استخدم JPG أو PNG أو PDF أو DOC أو DOCX.");
  if (bytes.isEmpty()) return QStringLiteral("الملف فارغ.");
  if (bytes.size() > kMaxBytes) return QStringLiteral("حجم الملف أكبر من 10 ميغابايت.");
  return std::nullopt;
}

QCoro::Task<std::optional<Held<StudentAssignmentRow>>> AssignmentRepository::getAssignmentById(QString assignmentId) {
  std::optional<Json> row =
      co_await TableRows::byId(client, QStringLiteral("assignments"), kAssignmentColumns, assignmentId);
  if (!row) co_return std::nullopt;
  co_return Held<StudentAssignmentRow>(std::move(*row));
}

QCoro::Task<HeldRows<StudentAssignmentRow>> AssignmentRepository::getAssignmentsForLesson(QString lessonId) {
  co_return HeldRows<StudentAssignmentRow>(co_await TableRows::where(client, QStringLiteral("assignments"),
                                                                     kAssignmentColumns, QStringLiteral("lesson_id"),
                                                                     lessonId,
                                                                     TableRows::ascending(QStringLiteral("created_at"))));
}

// The lesson and course lists differ only in the column they match, so both come here and share
// one order. The parameters are taken by value because a coroutine can outlive its caller's
// arguments once it suspends.
QCoro::Task<JsonList> AssignmentRepository::assignmentsWhereIn(QString column, QStringList ids) {
  co_return co_await TableRows::among(client, QStringLiteral("assignments"), kAssignmentColumns, std::move(column),
                                      std::move(ids), TableRows::ascending(QStringLiteral("created_at")));
}

QCoro::Task<HeldRows<StudentAssignmentRow>> AssignmentRepository::getAssignmentsForLessons(QStringList lessonIds) {
  const QString column = QStringLiteral("lesson_id");
  co_return HeldRows<StudentAssignmentRow>(co_await assignmentsWhereIn(column, std::move(lessonIds)));
}

QCoro::Task<HeldRows<StudentAssignmentRow>> AssignmentRepository::getAssignmentsForCourses(QStringList courseIds) {
  const QString column = QStringLiteral("course_id");
  co_return HeldRows<StudentAssignmentRow>(co_await assignmentsWhereIn(column, std::move(courseIds)));
}

QCoro::Task<std::optional<Held<StudentSubmissionRow>>> AssignmentRepository::getMySubmission(QString assignmentId) {
  std::optional<Json> row =
      co_await TableRows::ownRow(client, QStringLiteral("assignment_submissions"), kSubmissionColumns,
                                 QStringLiteral("assignment_id"), assignmentId, QStringLiteral("student_id"));
  if (!row) co_return std::nullopt;
  co_return Held<StudentSubmissionRow>(std::move(*row));
}

// Being signed out is an empty result here, not an error, unlike in uploadSubmissionFile and
// submitAssignment, which require a user id.
QCoro::Task<Json> AssignmentRepository::getMySubmissionsForAssignments(QStringList assignmentIds) {
  Json result = Json::object();
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return result;
  const QStringList ids = cleanIds(assignmentIds);
  if (ids.isEmpty()) co_return result;
  // The query filters on the student as well as the assignments, and its descending order is what
  // the loop below relies on to find the newest submission.
  const JsonList rows = co_await client.from(QStringLiteral("assignment_submissions"))
                            .select(kSubmissionColumns)
                            .eq(QStringLiteral("student_id"), me)
                            .in(QStringLiteral("assignment_id"), ids)
                            .order(QStringLiteral("submitted_at"), Order::Descending)
                            .list();
  for (const Json& row : rows) {
    const std::string id = tx::toStd(tx::textOf(row, "assignment_id"));
    // The first row met for an assignment is its newest, so later ones are skipped. With rows A (3
    // May), B (2 May), A (1 May), the result holds A from 3 May and B from 2 May. Dropping the
    // contains check would let the oldest row win.
    if (id.empty() || result.contains(id)) continue;
    result[id] = row;
  }
  co_return result;
}

QCoro::Task<QString> AssignmentRepository::uploadSubmissionFile(QString assignmentId, QByteArray bytes,
                                                                QString fileName) {
  // The user id is needed for the object's path, so it is asked for before the file is looked at
  // or sent.
  const QString me = BackendAccess::requireUserId(client, SignedOut::notSignedIn);
  if (const auto refusal = validateFile(bytes, fileName)) throw tx::OperationFailure(*refusal);
  // Only the name itself is kept: a picked file's folders say nothing the object needs.
  const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole name.
  // With "C:\work/hw.pdf" the later separator wins and "hw.pdf" is left.
  const QString name = fileName.mid(cut + 1);
  const StoredObject object = StoredObject::named(
      kBucket,
      me + QLatin1Char('/') + assignmentId + QLatin1Char('/') + QString::number(uniqueMicros()) + QLatin1Char('_'),
      name, StoredObject::contentTypeOf(StoredObject::extensionOf(name)), StoredObject::Marks::perCodeUnit);
  // A second gate after validateFile: an extension added to the allowed list there still fails
  // here until StoredObject knows a content type for it.
  if (object.contentType.isEmpty()) throw tx::OperationFailure(QStringLiteral("نوع الملف غير مدعوم."));
  const QString objectName = object.path;
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  // An upload must not replace an object that already has this name; the microseconds in the path
  // keep the names of separate uploads apart.
  options.upsert = false;
  options.contentType = object.contentType;
  co_await client.storage().from(kBucket).upload(objectName, bytes, options);
  co_return objectName;
}

QCoro::Task<Held<StudentSubmissionRow>> AssignmentRepository::submitAssignment(QString assignmentId, std::optional<QByteArray> fileBytes,
                                                         std::optional<QString> fileName, QString textAnswer) {
  const QString me = BackendAccess::requireUserId(client, SignedOut::notSignedIn);
  const QString answer = textAnswer.trimmed();
  // Bytes without a name, or a name without bytes, count as no file, so with a blank answer they
  // end in the refusal below.
  const bool hasFile = fileBytes.has_value() && fileName.has_value();
  if (answer.isEmpty() && !hasFile) throw tx::OperationFailure(QStringLiteral("اكتب إجابتك أو أرفق ملفًا قبل الإرسال."));
  QString objectName;
  // The upload has to finish before the row is built, since storage_path records its result. If it
  // throws, no submission is inserted.
  if (hasFile) objectName = co_await uploadSubmissionFile(assignmentId, *fileBytes, *fileName);
  Json row = Json::object();
  row["assignment_id"] = tx::toStd(assignmentId);
  row["student_id"] = tx::toStd(me);
  row["text_answer"] = textOrNull(answer);
  row["storage_path"] = hasFile ? Json(tx::toStd(objectName)) : Json();
  co_return Held<StudentSubmissionRow>(co_await client.from(QStringLiteral("assignment_submissions"))
                                           .insert(row)
                                           .select(kSubmissionColumns)
                                           .single());
}

QCoro::Task<Held<StudentSubmissionRow>> AssignmentRepository::updateAssignmentSubmission(QString assignmentId,
                                                                   std::optional<QByteArray> fileBytes,
                                                                   std::optional<QString> fileName,
                                                                   QString submissionId, QString textAnswer) {
  const QString answer = textAnswer.trimmed();
  const bool hasFile = fileBytes.has_value() && fileName.has_value();
  // Only the case with neither text nor a new file needs the stored row: the update is allowed if
  // that row already has a storage_path. A submission that is not found is refused with the same
  // message.
  if (answer.isEmpty() && !hasFile) {
    const std::optional<Json> existing = co_await TableRows::byId(client, QStringLiteral("assignment_submissions"),
                                                                  QStringLiteral("storage_path"), submissionId);
    if (!existing || tx::field(*existing, "storage_path").is_null())
      throw tx::OperationFailure(QStringLiteral("اكتب إجابتك أو أرفق ملفًا قبل الحفظ."));
  }
  Json changes = Json::object();
  // The text is written on each update, so clearing the answer of a submission that has a file
  // stores null over the old text.
  changes["text_answer"] = textOrNull(answer);
  // storage_path is put among the changes only for a new file. Sending it as null otherwise would
  // drop the link to the file handed in earlier.
  if (hasFile) {
    const QString objectName = co_await uploadSubmissionFile(assignmentId, *fileBytes, *fileName);
    changes["storage_path"] = tx::toStd(objectName);
  }
  co_return Held<StudentSubmissionRow>(co_await client.from(QStringLiteral("assignment_submissions"))
                                           .update(changes)
                                           .eq(QStringLiteral("id"), submissionId)
                                           .select(kSubmissionColumns)
                                           .single());
}

// Expects the object name as stored in storage_path. A blank one is refused without a request; any
// other is passed on as it is, not trimmed.
QCoro::Task<QString> AssignmentRepository::createSubmissionFileUrl(QString storagePath) {
  if (storagePath.trimmed().isEmpty()) throw tx::OperationFailure(QStringLiteral("مسار الملف غير موجود."));
  co_return co_await client.storage().from(kBucket).createSignedUrl(storagePath, kSignedLinkSeconds);
}
