#include "kyr_video_player_page.h"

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
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Below this the picture would be too small to watch; the page scrolls instead.
constexpr int kMinimumVideoHeight = 160;
const QString kFullscreen = QStringLiteral("ملء الشاشة");
const QString kExitFullscreen = QStringLiteral("إنهاء ملء الشاشة");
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
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setProperty("onDark", true);
  return b;
}

QProgressBar* thinBar(const QString& name, int height, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(height);
  return bar;
}

QLabel* whiteLabel(const QString& name, QWidget* parent, bool small = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setProperty("onDark", small ? QStringLiteral("small") : QStringLiteral("text"));
  return l;
}

// A top row of the player: the close button at the start, where other pages have their back
// button, the title in the middle (cut where it has no room) and the screen-mode button at the end.
struct KyrTopRow {
  QWidget* row;
  QHBoxLayout* layout;
  QLabel* title;
  QToolButton* mode;
  QToolButton* close;
};

KyrTopRow kyrTopRow(QWidget* parent, const QString& name, const QString& titleName, const QString& modeName,
                    AppIcon modeIcon, const QString& modeTip, const QString& closeName, const QString& closeTip) {
  KyrTopRow top{};
  top.row = new QWidget(parent);
  top.row->setObjectName(name);
  top.layout = new QHBoxLayout(top.row);
  top.title = whiteLabel(titleName, top.row);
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
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(16, 9);
}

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
  if (!(ratio > 0) || ratio == aspect_) return;
  aspect_ = ratio;
  updateGeometry();
}

KyrSpinner::KyrSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

void KyrSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}
void KyrSpinner::showEvent(QShowEvent*) {
  if (!timer_) timer_ = startTimer(50);
}
void KyrSpinner::hideEvent(QHideEvent*) {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}
void KyrSpinner::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 30) % 360;
  update();
}

// ---- the page -----------------------------------------------------------------------------------

const QString KyrVideoPlayerPage::defaultTitle = QStringLiteral("الفيديو المحمي");
const QString KyrVideoPlayerPage::closeText = QStringLiteral("إغلاق");

struct KyrVideoPlayerPage::Widgets {
  QStackedLayout* modes = nullptr;
  // Normal layout.
  QWidget* normal = nullptr;
  QLabel* titleLabel = nullptr;
  QToolButton* fullscreenButton = nullptr;
  QToolButton* closeButton = nullptr;
  KyrAspectBox* videoArea = nullptr;
  QVBoxLayout* videoAreaLayout = nullptr;
  QWidget* errorBox = nullptr;
  QLabel* errorLabel = nullptr;
  QPushButton* retryButton = nullptr;
  KyrSpinner* spinner = nullptr;
  KyrVideoView* view = nullptr;
  QProgressBar* loadingBar = nullptr;
  QToolButton* backButton = nullptr;
  QToolButton* playButton = nullptr;
  QToolButton* forwardButton = nullptr;
  QToolButton* fullscreenToggle = nullptr;
  QComboBox* quality = nullptr;
  QSlider* seekBar = nullptr;
  QLabel* positionLabel = nullptr;
  QLabel* durationLabel = nullptr;
  // Full-screen layout.
  QWidget* full = nullptr;
  QWidget* fullCentre = nullptr;
  QVBoxLayout* fullCentreLayout = nullptr;
  QLabel* fullErrorLabel = nullptr;
  KyrVideoView* fullView = nullptr;
  KyrSpinner* fullSpinner = nullptr;
  QProgressBar* fullLoadingBar = nullptr;
  QLabel* fullTitle = nullptr;
  QToolButton* exitButton = nullptr;
  QToolButton* fullCloseButton = nullptr;
  QWidget* fullBar = nullptr;
  QToolButton* fullPlayButton = nullptr;
  QLabel* fullPosition = nullptr;
  QSlider* fullSeekBar = nullptr;
  QLabel* fullDuration = nullptr;
};

