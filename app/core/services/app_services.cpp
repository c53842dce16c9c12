#include "app/core/services/app_services.h"

#include "platform/async/async.h"
#include "platform/ui/url_launcher.h"

AppServices::AppServices(tx::BackendClient& client, NetworkStatusService& network,
                         std::shared_ptr<tx::UrlLauncher> launcher, tx::Clock* clock)
    : client_(client), network_(network), launcher_(std::move(launcher)), clock_(clock) {}

AppServices::~AppServices() = default;

tx::UrlLauncher& AppServices::urlLauncher() const { return launcher_ ? *launcher_ : tx::UrlLauncher::instance(); }

const tx::Clock& AppServices::clock() const { return clock_ ? *clock_ : tx::Clock::instance(); }
