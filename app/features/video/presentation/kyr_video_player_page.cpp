/*
 * Shows a protected video in two layouts, normal and full-screen, that are both built once and
 * stacked, with one KyrVideoPlayerState behind them. Clicks, keys and slider moves call the state,
 * mostly as detached coroutines whose result is not awaited; the state emits changed, and render()
 * then reads it afresh and writes it to the widgets of both layouts. The widgets must therefore
 * exist before the first render(), and what they show is set there, not in the handlers. Sliders
 * count in milliseconds, the state in seconds, so values are converted by 1000 at that border.
 */
#include "kyr_video_player_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/centred_column.h"
#include "app/core/widgets/icons.h"
#include "platform/ui/navigator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QTimerEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Below this the picture would be too small to watch; the page scrolls instead.
constexpr int kMinimumVideoHeight = 160;
const QString kFullscreen = QStringLiteral("ملء الشاشة");
const QString kExitFullscreen = QStringLiteral("إنهاء ملء الشاشة");
// The ten seconds named here and in kForward are the -10 and 10 that build() hands to skip();
// change them together.
const QString kBack = QStringLiteral("ترجيع 10 ثوانٍ");
const QString kPlayPause = QStringLiteral("تشغيل أو إيقاف");
const QString kForward = QStringLiteral("تقديم 10 ثوانٍ");
const QString kAuto = QStringLiteral("تلقائي");
const QString kRetry = QStringLiteral("إعادة المحاولة");
const QString kNotice = QStringLiteral(
    "يتم إرسال المقاطع المصرح بها فقط، وتُربط جلسة المشاهدة بتثبيت التطبيق الحالي وفق سياسة استبدال الجهاز.");

// The player's controls are white line icons on the dark page.
QIcon whiteIcon(AppIcon icon, int size = 24) { return appIcon(icon, QColor(Qt::white), size); }

QToolButton* toolButton(const QString& name, AppIcon icon, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(whiteIcon(icon));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(tx::plainToolTip(tip));
  b->setAutoRaise(true);
  b->setProperty("onDark", true);
  // A click leaves the keyboard with the page, so that Space goes on playing and pausing (a
  // clicked full-screen button kept it and Space pressed that button again); Tab still reaches it.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// A range of 0 to 0 makes QProgressBar run as a busy indicator without a percentage, so render()
// only has to show or hide it.
QProgressBar* thinBar(const QString& name, int height, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(height);
  return bar;
}

QLabel* whiteLabel(const QString& name, QWidget* parent, bool small = false) {
  auto* l = tx::plainLabel({}, parent);
  l->setObjectName(name);
  l->setProperty("onDark", small ? QStringLiteral("small") : QStringLiteral("text"));
  return l;
}

// A top row of the player: the close button at the start, where other pages have their back
// button, the title in the middle (cut where it has no room) and the screen-mode button at the end.
struct KyrTopRow {
  QWidget* row;
  // Handed back so that the caller can still set the margins, as the full-screen header does.
  QHBoxLayout* layout;
  QLabel* title;
  QToolButton* mode;
  QToolButton* close;
};

KyrTopRow kyrTopRow(QWidget* parent, const QString& name, const QString& titleName, const QString& modeName,
                    AppIcon modeIcon, const QString& modeTip, const QString& closeName, const QString& closeTip) {
  // The struct is only a bundle of pointers: the row belongs to the given parent and the other
  // widgets to the row.
  KyrTopRow top{};
  top.row = new QWidget(parent);
  top.row->setObjectName(name);
  top.layout = new QHBoxLayout(top.row);
  top.title = whiteLabel(titleName, top.row);
  // With the Ignored policy the text's own width does not count in the layout, so a long title
  // cannot push the page wider; render() cuts the text to the room there is.
  top.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top.mode = toolButton(modeName, modeIcon, modeTip, top.row);
  top.close = toolButton(closeName, AppIcon::Close, closeTip, top.row);
  top.layout->addWidget(top.close);
  top.layout->addWidget(top.title, 1);
  top.layout->addWidget(top.mode);
  return top;
}

}  // namespace

// ---- small widgets ------------------------------------------------------------------------------

KyrVideoView::KyrVideoView(QWidget* parent) : QWidget(parent) {
  // Promises Qt that paintEvent() covers every pixel, so the background is not erased first. The
  // black fill there must stay ahead of both early returns, or old pixels would remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(16, 9);
}

