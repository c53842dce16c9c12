/*
 * Turns question rows into a printable Arabic A4 exam sheet, either shown in a print preview or
 * returned as PDF bytes. Both routes go through sheet(), which rejects an empty list, loads the
 * fonts, awaits the pictures and only then lays out the pages. Rows first become SheetEntry
 * values, so the layout code reads neither JSON nor the network. The layout helpers build a tree
 * of elements for each block, and buildSheet adds those blocks to the document one after another.
 * No state is kept between calls except the fixed list of option letters.
 */
#include "app/features/assessments/services/question_pdf_service.h"

#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/question_record.h"
#include "platform/docs/document_output.h"
#include "platform/docs/image_download.h"
#include "platform/failures/failures.h"

#include <QStringList>
#include <vector>

using namespace tx::docs;

namespace {

const QColor kNavy(0x13, 0x2B, 0x4F);
const QColor kBadgeFill(0xE8, 0xEF, 0xF8);
const QColor kCardBorder(0xE0, 0xE0, 0xE0);
const QColor kWritingLine(0x75, 0x75, 0x75);
const QColor kAnswerGreen(0x16, 0x70, 0x4A);
const QColor kFooterGrey(0x61, 0x61, 0x61);

// Pictures on a sheet wait this long for their host; an unreachable host costs the teacher this
// much per picture, never a failed sheet.
constexpr tx::milliseconds kPictureLimit(12000);

// Letters in the traditional abjad order, the one Arabic exam papers number their choices by
// (أ ب ج د هـ و ...). A question with more options than letters starts the letters again.
const QStringList& optionLetters() {
  // The list is split on spaces rather than indexed by character because the fifth entry, هـ, is
  // two characters long. It holds 28 entries and is built once, on first use.
  static const QStringList letters =
      QStringLiteral("أ ب ج د هـ و ز ح ط ي ك ل م ن س ع ف ص ق ر ش ت ث خ ذ ض ظ غ").split(QLatin1Char(' '));
  return letters;
}

// Ties the loaded fonts to the text styles, so the layout helpers pass one object around and name
// just a size and a colour. It is built as Styles{fonts}, which relies on fonts being its sole
// data member.
struct Styles {
  TextStyle of(const LoadedFont& font, qreal size, QColor color = Qt::black) const {
    return TextStyle::of(font, size, color);
  }
  QuestionPdfService::Fonts fonts{};
  TextStyle regular(qreal size, QColor color = Qt::black) const { return of(fonts.regular, size, color); }
  TextStyle bold(qreal size, QColor color = Qt::black) const {
    TextStyle s = of(fonts.bold, size, color);
    s.bold = true;
    return s;
  }
};

TextOptions centred() {
  TextOptions o;
  o.align = Align::Center;
  return o;
}

ElementPtr header(const Styles& st, const QString& sheetTitle, const QString& courseTitle) {
  TextOptions brand = centred();
  // The document runs right to left, so this Latin-script line sets its own direction.
  brand.direction = Qt::LeftToRight;
  BoxStyle frame;
  frame.fill = kNavy;
  frame.radius = 8;
  frame.padding = QMarginsF(16, 16, 16, 16);
  return box(column({text(QStringLiteral("Talvorix"), st.bold(21, Qt::white), brand), gap(7),
                     text(sheetTitle, st.bold(17, Qt::white), centred()), gap(5),
                     text(courseTitle, st.regular(11, Qt::white), centred())}),
             frame);
}

// One fill-in field of the student block: its label at the field's right end and a writing line
// filling the rest of the field up to 6 points before the label.
ElementPtr line(const Styles& st, const QString& label) {
  return row({{text(label, st.regular(10)), 0}, {rule(1, kWritingLine, 12), 1}}, 6);
}

// Two rows of two fields. Both fields in a row have weight 1 and so share the width equally; the
// first one stands at the right because the document runs right to left.
ElementPtr studentBlock(const Styles& st) {
  auto pair = [&](const QString& right, const QString& left) {
    return row({{line(st, right), 1}, {line(st, left), 1}}, 16);
  };
  return column({pair(QStringLiteral("اسم الطالب:"), QStringLiteral("التاريخ:")), gap(8),
                 pair(QStringLiteral("الشعبة:"), QStringLiteral("الدرجة:"))});
}

// Lays out one question: number badge, text and points, then the picture, then the options or a
// space to write in, then the model answer if asked for. The number is the printed one and starts
// at 1.
ElementPtr card(const Styles& st, const QuestionPdfService::SheetEntry& entry, int number, bool includeAnswers) {
  BoxStyle badgeStyle;
  badgeStyle.fill = kBadgeFill;
  badgeStyle.radius = 6;
  badgeStyle.width = 27;
  badgeStyle.height = 27;
  badgeStyle.contentAlignment = Qt::AlignVCenter;
  ElementPtr badge = box(text(QString::number(number), st.bold(11, kNavy), centred()), badgeStyle);

  std::vector<ElementPtr> parts;
  // Badge and points have weight 0 and keep their own width, while the question text takes what
  // remains and wraps. Top alignment keeps the badge level with the first line of a long question.
  parts.push_back(row({{badge, 0},
                       {text(entry.text, st.bold(12)), 1},
                       {text(QStringLiteral("(") + entry.points + QStringLiteral(" درجات)"), st.regular(9)), 0}},
                      8, CrossAlign::Top));
  if (entry.picture) {
    parts.push_back(gap(8));
    parts.push_back(picture(*entry.picture, 180, Align::Center));
  }
  if (!entry.options.isEmpty()) {
    parts.push_back(gap(8));
    for (int i = 0; i < entry.options.size(); ++i) {
      const QuestionPdfService::SheetOption& option = entry.options[i];
      std::vector<ElementPtr> body;
      // An option may have text, a picture or both, and the small gap is added only when both are
      // there. An option with neither still prints its letter, so the letters stay in step with
      // the stored option positions.
      const QString shown = option.text.trimmed();
      if (!shown.isEmpty()) body.push_back(text(shown, st.regular(11)));
      if (option.picture) {
        if (!body.empty()) body.push_back(gap(4));
        body.push_back(picture(*option.picture, 100, Align::Start));
      }
      parts.push_back(
          row({{text(QuestionPdfService::optionLabel(i), st.regular(11)), 0}, {column(std::move(body)), 1}}, 6));
      parts.push_back(gap(6));
    }
  } else {
    // Room for the student's answer.
    parts.push_back(gap(30));
    parts.push_back(rule(1, kCardBorder));
  }
  // The explanation sits inside this block, so it is printed only together with a model answer. A
  // sheet made without answers shows neither, and a question whose answer is null shows neither
  // even when answers were requested.
  if (includeAnswers && !entry.answer.is_null()) {
    parts.push_back(gap(7));
    parts.push_back(
        text(QStringLiteral("الإجابة النموذجية: ") + QuestionPdfService::answerText(entry.answer, entry.options),
             st.bold(10, kAnswerGreen)));
    const QString explanation = entry.explanation.trimmed();
    if (!explanation.isEmpty()) {
      parts.push_back(gap(4));
      parts.push_back(text(QStringLiteral("التوضيح: ") + explanation, st.regular(9)));
    }
  }
  BoxStyle frame;
  frame.borderColor = kCardBorder;
  frame.borderWidth = 0.7;
  frame.radius = 7;
  frame.padding = QMarginsF(11, 11, 11, 11);
  // The space below belongs to the card, so a card is kept whole together with it.
  return column({box(column(std::move(parts)), frame), gap(13)});
}

}  // namespace

