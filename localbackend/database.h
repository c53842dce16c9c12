#pragma once

#include "localbackend/types.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace lb {

class LocalBackend;

// In-memory tables answering the PostgREST subset the client speaks, on `/rest/v1/<table>`.
//
// Reads (GET): `select` with `*`, columns, `alias:column`, `column::text`, and embedded rows
// `alias:table(cols)`, `alias:table!hint(cols)` (hint = constraint name or foreign-key column) or
// `alias:fk_column(cols)`, nested; `!inner` drops parents without embedded rows. An embed is
// resolved through the declared foreign keys in either direction: a key on the parent gives one
// object (or null), a key on the embedded table gives an array. Filters `col=op.value` with eq,
// neq, gt, gte, lt, lte, like, ilike (`%` or `*` wildcards, `_` one character), match, imatch,
// is (null, true, false, unknown), in `(a,"b c")` and `not.` before any of them; `or=(...)`,
// `and=(...)`, `not.or=(...)` with nested `and(...)`/`or(...)`; on embedded rows
// `alias.col=op.value`, `alias.or=`, `alias.order=`, `alias.limit=`, `alias.offset=`, and
// `alias=is.null` / `alias=not.is.null` on the parent. `order=a.desc.nullslast,b.asc` (default
// nulls placement as in Postgres: last ascending, first descending), `limit`, `offset` or a
// `Range: from-to` header. `Accept: application/vnd.pgrst.object+json` asks for exactly one row
// (otherwise 406 PGRST116, details "The result contains N rows"; a write is then not made).
//
// Writes: POST inserts an object or an array (with `columns=` limiting the keys taken), PATCH
// updates, DELETE removes, each with filters; `Prefer: return=representation` reads the rows back
// through `select` (default `*`), `return=minimal` or nothing sends none (201 for POST, 204
// otherwise). Upsert: POST with `Prefer: resolution=merge-duplicates` (the conflicting row takes
// the sent keys) or `resolution=ignore-duplicates`, on the `on_conflict=` columns or the primary
// key; the columns must be the primary key or a unique constraint (else 400 42P10, as Postgres),
// and the row offered is checked as an insert before its conflict is looked for.
// `Prefer: count=exact` fills the total of Content-Range (a read that is only part of the counted
// rows is 206, an offset past them 416 PGRST103); HEAD reads as GET without a body. Writes send
// Content-Range too.
//
// Errors in PostgREST's shape: unknown table 404 PGRST205, unknown column 400 42703 (in a written
// row: 400 PGRST204 when the table declares its columns), duplicate key 409 23505, a write the
// policy refuses 403 42501, no relationship for an embed 400 PGRST200 (ambiguous: 300 PGRST201),
// bad JSON 400 PGRST102. A parameter the local parser cannot read (malformed, or real PostgREST
// syntax outside this subset) gives 400 PGRST100 and is listed in LocalBackend::unhandled().
//
// Columns: a table knows its primary-key columns, the declared columns, the columns with
// defaults and every key of every row stored so far. A table without declared columns learns
// the keys of rows written to it; reading or filtering on a column never seen is 42703.
// Defaults: a value, or "gen_random_uuid()", "now()", "current_date". Without declarations a
// primary key of just `id` defaults to a new UUID, and known `created_at`/`updated_at` columns
// to the current time. Foreign keys are used for embeds only: they are not enforced on writes.
//
// Seed section (`LocalBackend::loadSeed`'s "tables"): an object from table name to either a list
// of rows or
//   { "primary_key": ["id"],                          default ["id"]
//     "columns": ["id", "title", ...],               optional: declared (strict) columns
//     "defaults": { "is_published": false, "created_at": "now()" },
//     "unique": [["course_id", "student_id"]],
//     "types": { "id": "uuid" },                      optional: see setColumnType; a column named
//                                                     "id" or "..._id" whose seed rows hold only
//                                                     UUIDs is a uuid column without it
//     "foreign_keys": [{ "column": "teacher_id", "references": "profiles.id",
//                        "name": "courses_teacher_id_fkey" }],   name optional
//     "rows": [ {...}, ... ] }
// All tables are created before any foreign key or row, so sections may refer to each other in
// any order. Seed rows take defaults like any insert.
class Database {
 public:
  using Policy = std::function<bool(const Json& row, const Caller& caller, const QString& action)>;
  using InsertObserver = std::function<void(const QString& table, const Json& row)>;

