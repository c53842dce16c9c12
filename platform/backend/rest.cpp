#include "rest.h"

#include "backend_client.h"
#include "row_texts.h"

#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace tx {

namespace {

const QByteArray kObjectMediaType = "application/vnd.pgrst.object+json";
const QByteArray kJsonMediaType = "application/json";

// Characters left readable in the query: PostgREST's own punctuation. Everything else outside the
// unreserved set is percent-encoded, `%` (ilike patterns), `+` (a space to form decoders), `"`,
// `&`, `=` and `#` above all.
const QByteArray kReadable = "(),.:*!";

QByteArray encodeComponent(const QString& text) { return QUrl::toPercentEncoding(text, kReadable); }

// Column list without the white space outside double quotes (a quoted name may hold spaces).
QString compactColumns(const QString& columns) {
  QString out;
  out.reserve(columns.size());
  bool quoted = false;
  for (QChar c : columns) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && c.isSpace()) continue;
    out += c;
  }
  return out;
}

bool needsQuoting(const QString& value) {
  if (value.isEmpty()) return true;
  for (QChar c : value) {
    switch (c.unicode()) {
      case ',':
      case '.':
      case ':':
      case '(':
      case ')':
      case '"':
      case '\\': return true;
      default:
        if (c.isSpace()) return true;
    }
  }
  return false;
}

QString quoted(const QString& value) {
  QString out = QStringLiteral("\"");
  for (QChar c : value) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    out += c;
  }
  return out + QLatin1Char('"');
}

QString joinPrefer(const QStringList& parts) { return parts.join(QLatin1Char(',')); }

// PostgREST names the row count of a refused singular read in the details ("The result contains
// 0 rows", or "Results contain 0 rows, ..." in older servers).
bool detailsSayNoRows(const Json& details) {
  static const QRegularExpression zeroRows(QStringLiteral("(^|[^0-9])0 rows"));
  return details.is_string() && zeroRows.match(textOf(details)).hasMatch();
}

PostgrestException notOneRow(qsizetype count) {
  return PostgrestException(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                            QStringLiteral("PGRST116"),
                            Json(QStringLiteral("The result contains %1 rows").arg(count).toStdString()), Json(), 406);
}

}  // namespace

// ---- decoding -------------------------------------------------------------------------------

JsonList decodeRows(const QByteArray& body) {
  const char* begin = body.constData();
  const char* end = begin + body.size();
  while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (begin == end) return {};
  Json parsed = parseJson(begin, end);
  if (!parsed.is_array()) throw FormatException(QStringLiteral("Expected a JSON array of rows"));
  auto& items = parsed.get_ref<Json::array_t&>();
  JsonList rows;
  rows.reserve(qsizetype(items.size()));
  for (auto& item : items) rows.emplace_back(std::move(item));
  return rows;
}

