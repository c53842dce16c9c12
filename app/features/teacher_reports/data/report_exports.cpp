#include "app/features/teacher_reports/data/report_exports.h"

#include "platform/failures/failures.h"

#include <QFile>

using tx::Json;
using namespace tx::docs;

namespace reportexports {

const QString noSectionText = QStringLiteral("حدد نوع تقرير واحدًا على الأقل.");
const QString emptyWorkbookText = QStringLiteral("تعذر إنشاء ملف Excel.");

namespace {

enum class Kind { Plain, Date, Money, YesNo };

struct ExportColumn {
  QString header;
  const char* key;
  Kind kind = Kind::Plain;
};

struct ExportTable {
  QString key;
  QString title;
  QList<ExportColumn> columns;
};

const QList<ExportTable>& pdfTables() {
  static const QList<ExportTable> tables = {
      {QStringLiteral("enrollments"),
       QStringLiteral("قائمة الطلاب"),
       {{QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("الرقم"), "student_number"},
        {QStringLiteral("الحالة"), "status"},
        {QStringLiteral("تاريخ التسجيل"), "created_at", Kind::Date},
        {QStringLiteral("بداية الاشتراك"), "start_date", Kind::Date}}},
      {QStringLiteral("attendance"),
       QStringLiteral("الحضور والغياب"),
       {{QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("التاريخ"), "attendance_date", Kind::Date},
        {QStringLiteral("الحالة"), "status"},
        {QStringLiteral("طريقة التسجيل"), "method"}}},
      {QStringLiteral("attempts"),
       QStringLiteral("درجات الاختبارات"),
       {{QStringLiteral("الاختبار"), "exam_title"},
        {QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("الدرجة"), "score"},
        {QStringLiteral("الدرجة القصوى"), "max_score"},
        {QStringLiteral("تاريخ التسليم"), "submitted_at", Kind::Date}}},
      {QStringLiteral("assignments"),
       QStringLiteral("الواجبات والتسليم"),
       {{QStringLiteral("الواجب"), "assignment_title"},
        {QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("حالة التسليم"), "submission_status"},
        {QStringLiteral("الدرجة"), "score"},
        {QStringLiteral("التاريخ"), "submitted_at", Kind::Date}}},
      {QStringLiteral("fees"),
       QStringLiteral("جدول الرسوم"),
       {{QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("الشهر"), "fee_month", Kind::Date},
        {QStringLiteral("الرسوم"), "amount", Kind::Money},
        {QStringLiteral("المدفوع"), "paid", Kind::Money},
        {QStringLiteral("الحالة"), "status"},
        {QStringLiteral("الاستحقاق"), "due_date", Kind::Date}}},
      {QStringLiteral("payments"),
       QStringLiteral("المدفوعات"),
       {{QStringLiteral("الطالب"), "student_name"},
        {QStringLiteral("المبلغ"), "amount", Kind::Money},
        {QStringLiteral("التاريخ"), "payment_date", Kind::Date},
        {QStringLiteral("طريقة الدفع"), "payment_method"},
        {QStringLiteral("رقم الإيصال"), "receipt_number"}}},
  };
  return tables;
}

// Sheet names are those of the tables above where they agree; the columns differ.
const QList<ExportTable>& sheetTables() {
  static const QList<ExportTable> tables = {
      {QStringLiteral("enrollments"),
       QStringLiteral("الطلاب"),
       {{QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("رقم الطالب"), "student_number"},
        {QStringLiteral("الصف"), "student_grade"},
        {QStringLiteral("حالة التسجيل"), "status"},
        {QStringLiteral("تاريخ التسجيل"), "created_at", Kind::Date},
        {QStringLiteral("بداية الاشتراك"), "start_date", Kind::Date},
        {QStringLiteral("الرسوم"), "fee"},
        {QStringLiteral("المدفوع"), "paid"}}},
      {QStringLiteral("attendance"),
       QStringLiteral("الحضور والغياب"),
       {{QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("رقم الطالب"), "student_number"},
        {QStringLiteral("التاريخ"), "attendance_date", Kind::Date},
        {QStringLiteral("الحالة"), "status"},
        {QStringLiteral("طريقة التسجيل"), "method"},
        {QStringLiteral("ملاحظات"), "notes"}}},
      {QStringLiteral("attempts"),
       QStringLiteral("درجات الاختبارات"),
       {{QStringLiteral("الاختبار"), "exam_title"},
        {QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("رقم الطالب"), "student_number"},
        {QStringLiteral("الدرجة"), "score"},
        {QStringLiteral("الدرجة القصوى"), "max_score"},
        {QStringLiteral("تاريخ التسليم"), "submitted_at", Kind::Date},
        {QStringLiteral("النتيجة منشورة"), "result_published", Kind::YesNo}}},
      {QStringLiteral("assignments"),
       QStringLiteral("الواجبات والتسليم"),
       {{QStringLiteral("الواجب"), "assignment_title"},
        {QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("رقم الطالب"), "student_number"},
        {QStringLiteral("حالة التسليم"), "submission_status"},
        {QStringLiteral("الدرجة"), "score"},
        {QStringLiteral("الدرجة القصوى"), "max_score"},
        {QStringLiteral("تاريخ التسليم"), "submitted_at", Kind::Date}}},
      {QStringLiteral("fees"),
       QStringLiteral("جدول الرسوم"),
       {{QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("رقم الطالب"), "student_number"},
        {QStringLiteral("الشهر"), "fee_month", Kind::Date},
        {QStringLiteral("الرسوم"), "amount"},
        {QStringLiteral("المدفوع"), "paid"},
        {QStringLiteral("الحالة"), "status"},
        {QStringLiteral("تاريخ الاستحقاق"), "due_date", Kind::Date},
        {QStringLiteral("ملاحظات"), "notes"}}},
      {QStringLiteral("payments"),
       QStringLiteral("المدفوعات"),
       {{QStringLiteral("اسم الطالب"), "student_name"},
        {QStringLiteral("المبلغ"), "amount"},
        {QStringLiteral("تاريخ الدفع"), "payment_date", Kind::Date},
        {QStringLiteral("طريقة الدفع"), "payment_method"},
        {QStringLiteral("رقم المرجع"), "reference_number"},
        {QStringLiteral("رقم الإيصال"), "receipt_number"},
        {QStringLiteral("ملاحظات"), "notes"}}},
  };
  return tables;
}

QString pdfCell(const Json& row, const ExportColumn& column) {
  const Json& value = tx::field(row, column.key);
  switch (column.kind) {
    case Kind::Date: return reportrows::dateText(value);
    case Kind::Money: return reportrows::moneyText(value);
    case Kind::YesNo: return value.is_boolean() && value.get<bool>() ? QStringLiteral("نعم") : QStringLiteral("لا");
    case Kind::Plain: break;
  }
  return value.is_null() ? QString() : tx::textOf(value);
}

XlsxCell sheetCell(const Json& row, const ExportColumn& column) {
  const Json& value = tx::field(row, column.key);
  switch (column.kind) {
    case Kind::Date: return reportrows::dateText(value);
    case Kind::YesNo: return value.is_boolean() && value.get<bool>() ? QStringLiteral("نعم") : QStringLiteral("لا");
    case Kind::Money:
    case Kind::Plain: break;
  }
  if (value.is_number()) return value.get<double>();
  return value.is_null() ? QString() : tx::textOf(value);
}

}  // namespace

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
  if (!file.open(QIODevice::ReadOnly) || !assets.logo.loadFromData(file.readAll()))
    throw tx::OperationFailure(QStringLiteral("Unable to load asset: \"") + key + QStringLiteral("\"."));
  return assets;
}