// render() calls this on each change, so the same player returns early and keeps its connection.
// For a new one the old frame signal is cut first, as otherwise the former player would go on
// triggering repaints. The last update() also runs for a null player, which turns the view black.
void KyrVideoView::setPlayer(tx::VideoPlayerPtr player) {
  if (player == player_) return;
  QObject::disconnect(frames_);
  player_ = std::move(player);
  if (player_) frames_ = connect(player_.get(), &tx::VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
  update();
}

void KyrVideoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!player_) return;
  const QImage image = player_->currentFrame();
  if (image.isNull()) return;
  // Fits the whole frame inside the widget and centres it, leaving black bars. A 1920x1080 frame
  // in an 800x600 view becomes 800x450 and starts at y = (600 - 450) / 2 = 75.
  const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

KyrAspectBox::KyrAspectBox(QWidget* parent) : QWidget(parent) {
  // The box takes the height the controls leave and the picture is fitted inside it on black, so
  // the controls under it stay on screen at every window size.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumHeight(kMinimumVideoHeight);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
}

void KyrAspectBox::setAspect(double ratio) {
  // Written as a negation so that NaN is turned away along with zero and negative ratios; the
  // previous ratio then stays.
  if (!(ratio > 0) || ratio == aspect_) return;
  aspect_ = ratio;
  updateGeometry();
}

KyrSpinner::KyrSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

void KyrSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The negated
  // start makes a growing angle_ turn clockwise, and 270 * 16 draws three quarters of the circle.
  // The inset of 4 keeps the 3 wide pen inside the widget.
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}
void KyrSpinner::showEvent(QShowEvent*) {
  // The timer runs only while the spinner is shown. The check keeps a repeated show event from
  // starting a second timer and losing the id of the first. At 50 ms and 30 degrees a step, one
  // turn takes 12 steps, or 600 ms.
  if (!timer_) timer_ = startTimer(50);
}
void KyrSpinner::hideEvent(QHideEvent*) {
  if (timer_) killTimer(timer_);
  // Zero means no timer is running, which lets the next show event start one.
  timer_ = 0;
}
void KyrSpinner::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 30) % 360;
  update();
}

// ---- the page -----------------------------------------------------------------------------------

const QString KyrVideoPlayerPage::defaultTitle = QStringLiteral("الفيديو المحمي");
const QString KyrVideoPlayerPage::closeText = QStringLiteral("إغلاق");

