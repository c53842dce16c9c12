#pragma once

// The start-up for a host that has made the application object, runs the event loop and owns the
// top-level window itself (the Windows program). Only Qt and the standard library here: the host's
// side (host/windows/app) is also built with a small stand-in app in the client's place.

#include <QStringList>
#include <functional>

class QWidget;

// What the app asks of such a host.
struct HostedWindow {
  // Where the app would leave its own loop: the host ends its loop with this exit code.
  std::function<void(int)> exitRequested;
  // The client's root view, made and not yet shown: the host puts it into its window and shows it.
  std::function<void(QWidget*)> showRoot;
  // A later start handed its links over: the host brings its window back as the user left it
  // (out of the task bar, still maximised if it was) and to the front.
  std::function<void()> bringToFront;
};

// The app's start-up inside such a host, returning at once (0, or 1 when the configuration is
// unusable).
int talvorixStartHosted(const QStringList& arguments, HostedWindow host);
// Ends what talvorixStartHosted began; called before the application object goes.
void talvorixStopHosted();
