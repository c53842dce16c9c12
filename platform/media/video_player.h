#pragma once

#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QObject>
#include <QUrl>
#include <QImage>
#include <memory>

namespace tx {

// A failure of the media player itself: a stream it cannot open or decode. Not a network failure:
// the media is already on this computer when the player takes it.
class PlatformException : public Failure {
 public:
  using Failure::Failure;
  QString typeName() const override { return QStringLiteral("PlatformException"); }
  TX_FAILURE_BOILERPLATE(PlatformException)
};

struct VideoPlayerOptions {
  bool mixWithOthers = false;            // off: the player does not share audio focus
  bool allowBackgroundPlayback = false;  // off: the player pauses while the application is hidden
};

// A video player for one network URL: created first, then initialised (the media is opened and
// its first picture is ready, paused at the start), then played, paused and sought.
class VideoPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~VideoPlayer() override = default;

  virtual QUrl source() const = 0;
  // Opens the media; throws when it cannot be read.
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<> seekTo(qint64 positionMs) = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  // Stops and lets go of the media; the player is unusable afterwards.
  virtual QCoro::Task<> dispose() = 0;

  virtual qint64 durationMs() const = 0;
  virtual qint64 positionMs() const = 0;
  virtual double aspectRatio() const = 0;  // width / height of the picture; 16/9 before it is known
  virtual bool isInitialized() const = 0;
  virtual bool isPlaying() const = 0;
  virtual bool isCompleted() const = 0;  // played to the end
  // The picture on screen now; null before the first.
  virtual QImage currentFrame() const { return {}; }

 signals:
  // Any of the values above moved (position, state, size, completion).
  void changed();
  void frameChanged();
};

using VideoPlayerPtr = std::shared_ptr<VideoPlayer>;

// Wraps a new player so that it is deleted on the event loop, never inside one of its own signals.
VideoPlayerPtr adoptVideoPlayer(VideoPlayer* player);

// Makes the platform's video players; tests install a fake one.
class VideoPlayerFactory {
 public:
  virtual ~VideoPlayerFactory() = default;
  virtual VideoPlayerPtr create(QUrl url, VideoPlayerOptions options) = 0;

  // The process-wide factory: Qt Multimedia unless another one was installed.
  static VideoPlayerFactory& instance();
  // nullptr restores the Qt Multimedia factory.
  static void install(std::shared_ptr<VideoPlayerFactory> factory);
};

// The Qt Multimedia player (GStreamer on Linux), through the media module (media_engine.h).
VideoPlayerPtr makeQtVideoPlayer(QUrl url, VideoPlayerOptions options);

}  // namespace tx
