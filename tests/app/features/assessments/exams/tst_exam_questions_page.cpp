/*
 * Drives the exam questions page through its card buttons, search fields and dialogs against a
 * local backend seeded with JSON rows. Tests of the page follow one path: optional extra rows,
 * open(), a press or a typed search, a wait until the page is idle, then checks on the cards shown
 * and on the requests the backend recorded. The number readers, labels and row copying are called
 * directly instead, without opening the page. All tests share the host built by init(), and rows
 * meant for the first load must be stored before open().
 */
#include "app/features/assessments/data/exam_question_repository.h"
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "tests/support/page_host.h"
#include "app/core/widgets/page_kit.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace testing;
using tx::Json;

namespace {

// Exam x1 holds three copies numbered 1, 2 and 7 (a gap); the teacher's bank of c1 holds q1 (used
// by copy e1), q2 and q3, and an inactive q4.
const char* kExamQuestionsPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "exams": [{"id": "x1", "course_id": "c1", "title": "Quiz 1"}],
  "question_bank": [{"id": "b1", "course_id": "c1", "teacher_id": "u-teacher", "title": "Bank"}],
  "questions": [
    {"id": "e1", "exam_id": "x1", "question_bank_id": "b1", "source_question_id": "q1", "question_text": "First copy",
     "question_type": "multiple_choice", "points": 2, "sort_order": 1, "is_active": true, "difficulty": "easy"},
    {"id": "e2", "exam_id": "x1", "question_bank_id": "b1", "source_question_id": "q9", "question_text": "Second copy",
     "question_type": "essay", "points": "1.5", "sort_order": 2, "is_active": false, "difficulty": "hard"},
    {"id": "e3", "exam_id": "x1", "question_bank_id": "b1", "source_question_id": "q8", "question_text": "Third copy",
     "question_type": "true_false", "points": 0.25, "sort_order": 7, "is_active": true, "difficulty": null},
    {"id": "q1", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "Bank one",
     "question_type": "multiple_choice", "points": 2, "sort_order": 1, "is_active": true, "difficulty": "easy"},
    {"id": "q2", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "Photosynthesis",
     "question_type": "short_answer", "options": null, "correct_answer": "light", "points": null, "sort_order": 2,
     "is_active": true, "difficulty": "medium", "explanation": "Plants"},
    {"id": "q3", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "Essay on سهل",
     "question_type": "essay", "points": 1.333, "sort_order": 3, "is_active": true, "difficulty": "hard"},
    {"id": "q4", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "Old",
     "question_type": "essay", "points": 1, "sort_order": 4, "is_active": false, "difficulty": "easy"}]})json";

// The writes to questions with the given method, as "id=<id> sort_order=<n>" for updates.
QStringList sortWrites(lb::LocalBackend& backend) {
  // Each entry holds the id filter, the exam_id filter and the new number, as in "eq.e3 eq.x1 2";
  // the "eq." is part of the filter value as sent. Including the exam filter lets the tests check
  // that an update is bound to its exam as well as to its row.
  QStringList out;
  for (const auto& r : backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("PATCH")))
    out << r.queryValue(QStringLiteral("id")) + QStringLiteral(" ") + r.queryValue(QStringLiteral("exam_id")) +
               QStringLiteral(" ") + tx::textOf(r.json(), "sort_order");
  return out;
}

// The text of a card's chip of that name; empty when the card or the chip is missing.
QString chipText(const std::optional<InfoCardLook>& look, const QString& name) {
  // A missing card or chip gives an empty text, so a comparison with an expected label fails with
  // a readable message instead of dereferencing an empty optional.
  if (look)
    for (const CardChipLook& chip : look->chips)
      if (chip.name == name) return chip.text;
  return {};
}

}  // namespace

