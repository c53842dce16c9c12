/*
 * Registers one procedure that turns an already uploaded build into a row of app_releases. The
 * parameters pass a chain of checks, from platform and version to the stored file and its size,
 * and the first that fails ends the call with a refusal before anything is written. The upload
 * must come first, since the procedure only looks the file up in storage.
 */
#include "localbackend/demo_admin_releases.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"

#include <QDateTime>
#include <QRegularExpression>

namespace lb {

namespace {

const QString kReleasesBucket = QStringLiteral("talvorix-app-releases");

Reply releaseRefusal(int status, const QString& code, const QString& message) {
  return postgrestError(status, code, message);
}

}  // namespace

void registerDemoAdminReleases(LocalBackend& backend) {
  backend.registerRpc(
      QStringLiteral("admin_publish_app_release"), [&backend](const Json& params, const Caller&) {
        // Assistants record releases through their own insert; this procedure is the administrator's
        // (access_rules.cpp).
        const QString platform = tx::textOf(params, "p_platform");
        const QString version = tx::textOf(params, "p_version").trimmed();
        const QString path = tx::textOf(params, "p_storage_path");
        // The anchored pattern must cover the whole trimmed text: one letter or digit, then up to
        // 39 more characters, so 40 at most. "1.4.0+12" passes, while "-1.0" and an empty version
        // are refused.
        static const QRegularExpression versionPattern(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._+-]{0,39}")));
        if (platform != QLatin1String("android") && platform != QLatin1String("windows"))
          return releaseRefusal(400, QStringLiteral("22023"), QStringLiteral("unsupported platform"));
        if (!versionPattern.match(version).hasMatch())
          return releaseRefusal(400, QStringLiteral("22023"), QStringLiteral("invalid version"));
        // The row must name a build that is really in the bucket, under its platform's folder.
        if (!path.startsWith(platform + QLatin1Char('/')) || !backend.storage().hasBucket(kReleasesBucket) ||
            !backend.storage().object(kReleasesBucket, path))
          return releaseRefusal(400, QStringLiteral("P0001"), QStringLiteral("release file not found in storage"));
        // A size that falls back to -1 is refused by the same test as zero.
        const qint64 size = tx::intOr(tx::field(params, "p_file_size_bytes"), -1);
        if (size <= 0) return releaseRefusal(400, QStringLiteral("22023"), QStringLiteral("invalid file size"));
        const QString notes = tx::textOf(params, "p_release_notes").trimmed();
        const std::string now = tx::toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        // Blank notes are stored as null, and both timestamps take the one value read above, so
        // they are equal. Rows of earlier releases are left as they are.
        const Json row = backend.db().insert(QStringLiteral("app_releases"),
                                             Json{{"platform", tx::toStd(platform)},
                                                  {"version", tx::toStd(version)},
                                                  {"release_notes", notes.isEmpty() ? Json() : Json(tx::toStd(notes))},
                                                  {"storage_path", tx::toStd(path)},
                                                  {"file_size_bytes", size},
                                                  {"is_active", true},
                                                  {"released_at", now},
                                                  {"created_at", now}});
        return Reply::json(200, row);
      });
}

}  // namespace lb
