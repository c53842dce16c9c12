/*
 * Plays a video as a chain of separately fetched segments, each in a player of its own. start()
 * gets a session and then runs loadSegment(), which fetches a segment, opens it and makes its
 * player current_; prepareNextSegment() then opens the following one in the background. The
 * current player's changed signal feeds onVideoChanged(), which moves position_ and, at a
 * segment's end, swaps in the prepared player or falls back to loadSegment(). Quality changes,
 * retries and seeks outside the current segment go through loadSegment() too. Tasks that use
 * members after a wait first check the shared closed flag and, where work can overlap, a
 * generation number.
 */
#include "kyr_video_player_state.h"

#include "app/core/errors/app_error_message.h"
#include "app/features/video/data/kyr_segment_server.h"
#include "app/features/video/data/video_rows.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcKyrPlayer, "talvorix.kyr.player")

const QString KyrVideoPlayerState::noSessionText = QStringLiteral("لم يصدر الخادم تصريح تشغيل صالحًا.");
const QString KyrVideoPlayerState::unplayableText = QStringLiteral("تعذر تشغيل الفيديو على هذا الجهاز.");

namespace {

// With hi below lo the result is lo, where std::clamp would be undefined; a NaN v gives lo as
// well.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

KyrVideoPlayerState::KyrVideoPlayerState(QString materialId, std::shared_ptr<KyrApi> api, QObject* parent)
    : QObject(parent), materialId_(std::move(materialId)), core_(std::make_shared<Core>()) {
  // The api lives in core_, so a task holding a copy of core_ can still revoke a session after
  // this object is gone.
  core_->api = std::move(api);
}

KyrVideoPlayerState::~KyrVideoPlayerState() { close(); }

bool KyrVideoPlayerState::closed() const { return core_->closed; }

void KyrVideoPlayerState::setShownPosition(double value) {
  if (core_->closed) return;
  position_ = value;
  emit changed();
}

// ---- pure rules -----------------------------------------------------------------------------

QString KyrVideoPlayerState::defaultVariant(const QStringList& variants) {
  // Without 720p the last entry is taken: {"360p", "480p"} gives 480p. An empty list gives an
  // empty name, for which countFor() finds no segments.
  if (variants.contains(QStringLiteral("720p"))) return QStringLiteral("720p");
  return variants.isEmpty() ? QString() : variants.last();
}

// The variant's timeline decides first. A time it does not cover, or a variant without one, falls
// back to slots of six seconds: with 10 segments, t = 20 gives floor(20 / 6) = 3 and t = 100 gives
// 9. A variant without segments yields 0, which loadSegment() then refuses.
int KyrVideoPlayerState::indexForTime(const Release& release, const QString& variant, double t) {
  const int n = release.segmentCounts.value(variant, 0);
  if (n < 1) return 0;
  const auto timeline = release.timelines.constFind(variant);
  if (timeline != release.timelines.constEnd() && !timeline->isEmpty()) {
    for (int i = 0; i < timeline->size(); ++i) {
      const auto& e = timeline->at(i);
      // The end is exclusive, so a boundary belongs to the later segment: with entries 0–6 and
      // 6–12, t = 6 gives index 1.
      if (e.start <= t && t < e.start + e.duration) return i;
    }
    if (t >= timeline->last().start + timeline->last().duration) return n - 1;
  }
  const double slot = std::floor(t / fallbackSegmentSeconds);
  // Written as a negation so that NaN ends here too, along with zero and negative slots.
  if (!(slot > 0)) return 0;
  // The comparison is made in double before the cast, because a huge t would not fit an int.
  return slot >= n - 1 ? n - 1 : int(slot);
}

// Compares download speed with the rate the segment needs. A 6 s segment of 3,000,000 bytes is 24
// Mbit, so it needs 4 Mbit/s: fetched in 5 s the ratio is 1.2 and the index goes down, in 3 s it
// is 2 and stays, in 1.5 s it is 4 and goes up. segmentSeconds must be above zero, which
// loadSegment() checks.
int KyrVideoPlayerState::qualityStep(qint64 bytes, double segmentSeconds, double elapsedSeconds, int index, int count) {
  const double bits = double(bytes) * 8.0;
  // The lower bound keeps a fetch measured as 0 s from dividing by zero.
  const double elapsed = clampTo(elapsedSeconds, 0.05, 120.0);
  double mediaRate = bits / segmentSeconds / 1000000.0;
  // An empty segment would otherwise give 0 / 0, and NaN passes neither test below; with this
  // floor its ratio is 0 and the quality steps down.
  if (!(mediaRate > 0)) mediaRate = 0.01;
  const double throughput = bits / elapsed / 1000000.0;
  const double ratio = throughput / mediaRate;
  if (ratio < 1.35 && index > 0) return index - 1;
  if (ratio > 3.2 && index < count - 1) return index + 1;
  return index;
}

// The stored exception is rethrown to sort it by type, so it must not be null. Handlers are tried
// in order: std::exception has to come after the specific types, or it would catch those derived
// from it.
QString KyrVideoPlayerState::safeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const tx::OperationFailure& e) {
    return e.message();
  } catch (const tx::StateError& e) {
    return e.message();
  } catch (const KyrPlaybackException& e) {
    return e.message();
  } catch (const tx::PlatformException& e) {
    // The media was on this computer already: trying again will not help, another device may.
    qCDebug(lcKyrPlayer).noquote() << "playback failure:" << e.typeName() << e.text();
    return unplayableText;
  } catch (const std::exception& e) {
    // The media and transport layers speak English ("Video could not be opened: Internal data
    // stream error."): the user reads the client's own Arabic text for a network or any other
    // failure instead, and the cause goes to the log.
    qCDebug(lcKyrPlayer).noquote() << "playback failure:" << tx::describe(e).typeName << tx::describe(e).text;
    return AppErrorMessage::safeMessage(e);
  } catch (...) {
    return AppErrorMessage::genericMessage;
  }
}

