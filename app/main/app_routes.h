#pragma once

#include "platform/ui/router.h"

#include <memory>

class AppServices;

// The client's route table: 26 flat paths. Each factory hands its page the services object.
QList<tx::Route> appRoutes(std::shared_ptr<AppServices> services);
