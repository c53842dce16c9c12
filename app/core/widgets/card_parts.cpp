/*
 * Builds the parts cards are put together from: aligned labels, icon and text badges, a title over
 * a line, a note card, a slot for an optional widget and a folding card. The CardParts helpers
 * make their widgets through PageKit and return them for the caller to place. WidgetSlot creates
 * its part on demand, and LabelSlot drives that from whether its text is empty. FoldCard leaves
 * folding to PageKit::makeFoldable, so a tap and setOpen() take the same path.
 */
#include "app/core/widgets/card_parts.h"

#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/surface_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace CardParts {

// Picks the side from the label's direction at the time of the call; AlignAbsolute keeps Qt from
// mirroring that choice a second time in a right-to-left layout. A later change of direction needs
// another call.
QLabel* startAligned(QLabel* label) {
  label->setAlignment((label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignAbsolute | Qt::AlignVCenter);
  return label;
}

void lookLikeCard(QFrame* frame) {
  frame->setProperty("card", true);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
}

namespace {
QLabel* tintedIcon(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize, int side,
                   int radius, int alpha, const QString& name) {
  QLabel* badge = PageKit::icon(parent, kind, icon, color, iconSize, name);
  badge->setFixedSize(side, side);
  badge->setAlignment(Qt::AlignCenter);
  // HexArgb keeps the tint's alpha in the color text; the plain name() would drop it and paint an
  // opaque ground.
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                           .arg(PageKit::tint(color, alpha).name(QColor::HexArgb))
                           .arg(radius));
  return badge;
}
}  // namespace

QLabel* roundIcon(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize, int diameter,
                  const QString& name) {
  // A radius of half the side rounds the square into a circle: a diameter of 40 gives 20.
  return tintedIcon(parent, kind, icon, color, iconSize, diameter, diameter / 2, 28, name);
}

QLabel* iconTile(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int iconSize, int side,
                 int radius, int tintAlpha) {
  return tintedIcon(parent, kind, icon, color, iconSize, side, radius, tintAlpha, {});
}

QLabel* filledTile(QWidget* parent, const QString& kind, AppIcon icon, int iconSize, int side, const QColor& ground,
                   int radius, const QString& name) {
  QLabel* tile = PageKit::icon(parent, kind, icon, Qt::white, iconSize, name);
  tile->setFixedSize(side, side);
  tile->setAlignment(Qt::AlignCenter);
  SurfaceStyle::apply(tile, {.ground = ground, .radius = radius});
  return tile;
}

QLabel* numberBadge(QWidget* parent, const QString& text, const QColor& color, int diameter, int pixelSize,
                    const QString& name) {
  QLabel* badge = PageKit::label(parent, text, name, pixelSize, true, Qt::white);
  // Keeps the text on one line inside the fixed circle.
  badge->setWordWrap(false);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(diameter, diameter);
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; color: white; }")
                           .arg(color.name())
                           .arg(diameter / 2));
  return badge;
}

QLabel* letterBadge(QWidget* parent, const QString& text, const QColor& color, int diameter, int pixelSize,
                    const QString& name) {
  QLabel* badge = PageKit::label(parent, text, name, pixelSize, true, color);
  badge->setFixedSize(diameter, diameter);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                           .arg(PageKit::tint(color, 44).name(QColor::HexArgb))
                           .arg(diameter / 2));
  return badge;
}

// The labels belong to `parent`, but the column starts without an owner, so the caller has to add
// it to a layout.
TitleOverLine titleOverLine(QWidget* parent, const QString& titleName, const QString& lineName) {
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  QLabel* title = startAligned(PageKit::label(parent, {}, titleName, 0, true));
  column->addWidget(title);
  QLabel* line = startAligned(PageKit::label(parent, {}, lineName, 0, false, PageKit::grey));
  PageKit::limitLines(line, 2);
  column->addWidget(line);
  return {column, title, line};
}

QFrame* noteCard(QWidget* parent, const QString& text, const QString& name) {
  QFrame* card = PageKit::card(parent, name);
  auto* layout = new QVBoxLayout(card);
  QLabel* label = PageKit::label(card, text, name + QStringLiteral("Text"), 0, false, PageKit::grey);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return card;
}

}  // namespace CardParts

WidgetSlot::WidgetSlot(QWidget* parent, Make make) : QWidget(parent), make_(std::move(make)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Hidden while it has no part, so a surrounding layout gives it no room.
  hide();
}

// Repeated calls with true keep the part made first, along with its state. False discards it, so
// the next true runs `make_` again; pointers from earlier calls must not be kept past that.
QWidget* WidgetSlot::setWanted(bool wanted) {
  if (!wanted) {
    if (part_) PageKit::discard(part_);
    part_ = nullptr;
    hide();
    return nullptr;
  }
  if (!part_) {
    part_ = make_(this);
    layout()->addWidget(part_);
  }
  show();
  return part_;
}

void LabelSlot::setText(const QString& text) {
  // The cast is unchecked: the slot's `make_` has to produce a QLabel. Empty text removes the
  // label rather than blanking it.
  if (auto* shown = static_cast<QLabel*>(setWanted(!text.isEmpty()))) shown->setText(text);
}

QLabel* LabelSlot::label() const { return static_cast<QLabel*>(part()); }

FoldCard::FoldCard(QWidget* parent, const QString& name, const QString& headerName, QLabel* icon,
                   const QString& titleName, const QString& bodyName, QSet<QString>& open, const QString& id)
    : QFrame(parent), open_(open), id_(id) {
  setObjectName(name);
  CardParts::lookLikeCard(this);
  auto* column = new QVBoxLayout(this);
  header_ = new TapCard(this, headerName);
  // The frame around it already looks like a card, so the header drops its own border and ground.
  header_->setStyleSheet(QStringLiteral("TapCard { border: none; background: transparent; }"));
  auto* row = new QHBoxLayout(header_);
  icon->setParent(header_);
  row->addWidget(icon);
  texts_ = new QVBoxLayout;
  title_ = CardParts::startAligned(PageKit::label(header_, {}, titleName, 16, true));
  texts_->addWidget(title_);
  row->addLayout(texts_, 1);
  column->addWidget(header_);
  body_ = new QWidget(this);
  body_->setObjectName(bodyName);
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body_);
  // Comes last because it is given the finished header, its row and the body.
  PageKit::makeFoldable(header_, row, body_, open_, id_);
}

void FoldCard::setOpen(bool open) {
  // The header's own tap turns it, so that the arrow, the body and the set move together.
  if (open != isOpen()) emit header_->tapped();
}
