/*
 * Builds the widgets pages share: a top bar, a centred card, a labelled input and a turning arc.
 * The bar's back button goes through the navigator first and falls back to the page's own target;
 * its visibility is worked out again when the bar is shown, when the navigator changes page and
 * when a target is set. makeAppBar also ties F5 to a refresh button among the actions. The
 * helpers' widgets belong to Qt parents, so the raw pointers they return live only as long as
 * those.
 */
#include "app/core/widgets/page_parts.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

AppBar::AppBar(const QString& title, bool centred, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appBar"));
  setProperty("appBar", true);
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(64);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 8, 8, 8);
  row_->setSpacing(4);
  back_ = new QToolButton(this);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setIcon(appIcon(AppIcon::BackArrow, palette().color(QPalette::WindowText)));
  back_->setIconSize(QSize(24, 24));
  back_->setToolTip(QStringLiteral("رجوع"));
  back_->setAccessibleName(QStringLiteral("رجوع"));
  back_->setAutoRaise(true);
  back_->setCursor(Qt::PointingHandCursor);
  back_->hide();
  // The navigator is asked again at the click, with the same test updateBack uses to show the
  // button. Where it cannot leave the page the back target runs, and with neither the click does
  // nothing.
  connect(back_, &QToolButton::clicked, this, [this] {
    auto* navigator = tx::Navigator::of(this);
    QWidget* page = navigator ? navigator->pageOf(this) : nullptr;
    if (page && navigator->canLeave(page)) navigator->requestPop();
    else if (backTarget_) backTarget_();
  });
  row_->addWidget(back_);
  title_ = tx::plainLabel(title, this);
  title_->setObjectName(QStringLiteral("appBarTitle"));
  title_->setProperty("role", "appBarTitle");
  if (centred) {
    row_->addStretch();
    row_->addWidget(title_);
    row_->addStretch();
  } else {
    row_->addSpacing(8);
    row_->addWidget(title_);
    row_->addStretch();
  }
}

void AppBar::setTitle(const QString& title) { title_->setText(title); }

void AppBar::setHeading(QWidget* heading, bool fill) {
  title_->hide();
  // The hidden title keeps its slot and the heading goes right after it, at index 3 in both
  // layouts: back button, stretch or spacing, and title take 0 to 2. In a centred bar that is
  // between the two stretches.
  const int at = row_->indexOf(title_) + 1;
  if (fill) row_->insertWidget(at, heading, 1);
  else row_->insertWidget(at, heading, 0, Qt::AlignCenter);
}

void AppBar::addAction(QWidget* action) {
  action->setParent(this);
  // Lands after the closing stretch, so actions gather at the end side in the order they are
  // added.
  row_->addWidget(action);
}

void AppBar::setBackTarget(std::function<void()> goBack) {
  backTarget_ = std::move(goBack);
  updateBack();
}

void AppBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateBack();
}

void AppBar::updateBack() {
  tx::Navigator* navigator = tx::Navigator::of(this);
  // Connects once per navigator, as a second connection would run updateBack twice for each
  // change; a navigator the bar has moved away from is let go first.
  if (navigator && watched_ != navigator) {
    if (watched_) disconnect(watched_, nullptr, this, nullptr);
    watched_ = navigator;
    connect(navigator, &tx::Navigator::currentPageChanged, this, &AppBar::updateBack);
  }
  QWidget* page = navigator ? navigator->pageOf(this) : nullptr;
  back_->setVisible((page && navigator->canLeave(page)) || backTarget_);
}

