#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_release_rows.h"
#include "platform/backend/backend_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The administration's access to the app's releases: the list and publishing one. Publishing asks
// afresh whether the current user is an active assistant, and a failure of that question fails it.
// Backend failures reach the caller unchanged.
class AdminReleasesRepository {
 public:
  explicit AdminReleasesRepository(tx::BackendClient& client) : client_(&client) {}

  // Newest first, at most 200.
  QCoro::Task<HeldRows<AdminReleaseRow>> getAppReleases();
  // Checks the package, uploads it and records the release. platform: "android" or "windows"
  // (ArgumentError otherwise). A failure after the upload leaves the uploaded file in place.
  QCoro::Task<> publishRelease(QByteArray bytes, QString fileName, QString platform, QString releaseNotes,
                               QString version);

 private:
  tx::BackendClient* client_;
};
