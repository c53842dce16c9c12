/*
 * Opens links through a replaceable process-wide launcher and keeps a link's secrets out of the
 * log meanwhile. launch() lists the link's secret parts and holds a redaction around the desktop
 * call. The redaction's message handler cleans each line and passes it on. Nested redactions share
 * one installed handler, and activeLock guards its state.
 */
#include "platform/ui/url_launcher.h"

#include <QDesktopServices>
#include <QMutex>
#include <algorithm>
#include <cstdio>

namespace tx {

namespace {
std::shared_ptr<UrlLauncher>& processLauncher() {
  static std::shared_ptr<UrlLauncher> launcher = std::make_shared<DesktopUrlLauncher>();
  return launcher;
}
}  // namespace

UrlLauncher& UrlLauncher::instance() { return *processLauncher(); }

void UrlLauncher::install(std::shared_ptr<UrlLauncher> launcher) {
  // The replaced launcher is destroyed here unless someone else owns it, so a reference taken
  // earlier from instance() must not outlive this call.
  processLauncher() = launcher ? std::move(launcher) : std::make_shared<DesktopUrlLauncher>();
}

namespace {
// The innermost redaction alive, the handler it put aside and the secrets in force (one GUI thread
// opens links; lines from other threads meanwhile are redacted all the same).
thread_local ScopedLogRedaction* innermost = nullptr;
QtMessageHandler handlerBefore = nullptr;
QStringList activeSecrets;
QMutex activeLock;

void redactingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QStringList secrets;
  QtMessageHandler before = nullptr;
  {
    // Only the copying is locked; the earlier handler runs unlocked, so slow output there does not
    // hold up other threads.
    const QMutexLocker lock(&activeLock);
    secrets = activeSecrets;
    before = handlerBefore;
  }
  const QString safe = ScopedLogRedaction::redact(message, secrets);
  if (before) before(type, context, safe);
  else fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, safe)));
}
}  // namespace

ScopedLogRedaction::ScopedLogRedaction(QStringList secrets) : secrets_(std::move(secrets)) {
  secrets_.removeAll(QString());
  outer_ = innermost;
  innermost = this;
  // One level is enough, since the outer list already contains those around it.
  if (outer_) secrets_ += outer_->secrets_;
  // The longest first, so that a form holding a shorter one is taken whole.
  std::sort(secrets_.begin(), secrets_.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  // Held across the installation, so that a message arriving at once waits until handlerBefore is
  // set.
  const QMutexLocker lock(&activeLock);
  activeSecrets = secrets_;
  if (!outer_) {
    previous_ = qInstallMessageHandler(redactingHandler);
    handlerBefore = previous_;
  }
}

ScopedLogRedaction::~ScopedLogRedaction() {
  innermost = outer_;
  if (!outer_) qInstallMessageHandler(previous_);
  const QMutexLocker lock(&activeLock);
  activeSecrets = outer_ ? outer_->secrets_ : QStringList();
}

// A query "t=a%20b" is listed both as written and as "t=a b"; forms that come out alike are kept
// once.
QStringList ScopedLogRedaction::secretsOf(const QUrl& url) {
  QStringList parts;
  for (const QUrl::ComponentFormattingOptions form :
       {QUrl::ComponentFormattingOptions(QUrl::FullyEncoded), QUrl::ComponentFormattingOptions(QUrl::PrettyDecoded),
        QUrl::ComponentFormattingOptions(QUrl::FullyDecoded)}) {
    parts << url.query(form) << url.fragment(form) << url.userInfo(form);
  }
  parts.removeAll(QString());
  parts.removeDuplicates();
  return parts;
}

// Replaces in list order: with "t=abc" before "abc", the text "t=abc" becomes "…" rather than
// "t=…".
QString ScopedLogRedaction::redact(QString text, const QStringList& secrets) {
  for (const QString& secret : secrets)
    if (!secret.isEmpty()) text.replace(secret, QStringLiteral("…"));
  return text;
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
  const ScopedLogRedaction quiet(ScopedLogRedaction::secretsOf(url));
  co_return QDesktopServices::openUrl(url);
}

}  // namespace tx
