#include "platform/ui/navigator.h"

#include <QStackedLayout>

namespace tx {

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("navigator"));
  stack_->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
  // Openers still waiting for a result learn that the page is gone.
  auto entries = std::move(entries_);
  for (auto& e : entries) e.result.complete(QVariant());
}

void Navigator::replaceAll(QWidget* page, const QString& location) {
  auto old = std::move(entries_);
  entries_.clear();
  Entry entry{page, location, {}};
  entries_.append(entry);
  stack_->addWidget(page);
  connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
  showTop();
  for (auto& e : old) {
    if (e.page) {
      disconnect(e.page, &QObject::destroyed, this, nullptr);
      e.page->hide();
      stack_->removeWidget(e.page);
      e.page->deleteLater();
    }
    e.result.complete(QVariant());
  }
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, QString location) {
  Entry entry{page, location, {}};
  Completer<QVariant> result = entry.result;
  entries_.append(entry);
  stack_->addWidget(page);
  connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
  showTop();
  co_return co_await result;
}

bool Navigator::pop(const QVariant& result) {
  if (entries_.size() <= 1) return false;
  Entry top = entries_.takeLast();
  if (top.page) {
    disconnect(top.page, &QObject::destroyed, this, nullptr);
    top.page->hide();
    stack_->removeWidget(top.page);
    top.page->deleteLater();
  }
  showTop();
  top.result.complete(result);
  return true;
}

bool Navigator::popPage(QWidget* page, const QVariant& result) {
  if (entries_.isEmpty() || entries_.last().page != page) return false;
  return pop(result);
}

QWidget* Navigator::currentPage() const { return entries_.isEmpty() ? nullptr : entries_.last().page.data(); }

QString Navigator::currentLocation() const {
  for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
    if (!it->location.isEmpty()) return it->location;
  return {};
}

QList<QWidget*> Navigator::pages() const {
  QList<QWidget*> list;
  for (const auto& e : entries_)
    if (e.page) list << e.page.data();
  return list;
}

Navigator* Navigator::of(const QWidget* widget) {
  for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
    if (auto* n = qobject_cast<Navigator*>(w)) return n;
  return nullptr;
}

void Navigator::showTop() {
  if (auto* page = currentPage()) {
    stack_->setCurrentWidget(page);
    emit currentPageChanged(page);
  }
}

void Navigator::onPageDestroyed(QObject* page) {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (entries_[i].page.isNull() || entries_[i].page.data() == page) {
      Entry e = entries_.takeAt(i);
      e.result.complete(QVariant());
      showTop();
      return;
    }
  }
}

}  // namespace tx