QList<PdfSection> pdfSections(const reportrows::Report& report, const reportrows::Filter& filter,
                              const QSet<QString>& ticked) {
  QList<PdfSection> out;
  for (const ExportTable& table : pdfTables()) {
    if (!ticked.contains(table.key)) continue;
    PdfSection section{table.key, table.title, {}, {}};
    for (const ExportColumn& column : table.columns) section.headers << column.header;
    for (const Json& row : reportrows::sectionRows(report, table.key, filter)) {
      QStringList cells;
      for (const ExportColumn& column : table.columns) cells << pdfCell(row, column);
      section.rows << cells;
    }
    out << section;
  }
  return out;
}

PagedDocument pdf(const QList<PdfSection>& sections, const QString& courseTitle, const QDate& today,
                  const Assets& assets) {
  if (sections.isEmpty()) throw tx::OperationFailure(noSectionText);
  PagedDocument doc(PageSetup::a4(QPageLayout::Portrait, QMarginsF(56.69, 56.69, 56.69, 56.69)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(QStringLiteral("تقارير المعلم"));
  const auto boldAt = [&assets](qreal size) { return TextStyle::of(assets.bold, size, Qt::black, assets.latinBold); };
  const auto baseAt = [&assets](qreal size) { return TextStyle::of(assets.base, size, Qt::black, assets.latin); };

  // The head: the logo at the start side, the platform's name and the report's at the other end.
  ElementPtr names = column({text(QStringLiteral("Talvorix"), boldAt(18), TextOptions{.align = Align::End}),
                             text(QStringLiteral("تقارير المعلم"), boldAt(15), TextOptions{.align = Align::End})},
                            2);
  doc.add(row({{picture(assets.logo, 48, Align::Start), 0}, {names, 1}}, 12, CrossAlign::Center));
  doc.add(gap(8));
  doc.add(text(QStringLiteral("المقرر: ") + courseTitle, boldAt(12)));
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

XlsxWorkbook workbook(const reportrows::Report& report, const reportrows::Filter& filter, const QSet<QString>& ticked) {
  XlsxWorkbook book = XlsxWorkbook::withDefaultSheet();
  bool any = false;
  for (const ExportTable& table : sheetTables()) {
    if (!ticked.contains(table.key)) continue;
    any = true;
    XlsxWorkbook::Sheet& sheet = book.sheet(table.title);
    QStringList headers;
    for (const ExportColumn& column : table.columns) headers << column.header;
    sheet.appendTextRow(headers);
    for (const Json& row : reportrows::sectionRows(report, table.key, filter)) {
      std::vector<XlsxCell> cells;
      cells.reserve(table.columns.size());
      for (const ExportColumn& column : table.columns) cells.push_back(sheetCell(row, column));
      sheet.appendRow(std::move(cells));
    }
  }
  if (!any) throw tx::OperationFailure(noSectionText);
  book.removeSheet(QStringLiteral("Sheet1"));
  return book;
}

QString workbookFileName(const QDateTime& now) {
  return QStringLiteral("Talvorix_Reports_") + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".xlsx");
}

}  // namespace reportexports
