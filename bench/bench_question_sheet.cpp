// What the question sheet's layout costs over writing its text alone.
//
// A 500-question bank of every type (multiple choice with four options, ordering with three
// items, true/false, short answer with a formula in the question, essay; no pictures), with the
// model answers, is made into PDF bytes:
//   question_sheet_vs_bare_writer: the sheet service's entries, layout and PDF writing against a
//     bare QPdfWriter loop that draws the same strings (header, question lines, option lines,
//     points, answer lines, footer) one line at a time with QPainter::drawText in the same fonts,
//     starting a new page when the next line would pass the bottom margin.
// Both sides are repeated alternately; each figure is the median; the ratio is sheet / bare.

#include "app/features/assessments/services/question_pdf_service.h"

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

using tx::Json;

namespace {

constexpr int kQuestions = 500;

std::string s(const QString& text) { return text.toStdString(); }

tx::JsonList makeBank() {
  tx::JsonList rows;
  for (int i = 0; i < kQuestions; ++i) {
    Json q = Json::object();
    q["id"] = s(QStringLiteral("q-%1").arg(i));
    q["points"] = i % 3 == 0 ? Json(1.5) : Json(2);
    q["explanation"] = i % 4 == 0 ? s(QStringLiteral("نراجع قاعدة الدرس رقم %1 قبل الحل").arg(i % 12 + 1)) : "";
    switch (i % 5) {
      case 0:
        q["question_type"] = "multiple_choice";
        q["question_text"] =
            s(QStringLiteral("ما ناتج ضرب العدد %1 في العدد %2 بعد طرح واحد من الناتج؟").arg(i).arg(i % 9 + 2));
        q["options"] = Json::array();
        for (int k = 0; k < 4; ++k)
          q["options"].push_back(
              {{"text", s(QStringLiteral("الناتج %1").arg(i * (i % 9 + 2) - 1 + k))}, {"isCorrect", k == 0}});
        q["correct_answer"] = 0;
        break;
      case 1:
        q["question_type"] = "ordering";
        q["question_text"] = s(QStringLiteral("رتب المراحل الآتية حسب حدوثها في التجربة رقم %1").arg(i));
        q["options"] = Json::array({{{"text", "الملاحظة"}, {"isCorrect", false}},
                                    {{"text", "الفرضية"}, {"isCorrect", false}},
                                    {{"text", "الاستنتاج"}, {"isCorrect", false}}});
        q["correct_answer"] = Json::array({"الملاحظة", "الفرضية", "الاستنتاج"});
        break;
      case 2:
        q["question_type"] = "true_false";
        q["question_text"] = s(QStringLiteral("العدد %1 عدد زوجي").arg(i));
        q["correct_answer"] = i % 2 == 0;
        break;
      case 3:
        q["question_type"] = "short_answer";
        q["question_text"] =
            s(QStringLiteral("احسب قيمة [[math:\\frac{%1}{2} + x^2]] عندما تكون س تساوي ثلاثة").arg(i));
        q["correct_answer"] = s(QStringLiteral("%1.5").arg(i / 2 + 9));
        break;
      default:
        q["question_type"] = "essay";
        q["question_text"] = s(QStringLiteral("اكتب فقرة قصيرة عن أهمية الماء للكائنات الحية في البيئة رقم %1").arg(i));
        q["correct_answer"] = "الماء أساس الحياة";
        break;
    }
    rows.push_back(std::move(q));
  }
  return rows;
}

// The strings of one question as the sheet prints them, one per line.
QStringList linesOf(const QuestionPdfService::SheetEntry& e, int number) {
  QStringList lines;
  lines << QString::number(number) + QStringLiteral("  ") + e.text + QStringLiteral("  (") + e.points +
               QStringLiteral(" درجات)");
  for (int k = 0; k < e.options.size(); ++k)
    lines << QuestionPdfService::optionLabel(k) + QStringLiteral(" ") + e.options[k].text.trimmed();
  if (!e.answer.is_null())
    lines << QStringLiteral("الإجابة النموذجية: ") + QuestionPdfService::answerText(e.answer, e.options);
  if (!e.explanation.trimmed().isEmpty()) lines << QStringLiteral("التوضيح: ") + e.explanation.trimmed();
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QuestionPdfService::Fonts fonts = QuestionPdfService::loadArabicFonts();
  const tx::JsonList bank = makeBank();
  const QString course = QStringLiteral("الرياضيات للصف التاسع"), title = QStringLiteral("بنك أسئلة المقرر");
  int sheetPages = 0, barePages = 0;

  auto sheet = [&]() -> QByteArray {
    QList<QuestionPdfService::SheetEntry> entries;
    entries.reserve(bank.size());
    for (const Json& row : bank) entries.append(QuestionPdfService::entryOf(row));
    const tx::docs::PagedDocument doc = QuestionPdfService::buildSheet(course, entries, true, title, fonts);
    return doc.toPdf();
  };

  auto bare = [&]() -> QByteArray {
    QList<QuestionPdfService::SheetEntry> entries;
    entries.reserve(bank.size());
    for (const Json& row : bank) entries.append(QuestionPdfService::entryOf(row));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter writer(&buffer);
      writer.setResolution(72);
      writer.setPageLayout(
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
      QPainter p(&writer);
      p.setLayoutDirection(Qt::RightToLeft);
      QFont body(fonts.regular.family), head(fonts.bold.family);
      body.setPointSizeF(11);
      head.setPointSizeF(12);
      head.setBold(true);
      const qreal left = 38, top = 34, width = 595.28 - 76, bottom = 841.89 - 38 - 24;
      const qreal lineH = QFontMetricsF(body, &writer).height();
      const Qt::Alignment right = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
      barePages = 1;
      qreal y = top;
      auto footer = [&] {
        p.setFont(body);
        p.drawText(QRectF(left, bottom + 12, width, lineH), Qt::AlignHCenter,
                   QStringLiteral("Talvorix  •  %1").arg(barePages));
      };
      auto draw = [&](const QString& text, const QFont& font) {
        if (y + lineH > bottom) {
          footer();
          writer.newPage();
          ++barePages;
          y = top;
        }
        p.setFont(font);
        p.drawText(QRectF(left, y, width, lineH), right, text);
        y += lineH;
      };
      draw(QStringLiteral("Talvorix"), head);
      draw(title, head);
      draw(course, body);
      draw(QStringLiteral("اسم الطالب:                    التاريخ:"), body);
      draw(QStringLiteral("الشعبة:                    الدرجة:"), body);
      for (int i = 0; i < entries.size(); ++i) {
        const QStringList lines = linesOf(entries[i], i + 1);
        for (int k = 0; k < lines.size(); ++k) draw(lines[k], k == 0 ? head : body);
      }
      footer();
    }
    return buffer.data();
  };

  {
    QList<QuestionPdfService::SheetEntry> entries;
    for (const Json& row : bank) entries.append(QuestionPdfService::entryOf(row));
    sheetPages = QuestionPdfService::buildSheet(course, entries, true, title, fonts).pageCount();
  }

  const auto times = bench::alternatePdfRuns(5, sheet, bare);
  if (!times) return 1;
  const auto [sheetMs, bareMs] = *times;
  std::printf(
      "question_sheet_vs_bare_writer ratio=%.2f (question sheet %.1f ms, %d pages; bare QPdfWriter %.1f ms, %d pages; "
      "%d questions, goal <= 2)\n",
      sheetMs / bareMs, sheetMs, sheetPages, bareMs, barePages, kQuestions);
  return 0;
}
