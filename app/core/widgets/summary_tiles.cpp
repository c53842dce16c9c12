#include "app/core/widgets/summary_tiles.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QVBoxLayout>

SummaryTiles::SummaryTiles(const QList<Tile>& tiles, QWidget* parent, int valuePixelSize) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (const Tile& tile : tiles) {
    auto* box = new QFrame(this);
    boxes_ << box;
    box->setObjectName(tile.name + QStringLiteral("Tile"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addStretch();
    if (tile.icon) top->addWidget(appIconLabel(*tile.icon, 20, tile.color, box));
    QLabel* value = PageKit::label(box, {}, tile.name, valuePixelSize, true, tile.color);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignCenter);
    top->addWidget(value);
    top->addStretch();
    column->addLayout(top);
    QLabel* caption = PageKit::label(box, tile.title, tile.name + QStringLiteral("Title"), 12, false, PageKit::grey);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    row->addWidget(box, 1);
    values_.insert(tile.name, value);
  }
}

void SummaryTiles::showAsCards() {
  for (QFrame* box : boxes_) {
    box->setProperty("card", true);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->layout()->setContentsMargins(12, 16, 12, 16);
    box->style()->unpolish(box);
    box->style()->polish(box);
  }
}

void SummaryTiles::setValue(const QString& name, const QString& value) {
  if (QLabel* label = values_.value(name)) label->setText(value);
}

void SummaryTiles::setValue(const QString& name, const QString& value, const QColor& color) {
  QLabel* label = values_.value(name);
  if (!label) return;
  label->setText(value);
  PageKit::setColor(label, color);
}
