/*
 * Builds one frame per tile and lays the frames out in a grid whose column count can change with
 * the width. The constructor fills boxes_ in tile order and values_ by name; placeTiles() is the
 * one place that puts boxes into the grid. A resize goes back through setColumnSteps(), which
 * picks the count, and the grid is rebuilt only when that count differs from columns_.
 */
#include "app/core/widgets/summary_tiles.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QVBoxLayout>

SummaryTiles::SummaryTiles(const QList<Tile>& tiles, QWidget* parent, int valuePixelSize) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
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
    // Names should be unique: for a repeated one the later label replaces the earlier here, while
    // tileBox() finds the first box.
    values_.insert(tile.name, value);
  }
  placeTiles(int(boxes_.size()));
}

QFrame* SummaryTiles::tileBox(const QString& name) const {
  for (QFrame* box : boxes_)
    if (box->objectName() == name + QStringLiteral("Tile")) return box;
  return nullptr;
}

void SummaryTiles::setColumnSteps(QList<std::pair<int, int>> steps) {
  steps_ = std::move(steps);
  // The first step that fits wins, so steps must run from widest to narrowest. With {950, 4},
  // {560, 2} a width of 600 gives 2; in the reverse order 1000 would also stop at 2.
  int columns = 1;
  for (const auto& [least, count] : steps_)
    if (width() >= least) {
      columns = count;
      break;
    }
  placeTiles(steps_.isEmpty() ? int(boxes_.size()) : columns);
}

void SummaryTiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!steps_.isEmpty()) setColumnSteps(steps_);
}

void SummaryTiles::placeTiles(int columns) {
  // At least one column, also for an empty tile list, as the count divides below.
  columns = std::max(1, columns);
  if (columns == columns_) return;
  columns_ = columns;
  auto* grid = static_cast<QGridLayout*>(layout());
  for (QFrame* box : boxes_) grid->removeWidget(box);
  // A QGridLayout keeps its column count after widgets leave, so going from 4 columns to 2 would
  // leave stretched empty ones without this reset.
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
  for (int i = 0; i < boxes_.size(); ++i) grid->addWidget(boxes_[i], i / columns, i % columns);
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

void SummaryTiles::showAsCards() {
  for (QFrame* box : boxes_) {
    box->setProperty("card", true);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->layout()->setContentsMargins(12, 16, 12, 16);
    // A style sheet rule that selects on a property is not looked up again when the property
    // changes; polishing anew applies it.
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
