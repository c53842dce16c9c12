// Paged PDF documents, read back with poppler: Arabic text in logical order, embedded fonts,
// page sizes, blocks kept whole, the repeated table header, the "n / N" footer, and the same
// pages painted to a printer.

#include "docs_test_util.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"

#include <QApplication>
#include <QMap>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace tx::docs;

namespace {

struct Fonts {
  LoadedFont regular, bold;
};

Fonts amiri() {
  return {FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf")),
          FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Bold.ttf"))};
}

// The page's text layer as a reader copies it: presentation forms folded to their letters.
QString pageText(const QString& pdf, int page) {
  return docs_test::run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                      QString::number(page), pdf, QStringLiteral("-")})
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

QSizeF pageSize(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                     .match(docs_test::run(QStringLiteral("pdfinfo"), {pdf}).out);
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}
bool near(QSizeF a, QSizeF b) {
  return std::abs(a.width() - b.width()) < 0.6 && std::abs(a.height() - b.height()) < 0.6;
}

QString info(const QString& pdf) { return docs_test::run(QStringLiteral("pdfinfo"), {pdf}).out; }

int pages(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Words with their boxes, from poppler's layout output.
struct Word {
  QString text;
  double xMin, yMin, xMax;
  int page;
};
QList<Word> words(const QString& pdf) {
  const QString html =
      docs_test::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).out;
  QList<Word> out;
  int page = 0;
  static const QRegularExpression re(QStringLiteral(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QLatin1String("<page"))) {
      ++page;
      continue;
    }
    out.push_back({m.captured(4).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble(),
                   m.captured(2).toDouble(), m.captured(3).toDouble(), page});
  }
  return out;
}
const Word* find(const QList<Word>& ws, const QString& text) {
  for (const Word& w : ws)
    if (w.text == text) return &w;
  return nullptr;
}

PagedDocument statement(int rows, const Fonts& f) {
  PagedDocument doc(PageSetup::a4(QPageLayout::Landscape, QMarginsF(24, 24, 24, 24)));
  doc.setTitle(QStringLiteral("كشف الرسوم"));
  doc.add(text(QStringLiteral("Talvorix"), TextStyle::of(f.bold, 18), TextOptions{Align::Center, Qt::LeftToRight}));
  doc.add(text(QStringLiteral("التقرير المالي للمعلم"), TextStyle::of(f.bold, 16), TextOptions{Align::Center}));
  Table t;
  t.headers = QStringList{QStringLiteral("الطالب"), QStringLiteral("المقرر"), QStringLiteral("الرسوم")};
  for (int i = 0; i < rows; ++i)
    t.rows << QStringList{QStringLiteral("طالب %1").arg(i + 1), QStringLiteral("رياضيات"),
                          QString::number(100 + i) + QStringLiteral(".00")};
  t.headerStyle = TextStyle::of(f.bold, 9, Qt::white);
  t.bodyStyle = TextStyle::of(f.regular, 8);
  t.headerFill = QColor(0x17, 0x36, 0x5D);
  t.alternateFill = QColor(0xF3, 0xF6, 0xFA);
  t.align = {Align::Right, Align::Right, Align::Right};
  doc.addTable(t);
  const LoadedFont reg = f.regular;
  doc.setFooter(
      [reg](int page, int count) {
        return text(QStringLiteral("Talvorix  •  %1 / %2").arg(page).arg(count),
                    TextStyle::of(reg, 9, QColor(0x61, 0x61, 0x61)), TextOptions{Align::Center});
      },
      12);
  return doc;
}

// The document printed to a PDF file by a high-resolution printer, as the print dialog would.
QString printedPdf(const PagedDocument& doc, const QString& name) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString path = docs_test::outputPath(QStringLiteral("test-output/docs"), name);
  printer.setOutputFileName(path);
  doc.preparePrinter(printer);
  doc.render(&printer);
  return path;
}
}  // namespace

class TstDocsPdf : public QObject {
  Q_OBJECT

