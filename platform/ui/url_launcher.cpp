#include "platform/ui/url_launcher.h"

#include <QDesktopServices>

namespace tx {

namespace {
std::shared_ptr<UrlLauncher>& processLauncher() {
  static std::shared_ptr<UrlLauncher> launcher = std::make_shared<DesktopUrlLauncher>();
  return launcher;
}
}  // namespace

UrlLauncher& UrlLauncher::instance() { return *processLauncher(); }

void UrlLauncher::install(std::shared_ptr<UrlLauncher> launcher) {
  processLauncher() = launcher ? std::move(launcher) : std::make_shared<DesktopUrlLauncher>();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) { co_return QDesktopServices::openUrl(url); }

}  // namespace tx