AppBar* makeAppBar(QWidget* page, const QString& title, bool centred, const QList<QWidget*>& actions) {
  auto* bar = new AppBar(title, centred, page);
  for (QWidget* action : actions) {
    bar->addAction(action);
    // F5 presses the bar's refresh button (and so waits while it does) where the page gave F5 no
    // reload of its own.
    auto* refresh = qobject_cast<QAbstractButton*>(action);
    if (!refresh || refresh->objectName() != QLatin1String("refreshButton")) continue;
    bool keyed = false;
    // An action already on the page, or one added for an earlier refresh button in this loop,
    // keeps the key: Qt treats two actions with the same shortcut as ambiguous and triggers
    // neither.
    for (QAction* own : page->actions()) keyed = keyed || own->objectName() == QLatin1String("pullToRefresh");
    if (keyed) continue;
    auto* key = new QAction(page);
    key->setObjectName(QStringLiteral("pullToRefresh"));
    key->setShortcut(QKeySequence::Refresh);
    QPointer<QAbstractButton> pressed(refresh);
    QObject::connect(key, &QAction::triggered, refresh, [pressed] {
      if (pressed && pressed->isEnabled()) pressed->click();
    });
    page->addAction(key);
  }
  return bar;
}

QVBoxLayout* makeCenteredCard(QWidget* page, QWidget* header, int maxWidth, bool scrollable) {
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (header) outer->addWidget(header);

  // Made without a parent because its owner is settled below: the scroll area through setWidget,
  // or the page.
  auto* body = new QWidget;
  body->setProperty("scrollBody", true);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(24, 24, 24, 24);
  auto* card = new QFrame(body);
  card->setObjectName(QStringLiteral("card"));
  card->setProperty("card", true);
  card->setMaximumWidth(maxWidth);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The card takes width first, up to its maximum, and the stretches share the rest: on a page 600
  // wide with maxWidth 400, the margins leave 552 and each side gets 76.
  row->addWidget(card, 1);
  row->addStretch();
  bodyLayout->addStretch();
  bodyLayout->addLayout(row);
  bodyLayout->addStretch();

  if (scrollable) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
  } else {
    body->setParent(page);
    outer->addWidget(body, 1);
  }
  auto* content = new QVBoxLayout(card);
  content->setContentsMargins(24, 28, 24, 24);
  content->setSpacing(12);
  return content;
}

LabeledField makeLabeledField(QWidget* parent, const QString& label, const QString& objectName) {
  LabeledField f;
  f.box = new QWidget(parent);
  auto* col = new QVBoxLayout(f.box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* title = tx::plainLabel(label, f.box);
  title->setObjectName(objectName + QStringLiteral("Label"));
  title->setProperty("role", "fieldLabel");
  f.edit = new QLineEdit(f.box);
  f.edit->setObjectName(objectName);
  f.edit->setAccessibleName(label);
  auto* error = tx::plainLabel({}, f.box);
  error->setObjectName(objectName + QStringLiteral("Error"));
  error->setProperty("role", "fieldError");
  error->setWordWrap(true);
  error->hide();
  f.errorLabel = error;
  col->addWidget(title);
  col->addWidget(f.edit);
  col->addWidget(error);
  return f;
}

BusyIndicator::BusyIndicator(int size, int stroke, QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), stroke_(stroke) {
  setObjectName(QStringLiteral("busyIndicator"));
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    // A full turn takes 45 ticks of 16 ms, about 0.72 s.
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor color = palette().color(QPalette::ButtonText);
  if (auto* button = qobject_cast<QPushButton*>(parentWidget()); button && button->property("variant") == "filled")
    color = Qt::white;
  p.setPen(QPen(color, stroke_, Qt::SolidLine, Qt::RoundCap));
  // Half the pen's width plus a pixel keeps the stroke inside the widget: a stroke of 4 gives an
  // inset of 3.
  const qreal inset = stroke_ / 2.0 + 1;
  // Qt counts arc angles counterclockwise in sixteenths of a degree, so the negated start makes
  // the arc turn clockwise.
  p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

// The timer runs only while the indicator is shown, so a hidden one asks for no repaints.
void BusyIndicator::showEvent(QShowEvent*) { timer_->start(); }
void BusyIndicator::hideEvent(QHideEvent*) { timer_->stop(); }
