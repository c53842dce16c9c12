// The TeX-subset math view: every quick token of the formula editor, the editor's hint, nested
// fractions and roots, and malformed sources that must show as red source text instead of failing.

#include "docs_test_util.h"
#include "platform/docs/font_registry.h"
#include "platform/math/tex_math.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTest>

using tx::math::Formula;
using tx::math::MathOptions;
using tx::math::MathView;

namespace {

// Lays out TeX sources and judges the outcome by measures, with no stored picture to compare:
// widths, ascents, the list of source pieces reported as errors, and counts of dark and red
// pixels. The token table feeds both the per-token test and the screenshot sheet. The fonts are
// loaded once before the other slots, since widths and glyphs depend on them. Size limits are
// given in ems and multiplied by 22, the pixel size that layout is measured at here. Command
// chains are laid out in a child process, so that a stack overflow would end the child and not
// this run.
struct Token {
  // Both strings end in a null, which is how QString::fromUtf16 finds their length. The label also
  // names the token's data row.
  const char16_t* label;
  const char16_t* snippet;
};

// The formula editor's 43 quick tokens, label and inserted snippet.
const Token kTokens[] = {{u"س", u"س"},
                         {u"ص", u"ص"},
                         {u"ع", u"ع"},
                         {u"ن", u"ن"},
                         {u"جا", u"\\text{جا}"},
                         {u"جتا", u"\\text{جتا}"},
                         {u"ظا", u"\\text{ظا}"},
                         {u"ظتا", u"\\text{ظتا}"},
                         {u"قا", u"\\text{قا}"},
                         {u"قتا", u"\\text{قتا}"},
                         {u"sin", u"\\sin"},
                         {u"cos", u"\\cos"},
                         {u"tan", u"\\tan"},
                         {u"√", u"\\sqrt{}"},
                         {u"كسر", u"\\frac{}{}"},
                         {u"س²", u"^{2}"},
                         {u"س³", u"^{3}"},
                         {u"سⁿ", u"^{n}"},
                         {u"₁", u"_{1}"},
                         {u"ₙ", u"_{n}"},
                         {u"π", u"\\pi"},
                         {u"∞", u"\\infty"},
                         {u"±", u"\\pm"},
                         {u"≤", u"\\le"},
                         {u"≥", u"\\ge"},
                         {u"≠", u"\\ne"},
                         {u"≈", u"\\approx"},
                         {u"Δ", u"\\Delta"},
                         {u"θ", u"\\theta"},
                         {u"λ", u"\\lambda"},
                         {u"μ", u"\\mu"},
                         {u"Ω", u"\\Omega"},
                         {u"ρ", u"\\rho"},
                         {u"→", u"\\rightarrow"},
                         {u"⇌", u"\\rightleftharpoons"},
                         {u"×", u"\\times"},
                         {u"÷", u"\\div"},
                         {u"°", u"^{\\circ}"},
                         {u"(", u"("},
                         {u")", u")"},
                         {u"+", u"+"},
                         {u"-", u"-"},
                         {u"=", u"="}};

const QString kHint = QStringLiteral("\\text{جتا}(س)^2 + \\text{جا}(س)^2 = 1");

// A null image has no width or height and counts as 0, so a check for more than some number of
// pixels also fails when no picture was made.
int countPixels(const QImage& image, const std::function<bool(QColor)>& match) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixelColor(x, y))) ++n;
  return n;
}

// Lightness is the mean of the strongest and weakest channel, so pure red, at about 127, counts as
// ink too. A formula shown as red source therefore passes an ink check, and only the count of red
// pixels tells the two apart.
bool isInk(QColor c) { return c.lightness() < 180; }
// Only pixels mostly covered by red count: red blended half and half with white is about (255,
// 128, 128), and its green and blue are above 110.
bool isRed(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }

}  // namespace

