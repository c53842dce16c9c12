#pragma once

// What the tests of the student's and the teacher's notification centres share.

#include "tests/support/page_fixtures.h"
#include "tests/support/page_host.h"

namespace testing::notices {

inline QWidget* cardOf(QWidget* page, const QString& id) { return cardNamed(page, "notificationCard_", id); }
inline int reads(const lb::LocalBackend& backend) { return requestCount(backend, "/rest/v1/notifications", "GET"); }
inline int patches(const lb::LocalBackend& backend) { return requestCount(backend, "/rest/v1/notifications", "PATCH"); }
// Fails every read-mark the page sends.
inline void failMarks(lb::LocalBackend& backend) { failRequests(backend, "PATCH", "/rest/v1/notifications"); }

}  // namespace testing::notices
