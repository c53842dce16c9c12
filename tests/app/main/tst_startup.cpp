/*
 * Runs startClient through its ways of starting and refusing to start: an address it does not
 * accept, a data folder it cannot use, and a restart over a session stored earlier. The backend
 * client, the secure store and the box store are process-wide, so a test first puts the ones its
 * checks rest on into a known state. The restart test clears the client and the secure store again
 * at its end.
 */
#include "app/core/config/app_config.h"
#include "app/main/main.h"
#include "localbackend/auth_service.h"
#include "platform/store/box_store.h"
#include "platform/ui/navigator.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QTest>

class TstStartup : public QObject {
  Q_OBJECT
 private slots:
  void configurationCheck_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("https") << "https://abc.example.co" << true;
    QTest::addRow("http") << "http://abc.example.co" << false;
    // The scheme has to match letter for letter, and the address in the last row is not trimmed
    // before it is judged.
    QTest::addRow("capital scheme") << "HTTPS://abc.example.co" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("leading space") << " https://abc.example.co" << false;
  }
  void configurationCheck() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // The check answers by throwing: a normal return stands for acceptance, so a row that should
    // be refused fails at the verify inside the try.
    try {
      AppConfig::validateUrl(url);
      QVERIFY(accepted);
    } catch (const tx::StateError& e) {
      QVERIFY(!accepted);
      QCOMPARE(e.message(), QString("Invalid Supabase configuration."));
    }
  }

  void badUrlStopsBeforeAnythingIsSetUp() {
    // Cleared first, so that hasInstance() at the end speaks for this start alone.
    tx::BackendClient::setInstance(nullptr);
    auto info = testing::failureOf(startClient(testing::scratchDir("startup-bad"), "http://127.0.0.1:1", "k"));
    QCOMPARE(info.typeName, QString("StateError"));
    QVERIFY(info.text.contains("Invalid Supabase configuration."));
    QVERIFY(!tx::BackendClient::hasInstance());
  }

  // A restart with a stored, still valid session opens straight into the signed-in state, over
  // TLS that the client verifies like any other server's.
  void restartRestoresTheStoredSession() {
    lb::LocalBackend backend;
    QVERIFY(backend.listenTls(testing::makeTrustedLoopbackTls("startup-tls")));
    const QString userId = backend.auth().createUser("student@example.com", "correct horse 1");

    // This one store outlives the first client and is what carries the session over to the started
    // one.
    auto secrets = std::make_shared<tx::MemorySecureStore>();
    tx::SecureStore::install(secrets);
    {
      // Lives only for this block: the sign-in leaves its session in the secrets, and the client
      // is gone before startClient makes its own.
      tx::BackendClient first(backend.baseUrl(), backend.publishableKey(), *secrets);
      testing::await(first.auth().signInWithPassword("student@example.com", "correct horse 1"));
    }
    // Closed here, so that isInitialized() below shows that the start opened it.
    tx::BoxStore::close();
    QWidget* root = testing::await(
        startClient(testing::scratchDir("startup-restart"), backend.baseUrl(), backend.publishableKey()));
    QVERIFY(root);
    QCOMPARE(root->windowTitle(), QString("Talvorix"));
    QVERIFY(tx::BackendClient::hasInstance());
    // Nobody signs in after the restart, so the id can come only from the stored session.
    QCOMPARE(tx::BackendClient::instance().auth().currentUserId(), userId);
    QVERIFY(tx::BoxStore::isInitialized());
    // The theme is in place before the root view makes its first widget: the view, its navigator
    // and the pages in it take the theme's text size, not the system's.
    auto* navigator = root->findChild<tx::Navigator*>();
    QVERIFY(navigator);
    QList<QWidget*> framing = {root, navigator};
    for (QWidget* page : navigator->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) framing << page;
    // Root and navigator make two; a third entry proves that the loop below also meets a page.
    QVERIFY(framing.size() > 2);
    // A font sized in points reports a pixel size of -1, so two such fonts would compare equal;
    // the 14 rules that out.
    for (QWidget* widget : framing)
      QVERIFY2(widget->font().pixelSize() == QApplication::font().pixelSize() && QApplication::font().pixelSize() == 14,
               widget->metaObject()->className());
    // The widgets go while the client and the store they were started with are still installed.
    delete root;
    tx::BackendClient::setInstance(nullptr);
    tx::SecureStore::install(nullptr);
  }

  void unusableDataFolderStopsStartUp() {
    // A plain file stands where a parent folder is needed, so the path below it cannot be created,
    // whatever rights the user has.
    const QString dir = testing::scratchDir("startup-file");
    QFile blocker(dir + "/not-a-folder");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    tx::BoxStore::close();
    auto info = testing::failureOf(startClient(dir + "/not-a-folder/data", "https://127.0.0.1:1", "k"));
    QVERIFY(!info.typeName.isEmpty());
  }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