namespace {
// The value travels back in a shared pointer: QFuture hands results out by copy, and a copy of a
// parsed document would cost as much as the parse.
template <typename T>
QCoro::Task<T> decodedOnPool(std::function<T()> decode) {
  auto promise = std::make_shared<QPromise<std::shared_ptr<T>>>();
  QFuture<std::shared_ptr<T>> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, decode = std::move(decode)] {
    try {
      promise->addResult(std::make_shared<T>(decode()));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  // The future's watcher lives on this thread, so the coroutine resumes here.
  const std::shared_ptr<T> value = co_await future;
  co_return std::move(*value);
}
}  // namespace

namespace {

// Where the elements of a reply's row array lie: the opening bracket, each comma between two
// elements (outside strings, one level deep) and the closing bracket, so that element i is the
// text between bounds[i] and bounds[i + 1]. Empty when the body is no plain array the scan could
// take apart (the body is then decoded as one, so that a malformed reply fails as it always did).
std::vector<const char*> rowBounds(const QByteArray& body) {
  const char* const first = body.constData();
  const char* const last = first + body.size();
  const char* at = first;
  while (at != last && std::isspace(static_cast<unsigned char>(*at))) ++at;
  if (at == last || *at != '[') return {};
  std::vector<const char*> bounds{at};
  ++at;
  int depth = 1;
  const char* close = nullptr;
  for (; at != last && !close; ++at) {
    switch (*at) {
      case '"':
        // Most of a reply is the text inside its strings: their ends are found by the library's
        // search for a quote rather than byte by byte. A quote after an odd run of backslashes is
        // escaped (the run cannot reach past the opening quote).
        for (const char* from = at + 1;;) {
          const char* quote = static_cast<const char*>(std::memchr(from, '"', size_t(last - from)));
          if (!quote) return {};
          qsizetype run = 0;
          for (const char* b = quote; b[-1] == '\\'; --b) ++run;
          from = quote + 1;
          if (run % 2 == 0) {
            at = quote;
            break;
          }
        }
        break;
      case '[':
      case '{': ++depth; break;
      case ']':
      case '}':
        if (--depth == 0) close = at;
        break;
      case ',':
        if (depth == 1) bounds.push_back(at);
        break;
      default: break;
    }
  }
  if (!close) return {};
  for (const char* rest = close + 1; rest != last; ++rest)
    if (!std::isspace(static_cast<unsigned char>(*rest))) return {};
  bounds.push_back(close);
  return bounds;
}

// The parser grows each object's members as they come, doubling its room: a hundred thousand rows
// would keep up to half again their size in room no member uses.
void fitJson(Json& value) {
  if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    for (auto& member : members) fitJson(member.second);
    members.shrink_to_fit();
  } else if (value.is_array()) {
    auto& items = value.get_ref<Json::array_t&>();
    for (auto& item : items) fitJson(item);
    items.shrink_to_fit();
  }
}

// Parses the elements [from, to) of the array into their places in `out`; false when one is no
// JSON value (the whole body is then decoded again, to fail as one).
bool decodeRowRange(const std::vector<const char*>& bounds, size_t from, size_t to, Json* out) {
  try {
    for (size_t i = from; i < to; ++i) {
      out[i] = parseJson(bounds[i] + 1, bounds[i + 1]);
      fitJson(out[i]);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QCoro::Task<JsonList> decodeRowsOffThread(QByteArray body) {
  if (body.size() < kPoolDecodeBytes) co_return decodeRows(body);
  // A large reply is decoded side by side on a few pool threads, each parsing its share of the
  // rows straight out of the body into their places in the one list: no piece of the body is
  // copied, and nothing of the hundred thousand rows is moved on the awaiting thread.
  const int threads = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 4);
  const int count = int(std::min<qsizetype>(threads, body.size() / kPoolDecodeBytes));
  if (count > 1) {
    std::function<std::vector<const char*>()> scan = [body] { return rowBounds(body); };
    auto bounds = std::make_shared<const std::vector<const char*>>(
        co_await decodedOnPool<std::vector<const char*>>(std::move(scan)));
    const size_t rows = bounds->size() > 1 ? bounds->size() - 1 : 0;
    if (rows >= size_t(count)) {
      // The list, the bounds and the body they point into travel with every part, so that a part
      // never writes into or reads from something gone, whatever becomes of this coroutine.
      auto decoded = std::make_shared<JsonList>();
      decoded->resize(qsizetype(rows));
      Json* out = decoded->data();
      std::vector<QCoro::Task<bool>> parts;
      parts.reserve(size_t(count));
      for (int part = 0; part < count; ++part) {
        const size_t from = rows * size_t(part) / size_t(count), to = rows * size_t(part + 1) / size_t(count);
        std::function<bool()> decode = [body, bounds, decoded, from, to, out] {
          return decodeRowRange(*bounds, from, to, out);
        };
        parts.push_back(decodedOnPool<bool>(std::move(decode)));
      }
      bool whole = true;
      // Every part is awaited, also after one failed, so that none is left writing into the list.
      for (auto& part : parts) whole = (co_await std::move(part)) && whole;
      if (whole) co_return std::move(*decoded);
    }
  }
  // One piece, or a reply the scan could not take apart: decoded whole, and failing as a whole.
  std::function<JsonList()> decode = [body] { return decodeRows(body); };
  co_return co_await decodedOnPool<JsonList>(std::move(decode));
}

// ---- rows kept as text ------------------------------------------------------------------------

QByteArrayView RowTexts::text(qsizetype i) const {
  const Span& span = spans_.at(i);
  return QByteArrayView(bytes_.constData() + span.begin, span.end - span.begin);
}

Json RowTexts::row(qsizetype i) const {
  const QByteArrayView at = text(i);
  return parseJson(at.data(), at.data() + at.size());
}

struct RowTextsMaker {
  // The rows [begin, end) of `bytes` at `spans`, with their keys.
  static RowTexts make(QByteArray bytes, QList<RowTexts::Span> spans, QStringList keys) {
    RowTexts texts;
    texts.bytes_ = std::move(bytes);
    texts.spans_ = std::move(spans);
    texts.keys_ = std::move(keys);
    return texts;
  }

  // Where the bounds scan could not take the reply apart: the rows decoded whole, each written out
  // again as its own text.
  static ReadRowTexts ofRows(JsonList rows, const RowReading& reading) {
    if (reading.sized) reading.sized(rows.size());
    QByteArray bytes;
    QList<RowTexts::Span> spans;
    QStringList keys;
    ReadRowTexts out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (reading.read && !reading.read(i, rows.at(i))) continue;
      const QByteArray text = dumpJson(rows.at(i));
      spans.push_back({bytes.size(), bytes.size() + text.size()});
      bytes += text;
      keys << textOf(rows.at(i), "id");
      out.keptFrom << i;
    }
    if (out.keptFrom.size() == rows.size()) out.keptFrom.clear();
    out.rows = make(std::move(bytes), std::move(spans), std::move(keys));
    return out;
  }
};

namespace {

// What the parts of one decode share; every part holds it, so that none outlives what it writes.
struct RowTextsDecode {
  QByteArray body;
  std::vector<const char*> bounds;
  RowReading reading;
  std::vector<char> kept;
  QStringList keys;
  size_t rows() const { return bounds.size() > 1 ? bounds.size() - 1 : 0; }
};

// How a part ended: the failure of a row (unreadable text, or `read` failing) ends it. (A task
// cannot hand an exception_ptr back as its value.)
struct RowTextsPart {
  std::exception_ptr failure;
};

// Reads the rows [from, to).
RowTextsPart readRowTextRange(RowTextsDecode& d, size_t from, size_t to) {
  try {
    for (size_t i = from; i < to; ++i) {
      const Json row = parseJson(d.bounds[i] + 1, d.bounds[i + 1]);
      const bool keep = !d.reading.read || d.reading.read(qsizetype(i), row);
      d.kept[i] = keep ? 1 : 0;
      if (keep) d.keys[qsizetype(i)] = textOf(row, "id");
    }
    return {};
  } catch (...) {
    return {std::current_exception()};
  }
}

ReadRowTexts assembleRowTexts(RowTextsDecode& d) {
  ReadRowTexts out;
  const char* const base = d.body.constData();
  QList<RowTexts::Span> spans;
  spans.reserve(qsizetype(d.rows()));
  QStringList keys;
  const bool all = std::all_of(d.kept.begin(), d.kept.end(), [](char k) { return k != 0; });
  if (!all) keys.reserve(qsizetype(d.rows()));
  for (size_t i = 0; i < d.rows(); ++i) {
    if (!d.kept[i]) continue;
    spans.push_back({d.bounds[i] + 1 - base, d.bounds[i + 1] - base});
    if (!all) {
      keys << std::move(d.keys[qsizetype(i)]);
      out.keptFrom << qsizetype(i);
    }
  }
  out.rows = RowTextsMaker::make(d.body, std::move(spans), all ? std::move(d.keys) : std::move(keys));
  return out;
}

// The bounds of the reply's rows and room for what each is read into; false when the reply is no
// plain array the scan could take apart.
bool scanRowTexts(RowTextsDecode& d) {
  d.bounds = rowBounds(d.body);
  // "[]" scans as one empty element; it (and anything else the scan got wrong) is decoded whole.
  if (d.rows() == 0 || (d.rows() == 1 && QByteArrayView(d.bounds[0] + 1, d.bounds[1]).trimmed().isEmpty()))
    return false;
  d.kept.assign(d.rows(), 0);
  d.keys.resize(qsizetype(d.rows()));
  if (d.reading.sized) d.reading.sized(qsizetype(d.rows()));
  return true;
}

}  // namespace

QCoro::Task<ReadRowTexts> decodeRowTexts(QByteArray body, RowReading reading) {
  auto d = std::make_shared<RowTextsDecode>();
  d->body = std::move(body);
  d->reading = std::move(reading);
  std::exception_ptr failed;
  if (d->body.size() < kPoolDecodeBytes) {
    if (scanRowTexts(*d)) {
      failed = readRowTextRange(*d, 0, d->rows()).failure;
      if (!failed) co_return assembleRowTexts(*d);
    }
  } else {
    std::function<bool()> scan = [d] { return scanRowTexts(*d); };
    if (co_await decodedOnPool<bool>(std::move(scan))) {
      // Several pool threads each read their share of the rows straight out of the reply.
      const int threads = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 4);
      const size_t count = std::clamp<size_t>(size_t(d->body.size() / kPoolDecodeBytes), 1, size_t(threads));
      std::vector<QCoro::Task<RowTextsPart>> parts;
      for (size_t part = 0; part < count; ++part) {
        const size_t from = d->rows() * part / count, to = d->rows() * (part + 1) / count;
        std::function<RowTextsPart()> read = [d, from, to] { return readRowTextRange(*d, from, to); };
        parts.push_back(decodedOnPool<RowTextsPart>(std::move(read)));
      }
      // Every part is awaited, also after one failed, so that none is left reading.
      for (auto& part : parts) {
        RowTextsPart ended = co_await std::move(part);
        if (!failed) failed = std::move(ended.failure);
      }
      if (!failed) {
        std::function<ReadRowTexts()> assemble = [d] { return assembleRowTexts(*d); };
        co_return co_await decodedOnPool<ReadRowTexts>(std::move(assemble));
      }
    }
  }
  // A reply the scan could not take apart, or a row that failed: decoded whole, so that a
  // malformed reply fails as one; a failure of `read` itself is its own.
  JsonList rows = co_await decodeRowsOffThread(d->body);
  if (failed) std::rethrow_exception(failed);
  co_return RowTextsMaker::ofRows(std::move(rows), d->reading);
}

QCoro::Task<Json> parseJsonOffThread(QByteArray body) {
  if (body.size() < kPoolDecodeBytes) co_return parseJson(body);
  std::function<Json()> decode = [body] { return parseJson(body); };
  co_return co_await decodedOnPool<Json>(std::move(decode));
}

PostgrestException postgrestFailureOf(const HttpResponse& response) {
  Json body;
  try {
    if (!response.body.trimmed().isEmpty()) body = parseJson(response.body);
  } catch (const FormatException&) {
  }
  const QString status = QString::number(response.status);
  if (body.is_object()) {
    return PostgrestException(has(body, "message") ? textOf(body, "message") : QString::fromUtf8(response.body),
                              has(body, "code") ? textOf(body, "code") : status, field(body, "details"),
                              field(body, "hint"), response.status);
  }
  Json reason = response.reasonPhrase.isEmpty() ? Json() : Json(response.reasonPhrase.toStdString());
  return PostgrestException(QString::fromUtf8(response.body), status, std::move(reason), Json(), response.status);
}

QString inList(const QStringList& values, InQuoting quoting) {
  QStringList parts;
  parts.reserve(values.size());
  for (const QString& v : values) parts << (quoting == InQuoting::Always || needsQuoting(v) ? quoted(v) : v);
  return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// ---- building ---------------------------------------------------------------------------------

QueryBuilder::QueryBuilder(BackendClient& client, QString table) : client_(&client), table_(std::move(table)) {}

QueryBuilder& QueryBuilder::select(const QString& columns) {
  columns_ = compactColumns(columns);
  if (columns_.isEmpty()) columns_ = QStringLiteral("*");
  hasSelect_ = true;
  return *this;
}

QueryBuilder& QueryBuilder::insert(Json values) {
  method_ = QStringLiteral("POST");
  body_ = std::move(values);
  return *this;
}

QueryBuilder& QueryBuilder::update(Json values) {
  method_ = QStringLiteral("PATCH");
  body_ = std::move(values);
  return *this;
}

QueryBuilder& QueryBuilder::upsert(Json values, const QString& onConflict, bool ignoreDuplicates) {
  method_ = QStringLiteral("POST");
  body_ = std::move(values);
  isUpsert_ = true;
  onConflict_ = compactColumns(onConflict);
  ignoreDuplicates_ = ignoreDuplicates;
  return *this;
}

QueryBuilder& QueryBuilder::remove() {
  method_ = QStringLiteral("DELETE");
  body_ = Json();
  return *this;
}

QueryBuilder& QueryBuilder::filter(const QString& c, const QString& op, const FilterValue& v) {
  params_.append({c, op + QLatin1Char('.') + v.text()});
  return *this;
}
QueryBuilder& QueryBuilder::eq(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("eq"), v); }
QueryBuilder& QueryBuilder::neq(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("neq"), v); }
QueryBuilder& QueryBuilder::gt(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("gt"), v); }
QueryBuilder& QueryBuilder::gte(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("gte"), v); }
QueryBuilder& QueryBuilder::lt(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("lt"), v); }
QueryBuilder& QueryBuilder::lte(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("lte"), v); }
QueryBuilder& QueryBuilder::like(const QString& c, const QString& p) { return filter(c, QStringLiteral("like"), p); }
QueryBuilder& QueryBuilder::ilike(const QString& c, const QString& p) { return filter(c, QStringLiteral("ilike"), p); }

