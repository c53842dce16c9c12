/*
 * Drives the teacher's exam list for course c1 through its widgets: tests press buttons, type into
 * the editor and then check cards, messages, sent requests and stored rows. init() gives each test
 * a new host with the same rows, open() shows the page and waits for its load, and the small
 * finders look widgets up by name at the moment of the call, since the set of cards and dialogs
 * changes. Actions finish asynchronously, so tests wait for a message or a card count before
 * reading the backend. Interceptors imitate a failing backend by answering chosen requests with a
 * 500.
 */
#include "app/core/errors/app_error_message.h"
#include "app/features/assessments/presentation/exam_list_page.h"
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "app/features/assessments/presentation/exam_results_page.h"
#include "tests/support/load_waits.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "app/core/widgets/page_kit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Three exams of c1, newest first: x3 published with a module, x2 an empty title and odd numbers,
// x1 without a title; one exam of another teacher's course.
const char* kExamListPageRows = R"json({
 "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}, {"id": "c2", "title": "Other", "teacher_id": "t2"}],
 "exams": [
  {"id": "x1", "course_id": "c1", "module_id": null, "title": null, "instructions": null, "duration_minutes": null,
   "starts_at": null, "ends_at": null, "max_attempts": null, "is_published": false, "created_at": "2026-01-01T10:00:00Z"},
  {"id": "x2", "course_id": "c1", "module_id": null, "title": "", "instructions": "  Read twice  ", "duration_minutes": 30.0,
   "starts_at": null, "ends_at": null, "max_attempts": "2", "is_published": "true", "created_at": "2026-01-02T10:00:00Z"},
  {"id": "x3", "course_id": "c1", "module_id": "m1", "title": " Unit 1 ", "instructions": "Calm", "duration_minutes": 45,
   "starts_at": "2026-02-01T10:00:00Z", "ends_at": "2026-02-02T10:00:00Z", "max_attempts": 3, "is_published": true,
   "created_at": "2026-01-03T10:00:00Z", "question_count": 7},
  {"id": "y1", "course_id": "c2", "title": "Other", "is_published": false, "created_at": "2026-01-04T10:00:00Z"}]})json";

