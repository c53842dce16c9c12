#pragma once

// Small steps that page tests of several features share.

#include "tests/support/page_host.h"

#include <QTest>

namespace testing {

// The page pushed over a stand-in home, once its first load is done; null when it did not come on
// top or its load did not end.
template <typename Page>
Page* openLoaded(PageHost& host) {
  auto* page = new Page(host.app());
  if (!host.showPage(page, true)) return nullptr;
  if (!QTest::qWaitFor([&] { return !page->isLoading(); })) return nullptr;
  return page;
}

// Every request of that method to that path fails with a PostgREST error 500.
inline void failRequests(lb::LocalBackend& backend, const QString& method, const QString& path) {
  backend.setInterceptor([method, path](const lb::Request& request) -> std::optional<lb::Reply> {
    if (request.method == method && request.path == path)
      return lb::postgrestError(500, QStringLiteral("XX000"), QStringLiteral("broken"));
    return std::nullopt;
  });
}

// A card of a list that names its cards `<prefix><id>`.
inline QWidget* cardNamed(QWidget* root, const QString& prefix, const QString& id) {
  return root ? root->findChild<QWidget*>(prefix + id) : nullptr;
}

}  // namespace testing