// Holds the page under test through its host. The backend, with its rows, recorded requests and
// interceptor, is reached through the host too, so a fresh host per test lets a test count
// requests from zero.
class TstExamQuestionsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // Null when the host shows no page or one of another type, which is why waitIdle() tests the
  // pointer before asking the page anything.
  ExamQuestionsPage* page() const { return qobject_cast<ExamQuestionsPage*>(host->page()); }
  // The course name passed here, Biology, differs on purpose from the stored course title,
  // Algebra: the check on courseLine can then tell that the page shows the name it was given.
  void open() {
    QVERIFY(host->showPage(new ExamQuestionsPage(host->app(), QStringLiteral("x1"), QStringLiteral("Quiz 1"),
                                                 QStringLiteral("c1"), QStringLiteral("Biology")),
                           true));
    waitIdle();
  }
  // Keeps the event loop running until the page neither loads nor saves. Tests call it after
  // seeing a snack, because the message alone does not show that the lists have settled.
  void waitIdle() { QTRY_VERIFY(page() && !page()->isLoading() && !page()->isSaving()); }
  InfoCardList* examList() const { return host->find<InfoCardList>(QStringLiteral("examQuestionCards")); }
  InfoCardList* bankList() const { return host->find<InfoCardList>(QStringLiteral("bankQuestionCards")); }
  QStringList examCards() const { return rowKeys(examList()); }
  QStringList bankCards() const { return rowKeys(bankList()); }
  std::optional<InfoCardLook> examCard(const QString& id) const { return cardLook(examList(), id); }
  // Uses isHidden() rather than isVisible(): a widget counts as long as it was not itself hidden,
  // even when it is scrolled out of sight.
  QList<QWidget*> visible(const QString& name) const {
    QList<QWidget*> out;
    // The hint and the empty boxes stay in the tree and are hidden.
    for (QWidget* w : host->page()->findChildren<QWidget*>(name))
      if (!w->isHidden()) out << w;
    return out;
  }
  QDialog* dialog(const QString& name) const { return openDialog(name, host->page()); }
  // Waits for the dialog before pressing, and looks for the button inside that dialog only, so a
  // button of the same name elsewhere cannot be hit.
  void confirm(const QString& name) {
    QTRY_VERIFY(dialog(name));
    tap(dialog(name)->findChild<QPushButton*>(QStringLiteral("confirmButton")));
  }
  // Also false when the card or its button is not found. A negated check therefore proves
  // something only after examCards() has shown that the card is listed.
  bool enabled(const QString& id, const QString& name) const {
    const auto button = cardButton(examList(), id, name);
    return button && button->enabled && !button->busy;
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Qt Test calls init() before each test function and, for the data-driven ones, before each data
  // row, so no row sees a host used by another.
  void init() { host = PageHost::with(Role::Teacher, kExamQuestionsPageRows); }
  void cleanup() { QVERIFY(closeWhenIdle<ExamQuestionsPage>(host)); }

  // A question written in Arabic with a formula is shown whole, from its first letter.
  void arabicQuestionShownWhole() {
    // Stored before open() so that the first load brings it in. The raw string keeps both
    // backslashes, and the JSON parser turns them into the single one of the formula.
    host->addRows(R"json({"questions": [
      {"id": "e4", "exam_id": "x1", "question_bank_id": "b1", "source_question_id": "q7",
       "question_text": "احسب قيمة [[math:\\frac{1}{2} + x]] عند الصفر", "question_type": "short_answer",
       "points": 1, "sort_order": 9, "is_active": true, "difficulty": "easy"}]})json");
    open();
    const auto card = examCard(QStringLiteral("e4"));
    QVERIFY(card);
    QVERIFY(card->title.startsWith(QStringLiteral("احسب قيمة")));
    // The badge is the place in the list, not the stored number: sort_order 9 comes after 1, 2 and
    // 7, so the card is the fourth.
    QCOMPARE(card->badge, QStringLiteral("4"));
    InfoCardList* list = examList();
    const int row = list->cards()->indexOfKey(QStringLiteral("e4"));
    // Scrolling has to come before visualRect() below: that rectangle is in viewport coordinates,
    // so a later scroll would leave it pointing at another part of the list.
    list->scrollTo(list->cards()->index(row));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_exam_questions_arabic")));
    // Along the first text line, from the right: the badge's ink, a gap, then the text's first
    // letter close after it; the text neither runs under the badge nor starts somewhere else.
    const QRect item = list->visualRect(list->cards()->index(row));
    const QImage picture = list->viewport()->grab(item).toImage();
    // The sum is 31, and the scan below reads the 13 pixel rows from 25 to 37 around it.
    const int lineY = 6 + 12 + 13;
    QList<int> inked;
    // Walks from the right edge leftwards, in reading order for Arabic, so an index in inked is
    // the distance of that column from the right edge.
    for (int x = picture.width() - 1; x >= 0; --x) {
      bool ink = false;
      // A column has ink when at least one of its 13 pixels is darker than lightness 200, on a
      // scale from 0 for black to 255 for white. The loop stops at the first such pixel.
      for (int y = lineY - 6; y <= lineY + 6 && !ink; ++y) ink = picture.pixelColor(x, y).lightness() < 200;
      inked << (ink ? 1 : 0);
    }
    // These three mark where the badge begins, where it ends and where the text begins. indexOf()
    // gives -1 when nothing is found, and the checks below turn that into a failure.
    const int badgeStart = int(inked.indexOf(1));
    const int gapStart = int(inked.indexOf(0, badgeStart));
    const int textStart = int(inked.indexOf(1, gapStart));
    QVERIFY2(badgeStart >= 0 && badgeStart < 30, qPrintable(QString::number(badgeStart)));
    // With a badge starting at 18, the gap at 46 and the text at 58, the badge is 28 columns wide
    // and the gap 12, which passes. Requiring textStart > gapStart also rejects the -1 of a card
    // with no text after the badge.
    QVERIFY2(gapStart - badgeStart > 24 && textStart > gapStart && textStart - gapStart <= 20,
             qPrintable(QStringLiteral("%1 %2 %3").arg(badgeStart).arg(gapStart).arg(textStart)));
  }

  void showsCopiesFiguresAndTheUnusedBank() {
    open();
    QCOMPARE(examCards(), (QStringList{"e1", "e2", "e3"}));
    QCOMPARE(textIn(host->page(), QStringLiteral("questionCountFigure")), QStringLiteral("3"));
    // 2 + 1.5 + 0.25 = 3.75. The 1.5 is stored as text and belongs to the inactive e2, so the
    // total must read numbers held as text and must not skip inactive copies.
    QCOMPARE(textIn(host->page(), QStringLiteral("totalPointsFigure")), QStringLiteral("3.75"));
    // Every active bank question counts, the used one too; the list offers only the unused ones.
    QCOMPARE(textIn(host->page(), QStringLiteral("bankCountFigure")), QStringLiteral("3"));
    // q1 is left out because e1 names it as its source, and q4 because it is inactive. The sources
    // of e2 and e3, q9 and q8, match no bank row and so take nothing away.
    QCOMPARE(bankCards(), (QStringList{"q2", "q3"}));
    QCOMPARE(textIn(host->page(), QStringLiteral("courseLine")), QStringLiteral("المقرر: Biology"));
    const auto e2 = examCard(QStringLiteral("e2"));
    QCOMPARE(e2->badge, QStringLiteral("2"));
    QCOMPARE(e2->title, QStringLiteral("Second copy"));
    QCOMPARE(chipText(e2, QStringLiteral("typeChip")), QStringLiteral("مقالي"));
    QCOMPARE(chipText(e2, QStringLiteral("pointsChip")), QStringLiteral("1.5 درجة"));
    QCOMPARE(chipText(e2, QStringLiteral("difficultyChip")), QStringLiteral("صعب"));
    // e3 has a null difficulty, which leaves out that chip rather than showing an empty one; the
    // type and the points remain.
    QCOMPARE(examCard(QStringLiteral("e3"))->chips.size(), 2);
    QCOMPARE(cardButton(examList(), QStringLiteral("e1"), QStringLiteral("removeButton"))->text,
             QStringLiteral("إزالة"));
    QCOMPARE(cardButton(examList(), QStringLiteral("e1"), QStringLiteral("moveUpButton"))->text,
             QStringLiteral("تحريك لأعلى"));
    // The arrows stop at the ends of the list: e1 has nothing above it, and e3 is last by place
    // although its stored number is 7.
    QVERIFY(!enabled(QStringLiteral("e1"), QStringLiteral("moveUpButton")));
    QVERIFY(enabled(QStringLiteral("e1"), QStringLiteral("moveDownButton")));
    QVERIFY(!enabled(QStringLiteral("e3"), QStringLiteral("moveDownButton")));
    QCOMPARE(host->find<QPushButton>(QStringLiteral("addAllButton"))->text(),
             QStringLiteral("إضافة جميع الأسئلة المتاحة"));
    saveScreenshot(host->page(), QStringLiteral("teacher_exam_questions_page"));
    QVERIFY(host->leaveByBackButton());
  }

  // The next number is the count plus one, whatever gaps the stored numbers have.
  void addingCopiesTheBankQuestionAtTheNextPosition() {
    open();
    QCOMPARE(cardButton(bankList(), QStringLiteral("q2"), QStringLiteral("addButton"))->text, QStringLiteral("إضافة"));
    QVERIFY(clickCardButton(bankList(), QStringLiteral("q2"), QStringLiteral("addButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تمت إضافة السؤال إلى الاختبار.")));
    waitIdle();
    const auto posts = host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("POST"));
    QCOMPARE(posts.size(), 1);
    // The whole body is compared, so an extra key such as the bank question's own id would fail
    // here. The null points of q2 become 1, and sort_order is 4 because three copies exist, even
    // though one of them already has number 7.
    QVERIFY(posts[0].json() == tx::parseJson(R"({"exam_id": "x1", "question_bank_id": "b1", "source_question_id": "q2",
      "question_text": "Photosynthesis", "question_type": "short_answer", "options": null, "correct_answer": "light",
      "points": 1, "sort_order": 4, "is_active": true, "difficulty": "medium", "explanation": "Plants"})"));
    // q2 leaves the bank list because a copy in the exam now names it as its source.
    QCOMPARE(bankCards(), QStringList{"q3"});
    QCOMPARE(textIn(host->page(), QStringLiteral("questionCountFigure")), QStringLiteral("4"));
  }

  void copyRowFillsMissingPointsAndActiveFlag() {
    // Points and active flag are absent here and get their defaults, 1 and true. The numeric id 5
    // must come out as the text "5".
    const Json row = ExamQuestionRepository::copyRow(QStringLiteral("x1"),
                                                     tx::parseJson(R"({"id": 5, "question_bank_id": "b1"})"), 2);
    QVERIFY(row["points"] == Json(1));
    QVERIFY(row["is_active"] == Json(true));
    QVERIFY(row["source_question_id"] == Json("5"));
    // Zero points and a false flag are real values and must survive; a default chosen by
    // truthiness would turn them into 1 and true.
    const Json kept = ExamQuestionRepository::copyRow(
        QStringLiteral("x1"), tx::parseJson(R"({"id": "q", "points": 0, "is_active": false})"), 1);
    QVERIFY(kept["points"] == Json(0));
    QVERIFY(kept["is_active"] == Json(false));
  }

  void addAllAddsOnlyTheSearchResults() {
    open();
    auto* search = host->find<QLineEdit>(QStringLiteral("bankSearchField"));
    // The search ignores outer spaces and case: "  HARD " finds q3 through its stored difficulty
    // "hard", while q2 is "medium".
    search->setText(QStringLiteral("  HARD "));
    QCOMPARE(bankCards(), QStringList{"q3"});
    QCOMPARE(host->find<QPushButton>(QStringLiteral("addAllButton"))->text(), QStringLiteral("إضافة نتائج البحث"));
    tap(host->find<QPushButton>(QStringLiteral("addAllButton")));
    QTRY_VERIFY(dialog(QStringLiteral("addAllDialog")));
    QCOMPARE(textIn(dialog(QStringLiteral("addAllDialog")), QStringLiteral("dialogText")),
             QStringLiteral("هل تريد إضافة 1 سؤالًا إلى الاختبار؟"));
    confirm(QStringLiteral("addAllDialog"));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تمت إضافة 1 سؤالًا إلى الاختبار.")));
    const auto posts = host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("POST"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(tx::textOf(posts[0].json(), "source_question_id"), QStringLiteral("q3"));
    // The new copy's number comes from the exam's three copies, not from its place among the
    // search results or its own number 3 in the bank.
    QCOMPARE(tx::textOf(posts[0].json(), "sort_order"), QStringLiteral("4"));
    // An Arabic label is no search key: only text that holds it matches.
    waitIdle();
    // By now q3, whose text holds this word, is used by the exam and gone from the bank. The
    // remaining q2 holds it nowhere, so the list is empty.
    search->setText(QStringLiteral("سهل"));
    QVERIFY(bankCards().isEmpty());
  }

  void removalRenumbersOnlyTheRowsThatChanged() {
    open();
    QVERIFY(clickCardButton(examList(), QStringLiteral("e2"), QStringLiteral("removeButton")));
    confirm(QStringLiteral("removeQuestionDialog"));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تمت إزالة السؤال وإعادته إلى بنك الأسئلة.")));
    waitIdle();
    const auto deletes = host->backend.requestsTo(QStringLiteral("/rest/v1/questions"), QStringLiteral("DELETE"));
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes[0].queryValue(QStringLiteral("id")), QStringLiteral("eq.e2"));
    // The delete is filtered by exam as well as by id, so it can only reach a row of this exam.
    QCOMPARE(deletes[0].queryValue(QStringLiteral("exam_id")), QStringLiteral("eq.x1"));
    // After e2 goes, e1 is still first with stored number 1 and needs no write. e3 becomes second
    // but is stored as 7, so it alone is updated, to 2.
    QCOMPARE(sortWrites(host->backend), QStringList{"eq.e3 eq.x1 2"});
    QCOMPARE(examCards(), (QStringList{"e1", "e3"}));
  }

  void moveWritesEveryRow() {
    open();
    QVERIFY(clickCardButton(examList(), QStringLiteral("e1"), QStringLiteral("moveDownButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم حفظ ترتيب الأسئلة.")));
    waitIdle();
    // The new order is e2, e1, e3, numbered from 1. e3 keeps its place yet goes from 7 to 3, so a
    // move also closes gaps in the stored numbers.
    QCOMPARE(sortWrites(host->backend), (QStringList{"eq.e2 eq.x1 1", "eq.e1 eq.x1 2", "eq.e3 eq.x1 3"}));
    QCOMPARE(examCards(), (QStringList{"e2", "e1", "e3"}));
    QCOMPARE(examCard(QStringLiteral("e1"))->badge, QStringLiteral("2"));
  }

  void failedMoveBringsTheStoredOrderBack() {
    open();
    // Installed after open() and aimed at PATCH only: the first load is untouched, and an empty
    // optional lets other requests through, so the page can still read the stored rows after the
    // failure.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method == QStringLiteral("PATCH")) return lb::Reply::json(500, Json{{"message", "boom"}});
      return std::nullopt;
    });
    QVERIFY(clickCardButton(examList(), QStringLiteral("e2"), QStringLiteral("moveUpButton")));
    // Only the fixed opening and its line break are compared; the error details that follow are
    // left open.
    QTRY_VERIFY(!snackTexts().isEmpty() && snackTexts().last().startsWith(QStringLiteral("تعذر حفظ ترتيب الأسئلة:\n")));
    waitIdle();
    // Each update was refused, so the stored numbers still give the order from before the press,
    // and the cards must go back to it.
    QCOMPARE(examCards(), (QStringList{"e1", "e2", "e3"}));
  }

  // A reload keeps what the teacher typed and the cards it still lists; a card whose question
  // changed shows the new text.
  void reloadKeepsSearchAndCards() {
    open();
    auto* search = host->find<QLineEdit>(QStringLiteral("bankSearchField"));
    search->setText(QStringLiteral("essay"));
    QCOMPARE(bankCards(), QStringList{"q3"});
    // Changes the row directly in the backend's data, without the page taking part, so the new
    // text can reach the card only through a reload.
    host->backend.db().update(
        QStringLiteral("questions"), [](const Json& r) { return r["id"] == Json("e1"); },
        Json{{"question_text", "First copy, reworded"}});
    tap(host->find<QWidget>(QStringLiteral("refreshButton")));
    // The load has to begin within the tap itself. Without this check, waitIdle() could pass on a
    // page that had not started loading, and the checks below would read the old cards.
    QVERIFY(page()->isLoading());
    waitIdle();
    QCOMPARE(search->text(), QStringLiteral("essay"));
    QCOMPARE(bankCards(), QStringList{"q3"});
    QCOMPARE(examCards(), (QStringList{"e1", "e2", "e3"}));
    QCOMPARE(examCard(QStringLiteral("e1"))->title, QStringLiteral("First copy, reworded"));
  }

  void examSearchDisablesTheArrowsAndKeepsNumbers() {
    open();
    auto* search = host->find<QLineEdit>(QStringLiteral("examSearchField"));
    search->setText(QStringLiteral("THIRD"));
    QCOMPARE(examCards(), QStringList{"e3"});
    // The badge keeps the place in the whole exam: e3 is the only result but still number 3, not
    // 1.
    QCOMPARE(examCard(QStringLiteral("e3"))->badge, QStringLiteral("3"));
    // Without a search e3 could move up, as two copies stand before it. While the list is
    // filtered, the neighbours on screen need not be the neighbours in the exam, so the arrows are
    // off and the hint is hidden.
    QVERIFY(!enabled(QStringLiteral("e3"), QStringLiteral("moveUpButton")));
    QVERIFY(visible(QStringLiteral("reorderHint")).isEmpty());
    search->setText(QStringLiteral("easy"));
    QCOMPARE(examCards(), QStringList{"e1"});
    // The same button is enabled for e1 when nothing is searched, so here the search alone turns
    // it off.
    QVERIFY(!enabled(QStringLiteral("e1"), QStringLiteral("moveDownButton")));
    search->setText(QStringLiteral("nothing"));
    QCOMPARE(visible(QStringLiteral("examEmptyBox")).size(), 1);
    // Only spaces count as no search.
    search->setText(QStringLiteral("   "));
    QCOMPARE(examCards().size(), 3);
    QVERIFY(enabled(QStringLiteral("e2"), QStringLiteral("moveUpButton")));
    QCOMPARE(visible(QStringLiteral("reorderHint")).size(), 1);
  }

  // A bank grows with the course: a large one is painted a screenful at a time, never a widget per
  // question, and every question is listed as soon as the load is in.
  void aLargeBankIsPaintedNotBuilt() {
    Json questions = Json::array();
    // Numbers run from 10 to 5009, behind the seeded questions, so big4999 is sure to be the last
    // card.
    for (int i = 0; i < 5000; ++i)
      questions.push_back(Json{{"id", "big" + std::to_string(i)},
                               {"exam_id", nullptr},
                               {"question_bank_id", "b1"},
                               {"question_text", "Bank question " + std::to_string(i)},
                               {"question_type", "essay"},
                               {"points", 1},
                               {"sort_order", 10 + i},
                               {"is_active", true},
                               {"difficulty", "easy"}});
    host->addRows(Json{{"questions", questions}});
    open();
    // The 5000 new questions plus q2 and q3 are listed; the figure below is one higher because it
    // also counts q1, which the exam already uses.
    QCOMPARE(bankCards().size(), 5002);
    QCOMPARE(bankCards().last(), QStringLiteral("big4999"));
    QCOMPARE(textIn(host->page(), QStringLiteral("bankCountFigure")), QStringLiteral("5003"));
    // Below the exam's questions, the bank starts under the fold: its first cards brought into the
    // page's view, only the cards in sight are painted.
    bankList()->scrollTo(bankList()->cards()->index(0));
    QVERIFY(!bankList()->visibleRegion().isEmpty());
    // A count above zero shows that painting took place at all, and the upper limit that it stayed
    // near a screenful out of 5002 cards.
    const int painted = paintedRows(bankList(), host->page()->window());
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    // Counts all widgets under the page. One widget per question would already make more than
    // 5000, far over the limit.
    const qsizetype widgets = host->page()->findChildren<QWidget*>().size();
    QVERIFY2(widgets < 300, qPrintable(QString::number(widgets)));
    // The last card's button is reached and pressed like any other.
    QVERIFY(clickCardButton(bankList(), QStringLiteral("big4999"), QStringLiteral("addButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تمت إضافة السؤال إلى الاختبار.")));
    waitIdle();
    QVERIFY(!bankCards().contains(QStringLiteral("big4999")));
    QCOMPARE(examCards().size(), 4);
    // Numbered 4, it stands before the copy stored as number 7.
    const auto copy = examCard(examCards()[2]);
    QCOMPARE(copy->title, QStringLiteral("Bank question 4999"));
    QCOMPARE(copy->badge, QStringLiteral("3"));
  }

  void noBankShowsTheEmptyBox() {
    // Removes the bank row only. Questions q1 to q3 stay stored and active, yet the count must be
    // 0, as they no longer belong to a bank of the teacher.
    host->backend.db().remove(QStringLiteral("question_bank"), [](const Json&) { return true; });
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("bankCountFigure")), QStringLiteral("0"));
    QCOMPARE(visible(QStringLiteral("bankEmptyBox")).size(), 1);
    QVERIFY(host->find<QPushButton>(QStringLiteral("addAllButton"))->isHidden());
  }

  // The rows fix the format: at most two decimals, rounded, with trailing zeros dropped. So 1.999
  // rounds to 2.00 and shows as "2", and 0.001 shows as "0". Large whole numbers are written out
  // without an exponent, and values that are not finite give "0".
  void formatNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("whole") << 3.0 << "3";
    QTest::addRow("zero") << 0.0 << "0";
    QTest::addRow("half") << 2.5 << "2.5";
    QTest::addRow("thirds") << 1.333 << "1.33";
    QTest::addRow("rounds up") << 1.999 << "2";
    QTest::addRow("quarter") << 3.75 << "3.75";
    QTest::addRow("negative") << -0.5 << "-0.5";
    QTest::addRow("tiny") << 0.001 << "0";
    QTest::addRow("large whole") << 1e15 << "1000000000000000";
    QTest::addRow("nan") << std::nan("") << "0";
    QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << "0";
  }
  void formatNumber() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ExamQuestionsPage::formatNumber(value), text);
  }

  // Each row gives one JSON value and what the two readers make of it. They differ on fractions:
  // the number 2.9 is cut to 2 as a position, while the text "1.5" is not a whole number and gives
  // 0. Null, words and texts for non-finite numbers give 0 in both.
  void numberReaders_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<double>("real");
    QTest::addColumn<qint64>("whole");
    QTest::addRow("int") << QByteArray("4") << 4.0 << qint64(4);
    QTest::addRow("decimal") << QByteArray("2.9") << 2.9 << qint64(2);
    QTest::addRow("text") << QByteArray("\"7\"") << 7.0 << qint64(7);
    QTest::addRow("decimal text") << QByteArray("\"1.5\"") << 1.5 << qint64(0);
    QTest::addRow("nan text") << QByteArray("\"NaN\"") << 0.0 << qint64(0);
    QTest::addRow("infinity text") << QByteArray("\"Infinity\"") << 0.0 << qint64(0);
    QTest::addRow("null") << QByteArray("null") << 0.0 << qint64(0);
    QTest::addRow("words") << QByteArray("\"abc\"") << 0.0 << qint64(0);
  }
  void numberReaders() {
    QFETCH(QByteArray, value);
    QFETCH(double, real);
    QFETCH(qint64, whole);
    // The value is parsed as JSON, so the inner quotes in the data rows decide between a text and
    // a number. It is put under both keys, so that each reader meets the same input.
    const Json question{{"points", tx::parseJson(value)}, {"sort_order", tx::parseJson(value)}};
    QCOMPARE(QuestionRow(question).pointsValue(), real);
    QCOMPARE(QuestionRow(question).sortPosition(), whole);
  }

  // An unknown code is shown as it is, so a new type or difficulty stays readable. Empty input
  // differs: a type gets a label of its own, while a difficulty gives an empty text, in line with
  // e3 having no difficulty chip.
  void labels() {
    QCOMPARE(ExamQuestionsPage::questionTypeLabel(QStringLiteral("true_false")), QStringLiteral("صح أو خطأ"));
    QCOMPARE(ExamQuestionsPage::questionTypeLabel(QStringLiteral("matching")), QStringLiteral("matching"));
    QCOMPARE(ExamQuestionsPage::questionTypeLabel(QString()), QStringLiteral("غير محدد"));
    QCOMPARE(ExamQuestionsPage::difficultyLabel(QStringLiteral("medium")), QStringLiteral("متوسط"));
    QCOMPARE(ExamQuestionsPage::difficultyLabel(QStringLiteral("extreme")), QStringLiteral("extreme"));
    QCOMPARE(ExamQuestionsPage::difficultyLabel(QString()), QString());
  }
};

// Supplies main() with an application object and runs the private slots. The .moc include after it
// is needed because the Q_OBJECT class is defined in a source file; without it the class's
// meta-object code would be missing at link time.
QTEST_MAIN(TstExamQuestionsPage)
#include "tst_exam_questions_page.moc"
