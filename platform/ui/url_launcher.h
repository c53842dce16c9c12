#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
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

// Opens links with the desktop's own programs. The desktop layer writes the whole address to the
// log when it finds no program for it; a signed link's token, or any other secret in the address
// (its query, fragment or user part), is taken out of whatever is logged meanwhile.
class DesktopUrlLauncher : public UrlLauncher {
 public:
  QCoro::Task<bool> launch(QUrl url) override;
};

// While it lives, every message logged on this thread has the given texts replaced by "…" before
// it goes on to the handler in place before it. Lifetimes nest (the newest is undone first).
class ScopedLogRedaction {
 public:
  explicit ScopedLogRedaction(QStringList secrets);
  ~ScopedLogRedaction();
  ScopedLogRedaction(const ScopedLogRedaction&) = delete;
  ScopedLogRedaction& operator=(const ScopedLogRedaction&) = delete;

  // The parts of a link that may carry a secret, in each form a log line may spell them.
  static QStringList secretsOf(const QUrl& url);
  // `text` with each secret replaced.
  static QString redact(QString text, const QStringList& secrets);

 private:
  // Its own secrets and those of the redactions around it.
  QStringList secrets_;
  ScopedLogRedaction* outer_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace tx
