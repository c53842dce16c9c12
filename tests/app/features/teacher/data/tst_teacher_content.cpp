/*
 * Exercises the repositories behind a teacher's courses, modules, lessons and materials against
 * the fixture's backend, checking results, the requests sent and what is left in tables and
 * storage. Writes are expected to check the input first, then climb to the owning course, then
 * pick a sort position where one is needed, and write last. Materials span a table and a storage
 * bucket, so the later tests break one side at a time and check what remains on the other. The
 * read and refusal tests take the call as a Run and repeat it on a fresh fixture for each data
 * row.
 */
#include "app/core/data/teacher_courses_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");

using Run = std::function<QString(TeacherRepository&)>;

// t-me owns c1 (modules m1, m2, m7) and c3 (no module); t-other owns c2. Lesson l1 (in m1) has a
// material and an assignment, l2 only an assignment, l3 nothing; l9 sits in a module that is gone.
const char* kTables = R"json({
  "subjects": [{"id": "s1", "name": "Math", "icon": "calc"}],
  "courses": [
    {"id": "c1", "teacher_id": "t-me", "subject_id": "s1", "title": "Algebra", "description": null, "grade": "10",
     "cover_url": null, "duration_days": 30, "is_published": true, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "c3", "teacher_id": "t-me", "subject_id": null, "title": "New", "description": null, "grade": "11",
     "cover_url": null, "duration_days": null, "is_published": false, "created_at": "2024-03-01T00:00:00+00:00"},
    {"id": "c2", "teacher_id": "t-other", "subject_id": null, "title": "Theirs", "description": null, "grade": "9",
     "cover_url": null, "duration_days": null, "is_published": true, "created_at": "2024-02-01T00:00:00+00:00"}
  ],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "One", "description": null, "sort_order": 1, "created_at": null},
    {"id": "m7", "course_id": "c1", "title": "Seven", "description": null, "sort_order": 7, "created_at": null},
    {"id": "m2", "course_id": "c1", "title": "Two", "description": null, "sort_order": 2, "created_at": null},
    {"id": "mx", "course_id": "c2", "title": "Theirs", "description": null, "sort_order": 1, "created_at": null}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "L1", "description": null, "sort_order": 1, "duration_minutes": 30,
     "is_preview": false, "is_published": true, "created_at": null},
    {"id": "l2", "module_id": "m1", "title": "L2", "description": null, "sort_order": 2, "duration_minutes": null,
     "is_preview": false, "is_published": false, "created_at": null},
    {"id": "l3", "module_id": "m2", "title": "L3", "description": null, "sort_order": null, "duration_minutes": null,
     "is_preview": false, "is_published": false, "created_at": null},
    {"id": "lx", "module_id": "mx", "title": "LX", "description": null, "sort_order": 1, "duration_minutes": null,
     "is_preview": false, "is_published": true, "created_at": null},
    {"id": "l9", "module_id": "m-gone", "title": "L9", "description": null, "sort_order": 1, "duration_minutes": null,
     "is_preview": false, "is_published": true, "created_at": null}
  ],
  "materials": [
    {"id": "mat1", "lesson_id": "l1", "title": "Sheet", "type": "pdf", "storage_path": "t-me/lessons/l1/1-a.pdf",
     "external_url": null, "description": "", "sort_order": 1, "created_at": null},
    {"id": "mat2", "lesson_id": "l1", "title": "Link", "type": "link", "storage_path": null,
     "external_url": "example.com", "description": "", "sort_order": 3, "created_at": null}
  ],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "HW"},
    {"id": "a2", "lesson_id": "l2", "course_id": "c1", "title": "HW2"}
  ]
})json";

// Starts signed out, so a test that needs the teacher must call signIn() itself. The bucket is
// created here because file uploads and the stored objects in the tests below go into it.
struct TeacherContentFixture : AppFixture {
  explicit TeacherContentFixture(AccessRules rules = AccessRules::Enforced) : AppFixture(rules) {
    addRows(kTables);
    backend.storage().createBucket("course-materials", false);
  }
  void signIn(const QString& id = QStringLiteral("t-me")) { signInAs(Role::Teacher, id); }
};

// These lists start with "select=", which is seven characters; createModule() cuts it off with
// mid(7), so the prefix has to stay as it is.
const QString kModuleSelect = "select=id,course_id,title,description,sort_order,created_at";
const QString kLessonSelect =
    "select=id,module_id,title,description,sort_order,duration_minutes,is_preview,is_published,created_at";