QueryBuilder& QueryBuilder::is(const QString& c, const Json& v) {
  return filter(c, QStringLiteral("is"), v.is_null() ? QStringLiteral("null") : textOf(v));
}

QueryBuilder& QueryBuilder::in(const QString& c, const QStringList& values) {
  return in(c, values, InQuoting::WhereNeeded);
}

QueryBuilder& QueryBuilder::in(const QString& c, const QStringList& values, InQuoting quoting) {
  params_.append({c, QStringLiteral("in.") + inList(values, quoting)});
  return *this;
}

QueryBuilder& QueryBuilder::in(const QString& c, const JsonList& values) {
  QStringList parts;
  parts.reserve(values.size());
  for (const auto& v : values) {
    if (v.is_null()) parts << QStringLiteral("null");
    else if (v.is_string()) parts << (needsQuoting(textOf(v)) ? quoted(textOf(v)) : textOf(v));
    else parts << textOf(v);
  }
  params_.append({c, QStringLiteral("in.(") + parts.join(QLatin1Char(',')) + QLatin1Char(')')});
  return *this;
}

QueryBuilder& QueryBuilder::notFilter(const QString& c, const QString& op, const FilterValue& v) {
  params_.append({c, QStringLiteral("not.") + op + QLatin1Char('.') + v.text()});
  return *this;
}