const QRegularExpression& QuestionPdfService::mathMarker() { return QuestionRecord::mathMarker(); }
const QRegularExpression& QuestionPdfService::imageMarker() { return QuestionRecord::imageMarker(); }

// Each list is in order of preference. Both a regular and a bold face are required; if either is
// missing, the export ends in a failure whose message tells the user which files to add.
QuestionPdfService::Fonts QuestionPdfService::loadArabicFonts() {
  const auto regular = FontRegistry::firstAvailable({QStringLiteral("assets/fonts/Amiri-Regular.ttf"),
                                                     QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"),
                                                     QStringLiteral("assets/fonts/Cairo-Regular.ttf")});
  const auto bold = FontRegistry::firstAvailable({QStringLiteral("assets/fonts/Amiri-Bold.ttf"),
                                                  QStringLiteral("assets/fonts/NotoNaskhArabic-Bold.ttf"),
                                                  QStringLiteral("assets/fonts/Cairo-Bold.ttf")});
  if (!regular || !bold)
    throw tx::OperationFailure(QStringLiteral(
        "يلزم وضع خط عربي في assets/fonts/ باسم Amiri-Regular.ttf وAmiri-Bold.ttf أو NotoNaskhArabic-Regular.ttf "
        "وNotoNaskhArabic-Bold.ttf، ثم إعادة تشغيل التطبيق."));
  return {*regular, *bold};
}

