// Keyed loads: one read per key however many ask meanwhile, a forced read afresh, and nothing of
// before applied after the owner emptied its state.
#include "app/core/widgets/keyed_load.h"
#include <QTest>
#include <stdexcept>

namespace {

// A read the test ends by hand.
struct KeyedGate {
  // Waiting reads are held until a test calls complete() on this, so a test decides in which order
  // answers arrive.
  tx::Completer<void> open;
  int started = 0;
};

// A null `loads` skips the ticket check, so the read applies its answer whatever has become of its
// ticket.
QCoro::Task<> keyedGatedRead(KeyedGate* gate, QStringList* applied, KeyedLoad* loads, KeyedLoad::Ticket ticket,
                             QString what) {
  // Counted before the first suspension, so a test can compare `started` right after run()
  // returns.
  ++gate->started;
  // The copy lives in the coroutine's own frame and completes together with the gate's, so nothing
  // reads `gate` once the read resumes.
  const tx::Completer<void> open = gate->open;
  co_await open;
  // The ticket is checked after the wait, not before it: a clear() made while the gate was shut
  // has to count.
  if (!loads || loads->isCurrent(ticket)) applied->append(what);
}

QCoro::Task<> keyedFailingRead(int* started) {
  ++*started;
  throw std::runtime_error("read failed");
  // Never reached, but it makes this function a coroutine: the exception is kept in the task and
  // rethrown where that is awaited, instead of leaving the call itself.
  co_return;
}

// Turns the end of a detached run into a string the test can poll for: "done", or the exception's
// text.
QCoro::Task<> keyedOutcome(QCoro::Task<> task, QStringList* outcomes) {
  try {
    co_await std::move(task);
    outcomes->append(QStringLiteral("done"));
  } catch (const std::exception& e) {
    outcomes->append(QString::fromUtf8(e.what()));
  }
}

}  // namespace

class TstKeyedLoad : public QObject {
  Q_OBJECT
 private slots:
  void asksMeanwhileShareOneReadAndAForcedOneReadsAgain() {
    KeyedLoad loads;
    KeyedGate gate;
    QStringList applied, outcomes;
    auto read = [&](KeyedLoad::Ticket t) { return keyedGatedRead(&gate, &applied, &loads, t, QStringLiteral("a")); };
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false, read), &outcomes), "first");
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false, read), &outcomes), "second");
    QCOMPARE(gate.started, 1);
    gate.open.complete();
    // Two asks give two outcomes but a single "a" in `applied`: both callers are answered by the
    // one read.
    QTRY_COMPARE(outcomes, QStringList({"done", "done"}));
    QCOMPARE(applied, QStringList({"a"}));

    // Done and kept: asking again reads nothing; forcing reads again, and its entry goes after.
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false, read), &outcomes), "cached");
    QCOMPARE(gate.started, 1);
    // The first gate is already complete and would hold nothing back; a new one also counts the
    // forced read from zero.
    KeyedGate again;
    auto reread = [&](KeyedLoad::Ticket t) { return keyedGatedRead(&again, &applied, &loads, t, QStringLiteral("b")); };
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), true, reread), &outcomes), "forced");
    QCOMPARE(again.started, 1);
    again.open.complete();
    QTRY_COMPARE(applied, QStringList({"a", "b"}));
    QVERIFY(!loads.has(QStringLiteral("m1")));
  }

  void aClearDropsTheAnswersOfBefore() {
    KeyedLoad loads;
    KeyedGate old, fresh;
    QStringList applied, outcomes;
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false,
                                      [&](KeyedLoad::Ticket t) {
                                        return keyedGatedRead(&old, &applied, &loads, t, QStringLiteral("old"));
                                      }),
                            &outcomes),
               "old");
    loads.clear();
    // The key is asked for afresh after the clear, not handed the read of before.
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false,
                                      [&](KeyedLoad::Ticket t) {
                                        return keyedGatedRead(&fresh, &applied, &loads, t, QStringLiteral("new"));
                                      }),
                            &outcomes),
               "new");
    QCOMPARE(fresh.started, 1);
    // The new read is released first, so the old answer comes last, when it would do harm: without
    // the ticket check `applied` would end as "new", "old".
    fresh.open.complete();
    old.open.complete();
    // Both callers end, the dropped one too. Waiting for the two outcomes makes sure the old read
    // had its chance to append.
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(applied, QStringList({"new"}));
  }

  void everyWaiterMeetsTheFailure() {
    KeyedLoad loads;
    QStringList outcomes;
    int started = 0;
    auto fails = [&](KeyedLoad::Ticket) { return keyedFailingRead(&started); };
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), true, fails), &outcomes), "forced");
    QTRY_COMPARE(outcomes, QStringList({"read failed"}));
    // A forced read that failed leaves no entry: the next ask reads again.
    tx::detach(keyedOutcome(loads.run(QStringLiteral("m1"), false, fails), &outcomes), "again");
    QTRY_COMPARE(outcomes.size(), 2);
    // One read for the forced ask and one for the plain ask; a failure kept under the key would
    // have left this at 1.
    QCOMPARE(started, 2);
  }

  void theLoadsOutliveTheirOwner() {
    auto loads = std::make_unique<KeyedLoad>();
    KeyedGate gate;
    QStringList applied, outcomes;
    tx::detach(keyedOutcome(loads->run(QStringLiteral("m1"), true,
                                       [&gate, &applied](KeyedLoad::Ticket t) {
                                         // Null because this read resumes after `loads` is
                                         // destroyed, when asking it about the ticket would touch
                                         // a dead object.
                                         return keyedGatedRead(&gate, &applied, nullptr, t, QStringLiteral("x"));
                                       }),
                            &outcomes),
               "orphan");
    loads.reset();
    gate.open.complete();
    QTRY_COMPARE(outcomes, QStringList({"done"}));
  }
};

QTEST_MAIN(TstKeyedLoad)
#include "tst_keyed_load.moc"