 private slots:
  void arabicTextIsEmbeddedAndReadsInLogicalOrder() {
    const Fonts f = amiri();
    PagedDocument doc(PageSetup::a4(QPageLayout::Portrait, QMarginsF(34, 34, 34, 34)));
    doc.add(text(QStringLiteral("تقرير الدعم الفني - Talvorix"), TextStyle::of(f.bold, 20), TextOptions{Align::Right}));
    doc.add(gap(12));
    doc.addParagraph(QStringLiteral("ملخص الإجراء: تمت معالجة الطلب"), TextStyle::of(f.regular, 11));
    const QString pdf = docs_test::writeTemp(QStringLiteral("arabic.pdf"), doc.toPdf());
    const QString t = pageText(pdf, 1);
    QVERIFY2(t.contains(QStringLiteral("تقرير الدعم الفني")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("ملخص الإجراء")) && t.contains(QStringLiteral("تمت معالجة الطلب")),
             qPrintable(t));
    QVERIFY(t.contains(QStringLiteral("Talvorix")));
    const QString fonts = docs_test::run(QStringLiteral("pdffonts"), {pdf}).out;
    QVERIFY2(fonts.contains(QStringLiteral("Amiri")), qPrintable(fonts));
    for (const QString& line : fonts.split(u'\n'))
      if (line.contains(QStringLiteral("Amiri")))
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\\byes\\b"))), qPrintable(line));
    QVERIFY2(near(pageSize(pdf), QSizeF(595.28, 841.89)), qPrintable(info(pdf)));
  }

  void texSourceAndLatinStayReadableInRightToLeftLines() {
    const Fonts f = amiri();
    PagedDocument doc;
    doc.addParagraph(QStringLiteral("احسب قيمة \\frac{1}{2} + x ثم اكتب الناتج"), TextStyle::of(f.regular, 12));
    doc.addParagraph(QStringLiteral("المعادلة: ") + isolateLtr(QStringLiteral("\\text{جا}(س)^2 = 1")),
                     TextStyle::of(f.regular, 12));
    const QString pdf = docs_test::writeTemp(QStringLiteral("latex.pdf"), doc.toPdf());
    const QString t = pageText(pdf, 1);
    QVERIFY2(t.contains(QStringLiteral("\\frac{1}{2} + x")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("احسب قيمة")), qPrintable(t));
    // Isolated LaTeX keeps its left-to-right order around the Arabic inside it, numbers after
    // an Arabic letter included: \text{..} then (س)^2 then = then 1, from left to right.
    const QList<Word> ws = words(pdf);
    const Word *text = nullptr, *power = nullptr, *equals = find(ws, QStringLiteral("=")),
               *one = find(ws, QStringLiteral("1"));
    for (const Word& w : ws) {
      if (w.text.startsWith(QStringLiteral("\\text"))) text = &w;
      if (w.text.contains(QStringLiteral("^2"))) power = &w;
    }
    QVERIFY(text && power && equals && one);
    QVERIFY(text->xMin < power->xMin && power->xMin < equals->xMin && equals->xMin < one->xMin);
  }

