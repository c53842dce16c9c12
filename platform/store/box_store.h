#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tx {

// A named key-value box kept in the local box store. A value is durable once put() returns: a
// crash or a kill afterwards, or in the middle of a later write, never loses or corrupts it.
class Box {
 public:
  virtual ~Box() = default;
  virtual QString name() const = 0;
  // False once the store was closed (until the box is opened again); every other call then
  // throws tx::StateError.
  virtual bool isOpen() const = 0;
  virtual std::optional<Json> get(const QString& key) const = 0;
  virtual bool contains(const QString& key) const = 0;
  // Throws tx::StateError when the store cannot write.
  virtual void put(const QString& key, const Json& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual void clear() = 0;
  virtual int size() const = 0;
  virtual QStringList keys() const = 0;  // in the order the keys were first written
  virtual JsonList values() const = 0;   // in the same order

  // A stored flag: none when the key is absent or holds no boolean.
  std::optional<bool> flag(const QString& key) const {
    const std::optional<Json> value = get(key);
    if (value && value->is_boolean()) return value->get<bool>();
    return std::nullopt;
  }
  void putFlag(const QString& key, bool value) { put(key, Json(value)); }
};

// The local box store: one SQLite database in a folder of the installation; each box opens on
// first use. Everything runs on the thread that initialised it.
class BoxStore {
 public:
  // The database file inside the folder given to initialize().
  static constexpr const char* kFileName = "talvorix_boxes.sqlite";

  // Creates the folder when needed. Throws tx::StateError when the folder or database cannot be
  // used. Initialising again with another folder closes the first one.
  static void initialize(const QString& directory);
  // The same, except that the database itself is opened by the first open() or ensureOpen():
  // the folder is checked (and made) now, so an unusable folder still throws here, while the
  // SQLite driver and the file stay unloaded until something needs a box. A database that then
  // cannot be opened throws tx::StateError from that call, and the next call tries again.
  static void initializeOnFirstUse(const QString& directory);
  // Opens a database whose opening was put off; nothing to do when it is open already. Throws
  // tx::StateError before initialising or when the database cannot be opened.
  static void ensureOpen();
  static bool isInitialized();
  // Absolute path of the database file (open or put off); empty before initialising.
  static QString databasePath();
  // The same Box object is given for a name for the life of the process, so a held reference
  // never dangles; it reads whatever store is open.
  static Box& open(const QString& name);  // throws tx::StateError before initialize()
  // Closes the database (tests reopen it to read what survived).
  static void close();
};

}  // namespace tx