const QString kMaterialSelect =
    "select=id,lesson_id,title,type,storage_path,external_url,description,sort_order,created_at";
// The three reads that prove t-me owns lesson l3: l3 sits in m2, m2 in c1, and c1 names the
// teacher. They fit l3 only, since the ids are written into the text.
const QString kLessonOwnership[] = {
    "GET /rest/v1/lessons?select=id,module_id&id=eq.l3 [one]",
    "GET /rest/v1/modules?select=id,course_id&id=eq.m2 [one]",
    "GET /rest/v1/courses?select=id,teacher_id&id=eq.c1 [one]",
};

}  // namespace

// Needed for Run to serve as a QTest column type. It specialises a Qt template and so stands
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Run)

class TstTeacherContent : public QObject {
  Q_OBJECT
 private slots:
  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    // Highest position first: the sort orders 7, 2 and 1 give m7, m2, m1, although kTables lists
    // m7 between the other two.
    QTest::addRow("modules") << Run([](auto& r) { return idList(testing::await(r.getModules("c1"))); }) << "m7,m2,m1"
                             << QStringList{"GET /rest/v1/modules?" + kModuleSelect +
                                            "&course_id=eq.c1&order=sort_order.desc.nullslast"};
    QTest::addRow("lessons, no order last")
        << Run([](auto& r) { return idList(testing::await(r.getLessons("m1"))); }) << "l2,l1"
        << QStringList{"GET /rest/v1/lessons?" + kLessonSelect + "&module_id=eq.m1&order=sort_order.desc.nullslast"};
    QTest::addRow("materials") << Run([](auto& r) { return idList(testing::await(r.getMaterials("l1"))); })
                               << "mat2,mat1"
                               << QStringList{"GET /rest/v1/materials?" + kMaterialSelect +
                                              "&lesson_id=eq.l1&order=sort_order.desc.nullslast"};
    // The empty id and the repeated "c2" are dropped, leaving in.(c2,c1). The request does name
    // c2, but its module mx is missing from the result because the rules hide it.
    QTest::addRow("modules of courses, ids cleaned")
        << Run([](auto& r) {
             return idList(testing::await(r.getModulesForCourses({"c2", "", "c1", "c2"})));
           })
        << "m7,m2,m1"
        << QStringList{"GET /rest/v1/modules?" + kModuleSelect +
                       "&course_id=in.(c2,c1)&order=sort_order.desc.nullslast"};
    // The order runs across the modules and not within one: l2 has 2, l1 has 1, and l3 has none,
    // so it comes last even though its module m2 was asked for first.
    QTest::addRow("lessons of modules") << Run([](auto& r) {
      return idList(testing::await(r.getLessonsForModules({"m2", "m1"})));
    }) << "l2,l1,l3"
                                        << QStringList{"GET /rest/v1/lessons?" + kLessonSelect +
                                                       "&module_id=in.(m2,m1)&order=sort_order.desc.nullslast"};
    // Nothing remains after cleaning, so the result is empty and no request goes out. The next row
    // expects the same for a list that is empty from the start.
    QTest::addRow("modules of no course") << Run([](auto& r) {
      return idList(testing::await(r.getModulesForCourses({"", ""})));
    }) << "" << QStringList{};
    QTest::addRow("lessons of no module")
        << Run([](auto& r) { return idList(testing::await(r.getLessonsForModules({}))); }) << "" << QStringList{};
  }
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    // Each data row gets its own fixture, so the request list compared below holds this one read.
    TeacherContentFixture fx;
    fx.signIn();
    TeacherRepository repo(*fx.client);
    QCOMPARE(run(repo), result);
    QCOMPARE(describedRequests(fx.backend), requests);
  }

  // The teacher's own courses, read by the shared repository that other features list them with.
  void myCourses() {
    TeacherContentFixture fx;
    TeacherCoursesRepository mine(*fx.client);
    // The course list filters on the teacher's own id. Signed out there is no id to filter on, so
    // the answer is an empty list without a request, not a failure.
    QVERIFY(testing::await(mine.getMyCourses()).isEmpty());
    QVERIFY(describedRequests(fx.backend).isEmpty());
    fx.signIn();
    const JsonList rows = testing::await(mine.getMyCourses());
    // c3 of March precedes c1 of January, and c2 is left out by the teacher_id filter. rows[1] is
    // therefore c1, whose embedded subject s1 is named Math; c3 has no subject, so it could not
    // serve for this check.
    QCOMPARE(idList(rows) + "|" + tx::textOf(tx::field(rows[1], "subject"), "name"), QString("c3,c1|Math"));
    QCOMPARE(
        describedRequests(fx.backend),
        QStringList{"GET /rest/v1/courses?select=id,title,description,grade,cover_url,duration_days,is_published,"
                    "created_at,subject:subjects(id,name,icon)&teacher_id=eq.t-me&order=created_at.desc.nullslast"});
  }

  void signedOut() {
    TeacherContentFixture fx;
    TeacherRepository repo(*fx.client);
    // The inputs here are valid on purpose. A blank title or a bad link would be refused for its
    // own reason and would hide the sign-in check.
    QCOMPARE(outcomeOf(repo.createModule("c1", "T", "")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.createLesson("m1", {"T", "", std::nullopt, false, false})), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.uploadMaterial("l1", {"T", "link", "", {}, "text.txt", QString("https://a.b")})),
             operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.setLessonPublished("l1", true)), operationFailure(kSignedOut));
    QVERIFY(dataRequests(fx.backend).isEmpty());
    // Reads other than the course list need no sign-in: the backend's rules decide what they see
    // (nothing, for the key alone).
    QVERIFY(testing::await(repo.getModules("c1")).isEmpty());
    QCOMPARE(describedRequests(fx.backend),
             QStringList{"GET /rest/v1/modules?" + kModuleSelect + "&course_id=eq.c1&order=sort_order.desc.nullslast"});
  }

  // The request count shows at which step a call gave up: 0 for bad input, 1 when the first lookup
  // settles it, more when the climb or the checks before a delete went on.
  void refusals_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requestCount");
    QTest::addColumn<AccessRules>("rules");
    // Takes the task by value and moves it on, so one helper serves the different task types. The
    // Runs below copy it by capture, as they outlive this function's locals.
    const auto fail = [](auto task) { return outcomeOf(std::move(task)); };
    const AccessRules enforced = AccessRules::Enforced;
    QTest::addRow("module: blank title") << Run([=](auto& r) { return fail(r.createModule("c1", "  ", "")); })
                                         << "يرجى إدخال عنوان الوحدة." << 0 << enforced;
    QTest::addRow("module: course missing") << Run([=](auto& r) { return fail(r.createModule("c-none", "T", "")); })
                                            << "المقرر غير موجود." << 1 << enforced;
    // The message differs from that for a missing course, so the teacher can read the row of c2
    // even under the rules. The refusal comes from comparing its teacher_id, after one request.
    QTest::addRow("module: foreign course") << Run([=](auto& r) { return fail(r.createModule("c2", "T", "")); })
                                            << "لا تملك صلاحية إضافة وحدة لهذا المقرر." << 1 << enforced;
    // Three things are wrong at once: the title is blank, the duration is 0 and the module is
    // foreign. The expected message shows that the title is tested first.
    QTest::addRow("lesson: blank title in a foreign module")
        << Run([=](auto& r) { return fail(r.createLesson("mx", {" ", "", 0, false, false})); })
        << "يرجى إدخال عنوان الدرس." << 0 << enforced;
    // A duration is optional, but one that is given must be above zero. std::nullopt stands for no
    // duration, so 0 cannot be used for that.
    QTest::addRow("lesson: duration 0") << Run([=](auto& r) {
      return fail(r.createLesson("m1", {"T", "", 0, false, false}));
    }) << "مدة الدرس يجب أن تكون أكبر من صفر."
                                        << 0 << enforced;
    QTest::addRow("lesson: module missing")
        << Run([=](auto& r) { return fail(r.createLesson("m-none", {"T", "", 5, false, false})); })
        << "الوحدة غير موجودة." << 1 << enforced;
    // Module mx belongs to c2 and is hidden by the rules, so the answer is the same as for an id
    // that does not exist.
    QTest::addRow("lesson: foreign module")
        << Run([=](auto& r) { return fail(r.createLesson("mx", {"T", "", 5, false, false})); }) << "الوحدة غير موجودة."
        << 1 << enforced;
    QTest::addRow("update: blank title") << Run([=](auto& r) {
      return fail(r.updateLesson("l1", {"", "", std::nullopt, false, false}));
    }) << "يرجى إدخال عنوان الدرس." << 0 << enforced;
    QTest::addRow("update: negative duration")
        << Run([=](auto& r) { return fail(r.updateLesson("l1", {"T", "", -5, false, false})); })
        << "مدة الدرس يجب أن تكون أكبر من صفر." << 0 << enforced;
    QTest::addRow("ownership: lesson missing")
        << Run([=](auto& r) { return fail(r.updateLesson("l-none", {"T", "", 5, false, false})); }) << "الدرس غير موجود."
        << 1 << enforced;
    // l9 is in kTables, but its module is not. The rules cannot tie it to a course of this teacher
    // and hide it, so the lookup of the lesson already fails.
    QTest::addRow("ownership: module gone")
        << Run([=](auto& r) { return fail(r.setLessonPublished("l9", true)); }) << "الدرس غير موجود." << 1 << enforced;
    QTest::addRow("ownership: foreign course")
        << Run([=](auto& r) { return fail(r.deleteLesson("lx")); }) << "الدرس غير موجود." << 1 << enforced;
    // Four requests: three to prove ownership of l1, then the search for materials. l1 has an
    // assignment as well, which is not looked for once a material is found.
    QTest::addRow("delete lesson: materials first")
        << Run([=](auto& r) { return fail(r.deleteLesson("l1")); })
        << "لا يمكن حذف الدرس لأنه يحتوي على مواد تعليمية. احذف المواد أو انقلها أولًا." << 4 << enforced;
    // Five requests: l2 passes the ownership reads and has no materials, so the search for
    // assignments follows and finds a2.
    QTest::addRow("delete lesson: assignments")
        << Run([=](auto& r) { return fail(r.deleteLesson("l2")); })
        << "لا يمكن حذف الدرس لأنه يحتوي على واجبات مرتبطة به." << 5 << enforced;
    // The id is tested before anything is sent. The storage path "x" is set to show that a path
    // alone does not start a removal.
    QTest::addRow("delete material without id") << Run([=](auto& r) {
      return fail(r.deleteMaterial(Held<MaterialRow>(Json{{"id", nullptr}, {"storage_path", "x"}})));
    }) << "معرف المادة غير موجود." << 0 << enforced;
    // Another teacher's rows and the rows of a module that is gone are hidden by the backend's
    // rules, so they read as missing above. The client checks the chain itself as well, for a
    // backend that lets such a row through.
    const AccessRules permissive = AccessRules::Off;
    // Two requests, since a new lesson starts its climb at the module: mx, then its course c2,
    // which names t-other.
    QTest::addRow("lesson: foreign module, shown by the backend")
        << Run([=](auto& r) { return fail(r.createLesson("mx", {"T", "", 5, false, false})); })
        << "لا تملك صلاحية إضافة درس لهذه الوحدة." << 2 << permissive;
    // Two requests: l9 is now returned, and the lookup of its module m-gone finds nothing, which
    // has a message of its own.
    QTest::addRow("ownership: module gone, lesson shown by the backend")
        << Run([=](auto& r) { return fail(r.setLessonPublished("l9", true)); }) << "الوحدة المرتبطة بالدرس غير موجودة."
        << 2 << permissive;
    // The whole climb of three requests runs, from lx through mx to c2, and fails at the
    // teacher_id.
    QTest::addRow("ownership: foreign course, shown by the backend")
        << Run([=](auto& r) { return fail(r.deleteLesson("lx")); }) << "لا تملك صلاحية إدارة هذا الدرس." << 3
        << permissive;
  }
  void refusals() {
    QFETCH(Run, run);
    QFETCH(QString, message);
    QFETCH(int, requestCount);
    QFETCH(AccessRules, rules);
    TeacherContentFixture fx(rules);
    fx.signIn();
    TeacherRepository repo(*fx.client);
    QCOMPARE(run(repo), operationFailure(message));
    QCOMPARE(describedRequests(fx.backend).size(), requestCount);
    // For the refused lesson deletes this proves more than the message does: no delete was sent at
    // all, even where the climb had succeeded.
    QVERIFY(fx.backend.requestsTo("/rest/v1/lessons", "DELETE").isEmpty());
  }

  void createModule() {
    TeacherContentFixture fx;
    fx.signIn();
    TeacherRepository repo(*fx.client);
    // c3 has no modules, so the new one gets position 1. The title is trimmed and a blank
    // description is stored as null.
    const Json first = testing::await(repo.createModule("c3", "  First  ", "   ")).json();
    QCOMPARE(tx::textOf(first, "sort_order"), QString("1"));
    QCOMPARE(tx::textOf(first, "title"), QString("First"));
    QVERIFY(first.at("description").is_null());
    // The next position comes from the single highest row, read after the ownership check and
    // before the insert.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{
                 "GET /rest/v1/courses?select=id,teacher_id&id=eq.c3 [one]",
                 "GET /rest/v1/modules?select=sort_order&course_id=eq.c3&order=sort_order.desc.nullslast&limit=1 [one]",
                 "POST /rest/v1/modules?select=" + kModuleSelect.mid(7) + " [one]"}));
    // The position is the highest one plus one, 7 + 1 = 8. Counting the three modules of c1 would
    // give 4 and place the new module below m7.
    const Json next = testing::await(repo.createModule("c1", "Next", " about ")).json();
    QCOMPARE(tx::textOf(next, "sort_order"), QString("8"));
    QCOMPARE(tx::textOf(next, "description"), QString("about"));
  }

  void lessonWrites() {
    TeacherContentFixture fx;
    fx.signIn();
    TeacherRepository repo(*fx.client);
    // Module m2 holds only l3, whose position is null. With nulls sorted last, that null is what
    // the lookup of the highest position gets.
    const Json lesson = testing::await(repo.createLesson("m2", {" New ", "  ", std::nullopt, true, false})).json();
    QVERIFY(lesson.at("duration_minutes").is_null());
    QVERIFY(lesson.at("description").is_null());
    QCOMPARE(tx::textOf(lesson, "sort_order"), QString("1"));  // l3's null order counts as none
    QCOMPARE(tx::textOf(lesson, "is_preview"), QString("true"));
    // m1 already has positions 1 and 2, so this lesson becomes 3.
    QCOMPARE(tx::textOf(testing::await(repo.createLesson("m1", {"N", "", 45, false, true})).json(), "sort_order"),
             QString("3"));

    fx.backend.clearRequests();
    // l3 is used for the writes because it has no material and no assignment, so the delete at the
    // end is not refused.
    testing::await(repo.updateLesson("l3", {" Renamed ", " d ", 20, true, true}));
    Json stored = rowOf(fx.backend, "lessons", "l3");
    QCOMPARE(tx::textOf(stored, "title"), QString("Renamed"));
    QCOMPARE(tx::textOf(stored, "description"), QString("d"));
    QCOMPARE(tx::textOf(stored, "duration_minutes"), QString("20"));
    QStringList expected(std::begin(kLessonOwnership), std::end(kLessonOwnership));
    // The ownership reads come first and the update last. The update asks for the id alone, so the
    // new values are read from the table and not from the reply.
    QCOMPARE(describedRequests(fx.backend), expected << "PATCH /rest/v1/lessons?select=id&id=eq.l3");

    // An update writes the full set of fields: the duration 20 and the description "d" stored
    // above are cleared to null, not kept. It also sets is_published to false, so the "true"
    // checked after setLessonPublished() can only come from that call.
    testing::await(repo.updateLesson("l3", {"Renamed", "", std::nullopt, false, false}));
    stored = rowOf(fx.backend, "lessons", "l3");
    QVERIFY(stored.at("duration_minutes").is_null());
    QVERIFY(stored.at("description").is_null());
    testing::await(repo.setLessonPublished("l3", true));
    QCOMPARE(tx::textOf(rowOf(fx.backend, "lessons", "l3"), "is_published"), QString("true"));

    testing::await(repo.deleteLesson("l3"));
    QVERIFY(rowOf(fx.backend, "lessons", "l3").is_null());
  }

  // A run of characters outside the accepted set becomes one underscore, while letters, digits and
  // dots in these rows stay. The content type follows the extension, with a fallback that depends
  // on the kind.
  void uploadFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("contentType");
    // The blank and the bracket before "final" form one run and give one underscore; the closing
    // bracket gives another, just before ".pdf".
    QTest::addRow("blanks and brackets") << "pdf"
                                         << "Unit 1 (final).pdf"
                                         << "Unit_1_final_.pdf"
                                         << "application/pdf";
    // Three Arabic letters and the blank are four characters in one run, so a single underscore
    // precedes the 1.
    QTest::addRow("arabic word, blank, digit") << "pdf"
                                               << "درس 1.pdf"
                                               << "_1.pdf"
                                               << "application/pdf";
    // With the whole name replaced there is no extension left, and a document then falls back to
    // application/octet-stream.
    QTest::addRow("only arabic letters") << "document"
                                         << "ملف"
                                         << "_"
                                         << "application/octet-stream";
    // An empty name is replaced by "file", so the object name does not end at the hyphen after the
    // time stamp.
    QTest::addRow("empty name") << "text"
                                << ""
                                << "file"
                                << "application/octet-stream";
    // The extension is matched without regard to case, but the name keeps its capitals.
    QTest::addRow("capital JPG") << "image"
                                 << "Photo.JPG"
                                 << "Photo.JPG"
                                 << "image/jpeg";
    QTest::addRow("webp") << "image"
                          << "a.webp"
                          << "a.webp"
                          << "image/webp";
    QTest::addRow("other image") << "image"
                                 << "a.gif"
                                 << "a.gif"
                                 << "image/*";
    QTest::addRow("mov") << "video"
                         << "clip.mov"
                         << "clip.mov"
                         << "video/quicktime";
    // The dot is kept, but nothing follows it, so the extension is empty and the video fallback
    // applies.
    QTest::addRow("video, trailing dot") << "video"
                                         << "clip."
                                         << "clip."
                                         << "video/*";
    // Underscores already in the name join the run: "__" becomes "_", and so do the two blanks
    // followed by "_".
    QTest::addRow("underscores collapse")
        << "document"
        << "a__b  _c.pptx"
        << "a_b_c.pptx"
        << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    QTest::addRow("xls") << "document"
                         << "t.xls"
                         << "t.xls"
                         << "application/vnd.ms-excel";
    // Slashes turn into underscores, so the name stays a single path segment below the lesson's
    // folder. The dots survive, but without a slash they do not lead upwards.
    QTest::addRow("slashes cannot choose a folder") << "pdf"
                                                    << "../../x/y.pdf"
                                                    << ".._.._x_y.pdf"
                                                    << "application/pdf";
  }
  void uploadFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, cleaned);
    QFETCH(QString, contentType);
    TeacherContentFixture fx;
    fx.signIn();
    TeacherRepository repo(*fx.client);
    // The clock is read on both sides of the upload to bound the time stamp in the object's name.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Json row = testing::await(repo.uploadMaterial("l3", {" Title ", kind, "   ", "bytes", fileName, std::nullopt})).json();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const QString object = tx::textOf(row, "storage_path");
    // The object's path is built from the teacher's id, the lesson's id, a time stamp in
    // milliseconds (13 digits) and the cleaned name. The first hyphen after the digits separates
    // stamp and name.
    const auto match = QRegularExpression("^t-me/lessons/l3/(\\d{13})-(.*)$").match(object);
    QVERIFY2(match.hasMatch(), qPrintable(object));
    QCOMPARE(match.captured(2), cleaned);
    // The time of the upload, however long a busy machine took over it (a stamp may run a step
    // ahead of the clock to stay unique).
    const qint64 stamp = match.captured(1).toLongLong();
    // The lower bound is exact; the upper one allows a second for stamps that were moved ahead.
    QVERIFY2(stamp >= before && stamp <= after + 1000, qPrintable(object));
    QCOMPARE(tx::textOf(row, "title"), QString("Title"));
    QCOMPARE(tx::textOf(row, "type"), kind);
    QVERIFY(row.at("external_url").is_null());
    // Unlike modules and lessons, where a blank description becomes null, a material stores an
    // empty string. textOf() alone would not do here, so the type is checked as well.
    QVERIFY(row.at("description").is_string() && tx::textOf(row, "description").isEmpty());
    const auto stored = fx.backend.storage().object("course-materials", object);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, contentType);
    QCOMPARE(stored->cacheControl, QString("max-age=3600"));
    // With this header set to false, storage refuses an upload to a name that exists and does not
    // overwrite the object.
    QCOMPARE(fx.backend.requestsTo("/storage/v1/object/course-materials", "POST")[0].header("x-upsert"),
             QByteArray("false"));
  }

  void links_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");  // empty: refused
    // Trimming and prefixing work together here: without the trim, the leading blanks would keep
    // the www from being seen.
    QTest::addRow("www gets https") << "  www.Example.com/a  "
                                    << "https://www.example.com/a";
    QTest::addRow("WWW in capitals") << "WWW.example.com"
                                     << "https://WWW.example.com";
    QTest::addRow("http kept") << "http://example.com/x?q=1"
                               << "http://example.com/x?q=1";
    QTest::addRow("ftp refused") << "ftp://example.com/f"
                                 << "";
    QTest::addRow("scheme alone refused") << "https://"
                                          << "";
    // A bare host is not completed; only the www prefix earns the added scheme.
    QTest::addRow("no scheme refused") << "example.com"
                                       << "";
    QTest::addRow("blank refused") << "   "
                                   << "";
  }
  void links() {
    QFETCH(QString, address);
    QFETCH(QString, stored);
    TeacherContentFixture fx;
    fx.signIn();
    TeacherRepository repo(*fx.client);
    // An empty expectation marks a refused address. The check comes before the ownership reads, so
    // no data request may have been sent.
    if (stored.isEmpty()) {
      QCOMPARE(outcomeOf(repo.uploadMaterial("l3", {"T", "link", "", {}, "text.txt", address})),
               operationFailure("أدخل رابطًا صحيحًا يبدأ بـ http:// أو https://."));
      QVERIFY(dataRequests(fx.backend).isEmpty());
      return;
    }
    // File bytes and a file name are passed along with the link to show that they are ignored: the
    // row has no storage path and storage gets no request.
    const Json row =
        testing::await(repo.uploadMaterial("l3", {"T", "link", " d ", "ignored", "a.pdf", address})).json();
    // Compared in lower case on both sides, so the test does not fix whether the host's capitals
    // are kept.
    QCOMPARE(tx::textOf(row, "external_url").toLower(), stored.toLower());
    QVERIFY(row.at("storage_path").is_null());
    QCOMPARE(tx::textOf(row, "description"), QString("d"));
    QVERIFY(fx.backend.requestsTo("/storage/").isEmpty());
  }

  // The file is uploaded before its row is inserted, so a failed insert would leave an object that
  // no row points to. The upload has to remove it again, which is the one DELETE counted here, and
  // still report the insert's failure.
  void uploadWhoseRowFailsLeavesNoObject() {
    TeacherContentFixture fx;
    fx.signIn();
    // A refused insert comes back as an error, whereas a refused delete just matches no row. That
    // is why this test expects an exception and the refused delete further down does not.
    fx.backend.db().setPolicy("materials", [](const Json&, const lb::Caller&, const QString& action) {
      return action != QLatin1String("insert");
    });
    TeacherRepository repo(*fx.client);
    const QString outcome = outcomeOf(repo.uploadMaterial("l3", {"T", "pdf", "", "bytes", "a.pdf", std::nullopt}));
    QVERIFY2(outcome.startsWith("PostgrestException|"), qPrintable(outcome));
    QVERIFY(fx.backend.storage().objectNames("course-materials").isEmpty());
    QCOMPARE(fx.backend.requestsTo("/storage/v1/object/course-materials", "DELETE").size(), 1);
  }

  void deleteMaterial() {
    TeacherContentFixture fx;
    fx.signIn();  // a teacher removes files from the teacher's own folder only
    // The path must equal the storage_path of mat1 in kTables, since that is where the removal
    // gets the object's name from.
    fx.backend.storage().putObject("course-materials", "t-me/lessons/l1/1-a.pdf", "pdf");
    TeacherRepository repo(*fx.client);
    // The row goes first, then its object.
    testing::await(repo.deleteMaterial(Held<MaterialRow>(rowOf(fx.backend, "materials", "mat1"))));
    // The delete asks for the ids of the removed rows, and an empty answer is how a refusal by the
    // rules shows. The storage request names only the bucket in its path.
    QCOMPARE(describedRequests(fx.backend), (QStringList{"DELETE /rest/v1/materials?select=id&id=eq.mat1",
                                                         "DELETE /storage/v1/object/course-materials"}));
    QVERIFY(fx.backend.storage().objectNames("course-materials").isEmpty());
    QVERIFY(rowOf(fx.backend, "materials", "mat1").is_null());

    // A link has no object to remove.
    fx.backend.clearRequests();
    // mat2 has a null storage_path, so the call ends after the row's delete.
    testing::await(repo.deleteMaterial(Held<MaterialRow>(rowOf(fx.backend, "materials", "mat2"))));
    QCOMPARE(describedRequests(fx.backend), QStringList{"DELETE /rest/v1/materials?select=id&id=eq.mat2"});
  }

  // The row rules refuse a delete without a failure: nothing is deleted. The material stays
  // listed, so its file must stay too.
  void deleteMaterialRefusedByTheRulesKeepsTheFile() {
    TeacherContentFixture fx;
    fx.backend.storage().putObject("course-materials", "t-me/lessons/l1/1-a.pdf", "pdf");
    // Only "delete" is refused, so the row can still be read and nothing but the delete itself
    // stands in the way.
    fx.backend.db().setPolicy("materials", [](const Json&, const lb::Caller&, const QString& action) {
      return action != QLatin1String("delete");
    });
    TeacherRepository repo(*fx.client);
    // QTest fails the test if this warning does not appear, so the line also checks that the
    // refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mat1 was not deleted"));
    testing::await(repo.deleteMaterial(Held<MaterialRow>(rowOf(fx.backend, "materials", "mat1"))));
    QVERIFY(!rowOf(fx.backend, "materials", "mat1").is_null());
    QCOMPARE(fx.backend.storage().objectNames("course-materials"), QStringList{"t-me/lessons/l1/1-a.pdf"});
    // It is not enough that the file still exists: no storage request may have been tried, because
    // a removal that was refused would leave the file in place too.
    QVERIFY(fx.backend.requestsTo("/storage/").isEmpty());
  }

  // Once the row is gone the material counts as deleted, so a failing storage call is only logged
  // and the call still completes. The object is left behind without a row.
  void deleteMaterialWhoseObjectRemovalFails() {
    TeacherContentFixture fx;
    fx.backend.storage().putObject("course-materials", "t-me/lessons/l1/1-a.pdf", "pdf");
    // Returning std::nullopt hands the request on to the normal storage handling, so only DELETE
    // gets the 500 reply.
    fx.backend.storage().setInterceptor([](const lb::Request& request, const lb::Caller&) -> std::optional<lb::Reply> {
      if (request.method != QLatin1String("DELETE")) return std::nullopt;
      lb::Reply reply;
      reply.status = 500;
      reply.body = "{\"statusCode\":\"500\",\"error\":\"internal\",\"message\":\"down\"}";
      return reply;
    });
    fx.signIn();
    TeacherRepository repo(*fx.client);
    // The warning must appear for the test to pass; it is the one sign that the file was left
    // behind.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not remove the file of deleted material"));
    testing::await(repo.deleteMaterial(Held<MaterialRow>(rowOf(fx.backend, "materials", "mat1"))));
    QVERIFY(rowOf(fx.backend, "materials", "mat1").is_null());
    QCOMPARE(fx.backend.storage().objectNames("course-materials"), QStringList{"t-me/lessons/l1/1-a.pdf"});
  }

  // Here the delete fails with an error, unlike the refusal by the rules, which matches nothing.
  // The failure reaches the caller, and as the row goes first, the file has not been touched by
  // then.
  void deleteMaterialWhoseRowDeleteFailsKeepsTheFile() {
    TeacherContentFixture fx;
    fx.backend.storage().putObject("course-materials", "t-me/lessons/l1/1-a.pdf", "pdf");
    // Read before the table is replaced below, because mat1 can no longer be looked up by id
    // afterwards.
    const Json material = rowOf(fx.backend, "materials", "mat1");
    // A table without an id column refuses the delete's filter.
    fx.backend.db().createTable("materials", {"material_id"}, Json::object(), {"material_id", "title"});
    TeacherRepository repo(*fx.client);
    QVERIFY(outcomeOf(repo.deleteMaterial(Held<MaterialRow>(material))).startsWith("PostgrestException|"));
    QCOMPARE(fx.backend.storage().objectNames("course-materials"), QStringList{"t-me/lessons/l1/1-a.pdf"});
    QVERIFY(fx.backend.requestsTo("/storage/").isEmpty());
  }
};

QTEST_MAIN(TstTeacherContent)
#include "tst_teacher_content.moc"
