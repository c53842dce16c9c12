// The media module: Qt Multimedia (GStreamer on Linux) behind the media engine interface.
#include "platform/media/media_engine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class QtMediaEngine : public tx::MediaEngine {
 public:
  QtMediaEngine() {
    player_.setVideoSink(&sink_);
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
      if (statusChanged) statusChanged(statusOf(s));
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_, [this](QMediaPlayer::Error, const QString& text) {
      if (errorOccurred) errorOccurred(text);
    });
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_, [this](const QVideoFrame& frame) {
      if (!frame.isValid() || !frameChanged) return;
      const QImage image = frame.toImage();
      if (!image.isNull()) frameChanged(image);
    });
    if (qGuiApp) {
      QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &context_, [this](Qt::ApplicationState state) {
        if ((state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) && applicationHidden) applicationHidden();
      });
    }
  }
  ~QtMediaEngine() override { QObject::disconnect(&context_, nullptr, nullptr, nullptr); }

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
  QMediaPlayer player_;
  QVideoSink sink_;
  QAudioOutput* audio_ = nullptr;
};

}  // namespace

tx::MediaEngine* talvorix_media_engine_create() {
  return new QtMediaEngine;
}
