// What the question sheet's layout costs over writing its text alone.
//
// A 500-question bank of every type (multiple choice with four options, ordering with three
// items, true/false, short answer with a formula in the question, essay; no pictures), with the
// model answers, is made into PDF bytes:
//   question_sheet_vs_bare_writer: the sheet service's entries, layout and PDF writing against the
//     least work for the same job: the same sheet laid out by hand on a bare QPdfWriter. Every text
//     is shaped and wrapped to its width once (one QTextLayout, measured, then drawn), in the same
//     fonts, sizes and colours; the same header, student block and cards (frame, number badge,
//     question with its points, lettered options or the room for an answer, model answer and
//     explanation) with the same gaps and margins; a card kept whole on its page; and the footer's
//     "page / count", which is why every card is measured before anything is drawn. Both sides
//     print their page count: the same job makes the same pages.
// Both sides are repeated alternately; each figure is the median; the ratio is sheet / bare.

#include "app/features/assessments/services/question_pdf_service.h"

#include "bench/pdf_bench_runs.h"
#include "platform/docs/arabic_forms.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using tx::Json;

namespace {

constexpr int kQuestions = 500;

// The sheet's colours, as the service paints them.
const QColor kNavy(0x13, 0x2B, 0x4F);
const QColor kBadgeFill(0xE8, 0xEF, 0xF8);
const QColor kCardBorder(0xE0, 0xE0, 0xE0);
const QColor kWritingLine(0x75, 0x75, 0x75);
const QColor kAnswerGreen(0x16, 0x70, 0x4A);
const QColor kFooterGrey(0x61, 0x61, 0x61);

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

// The bare side's sheet: what the sheet service's layout makes of the entries, said once in
// straight-line code over QTextLayout and QPainter.
class BareSheet {
 public:
  BareSheet(const QuestionPdfService::Fonts& fonts, QPaintDevice* device) : fonts_(fonts), device_(device) {}

  // Measures everything, breaks it into pages, then draws them on `writer`; gives the page count.
  int write(QPdfWriter& writer, const QString& course, const QString& title,
            const QList<QuestionPdfService::SheetEntry>& entries) {
    std::vector<Block> blocks;
    blocks.push_back(headerBlock(title, course));
    blocks.push_back(studentBlock());
    for (int i = 0; i < entries.size(); ++i) blocks.push_back(cardBlock(entries[i], i + 1));

    const Para probe = para(QStringLiteral("Talvorix  •  1 / 1"), font(false, 9), kWidth);
    const qreal bottom = kPageHeight - kBottom - probe.height - kFooterGap;
    std::vector<int> pageOf(blocks.size());
    int page = 0;
    qreal y = kTop;
    for (size_t b = 0; b < blocks.size(); ++b) {
      if (y + blocks[b].height > bottom && y > kTop) {
        ++page;
        y = kTop;
      }
      pageOf[b] = page;
      y += blocks[b].height;
    }
    const int pages = page + 1;

    QPainter p(&writer);
    p.setLayoutDirection(Qt::RightToLeft);
    y = kTop;
    for (size_t b = 0; b < blocks.size(); ++b) {
      if (b > 0 && pageOf[b] != pageOf[b - 1]) {
        footer(p, pageOf[b - 1] + 1, pages);
        writer.newPage();
        y = kTop;
      }
      blocks[b].draw(p, y);
      y += blocks[b].height;
    }
    footer(p, pages, pages);
    return pages;
  }

 private:
  static constexpr qreal kPageWidth = 595.28, kPageHeight = 841.89;
  static constexpr qreal kLeft = 38, kTop = 34, kRight = 38, kBottom = 38, kFooterGap = 12;
  static constexpr qreal kWidth = kPageWidth - kLeft - kRight;

  // A text shaped and wrapped once: measured, then drawn where its block puts it.
  struct Para {
    std::shared_ptr<QTextLayout> layout;
    qreal height = 0;
    qreal width = 0;  // the widest line
    void draw(QPainter& p, QPointF at, QColor color) const {
      p.setPen(color);
      layout->draw(&p, at);
    }
  };
  // A piece of the sheet kept whole on a page, with what draws it at a given top.
  struct Block {
    qreal height = 0;
    std::function<void(QPainter&, qreal top)> draw;
  };

