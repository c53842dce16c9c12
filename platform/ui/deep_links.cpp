#include "platform/ui/deep_links.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDeepLinks, "talvorix.deeplinks")
}

namespace tx {

DeepLinkReceiver::DeepLinkReceiver(QObject* parent) : QObject(parent) {}
DeepLinkReceiver::~DeepLinkReceiver() = default;

DeepLinkReceiver& DeepLinkReceiver::instance() {
  static DeepLinkReceiver receiver;
  return receiver;
}

void DeepLinkReceiver::deliver(const QUrl& link) {
  // Links may carry one-time codes: only where they point goes to the log.
  qCDebug(lcDeepLinks).noquote() << "link received:"
                                 << link.scheme() + QStringLiteral("://") + link.host() + link.path();
  emit linkReceived(link);
}

}  // namespace tx
