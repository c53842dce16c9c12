#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// The program entry of the app: builds the application object, runs the start-up steps and the
// event loop. The arguments are ignored.
int talvorixMain(int argc, char** argv);

// talvorixMain for a host that has made the application object and runs the event loop itself:
// the same start-up, returning at once (0, or 1 when the configuration is unusable). Where
// talvorixMain would leave its loop, exitRequested is called with the exit code instead.
int talvorixStartHosted(const QStringList& arguments, std::function<void(int)> exitRequested);
// Ends what talvorixStartHosted began; called before the application object goes.
void talvorixStopHosted();

// The start-up steps after the toolkit is up: configuration check, box store, backend client
// (stored session loaded), connectivity service (not awaited), root view. A failure of any step
// propagates and no view is shown.
// The backend settings default to the build-time ones; tests pass a local backend's.
QCoro::Task<QWidget*> startClient(QString dataDirectory, QString backendUrl, QString publishableKey);

class AppServices;

// The services of this installation: the backend client start-up made and the network status.
std::shared_ptr<AppServices> installationServices();
