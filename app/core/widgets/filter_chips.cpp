/*
 * Builds a row of checkable buttons and keeps the choice in their checked state alone; chips_
 * pairs keys with buttons in row order. Clicks go through one handler, which enforces the single
 * choice and then emits chosenChanged(). The setters use setChecked(), which does not raise
 * clicked(), so they stay silent.
 */
#include "app/core/widgets/filter_chips.h"

#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QPushButton>

FilterChips::FilterChips(const QString& name, const QList<Chip>& chips, QWidget* parent, Choice choice,
                         const QString& prefix)
    : QScrollArea(parent), single_(choice == Choice::Single) {
  setObjectName(name);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The chips are the keyboard's stops, not the row around them; a focused chip is scrolled to.
  setFocusPolicy(Qt::NoFocus);
  auto* host = new QWidget;
  host->setObjectName(name + QStringLiteral("Row"));
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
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
    row->addWidget(button);
    chips_.append({c.key, button});
    // No button group: a group keeps only its checked button a Tab stop. The one choice is kept
    // here: a chip pressed is the one chosen, and pressing the chosen one again keeps it.
    connect(button, &QPushButton::clicked, this, [this, button] {
      if (single_) {
        // A checkable button has already toggled when clicked() arrives, so pressing the chosen
        // chip has just switched it off; this switches it back on. The signal below is emitted
        // even then.
        button->setChecked(true);
        for (const auto& [key, other] : std::as_const(chips_))
          if (other != button) other->setChecked(false);
      }
      emit chosenChanged();
    });
  }
  row->addStretch();
  // Single choice starts on the first chip, without a signal.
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
  if (single_) {
    QPushButton* chosen = chip(keys.value(0));
    // An unknown key or an empty list keeps the present choice, since clearing it would leave a
    // single-choice row with none. Keys after the first are ignored.
    if (!chosen) return;
    for (const auto& [key, button] : chips_) button->setChecked(button == chosen);
    return;
  }
  // With several choices the list replaces the old choice: chips not named are unchecked, and an
  // empty list clears the row.
  for (const auto& [key, button] : chips_) button->setChecked(keys.contains(key));
}

QPushButton* FilterChips::chip(const QString& key) const {
  for (const auto& [k, button] : chips_)
    if (k == key) return button;
  return nullptr;
}