// ---- session --------------------------------------------------------------------------------

void KyrVideoPlayerState::start() { tx::detach(startSession(), "kyr start"); }

QCoro::Task<> KyrVideoPlayerState::startSession() {
  const auto core = core_;
  std::exception_ptr failure;
  try {
    const Held<PlaybackSessionReply> reply = co_await core->api->createPlaybackSession(materialId_);
    const QString id = reply.sessionId();
    if (id.isEmpty()) throw tx::StateError(noSessionText);
    // close() found sessionId_ still empty and had nothing to revoke, so this task does it, using
    // only its own copies.
    if (core->closed) {
      // Closed while the session was on its way: it is ended at once, and this page is gone.
      co_await revokeQuietly(core->api, id);
      co_return;
    }
    sessionId_ = id;
    Release release = reply.release();
    release_ = release;
    variants_ = release.variants;
    totalDuration_ = release.totalDuration;
    currentVariant_ = defaultVariant(variants_);
    emit changed();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!core->closed) {
      errorText_ = safeError(failure);
      loading_ = false;
      emit changed();
    }
    co_return;
  }
  // Outside the try because loadSegment() puts its own failures into errorText_.
  co_await loadSegment(0, 0.0, false);
}

// Static, with parameters by value: the coroutine keeps its own copies and can finish after the
// page is destroyed.
QCoro::Task<> KyrVideoPlayerState::revokeQuietly(std::shared_ptr<KyrApi> api, QString sessionId) {
  try {
    co_await api->revokePlaybackSession(sessionId);
  } catch (...) {
    qCDebug(lcKyrPlayer) << "revoking the playback session failed:" << tx::describe(std::current_exception()).typeName;
  }
}

// ---- loading --------------------------------------------------------------------------------

