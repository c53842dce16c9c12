/*
 * Loads and changes what course boards and the teacher's pending queue hold, as coroutines over
 * one backend client. Both loads find the user and the courses first, then the posts, then each
 * post's attachments, and finally join the posts with a file list built in the same order, so the
 * two lists must stay matched index for index. An attachment failure becomes text beside its own
 * post, whereas a failed query or write leaves the coroutine as an exception. The writes leave a
 * board loaded earlier as it was.
 */
#include "app/features/shares/data/course_shares_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/errors/app_error_message.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <vector>

Q_LOGGING_CATEGORY(lcCourseShares, "talvorix.shares")

namespace {

using tx::Json;
using tx::JsonList;

const QString kPostColumns =
    QStringLiteral("id, course_id, title, body, category, status, author_display_name, created_at");
const QString kPostsView = QStringLiteral("course_student_posts_public");
const QString kPostsTable = QStringLiteral("course_student_posts");
const QString kSettingsTable = QStringLiteral("course_collaboration_settings");

// A null or missing flag counts as on.
bool sharesFlagOf(const Json& row, const char* key) {
  // Only a real JSON false turns a setting off: the text "false" or the number 0 is not a boolean
  // and so reads as on.
  const Json& value = tx::field(row, key);
  return value.is_boolean() ? value.get<bool>() : true;
}

// One post's attachments, or the text of why they could not be fetched (kept apart so one
// failure never ends the fetches of the others).
struct SharesFetch {
  std::optional<JsonList> rows{};
  QString error{};

  // What the post shows of them; a failure is logged with the post's id.
  PostFiles files(const QString& postId) && {
    // The rows are moved out, so this is called once, on a fetch that is finished with. An empty
    // list still counts as fetched: a post without files gets no error.
    if (rows) return PostFiles{.files = HeldRows<PostAttachmentRow>(std::move(*rows))};
    qCDebug(lcCourseShares).noquote() << QStringLiteral("تعذر تحميل مرفقات المشاركة ") + postId + QStringLiteral(": ") +
                                             error;
    return PostFiles{.error = error};
  }
};
// The id is taken by value so that it lives through the wait, while the service is a plain pointer
// and must outlive the task. A standard exception ends here as text; networkOrGeneric picks its
// wording, true for the board's two fixed texts and false for the queue's safeMessage.
QCoro::Task<SharesFetch> fetchPostAttachments(CoursePostAttachmentService* service, QString postId,
                                              bool networkOrGeneric) {
  SharesFetch out;
  try {
    out.rows = co_await service->getAttachments(postId);
  } catch (const std::exception& e) {
    out.error = networkOrGeneric ? CourseSharesRepository::attachmentsErrorText(e) : AppErrorMessage::safeMessage(e);
  }
  co_return out;
}

}  // namespace

QString CourseSharesRepository::attachmentsErrorText(const std::exception& failure) {
  return AppErrorMessage::isNetworkError(failure)
             ? QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.")
             : QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");
}

std::optional<CourseSharesRepository::DatabaseError> CourseSharesRepository::databaseErrorOf(
    const std::exception& failure) {
  // The cast looks at the dynamic type, so pass the exception as caught by reference; a copy made
  // as std::exception would give none here.
  const auto* reply = dynamic_cast<const tx::PostgrestException*>(&failure);
  if (!reply) return std::nullopt;
  return DatabaseError{reply->code(), reply->message(), tx::textOf(reply->details()), tx::textOf(reply->hint())};
}

