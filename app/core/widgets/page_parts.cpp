#include "app/core/widgets/page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QWidget* makeAppBar(QWidget* page, const QString& title, bool centred, const QList<QWidget*>& actions) {
  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setProperty("appBar", true);
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(64);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 8, 8, 8);
  auto* label = new QLabel(title, bar);
  label->setObjectName(QStringLiteral("appBarTitle"));
  label->setProperty("role", "appBarTitle");
  if (centred) {
    row->addStretch();
    row->addWidget(label);
    row->addStretch();
  } else {
    row->addWidget(label);
    row->addStretch();
  }
  for (QWidget* action : actions) row->addWidget(action);
  return bar;
}

QVBoxLayout* makeCenteredCard(QWidget* page, QWidget* header, int maxWidth, bool scrollable) {
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (header) outer->addWidget(header);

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
  auto* title = new QLabel(label, f.box);
  title->setObjectName(objectName + QStringLiteral("Label"));
  title->setProperty("role", "fieldLabel");
  f.edit = new QLineEdit(f.box);
  f.edit->setObjectName(objectName);
  f.edit->setAccessibleName(label);
  auto* error = new QLabel(f.box);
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
  const qreal inset = stroke_ / 2.0 + 1;
  p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent*) { timer_->start(); }
void BusyIndicator::hideEvent(QHideEvent*) { timer_->stop(); }

BusyButton::BusyButton(const QString& text, int stroke, QWidget* parent)
    : QPushButton(text, parent), label_(text), indicator_(new BusyIndicator(24, stroke, this)) {
  indicator_->hide();
}

void BusyButton::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
  setText(busy ? QString() : label_);
  indicator_->setVisible(busy);
  indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
}
