#include "rest.h"

#include "backend_client.h"

namespace tx {

QueryBuilder::QueryBuilder(BackendClient& client, QString table) : client_(&client), table_(std::move(table)) {}

QueryBuilder& QueryBuilder::select(const QString& columns) {
  columns_ = columns;
  hasSelect_ = true;
  return *this;
}
QueryBuilder& QueryBuilder::insert(Json values) { method_ = QStringLiteral("POST"); body_ = std::move(values); return *this; }
QueryBuilder& QueryBuilder::update(Json values) { method_ = QStringLiteral("PATCH"); body_ = std::move(values); return *this; }
QueryBuilder& QueryBuilder::upsert(Json values, const QString& onConflict, bool ignoreDuplicates) {
  method_ = QStringLiteral("POST");
  body_ = std::move(values);
  isUpsert_ = true;
  onConflict_ = onConflict;
  ignoreDuplicates_ = ignoreDuplicates;
  return *this;
}
QueryBuilder& QueryBuilder::remove() { method_ = QStringLiteral("DELETE"); return *this; }
QueryBuilder& QueryBuilder::eq(const QString& c, const FilterValue& v) { params_.append({c, "eq." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::neq(const QString& c, const FilterValue& v) { params_.append({c, "neq." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::gt(const QString& c, const FilterValue& v) { params_.append({c, "gt." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::gte(const QString& c, const FilterValue& v) { params_.append({c, "gte." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::lt(const QString& c, const FilterValue& v) { params_.append({c, "lt." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::lte(const QString& c, const FilterValue& v) { params_.append({c, "lte." + v.text()}); return *this; }
QueryBuilder& QueryBuilder::like(const QString& c, const QString& p) { params_.append({c, "like." + p}); return *this; }
QueryBuilder& QueryBuilder::ilike(const QString& c, const QString& p) { params_.append({c, "ilike." + p}); return *this; }
QueryBuilder& QueryBuilder::is(const QString& c, const Json& v) {
  params_.append({c, "is." + (v.is_null() ? QStringLiteral("null") : textOf(v))});
  return *this;
}
QueryBuilder& QueryBuilder::in(const QString& c, const QStringList& values) { params_.append({c, "in.(" + values.join(',') + ")"}); return *this; }
QueryBuilder& QueryBuilder::in(const QString& c, const JsonList& values) {
  QStringList t;
  for (const auto& v : values) t << textOf(v);
  return in(c, t);
}
QueryBuilder& QueryBuilder::notFilter(const QString& c, const QString& op, const FilterValue& v) {
  params_.append({c, "not." + op + "." + v.text()});
  return *this;
}
QueryBuilder& QueryBuilder::orFilter(const QString& conditions, const QString& referencedTable) {
  params_.append({referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + ".or", "(" + conditions + ")"});
  return *this;
}
QueryBuilder& QueryBuilder::order(const QString& column, Order direction, const QString&) {
  orders_ << column + (direction == Order::Ascending ? ".asc" : ".desc") + ".nullslast";
  return *this;
}
QueryBuilder& QueryBuilder::limit(int count, const QString&) { params_.append({"limit", QString::number(count)}); return *this; }
QueryBuilder& QueryBuilder::range(int from, int to) { range_ = QPair<int, int>(from, to); return *this; }

QString QueryBuilder::method() const { return method_; }
QString QueryBuilder::queryString() const { return {}; }

QCoro::Task<JsonList> QueryBuilder::list() const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<Json> QueryBuilder::single() const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<std::optional<Json>> QueryBuilder::maybeSingle() const { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<> QueryBuilder::execute() const { throw StateError(QStringLiteral("not implemented")); co_return; }

QCoro::Task<Json> BackendClient::rpc(QString name, Json params) { throw StateError(QStringLiteral("not implemented")); co_return {}; }

}  // namespace tx
