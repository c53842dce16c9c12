/*
 * Carries out the administration's wider tasks: reviewing applications and subscription requests,
 * listing users, deleting accounts, publishing app releases and setting teacher status. Where the
 * primary administrator and an assistant use different procedures, the method first asks which of
 * the two the user is and then picks the procedure or the write that fits. Input checks come
 * before the requests they guard, so refused input changes nothing at the backend. Optional notes
 * share one form, trimmed and null when blank. The role is not remembered between calls, which
 * costs a question each time but follows a change of role at once.
 */
#include "admin_extended_repository.h"

#include "admin_assistants_repository.h"
#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "platform/async/async.h"
#include "platform/backend/storage.h"

#include <QRegularExpression>

using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {

const QString kNoUserListPermission = QStringLiteral("لا تملك صلاحية عرض قائمة المستخدمين المطلوبة.");

// Assistant permissions that let an assistant see the teachers (but no other accounts).
const QStringList kTeacherListPermissions = {
    QStringLiteral("manage_teachers"), QStringLiteral("manage_courses"),       QStringLiteral("teacher_permissions"),
    QStringLiteral("subscriptions"),   QStringLiteral("subscription_finance"), QStringLiteral("storage_management"),
    QStringLiteral("storage_files")};

// One condition value of an `or=(...)` text, double-quoted with `\` and `"` escaped, so that
// whatever the user typed stays inside the one condition it belongs to.
QString quotedConditionValue(const QString& value) {
  // Backslashes must be doubled before the quotes are escaped. For a"b this gives a\"b; in the
  // reverse order the backslash added for the quote would itself be doubled, and the quote would
  // then end the value early.
  QString escaped = value;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// What depends on the platform of a release: the ending its file name must have, the content type
// it is uploaded with, and the text of the failure when the ending is wrong.
struct ReleasePlatform {
  QString extension;
  QString contentType;
  QString wrongFileText;
};

// The match is exact, so "Android" gives none, and publishRelease turns none into an argument
// error. A new platform needs a branch here before it can be published.
std::optional<ReleasePlatform> releasePlatform(const QString& platform) {
  if (platform == QLatin1String("android"))
    return ReleasePlatform{QStringLiteral(".apk"), QStringLiteral("application/vnd.android.package-archive"),
                           QStringLiteral("اختر ملف APK صالحًا.")};
  if (platform == QLatin1String("windows"))
    return ReleasePlatform{QStringLiteral(".exe"), QStringLiteral("application/vnd.microsoft.portable-executable"),
                           QStringLiteral("اختر ملف EXE صالحًا.")};
  return std::nullopt;
}

}  // namespace

// deleteAccount sends this word by itself, so asking the user to type it has to happen before that
// call.
QString AdminExtendedRepository::deletionConfirmationWord() { return QStringLiteral("DELETE"); }

QCoro::Task<bool> AdminExtendedRepository::isAssistant() {
  // The repository is a local of this coroutine and so stays alive until the awaited answer is in.
  AdminAssistantsRepository assistants(*client_);
  co_return co_await assistants.isAssistant();
}

QCoro::Task<JsonList> AdminExtendedRepository::getTeacherApplications(QString search, QString statusFilter) {
  auto query = client_->from(QStringLiteral("teacher_applications"))
                   .select(QStringLiteral("id,user_id,full_name,email,phone,city,specialization,stage,experience,"
                                          "notes,status,admin_notes,reviewed_at,created_at"));
  if (statusFilter != QLatin1String("all")) query.eq(QStringLiteral("status"), statusFilter);
  QString term = search.trimmed();
  if (!term.isEmpty()) {
    // `*` is the filter's other spelling of `%`: left in, it would widen the pattern the same way.
    for (QChar special : {QLatin1Char(','), QLatin1Char('('), QLatin1Char(')'), QLatin1Char('%'), QLatin1Char('*')})
      term.replace(special, QLatin1Char(' '));
    // The replacements can leave blanks at the ends or nothing at all, hence the second trim and
    // test. "Ali (Cairo)" becomes "Ali  Cairo", with both inner blanks kept, while "(*)" becomes
    // empty and adds no condition, instead of a pattern %% that would drop rows whose five columns
    // are all null.
    term = term.trimmed();
    if (!term.isEmpty()) {
      const QString pattern = quotedConditionValue(QLatin1Char('%') + term + QLatin1Char('%'));
      QStringList conditions;
      for (const char* column : {"full_name", "email", "phone", "city", "specialization"})
        conditions << QString::fromLatin1(column) + QStringLiteral(".ilike.") + pattern;
      // One match among the five columns is enough. For "ali" the text starts
      // full_name.ilike."%ali%",email.ilike."%ali%"; commas separate the conditions, which is why
      // the value is quoted. The status condition still applies alongside.
      query.orFilter(conditions.join(QLatin1Char(',')));
    }
  }
  query.order(QStringLiteral("created_at"), tx::Order::Descending).limit(200);
  co_return co_await query.list();
}

QCoro::Task<> AdminExtendedRepository::approveTeacherApplication(QString adminNotes, QString applicationId) {
  const bool assistant = co_await isAssistant();
  const QString notes = adminNotes.trimmed();
  Json params = Json::object();
  params["p_application_id"] = tx::toJson(applicationId);
  params["p_admin_notes"] = notes.isEmpty() ? Json() : tx::toJson(notes);
  // The base name is the same for both kinds of user; adminProcedure derives the name to call from
  // it and the answer about the role.
  co_await client_->rpc(BA::adminProcedure(QStringLiteral("approve_teacher_application"), assistant), params);
}

QCoro::Task<JsonList> AdminExtendedRepository::getSubscriptionRequests() {
  co_return co_await TableRows::newest(*client_, QStringLiteral("teacher_subscription_requests"),
                                       QStringLiteral("id,teacher_id,plan_name,amount,currency,duration_days,"
                                                      "payment_method,payment_reference,proof_path,status,teacher_note,"
                                                      "admin_note,created_at"),
                                       QStringLiteral("created_at"), 300);
}

QCoro::Task<> AdminExtendedRepository::reviewSubscription(QString adminNote, bool approve, QString requestId) {
  const bool assistant = co_await isAssistant();
  const QString note = adminNote.trimmed();
  Json params = Json::object();
  params["p_request_id"] = tx::toJson(requestId);
  // One procedure serves both outcomes, and this flag alone tells an approval from a refusal.
  params["p_approve"] = approve;
  params["p_admin_note"] = note.isEmpty() ? Json() : tx::toJson(note);
  co_await client_->rpc(BA::adminProcedure(QStringLiteral("review_teacher_subscription_request"), assistant), params);
}

QCoro::Task<std::optional<QString>> AdminExtendedRepository::createPaymentProofUrl(QString proofPath,
                                                                                   QString teacherId) {
  // Proofs live in the teacher's own folder; anything else is not a proof of this teacher's.
  const QStringList parts = proofPath.split(QLatin1Char('/'));
  // For teacher t1 the path "t1/receipt.png" passes. "t2/receipt.png" names another folder,
  // "t1/a/b.png" and "/t1/a.png" split into three parts, and "t1/" has no file name, so these give
  // none.
  if (parts.size() != 2 || parts[0] != teacherId || parts[1].isEmpty()) co_return std::nullopt;
  const auto bucket = client_->storage().from(QStringLiteral("teacher-payment-proofs"));
  QString link = co_await bucket.createSignedUrl(proofPath, 300);
  co_return std::optional<QString>(link);
}

// Chooses among three procedures. The primary administrator and an assistant with manage_users can
// list by role and status; an assistant with only a permission from kTeacherListPermissions gets
// the teachers; others are refused. The trimmed search goes to whichever procedure is chosen, as
// null when blank.
QCoro::Task<JsonList> AdminExtendedRepository::getAdminUsers(QString roleFilter, QString statusFilter, QString query) {
  const QString q = query.trimmed();
  const Json qParam = q.isEmpty() ? Json() : tx::toJson(q);
  const bool assistant = co_await isAssistant();

  QString procedure;
  Json params = Json::object();
  params["p_q"] = qParam;
  if (!assistant) {
    procedure = QStringLiteral("admin_list_users");
    params["p_role"] = tx::toJson(roleFilter);
    params["p_status"] = tx::toJson(statusFilter);
  } else {
    AdminAssistantsRepository assistants(*client_);
    // This second question is asked for assistants only, since the primary administrator's choice
    // does not depend on permission keys.
    const QSet<QString> permissions = co_await assistants.getMyPermissions();
    if (permissions.contains(QStringLiteral("manage_users"))) {
      procedure = QStringLiteral("admin_assistant_list_users");
      params["p_role"] = tx::toJson(roleFilter);
      params["p_status"] = tx::toJson(statusFilter);
    } else {
      bool seesTeachers = false;
      for (const QString& key : kTeacherListPermissions) seesTeachers = seesTeachers || permissions.contains(key);
      // An assistant holding just "subscriptions" passes with the role filter "all" or "teacher"
      // and is refused with "student". With "all" the answer is narrowed to teachers without
      // notice.
      if (!seesTeachers || (roleFilter != QLatin1String("all") && roleFilter != QLatin1String("teacher")))
        throw tx::OperationFailure(kNoUserListPermission);
      // No p_role is sent, as this procedure lists a single role.
      procedure = QStringLiteral("admin_assistant_list_teachers");
      params["p_status"] = tx::toJson(statusFilter);
    }
  }
  const Json result = co_await client_->rpc(procedure, params);
  co_return BA::listResult(result);
}

QCoro::Task<Json> AdminExtendedRepository::previewAccountDeletion(QString userId) {
  Json params = Json::object();
  params["p_user_id"] = tx::toJson(userId);
  const Json result = co_await client_->rpc(QStringLiteral("admin_preview_account_deletion"), params);
  co_return BA::objectResult(result, QStringLiteral("استجابة معاينة الحذف غير صالحة."));
}

QCoro::Task<Json> AdminExtendedRepository::deleteAccount(QString userId) {
  Json body = Json::object();
  body["userId"] = tx::toJson(userId);
  body["confirmation"] = tx::toJson(deletionConfirmationWord());
  co_return co_await BA::invokePlain(*client_, QStringLiteral("admin-delete-account"), std::move(body),
                                     QStringLiteral("تعذر حذف الحساب."));
}

QCoro::Task<JsonList> AdminExtendedRepository::getAppReleases() {
  co_return co_await TableRows::newest(*client_, QStringLiteral("app_releases"),
                                       QStringLiteral("id,platform,version,release_notes,storage_path,file_size_bytes,"
                                                      "is_active,released_at,created_at"),
                                       QStringLiteral("created_at"), 200);
}

QCoro::Task<> AdminExtendedRepository::publishRelease(QByteArray bytes, QString fileName, QString platform,
                                                      QString releaseNotes, QString version) {
  // The checks run from here to the version pattern, all before the upload, so a refused release
  // leaves no file behind.
  const auto target = releasePlatform(platform);
  if (!target) throw tx::ArgumentError(QStringLiteral("المنصة غير مدعومة."));
  // The file name is lowered first, so "App.APK" passes for android.
  if (!fileName.toLower().endsWith(target->extension)) throw tx::OperationFailure(target->wrongFileText);
  if (bytes.isEmpty()) throw tx::OperationFailure(QStringLiteral("الملف المحدد فارغ أو تعذر قراءته."));
  const QString versionText = version.trimmed();
  // The anchored pattern must cover the whole text: 1 to 40 characters, the first a letter or
  // digit. "1.2.0+5" passes, "-1.2" and "1.2/3" do not. With no slash allowed, the version stays a
  // single folder in the object name below.
  static const QRegularExpression versionPattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._+-]{0,39}")));
  if (!versionPattern.match(versionText).hasMatch())
    throw tx::OperationFailure(QStringLiteral("رقم الإصدار غير صالح."));

  // The clock is read in milliseconds and scaled, so the last three digits are always 0:
  // 1700000000123 becomes 1700000000123000.
  const qint64 micros = tx::Clock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
  // An example is android/1.2.0/1700000000123000.apk. The time part lets the same version be
  // uploaded again under a new name, which matters because upsert is off and an existing object is
  // not replaced.
  const QString objectName =
      platform + QLatin1Char('/') + versionText + QLatin1Char('/') + QString::number(micros) + target->extension;
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = false;
  options.contentType = target->contentType;
  const auto bucket = client_->storage().from(QStringLiteral("talvorix-app-releases"));
  // The bytes go into the request as they are (shared, not copied): a build can be large.
  const qint64 size = bytes.size();
  // The upload is awaited before the release is recorded, so a failed upload leaves no record
  // pointing at a missing file. The size was taken beforehand because bytes is moved from here.
  co_await bucket.upload(objectName, std::move(bytes), options);

  const QString notes = releaseNotes.trimmed();
  // The procedure takes the same fields as the row, each under its column's name with "p_".
  Json release = Json::object();
  release["platform"] = tx::toJson(platform);
  release["version"] = tx::toJson(versionText);
  release["release_notes"] = notes.isEmpty() ? Json() : tx::toJson(notes);
  release["storage_path"] = tx::toJson(objectName);
  release["file_size_bytes"] = size;
  // An assistant writes the table row directly, while the primary administrator goes through the
  // procedure.
  if (co_await isAssistant()) {
    // These two columns are added on this path only; the procedure is not sent them.
    release["is_active"] = true;
    release["released_at"] = tx::toJson(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
    co_await client_->from(QStringLiteral("app_releases")).insert(release).execute();
  } else {
    Json params = Json::object();
    // "version" becomes "p_version", and so on for all five fields. A field added to release above
    // therefore reaches both paths and needs a column in the table and a parameter in the
    // procedure.
    for (const auto& [column, value] : release.items()) params["p_" + column] = value;
    co_await client_->rpc(QStringLiteral("admin_publish_app_release"), params);
  }
}

QCoro::Task<> AdminExtendedRepository::updateTeacherStatus(QString status, QString teacherId) {
  // Checked before the question about the role, so an unsupported status costs no request. Case
  // counts: "Active" is refused.
  if (status != QLatin1String("active") && status != QLatin1String("suspended"))
    throw tx::ArgumentError(QStringLiteral("حالة الحساب غير مدعومة."));
  const bool assistant = co_await isAssistant();
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(teacherId);
  params["p_status"] = tx::toJson(status);
  co_await client_->rpc(BA::adminProcedure(QStringLiteral("update_teacher_status"), assistant), params);
}
