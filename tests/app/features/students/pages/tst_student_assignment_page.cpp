/*
 * Drives the student assignment page against an in-process backend and checks what it shows,
 * stores and requests. Each test gets a fresh host, file picker and signed-in student, adds any
 * submission row it needs, and then opens the page, which loads its data on opening. From there it
 * acts through the page's own widgets and compares label texts, snack bars, database rows, stored
 * objects and recorded requests. Request and snack bar records grow as the page works, so tests
 * clear them just before a step whose effects they count exactly.
 */
#include "app/core/widgets/page_kit.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "platform/failures/failures.h"
#include "tests/support/recording_output.h"
#include "tests/support/sample_files.h"
#include "tests/support/fake_picker.h"
#include "tests/support/key_walk.h"
#include "tests/support/page_host.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace testing;
using tx::Json;
// Lets Json be a QTest data column, which gradedSubmissionIsReadOnly needs for its addColumn and
// QFETCH calls.
Q_DECLARE_METATYPE(tx::Json)

namespace {

const QString kBucket = QStringLiteral("assignment-submissions");
// 10 * 1024 * 1024 bytes, the largest size the page accepts; the data rows test this value and the
// one just above it.
constexpr qint64 kLimit = 10485760;

// With the default size of -1 the page goes by the bytes themselves: 3000 bytes passed without a
// size show as "2.9 KB". An explicit size may disagree with the bytes, which is how the oversized
// and unreadable cases are built.
tx::PickedFile file(const QString& name, QByteArray bytes, qint64 size = -1) {
  return tx::PickedFile{name, bytes, size};
}

// Assignment a1 has every field the page shows, while a2 has an empty title and null instructions,
// due date and maximum score, so that each fallback text appears. Tests that check exact texts
// depend on these values.
const char* kStudentAssignmentPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "Unit", "sort_order": 1}],
  "lessons": [{"id": "l1", "module_id": "m1", "title": "Lesson", "sort_order": 1, "is_published": true}],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "Essay", "instructions": "Write one page.",
     "due_at": "2026-01-05T22:30:00Z", "max_score": 20, "created_at": "2026-01-01T00:00:00Z"},
    {"id": "a2", "lesson_id": "l1", "course_id": "c1", "title": "", "instructions": null,
     "due_at": null, "max_score": null, "created_at": "2026-01-01T00:00:00Z"}
  ]
})json";

// Builds a row for the signed-in student u-me. The caller's choice of nulls sets the state: a null
// score with a null gradedAt is still editable, and a null storagePath means no file is attached.
Json submission(const QString& assignment, const Json& storagePath, const Json& text, const Json& score,
                const Json& gradedAt, const Json& feedback = Json()) {
  return Json{{"id", "s-" + assignment.toStdString()},
              {"assignment_id", assignment.toStdString()},
              {"student_id", "u-me"},
              {"storage_path", storagePath},
              {"text_answer", text},
              {"score", score},
              {"teacher_feedback", feedback},
              {"submitted_at", "2026-01-04T08:05:00Z"},
              {"graded_at", gradedAt}};
}

}  // namespace

class TstStudentAssignmentPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Shared with the app, so a test can set the next result through it and read back in "asked"
  // what the page requested.
  std::shared_ptr<FakePicker> picker;

  lb::LocalBackend& backend() { return host->backend; }
  // A widget that doesn't exist counts as not shown, so a negated check passes for both a hidden
  // and an absent widget. Visibility is taken relative to the page, so it doesn't depend on the
  // window being on screen.
  bool shown(const QString& name) const {
    QWidget* w = host->find(name);
    return w && w->isVisibleTo(host->page());
  }
  QString text(const QString& name) const { return textIn(host->page(), name); }
  // True once the body has left its loading view, whatever replaced it. The error view counts as
  // loaded too, which missingAssignmentShowsSafeMessageAndRetries relies on.
  bool loaded() const {
    auto* body = host->find<PageBody>(QStringLiteral("pageBody"));
    return body && body->current()->objectName() != QLatin1String("loadingView");
  }
  QPlainTextEdit* editor() const { return host->find<QPlainTextEdit>(QStringLiteral("answerEditor")); }
  IconButton* button(const QString& name) const { return host->find<IconButton>(name); }
  // Puts a plain widget beneath the assignment page, then waits for both the page change and the
  // end of loading. Rows the page should start with must be added before this call.
  void open(const QString& id = QStringLiteral("a1")) {
    host->show(new QWidget);
    host->push(new StudentAssignmentPage(host->app(), id));
    QTRY_VERIFY(host->page()->objectName() == QLatin1String("StudentAssignmentPage") && loaded());
  }
  void addSubmission(const Json& row) { host->addRows(Json{{"assignment_submissions", Json::array({row})}}); }
  // Picks the file through the page's button and waits until the pick is over.
  void pick(const std::optional<QList<tx::PickedFile>>& files) {
    // Set before the tap, since the tap starts the pick. Both nullopt and an empty list act as a
    // cancelled pick.
    picker->files = files;
    QVERIFY(tap(button(QStringLiteral("pickFileButton"))));
    QTRY_VERIFY(!button(QStringLiteral("pickFileButton"))->isBusy());
  }
  void submit() { QVERIFY(tap(button(QStringLiteral("submitButton")))); }
  // Reads the table directly rather than through the page. It returns a null Json while the
  // student has no row, so a test can poll it to wait for an insert.
  Json storedSubmission() const {
    const auto rows =
        host->backend.db().rowsWhere(QStringLiteral("assignment_submissions"), QStringLiteral("student_id"), "u-me");
    return rows.isEmpty() ? Json() : rows.first();
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before every test function and every data row, so no test sees another's rows, files or
  // picks. The page itself is left to open(), which gives tests time to add submissions first.
  void init() {
    host = std::make_unique<PageHost>();
    picker = std::make_shared<FakePicker>();
    host->app().setFilePicker(picker);
    host->addRows(kStudentAssignmentPageRows);
    backend().storage().createBucket(kBucket, false);
    host->signInAs(Role::Student);
  }
  void cleanup() { host.reset(); }

  void showsAssignmentBeforeSubmission() {
    open();
    QCOMPARE(text(QStringLiteral("appBarTitle")), QStringLiteral("Essay"));
    // The score of 20 is shown without decimals, whereas 18.5 keeps its fraction in the graded
    // test.
    QCOMPARE(text(QStringLiteral("assignmentMaxScore")), QStringLiteral("الدرجة القصوى: 20"));
    // 22:30 UTC is 00:30 of the next day in the test's zone (UTC+2).
    QCOMPARE(text(QStringLiteral("assignmentDue")), QStringLiteral("موعد التسليم: 06/01/2026 - 00:30"));
    QCOMPARE(text(QStringLiteral("assignmentInstructions")), QStringLiteral("Write one page."));
    QVERIFY(!shown(QStringLiteral("submissionStatusCard")) && !shown(QStringLiteral("gradeCard")));
    QVERIFY(!shown(QStringLiteral("pickedFileTile")) && !shown(QStringLiteral("keepFileNote")));
    QCOMPARE(button(QStringLiteral("submitButton"))->text(), QStringLiteral("إرسال الواجب"));
    QCOMPARE(editor()->placeholderText(), QStringLiteral("اكتب إجابتك هنا..."));
    QVERIFY(editor()->isEnabled());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_assignment_page")));
  }

  // Answered and sent by the keyboard alone: Tab reaches the answer, leaves it for "إرسال الواجب"
  // without typing a tab into it, and Enter sends.
  void answeredAndSentByTheKeyboard() {
    open();
    QVERIFY(activated(host->page()->window()));
    // Starts the Tab walk from the page itself, so that it doesn't depend on where focus landed on
    // opening.
    host->page()->setFocus(Qt::OtherFocusReason);
    QVERIFY(tabTo(QStringLiteral("answerEditor")));
    QTest::keyClicks(editor(), QStringLiteral("x = 4"));
    // Ctrl+Tab is sent because a QPlainTextEdit can take a plain Tab as text to insert.
    QTest::keyClick(editor(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(focusedName() != QLatin1String("answerEditor"));
    QVERIFY(tabTo(QStringLiteral("submitButton")));
    // Sent to whatever holds the focus rather than to the button by name, so the test also proves
    // that the focus really reached it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!storedSubmission().is_null());
    QCOMPARE(tx::textOf(storedSubmission(), "text_answer"), QStringLiteral("x = 4"));
  }

  // The empty title must fall back just as the null fields do.
  void untitledAssignmentUsesFallbacks() {
    open(QStringLiteral("a2"));
    QCOMPARE(text(QStringLiteral("appBarTitle")), QStringLiteral("الواجب"));
    QCOMPARE(text(QStringLiteral("assignmentMaxScore")), QStringLiteral("الدرجة القصوى: -"));
    QCOMPARE(text(QStringLiteral("assignmentDue")), QStringLiteral("موعد التسليم: غير محدد"));
    QCOMPARE(text(QStringLiteral("assignmentInstructions")), QStringLiteral("لا توجد تعليمات إضافية."));
  }

  void missingAssignmentShowsSafeMessageAndRetries() {
    open(QStringLiteral("gone"));
    QVERIFY(shown(QStringLiteral("errorView")));
    QCOMPARE(text(QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل الواجب"));
    QCOMPARE(text(QStringLiteral("errorText")), kGeneric);
    // Cleared so that the count below covers the retry alone.
    backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    // Waiting for the request first matters: the old error view is still up when the button is
    // tapped and would satisfy the next check at once.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments")), 1);
    QTRY_VERIFY(loaded() && shown(QStringLiteral("errorView")));
  }

  // A first submission with text and a file whose name has capitals, spaces and brackets: the file
  // goes up under a cleaned object name, then the row is inserted; the page turns to editing.
  void firstSubmissionUploadsFileThenInserts() {
    open();
    editor()->setPlainText(QStringLiteral("  My answer  "));
    // 3000 / 1024 is about 2.93, hence "2.9 KB" below.
    pick(QList<tx::PickedFile>{file(QStringLiteral("My Report (final).PDF"), QByteArray(3000, 'p'))});
    QVERIFY(shown(QStringLiteral("pickedFileTile")));
    QCOMPARE(text(QStringLiteral("pickedFileName")), QStringLiteral("My Report (final).PDF"));
    QCOMPARE(text(QStringLiteral("pickedFileSize")), QStringLiteral("2.9 KB"));
    QVERIFY(picker->asked.last().allowedExtensions.contains(QStringLiteral("docx")));
    QCOMPARE(picker->asked.last().allowMultiple, false);
    backend().clearRequests();
    submit();
    // The snack bar marks the end of the whole submission. While no text has been recorded the
    // index is -1, for which value() returns an empty string, so polling is harmless.
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1), QStringLiteral("تم إرسال الواجب بنجاح."));

    const QStringList objects = backend().storage().objectNames(kBucket);
    QCOMPARE(objects.size(), 1);
    // The path is student id, assignment id, then 16 digits and the cleaned name. The space and
    // the opening bracket each become an underscore, giving two in a row before "final", and the
    // closing bracket gives the one after it. Letter case is kept.
    QVERIFY2(QRegularExpression(QStringLiteral("^u-me/a1/\\d{16}_My_Report__final_\\.PDF$"))
                 .match(objects.first())
                 .hasMatch(),
             qPrintable(objects.first()));
    // The type is found although the extension is in capitals.
    QCOMPARE(backend().storage().object(kBucket, objects.first())->contentType, QStringLiteral("application/pdf"));
    const Json row = storedSubmission();
    // The stored answer is trimmed, unlike the text left in the editor.
    QCOMPARE(tx::textOf(row, "text_answer"), QStringLiteral("My answer"));
    QCOMPARE(tx::textOf(row, "storage_path"), objects.first());
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignment_submissions"), QStringLiteral("POST")), 1);

    QVERIFY(shown(QStringLiteral("submissionStatusCard")));
    QCOMPARE(text(QStringLiteral("submissionStatusTitle")), QStringLiteral("تم إرسال الواجب"));
    QVERIFY(shown(QStringLiteral("attachedNote")) && shown(QStringLiteral("keepFileNote")));
    QVERIFY(!shown(QStringLiteral("pickedFileTile")));
    QCOMPARE(button(QStringLiteral("submitButton"))->text(), QStringLiteral("حفظ الإجابة"));
    // The editor keeps the text as typed.
    QCOMPARE(editor()->toPlainText(), QStringLiteral("  My answer  "));
  }

  // The checks of a picked file, after a first file was picked: a refused file keeps the first.
  void pickedFileChecks_data() {
    // An empty refusal means the file must be accepted and sizeText is compared; otherwise
    // sizeText is unused.
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("withBytes");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("sizeText");
    QTest::addRow("exactly 10 MiB") << "scan.png" << kLimit << true << ""
                                    << "10.00 MB";
    // Carries no bytes, yet the size message is expected, so the limit must be checked before the
    // content.
    QTest::addRow("one byte more") << "scan.png" << kLimit + 1 << false << "حجم الملف يتجاوز الحد المسموح (10 MB)."
                                   << "";
    QTest::addRow("empty file") << "scan.png" << qint64(0) << false << "تعذرت قراءة الملف المحدد أو أن الملف فارغ."
                                << "";
    // A stated size of 20 with no bytes has its own message, distinct from the one for a size of
    // 0.
    QTest::addRow("unreadable") << "scan.png" << qint64(20) << false
                                << "تعذرت قراءة محتوى الملف. حاول اختياره مرة أخرى."
                                << "";
    QTest::addRow("no extension") << "README" << qint64(20) << true << "نوع الملف غير معروف."
                                  << "";
    QTest::addRow("unknown extension") << "notes.txt" << qint64(20) << true
                                       << "نوع الملف غير مسموح. استخدم JPG أو PNG أو PDF أو DOC أو DOCX."
                                       << "";
    QTest::addRow("upper-case extension") << "SCAN.JPEG" << qint64(2048) << true << ""
                                          << "2.0 KB";
    // 1048576 is 1024 * 1024, the point where the text is already in MB with two decimals; 2048
    // bytes above still shows as KB with one.
    QTest::addRow("a megabyte") << "a.docx" << qint64(1048576) << true << ""
                                << "1.00 MB";
  }
  void pickedFileChecks() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, withBytes);
    QFETCH(QString, refusal);
    QFETCH(QString, sizeText);
    open();
    pick(QList<tx::PickedFile>{file(QStringLiteral("first.pdf"), "abc")});
    QCOMPARE(text(QStringLiteral("pickedFileName")), QStringLiteral("first.pdf"));
    // Drops anything recorded while opening and picking the first file, since the checks below
    // compare the whole list.
    tx::SnackBar::clearHistory();
    pick(QList<tx::PickedFile>{file(name, withBytes ? QByteArray(size, 'x') : QByteArray(), size)});
    if (refusal.isEmpty()) {
      QVERIFY(snackTexts().isEmpty());
      QCOMPARE(text(QStringLiteral("pickedFileName")), name);
      QCOMPARE(text(QStringLiteral("pickedFileSize")), sizeText);
    } else {
      QCOMPARE(snackTexts(), QStringList{refusal});
      QCOMPARE(text(QStringLiteral("pickedFileName")), QStringLiteral("first.pdf"));
    }
  }

  void cancelledOrFailedPick() {
    open();
    pick(QList<tx::PickedFile>{file(QStringLiteral("first.pdf"), "abc")});
    tx::SnackBar::clearHistory();
    // Neither form of cancelling may show a message or drop the file picked earlier.
    pick(std::nullopt);
    pick(QList<tx::PickedFile>{});
    QVERIFY(snackTexts().isEmpty());
    // From here the picker reports an error instead of a result, which the page must announce
    // while still keeping first.pdf.
    picker->fail = true;
    pick(std::nullopt);
    QCOMPARE(snackTexts(), QStringList{QStringLiteral("تعذر اختيار الملف: ") + kGeneric});
    QCOMPARE(text(QStringLiteral("pickedFileName")), QStringLiteral("first.pdf"));
    // The close button drops the picked file.
    QVERIFY(tap(host->find(QStringLiteral("removeFileButton"))));
    QVERIFY(!shown(QStringLiteral("pickedFileTile")));
  }

  // With a stored file, clearing the text and saving without a new file keeps the file and stores
  // the answer as null.
  void clearingTextOfSubmissionWithFileKeepsFile() {
    // Only the row names this file; the bucket stays empty, so the last check of the test can
    // prove that nothing was uploaded.
    addSubmission(submission("a1", "u-me/a1/1_old.pdf", "old answer", Json(), Json()));
    open();
    QCOMPARE(editor()->toPlainText(), QStringLiteral("old answer"));
    QVERIFY(shown(QStringLiteral("keepFileNote")));
    // Text of spaces alone counts as cleared.
    editor()->setPlainText(QStringLiteral("   "));
    backend().clearRequests();
    submit();
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1), QStringLiteral("تم حفظ التعديلات بنجاح."));
    const auto patches =
        backend().requestsTo(QStringLiteral("/rest/v1/assignment_submissions"), QStringLiteral("PATCH"));
    QCOMPARE(patches.size(), 1);
    // The body must hold text_answer and nothing else: leaving storage_path out is what keeps the
    // stored file.
    QVERIFY(tx::parseJson(patches.first().body) == Json({{"text_answer", nullptr}}));
    const Json row = storedSubmission();
    QVERIFY(tx::field(row, "text_answer").is_null());
    QCOMPARE(tx::textOf(row, "storage_path"), QStringLiteral("u-me/a1/1_old.pdf"));
    QVERIFY(backend().storage().objectNames(kBucket).isEmpty());
  }

  void clearingTextWithoutFileIsRefusedBeforeAnyRequest() {
    addSubmission(submission("a1", Json(), "old answer", Json(), Json()));
    open();
    QVERIFY(!shown(QStringLiteral("keepFileNote")));
    editor()->clear();
    backend().clearRequests();
    tx::SnackBar::clearHistory();
    submit();
    // Compared without waiting, so the refusal has to come within the tap itself.
    QCOMPARE(snackTexts(), QStringList{QStringLiteral("اكتب إجابتك أو أرفق ملفًا قبل الإرسال.")});
    // Gives any queued work a chance to run, so that a request sent late would still be caught.
    QCoreApplication::processEvents();
    QVERIFY(backend().requests().isEmpty());
  }

  void failedSubmissionKeepsWhatWasTyped() {
    open();
    // The submissions table refuses the write's columns.
    backend().db().createTable(QStringLiteral("assignment_submissions"), {QStringLiteral("id")}, Json::object(),
                               {QStringLiteral("id")});
    editor()->setPlainText(QStringLiteral("answer"));
    pick(QList<tx::PickedFile>{file(QStringLiteral("a.pdf"), "pdf")});
    submit();
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1), QStringLiteral("تعذر حفظ التسليم: ") + kGeneric);
    // The button must come back after the failure so the student can try again.
    QTRY_VERIFY(button(QStringLiteral("submitButton"))->isEnabled());
    QCOMPARE(editor()->toPlainText(), QStringLiteral("answer"));
    QVERIFY(shown(QStringLiteral("pickedFileTile")));
    // The label still offers a first submission, because no row was saved.
    QCOMPARE(button(QStringLiteral("submitButton"))->text(), QStringLiteral("إرسال الواجب"));
  }

  void gradedSubmissionIsReadOnly_data() {
    QTest::addColumn<Json>("gradedAt");
    QTest::addColumn<Json>("feedback");
    QTest::addColumn<QString>("feedbackText");
    QTest::addRow("with graded_at") << Json("2026-01-06T10:00:00Z") << Json("Well done") << "Well done";
    // A score without graded_at is enough to make the submission read-only, and null feedback
    // shows the fallback text.
    QTest::addRow("score only") << Json() << Json() << "لا توجد ملاحظات.";
  }
  void gradedSubmissionIsReadOnly() {
    QFETCH(Json, gradedAt);
    QFETCH(Json, feedback);
    QFETCH(QString, feedbackText);
    addSubmission(submission("a1", "u-me/a1/1_old.pdf", "my text", 18.5, gradedAt, feedback));
    open();
    QCOMPARE(text(QStringLiteral("submissionStatusTitle")), QStringLiteral("تم تصحيح الواجب"));
    // 08:05 UTC is 10:05 in the test's zone.
    QCOMPARE(text(QStringLiteral("submittedAt")), QStringLiteral("تاريخ الإرسال: 04/01/2026 - 10:05"));
    QCOMPARE(text(QStringLiteral("statusScore")), QStringLiteral("الدرجة: 18.5"));
    QVERIFY(shown(QStringLiteral("gradeCard")));
    // The 20 comes from the assignment's max_score, the 18.5 from the submission.
    QCOMPARE(text(QStringLiteral("gradeScore")), QStringLiteral("الدرجة: 18.5 / 20"));
    QCOMPARE(text(QStringLiteral("teacherFeedback")), feedbackText);
    QVERIFY(!shown(QStringLiteral("submitButton")));
    QVERIFY(!editor()->isEnabled());
    QVERIFY(!button(QStringLiteral("pickFileButton"))->isEnabled());
    // A pick asked for anyway does nothing.
    picker->files = QList<tx::PickedFile>{file(QStringLiteral("b.pdf"), "b")};
    // Emitting the signal bypasses the disabled state of the button, so this tests the page's own
    // guard.
    emit button(QStringLiteral("pickFileButton"))->clicked();
    QCoreApplication::processEvents();
    QVERIFY(picker->asked.isEmpty());
    // One screenshot is enough, so only this row takes it. Comparing with a QByteArray compares
    // the characters rather than two pointers.
    if (QTest::currentDataTag() == QByteArray("with graded_at")) {
      auto* scroll = host->find<QScrollArea>(QStringLiteral("assignmentScroll"));
      // The range stays 0 until the layout has been worked out, and scrolling before that would
      // have no effect.
      QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_assignment_page_graded")));
    }
  }

  // The stored file opens through a link signed for a short time, never a public one, and shows in
  // the client.
  void storedFileOpensThroughSignedLink() {
    const QByteArray pdf = pdfBytes();
    backend().storage().putObject(kBucket, QStringLiteral("u-me/a1/1_old.pdf"), pdf, QStringLiteral("application/pdf"));
    addSubmission(submission("a1", "u-me/a1/1_old.pdf", "my text", Json(), Json()));
    // Stands in for the app's document output and records each preview, so the bytes can be
    // compared with the stored ones.
    auto output = std::make_shared<RecordingOutput>();
    host->app().setDocumentOutput(output);
    open();
    QVERIFY(tap(host->find(QStringLiteral("openSubmittedFileButton"))));
    QTRY_COMPARE(output->previews.size(), 1);
    QCOMPARE(output->previews[0], pdf);
    // Nothing may be handed to the launcher, since the file is to be shown inside the client.
    QVERIFY(host->launcher->launched.isEmpty());
    const auto fetches =
        backend().requestsTo(QStringLiteral("/storage/v1/object/sign/assignment-submissions/u-me/a1/1_old.pdf"),
                             QStringLiteral("GET"));
    QCOMPARE(fetches.size(), 1);
    // The download must carry a token in its query, which shows that it used the signed link.
    QVERIFY(fetches.first().queryValue(QStringLiteral("token")).size() > 8);
    const auto signs = backend().requestsTo(QStringLiteral("/storage/v1/object/sign/"), QStringLiteral("POST"));
    QCOMPARE(signs.size(), 1);
    // The page asks for the link's lifetime itself, so changing it there means changing this value
    // too.
    QVERIFY(tx::field(tx::parseJson(signs.first().body), "expiresIn") == Json(600));
  }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstStudentAssignmentPage)
#include "tst_student_assignment_page.moc"
