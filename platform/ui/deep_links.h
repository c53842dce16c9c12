#pragma once

#include <QObject>
#include <QUrl>

namespace tx {

// Where links opened with the client's own scheme reach the running client. The operating
// system integration (or a test) hands each link to deliver(); whoever cares listens to
// linkReceived. Links are not kept: one delivered before anybody listens is gone, so the link
// the client was started with is never examined.
class DeepLinkReceiver : public QObject {
  Q_OBJECT
 public:
  explicit DeepLinkReceiver(QObject* parent = nullptr);
  ~DeepLinkReceiver() override;

  // The process-wide receiver, created on first use.
  static DeepLinkReceiver& instance();

  // Hands one link to the listeners, synchronously.
  void deliver(const QUrl& link);

 signals:
  void linkReceived(const QUrl& link);
};

}  // namespace tx
