#include "app/features/fees/data/fee_exports.h"

#include "app/core/format/value_text.h"
#include "app/features/fees/data/fee_rows.h"

using tx::Json;
using namespace tx::docs;

namespace feeexports {

const QString sheetName = QStringLiteral("التقرير المالي");

QString fileName(const QDate& day, const QString& extension) {
  return QStringLiteral("Talvorix_Financial_") + QString::number(day.year()) +
         QStringLiteral("%1%2").arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0')) +
         QLatin1Char('.') + extension;
}

StatementFonts loadStatementFonts() {
  StatementFonts fonts;
  fonts.arabic = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"));
  fonts.arabicBold = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf"));
  fonts.latin = FontRegistry::load(QStringLiteral("assets/fonts/NotoSans-Regular.ttf"));
  fonts.latinBold = FontRegistry::load(QStringLiteral("assets/fonts/NotoSans-Bold.ttf"));
  return fonts;
}

namespace {

// The statement of `count` rows, row i read as `rowAt(i)` (a fee held with its student): once for
// the totals, and again when the row's page is laid out.
template <typename RowAt>
PagedDocument statementOf(qsizetype count, RowAt rowAt, const ColumnList& columns, const StatementFonts& fonts,
                          const QDate& today) {
  PagedDocument doc(PageSetup::a4(QPageLayout::Landscape, QMarginsF(24, 24, 24, 24)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(QStringLiteral("التقرير المالي للمعلم"));

  const TextStyle body = TextStyle::of(fonts.arabic, 10, Qt::black, {fonts.latin});
  TextOptions ltrCentred{.align = Align::Center, .direction = Qt::LeftToRight, .isolateLatin = false};
  doc.add(text(QStringLiteral("Talvorix"), TextStyle::of(fonts.latinBold, 18), ltrCentred));
  doc.add(gap(3));
  doc.add(text(QStringLiteral("التقرير المالي للمعلم"),
               TextStyle::of(fonts.arabicBold, 16, Qt::black, {fonts.latinBold, fonts.latin}),
               TextOptions{.align = Align::Center}));
  doc.add(gap(6));
  // The date keeps its own left-to-right order inside the Arabic line.
  doc.add(text(QStringLiteral("تاريخ التقرير: ") + isolateLtr(today.toString(QStringLiteral("yyyy-MM-dd"))), body,
               TextOptions{.align = Align::Right}));
  doc.add(gap(12));

  double amount = 0, paid = 0, remaining = 0;
  for (qsizetype at = 0; at < count; ++at) {
    const Held<FeeRow> fee = rowAt(at);
    amount += fee.amount();
    paid += fee.paid();
    remaining += fee.remaining();
  }
  doc.add(wrap({text(QStringLiteral("عدد السجلات: ") + QString::number(count), body),
                text(QStringLiteral("إجمالي الرسوم: ") + ValueText::shekelText(amount), body),
                text(QStringLiteral("إجمالي المحصل: ") + ValueText::shekelText(paid), body),
                text(QStringLiteral("إجمالي المتبقي: ") + ValueText::shekelText(remaining), body)},
               18, 8));
  doc.add(gap(16));

  const ColumnList printed = columnsIn(columns, TableOutput::Pdf);
  Table table;
  // Columns of equal width in reading order: the student stands at the right edge.
  for (const TableColumn& column : printed) table.headers << headerIn(column, TableOutput::Pdf);
  // A row's texts are made when its page is laid out: a statement of a hundred thousand fees
  // holds a page of them, not all (the document keeps the columns and the way to the rows).
  table.rowCount = count;
  table.rowAt = [rowAt, printed](qsizetype at) {
    const Held<FeeRow> fee = rowAt(at);
    const RowView row = rowOfView(fee);
    QStringList cells;
    cells.reserve(printed.size());
    for (const TableColumn& column : printed) cells << pdfText(column, row);
    return cells;
  };
  table.align = QList<Align>(printed.size(), Align::Right);
  table.headerStyle = TextStyle::of(fonts.arabicBold, 9, Qt::white, {fonts.latinBold, fonts.latin});
  table.bodyStyle = TextStyle::of(fonts.arabic, 8, Qt::black, {fonts.latin});
  table.headerFill = QColor(0x17, 0x36, 0x5D);
  table.alternateFill = QColor(0xF3, 0xF6, 0xFA);
  table.borderWidth = 0.5;
  table.repeatHeader = true;
  doc.addTable(std::move(table));
  return doc;
}

}  // namespace

PagedDocument statement(const HeldRows<FeeRow>& rows, const ColumnList& columns, const StatementFonts& fonts,
                        const QDate& today) {
  return statementOf(rows.size(), [rows](qsizetype at) { return rows.held(at); }, columns, fonts, today);
}

PagedDocument statement(qsizetype count, std::function<Held<FeeRow>(qsizetype)> rowAt, const ColumnList& columns,
                        const StatementFonts& fonts, const QDate& today) {
  return statementOf(count, std::move(rowAt), columns, fonts, today);
}

XlsxWorkbook workbook(const HeldRows<FeeRow>& rows, const ColumnList& columns) {
  XlsxWorkbook book = XlsxWorkbook::withDefaultSheet();
  // Left as a new sheet is, with no formats and no right-to-left setting: the spreadsheet program
  // lays the cells out as it lays out any sheet.
  XlsxWorkbook::Sheet& sheet = book.sheet(sheetName);
  const ColumnList kept = columnsIn(columns, TableOutput::Sheet);
  QStringList headers;
  for (const TableColumn& column : kept) headers << headerIn(column, TableOutput::Sheet);
  sheet.appendTextRow(headers);
  for (qsizetype at = 0; at < rows.size(); ++at) {
    const RowView row = rows.rowAt(at);
    std::vector<XlsxCell> cells;
    cells.reserve(size_t(kept.size()));
    for (const TableColumn& column : kept) cells.push_back(sheetCell(column, row));
    sheet.appendRow(std::move(cells));
  }
  return book;
}

}  // namespace feeexports
