// The question sheet read back with poppler: question texts with formulas as their LaTeX source,
// option letters, points, model answers only when asked, the footer on every page, the document
// name handed to the print dialog, pictures fetched in order (http only), and the failures.

#include "app/features/assessments/services/question_pdf_service.h"
#include "platform/docs/document_output.h"
#include "platform/net/loopback_http_server.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/test_support.h"
#include "tests/app/features/assessments/questionsheet/sheet_rows.h"
#include "tests/support/recording_output.h"

#include <QApplication>
#include <QBuffer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tx::docs;
using sheet_rows::kChoice;
using sheet_rows::kMarkedRow;
using sheet_rows::kPictureOnlyRow;
using sheet_rows::longQuestion;
using sheet_rows::mixedBank;
using sheet_rows::row;
using tx::Json;

namespace {

// The page's text as a reader copies it: presentation forms folded, direction marks dropped.
QString pageText(const QString& pdf, int page = 0) {
  QStringList args;
  if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  args << pdf << QStringLiteral("-");
  return docs_test::run(QStringLiteral("pdftotext"), args)
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
}

int pageCount(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                     .match(docs_test::run(QStringLiteral("pdfinfo"), {pdf}).out);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int imageCount(const QString& pdf) {
  // Two heading lines, then one line per image.
  const QStringList lines =
      docs_test::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out.split(u'\n', Qt::SkipEmptyParts);
  return int(lines.size()) - 2;
}

int occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

// The line holding a phrase, as its words: poppler places the neutral marks of a right-to-left
// line (":", "،", brackets) by their visual side, so lines are compared word by word.
QStringList wordsOfLine(const QString& text, const QString& phrase, const QString& also = {}) {
  for (const QString& line : text.split(u'\n'))
    if (line.contains(phrase) && line.contains(also))
      return line.split(QRegularExpression(QStringLiteral("[\\s:،()]+")), Qt::SkipEmptyParts);
  return {};
}
// Poppler moves the spaces around a number inside an Arabic line: phrases are compared without them.
bool containsLoosely(const QString& text, const QString& phrase) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return QString(text).remove(space).contains(QString(phrase).remove(space));
}

QString lineWith(const QString& text, const QString& phrase, const QString& also = {}) {
  for (const QString& line : text.split(u'\n'))
    if (line.contains(phrase) && line.contains(also)) return line;
  return {};
}

QByteArray png() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(0x16, 0x70, 0x4A));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class TstQuestionSheet : public QObject {
  Q_OBJECT

  std::shared_ptr<testing::RecordingOutput> output_;

  // Runs the export as the bank page does and keeps the bytes in a file for poppler.
  QString exportSheet(const tx::JsonList& rows, bool answers, const QString& file,
                      const QString& title = QStringLiteral("بنك أسئلة المقرر")) {
    output_ = std::make_shared<testing::RecordingOutput>();
    DocumentOutput::install(output_);
    testing::await(QuestionPdfService::exportQuestions(&DocumentOutput::instance(),
                                                       QStringLiteral("الرياضيات للصف التاسع"), rows, answers, title));
    return docs_test::writeTemp(file, output_->pdf);
  }

 private slots:
  // Runs before any other slot loads a font: the registry keeps what it has loaded.
  void fontsFollowTheirOrderAndFailWithTheirText() {
    QTemporaryDir empty;
    FontRegistry::setAssetRoot(empty.path());
    const tx::FailureInfo none = testing::failureOf(QuestionPdfService::sheetPdf(
        QStringLiteral("مقرر"), {row(std::string("{\"question_text\":\"سؤال\"}"))}, false, QStringLiteral("ورقة")));
    QCOMPARE(none.text,
             QStringLiteral("Exception: يلزم وضع خط عربي في assets/fonts/ باسم Amiri-Regular.ttf وAmiri-Bold.ttf أو "
                            "NotoNaskhArabic-Regular.ttf وNotoNaskhArabic-Bold.ttf، ثم إعادة تشغيل التطبيق."));

    // Regular and bold are chosen apart: here a Naskh regular cut and a Cairo bold one.
    FontRegistry::setAssetRoot(QString());
    QTemporaryDir partial;
    QDir(partial.path()).mkpath(QStringLiteral("assets/fonts"));
    for (const char* key : {"assets/fonts/NotoNaskhArabic-Regular.ttf", "assets/fonts/Cairo-Bold.ttf"})
      QVERIFY(
          QFile::copy(FontRegistry::assetPath(QString::fromLatin1(key)), partial.filePath(QString::fromLatin1(key))));
    FontRegistry::setAssetRoot(partial.path());
    const QuestionPdfService::Fonts fonts = QuestionPdfService::loadArabicFonts();
    QCOMPARE(fonts.regular.key, QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"));
    QCOMPARE(fonts.bold.key, QStringLiteral("assets/fonts/Cairo-Bold.ttf"));
    FontRegistry::setAssetRoot(QString());
    QCOMPARE(QuestionPdfService::loadArabicFonts().regular.key, QStringLiteral("assets/fonts/Amiri-Regular.ttf"));
  }

  void emptyListFailsBeforeAnyDialog() {
    output_ = std::make_shared<testing::RecordingOutput>();
    DocumentOutput::install(output_);
    const tx::FailureInfo f = testing::failureOf(QuestionPdfService::exportQuestions(
        &DocumentOutput::instance(), QStringLiteral("مقرر"), tx::JsonList{}, true, QStringLiteral("بنك أسئلة المقرر")));
    QCOMPARE(f.text, QStringLiteral("Exception: لا توجد أسئلة لتصديرها."));
    QCOMPARE(int(output_->previews.size()), 0);
  }

  void sheetPrintsQuestionsOptionsAndModelAnswers() {
    const QString pdf = exportSheet(mixedBank(), true, QStringLiteral("question_sheet_answers.pdf"));
    QCOMPARE(int(output_->previews.size()), 1);
    QCOMPARE(output_->name, QStringLiteral("بنك أسئلة المقرر.pdf"));
    const QString t = pageText(pdf);
    // Header and student block.
    for (const char* s :
         {"Talvorix", "بنك أسئلة المقرر", "الرياضيات للصف التاسع", "اسم الطالب:", "التاريخ:", "الشعبة:", "الدرجة:"})
      QVERIFY2(t.contains(QString::fromUtf8(s)), s);
    // Question texts; a formula in the question prints as its source without the marker.
    QVERIFY(t.contains(QStringLiteral("ما ناتج جمع العددين؟")));
    QVERIFY2(t.contains(QStringLiteral("\\frac{1}{2} + x")), qPrintable(t));
    QVERIFY(!t.contains(QStringLiteral("[[math:\\frac")));
    // ... in an option or an explanation the marker stays as stored.
    QVERIFY2(t.contains(QStringLiteral("[[math:x^2")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("[[math:2+2")), qPrintable(t));
    // Option letters with their full stops: the first of each question is أ. (the page's text
    // layer keeps the full stop; where the reader puts its spaces around it is its own affair).
    const QStringList lines = t.split(u'\n', Qt::SkipEmptyParts);
    const auto option = [&](const QString& letter) {
      QStringList out;
      for (QString line : lines.filter(QRegularExpression(QStringLiteral("^") + letter + QStringLiteral("\\s*\\."))))
        out << line.replace(QRegularExpression(QStringLiteral("\\s*\\.\\s*")), QStringLiteral(". "));
      return out;
    };
    QCOMPARE(option(QStringLiteral("أ")).size(), 2);
    QCOMPARE(option(QStringLiteral("ب")), (QStringList{QStringLiteral("ب. أربعة"), QStringLiteral("ب. اثنان")}));
    // Points as stored, with their decimal point, 1 when missing.
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("2\\.5\\s*درجات"))), qPrintable(t));
    QVERIFY(t.contains(QRegularExpression(QStringLiteral("\\b3\\s*درجات"))));
    QCOMPARE(occurrences(t, QStringLiteral("درجات")), 7);
    QCOMPARE(t.count(QRegularExpression(QStringLiteral("\\b1\\s*درجات"))), 5);
    // Model answers: the option's text, true and false, the items joined, an empty essay
    // answer; no line for the question whose answer is null, and its explanation is not printed.
    const auto answer = [](QStringList words) {
      return QStringList{QStringLiteral("الإجابة"), QStringLiteral("النموذجية")} + words;
    };
    QCOMPARE(wordsOfLine(t, QStringLiteral("أربعة"), QStringLiteral("النموذجية")), answer({QStringLiteral("أربعة")}));
    QCOMPARE(wordsOfLine(t, QStringLiteral("صح"), QStringLiteral("النموذجية")), answer({QStringLiteral("صح")}));
    QCOMPARE(wordsOfLine(t, QStringLiteral("خطأ"), QStringLiteral("النموذجية")), answer({QStringLiteral("خطأ")}));
    const QString items = lineWith(t, QStringLiteral("اثنان"), QStringLiteral("النموذجية"));
    QCOMPARE(wordsOfLine(t, QStringLiteral("اثنان"), QStringLiteral("النموذجية")),
             answer({QStringLiteral("واحد"), QStringLiteral("اثنان"), QStringLiteral("ثلاثة")}));
    QCOMPARE(items.count(QStringLiteral("،")), 2);
    QCOMPARE(wordsOfLine(t, QStringLiteral("نصف"), QStringLiteral("النموذجية")), answer({QStringLiteral("نصف")}));
    // The essay whose model answer is empty: the lead alone, on the line after its question.
    const qsizetype spring = lines.indexOf(QRegularExpression(QStringLiteral(".*الربيع.*")));
    QVERIFY(spring >= 0 && spring + 1 < lines.size());
    QCOMPARE(lines[spring + 1].split(QRegularExpression(QStringLiteral("[\\s:]+")), Qt::SkipEmptyParts), answer({}));
    QCOMPARE(occurrences(t, QStringLiteral("الإجابة النموذجية")), 6);
    QCOMPARE(wordsOfLine(t, QStringLiteral("التوضيح")).mid(0, 3),
             (QStringList{QStringLiteral("التوضيح"), QStringLiteral("نجمع"), QStringLiteral("العددين")}));
    QVERIFY(!t.contains(QStringLiteral("لا يظهر هذا التوضيح")));
    // The true/false questions print an answer space, not the two words.
    QCOMPARE(occurrences(t, QStringLiteral("صح")), 1);
    QCOMPARE(pageCount(pdf), 2);
    for (int p = 1; p <= 2; ++p)
      QVERIFY(pageText(pdf, p).contains(QRegularExpression(QStringLiteral("Talvorix\\s+•\\s+%1 / 2").arg(p))));
    // Both cuts of the first family are embedded.
    const QString fonts = docs_test::run(QStringLiteral("pdffonts"), {pdf}).out;
    QVERIFY2(fonts.contains(QStringLiteral("Amiri-Regular")) && fonts.contains(QStringLiteral("Amiri-Bold")),
             qPrintable(fonts));

    // The first page as a picture, for a person to look at.
    const QString shot = docs_test::outputPath(QStringLiteral("screenshots"), QStringLiteral("question_sheet_page1"));
    const auto r =
        docs_test::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, shot});
    QVERIFY2(r.code == 0 && QFile::exists(shot + QStringLiteral(".png")), qPrintable(r.err));
  }

  void answersOffPrintNoAnswerLines() {
    const QString t = pageText(exportSheet(mixedBank(), false, QStringLiteral("question_sheet_plain.pdf")));
    QVERIFY(t.contains(QStringLiteral("ما ناتج جمع العددين؟")));
    QVERIFY(!t.contains(QStringLiteral("الإجابة النموذجية")));
    QVERIFY(!t.contains(QStringLiteral("التوضيح")));
    QVERIFY(!t.contains(QStringLiteral("صح")));
  }

  // With the real dialog: the preview shows the sheet's pages under its name, and the export
  // completes only once the dialog is closed.
  void exportWaitsForThePrintPreview() {
    DocumentOutput::install(nullptr);
    QString title;
    int shownPages = -1;
    bool closed = false;
    QTimer::singleShot(0, [&] {
      QPrintPreviewWidget* preview = nullptr;
      QTRY_VERIFY([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible())
            preview = d->findChild<QPrintPreviewWidget*>();
        return preview && preview->pageCount() > 0;
      }());
      title = preview->window()->windowTitle();
      shownPages = preview->pageCount();
      closed = true;
      static_cast<QDialog*>(preview->window())->reject();
    });
    testing::await(QuestionPdfService::exportQuestions(&DocumentOutput::instance(), QStringLiteral("الرياضيات"),
                                                       mixedBank(), true, QStringLiteral("مجموعة أسئلة مختارة")));
    QVERIFY(closed);
    QCOMPARE(title, QStringLiteral("مجموعة أسئلة مختارة.pdf"));
    QCOMPARE(shownPages, 2);
  }

  void answerText_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    const QStringList abc{QStringLiteral(" أ "), QString(), QStringLiteral("ج")};
    QTest::addRow("option text trimmed") << "0" << abc << QStringLiteral("أ");
    QTest::addRow("option without text") << "1" << abc << QStringLiteral("الخيار رقم 2");
    QTest::addRow("past the last option") << "3" << abc << QStringLiteral("3");
    QTest::addRow("negative") << "-1" << abc << QStringLiteral("-1");
    QTest::addRow("a decimal is no position") << "1.0" << abc << QStringLiteral("1.0");
    QTest::addRow("true") << "true" << QStringList() << QStringLiteral("صح");
    QTest::addRow("false") << "false" << QStringList() << QStringLiteral("خطأ");
    QTest::addRow("list") << R"(["أ", 2, "ج"])" << QStringList() << QStringLiteral("أ، 2، ج");
    QTest::addRow("text") << R"("الجواب")" << QStringList() << QStringLiteral("الجواب");
    QTest::addRow("empty text") << R"("")" << QStringList() << QString();
  }
  void answerText() {
    QFETCH(QString, answer);
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QList<QuestionPdfService::SheetOption> entries;
    for (const QString& o : options) entries.append({o, false, std::nullopt});
    QCOMPARE(QuestionPdfService::answerText(Json::parse(answer.toStdString()), entries), expected);
  }

  void entryOfAStoredRow() {
    const QuestionPdfService::SheetEntry e = QuestionPdfService::entryOf(row(kMarkedRow));
    QCOMPARE(e.text, QStringLiteral("a و b\nc"));
    QCOMPARE(e.points, QStringLiteral("1"));
    QVERIFY(e.answer.is_null());
    QCOMPARE(e.options.size(), 2);
    QCOMPARE(e.options[0].text, QStringLiteral("7"));
    QVERIFY(!e.options[1].isCorrect && e.options[1].text.isEmpty());
    // Only an image marker: an empty title text.
    const QuestionPdfService::SheetEntry pictureOnly = QuestionPdfService::entryOf(row(kPictureOnlyRow));
    QCOMPARE(pictureOnly.text, QString());
    QCOMPARE(pictureOnly.points, QStringLiteral("1"));
  }

  void documentNameIsSafe() {
    exportSheet({row(std::string("{\"question_text\":\"سؤال\"}"))}, false, QStringLiteral("question_sheet_name.pdf"),
                QStringLiteral(" الوحدة 1/2: الكسور? "));
    QCOMPARE(output_->name, QStringLiteral("الوحدة 1_2_ الكسور_.pdf"));
  }

  void longBankFlowsOntoPagesWithTheFooterOnEach() {
    tx::JsonList rows;
    for (int i = 1; i <= 5; ++i) rows << row(longQuestion(i));
    const QString pdf = exportSheet(rows, true, QStringLiteral("question_sheet_long.pdf"));
    QCOMPARE(pageCount(pdf), 2);
    for (int p = 1; p <= 2; ++p)
      QVERIFY2(pageText(pdf, p).contains(QRegularExpression(QStringLiteral("Talvorix\\s+•\\s+%1 / 2").arg(p))),
               qPrintable(pageText(pdf, p)));
    // Cards are kept whole and in order: each question's last option is on its question's page.
    const QString first = pageText(pdf, 1), second = pageText(pdf, 2);
    QVERIFY(containsLoosely(first, QStringLiteral("السؤال رقم 1 عن")));
    QVERIFY(containsLoosely(second, QStringLiteral("السؤال رقم 5 عن")));
    QCOMPARE(occurrences(first, QStringLiteral("الرابع")) + occurrences(second, QStringLiteral("الرابع")), 10);
    QCOMPARE(occurrences(first, QStringLiteral("السؤال رقم")) * 2, occurrences(first, QStringLiteral("الرابع")));
  }

  void aCardTallerThanAPageFailsTheExport() {
    output_ = std::make_shared<testing::RecordingOutput>();
    DocumentOutput::install(output_);
    const QString words = QStringLiteral("كلمة طويلة في سؤال لا ينتهي ").repeated(900);
    Json q = Json::object();
    q["question_text"] = words.toStdString();
    const tx::FailureInfo f = testing::failureOf(QuestionPdfService::exportQuestions(
        &DocumentOutput::instance(), QStringLiteral("مقرر"), tx::JsonList{q}, false, QStringLiteral("ورقة")));
    QCOMPARE(f.typeName, QStringLiteral("PageOverflowException"));
    QCOMPARE(int(output_->previews.size()), 0);
  }

  void picturesAreFetchedInOrderAndOnlyOverHttp() {
    QStringList asked;
    tx::LoopbackHttpServer server([&](const tx::LoopbackRequest& request) {
      asked << request.path;
      tx::LoopbackResponse r;
      if (request.path.startsWith(QLatin1String("/ok"))) {
        r.body = png();
        r.setHeader("content-type", "image/png");
      } else {
        r.status = 404;
        r.body = "missing";
      }
      r.length = r.body.size();
      return r;
    });
    server.listen();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    Json withPictures = row(kChoice);
    withPictures["question_text"] =
        QStringLiteral("انظر إلى الشكل\n[[image:%1/ok-question.png]]").arg(base).toStdString();
    withPictures["options"] =
        Json::array({Json{{"text", "نص"}, {"isCorrect", false}, {"imageUrl", (base + "/missing.png").toStdString()}},
                     Json{{"text", ""}, {"isCorrect", true}, {"imageUrl", (base + "/ok-option.png").toStdString()}},
                     Json{{"text", "ملف"}, {"isCorrect", false}, {"imageUrl", "file:///etc/hostname"}}});
    Json pictureOnly = Json::object();
    pictureOnly["question_text"] = QStringLiteral("[[image:%1/ok-question.png]]").arg(base).toStdString();
    const QString pdf = exportSheet({withPictures, pictureOnly}, true, QStringLiteral("question_sheet_pictures.pdf"));
    // The question's picture first, then the options' in order; a link used twice is fetched
    // twice; the file link is never requested.
    QCOMPARE(asked, (QStringList{QStringLiteral("/ok-question.png"), QStringLiteral("/missing.png"),
                                 QStringLiteral("/ok-option.png"), QStringLiteral("/ok-question.png")}));
    QCOMPARE(imageCount(pdf), 3);
    const QString t = pageText(pdf);
    QCOMPARE(wordsOfLine(t, QStringLiteral("الخيار رقم")),
             (QStringList{QStringLiteral("الإجابة"), QStringLiteral("النموذجية"), QStringLiteral("الخيار"),
                          QStringLiteral("رقم"), QStringLiteral("2")}));
    QVERIFY(t.contains(QStringLiteral("انظر إلى الشكل")) && !t.contains(QStringLiteral("[[image:")));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TstQuestionSheet t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_question_sheet.moc"