QCoro::Task<SharesBoard> CourseSharesRepository::loadBoard(QString courseId) {
  const QString me =
      BackendAccess::requireUserId(client_, QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
  const std::optional<Json> course = co_await client_.from(QStringLiteral("courses"))
                                         .select(QStringLiteral("id, title, teacher_id"))
                                         .eq(QStringLiteral("id"), courseId)
                                         .maybeSingle();
  // Without a matching course the load stops before settings or posts are asked for.
  if (!course) throw tx::OperationFailure(QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
  SharesBoard board;
  board.owner = tx::textOf(*course, "teacher_id") == me;
  const std::optional<Json> settings = co_await client_.from(kSettingsTable)
                                           .select(QStringLiteral("enabled, posting_enabled, approval_required"))
                                           .eq(QStringLiteral("course_id"), courseId)
                                           .maybeSingle();
  // With no settings row the three flags keep the true they start with in SharesBoard.
  if (settings) {
    board.enabled = sharesFlagOf(*settings, "enabled");
    board.postingEnabled = sharesFlagOf(*settings, "posting_enabled");
    board.approvalRequired = sharesFlagOf(*settings, "approval_required");
  }
  // A board that is off returns with its owner flag and settings but no posts, for the owner as
  // well.
  if (!board.enabled) co_return board;
  JsonList posts = co_await client_.from(kPostsView)
                       .select(kPostColumns)
                       .eq(QStringLiteral("course_id"), courseId)
                       .order(QStringLiteral("created_at"), tx::Order::Descending)
                       .list();
  QList<PostFiles> files;
  files.reserve(posts.size());
  // Each pass appends exactly one entry, failed or not. With three posts whose second fetch fails,
  // files holds rows, an error, rows, and so still lines up with the posts.
  for (const Json& post : posts) {
    const QString postId = tx::textOf(post, "id");
    files.append((co_await fetchPostAttachments(&attachments_, postId, true)).files(postId));
  }
  // Posts are moved only now, because the loop above reads their ids between waits.
  board.posts = HeldRows<CoursePostRow>(std::move(posts), std::move(files));
  co_return board;
}

QCoro::Task<QString> CourseSharesRepository::createPost(QString courseId, QString title, QString body,
                                                        QString category) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["title"] = tx::toStd(title);
  row["body"] = tx::toStd(body);
  row["category"] = tx::toStd(category);
  // The insert asks for the new id back, and single() expects exactly one row in the reply.
  const Json created = co_await client_.from(kPostsTable).insert(row).select(QStringLiteral("id")).single();
  co_return tx::textOf(created, "id");
}

QCoro::Task<> CourseSharesRepository::saveSettings(QString courseId, bool enabled, bool postingEnabled,
                                                   bool approvalRequired) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["enabled"] = enabled;
  row["posting_enabled"] = postingEnabled;
  row["approval_required"] = approvalRequired;
  row["updated_at"] = tx::toStd(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  // The conflict on course_id makes the first save insert a row and later ones update it. All
  // three flags are written each time, so a caller changing one must pass the current values of
  // the others.
  co_await client_.from(kSettingsTable).upsert(row, QStringLiteral("course_id")).execute();
}

QCoro::Task<> CourseSharesRepository::setPostStatus(QString postId, QString courseId, QString status) {
  Json change = Json::object();
  change["status"] = tx::toStd(status);
  const JsonList changed = co_await client_.from(kPostsTable)
                               .update(change)
                               .eq(QStringLiteral("id"), postId)
                               .eq(QStringLiteral("course_id"), courseId)
                               .select(QStringLiteral("id"))
                               .list();
  // An update matching no row is no error to the backend, so the empty list is the sign of it.
  if (changed.empty()) throw tx::OperationFailure(noRowChangedText);
}

QCoro::Task<PendingPosts> CourseSharesRepository::loadPendingPosts() {
  const QString me =
      BackendAccess::requireUserId(client_, QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
  const JsonList courses = co_await client_.from(QStringLiteral("courses"))
                               .select(QStringLiteral("id, title"))
                               .eq(QStringLiteral("teacher_id"), me)
                               .list();
  PendingPosts out;
  QStringList ids;
  for (const Json& course : courses) {
    const Json& id = tx::field(course, "id");
    // A course without an id can neither key the titles nor filter the posts.
    if (id.is_null()) continue;
    const Json& title = tx::field(course, "title");
    out.courseTitles.insert(tx::textOf(id), title.is_null() ? QStringLiteral("مقرر بدون اسم") : tx::textOf(title));
    ids << tx::textOf(id);
  }
  // With no course to filter by, the posts are not queried and the queue comes back empty.
  if (ids.isEmpty()) co_return out;
  JsonList posts = co_await client_.from(kPostsView)
                       .select(kPostColumns)
                       .in(QStringLiteral("course_id"), ids)
                       .eq(QStringLiteral("status"), QStringLiteral("pending"))
                       .order(QStringLiteral("created_at"), tx::Order::Descending)
                       .list();
  // A QCoro task starts running when it is created, so the loop sets all the fetches going before
  // the first wait on them. The wait then lasts about as long as the slowest fetch, not their sum.
  std::vector<QCoro::Task<SharesFetch>> fetches;
  for (const Json& post : posts)
    fetches.push_back(fetchPostAttachments(&attachments_, tx::textOf(post, "id"), false));
  QList<SharesFetch> fetched = co_await tx::whenAllList(std::move(fetches));
  QList<PostFiles> files;
  files.reserve(posts.size());
  // Result i is taken as belonging to post i, so the fetches must be pushed in post order; the
  // double bound keeps both indexes in range.
  for (qsizetype i = 0; i < fetched.size() && i < posts.size(); ++i)
    files.append(std::move(fetched[i]).files(tx::textOf(posts[i], "id")));
  out.posts = HeldRows<CoursePostRow>(std::move(posts), std::move(files));
  co_return out;
}
