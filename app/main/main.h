#pragma once

// talvorixStartHosted and talvorixStopHosted: the same start-up for a host that runs the event loop
// and owns the window itself.
#include "app/main/hosted_start.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// The program entry of the app: builds the application object, runs the start-up steps and the
// event loop. The arguments are ignored.
int talvorixMain(int argc, char** argv);

// The start-up steps after the toolkit is up: configuration check, box store, backend client
// (stored session loaded), connectivity service (not awaited), root view. A failure of any step
// propagates and no view is shown.
// The backend settings default to the build-time ones; tests pass a local backend's.
QCoro::Task<QWidget*> startClient(QString dataDirectory, QString backendUrl, QString publishableKey);

class AppServices;

// The services of this installation: the backend client start-up made and the network status.
std::shared_ptr<AppServices> installationServices();