KyrVideoPlayerPage::KyrVideoPlayerPage(AppServices& services, QString materialId, QString title, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      state_(new KyrVideoPlayerState(std::move(materialId), services.get<KyrApi>(), this)) {
  setObjectName(QStringLiteral("kyrVideoPlayerPage"));
  setFocusPolicy(Qt::StrongFocus);
  // The order matters: render() uses widgets that build() creates, and the signal is connected
  // before start() so that no change made while starting is missed.
  build();
  connect(state_, &KyrVideoPlayerState::changed, this, &KyrVideoPlayerPage::render);
  render();
  state_->start();
}

KyrVideoPlayerPage::~KyrVideoPlayerPage() {
  // Disconnected first, so that a change announced during close() does not call render() on a page
  // that is being destroyed. After closePlayer() this is the second close() on the same state.
  disconnect(state_, nullptr, this, nullptr);
  state_->close();
}

QString KyrVideoPlayerPage::formatTime(double seconds) {
  // NaN, infinity, zero and negative times all become 0 and show as 00:00; the test has to come
  // before the cast, which is undefined for such values. Fractions are dropped: 3725.9 gives 3725
  // seconds, so h = 1, m = 125 / 60 = 2, r = 5 and the text 01:02:05. Below an hour the hours are
  // left out, so 65 shows as 01:05.
  const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
  const qint64 h = s / 3600, m = (s % 3600) / 60, r = s % 60;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h < 1) return two(m) + QLatin1Char(':') + two(r);
  return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

namespace {
// A click on the track puts the handle under the pointer and seeks there, as a video player's bar
// does, instead of stepping a page towards it. (A style hint would say the same, but the style
// sheet's style does not ask the widget's own style for it.) A press on the handle still drags.
class SeekBarClicks : public QObject {
 public:
  // The filter is a child of the bar and is deleted with it, so the creator does not need to keep
  // the pointer.
  SeekBarClicks(QSlider* bar, std::function<void(int)> seek) : QObject(bar), bar_(bar), seek_(std::move(seek)) {
    bar->installEventFilter(this);
  }

 protected:
  // Returning false passes the event on to the slider as usual; true keeps it from the slider.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !bar_->isEnabled()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    // Filled by hand because QSlider's own initStyleOption() is protected. The style needs these
    // values to work out where the handle and the groove are drawn.
    QStyleOptionSlider option;
    option.initFrom(bar_);
    option.orientation = bar_->orientation();
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.sliderPosition = bar_->sliderPosition();
    option.sliderValue = bar_->value();
    option.singleStep = bar_->singleStep();
    option.pageStep = bar_->pageStep();
    // In a right-to-left layout the minimum is at the right end unless the bar is inverted, so
    // exactly one of the two conditions turns the direction round.
    option.upsideDown = bar_->invertedAppearance() != (bar_->layoutDirection() == Qt::RightToLeft);
    option.subControls = QStyle::SC_All;
    const QRect handle = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar_);
    if (handle.contains(press->position().toPoint())) return false;
    const QRect groove = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar_);
    // The handle's centre can travel the groove's width less one handle, and at is the press
    // measured along that path. With a groove of 520 from x = 0 and a handle of 20, span is 500; a
    // press at x = 110 gives at = 100, which on a 60000 ms bar is 12000, or 48000 when upsideDown
    // is set. The minimum of 1 keeps the upper bound of std::clamp from falling below its lower
    // one.
    const int span = std::max(1, groove.width() - handle.width());
    const int at = int(press->position().x()) - groove.x() - handle.width() / 2;
    const int value = QStyle::sliderValueFromPosition(bar_->minimum(), bar_->maximum(), std::clamp(at, 0, span), span,
                                                      option.upsideDown);
    bar_->setSliderPosition(value);
    seek_(value);
    // As the slider never sees this press, it emits no sliderPressed and does not start a drag;
    // moving on with the button held leaves the handle where it was put.
    return true;
  }

 private:
  QSlider* bar_;
  std::function<void(int)> seek_;
};
}  // namespace