  // Signs and numbers in a right-to-left line, read back from the page: the words that hold no
  // Arabic letter, from left to right (the Arabic words come out letter by letter and are left
  // out), and the text a reader copies. The island of a number or a Latin word starts at its
  // first digit or letter (a sign written right before a number goes with it); "=" and the final
  // full stop stay where the bidi algorithm puts them in the right-to-left line.
  void signsAndNumbersInRightToLeftLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("leftToRight");
    QTest::addColumn<QString>("copied");
    QTest::addRow("sentence with a unit")
        << QStringLiteral("المساحة = 400 m².") << QStringList{".400", "m2", "="} << QStringLiteral("المساحة = .400 m2");
    QTest::addRow("negative number") << QStringLiteral("الناتج = -5") << QStringList{"-5", "="}
                                     << QStringLiteral("الناتج = -5");
    QTest::addRow("negative number inside")
        << QStringLiteral("درجة الحرارة -12 درجة") << QStringList{"-12"} << QStringLiteral("-12");
    QTest::addRow("signed terms") << QStringLiteral("الحل: x = -3 أو x = +7")
                                  << QStringList{"x", "=", "+7", "x", "=", "-3", ":"} << QStringLiteral("x = -3");
    // A score reads as written, as on screen; a list of answers runs the way the line reads.
    QTest::addRow("score") << QStringLiteral("الدرجة: 5.50 / 8") << QStringList{"5.50", "/", "8", ":"}
                           << QStringLiteral("5.50");
    QTest::addRow("list of numbers") << QStringLiteral("إجاباتك: -3، 0، 2.5، 7")
                                     << QStringList{"7", "2.5", "0", "-3", ":"} << QStringLiteral("2.5");
  }
  void signsAndNumbersInRightToLeftLines() {
    QFETCH(QString, line);
    QFETCH(QStringList, leftToRight);
    QFETCH(QString, copied);
    const Fonts f = amiri();
    PagedDocument doc;
    doc.addParagraph(line, TextStyle::of(f.regular, 14));
    const QString pdf = docs_test::writeTemp(QStringLiteral("signs.pdf"), doc.toPdf());
    QList<Word> ws = words(pdf);
    std::sort(ws.begin(), ws.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    QStringList shown;
    for (const Word& w : ws) {
      // The Arabic comma stays with the number before it; the number is what is compared.
      const QString word = QString(w.text).remove(QChar(0x060C));
      if (!word.isEmpty() && !word.contains(arabic)) shown << word;
    }
    QCOMPARE(shown.join(u' '), leftToRight.join(u' '));
    const QString t = pageText(pdf, 1);
    QVERIFY2(t.contains(copied), qPrintable(t));
  }

  // Decimal points and full stops are part of the text a reader copies: "2.5" reads "2.5", not
  // "2 5", whether the number stands alone, in an Arabic line or after an option's letter, and an
  // option's or a sentence's full stop is there (where poppler puts punctuation in a right-to-left
  // line is its own affair: only that it is there is checked).
  void decimalPointsAndFullStopsReadBack_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<int>("stops");
    QTest::addRow("decimal alone") << QStringLiteral("2.5") << int(Qt::RightToLeft) << QStringList{"2.5"} << 1;
    QTest::addRow("decimal in an Arabic line")
        << QStringLiteral("الناتج يساوي 2.5 تقريبًا") << int(Qt::RightToLeft) << QStringList{"2.5", "الناتج يساوي"} << 1;
    QTest::addRow("mark with a decimal") << QStringLiteral("الدرجة: 7.25 من 10") << int(Qt::RightToLeft)
                                         << QStringList{"7.25", "10"} << 1;
    QTest::addRow("option letter and its full stop")
        << QStringLiteral("أ. 12.5 سم") << int(Qt::RightToLeft) << QStringList{"12.5", "أ"} << 2;
    QTest::addRow("sentence ending in a full stop")
        << QStringLiteral("كل عدد أولي هو عدد فردي.") << int(Qt::RightToLeft) << QStringList{"عدد فردي"} << 1;
    QTest::addRow("Latin line") << QStringLiteral("Total 3.75 points.") << int(Qt::LeftToRight)
                                << QStringList{"3.75", "points"} << 2;
  }
  void decimalPointsAndFullStopsReadBack() {
    QFETCH(QString, line);
    QFETCH(int, direction);
    QFETCH(QStringList, copied);
    QFETCH(int, stops);
    const Fonts f = amiri();
    PagedDocument doc;
    doc.add(text(line, TextStyle::of(f.regular, 14), TextOptions{Align::Start, Qt::LayoutDirection(direction)}));
    doc.addParagraph(line, TextStyle::of(f.bold, 12));
    const QString pdf = docs_test::writeTemp(QStringLiteral("decimals.pdf"), doc.toPdf());
    const QStringList lines = pageText(pdf, 1).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    // Both the regular and the bold face, each with a variant of its own.
    for (const QString& shown : lines.mid(0, 2)) {
      for (const QString& part : copied)
        QVERIFY2(shown.contains(part), qPrintable(part + QStringLiteral(" in: ") + shown));
      QVERIFY2(shown.count(u'.') == stops, qPrintable(shown));
    }
  }

  void alignmentSidesAndRowOrder() {
    const Fonts f = amiri();
    PagedDocument doc;  // right to left
    const TextStyle s = TextStyle::of(f.regular, 11);
    doc.add(text(QStringLiteral("يمين"), s, TextOptions{Align::Right}));
    doc.add(text(QStringLiteral("يسار"), s, TextOptions{Align::Left}));
    doc.add(text(QStringLiteral("بداية"), s, TextOptions{Align::Start}));
    doc.add(text(QStringLiteral("نهاية"), s, TextOptions{Align::End}));
    doc.add(row({{text(QStringLiteral("أول"), s)}, {text(QStringLiteral("ثاني"), s)}}, 8));
    const QString pdf = docs_test::writeTemp(QStringLiteral("align.pdf"), doc.toPdf());
    // poppler gives Arabic glyphs one by one: a line's extent is that of its glyphs.
    const QList<Word> ws = words(pdf);
    QMap<int, QPair<double, double>> lines;  // by line top
    for (const Word& w : ws) {
      auto& e = lines[qRound(w.yMin)];
      e.first = e.second == 0 ? w.xMin : std::min(e.first, w.xMin);
      e.second = std::max(e.second, w.xMax);
    }
    QCOMPARE(lines.size(), 5);
    const auto l = lines.values();
    const double mid = 595.28 / 2;
    QVERIFY(l[0].first > mid);   // right
    QVERIFY(l[1].second < mid);  // left
    QVERIFY(l[2].first > mid);   // start of a right-to-left page: right
    QVERIFY(l[3].second < mid);  // end: left
    // In a row the first child stands at the right.
    const Word* first = find(ws, QStringLiteral("أ"));
    const Word* second = find(ws, QStringLiteral("ث"));
    QVERIFY(first && second);
    QVERIFY(second->xMax < first->xMin);
  }

  void tableHeaderRepeatsAndFooterCountsPages() {
    const Fonts f = amiri();
    const PagedDocument doc = statement(120, f);
    const QString pdf = docs_test::writeTemp(QStringLiteral("statement.pdf"), doc.toPdf());
    const int n = pages(pdf);
    QVERIFY2(n >= 3, qPrintable(info(pdf)));
    QCOMPARE(doc.pageCount(), n);
    QVERIFY2(near(pageSize(pdf), QSizeF(841.89, 595.28)), qPrintable(info(pdf)));
    for (int p = 1; p <= n; ++p) {
      const QString t = pageText(pdf, p);
      QVERIFY2(t.contains(QStringLiteral("الطالب")) && t.contains(QStringLiteral("الرسوم")),
               qPrintable(QString::number(p)));
      QVERIFY2(t.contains(QStringLiteral("%1 / %2").arg(p).arg(n)), qPrintable(t.right(200)));
      // The title block only once, on the first page.
      QCOMPARE(t.contains(QStringLiteral("التقرير المالي للمعلم")), p == 1);
    }
    // Rows keep their order across pages: the last row is on the last page.
    QVERIFY(pageText(pdf, n).contains(QStringLiteral("طالب 120")));
    QVERIFY(!pageText(pdf, 1).contains(QStringLiteral("طالب 120")));
  }

  // Pages are laid out, painted and let go one at a time. Rows made as they are laid out give the
  // same pages as rows held; pages painted as they are laid out (no footer to count for) break
  // where counted pages do (pageCount(), and the printer, which counts before it paints); every
  // row stands once, in order, under the header row.
  void longTableFlowsPageByPage() {
    const Fonts f = amiri();
    constexpr int kRows = 700;
    const auto cells = [](qsizetype r) {
      return QStringList{QStringLiteral("طالب %1").arg(r + 1), QStringLiteral("row%1").arg(r, 4, 10, QLatin1Char('0')),
                         QString::number(100 + r) + QStringLiteral(".00")};
    };
    const auto make = [&](bool later) {
      PagedDocument doc(PageSetup::a4(QPageLayout::Landscape, QMarginsF(24, 24, 24, 24)));
      doc.setTitle(QStringLiteral("كشف الرسوم"));
      doc.add(text(QStringLiteral("التقرير المالي للمعلم"), TextStyle::of(f.bold, 16), TextOptions{Align::Center}));
      Table t;
      t.headers = QStringList{QStringLiteral("الطالب"), QStringLiteral("الرمز"), QStringLiteral("الرسوم")};
      if (later) {
        t.rowCount = kRows;
        t.rowAt = cells;
      } else {
        for (int r = 0; r < kRows; ++r) t.rows << cells(r);
      }
      t.headerStyle = TextStyle::of(f.bold, 9, Qt::white);
      t.bodyStyle = TextStyle::of(f.regular, 8);
      t.headerFill = QColor(0x17, 0x36, 0x5D);
      t.alternateFill = QColor(0xF3, 0xF6, 0xFA);
      doc.addTable(t);
      return doc;
    };
    // The row marks of each page, in the order read.
    static const QRegularExpression mark(QStringLiteral("row(\\d{4})"));
    const auto rowsByPage = [](const QString& pdf) {
      QList<QList<int>> out;
      for (int p = 1, n = pages(pdf); p <= n; ++p) {
        QList<int> marks;
        const QString t = pageText(pdf, p);
        for (auto it = mark.globalMatch(t); it.hasNext();) marks << it.next().captured(1).toInt();
        if (!t.contains(QStringLiteral("الطالب"))) marks.prepend(-1);  // a page without its header row
        out << marks;
      }
      return out;
    };
    const PagedDocument held = make(false), later = make(true);
    const QString heldPdf = docs_test::writeTemp(QStringLiteral("held.pdf"), held.toPdf());
    const QString laterPdf = docs_test::writeTemp(QStringLiteral("later.pdf"), later.toPdf());
    const QList<QList<int>> heldPages = rowsByPage(heldPdf);
    QVERIFY2(heldPages.size() >= 10, qPrintable(info(heldPdf)));
    // Counted on the measuring device by documents not yet written, and by the written ones,
    // which keep the count of the pages they painted until their content changes.
    QCOMPARE(make(false).pageCount(), int(heldPages.size()));
    QCOMPARE(make(true).pageCount(), int(heldPages.size()));
    QCOMPARE(held.pageCount(), int(heldPages.size()));
    PagedDocument grown = make(true);
    QCOMPARE(grown.pageCount(), int(heldPages.size()));
    for (int i = 0; i < 3; ++i) grown.add(gap(500));
    QCOMPARE(grown.pageCount(), int(heldPages.size()) + 3);
    QCOMPARE(pages(docs_test::writeTemp(QStringLiteral("grown.pdf"), grown.toPdf())), int(heldPages.size()) + 3);
    const auto shown = [](const QList<QList<int>>& pages) {
      QStringList out;
      for (const QList<int>& marks : pages) {
        QStringList page;
        for (int m : marks) page << QString::number(m);
        out << page.join(u' ');
      }
      return out;
    };
    QCOMPARE(shown(rowsByPage(laterPdf)), shown(heldPages));
    for (int p = 1; p <= int(heldPages.size()); ++p) QCOMPARE(pageText(laterPdf, p), pageText(heldPdf, p));
    QList<int> all;
    for (const QList<int>& marks : heldPages) all << marks;
    QCOMPARE(all.size(), kRows);
    for (int r = 0; r < kRows; ++r) QCOMPARE(all[r], r);

    QCOMPARE(pages(printedPdf(later, QStringLiteral("long-table.pdf"))), int(heldPages.size()));
  }

  void cardsAreNeverSplit() {
    const Fonts f = amiri();
    PagedDocument doc;
    const qreal room = doc.contentSize().height();
    doc.add(gap(room - 60));
    BoxStyle card;
    card.borderColor = QColor(0xE0, 0xE0, 0xE0);
    card.borderWidth = 0.7;
    card.radius = 7;
    card.padding = QMarginsF(11, 11, 11, 11);
    doc.add(box(column({text(QStringLiteral("بداية البطاقة"), TextStyle::of(f.bold, 12)), gap(40),
                        text(QStringLiteral("نهاية البطاقة"), TextStyle::of(f.regular, 11))}),
                card));
    const QString pdf = docs_test::writeTemp(QStringLiteral("card.pdf"), doc.toPdf());
    QCOMPARE(pages(pdf), 2);
    const QString second = pageText(pdf, 2);
    QVERIFY(second.contains(QStringLiteral("بداية البطاقة")) && second.contains(QStringLiteral("نهاية البطاقة")));
  }

  void aCardTallerThanAPageFails() {
    PagedDocument doc;
    doc.add(box(gap(doc.contentSize().height() + 1), BoxStyle{}));
    bool failed = false;
    try {
      doc.toPdf();
    } catch (const PageOverflowException& e) {
      failed = true;
      QVERIFY(e.text().contains(QStringLiteral("does not fit")));
    }
    QVERIFY(failed);
    QVERIFY_THROWS_EXCEPTION(PageOverflowException, doc.pageCount());
  }

  void longParagraphContinuesOnTheNextPage() {
    const Fonts f = amiri();
    PagedDocument doc;
    QStringList lines;
    for (int i = 1; i <= 90; ++i) lines << QStringLiteral("سطر رقم %1").arg(i);
    doc.addParagraph(lines.join(u'\n'), TextStyle::of(f.regular, 11));
    const QString pdf = docs_test::writeTemp(QStringLiteral("paragraph.pdf"), doc.toPdf());
    QVERIFY(pages(pdf) >= 2);
    QVERIFY(pageText(pdf, pages(pdf)).contains(QStringLiteral("سطر رقم 90")));
  }

  void samePagesOnAPrinter() {
    const Fonts f = amiri();
    PagedDocument doc = statement(60, f);
    const QString path = printedPdf(doc, QStringLiteral("printed.pdf"));
    QCOMPARE(pages(path), doc.pageCount());
    QVERIFY(info(path).contains(QStringLiteral("كشف الرسوم")));
    QVERIFY(pageText(path, 1).contains(QStringLiteral("1 / %1").arg(doc.pageCount())));
  }

  void picturesFormulasAndWrappedTexts() {
    const Fonts f = amiri();
    PagedDocument doc;
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(0x16, 0x70, 0x4A));
    doc.add(picture(image, 100));
    doc.add(formula(QStringLiteral("\\frac{a}{b} + \\sqrt{x}"), 14));
    std::vector<ElementPtr> totals;
    for (const char* t :
         {"عدد السجلات: 3", "إجمالي الرسوم: 300.00 ₪", "إجمالي المحصل: 100.00 ₪", "إجمالي المتبقي: 200.00 ₪"})
      totals.push_back(
          text(QString::fromUtf8(t),
               TextStyle::of(FontRegistry::load(QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf")), 10)));
    doc.add(wrap(totals, 18, 8));
    // Picture scaled to fit its box: 100 high, 200 wide.
    RenderContext ctx;
    QCOMPARE(qRound(doc.measure(picture(image, 100))), 100);
    const QString pdf = docs_test::writeTemp(QStringLiteral("mixed.pdf"), doc.toPdf());
    const QString t = pageText(pdf, 1);
    QVERIFY2(t.contains(QStringLiteral("إجمالي المتبقي")) && t.contains(QStringLiteral("200.00")), qPrintable(t));
    const QString images = docs_test::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out;
    QVERIFY2(images.split(u'\n').size() >= 4, qPrintable(images));
  }
};

QTEST_MAIN(TstDocsPdf)
#include "tst_docs_pdf.moc"
