#pragma once

#include <QCoroTask>
#include <QUrl>
#include <memory>

namespace tx {

// Opens links outside the client (the external browser). The process-wide instance asks the
// desktop; tests install one that records the links.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the link was handed over.
  virtual QCoro::Task<bool> launch(QUrl url) = 0;

  static UrlLauncher& instance();
  // Replaces the process-wide launcher; nullptr restores the desktop one.
  static void install(std::shared_ptr<UrlLauncher> launcher);
};

class DesktopUrlLauncher : public UrlLauncher {
 public:
  QCoro::Task<bool> launch(QUrl url) override;
};

}  // namespace tx