// Reads the backend's table directly instead of the page, so a check sees what was really written.
// A missing exam gives a null Json, which deleteAsksFirst() uses as proof of deletion.
Json storedExam(lb::LocalBackend& backend, const QString& id) {
  const auto rows = backend.db().rowsWhere(QStringLiteral("exams"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

}  // namespace

class TstExamListPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // Null while another page is on top; openersPushQuestionsAndResults() waits on that to know it
  // is back on the list.
  ExamListPage* page() const { return qobject_cast<ExamListPage*>(host->page()); }
  // Also succeeds when the load ends in an error, so failedLoadShowsRetry() can use it before
  // looking at the error view.
  void open() {
    QVERIFY(host->showPage(new ExamListPage(host->app(), QStringLiteral("c1"), QStringLiteral("Algebra")), true));
    QVERIFY(waitLoaded(page()));
  }
  // Searched anew on each call, so the count follows creations and deletions. The first card is
  // expected to be the newest exam.
  QList<QWidget*> cards() const { return host->page()->findChildren<QWidget*>(QStringLiteral("examCard")); }
  QWidget* card(const QString& id) const {
    for (QWidget* c : cards())
      if (c->property("examId").toString() == id) return c;
    return nullptr;
  }
  // A dialog that is hidden but not yet destroyed counts as closed, so waiting for null works as
  // soon as it is off the screen.
  template <typename T = QDialog>
  T* dialog(const QString& name) const {
    for (auto* d : host->page()->findChildren<T*>(name))
      if (d->isVisible()) return d;
    return nullptr;
  }
  ExamEditorDialog* editor() const { return dialog<ExamEditorDialog>(QStringLiteral("examEditorDialog")); }
  // Overwrites all four fields, so an empty argument clears what the editor had filled in, such as
  // the 1 in the attempts field. The editor has to be open.
  void fill(const QString& title, const QString& instructions, const QString& duration, const QString& attempts) {
    editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->setText(title);
    editor()->findChild<QPlainTextEdit*>(QStringLiteral("instructionsField"))->setPlainText(instructions);
    editor()->findChild<QLineEdit*>(QStringLiteral("durationField"))->setText(duration);
    editor()->findChild<QLineEdit*>(QStringLiteral("maxAttemptsField"))->setText(attempts);
  }
  // A label that is hidden or absent reads as an empty string, so the tables can use "" for no
  // error.
  QString errorOf(const QString& name) const {
    auto* label = editor()->findChild<QLabel*>(name);
    return label && label->isVisible() ? label->text() : QString();
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // A new host per test keeps changed rows, interceptors and request counts from reaching the next
  // test.
  void init() { host = PageHost::with(Role::Teacher, kExamListPageRows); }
  void cleanup() { QVERIFY(closeWhenIdle<ExamListPage>(host)); }

  void cardsShowTheCourseExams() {
    open();
    // y1 is the newest exam of all but belongs to c2, so it is not among the three.
    QCOMPARE(cards().size(), 3);
    QCOMPARE(cards()[0]->property("examId").toString(), QStringLiteral("x3"));
    QCOMPARE(textIn(host->page(), QStringLiteral("courseTitle")), QStringLiteral("Algebra"));
    QWidget* x3 = card(QStringLiteral("x3"));
    // The card trims the stored title, which has a space at both ends.
    QCOMPARE(textIn(x3, QStringLiteral("examTitle")), QStringLiteral("Unit 1"));
    QCOMPARE(textIn(x3, QStringLiteral("statusChip")), QStringLiteral("منشور"));
    QCOMPARE(textIn(x3, QStringLiteral("durationChip")), QStringLiteral("45 دقيقة"));
    QCOMPARE(textIn(x3, QStringLiteral("attemptsChip")), QStringLiteral("3 محاولة"));
    QCOMPARE(textIn(x3, QStringLiteral("questionCountChip")), QStringLiteral("7 سؤال"));
    // The tooltip names what a press will do, not the present state: the published x3 offers to
    // unpublish, the draft x1 to publish.
    QCOMPARE(x3->findChild<QToolButton*>(QStringLiteral("publishButton"))->toolTip(), QStringLiteral("إلغاء النشر"));
    // An empty title stays empty; only a text "true" is no publish mark; 30.0 is no whole number.
    QWidget* x2 = card(QStringLiteral("x2"));
    QCOMPARE(textIn(x2, QStringLiteral("examTitle")), QString());
    QCOMPARE(textIn(x2, QStringLiteral("statusChip")), QStringLiteral("مسودة"));
    QCOMPARE(textIn(x2, QStringLiteral("examInstructions")), QStringLiteral("Read twice"));
    QCOMPARE(textIn(x2, QStringLiteral("durationChip")), QStringLiteral("بدون مدة"));
    // max_attempts is the text "2" here and is accepted, while the decimal 30.0 above leaves the
    // exam without a duration.
    QCOMPARE(textIn(x2, QStringLiteral("attemptsChip")), QStringLiteral("2 محاولة"));
    QVERIFY(!x2->findChild<QLabel*>(QStringLiteral("questionCountChip")));
    QWidget* x1 = card(QStringLiteral("x1"));
    // A null title gets the placeholder, unlike the empty one of x2; a null max_attempts reads as
    // 1.
    QCOMPARE(textIn(x1, QStringLiteral("examTitle")), QStringLiteral("اختبار بدون عنوان"));
    QCOMPARE(textIn(x1, QStringLiteral("attemptsChip")), QStringLiteral("1 محاولة"));
    QVERIFY(!x1->findChild<QLabel*>(QStringLiteral("examInstructions")));
    QCOMPARE(x1->findChild<QToolButton*>(QStringLiteral("publishButton"))->toolTip(), QStringLiteral("نشر"));
    saveScreenshot(host->page(), QStringLiteral("teacher_exam_list_page"));
    QVERIFY(host->leaveByBackButton());
  }

  // A reload fills the cards it keeps: the scroll position, the header and the card objects stay,
  // a changed exam shows its new row and an unchanged card is not built again.
  void reloadKeepsThePageInPlace() {
    // Ten more drafts make the list long enough to scroll. They are older than the x exams, so
    // they sort below them. i = 0 gives z0 on day 10 and i = 9 gives z9 on day 19; starting at 10
    // keeps the day at two digits.
    QString more = QStringLiteral("{\"exams\": [");
    for (int i = 0; i < 10; ++i)
      more += QStringLiteral(
                  "%1{\"id\": \"z%2\", \"course_id\": \"c1\", \"title\": \"Old %2\", \"is_published\": false, "
                  "\"created_at\": \"2025-01-%3T10:00:00Z\"}")
                  .arg(i ? QStringLiteral(",") : QString())
                  .arg(i)
                  .arg(10 + i);
    host->addRows(qPrintable(more + QStringLiteral("]}")));
    host->navigator.activateWindow();
    open();
    auto* bar = host->find<QScrollArea>(QStringLiteral("examList"))->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 200);
    // Near the end but 50 short of it: with a range above 200 the place is past 150, so both a
    // jump to the top and one to the end would show.
    bar->setValue(bar->maximum() - 50);
    const int place = scrollOf(host->page(), QStringLiteral("examList"));
    // A QPointer turns null when its widget is deleted, so a kept card can be told from a new one
    // built in its place.
    QPointer<QWidget> header = host->find<QWidget>(QStringLiteral("courseHeader"));
    QPointer<QWidget> x3 = card(QStringLiteral("x3"));
    QPointer<QWidget> x1 = card(QStringLiteral("x1"));
    QPointer<QLabel> x1Title = x1->findChild<QLabel*>(QStringLiteral("examTitle"));
    // Changed behind the page's back, so the new title can reach the card through the reload
    // alone.
    host->backend.db().update(
        QStringLiteral("exams"), [](const Json& r) { return r["id"] == Json("x3"); }, Json{{"title", "Unit 2"}});

    QTest::keyClick(host->page(), Qt::Key_F5);
    // The load has to have begun already, or the wait below could end on the earlier, finished
    // one.
    QVERIFY(page()->isLoading());
    QVERIFY(waitLoaded(page()));
    QCOMPARE(textIn(x3.data(), QStringLiteral("examTitle")), QStringLiteral("Unit 2"));
    QVERIFY(x3 && x3 == card(QStringLiteral("x3")));
    QVERIFY(x1 && x1 == card(QStringLiteral("x1")));
    // The label inside x1 survives too, so the card was not emptied and refilled; for x3, whose
    // row changed, just the card itself has to survive.
    QVERIFY(x1Title);
    QVERIFY(header && header == host->find<QWidget>(QStringLiteral("courseHeader")));
    QCOMPARE(host->page()->findChildren<QWidget*>(QStringLiteral("courseHeader")).size(), 1);
    // Gives a late layout or scroll change time to happen before the place is compared.
    QTest::qWait(20);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("examList")), place);
  }

  // A number in a row may arrive as an integer, a decimal or text. The digits 12 pass both as
  // number and as text, while 30.0 fails in both forms, even though its value is whole.
  void toIntReadsOnlyWholeNumbers_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");  // -1: none
    QTest::addRow("whole") << QByteArray("12") << qint64(12);
    QTest::addRow("digits text") << QByteArray("\"12\"") << qint64(12);
    QTest::addRow("decimal") << QByteArray("12.5") << qint64(-1);
    QTest::addRow("whole decimal") << QByteArray("30.0") << qint64(-1);
    QTest::addRow("text 30.0") << QByteArray("\"30.0\"") << qint64(-1);
    QTest::addRow("nan text") << QByteArray("\"NaN\"") << qint64(-1);
    QTest::addRow("infinity text") << QByteArray("\"Infinity\"") << qint64(-1);
    QTest::addRow("null") << QByteArray("null") << qint64(-1);
  }
  void toIntReadsOnlyWholeNumbers() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    const tx::Json exam{{"duration_minutes", tx::parseJson(value)}, {"max_attempts", tx::parseJson(value)}};
    // No value is turned into -1 to match the table, so no row can use -1 as a real number.
    QCOMPARE(ExamRow(exam).wholeDurationMinutes().value_or(-1), expected);
    QCOMPARE(ExamRow(exam).wholeMaxAttempts().value_or(-1), expected);
  }

  // A row holds what is typed and the error expected under each field, with "" for none. Duration
  // may stay empty, but attempts may not.
  void editorChecksItsFields_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QString>("titleError");
    QTest::addColumn<QString>("durationError");
    QTest::addColumn<QString>("attemptsError");
    const QString t = QStringLiteral("أدخل عنوان الاختبار.");
    const QString d = QStringLiteral("أدخل مدة صحيحة.");
    const QString a = QStringLiteral("أدخل عدد محاولات صحيح.");
    // Three spaces count as no title; the empty duration beside it raises no error.
    QTest::addRow("blank title") << "   "
                                 << ""
                                 << "1" << t << ""
                                 << "";
    QTest::addRow("zero duration") << "T"
                                   << "0"
                                   << "1"
                                   << "" << d << "";
    QTest::addRow("negative duration") << "T"
                                       << "-5"
                                       << "1"
                                       << "" << d << "";
    QTest::addRow("decimal duration") << "T"
                                      << "2.5"
                                      << "1"
                                      << "" << d << "";
    // Refused as text even though the value is a whole 30, the same rule as for stored rows.
    QTest::addRow("whole decimal duration") << "T"
                                            << "30.0"
                                            << "1"
                                            << "" << d << "";
    QTest::addRow("nan duration") << "T"
                                  << "NaN"
                                  << "1"
                                  << "" << d << "";
    QTest::addRow("infinite duration") << "T"
                                       << "Infinity"
                                       << "1"
                                       << "" << d << "";
    // Well above 2147483647, the largest 32-bit int, and reported as wrong instead of being cut
    // down.
    QTest::addRow("huge duration") << "T"
                                   << "99999999999"
                                   << "1"
                                   << "" << d << "";
    QTest::addRow("empty attempts") << "T"
                                    << ""
                                    << " "
                                    << ""
                                    << "" << a;
    QTest::addRow("zero attempts") << "T"
                                   << "10"
                                   << "0"
                                   << ""
                                   << "" << a;
    // All fields are checked in one press; the first error does not hide the others.
    QTest::addRow("all wrong") << ""
                               << "x"
                               << "1.0" << t << d << a;
  }
  void editorChecksItsFields() {
    QFETCH(QString, title);
    QFETCH(QString, duration);
    QFETCH(QString, attempts);
    QFETCH(QString, titleError);
    QFETCH(QString, durationError);
    QFETCH(QString, attemptsError);
    open();
    tap(host->find<QPushButton>(QStringLiteral("createExamButton")));
    QTRY_VERIFY(editor());
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("maxAttemptsField"))->text(), QStringLiteral("1"));
    QCOMPARE(errorOf(QStringLiteral("titleError")), QString());
    fill(title, {}, duration, attempts);
    tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QVERIFY(editor());
    QCOMPARE(errorOf(QStringLiteral("titleError")), titleError);
    QCOMPARE(errorOf(QStringLiteral("durationError")), durationError);
    QCOMPARE(errorOf(QStringLiteral("maxAttemptsError")), attemptsError);
    // The refused form stays open and sends nothing, so the check happens before the request.
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/exams"), QStringLiteral("POST")), 0);
    tap(editor()->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!editor());
  }

  // The editor fits its width: long instructions in either script wrap inside their field, and no
  // part of the dialog scrolls sideways.
  void editorHasNoSidewaysScrolling_data() {
    QTest::addColumn<QString>("instructions");
    QTest::addRow("Arabic")
        << QString(QStringLiteral("اقرأ كل سؤال بعناية ثم أجب عنه في المكان المخصص له. ")).repeated(20);
    // Without spaces there is nowhere to break, so this row fails unless the field also wraps
    // within a word.
    QTest::addRow("one long word") << QString(QStringLiteral("x")).repeated(300);
    QTest::addRow("mixed") << QStringLiteral("Quiz 1: ") + QString(QStringLiteral("احسب قيمة 2.5 + x ")).repeated(10);
  }
  void editorHasNoSidewaysScrolling() {
    QFETCH(QString, instructions);
    open();
    tap(host->find<QPushButton>(QStringLiteral("createExamButton")));
    QTRY_VERIFY(editor());
    auto* field = editor()->findChild<QPlainTextEdit*>(QStringLiteral("instructionsField"));
    field->setFocus();
    // Typed as the keyboard does, one key event per character (keyClicks takes only Latin).
    for (const QChar ch : instructions.left(40)) {
      // Key code 0 is enough, as the field inserts the event's text; that is how Arabic letters
      // get in.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(field, &press);
    }
    // The rest goes in at the cursor in one step, so typed and inserted text together make the
    // full string.
    field->insertPlainText(instructions.mid(40));
    QCoreApplication::processEvents();
    for (QAbstractScrollArea* area : editor()->findChildren<QAbstractScrollArea*>())
      QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(area->objectName()));
    // Covers scroll bars that do not belong to a scroll area, which the loop above would miss.
    for (QScrollBar* bar : editor()->findChildren<QScrollBar*>())
      if (bar->orientation() == Qt::Horizontal) QVERIFY2(!bar->isVisible(), qPrintable(bar->parent()->objectName()));
    QVERIFY(editor()->width() <= editor()->maximumWidth());
    saveDialogScreenshot(host->page(), editor(), QStringLiteral("teacher_exam_editor_long_instructions"));
    tap(editor()->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!editor());
  }

  void createWritesAnUnpublishedExam() {
    open();
    tap(host->find<QPushButton>(QStringLiteral("createExamButton")));
    QTRY_VERIFY(editor());
    QCOMPARE(editor()->windowTitle(), QStringLiteral("إنشاء اختبار جديد"));
    // Input with spaces on purpose: the title is sent as "Final", blank instructions as null, an
    // empty duration as null and " 2 " as the number 2.
    fill(QStringLiteral("  Final  "), QStringLiteral("   "), QStringLiteral(""), QStringLiteral(" 2 "));
    saveDialogScreenshot(host->page(), editor(), QStringLiteral("teacher_exam_editor"));
    tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTRY_COMPARE(cards().size(), 4);
    const auto posts = host->backend.requestsTo(QStringLiteral("/rest/v1/exams"), QStringLiteral("POST"));
    QCOMPARE(posts.size(), 1);
    const Json sent = posts[0].json();
    // The whole body is compared, so an extra key or one left out fails too; the exam starts as a
    // draft.
    QVERIFY(sent == tx::parseJson(R"({"course_id": "c1", "module_id": null, "title": "Final", "instructions": null,
      "duration_minutes": null, "starts_at": null, "ends_at": null, "max_attempts": 2, "is_published": false})"));
    QVERIFY(snackTexts().contains(QStringLiteral("تم إنشاء الاختبار بنجاح.")));
  }

  // While the editor saves, Esc and a second press do nothing; a save that fails leaves it open
  // with what was typed.
  void failedSaveKeepsTheEditor() {
    // Fails just the POST; other requests, such as the one that fills the list, get nullopt and go
    // to the backend as usual.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QStringLiteral("/rest/v1/exams") && r.method == QStringLiteral("POST"))
        return lb::Reply::json(500, Json{{"message", "boom"}});
      return std::nullopt;
    });
    open();
    tap(host->find<QPushButton>(QStringLiteral("createExamButton")));
    QTRY_VERIFY(editor());
    fill(QStringLiteral("Final"), QStringLiteral("Calm"), QStringLiteral("20"), QStringLiteral("2"));
    auto* save = editor()->findChild<QPushButton*>(QStringLiteral("saveButton"));
    tap(save);
    // Checked straight after the press, while the reply is still outstanding; the Esc and the
    // second click below need that state.
    QVERIFY(editor()->isSaving());
    QTest::keyClick(editor(), Qt::Key_Escape);
    save->click();
    QVERIFY(editor());
    // The teacher sees the generic text; the backend's own "boom" is not part of the expected
    // message.
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تعذر إنشاء الاختبار:\n") + AppErrorMessage::genericMessage));
    QVERIFY(editor() && !editor()->isSaving());
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Final"));
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(), QStringLiteral("20"));
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/exams"), QStringLiteral("POST")), 1);
    QCOMPARE(cards().size(), 3);
  }

  void editKeepsModuleAndPublishStateAndClearsTheWindow() {
    open();
    tap(card(QStringLiteral("x3"))->findChild<QToolButton*>(QStringLiteral("editButton")));
    QTRY_VERIFY(editor());
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral(" Unit 1 "));
    QCOMPARE(editor()->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(), QStringLiteral("45"));
    editor()->findChild<QLineEdit*>(QStringLiteral("durationField"))->setText(QStringLiteral("50"));
    tap(editor()->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم تعديل الاختبار بنجاح.")));
    const Json row = storedExam(host->backend, QStringLiteral("x3"));
    // Only the duration was changed, yet the save must carry the module and publish state over
    // from the exam it edits.
    QVERIFY(row["module_id"] == Json("m1"));
    QVERIFY(row["is_published"] == Json(true));
    QVERIFY(row["duration_minutes"] == Json(50));
    QVERIFY(row["title"] == Json("Unit 1"));
    // x3 had a start and an end time; saving the edit sets both to null.
    QVERIFY(row["starts_at"].is_null() && row["ends_at"].is_null());
    QVERIFY(row["course_id"] == Json("c1"));
  }

  void publishTogglesAndReloads() {
    open();
    tap(card(QStringLiteral("x1"))->findChild<QToolButton*>(QStringLiteral("publishButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم نشر الاختبار.")));
    QVERIFY(storedExam(host->backend, QStringLiteral("x1"))["is_published"] == Json(true));
    QVERIFY(waitLoaded(page()));
    QTRY_COMPARE(textIn(card(QStringLiteral("x1")), QStringLiteral("statusChip")), QStringLiteral("منشور"));
    tap(card(QStringLiteral("x3"))->findChild<QToolButton*>(QStringLiteral("publishButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم إلغاء نشر الاختبار.")));
    QVERIFY(storedExam(host->backend, QStringLiteral("x3"))["is_published"] == Json(false));
  }

  // An exam that is gone by the time the teacher acts changes no row: that is a failure, not success.
  void refusedChangesAreReportedAsFailures() {
    open();
    // Deleted in the table, not through the page, so the card stays and can still be pressed.
    host->backend.db().remove(QStringLiteral("exams"), [](const Json& r) { return r["id"] == Json("x1"); });
    tap(card(QStringLiteral("x1"))->findChild<QToolButton*>(QStringLiteral("publishButton")));
    const QString publishFailure = QStringLiteral("تعذر تغيير حالة النشر:\n") + AppErrorMessage::genericMessage;
    QTRY_VERIFY(snackTexts().contains(publishFailure));
    // The success text must not appear beside the failure, which would happen if a write that
    // matched no row passed for done.
    QVERIFY(!snackTexts().contains(QStringLiteral("تم نشر الاختبار.")));
    QCOMPARE(tx::SnackBar::currentBackground(host->page()), PageKit::red);

    tap(card(QStringLiteral("x1"))->findChild<QToolButton*>(QStringLiteral("deleteButton")));
    QTRY_VERIFY(dialog(QStringLiteral("deleteExamDialog")));
    tap(dialog(QStringLiteral("deleteExamDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تعذر حذف الاختبار:\n") + AppErrorMessage::genericMessage));
    QVERIFY(!snackTexts().contains(QStringLiteral("تم حذف الاختبار.")));
    // The list is not reloaded after a failed write.
    QCOMPARE(cards().size(), 3);
  }

  void deleteAsksFirst() {
    open();
    tap(card(QStringLiteral("x1"))->findChild<QToolButton*>(QStringLiteral("deleteButton")));
    QTRY_VERIFY(dialog(QStringLiteral("deleteExamDialog")));
    // With no title the question says "this exam", not the placeholder used on the card.
    QCOMPARE(textIn(dialog(QStringLiteral("deleteExamDialog")), QStringLiteral("dialogText")),
             QStringLiteral("هل أنت متأكد من حذف \"هذا الاختبار\"؟\n\nسيتم حذف الاختبار من القائمة، وقد يؤثر ذلك على "
                            "الأسئلة المرتبطة به."));
    dialog(QStringLiteral("deleteExamDialog"))->reject();
    QTRY_VERIFY(!dialog(QStringLiteral("deleteExamDialog")));
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/exams"), QStringLiteral("DELETE")), 0);
    // Enter, the first key pressed, dismisses the question: it opens on its cancel button.
    tap(card(QStringLiteral("x1"))->findChild<QToolButton*>(QStringLiteral("deleteButton")));
    QTRY_VERIFY(dialog(QStringLiteral("deleteExamDialog")));
    // The dialog has to be on screen before its focus widget is asked for, since the key goes to
    // that widget.
    QVERIFY(QTest::qWaitForWindowExposed(dialog(QStringLiteral("deleteExamDialog"))));
    // Were the confirm button focused, Enter would delete and the count below would be 1.
    QTest::keyClick(dialog(QStringLiteral("deleteExamDialog"))->focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!dialog(QStringLiteral("deleteExamDialog")));
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/exams"), QStringLiteral("DELETE")), 0);

    tap(card(QStringLiteral("x3"))->findChild<QToolButton*>(QStringLiteral("deleteButton")));
    QTRY_VERIFY(dialog(QStringLiteral("deleteExamDialog")));
    QVERIFY(textIn(dialog(QStringLiteral("deleteExamDialog")), QStringLiteral("dialogText"))
                .startsWith(QStringLiteral("هل أنت متأكد من حذف \"Unit 1\"؟")));
    tap(dialog(QStringLiteral("deleteExamDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("تم حذف الاختبار.")));
    QVERIFY(storedExam(host->backend, QStringLiteral("x3")).is_null());
    QTRY_COMPARE(cards().size(), 2);
  }

  void openersPushQuestionsAndResults() {
    open();
    // A press on the card itself opens the questions, while its buttons lead elsewhere.
    tap(card(QStringLiteral("x1")));
    QTRY_VERIFY(qobject_cast<ExamQuestionsPage*>(host->page()));
    QCOMPARE(textIn(host->page(), QStringLiteral("examTitle")), QStringLiteral("اختبار بدون عنوان"));
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_VERIFY(page());
    tap(card(QStringLiteral("x3"))->findChild<QToolButton*>(QStringLiteral("resultsButton")));
    QTRY_VERIFY(qobject_cast<ExamResultsPage*>(host->page()));
    // The results page gets the title as stored, with its spaces, not the trimmed text of the
    // card.
    QTRY_COMPARE(textIn(host->page(), QStringLiteral("examTitle")), QStringLiteral(" Unit 1 "));
  }

  void failedLoadShowsRetry() {
    // Fails every request to the exams path, so the first load ends in the error view.
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QStringLiteral("/rest/v1/exams")) return lb::Reply::json(500, Json{{"message", "boom"}});
      return std::nullopt;
    });
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("حدث خطأ أثناء تحميل الاختبارات."));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")), AppErrorMessage::genericMessage);
    // An empty interceptor lets requests through again; it has to be cleared before the retry, or
    // that load would fail too.
    host->backend.setInterceptor({});
    tap(host->find<QPushButton>(QStringLiteral("retryButton")));
    QTRY_COMPARE(cards().size(), 3);
  }
};

QTEST_MAIN(TstExamListPage)
#include "tst_exam_list_page.moc"
