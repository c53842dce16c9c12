// What the paged document layer costs over drawing the same table by hand.
//
// A 1,000-row, seven-column table of Arabic and numeric cells (the fee statement's shape: A4
// landscape, 24-point margins, a header row repeated on each page, grid lines, alternate row
// fill, a page footer) is made into PDF bytes:
//   table_pdf_vs_bare_writer: PagedDocument::toPdf() against a bare QPdfWriter loop that draws
//     the same strings into the same cells with QPainter::drawText, the same grid lines and
//     fills, breaking pages at the same row height.
// Both sides are repeated alternately; each figure is the median; the ratio is layer / bare.

#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"

#include "bench/pdf_bench_runs.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tx::docs;

namespace {

constexpr int kRows = 1000;

const QStringList kHeaders = {"الحالة", "المتبقي", "المدفوع", "الرسوم", "الشهر", "المقرر", "الطالب"};
const QStringList kStatus = {"مدفوع", "غير مدفوع", "مدفوع جزئيًا", "معفى"};

QList<QStringList> makeRows() {
  QList<QStringList> rows;
  for (int i = 0; i < kRows; ++i) {
    const double amount = 250 + i % 7 * 25, paid = (i % 4) * 50.0;
    rows << QStringList{kStatus[i % 4],
                        QString::number(amount - paid, 'f', 2),
                        QString::number(paid, 'f', 2),
                        QString::number(amount, 'f', 2),
                        QStringLiteral("2024-%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')),
                        QStringLiteral("الرياضيات للصف %1").arg(9 + i % 4),
                        QStringLiteral("طالب رقم %1").arg(i + 1)};
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const LoadedFont regular = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"));
  const LoadedFont bold = FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf"));
  const QList<QStringList> rows = makeRows();
  const QMarginsF margins(24, 24, 24, 24);
  const QSizeF page(841.89, 595.28);
  const qreal width = page.width() - margins.left() - margins.right();
  int layerPages = 0, barePages = 0;

  auto layer = [&]() -> QByteArray {
    PagedDocument doc(PageSetup::a4(QPageLayout::Landscape, margins));
    Table t;
    t.headers = kHeaders;
    t.rows = rows;
    t.leftToRight = true;
    t.align = QList<Align>(7, Align::Right);
    t.headerStyle = TextStyle::of(bold, 9, Qt::white);
    t.bodyStyle = TextStyle::of(regular, 8);
    t.headerFill = QColor(0x17, 0x36, 0x5D);
    t.alternateFill = QColor(0xF3, 0xF6, 0xFA);
    t.borderColor = Qt::black;
    t.borderWidth = 0.5;
    doc.addTable(t);
    const QByteArray pdf = doc.toPdf();
    layerPages = doc.pageCount();
    return pdf;
  };

  // The bare side uses the row height the layer found, so both draw the same pages.
  const qreal rowH = [&] {
    QBuffer sink;
    QPdfWriter probe(&sink);
    probe.setResolution(72);
    QFont f(regular.family);
    f.setPointSizeF(8);
    return QFontMetricsF(f, &probe).height() + 6;
  }();

  auto bare = [&]() -> QByteArray {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter writer(&buffer);
      writer.setResolution(72);
      writer.setPageLayout(
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
      QPainter p(&writer);
      QFont body(regular.family), head(bold.family);
      body.setPointSizeF(8);
      head.setPointSizeF(9);
      head.setBold(true);
      const qreal col = width / 7;
      const qreal bottom = page.height() - margins.bottom();
      const QPen grid(Qt::black, 0.5);
      auto drawRow = [&](const QStringList& cells, qreal y, bool header, int index) {
        const QRectF area(margins.left(), y, width, rowH);
        if (header) p.fillRect(area, QColor(0x17, 0x36, 0x5D));
        else if (index % 2 == 1) p.fillRect(area, QColor(0xF3, 0xF6, 0xFA));
        p.setFont(header ? head : body);
        for (int c = 0; c < 7; ++c) {
          const QRectF cell(margins.left() + c * col, y, col, rowH);
          p.setPen(header ? Qt::white : Qt::black);
          p.drawText(cell.adjusted(4, 3, -4, -3), Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute, cells[c]);
          p.setPen(grid);
          p.drawRect(cell);
        }
      };
      qreal y = margins.top();
      drawRow(kHeaders, y, true, -1);
      y += rowH;
      barePages = 1;
      for (int r = 0; r < rows.size(); ++r) {
        if (y + rowH > bottom) {
          writer.newPage();
          ++barePages;
          y = margins.top();
          drawRow(kHeaders, y, true, -1);
          y += rowH;
        }
        drawRow(rows[r], y, false, r);
        y += rowH;
      }
    }
    return buffer.data();
  };

  const auto times = bench::alternatePdfRuns(7, layer, bare);
  if (!times) return 1;
  const auto [layerMs, bareMs] = *times;
  std::printf(
      "table_pdf_vs_bare_writer ratio=%.2f (PagedDocument %.1f ms, %d pages; bare QPdfWriter %.1f ms, %d pages; %d "
      "rows, goal <= 1.5)\n",
      layerMs / bareMs, layerMs, layerPages, bareMs, barePages, kRows);
  return 0;
}
