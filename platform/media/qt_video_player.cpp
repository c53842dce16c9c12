#include "video_player.h"

#include "platform/media/media_engine.h"
#include "platform/modules/bundled_module.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace tx {

namespace {

MediaEngine* (*&engineMaker())() {
  static MediaEngine* (*maker)() = nullptr;
  return maker;
}

}  // namespace

void setMediaEngineMaker(MediaEngine* (*maker)()) { engineMaker() = maker; }

MediaEngine* makeMediaEngine() {
  if (!engineMaker())
    engineMaker() = reinterpret_cast<MediaEngine* (*)()>(
        bundledModuleEntry(QStringLiteral("media.so"), "talvorix_media_engine_create",
                           QStringLiteral("The media module could not be loaded. ")));
  return engineMaker()();
}

namespace {

// Opening media that never answers must not hang a page (scaled).
constexpr milliseconds kInitializeLimit{30000};
// How long the pipeline may take to settle after its first picture before it is taken as settled.
constexpr milliseconds kSettleLimit{1000};
constexpr milliseconds kNoPictureLimit{5000};

class QtVideoPlayer : public VideoPlayer {
 public:
  QtVideoPlayer(QUrl url, VideoPlayerOptions options)
      : url_(std::move(url)), options_(options), engine_(makeMediaEngine()) {
    engine_->positionChanged = [this](qint64 position) {
      confirmSeek(position);
      emit changed();
    };
    engine_->durationChanged = [this] { emit changed(); };
    engine_->stateChanged = [this] { emit changed(); };
    engine_->statusChanged = [this](MediaEngine::Status status) {
      // A seek made while the pipeline was still settling into pause can be dropped by it; it is
      // made again once the pipeline reports that it has settled.
      if (status == MediaEngine::Loaded || status == MediaEngine::Buffered) confirmSeek(engine_->position());
      if (status == MediaEngine::EndOfMedia) completed_ = true;
      if (statusHook_) statusHook_(int(status));
      emit changed();
    };
    engine_->errorOccurred = [this](QString text) {
      if (errorHook_) errorHook_(text);
    };
    engine_->frameChanged = [this](QImage frame) {
      frame_ = std::move(frame);
      const QSize size = frame_.size();
      if (size.width() > 0 && size.height() > 0) {
        const double ratio = double(size.width()) / size.height();
        if (ratio != aspect_) {
          aspect_ = ratio;
          emit changed();
        }
      }
      if (frameHook_) frameHook_();
      emit frameChanged();
    };
    if (!options_.allowBackgroundPlayback) {
      engine_->applicationHidden = [this] {
        if (isPlaying()) engine_->pause();
      };
    }
  }
  ~QtVideoPlayer() override {
    engine_->positionChanged = nullptr;
    engine_->durationChanged = nullptr;
    engine_->stateChanged = nullptr;
    engine_->statusChanged = nullptr;
    engine_->errorOccurred = nullptr;
    engine_->frameChanged = nullptr;
    engine_->applicationHidden = nullptr;
  }

  QUrl source() const override { return url_; }

  QCoro::Task<> initialize() override {
    if (initialized_ || disposed_) co_return;
    Completer<void> opened;
    QObject context;
    // The hooks serve this opening only; whatever way it ends, they go with it.
    struct HookReset {
      QtVideoPlayer* p;
      ~HookReset() {
        p->statusHook_ = nullptr;
        p->errorHook_ = nullptr;
        p->frameHook_ = nullptr;
      }
    } reset{this};
    statusHook_ = [this, opened](int s) mutable {
      if (s == MediaEngine::Loaded || s == MediaEngine::Buffered) opened.complete();
      if (s == MediaEngine::Invalid)
        opened.fail(std::make_exception_ptr(
            PlatformException(QStringLiteral("Video could not be opened: %1").arg(engine_->errorString()))));
    };
    errorHook_ = [opened](const QString& text) mutable {
      opened.fail(
          std::make_exception_ptr(PlatformException(QStringLiteral("Video could not be opened: %1").arg(text))));
    };
    engine_->setSource(url_);
    co_await withTimeout(waitFor(opened), kInitializeLimit, QStringLiteral("Video did not open in time"));
    // Paused at the start: the first picture is decoded and shown. The pipeline settles into pause
    // only after that picture (it reports the loaded state once more); a seek made before then
    // leaves the media unusable, so the player counts as initialised only when it has settled.
    Completer<void> settled;
    auto sawFrame = std::make_shared<bool>(false);
    QTimer settleLimit;
    settleLimit.setSingleShot(true);
    connect(&settleLimit, &QTimer::timeout, &context, [settled]() mutable { settled.complete(); });
    QTimer* limit = &settleLimit;
    frameHook_ = [sawFrame, limit] {
      if (!*sawFrame) {
        *sawFrame = true;
        limit->start(scaled(kSettleLimit));
      }
    };
    statusHook_ = [this, settled, sawFrame](int s) mutable {
      if (s == MediaEngine::Invalid)
        settled.fail(std::make_exception_ptr(
            PlatformException(QStringLiteral("Video could not be opened: %1").arg(engine_->errorString()))));
      if (s == MediaEngine::EndOfMedia || (*sawFrame && (s == MediaEngine::Loaded || s == MediaEngine::Buffered)))
        settled.complete();
    };
    errorHook_ = [settled](const QString& text) mutable {
      settled.fail(
          std::make_exception_ptr(PlatformException(QStringLiteral("Video could not be opened: %1").arg(text))));
    };
    if (engine_->hasError())
      throw PlatformException(QStringLiteral("Video could not be opened: %1").arg(engine_->errorString()));
    engine_->pause();
    // Media without a picture never shows one; it counts as settled after a longer wait.
    settleLimit.start(scaled(kNoPictureLimit));
    if (!frame_.isNull() && !*sawFrame) {
      *sawFrame = true;
      settleLimit.start(scaled(kSettleLimit));
    }
    co_await withTimeout(waitFor(settled), kInitializeLimit, QStringLiteral("Video did not open in time"));
    // Resumed from inside the player's own status signal; the caller's next step (usually a seek)
    // is dropped by the player if made before that signal has returned.
    co_await delay(milliseconds(0));
    initialized_ = true;
    emit changed();
  }

