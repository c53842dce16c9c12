#include "app/core/widgets/filter_chips.h"

#include "app/core/widgets/page_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

FilterChips::FilterChips(const QString& name, const QList<Chip>& chips, QWidget* parent, Choice choice,
                         const QString& prefix)
    : QScrollArea(parent), group_(new QButtonGroup(this)) {
  setObjectName(name);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new QWidget;
  host->setObjectName(name + QStringLiteral("Row"));
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  group_->setExclusive(choice == Choice::Single);
  const QColor accent = PageKit::blue;
  const QString look = QStringLiteral(
                           "QPushButton { border-radius: 16px; padding: 4px 16px; min-height: 24px; }"
                           "QPushButton:checked { background: %1; color: %2; border-color: %2; }")
                           .arg(PageKit::tint(accent, 40).name(QColor::HexArgb), accent.name());
  for (const Chip& c : chips) {
    QPushButton* button = PageKit::button(host, c.text, prefix + c.key, false);
    button->setCheckable(true);
    button->setProperty("filterChip", true);
    button->setProperty("key", c.key);
    button->setStyleSheet(look);
    group_->addButton(button);
    row->addWidget(button);
    chips_.append({c.key, button});
    connect(button, &QPushButton::clicked, this, &FilterChips::chosenChanged);
  }
  row->addStretch();
  if (choice == Choice::Single && !chips_.isEmpty()) chips_.first().second->setChecked(true);
  setWidget(host);
  setFixedHeight(host->sizeHint().height() + 4);
}

QString FilterChips::current() const {
  for (const auto& [key, button] : chips_)
    if (button->isChecked()) return key;
  return {};
}

QStringList FilterChips::chosen() const {
  QStringList keys;
  for (const auto& [key, button] : chips_)
    if (button->isChecked()) keys << key;
  return keys;
}

void FilterChips::setCurrent(const QString& key) { setChosen({key}); }

void FilterChips::setChosen(const QStringList& keys) {
  if (group_->exclusive()) {
    if (QPushButton* button = chip(keys.value(0))) button->setChecked(true);
    return;
  }
  for (const auto& [key, button] : chips_) button->setChecked(keys.contains(key));
}

QPushButton* FilterChips::chip(const QString& key) const {
  for (const auto& [k, button] : chips_)
    if (k == key) return button;
  return nullptr;
}
