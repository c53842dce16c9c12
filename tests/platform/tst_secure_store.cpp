#include "platform/async/async.h"
#include "platform/store/secure_store.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <sys/stat.h>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString kInstallId = QStringLiteral("talvorix_kyr_install_id_v1");
const QString kSecret = QStringLiteral("s3cr3t-value-7f1c");

// The round trip every secure store must give, whatever keeps the values.
void roundTrip(tx::SecureStore& store) {
  QVERIFY(!testing::await(store.read(kInstallId)).has_value());
  testing::await(store.write(kInstallId, kSecret));
  QCOMPARE(testing::await(store.read(kInstallId)).value(), kSecret);
  testing::await(store.write(kInstallId, QStringLiteral("second")));
  QCOMPARE(testing::await(store.read(kInstallId)).value(), QStringLiteral("second"));
  testing::await(store.remove(kInstallId));
  QVERIFY(!testing::await(store.read(kInstallId)).has_value());
  testing::await(store.remove(QStringLiteral("never-written")));
}

QCoro::Task<int> writeEarly(std::shared_ptr<tx::SecureStore> store) {
  co_await store->write(QStringLiteral("early"), kSecret);
  co_return 0;
}
}  // namespace

class TstSecureStore : public QObject {
  Q_OBJECT
 private slots:
  void memoryStoreRoundTrips() {
    tx::MemorySecureStore store;
    roundTrip(store);
    QVERIFY(!store.isPersistent());
    testing::await(store.write(QStringLiteral("a"), QString()));
    QCOMPARE(testing::await(store.read(QStringLiteral("a"))).value(), QString());
    QCOMPARE(store.values().size(), 1);
  }

  // There is no D-Bus session here, so the keychain cannot answer: the store must notice at
  // once, say so once without any value, and keep values in memory.
  void systemStoreFallsBackToMemoryWithoutKeychain() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no keychain service answered")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    auto store = tx::makeSystemSecureStore();

    // Operations already under way when the keychain fails all land in the fallback. (How soon
    // the keychain's failure comes is not asserted: a busy machine stretches any time.)
    auto [written, missing] = testing::await(tx::whenAll(writeEarly(store), store->read(QStringLiteral("absent"))));
    Q_UNUSED(written);
    QVERIFY(!missing.has_value());
    QVERIFY(!store->isPersistent());
    QCOMPARE(testing::await(store->read(QStringLiteral("early"))).value(), kSecret);

    roundTrip(*store);
  }

  void installReplacesTheProcessStore() {
    auto mine = std::make_shared<tx::MemorySecureStore>();
    tx::SecureStore::install(mine);
    QCOMPARE(&tx::SecureStore::instance(), mine.get());
    tx::SecureStore::install(nullptr);
    QVERIFY(&tx::SecureStore::instance() != mine.get());
    QVERIFY(!testing::await(tx::SecureStore::instance().read(kInstallId)).has_value());
  }

  // Without a keychain the signed-in session goes to a file of the data folder that only the
  // user may read, so a restart of the program finds it; signing out takes it away again.
  void sessionSurvivesRestartWithoutKeychain() {
    const QString path =
        testing::scratchDir(QStringLiteral("secure-store-file")) + QStringLiteral("/data/secure-store.json");
    testing::BackendFixture fx;
    const QString userId =
        fx.backend.auth().createUser(QStringLiteral("pupil@example.com"), QStringLiteral("pass-word-1"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no keychain service answered.*file")));
    {
      auto store = tx::makeSystemSecureStore(path);
      tx::BackendClient first(fx.backend.baseUrl(), fx.backend.publishableKey(), *store);
      testing::await(first.auth().initialize());
      testing::await(
          first.auth().signInWithPassword(QStringLiteral("pupil@example.com"), QStringLiteral("pass-word-1")));
      QVERIFY(store->isPersistent());
    }
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
    const QByteArray stored = [&] {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(stored.contains("access_token"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no keychain service answered.*file")));
    auto again = tx::makeSystemSecureStore(path);
    tx::BackendClient restarted(fx.backend.baseUrl(), fx.backend.publishableKey(), *again);
    testing::await(restarted.auth().initialize());
    QCOMPARE(restarted.auth().currentUserId(), userId);
    testing::await(restarted.auth().signOut());
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QVERIFY(!after.readAll().contains("access_token"));
  }

  void fileStoreRoundTripsAndKeepsOthersOut() {
    const QString path = testing::scratchDir(QStringLiteral("secure-store-plain")) + QStringLiteral("/s.json");
    tx::FileSecureStore store(path);
    roundTrip(store);
    testing::await(store.write(QStringLiteral("k"), kSecret));
    tx::FileSecureStore reopened(path);
    QCOMPARE(testing::await(reopened.read(QStringLiteral("k"))).value(), kSecret);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
  }
};

QTEST_GUILESS_MAIN(TstSecureStore)
#include "tst_secure_store.moc"
