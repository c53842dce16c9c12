/*
 * Checks the service that holds the online flag, which is empty until something is known and then
 * true or false. A scripted checker takes the place of the real one: a test sets what the next
 * check answers, or pushes status changes and errors by hand, and then compares the flag with the
 * number of change signals. The service is a single shared instance, so each test installs its
 * checker first and resets the service before that checker is deleted. The last test uses the real
 * checker against a local backend.
 */
#include "app/core/config/demo_backend.h"
#include "app/core/network/network_status_service.h"
#include "platform/net/connectivity.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Status = tx::ConnectivityChecker::Status;

// Answers checks as told; a gate holds the next check open until the test releases it.
class ScriptedChecker : public tx::ConnectivityChecker {
 public:
  bool reachable = true;
  bool throws = false;
  // Copies of a completer share one result: the test keeps its own copy and completes it to
  // release the check that waits on this one.
  std::optional<tx::Completer<bool>> gate;
  // Goes up and down with listen and unlisten, so zero at the end of a test means that nothing is
  // still subscribed. listenCalls only grows and so shows a repeated subscription.
  int listeners = 0;
  int listenCalls = 0;
  int checks = 0;

  QCoro::Task<bool> hasInternetAccess() override {
    ++checks;
    if (gate) {
      auto g = *gate;
      // Emptied before the wait, so a gate holds a single check. The local copy keeps the
      // completer alive while the coroutine is suspended.
      gate.reset();
      co_return co_await g;
    }
    if (throws) throw tx::SocketException(QStringLiteral("Failed host lookup: 'one.one.one.one'"));
    co_return reachable;
  }
  void listen() override {
    ++listeners;
    ++listenCalls;
  }
  void unlisten() override { --listeners; }
  void push(Status s) { emit statusChanged(s); }
  // receivers() is protected in QObject, so the count has to be taken from inside a subclass. The
  // signature is matched as text and must spell the parameter type as the signal's declaration
  // does.
  int statusReceivers() const { return receivers(SIGNAL(statusChanged(tx::ConnectivityChecker::Status))); }
  void pushError() { emit streamError(QStringLiteral("stream failed")); }
};

}  // namespace

class TstNetworkStatus : public QObject {
  Q_OBJECT
  ScriptedChecker* checker = nullptr;
  NetworkStatusService& service() { return NetworkStatusService::instance(); }

 private slots:
  void init() {
    checker = new ScriptedChecker;
    tx::ConnectivityChecker::install(checker);
  }
  void cleanup() {
    // Must come first: it ends the subscription, which the next line checks, while the checker
    // still exists. The checker is uninstalled before it is deleted, so the installed pointer
    // never dangles.
    service().resetForTesting();
    QCOMPARE(checker->listeners, 0);
    tx::ConnectivityChecker::install(nullptr);
    delete checker;
  }

  void flagIsEmptyUntilTheFirstCheckThenFollowsTheStream() {
    QSignalSpy changed(&service(), &NetworkStatusService::isOnlineChanged);
    QVERIFY(!service().isOnline().has_value());

    tx::Completer<bool> firstCheck;
    checker->gate = firstCheck;
    auto starting = service().start();
    QVERIFY(!service().isOnline().has_value());
    // The service is already subscribed while the first check is held open, so a change during
    // that check would not be missed.
    QCOMPARE(checker->listeners, 1);
    QCOMPARE(changed.count(), 0);

    firstCheck.complete(true);
    // A task can be moved but not copied, so it is handed over to be awaited to its end.
    testing::await(std::move(starting));
    QCOMPARE(service().isOnline(), std::optional<bool>(true));
    QCOMPARE(changed.count(), 1);

    checker->push(Status::Connected);  // unchanged: nobody is told
    QCOMPARE(changed.count(), 1);
    checker->push(Status::Disconnected);
    QCOMPARE(service().isOnline(), std::optional<bool>(false));
    QCOMPARE(changed.count(), 2);
    checker->push(Status::Disconnected);
    // A stream error counts as offline. The flag is already false here, so nobody is told; the
    // same error after Connected, further down, does change it.
    checker->pushError();
    QCOMPARE(changed.count(), 2);
    checker->push(Status::Connected);
    QCOMPARE(service().isOnline(), std::optional<bool>(true));
    QCOMPARE(changed.count(), 3);
    checker->pushError();
    QCOMPARE(service().isOnline(), std::optional<bool>(false));
    QCOMPARE(changed.count(), 4);
  }

