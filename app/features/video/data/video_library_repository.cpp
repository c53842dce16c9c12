/*
 * Finds the signed-in teacher's videos by going down one level per query: courses, modules,
 * lessons, then materials, each query filtered by the ids the one before returned. The titles are
 * then found by climbing back up from each material through in-memory maps, so no further requests
 * are made. The rows and their places are two lists built in the same order.
 */
#include "video_library_repository.h"

#include "app/core/data/backend_access.h"

#include <QHash>

using tx::Json;
using tx::JsonList;
using tx::Order;

namespace {
QStringList videoIdsOfRows(const JsonList& rows) {
  QStringList ids;
  for (const Json& r : rows) ids << tx::textOf(r, "id");
  return ids;
}

// Keyed by id for the climb from material to course; if an id came twice, the later row would
// replace the earlier.
QHash<QString, Json> videoRowsById(const JsonList& rows) {
  QHash<QString, Json> out;
  for (const Json& r : rows) out.insert(tx::textOf(r, "id"), r);
  return out;
}

// The fallback covers both a row that is not in the map and a row without a title.
QString videoTitleOr(const QHash<QString, Json>& rows, const QString& id, const QString& fallback) {
  const auto row = rows.constFind(id);
  if (row == rows.constEnd() || !tx::has(*row, "title")) return fallback;
  return tx::textOf(*row, "title");
}
}  // namespace

QCoro::Task<HeldRows<VideoLibraryRow>> VideoLibraryRepository::getVideoLibrary() {
  const QString teacherId = BackendAccess::requireUserId(client, BackendAccess::SignedOut::teacher);
  const JsonList courses = co_await client.from(QStringLiteral("courses"))
                               .select(QStringLiteral("id,title"))
                               .eq(QStringLiteral("teacher_id"), teacherId)
                               .list();
  // Leaving here also keeps the next query from being sent with an empty id list.
  if (courses.isEmpty()) co_return HeldRows<VideoLibraryRow>{};
  const JsonList modules = co_await client.from(QStringLiteral("modules"))
                               .select(QStringLiteral("id,course_id,title"))
                               .in(QStringLiteral("course_id"), videoIdsOfRows(courses))
                               .list();
  if (modules.isEmpty()) co_return HeldRows<VideoLibraryRow>{};
  const JsonList lessons = co_await client.from(QStringLiteral("lessons"))
                               .select(QStringLiteral("id,module_id,title"))
                               .in(QStringLiteral("module_id"), videoIdsOfRows(modules))
                               .list();
  if (lessons.isEmpty()) co_return HeldRows<VideoLibraryRow>{};
  JsonList materials = co_await client.from(QStringLiteral("materials"))
                           .select(QStringLiteral("id,lesson_id,title,type,description,created_at"))
                           .in(QStringLiteral("lesson_id"), videoIdsOfRows(lessons))
                           .eq(QStringLiteral("type"), "video")
                           .order(QStringLiteral("created_at"), Order::Descending)
                           .list();
  const auto lessonById = videoRowsById(lessons), moduleById = videoRowsById(modules),
             courseById = videoRowsById(courses);
  // Exactly one place is added per material, in the same order, even when a parent is not found,
  // so both lists keep equal length.
  QList<VideoPlace> places;
  places.reserve(materials.size());
  for (const Json& material : materials) {
    const QString lessonId = tx::textOf(material, "lesson_id");
    // A lesson that is not found gives an empty module id, which is looked up in turn; the levels
    // above then fall back to their default titles instead of failing.
    const QString moduleId = lessonById.contains(lessonId) ? tx::textOf(lessonById[lessonId], "module_id") : QString();
    const QString courseId = moduleById.contains(moduleId) ? tx::textOf(moduleById[moduleId], "course_id") : QString();
    places << VideoPlace{videoTitleOr(lessonById, lessonId, QStringLiteral("درس")),
                         videoTitleOr(moduleById, moduleId, QStringLiteral("وحدة")),
                         videoTitleOr(courseById, courseId, QStringLiteral("مقرر"))};
  }
  // Both lists are moved out, so this has to stay after the loop that reads materials.
  co_return HeldRows<VideoLibraryRow>(std::move(materials), std::move(places));
}
