#pragma once

#include "app/core/widgets/page_load.h"

#include <QTest>
#include <QWidget>

// Waits for a page's loads to answer, for tests that act on what a load showed. True once they
// have; false when they still run after QTest's usual five seconds (the caller verifies it).

// A page that tells whether it loads (isLoading()) and, when it counts them (loadCount()), has
// finished at least `loads` of them. A page not there yet is waited for.
template <typename Page>
requires requires(const Page& page) { page.isLoading(); }
bool waitLoaded(Page* page, int loads = 0) {
  return QTest::qWaitFor([&] {
    if (!page) return false;
    if constexpr (requires { page->loadCount(); })
      if (page->loadCount() < loads) return false;
    return !page->isLoading();
  });
}

// Any other page: the first PageLoad it owns is idle.
inline bool waitLoaded(QWidget* page) {
  return QTest::qWaitFor([page] {
    const PageLoad* load = page ? page->findChild<PageLoad*>() : nullptr;
    return load && !load->isBusy();
  });
}
