// Mixed-direction text reads in its reader's order wherever it is shown: left-to-right runs inside
// Arabic lines (equations, signed numbers, ids, e-mails, Latin words) keep their own order on a
// label, on a painted card, in a formula's text and on a PDF page, and Arabic text is untouched.

#include "app/core/data/conversation_feed.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/info_cards.h"
#include "platform/docs/bidi_text.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/json/json.h"
#include "platform/math/tex_math.h"
#include "tests/platform/docs/docs_test_util.h"
#include "tests/support/text_run_recorder.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTest>
#include <algorithm>

using namespace testing;

namespace {

// What is left of a shown text once Arabic letters, spaces and the invisible direction marks are
// taken out: the figures, Latin letters and signs, in the order they stand from left to right.
QString withoutArabic(const QString& shown) {
  QString out;
  for (const QChar c : shown) {
    const char16_t u = c.unicode();
    const bool arabic = (u >= 0x0600 && u <= 0x06FF) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
    if (!arabic && !c.isSpace() && c.category() != QChar::Other_Format) out += c;
  }
  return out;
}

// A PDF page's words from left to right, as poppler places them.
QString pdfLeftToRight(const QString& pdf) {
  const QString html =
      docs_test::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).out;
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
  QList<std::pair<double, QString>> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(1).toDouble(), m.captured(2).normalized(QString::NormalizationForm_KC)});
  }
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QString out;
  for (const auto& w : words) out += withoutArabic(w.second);
  return out;
}

// The text a reader copies from the page, without the marks that order it.
QString pdfCopied(const QString& pdf) {
  return docs_test::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
      .out.normalized(QString::NormalizationForm_KC)
      .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")))
      .simplified();
}

}  // namespace

