#include "app/core/data/conversation_feed.h"
#include "app/core/widgets/composer_row.h"
#include "app/core/widgets/conversation_view.h"
#include "tests/support/test_support.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace {
using tx::Json;
using tx::JsonList;

Json viewRow(const QString& id, int minute, const QString& text = {}) {
  return Json{
      {"id", tx::toStd(id)},
      {"message_text", tx::toStd(text.isEmpty() ? QStringLiteral("رسالة رقم ") + id : text)},
      {"created_at",
       tx::toStd(QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minute).toString(Qt::ISODate))}};
}

JsonList viewRows(int first, int count) {
  JsonList rows;
  for (int i = first; i < first + count; ++i) rows << viewRow(QStringLiteral("m%1").arg(i), i);
  return rows;
}

ConversationBubble plainBubble(const MessageRow& message) {
  ConversationBubble b;
  b.text = message.messageText();
  b.time = message.createdAt();
  return b;
}

QCoro::Task<JsonList> viewPage(int offset, int limit) {
  const JsonList rows = viewRows(0, 60);
  const int end = int(rows.size()) - offset;
  co_return end <= 0 ? JsonList{} : rows.mid(std::max(0, end - limit), std::min(limit, end));
}

QCoro::Task<Json> storedAnswer(Json row) { co_return row; }

struct Fixture {
  testing::RecordingLauncher launcher;
  ConversationModel model;
  ConversationView view{&model, launcher, plainBubble};
  Fixture() {
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(500, 400);
    view.show();
  }
  QScrollBar* bar() { return view.verticalScrollBar(); }
};
}  // namespace

class tst_conversation_view : public QObject {
  Q_OBJECT
 private slots:
  // A message that arrives while the user is at the newest one is followed; one that arrives while
  // the user reads further up leaves the view where it is.
  void followsTheNewestOnlyFromTheBottom() {
    Fixture f;
    f.model.setMessages(viewRows(100, 200));
    QTRY_VERIFY(f.bar()->maximum() > 0);
    f.bar()->setValue(f.bar()->maximum());
    int maximum = f.bar()->maximum();
    QVERIFY(f.model.addLive(viewRow("new1", 1000)));
    QTRY_VERIFY(f.bar()->maximum() > maximum);
    QTRY_COMPARE(f.bar()->value(), f.bar()->maximum());

    const int reading = f.bar()->maximum() / 2;
    f.bar()->setValue(reading);
    maximum = f.bar()->maximum();
    QVERIFY(f.model.addLive(viewRow("new2", 1001)));
    QTRY_VERIFY(f.bar()->maximum() > maximum);
    QCoreApplication::processEvents();
    QCOMPARE(f.bar()->value(), reading);
  }

  // Reaching the top asks for older messages; they go in above and the message the user was
  // reading stays where it was on the screen.
  void olderMessagesGoInAboveWhatIsRead() {
    Fixture f;
    f.model.setMessages(viewRows(100, 60));
    f.model.setHasOlder(true);
    int asked = 0;
    f.model.setPager([&] {
      ++asked;
      f.model.setHasOlder(false);
      f.model.addOlder(viewRows(0, 100));
    });
    QTRY_VERIFY(f.bar()->maximum() > 200);
    f.bar()->setValue(200);
    QCOMPARE(asked, 0);
    f.bar()->setValue(ConversationView::olderThreshold / 2);
    QCOMPARE(asked, 1);
    const QModelIndex read = f.model.index(f.model.indexOfId("m100"), 0);
    QCOMPARE(read.row(), 100);
    QTRY_VERIFY(qAbs(f.view.visualRect(read).top() + ConversationView::olderThreshold / 2) <= 2);
    f.bar()->setValue(0);
    QCOMPARE(asked, 1);  // none left
  }

