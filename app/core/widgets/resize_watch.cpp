/*
 * Calls a function on a widget's resizes through an event filter that is the widget's child and so
 * goes with it.
 */
#include "app/core/widgets/resize_watch.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class ResizeWatch : public QObject {
 public:
  ResizeWatch(QWidget* watched, std::function<void()> react) : QObject(watched), react_(std::move(react)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter runs before the widget's own resizeEvent, with the new size already set.
    if (watched == parent() && event->type() == QEvent::Resize) react_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> react_;
};

}  // namespace

void whenResized(QWidget* watched, std::function<void()> react) { new ResizeWatch(watched, std::move(react)); }
