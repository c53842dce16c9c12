#pragma once

#include "platform/ui/navigator.h"
#include "platform/ui/notifier.h"
#include "platform/ui/router.h"

// The client's one router: initial location "/login", refreshed by authRefreshNotifier. Created on
// first use; its routes, the role guard and the connectivity flag as a second refresh source come
// from the composition root (installAppRoutes, app_route_guard.h).
tx::Router& appRouter();
// The root navigator: dialogs and snack bars over every page.
tx::NavigatorKey& rootNavigatorKey();
// Bumped on every auth-state event, so that the guard runs again.
tx::IntNotifier& authRefreshNotifier();
