#pragma once

#include "app/features/video/data/kyr_api.h"
#include "app/features/video/data/kyr_release.h"
#include "platform/media/video_player.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// The playback logic of the protected player page: the session, the segment on screen, exactly one
// prepared next segment, seeking across segments, the quality choice and the close. The page's
// screen draws from it and calls its operations; `changed` asks for a redraw.
//
// Everything runs on the UI thread but interleaves at every wait; overlapping work is kept apart
// by the load and preload generations, the abort signals and the closed flag. Once closed, no task
// touches this object again (it may already be gone), and every player it made is released.
class KyrVideoPlayerState : public QObject {
  Q_OBJECT
 public:
  using TimelineEntry = KyrTimelineEntry;
  // What the session reply gives once checked.
  using Release = KyrRelease;

  static const QString noSessionText;
  // The player of this machine cannot open or decode the video (a codec or a source it lacks).
  static const QString unplayableText;
  static constexpr double fallbackSegmentSeconds = 6.0;

  // Sessions and segments go through api (shared: the page may close before its tasks end).
  KyrVideoPlayerState(QString materialId, std::shared_ptr<KyrApi> api, QObject* parent = nullptr);
  ~KyrVideoPlayerState() override;  // closes

  // Opens the session and shows segment 0 paused; not awaited by the page.
  void start();

  QCoro::Task<> seek(double target);
  QCoro::Task<> changeVariant(QString choice);
  QCoro::Task<> retry();
  // On the player that was current when the screen was drawn (usually the current one).
  QCoro::Task<> playOrPause(tx::VideoPlayerPtr drawnPlayer);
  QCoro::Task<> loadSegment(int index, double startAt, bool resumePlayback = false);
  void close();

  // What the screen reads.
  const QString& materialId() const { return materialId_; }
  tx::VideoPlayerPtr currentPlayer() const { return current_; }
  const QString& sessionId() const { return sessionId_; }
  const QStringList& variants() const { return variants_; }
  const QString& currentVariant() const { return currentVariant_; }
  bool automaticQuality() const { return automaticQuality_; }
  int segmentIndex() const { return segmentIndex_; }
  double segmentStart() const { return segmentStart_; }
  double position() const { return position_; }
  double totalDuration() const { return totalDuration_; }
  bool loading() const { return loading_; }
  bool advancing() const { return advancing_; }
  bool closed() const;
  const std::optional<QString>& errorText() const { return errorText_; }
  // The prepared next segment (-1 when none) and whether a preparation is running.
  int preparedIndex() const { return prepared_ ? prepared_->index : -1; }
  bool preparing() const { return preloadTask_.has_value(); }
  // Whether the screen should show a position drag (it keeps its own value while dragging).
  void setShownPosition(double value);

  // Pure rules, public for tests.
  static QString defaultVariant(const QStringList& variants);
  static int indexForTime(const Release& release, const QString& variant, double t);
  // The variant index after one fetch: at most one step down below ratio 1.35, up above 3.2.
  static int qualityStep(qint64 bytes, double segmentSeconds, double elapsedSeconds, int index, int count);
  static QString safeError(const std::exception_ptr& error);

 signals:
  void changed();

 private:
  struct Prepared {
    int index = -1;
    QString variant;
    KyrSegment segment;
    tx::VideoPlayerPtr player;
  };
  // Shared with every running task, so a task can tell that the page closed without touching it.
  struct Core {
    bool closed = false;
    std::shared_ptr<KyrApi> api;
  };

  QCoro::Task<> startSession();
  void prepareNextSegment();
  QCoro::Task<> runPreload(quint64 p, int next, QString variant, tx::Completer<void> done);
  QCoro::Task<> cancelPreload();
  void onVideoChanged();
  QCoro::Task<> runAdvance();
  QCoro::Task<> advanceToNextSegment();
  void install(tx::VideoPlayerPtr player, int index, const KyrSegment& segment);
  int countFor(const QString& variant) const { return release_.segmentCounts.value(variant, 0); }
  bool playing() const { return current_ && current_->isPlaying(); }

  static QCoro::Task<> disposeController(tx::VideoPlayerPtr player);
  static QCoro::Task<> disposeCandidate(tx::VideoPlayerPtr player);
  static QCoro::Task<> disposeQuietly(tx::VideoPlayerPtr player);
  static QCoro::Task<> revokeQuietly(std::shared_ptr<KyrApi> api, QString sessionId);

  QString materialId_;
  std::shared_ptr<Core> core_;
  tx::VideoPlayerPtr current_;
  QMetaObject::Connection listener_;
  QString sessionId_;
  Release release_;
  QStringList variants_;
  QString currentVariant_;
  int segmentIndex_ = -1;
  tx::Generation loadGeneration_;
  std::shared_ptr<tx::AbortSignal> loadAbort_;
  std::shared_ptr<tx::AbortSignal> preloadAbort_;
  std::optional<tx::Completer<void>> preloadTask_;
  std::optional<Prepared> prepared_;
  tx::Generation preloadGeneration_;
  double totalDuration_ = 0;
  double segmentStart_ = 0;
  double position_ = 0;
  bool loading_ = true;
  bool advancing_ = false;
  bool automaticQuality_ = true;
  std::optional<QString> errorText_;
};
