#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <Qt>
#include <functional>

// One column of a table as every output of it shows it: the screen's table, the PDF and the
// spreadsheet take the same list, so a new column is one line in one place. A list is in reading
// order: the first column is read first (at the right of a right-to-left page); a writer that lays
// columns out physically left to right reverses it itself.
struct TableColumn {
  // Stable name of the column: what tests and callers find a cell by, never shown.
  QString key;
  QString header;
  // The cell's text for a row as held.
  std::function<QString(const tx::Json& row)> value;
  // Share of the width that the fixed columns leave (screen and PDF).
  double stretch = 1;
  // Fixed width on screen in pixels when above 0.
  int width = 0;
  // Where the text sits in its cell; leading is the reading start.
  Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
};

using ColumnList = QList<TableColumn>;

// The index of the column named `key`, -1 when the list has none.
inline int columnIndex(const ColumnList& columns, QStringView key) {
  for (int i = 0; i < columns.size(); ++i) {
    if (columns[i].key == key) return i;
  }
  return -1;
}
