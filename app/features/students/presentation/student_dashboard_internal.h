#pragma once

#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcStudentHome)

namespace studenthome {

// A row's value as text, trimmed; absent values give "".
inline QString trimmedText(const tx::Json& row, std::string_view key) { return tx::textOf(row, key).trimmed(); }

// The nested course of an enrollment row, or null when it is no row.
inline const tx::Json& courseOf(const tx::Json& enrollment) {
  static const tx::Json none;
  const tx::Json& course = tx::field(enrollment, "course");
  return course.is_object() ? course : none;
}

// Until the home is handed the services object, a page it opens gets one of its own over the
// process-wide client, released with the page.
template <typename Page>
Page* pageWithOwnServices() {
  auto services = std::make_shared<AppServices>(tx::BackendClient::instance(), NetworkStatusService::instance());
  auto* page = new Page(*services);
  QObject::connect(page, &QObject::destroyed, [services] {});
  return page;
}

}  // namespace studenthome
