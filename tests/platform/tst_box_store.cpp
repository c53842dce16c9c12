/*
 * Exercises a store of named key-value boxes kept in one SQLite file, and a small store of
 * preference texts, both in scratch folders. The box store is process-wide state: a test
 * initialises it on a folder, at once or put off, opens boxes by name and reads back what it put,
 * and it is closed after each test so that the next one starts uninitialised. Failures arrive as
 * tx::StateError, which a helper turns into text to be searched for the reason. The kill test
 * shares its key and value formulas with a separate writer process, then checks the closed file
 * over its own connection.
 */
#include "platform/store/box_store.h"
#include "platform/store/preferences.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Gives the text of the tx::StateError that the action throws, or an empty string when it throws
// none. An exception of another type is not caught here and fails the test.
QString stateErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const tx::StateError& e) {
    return e.text();
  }
  return {};
}

// Has to build the same value as the writer process does for index i, because the kill test
// compares whole values, padding included.
tx::Json writerValue(qint64 i) {
  return tx::Json{{"index", i}, {"text", "value " + std::to_string(i)}, {"padding", std::string(3000, 'x')}};
}

// Pads the index with zeros to eight digits: 37 becomes k00000037. The writer prints the same
// form, one key for each put it reports.
QString writerKey(qint64 i) { return QStringLiteral("k%1").arg(i, 8, 10, QLatin1Char('0')); }

// Opens the file over a connection of its own and joins the rows of SQLite's integrity check. A
// sound database answers with the single row "ok"; otherwise the rows describe what was found, so
// comparing with "ok" is enough.
QString integrityOf(const QString& path) {
  QString result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-integrity"));
    db.setDatabaseName(path);
    if (!db.open()) return QStringLiteral("cannot open");
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) return QStringLiteral("check failed to run");
    while (q.next()) result += q.value(0).toString();
  }
  // The connection may be removed only after the database and query objects above are destroyed,
  // which the inner block sees to; Qt warns of a connection still in use otherwise.
  QSqlDatabase::removeDatabase(QStringLiteral("tst-integrity"));
  return result;
}

}  // namespace

