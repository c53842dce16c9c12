/*
 * Writes a teacher's course content, while the lists are read by the CourseContentReads base,
 * which is set up here with its columns and order. Module and lesson writes run their checks first
 * and send the change last, so a refused call writes nothing. A material may also have a file in
 * storage, and there the order protects the pair: an upload stores the file before the row, and a
 * delete removes the row before the file. removeMaterialObject clears files for both paths and
 * logs its failures rather than passing them on.
 */
#include "teacher_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"
#include "teacher_data_helpers.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

using tx::Json;
using tx::JsonList;
using tx::Order;
using namespace teacherdata;

namespace {
using BackendAccess::uniqueMillis;

// The module and lesson columns serve both the lists and the insert replies, so a row just created
// carries the same fields as a listed one. A column added here reaches both.
const QString kModuleColumns = QStringLiteral("id, course_id, title, description, sort_order, created_at");
const QString kLessonColumns = QStringLiteral(
    "id, module_id, title, description, sort_order, duration_minutes, is_preview, is_published, created_at");
const QString kMaterialColumns =
    QStringLiteral("id, lesson_id, title, type, storage_path, external_url, description, sort_order, created_at");
const QString kBucket = QStringLiteral("course-materials");
// Teacher lists run highest sort_order first, so the newest item leads.
const TableRows::Sort kTeacherContentOrder = TableRows::descending(QStringLiteral("sort_order"));
// Constants at this level are initialised from top to bottom within a file, so these three must
// stay below the column strings and the sort order they are built from.
const TableRows::Children kTeacherModules{QStringLiteral("modules"), kModuleColumns, QStringLiteral("course_id"),
                                          kTeacherContentOrder};
const TableRows::Children kTeacherLessons{QStringLiteral("lessons"), kLessonColumns, QStringLiteral("module_id"),
                                          kTeacherContentOrder};
const TableRows::Children kTeacherMaterials{QStringLiteral("materials"), kMaterialColumns, QStringLiteral("lesson_id"),
                                            kTeacherContentOrder};

// A missing duration becomes an explicit null, so on an update it clears the stored value instead
// of leaving it.
Json durationJson(const std::optional<int>& minutes) { return minutes ? Json(*minutes) : Json(); }

// What a new module and a new lesson both hold: their parent, a title, a description (null when
// blank) and the place after the parent's last child.
Json newChildRow(const char* parentColumn, const QString& parentId, const QString& title, const QString& description,
                 qint64 order) {
  // The title is stored as given, so callers trim and check it first; the description is trimmed
  // here.
  Json row = Json::object();
  row[parentColumn] = textJson(parentId);
  row["title"] = textJson(title);
  row["description"] = textOrNull(description.trimmed());
  row["sort_order"] = order;
  return row;
}

// Whether any row of the table belongs to the lesson.
QCoro::Task<bool> lessonHasRows(tx::BackendClient& client, QString table, QString lessonId) {
  // One row is enough to answer the question, hence the limit. The table must have a lesson_id
  // column.
  const JsonList rows = co_await client.from(table)
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("lesson_id"), lessonId)
                            .limit(1)
                            .list();
  co_return !rows.isEmpty();
}

}  // namespace

// The levels go in from the top down: modules by their course, lessons by their module, materials
// by their lesson.
TeacherRepository::TeacherRepository(tx::BackendClient& client)
    : CourseContentReads(client, {kTeacherModules, kTeacherLessons, kTeacherMaterials}) {}

QCoro::Task<qint64> TeacherRepository::nextSortOrder(QString table, QString column, QString id) {
  const std::optional<Json> last = co_await client.from(table)
                                       .select(QStringLiteral("sort_order"))
                                       .eq(column, id)
                                       .order(QStringLiteral("sort_order"), Order::Descending)
                                       .limit(1)
                                       .maybeSingle();
  // The first child of an empty parent gets 1. With 1, 2 and 7 in use the next is 8: gaps are not
  // refilled, so the new item leads the descending list. A stored value that doesn't parse as an
  // integer counts as 0.
  const qint64 highest = last ? tx::parseInteger(tx::textOf(*last, "sort_order")).value_or(0) : 0;
  co_return highest + 1;
}

