/*
 * Picks the app-wide services when a page asks for them: the launcher, clock, picker, output or
 * router held by this object if set, otherwise the process-wide one. The choice is made again on
 * each call, so a setter takes effect from the next request.
 */
#include "app/core/services/app_services.h"

#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_router.h"
#include "platform/backend/backend_client.h"
#include "platform/async/async.h"
#include "platform/docs/document_output.h"
#include "platform/store/box_store.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/url_launcher.h"

AppServices::AppServices(tx::BackendClient& client, NetworkStatusService& network,
                         std::shared_ptr<tx::UrlLauncher> launcher, tx::Clock* clock)
    : client_(client), network_(network), launcher_(std::move(launcher)), clock_(clock) {}

AppServices::~AppServices() = default;

std::shared_ptr<AppServices> AppServices::forInstalledClient() {
  // Launcher and clock are left null here, so their accessors fall through to the process-wide
  // instances.
  return std::make_shared<AppServices>(tx::BackendClient::instance(), NetworkStatusService::instance());
}

tx::UrlLauncher& AppServices::urlLauncher() const { return launcher_ ? *launcher_ : tx::UrlLauncher::instance(); }

const tx::Clock& AppServices::clock() const { return clock_ ? *clock_ : tx::Clock::instance(); }

tx::FilePicker& AppServices::filePicker() const { return picker_ ? *picker_ : tx::FilePicker::instance(); }

tx::Box& AppServices::box(const QString& name) const { return tx::BoxStore::open(name); }

tx::docs::DocumentOutput& AppServices::documentOutput() const {
  return output_ ? *output_ : tx::docs::DocumentOutput::instance();
}

// appRouter() is evaluated only without an override, so a router set beforehand keeps this call
// from creating the app's own.
tx::Router& AppServices::router() const { return router_ ? *router_ : appRouter(); }

const PageRoutes& AppServices::pages() const { return appPages(); }
