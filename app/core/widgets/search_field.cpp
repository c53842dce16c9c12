/*
 * Each text change ends in announce(), either through flush() or when the one-shot timer runs out.
 * query_ holds the text last sent out, so the ways in can overlap without a second searchChanged.
 */
#include "app/core/widgets/search_field.h"

#include "app/core/widgets/icons.h"

#include <QAction>
#include <QTimer>

SearchField::SearchField(const QString& name, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent), timer_(new QTimer(this)) {
  setObjectName(name);
  setPlaceholderText(placeholder);
  const QColor sign = palette().color(QPalette::PlaceholderText);
  search_ = addAction(appIcon(AppIcon::Search, sign, 20), QLineEdit::LeadingPosition);
  search_->setObjectName(QStringLiteral("searchSign"));
  clear_ = addAction(appIcon(AppIcon::Clear, sign, 20), QLineEdit::TrailingPosition);
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setToolTip(QStringLiteral("مسح البحث"));
  clear_->setVisible(false);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SearchField::announce);
  // clear() itself emits textChanged, so edited() may start the timer; flush() then stops it and
  // announces the empty text.
  connect(clear_, &QAction::triggered, this, [this] {
    clear();
    flush();
  });
  connect(this, &QLineEdit::textChanged, this, &SearchField::edited);
  connect(this, &QLineEdit::returnPressed, this, &SearchField::flush);
}

void SearchField::setDebounce(int milliseconds) { debounce_ = std::max(0, milliseconds); }

void SearchField::setClearable(bool clearable) {
  clearable_ = clearable;
  clear_->setVisible(clearable_ && !text().isEmpty());
}

void SearchField::edited(const QString& text) {
  clear_->setVisible(clearable_ && !text.isEmpty());
  // An emptied field waits like any other change (the next key may follow the backspace); the
  // clear sign is the one way to the full list at once.
  if (debounce_ <= 0) return flush();
  // Starting a running timer restarts it: with 300 ms, keys at 0 and 200 give one answer at 500.
  timer_->start(debounce_);
}

void SearchField::flush() {
  timer_->stop();
  announce();
}

void SearchField::announce() {
  // Typing a letter and deleting it within the wait, or pressing Enter twice, announces nothing
  // new.
  if (text() == query_) return;
  query_ = text();
  emit searchChanged(query_);
}
