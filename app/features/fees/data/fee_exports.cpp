#include "app/features/fees/data/fee_exports.h"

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

PagedDocument statement(const tx::JsonList& rows, const StatementFonts& fonts, const QDate& today) {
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
  QList<QStringList> cells;
  cells.reserve(rows.size());
  for (const Json& row : rows) {
    const double a = feerows::amountOf(row), p = feerows::paidOf(row), r = feerows::remainingOf(row);
    amount += a;
    paid += p;
    remaining += r;
    cells << QStringList{feerows::statusText(tx::field(row, "status")),
                         feerows::formatAmount(r),
                         feerows::formatAmount(p),
                         feerows::formatAmount(a),
                         feerows::formatMonth(tx::field(row, "fee_month")),
                         feerows::courseName(row),
                         feerows::studentName(row)};
  }
  const QString shekel = QStringLiteral(" ₪");
  doc.add(wrap({text(QStringLiteral("عدد السجلات: ") + QString::number(rows.size()), body),
                text(QStringLiteral("إجمالي الرسوم: ") + feerows::formatAmount(amount) + shekel, body),
                text(QStringLiteral("إجمالي المحصل: ") + feerows::formatAmount(paid) + shekel, body),
                text(QStringLiteral("إجمالي المتبقي: ") + feerows::formatAmount(remaining) + shekel, body)},
               18, 8));
  doc.add(gap(16));

  Table table;
  // Laid out physically from left to right, so that the student stands at the right edge.
  table.leftToRight = true;
  table.headers = {QStringLiteral("الحالة"), QStringLiteral("المتبقي"), QStringLiteral("المدفوع"),
                   QStringLiteral("الرسوم"), QStringLiteral("الشهر"),   QStringLiteral("المقرر"),
                   QStringLiteral("الطالب")};
  table.rows = std::move(cells);
  table.align = QList<Align>(7, Align::Right);
  table.headerStyle = TextStyle::of(fonts.arabicBold, 9, Qt::white, {fonts.latinBold, fonts.latin});
  table.bodyStyle = TextStyle::of(fonts.arabic, 8, Qt::black, {fonts.latin});
  table.headerFill = QColor(0x17, 0x36, 0x5D);
  table.alternateFill = QColor(0xF3, 0xF6, 0xFA);
  table.borderWidth = 0.5;
  table.repeatHeader = true;
  doc.addTable(std::move(table));
  return doc;
}

XlsxWorkbook workbook(const tx::JsonList& rows) {
  XlsxWorkbook book = XlsxWorkbook::withDefaultSheet();
  XlsxWorkbook::Sheet& sheet = book.sheet(sheetName);
  sheet.appendTextRow({QStringLiteral("اسم الطالب"), QStringLiteral("رقم الطالب"), QStringLiteral("الصف"),
                       QStringLiteral("المقرر"), QStringLiteral("الشهر"), QStringLiteral("الرسوم"),
                       QStringLiteral("المدفوع"), QStringLiteral("المتبقي"), QStringLiteral("حالة الدفع")});
  for (const Json& row : rows) {
    sheet.appendRow({feerows::studentName(row), tx::textOf(row, "student_number"), tx::textOf(row, "student_grade"),
                     feerows::courseName(row), feerows::formatMonth(tx::field(row, "fee_month")),
                     feerows::amountOf(row), feerows::paidOf(row), feerows::remainingOf(row),
                     feerows::statusText(tx::field(row, "status"))});
  }
  return book;
}

}  // namespace feeexports
