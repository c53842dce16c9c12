/*
 * Checks the text widget that turns addresses into links, from cutting the text to opening the
 * target. A table drives the static functions first: split gives the pieces, and linkTarget turns
 * each link piece into a URL or nothing. Then real widgets are built, their linkActivated signal
 * is emitted in place of a mouse click, and the fixture's recording launcher and the window's
 * snack bar show what happened. The last tests cover link colour, selection and alignment.
 */
#include "app/core/widgets/linkified_text.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/app_fixture.h"

#include <QTest>

// Links open through the launcher of the services the text is given.
class TstLinkifiedText : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::AppFixture> fx;
  // Valid only between init and cleanup, since it reaches through fx. Widgets given this reference
  // must be gone before cleanup, which holds here because they live on the test function's stack
  // or belong to a window that does.
  tx::UrlLauncher& launcher() { return fx->services->urlLauncher(); }

 private slots:
  // QTest calls this before each data row as well as each test function, so the list of launched
  // addresses starts empty every time.
  void init() { fx = std::make_unique<testing::AppFixture>(); }
  void cleanup() { fx.reset(); }

  // How a text is cut into pieces ("L:" marks a link) and what each link opens.
  void detection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("opens");  // per link; empty text: nothing opens
    // The full stop stays in the link's visible piece, so the pieces joined together still give
    // the whole text. It is dropped only from the address that opens.
    QTest::addRow("address then full stop")
        << "راجع https://example.com/a." << QStringList{"راجع ", "L:https://example.com/a."}
        << QStringList{"https://example.com/a"};
    // Scheme and host are lowered but the path keeps its case, so "/X" survives. An address
    // starting with www has no scheme and gets https.
    QTest::addRow("capital letters") << "HTTPS://EXAMPLE.COM/X and WWW.Example.org"
                                     << QStringList{"L:HTTPS://EXAMPLE.COM/X", " and ", "L:WWW.Example.org"}
                                     << QStringList{"https://example.com/X", "https://www.example.org"};
    // A closing round bracket ends the link and goes to the text after it, unlike a full stop,
    // which stays in the piece.
    QTest::addRow("inside round brackets")
        << "(http://a.io/b) ok" << QStringList{"(", "L:http://a.io/b", ") ok"} << QStringList{"http://a.io/b"};
    QTest::addRow("arabic comma after") << "الرابط www.site.com، ثم" << QStringList{"الرابط ", "L:www.site.com،", " ثم"}
                                        << QStringList{"https://www.site.com"};
    QTest::addRow("mail and telephone") << "راسلني mailto:t@example.com، أو tel:+972-50-1234567."
                                        << QStringList{"راسلني ", "L:mailto:t@example.com،", " أو ",
                                                       "L:tel:+972-50-1234567."}
                                        << QStringList{"mailto:t@example.com", "tel:+972-50-1234567"};
    // Being cut out as a link does not mean it can be opened: without an "@" part the piece is a
    // link with no target.
    QTest::addRow("mail link without a mailbox")
        << "mailto:nobody now" << QStringList{"L:mailto:nobody", " now"} << QStringList{""};
    // Other schemes are not cut out at all, so the text stays in one piece and there is no link to
    // ask for a target.
    QTest::addRow("local file and other schemes")
        << "file:///etc/passwd ms-msdt:/id javascript:x" << QStringList{"file:///etc/passwd ms-msdt:/id javascript:x"}
        << QStringList{};
    QTest::addRow("no address") << "نص بلا روابط" << QStringList{"نص بلا روابط"} << QStringList{};
    QTest::addRow("empty") << "" << QStringList{} << QStringList{};
    QTest::addRow("only www and punctuation")
        << "see www.!? now" << QStringList{"see ", "L:www.!?", " now"} << QStringList{""};
    QTest::addRow("angle brackets end it")
        << "<https://x.y/z>" << QStringList{"<", "L:https://x.y/z", ">"} << QStringList{"https://x.y/z"};
    // All four marks at the end, ".]}!", are taken off the target, while the dot in the host and
    // the "?" before the query stay.
    QTest::addRow("several trailing marks")
        << "go to https://x.y/p?q=1.]}!" << QStringList{"go to ", "L:https://x.y/p?q=1.]}!"}
        << QStringList{"https://x.y/p?q=1"};
  }
  void detection() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, opens);
    QStringList got;
    QStringList linkTexts;
    for (const auto& p : LinkifiedText::split(text)) {
      got << (p.isLink ? QStringLiteral("L:") + p.text : p.text);
      if (p.isLink) linkTexts << p.text;
    }
    QCOMPARE(got, pieces);
    // Also guards the loop below, which uses an index into opens to read linkTexts.
    QCOMPARE(linkTexts.size(), opens.size());
    for (int i = 0; i < opens.size(); ++i) {
      const auto target = LinkifiedText::linkTarget(linkTexts[i]);
      if (opens[i].isEmpty()) QVERIFY(!target);
      else QCOMPARE(target->toString(), opens[i]);
    }
  }

  // Clicking a link opens it; one that cannot be opened gives the one snack bar.
  void clickingOpensOrComplains() {
    QWidget window;
    window.resize(600, 300);
    auto* view = new LinkifiedText(launcher(), QStringLiteral("a https://ok.example/x. b www.. c https://down.example"),
                                   std::nullopt, std::nullopt, false, &window);
    view->resize(500, 100);
    window.show();
    // The markup carries the link's number, not its address, so the signals below pass "0", "1"
    // and "2".
    QVERIFY(view->text().contains(QStringLiteral("href=\"0\"")));
    emit view->linkActivated(QStringLiteral("0"));
    QTRY_COMPARE(fx->launcher->launched.size(), 1);
    QCOMPARE(fx->launcher->launched[0], QUrl(QStringLiteral("https://ok.example/x")));
    QCOMPARE(tx::SnackBar::currentText(&window), QString());

    emit view->linkActivated(QStringLiteral("1"));
    QTRY_COMPARE(tx::SnackBar::currentText(&window), QString("تعذر فتح الرابط. تحقق من صحة الرابط والاتصال."));
    // Still one: a link without a target complains without asking the launcher.
    QCOMPARE(fx->launcher->launched.size(), 1);

    // The next failure shows the same text. If the old bar stayed, the check after it would pass
    // even if nothing new appeared.
    tx::SnackBar::hideCurrent(&window);
    fx->launcher->answer = false;
    emit view->linkActivated(QStringLiteral("2"));
    QTRY_COMPARE(tx::SnackBar::currentText(&window), QString("تعذر فتح الرابط. تحقق من صحة الرابط والاتصال."));
    // The count grows this time, because the refusal came from the launcher itself and not from a
    // missing target.
    QCOMPARE(fx->launcher->launched.size(), 2);
  }

  void linkColours_data() {
    QTest::addColumn<QColor>("styleColour");
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("linkColour");
    QTest::addRow("no style") << QColor() << false << "#245bcb";
    QTest::addRow("white style") << QColor(Qt::white) << true << "#bbd4ff";
    QTest::addRow("dark style") << QColor(0x11, 0x22, 0x33) << true << "#245bcb";
    // Only exact white selects the light link colour. One step less red, 0xFE for 0xFF, already
    // gives the standard one.
    QTest::addRow("nearly white") << QColor(0xFE, 0xFF, 0xFF) << true << "#245bcb";
  }
  void linkColours() {
    QFETCH(QColor, styleColour);
    QFETCH(bool, styled);
    QFETCH(QString, linkColour);
    std::optional<LinkifiedText::TextStyle> style;
    if (styled) style = LinkifiedText::TextStyle{styleColour, std::nullopt};
    LinkifiedText view(launcher(), QStringLiteral("x https://a.b"), style);
    QCOMPARE(view.linkColor().name(), linkColour);
    // The colour is also written into the markup, so the getter and what is drawn must agree.
    QVERIFY(view.text().contains(linkColour));
  }

  void selectableAndAlignment() {
    LinkifiedText plain(launcher(), QStringLiteral("a"));
    QVERIFY(!(plain.textInteractionFlags() & Qt::TextSelectableByMouse));
    LinkifiedText selectable(launcher(), QStringLiteral("a"), std::nullopt, Qt::AlignCenter, true);
    QVERIFY(selectable.textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(selectable.alignment(), Qt::AlignCenter);
    // Empty text must give an empty label, not markup wrapped around nothing.
    LinkifiedText empty(launcher(), QStringLiteral(""));
    QVERIFY(empty.text().isEmpty());
  }
};

// Widgets need a full QApplication, which the guiless variant does not create.
QTEST_MAIN(TstLinkifiedText)
#include "tst_linkified_text.moc"
