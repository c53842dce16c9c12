/*
 * Exercises the teacher's course page on course c1: its module cards, the lesson panels in them,
 * the dialogs that change them and the pages reached from there. After init() has seeded a new
 * host, open() waits for the module list alone; lessons come from a further query per module, so
 * tests wait for lessonEntry() or a request count before using them. Rows changed directly in the
 * backend reach the page through a later read. Request counts, often after clearRequests(), tell
 * which lists were read again.
 */
#include "app/features/assessments/presentation/exam_list_page.h"
#include "app/features/teacher/presentation/teacher_course_page.h"
#include "tests/app/features/teacher/course/course_pages_support.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace testing;
using tx::Json;

namespace {

// Course c1 of the teacher: three modules whose sort_order puts "Second" first, "First" next and
// the one without an order (nor a title) last; module m2 holds two lessons.
const char* kTeacherCoursePageRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "First", "description": "Intro unit", "sort_order": 1},
    {"id": "m2", "course_id": "c1", "title": "Second", "description": null, "sort_order": 5},
    {"id": "m3", "course_id": "c1", "title": null, "description": null, "sort_order": null}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m2", "title": "Old lesson", "sort_order": 1, "duration_minutes": 45,
     "is_preview": true, "is_published": true},
    {"id": "l2", "module_id": "m2", "title": "New lesson", "sort_order": 2, "duration_minutes": null,
     "is_preview": false, "is_published": "true"}
  ]
})json";

}  // namespace

