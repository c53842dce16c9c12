/*
 * Keeps named boxes of JSON values as rows of a single SQLite table, with one database open at a
 * time for the process. Opening can be immediate or put off, in which case only the path is
 * remembered until a box is asked for. Each successful opening gets a new epoch number, and a box
 * works only while its own epoch matches the open store's, so closing the store shuts all boxes at
 * once without visiting them. Box calls prepare and run their SQL on the current connection, and
 * failures come out as StateError.
 */
#include "box_store.h"

#include "platform/failures/failures.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

Q_LOGGING_CATEGORY(lcBoxStore, "talvorix.store.boxes")

namespace tx {

namespace {

// One open database. Boxes share one table keyed by (box, key); the autoincrement id keeps the
// order in which keys were first written, because an upsert leaves the id of an existing row alone.
struct OpenStore {
  // The name in Qt's connection registry. No QSqlDatabase is stored, since a living copy would be
  // in the way when the connection is removed.
  QString connection;
  QString path;
  quint64 epoch = 0;

  // Passing false keeps Qt from quietly opening a closed connection.
  QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
};

// The open store, or null when nothing is open.
std::unique_ptr<OpenStore>& current() {
  static std::unique_ptr<OpenStore> store;
  return store;
}

// The database file whose opening was put off until the first box is needed; empty otherwise.
QString& deferredPath() {
  static QString path;
  return path;
}

// The absolute database path in a folder, made when missing.
QString databaseFileIn(const QString& directory) {
  if (directory.isEmpty()) throw StateError(QStringLiteral("Box store: no folder given."));
  QDir dir(directory);
  // Making "." creates the folder itself with any missing parents, and succeeds when it already
  // exists.
  if (!dir.mkpath(QStringLiteral("."))) {
    throw StateError(QStringLiteral("Box store: cannot create the folder '%1'.").arg(dir.absolutePath()));
  }
  // The path is made absolute so that a relative and an absolute spelling of the same folder
  // compare equal in initialize().
  return QFileInfo(dir.absoluteFilePath(QString::fromLatin1(BoxStore::kFileName))).absoluteFilePath();
}

// Counts from 1, so the 0 a new SqlBox starts with never matches an open store.
quint64 nextEpoch() {
  static quint64 epoch = 0;
  return ++epoch;
}

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
  throw StateError(QStringLiteral("Box store: %1: %2").arg(what, error.text()));
}

void exec(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (!q.exec(sql)) fail(what, q.lastError());
}

// The first column of the first row as text, or an empty string when the statement returns no row.
QString pragmaValue(QSqlDatabase& db, const QString& sql, const QString& what) {
  QSqlQuery q(db);
  if (!q.exec(sql)) fail(what, q.lastError());
  return q.next() ? q.value(0).toString() : QString();
}

// The handle lives in an inner scope because Qt wants no QSqlDatabase copy left when
// removeDatabase() runs.
void removeConnection(const QString& name) {
  {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// Holds no data or statements, just a name and an epoch, so the same object can serve one database
// after another.
class SqlBox : public Box {
 public:
  explicit SqlBox(QString name) : name_(std::move(name)) {}

  void reopen(quint64 epoch) { epoch_ = epoch; }

  QString name() const override { return name_; }
  // If a box was opened at epoch 1 and the store is now at 2, the box stays closed until
  // BoxStore::open() gives it 2.
  bool isOpen() const override { return current() && current()->epoch == epoch_; }

  // An absent key gives nullopt, while a stored JSON null comes back as a value.
  std::optional<Json> get(const QString& key) const override {
    QSqlQuery q = prepared(QStringLiteral("SELECT value FROM entries WHERE box = ? AND key = ?"));
    q.addBindValue(name_);
    q.addBindValue(key);
    run(q, QStringLiteral("reading '%1'").arg(key));
    if (!q.next()) return std::nullopt;
    return decode(q.value(0).toString(), key);
  }

  bool contains(const QString& key) const override {
    QSqlQuery q = prepared(QStringLiteral("SELECT 1 FROM entries WHERE box = ? AND key = ?"));
    q.addBindValue(name_);
    q.addBindValue(key);
    run(q, QStringLiteral("reading '%1'").arg(key));
    return q.next();
  }

  void put(const QString& key, const Json& value) override {
    // A single statement in autocommit mode: exec() returns after the commit reached the disk.
    QSqlQuery q =
        prepared(QStringLiteral("INSERT INTO entries(box, key, value) VALUES (?, ?, ?) "
                                "ON CONFLICT(box, key) DO UPDATE SET value = excluded.value"));
    q.addBindValue(name_);
    q.addBindValue(key);
    q.addBindValue(QString::fromUtf8(dumpJson(value)));
    run(q, QStringLiteral("writing '%1'").arg(key));
  }

  // Removing an absent key is not an error: the statement simply matches no row.
  void remove(const QString& key) override {
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM entries WHERE box = ? AND key = ?"));
    q.addBindValue(name_);
    q.addBindValue(key);
    run(q, QStringLiteral("removing '%1'").arg(key));
  }

  void clear() override {
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM entries WHERE box = ?"));
    q.addBindValue(name_);
    run(q, QStringLiteral("clearing"));
  }

  int size() const override {
    QSqlQuery q = prepared(QStringLiteral("SELECT COUNT(*) FROM entries WHERE box = ?"));
    q.addBindValue(name_);
    run(q, QStringLiteral("counting"));
    return q.next() ? q.value(0).toInt() : 0;
  }

  // Ids give the order: writing a, b, then a again lists a, b; removing a and writing it anew
  // lists b, a.
  QStringList keys() const override {
    QSqlQuery q = prepared(QStringLiteral("SELECT key FROM entries WHERE box = ? ORDER BY id"));
    q.addBindValue(name_);
    run(q, QStringLiteral("listing keys"));
    QStringList out;
    while (q.next()) out.append(q.value(0).toString());
    return out;
  }

  // One unreadable value makes the whole call throw; no partial list is returned.
  JsonList values() const override {
    QSqlQuery q = prepared(QStringLiteral("SELECT key, value FROM entries WHERE box = ? ORDER BY id"));
    q.addBindValue(name_);
    run(q, QStringLiteral("listing values"));
    JsonList out;
    while (q.next()) out.append(decode(q.value(1).toString(), q.value(0).toString()));
    return out;
  }

 private:
  // The open check comes first because current() is null after a close. Callers bind values in the
  // order of the question marks, then call run().
  QSqlQuery prepared(const QString& sql) const {
    if (!isOpen()) throw StateError(QStringLiteral("Box '%1' is not open.").arg(name_));
    QSqlDatabase db = current()->db();
    QSqlQuery q(db);
    if (!q.prepare(sql)) fail(QStringLiteral("box '%1'").arg(name_), q.lastError());
    return q;
  }

  void run(QSqlQuery& q, const QString& what) const {
    if (!q.exec()) fail(QStringLiteral("box '%1', %2").arg(name_, what), q.lastError());
  }

  // Turns a parse failure into a StateError that names the box and key.
  Json decode(const QString& text, const QString& key) const {
    try {
      return parseJson(text.toUtf8());
    } catch (const Failure&) {
      throw StateError(QStringLiteral("Box store: box '%1' holds an unreadable value under '%2'.").arg(name_, key));
    }
  }

  QString name_;
  quint64 epoch_ = 0;
};

// Boxes live for the whole process so that references handed out stay valid across close().
std::map<QString, std::unique_ptr<SqlBox>>& boxes() {
  static std::map<QString, std::unique_ptr<SqlBox>> all;
  return all;
}

}  // namespace

void BoxStore::initialize(const QString& directory) {
  const QString path = databaseFileIn(directory);
  // Opening the same file again keeps the epoch, so boxes already handed out stay open.
  if (current() && current()->path == path) return;
  // The old store goes before the new one is tried; if that fails, none is open.
  close();

  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
    throw StateError(QStringLiteral("Box store: the SQLite driver is not available."));
  }

  static int counter = 0;
  // Each attempt gets a name of its own, "talvorix-boxes-1", then "talvorix-boxes-2", so it cannot
  // replace another registered connection.
  const QString connection = QStringLiteral("talvorix-boxes-%1").arg(++counter);
  try {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // A lock held by another connection is waited for up to 2000 milliseconds before a statement
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) fail(QStringLiteral("cannot open '%1'").arg(path), db.lastError());

    // WAL keeps every committed transaction across a kill or crash; FULL makes each commit wait
    // for the disk, so a put() that returned survives a power loss as well.
    const QString mode = pragmaValue(db, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("journal mode"));
    // SQLite answers with the mode really in force. Another mode is only logged, and the store
    // goes on with it.
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
      qCWarning(lcBoxStore) << "write-ahead log unavailable, journal mode is" << mode;
    }
    exec(db, QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("synchronous mode"));
    exec(db,
         QStringLiteral("CREATE TABLE IF NOT EXISTS entries ("
                        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                        " box TEXT NOT NULL,"
                        " key TEXT NOT NULL,"
                        " value TEXT NOT NULL,"
                        " UNIQUE(box, key))"),
         QStringLiteral("cannot create the entries table in '%1'").arg(path));
  } catch (...) {
    // `db` has left its scope by now, so the half-opened connection can be removed before the
    // error is passed on.
    removeConnection(connection);
    throw;
  }

  // The store is published only after the table exists, so no box can see one that is partly set
  // up.
  auto store = std::make_unique<OpenStore>();
  store->connection = connection;
  store->path = path;
  store->epoch = nextEpoch();
  current() = std::move(store);
}

