/*
 * Lists the app's releases and publishes new ones. publishRelease first settles what can be
 * refused locally, then uploads the package, and last records its path and size through
 * AdminProcedures, whose answer about the role picks the way of recording. The upload comes before
 * the record so that a record is written only for a file already stored.
 */
#include "app/features/admin/data/admin_releases_repository.h"

#include "app/core/data/table_rows.h"
#include "app/features/admin/data/admin_procedures.h"
#include "platform/async/async.h"
#include "platform/backend/storage.h"

#include <QRegularExpression>
#include <optional>

using tx::Json;
using tx::JsonList;

namespace {

struct ReleasePlatform {
  QString extension{};
  QString contentType{};
  QString wrongFileText{};
};

// The match is exact, so "Android" gives none. publishRelease puts the same text into the object
// path and the platform column.
std::optional<ReleasePlatform> releasePlatform(const QString& platform) {
  if (platform == QLatin1String("android"))
    return ReleasePlatform{QStringLiteral(".apk"), QStringLiteral("application/vnd.android.package-archive"),
                           QStringLiteral("اختر ملف APK صالحًا.")};
  if (platform == QLatin1String("windows"))
    return ReleasePlatform{QStringLiteral(".exe"), QStringLiteral("application/vnd.microsoft.portable-executable"),
                           QStringLiteral("اختر ملف EXE صالحًا.")};
  return std::nullopt;
}

// The release's record: the administrator's publishing procedure, or an assistant's insert of the
// row, which the backend's rules hold to the assistant's key.
QCoro::Task<Json> recordRelease(tx::BackendClient* client, bool assistant, Json release) {
  // The direct insert has to supply the active flag and the release moment itself; the procedure's
  // parameters below carry neither.
  if (assistant) {
    release["is_active"] = true;
    release["released_at"] = tx::toJson(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
    co_await client->from(QStringLiteral("app_releases")).insert(std::move(release)).execute();
    co_return Json();
  }
  Json params = Json::object();
  // Turns each column into a parameter, "version" into "p_version" for example. A field added to
  // the release in publishRelease therefore reaches both the row and the procedure, and both must
  // know it.
  for (const auto& [column, value] : release.items()) params["p_" + column] = value;
  co_return co_await client->rpc(QStringLiteral("admin_publish_app_release"), std::move(params));
}

}  // namespace

QCoro::Task<HeldRows<AdminReleaseRow>> AdminReleasesRepository::getAppReleases() {
  co_return HeldRows<AdminReleaseRow>(co_await TableRows::newest(*client_, QStringLiteral("app_releases"),
                                       QStringLiteral("id,platform,version,release_notes,storage_path,file_size_bytes,"
                                                      "is_active,released_at,created_at"),
                                       QStringLiteral("created_at"), 200));
}

QCoro::Task<> AdminReleasesRepository::publishRelease(QByteArray bytes, QString fileName, QString platform,
                                                      QString releaseNotes, QString version) {
  const auto target = releasePlatform(platform);
  if (!target) throw tx::ArgumentError(QStringLiteral("المنصة غير مدعومة."));
  // The name is lowered first, so "App.APK" is accepted for android.
  if (!fileName.toLower().endsWith(target->extension)) throw tx::OperationFailure(target->wrongFileText);
  if (bytes.isEmpty()) throw tx::OperationFailure(QStringLiteral("الملف المحدد فارغ أو تعذر قراءته."));
  const QString versionText = version.trimmed();
  // The whole text must match: 1 to 40 characters, the first a letter or digit. "1.4.0+12" passes
  // and "-1.0" fails. No slash is allowed, so the version stays a single segment of the object
  // path.
  static const QRegularExpression versionPattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._+-]{0,39}")));
  if (!versionPattern.match(versionText).hasMatch())
    throw tx::OperationFailure(QStringLiteral("رقم الإصدار غير صالح."));

  // Milliseconds times 1000: 1700000000123 becomes 1700000000123000, and version 1.4.0 for android
  // is stored as android/1.4.0/1700000000123000.apk. The same version published at another
  // millisecond gets a name of its own.
  const qint64 micros = tx::Clock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
  const QString objectName =
      platform + QLatin1Char('/') + versionText + QLatin1Char('/') + QString::number(micros) + target->extension;
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = false;
  options.contentType = target->contentType;
  const auto bucket = client_->storage().from(QStringLiteral("talvorix-app-releases"));
  // The bytes go into the request as they are (shared, not copied): a build can be large.
  const qint64 size = bytes.size();
  // The size had to be taken before this line, since the move gives the bytes away.
  co_await bucket.upload(objectName, std::move(bytes), options);

  const QString notes = releaseNotes.trimmed();
  // The procedure takes the same fields as the row, each under its column's name with "p_".
  Json release = Json::object();
  release["platform"] = tx::toJson(platform);
  release["version"] = tx::toJson(versionText);
  release["release_notes"] = notes.isEmpty() ? Json() : tx::toJson(notes);
  release["storage_path"] = tx::toJson(objectName);
  release["file_size_bytes"] = size;
  tx::BackendClient* client = client_;
  // The lambda holds its own copies of the client pointer and the release, so it does not reach
  // back into this repository while the role is being asked.
  QCoro::Task<Json> recording = AdminProcedures(*client).asCaller(
      [client, release](bool assistant) { return recordRelease(client, assistant, release); },
      AdminProcedures::RoleUnknown::Fail);
  co_await std::move(recording);
}
