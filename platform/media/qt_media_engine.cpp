// The media module: Qt Multimedia (GStreamer on Linux) behind the media engine interface.
#include "platform/media/media_engine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMutex>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// What the player met, for whoever looks at a playback from outside (a support case, the Windows
// walk): the media's states, its first picture and its failures. Never the media's address, which
// holds the segment server's token.
Q_LOGGING_CATEGORY(lcMedia, "talvorix.media", QtInfoMsg)

// Qt's GStreamer renderer hands every picture to the thread its sink lives on and gives that thread
// only a few hundred milliseconds to take it, or the pipeline stops with "Internal data stream
// error". On the UI thread, any busy moment (a page being built while the first segment opens)
// failed the video; the sink lives on a thread of its own that does nothing else, and the pictures
// reach the UI thread already converted.
class FrameThread {
 public:
  FrameThread() {
    thread_.setObjectName(QStringLiteral("video frames"));
    thread_.start();
    // Made on its thread, so the renderer Qt makes for it lands there too.
    QMetaObject::invokeMethod(
        &anchor_, [this] { sink_ = new QVideoSink; }, Qt::BlockingQueuedConnection);
  }
  ~FrameThread() {
    QMetaObject::invokeMethod(
        &anchor_,
        [this] {
          delete sink_;
          sink_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  QVideoSink* sink() const { return sink_; }

 private:
  QThread thread_;
  // Lives on the thread, to run the sink's making and unmaking there.
  struct Anchor : QObject {
    explicit Anchor(QThread* t) { moveToThread(t); }
  } anchor_{&thread_};
  QVideoSink* sink_ = nullptr;
};

class QtMediaEngine : public tx::MediaEngine {
 public:
  QtMediaEngine() {
    player_.setVideoSink(frames_.sink());
    // Sound goes to the default output; a machine without one plays the picture alone.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
      audio_ = new QAudioOutput(&context_);
      player_.setAudioOutput(audio_);
    }
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &context_, [this](qint64 p) {
      if (positionChanged) positionChanged(p);
    });
    QObject::connect(&player_, &QMediaPlayer::durationChanged, &context_, [this] {
      if (durationChanged) durationChanged();
    });
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &context_, [this] {
      if (stateChanged) stateChanged();
    });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus s) {
      qCDebug(lcMedia) << "media status:" << s;
      if (statusChanged) statusChanged(statusOf(s));
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_,
                     [this](QMediaPlayer::Error error, const QString& text) {
                       qCWarning(lcMedia).noquote() << "media error:" << error << text;
                       if (errorOccurred) errorOccurred(text);
                     });
    // Qt waits for this handler before it takes the next picture, and fails the pipeline when it
    // waits too long; the first conversion can be slow (it sets up the converter), so the handler
    // only keeps the newest picture and the conversion runs after it has returned.
    QObject::connect(frames_.sink(), &QVideoSink::videoFrameChanged, frames_.sink(), [this](const QVideoFrame& frame) {
      if (!frame.isValid()) return;
      {
        QMutexLocker lock(&newestMutex_);
        const bool queued = newest_.isValid();
        newest_ = frame;
        if (queued) return;
      }
      QMetaObject::invokeMethod(
          frames_.sink(), [this] { convertNewest(); }, Qt::QueuedConnection);
    });
    if (qGuiApp) {
      QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &context_,
                       [this](Qt::ApplicationState state) {
                         if ((state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) && applicationHidden)
                           applicationHidden();
                       });
    }
  }
  ~QtMediaEngine() override {
    QObject::disconnect(&context_, nullptr, nullptr, nullptr);
    QObject::disconnect(frames_.sink(), nullptr, nullptr, nullptr);
    player_.stop();
    player_.setVideoSink(nullptr);
  }

  void setSource(const QUrl& url) override { player_.setSource(url); }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void stop() override { player_.stop(); }
  void setPosition(qint64 ms) override { player_.setPosition(ms); }
  qint64 duration() const override { return player_.duration(); }
  qint64 position() const override { return player_.position(); }
  State state() const override {
    switch (player_.playbackState()) {
      case QMediaPlayer::PlayingState: return Playing;
      case QMediaPlayer::PausedState: return Paused;
      default: return Stopped;
    }
  }
  bool hasError() const override { return player_.error() != QMediaPlayer::NoError; }
  QString errorString() const override { return player_.errorString(); }

 private:
  // On the frame thread: the newest picture as an image, handed to the UI thread, where the
  // engine's hooks run.
  void convertNewest() {
    QVideoFrame frame;
    {
      QMutexLocker lock(&newestMutex_);
      std::swap(frame, newest_);
    }
    QImage image = frame.toImage();
    if (image.isNull()) return;
    QMetaObject::invokeMethod(
        &context_,
        [this, image = std::move(image)] {
          if (!pictureShown_) {
            pictureShown_ = true;
            qCDebug(lcMedia) << "first picture:" << image.size();
          }
          if (frameChanged) frameChanged(image);
        },
        Qt::QueuedConnection);
  }

  static Status statusOf(QMediaPlayer::MediaStatus s) {
    switch (s) {
      case QMediaPlayer::NoMedia: return NoMedia;
      case QMediaPlayer::LoadingMedia: return Loading;
      case QMediaPlayer::LoadedMedia: return Loaded;
      case QMediaPlayer::BufferedMedia: return Buffered;
      case QMediaPlayer::EndOfMedia: return EndOfMedia;
      case QMediaPlayer::InvalidMedia: return Invalid;
      default: return OtherStatus;
    }
  }

  // Declared first, so it goes last: the connections die with it after the player and sink.
  QObject context_;
  QMutex newestMutex_;
  QVideoFrame newest_;  // the picture waiting for conversion, if any
  bool pictureShown_ = false;  // on the UI thread
  FrameThread frames_;
  QMediaPlayer player_;
  QAudioOutput* audio_ = nullptr;
};

}  // namespace

tx::MediaEngine* talvorix_media_engine_create() { return new QtMediaEngine; }
