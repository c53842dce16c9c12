/*
 * Drives a teacher's question bank page against a fake backend: listing, search, filters,
 * selection, export, activation, deletion, the editor and failed loads. init() builds a new host
 * with the same rows and one stored picture, and open() shows the page and waits for its load. The
 * PDF exporter is replaced for the whole run by recordExport(), which notes its arguments in a
 * recorder shared by the cases and can be told to wait or to fail. Reloads are proved by counting
 * the page's requests, so the tests compare a count taken before an action with one taken after
 * it. Helpers that look up cards scroll the list as they go.
 */
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/network_image.h"
#include "app/features/assessments/data/question_repository.h"
#include "app/features/assessments/presentation/question_bank_page.h"
#include "platform/failures/failures.h"
#include "tests/support/load_waits.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QBuffer>
#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QCoroSignal>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// The full text expected on the error card when the connection is dropped during a load.
const QString kNetwork = QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");

// The teacher's bank b1 of c1, in sort order: q1 multiple choice with a formula, copied into two
// exams; q2 inactive true/false; q3 ordering with two pictures (the first one missing from the
// bucket), copied once; q4 a picture alone and no difficulty; q5 an essay of an unknown level and
// no active flag. Another teacher keeps b9 for the same course.
const char* kQuestionBankPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "exams": [{"id": "e1", "course_id": "c1", "title": "First"}, {"id": "e2", "course_id": "c1", "title": "Second"}],
  "question_bank": [
    {"id": "b1", "course_id": "c1", "teacher_id": "u-teacher", "title": "بنك الأسئلة", "description": null},
    {"id": "b9", "course_id": "c1", "teacher_id": "t2", "title": "بنك الأسئلة", "description": null}
  ],
  "questions": [
    {"id": "q1", "exam_id": null, "question_bank_id": "b1", "source_question_id": null,
     "question_text": "ما ناتج [[math:x^2]] عند x = 2؟", "question_type": "multiple_choice",
     "options": [{"text": "4", "isCorrect": true}, {"text": "2", "isCorrect": false}], "correct_answer": 0,
     "points": 2, "sort_order": 1, "is_active": true, "difficulty": "easy", "explanation": ""},
    {"id": "q2", "exam_id": null, "question_bank_id": "b1", "source_question_id": null,
     "question_text": "The EARTH is round", "question_type": "true_false", "options": null, "correct_answer": true,
     "points": 1.5, "sort_order": 2, "is_active": false, "difficulty": "hard", "explanation": ""},
    {"id": "q3", "exam_id": null, "question_bank_id": "b1", "source_question_id": null,
     "question_text": "رتب الأعداد\n[[image: BASE/storage/v1/object/public/question-media/gone.png ]]\n[[image:BASE/storage/v1/object/public/question-media/dot.png]]",
     "question_type": "ordering", "options": [{"text": "1"}, {"text": "2"}], "correct_answer": ["1", "2"],
     "points": 1.0, "sort_order": 3, "is_active": true, "difficulty": "medium", "explanation": ""},
    {"id": "q4", "exam_id": null, "question_bank_id": "b1", "source_question_id": null,
     "question_text": "[[image:BASE/storage/v1/object/public/question-media/dot.png]]", "question_type": "short_answer",
     "options": null, "correct_answer": "x", "points": 1, "sort_order": 4, "is_active": true, "difficulty": null,
     "explanation": ""},
    {"id": "q5", "exam_id": null, "question_bank_id": "b1", "source_question_id": null,
     "question_text": "اشرح [[math:\\frac{a}{b}]]", "question_type": "essay", "options": null, "correct_answer": null,
     "points": 3, "sort_order": 5, "is_active": null, "difficulty": "expert", "explanation": ""},
    {"id": "cp1", "exam_id": "e1", "question_bank_id": "b1", "source_question_id": "q1", "question_text": "copy",
     "question_type": "multiple_choice", "points": 2, "sort_order": 1, "is_active": true, "difficulty": "easy"},
    {"id": "cp2", "exam_id": "e2", "question_bank_id": "b1", "source_question_id": "q1", "question_text": "copy",
     "question_type": "multiple_choice", "points": 2, "sort_order": 1, "is_active": false, "difficulty": "easy"},
    {"id": "cp3", "exam_id": "e1", "question_bank_id": "b1", "source_question_id": "q3", "question_text": "copy",
     "question_type": "ordering", "points": 1, "sort_order": 2, "is_active": true, "difficulty": "medium"},
    {"id": "q9", "exam_id": null, "question_bank_id": "b9", "source_question_id": null, "question_text": "Theirs",
     "question_type": "essay", "points": 1, "sort_order": 0, "is_active": true, "difficulty": "easy"}
  ]
})json";

// Encodes a real PNG of 40 by 20 pixels in memory, because the picture widget has to decode it
// before it can report itself as shown.
QByteArray pngBytes() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// What the stand-in of the question sheet was handed, and a gate that holds it open.
struct ExportCall {
  QString courseTitle;
  // Kept in the order in which the rows were handed over, so a test checks both which questions
  // are printed and their sequence.
  QStringList ids;
  bool includeAnswers = false;
  QString sheetTitle;
};

