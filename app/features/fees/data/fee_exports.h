#pragma once

#include "app/core/data/column_list.h"
#include "app/core/data/held_rows.h"
#include "app/features/fees/data/fee_rows.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/docs/xlsx_workbook.h"

#include <QDate>
#include <QString>
#include <functional>

// The fee statement (a landscape PDF) and the fee spreadsheet of the rows the fees page shows,
// in its order.
namespace feeexports {

// "Talvorix_Financial_20240305.pdf" for 5 March 2024 and "pdf".
QString fileName(const QDate& day, const QString& extension);

// The four fonts of the statement, read in this order: Noto Sans Arabic regular and bold, then
// Noto Sans regular and bold for Latin text. Throws FontLoadException (its text names the asset
// key) when one cannot be read.
struct StatementFonts {
  tx::docs::LoadedFont arabic{};
  tx::docs::LoadedFont arabicBold{};
  tx::docs::LoadedFont latin{};
  tx::docs::LoadedFont latinBold{};
};
StatementFonts loadStatementFonts();

// The statement: brand line, title, date, the totals of these rows, then the table of the columns
// the PDF shows (feeColumns()) with its header row repeated on every page. The document shares the
// rows and makes a row's texts as its page is laid out.
tx::docs::PagedDocument statement(const HeldRows<FeeRow>& rows, const ColumnList& columns,
                                  const StatementFonts& fonts, const QDate& today);
// The same of `count` rows made one at a time: `rowAt(i)` is called on the thread that makes the
// document, twice for each row (for the totals, then for its page), so that no more than a row
// and a page are held.
tx::docs::PagedDocument statement(qsizetype count, std::function<Held<FeeRow>(qsizetype)> rowAt,
                                  const ColumnList& columns, const StatementFonts& fonts, const QDate& today);

// The workbook: the empty "Sheet1" first, then "التقرير المالي" with a header row and one row per
// fee, of the columns the spreadsheet shows (amounts as number cells).
tx::docs::XlsxWorkbook workbook(const HeldRows<FeeRow>& rows, const ColumnList& columns);

extern const QString sheetName;

}  // namespace feeexports