QCoro::Task<std::optional<QImage>> QuestionPdfService::downloadImage(std::optional<QString> link) {
  // A missing or blank link means no picture and makes no request, so callers can pass whatever
  // the question holds without checking it first.
  if (!link || link->trimmed().isEmpty()) co_return std::nullopt;
  // Only http and https links are fetched: a link typed into a question must not make the
  // client read local files or other schemes.
  co_return co_await tx::docs::downloadImage(link->trimmed(), kPictureLimit);
}

// Reads everything except the pictures, which stay empty until prepareEntries fills them in. It
// does no waiting itself.
QuestionPdfService::SheetEntry QuestionPdfService::entryOf(const tx::Json& row) {
  SheetEntry entry;
  const QuestionRow question(row);
  // The image marker is taken out of the printed words because the picture is drawn as its own
  // element. prepareEntries therefore looks for the link in the row's raw text, not in entry.text.
  QString words = QuestionRecord::textWithoutImage(question.questionText());
  // Each math marker is replaced by its first captured group, so the formula's text stays and the
  // marks around it go.
  entry.text = words.replace(mathMarker(), QStringLiteral("\\1"));
  for (const QuestionRecord::Option& o : QuestionRecord::readOptions(question.options()))
    entry.options.append({o.text, o.isCorrect, std::nullopt});
  entry.points = question.pointsOr(QStringLiteral("1"));
  entry.answer = question.correctAnswer();
  entry.explanation = question.explanation();
  return entry;
}

// Keeps the order of the questions, which later gives them their printed numbers. Downloads run
// one after another, so the waits add up: a question with its own picture and four option pictures
// on an unreachable host can take 5 × 12 = 60 seconds.
QCoro::Task<QList<QuestionPdfService::SheetEntry>> QuestionPdfService::prepareEntries(tx::JsonList questions) {
  QList<SheetEntry> entries;
  entries.reserve(questions.size());
  for (const tx::Json& row : questions) {
    SheetEntry entry = entryOf(row);
    // One picture at a time, nothing cached: a link used twice is fetched twice.
    entry.picture = co_await downloadImage(QuestionRecord::imageLinkOf(QuestionRow(row).questionText()));
    // entryOf filled entry.options from the same readOptions call, so both lists have equal length
    // and order and index i is valid in each. Skipping or reordering options in one place requires
    // the same change in the other.
    const QList<QuestionRecord::Option> stored = QuestionRecord::readOptions(QuestionRow(row).options());
    for (int i = 0; i < stored.size(); ++i) entry.options[i].picture = co_await downloadImage(stored[i].imageUrl);
    entries.append(std::move(entry));
  }
  co_return entries;
}

// Turns a stored answer into words by its JSON type. A whole number is a zero-based option
// position: with options "4" and "7", answer 1 prints "7". A number outside the options, such as
// 42 on a question without any, is not a position and falls through to be printed as it is.
QString QuestionPdfService::answerText(const tx::Json& answer, const QList<SheetOption>& options) {
  if (answer.is_number_integer()) {
    // An unsigned value above the signed range is capped instead of wrapping to a negative number.
    // The capped value then fails the range check below, and the original answer is what gets
    // printed.
    const qint64 index = answer.is_number_unsigned()
                             ? qint64(std::min<quint64>(answer.get<quint64>(), quint64(INT64_MAX)))
                             : answer.get<qint64>();
    if (index >= 0 && index < options.size()) {
      const QString text = options[int(index)].text.trimmed();
      // An option with no text, such as a picture alone, is named by its position counted from 1,
      // so index 1 reads as option number 2.
      return text.isEmpty() ? QStringLiteral("الخيار رقم ") + QString::number(index + 1) : text;
    }
  }
  if (answer.is_boolean()) return answer.get<bool>() ? QStringLiteral("صح") : QStringLiteral("خطأ");
  if (answer.is_array()) {
    // Elements are joined in their stored order with the Arabic comma and are not looked up among
    // the options. An empty array gives an empty string.
    QStringList parts;
    for (const tx::Json& element : answer) parts << tx::textOf(element);
    return parts.join(QStringLiteral("، "));
  }
  return tx::textOf(answer);
}

