// What the spreadsheet layer costs over calling libxlsxwriter directly.
//
// 10,000 rows of nine cells (six texts, three numbers: the fee list's shape) become .xlsx bytes:
//   xlsx_vs_bare_libxlsxwriter: XlsxWorkbook (rows appended, encode() to bytes) against bare
//     libxlsxwriter calls writing the same cells from the same strings into a temporary file
//     that is then read back.
// Both sides are repeated alternately; each figure is the median; the ratio is layer / bare.

#include "platform/docs/xlsx_workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <xlsxwriter.h>

using namespace tx::docs;

namespace {

constexpr int kRows = 10000;

// Needs at least one value, since with none the even branch would index below zero. The vector is
// taken by value, so sorting leaves the caller's run order alone. Seven times give the fourth
// smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double timeMs(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return double(t.nsecsElapsed()) / 1e6;
}

// Texts stay QString here, so turning them into UTF-8 falls inside the timed work of the bare
// side.
struct Row {
  QString name, number, grade, course, month, status;
  double amount, paid, remaining;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList headers = {"اسم الطالب", "رقم الطالب", "الصف",    "المقرر",    "الشهر",
                               "الرسوم",     "المدفوع",    "المتبقي", "حالة الدفع"};
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    // The cycles of 7 and 4 vary the figures: i = 5 gives amount 375, paid 50 and remaining 325.
    // Remaining never drops below 100 (i = 7: 250 - 150).
    const double amount = 250 + i % 7 * 25, paid = (i % 4) * 50.0;
    rows.push_back({QStringLiteral("طالب رقم %1").arg(i + 1), QStringLiteral("S-%1").arg(100000 + i),
                    QString::number(9 + i % 4), QStringLiteral("الرياضيات للصف %1").arg(9 + i % 4),
                    QStringLiteral("2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')), QStringLiteral("مدفوع جزئيًا"),
                    amount, paid, amount - paid});
  }

  auto layer = [&]() -> QByteArray {
    XlsxWorkbook book;
    auto& sheet = book.sheet(QStringLiteral("التقرير المالي"));
    // Rows are appended, so the headers must go in before the data.
    sheet.appendTextRow(headers);
    for (const Row& r : rows)
      sheet.appendRow({r.name, r.number, r.grade, r.course, r.month, r.amount, r.paid, r.remaining, r.status});
    return book.encode();
  };

  auto bare = [&]() -> QByteArray {
    // Declared first so that it is destroyed last: the output file is read and closed before the
    // directory is removed with it.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bare.xlsx")));
    const QByteArray tmp = QFile::encodeName(dir.path());
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, QStringLiteral("التقرير المالي").toUtf8().constData());
    for (int c = 0; c < headers.size(); ++c) worksheet_write_string(ws, 0, c, headers[c].toUtf8().constData(), nullptr);
    // Row 0 holds the headers, so the data starts at 1.
    lxw_row_t r = 1;
    for (const Row& row : rows) {
      worksheet_write_string(ws, r, 0, row.name.toUtf8().constData(), nullptr);
      worksheet_write_string(ws, r, 1, row.number.toUtf8().constData(), nullptr);
      worksheet_write_string(ws, r, 2, row.grade.toUtf8().constData(), nullptr);
      worksheet_write_string(ws, r, 3, row.course.toUtf8().constData(), nullptr);
      worksheet_write_string(ws, r, 4, row.month.toUtf8().constData(), nullptr);
      worksheet_write_number(ws, r, 5, row.amount, nullptr);
      worksheet_write_number(ws, r, 6, row.paid, nullptr);
      worksheet_write_number(ws, r, 7, row.remaining, nullptr);
      worksheet_write_string(ws, r, 8, row.status.toUtf8().constData(), nullptr);
      ++r;
    }
    // Closing is what writes the file, so it must come before the read. A failure gives empty
    // bytes, which the "PK" check in the loop below turns into exit code 1.
    if (workbook_close(book) != LXW_NO_ERROR) return {};
    QFile f(QFile::decodeName(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };

  QByteArray kept;
  std::vector<double> a, b;
  for (int rep = 0; rep < 7; ++rep) {
    for (int side = 0; side < 2; ++side) {
      // Even repetitions run the layer first and odd ones the bare side: at rep 1, side 0 compares
      // true with false and picks bare.
      const bool layerNow = (side == 0) == (rep % 2 == 0);
      (layerNow ? a : b).push_back(timeMs([&] { kept = layerNow ? layer() : bare(); }));
      // An .xlsx file is a ZIP archive, whose bytes begin with "PK".
      if (!kept.startsWith("PK")) {
        std::fprintf(stderr, "no workbook written\n");
        return 1;
      }
      // Frees the bytes outside the timer, so the next run is not charged for releasing them.
      kept.clear();
    }
  }
  const double layerMs = median(a), bareMs = median(b);
  std::printf(
      "xlsx_vs_bare_libxlsxwriter ratio=%.2f (XlsxWorkbook %.1f ms, bare libxlsxwriter %.1f ms, %d x 9 cells, goal <= "
      "1.2)\n",
      layerMs / bareMs, layerMs, bareMs, kRows);
  return 0;
}