class TstReadingOrder : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(*qApp);
  }

  void mixedTextReadsInOrderEverywhere_data() {
    QTest::addColumn<QString>("text");
    // The figures, Latin letters and signs from left to right, as a reader of the line meets them.
    QTest::addColumn<QString>("leftToRight");
    // A piece of the line a reader copies from the PDF, in logical order.
    QTest::addColumn<QString>("copied");
    QTest::addRow("equation in a question") << QStringLiteral("ما حل المعادلة 2x + 3 = 11؟") << "2x+3=11"
                                            << "2x + 3 = 11";
    QTest::addRow("equation alone") << QStringLiteral("x - 3 = 5") << "x-3=5"
                                    << "x - 3 = 5";
    QTest::addRow("equation inside Arabic") << QStringLiteral("حل المعادلة x - 3 = 5 ثم تحقق من الحل") << "x-3=5"
                                            << "x - 3 = 5";
    QTest::addRow("signed terms") << QStringLiteral("الحل: x = -3 أو x = +7") << "x=+7x=-3:"
                                  << "x = -3";
    QTest::addRow("negative number") << QStringLiteral("-3") << "-3"
                                     << "-3";
    QTest::addRow("negative number after Arabic") << QStringLiteral("الناتج: -3") << "-3:"
                                                  << "-3";
    // A list runs the way the line reads, each number in its own order.
    QTest::addRow("answer list") << QStringLiteral("إجاباتك: -3، 0، 2.5، 7") << "72.50-3:"
                                 << "2.5";
    QTest::addRow("id") << QStringLiteral("المعرّف: 0b7e3f2a-91c4-4d5e-8f60-123456789abc")
                        << "0b7e3f2a-91c4-4d5e-8f60-123456789abc:"
                        << "0b7e3f2a-91c4-4d5e-8f60-123456789abc";
    QTest::addRow("id of figures") << QStringLiteral("المالك: 00000000-0000-4000-8000-000000000003")
                                   << "00000000-0000-4000-8000-000000000003:"
                                   << "00000000-0000-4000-8000-000000000003";
    QTest::addRow("e-mail") << QStringLiteral("البريد الإلكتروني: student@talvorix.demo") << "student@talvorix.demo:"
                            << "student@talvorix.demo";
    QTest::addRow("Latin words in Arabic") << QStringLiteral("يعمل التطبيق على Windows و Linux") << "LinuxWindows"
                                           << "Windows";
    QTest::addRow("Latin first") << QStringLiteral("Talvorix 2.1 للمعلمين") << "Talvorix2.1"
                                 << "Talvorix 2.1";
    QTest::addRow("Arabic only") << QStringLiteral("كل عدد أولي هو عدد فردي") << ""
                                 << "كل عدد أولي هو عدد فردي";
  }

  void mixedTextReadsInOrderEverywhere() {
    QFETCH(QString, text);
    QFETCH(QString, leftToRight);
    QFETCH(QString, copied);

    // Text without a left-to-right run is given back as it is: nothing is added to Arabic.
    if (leftToRight.isEmpty()) QCOMPARE(tx::docs::keepOwnOrder(text), text);

    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(900, 400);
    page.show();
    const auto labelShows = [&](QLabel* label) {
      label->setParent(&page);
      label->setLayoutDirection(Qt::RightToLeft);
      label->setFixedSize(880, 60);
      label->show();
      QCoreApplication::processEvents();
      TextRunRecorder recorder;
      label->render(&recorder);
      return withoutArabic(recorder.shownLeftToRight());
    };
    QCOMPARE(labelShows(new QLabel(text)), leftToRight);
    auto* selectable = new QLabel(text);
    selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QCOMPARE(labelShows(selectable), leftToRight);
    // The label keeps the text it was given: the marks only order what is drawn.
    QCOMPARE(selectable->text(), text);

    // A painted card's note, and its body when that may hold links.
    for (const bool linked : {false, true}) {
      InfoCardModel cards([linked](const RowView& row) {
        InfoCardLook look;
        look.title = QStringLiteral("بطاقة");
        (linked ? look.body : look.note) = tx::textOf(row.json(), "text");
        look.bodyLinks = linked;
        return look;
      });
      cards.setRows(HeldRows<RowView>(tx::JsonList{tx::Json{{"text", tx::toStd(text)}}}));
      InfoCardDelegate cardPainter;
      QStyleOptionViewItem option;
      option.initFrom(&page);
      option.direction = Qt::RightToLeft;
      option.rect = QRect(0, 0, 900, InfoCardDelegate::heightFor(cards.lookAt(0), 900, page.font()));
      TextRunRecorder card;
      {
        QPainter p(&card);
        p.setLayoutDirection(Qt::RightToLeft);
        cardPainter.paint(&p, option, cards.index(0));
      }
      QCOMPARE(withoutArabic(card.shownLeftToRight()), leftToRight);
    }

    // A message in a conversation.
    ConversationModel messages;
    messages.setMessages(
        {tx::Json{{"id", "m1"}, {"message_text", tx::toStd(text)}, {"created_at", "2026-12-17T10:00:00Z"}}});
    ConversationDelegate bubbles([](const MessageRow& row) {
      ConversationBubble bubble;
      bubble.text = row.messageText();
      return bubble;
    });
    QStyleOptionViewItem message;
    message.initFrom(&page);
    message.direction = Qt::RightToLeft;
    message.rect = QRect(0, 0, 900, 120);
    TextRunRecorder bubble;
    {
      QPainter p(&bubble);
      p.setLayoutDirection(Qt::RightToLeft);
      bubbles.paint(&p, message, messages.index(0));
    }
    QCOMPARE(withoutArabic(bubble.shownLeftToRight()), leftToRight);

    // The plain text of a formula.
    TextRunRecorder formula;
    {
      QPainter p(&formula);
      tx::math::paintFormula(p, QStringLiteral("\\text{%1}").arg(text), QPointF(10, 10));
    }
    QCOMPARE(withoutArabic(formula.shownLeftToRight()), leftToRight);

    // A right-to-left PDF page: where the words stand, and what a reader copies.
    tx::docs::PagedDocument doc;
    doc.setDirection(Qt::RightToLeft);
    doc.addParagraph(text, tx::docs::TextStyle::of(
                               tx::docs::FontRegistry::load(QStringLiteral("assets/fonts/Amiri-Regular.ttf")), 14));
    const QString pdf = docs_test::writeTemp(QStringLiteral("reading-order.pdf"), doc.toPdf());
    QCOMPARE(pdfLeftToRight(pdf), leftToRight);
    // Poppler measures the gaps between words itself: spaces are left out of the comparison.
    const QString read = pdfCopied(pdf);
    QVERIFY2(QString(read).remove(u' ').contains(QString(copied).remove(u' ')), qPrintable(read));
  }
};

QTEST_MAIN(TstReadingOrder)
#include "tst_reading_order.moc"