QString QuestionPdfService::safeFileName(const QString& name) { return tx::docs::safeFileName(name); }

QString QuestionPdfService::optionLabel(int index) {
  const QStringList& letters = optionLetters();
  // The index must not be negative. Index 0 gives "أ.", index 27 the last letter, and index 28
  // wraps round to "أ." again.
  return letters[index % letters.size()] + QLatin1Char('.');
}

// Pure layout: fonts and pictures must already be loaded, since nothing here waits or downloads.
PagedDocument QuestionPdfService::buildSheet(const QString& courseTitle, const QList<SheetEntry>& entries,
                                             bool includeAnswers, const QString& sheetTitle, const Fonts& fonts) {
  const Styles st{fonts};
  PagedDocument doc(PageSetup::a4(QPageLayout::Portrait, QMarginsF(38, 34, 38, 38)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(sheetTitle);
  const TextStyle footerStyle = st.regular(9, kFooterGrey);
  // The footer function holds its own copy of the style because it is kept in the document, which
  // outlives this call and its local variables.
  doc.setFooter(
      [footerStyle](int page, int count) {
        return text(QStringLiteral("Talvorix  •  %1 / %2").arg(page).arg(count), footerStyle, centred());
      },
      12);
  doc.add(column({header(st, sheetTitle, courseTitle), gap(14)}));
  doc.add(column({studentBlock(st), gap(18)}));
  // Each question is added as a separate block, so a page can end between two cards.
  for (int i = 0; i < entries.size(); ++i) doc.add(card(st, entries[i], i + 1, includeAnswers));
  return doc;
}

QCoro::Task<std::shared_ptr<const PagedDocument>> QuestionPdfService::sheet(QString courseTitle,
                                                                             tx::JsonList questions,
                                                                             bool includeAnswers, QString sheetTitle) {
  // The cheap checks come first: an empty list or a missing font fails here, before any time is
  // spent on downloading pictures.
  if (questions.empty()) throw tx::OperationFailure(QStringLiteral("لا توجد أسئلة لتصديرها."));
  const Fonts fonts = loadArabicFonts();
  const QList<SheetEntry> entries = co_await prepareEntries(std::move(questions));
  auto document =
      std::make_shared<const PagedDocument>(buildSheet(courseTitle, entries, includeAnswers, sheetTitle, fonts));
  document->pageCount();
  co_return document;
}

QCoro::Task<QByteArray> QuestionPdfService::sheetPdf(QString courseTitle, tx::JsonList questions, bool includeAnswers,
                                                     QString sheetTitle) {
  const std::shared_ptr<const PagedDocument> document =
      co_await sheet(std::move(courseTitle), std::move(questions), includeAnswers, std::move(sheetTitle));
  co_return document->toPdf();
}

// The output pointer is first used after all the downloads have finished, so it must stay valid
// until this task ends.
QCoro::Task<> QuestionPdfService::exportQuestions(DocumentOutput* output, QString courseTitle, tx::JsonList questions,
                                                  bool includeAnswers, QString sheetTitle) {
  // The title is copied here, not moved, because the file name below still needs it.
  const std::shared_ptr<const PagedDocument> document =
      co_await sheet(std::move(courseTitle), std::move(questions), includeAnswers, sheetTitle);
  co_await output->printPreview(document, safeFileName(sheetTitle) + QStringLiteral(".pdf"));
}

// Takes held rows, hands their JSON rows to the overload above and waits for it, so both forms
// produce the same sheet.
QCoro::Task<> QuestionPdfService::exportQuestions(DocumentOutput* output, QString courseTitle,
                                                  HeldRows<QuestionRow> questions, bool includeAnswers,
                                                  QString sheetTitle) {
  co_await exportQuestions(output, std::move(courseTitle), questions.replyRows(), includeAnswers,
                           std::move(sheetTitle));
}