  // A page of older rows goes in unmeasured, above what is read; as the reader scrolls up through
  // it (after a resize), each row comes into sight as tall as its bubble, and the rows already on
  // screen move by the reader's step alone (not by what the rows above them turned out to measure).
  void olderRowsAreMeasuredAsTheyComeIntoSight() {
    Fixture f;
    f.model.setMessages(viewRows(100, 40));
    QTRY_VERIFY(f.bar()->maximum() > 0);
    const QString long_ = QStringLiteral("راجعوا الدرس الثالث قبل الحصة وحلوا التمارين كلها ").repeated(5);
    JsonList older;
    for (int i = 0; i < 60; ++i) older << viewRow(QStringLiteral("o%1").arg(i), i, i % 3 ? QString() : long_);
    f.bar()->setValue(f.bar()->maximum() / 2);
    QCOMPARE(f.model.addOlder(older), 60);
    QCoreApplication::processEvents();
    const auto inSightFit = [&] {
      for (int row = 0; row < f.model.rowCount(); ++row) {
        const QRect rect = f.view.visualRect(f.model.index(row));
        if (rect.intersects(f.view.viewport()->rect()) && rect.height() != f.view.geometryOf(row).height) return false;
      }
      return true;
    };
    QVERIFY(inSightFit());
    // Another width measures again what was measured; the rows not yet seen stay to be measured.
    f.view.resize(420, 400);
    QTRY_VERIFY(inSightFit());
    while (f.bar()->value() > 0) {
      const QModelIndex top = f.view.indexAt(QPoint(10, 0));
      const int was = f.view.visualRect(top).top();
      const int step = std::min(f.bar()->value(), 40);
      f.bar()->setValue(f.bar()->value() - step);
      QCOMPARE(f.view.visualRect(top).top(), was + step);
      QVERIFY(inSightFit());
    }
    QCOMPARE(f.view.indexAt(QPoint(10, 0)).row(), 0);
  }

  // The slide to the newest message ends where anything else moves the list meanwhile (a click
  // on the scroll bar's track, a page of older rows kept in place): the reader is not pulled back
  // down when it would have ended.
  void slideToTheNewestGivesWayToTheReader() {
    const double scale = tx::timeScale();
    tx::setTimeScale(1);  // a slide long enough to move the list under it
    Fixture f;
    f.model.setMessages(viewRows(100, 200));
    QTRY_VERIFY(f.bar()->maximum() > 0);
    f.bar()->setValue(0);
    f.view.scrollToNewest();
    QTRY_VERIFY(f.view.findChild<QAbstractAnimation*>("scrollToBottom"));
    QTRY_VERIFY(f.bar()->value() > f.bar()->pageStep());
    f.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int moved = f.bar()->value();
    QTRY_VERIFY(!f.view.findChild<QAbstractAnimation*>("scrollToBottom"));
    QCoreApplication::processEvents();
    QCOMPARE(f.bar()->value(), moved);
    QVERIFY(moved < f.bar()->maximum());

    // Moved before the slide could even start: it never starts.
    f.view.scrollToNewest();
    f.bar()->setValue(0);
    QTest::qWait(20);
    QVERIFY(!f.view.findChild<QAbstractAnimation*>("scrollToBottom"));
    QCOMPARE(f.bar()->value(), 0);
    tx::setTimeScale(scale);
  }

