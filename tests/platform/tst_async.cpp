/*
 * Exercises the coroutine helpers: joining tasks, timeouts, a completer shared by several waiters,
 * lifetime guards, generation counters and a clock moved by hand. Small coroutines wait, then
 * return or throw, and the slots drive them to an end through testing::await or
 * testing::failureOf. Around each slot, init shrinks the global time scale and cleanup restores
 * it, so the written waits express order more than real duration.
 */
#include "platform/async/async.h"
#include "tests/support/test_support.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> valueAfter(int value, std::chrono::milliseconds wait) {
  co_await tx::delay(wait);
  co_return value;
}
QCoro::Task<int> failAfter(QString text, std::chrono::milliseconds wait) {
  co_await tx::delay(wait);
  throw tx::OperationFailure(text);
}
QCoro::Task<QString> textAfter(QString value, std::chrono::milliseconds wait) {
  co_await tx::delay(wait);
  co_return value;
}
}  // namespace

class TstAsync : public QObject {
  Q_OBJECT
 private slots:
  void init() { tx::setTimeScale(0.01); }
  void cleanup() { tx::setTimeScale(1.0); }

  void whenAllRunsSideBySideAndKeepsOrder() {
    auto [a, b] = testing::await(tx::whenAll(valueAfter(1, 300ms), textAfter("two", 100ms)));
    QCOMPARE(a, 1);
    QCOMPARE(b, QString("two"));
  }

  void whenAllThrowsFirstFailureInArgumentOrderAfterAllSettle() {
    auto info =
        testing::failureOf(tx::whenAll(valueAfter(1, 100ms), failAfter("second", 300ms), failAfter("third", 50ms)));
    // "third" fails at 50 ms and "second" at 300 ms, yet the earlier argument is the one reported.
    QCOMPARE(info.text, QString("Exception: second"));
  }

  void whenAllListOfOneType() {
    std::vector<QCoro::Task<int>> tasks;
    // Waits run 500, 400, 300, 200, 100 ms, so tasks finish in reverse and the result shows list
    // order.
    for (int i = 0; i < 5; ++i) tasks.push_back(valueAfter(i, std::chrono::milliseconds(100 * (5 - i))));
    auto values = testing::await(tx::whenAllList(std::move(tasks)));
    QCOMPARE(values, (QList<int>{0, 1, 2, 3, 4}));
  }

  void timeoutFailsAsTimeoutException() {
    auto info = testing::failureOf(tx::withTimeout(valueAfter(1, 10s), 100ms));
    QCOMPARE(info.typeName, QString("TimeoutException"));
    QCOMPARE(testing::await(tx::withTimeout(valueAfter(7, 10ms), 10s)), 7);
  }

  void completerWakesEveryWaiter() {
    tx::Completer<int> c;
    // Passed as a parameter, not captured: the closure is a temporary gone after this statement,
    // while parameters live in the coroutine frame.
    auto w1 = [](tx::Completer<int> c) -> QCoro::Task<int> { co_return co_await c; }(c);
    auto w2 = [](tx::Completer<int> c) -> QCoro::Task<int> { co_return 2 * co_await c; }(c);
    // Fires from the event loop, after both waiters have suspended.
    QTimer::singleShot(0, [c]() mutable { c.complete(21); });
    QCOMPARE(testing::await(std::move(w1)), 21);
    QCOMPARE(testing::await(std::move(w2)), 42);
    c.complete(5);  // a second completion is ignored
    QCOMPARE(testing::await([](tx::Completer<int> c) -> QCoro::Task<int> { co_return co_await c; }(c)), 21);
  }

  void guardsAndGenerations() {
    auto token = std::make_unique<tx::AliveToken>();
    auto guard = token->guard();
    QVERIFY(guard.alive());
    token.reset();
    QVERIFY(!guard.alive());

    tx::Generation g;
    auto first = g.next();
    auto second = g.next();
    QVERIFY(!g.isCurrent(first));
    QVERIFY(g.isCurrent(second));
  }

  void manualClockMovesOnlyWhenTold() {
    tx::ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
    tx::Clock::install(&clock);
    QCOMPARE(tx::Clock::instance().nowUtc().time(), QTime(10, 0));
    clock.advance(90s);
    QCOMPARE(tx::Clock::instance().nowUtc().time(), QTime(10, 1, 30));
    tx::Clock::install(nullptr);
  }
};

QTEST_GUILESS_MAIN(TstAsync)
#include "tst_async.moc"
