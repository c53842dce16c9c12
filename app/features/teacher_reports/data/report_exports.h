#pragma once

#include "app/core/data/column_list.h"
#include "app/features/teacher_reports/data/report_rows.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/docs/xlsx_workbook.h"

#include <QDate>
#include <QImage>
#include <QSet>
#include <QString>

// The course report's two exports: an A4 portrait PDF with the platform's logo and a table per
// ticked section, and a workbook with one sheet per ticked section. Both take the rows of
// reportrows at the moment they are built, in the sections' fixed order.
namespace reportexports {

// Failure text when no section is ticked.
extern const QString noSectionText;
// Failure text when the workbook encodes to nothing.
extern const QString emptyWorkbookText;

// The document's base and bold fonts (Noto Sans Arabic), with Noto Sans for Latin text where the
// bundle has it. Throws FontLoadException naming the asset when an Arabic cut cannot be read.
struct Assets {
  tx::docs::LoadedFont base{};
  tx::docs::LoadedFont bold{};
  std::vector<tx::docs::LoadedFont> latin{};
  std::vector<tx::docs::LoadedFont> latinBold{};
  QImage logo{};
};
// Throws FontLoadException for a font, OperationFailure for the logo.
Assets loadAssets();

// How a column reads its value: as it is, as a date, as money, or a flag as "نعم"/"لا".
enum class Kind { Plain, Date, Money, YesNo };

// A column of a section's table: the PDF's text and the spreadsheet's cell of one value of a
// report row (ReportRow::cell), read as its kind says (a number stays a number cell in the
// spreadsheet).
struct ReportColumn {
  const char* key = "";
  Kind kind = Kind::Plain;
  QString header{};
  // The spreadsheet's header where it differs from the PDF's.
  QString sheetHeader{};
  TableOutputs outputs = TableOutput::Pdf | TableOutput::Sheet;
};

// A section's table, for the PDF and the spreadsheet alike: its title in each and its columns
// (some only in the spreadsheet, some under another header there).
struct SectionTable {
  QString key{};
  QString pdfTitle{};
  QString sheetTitle{};
  QList<ReportColumn> columns{};
};
// Every section's table, in the sections' fixed order.
const QList<SectionTable>& sectionTables();

// One section as the PDF shows it: its title, headers and cells (texts; an empty one for a
// missing value).
struct PdfSection {
  QString key{};
  QString title{};
  QStringList headers{};
  QList<QStringList> rows{};
};
// The ticked sections, in order; none when nothing is ticked.
QList<PdfSection> pdfSections(const reportrows::Report& report, const reportrows::Filter& filter,
                              const QSet<QString>& ticked);

// The document; throws OperationFailure (noSectionText) without a section.
tx::docs::PagedDocument pdf(const QList<PdfSection>& sections, const QString& courseTitle, const QDate& today,
                            const Assets& assets);

// The workbook, "Sheet1" removed; throws OperationFailure (noSectionText) without a ticked section.
tx::docs::XlsxWorkbook workbook(const reportrows::Report& report, const reportrows::Filter& filter,
                                const QSet<QString>& ticked);

// "Talvorix_Reports_<milliseconds since the epoch>.xlsx".
QString workbookFileName(const QDateTime& now);

}  // namespace reportexports