  // The selectable text laid over a message stays over that message, with the part the user
  // selected, as rows go in or out around it; whether the list scrolls (the scroll bar moves the
  // text too) or fits in the view (only the model says the rows moved).
  void selectedTextFollowsItsRow_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("change");
    for (const int shown : {3, 60})
      for (const char* change : {"older page above", "row removed above", "live row below"})
        QTest::addRow("%d rows, %s", shown, change) << shown << QString::fromLatin1(change);
  }
  void selectedTextFollowsItsRow() {
    QFETCH(int, shown);
    QFETCH(QString, change);
    Fixture f;
    // The list taking the focus opens its current message's text: that happens before, not midway.
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.model.setMessages(viewRows(100, shown));
    const QString id = QStringLiteral("m%1").arg(100 + shown - 2);
    const auto textRect = [&] { return f.view.geometryOf(f.model.indexOfId(id)).text; };
    QTRY_VERIFY(shown < 10 || f.bar()->maximum() > 0);
    f.bar()->setValue(f.bar()->maximum());
    QTRY_VERIFY(f.view.viewport()->rect().contains(textRect()));
    LinkifiedText* text = f.view.selector()->open(f.model.index(f.model.indexOfId(id), 0));
    QVERIFY(text);
    text->setSelection(0, 5);
    const QString selected = text->selectedText();
    QCOMPARE(selected, QStringLiteral("رسالة"));
    QCOMPARE(text->geometry().topLeft(), textRect().topLeft());

    if (change == QLatin1String("older page above")) f.model.addOlder(viewRows(90, 2));
    else if (change == QLatin1String("row removed above"))
      QVERIFY(f.model.removeId(QStringLiteral("m%1").arg(100 + shown - 3)));
    else QVERIFY(f.model.addLive(viewRow("new", 1000)));
    QCoreApplication::processEvents();

    QCOMPARE(f.view.selector()->text(), text);
    QCOMPARE(f.view.selector()->openIndex().row(), f.model.indexOfId(id));
    QTRY_COMPARE(text->geometry().topLeft(), textRect().topLeft());
    QCOMPARE(text->fullText(), QStringLiteral("رسالة رقم ") + id);
    QCOMPARE(text->selectedText(), selected);
  }

  // A click on a message (on its attachment, say) makes it the current one without putting a text
  // caret in any message; moving the current message with the keyboard still opens its text for
  // the keys.
  void aClickLeavesNoCaret() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.model.setMessages(viewRows(100, 4));
    QTRY_VERIFY(f.view.geometryOf(3).text.isValid());
    f.view.setFocus();
    QTRY_VERIFY(f.view.hasFocus());
    // Beside the text, inside the row: where a file's tile is drawn.
    const QRect row = f.view.visualRect(f.model.index(1, 0));
    const QRect text = f.view.geometryOf(1).text;
    QPoint at(text.left() - 4 > row.left() + 4 ? row.left() + 4 : row.right() - 4, row.center().y());
    QVERIFY(!text.contains(at));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    QCOMPARE(f.view.currentIndex().row(), 1);
    QWidget* keys = f.view.window()->focusWidget();
    QVERIFY2(!keys || !qobject_cast<LinkifiedText*>(keys), "a caret was left in a message");

    f.view.setFocus();
    QTest::keyClick(&f.view, Qt::Key_Down);
    QTRY_VERIFY(qobject_cast<LinkifiedText*>(f.view.window()->focusWidget()));
  }

  // A reload replaces every row: the text laid over one of them (and its selection) goes, rather
  // than staying over whatever message now stands there.
  void selectedTextClosesOnReload() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.model.setMessages(viewRows(100, 3));
    QTRY_VERIFY(!f.view.geometryOf(1).text.isEmpty());
    QPointer<LinkifiedText> text = f.view.selector()->open(f.model.index(1, 0));
    QVERIFY(text);
    text->setSelection(0, 5);
    f.model.setMessages(viewRows(200, 3));
    QVERIFY(!f.view.selector()->openIndex().isValid());
    QVERIFY(!f.view.selector()->text());
    QTRY_VERIFY(!text);
    // The user hovers again: the new row's text becomes selectable.
    QVERIFY(f.view.selector()->open(f.model.index(1, 0)));
    QCOMPARE(f.view.selector()->text()->fullText(), QStringLiteral("رسالة رقم m201"));
  }

  // Every row is as tall as the bubble painted in it: as the list narrows (a long text wraps onto
  // more lines) and when what the rows show changes (a name line comes), texts measured before
  // included.
  void rowsFitTheirBubbles() {
    testing::RecordingLauncher launcher;
    ConversationModel model;
    bool named = false;
    ConversationView view(&model, launcher, [&named](const MessageRow& message) {
      ConversationBubble b = plainBubble(message);
      if (named) b.sender = QStringLiteral("سارة أحمد");
      if (message.id() == QLatin1String("tile"))
        b.tiles << ConversationBubble::Tile{AppIcon::Attach, QStringLiteral("ملف"), QStringLiteral("60 B")};
      if (message.id() == QLatin1String("bare")) b.text.clear();
      return b;
    });
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(700, 600);
    view.show();
    const QString long_ = QStringLiteral("راجعوا الدرس الثالث قبل الحصة وحلوا التمارين كلها ").repeated(6);
    model.setMessages({viewRow("short", 1), viewRow("long", 2, long_), viewRow("tile", 3), viewRow("bare", 4),
                       viewRow("same", 5, long_)});
    // Each row as tall as its bubble, right under the row before it (no gap, no overlap).
    const auto fits = [&] {
      for (int row = 0; row < model.rowCount(); ++row) {
        const QRect rect = view.visualRect(model.index(row));
        const auto g = view.geometryOf(row);
        if (rect.height() != g.height || !rect.contains(g.bubble)) return false;
        if (row > 0 && rect.top() != view.visualRect(model.index(row - 1)).bottom() + 1) return false;
        if (view.indexAt(rect.center()).row() != row) return false;
      }
      return true;
    };
    QTRY_VERIFY(fits());
    const int wide = view.visualRect(model.index(1)).height();
    view.resize(350, 600);
    QTRY_VERIFY(view.visualRect(model.index(1)).height() > wide);
    QTRY_VERIFY(fits());
    const int narrow = view.visualRect(model.index(4)).height();
    named = true;
    view.relayout();
    QTRY_VERIFY(view.visualRect(model.index(4)).height() > narrow);
    QTRY_VERIFY(fits());
    // Rows of other heights going in above, between and after the rows measured, and leaving:
    // each row keeps its own height, not its neighbour's.
    QCOMPARE(model.addOlder({viewRow("older-long", -2, long_), viewRow("older", -1)}), 2);
    QVERIFY(model.addLive(viewRow("between-long", 3, long_ + QStringLiteral("!"))));
    QCOMPARE(model.addLive(JsonList{viewRow("after", 6), viewRow("after-long", 7, long_ + QStringLiteral("؟"))}), 2);
    QVERIFY(model.removeId("short"));
    QTRY_VERIFY(fits());
  }

  // Texts shaped on the pool before their rows go in are kept at the sizes the layout pass gives
  // them when it shapes them here: the rows measured ahead are as tall as their bubbles.
  void textsMeasuredAheadMatchThisThread() {
    const QString long_ = QStringLiteral("راجعوا الدرس الثالث قبل الحصة وحلوا التمارين كلها ").repeated(5);
    const QStringList texts{QStringLiteral("تمام"),
                            long_,
                            QStringLiteral("see https://talvorix.demo/algebra before class, page 12"),
                            QStringLiteral("الواجب 3 من Chapter 4 صفحة 57 (سؤال ب)"),
                            QStringLiteral("سطر أول\nسطر ثانٍ\n\nسطر رابع"),
                            QStringLiteral("👍🏽 أحسنت ✔"),
                            QStringLiteral("x").repeated(400)};
    JsonList rows;
    for (int i = 0; i < texts.size(); ++i) rows << viewRow(QStringLiteral("m%1").arg(i), i, texts[i]);
    Fixture ahead, here;
    testing::await(ahead.model.measure(rows));
    here.model.setMessages(rows);
    QTRY_VERIFY(here.view.bubbles()->keptTextSize(texts.last()));
    for (const QString& text : texts) {
      const auto measured = ahead.view.bubbles()->keptTextSize(text);
      QVERIFY2(measured, qPrintable(text));
      QCOMPARE(*measured, *here.view.bubbles()->keptTextSize(text));
    }
    ahead.model.setMessages(rows);
    for (int i = 0; i < texts.size(); ++i)
      QTRY_COMPARE(ahead.view.visualRect(ahead.model.index(i)).height(), ahead.view.geometryOf(i).height);
  }

  // A text measured here as its row comes into sight is painted from the glyphs of that measure:
  // it paints as the same text shaped afresh for its bubble would, right to left, links marked.
  void textsPaintAsMeasured() {
    const QString long_ = QStringLiteral("راجعوا الدرس الثالث قبل الحصة وحلوا التمارين كلها ").repeated(4);
    const QStringList texts{QStringLiteral("تمام"), long_,
                            QStringLiteral("راجع https://talvorix.demo/algebra قبل الحصة، صفحة 12"),
                            QStringLiteral("سطر أول\nسطر ثانٍ أطول من الأول\n\nسطر رابع")};
    JsonList rows;
    for (int i = 0; i < texts.size(); ++i) rows << viewRow(QStringLiteral("m%1").arg(i), i, texts[i]);
    Fixture fresh, measured;
    // Sizes shaped on the pool keep no glyphs: that view shapes each text afresh when painting it.
    testing::await(fresh.model.measure(rows));
    fresh.model.setMessages(rows);
    measured.model.setMessages(rows);
    for (Fixture* f : {&fresh, &measured}) {
      QTRY_COMPARE(f->view.visualRect(f->model.index(1)).height(), f->view.geometryOf(1).height);
      f->view.viewport()->repaint();
    }
    QCOMPARE(measured.view.viewport()->grab().toImage(), fresh.view.viewport()->grab().toImage());
  }

  // The lines the writer broke stay broken, in their order: the same words on one line are
  // shorter and as wide as the whole; on two lines taller by about a line and as wide as the longer line.
  void typedLineBreaksStay() {
    Fixture f;
    const QString first = QStringLiteral("First line of the message"), second = QStringLiteral("سطر ثانٍ");
    const QString broken = first + QLatin1Char('\n') + second, joined = first + QLatin1Char(' ') + second;
    f.model.setMessages({viewRow("broken", 1, broken), viewRow("joined", 2, joined), viewRow("first", 3, first)});
    QTRY_VERIFY(f.view.bubbles()->keptTextSize(broken) && f.view.bubbles()->keptTextSize(joined) &&
                f.view.bubbles()->keptTextSize(first));
    const QSize two = *f.view.bubbles()->keptTextSize(broken), one = *f.view.bubbles()->keptTextSize(joined);
    const QSize firstOnly = *f.view.bubbles()->keptTextSize(first);
    QVERIFY2(two.height() * 2 > firstOnly.height() * 3,
             qPrintable(QStringLiteral("%1 against %2").arg(two.height()).arg(firstOnly.height())));
    QCOMPARE(one.height(), firstOnly.height());
    QCOMPARE(two.width(), firstOnly.width());
  }

  // A link in a painted message opens on a click, through the launcher.
  void linksOpen() {
    Fixture f;
    f.model.setMessages({viewRow("a", 1, "https://talvorix.demo/algebra")});
    QTRY_VERIFY(!f.view.geometryOf(0).text.isEmpty());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.geometryOf(0).text.center());
    QTRY_COMPARE(f.launcher.launched.size(), 1);
    QCOMPARE(f.launcher.launched[0], QUrl("https://talvorix.demo/algebra"));
  }

  // Scrolled up to read, the user sends: the list goes to the message just sent. A message that
  // someone else sends meanwhile leaves the reader where they are.
  void sentMessageIsShown() {
    ConversationFeed::Source source;
    source.readPage = [](int offset, int limit) { return viewPage(offset, limit); };
    source.pageSize = 100;
    ConversationFeed feed(source);
    QCoro::waitFor(feed.reload());
    testing::RecordingLauncher launcher;
    ConversationView view(feed.model(), launcher, plainBubble);
    view.resize(500, 400);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    QTRY_COMPARE(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() / 2);

    // Rows that go in below the reader are measured when they come into sight (here, by the slide
    // to what the reader sends), and show as tall as their bubbles then.
    feed.take(viewRow("theirs", 100, QStringLiteral("راجعوا الدرس الثالث قبل الحصة وحلوا التمارين كلها ").repeated(5)));
    QTRY_COMPARE(feed.model()->indexOfId("theirs"), 60);
    QCoreApplication::processEvents();
    QVERIFY(bar->value() < bar->maximum() - 100);

    std::function<QCoro::Task<Json>()> write = [] { return storedAnswer(viewRow("mine", 101)); };
    QCoro::waitFor(feed.send(std::move(write)));
    QTRY_COMPARE(feed.model()->indexOfId("mine"), 61);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(view.viewport()->rect().contains(view.visualRect(feed.model()->index(61))));
    for (const int row : {60, 61}) QCOMPARE(view.visualRect(feed.model()->index(row)).height(), view.geometryOf(row).height);
  }

  // The message field grows with a long message and goes back to one line once it is emptied
  // (after a send), whether or not its text was laid out in between.
  void composerStartsOverAfterASend() {
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    const ComposerRow composer = composerRow(&host, {.maxLines = 5});
    host.resize(400, 200);
    composer.widget->resize(400, 120);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const int oneLine = composer.input->height();
    composer.input->setPlainText(QStringLiteral("السطر الأول\nالسطر الثاني"));
    QTRY_VERIFY(composer.input->height() > oneLine);
    composer.input->clear();
    QTRY_COMPARE(composer.input->height(), oneLine);
    composer.input->setPlainText(QStringLiteral("سطر طويل ").repeated(40));
    QTRY_VERIFY(composer.input->height() > oneLine);
    composer.input->clear();
    QTRY_COMPARE(composer.input->height(), oneLine);
    // A line break typed with Shift+Enter, as a user writes a second line.
    composer.input->setFocus();
    QTest::keyClicks(composer.input, QStringLiteral("line one"));
    QTest::keyClick(composer.input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(composer.input, QStringLiteral("line two"));
    QTRY_VERIFY(composer.input->height() > oneLine);
    composer.input->clear();
    QTRY_COMPARE(composer.input->height(), oneLine);
  }
};

QTEST_MAIN(tst_conversation_view)
#include "tst_conversation_view.moc"
