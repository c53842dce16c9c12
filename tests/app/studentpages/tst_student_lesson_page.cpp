#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "app/core/widgets/page_kit.h"
#include "tests/app/studentpages/page_fixture.h"

#include <QDialog>
#include <QPushButton>

using namespace studentpages;
using tx::Json;
Q_DECLARE_METATYPE(tx::Json)

namespace {

// Lesson l1 of module m1 with materials of every kind and two assignments; l9 is unpublished.
const char* kSeed = R"json({"tables": {
  "modules": {"rows": [{"id": "m1", "course_id": "c1", "title": "Basics", "description": null, "sort_order": 1}]},
  "lessons": {"foreign_keys": [{"column": "module_id", "references": "modules.id"}], "rows": [
    {"id": "l1", "module_id": "m1", "title": "Lesson one", "description": "About it", "sort_order": 1,
     "duration_minutes": 12, "is_preview": false, "is_published": true},
    {"id": "l9", "module_id": "m1", "title": "Draft", "description": null, "sort_order": 2,
     "duration_minutes": null, "is_preview": false, "is_published": false}
  ]},
  "materials": {"rows": [
    {"id": "mt-text", "lesson_id": "l1", "title": "Notes", "type": "text", "storage_path": null, "external_url": null,
     "description": "", "sort_order": 1},
    {"id": "mt-vid", "lesson_id": "l1", "title": "Clip", "type": "Video", "storage_path": null, "external_url": null,
     "description": "Watch", "sort_order": 2}
  ]},
  "lesson_progress": {"unique": [["lesson_id", "student_id"]], "rows": [
    {"id": "p1", "lesson_id": "l1", "student_id": "u-me", "progress_percent": 40, "watched_seconds": 0,
     "completed_at": null, "updated_at": null}
  ]},
  "assignments": {"rows": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "Homework", "instructions": "Solve",
     "due_at": "2026-01-05T22:30:00Z", "max_score": 20, "created_at": "2026-01-01T00:00:00Z"},
    {"id": "", "lesson_id": "l1", "course_id": "c1", "title": null, "instructions": null,
     "due_at": null, "max_score": 10, "created_at": "2026-01-02T00:00:00Z"}
  ]}
}})json";

void setProgress(lb::LocalBackend& backend, const Json& percent, const Json& completedAt) {
  backend.db().update(QStringLiteral("lesson_progress"), [](const Json&) { return true; },
                      Json{{"progress_percent", percent}, {"completed_at", completedAt}});
}

}  // namespace

class TstStudentLessonPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  QString text(const QString& name) const { return textIn(host->page(), name); }
  void open(const QString& lessonId = QStringLiteral("l1")) {
    host->show(new StudentLessonPage(lessonId));
    QTRY_VERIFY(!host->find(QStringLiteral("loadingView")));
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->backend().loadSeed(tx::parseJson(kSeed));
    host->signIn();
  }
  void cleanup() { host.reset(); }

  void showsLessonMaterialsAndAssignments() {
    open();
    QCOMPARE(host->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Lesson one"));
    QCOMPARE(text(QStringLiteral("lessonDuration")), QStringLiteral("مدة الدرس: 12 دقيقة"));
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("40%"));
    QVERIFY(host->find(QStringLiteral("markCompletedButton")));
    QVERIFY(!host->find(QStringLiteral("lessonCompletedMark")));
    // The four reads go out together, each with the lesson id.
    QCOMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/lessons")), 1);
    QCOMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/materials")), 1);
    QCOMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/lesson_progress")), 1);
    QCOMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/assignments")), 1);

    // "Video" is not the lower-case kind: the generic icon and name.
    auto* video = host->find(QStringLiteral("material_mt-vid"));
    QCOMPARE(video->findChild<QLabel*>(QStringLiteral("materialIcon"))->property("icon").toString(), QStringLiteral("generic"));
    QCOMPARE(textIn(video, QStringLiteral("materialSubtitle")), QStringLiteral("Watch\nمادة تعليمية"));
    QCOMPARE(textIn(host->find(QStringLiteral("material_mt-text")), QStringLiteral("materialSubtitle")), QStringLiteral("نص"));

    auto* homework = host->find<TapCard>(QStringLiteral("assignment_a1"));
    QCOMPARE(textIn(homework, QStringLiteral("assignmentMaxScore")), QStringLiteral("الدرجة القصوى: 20"));
    // 22:30 UTC is 00:30 of the next day in the test's zone (UTC+2).
    QCOMPARE(textIn(homework, QStringLiteral("assignmentDue")), QStringLiteral("موعد التسليم: 06/01/2026 - 00:30"));
    auto* untitled = host->find<TapCard>(QStringLiteral("assignment_"));
    QCOMPARE(textIn(untitled, QStringLiteral("assignmentTitle")), QStringLiteral("واجب"));
    QVERIFY(!textIn(untitled, QStringLiteral("assignmentDue")).size());
    QVERIFY(!untitled->isTappable());
  }

  void progressShown_data() {
    QTest::addColumn<Json>("percent");
    QTest::addColumn<Json>("completedAt");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("completed");
    QTest::addRow("completed at 70") << Json(70) << Json("2026-01-01T10:00:00") << "70%" << true;
    QTest::addRow("above 100") << Json(150) << Json() << "100%" << false;
    QTest::addRow("below 0") << Json(-5) << Json() << "0%" << false;
    QTest::addRow("not a number") << Json("abc") << Json() << "0%" << false;
  }
  void progressShown() {
    QFETCH(Json, percent);
    QFETCH(Json, completedAt);
    QFETCH(QString, shown);
    QFETCH(bool, completed);
    setProgress(host->backend(), percent, completedAt);
    open();
    QCOMPARE(text(QStringLiteral("lessonPercent")), shown);
    QCOMPARE(host->find(QStringLiteral("lessonCompletedMark")) != nullptr, completed);
    QCOMPARE(host->find(QStringLiteral("lessonDoneBox")) != nullptr, completed);
    QCOMPARE(host->find(QStringLiteral("markCompletedButton")) == nullptr, completed);
  }

  void markCompletedSavesWithoutReload() {
    open();
    host->backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("markCompletedButton"))));
    QTRY_VERIFY(host->find(QStringLiteral("lessonDoneBox")));
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("100%"));
    QCOMPARE(text(QStringLiteral("lessonDoneBoxText")), QStringLiteral("تم إكمال الدرس"));
    QCOMPARE(snackTexts(), QStringList{QStringLiteral("تم تسجيل إكمال الدرس بنجاح.")});
    const auto writes = host->backend().requestsTo(QStringLiteral("/rest/v1/lesson_progress"), QStringLiteral("POST"));
    QCOMPARE(writes.size(), 1);
    QCOMPARE(host->backend().requests().size(), 1);  // no reload
    const auto rows = host->backend().db().rows(QStringLiteral("lesson_progress"));
    QCOMPARE(rows.size(), 1);
    QVERIFY(tx::has(rows[0], "completed_at"));
  }

  void markCompletedSignedOutShowsFailure() {
    open();
    testing::await(host->fx.client->auth().signOut());
    QVERIFY(tap(host->find(QStringLiteral("markCompletedButton"))));
    QTRY_COMPARE(snackTexts().size(), 1);
    QCOMPARE(snackTexts()[0], QStringLiteral("تعذر حفظ التقدم: ") + kGeneric);
    QCOMPARE(text(QStringLiteral("lessonPercent")), QStringLiteral("40%"));
    QVERIFY(host->find(QStringLiteral("markCompletedButton")));
  }

  void missingAndUnpublishedLessons() {
    open(QStringLiteral("nope"));
    QCOMPARE(text(QStringLiteral("lessonNotFound")), QStringLiteral("الدرس غير موجود."));
    QVERIFY(!host->find(QStringLiteral("errorView")));
    open(QStringLiteral("l9"));
    QCOMPARE(text(QStringLiteral("lessonTitle")), QStringLiteral("Draft"));
    QVERIFY(host->find(QStringLiteral("emptyMaterials")));
  }

  void failedReadShowsErrorView() {
    // The assignments table loses its columns: that read fails, and so does the load.
    host->backend().db().createTable(QStringLiteral("assignments"), {QStringLiteral("id")}, Json::object(),
                                     {QStringLiteral("id")});
    open();
    QVERIFY(host->find(QStringLiteral("errorView")));
    QCOMPARE(text(QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل الدرس"));
    QCOMPARE(text(QStringLiteral("errorText")), kGeneric);
  }

  void assignmentOpensAndReloadsOnReturn() {
    open();
    host->backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("assignment_a1"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentAssignmentPage"));
    QCOMPARE(static_cast<PlaceholderPage*>(host->page())->arguments(), QStringList{QStringLiteral("a1")});
    QVERIFY(host->navigator.pop());
    QTRY_COMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/materials")), 1);
  }
};

QTEST_MAIN(TstStudentLessonPage)
#include "tst_student_lesson_page.moc"
