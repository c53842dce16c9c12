#pragma once

#include "app/core/data/row_view.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>
#include <Qt>
#include <functional>
#include <variant>

// The outputs of a table.
enum class TableOutput { Screen = 0x1, Pdf = 0x2, Sheet = 0x4 };
Q_DECLARE_FLAGS(TableOutputs, TableOutput)
Q_DECLARE_OPERATORS_FOR_FLAGS(TableOutputs)

// A spreadsheet cell: empty, text or a number (the workbook writer's own cell type).
using SheetCell = std::variant<std::monostate, QString, double>;

// One column of a table as every output of it shows it: the screen's table, the PDF and the
// spreadsheet take the same list, so a new column is one line in one place. A list is in reading
// order: the first column is read first (at the right of a right-to-left page); a writer that lays
// columns out physically left to right reverses it itself.
struct TableColumn {
  // Stable name of the column: what tests and callers find a cell by, never shown.
  QString key{};
  QString header{};
  // The cell's text for a row as held.
  std::function<QString(const RowView& row)> value{};
  // Share of the width that the fixed columns leave (screen and PDF).
  double stretch = 1;
  // Fixed width on screen in pixels when above 0.
  int width = 0;
  // Where the text sits in its cell; leading is the reading start.
  Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
  // The outputs that show the column: all of them unless narrowed (a share drawn as a bar on
  // screen alone, say).
  TableOutputs outputs = TableOutput::Screen | TableOutput::Pdf | TableOutput::Sheet;
  // The header in the PDF and in the spreadsheet where it differs from the screen's.
  QString pdfHeader{};
  QString sheetHeader{};
  // The PDF's text where it differs from the screen's (an amount without its currency sign, say).
  std::function<QString(const RowView& row)> pdfValue{};
  // The spreadsheet's cell where it is not the PDF's text (an amount as a number, say).
  std::function<SheetCell(const RowView& row)> sheetValue{};
};

using ColumnList = QList<TableColumn>;

// The index of the column named `key`, -1 when the list has none.
inline int columnIndex(const ColumnList& columns, QStringView key) {
  for (int i = 0; i < columns.size(); ++i) {
    if (columns[i].key == key) return i;
  }
  return -1;
}

// The columns of the list that `output` shows, in the list's order.
inline ColumnList columnsIn(const ColumnList& columns, TableOutput output) {
  ColumnList out;
  for (const TableColumn& column : columns)
    if (column.outputs.testFlag(output)) out << column;
  return out;
}

inline QString headerIn(const TableColumn& column, TableOutput output) {
  if (output == TableOutput::Pdf && !column.pdfHeader.isEmpty()) return column.pdfHeader;
  if (output == TableOutput::Sheet && !column.sheetHeader.isEmpty()) return column.sheetHeader;
  return column.header;
}

inline QString pdfText(const TableColumn& column, const RowView& row) {
  if (column.pdfValue) return column.pdfValue(row);
  return column.value ? column.value(row) : QString();
}

inline SheetCell sheetCell(const TableColumn& column, const RowView& row) {
  if (column.sheetValue) return column.sheetValue(row);
  return pdfText(column, row);
}
