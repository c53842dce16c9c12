#pragma once

#include "platform/async/async.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

// Loads of one kind keyed by item (a module's lessons, a row's details). A caller asking for a key
// whose load is under way, or done, waits for that one and meets its outcome; a forced load reads
// afresh, and its entry goes when it ends, so the next ask reads again; clear() forgets every entry
// and makes every load started before it stale: a load checks its ticket before it applies, so an
// answer of before never lands in state that has been emptied since.
class KeyedLoad {
 public:
  struct Ticket {
    quint64 epoch = 0;
  };
  using Work = std::function<QCoro::Task<>(Ticket)>;

  // Runs `work` for `key`, or waits for the load of `key` there is unless `force`; rethrows the
  // load's failure. The loads keep what they share alive, so the owner may go while they run.
  QCoro::Task<> run(QString key, bool force, Work work) {
    return runIn(state_, std::move(key), force, std::move(work));
  }
  bool isCurrent(Ticket ticket) const { return ticket.epoch == state_->epoch; }
  bool has(const QString& key) const { return state_->entries.contains(key); }
  void clear() {
    state_->entries.clear();
    ++state_->epoch;
  }

 private:
  struct Entry {
    tx::Completer<void> done{};
    quint64 serial = 0;
  };
  struct State {
    QHash<QString, Entry> entries{};
    quint64 serial = 0;
    quint64 epoch = 0;
  };
  static QCoro::Task<> runIn(std::shared_ptr<State> state, QString key, bool force, Work work);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};