  explicit Database(LocalBackend& backend);
  ~Database();

  Reply handle(const Request& request, const Caller& caller);
  void loadSeed(const Json& section);

  // Schema. Creating an existing table replaces it (rows included).
  void createTable(const QString& name, const QStringList& primaryKey = {QStringLiteral("id")},
                   const Json& defaults = Json::object(), const QStringList& columns = {});
  bool hasTable(const QString& name) const;
  QStringList columns(const QString& table) const;
  void addUnique(const QString& table, const QStringList& columns, const QString& constraintName = {});
  // Declares a column's type; "uuid" makes filters and writes with a value that is no UUID fail
  // with 400 22P02, as Postgres does. Other types change nothing.
  void setColumnType(const QString& table, const QString& column, const QString& type);
  // Default constraint name: "<table>_<column>_fkey".
  void addForeignKey(const QString& table, const QString& column, const QString& refTable,
                     const QString& refColumn = QStringLiteral("id"), const QString& constraintName = {});
  // Removes every table, foreign key and policy (the access rule stays: it names tables, not rows).
  void dropAll();

  // Rows, bypassing policies. insert() gives the stored row (defaults filled in) and throws
  // tx::StateError for an unknown table or a duplicate key.
  Json insert(const QString& table, Json row);
  JsonList rows(const QString& table) const;
  // Rows whose column has this value (compared in text form).
  JsonList rowsWhere(const QString& table, const QString& column, const Json& value) const;
  // Changes (or removes) the rows that match; gives how many.
  int update(const QString& table, const std::function<bool(const Json&)>& match, const Json& changes);
  int remove(const QString& table, const std::function<bool(const Json&)>& match);
  void clear(const QString& table);

  // Row-level rules for requests: action is "select", "insert", "update" or "delete". Refused
  // rows are invisible to reads, updates and deletes; a refused new row fails the write with 403
  // 42501. No policy: everything is allowed. A policy narrows what the access rule grants (tests
  // use it to make one table refuse).
  void setPolicy(const QString& table, Policy policy);
  // The platform's rules for every table at once (see access_rules.h); once set, a table the rule
  // does not grant refuses the request. `before` is the stored row when an update's new row is
  // checked, else null. Writes through insert()/update()/remove() are the service role's and
  // never ask it.
  using AccessRule = std::function<bool(const QString& table, const QString& action, const Json* before,
                                        const Json& row, const Caller& caller)>;
  void setAccessRule(AccessRule rule);
  bool hasAccessRule() const;
  // What the hosted database's triggers set on a row an insert through the API makes (upserts and
  // bulk inserts included), before the rules see it: values the request may not choose.
  using RowFiller = std::function<void(const QString& table, Json& row, const Caller& caller)>;
  void setRowFiller(RowFiller filler);
  // Columns of a readable row that this caller reads as null (a column the platform does not grant
  // it), in filters and answers alike.
  using ReadMask = std::function<QStringList(const QString& table, const Json& row, const Caller& caller)>;
  void setReadMask(ReadMask mask);
  // Whether a read by the caller would see this row (the realtime feed asks before it delivers a
  // change, as the hosted one does).
  bool mayRead(const QString& table, const Json& row, const Caller& caller);
  // Grows with every change to any row, so that what was looked up for one check can tell it is
  // out of date.
  quint64 changeCount() const;
  // Called after every row inserted, through HTTP (upserts that insert included) or insert().
  void setInsertObserver(InsertObserver observer);
  // Called before each request to a table is handled (table name, method, caller), for what the
  // real database derives itself: a view's rows, values a trigger fills in. May change rows.
  using RequestHook = std::function<void(const QString& table, const QString& method, const Caller& caller)>;
  void addRequestHook(RequestHook hook);
  // Time of "now()" defaults (default: the system clock, UTC).
  void setClock(std::function<QDateTime()> now);
  // The most rows one read answers (PostgREST's db-max-rows; none by default): the top level of
  // a read is cut there, while `Prefer: count=exact` still counts every matching row.
  void setMaxRows(std::optional<qint64> rows);

 private:
  struct Private;
  LocalBackend& backend_;
  std::unique_ptr<Private> d;
};

}  // namespace lb