class TstMathView : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this slot by its name once, before the first test. Without the fonts the later
  // widths would be those of whatever family Qt put in their place.
  void initTestCase() { tx::docs::FontRegistry::ensureMathFonts(); }

  void mathFontCoversEveryToken() {
    // The bundled math font itself, not a system fallback, has every symbol of the tokens.
    const QString path = tx::docs::FontRegistry::assetPath(QStringLiteral("assets/fonts/STIXGeneral-Regular.otf"));
    // A raw font is read straight from the file and does no font matching, so a symbol it lacks
    // cannot be supplied by another family.
    QRawFont font(path, 20);
    QVERIFY2(font.isValid(), qPrintable(path));
    // The loop goes by UTF-16 units, which is enough as long as each symbol fits in one. A symbol
    // outside the basic plane would be tested as two surrogates.
    for (QChar c : QStringLiteral("πΔθλμΩρ∞±≤≥≠≈→⇌×÷∘−+=()√"))
      QVERIFY2(font.supportsCharacter(c),
               qPrintable(QStringLiteral("missing U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    // hintFormula measures with this family. Were it missing, QFont would quietly take another one
    // and the widths there would mean nothing.
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Naskh Arabic")));
  }

  void everyTokenTypesets_data() {
    QTest::addColumn<QString>("snippet");
    for (const Token& t : kTokens)
      QTest::addRow("%s", QString::fromUtf16(t.label).toUtf8().constData()) << QString::fromUtf16(t.snippet);
  }
  void everyTokenTypesets() {
    QFETCH(QString, snippet);
    // Alone and after a variable, as the editor inserts them.
    for (const QString& tex : {snippet, QStringLiteral("x") + snippet}) {
      // A snippet such as "^{2}" has no base when it stands alone, and even then it must lay out
      // without an error.
      const Formula f = Formula::layout(tex);
      QVERIFY2(!f.hasErrors(), qPrintable(tex + QStringLiteral(" -> ") + f.errors().join(u'|')));
      QVERIFY(f.size().width() > 2 && f.size().height() > 5);
      const QImage image = tx::math::renderFormula(tex);
      QVERIFY2(countPixels(image, isInk) > 4, qPrintable(tex));
      // An empty error list speaks for the layout only; no red pixel shows that the drawing did
      // not fall back to source text either.
      QCOMPARE(countPixels(image, isRed), 0);
    }
  }

  void scriptsSitAboveAndBelowTheBase() {
    const Formula base = Formula::layout(QStringLiteral("x"));
    const Formula sup = Formula::layout(QStringLiteral("x^{2}"));
    const Formula sub = Formula::layout(QStringLiteral("x_{1}"));
    const Formula single = Formula::layout(QStringLiteral("x^2"));
    QVERIFY(sup.ascent() > base.ascent() + 3);
    // Height less ascent is the depth below the baseline. A subscript has to deepen it by more
    // than 3 pixels, as the superscript has to raise the ascent.
    QVERIFY(sub.size().height() - sub.ascent() > base.size().height() - base.ascent() + 3);
    // Braced and unbraced one-token scripts are the same formula.
    QCOMPARE(single.size(), sup.size());
    // Only the first token is a script without braces: x^23 is x², then 3.
    QVERIFY(Formula::layout(QStringLiteral("x^23")).size().width() > sup.size().width());
    QCOMPARE(Formula::layout(QStringLiteral("x^23")).ascent(), sup.ascent());
  }

  void hintFormula() {
    const Formula f = Formula::layout(kHint);
    QVERIFY2(!f.hasErrors(), qPrintable(f.errors().join(u'|')));
    // The formula has to come out as one long line: at a height of 30 its width must be above 80.
    QVERIFY(f.size().width() > 8 * f.size().height() / 3);
    // The Arabic function name is one shaped run: as wide as the font sets the joined word, not
    // as its letters set apart.
    const Formula word = Formula::layout(QStringLiteral("\\text{جتا}"), MathOptions{});
    QFont naskh(QStringLiteral("Noto Naskh Arabic"));
    // This has to equal the default size in MathOptions, which the word above was laid out with; a
    // new default needs the same number here.
    naskh.setPixelSize(22);
    const QFontMetricsF fm(naskh);
    const qreal joined = fm.horizontalAdvance(QStringLiteral("جتا"));
    const qreal apart = fm.horizontalAdvance(QStringLiteral("ج")) + fm.horizontalAdvance(QStringLiteral("ت")) +
                        fm.horizontalAdvance(QStringLiteral("ا"));
    QVERIFY2(std::abs(word.size().width() - joined) < 1.5, qPrintable(QString::number(word.size().width())));
    // Guards the check before it: if the font set the joined word as wide as its separate letters,
    // a matching width would prove nothing about shaping.
    QVERIFY(joined < apart - 1);
  }

  void nestedFractionsAndRoots_data() {
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("outer");
    QTest::addRow("fraction in a denominator") << "\\frac{1}{2}"
                                               << "\\frac{1}{\\frac{2}{3}}";
    QTest::addRow("fraction in a numerator") << "\\frac{1}{2}"
                                             << "\\frac{\\frac{1}{2}}{3}";
    QTest::addRow("root in a root") << "\\sqrt{x}"
                                    << "\\sqrt{\\sqrt{x}}";
    QTest::addRow("fraction under a root") << "\\sqrt{2}"
                                           << "\\sqrt{\\frac{a^2+b^2}{2}}";
    QTest::addRow("root with an index") << "\\sqrt{x}"
                                        << "\\sqrt[3]{x}";
    QTest::addRow("three levels") << "\\frac{a}{b}"
                                  << "\\frac{\\sqrt{\\frac{a}{b}}}{\\frac{c}{\\sqrt{d}}}";
  }
  void nestedFractionsAndRoots() {
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    const Formula a = Formula::layout(inner), b = Formula::layout(outer);
    QVERIFY(!a.hasErrors() && !b.hasErrors());
    // Either direction will do, because nesting does not always add height: an index on a root may
    // only make it wider.
    QVERIFY2(b.size().height() > a.size().height() || b.size().width() > a.size().width(), qPrintable(outer));
    QVERIFY(countPixels(tx::math::renderFormula(outer), isInk) > 20);
  }

  // Tokens like "\sqrt{}" are inserted with nothing between the braces, so an empty argument is no
  // error and still takes up room.
  void emptyBracesStayVisible() {
    for (const QString& tex : {QStringLiteral("\\sqrt{}"), QStringLiteral("\\frac{}{}"), QStringLiteral("x^{}")}) {
      const Formula f = Formula::layout(tex);
      QVERIFY(!f.hasErrors());
      QVERIFY2(f.size().width() > 5, qPrintable(tex));
    }
    QVERIFY(Formula::layout(QStringLiteral("\\frac{}{}")).size().height() >
            Formula::layout(QStringLiteral("x")).size().height());
  }

  void malformedInputShowsSource_data() {
    QTest::addColumn<QString>("tex");
    // The exact source pieces expected among the errors, in the order they are met. A piece left
    // out, added or cut differently fails the row.
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("unknown command") << "a + \\foo + b" << QStringList{"\\foo"};
    QTest::addRow("stray closing brace") << "a}" << QStringList{"}"};
    // An open group is reported from its brace to the end of the source, while the "x + " before
    // it is not part of the error.
    QTest::addRow("group left open") << "x + {a + b" << QStringList{"{a + b"};
    QTest::addRow("fraction missing its denominator") << "\\frac{a}" << QStringList{"\\frac{a}"};
    QTest::addRow("bare fraction") << "\\frac" << QStringList{"\\frac"};
    QTest::addRow("script without argument") << "x^" << QStringList{"^"};
    // The first script stands and only the second is refused, together with its argument.
    QTest::addRow("double superscript") << "a^2^3" << QStringList{"^3"};
    QTest::addRow("text left open") << "\\text{جا" << QStringList{"\\text{جا"};
    QTest::addRow("lone backslash") << "x\\" << QStringList{"\\"};
    QTest::addRow("root index left open") << "\\sqrt[3" << QStringList{"\\sqrt[3"};
    QTest::addRow("left without delimiter") << "\\left" << QStringList{"\\left"};
    // Stray braces next to each other are not merged: three braces give three entries.
    QTest::addRow("braces the wrong way") << "}}{" << QStringList{"}", "}", "{"};
    // The error stays with the command inside; the fraction around it is not reported.
    QTest::addRow("unknown inside a fraction") << "\\frac{\\bogus}{2}" << QStringList{"\\bogus"};
  }
  void malformedInputShowsSource() {
    QFETCH(QString, tex);
    QFETCH(QStringList, shown);
    // Declared outside the try block because the checks after it need the result. An exception of
    // any type ends the row with a message of its own.
    Formula f;
    try {
      f = Formula::layout(tex);
    } catch (...) {
      QFAIL("layout threw");
    }
    QCOMPARE(f.errors(), shown);
    QVERIFY(countPixels(tx::math::renderFormula(tex), isRed) > 5);
  }

  void hostileInputNeitherHangsNorCrashes() {
    QString deep(20000, u'{');
    deep += QStringLiteral("x");
    QString fractions;
    for (int i = 0; i < 3000; ++i) fractions += QStringLiteral("\\frac{");
    QString soup;
    const QString pieces[] = {"\\frac", "{", "}", "^", "_", "\\sqrt[", "]", "\\text{", "س", "x", "\\", "\\left", "'"};
    // The remainder of 7919 by 13 is 2, so the index goes 0, 2, 4 up to 12, then 1, 3 and so on:
    // all 13 pieces come up in every 13 steps, in the same order on each run. The largest product,
    // 39999 * 7919, is about 317 million and fits an int.
    for (int i = 0; i < 40000; ++i) soup += pieces[(i * 7919) % 13];
    // Each one ends (CTest stops a test that runs away); how long they take is not asserted,
    // as a busy machine stretches any time.
    for (const QString& tex : {deep, fractions, soup}) {
      const Formula f = Formula::layout(tex);
      QVERIFY(f.hasErrors());
      // The cut falls wherever 400 characters end: for the fractions that is 66 whole "\frac{" and
      // then "\fra". The picture is not looked at; drawing it without a crash is the test.
      tx::math::renderFormula(tex.left(400));
    }
  }

  // A chain of commands each taking the next as its argument once overflowed the stack; it now
  // nests like braces, and past the limit the rest shows as source. Each runs in a child process.
  void commandChainsNeitherCrashNorOverflow_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("count");
    QTest::addRow("fractions") << "\\frac" << 3900;
    for (const char* command : {"sqrt", "hat", "vec", "overline", "mathrm", "operatorname", "left"})
      QTest::addRow("%s", command) << QStringLiteral("\\%1").arg(QLatin1String(command)) << 5000;
    // One piece holds seven commands, so this row chains 14,000 of them.
    QTest::addRow("mixed") << "\\sqrt\\hat\\vec\\overline\\mathrm\\left\\frac" << 2000;
  }
  void commandChainsNeitherCrashNorOverflow() {
    QFETCH(QString, piece);
    QFETCH(int, count);
    QProcess child;
    // MATH_LAYOUT_CHILD has to be defined by the build as a string literal, or QStringLiteral does
    // not compile. The piece and its count are passed separately, not as one long source.
    child.start(QStringLiteral(MATH_LAYOUT_CHILD), {piece, QString::number(count), QStringLiteral("x")});
    // This is false after a minute without an end, and also when the program could not be started.
    // The QProcess destructor then kills a child still running.
    QVERIFY(child.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash has to be ruled out by
    // the status first.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the child ended with %1/%2: %3")
                            .arg(child.exitStatus())
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError().right(400)))));
    // The child prints three fields with one space between them. Splitting keeps empty parts, so a
    // doubled space would change the count and fail the next line.
    const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
    QCOMPARE(out.size(), 3);
    QVERIFY(out[0].toDouble() <= tx::math::kMaxFormulaWidthEm * 22);
    QVERIFY(out[1].toDouble() <= tx::math::kMaxFormulaHeightEm * 22);
    QVERIFY2(out[2].toInt() > 0, "the part past the nesting limit shows as source");
  }

  // Commands and braces share one nesting limit: well within it nothing is an error, past it the
  // rest is source.
  void commandsNestLikeBraces_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addRow("braces") << "{"
                            << "}";
    // The space ends the command name; without it the last one would run into the "x" and read as
    // "\sqrtx".
    QTest::addRow("roots") << "\\sqrt "
                           << "";
    QTest::addRow("accents") << "\\hat "
                             << "";
    QTest::addRow("upright") << "\\mathrm "
                             << "";
    // The 1 is the numerator, so each following command becomes the denominator of the one before,
    // and the chain goes one level deeper with each piece.
    QTest::addRow("fractions") << "\\frac1"
                               << "";
  }
  void commandsNestLikeBraces() {
    QFETCH(QString, open);
    QFETCH(QString, close);
    // The limit itself is not fixed here, only that 40 levels fit and 60 do not. Moving it outside
    // that range means changing these counts.
    QVERIFY(!Formula::layout(open.repeated(40) + QStringLiteral("x") + close.repeated(40)).hasErrors());
    QVERIFY(Formula::layout(open.repeated(60) + QStringLiteral("x") + close.repeated(60)).hasErrors());
  }

  // Characters without a shape of their own once made a formula about 100,000 px tall.
  void invisibleCharactersTakeTheLineHeight_data() {
    QTest::addColumn<QString>("tex");
    QTest::addRow("right-to-left mark") << QStringLiteral("x\u200F+1");
    QTest::addRow("left-to-right mark") << QStringLiteral("\u200Ex+1");
    QTest::addRow("zero-width joiner") << QStringLiteral("x\u200D");
    QTest::addRow("byte order mark") << QStringLiteral("\uFEFFx=2");
    QTest::addRow("combining mark") << QStringLiteral("e\u0301+a\u0308");
    QTest::addRow("mark alone") << QStringLiteral("\u0301");
    QTest::addRow("tanween alone") << QStringLiteral("\u064B");
    QTest::addRow("tanween on a letter") << QStringLiteral("\u0633\u064B+1");
    QTest::addRow("in a fraction") << QStringLiteral("\\frac{\u200F}{\uFEFF}");
    QTest::addRow("in text") << QStringLiteral("\\text{\u200D\u064B}");
  }
  void invisibleCharactersTakeTheLineHeight() {
    QFETCH(QString, tex);
    // A plain fraction, taller than a single line, is the yardstick, which leaves room for marks
    // above and below the letters.
    const qreal line = Formula::layout(QStringLiteral("\\frac{x}{y}")).size().height();
    const QSizeF size = Formula::layout(tex).size();
    QVERIFY2(size.height() <= line * 1.2, qPrintable(QString::number(size.height())));
    // Six ems at the default size, 132 pixels.
    QVERIFY2(size.width() <= 22 * 6, qPrintable(QString::number(size.width())));
    MathView view(tex, 22);
    QVERIFY(view.sizeHint().height() <= line * 1.2 + 4);
    const QImage picture = tx::math::renderFormula(tex);
    // A null picture has height 0 and would pass the bound on the next line.
    QVERIFY(!picture.isNull());
    QVERIFY(picture.height() <= line * 1.2 + 8);
  }

  // Whatever the source, layout ends within the largest formula and no picture is made above the
  // pixel limit: a megabyte of source, and random soups of every kind of piece.
  void everyFormulaEndsWithinItsLargestSize() {
    const QString pieces[] = {"\\frac", "{",      "}",      "^",          "_",        "\\sqrt[",  "]",      "\\text{",
                              "س",      "x",      "\\",     "\\left",     "'",        "\u200F",   "\u200D", "\uFEFF",
                              "\u0301", "\u064B", "\\hat",  "\\overline", "\\mathrm", "\\sum",    "\\int",  "+",
                              "=",      "12.5",   "\\quad", "\\!",        "(",        "\\right)", "\\Big"};
    // The first three are about a million characters each and the sums 720,000. They press in
    // different ways: many small atoms, one huge text run, width without any ink, and stacked
    // limits.
    QStringList sources = {QStringLiteral("x+").repeated(500000),
                           QStringLiteral("\\text{") + QString(1000000, u'ج') + u'}',
                           QStringLiteral("\\quad").repeated(200000), QStringLiteral("\\sum_{i}^{n}").repeated(60000)};
    // The fixed seed makes the same 60 soups on every run, so a failing one comes back.
    QRandomGenerator random(35);
    for (int i = 0; i < 60; ++i) {
      QString soup;
      while (soup.size() < 2400) soup += pieces[random.bounded(int(std::size(pieces)))];
      sources << soup;
    }
    for (const QString& tex : sources) {
      const QSizeF size = Formula::layout(tex).size();
      // The message quotes only the first 80 characters of the source, which may be a million
      // long.
      QVERIFY2(size.width() <= tx::math::kMaxFormulaWidthEm * 22 && size.height() <= tx::math::kMaxFormulaHeightEm * 22,
               qPrintable(QStringLiteral("%1 x %2 for %3").arg(size.width()).arg(size.height()).arg(tex.left(80))));
      const QImage picture = tx::math::renderFormula(tex);
      // The cast widens the first factor, so the product is worked out in 64 bits and cannot
      // overflow an int. A refused picture is null, counts 0 pixels and passes.
      QVERIFY(qint64(picture.width()) * picture.height() <= tx::math::kMaxFormulaPixels);
    }
  }

  void renderingRefusesAPictureAboveThePixelLimit() {
    MathOptions huge;
    huge.fontSize = 1000;
    // The three lines belong together: the long source is refused at 1000 pixels but drawn at the
    // default size, and the short one is drawn at 1000. So neither the font size nor the length is
    // refused by itself.
    QVERIFY(tx::math::renderFormula(QStringLiteral("x+y=z").repeated(20), huge).isNull());
    QVERIFY(!tx::math::renderFormula(QStringLiteral("x+y=z"), huge).isNull());
    QVERIFY(!tx::math::renderFormula(QStringLiteral("x+y=z").repeated(20)).isNull());
  }

  void viewIsLeftToRightAndSizedByItsFormula() {
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    // The page owns the view and deletes it at the end of the slot. A child normally takes its
    // parent's direction, so the next line shows that the view keeps its own.
    auto* view = new MathView(QStringLiteral("x^2"), 24, &page);
    QCOMPARE(view->layoutDirection(), Qt::LeftToRight);
    const QSize before = view->sizeHint();
    view->setTex(QStringLiteral("\\frac{x^2+1}{\\sqrt{y}}"));
    QVERIFY(view->sizeHint().width() > before.width());
    QVERIFY(view->sizeHint().height() > before.height());
    QVERIFY(!view->formula().hasErrors());
    view->setFontSize(12);
    QVERIFY(view->sizeHint().height() < before.height() * 2);
  }

  void formulaSheetScreenshot() {
    QWidget sheet;
    sheet.setLayoutDirection(Qt::RightToLeft);
    sheet.setStyleSheet(QStringLiteral("background: white"));
    auto* grid = new QGridLayout(&sheet);
    int i = 0;
    for (const Token& t : kTokens) {
      // Each token takes two grid rows, label above and formula below, eight tokens to a line.
      // Adding to the layout of the sheet also hands the widgets over to it.
      grid->addWidget(new QLabel(QString::fromUtf16(t.label)), (i / 8) * 2, i % 8);
      grid->addWidget(new MathView(QStringLiteral("x") + QString::fromUtf16(t.snippet), 22), (i / 8) * 2 + 1, i % 8);
      ++i;
    }
    // The first row free below the tokens: the last of the 43 has index 42, and 42 / 8 = 5 puts it
    // in rows 10 and 11. A 49th token would land in row 12, on top of the first formula.
    int r = 12;
    for (const QString& tex :
         {kHint, QStringLiteral("\\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}"),
          QStringLiteral("\\frac{1}{1+\\frac{1}{1+\\frac{1}{x}}} \\approx \\sqrt[3]{\\frac{\\pi}{\\sqrt{2}}}"),
          QStringLiteral("2H_2 + O_2 \\rightleftharpoons 2H_2O \\quad \\Delta = 90^{\\circ}"),
          QStringLiteral("\\text{ظا}(\\theta) = \\frac{\\text{جا}(\\theta)}{\\text{جتا}(\\theta)}"),
          QStringLiteral("\\frac{a}{ + \\foo {b")})
      grid->addWidget(new MathView(tex, 26), r++, 0, 1, 8);
    sheet.resize(1280, 800);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const QString path = docs_test::outputPath(QStringLiteral("screenshots"), QStringLiteral("math_formula_sheet.png"));
    // No pixel is checked; the sheet is there to be looked at, and its last formula is malformed
    // on purpose so that the red source text shows as well.
    QVERIFY(sheet.grab().save(path));
  }
};

QTEST_MAIN(TstMathView)
#include "tst_math_view.moc"
