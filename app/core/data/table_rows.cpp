/*
 * Builds each request as one chain on the backend client: table, action, filters, order, then the
 * call that sends it. That last call sets what an empty result means: maybeSingle gives none, list
 * gives an empty list, and single fails. Writes that must reach a row read a column back and throw
 * when no row returns. The functions are coroutines or hand on the task of one, so text and values
 * are taken by value to last across the wait, while the client is held by reference and must
 * outlive the task.
 */
#include "table_rows.h"

#include "app/core/data/backend_access.h"
#include "platform/failures/failures.h"

using tx::Json;
using tx::JsonList;

namespace TableRows {

// Suits a column whose values are unique, since a second matching row makes maybeSingle fail
// rather than pick one.
QCoro::Task<std::optional<Json>> oneWhere(tx::BackendClient& client, QString table, QString columns, QString column,
                                          tx::FilterValue value) {
  co_return co_await client.from(table).select(columns).eq(column, value).maybeSingle();
}

QCoro::Task<std::optional<Json>> byId(tx::BackendClient& client, QString table, QString columns, QString id) {
  co_return co_await client.from(table).select(columns).eq(QStringLiteral("id"), id).maybeSingle();
}

QCoro::Task<std::optional<Json>> ownRow(tx::BackendClient& client, QString table, QString columns, QString column,
                                        tx::FilterValue value, QString ownerColumn) {
  // The user is read before the query is built, so that a signed-out call never filters the owner
  // column by an empty id.
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return std::nullopt;
  // Both filters must hold, so a row with the right value but another owner comes back as none,
  // just like a missing row.
  co_return co_await client.from(table).select(columns).eq(column, value).eq(ownerColumn, me).maybeSingle();
}

QCoro::Task<JsonList> where(tx::BackendClient& client, QString table, QString columns, QString column,
                            tx::FilterValue value, Sort sort) {
  co_return co_await client.from(table).select(columns).eq(column, value).order(sort.column, sort.direction).list();
}

// The order calls rank by position: the first sorts the rows and the second only settles its ties,
// so swapping them changes the result.
QCoro::Task<JsonList> where(tx::BackendClient& client, QString table, QString columns, QString column,
                            tx::FilterValue value, Sort sort, Sort then) {
  co_return co_await client.from(table)
      .select(columns)
      .eq(column, value)
      .order(sort.column, sort.direction)
      .order(then.column, then.direction)
      .list();
}

QCoro::Task<JsonList> newest(tx::BackendClient& client, QString table, QString columns, QString column, int count) {
  // The descending order goes with the limit: the rows are sorted before the cut, so the cut drops
  // the oldest. A table with fewer rows gives them all.
  co_return co_await client.from(table).select(columns).order(column, tx::Order::Descending).limit(count).list();
}

QCoro::Task<JsonList> among(tx::BackendClient& client, QString table, QString columns, QString column, QStringList ids,
                            std::optional<Sort> sort) {
  // Ids "a", "", "a", "b" leave only "a" and "b" for the filter.
  const QStringList cleaned = BackendAccess::cleanIds(ids);
  if (cleaned.isEmpty()) co_return JsonList{};
  tx::QueryBuilder query = client.from(table).select(columns);
  query.in(column, cleaned);
  // The query is a named variable because this step is optional; each call on it changes the query
  // in place.
  if (sort) query.order(sort->column, sort->direction);
  co_return co_await query.list();
}

namespace {

// The description is taken by value: the read may outlive the Children it was started from.
QCoro::Task<JsonList> childRows(tx::BackendClient& client, Children children, QStringList parentIds, bool many) {
  // Only the many-parent read cleans its ids. A single parent id goes into the filter as given, so
  // an empty one still sends a request.
  if (many) {
    parentIds = BackendAccess::cleanIds(parentIds);
    if (parentIds.isEmpty()) co_return JsonList{};
  }
  tx::QueryBuilder query = client.from(children.table).select(children.columns);
  // value(0) gives an empty string for an empty list instead of reading out of bounds; of() passes
  // exactly one id.
  if (many) query.in(children.parentColumn, parentIds);
  else query.eq(children.parentColumn, parentIds.value(0));
  // The extra condition narrows the parent filter, so a row must meet both.
  if (children.alsoWhere) query.eq(children.alsoWhere->first, children.alsoWhere->second);
  query.order(children.sort.column, children.sort.direction);
  co_return co_await query.list();
}

}  // namespace

QCoro::Task<JsonList> Children::of(tx::BackendClient& client, QString parentId) const {
  // This is a plain function that returns the task of childRows; passing *this copies the
  // description before the first wait.
  return childRows(client, *this, {std::move(parentId)}, false);
}

QCoro::Task<JsonList> Children::ofAny(tx::BackendClient& client, QStringList parentIds) const {
  return childRows(client, *this, std::move(parentIds), true);
}

QCoro::Task<Json> insertReturning(tx::BackendClient& client, QString table, Json row) {
  // The select after the insert asks for the stored row, so columns the database fills in come
  // back too. single() fails unless exactly one row returns.
  co_return co_await client.from(table).insert(std::move(row)).select(QStringLiteral("*")).single();
}

QCoro::Task<> updateWhere(tx::BackendClient& client, QString table, Json changes, QString column,
                          tx::FilterValue value) {
  // The filter's own column is read back: every table has it, and it tells whether a row changed.
  const JsonList changed =
      co_await client.from(table).update(std::move(changes)).eq(column, value).select(column).list();
  // Only the number of rows read back matters, not their values, which may be new ones if the
  // changes touch the filter column.
  if (changed.isEmpty()) throw tx::OperationFailure(notChangedText);
}

QCoro::Task<> updateWhere(tx::BackendClient& client, QString table, Json changes, Condition first, Condition second) {
  // One column is enough to count the changed rows, so the second condition's column is not read
  // back.
  const QString column = first.first;
  const JsonList changed = co_await client.from(table)
                               .update(std::move(changes))
                               .eq(first.first, first.second)
                               .eq(second.first, second.second)
                               .select(column)
                               .list();
  if (changed.isEmpty()) throw tx::OperationFailure(notChangedText);
}

QCoro::Task<> updateAnyWhere(tx::BackendClient& client, QString table, Json changes, Condition first,
                             Condition second) {
  // Ends in execute() rather than list(), so zero matching rows pass as success; use updateWhere
  // where that must be an error.
  co_await client.from(table)
      .update(std::move(changes))
      .eq(first.first, first.second)
      .eq(second.first, second.second)
      .execute();
}

QCoro::Task<> removeWhere(tx::BackendClient& client, QString table, QString column, tx::FilterValue value,
                          std::optional<Condition> also) {
  tx::QueryBuilder query = client.from(table).remove();
  query.eq(column, value);
  // Added before the request is sent, so a row that fails this condition stays; if no other row
  // matches, the removal throws.
  if (also) query.eq(also->first, also->second);
  const JsonList removed = co_await query.select(column).list();
  if (removed.isEmpty()) throw tx::OperationFailure(notRemovedText);
}

QCoro::Task<Json> updateReturning(tx::BackendClient& client, QString table, Json changes, QString column,
                                  tx::FilterValue value) {
  // Here single() reports the failure, so a change that reaches no row does not carry
  // notChangedText as updateWhere does.
  co_return co_await client.from(table)
      .update(std::move(changes))
      .eq(column, value)
      .select(QStringLiteral("*"))
      .single();
}

}  // namespace TableRows
