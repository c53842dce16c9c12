#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

namespace lb {

class LocalBackend;

// The hosted project's row-level security and storage policies, as one table of table or bucket x
// verb -> who (access_rules.cpp). Once installed, the backend denies by default: a table or bucket
// the table names no rule for refuses every request, and only writes made in code (seeds,
// procedures, server functions: the service role) pass unasked. Columns that decide rights are
// written only by those procedures, or must name the caller.
//
// Beyond who may touch a row, every written row passes what its table asks of all rows, whichever
// rule granted it: the row checks (on every insert and on the row an update leaves behind), the
// permission flags that guard single columns, and, for rows that have an author, which columns
// each party may change. Buckets have their content types and size bounds.
//
// A backend without them (the wire-protocol tests) lets any holder of the key do anything.
//
// The same module says who may call each remote procedure and server function (with its arguments
// as the row), join a realtime channel, track a presence or broadcast there, and which columns of a
// readable row a caller reads as null.
void installAccessRules(LocalBackend& backend);

// The procedures and functions the rules name (a registered name outside them is a test's stand-in).
QStringList ruledCallNames();

// Tables whose rows have an author: the column naming it, the columns it may change in its own
// row, and the columns any other party may change in it (each party its own part of them).
struct AuthoredColumns {
  QString table;
  QString author;
  QStringList authorMay;
  QStringList othersMay;
};
QList<AuthoredColumns> authoredTables();

// The checks every written row of a table passes, on insert and after an update: (table, name).
QList<QPair<QString, QString>> rowCheckNames();

}  // namespace lb