// Sets up either of the two seek bars in the same way. The steps of 5000 and 10000 are 5 and 10
// seconds, which holds because render() sets the maximum in milliseconds.
void KyrVideoPlayerPage::configureSeekBar(QSlider* bar) {
  bar->setOrientation(Qt::Horizontal);
  new SeekBarClicks(bar, [this](int value) { tx::detach(state_->seek(value / 1000.0), "kyr seek"); });
  bar->setSingleStep(5000);
  bar->setPageStep(10000);
  // Keys, the wheel and page steps move the bar without a drag: each one seeks at once. A move
  // with the handle held is left to the release.
  connect(bar, &QSlider::actionTriggered, this, [this, bar](int action) {
    if (action == QAbstractSlider::SliderNoAction || bar->isSliderDown()) return;
    // actionTriggered comes before the new value is taken over: sliderPosition() already holds the
    // target while value() is still the old one.
    tx::detach(state_->seek(bar->sliderPosition() / 1000.0), "kyr seek");
  });
  connect(bar, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
  // A drag only reports the position to be shown; the seek itself waits for the release, so that
  // passing over the track does not seek at every step.
  connect(bar, &QSlider::sliderMoved, this, [this](int value) { state_->setShownPosition(value / 1000.0); });
  connect(bar, &QSlider::sliderReleased, this, [this, bar] {
    dragging_ = false;
    tx::detach(state_->seek(bar->value() / 1000.0), "kyr seek");
  });
}

// Runs once, from the constructor. It creates and connects everything but leaves visibility,
// enabled states and most texts to render(). Both layouts have a picture, a seek bar and a play
// button of their own, so a control added to one usually needs its lines in render() too.
void KyrVideoPlayerPage::build() {
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
  dark.setColor(QPalette::WindowText, Qt::white);
  setPalette(dark);
  modes_ = new QStackedLayout(this);

  // Normal layout: app bar, then a scrolling column at most 1100 wide.
  normal_ = new QWidget(this);
  normal_->setObjectName(QStringLiteral("kyrNormalLayout"));
  auto* normalLayout = new QVBoxLayout(normal_);
  normalLayout->setContentsMargins(0, 0, 0, 0);
  const KyrTopRow appBar =
      kyrTopRow(normal_, QStringLiteral("kyrAppBar"), QStringLiteral("kyrTitle"), QStringLiteral("kyrFullscreenButton"),
                AppIcon::Fullscreen, kFullscreen, QStringLiteral("kyrCloseButton"), closeText);
  titleLabel_ = appBar.title;
  titleLabel_->setAlignment(Qt::AlignCenter);
  fullscreenButton_ = appBar.mode;
  connect(fullscreenButton_, &QToolButton::clicked, this, [this] { setFullscreen(true); });
  closeButton_ = appBar.close;
  connect(closeButton_, &QToolButton::clicked, this, &KyrVideoPlayerPage::closePlayer);
  normalLayout->addWidget(appBar.row);

  const CentredColumn centred = centredScrollColumn(normal_, QStringLiteral("kyrScroll"), 1100);
  QWidget* column = centred.content;
  auto* body = new QVBoxLayout(column);

  videoArea_ = new KyrAspectBox(column);
  videoArea_->setObjectName(QStringLiteral("kyrVideoArea"));
  videoAreaLayout_ = new QVBoxLayout(videoArea_);
  videoAreaLayout_->setContentsMargins(0, 0, 0, 0);
  errorBox_ = new QWidget(videoArea_);
  auto* errorLayout = new QVBoxLayout(errorBox_);
  errorLabel_ = whiteLabel(QStringLiteral("kyrErrorText"), errorBox_);
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  retryButton_ = new QPushButton(kRetry, errorBox_);
  retryButton_->setObjectName(QStringLiteral("kyrRetryButton"));
  connect(retryButton_, &QPushButton::clicked, this, [this] { tx::detach(state_->retry(), "kyr retry"); });
  errorLayout->addStretch();
  errorLayout->addWidget(errorLabel_);
  errorLayout->addWidget(retryButton_, 0, Qt::AlignHCenter);
  errorLayout->addStretch();
  spinner_ = new KyrSpinner(videoArea_);
  spinner_->setObjectName(QStringLiteral("kyrSpinner"));
  view_ = new KyrVideoView(videoArea_);
  view_->setObjectName(QStringLiteral("kyrVideoView"));
  // These three share the picture's place. render() shows exactly one of them: the error if there
  // is one, otherwise the view once the player is initialised, and the spinner until then.
  videoAreaLayout_->addWidget(errorBox_);
  videoAreaLayout_->addWidget(spinner_, 0, Qt::AlignCenter);
  videoAreaLayout_->addWidget(view_);
  // The stretch gives the picture the height that the controls below do not use.
  body->addWidget(videoArea_, 1);
  loadingBar_ = thinBar(QStringLiteral("kyrLoadingBar"), 3, column);
  body->addWidget(loadingBar_);

  auto* controls = new QHBoxLayout();
  backButton_ = toolButton(QStringLiteral("kyrBackButton"), AppIcon::SeekBackward, kBack, column);
  playButton_ = toolButton(QStringLiteral("kyrPlayButton"), AppIcon::Play, kPlayPause, column);
  playButton_->setIconSize(QSize(38, 38));
  forwardButton_ = toolButton(QStringLiteral("kyrForwardButton"), AppIcon::SeekForward, kForward, column);
  fullscreenToggle_ = toolButton(QStringLiteral("kyrFullscreenToggle"), AppIcon::Fullscreen, kFullscreen, column);
  quality_ = new QComboBox(column);
  quality_->setObjectName(QStringLiteral("kyrQuality"));
  connect(backButton_, &QToolButton::clicked, this, [this] { skip(-10); });
  connect(forwardButton_, &QToolButton::clicked, this, [this] { skip(10); });
  connect(playButton_, &QToolButton::clicked, this, &KyrVideoPlayerPage::playOrPause);
  connect(fullscreenToggle_, &QToolButton::clicked, this, [this] { setFullscreen(!fullscreen_); });
  // activated is emitted for a choice by the user and not for setCurrentIndex(), so render() can
  // select an entry without starting a change of variant.
  connect(quality_, &QComboBox::activated, this, &KyrVideoPlayerPage::onQualityChosen);
  controls->addWidget(backButton_);
  controls->addWidget(playButton_);
  controls->addWidget(forwardButton_);
  controls->addWidget(fullscreenToggle_);
  controls->addStretch();
  controls->addWidget(quality_);
  body->addLayout(controls);

  seekBar_ = new QSlider(column);
  seekBar_->setObjectName(QStringLiteral("kyrSeekBar"));
  configureSeekBar(seekBar_);
  body->addWidget(seekBar_);
  auto* times = new QHBoxLayout();
  positionLabel_ = whiteLabel(QStringLiteral("kyrPosition"), column);
  durationLabel_ = whiteLabel(QStringLiteral("kyrDuration"), column);
  times->addWidget(positionLabel_);
  times->addStretch();
  times->addWidget(durationLabel_);
  body->addLayout(times);
  auto* notice = whiteLabel(QStringLiteral("kyrNotice"), column, true);
  notice->setText(kNotice);
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  body->addWidget(notice);
  normalLayout->addWidget(centred.scroll, 1);
  modes_->addWidget(normal_);

  // Full-screen layout: black, the picture centred, a header on top and a bar at the bottom.
  full_ = new QWidget(this);
  full_->setObjectName(QStringLiteral("kyrFullscreenLayout"));
  full_->setAutoFillBackground(true);
  QPalette black = full_->palette();
  black.setColor(QPalette::Window, Qt::black);
  full_->setPalette(black);
  auto* fullLayout = new QVBoxLayout(full_);
  fullLayout->setContentsMargins(0, 0, 0, 0);
  fullLayout->setSpacing(0);
  fullLoadingBar_ = thinBar(QStringLiteral("kyrFullscreenLoadingBar"), 2, full_);
  fullLayout->addWidget(fullLoadingBar_);
  const KyrTopRow header = kyrTopRow(full_, QStringLiteral("kyrFullscreenHeader"), QStringLiteral("kyrFullscreenTitle"),
                                     QStringLiteral("kyrExitFullscreen"), AppIcon::FullscreenExit, kExitFullscreen,
                                     QStringLiteral("kyrFullscreenClose"), closeText);
  header.layout->setContentsMargins(14, 10, 14, 0);
  fullTitle_ = header.title;
  // Replaces the value whiteLabel() gave. It is set while building because a style sheet that
  // selects on a property does not follow later changes by itself.
  fullTitle_->setProperty("onDark", QStringLiteral("title"));
  exitButton_ = header.mode;
  connect(exitButton_, &QToolButton::clicked, this, [this] { setFullscreen(false); });
  fullCloseButton_ = header.close;
  connect(fullCloseButton_, &QToolButton::clicked, this, &KyrVideoPlayerPage::closePlayer);
  fullLayout->addWidget(header.row);
  fullCentre_ = new QWidget(full_);
  fullCentreLayout_ = new QVBoxLayout(fullCentre_);
  fullView_ = new KyrVideoView(fullCentre_);
  fullView_->setObjectName(QStringLiteral("kyrFullscreenVideo"));
  fullErrorLabel_ = whiteLabel(QStringLiteral("kyrFullscreenError"), fullCentre_);
  fullErrorLabel_->setAlignment(Qt::AlignCenter);
  fullErrorLabel_->setWordWrap(true);
  fullSpinner_ = new KyrSpinner(fullCentre_);
  fullSpinner_->setObjectName(QStringLiteral("kyrFullscreenSpinner"));
  // Here too one of three is shown, but by another rule than in the normal layout; see render().
  fullCentreLayout_->addWidget(fullView_, 1);
  fullCentreLayout_->addWidget(fullErrorLabel_, 1);
  fullCentreLayout_->addWidget(fullSpinner_, 0, Qt::AlignCenter);
  fullLayout->addWidget(fullCentre_, 1);
  fullBar_ = new QWidget(full_);
  fullBar_->setObjectName(QStringLiteral("kyrFullscreenBar"));
  auto* barLayout = new QHBoxLayout(fullBar_);
  fullPlayButton_ = toolButton(QStringLiteral("kyrFullscreenPlay"), AppIcon::Play, QString(), fullBar_);
  connect(fullPlayButton_, &QToolButton::clicked, this, &KyrVideoPlayerPage::playOrPause);
  fullPosition_ = whiteLabel(QStringLiteral("kyrFullscreenPosition"), fullBar_, true);
  fullSeekBar_ = new QSlider(fullBar_);
  fullSeekBar_->setObjectName(QStringLiteral("kyrFullscreenSeekBar"));
  configureSeekBar(fullSeekBar_);
  fullDuration_ = whiteLabel(QStringLiteral("kyrFullscreenDuration"), fullBar_, true);
  barLayout->addWidget(fullPlayButton_);
  barLayout->addWidget(fullPosition_);
  barLayout->addWidget(fullSeekBar_, 1);
  barLayout->addWidget(fullDuration_);
  auto* barHolder = new QHBoxLayout();
  barHolder->setContentsMargins(12, 12, 12, 12);
  barHolder->addWidget(fullBar_);
  fullLayout->addLayout(barHolder);
  modes_->addWidget(full_);
}

// Brings both layouts in line with the state, the hidden one included, so that switching needs no
// separate catching up. It can be called at any time after build() and starts no playback action
// itself.
void KyrVideoPlayerPage::render() {
  // Changing widgets can lead back here, for instance through resizeEvent(); such a nested call
  // returns at once. An early return added further down would have to reset rendering_, or the
  // page would stop updating.
  if (rendering_) return;
  rendering_ = true;
  const KyrVideoPlayerState& s = *state_;
  const tx::VideoPlayerPtr player = s.currentPlayer();
  // Kept for playOrPause(), so that a press refers to the player the buttons were drawn for, even
  // if the state has moved to another since.
  drawnPlayer_ = player;
  const bool initialised = player && player->isInitialized();
  const bool loading = s.loading();
  const bool playing = player && player->isPlaying();
  const double total = s.totalDuration();
  const bool hasTotal = total > 0;
  // Without a known duration the bar gets a range of 1000 and the value 0, and is disabled below.
  // With one, a position of 65.25 s becomes 65250, and a position past the end is held at the
  // maximum.
  const int maximum = hasTotal ? int(std::llround(total * 1000)) : 1000;
  const int value = hasTotal ? int(std::llround(std::clamp(s.position(), 0.0, total) * 1000)) : 0;
  const QIcon playIcon = whiteIcon(playing ? AppIcon::Pause : AppIcon::Play, 38);

  modes_->setCurrentWidget(fullscreen_ ? full_ : normal_);

  // Normal layout.
  titleLabel_->setText(
      titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(titleLabel_->width(), 200)));
  // The label may hold a shortened title, so the tooltip carries the whole one.
  titleLabel_->setToolTip(tx::plainToolTip(title_));
  // 16:9 stands in until the player is initialised and can give its own ratio.
  videoArea_->setAspect(initialised ? player->aspectRatio() : 16.0 / 9.0);
  const bool showError = s.errorText().has_value();
  errorBox_->setVisible(showError);
  errorLabel_->setText(s.errorText().value_or(QString()));
  retryButton_->setEnabled(!loading);
  spinner_->setVisible(!showError && !initialised);
  view_->setVisible(!showError && initialised);
  // Null until the player is initialised, which also makes the view let go of the former player
  // and paint black.
  view_->setPlayer(initialised ? player : nullptr);
  loadingBar_->setVisible(loading);
  const bool controlsOn = !loading && player;
  backButton_->setEnabled(controlsOn);
  playButton_->setEnabled(controlsOn);
  forwardButton_->setEnabled(controlsOn);
  playButton_->setIcon(playIcon);
  fullscreenToggle_->setToolTip(fullscreen_ ? kExitFullscreen : kFullscreen);
  quality_->setVisible(!s.variants().isEmpty());
  quality_->setEnabled(!loading);
  {
    QStringList items{kAuto};
    items += s.variants();
    QStringList current;
    for (int i = 0; i < quality_->count(); ++i) current << quality_->itemText(i);
    // The list is rebuilt only when its labels differ. render() runs on each change of the state,
    // and clearing the box every time would disturb a user who has it open.
    if (current != items) {
      quality_->clear();
      // The visible label is translated, while the item data holds the value that
      // onQualityChosen() passes on: "auto" here, the variant's own label below.
      quality_->addItem(kAuto, QStringLiteral("auto"));
      for (const QString& v : s.variants()) quality_->addItem(v, v);
    }
    // findData() returns -1 when the current variant is not in the list; the maximum with 0 then
    // selects the automatic entry.
    quality_->setCurrentIndex(
        std::max(0, quality_->findData(s.automaticQuality() ? QStringLiteral("auto") : s.currentVariant())));
  }
  for (QSlider* bar : {seekBar_, fullSeekBar_}) {
    bar->setEnabled(hasTotal && !loading);
    // The maximum goes first because a slider limits its value to the range: with the maximum
    // still at 1000, a value of 65250 would be cut to 1000.
    bar->setMaximum(maximum);
    // While the user holds the handle it stays under the pointer; playback moves it again after
    // the release.
    if (!bar->isSliderDown()) bar->setValue(value);
  }
  positionLabel_->setText(formatTime(s.position()));
  durationLabel_->setText(formatTime(total));

  // Full-screen layout.
  fullTitle_->setText(fullTitle_->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(fullTitle_->width(), 200)));
  // In full screen an initialised picture stays visible even when there is an error; the text
  // appears only without one. In the normal layout the error takes the picture's place.
  fullView_->setVisible(initialised);
  fullView_->setPlayer(initialised ? player : nullptr);
  fullErrorLabel_->setVisible(!initialised && showError);
  fullErrorLabel_->setText(s.errorText().value_or(QString()));
  fullSpinner_->setVisible(!initialised && !showError);
  fullLoadingBar_->setVisible(loading);
  fullBar_->setVisible(initialised);
  // Loading alone is tested, since the bar holding this button is hidden until there is an
  // initialised player.
  fullPlayButton_->setEnabled(!loading);
  fullPlayButton_->setIcon(playIcon);
  fullPosition_->setText(formatTime(s.position()));
  fullDuration_->setText(formatTime(total));
  rendering_ = false;
}

void KyrVideoPlayerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();  // the titles are cut to the new width
}

void KyrVideoPlayerPage::setFullscreen(bool on) {
  // Once the state is closed the layout no longer changes.
  if (state_->closed()) return;
  fullscreen_ = on;
  render();
  // The button that was pressed is gone with its layout: the page keeps the keyboard, not the
  // next button in line.
  setFocus(Qt::OtherFocusReason);
}

void KyrVideoPlayerPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Gives the page the keyboard when it appears, so that Space works without a click first; a
  // control inside the page that already has the focus keeps it.
  if (!focusWidget() || !isAncestorOf(focusWidget())) setFocus(Qt::OtherFocusReason);
}

void KyrVideoPlayerPage::keyPressEvent(QKeyEvent* event) {
  // Space plays and pauses, as in every video player, wherever the keyboard is on the page
  // (a control that uses Space itself, a focused button say, keeps it).
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // Holding Space down toggles once: the repeats are accepted but do nothing.
    if (!event->isAutoRepeat()) playOrPause();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void KyrVideoPlayerPage::closePlayer() {
  // The session is revoked now, not when the page is finally deleted.
  state_->close();
  tx::Navigator* navigator = tx::Navigator::of(this);
  // Pops only if this page itself is in the navigator and something remains to go back to.
  // Otherwise the widget is closed as a window; this close() is QWidget's, not the state's.
  if (navigator && navigator->pages().contains(this) && navigator->canPop()) navigator->popPage(this);
  else close();
}

QCoro::Task<bool> KyrVideoPlayerPage::mayPop() {
  // While the state is open, a request to leave from full screen first brings back the normal
  // layout and is refused; the next one finds fullscreen_ false and is allowed.
  if (!fullscreen_) co_return true;
  setFullscreen(false);
  co_return false;
}

void KyrVideoPlayerPage::playOrPause() { tx::detach(state_->playOrPause(drawnPlayer_), "kyr play"); }

void KyrVideoPlayerPage::skip(double delta) {
  // Keeps the target inside the video: from 4 s, -10 gives 0, and from 95 s of 100, +10 gives 100.
  // The inner maximum keeps the upper bound from being negative, which std::clamp requires; with
  // no duration known the target is 0.
  const double target = std::clamp(state_->position() + delta, 0.0, std::max(0.0, state_->totalDuration()));
  tx::detach(state_->seek(target), "kyr skip");
}

void KyrVideoPlayerPage::onQualityChosen(int index) {
  // Passes on the item data rather than the visible text, so the translated automatic entry
  // arrives as "auto".
  tx::detach(state_->changeVariant(quality_->itemData(index).toString()), "kyr quality");
}
