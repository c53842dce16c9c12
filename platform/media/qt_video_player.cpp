#include "video_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoSink>

#include <cmath>

namespace tx {

namespace {

// Opening media that never answers must not hang a page (scaled).
constexpr milliseconds kInitializeLimit{30000};
// How long the pipeline may take to settle after its first picture before it is taken as settled.
constexpr milliseconds kSettleLimit{1000};
constexpr milliseconds kNoPictureLimit{5000};

class QtVideoPlayer : public VideoPlayer {
 public:
  QtVideoPlayer(QUrl url, VideoPlayerOptions options) : url_(std::move(url)), options_(options) {
    player_.setVideoSink(&sink_);
    // Sound goes to the default output; a machine without one plays the picture alone.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
      audio_ = new QAudioOutput(this);
      player_.setAudioOutput(audio_);
    }
    connect(&player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
      confirmSeek(position);
      emit changed();
    });
    connect(&player_, &QMediaPlayer::durationChanged, this, &VideoPlayer::changed);
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::changed);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      // A seek made while the pipeline was still settling into pause can be dropped by it; it is
      // made again once the pipeline reports that it has settled.
      if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) confirmSeek(player_.position());
      if (status == QMediaPlayer::EndOfMedia) completed_ = true;
      emit changed();
    });
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      if (frame.isValid()) {
        frame_ = frame;
        const QSize size = frame.size();
        if (size.width() > 0 && size.height() > 0) {
          const double ratio = double(size.width()) / size.height();
          if (ratio != aspect_) {
            aspect_ = ratio;
            emit changed();
          }
        }
        emit frameChanged();
      }
    });
    if (!options_.allowBackgroundPlayback && qGuiApp) {
      connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if ((state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) && isPlaying()) player_.pause();
      });
    }
  }

  QUrl source() const override { return url_; }

  QCoro::Task<> initialize() override {
    if (initialized_ || disposed_) co_return;
    Completer<void> opened;
    QObject context;
    connect(&player_, &QMediaPlayer::mediaStatusChanged, &context, [this, opened](QMediaPlayer::MediaStatus s) mutable {
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) opened.complete();
      if (s == QMediaPlayer::InvalidMedia)
        opened.fail(std::make_exception_ptr(ClientException(QStringLiteral("Video could not be opened: %1").arg(player_.errorString()))));
    });
    connect(&player_, &QMediaPlayer::errorOccurred, &context, [opened](QMediaPlayer::Error, const QString& text) mutable {
      opened.fail(std::make_exception_ptr(ClientException(QStringLiteral("Video could not be opened: %1").arg(text))));
    });
    player_.setSource(url_);
    co_await withTimeout(waitFor(opened), kInitializeLimit, QStringLiteral("Video did not open in time"));
    // Paused at the start: the first picture is decoded and shown. The pipeline settles into pause
    // only after that picture (it reports the loaded state once more); a seek made before then
    // leaves the media unusable, so the player counts as initialised only when it has settled.
    Completer<void> settled;
    auto sawFrame = std::make_shared<bool>(false);
    QTimer settleLimit;
    settleLimit.setSingleShot(true);
    connect(&settleLimit, &QTimer::timeout, &context, [settled]() mutable { settled.complete(); });
    connect(&sink_, &QVideoSink::videoFrameChanged, &context, [sawFrame, &settleLimit](const QVideoFrame& f) {
      if (f.isValid() && !*sawFrame) {
        *sawFrame = true;
        settleLimit.start(scaled(kSettleLimit));
      }
    });
    connect(&player_, &QMediaPlayer::mediaStatusChanged, &context, [this, settled, sawFrame](QMediaPlayer::MediaStatus s) mutable {
      if (s == QMediaPlayer::InvalidMedia)
        settled.fail(std::make_exception_ptr(ClientException(QStringLiteral("Video could not be opened: %1").arg(player_.errorString()))));
      if (s == QMediaPlayer::EndOfMedia || (*sawFrame && (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia)))
        settled.complete();
    });
    connect(&player_, &QMediaPlayer::errorOccurred, &context, [settled](QMediaPlayer::Error, const QString& text) mutable {
      settled.fail(std::make_exception_ptr(ClientException(QStringLiteral("Video could not be opened: %1").arg(text))));
    });
    if (player_.error() != QMediaPlayer::NoError)
      throw ClientException(QStringLiteral("Video could not be opened: %1").arg(player_.errorString()));
    player_.pause();
    // Media without a picture never shows one; it counts as settled after a longer wait.
    settleLimit.start(scaled(kNoPictureLimit));
    if (frame_.isValid() && !*sawFrame) {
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
    if (completed_ && positionMs < player_.duration()) completed_ = false;
    pendingSeek_ = positionMs;
    seekRetries_ = 0;
    player_.setPosition(positionMs);
    co_return;
  }
  QCoro::Task<> play() override {
    if (disposed_) co_return;
    confirmSeek(player_.position());
    completed_ = false;
    player_.play();
    co_return;
  }
  QCoro::Task<> pause() override {
    if (disposed_) co_return;
    player_.pause();
    co_return;
  }
  QCoro::Task<> dispose() override {
    if (disposed_) co_return;
    disposed_ = true;
    initialized_ = false;
    player_.stop();
    player_.setSource(QUrl());
    co_return;
  }

  qint64 durationMs() const override { return player_.duration(); }
  qint64 positionMs() const override { return player_.position(); }
  double aspectRatio() const override { return aspect_; }
  bool isInitialized() const override { return initialized_; }
  bool isPlaying() const override { return !disposed_ && player_.playbackState() == QMediaPlayer::PlayingState; }
  bool isCompleted() const override { return completed_; }
  QVideoFrame currentFrame() const override { return frame_; }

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
    player_.setPosition(pendingSeek_);
  }

  QUrl url_;
  VideoPlayerOptions options_;
  QMediaPlayer player_;
  QVideoSink sink_;
  QAudioOutput* audio_ = nullptr;
  qint64 pendingSeek_ = -1;
  int seekRetries_ = 0;
  QVideoFrame frame_;
  double aspect_ = 16.0 / 9.0;
  bool initialized_ = false, completed_ = false, disposed_ = false;
};

class QtFactory : public VideoPlayerFactory {
 public:
  VideoPlayerPtr create(QUrl url, VideoPlayerOptions options) override { return makeQtVideoPlayer(std::move(url), options); }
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
