#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The reads and writes that nearly every repository makes, so that a repository names the table,
// the columns and the rows it wants and the request is built the same way everywhere.
namespace TableRows {

// One column of a row order (nulls last, as every ordered read asks).
struct Sort {
  QString column{};
  tx::Order direction = tx::Order::Ascending;
};
inline Sort ascending(QString column) { return {std::move(column), tx::Order::Ascending}; }
inline Sort descending(QString column) { return {std::move(column), tx::Order::Descending}; }

// The row whose column holds value; none when no row does (a failure for two or more).
QCoro::Task<std::optional<tx::Json>> oneWhere(tx::BackendClient& client, QString table, QString columns, QString column,
                                              tx::FilterValue value);
// The row with this id; none when there is none.
QCoro::Task<std::optional<tx::Json>> byId(tx::BackendClient& client, QString table, QString columns, QString id);
// The signed-in user's row (the one whose ownerColumn names them) whose column holds value; none
// when there is none or nobody is signed in, and then no request is sent.
QCoro::Task<std::optional<tx::Json>> ownRow(tx::BackendClient& client, QString table, QString columns, QString column,
                                            tx::FilterValue value, QString ownerColumn);
// The rows whose column holds value, in the given order.
QCoro::Task<tx::JsonList> where(tx::BackendClient& client, QString table, QString columns, QString column,
                                tx::FilterValue value, Sort sort);
// The same, rows that tie on the first order taken in the second.
QCoro::Task<tx::JsonList> where(tx::BackendClient& client, QString table, QString columns, QString column,
                                tx::FilterValue value, Sort sort, Sort then);
// The newest rows of a table by the given column, at most count of them.
QCoro::Task<tx::JsonList> newest(tx::BackendClient& client, QString table, QString columns, QString column, int count);
// The rows whose column is one of ids, in the given order (else as the server returns them).
// Empty and repeated ids are dropped first; none left gives no rows and sends no request.
QCoro::Task<tx::JsonList> among(tx::BackendClient& client, QString table, QString columns, QString column,
                                QStringList ids, std::optional<Sort> sort = std::nullopt);

// The rows of one table that hang below a parent (a course's modules, a lesson's materials): the
// columns read, the column that names the parent, a condition every such read adds (only
// published lessons, say) and the order the rows come in, stated once for the reads of one parent
// and of many.
struct Children {
  QString table{};
  QString columns{};
  QString parentColumn{};
  Sort sort{};
  std::optional<std::pair<QString, tx::FilterValue>> alsoWhere = std::nullopt;

  QCoro::Task<tx::JsonList> of(tx::BackendClient& client, QString parentId) const;
  // Empty and repeated ids are dropped first; none left gives no rows and sends no request.
  QCoro::Task<tx::JsonList> ofAny(tx::BackendClient& client, QStringList parentIds) const;
};

// Inserts the row and reads it back whole.
QCoro::Task<tx::Json> insertReturning(tx::BackendClient& client, QString table, tx::Json row);

// What a change or removal that reached no row fails with. The backend answers a write its access
// rules refuse (a suspended account, a row that is not the user's) as it answers one whose row is
// gone: with no row, and no error. Shown behind a page's lead, the safe message says it failed.
inline const QString notChangedText = QStringLiteral("لم يتم حفظ التغيير. تحقق من الصلاحيات.");
inline const QString notRemovedText = QStringLiteral("لم يتم الحذف. تحقق من الصلاحيات.");

// Changes the rows whose column holds value; fails with notChangedText when none changed (their
// keys are read back to know).
QCoro::Task<> updateWhere(tx::BackendClient& client, QString table, tx::Json changes, QString column,
                          tx::FilterValue value);
// A column and the value it must hold.
using Condition = std::pair<QString, tx::FilterValue>;
// Changes the rows that meet both conditions (filtered in this order); fails with notChangedText
// when none changed.
QCoro::Task<> updateWhere(tx::BackendClient& client, QString table, tx::Json changes, Condition first,
                          Condition second);
// Changes whatever rows meet both conditions, none included (marking every unread one read, say):
// nothing is read back.
QCoro::Task<> updateAnyWhere(tx::BackendClient& client, QString table, tx::Json changes, Condition first,
                             Condition second);
// Removes the rows whose column holds value (and that meet `also` when given); fails with
// notRemovedText when none went.
QCoro::Task<> removeWhere(tx::BackendClient& client, QString table, QString column, tx::FilterValue value,
                          std::optional<Condition> also = std::nullopt);
// Changes the one row whose column holds value and reads it back whole (a failure unless exactly
// one row changed).
QCoro::Task<tx::Json> updateReturning(tx::BackendClient& client, QString table, tx::Json changes, QString column,
                                      tx::FilterValue value);

}  // namespace TableRows