KyrVideoPlayerPage::KyrVideoPlayerPage(AppServices& services, QString materialId, QString title, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      state_(new KyrVideoPlayerState(std::move(materialId), services.get<KyrApi>(), this)),
      ui(std::make_unique<Widgets>()) {
  setObjectName(QStringLiteral("kyrVideoPlayerPage"));
  setLayoutDirection(Qt::RightToLeft);
  build();
  connect(state_, &KyrVideoPlayerState::changed, this, &KyrVideoPlayerPage::render);
  render();
  state_->start();
}

KyrVideoPlayerPage::~KyrVideoPlayerPage() {
  disconnect(state_, nullptr, this, nullptr);
  state_->close();
}

QString KyrVideoPlayerPage::formatTime(double seconds) {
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
  SeekBarClicks(QSlider* bar, std::function<void(int)> seek) : QObject(bar), bar_(bar), seek_(std::move(seek)) {
    bar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !bar_->isEnabled()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    QStyleOptionSlider option;
    option.initFrom(bar_);
    option.orientation = bar_->orientation();
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.sliderPosition = bar_->sliderPosition();
    option.sliderValue = bar_->value();
    option.singleStep = bar_->singleStep();
    option.pageStep = bar_->pageStep();
    option.upsideDown = bar_->invertedAppearance() != (bar_->layoutDirection() == Qt::RightToLeft);
    option.subControls = QStyle::SC_All;
    const QRect handle = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar_);
    if (handle.contains(press->position().toPoint())) return false;
    const QRect groove = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar_);
    const int span = std::max(1, groove.width() - handle.width());
    const int at = int(press->position().x()) - groove.x() - handle.width() / 2;
    const int value = QStyle::sliderValueFromPosition(bar_->minimum(), bar_->maximum(), std::clamp(at, 0, span), span,
                                                      option.upsideDown);
    bar_->setSliderPosition(value);
    seek_(value);
    return true;
  }

 private:
  QSlider* bar_;
  std::function<void(int)> seek_;
};
}  // namespace

