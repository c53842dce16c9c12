#pragma once

#include <QObject>

namespace tx {

// An observable whole number; observers hear every change.
class IntNotifier : public QObject {
  Q_OBJECT
 public:
  explicit IntNotifier(int value = 0, QObject* parent = nullptr) : QObject(parent), value_(value) {}
  int value() const { return value_; }
  void setValue(int value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
  }
  void increment() { setValue(value_ + 1); }

 signals:
  void changed(int value);

 private:
  int value_;
};

}  // namespace tx