  void startTwiceSubscribesOnce() {
    QSignalSpy changed(&service(), &NetworkStatusService::isOnlineChanged);
    testing::await(service().start());
    testing::await(service().start());
    // Counting calls, not current listeners, also rules out a second start that unsubscribes and
    // subscribes again.
    QCOMPARE(checker->listenCalls, 1);
    QCOMPARE(checker->checks, 1);
    QCOMPARE(checker->statusReceivers(), 1);
    QCOMPARE(changed.count(), 1);
  }

  void failingFirstCheckStoresFalse() {
    checker->throws = true;
    testing::await(service().start());
    QCOMPARE(service().isOnline(), std::optional<bool>(false));
    // The failed check neither escapes from start() nor ends the subscription, so a later status
    // can still correct the flag.
    QCOMPARE(checker->listeners, 1);
  }

  // Each row: what the network does before a checkNow(), what it returns, and whether the
  // flag's observers are told.
  void checkNowStoresAndReports_data() {
    QTest::addColumn<QStringList>("steps");  // "down", "up" or "throws", one per call
    QTest::addColumn<QString>("results");    // expected return values, one letter per call
    QTest::addColumn<QString>("notified");   // whether observers were told, one letter per call
    // The flag starts empty, so even a first "down" is a change: empty to false tells, false to
    // false does not, false to true tells, hence "yny".
    QTest::addRow("down, still down, back") << QStringList{"down", "down", "up"} << "fft"
                                            << "yny";
    QTest::addRow("up, up") << QStringList{"up", "up"} << "tt"
                            << "yn";
    // The throw becomes a return value of false. Going from true to false tells the observers and
    // the second throw does not, hence "yyn".
    QTest::addRow("a throwing check counts as down") << QStringList{"up", "throws", "throws"} << "tff"
                                                     << "yyn";
  }
  void checkNowStoresAndReports() {
    QFETCH(QStringList, steps);
    QFETCH(QString, results);
    QFETCH(QString, notified);
    QSignalSpy changed(&service(), &NetworkStatusService::isOnlineChanged);
    for (int i = 0; i < steps.size(); ++i) {
      checker->reachable = steps[i] == QLatin1String("up");
      checker->throws = steps[i] == QLatin1String("throws");
      // The spy counts over the whole row, so the difference from this value gives the signals of
      // one call.
      const int before = changed.count();
      const bool online = testing::await(service().checkNow());
      QCOMPARE(online, results[i] == QLatin1Char('t'));
      QCOMPARE(service().isOnline(), std::optional<bool>(online));
      QCOMPARE(changed.count() - before, notified[i] == QLatin1Char('y') ? 1 : 0);
    }
  }

  // The probe of our own backend's health path carries the key the gateway wants, so it is
  // answered rather than refused with 401 on every check.
  void backendProbeIsAnswered() {
    // Takes the scripted checker out, so that instance() gives the real one and a request is
    // actually sent.
    tx::ConnectivityChecker::install(nullptr);
    testing::BackendFixture fx;
    QSignalSpy handled(&fx.backend, &lb::LocalBackend::requestHandled);
    DemoBackend::probeBackendForReachability(fx.backend.baseUrl(), fx.backend.publishableKey());
    QVERIFY(testing::await(tx::ConnectivityChecker::instance().hasInternetAccess()));
    // The backend's signal may arrive after the client has its answer, so this waits for it. Its
    // arguments are the method, the path and the status.
    QTRY_COMPARE(handled.size(), 1);
    QCOMPARE(handled.at(0).at(0).toString(), QString("HEAD"));
    QCOMPARE(handled.at(0).at(1).toString(), QString("/auth/v1/health"));
    QCOMPARE(handled.at(0).at(2).toInt(), 200);
    tx::ConnectivityChecker::install(checker);
  }
};

QTEST_GUILESS_MAIN(TstNetworkStatus)
#include "tst_network_status.moc"
