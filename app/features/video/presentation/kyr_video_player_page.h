#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/video/presentation/kyr_video_player_state.h"
#include "platform/ui/navigator.h"

#include <QPointer>
#include <QWidget>

class QSlider;
class QStackedLayout;

// Paints the current picture of a video player in its aspect ratio on black.
class KyrVideoView : public QWidget {
  Q_OBJECT
 public:
  explicit KyrVideoView(QWidget* parent = nullptr);
  void setPlayer(tx::VideoPlayerPtr player);
  tx::VideoPlayer* player() const { return player_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  tx::VideoPlayerPtr player_;
  QMetaObject::Connection frames_;
};

// The black area the picture is fitted into: it asks for the picture's aspect ratio but takes
// whatever height is left, so that a short window shrinks the picture instead of pushing the
// controls out of sight.
class KyrAspectBox : public QWidget {
  Q_OBJECT
 public:
  explicit KyrAspectBox(QWidget* parent = nullptr);
  void setAspect(double ratio);
  QSize sizeHint() const override { return {640, int(640 / aspect_)}; }

 private:
  double aspect_ = 16.0 / 9.0;
};

// A white busy indicator for dark backgrounds.
class KyrSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit KyrSpinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int angle_ = 0;
  int timer_ = 0;
};

// The protected lesson-video page: a dark screen with the video, its controls, the seek bar, the
// quality choice and a notice, plus a full-screen layout with overlaid controls. Playback itself is
// KyrVideoPlayerState's; this page draws it and forwards the controls. Both layouts have a close
// button; closing (by it, by leaving the page or by destroying it) ends the session and releases
// every player. In full screen, going back (Esc, Alt+Left, the mouse's back button) first leaves
// full screen, as video players do.
class KyrVideoPlayerPage : public QWidget, public tx::PopGuard {
  Q_OBJECT
 public:
  KyrVideoPlayerPage(AppServices& services, QString materialId, QString title, QWidget* parent = nullptr);
  ~KyrVideoPlayerPage() override;

  static const QString defaultTitle;  // for openers whose material has no title

  KyrVideoPlayerState& state() { return *state_; }
  const QString& title() const { return title_; }
  bool isFullscreen() const { return fullscreen_; }

  // "mm:ss", or "hh:mm:ss" from one hour on.
  static QString formatTime(double seconds);

  static const QString closeText;  // the close buttons' tooltip

  // Ends the session at once and leaves the page (pops it off its navigator, or closes it).
  void closePlayer();

  QCoro::Task<bool> mayPop() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void render();
  void setFullscreen(bool on);
  void playOrPause();
  void skip(double delta);
  void configureSeekBar(QSlider* bar);
  void onQualityChosen(int index);

  QString title_;
  KyrVideoPlayerState* state_;
  bool fullscreen_ = false;
  bool dragging_ = false;
  bool rendering_ = false;
  tx::VideoPlayerPtr drawnPlayer_;

  QStackedLayout* modes_ = nullptr;
  // Normal layout.
  QWidget* normal_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QToolButton* fullscreenButton_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  KyrAspectBox* videoArea_ = nullptr;
  QVBoxLayout* videoAreaLayout_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* retryButton_ = nullptr;
  KyrSpinner* spinner_ = nullptr;
  KyrVideoView* view_ = nullptr;
  QProgressBar* loadingBar_ = nullptr;
  QToolButton* backButton_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QToolButton* forwardButton_ = nullptr;
  QToolButton* fullscreenToggle_ = nullptr;
  QComboBox* quality_ = nullptr;
  QSlider* seekBar_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  // Full-screen layout.
  QWidget* full_ = nullptr;
  QWidget* fullCentre_ = nullptr;
  QVBoxLayout* fullCentreLayout_ = nullptr;
  QLabel* fullErrorLabel_ = nullptr;
  KyrVideoView* fullView_ = nullptr;
  KyrSpinner* fullSpinner_ = nullptr;
  QProgressBar* fullLoadingBar_ = nullptr;
  QLabel* fullTitle_ = nullptr;
  QToolButton* exitButton_ = nullptr;
  QToolButton* fullCloseButton_ = nullptr;
  QWidget* fullBar_ = nullptr;
  QToolButton* fullPlayButton_ = nullptr;
  QLabel* fullPosition_ = nullptr;
  QSlider* fullSeekBar_ = nullptr;
  QLabel* fullDuration_ = nullptr;
};