void KyrVideoPlayerState::install(tx::VideoPlayerPtr player, int index, const KyrSegment& segment) {
  // The previous player must be disconnected before this: listener_ holds one connection, and
  // overwriting it loses the handle to the old one.
  current_ = player;
  segmentIndex_ = index;
  segmentStart_ = segment.start;
  // A segment that states no total leaves the known one in place.
  if (segment.totalDuration > 0) totalDuration_ = segment.totalDuration;
  listener_ = connect(player.get(), &tx::VideoPlayer::changed, this, &KyrVideoPlayerState::onVideoChanged);
}

// The old player stays current until the new one is initialized, so a failed fetch leaves its
// picture in place. A newer call makes g outdated; the older one notices after its next wait,
// disposes of what it opened and changes nothing more. An index outside the current variant is
// ignored.
QCoro::Task<> KyrVideoPlayerState::loadSegment(int index, double startAt, bool resumePlayback) {
  const auto core = core_;
  if (core->closed || sessionId_.isEmpty() || index < 0 || index >= countFor(currentVariant_)) co_return;
  // Taken before the abort, so that the aborted load already counts as outdated when its fetch
  // fails and shows no error.
  const quint64 g = loadGeneration_.next();
  if (loadAbort_ && !loadAbort_->isAborted()) loadAbort_->abort();
  co_await cancelPreload();
  if (core->closed || !loadGeneration_.isCurrent(g)) co_return;

  const auto abort = std::make_shared<tx::AbortSignal>();
  loadAbort_ = abort;
  // Read while the old player is still current; after the swap playing() would ask the new player,
  // which has not been started.
  const bool playAfter = resumePlayback || playing();
  loading_ = true;
  errorText_.reset();
  emit changed();

  tx::VideoPlayerPtr created;
  bool installed = false;
  std::exception_ptr failure;
  try {
    QElapsedTimer stopwatch;
    stopwatch.start();
    const KyrSegment segment = co_await core->api->fetchSegment(sessionId_, currentVariant_, index, abort.get());
    const double elapsed = double(stopwatch.nsecsElapsed()) / 1e9;
    if (core->closed || !loadGeneration_.isCurrent(g)) co_return;

    // A step affects later fetches only: the bytes just received are still shown, and
    // prepareNextSegment() below asks for the new variant. The i >= 0 test matters for a variant
    // missing from the list, where stepping up from -1 would select entry 0.
    if (automaticQuality_ && segment.duration > 0 && variants_.size() >= 2) {
      const int i = int(variants_.indexOf(currentVariant_));
      const int next = qualityStep(segment.bytes.size(), segment.duration, elapsed, i, int(variants_.size()));
      if (next != i && i >= 0) {
        currentVariant_ = variants_.at(next);
        emit changed();
      }
    }

    created = co_await createKyrSegmentController(segment.bytes);
    co_await created->initialize();
    if (!core->closed && loadGeneration_.isCurrent(g)) {
      // current_ is emptied before the wait, so nothing that runs meanwhile can use a player being
      // disposed.
      if (tx::VideoPlayerPtr old = std::exchange(current_, nullptr)) {
        QObject::disconnect(listener_);
        co_await disposeController(old);
      }
      if (!core->closed && loadGeneration_.isCurrent(g)) {
        install(created, index, segment);
        installed = true;
        // The player's own length is preferred; the segment's stated one serves when the player
        // reports none.
        const double seconds = created->durationMs() > 0 ? double(created->durationMs()) / 1000.0 : segment.duration;
        // For a segment starting at 12 s, startAt 15.5 gives an offset of 3.5 and a seek to 3500
        // ms; a time outside the segment lands on its nearer end.
        const double offset = clampTo(startAt - segmentStart_, 0.0, seconds);
        co_await created->seekTo(std::llround(offset * 1000.0));
        if (!core->closed && loadGeneration_.isCurrent(g)) {
          position_ = clampTo(startAt, 0.0, totalDuration_);
          loading_ = false;
          emit changed();
          prepareNextSegment();
          if (playAfter) {
            co_await created->play();
            if (!core->closed) emit changed();
          }
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A player that was never installed has no other owner. An installed one belongs to current_,
  // even if its seek or play threw, and is released by the next swap or by close().
  if (created && !installed) co_await disposeQuietly(created);
  if (failure && !core->closed && loadGeneration_.isCurrent(g)) {
    errorText_ = safeError(failure);
    loading_ = false;
    emit changed();
  }
}

// ---- the one-ahead preparation --------------------------------------------------------------

void KyrVideoPlayerState::prepareNextSegment() {
  // A running task or a finished preparation blocks another, which keeps at most one segment
  // ahead.
  if (core_->closed || sessionId_.isEmpty() || segmentIndex_ < 0 || preloadTask_ || prepared_) return;
  if (segmentIndex_ + 1 >= countFor(currentVariant_)) return;
  const quint64 p = preloadGeneration_.next();
  preloadAbort_ = std::make_shared<tx::AbortSignal>();
  tx::Completer<void> done;
  // Set before the task starts: the coroutine runs at once up to its first wait and may already
  // clear this member.
  preloadTask_ = done;
  tx::detach(runPreload(p, segmentIndex_ + 1, currentVariant_, done), "kyr preload");
}

QCoro::Task<> KyrVideoPlayerState::runPreload(quint64 p, int next, QString variant, tx::Completer<void> done) {
  const auto core = core_;
  // The closed flag is tested first; once it is set, the short circuit keeps the check away from
  // members that may be gone.
  const auto wanted = [&] {
    return !core->closed && preloadGeneration_.isCurrent(p) && currentVariant_ == variant && segmentIndex_ + 1 == next;
  };
  tx::VideoPlayerPtr created;
  if (!core->closed && !sessionId_.isEmpty()) {
    try {
      // The local copy keeps the signal alive during the fetch, since cancelPreload() drops the
      // member.
      const auto abort = preloadAbort_;
      const KyrSegment segment = co_await core->api->fetchSegment(sessionId_, variant, next, abort.get());
      if (wanted()) {
        created = co_await createKyrSegmentController(segment.bytes);
        co_await created->initialize();
        if (wanted()) {
          prepared_ = Prepared{next, variant, segment, created};
          // Ownership has passed to prepared_, so the disposal below must skip this player.
          created.reset();
        }
      }
    } catch (...) {
      // A failed preparation is simply absent: the end of the segment loads the next one itself.
      qCDebug(lcKyrPlayer) << "preparing the next segment failed:" << tx::describe(std::current_exception()).typeName;
    }
  }
  if (created) co_await disposeQuietly(created);
  // After a cancel the member may already hold a newer task, which must not be cleared.
  if (!core->closed && preloadGeneration_.isCurrent(p)) preloadTask_.reset();
  // Completed on failure and cancellation too, because advanceToNextSegment() may be waiting for
  // it.
  done.complete();
}

QCoro::Task<> KyrVideoPlayerState::cancelPreload() {
  // Outdates the running task without waiting for it; that task disposes of its own player. No
  // member is touched after the wait below, so close() can detach this from the destructor.
  preloadGeneration_.next();
  if (const auto abort = std::exchange(preloadAbort_, nullptr); abort && !abort->isAborted()) abort->abort();
  preloadTask_.reset();
  if (auto prepared = std::exchange(prepared_, std::nullopt)) co_await disposeCandidate(prepared->player);
}

// ---- position and segment ends --------------------------------------------------------------

void KyrVideoPlayerState::onVideoChanged() {
  if (core_->closed || !current_ || !current_->isInitialized()) return;
  // The player counts from its segment's start: a start of 12 s plus 2500 ms is 14.5 s in the
  // video.
  const double p = segmentStart_ + double(current_->positionMs()) / 1000.0;
  if (std::abs(p - position_) > 0.2) {
    position_ = clampTo(p, 0.0, totalDuration_);
    emit changed();
  }
  // A completed player can signal again, and advancing_ keeps that from starting a second move.
  if (current_->isCompleted() && !advancing_) {
    advancing_ = true;
    tx::detach(runAdvance(), "kyr advance");
  }
}

QCoro::Task<> KyrVideoPlayerState::runAdvance() {
  const auto core = core_;
  try {
    co_await advanceToNextSegment();
  } catch (...) {
    qCDebug(lcKyrPlayer) << "moving to the next segment failed:" << tx::describe(std::current_exception()).typeName;
  }
  // Cleared after a failure too, or later segment ends would be ignored.
  if (!core->closed) advancing_ = false;
}

QCoro::Task<> KyrVideoPlayerState::advanceToNextSegment() {
  const auto core = core_;
  if (core->closed || !current_) co_return;
  // These copies show after the wait whether a seek, a quality change or another load has taken
  // over.
  const tx::VideoPlayerPtr player = current_;
  const int i = segmentIndex_;
  const quint64 g = loadGeneration_.current();
  const QString variant = currentVariant_;
  if (i + 1 >= countFor(variant)) {
    // The last segment ended: playback rests at the end.
    position_ = totalDuration_;
    emit changed();
    co_return;
  }
  if (preloadTask_) {
    // Waits on a copy, as runPreload() resets the member before it completes. Joining the running
    // preparation avoids fetching the same segment twice.
    const tx::Completer<void> running = *preloadTask_;
    co_await running;
  }
  if (core->closed || current_ != player || segmentIndex_ != i || currentVariant_ != variant ||
      !loadGeneration_.isCurrent(g))
    co_return;

  if (prepared_ && prepared_->index == i + 1 && prepared_->variant == currentVariant_) {
    Prepared next = std::move(*prepared_);
    prepared_.reset();
    preloadAbort_.reset();
    preloadTask_.reset();
    // The new player becomes current before the old one is disposed, so the screen has no moment
    // without a picture.
    QObject::disconnect(listener_);
    install(next.player, next.index, next.segment);
    position_ = clampTo(segmentStart_, 0.0, totalDuration_);
    loading_ = false;
    errorText_.reset();
    emit changed();
    co_await disposeController(player);
    if (core->closed) co_return;
    co_await next.player->play();
    if (core->closed) co_return;
    emit changed();
    // preloadTask_ and prepared_ were cleared above, so the chain can prepare one more segment.
    prepareNextSegment();
    co_return;
  }
  // Nothing usable was prepared. A segment starting at 12 s that lasted 6000 ms continues at 18 s;
  // resuming is forced because a finished player need not count as playing.
  const double played = double(player->durationMs()) / 1000.0;
  co_await loadSegment(i + 1, segmentStart_ + played, true);
}

// ---- controls -------------------------------------------------------------------------------

QCoro::Task<> KyrVideoPlayerState::seek(double target) {
  const auto core = core_;
  if (core->closed) co_return;
  const double t = clampTo(target, 0.0, totalDuration_);
  // Both ends are inclusive: in a segment from 12 to 18 s, a seek to 18 stays in this player.
  if (current_ && segmentIndex_ >= 0 && segmentStart_ <= t &&
      t <= segmentStart_ + double(current_->durationMs()) / 1000.0) {
    // The last choice wins: a far load still under way would replace this segment when it ends,
    // so it is given up.
    if (loading_) {
      loadGeneration_.next();
      if (loadAbort_ && !loadAbort_->isAborted()) loadAbort_->abort();
      loading_ = false;
      errorText_.reset();
    }
    // Read after the step above, so this seek does not outdate itself.
    const quint64 g = loadGeneration_.current();
    const tx::VideoPlayerPtr shown = current_;
    co_await shown->seekTo(std::llround((t - segmentStart_) * 1000.0));
    if (core->closed || !loadGeneration_.isCurrent(g) || current_ != shown) co_return;
    position_ = t;
    emit changed();
    co_return;
  }
  co_await loadSegment(indexForTime(release_, currentVariant_, t), t, playing());
}

// "auto" restarts from the default variant and lets loadSegment() step it; a named variant
// switches stepping off. Unknown names are ignored.
QCoro::Task<> KyrVideoPlayerState::changeVariant(QString choice) {
  if (core_->closed || choice.isEmpty()) co_return;
  const bool automatic = choice == QLatin1String("auto");
  if (!automatic && !variants_.contains(choice)) co_return;
  const double x = position_;
  if (automatic) {
    automaticQuality_ = true;
    currentVariant_ = defaultVariant(variants_);
  } else {
    // Choosing the variant in use is not a repeat while quality is automatic: it pins that
    // variant.
    if (choice == currentVariant_ && !automaticQuality_) co_return;
    automaticQuality_ = false;
    currentVariant_ = choice;
  }
  emit changed();
  // The index is worked out anew because timelines and segment counts belong to a variant.
  co_await loadSegment(indexForTime(release_, currentVariant_, x), x, playing());
}

QCoro::Task<> KyrVideoPlayerState::retry() {
  if (core_->closed) co_return;
  // The index is -1 until a first segment was installed; then the position picks it.
  const int index = segmentIndex_ >= 0 ? segmentIndex_ : indexForTime(release_, currentVariant_, position_);
  co_await loadSegment(index, position_, playing());
}

QCoro::Task<> KyrVideoPlayerState::playOrPause(tx::VideoPlayerPtr drawnPlayer) {
  const auto core = core_;
  if (core->closed || !drawnPlayer) co_return;
  if (drawnPlayer->isPlaying()) {
    co_await drawnPlayer->pause();
  } else if (drawnPlayer->isCompleted()) {
    // A finished player starts the video over from segment 0 and plays.
    co_await loadSegment(0, 0.0, true);
  } else {
    co_await drawnPlayer->play();
  }
  if (!core->closed) emit changed();
}

// ---- throwing players away and closing ------------------------------------------------------

QCoro::Task<> KyrVideoPlayerState::disposeController(tx::VideoPlayerPtr player) {
  // Called without arguments, this cuts every connection from the player's signals, including
  // those made by widgets.
  player->disconnect();
  try {
    co_await player->pause();
  } catch (...) {
  }
  // Reached even if pausing failed, so the player is still released.
  co_await disposeCandidate(player);
}

QCoro::Task<> KyrVideoPlayerState::disposeCandidate(tx::VideoPlayerPtr player) {
  player->disconnect();
  std::exception_ptr failure;
  try {
    co_await player->dispose();
  } catch (...) {
    // Waiting inside a handler is not allowed in C++, so the failure is kept, the segment
    // released, and the exception thrown again afterwards.
    failure = std::current_exception();
  }
  co_await releaseKyrSegmentController(player);
  if (failure) std::rethrow_exception(failure);
}

// For players that never became current: an exception here would keep loadSegment() from reporting
// the failure that mattered.
QCoro::Task<> KyrVideoPlayerState::disposeQuietly(tx::VideoPlayerPtr player) {
  try {
    co_await disposeCandidate(player);
  } catch (...) {
  }
}

void KyrVideoPlayerState::close() {
  if (core_->closed) return;
  // Set before any task is detached, since a coroutine starts running at once and others may
  // resume on the aborts. A second call returns above, so the session is revoked once.
  core_->closed = true;
  loadGeneration_.next();
  tx::detach(cancelPreload(), "kyr cancel preload");
  if (const auto abort = std::exchange(loadAbort_, nullptr); abort && !abort->isAborted()) abort->abort();
  if (tx::VideoPlayerPtr player = std::exchange(current_, nullptr)) {
    QObject::disconnect(listener_);
    tx::detach(disposeController(player), "kyr dispose");
  }
  if (!sessionId_.isEmpty()) tx::detach(revokeQuietly(core_->api, std::exchange(sessionId_, QString())), "kyr revoke");
}
