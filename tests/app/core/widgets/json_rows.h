#pragma once

#include "app/core/data/held_rows.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testing {

// Rows from "a b:2 c": ids in order, each with a version "v" (1 unless given after the colon).
inline QList<tx::Json> versionedRows(const QString& keys) {
  QList<tx::Json> rows;
  for (const QString& word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList parts = word.split(QLatin1Char(':'));
    rows << tx::Json{{"id", parts[0].toStdString()}, {"v", parts.value(1, QStringLiteral("1")).toInt()}};
  }
  return rows;
}

// The same rows held, as a data layer hands them to the kit's lists.
inline HeldRows<RowView> heldVersionedRows(const QString& keys) { return HeldRows<RowView>(versionedRows(keys)); }

}  // namespace testing