  QCoro::Task<> seekTo(qint64 positionMs) override {
    if (disposed_) co_return;
    if (completed_ && positionMs < engine_->duration()) completed_ = false;
    pendingSeek_ = positionMs;
    seekRetries_ = 0;
    engine_->setPosition(positionMs);
    co_return;
  }
  QCoro::Task<> play() override {
    if (disposed_) co_return;
    confirmSeek(engine_->position());
    completed_ = false;
    engine_->play();
    co_return;
  }
  QCoro::Task<> pause() override {
    if (disposed_) co_return;
    engine_->pause();
    co_return;
  }
  QCoro::Task<> dispose() override {
    if (disposed_) co_return;
    disposed_ = true;
    initialized_ = false;
    engine_->stop();
    engine_->setSource(QUrl());
    co_return;
  }

  qint64 durationMs() const override { return engine_->duration(); }
  qint64 positionMs() const override { return engine_->position(); }
  double aspectRatio() const override { return aspect_; }
  bool isInitialized() const override { return initialized_; }
  bool isPlaying() const override { return !disposed_ && engine_->state() == MediaEngine::Playing; }
  bool isCompleted() const override { return completed_; }
  QImage currentFrame() const override { return frame_; }

 private:
  static QCoro::Task<> waitFor(Completer<void> c) { co_await c; }

  // The pipeline drops a seek that arrives while it is still settling (after opening, or while it
  // starts to play); until a reported position shows the seek arrived, it is made again a few times.
  void confirmSeek(qint64 position) {
    if (pendingSeek_ < 0) return;
    if (std::abs(position - pendingSeek_) <= 250) {
      pendingSeek_ = -1;
      return;
    }
    if (seekRetries_ >= 3) {
      pendingSeek_ = -1;
      return;
    }
    ++seekRetries_;
    engine_->setPosition(pendingSeek_);
  }

  QUrl url_;
  VideoPlayerOptions options_;
  std::unique_ptr<MediaEngine> engine_;
  // Watchers of an opening under way.
  std::function<void(int)> statusHook_;
  std::function<void(const QString&)> errorHook_;
  std::function<void()> frameHook_;
  qint64 pendingSeek_ = -1;
  int seekRetries_ = 0;
  QImage frame_;
  double aspect_ = 16.0 / 9.0;
  bool initialized_ = false, completed_ = false, disposed_ = false;
};

class QtFactory : public VideoPlayerFactory {
 public:
  VideoPlayerPtr create(QUrl url, VideoPlayerOptions options) override {
    return makeQtVideoPlayer(std::move(url), options);
  }
};

std::shared_ptr<VideoPlayerFactory>& installed() {
  static std::shared_ptr<VideoPlayerFactory> factory;
  return factory;
}

}  // namespace

VideoPlayerPtr adoptVideoPlayer(VideoPlayer* player) {
  return VideoPlayerPtr(player, [](VideoPlayer* p) { p->deleteLater(); });
}

VideoPlayerPtr makeQtVideoPlayer(QUrl url, VideoPlayerOptions options) {
  return adoptVideoPlayer(new QtVideoPlayer(std::move(url), options));
}

VideoPlayerFactory& VideoPlayerFactory::instance() {
  static QtFactory qt;
  if (installed()) return *installed();
  return qt;
}

void VideoPlayerFactory::install(std::shared_ptr<VideoPlayerFactory> factory) { installed() = std::move(factory); }

}  // namespace tx
