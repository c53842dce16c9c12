#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/video/data/video_rows.h"
#include "platform/async/async.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

// One fetched segment: a complete MP4 file held in memory only.
struct KyrSegment {
  QByteArray bytes{};
  double start = 0;          // seconds on the video's time line
  double duration = 0;       // seconds
  double totalDuration = 0;  // the whole video, 0 when the server did not say
};

// A segment request the server answered with a status other than 200.
class KyrPlaybackException : public tx::Failure {
 public:
  using tx::Failure::Failure;
  QString typeName() const override { return QStringLiteral("KyrPlaybackException"); }
  QString text() const override { return message_; }
  TX_FAILURE_BOILERPLATE(KyrPlaybackException)
};

// Client side of the protected-video protocol: playback sessions through server functions, and
// segments through a POST of its own so that the headers and the body have separate time limits
// and each segment gets a fresh connection.
class KyrApi {
 public:
  explicit KyrApi(tx::BackendClient& client);

  static const QString signedOutText;
  static const QString sessionRefusedText;
  static const QString notMp4Text;
  static const QString badSizeText;
  static constexpr qint64 maxSegmentBytes = 134217728;  // 128 MiB
  // Separate limits for the status line and headers, then for the whole body (scaled).
  static constexpr tx::milliseconds headersLimit{50000};
  static constexpr tx::milliseconds bodyLimit{50000};

  // The session reply as it came; the player checks its id and its release.
  QCoro::Task<Held<PlaybackSessionReply>> createPlaybackSession(QString materialId);
  QCoro::Task<> revokePlaybackSession(QString sessionId);
  // Fires of abortTrigger abandon the request with the transport's AbortedException.
  QCoro::Task<KyrSegment> fetchSegment(QString sessionId, QString variant, int segmentIndex,
                                       QPointer<tx::AbortSignal> abortTrigger);

  // The segment endpoint under the client's base URL.
  QUrl segmentUrl() const;

 private:
  void requireUser() const;
  QCoro::Task<QString> getDeviceHash();

  tx::BackendClient* client_;
  QString deviceHash_;

 public:
  // The client the protocol runs over, for the player that opens its own sessions on it.
  tx::BackendClient& client() const { return *client_; }
};