  QFont font(bool bold, qreal size) const {
    QFont f(bold ? fonts_.bold.family : fonts_.regular.family);
    f.setPointSizeF(size);
    f.setBold(bold);
    // Points, not a screen's pixel grid, as any PDF layout measures.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
  }

  Para para(const QString& text, const QFont& f, qreal width, Qt::Alignment align = Qt::AlignRight,
            Qt::LayoutDirection direction = Qt::RightToLeft) const {
    Para out;
    // The sheet's words go into the PDF in their joined forms, so that a reader that copies the
    // text gets the letters it sees: part of the same job.
    out.layout = std::make_shared<QTextLayout>(tx::docs::toPresentationForms(text), f, device_);
    QTextOption option(align | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    out.layout->setTextOption(option);
    // Shaped once: without the cache the layout lets its glyphs go at endLayout and shapes again to draw.
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, out.height));
      out.height += line.height();
      out.width = std::max(out.width, line.naturalTextWidth());
    }
    out.layout->endLayout();
    return out;
  }
  // A text as wide as it needs (a label, the points): laid out once on a line longer than any,
  // from its left edge, and drawn from where its block puts that edge.
  Para natural(const QString& text, const QFont& f) const { return para(text, f, 1e6, Qt::AlignLeft); }

  Block headerBlock(const QString& title, const QString& course) const {
    const qreal inner = kWidth - 32;
    const Para brand = para(QStringLiteral("Talvorix"), font(true, 21), inner, Qt::AlignHCenter, Qt::LeftToRight);
    const Para name = para(title, font(true, 17), inner, Qt::AlignHCenter);
    const Para of = para(course, font(false, 11), inner, Qt::AlignHCenter);
    const qreal box = 16 + brand.height + 7 + name.height + 5 + of.height + 16;
    return {box + 14, [=](QPainter& p, qreal top) {
              p.setPen(Qt::NoPen);
              p.setBrush(kNavy);
              p.drawRoundedRect(QRectF(kLeft, top, kWidth, box), 8, 8);
              qreal y = top + 16;
              brand.draw(p, {kLeft + 16, y}, Qt::white);
              y += brand.height + 7;
              name.draw(p, {kLeft + 16, y}, Qt::white);
              y += name.height + 5;
              of.draw(p, {kLeft + 16, y}, Qt::white);
            }};
  }

  Block studentBlock() const {
    // Two rows of two fields: a label at the field's right end, a writing line filling the rest.
    const qreal field = (kWidth - 16) / 2;
    const QStringList labels{QStringLiteral("اسم الطالب:"), QStringLiteral("التاريخ:"), QStringLiteral("الشعبة:"),
                             QStringLiteral("الدرجة:")};
    std::vector<Para> paras;
    for (const QString& label : labels) paras.push_back(natural(label, font(false, 10)));
    const qreal rowHeight = std::max<qreal>(12, paras[0].height);
    return {rowHeight * 2 + 8 + 18, [=](QPainter& p, qreal top) {
              for (int i = 0; i < 4; ++i) {
                const qreal y = top + (i / 2) * (rowHeight + 8);
                const qreal fieldRight = kLeft + kWidth - (i % 2) * (field + 16);
                const Para& label = paras[size_t(i)];
                const qreal labelWidth = label.width;
                label.draw(p, {fieldRight - labelWidth, y}, Qt::black);
                p.setPen(QPen(kWritingLine, 1));
                p.drawLine(QPointF(fieldRight - field, y + rowHeight - 0.5),
                           QPointF(fieldRight - labelWidth - 6, y + rowHeight - 0.5));
              }
            }};
  }

  Block cardBlock(const QuestionPdfService::SheetEntry& e, int number) const {
    constexpr qreal kPad = 11, kBadge = 27;
    const qreal inner = kWidth - 2 * kPad;
    const Para points = natural(QStringLiteral("(") + e.points + QStringLiteral(" درجات)"), font(false, 9));
    const Para badgeText = para(QString::number(number), font(true, 11), kBadge, Qt::AlignHCenter);
    const Para question = para(e.text, font(true, 12), inner - kBadge - 8 - points.width - 8 - 2);
    struct Option {
      Para letter, text;
    };
    std::vector<Option> options;
    for (int k = 0; k < e.options.size(); ++k) {
      Option o;
      o.letter = natural(QuestionPdfService::optionLabel(k), font(false, 11));
      o.text = para(e.options[k].text.trimmed(), font(false, 11), inner - o.letter.width - 6 - 2);
      options.push_back(std::move(o));
    }
    std::optional<Para> answer, explanation;
    if (!e.answer.is_null()) {
      answer = para(QStringLiteral("الإجابة النموذجية: ") + QuestionPdfService::answerText(e.answer, e.options),
                    font(true, 10), inner);
      const QString why = e.explanation.trimmed();
      if (!why.isEmpty()) explanation = para(QStringLiteral("التوضيح: ") + why, font(false, 9), inner);
    }
    qreal h = std::max({kBadge, question.height, points.height});
    if (!options.empty()) {
      h += 8;
      for (const Option& o : options) h += std::max(o.letter.height, o.text.height) + 6;
    } else {
      h += 30 + 1;
    }
    if (answer) h += 7 + answer->height + (explanation ? 4 + explanation->height : 0);
    const qreal box = h + 2 * kPad;
    return {box + 13, [=](QPainter& p, qreal top) {
              p.setPen(QPen(kCardBorder, 0.7));
              p.setBrush(Qt::NoBrush);
              p.drawRoundedRect(QRectF(kLeft, top, kWidth, box), 7, 7);
              const qreal right = kLeft + kWidth - kPad, left = kLeft + kPad;
              qreal y = top + kPad;
              p.setPen(Qt::NoPen);
              p.setBrush(kBadgeFill);
              p.drawRoundedRect(QRectF(right - kBadge, y, kBadge, kBadge), 6, 6);
              badgeText.draw(p, {right - kBadge, y + (kBadge - badgeText.height) / 2}, kNavy);
              question.draw(p, {left + points.width + 8, y}, Qt::black);
              points.draw(p, {left, y}, Qt::black);
              y += std::max({kBadge, question.height, points.height});
              if (!options.empty()) {
                y += 8;
                for (const Option& o : options) {
                  o.letter.draw(p, {right - o.letter.width - 1, y}, Qt::black);
                  o.text.draw(p, {left, y}, Qt::black);
                  y += std::max(o.letter.height, o.text.height) + 6;
                }
              } else {
                y += 30;
                p.setPen(QPen(kCardBorder, 1));
                p.drawLine(QPointF(left, y + 0.5), QPointF(right, y + 0.5));
                y += 1;
              }
              if (answer) {
                y += 7;
                answer->draw(p, {left, y}, kAnswerGreen);
                y += answer->height;
                if (explanation) explanation->draw(p, {left, y + 4}, Qt::black);
              }
            }};
  }

  void footer(QPainter& p, int page, int pages) const {
    const Para line =
        para(QStringLiteral("Talvorix  •  %1 / %2").arg(page).arg(pages), font(false, 9), kWidth, Qt::AlignHCenter);
    line.draw(p, {kLeft, kPageHeight - kBottom - line.height}, kFooterGrey);
  }

  const QuestionPdfService::Fonts& fonts_;
  QPaintDevice* device_;
};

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
      writer.setTitle(title);
      writer.setPageLayout(
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
      BareSheet sheet(fonts, &writer);
      barePages = sheet.write(writer, course, title, entries);
    }
    return buffer.data();
  };

  {
    QList<QuestionPdfService::SheetEntry> entries;
    for (const Json& row : bank) entries.append(QuestionPdfService::entryOf(row));
    sheetPages = QuestionPdfService::buildSheet(course, entries, true, title, fonts).pageCount();
  }

  // BENCH_SIDE=sheet or bare runs that side alone five times, for a profile of it.
  const QByteArray side = qgetenv("BENCH_SIDE");
  if (side == "sheet" || side == "bare") {
    for (int i = 0; i < 5; ++i)
      std::printf("%s run %d: %.1f ms\n", side.constData(), i + 1,
                  bench::timeMs([&] { side == "sheet" ? sheet() : bare(); }));
    return 0;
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
