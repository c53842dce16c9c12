/*
 * Simulates playback without media: calls complete as soon as they run, except that initialisation
 * can wait at a gate. A test presets the public fields, directly or through the factory's
 * configure hook, then drives the player with moveTo and finish, which change its state and emit
 * changed. The asynchronous calls are logged in order in one list shared by the factory's players,
 * each entry prefixed with the player's id.
 */
#pragma once

#include "platform/media/video_player.h"

#include <QStringList>
#include <memory>
#include <vector>

// A scripted stand-in for the platform video player: it records what it is asked to do and lets
// the test move its position, finish it, hold its initialisation or make it fail.
namespace kyrtest {

class FakeVideoPlayer : public tx::VideoPlayer {
 public:
  FakeVideoPlayer(QUrl url, QStringList* log, int id) : url_(std::move(url)), log_(log), id_(id) {}

  qint64 duration = 6000;
  bool failInitialize = false;
  bool failDispose = false;
  tx::Completer<void>* initializeGate = nullptr;  // when set, initialisation waits for it

  int id() const { return id_; }
  bool disposed() const { return disposed_; }
  QUrl source() const override { return url_; }

  QCoro::Task<> initialize() override {
    note(QStringLiteral("init"));
    // "init" is already logged while this waits, and the failure flag is read afterwards, so a
    // test can still choose the outcome while it holds the gate.
    if (initializeGate) co_await *initializeGate;
    if (failInitialize) throw tx::PlatformException(QStringLiteral("cannot open"));
    initialized_ = true;
    emit changed();
  }
  QCoro::Task<> seekTo(qint64 ms) override {
    note(QStringLiteral("seek %1").arg(ms));
    // Unlike play and pause, a seek does not emit changed.
    position_ = ms;
    completed_ = false;
    co_return;
  }
  QCoro::Task<> play() override {
    note(QStringLiteral("play"));
    playing_ = true;
    completed_ = false;
    emit changed();
    co_return;
  }
  QCoro::Task<> pause() override {
    note(QStringLiteral("pause"));
    playing_ = false;
    emit changed();
    co_return;
  }
  QCoro::Task<> dispose() override {
    note(QStringLiteral("dispose"));
    // Set before the throw, so a player whose disposal fails still reports itself disposed and
    // stopped.
    disposed_ = true;
    playing_ = false;
    if (failDispose) throw tx::ClientException(QStringLiteral("dispose failed"));
    co_return;
  }

  qint64 durationMs() const override { return initialized_ ? duration : 0; }
  qint64 positionMs() const override { return position_; }
  double aspectRatio() const override { return 16.0 / 9.0; }
  bool isInitialized() const override { return initialized_; }
  bool isPlaying() const override { return playing_; }
  bool isCompleted() const override { return completed_; }

  // The platform player moved on by itself.
  void moveTo(qint64 ms) {
    position_ = ms;
    emit changed();
  }
  void finish() {
    position_ = duration;
    playing_ = false;
    completed_ = true;
    emit changed();
  }

 private:
  void note(const QString& what) {
    if (log_) log_->append(QStringLiteral("p%1 %2").arg(id_).arg(what));
  }
  QUrl url_;
  QStringList* log_;
  int id_;
  qint64 position_ = 0;
  bool initialized_ = false, playing_ = false, completed_ = false, disposed_ = false;
};

class FakeVideoPlayerFactory : public tx::VideoPlayerFactory {
 public:
  QStringList log;
  std::vector<std::weak_ptr<FakeVideoPlayer>> made;
  qint64 nextDuration = 6000;
  std::function<void(FakeVideoPlayer&)> configure;

  tx::VideoPlayerPtr create(QUrl url, tx::VideoPlayerOptions options) override {
    lastOptions = options;
    // The id is the size of `made` before the push, so it equals the player's index there: the
    // first one logs as p0. The player keeps a pointer to `log`, so the factory must outlive the
    // calls made on it.
    auto* raw = new FakeVideoPlayer(std::move(url), &log, int(made.size()));
    raw->duration = nextDuration;
    if (configure) configure(*raw);
    // Deletion waits for the event loop, so the last owner may let go while the player is still
    // emitting a signal.
    std::shared_ptr<FakeVideoPlayer> p(raw, [](FakeVideoPlayer* x) { x->deleteLater(); });
    made.push_back(p);
    return p;
  }
  // Does not keep the player alive: the result is null once its owners have released it, and an
  // index past the end throws.
  FakeVideoPlayer* player(int i) const { return made.at(i).lock().get(); }
  tx::VideoPlayerOptions lastOptions;
};

}  // namespace kyrtest
