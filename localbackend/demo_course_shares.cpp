#include "localbackend/demo_course_shares.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <memory>
#include <optional>

namespace lb {

namespace {

const QString kSharesPosts = QStringLiteral("course_student_posts");
const QString kSharesView = QStringLiteral("course_student_posts_public");
const QString kSharesSettings = QStringLiteral("course_collaboration_settings");

QString sharesText(const Json& row, const char* key) {
  const Json& v = row.contains(key) ? row[key] : Json();
  return v.is_null() ? QString() : tx::textOf(v);
}

bool sharesApprovalRequired(Database& db, const QString& courseId) {
  const JsonList settings = db.rowsWhere(kSharesSettings, QStringLiteral("course_id"), tx::toStd(courseId));
  if (settings.isEmpty()) return true;
  const Json& flag = settings.first()["approval_required"];
  return flag.is_boolean() ? flag.get<bool>() : true;
}

// Fills in what the insert trigger would have and lays the view out again from the posts.
void sharesRefresh(Database& db, const QString& lastAuthor) {
  for (const Json& post : db.rows(kSharesPosts)) {
    const QString id = sharesText(post, "id");
    Json changes = Json::object();
    if (sharesText(post, "author_id").isEmpty() && !lastAuthor.isEmpty()) changes["author_id"] = tx::toStd(lastAuthor);
    if (sharesText(post, "status").isEmpty())
      changes["status"] = sharesApprovalRequired(db, sharesText(post, "course_id")) ? "pending" : "published";
    if (!changes.empty())
      db.update(
          kSharesPosts, [&](const Json& r) { return sharesText(r, "id") == id; }, changes);
  }
  db.clear(kSharesView);
  for (const Json& post : db.rows(kSharesPosts)) {
    const QString author = sharesText(post, "author_id");
    const JsonList profiles = db.rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), tx::toStd(author));
    Json row = Json::object();
    for (const char* key : {"id", "course_id", "title", "body", "category", "status", "created_at", "author_id"})
      row[key] = post.contains(key) ? post[key] : Json();
    row["author_display_name"] = profiles.isEmpty() ? Json() : profiles.first()["full_name"];
    db.insert(kSharesView, row);
  }
}

}  // namespace

void registerCourseSharesView(LocalBackend& backend) {
  Database& db = backend.db();
  if (!db.hasTable(kSharesView))
    db.createTable(
        kSharesView, {QStringLiteral("id")}, Json::object(),
        {"id", "course_id", "title", "body", "category", "status", "author_display_name", "created_at", "author_id"});
  auto lastAuthor = std::make_shared<QString>();
  // The database's change count when the view was last laid out: a board of a thousand posts
  // reads its files in many requests, and the view is laid out again only after a change.
  auto laidOutAt = std::make_shared<std::optional<quint64>>();
  db.addRequestHook([&db, lastAuthor, laidOutAt](const QString& table, const QString& method, const Caller& caller) {
    // A file is attached right after its post is sent, and the attachment's rule asks the post's
    // author: the trigger's work is done before that request as well.
    if (table != kSharesPosts && table != kSharesView && table != QLatin1String("course_student_post_attachments"))
      return;
    if (!db.hasTable(kSharesPosts)) return;
    if (*laidOutAt != db.changeCount()) {
      sharesRefresh(db, *lastAuthor);
      *laidOutAt = db.changeCount();
    }
    if (table == kSharesPosts && method == QLatin1String("POST")) *lastAuthor = caller.userId;
  });
}

}  // namespace lb