QueryBuilder& QueryBuilder::orFilter(const QString& conditions, const QString& referencedTable) {
  const QString key = referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + QStringLiteral(".or");
  params_.append({key, QLatin1Char('(') + conditions + QLatin1Char(')')});
  return *this;
}

void QueryBuilder::setParam(const QString& name, const QString& value) {
  for (auto& p : params_) {
    if (p.first == name) {
      p.second = value;
      return;
    }
  }
  params_.append({name, value});
}

void QueryBuilder::appendOrder(const QString& key, const QString& term) {
  for (auto& p : params_) {
    if (p.first == key) {
      p.second += QLatin1Char(',') + term;
      return;
    }
  }
  params_.append({key, term});
}

QueryBuilder& QueryBuilder::order(const QString& column, Order direction, const QString& referencedTable) {
  const QString key = referencedTable.isEmpty() ? QStringLiteral("order") : referencedTable + QStringLiteral(".order");
  appendOrder(key, column + (direction == Order::Ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                       QStringLiteral(".nullslast"));
  return *this;
}

QueryBuilder& QueryBuilder::limit(int count, const QString& referencedTable) {
  setParam(referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit"),
           QString::number(count));
  return *this;
}

QueryBuilder& QueryBuilder::range(int from, int to) {
  setParam(QStringLiteral("offset"), QString::number(from));
  setParam(QStringLiteral("limit"), QString::number(std::max(0, to - from + 1)));
  return *this;
}

QString QueryBuilder::method() const { return method_; }

QList<QPair<QString, QString>> QueryBuilder::queryItems() const {
  QList<QPair<QString, QString>> items;
  if (hasSelect_) items.append({QStringLiteral("select"), columns_});
  else if (method_ == QLatin1String("GET")) items.append({QStringLiteral("select"), QStringLiteral("*")});
  if (method_ == QLatin1String("POST") && body_.is_array()) {
    // A bulk insert names the union of its rows' keys, so that rows lacking a key still line up
    // (PostgREST otherwise refuses rows whose keys differ).
    QStringList columns;
    for (const auto& row : body_)
      if (row.is_object())
        for (auto it = row.begin(); it != row.end(); ++it)
          if (!columns.contains(toQString(it.key()))) columns << toQString(it.key());
    if (!columns.isEmpty()) {
      QStringList names;
      for (const QString& c : columns) names << (needsQuoting(c) ? quoted(c) : c);
      items.append({QStringLiteral("columns"), names.join(QLatin1Char(','))});
    }
  }
  if (isUpsert_ && !onConflict_.isEmpty()) items.append({QStringLiteral("on_conflict"), onConflict_});
  items += params_;
  return items;
}

QString QueryBuilder::queryString() const {
  QByteArray out;
  for (const auto& [name, value] : queryItems()) {
    if (!out.isEmpty()) out += '&';
    out += encodeComponent(name);
    out += '=';
    out += encodeComponent(value);
  }
  return QString::fromLatin1(out);
}

HttpRequest QueryBuilder::request(Reading reading) const {
  HttpRequest request;
  request.method = reading == Reading::Count ? QByteArray("HEAD") : method_.toLatin1();
  QByteArray url = client_->restUrl().toEncoded() + '/' + QUrl::toPercentEncoding(table_);
  const QString query = queryString();
  if (!query.isEmpty()) url += '?' + query.toLatin1();
  request.url = QUrl::fromEncoded(url, QUrl::StrictMode);

  request.setHeader("Accept", reading == Reading::Object ? kObjectMediaType : kJsonMediaType);
  if (method_ != QLatin1String("GET")) {
    QStringList prefer;
    if (isUpsert_)
      prefer << (ignoreDuplicates_ ? QStringLiteral("resolution=ignore-duplicates")
                                   : QStringLiteral("resolution=merge-duplicates"));
    prefer << (hasSelect_ ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
    request.setHeader("Prefer", joinPrefer(prefer).toLatin1());
  } else if (reading == Reading::Count) {
    request.setHeader("Prefer", "count=exact");
  }
  if (!body_.is_null()) {
    request.setHeader("Content-Type", kJsonMediaType);
    request.body = dumpJson(body_);
  }
  return request;
}

// ---- sending --------------------------------------------------------------------------------

// Terminal calls copy the builder into these coroutines, so that a builder that was a temporary
// (`client.from("x").select().list()`) need not outlive the call.
struct QueryRunner {
  static QCoro::Task<HttpResponse> exchange(QueryBuilder query, QueryBuilder::Reading reading) {
    HttpResponse response = co_await query.client_->send(query.request(reading));
    if (!response.isSuccess()) throw postgrestFailureOf(response);
    co_return response;
  }

  static QCoro::Task<JsonList> list(QueryBuilder query) {
    HttpResponse response = co_await exchange(std::move(query), QueryBuilder::Reading::Rows);
    co_return co_await decodeRowsOffThread(std::move(response.body));
  }

  static QCoro::Task<ReadRowTexts> texts(QueryBuilder query, RowReading reading) {
    HttpResponse response = co_await exchange(std::move(query), QueryBuilder::Reading::Rows);
    co_return co_await decodeRowTexts(std::move(response.body), std::move(reading));
  }

  // The one row of a singular reply. A server that ignored the object media type and sent an
  // array is held to the same rule.
  static Json oneRow(const HttpResponse& response) {
    if (response.body.trimmed().isEmpty()) throw notOneRow(0);
    Json value = parseJson(response.body);
    if (value.is_array()) {
      if (value.size() != 1) throw notOneRow(qsizetype(value.size()));
      value = std::move(value.front());
    }
    if (!value.is_object()) throw FormatException(QStringLiteral("Expected a JSON object"));
    return value;
  }

  static QCoro::Task<Json> single(QueryBuilder query) {
    HttpResponse response = co_await exchange(std::move(query), QueryBuilder::Reading::Object);
    co_return oneRow(response);
  }

  static QCoro::Task<std::optional<Json>> maybeSingle(QueryBuilder query) {
    HttpResponse response;
    try {
      response = co_await exchange(std::move(query), QueryBuilder::Reading::Object);
    } catch (const PostgrestException& e) {
      if (e.code() == QLatin1String("PGRST116") && detailsSayNoRows(e.details())) co_return std::nullopt;
      throw;
    }
    try {
      co_return oneRow(response);
    } catch (const PostgrestException& e) {
      if (detailsSayNoRows(e.details())) co_return std::nullopt;
      throw;
    }
  }

  static QCoro::Task<> execute(QueryBuilder query) {
    co_await exchange(std::move(query), QueryBuilder::Reading::Nothing);
  }

  // The total after the slash of "0-24/3573" or "*/0".
  static qint64 totalOf(const HttpResponse& response) {
    const QByteArray range = response.header("content-range").trimmed();
    const qsizetype slash = range.lastIndexOf('/');
    bool ok = false;
    const qint64 total = slash >= 0 ? range.mid(slash + 1).toLongLong(&ok) : 0;
    if (!ok || total < 0)
      throw FormatException(
          QStringLiteral("Expected a counted Content-Range, got \"%1\"").arg(QString::fromLatin1(range)));
    return total;
  }

  static QCoro::Task<qint64> count(QueryBuilder query) {
    if (query.method_ != QLatin1String("GET")) throw StateError(QStringLiteral("Only a read can be counted"));
    const HttpResponse response = co_await exchange(std::move(query), QueryBuilder::Reading::Count);
    co_return totalOf(response);
  }
};

QCoro::Task<JsonList> QueryBuilder::list() const { return QueryRunner::list(*this); }
QCoro::Task<ReadRowTexts> listRowTexts(const QueryBuilder& query, RowReading reading) {
  return QueryRunner::texts(query, std::move(reading));
}
QCoro::Task<Json> QueryBuilder::single() const { return QueryRunner::single(*this); }
QCoro::Task<std::optional<Json>> QueryBuilder::maybeSingle() const { return QueryRunner::maybeSingle(*this); }
QCoro::Task<> QueryBuilder::execute() const { return QueryRunner::execute(*this); }
QCoro::Task<qint64> QueryBuilder::count() const { return QueryRunner::count(*this); }

QCoro::Task<Json> BackendClient::rpc(QString name, Json params) {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl::fromEncoded(restUrl().toEncoded() + "/rpc/" + QUrl::toPercentEncoding(name), QUrl::StrictMode);
  request.setHeader("Accept", kJsonMediaType);
  request.setHeader("Content-Type", kJsonMediaType);
  request.body = params.is_null() || params.empty() ? QByteArray("{}") : dumpJson(params);
  HttpResponse response = co_await send(std::move(request));
  if (!response.isSuccess()) throw postgrestFailureOf(response);
  if (response.body.trimmed().isEmpty()) co_return Json();
  co_return co_await parseJsonOffThread(std::move(response.body));
}

}  // namespace tx