void KyrVideoPlayerPage::configureSeekBar(QSlider* bar) {
  bar->setOrientation(Qt::Horizontal);
  new SeekBarClicks(bar, [this](int value) { tx::detach(state_->seek(value / 1000.0), "kyr seek"); });
  bar->setSingleStep(5000);
  bar->setPageStep(10000);
  // Keys, the wheel and page steps move the bar without a drag: each one seeks at once. A move
  // with the handle held is left to the release.
  connect(bar, &QSlider::actionTriggered, this, [this, bar](int action) {
    if (action == QAbstractSlider::SliderNoAction || bar->isSliderDown()) return;
    tx::detach(state_->seek(bar->sliderPosition() / 1000.0), "kyr seek");
  });
  connect(bar, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
  connect(bar, &QSlider::sliderMoved, this, [this](int value) { state_->setShownPosition(value / 1000.0); });
  connect(bar, &QSlider::sliderReleased, this, [this, bar] {
    dragging_ = false;
    tx::detach(state_->seek(bar->value() / 1000.0), "kyr seek");
  });
}

void KyrVideoPlayerPage::build() {
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
  dark.setColor(QPalette::WindowText, Qt::white);
  setPalette(dark);
  ui->modes = new QStackedLayout(this);

  // Normal layout: app bar, then a scrolling column at most 1100 wide.
  ui->normal = new QWidget(this);
  ui->normal->setObjectName(QStringLiteral("kyrNormalLayout"));
  auto* normalLayout = new QVBoxLayout(ui->normal);
  normalLayout->setContentsMargins(0, 0, 0, 0);
  const KyrTopRow appBar = kyrTopRow(ui->normal, QStringLiteral("kyrAppBar"), QStringLiteral("kyrTitle"),
                                     QStringLiteral("kyrFullscreenButton"), AppIcon::Fullscreen, kFullscreen,
                                     QStringLiteral("kyrCloseButton"), closeText);
  ui->titleLabel = appBar.title;
  ui->titleLabel->setAlignment(Qt::AlignCenter);
  ui->fullscreenButton = appBar.mode;
  connect(ui->fullscreenButton, &QToolButton::clicked, this, [this] { setFullscreen(true); });
  ui->closeButton = appBar.close;
  connect(ui->closeButton, &QToolButton::clicked, this, &KyrVideoPlayerPage::closePlayer);
  normalLayout->addWidget(appBar.row);

  const CentredColumn centred = centredScrollColumn(ui->normal, QStringLiteral("kyrScroll"), 1100);
  QWidget* column = centred.content;
  auto* body = new QVBoxLayout(column);

  ui->videoArea = new KyrAspectBox(column);
  ui->videoArea->setObjectName(QStringLiteral("kyrVideoArea"));
  ui->videoAreaLayout = new QVBoxLayout(ui->videoArea);
  ui->videoAreaLayout->setContentsMargins(0, 0, 0, 0);
  ui->errorBox = new QWidget(ui->videoArea);
  auto* errorLayout = new QVBoxLayout(ui->errorBox);
  ui->errorLabel = whiteLabel(QStringLiteral("kyrErrorText"), ui->errorBox);
  ui->errorLabel->setAlignment(Qt::AlignCenter);
  ui->errorLabel->setWordWrap(true);
  ui->retryButton = new QPushButton(kRetry, ui->errorBox);
  ui->retryButton->setObjectName(QStringLiteral("kyrRetryButton"));
  connect(ui->retryButton, &QPushButton::clicked, this, [this] { tx::detach(state_->retry(), "kyr retry"); });
  errorLayout->addStretch();
  errorLayout->addWidget(ui->errorLabel);
  errorLayout->addWidget(ui->retryButton, 0, Qt::AlignHCenter);
  errorLayout->addStretch();
  ui->spinner = new KyrSpinner(ui->videoArea);
  ui->spinner->setObjectName(QStringLiteral("kyrSpinner"));
  ui->view = new KyrVideoView(ui->videoArea);
  ui->view->setObjectName(QStringLiteral("kyrVideoView"));
  ui->videoAreaLayout->addWidget(ui->errorBox);
  ui->videoAreaLayout->addWidget(ui->spinner, 0, Qt::AlignCenter);
  ui->videoAreaLayout->addWidget(ui->view);
  body->addWidget(ui->videoArea, 1);
  ui->loadingBar = thinBar(QStringLiteral("kyrLoadingBar"), 3, column);
  body->addWidget(ui->loadingBar);

  auto* controls = new QHBoxLayout();
  ui->backButton = toolButton(QStringLiteral("kyrBackButton"), AppIcon::SeekBackward, kBack, column);
  ui->playButton = toolButton(QStringLiteral("kyrPlayButton"), AppIcon::Play, kPlayPause, column);
  ui->playButton->setIconSize(QSize(38, 38));
  ui->forwardButton = toolButton(QStringLiteral("kyrForwardButton"), AppIcon::SeekForward, kForward, column);
  ui->fullscreenToggle = toolButton(QStringLiteral("kyrFullscreenToggle"), AppIcon::Fullscreen, kFullscreen, column);
  ui->quality = new QComboBox(column);
  ui->quality->setObjectName(QStringLiteral("kyrQuality"));
  connect(ui->backButton, &QToolButton::clicked, this, [this] { skip(-10); });
  connect(ui->forwardButton, &QToolButton::clicked, this, [this] { skip(10); });
  connect(ui->playButton, &QToolButton::clicked, this, &KyrVideoPlayerPage::playOrPause);
  connect(ui->fullscreenToggle, &QToolButton::clicked, this, [this] { setFullscreen(!fullscreen_); });
  connect(ui->quality, &QComboBox::activated, this, &KyrVideoPlayerPage::onQualityChosen);
  controls->addWidget(ui->backButton);
  controls->addWidget(ui->playButton);
  controls->addWidget(ui->forwardButton);
  controls->addWidget(ui->fullscreenToggle);
  controls->addStretch();
  controls->addWidget(ui->quality);
  body->addLayout(controls);

  ui->seekBar = new QSlider(column);
  ui->seekBar->setObjectName(QStringLiteral("kyrSeekBar"));
  configureSeekBar(ui->seekBar);
  body->addWidget(ui->seekBar);
  auto* times = new QHBoxLayout();
  ui->positionLabel = whiteLabel(QStringLiteral("kyrPosition"), column);
  ui->durationLabel = whiteLabel(QStringLiteral("kyrDuration"), column);
  times->addWidget(ui->positionLabel);
  times->addStretch();
  times->addWidget(ui->durationLabel);
  body->addLayout(times);
  auto* notice = whiteLabel(QStringLiteral("kyrNotice"), column, true);
  notice->setText(kNotice);
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  body->addWidget(notice);
  normalLayout->addWidget(centred.scroll, 1);
  ui->modes->addWidget(ui->normal);

  // Full-screen layout: black, the picture centred, a header on top and a bar at the bottom.
  ui->full = new QWidget(this);
  ui->full->setObjectName(QStringLiteral("kyrFullscreenLayout"));
  ui->full->setAutoFillBackground(true);
  QPalette black = ui->full->palette();
  black.setColor(QPalette::Window, Qt::black);
  ui->full->setPalette(black);
  auto* fullLayout = new QVBoxLayout(ui->full);
  fullLayout->setContentsMargins(0, 0, 0, 0);
  fullLayout->setSpacing(0);
  ui->fullLoadingBar = thinBar(QStringLiteral("kyrFullscreenLoadingBar"), 2, ui->full);
  fullLayout->addWidget(ui->fullLoadingBar);
  const KyrTopRow header =
      kyrTopRow(ui->full, QStringLiteral("kyrFullscreenHeader"), QStringLiteral("kyrFullscreenTitle"),
                QStringLiteral("kyrExitFullscreen"), AppIcon::FullscreenExit, kExitFullscreen,
                QStringLiteral("kyrFullscreenClose"), closeText);
  header.layout->setContentsMargins(14, 10, 14, 0);
  ui->fullTitle = header.title;
  ui->fullTitle->setProperty("onDark", QStringLiteral("title"));
  ui->exitButton = header.mode;
  connect(ui->exitButton, &QToolButton::clicked, this, [this] { setFullscreen(false); });
  ui->fullCloseButton = header.close;
  connect(ui->fullCloseButton, &QToolButton::clicked, this, &KyrVideoPlayerPage::closePlayer);
  fullLayout->addWidget(header.row);
  ui->fullCentre = new QWidget(ui->full);
  ui->fullCentreLayout = new QVBoxLayout(ui->fullCentre);
  ui->fullView = new KyrVideoView(ui->fullCentre);
  ui->fullView->setObjectName(QStringLiteral("kyrFullscreenVideo"));
  ui->fullErrorLabel = whiteLabel(QStringLiteral("kyrFullscreenError"), ui->fullCentre);
  ui->fullErrorLabel->setAlignment(Qt::AlignCenter);
  ui->fullErrorLabel->setWordWrap(true);
  ui->fullSpinner = new KyrSpinner(ui->fullCentre);
  ui->fullSpinner->setObjectName(QStringLiteral("kyrFullscreenSpinner"));
  ui->fullCentreLayout->addWidget(ui->fullView, 1);
  ui->fullCentreLayout->addWidget(ui->fullErrorLabel, 1);
  ui->fullCentreLayout->addWidget(ui->fullSpinner, 0, Qt::AlignCenter);
  fullLayout->addWidget(ui->fullCentre, 1);
  ui->fullBar = new QWidget(ui->full);
  ui->fullBar->setObjectName(QStringLiteral("kyrFullscreenBar"));
  auto* barLayout = new QHBoxLayout(ui->fullBar);
  ui->fullPlayButton = toolButton(QStringLiteral("kyrFullscreenPlay"), AppIcon::Play, QString(), ui->fullBar);
  connect(ui->fullPlayButton, &QToolButton::clicked, this, &KyrVideoPlayerPage::playOrPause);
  ui->fullPosition = whiteLabel(QStringLiteral("kyrFullscreenPosition"), ui->fullBar, true);
  ui->fullSeekBar = new QSlider(ui->fullBar);
  ui->fullSeekBar->setObjectName(QStringLiteral("kyrFullscreenSeekBar"));
  configureSeekBar(ui->fullSeekBar);
  ui->fullDuration = whiteLabel(QStringLiteral("kyrFullscreenDuration"), ui->fullBar, true);
  barLayout->addWidget(ui->fullPlayButton);
  barLayout->addWidget(ui->fullPosition);
  barLayout->addWidget(ui->fullSeekBar, 1);
  barLayout->addWidget(ui->fullDuration);
  auto* barHolder = new QHBoxLayout();
  barHolder->setContentsMargins(12, 12, 12, 12);
  barHolder->addWidget(ui->fullBar);
  fullLayout->addLayout(barHolder);
  ui->modes->addWidget(ui->full);
}

void KyrVideoPlayerPage::render() {
  if (rendering_) return;
  rendering_ = true;
  const KyrVideoPlayerState& s = *state_;
  const tx::VideoPlayerPtr player = s.currentPlayer();
  drawnPlayer_ = player;
  const bool initialised = player && player->isInitialized();
  const bool loading = s.loading();
  const bool playing = player && player->isPlaying();
  const double total = s.totalDuration();
  const bool hasTotal = total > 0;
  const int maximum = hasTotal ? int(std::llround(total * 1000)) : 1000;
  const int value = hasTotal ? int(std::llround(std::clamp(s.position(), 0.0, total) * 1000)) : 0;
  const QIcon playIcon = whiteIcon(playing ? AppIcon::Pause : AppIcon::Play, 38);

  ui->modes->setCurrentWidget(fullscreen_ ? ui->full : ui->normal);

  // Normal layout.
  ui->titleLabel->setText(
      ui->titleLabel->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(ui->titleLabel->width(), 200)));
  ui->titleLabel->setToolTip(title_);
  ui->videoArea->setAspect(initialised ? player->aspectRatio() : 16.0 / 9.0);
  const bool showError = s.errorText().has_value();
  ui->errorBox->setVisible(showError);
  ui->errorLabel->setText(s.errorText().value_or(QString()));
  ui->retryButton->setEnabled(!loading);
  ui->spinner->setVisible(!showError && !initialised);
  ui->view->setVisible(!showError && initialised);
  ui->view->setPlayer(initialised ? player : nullptr);
  ui->loadingBar->setVisible(loading);
  const bool controlsOn = !loading && player;
  ui->backButton->setEnabled(controlsOn);
  ui->playButton->setEnabled(controlsOn);
  ui->forwardButton->setEnabled(controlsOn);
  ui->playButton->setIcon(playIcon);
  ui->fullscreenToggle->setToolTip(fullscreen_ ? kExitFullscreen : kFullscreen);
  ui->quality->setVisible(!s.variants().isEmpty());
  ui->quality->setEnabled(!loading);
  {
    QStringList items{kAuto};
    items += s.variants();
    QStringList current;
    for (int i = 0; i < ui->quality->count(); ++i) current << ui->quality->itemText(i);
    if (current != items) {
      ui->quality->clear();
      ui->quality->addItem(kAuto, QStringLiteral("auto"));
      for (const QString& v : s.variants()) ui->quality->addItem(v, v);
    }
    ui->quality->setCurrentIndex(
        std::max(0, ui->quality->findData(s.automaticQuality() ? QStringLiteral("auto") : s.currentVariant())));
  }
  for (QSlider* bar : {ui->seekBar, ui->fullSeekBar}) {
    bar->setEnabled(hasTotal && !loading);
    bar->setMaximum(maximum);
    if (!bar->isSliderDown()) bar->setValue(value);
  }
  ui->positionLabel->setText(formatTime(s.position()));
  ui->durationLabel->setText(formatTime(total));

  // Full-screen layout.
  ui->fullTitle->setText(
      ui->fullTitle->fontMetrics().elidedText(title_, Qt::ElideRight, std::max(ui->fullTitle->width(), 200)));
  ui->fullView->setVisible(initialised);
  ui->fullView->setPlayer(initialised ? player : nullptr);
  ui->fullErrorLabel->setVisible(!initialised && showError);
  ui->fullErrorLabel->setText(s.errorText().value_or(QString()));
  ui->fullSpinner->setVisible(!initialised && !showError);
  ui->fullLoadingBar->setVisible(loading);
  ui->fullBar->setVisible(initialised);
  ui->fullPlayButton->setEnabled(!loading);
  ui->fullPlayButton->setIcon(playIcon);
  ui->fullPosition->setText(formatTime(s.position()));
  ui->fullDuration->setText(formatTime(total));
  rendering_ = false;
}

void KyrVideoPlayerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();  // the titles are cut to the new width
}

void KyrVideoPlayerPage::setFullscreen(bool on) {
  if (state_->closed()) return;
  fullscreen_ = on;
  render();
}

void KyrVideoPlayerPage::closePlayer() {
  // The session is revoked now, not when the page is finally deleted.
  state_->close();
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (navigator && navigator->pages().contains(this) && navigator->canPop()) navigator->popPage(this);
  else close();
}

QCoro::Task<bool> KyrVideoPlayerPage::mayPop() {
  if (!fullscreen_) co_return true;
  setFullscreen(false);
  co_return false;
}

void KyrVideoPlayerPage::playOrPause() { tx::detach(state_->playOrPause(drawnPlayer_), "kyr play"); }

void KyrVideoPlayerPage::skip(double delta) {
  const double target = std::clamp(state_->position() + delta, 0.0, std::max(0.0, state_->totalDuration()));
  tx::detach(state_->seek(target), "kyr skip");
}

void KyrVideoPlayerPage::onQualityChosen(int index) {
  tx::detach(state_->changeVariant(ui->quality->itemData(index).toString()), "kyr quality");
}