void BoxStore::initializeOnFirstUse(const QString& directory) {
  const QString path = databaseFileIn(directory);
  if (current() && current()->path == path) return;
  close();
  // Must follow close(), which clears the deferred path.
  deferredPath() = path;
}

void BoxStore::ensureOpen() {
  if (current()) return;
  // A copy, not a reference: initialize() calls close(), which empties deferredPath(), and the
  // handler below needs the value to restore it.
  const QString path = deferredPath();
  if (path.isEmpty()) throw StateError(QStringLiteral("Box store: not initialised."));
  try {
    // The folder was made when the opening was put off; initialize() makes it again if it went.
    initialize(QFileInfo(path).absolutePath());
  } catch (...) {
    deferredPath() = path;  // the next use tries again
    throw;
  }
}

// An opening that was put off counts as initialised, though the database may still fail to open.
bool BoxStore::isInitialized() { return current() != nullptr || !deferredPath().isEmpty(); }

QString BoxStore::databasePath() { return current() ? current()->path : deferredPath(); }

Box& BoxStore::open(const QString& name) {
  if (!isInitialized())
    throw StateError(QStringLiteral("Box store: not initialised; box '%1' cannot be opened.").arg(name));
  if (name.isEmpty()) throw ArgumentError(QStringLiteral("A box needs a name."));
  ensureOpen();
  auto& slot = boxes()[name];
  if (!slot) slot = std::make_unique<SqlBox>(name);
  // Done on each call, so asking for a name again also revives references handed out before a
  // close.
  slot->reopen(current()->epoch);
  return *slot;
}

void BoxStore::close() {
  // Cleared even when nothing is open, so close() also cancels an opening that was put off.
  deferredPath().clear();
  if (!current()) return;
  // The name is copied out because reset() destroys the object that holds it.
  const QString connection = current()->connection;
  current().reset();
  removeConnection(connection);
}

}  // namespace tx