// ---- Module and lesson writes ----

QCoro::Task<Held<ModuleRow>> TeacherRepository::createModule(QString courseId, QString title, QString description) {
  const QString me = requireTeacher(client);
  const QString cleanTitle = title.trimmed();
  // A blank title is refused before the first read, so it costs no request.
  if (cleanTitle.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال عنوان الوحدة."));
  const std::optional<Json> course = co_await readCourseOwner(client, courseId);
  // A missing course and another teacher's course are told apart here; createLesson gives one
  // message for both.
  if (!course) throw tx::OperationFailure(QStringLiteral("المقرر غير موجود."));
  if (teacherIdOf(*course) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إضافة وحدة لهذا المقرر."));
  const qint64 order = co_await nextSortOrder(QStringLiteral("modules"), QStringLiteral("course_id"), courseId);
  const Json row = newChildRow("course_id", courseId, cleanTitle, description, order);
  co_return Held<ModuleRow>(co_await client.from(QStringLiteral("modules")).insert(row).select(kModuleColumns).single());
}

QCoro::Task<Held<LessonRow>> TeacherRepository::createLesson(QString moduleId, LessonFields lesson) {
  // These references point into the by-value parameter, which lives in the coroutine's frame, so
  // they stay valid across each co_await. Taking `lesson` by reference would make them depend on
  // the caller's object.
  const QString& title = lesson.title;
  const QString& description = lesson.description;
  const std::optional<int>& durationMinutes = lesson.durationMinutes;
  const bool isPreview = lesson.isPreview, isPublished = lesson.isPublished;
  const QString me = requireTeacher(client);
  const QString cleanTitle = title.trimmed();
  if (cleanTitle.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال عنوان الدرس."));
  // No duration is allowed and stored as null; a given one must be at least 1, so 0 is refused.
  if (durationMinutes && *durationMinutes < 1)
    throw tx::OperationFailure(QStringLiteral("مدة الدرس يجب أن تكون أكبر من صفر."));
  const std::optional<Json> module =
      co_await TableRows::byId(client, QStringLiteral("modules"), QStringLiteral("id, course_id"), moduleId);
  if (!module) throw tx::OperationFailure(QStringLiteral("الوحدة غير موجودة."));
  // There is no lesson yet for verifyLessonOwnership to start from, so ownership is proved from
  // the module upwards.
  const std::optional<Json> course = co_await readCourseOwner(client, tx::textOf(*module, "course_id"));
  if (!course || teacherIdOf(*course) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إضافة درس لهذه الوحدة."));
  const qint64 order = co_await nextSortOrder(QStringLiteral("lessons"), QStringLiteral("module_id"), moduleId);
  Json row = newChildRow("module_id", moduleId, cleanTitle, description, order);
  row["duration_minutes"] = durationJson(durationMinutes);
  row["is_preview"] = isPreview;
  row["is_published"] = isPublished;
  co_return Held<LessonRow>(co_await client.from(QStringLiteral("lessons")).insert(row).select(kLessonColumns).single());
}

QCoro::Task<> TeacherRepository::updateLesson(QString lessonId, LessonFields lesson) {
  const QString& title = lesson.title;
  const QString& description = lesson.description;
  const std::optional<int>& durationMinutes = lesson.durationMinutes;
  const bool isPreview = lesson.isPreview, isPublished = lesson.isPublished;
  const QString cleanTitle = title.trimmed();
  if (cleanTitle.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال عنوان الدرس."));
  if (durationMinutes && *durationMinutes <= 0)
    throw tx::OperationFailure(QStringLiteral("مدة الدرس يجب أن تكون أكبر من صفر."));
  // The sign-in check happens inside this call, which is why requireTeacher isn't called here as
  // it is in createLesson.
  co_await verifyLessonOwnership(client, lessonId);
  // All five fields are sent each time, so the caller must pass the lesson's full state: a blank
  // description or a missing duration erases what was stored. The module and the sort order are
  // left as they are.
  Json changes = Json::object();
  changes["title"] = textJson(cleanTitle);
  changes["description"] = textOrNull(description.trimmed());
  changes["duration_minutes"] = durationJson(durationMinutes);
  changes["is_preview"] = isPreview;
  changes["is_published"] = isPublished;
  co_await TableRows::updateWhere(client, QStringLiteral("lessons"), changes, QStringLiteral("id"), lessonId);
}

QCoro::Task<> TeacherRepository::setLessonPublished(QString lessonId, bool isPublished) {
  co_await verifyLessonOwnership(client, lessonId);
  // Only this field is sent, so the toggle can't overwrite a title or description edited
  // elsewhere.
  Json changes = Json::object();
  changes["is_published"] = isPublished;
  co_await TableRows::updateWhere(client, QStringLiteral("lessons"), changes, QStringLiteral("id"), lessonId);
}

QCoro::Task<> TeacherRepository::deleteLesson(QString lessonId) {
  co_await verifyLessonOwnership(client, lessonId);
  // Both checks run before the delete so that the teacher learns what blocks it; a lesson with
  // materials and assignments reports the materials. Deleting the lesson removes no files from
  // storage, so its materials have to go first through their own delete.
  const bool hasMaterials = co_await lessonHasRows(client, QStringLiteral("materials"), lessonId);
  if (hasMaterials)
    throw tx::OperationFailure(
        QStringLiteral("لا يمكن حذف الدرس لأنه يحتوي على مواد تعليمية. احذف المواد أو انقلها أولًا."));
  const bool hasAssignments = co_await lessonHasRows(client, QStringLiteral("assignments"), lessonId);
  if (hasAssignments) throw tx::OperationFailure(QStringLiteral("لا يمكن حذف الدرس لأنه يحتوي على واجبات مرتبطة به."));
  co_await TableRows::removeWhere(client, QStringLiteral("lessons"), QStringLiteral("id"), lessonId);
}

// ---- Materials ----

QString TeacherRepository::contentType(const QString& kind, const QString& extension) {
  // Each kind names the types of the endings it knows, and its own family's wildcard otherwise.
  static const QStringList videos{"mp4", "webm", "mov"}, images{"jpg", "jpeg", "png", "webp"},
      documents{"doc", "docx", "xls", "xlsx", "ppt", "pptx"};
  if (kind == QLatin1String("pdf")) return StoredObject::contentTypeOf(QStringLiteral("pdf"));
  if (kind == QLatin1String("video"))
    return videos.contains(extension) ? StoredObject::contentTypeOf(extension) : QStringLiteral("video/*");
  if (kind == QLatin1String("image"))
    return images.contains(extension) ? StoredObject::contentTypeOf(extension) : QStringLiteral("image/*");
  if (kind == QLatin1String("document") && documents.contains(extension)) return StoredObject::contentTypeOf(extension);
  // Reached by a document with an unlisted ending, such as "txt", and by kinds not named above.
  return QStringLiteral("application/octet-stream");
}

QCoro::Task<Held<MaterialRow>> TeacherRepository::uploadMaterial(QString lessonId, MaterialUpload material) {
  const QString& title = material.title;
  const QString& kind = material.kind;
  const QString& description = material.description;
  const QString& fileName = material.fileName;
  const QString me = requireTeacher(client);
  const bool isLink = kind == QLatin1String("link");
  QString storedUrl;
  QString objectName;
  if (isLink) {
    QString address = material.externalUrl.value_or(QString()).trimmed();
    if (address.toLower().startsWith(QLatin1String("www."))) address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // The host test catches a bare scheme with nothing after it, which the scheme test alone would
    // let through.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      throw tx::OperationFailure(QStringLiteral("أدخل رابطًا صحيحًا يبدأ بـ http:// أو https://."));
    // The encoded form is stored, so spaces and Arabic letters in the path are kept as percent
    // escapes.
    storedUrl = url.toString(QUrl::FullyEncoded);
  } else {
    // The path starts with the user's id and the lesson's id. The uniqueMillis stamp keeps two
    // uploads of the same file name apart.
    const StoredObject object = StoredObject::named(kBucket,
                                                    me + QStringLiteral("/lessons/") + lessonId + QLatin1Char('/') +
                                                        QString::number(uniqueMillis()) + QLatin1Char('-'),
                                                    fileName, contentType(kind, StoredObject::extensionOf(fileName)),
                                                    StoredObject::Marks::collapsed);
    objectName = object.path;
    tx::FileOptions options;
    options.cacheControl = QStringLiteral("3600");
    // An object already at this path makes the upload fail instead of being replaced. A failed
    // upload leaves the method at the await below, before a row is written.
    options.upsert = false;
    options.contentType = object.contentType;
    co_await client.storage().from(kBucket).upload(objectName, material.fileBytes, options);
  }

  Json row = Json::object();
  row["lesson_id"] = textJson(lessonId);
  row["title"] = textJson(title.trimmed());
  row["type"] = textJson(kind);
  // One of storage_path and external_url is null, depending on the kind. deleteMaterialRow later
  // goes by storage_path to decide whether there is a file to remove.
  row["storage_path"] = isLink ? Json() : textJson(objectName);
  row["external_url"] = isLink ? textJson(storedUrl) : Json();
  row["description"] = textJson(description.trimmed());
  // C++ doesn't allow co_await inside a catch handler, so the exception is kept here and the
  // cleanup waits until the handler has ended. Success returns from within the try, so the code
  // after it runs only when the insert failed.
  std::exception_ptr insertFailure;
  try {
    co_return Held<MaterialRow>(co_await TableRows::insertReturning(client, QStringLiteral("materials"), row));
  } catch (...) {
    insertFailure = std::current_exception();
  }
  // The row was not written: take the uploaded file away again so that no orphan stays behind.
  if (!isLink) co_await removeMaterialObject(objectName, QStringLiteral("material object left after a failed insert"));
  // The caller gets the insert's own error, since removeMaterialObject logs a failed cleanup
  // instead of throwing it.
  std::rethrow_exception(insertFailure);
}

QCoro::Task<> TeacherRepository::deleteMaterial(Held<MaterialRow> material) {
  co_await deleteMaterialRow(std::move(material), false);
}

QCoro::Task<> TeacherRepository::deleteMaterialChecked(Held<MaterialRow> material) {
  co_await deleteMaterialRow(std::move(material), true);
}

// `keptIsFailure` settles what a delete that matched no row means: true throws, false leaves the
// file in place and returns normally. The row is held by value so that its id and path outlast the
// awaits.
QCoro::Task<> TeacherRepository::deleteMaterialRow(Held<MaterialRow> held, bool keptIsFailure) {
  const Json& material = held.json();
  if (!tx::has(material, "id")) throw tx::OperationFailure(QStringLiteral("معرف المادة غير موجود."));
  const QString id = tx::textOf(material, "id");
  // The row rules refuse a delete silently (nothing matches), so the deleted row is asked back:
  // only a row that is really gone lets its file go.
  const JsonList deleted = co_await client.from(QStringLiteral("materials"))
                               .remove()
                               .eq(QStringLiteral("id"), id)
                               .select(QStringLiteral("id"))
                               .list();
  if (deleted.isEmpty() && keptIsFailure)
    throw tx::OperationFailure(QStringLiteral("لم يتم حذف المادة. تحقق من الصلاحيات."));
  // The path comes from the row the caller passed in, because the delete's reply carries only ids.
  const QString path = tx::textOf(material, "storage_path");
  if (path.isEmpty()) co_return;
  // Only the unchecked delete gets here with an empty reply; the checked one has thrown above.
  // Removing the file now would leave a listed material that can't be opened.
  if (deleted.isEmpty()) {
    qCWarning(lcTeacherData).noquote() << "material" << id << "was not deleted; its file stays";
    co_return;
  }
  // The row is gone, so the material is no longer listed.
  co_await removeMaterialObject(path, QStringLiteral("could not remove the file of deleted material ") + id);
}

QCoro::Task<> TeacherRepository::removeMaterialObject(QString path, QString context) {
  // By now the outcome is settled: the row is deleted, or its insert has failed. An exception from
  // here would report a finished delete as failed or hide the insert's error, so it ends as a
  // warning with the caller's context.
  try {
    const QStringList names{path};
    co_await client.storage().from(kBucket).remove(names);
  } catch (const std::exception& e) {
    const tx::FailureInfo info = tx::describe(e);
    qCWarning(lcTeacherData).noquote() << context << ":" << info.typeName << info.text;
  }
}
