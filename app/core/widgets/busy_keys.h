#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The rows of a list whose change runs now. A page keeps one for a list; a change keyed to a row
// holds the row's key while it runs, and the row's card or delegate asks isBusy() to draw it busy
// (and to refuse a second tap) and repaints on changed().
class BusyKeys : public QObject {
  Q_OBJECT
 public:
  explicit BusyKeys(QObject* parent = nullptr) : QObject(parent) {}
  bool isBusy(const QString& key) const { return keys_.contains(key); }
  bool isEmpty() const { return keys_.isEmpty(); }
  const QSet<QString>& keys() const { return keys_; }
  // False when the key is held already.
  bool hold(const QString& key);
  void release(const QString& key);

 signals:
  void changed(const QString& key);

 private:
  QSet<QString> keys_;
};
