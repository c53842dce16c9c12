/*
 * Runs keyed work as a coroutine: the first caller stores an entry with a Completer and does the
 * work, while later callers await that Completer and share its outcome.
 */
#include "app/core/widgets/keyed_load.h"

QCoro::Task<> KeyedLoad::runIn(std::shared_ptr<State> state, QString key, bool force, Work work) {
  if (!force) {
    const auto it = state->entries.constFind(key);
    if (it != state->entries.constEnd()) {
      // Copied before the wait, since the hash may change during it and leave the iterator
      // dangling.
      const tx::Completer<void> shared = it->done;
      co_await shared;
      co_return;
    }
  }
  const Entry entry{tx::Completer<void>(), ++state->serial};
  state->entries.insert(key, entry);
  std::exception_ptr failure;
  try {
    co_await work(Ticket{state->epoch});
  } catch (...) {
    failure = std::current_exception();
  }
  tx::Completer<void> done = entry.done;
  if (failure) done.fail(failure);
  else done.complete();
  if (force) {
    // Unless a newer forced load (or a clear) has replaced it meanwhile.
    const auto it = state->entries.find(key);
    if (it != state->entries.end() && it->serial == entry.serial) state->entries.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
}
