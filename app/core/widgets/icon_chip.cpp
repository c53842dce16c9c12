/*
 * Builds a chip with an empty icon square and an empty one-line text side by side; both are filled
 * later through icon() and text().
 */
#include "app/core/widgets/icon_chip.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>

IconChip::IconChip(QWidget* parent, const QString& name, const QString& textName, int iconSize, int pad)
    : QFrame(parent) {
  setObjectName(name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, pad, 10, pad);
  row->setSpacing(6);
  icon_ = tx::plainLabel({}, this);
  icon_->setFixedSize(iconSize, iconSize);
  row->addWidget(icon_);
  text_ = PageKit::label(this, {}, textName, 0, true);
  text_->setWordWrap(false);
  row->addWidget(text_);
}
