#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>

namespace tx {

// The media pipeline under the video player, kept in a module of its own (media.so beside the app
// library) that is loaded the first time a video is opened: Qt Multimedia and the sound and codec
// libraries it brings then cost nothing at start-up. Only Qt Core and Gui types cross.
class MediaEngine {
 public:
  enum Status { NoMedia, Loading, Loaded, Buffered, EndOfMedia, Invalid, OtherStatus };
  enum State { Stopped, Playing, Paused };

  virtual ~MediaEngine() = default;
  virtual void setSource(const QUrl& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setPosition(qint64 ms) = 0;
  virtual qint64 duration() const = 0;
  virtual qint64 position() const = 0;
  virtual State state() const = 0;
  virtual bool hasError() const = 0;
  virtual QString errorString() const = 0;

  // Set by the player before the source; called on the thread that made the engine.
  std::function<void(qint64)> positionChanged;
  std::function<void()> durationChanged;
  std::function<void()> stateChanged;
  std::function<void(Status)> statusChanged;
  std::function<void(QString)> errorOccurred;
  std::function<void(QImage)> frameChanged;  // each new picture, never a null one
  std::function<void()> applicationHidden;   // the application was hidden or suspended
};

// The engine of a new player: the installed maker's, else the media module's. Throws StateError
// when the module cannot be loaded.
MediaEngine* makeMediaEngine();
// Makes engines without the module (a program that links the engine itself).
void setMediaEngineMaker(MediaEngine* (*maker)());

}  // namespace tx

// The media module's one entry point.
extern "C" __attribute__((visibility("default"))) tx::MediaEngine* talvorix_media_engine_create();