// A QObject of its own, since the exporter waits for a Qt signal; a test emits opened() to let a
// held export go on.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The two flags are read while an export runs, after its call has been noted. A test therefore
// sets them before it clicks the export button.
struct Recorder {
  QList<ExportCall> calls;
  bool fail = false;
  bool hold = false;
  Gate gate;
};
// The exporter is a free function and cannot see the test object, so it reaches the recorder
// through this pointer. initTestCase() sets it before the exporter is installed.
Recorder* recorder = nullptr;

// The parameters are taken by value because a coroutine may continue after its caller's arguments
// are gone; a reference could dangle once the gate has suspended it.
QCoro::Task<> recordExport(QString courseTitle, HeldRows<QuestionRow> rows, bool includeAnswers, QString sheetTitle) {
  ExportCall call{courseTitle, {}, includeAnswers, sheetTitle};
  for (const QuestionRow& row : rows) call.ids << row.id();
  // Noted before any wait or failure, so a test sees the call while the export is still held.
  recorder->calls << call;
  // Only an emission that comes after this point resumes the export. There is no suspension
  // between noting the call and waiting here, so a test that has seen the call can emit safely.
  if (recorder->hold) co_await qCoro(&recorder->gate, &Gate::opened);
  if (recorder->fail) throw tx::OperationFailure(QStringLiteral("لا توجد أسئلة لتصديرها."));
}

}  // namespace

class TstQuestionBankPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Lives as long as the test object and so outlasts each host and its page. That is why init()
  // has to reset it by hand.
  Recorder record;

  QuestionBankPage* page() const { return qobject_cast<QuestionBankPage*>(host->page()); }
  // The default course has a bank; a test passes another id to get a course without one. The wait
  // also ends after a load that failed, which the error card case depends on.
  void open(const QString& courseId = QStringLiteral("c1")) {
    QVERIFY(
        host->showPage(new QuestionBankPage(host->app(), courseId, QStringLiteral("الرياضيات - الصف التاسع")), true));
    QVERIFY(waitLoaded(page()));
  }
  CardGrid* grid() const { return host->find<CardGrid>(QStringLiteral("questionList")); }
  // Ids of the listed cards, in their order, each scrolled into view (so built) in turn.
  QStringList shownIds() const {
    QStringList ids;
    CardGrid* g = grid();
    // A hidden grid counts as an empty list, whatever it still holds, so the result is what the
    // teacher can see.
    if (!g || !g->isVisible()) return ids;
    for (int i = 0; i < g->count(); ++i) {
      QWidget* c = g->revealCard(i);
      // A card that cannot be revealed leaves a question mark in its place. The comparison then
      // fails at that position instead of on a list that is merely shorter.
      ids << (c ? c->property("questionId").toString() : QStringLiteral("?"));
    }
    return ids;
  }
  // Scans from the first card and scrolls each into view until the id matches, so it moves the
  // list. Use the pointer soon: cards can be built anew after a scroll or a reload.
  QWidget* card(const QString& id) const {
    CardGrid* g = grid();
    for (int i = 0; g && i < g->count(); ++i) {
      QWidget* c = g->revealCard(i);
      if (c && c->property("questionId").toString() == id) return c;
    }
    return nullptr;
  }
  QPushButton* button(const QString& name) const { return host->find<QPushButton>(name); }
  // Null when the card is not listed. Callers click the result without a check, so the id must
  // pass the current search and filters.
  QPushButton* cardButton(const QString& id, const QString& name) const {
    QWidget* c = card(id);
    return c ? c->findChild<QPushButton*>(name) : nullptr;
  }
  // A click flips the box, so a second call for the same id unticks it.
  void tick(const QString& id) {
    QWidget* c = card(id);
    QVERIFY(c);
    c->findChild<QCheckBox*>(QStringLiteral("selectBox"))->click();
  }
  // Also false for a card that is not listed. A negated check therefore proves something only
  // while the card is visible under the current filters.
  bool ticked(const QString& id) const {
    QWidget* c = card(id);
    return c && c->findChild<QCheckBox*>(QStringLiteral("selectBox"))->isChecked();
  }
  void search(const QString& text) { host->find<QLineEdit>(QStringLiteral("searchField"))->setText(text); }
  // Index 0 lists all types; 1 to 4 are multiple choice, true or false, short answer and essay.
  void chooseType(int index) { host->find<QComboBox>(QStringLiteral("typeFilter"))->setCurrentIndex(index); }
  // Index 0 sets no limit; 1 to 3 are easy, medium and hard.
  void chooseDifficulty(int index) {
    host->find<QComboBox>(QStringLiteral("difficultyFilter"))->setCurrentIndex(index);
  }
  QDialog* dialog(const QString& name) const { return openDialog(name, host->page()); }
  // Counts the reads of the questions table that name a bank in their query. The tests rely on one
  // load adding exactly one, and so compare differences instead of totals.
  int questionReads() const {
    int n = 0;
    for (const auto& r : host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("GET")))
      if (r.rawQuery.contains(QStringLiteral("question_bank_id"))) ++n;
    return n;
  }

 private slots:
  void initTestCase() {
    tx::setTimeScale(0.2);
    recorder = &record;
    // The exporter is set on the class, not on one page, so it serves the pages of all cases until
    // cleanupTestCase() clears it.
    QuestionBankPage::setExporter(&recordExport);
  }
  void cleanupTestCase() { QuestionBankPage::setExporter({}); }
  void init() {
    record.calls.clear();
    // A case that set a flag must not leave it for the next one, which would then see its export
    // hang or fail.
    record.fail = record.hold = false;
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Teacher);
    const QString base = host->backend.baseUrl();
    // The picture links must point at this host's backend, whose address is known only once the
    // host exists, so BASE is replaced here. The replacement is case sensitive and covers the
    // whole text: a new row with BASE in capitals would be changed too.
    host->addRows(QString::fromUtf8(kQuestionBankPageRows).replace(QStringLiteral("BASE"), base).toUtf8().constData());
    host->backend.storage().createBucket(QuestionRepository::bucket, true);
    // Only dot.png is stored. The link to gone.png finds nothing, which gives the failed picture
    // of q3.
    host->backend.storage().putObject(QuestionRepository::bucket, QStringLiteral("dot.png"), pngBytes(),
                                      QStringLiteral("image/png"));
  }
  // A reload after an action may still be talking to the backend when a case ends.
  void cleanup() {
    // page() is null when a case has left the bank page, and then there is nothing to wait for. If
    // the wait fails, the macro returns before the reset, and the next init() replaces the host
    // instead.
    if (auto* p = page()) QTRY_VERIFY(!p->isLoading() && !p->isExporting());
    host.reset();
  }

  void cardsShowEveryBankQuestion() {
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("courseTitle")), QStringLiteral("الرياضيات - الصف التاسع"));
    QCOMPARE(textIn(host->page(), QStringLiteral("headerCaption")), QStringLiteral("بنك أسئلة المقرر"));
    // Five of the nine rows count: cp1 to cp3 belong to exams and q9 lies in the other teacher's
    // bank.
    QCOMPARE(textIn(host->page(), QStringLiteral("questionCount")), QStringLiteral("عدد الأسئلة: 5"));
    QCOMPARE(shownIds(), (QStringList{"q1", "q2", "q3", "q4", "q5"}));

    struct Expect {
      QString id, number, text, type, level, state, points, usage, toggle;
    };
    // Points keep the way they were written, so 1.0 and 1 differ. Usage counts exam copies, active
    // or not: q1 has cp1 and the inactive cp2, which makes 2. An unknown level such as expert is
    // shown as it is, a missing one reads medium, and the button names the opposite of the current
    // state.
    const QList<Expect> expected = {
        {"q1", "1", "ما ناتج [[math:x^2]] عند x = 2؟", "اختيار من متعدد", "سهل", "فعال", "2 درجة", "استخدام: 2",
         "تعطيل"},
        {"q2", "2", "The EARTH is round", "صح أو خطأ", "صعب", "معطل", "1.5 درجة", "استخدام: 0", "تفعيل"},
        {"q3", "3", "رتب الأعداد", "ترتيب", "متوسط", "فعال", "1.0 درجة", "استخدام: 1", "تعطيل"},
        {"q4", "4", "سؤال مرفق بصورة", "إجابة قصيرة", "متوسط", "فعال", "1 درجة", "استخدام: 0", "تعطيل"},
        {"q5", "5", "اشرح [[math:\\frac{a}{b}]]", "سؤال مقالي", "expert", "فعال", "3 درجة", "استخدام: 0", "تعطيل"},
    };
    for (const Expect& e : expected) {
      QWidget* c = card(e.id);
      // The id is passed as the message so that a failure inside the loop names its question.
      QVERIFY2(c, qPrintable(e.id));
      QCOMPARE(textIn(c, QStringLiteral("numberBadge")), e.number);
      // Formulas are only kept left to right on screen.
      QCOMPARE(textIn(c, QStringLiteral("questionText")).remove(QChar(0x2066)).remove(QChar(0x2069)), e.text);
      QCOMPARE(textIn(c, QStringLiteral("typeChip")), e.type);
      QCOMPARE(textIn(c, QStringLiteral("difficultyChip")), e.level);
      QCOMPARE(textIn(c, QStringLiteral("stateChip")), e.state);
      QCOMPARE(textIn(c, QStringLiteral("pointsChip")), e.points);
      QCOMPARE(textIn(c, QStringLiteral("usageChip")), e.usage);
      QCOMPARE(cardButton(e.id, QStringLiteral("toggleButton"))->text(), e.toggle);
    }

    // Pictures: only the first marker of a question is shown; a picture that cannot be fetched
    // gives its line; no marker, no picture.
    auto* first = card("q3")->findChild<NetworkImage*>(QStringLiteral("questionImage"));
    QVERIFY(first);
    // q3 has two picture markers but gets one widget, and the second picture is not used as a
    // replacement when the first one fails.
    QCOMPARE(card("q3")->findChildren<NetworkImage*>().size(), 1);
    // The marker in the row has spaces around the link; the widget must receive it without them.
    QCOMPARE(first->link(), host->backend.baseUrl() + "/storage/v1/object/public/question-media/gone.png");
    QTRY_COMPARE(first->state(), NetworkImage::State::Failed);
    QCOMPARE(first->text(), QStringLiteral("تعذر عرض صورة السؤال"));
    auto* only = card("q4")->findChild<NetworkImage*>(QStringLiteral("questionImage"));
    QTRY_COMPARE(only->state(), NetworkImage::State::Shown);
    QCOMPARE(only->height(), 140);
    QVERIFY(!card("q1")->findChild<NetworkImage*>());
    // A picture once fetched shows again at once when its card is built anew (a reload, a scroll).
    const auto fetches = [&] {
      return requestCount(host->backend, "/storage/v1/object/public/question-media/dot.png", "GET");
    };
    // Two questions name dot.png, but q3 shows only its first marker, so the single request comes
    // from q4.
    QCOMPARE(fetches(), 1);
    QTest::keyClick(host->page(), Qt::Key_F5);
    // The start of the reload has to be seen first. Otherwise waitLoaded() could return at once on
    // the state from before the key press.
    QTRY_VERIFY(page()->isLoading());
    QVERIFY(waitLoaded(page()));
    QCOMPARE(card("q4")->findChild<NetworkImage*>()->state(), NetworkImage::State::Shown);
    QCOMPARE(fetches(), 1);

    // U+2066 and U+2069 are the Unicode marks that open and close a left-to-right isolate. They
    // keep the formula in order inside the right-to-left sentence and were stripped from the
    // comparison in the loop above.
    QCOMPARE(textIn(card("q1"), QStringLiteral("questionText")),
             QString("ما ناتج ") + QChar(0x2066) + "[[math:x^2]]" + QChar(0x2069) + " عند x = 2؟");
    // The card lookups have scrolled the list, so it is moved back until the export panel stands 8
    // pixels below the top edge for the picture.
    host->find<QScrollArea>(QStringLiteral("questionBankList"))
        ->verticalScrollBar()
        ->setValue(host->find<QWidget>(QStringLiteral("exportPanel"))->y() - 8);
    // After the jump the first card may have to be built again; cardAt() can be null until then.
    QTRY_VERIFY(grid()->cardAt(0) && grid()->cardAt(0)->isVisible());
    saveScreenshot(host->page(), QStringLiteral("question_bank"));
    QVERIFY(host->leaveByBackButton());
  }

  // Scrolled to its end, the list leaves room under its last card: the floating add button covers
  // none of that card's buttons.
  void addButtonLeavesTheLastCardsButtonsFree() {
    open();
    auto* list = host->find<QScrollArea>(QStringLiteral("questionBankList"));
    QWidget* add = host->find<QWidget>(QStringLiteral("addQuestionButton"));
    QVERIFY(add->isVisible());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QWidget* last = nullptr;
    // The assignment is part of the retried expression, so the card is fetched again on each try
    // until it has been built and shown.
    QTRY_VERIFY((last = grid()->cardAt(grid()->count() - 1)) && last->isVisible());
    // Lets pending layout events run, so that the positions measured next are the final ones.
    QCoreApplication::processEvents();
    // Both rectangles are mapped to the coordinates of the page; positions relative to different
    // parents could not be compared.
    const QRect covered(add->mapTo(host->page(), QPoint()), add->size());
    int buttons = 0;
    for (QAbstractButton* button : last->findChildren<QAbstractButton*>()) {
      if (!button->isVisible()) continue;
      ++buttons;
      const QRect shown(button->mapTo(host->page(), QPoint()), button->size());
      QVERIFY2(!shown.intersects(covered), qPrintable(button->objectName()));
    }
    // Without this the case would also pass if the card had no visible button and the loop had
    // checked nothing.
    QVERIFY(buttons > 0);
  }

  void searchAndFilters_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("ids");
    QTest::addRow("all") << "" << 0 << 0 << QStringList{"q1", "q2", "q3", "q4", "q5"};
    QTest::addRow("any case, spaces around") << "  the earth  " << 0 << 0 << QStringList{"q2"};
    // The search looks at the stored text with its markers, not at what the card displays, so the
    // word math finds the two questions with a formula.
    QTest::addRow("the marker word") << "MATH" << 0 << 0 << QStringList{"q1", "q5"};
    QTest::addRow("a picture link") << "dot.png" << 0 << 0 << QStringList{"q3", "q4"};
    QTest::addRow("blank query") << "   " << 0 << 0 << QStringList{"q1", "q2", "q3", "q4", "q5"};
    QTest::addRow("true or false") << "" << 2 << 0 << QStringList{"q2"};
    QTest::addRow("short answer") << "" << 3 << 0 << QStringList{"q4"};
    QTest::addRow("essay") << "" << 4 << 0 << QStringList{"q5"};
    // A missing level reads medium on the chip but is not chosen by the medium filter.
    QTest::addRow("medium") << "" << 0 << 2 << QStringList{"q3"};
    QTest::addRow("easy") << "" << 0 << 1 << QStringList{"q1"};
    // The only multiple choice question is easy, so asking for hard leaves nothing. This row takes
    // the branch for the empty list.
    QTest::addRow("type and level") << "" << 1 << 3 << QStringList{};
    QTest::addRow("search and type") << "math" << 4 << 0 << QStringList{"q5"};
  }
  void searchAndFilters() {
    QFETCH(QString, query);
    QFETCH(int, type);
    QFETCH(int, level);
    QFETCH(QStringList, ids);
    open();
    search(query);
    chooseType(type);
    chooseDifficulty(level);
    // The three conditions are combined: a question must meet the search, the type and the level
    // to be listed.
    QCOMPARE(shownIds(), ids);
    if (ids.isEmpty()) {
      QVERIFY(host->find<QWidget>(QStringLiteral("emptyCard"))->isVisible());
      QVERIFY(!host->find<QWidget>(QStringLiteral("questionCount"))->isVisible());
      // The hint is the last label of the card. It is the same text whether the bank is empty or
      // the filters match nothing.
      QCOMPARE(host->find<QWidget>(QStringLiteral("emptyCard"))->findChildren<QLabel*>().last()->text(),
               QStringLiteral("يمكنك إضافة أول سؤال من زر \"إضافة سؤال\"."));
      // Disabled although the bank still has questions: what counts is whether the filtered list
      // shows any.
      QVERIFY(!button("exportAllButton")->isEnabled());
      QVERIFY(!button("selectVisibleButton")->isEnabled());
    } else {
      QCOMPARE(textIn(host->page(), QStringLiteral("questionCount")), "عدد الأسئلة: " + QString::number(ids.size()));
      // Badges number the filtered list, not the bank. With the essay filter q5 carries 1, not the
      // 5 it has in the full list.
      QCOMPARE(textIn(card(ids[0]), QStringLiteral("numberBadge")), QStringLiteral("1"));
      QVERIFY(button("exportAllButton")->isEnabled());
    }
  }

  void typeFilterHasNoOrderingEntry() {
    open();
    auto* box = host->find<QComboBox>(QStringLiteral("typeFilter"));
    QStringList labels;
    for (int i = 0; i < box->count(); ++i) labels << box->itemText(i);
    QCOMPARE(labels, (QStringList{"كل الأنواع", "اختيار من متعدد", "صح أو خطأ", "إجابة قصيرة", "سؤال مقالي"}));
    // Ordering questions are listed under all types only.
    for (int i = 1; i < box->count(); ++i) {
      chooseType(i);
      QVERIFY(!shownIds().contains("q3"));
    }
  }

  void filtersStandSideBySideFromSixHundred() {
    open();
    auto* type = host->find<QComboBox>(QStringLiteral("typeFilter"));
    auto* level = host->find<QComboBox>(QStringLiteral("difficultyFilter"));
    // Compared in global coordinates, since the two boxes may have different parents. An equal top
    // edge means that they share a row.
    QTRY_COMPARE(type->mapToGlobal(QPoint()).y(), level->mapToGlobal(QPoint()).y());
    QCOMPARE(type->width(), level->width());
    // A width of 560 is below the limit, so the level box has to move under the type box. The
    // check is retried because the layout follows the resize later.
    host->navigator.resize(560, 800);
    QTRY_VERIFY(level->mapToGlobal(QPoint()).y() > type->mapToGlobal(QPoint()).y());
  }

  // The selection lives as long as the page: through reloads, filters and deletions.
  void selectionSurvivesReloadsAndDeletion() {
    open();
    tick("q1");
    tick("q3");
    QCOMPARE(button("exportSelectedButton")->text(), QStringLiteral("تصدير المحدد (2)"));
    QVERIFY(button("exportSelectedButton")->isEnabled());
    // The count before the reloads; each later step expects exactly one more read than the step
    // before.
    const int reads = questionReads();
    QTest::keyClick(host->page(), Qt::Key_F5);
    QTRY_COMPARE(questionReads(), reads + 1);
    QVERIFY(waitLoaded(page()));
    QVERIFY(ticked("q1") && ticked("q3") && !ticked("q2"));

    // Ticked questions the search hides stay ticked, and are exported.
    search("earth");
    QCOMPARE(shownIds(), QStringList{"q2"});
    button("exportSelectedButton")->click();
    QTRY_COMPARE(record.calls.size(), 1);
    // The order is that of the bank, and the search that leaves only q2 on screen plays no part.
    QCOMPARE(record.calls[0].ids, (QStringList{"q1", "q3"}));
    QCOMPARE(record.calls[0].sheetTitle, QStringLiteral("مجموعة أسئلة مختارة"));
    // The export must have ended before the next one, as the export buttons are disabled while one
    // runs.
    QTRY_VERIFY(!page()->isExporting());
    search("");

    // A deleted question stays ticked; the sheet holds only what is left of the selection.
    host->backend.db().remove("questions", [](const Json& row) { return tx::textOf(row, "id") == "q1"; });
    host->find<QToolButton>(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(questionReads(), reads + 2);
    QVERIFY(waitLoaded(page()));
    QCOMPARE(shownIds(), (QStringList{"q2", "q3", "q4", "q5"}));
    // The label counts the ticked ids, including q1, which no longer exists. It says 2 although
    // the sheet that follows holds only q3.
    QCOMPARE(button("exportSelectedButton")->text(), QStringLiteral("تصدير المحدد (2)"));
    button("exportSelectedButton")->click();
    QTRY_COMPARE(record.calls.size(), 2);
    QCOMPARE(record.calls[1].ids, QStringList{"q3"});
    QTRY_VERIFY(!page()->isExporting());

    // None of the ticked questions left: the button does nothing.
    host->backend.db().remove("questions", [](const Json& row) { return tx::textOf(row, "id") == "q3"; });
    QTest::keyClick(host->page(), Qt::Key_F5);
    QTRY_COMPARE(questionReads(), reads + 3);
    QVERIFY(waitLoaded(page()));
    QVERIFY(button("exportSelectedButton")->isEnabled());
    button("exportSelectedButton")->click();
    // A wait that ends on success cannot prove that nothing happens, so an unwanted export gets a
    // short fixed time to show up.
    QTest::qWait(20);
    QCOMPARE(record.calls.size(), 2);
    QVERIFY(!page()->isExporting());
  }

  void selectVisibleToggle() {
    open();
    tick("q2");
    chooseType(4);  // essay: q5 only
    button("selectVisibleButton")->click();
    // q2 was ticked before the filter hid it. Selecting the visible questions adds to the
    // selection and does not replace it.
    QCOMPARE(page()->selection(), (QSet<QString>{"q2", "q5"}));
    QVERIFY(ticked("q5"));
    // All visible already ticked: exactly those are unticked, the hidden one stays.
    button("selectVisibleButton")->click();
    QCOMPARE(page()->selection(), QSet<QString>{"q2"});
    QVERIFY(!ticked("q5"));
    chooseType(0);
    // Only q2 is ticked at this point. A partly ticked list is filled up, not inverted, so q2
    // stays in the selection.
    button("selectVisibleButton")->click();
    QCOMPARE(page()->selection(), (QSet<QString>{"q1", "q2", "q3", "q4", "q5"}));
    QVERIFY(ticked("q1") && ticked("q4"));
    QCOMPARE(button("exportSelectedButton")->text(), QStringLiteral("تصدير المحدد (5)"));
  }

  void exportAllPrintsTheWholeBank() {
    open();
    search("earth");
    chooseDifficulty(3);
    host->find<QCheckBox>(QStringLiteral("includeAnswersSwitch"))->click();
    // Set before the click, since the exporter reads the flag as soon as it has noted its call.
    record.hold = true;
    // Nothing is ticked yet, so the button is off for that reason and not because of an export.
    QVERIFY(!button("exportSelectedButton")->isEnabled());
    button("exportAllButton")->click();
    QTRY_COMPARE(record.calls.size(), 1);
    // While it runs: both export buttons and the switch wait, the progress shows, the rest works.
    QVERIFY(page()->isExporting());
    QVERIFY(!button("exportAllButton")->isEnabled());
    QVERIFY(!host->find<QCheckBox>(QStringLiteral("includeAnswersSwitch"))->isEnabled());
    QVERIFY(host->find<QWidget>(QStringLiteral("exportProgress"))->isVisible());
    QVERIFY(button("selectVisibleButton")->isEnabled());
    tick("q2");
    // With q2 ticked, the running export is the only thing that still keeps this button off; it
    // becomes available once the gate has opened.
    QVERIFY(!button("exportSelectedButton")->isEnabled());
    emit record.gate.opened();
    QTRY_VERIFY(!page()->isExporting());
    QVERIFY(button("exportSelectedButton")->isEnabled());
    QVERIFY(!host->find<QWidget>(QStringLiteral("exportProgress"))->isVisible());

    const ExportCall& call = record.calls[0];
    // Search and level leave only q2 on screen, yet all five questions are printed. The filters
    // decide whether the button is enabled, not what it exports.
    QCOMPARE(call.ids, (QStringList{"q1", "q2", "q3", "q4", "q5"}));
    QCOMPARE(call.courseTitle, QStringLiteral("الرياضيات - الصف التاسع"));
    QCOMPARE(call.sheetTitle, QStringLiteral("بنك أسئلة المقرر"));
    QVERIFY(call.includeAnswers);
    // A successful export shows no message of its own.
    QVERIFY(snackTexts().isEmpty());
  }

  void failedExportShowsTheSafeText() {
    open();
    record.fail = true;
    button("exportAllButton")->click();
    // The exporter throws a text of its own, but the page shows the general one after its prefix.
    QTRY_VERIFY(snackTexts().contains("تعذر إنشاء ملف PDF: " + kGeneric));
    QTRY_VERIFY(!page()->isExporting());
    QVERIFY(button("exportAllButton")->isEnabled());
  }

  void toggleAsksTheBackend_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    // The last column is the flag as stored afterwards, read back as text.
    QTest::addRow("deactivate") << "q1"
                                << "تم تعطيل السؤال بنجاح."
                                << "false";
    QTest::addRow("activate") << "q2"
                              << "تم تفعيل السؤال بنجاح."
                              << "true";
    // No flag reads active everywhere, so its button deactivates it.
    QTest::addRow("missing flag") << "q5"
                                  << "تم تعطيل السؤال بنجاح."
                                  << "false";
  }
  void toggleAsksTheBackend() {
    QFETCH(QString, id);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    open();
    const int reads = questionReads();
    // Unlike deletion, this asks for no confirmation; the request follows directly from the click.
    cardButton(id, QStringLiteral("toggleButton"))->click();
    QTRY_VERIFY(snackTexts().contains(message));
    // The message alone does not prove that the list is up to date. The new state is read from the
    // card only after the reload has been requested and has ended.
    QTRY_COMPARE(questionReads(), reads + 1);
    QVERIFY(waitLoaded(page()));
    QCOMPARE(tx::textOf(host->backend.db().rowsWhere("questions", "id", tx::toStd(id))[0], "is_active"), stored);
    QCOMPARE(textIn(card(id), QStringLiteral("stateChip")),
             stored == "true" ? QStringLiteral("فعال") : QStringLiteral("معطل"));
  }

  // The access rules let a teacher change only the questions of a bank of theirs: a question that
  // went to another teacher's bank meanwhile changes nothing, and the page says so.
  void refusedWritesShowTheFailure() {
    // Reading stays open to everyone so that the page can load. For other actions the caller must
    // own the bank that holds the row, and a row whose bank does not exist is refused.
    host->backend.db().setPolicy("questions", [this](const Json& row, const lb::Caller& caller, const QString& action) {
      if (action == "select") return true;
      const auto banks = host->backend.db().rowsWhere("question_bank", "id", tx::field(row, "question_bank_id"));
      return !banks.isEmpty() && tx::textOf(banks[0], "teacher_id") == caller.userId;
    });
    open();
    // Moved after the load, so the page still lists q1 with its buttons while the backend already
    // counts it as the other teacher's.
    host->backend.db().update(
        "questions", [](const Json& row) { return tx::textOf(row, "id") == "q1"; }, Json{{"question_bank_id", "b9"}});
    const int reads = questionReads();
    cardButton("q1", QStringLiteral("toggleButton"))->click();
    QTRY_VERIFY(snackTexts().contains("تعذر تغيير حالة السؤال: " + kGeneric));
    // Checked after the failure text has arrived, when the outcome of the request is known.
    QVERIFY(!snackTexts().contains(QStringLiteral("تم تعطيل السؤال بنجاح.")));
    QCOMPARE(tx::textOf(host->backend.db().rowsWhere("questions", "id", "q1")[0], "is_active"), QString("true"));

    cardButton("q1", QStringLiteral("deleteButton"))->click();
    QTRY_VERIFY(dialog("deleteQuestionDialog"));
    dialog("deleteQuestionDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QTRY_VERIFY(snackTexts().contains("تعذر حذف السؤال: " + kGeneric));
    QCOMPARE(host->backend.db().rowsWhere("questions", "id", "q1").size(), 1);
    // Nothing was reloaded: the list stays as it was.
    QCOMPARE(questionReads(), reads);
    QCOMPARE(shownIds(), (QStringList{"q1", "q2", "q3", "q4", "q5"}));
  }

  void deleteAsksFirst() {
    open();
    cardButton("q3", QStringLiteral("deleteButton"))->click();
    QTRY_VERIFY(dialog("deleteQuestionDialog"));
    QDialog* d = dialog("deleteQuestionDialog");
    QCOMPARE(textIn(d, QStringLiteral("dialogTitle")), QStringLiteral("حذف السؤال"));
    // Read from the database and not written out, because its picture links contain the backend's
    // address. The dialog shows the whole stored text, markers included.
    const QString stored = tx::textOf(host->backend.db().rowsWhere("questions", "id", "q3")[0], "question_text");
    QCOMPARE(textIn(d, QStringLiteral("dialogText")), "هل تريد حذف هذا السؤال؟\n\n" + stored);
    QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("إلغاء"));
    d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QTRY_VERIFY(!dialog("deleteQuestionDialog"));
    // Counted once the cancelled dialog has gone, so a request sent while it closed would show.
    QCOMPARE(requestCount(host->backend, "/rest/v1/questions", "DELETE"), 0);

    cardButton("q3", QStringLiteral("deleteButton"))->click();
    QTRY_VERIFY(dialog("deleteQuestionDialog"));
    dialog("deleteQuestionDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم حذف السؤال بنجاح.")));
    // Retried, since the card disappears only when the page has caught up with the deletion.
    QTRY_COMPARE(shownIds(), (QStringList{"q1", "q2", "q4", "q5"}));
    QVERIFY(host->backend.db().rowsWhere("questions", "id", "q3").isEmpty());
    // Its exam copy is the backend's business.
    QCOMPARE(host->backend.db().rowsWhere("questions", "id", "cp3").size(), 1);
  }

  void editorReloadsOnlyAfterASave_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QVariant>("closedWith");
    QTest::addColumn<bool>("reloads");
    QTest::addRow("add, saved") << false << QVariant(true) << true;
    QTest::addRow("add, back") << false << QVariant() << false;
    QTest::addRow("edit, saved") << true << QVariant(true) << true;
    QTest::addRow("edit, closed with false") << true << QVariant(false) << false;
    // Converted to a boolean, the text "true" would count as true. The expected result is no
    // reload, so the page has to check that it got a real boolean.
    QTest::addRow("edit, closed with text") << true << QVariant(QStringLiteral("true")) << false;
  }
  void editorReloadsOnlyAfterASave() {
    QFETCH(bool, edit);
    QFETCH(QVariant, closedWith);
    QFETCH(bool, reloads);
    open();
    // Kept to prove that closing the editor returns to the very same page object and not to a new
    // one.
    QWidget* bank = host->page();
    const int reads = questionReads();
    if (edit) cardButton("q2", QStringLiteral("editButton"))->click();
    else button("addQuestionButton")->click();
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("QuestionEditorPage"));
    // Closes the editor with the given value, as it would do itself, so the case needs no
    // filled-in form.
    QVERIFY(host->navigator.pop(closedWith));
    QTRY_COMPARE(host->page(), bank);
    // Gives an unwanted reload time to start; without it the final count could be taken too early
    // and pass.
    QTest::qWait(20);
    if (reloads) QTRY_COMPARE(questionReads(), reads + 1);
    QVERIFY(waitLoaded(page()));
    QCOMPARE(questionReads(), reads + (reloads ? 1 : 0));
  }

  void failedLoadShowsTheErrorCardAndRetries() {
    // Drops the connection for the questions table alone. An empty optional lets other requests
    // through to the backend as usual.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == "/rest/v1/questions") return lb::Reply::drop();
      return std::nullopt;
    });
    open();
    QWidget* error = host->find<QWidget>(QStringLiteral("errorCard"));
    QVERIFY(error->isVisible());
    QCOMPARE(textIn(error, QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل بنك الأسئلة."));
    QCOMPARE(textIn(error, QStringLiteral("errorText")), kNetwork);
    QVERIFY(!grid()->isVisible());
    QVERIFY(!button("exportAllButton")->isEnabled());
    // The search, filters and selection stay through a failed load.
    search("earth");
    // The connection has to work again before the retry, or the second load would fail like the
    // first.
    host->backend.setInterceptor({});
    button("retryButton")->click();
    QVERIFY(waitLoaded(page()));
    // Only q2 matches the text typed while the error card was showing, so the search has been
    // applied to the rows that came later.
    QTRY_COMPARE(shownIds(), QStringList{"q2"});
    QVERIFY(!error->isVisible());
  }

  void noBankShowsTheEmptyCard() {
    open(QStringLiteral("c2"));
    // No bank for the course is an empty result and not an error, and a question can still be
    // added.
    QVERIFY(host->find<QWidget>(QStringLiteral("emptyCard"))->isVisible());
    QVERIFY(!host->find<QWidget>(QStringLiteral("errorCard"))->isVisible());
    QVERIFY(!button("exportAllButton")->isEnabled());
    QVERIFY(!button("exportSelectedButton")->isEnabled());
    QVERIFY(button("addQuestionButton")->isEnabled());
    // Opening the page must not create a bank as a side effect.
    QVERIFY(host->backend.db().rowsWhere("question_bank", "course_id", "c2").isEmpty());
  }

  // A bank of a few hundred questions builds only the cards near the view, also when searching.
  void aLargeBankStaysLight() {
    JsonList rows;
    // Sort orders start at 10, so the new questions follow the five existing ones, which use 1 to
    // 5.
    for (int i = 0; i < 500; ++i) {
      rows.append(Json{{"id", tx::toStd(QStringLiteral("big%1").arg(i))},
                       {"exam_id", nullptr},
                       {"question_bank_id", "b1"},
                       {"source_question_id", nullptr},
                       {"question_text", tx::toStd(QStringLiteral("سؤال رقم %1 عن [[math:x_%1]]").arg(i))},
                       {"question_type", i % 2 ? "essay" : "short_answer"},
                       {"points", 1},
                       {"sort_order", 10 + i},
                       {"is_active", true},
                       {"difficulty", "easy"}});
    }
    host->addRows(Json{{"questions", tx::toArray(rows)}});
    QElapsedTimer timer;
    timer.start();
    open();
    // Cards may be built a little after the load has ended, so the number is awaited before the
    // limit is checked.
    QTRY_VERIFY(grid()->builtCount() > 0);
    const qint64 opened = timer.elapsed();
    // 500 added questions and the 5 of the fixed rows: the grid counts them all, whether or not a
    // card has been built.
    QCOMPARE(grid()->count(), 505);
    QVERIFY2(grid()->builtCount() < 40, qPrintable(QString::number(grid()->builtCount())));
    timer.restart();
    search("سؤال");
    search("سؤال رقم 4");
    // The text matches each number that begins with 4: 4 itself, 40 to 49 and 400 to 499, which is
    // 1 + 10 + 100 = 111.
    QCOMPARE(textIn(host->page(), QStringLiteral("questionCount")), QStringLiteral("عدد الأسئلة: 111"));
    QVERIFY(grid()->builtCount() < 40);
    // The times are only logged. No limit is checked, so a slow machine does not fail the case.
    qInfo("500 questions: open %lld ms, two searches %lld ms", opened, timer.elapsed());
    button("selectVisibleButton")->click();
    // Fewer than 40 cards exist, yet 111 questions are selected, so the selection must work on the
    // listed questions and not on the widgets.
    QCOMPARE(page()->selection().size(), 111);
  }
};

QTEST_MAIN(TstQuestionBankPage)
#include "tst_question_bank_page.moc"
