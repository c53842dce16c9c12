#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/net/http.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace tx {

class BackendClient;

// A filter value as PostgREST reads it: texts as they are, numbers in their text form, booleans
// as true/false, JSON values in their text form.
class FilterValue {
 public:
  FilterValue(const QString& v) : text_(v) {}
  FilterValue(const char* v) : text_(QString::fromUtf8(v)) {}
  FilterValue(int v) : text_(QString::number(v)) {}
  FilterValue(qint64 v) : text_(QString::number(v)) {}
  FilterValue(double v) : text_(formatDouble(v)) {}
  FilterValue(bool v) : text_(v ? QStringLiteral("true") : QStringLiteral("false")) {}
  FilterValue(const Json& v) : text_(textOf(v)) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

enum class Order { Ascending, Descending };

// How the values of an `in` list are written: quoted only where PostgREST's list syntax needs it
// (a value with `,` `.` `:` `(` `)` `"` `\` or white space, or an empty one), or every value in
// double quotes.
enum class InQuoting { WhereNeeded, Always };

// The rows of a PostgREST reply: a JSON array (an empty body gives no rows). The elements are
// moved out of the parsed array, so this costs little more than the parse itself. Malformed JSON
// or anything but an array raises FormatException.
JsonList decodeRows(const QByteArray& body);

// Replies at least this long are decoded on a pool thread, so that the window keeps drawing and
// answering input while a large read is taken apart (a 100,000-row reply takes over a second).
inline constexpr qsizetype kPoolDecodeBytes = 256 * 1024;
// decodeRows and parseJson for a reply that may be large: below kPoolDecodeBytes at once on the
// calling thread, from there on a pool thread; either way the result (or the FormatException) is
// handed back to the thread that awaits it.
QCoro::Task<JsonList> decodeRowsOffThread(QByteArray body);
QCoro::Task<Json> parseJsonOffThread(QByteArray body);

// The failure a non-2xx PostgREST reply stands for: code, message, details and hint of its JSON
// error body; a body that is no JSON object gives its text as message and the status as code.
PostgrestException postgrestFailureOf(const HttpResponse& response);

// One `in` list as PostgREST reads it: `(a,"b c")`.
QString inList(const QStringList& values, InQuoting quoting = InQuoting::WhereNeeded);

// A PostgREST request under construction: `client.from("courses").select("id, title").eq("id", x)`.
// Builders are values; each terminal call sends one request and can be awaited.
class QueryBuilder {
 public:
  QueryBuilder(BackendClient& client, QString table);

  // Columns to read (or to read back after a write). White space outside double quotes is dropped.
  QueryBuilder& select(const QString& columns = QStringLiteral("*"));

  // Writes. A write without select() asks for no rows back (return=minimal).
  QueryBuilder& insert(Json values);  // object or array of objects
  QueryBuilder& update(Json values);
  QueryBuilder& upsert(Json values, const QString& onConflict = {}, bool ignoreDuplicates = false);
  QueryBuilder& remove();  // DELETE

  // Filters (each adds one query parameter `<column>=<op>.<value>`).
  QueryBuilder& eq(const QString& column, const FilterValue& value);
  QueryBuilder& neq(const QString& column, const FilterValue& value);
  QueryBuilder& gt(const QString& column, const FilterValue& value);
  QueryBuilder& gte(const QString& column, const FilterValue& value);
  QueryBuilder& lt(const QString& column, const FilterValue& value);
  QueryBuilder& lte(const QString& column, const FilterValue& value);
  QueryBuilder& like(const QString& column, const QString& pattern);
  QueryBuilder& ilike(const QString& column, const QString& pattern);
  // `is.null`, `is.true`, `is.false`: pass Json() for null or a boolean.
  QueryBuilder& is(const QString& column, const Json& value);
  QueryBuilder& isNull(const QString& column) { return is(column, Json()); }
  // `in.(a,"b c")`: values quoted where PostgREST needs it.
  QueryBuilder& in(const QString& column, const QStringList& values);
  QueryBuilder& in(const QString& column, const JsonList& values);  // numbers bare, texts as above
  QueryBuilder& in(const QString& column, const QStringList& values, InQuoting quoting);
  QueryBuilder& notFilter(const QString& column, const QString& op, const FilterValue& value);
  // Any other operator PostgREST knows (`cs`, `match`, ...): `<column>=<op>.<value>` as given.
  QueryBuilder& filter(const QString& column, const QString& op, const FilterValue& value);
  // `or=(a.eq.1,b.ilike.*x*)`; the conditions are given as one text, as PostgREST writes them.
  // With referencedTable the disjunction applies to that embedded table (`alias.or=(...)`).
  QueryBuilder& orFilter(const QString& conditions, const QString& referencedTable = {});

  // Ordering: always with an explicit direction and nulls last. Several orderings apply in turn
  // (`order=a.desc.nullslast,b.asc.nullslast`); with referencedTable they order that embedded
  // table's rows (`alias.order=...`).
  QueryBuilder& order(const QString& column, Order direction, const QString& referencedTable = {});
  // At most `count` rows (`limit=n`, or `alias.limit=n` for an embedded table); a later call wins.
  QueryBuilder& limit(int count, const QString& referencedTable = {});
  // Rows from..to inclusive, counted from 0: sent as `offset=from&limit=to-from+1` in the query
  // rather than a Range header, so that it reads the same in the request log as limit() does.
  QueryBuilder& range(int from, int to);

  // Terminal calls.
  QCoro::Task<JsonList> list() const;                    // all matching rows
  QCoro::Task<Json> single() const;                      // exactly one row, else PostgrestException
  QCoro::Task<std::optional<Json>> maybeSingle() const;  // the row, none for 0 rows, failure for 2+
  QCoro::Task<> execute() const;                         // a write whose rows are not read
  // How many rows match, counted by the server: a HEAD request with `Prefer: count=exact`, so no
  // row travels and the server's cap on the rows of one reply does not cut the figure. The total
  // is read from Content-Range; a reply without one is a FormatException.
  QCoro::Task<qint64> count() const;

  // The request this builder would send (for diagnostics and tests).
  QString method() const;
  QString queryString() const;  // percent-encoded, without the leading "?"
  // Decoded name/value pairs of the query, in the order they are sent.
  QList<QPair<QString, QString>> queryItems() const;

  // How a terminal call wants the reply: rows, one object (exactly one or at most one), nothing,
  // or only the number of matching rows.
  enum class Reading { Rows, Object, Nothing, Count };
  // The complete request (URL, headers, body) for one way of reading, without the key and token
  // that BackendClient::send adds.
  HttpRequest request(Reading reading = Reading::Rows) const;

 private:
  friend struct QueryRunner;
  void setParam(const QString& name, const QString& value);  // replaces, or appends when new
  void appendOrder(const QString& key, const QString& term);

  BackendClient* client_;
  QString table_;
  QString method_ = QStringLiteral("GET");
  QString columns_;  // white space already dropped
  bool hasSelect_ = false;
  Json body_;
  QList<QPair<QString, QString>> params_;  // filters, orders and limits: decoded pairs, in order
  QString onConflict_;
  bool ignoreDuplicates_ = false;
  bool isUpsert_ = false;
};

}  // namespace tx
