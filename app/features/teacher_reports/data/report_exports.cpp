/*
 * Turns a teacher's report into a PDF document and an Excel workbook from one shared description
 * of its tables. sectionTables() lists each section's columns, and each column says how its value
 * is read and which outputs show it. For the PDF, pdfSections() first reduces the ticked sections
 * to plain text and pdf() then lays them out with the fonts and logo from loadAssets(). workbook()
 * goes straight from the report rows to typed cells. Sections come out in the order of
 * sectionTables(), whatever the order of ticking, and both outputs fail when no section is chosen.
 */
#include "app/features/teacher_reports/data/report_exports.h"

#include "platform/failures/failures.h"

#include <QFile>

using tx::Json;
using namespace tx::docs;

namespace reportexports {

// Thrown by both pdf() and workbook(), so the two exports refuse an empty choice with the same
// words.
const QString noSectionText = QStringLiteral("حدد نوع تقرير واحدًا على الأقل.");
const QString emptyWorkbookText = QStringLiteral("تعذر إنشاء ملف Excel.");

namespace {

const TableOutputs kPdfAndSheet = TableOutput::Pdf | TableOutput::Sheet;

// An empty sheetHeader means that the spreadsheet uses the PDF's header too; headerIn() makes that
// choice. Unless told otherwise, a column appears in both outputs.
ReportColumn reportColumn(const char* key, Kind kind, QString header, QString sheetHeader = {},
                          TableOutputs outputs = kPdfAndSheet) {
  return ReportColumn{key, kind, std::move(header), std::move(sheetHeader), outputs};
}

// For details that the spreadsheet has and the PDF leaves out. The header goes in the ordinary
// place, and headerIn() falls back to it.
ReportColumn reportSheetColumn(const char* key, Kind kind, QString header) {
  return reportColumn(key, kind, std::move(header), {}, TableOutput::Sheet);
}

// Only a JSON true counts as yes. Null, the number 1 and the text "true" all give no.
QString yesNo(const Json& value) {
  return value.is_boolean() && value.get<bool>() ? QStringLiteral("نعم") : QStringLiteral("لا");
}

// The columns of the table that `output` shows, in order.
QList<ReportColumn> columnsIn(const QList<ReportColumn>& columns, TableOutput output) {
  QList<ReportColumn> out;
  for (const ReportColumn& column : columns)
    if (column.outputs.testFlag(output)) out << column;
  return out;
}

// The student_name column, for example, is headed "الطالب" in the PDF and "اسم الطالب" in the
// spreadsheet.
QString headerIn(const ReportColumn& column, TableOutput output) {
  return output == TableOutput::Sheet && !column.sheetHeader.isEmpty() ? column.sheetHeader : column.header;
}

// The PDF's text of one value of the row, read as its kind says.
QString pdfText(const ReportColumn& column, const reportrows::ReportRow& row) {
  const Json value = row.cell(column.key);
  // Plain leaves the switch for the general text below. With no default case, a compiler can warn
  // when a new Kind is not handled here.
  switch (column.kind) {
    case Kind::Date: return reportrows::dateText(value);
    case Kind::Money: return reportrows::moneyText(value);
    case Kind::YesNo: return yesNo(value);
    case Kind::Plain: break;
  }
  return tx::textOf(value);
}

// The spreadsheet's cell of it: a number stays a number cell.
SheetCell sheetCell(const ReportColumn& column, const reportrows::ReportRow& row) {
  const Json value = row.cell(column.key);
  // Dates are tested before numbers, so they are always written as text cells. Money has no case
  // of its own: an amount of 150 goes in as the number 150, which a spreadsheet can add up, while
  // the PDF gets it as moneyText() writes it. A value that is not a number falls through to text.
  if (column.kind == Kind::Date) return reportrows::dateText(value);
  if (column.kind == Kind::YesNo) return yesNo(value);
  if (value.is_number()) return value.get<double>();
  return tx::textOf(value);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The table keys are what the ticked set holds and what sectionRows() is asked for, and
// the column keys are looked up in each row, so both must match the report's data.
const QList<SectionTable>& sectionTables() {
  const QString student = QStringLiteral("الطالب");
  const QString studentName = QStringLiteral("اسم الطالب");
  const QString studentNumber = QStringLiteral("رقم الطالب");
  const QString notes = QStringLiteral("ملاحظات");
  // The student's name, and in the spreadsheet the student's number, as most tables give them.
  const ReportColumn studentNameColumn = reportColumn("student_name", Kind::Plain, student, studentName);
  // Most tables give the number only in the spreadsheet. The enrollments table defines its own
  // number column, shown in both outputs, and the payments table has none.
  const ReportColumn studentNumberSheetColumn = reportSheetColumn("student_number", Kind::Plain, studentNumber);
  // The order of tables here is the order of PDF sections and of sheets, and the order of columns
  // is that of the cells. Fee and paid of the enrollments can be Plain because they appear only in
  // the spreadsheet, where Plain and Money are written alike.
  static const QList<SectionTable> tables = {
      {QStringLiteral("enrollments"),
       QStringLiteral("قائمة الطلاب"),
       QStringLiteral("الطلاب"),
       {studentNameColumn, reportColumn("student_number", Kind::Plain, QStringLiteral("الرقم"), studentNumber),
        reportSheetColumn("student_grade", Kind::Plain, QStringLiteral("الصف")),
        reportColumn("status", Kind::Plain, QStringLiteral("الحالة"), QStringLiteral("حالة التسجيل")),
        reportColumn("created_at", Kind::Date, QStringLiteral("تاريخ التسجيل")),
        reportColumn("start_date", Kind::Date, QStringLiteral("بداية الاشتراك")),
        reportSheetColumn("fee", Kind::Plain, QStringLiteral("الرسوم")),
        reportSheetColumn("paid", Kind::Plain, QStringLiteral("المدفوع"))}},
      {QStringLiteral("attendance"),
       QStringLiteral("الحضور والغياب"),
       QStringLiteral("الحضور والغياب"),
       {studentNameColumn, studentNumberSheetColumn,
        reportColumn("attendance_date", Kind::Date, QStringLiteral("التاريخ")),
        reportColumn("status", Kind::Plain, QStringLiteral("الحالة")),
        reportColumn("method", Kind::Plain, QStringLiteral("طريقة التسجيل")),
        reportSheetColumn("notes", Kind::Plain, notes)}},
      {QStringLiteral("attempts"),
       QStringLiteral("درجات الاختبارات"),
       QStringLiteral("درجات الاختبارات"),
       {reportColumn("exam_title", Kind::Plain, QStringLiteral("الاختبار")), studentNameColumn,
        studentNumberSheetColumn, reportColumn("score", Kind::Plain, QStringLiteral("الدرجة")),
        reportColumn("max_score", Kind::Plain, QStringLiteral("الدرجة القصوى")),
        reportColumn("submitted_at", Kind::Date, QStringLiteral("تاريخ التسليم")),
        reportSheetColumn("result_published", Kind::YesNo, QStringLiteral("النتيجة منشورة"))}},
      {QStringLiteral("assignments"),
       QStringLiteral("الواجبات والتسليم"),
       QStringLiteral("الواجبات والتسليم"),
       {reportColumn("assignment_title", Kind::Plain, QStringLiteral("الواجب")), studentNameColumn,
        studentNumberSheetColumn, reportColumn("submission_status", Kind::Plain, QStringLiteral("حالة التسليم")),
        reportColumn("score", Kind::Plain, QStringLiteral("الدرجة")),
        reportSheetColumn("max_score", Kind::Plain, QStringLiteral("الدرجة القصوى")),
        reportColumn("submitted_at", Kind::Date, QStringLiteral("التاريخ"), QStringLiteral("تاريخ التسليم"))}},
      {QStringLiteral("fees"),
       QStringLiteral("جدول الرسوم"),
       QStringLiteral("جدول الرسوم"),
       {studentNameColumn, studentNumberSheetColumn, reportColumn("fee_month", Kind::Date, QStringLiteral("الشهر")),
        reportColumn("amount", Kind::Money, QStringLiteral("الرسوم")),
        reportColumn("paid", Kind::Money, QStringLiteral("المدفوع")),
        reportColumn("status", Kind::Plain, QStringLiteral("الحالة")),
        reportColumn("due_date", Kind::Date, QStringLiteral("الاستحقاق"), QStringLiteral("تاريخ الاستحقاق")),
        reportSheetColumn("notes", Kind::Plain, notes)}},
      {QStringLiteral("payments"),
       QStringLiteral("المدفوعات"),
       QStringLiteral("المدفوعات"),
       {studentNameColumn, reportColumn("amount", Kind::Money, QStringLiteral("المبلغ")),
        reportColumn("payment_date", Kind::Date, QStringLiteral("التاريخ"), QStringLiteral("تاريخ الدفع")),
        reportColumn("payment_method", Kind::Plain, QStringLiteral("طريقة الدفع")),
        reportSheetColumn("reference_number", Kind::Plain, QStringLiteral("رقم المرجع")),
        reportColumn("receipt_number", Kind::Plain, QStringLiteral("رقم الإيصال")),
        reportSheetColumn("notes", Kind::Plain, notes)}},
  };
  return tables;
}

// The Latin fonts are optional: if one can't be loaded its list stays empty and the export goes
// on. The logo is required, and its absence stops the export.
Assets loadAssets() {
  Assets assets;
  assets.base = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"));
  assets.bold = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf"));
  // Latin letters (the platform's name, Latin student names) from the Latin cut of the family.
  if (auto latin = FontRegistry::tryLoad(QStringLiteral("assets/fonts/NotoSans-Regular.ttf")))
    assets.latin.push_back(*latin);
  if (auto latin = FontRegistry::tryLoad(QStringLiteral("assets/fonts/NotoSans-Bold.ttf")))
    assets.latinBold.push_back(*latin);
  const QString key = QStringLiteral("assets/branding/talvorix_icon.png");
  QFile file(FontRegistry::assetPath(key));
  // A file that can't be opened and one that isn't a readable image end in the same failure. The
  // open is tested first, so nothing is read from a closed file.
  if (!file.open(QIODevice::ReadOnly) || !assets.logo.loadFromData(file.readAll()))
    throw tx::OperationFailure(QStringLiteral("Unable to load asset: \"") + key + QStringLiteral("\"."));
  return assets;
}

// Makes only texts, with no layout, so that pdf() needs neither the report nor the filter. A
// ticked section without rows is kept, with its headers, and pdf() then prints a line saying there
// is no data.
QList<PdfSection> pdfSections(const reportrows::Report& report, const reportrows::Filter& filter,
                              const QSet<QString>& ticked) {
  QList<PdfSection> out;
  for (const SectionTable& table : sectionTables()) {
    // Walking the tables and not the ticked set fixes the order: ticking payments and then
    // attendance still gives attendance first. A ticked key that no table has is ignored.
    if (!ticked.contains(table.key)) continue;
    const QList<ReportColumn> columns = columnsIn(table.columns, TableOutput::Pdf);
    PdfSection section{table.key, table.pdfTitle, {}, {}};
    for (const ReportColumn& column : columns) section.headers << headerIn(column, TableOutput::Pdf);
    for (const reportrows::ReportRow row : reportrows::sectionRows(report, table.key, filter)) {
      QStringList cells;
      // Headers and cells come from the same filtered column list, so each row has one cell per
      // header, in the same order.
      for (const ReportColumn& column : columns) cells << pdfText(column, row);
      section.rows << cells;
    }
    out << section;
  }
  return out;
}

PagedDocument pdf(const QList<PdfSection>& sections, const QString& courseTitle, const QDate& today,
                  const Assets& assets) {
  // Checked before any layout, so an empty choice gives a message and not a document with only a
  // head.
  if (sections.isEmpty()) throw tx::OperationFailure(noSectionText);
  PagedDocument doc(PageSetup::a4(QPageLayout::Portrait, QMarginsF(56.69, 56.69, 56.69, 56.69)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(QStringLiteral("تقارير المعلم"));
  // Each weight is paired with the Latin fonts of the same weight, so a Latin name inside bold
  // Arabic text can be bold too. Both helpers refer to `assets` and are used only within this
  // call.
  const auto boldAt = [&assets](qreal size) { return TextStyle::of(assets.bold, size, Qt::black, assets.latinBold); };
  const auto baseAt = [&assets](qreal size) { return TextStyle::of(assets.base, size, Qt::black, assets.latin); };

  // The head: the logo at the start side, the platform's name and the report's at the other end.
  ElementPtr names = column({text(QStringLiteral("Talvorix"), boldAt(18), TextOptions{.align = Align::End}),
                             text(QStringLiteral("تقارير المعلم"), boldAt(15), TextOptions{.align = Align::End})},
                            2);
  doc.add(row({{picture(assets.logo, 48, Align::Start), 0}, {names, 1}}, 12, CrossAlign::Center));
  doc.add(gap(8));
  doc.add(text(QStringLiteral("المقرر: ") + courseTitle, boldAt(12)));
  // Today's date passes through ISO text into dateText(), the function the table's dates use, so
  // it is written like them. The left-to-right isolation keeps the parts of the date in order
  // within the Arabic line.
  doc.add(text(QStringLiteral("تاريخ إنشاء التقرير: ") +
                   isolateLtr(reportrows::dateText(Json(tx::toStd(today.toString(Qt::ISODate))))),
               baseAt(9)));
  doc.add(gap(14));

  for (const PdfSection& section : sections) {
    doc.add(text(section.title, boldAt(13)));
    doc.add(gap(4));
    if (section.rows.isEmpty()) {
      doc.add(text(QStringLiteral("لا توجد بيانات ضمن الفلاتر الحالية"), baseAt(9)));
    } else {
      Table table;
      table.headers = section.headers;
      table.rows = section.rows;
      // One alignment per column, so it follows the headers: the attendance table has four columns
      // in the PDF and gets four entries.
      table.align = QList<Align>(section.headers.size(), Align::Start);
      table.headerStyle = boldAt(8);
      table.bodyStyle = baseAt(7);
      table.headerFill = QColor(0xE3, 0xF2, 0xFD);
      table.borderWidth = 0.4;
      table.borderColor = QColor(0x9E, 0x9E, 0x9E);
      table.repeatHeader = true;
      doc.addTable(std::move(table));
    }
    doc.add(gap(12));
  }
  return doc;
}

// Unlike the PDF path, this reads the rows directly, because sheetCell() needs the JSON values to
// tell numbers from text.
XlsxWorkbook workbook(const reportrows::Report& report, const reportrows::Filter& filter, const QSet<QString>& ticked) {
  XlsxWorkbook book = XlsxWorkbook::withDefaultSheet();
  bool any = false;
  for (const SectionTable& table : sectionTables()) {
    if (!ticked.contains(table.key)) continue;
    any = true;
    const QList<ReportColumn> columns = columnsIn(table.columns, TableOutput::Sheet);
    // Sheets are looked up by title, so each table needs a title of its own. Excel also limits a
    // sheet name to 31 characters, which a new table has to respect.
    XlsxWorkbook::Sheet& sheet = book.sheet(table.sheetTitle);
    // An Arabic table opens right to left, its first column at the right, as the same table reads
    // in the report and on screen.
    sheet.setRightToLeft(true);
    QStringList headers;
    for (const ReportColumn& column : columns) headers << headerIn(column, TableOutput::Sheet);
    // Written before the rows and regardless of them, so a ticked section without data still gives
    // a sheet with its headings.
    sheet.appendTextRow(headers);
    for (const reportrows::ReportRow row : reportrows::sectionRows(report, table.key, filter)) {
      std::vector<XlsxCell> cells;
      cells.reserve(size_t(columns.size()));
      // A cell is added for every column, even when its value is empty; skipping one would shift
      // the rest of the row under the wrong headings.
      for (const ReportColumn& column : columns) cells.push_back(sheetCell(column, row));
      sheet.appendRow(std::move(cells));
    }
  }
  // Tests what was matched and not whether `ticked` is empty, so a set holding only unknown keys
  // fails as well.
  if (!any) throw tx::OperationFailure(noSectionText);
  // The default sheet goes last, when at least one section sheet is sure to exist, since an Excel
  // workbook must have a sheet. None of the section titles may be "Sheet1", or that section would
  // be removed here.
  book.removeSheet(QStringLiteral("Sheet1"));
  return book;
}

// The milliseconds since 1970 in UTC keep the names of successive exports apart and don't depend
// on the time zone: one second after the epoch gives a name ending in "1000.xlsx".
QString workbookFileName(const QDateTime& now) {
  return QStringLiteral("Talvorix_Reports_") + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".xlsx");
}

}  // namespace reportexports