class TstBoxStore : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after every test function and data row, also after a failed one, so close()
  // has to cope with a store that was not initialised.
  void cleanup() { tx::BoxStore::close(); }

  void openBeforeInitializeFails() {
    QVERIFY(!tx::BoxStore::isInitialized());
    QVERIFY(stateErrorOf([] { tx::BoxStore::open(QStringLiteral("a")); }).contains(QStringLiteral("not initialised")));
  }

  void keepsValuesKeysInFirstWrittenOrderAndBoxesApart() {
    // Neither nested nor folder exists yet, so initialising has to create the missing levels.
    const QString dir = testing::scratchDir(QStringLiteral("box-basics")) + QStringLiteral("/nested/folder");
    tx::BoxStore::initialize(dir);
    QVERIFY(QFile::exists(dir + QStringLiteral("/") + tx::BoxStore::kFileName));
    QCOMPARE(tx::BoxStore::databasePath(), dir + QStringLiteral("/") + tx::BoxStore::kFileName);

    tx::Box& queue = tx::BoxStore::open(QStringLiteral("attendance_pending_operations"));
    tx::Box& settings = tx::BoxStore::open(QStringLiteral("student_dashboard_settings"));
    QCOMPARE(&tx::BoxStore::open(QStringLiteral("attendance_pending_operations")), &queue);

    queue.put(QStringLiteral("zeta"), tx::Json(R"({"b":1,"a":2.0})"));
    // Member order, the difference between 12 and 12.0, the null and the non-ASCII letter must all
    // come back byte for byte. The names run z, y, x, w, so a store that sorted them would be
    // noticed.
    queue.put(QStringLiteral("alpha"), tx::Json::parse(R"({"z":12,"y":12.0,"x":null,"w":[true,"ق"]})"));
    queue.put(QStringLiteral("mid"), tx::Json(3));
    queue.put(QStringLiteral("zeta"), tx::Json("updated"));  // an update keeps the key's place
    settings.put(QStringLiteral("available_courses_expanded"), tx::Json(false));

    QCOMPARE(queue.keys(), (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    QCOMPARE(queue.size(), 3);
    QCOMPARE(tx::dumpJson(queue.get(QStringLiteral("alpha")).value()),
             QByteArray(R"({"z":12,"y":12.0,"x":null,"w":[true,"ق"]})"));
    QCOMPARE(tx::dumpJson(queue.get(QStringLiteral("zeta")).value()), QByteArray(R"("updated")"));
    QVERIFY(!queue.get(QStringLiteral("available_courses_expanded")).has_value());
    QCOMPARE(tx::dumpJson(tx::toArray(settings.values())), QByteArray("[false]"));

    queue.remove(QStringLiteral("zeta"));
    queue.remove(QStringLiteral("never-written"));
    queue.put(QStringLiteral("zeta"), tx::Json(1));  // written anew: now the last key
    QCOMPARE(queue.keys(), (QStringList{QStringLiteral("alpha"), QStringLiteral("mid"), QStringLiteral("zeta")}));
    QCOMPARE(tx::dumpJson(tx::toArray(queue.values())),
             QByteArray(R"([{"z":12,"y":12.0,"x":null,"w":[true,"ق"]},3,1])"));
    QVERIFY(queue.contains(QStringLiteral("mid")));
    QVERIFY(!queue.contains(QStringLiteral("gone")));

    // Everything survives closing; a held box reports closed and refuses use until reopened.
    tx::BoxStore::close();
    QVERIFY(!queue.isOpen());
    QVERIFY(stateErrorOf([&] { queue.put(QStringLiteral("x"), tx::Json(1)); }).contains(QStringLiteral("not open")));
    tx::BoxStore::initialize(dir);
    // Initialising the same folder again does not revive a box held from before the close; a new
    // open() is needed, even though the old object can still be asked whether it is open.
    QVERIFY(!queue.isOpen());
    tx::Box& reopened = tx::BoxStore::open(QStringLiteral("attendance_pending_operations"));
    QVERIFY(reopened.isOpen());
    QCOMPARE(reopened.keys(), (QStringList{QStringLiteral("alpha"), QStringLiteral("mid"), QStringLiteral("zeta")}));
    QCOMPARE(tx::dumpJson(*tx::BoxStore::open(QStringLiteral("student_dashboard_settings"))
                               .get(QStringLiteral("available_courses_expanded"))),
             QByteArray("false"));

    reopened.clear();
    QCOMPARE(reopened.size(), 0);
    QCOMPARE(tx::BoxStore::open(QStringLiteral("student_dashboard_settings")).size(), 1);
  }

  void unusableFolderOrDatabaseFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("folder is a file") << "file-folder"
                                      << "cannot create the folder";
    QTest::addRow("database is no database") << "garbage-db"
                                             << "not a database";
    QTest::addRow("no folder") << "empty"
                               << "no folder given";
  }
  void unusableFolderOrDatabaseFails() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString scratch = testing::scratchDir(QStringLiteral("box-errors-") + kind);
    QString target;
    if (kind == QLatin1String("file-folder")) {
      // The target lies below a plain file, so the folder cannot be created. What the file holds
      // does not matter.
      QFile f(scratch + QStringLiteral("/plain-file"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("x");
      target = f.fileName() + QStringLiteral("/boxes");
    } else if (kind == QLatin1String("garbage-db")) {
      // The file object ends with this block, which writes the 8192 bytes out before initialize()
      // reads them.
      QFile f(scratch + QStringLiteral("/") + tx::BoxStore::kFileName);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(8192, 'G'));
      target = scratch;
    }
    const QString error = stateErrorOf([&] { tx::BoxStore::initialize(target); });
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!tx::BoxStore::isInitialized());
  }

  // Opening put off until the first box: the folder is checked at once, the file is made only
  // when a box is needed, and a database that cannot be opened then fails that use and the next
  // use tries again.
  void deferredOpeningWaitsForTheFirstBox() {
    const QString dir = testing::scratchDir(QStringLiteral("box-deferred")) + QStringLiteral("/data");
    const QString file = dir + QStringLiteral("/") + tx::BoxStore::kFileName;
    tx::BoxStore::initializeOnFirstUse(dir);
    // The store counts as initialised, and knows its path, before the database file exists.
    QVERIFY(tx::BoxStore::isInitialized());
    QCOMPARE(tx::BoxStore::databasePath(), file);
    QVERIFY(!QFile::exists(file));

    tx::Box& box = tx::BoxStore::open(QStringLiteral("settings"));
    QVERIFY(QFile::exists(file));
    box.put(QStringLiteral("k"), tx::Json(1));
    tx::BoxStore::ensureOpen();  // already open: nothing happens
    QVERIFY(box.isOpen());

    tx::BoxStore::close();
    QVERIFY(!tx::BoxStore::isInitialized());
    tx::BoxStore::initializeOnFirstUse(dir);
    tx::BoxStore::ensureOpen();
    QCOMPARE(tx::dumpJson(*tx::BoxStore::open(QStringLiteral("settings")).get(QStringLiteral("k"))), QByteArray("1"));

    // Put off again and closed before any use: nothing is left initialised.
    tx::BoxStore::close();
    tx::BoxStore::initializeOnFirstUse(dir);
    tx::BoxStore::close();
    QVERIFY(!tx::BoxStore::isInitialized());
    QVERIFY(stateErrorOf([] { tx::BoxStore::ensureOpen(); }).contains(QStringLiteral("not initialised")));
  }

  void deferredOpeningReportsFailuresWhereTheyHappen() {
    const QString scratch = testing::scratchDir(QStringLiteral("box-deferred-errors"));
    QFile plain(scratch + QStringLiteral("/plain-file"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("x");
    plain.close();
    // An unusable folder fails at once, as an immediate opening would.
    const QString folderError =
        stateErrorOf([&] { tx::BoxStore::initializeOnFirstUse(plain.fileName() + QStringLiteral("/boxes")); });
    QVERIFY2(folderError.contains(QStringLiteral("cannot create the folder")), qPrintable(folderError));
    QVERIFY(!tx::BoxStore::isInitialized());
    QVERIFY(!stateErrorOf([] { tx::BoxStore::initializeOnFirstUse(QString()); }).isEmpty());

    // A file that is no database fails the first use, and every later one until it is mended.
    QFile garbage(scratch + QStringLiteral("/") + tx::BoxStore::kFileName);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'G'));
    garbage.close();
    tx::BoxStore::initializeOnFirstUse(scratch);
    // A failed opening must leave the put-off state in place: both attempts report the same
    // reason, and after the file is removed the third one makes a new database.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const QString error = stateErrorOf([] { tx::BoxStore::open(QStringLiteral("settings")); });
      QVERIFY2(error.contains(QStringLiteral("not a database")), qPrintable(error));
      QVERIFY(tx::BoxStore::isInitialized());
    }
    QVERIFY(garbage.remove());
    tx::Box& box = tx::BoxStore::open(QStringLiteral("settings"));
    box.put(QStringLiteral("k"), tx::Json(true));
    QCOMPARE(box.size(), 1);
  }

  // A writer process is killed in the middle of its stream of puts, several times over; every
  // put it saw return must still be there, unchanged, in a sound database.
  void keepsEveryFinishedPutAcrossKills() {
    const QString dir = testing::scratchDir(QStringLiteral("box-kill"));
    qint64 next = 0;
    const int roundsAfter[] = {10, 37, 64};
    for (int linesBeforeKill : roundsAfter) {
      const auto reported =
          testing::linesBeforeKill(QStringLiteral(BOX_STORE_WRITER), {dir, QString::number(next)}, linesBeforeKill);
      if (!reported) return;
      const QList<QByteArray>& lines = *reported;
      QVERIFY(lines.size() >= linesBeforeKill);

      tx::BoxStore::initialize(dir);
      tx::Box& box = tx::BoxStore::open(QStringLiteral("numbers"));
      for (qint64 i = next; i < next + lines.size(); ++i) {
        const QString key = writerKey(i);
        QCOMPARE(QString::fromUtf8(lines.at(int(i - next))), key);
        auto value = box.get(key);
        QVERIFY2(value.has_value(), qPrintable(key));
        QVERIFY2(*value == writerValue(i), qPrintable(key));
      }
      // Keys form one unbroken run: at most the put that was under way when killed comes on top.
      const qint64 lastReported = next + lines.size() - 1;
      QStringList keys = box.keys();
      // The writer also keeps a key named last beside the numbered ones; it must not count as one
      // of them.
      keys.removeOne(QStringLiteral("last"));
      const qint64 stored = keys.size();
      // With next 0 and ten lines reported, lastReported is 9, so 10 or 11 numbered keys may be
      // stored: the eleventh is a put that was finished but not yet reported.
      QVERIFY2(stored == lastReported + 1 || stored == lastReported + 2, qPrintable(QString::number(stored)));
      for (qint64 i = 0; i < stored; ++i) QCOMPARE(keys.at(int(i)), writerKey(i));
      const qint64 last = box.get(QStringLiteral("last")).value().get<qint64>();
      // The index under last may trail the newest numbered key by one, when the kill fell between
      // the two puts. With 11 keys stored it is 10 or 9.
      QVERIFY(last == stored - 1 || last == stored - 2);
      QVERIFY(last >= lastReported);

      const QString path = tx::BoxStore::databasePath();
      // The path is read before closing, and the store is closed before the check opens the file.
      tx::BoxStore::close();
      QCOMPARE(integrityOf(path), QStringLiteral("ok"));
      // The next round goes on behind everything stored, the unreported put included, so the run
      // of keys stays unbroken over all rounds.
      next = stored;
    }
  }

  void preferencesKeepTextsAcrossInstances() {
    const QString dir = testing::scratchDir(QStringLiteral("preferences"));
    {
      // The inner block destroys this object before the second one is made, so what the second one
      // reads must have been saved.
      tx::Preferences prefs(dir);
      QVERIFY(!prefs.get(QStringLiteral("missing")).has_value());
      prefs.set(QStringLiteral("sb-project-auth-token"), QStringLiteral("{\"a\": 1, \"b\": \"@x,y;z\"}"));
      prefs.set(QStringLiteral("empty"), QString());
      prefs.set(QStringLiteral("gone"), QStringLiteral("soon"));
      prefs.remove(QStringLiteral("gone"));
    }
    tx::Preferences again(dir);
    QCOMPARE(again.get(QStringLiteral("sb-project-auth-token")).value(),
             QStringLiteral("{\"a\": 1, \"b\": \"@x,y;z\"}"));
    // A key set to an empty text is present and has a value, unlike a missing key, which has none.
    QCOMPARE(again.get(QStringLiteral("empty")).value(), QString());
    QVERIFY(!again.get(QStringLiteral("gone")).has_value());
    QCOMPARE(again.keys().size(), 2);
  }
};

QTEST_GUILESS_MAIN(TstBoxStore)
#include "tst_box_store.moc"
