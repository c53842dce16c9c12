/*
 * Holds the process's one route table, made on first use, and the logged error page that build()
 * falls back to for an undefined route.
 */
#include "app/core/routing/page_routes.h"

#include "platform/ui/router.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPageRoutes, "talvorix.routing.pages")
}

QWidget* PageRoutes::missing(const char* routeType, QWidget* parent) {
  qCWarning(lcPageRoutes) << "no page for route" << routeType;
  return tx::makeRouterErrorPage(QStringLiteral("Page not found: ") + QString::fromLatin1(routeType), parent);
}

PageRoutes& appPages() {
  static PageRoutes table;
  return table;
}