// The two finders search the page anew on each call, so they return what it holds now. A test that
// wants to know whether a widget survived keeps its own QPointer.
class TstTeacherCoursePage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  lb::LocalBackend& backend() { return host->backend; }

  // Returns once the page body has left its loading view. At that moment the lesson queries may
  // still be under way.
  void open() {
    host->show(new QWidget);
    host->push(new TeacherCoursePage(host->app(), host->app().get<TeacherRepository>(), QStringLiteral("c1"),
                                     QStringLiteral("Algebra")));
    QTRY_VERIFY(loaded(*host));
  }
  // Gives null when no card matches. An empty id is a valid argument: it finds the card of a
  // module whose own id is empty.
  QWidget* moduleCard(const QString& id) {
    for (auto* card : host->page()->findChildren<QWidget*>(QStringLiteral("moduleCard")))
      if (card->property("moduleId").toString() == id) return card;
    return nullptr;
  }
  // Looks at the whole page, folded panels included, because findChildren() does not care whether
  // a widget is visible.
  QWidget* lessonEntry(const QString& id) {
    for (auto* entry : host->page()->findChildren<QWidget*>(QStringLiteral("lessonEntry")))
      if (entry->property("lessonId").toString() == id) return entry;
    return nullptr;
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kTeacherCoursePageRows);
    host->signInAs(Role::Teacher);
  }
  void cleanup() {
    tx::FilePicker::install(nullptr);
    host.reset();
  }

  // Follows one course from the first read to a publish action, checking both what is shown and
  // which queries were needed for it.
  void listsModulesAndLessonsLargestOrderFirst() {
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("Algebra"));
    // The sort orders are 5, 1 and null, so the module without an order comes last. Its title is
    // null too, and a generic word takes its place.
    QCOMPARE(texts(host->page(), QStringLiteral("moduleTitle")),
             QStringList({QStringLiteral("Second"), QStringLiteral("First"), QStringLiteral("وحدة")}));
    QCOMPARE(textIn(moduleCard("m1"), QStringLiteral("moduleDescription")), QStringLiteral("Intro unit"));
    // Collapsed panels have read their lessons too.
    QTRY_COMPARE(texts(moduleCard("m2"), QStringLiteral("lessonTitle")),
                 QStringList({QStringLiteral("New lesson"), QStringLiteral("Old lesson")}));
    QTRY_COMPARE(textIn(moduleCard("m1"), QStringLiteral("lessonsEmpty")),
                 QStringLiteral("لا توجد دروس في هذه الوحدة حاليًا."));
    // One query per module, sent even for m1 and m3, which have no lessons.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("GET")), 3);
    // The order is requested from the backend with the query, largest first.
    QVERIFY(
        backend().requestsTo(QStringLiteral("/rest/v1/modules")).first().rawQuery.contains("order=sort_order.desc"));

    QWidget* old = lessonEntry(QStringLiteral("l1"));
    QCOMPARE(textIn(old, QStringLiteral("lessonDuration")), QStringLiteral("45 دقيقة"));
    QCOMPARE(textIn(old, QStringLiteral("lessonPublishState")), QStringLiteral("منشور"));
    QVERIFY(in(old, QStringLiteral("previewChip")));
    // A published flag that is the text "true" is not the boolean true.
    QWidget* fresh = lessonEntry(QStringLiteral("l2"));
    QCOMPARE(textIn(fresh, QStringLiteral("lessonPublishState")), QStringLiteral("غير منشور"));
    // For l2 the duration and the preview chip are not merely hidden; the widgets do not exist.
    QVERIFY(!in(fresh, QStringLiteral("lessonDuration")) && !in(fresh, QStringLiteral("previewChip")));
    // The action offers to publish, in line with the state shown: the text "true" counts as
    // unpublished.
    QCOMPARE(in<QAction>(fresh, QStringLiteral("togglePublishAction"))->text(), QStringLiteral("نشر الدرس"));

    tap(in<TapCard>(moduleCard("m2"), QStringLiteral("moduleHeader")));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("teacher_course_page")));

    // Publishing an unpublished lesson sends true and reads every lesson list again.
    backend().clearRequests();
    in<QAction>(fresh, QStringLiteral("togglePublishAction"))->trigger();
    QTRY_VERIFY(snackShown(QStringLiteral("تم نشر الدرس بنجاح.")));
    const auto patch = backend().requestsTo(QStringLiteral("/rest/v1/lessons"), QStringLiteral("PATCH"));
    QCOMPARE(patch.size(), 1);
    // Both sides are compared as parsed JSON, so spacing does not matter, but a further field in
    // the body would fail the check.
    QVERIFY(tx::parseJson(patch.first().body) == Json::parse(R"({"is_published": true})"));
    // Besides the ownership check's read of the lesson, one list query per module.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("GET")), 1 + 3);
    // The module list itself is not read again.
    int moduleLists = 0;
    // Counts the reads that list modules by course. Other reads of the same path, by a different
    // filter, are left out of the sum.
    for (const auto& r : backend().requestsTo(QStringLiteral("/rest/v1/modules"), QStringLiteral("GET")))
      if (r.rawQuery.contains("course_id=eq.")) ++moduleLists;
    QCOMPARE(moduleLists, 0);
  }

  // A refresh fills the cards it keeps in place: the open panel stays open over the same entries,
  // a renamed module shows its new title in the same card, and the list keeps its scroll position.
  void refreshKeepsCardsAndOpenPanelsInPlace() {
    // The extra lessons have orders 10 to 21, so they stand above l1 and l2 and make the open
    // panel tall enough to scroll.
    for (int i = 0; i < 12; ++i)
      backend().db().insert(
          QStringLiteral("lessons"),
          Json{{"id", "lx" + std::to_string(i)}, {"module_id", "m2"}, {"title", "Extra"}, {"sort_order", 10 + i}});
    open();
    QTRY_VERIFY(lessonEntry(QStringLiteral("l1")));
    tap(in<TapCard>(moduleCard("m2"), QStringLiteral("moduleHeader")));
    QVERIFY(in(moduleCard("m2"), QStringLiteral("modulePanel"))->isVisible());
    auto* list = host->find<QScrollArea>(QStringLiteral("modulesList"));
    // The range grows once the opened panel has been laid out. Setting 40 before that would be
    // clamped to a smaller maximum, and the last check would compare against a position never
    // reached.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 40);
    list->verticalScrollBar()->setValue(40);
    // Both pointers turn null if the refresh deletes their widgets, so the identity checks below
    // cannot pass on a replacement.
    const QPointer<QWidget> card = moduleCard("m2");
    const QPointer<QWidget> entry = lessonEntry(QStringLiteral("l1"));
    auto* state = host->page()->findChild<TeacherCoursePageState*>();
    // All three answers of the first load must be in before the baseline is taken. One still on
    // its way would be counted as an answer to the refresh.
    QTRY_COMPARE(state->lessonAnswers(), 3);
    const int answered = state->lessonAnswers();

    // Changes the title in the table alone, so its appearance on the card shows that the refresh
    // has read the modules.
    backend().db().update(
        QStringLiteral("modules"), [](const Json& row) { return tx::textOf(row, "id") == QLatin1String("m2"); },
        Json{{"title", "Second, renamed"}});
    backend().clearRequests();
    tap(host->find(QStringLiteral("refreshButton")));
    QTRY_COMPARE(textIn(moduleCard("m2"), QStringLiteral("moduleTitle")), QStringLiteral("Second, renamed"));
    // Every lesson list answered again.
    QTRY_COMPARE(state->lessonAnswers(), answered + 3);
    QCOMPARE(moduleCard("m2"), card.data());
    QCOMPARE(lessonEntry(QStringLiteral("l1")), entry.data());
    QVERIFY(in(card, QStringLiteral("modulePanel"))->isVisible());
    // Checked after all three lists have been filled again, since each of those fills could have
    // moved the content.
    QCOMPARE(list->verticalScrollBar()->value(), 40);
  }

  // An order of 9 puts the broken module at the top, before the three sound ones, which must go on
  // working.
  void moduleWithoutIdOffersNoLessons() {
    backend().db().insert(QStringLiteral("modules"),
                          Json::parse(R"({"id": "", "course_id": "c1", "title": "Broken", "sort_order": 9})"));
    open();
    QWidget* broken = moduleCard(QString());
    QCOMPARE(textIn(broken, QStringLiteral("moduleIdInvalid")), QStringLiteral("معرف الوحدة غير صحيح."));
    QVERIFY(!in(broken, QStringLiteral("addLessonButton")));
    // There are four cards but three queries: the module without an id has nothing to ask lessons
    // by.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("GET")), 3);
  }

  void emptyCourseThenFirstModule() {
    // Cleared before the page opens, so that the first load itself finds no modules.
    backend().db().clear(QStringLiteral("modules"));
    open();
    QVERIFY(in(host->page(), QStringLiteral("modulesEmpty"))->isVisible());

    tap(host->find(QStringLiteral("addModuleButton")));
    QDialog* dialog = nullptr;
    // The inner parentheses hold an assignment whose result is tested on each try, so the pointer
    // is set as soon as the dialog appears.
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("createModuleDialog"))));
    // A title of spaces is refused under the field; nothing is sent.
    typeInto(dialog, QStringLiteral("moduleTitleField"), QStringLiteral("   "));
    tap(in(dialog, QStringLiteral("saveButton")));
    // Needs no waiting: the title is checked within the tap, before anything is sent.
    QCOMPARE(textIn(dialog, QStringLiteral("moduleTitleError")), QStringLiteral("يرجى إدخال عنوان الوحدة."));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules"), QStringLiteral("POST")), 0);

    // The same dialog is used again after the refusal. The spaces around both texts must be gone
    // in the stored row.
    typeInto(dialog, QStringLiteral("moduleTitleField"), QStringLiteral("  Unit one "));
    typeInto(dialog, QStringLiteral("moduleDescriptionField"), QStringLiteral(" Numbers "));
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم إنشاء الوحدة بنجاح.")));
    QVERIFY(!dialogNamed(QStringLiteral("createModuleDialog")));
    const auto rows = backend().db().rows(QStringLiteral("modules"));
    // The table was emptied at the start, so a single row means that one create was sent and the
    // refused attempt left nothing.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows.first(), "title"), QStringLiteral("Unit one"));
    QCOMPARE(tx::textOf(rows.first(), "description"), QStringLiteral("Numbers"));
    // The test does not tap refresh; the page brings in the new module by itself, and the empty
    // notice goes.
    QCOMPARE(texts(host->page(), QStringLiteral("moduleTitle")), QStringList{QStringLiteral("Unit one")});
    QVERIFY(!in(host->page(), QStringLiteral("modulesEmpty"))->isVisible());
  }

  // A duration has to be a whole number above zero, or nothing at all. The empty row is accepted
  // because the field is optional, and " 30 " because spaces around the number are ignored.
  void createLessonChecksItsFields_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("zero") << "0" << false;
    QTest::addRow("negative") << "-3" << false;
    QTest::addRow("letters") << "abc" << false;
    QTest::addRow("fraction") << "1.5" << false;
    QTest::addRow("empty") << "" << true;
    QTest::addRow("thirty") << " 30 " << true;
  }
  void createLessonChecksItsFields() {
    QFETCH(QString, duration);
    QFETCH(bool, accepted);
    open();
    // m1 starts without lessons, so any row found under it later is the one created here.
    tap(in(moduleCard("m1"), QStringLiteral("addLessonButton")));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("createLessonDialog"))));
    typeInto(dialog, QStringLiteral("lessonTitleField"), QStringLiteral("Counting"));
    typeInto(dialog, QStringLiteral("lessonDurationField"), duration);
    tap(in(dialog, QStringLiteral("saveButton")));
    if (!accepted) {
      QCOMPARE(textIn(dialog, QStringLiteral("lessonDurationError")), QStringLiteral("أدخل مدة صحيحة أكبر من صفر."));
      // The title was valid, so the duration alone held back the request.
      QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("POST")), 0);
      tap(in(dialog, QStringLiteral("cancelButton")));
      QTRY_VERIFY(!dialogNamed(QStringLiteral("createLessonDialog")));
      return;
    }
    QTRY_VERIFY(snackShown(QStringLiteral("تم إنشاء الدرس بنجاح.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("lessons"), QStringLiteral("module_id"), "m1");
    QCOMPARE(rows.size(), 1);
    const Json& row = rows.first();
    // An empty field is stored as null, and " 30 " as the number 30; the text "30" would not
    // compare equal.
    QVERIFY(tx::field(row, "duration_minutes") == (duration.trimmed().isEmpty() ? Json() : Json(30)));
    // A new lesson starts unpublished and without preview. Both flags must be stored as the
    // boolean false, since null would not match it.
    QVERIFY(tx::field(row, "is_published") == Json(false));
    QVERIFY(tx::field(row, "is_preview") == Json(false));
    QTRY_COMPARE(texts(moduleCard("m1"), QStringLiteral("lessonPublishState")),
                 QStringList{QStringLiteral("غير منشور")});
  }

  // Goes through the two refusals first and then saves with an emptied duration, all in one
  // dialog.
  void editLessonClearsTheDuration() {
    open();
    QTRY_VERIFY(lessonEntry(QStringLiteral("l1")));
    // Triggers the action directly, so the menu that holds it need not be opened.
    in<QAction>(lessonEntry(QStringLiteral("l1")), QStringLiteral("editLessonAction"))->trigger();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("editLessonDialog"))));
    QCOMPARE(in<QLineEdit>(dialog, QStringLiteral("lessonDurationField"))->text(), QStringLiteral("45"));
    QVERIFY(in<QCheckBox>(dialog, QStringLiteral("lessonPreviewBox"))->isChecked());
    // Each refusal stands under its field, one at a time, and the field takes the keyboard.
    const QString title = in<QLineEdit>(dialog, QStringLiteral("lessonTitleField"))->text();
    // Both fields are made wrong at once to show the order of the checks: the title is refused
    // first, and the duration error waits for the next save.
    typeInto(dialog, QStringLiteral("lessonTitleField"), QStringLiteral("  "));
    typeInto(dialog, QStringLiteral("lessonDurationField"), QStringLiteral("0"));
    tap(in(dialog, QStringLiteral("saveButton")));
    QCOMPARE(textIn(dialog, QStringLiteral("lessonTitleError")), QStringLiteral("يرجى إدخال عنوان الدرس."));
    QVERIFY(!in(dialog, QStringLiteral("lessonDurationError"))->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), in(dialog, QStringLiteral("lessonTitleField")));
    typeInto(dialog, QStringLiteral("lessonTitleField"), title);
    // Correcting the text is enough to take the error away; it does not stay until the next save.
    QTRY_VERIFY(!in(dialog, QStringLiteral("lessonTitleError"))->isVisible());
    tap(in(dialog, QStringLiteral("saveButton")));
    // The wording differs from the create dialog's: here it adds that the field may be left empty,
    // which is what the test does next.
    QCOMPARE(textIn(dialog, QStringLiteral("lessonDurationError")),
             QStringLiteral("أدخل مدة صحيحة أكبر من صفر، أو اترك الحقل فارغًا."));
    QTRY_COMPARE(QApplication::focusWidget(), in(dialog, QStringLiteral("lessonDurationField")));
    // Two saves have been tried so far, and neither reached the backend.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("PATCH")), 0);
    typeInto(dialog, QStringLiteral("lessonDurationField"), QString());
    QTRY_VERIFY(!in(dialog, QStringLiteral("lessonDurationError"))->isVisible());
    tap(in(dialog, QStringLiteral("saveButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تم تعديل الدرس بنجاح.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("lessons"), QStringLiteral("id"), "l1");
    // The stored 45 must be overwritten with null. Leaving the field out of the update would keep
    // the old duration.
    QVERIFY(tx::field(rows.first(), "duration_minutes").is_null());
  }

  void deletingALessonWithMaterialsIsRefused() {
    // Gives l1 a material, the one thing that sets it apart from a lesson that could be deleted.
    backend().db().insert(QStringLiteral("materials"),
                          Json::parse(R"({"id": "mt1", "lesson_id": "l1", "title": "Sheet", "type": "pdf"})"));
    open();
    QTRY_VERIFY(lessonEntry(QStringLiteral("l1")));
    in<QAction>(lessonEntry(QStringLiteral("l1")), QStringLiteral("deleteLessonAction"))->trigger();
    QDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = dialogNamed(QStringLiteral("deleteLessonDialog"))));
    // The question names the lesson, so the teacher can see which one is about to go.
    QCOMPARE(textIn(confirm, QStringLiteral("dialogText")),
             QStringLiteral("هل تريد حذف الدرس \"Old lesson\"؟\n\nلا يمكن التراجع عن هذا الإجراء."));
    tap(in(confirm, QStringLiteral("confirmButton")));
    QTRY_VERIFY(snackShown(QStringLiteral("تعذر حذف الدرس: ") + kGeneric));
    // The lesson must survive in the table as well as on the page: its entry may not vanish before
    // the backend has agreed.
    QCOMPARE(backend().db().rowsWhere(QStringLiteral("lessons"), QStringLiteral("id"), "l1").size(), 1);
    QVERIFY(lessonEntry(QStringLiteral("l1")));
  }

  // A panel shows only the answer of the query its latest build started: here the older query
  // answers after the newer one, and its rows are dropped.
  void olderLessonQueryAnsweringLastIsDropped() {
    open();
    QTRY_VERIFY(lessonEntry(QStringLiteral("l2")));
    int lessonReads = 0;
    bool holding = false;
    // Set after the first load, so the counter starts with the queries caused by the publish
    // actions. Returning nullopt leaves a request to the backend's normal handling.
    backend().setInterceptor([&](const lb::Request& request) -> std::optional<lb::Reply> {
      if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/rest/v1/lessons")) ||
          !request.rawQuery.contains("module_id=eq.m2"))
        return std::nullopt;
      // Each matching query is counted, and the first alone is held. The nested event loop below
      // lets the second query enter this function while the first is still inside it, where it
      // finds the count at 2 and passes through.
      if (++lessonReads != 1 || holding) return std::nullopt;
      holding = true;
      // Hold this (older) query until the newer one has been answered and shown.
      QEventLoop loop;
      QTimer poll;
      // The entry of l9 can come only from the newer answer, so its presence on the page means
      // that answer has been shown.
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (lessonEntry(QStringLiteral("l9"))) loop.quit();
      });
      poll.start(5);
      // Ends the wait after ten seconds at the latest, so a newer query that never shows l9 leads
      // to a failed check and not to a hang.
      QTimer::singleShot(10000, &loop, &QEventLoop::quit);
      loop.exec();
      // The late answer holds a lesson that is in no table. If its rows were used, l-stale would
      // appear and the real lessons would go.
      return lb::Reply::json(200, Json::parse(R"([{"id": "l-stale", "module_id": "m2", "title": "Stale",
                                                   "is_preview": false, "is_published": false}])"));
    });
    // The newer build finds a lesson the older one did not.
    backend().db().insert(QStringLiteral("lessons"),
                          Json::parse(R"({"id": "l9", "module_id": "m2", "title": "Newest", "sort_order": 3})"));
    // Two publish actions back to back: each ends with a rebuild, the second one after the first.
    QAction* publish = in<QAction>(lessonEntry(QStringLiteral("l2")), QStringLiteral("togglePublishAction"));
    publish->trigger();
    publish->trigger();
    QTRY_VERIFY(lessonEntry(QStringLiteral("l9")));
    // Two rebuilds, two queries for m2: the second one is sent even though the first has not been
    // answered.
    QTRY_COMPARE(lessonReads, 2);
    // Let the held answer arrive and be dropped.
    QTest::qWait(100);
    // The absence of an entry gives no signal to wait for, hence the fixed pause before this
    // check.
    QVERIFY(!lessonEntry(QStringLiteral("l-stale")));
    // The orders 3, 2 and 1 put l9 on top, and all three rows come from the newer answer.
    QCOMPARE(texts(moduleCard("m2"), QStringLiteral("lessonTitle")),
             QStringList({QStringLiteral("Newest"), QStringLiteral("New lesson"), QStringLiteral("Old lesson")}));
    // The interceptor refers to local variables of this test, so it is taken out before they go.
    backend().setInterceptor({});
  }

  void opensExamsQuestionBankAndLessons() {
    open();
    tap(host->find(QStringLiteral("examsButton")));
    // The object name is waited for, since the page may change after the tap returns; the cast
    // then confirms the type.
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("ExamListPage"));
    QVERIFY(qobject_cast<ExamListPage*>(host->page()));
    QVERIFY(host->navigator.requestPop());
    // The course page has to be current again before the next button is looked up, because
    // host->find() works on what the host shows.
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("TeacherCoursePage"));
    tap(host->find(QStringLiteral("questionBankButton")));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("QuestionBankPage"));
    QVERIFY(host->navigator.requestPop());
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("TeacherCoursePage"));

    // Returning from a lesson page reads every lesson list again, not the module list.
    QTRY_VERIFY(lessonEntry(QStringLiteral("l1")));
    // Drops the reads of the first load and of the two earlier returns, so the counts below start
    // from the visit to the lesson.
    backend().clearRequests();
    tap(in(lessonEntry(QStringLiteral("l1")), QStringLiteral("materialsButton")));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("TeacherLessonPage"));
    // The title is handed over from the tapped entry and is available at once, before the lesson
    // page has loaded.
    QCOMPARE(qobject_cast<TeacherLessonPage*>(host->page())->lessonTitle(), QStringLiteral("Old lesson"));
    QVERIFY(host->navigator.requestPop());
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("TeacherCoursePage"));
    // One query for each of m1, m2 and m3, since a visit to a lesson may have changed what its
    // panel should show.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons"), QStringLiteral("GET")), 3);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules"), QStringLiteral("GET")), 0);
  }
};

QTEST_MAIN(TstTeacherCoursePage)
#include "tst_teacher_course_page.moc"
