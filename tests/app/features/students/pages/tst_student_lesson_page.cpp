/*
 * Opens the lesson page against an in-memory backend and checks what it shows, what it reads and
 * what it writes. A test first adjusts the seeded rows if it needs to, then calls open(), which
 * returns once the page has left its loading view; the outcome may then be the lesson, the
 * not-found text or the error view. Saving progress, retrying, F5 and coming back from an
 * assignment are followed by counting backend requests, which is why the request log is cleared
 * just before such an action. The last test holds on to widget pointers and the scroll position to
 * show that a reload updates the page in place.
 */
#include "app/core/widgets/page_kit.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "tests/support/page_host.h"

#include <QPushButton>

using namespace testing;
using tx::Json;
// Lets QTest data columns hold a Json, as progressShown does for the percent and the completion
// time. It has to come before the first use as a column type.
Q_DECLARE_METATYPE(tx::Json)

namespace {

// Lesson l1 of module m1 with materials of every kind and two assignments; l9 is unpublished. The
// student studies in their course c1.
const char* kStudentLessonPageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "Basics", "description": null, "sort_order": 1}],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "Lesson one", "description": "About it", "sort_order": 1,
     "duration_minutes": 12, "is_preview": false, "is_published": true},
    {"id": "l9", "module_id": "m1", "title": "Draft", "description": null, "sort_order": 2,
     "duration_minutes": null, "is_preview": false, "is_published": false}
  ],
  "materials": [
    {"id": "mt-text", "lesson_id": "l1", "title": "Notes", "type": "text", "storage_path": null, "external_url": null,
     "description": "", "sort_order": 1},
    {"id": "mt-vid", "lesson_id": "l1", "title": "Clip", "type": "Video", "storage_path": null, "external_url": null,
     "description": "Watch", "sort_order": 2},
    {"id": "mt-v", "lesson_id": "l1", "title": "شرح الدرس", "type": "video", "description": "الجزء الأول", "sort_order": 3},
    {"id": "mt-p", "lesson_id": "l1", "title": "ورقة عمل", "type": "pdf", "sort_order": 4},
    {"id": "mt-i", "lesson_id": "l1", "title": "مخطط", "type": "image", "sort_order": 5},
    {"id": "mt-l", "lesson_id": "l1", "title": "مرجع", "type": "link", "sort_order": 6},
    {"id": "mt-d", "lesson_id": "l1", "title": "ملخص", "type": "document", "sort_order": 7}
  ],
  "lesson_progress": [
    {"id": "p1", "lesson_id": "l1", "student_id": "u-me", "progress_percent": 40, "watched_seconds": 0,
     "completed_at": null, "updated_at": null}
  ],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "Homework", "instructions": "Solve",
     "due_at": "2026-01-05T22:30:00Z", "max_score": 20, "created_at": "2026-01-01T00:00:00Z"},
    {"id": "", "lesson_id": "l1", "course_id": "c1", "title": null, "instructions": null,
     "due_at": null, "max_score": 10, "created_at": "2026-01-02T00:00:00Z"}
  ]
})json";

// Overwrites the progress before the page reads it. The filter accepts any row, which is enough
// because the seed holds the single row p1.
void setProgress(lb::LocalBackend& backend, const Json& percent, const Json& completedAt) {
  backend.db().update(
      QStringLiteral("lesson_progress"), [](const Json&) { return true; },
      Json{{"progress_percent", percent}, {"completed_at", completedAt}});
}

}  // namespace

class TstStudentLessonPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  lb::LocalBackend& backend() { return host->backend; }
  // Asked relative to the page, so a part hidden by one of its parents within the page counts as
  // hidden, whatever the state of the window.
  bool shown(const QString& name) const {
    QWidget* w = host->find(name);
    return w && w->isVisibleTo(host->page());
  }
  // Gives an empty string for a hidden or missing widget, so a match with a non-empty text also
  // proves that the widget is shown.
  QString text(const QString& name) const { return shown(name) ? textIn(host->page(), name) : QString(); }
  // False while the page body does not exist yet, so it can be polled right after a push. True
  // means only that loading has ended: the error view and the not-found text count as loaded too.
  bool loaded() const {
    auto* body = host->find<PageBody>(QStringLiteral("pageBody"));
    return body && body->current()->objectName() != QLatin1String("loadingView");
  }
  // Opens the lesson page over a first page, as the course page opens it.
  void open(const QString& lessonId = QStringLiteral("l1")) {
    // A new blank first page is put down on each call, so a test may call open() again for another
    // lesson.
    host->show(new QWidget);
    host->push(new StudentLessonPage(host->app(), lessonId));
    QTRY_VERIFY(loaded());
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // No page is opened here, so that a test can still change the rows that the page will read on
  // opening.
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kStudentLessonPageRows);
    host->signInAs(Role::Student);
  }
  void cleanup() { host.reset(); }

  void showsLessonMaterialsAndAssignments() {
    open();
    QCOMPARE(host->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Lesson one"));
    QCOMPARE(text(QStringLiteral("lessonDuration")), QStringLiteral("مدة الدرس: 12 دقيقة"));
    QCOMPARE(text(QStringLiteral("lessonDescription")), QStringLiteral("About it"));
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("40%"));
    QVERIFY(shown(QStringLiteral("markCompletedButton")));
    QVERIFY(!shown(QStringLiteral("lessonCompletedMark")));
    QVERIFY(!shown(QStringLiteral("emptyMaterials")) && !shown(QStringLiteral("emptyAssignments")));
    // The four reads go out together, each with the lesson id.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 1);
    // A count of one for each table also shows that opening the page does not load twice.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials")), 1);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lesson_progress")), 1);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments")), 1);

    // "Video" is not the lower-case kind: the generic icon and name.
    auto* video = host->find(QStringLiteral("material_mt-vid"));
    // The label carries the name of its icon as a property, so the choice of icon can be checked
    // without comparing pictures.
    QCOMPARE(video->findChild<QLabel*>(QStringLiteral("materialIcon"))->property("icon").toString(),
             QStringLiteral("generic"));
    // The description comes first and the kind name on a second line.
    QCOMPARE(textIn(video, QStringLiteral("materialSubtitle")), QStringLiteral("Watch\nمادة تعليمية"));
    auto* notes = host->find(QStringLiteral("material_mt-text"));
    QCOMPARE(notes->findChild<QLabel*>(QStringLiteral("materialIcon"))->property("icon").toString(),
             QStringLiteral("text"));
    // The description of this material is an empty string: the kind name stands alone, with no
    // blank line before it.
    QCOMPARE(textIn(notes, QStringLiteral("materialSubtitle")), QStringLiteral("نص"));

    auto* homework = host->find<TapCard>(QStringLiteral("assignment_a1"));
    QCOMPARE(textIn(homework, QStringLiteral("assignmentMaxScore")), QStringLiteral("الدرجة القصوى: 20"));
    // 22:30 UTC is 00:30 of the next day in the test's zone (UTC+2).
    QCOMPARE(textIn(homework, QStringLiteral("assignmentDue")), QStringLiteral("موعد التسليم: 06/01/2026 - 00:30"));
    // The second seeded assignment has an empty id, so its card's object name ends at the
    // underscore.
    auto* untitled = host->find<TapCard>(QStringLiteral("assignment_"));
    QCOMPARE(textIn(untitled, QStringLiteral("assignmentTitle")), QStringLiteral("واجب"));
    // With due_at null the label still exists but is hidden, so it is looked up on the card and
    // asked for its visibility there.
    QVERIFY(!untitled->findChild<QWidget*>(QStringLiteral("assignmentDue"))->isVisibleTo(untitled));
    // Without an id there is no assignment to open, so the card does not react to taps.
    QVERIFY(!untitled->isTappable());
    auto* list = host->find<QScrollArea>(QStringLiteral("lessonList"));
    // The scroll range is known only after the list has been laid out; the wait keeps the next
    // line from scrolling to a maximum of zero.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_lesson_page")));
  }

  void materialKinds_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addRow("video") << "video"
                           << "فيديو"
                           << "video";
    QTest::addRow("pdf") << "pdf"
                         << "ملف PDF"
                         << "pdf";
    QTest::addRow("document") << "document"
                              << "مستند"
                              << "document";
    QTest::addRow("image") << "image"
                           << "صورة"
                           << "image";
    QTest::addRow("link") << "link"
                          << "رابط"
                          << "link";
    QTest::addRow("text") << "text"
                          << "نص"
                          << "text";
    // The kinds are matched by exact case: "pdf" has its own name and icon, "PDF" falls back to
    // the generic ones just as an unknown kind does.
    QTest::addRow("upper case") << "PDF"
                                << "مادة تعليمية"
                                << "generic";
    QTest::addRow("unknown") << "audio"
                             << "مادة تعليمية"
                             << "generic";
  }
  void materialKinds() {
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    // The name is checked twice, here from the static function and below on a card, so that the
    // two cannot drift apart.
    QCOMPARE(StudentLessonPage::materialTypeName(type), name);
    // Removes the seeded materials, so that mk is the only one the page gets. It has no
    // description, so its subtitle is the kind name alone.
    backend().db().clear(QStringLiteral("materials"));
    host->addRows(Json{
        {"materials",
         Json::array({Json{
             {"id", "mk"}, {"lesson_id", "l1"}, {"title", "Kind"}, {"type", tx::toStd(type)}, {"sort_order", 1}}})}});
    open();
    auto* card = host->find(QStringLiteral("material_mk"));
    QCOMPARE(card->findChild<QLabel*>(QStringLiteral("materialIcon"))->property("icon").toString(), icon);
    QCOMPARE(textIn(card, QStringLiteral("materialSubtitle")), name);
  }

  void progressShown_data() {
    QTest::addColumn<Json>("percent");
    QTest::addColumn<Json>("completedAt");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("completed");
    // Completion follows completed_at and not the percentage: 70 with a time is completed and
    // still reads 70%, while 150 without one is not completed.
    QTest::addRow("completed at 70") << Json(70) << Json("2026-01-01T10:00:00") << "70%" << true;
    // The percentage is held between 0 and 100 for display: 150 reads 100% and -5 reads 0%. A
    // value that is no number reads 0%.
    QTest::addRow("above 100") << Json(150) << Json() << "100%" << false;
    QTest::addRow("below 0") << Json(-5) << Json() << "0%" << false;
    QTest::addRow("not a number") << Json("abc") << Json() << "0%" << false;
  }
  void progressShown() {
    QFETCH(Json, percent);
    QFETCH(Json, completedAt);
    QFETCH(QString, shown);
    QFETCH(bool, completed);
    setProgress(backend(), percent, completedAt);
    open();
    QCOMPARE(text(QStringLiteral("lessonPercent")), shown);
    // The fetched column named shown hides the member function of that name, so the function is
    // called through this.
    QCOMPARE(this->shown(QStringLiteral("lessonCompletedMark")), completed);
    QCOMPARE(this->shown(QStringLiteral("lessonDoneBox")), completed);
    // The button and the done box exclude each other: a completed lesson no longer offers to be
    // marked.
    QCOMPARE(!this->shown(QStringLiteral("markCompletedButton")), completed);
    // The colour is set only on a completed lesson. Otherwise the property is missing and reads as
    // an empty string.
    QCOMPARE(host->find(QStringLiteral("lessonPercent"))->property("textColor").toString(),
             completed ? PageKit::green.name() : QString());
  }

  void markCompletedSavesWithoutReload() {
    open();
    // Drops the requests of the first load, so that the counts below cover the tap alone.
    backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("markCompletedButton"))));
    QTRY_VERIFY(shown(QStringLiteral("lessonDoneBox")));
    QVERIFY(!shown(QStringLiteral("markCompletedButton")));
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("100%"));
    QCOMPARE(text(QStringLiteral("lessonDoneBoxText")), QStringLiteral("تم إكمال الدرس"));
    QCOMPARE(snackTexts(), QStringList{QStringLiteral("تم تسجيل إكمال الدرس بنجاح.")});
    const auto writes = backend().requestsTo(QStringLiteral("/rest/v1/lesson_progress"), QStringLiteral("POST"));
    QCOMPARE(writes.size(), 1);
    // The one request is the POST found above. The page therefore shows 100% and the done box from
    // the saved result, without reading the lesson again.
    QCOMPARE(backend().requests().size(), 1);  // no reload
    const auto rows = backend().db().rows(QStringLiteral("lesson_progress"));
    // The student already had row p1 for this lesson. Still finding one row shows that the save
    // updated it instead of adding a second.
    QCOMPARE(rows.size(), 1);
    QVERIFY(tx::has(rows[0], "completed_at"));
  }

  void markCompletedSignedOutShowsFailure() {
    open();
    // The sign-out comes after the load, so the page is complete and only the save can fail.
    await(host->client->auth().signOut());
    QVERIFY(tap(host->find(QStringLiteral("markCompletedButton"))));
    QTRY_COMPARE(snackTexts().size(), 1);
    QCOMPARE(snackTexts()[0], QStringLiteral("تعذر حفظ التقدم: ") + kGeneric);
    // The page changes the percentage only when the save succeeds: after a failure the old value
    // stays and the button can be tapped again.
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("40%"));
    QVERIFY(shown(QStringLiteral("markCompletedButton")));
  }

  void missingAndUnpublishedLessons() {
    // An id that matches no row is an answer, not a failure: the page shows its own text instead
    // of the error view, and the title falls back to a general word.
    open(QStringLiteral("nope"));
    QCOMPARE(text(QStringLiteral("lessonNotFound")), QStringLiteral("الدرس غير موجود."));
    QVERIFY(!shown(QStringLiteral("errorView")));
    QVERIFY(!shown(QStringLiteral("lessonCard")));
    QCOMPARE(host->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("الدرس"));
    // Opened by its id, a lesson with is_published false is still shown. It has neither materials
    // nor assignments, so both empty texts appear.
    open(QStringLiteral("l9"));
    QCOMPARE(text(QStringLiteral("lessonTitle")), QStringLiteral("Draft"));
    QVERIFY(!shown(QStringLiteral("lessonNotFound")));
    QVERIFY(shown(QStringLiteral("emptyMaterials")));
    QVERIFY(shown(QStringLiteral("emptyAssignments")));
  }

  // Once the student has left the course, the backend hides the lesson and its content: the page
  // ends its load on the missing lesson rather than waiting for it.
  void lessonOfACourseLeftReadsAsMissing() {
    // Cancels the student's only enrollment before the page is opened; the lesson row itself stays
    // in its table.
    backend().db().update(
        QStringLiteral("enrollments"), [](const Json&) { return true; }, Json{{"status", "cancelled"}});
    open();
    QCOMPARE(text(QStringLiteral("lessonNotFound")), QStringLiteral("الدرس غير موجود."));
    QVERIFY(!shown(QStringLiteral("lessonCard")));
    QVERIFY(!host->find(QStringLiteral("material_mt-text")));
  }

  void failedReadShowsErrorViewAndRetries() {
    // The assignments table loses its columns: that read fails, and so does the load.
    backend().db().createTable(QStringLiteral("assignments"), {QStringLiteral("id")}, Json::object(),
                               {QStringLiteral("id")});
    open();
    // One failed read out of four is enough: the page shows the error view and not a lesson with a
    // part missing.
    QVERIFY(shown(QStringLiteral("errorView")));
    QCOMPARE(text(QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل الدرس"));
    QCOMPARE(text(QStringLiteral("errorText")), kGeneric);
    backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    // The new request is awaited before loaded(), because the old error view already counts as
    // loaded and would satisfy that check before the retry has begun. The table is still broken,
    // so the retry ends in the error view again.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials")), 1);
    QTRY_VERIFY(loaded() && shown(QStringLiteral("errorView")));
  }

  void assignmentOpensAndReloadsOnReturn() {
    open();
    backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("assignment_a1"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentAssignmentPage"));
    QCOMPARE(qobject_cast<StudentAssignmentPage*>(host->page())->assignmentId(), QStringLiteral("a1"));
    QVERIFY(host->navigator.pop());
    // Materials are read again although only an assignment was opened, so the return reloads the
    // lesson and not just the assignments.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials")), 1);
    // The card without an id opens nothing.
    QTRY_VERIFY(loaded());
    QVERIFY(tap(host->find(QStringLiteral("assignment_"))));
    // Gives a wrongly started page change the chance to happen before the current page is
    // compared.
    QCoreApplication::processEvents();
    QCOMPARE(host->page()->objectName(), QStringLiteral("StudentLessonPage"));
  }

  // A reload (F5) and the reload after an assignment keep the list where the student scrolled it,
  // with the same cards.
  void scrollPositionSurvivesReloadAndReturn() {
    // The seven seeded materials do not make the list long enough to scroll well, so 14 materials
    // and 5 assignments are added.
    Json more = {{"materials", Json::array()}, {"assignments", Json::array()}};
    // The sort order runs from 11 to 24, after the seeded 1 to 7, so the added sheets follow the
    // seeded materials.
    for (int i = 1; i <= 14; ++i)
      more["materials"].push_back({{"id", "x" + std::to_string(i)},
                                   {"lesson_id", "l1"},
                                   {"title", "Sheet " + std::to_string(i)},
                                   {"type", "pdf"},
                                   {"description", "Page " + std::to_string(i)},
                                   {"sort_order", 10 + i}});
    // The day is i + 2 behind a fixed 0, giving 2026-01-03 to 2026-01-07, later than both seeded
    // assignments. The pattern holds only while i + 2 has one digit.
    for (int i = 1; i <= 5; ++i)
      more["assignments"].push_back({{"id", "h" + std::to_string(i)},
                                     {"lesson_id", "l1"},
                                     {"course_id", "c1"},
                                     {"title", "Task " + std::to_string(i)},
                                     {"max_score", 10},
                                     {"created_at", "2026-01-0" + std::to_string(i + 2) + "T00:00:00Z"}});
    host->addRows(more);
    open();
    auto* list = host->find<QScrollArea>(QStringLiteral("lessonList"));
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 400);
    // Two thirds of the way down is neither end of the range, so both a jump to the top and a jump
    // to the bottom would be noticed. With a maximum of 900 it would be 600.
    const int at = list->verticalScrollBar()->maximum() * 2 / 3;
    list->verticalScrollBar()->setValue(at);
    // The pointer is kept to compare with the card found after each reload: equal pointers mean
    // the card was refilled and not built anew.
    QWidget* card = host->find(QStringLiteral("material_x9"));

    // Qt gives a key shortcut only to the active window, so the window is activated before F5 is
    // sent.
    host->navigator.activateWindow();
    backend().clearRequests();
    QTest::keyClick(host->page(), Qt::Key_F5);
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials")), 1);
    QTRY_VERIFY(loaded());
    // Lets pending layout work finish, since the scroll position is compared at once and without a
    // retry.
    QCoreApplication::processEvents();
    QCOMPARE(scrollOf(host->page(), QStringLiteral("lessonList")), at);
    QCOMPARE(host->find(QStringLiteral("material_x9")), card);

    // Kept to prove that leaving the assignment returns to this very page and not to a new one.
    auto* lessonPage = host->page();
    QVERIFY(tap(host->find(QStringLiteral("assignment_h4"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentAssignmentPage"));
    // Cleared only once the assignment page is on top, so a read of materials after this belongs
    // to the return.
    backend().clearRequests();
    QVERIFY(leavePage(host->navigator, Leave::Escape));
    QTRY_COMPARE(host->page(), lessonPage);
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/materials")), 1);
    QTRY_VERIFY(loaded());
    QCoreApplication::processEvents();
    QCOMPARE(scrollOf(host->page(), QStringLiteral("lessonList")), at);
    QCOMPARE(host->find(QStringLiteral("material_x9")), card);
  }
};

// QTEST_MAIN supplies main() with a widget application. The moc output follows because the
// Q_OBJECT class lives in this source file.
QTEST_MAIN(TstStudentLessonPage)
#include "tst_student_lesson_page.moc"
