/*
 * Exercises AssignmentRepository with Qt Test against a seeded test backend, checking both what a
 * call returns and which requests it sends. Table slots ending in _data supply rows, and the slot
 * of the same name without the suffix runs once per row. Tests that need a backend build a new
 * fixture, sign in where the case calls for it, run the repository and then read the request log,
 * the stored rows or the bucket. No state passes between slots or rows. Expected requests and
 * messages are compared as exact text, so a change in column order, filter order or wording shows
 * up here.
 */
#include "app/features/students/data/assignment_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

using Run = std::function<QString(AssignmentRepository&)>;
// Lets QTest carry Run values through addColumn and QFETCH. The macro has to stand at global
// scope, so it cannot move into the anonymous namespace below.
Q_DECLARE_METATYPE(Run)

namespace {

// Says that the user is not signed in. Tests match it word for word against the repository's
// failure.
const QString kNotSignedIn = QStringLiteral("المستخدم غير مسجل الدخول.");
const QString kBucket = QStringLiteral("assignment-submissions");
// Part of the expected request line, so the order of the columns matters as well as their names.
const QString kAssignmentSelect =
    QStringLiteral("select=id,lesson_id,course_id,title,instructions,due_at,max_score,created_at");
// Names nine columns; submit() counts the fields of the returned row against that number.
const QString kSubmissionSelect = QStringLiteral(
    "select=id,assignment_id,student_id,storage_path,text_answer,score,teacher_feedback,submitted_at,graded_at");

// u-me handed in a1 with a file, a2 as text only, and a3 twice; it studies in c1 and c2, u-other in c1.
const char* kSeed = R"json({
  "courses": [{"id": "c1", "title": "One", "teacher_id": "t1"}, {"id": "c2", "title": "Two", "teacher_id": "t2"}],
  "enrollments": [{"id": "n1", "course_id": "c1", "student_id": "u-me", "status": "active"},
                  {"id": "n2", "course_id": "c2", "student_id": "u-me", "status": "active"},
                  {"id": "n3", "course_id": "c1", "student_id": "u-other", "status": "active"}],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "One", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "a2", "lesson_id": "l1", "course_id": "c1", "title": "Two", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "a3", "lesson_id": "l2", "course_id": "c2", "title": "Three", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null}
  ],
  "assignment_submissions": [
    {"id": "s1", "assignment_id": "a1", "student_id": "u-me", "storage_path": "u-me/a1/1_old.pdf", "text_answer": "x",
     "score": null, "teacher_feedback": null, "submitted_at": "2024-02-01T00:00:00+00:00", "graded_at": null},
    {"id": "s2", "assignment_id": "a2", "student_id": "u-me", "storage_path": null, "text_answer": "only text",
     "score": 7, "teacher_feedback": "ok", "submitted_at": "2024-02-02T00:00:00+00:00", "graded_at": null},
    {"id": "s3", "assignment_id": "a3", "student_id": "u-me", "storage_path": null, "text_answer": "first",
     "score": null, "teacher_feedback": null, "submitted_at": "2024-03-01T00:00:00+00:00", "graded_at": null},
    {"id": "s4", "assignment_id": "a3", "student_id": "u-me", "storage_path": null, "text_answer": "second",
     "score": null, "teacher_feedback": null, "submitted_at": "2024-03-05T00:00:00+00:00", "graded_at": null},
    {"id": "s5", "assignment_id": "a1", "student_id": "u-other", "storage_path": null, "text_answer": "theirs",
     "score": null, "teacher_feedback": null, "submitted_at": "2024-02-03T00:00:00+00:00", "graded_at": null}
  ]
})json";

// Signs nobody in, so a test that leaves out signInAs runs as a signed-out user.
struct AssignmentRepositoryFixture : AppFixture {
  AssignmentRepositoryFixture() {
    addRows(kSeed);
    // The bucket starts empty even though s1 names a file in it; a test that needs that object has
    // to put it there itself.
    backend.storage().createBucket(kBucket, false);
  }
};

}  // namespace

class TstAssignmentRepository : public QObject {
  Q_OBJECT
 private slots:
  // Each row holds a call that flattens its result into a string, the string expected and the
  // requests expected. Keeping the call as a function lets reads() handle methods with different
  // return types.
  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    // Reads that expect a single row end in [one] in the lists below; list reads do not.
    const QString assignments = "GET /rest/v1/assignments?" + kAssignmentSelect;
    const QString submissions = "GET /rest/v1/assignment_submissions?" + kSubmissionSelect;

    QTest::addRow("by id") << Run([](auto& r) { return testing::await(r.getAssignmentById("a2"))->id(); })
                           << "a2" << QStringList{assignments + "&id=eq.a2 [one]"};
    // An id that matches nothing gives an empty result, not a failure.
    QTest::addRow("missing id") << Run([](auto& r) {
      return QString(testing::await(r.getAssignmentById("zz")) ? "row" : "none");
    }) << "none" << QStringList{assignments + "&id=eq.zz [one]"};
    // a2 was created on 1 January and a1 on 2 January, so ascending order puts a2 first although
    // the seed lists it second.
    QTest::addRow("of a lesson") << Run([](auto& r) { return idList(testing::await(r.getAssignmentsForLesson("l1")).replyRows()); })
                                 << "a2,a1"
                                 << QStringList{assignments + "&lesson_id=eq.l1&order=created_at.asc.nullslast"};
    // The blank id and the second l2 are dropped and the first-seen order stays, giving
    // in.(l2,l1). a3 comes last because its created_at is null and the order asks for nullslast.
    QTest::addRow("of lessons, ids cleaned") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentsForLessons({"l2", "", "l1", "l2"})).replyRows());
    }) << "a2,a1,a3" << QStringList{assignments + "&lesson_id=in.(l2,l1)&order=created_at.asc.nullslast"};
    QTest::addRow("of courses") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentsForCourses({"c1"})).replyRows());
    }) << "a2,a1" << QStringList{assignments + "&course_id=in.(c1)&order=created_at.asc.nullslast"};
    // A list with nothing but blank ids is empty once cleaned, so the answer is empty and no
    // request is sent.
    QTest::addRow("of no lesson") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentsForLessons({""})).replyRows());
    }) << "" << QStringList{};
    QTest::addRow("of no course") << Run([](auto& r) { return idList(testing::await(r.getAssignmentsForCourses({})).replyRows()); })
                                  << "" << QStringList{};
    // a1 also has s5 from u-other; the student_id filter is what leaves s1 as the single match.
    QTest::addRow("my submission") << Run([](auto& r) {
      return testing::await(r.getMySubmission("a1"))->id();
    }) << "s1" << QStringList{submissions + "&assignment_id=eq.a1&student_id=eq.u-me [one]"};
    // s3 and s4 both match, which a single-row read reports as a failure. Only the type before the
    // bar is compared, so the message may vary.
    QTest::addRow("my submission, two rows")
        << Run([](auto& r) { return outcomeOf(r.getMySubmission("a3")).section('|', 0, 0); }) << "PostgrestException"
        << QStringList{submissions + "&assignment_id=eq.a3&student_id=eq.u-me [one]"};
    // s4 from 5 March must win over s3 from 1 March. a9 has no submission and so gets no key. a3
    // precedes a1 because rows arrive newest first and the map keeps insertion order; sorted keys
    // would give a1 first.
    QTest::addRow("newest submission of each")
        << Run([](auto& r) {
             const Json map = testing::await(r.getMySubmissionsForAssignments({"a3", "a1", "", "a3", "a9"}));
             QStringList out;
             for (const auto& item : map.items())
               out << QString::fromStdString(item.key()) + "=" + tx::textOf(item.value(), "id");
             return out.join(',');
           })
        << "a3=s4,a1=s1"
        << QStringList{submissions +
                       "&student_id=eq.u-me&assignment_id=in.(a3,a1,a9)&order=submitted_at.desc.nullslast"};
    // With no usable id the result is an empty object, not null, and nothing is sent.
    QTest::addRow("submissions of no assignment") << Run([](auto& r) {
      return QString::fromUtf8(tx::dumpJson(testing::await(r.getMySubmissionsForAssignments({""}))));
    }) << "{}" << QStringList{};
  }
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    AssignmentRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    AssignmentRepository repo(*fx.client);
    // The call has to run before the log is compared, since it is what fills the log. The sign-in
    // above is not expected to appear there.
    QCOMPARE(run(repo), result);
    QCOMPARE(describedRequests(fx.backend), requests);
  }

  // The rows also fix the order of the checks: the type is judged before the size.
  void validateFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");  // empty: accepted
    const QString type = "نوع الملف غير مسموح. استخدم JPG أو PNG أو PDF أو DOC أو DOCX.";
    // A name without a dot has its own message, while a name ending in a dot counts as having a
    // type that is not allowed.
    QTest::addRow("no dot") << "notes" << 10 << "نوع الملف غير معروف.";
    QTest::addRow("ends with a dot") << "notes." << 10 << type;
    QTest::addRow("other type") << "a.tar.gz" << 10 << type;
    QTest::addRow("capital PDF") << "REPORT.PDF" << 10 << "";
    QTest::addRow("jpeg") << "x.jpeg" << 10 << "";
    QTest::addRow("docx") << "x.docx" << 10 << "";
    QTest::addRow("empty of an allowed type") << "a.pdf" << 0 << "الملف فارغ.";
    // Both rules are broken here and the type message wins; the row above shows the empty-file
    // message once the type is allowed.
    QTest::addRow("empty of another type") << "a.txt" << 0 << type;
    // The limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes pass, and one more is refused.
    QTest::addRow("exactly 10 MiB") << "a.png" << 10485760 << "";
    QTest::addRow("one byte more") << "a.png" << 10485761 << "حجم الملف أكبر من 10 ميغابايت.";
  }
  void validateFile() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, message);
    // The content is a run of x in every row, so the verdict rests on the name and the length
    // alone. An accepted file yields no value, which value_or turns into the empty message of the
    // table.
    const auto refusal = AssignmentRepository::validateFile(QByteArray(size, 'x'), name);
    QCOMPARE(refusal.value_or(QString()), message);
  }

  void uploadNamesAndTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safeName");
    QTest::addColumn<QString>("contentType");
    // Every character outside the kept set becomes one underscore: 4 letters, a space and 9
    // letters make 14.
    QTest::addRow("arabic and a space") << "واجب الرياضيات.pdf"
                                        << "______________.pdf"
                                        << "application/pdf";
    // Runs are not collapsed, so the bracket, space and bracket between final and v2 give three
    // underscores. The extension keeps its capitals, yet the content type is still found.
    QTest::addRow("brackets, capital extension") << "My Report (final) [v2].PDF"
                                                 << "My_Report__final___v2_.PDF"
                                                 << "application/pdf";
    // Backslashes count as folder separators too, so just the last part of the path is kept.
    QTest::addRow("windows folder") << "C:\\Users\\me\\scan 1.jpeg"
                                    << "scan_1.jpeg"
                                    << "image/jpeg";
    QTest::addRow("unix folder") << "../../etc/photo.png"
                                 << "photo.png"
                                 << "image/png";
    // QString holds this emoji as a surrogate pair, and the replacement works per code unit, hence
    // two underscores.
    QTest::addRow("emoji, two code units") << QString::fromUtf8("\xF0\x9F\x98\x80.docx") << "__.docx"
                                           << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::addRow("dots and dashes kept") << "v1.2-final_.doc"
                                          << "v1.2-final_.doc"
                                          << "application/msword";
  }
  void uploadNamesAndTypes() {
    QFETCH(QString, name);
    QFETCH(QString, safeName);
    QFETCH(QString, contentType);
    AssignmentRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    AssignmentRepository repo(*fx.client);
    // The clock is read on both sides of the upload to bound the stamp inside the object name.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString object = testing::await(repo.uploadSubmissionFile("a1", "bytes", name));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The path is user id, assignment id, then stamp and cleaned name joined by an underscore.
    // Sixteen digits are microseconds since the epoch; milliseconds would have thirteen.
    const QRegularExpression pattern("^u-me/a1/(\\d{16})_(.*)$");
    const auto match = pattern.match(object);
    QVERIFY2(match.hasMatch(), qPrintable(object));
    QCOMPARE(match.captured(2), safeName);
    const qint64 micros = match.captured(1).toLongLong();
    // The time of the upload, however long a busy machine took over it (a stamp may run a step
    // ahead of the clock to stay unique).
    QVERIFY2(micros / 1000 >= before && micros / 1000 <= after + 1000, qPrintable(object));

    // The returned path is the object's key within the bucket, without the bucket name, and
    // nothing else was stored.
    QCOMPARE(fx.backend.storage().objectNames(kBucket), QStringList{object});
    const auto stored = fx.backend.storage().object(kBucket, object);
    QCOMPARE(stored->contentType, contentType);
    QCOMPARE(stored->bytes, QByteArray("bytes"));
    const auto uploads = fx.backend.requestsTo("/storage/v1/object/" + kBucket, "POST");
    // Must come before the indexing below: a failed QCOMPARE leaves the test, so uploads[0] is
    // known to exist.
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].header("cache-control"), QByteArray("max-age=3600"));
    QCOMPARE(uploads[0].header("x-upsert"), QByteArray("false"));
  }

  void uploadRefusals() {
    AssignmentRepositoryFixture fx;
    AssignmentRepository repo(*fx.client);
    // The file itself is acceptable, so the missing sign-in is the one reason to fail.
    QCOMPARE(outcomeOf(repo.uploadSubmissionFile("a1", "x", "a.pdf")), operationFailure(kNotSignedIn));
    fx.signInAs(Role::Student, "u-me");
    QCOMPARE(outcomeOf(repo.uploadSubmissionFile("a1", "x", "no extension")), operationFailure("نوع الملف غير معروف."));
    QCOMPARE(outcomeOf(repo.uploadSubmissionFile("a1", "", "a.pdf")), operationFailure("الملف فارغ."));
    // All three refusals are decided locally, before any data request goes out.
    QVERIFY(dataRequests(fx.backend).isEmpty());
  }

  // Goes through refusals, a text answer, a file answer and failed uploads on one repository. The
  // log is cleared between the stages, so each count covers its own stage.
  void submit() {
    AssignmentRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    AssignmentRepository repo(*fx.client);

    QCOMPARE(outcomeOf(repo.submitAssignment("a2", std::nullopt, std::nullopt, "  \n ")),
             operationFailure("اكتب إجابتك أو أرفق ملفًا قبل الإرسال."));
    // Bytes without a name are no file.
    QCOMPARE(outcomeOf(repo.submitAssignment("a2", QByteArray("x"), std::nullopt, " ")),
             operationFailure("اكتب إجابتك أو أرفق ملفًا قبل الإرسال."));
    QVERIFY(dataRequests(fx.backend).isEmpty());

    // u-me already has s2 for a2, yet this still posts a new row.
    const Json textOnly = testing::await(repo.submitAssignment("a2", std::nullopt, std::nullopt, "  my answer ")).json();
    auto posts = fx.backend.requestsTo("/rest/v1/assignment_submissions", "POST");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(queryOf(posts[0]), QStringList{kSubmissionSelect});
    // The body is compared byte for byte: the answer is trimmed, the student id comes from the
    // session instead of an argument, and a missing file is sent as an explicit null.
    QCOMPARE(posts[0].body,
             QByteArray(R"({"assignment_id":"a2","student_id":"u-me","text_answer":"my answer","storage_path":null})"));
    QCOMPARE(tx::textOf(textOnly, "text_answer"), QString("my answer"));
    QCOMPARE(textOnly.size(), size_t(9));

    fx.backend.clearRequests();
    // A blank answer is accepted here because a file comes with it, and it is stored as null, not
    // as an empty string.
    const Json fileOnly = testing::await(repo.submitAssignment("a2", QByteArray("%PDF"), QString("حل.pdf"), "   ")).json();
    const QString object = tx::textOf(fileOnly, "storage_path");
    // Three underscores: one separates the stamp from the name, two replace the Arabic letters.
    QVERIFY2(QRegularExpression("^u-me/a2/\\d+___\\.pdf$").match(object).hasMatch(), qPrintable(object));
    QVERIFY(tx::field(fileOnly, "text_answer").is_null());
    QCOMPARE(describedRequests(fx.backend).size(), 2);
    // The upload goes first because the inserted row records the path it returns.
    QVERIFY(describedRequests(fx.backend)[0].startsWith("POST /storage/v1/object/assignment-submissions/u-me/a2/"));
    QVERIFY(fx.backend.storage().object(kBucket, object).has_value());

    // A refused or failed upload ends the call before anything is recorded.
    fx.backend.clearRequests();
    // The text alone would be enough to submit, but a refused file stops the whole call.
    QCOMPARE(outcomeOf(repo.submitAssignment("a2", QByteArray("x"), QString("a.exe"), "text")),
             operationFailure("نوع الملف غير مسموح. استخدم JPG أو PNG أو PDF أو DOC أو DOCX."));
    // From here on every storage request is answered with 403. Nothing removes the interceptor
    // again, so steps that need a working upload belong above it.
    fx.backend.storage().setInterceptor([](const lb::Request&, const lb::Caller&) -> std::optional<lb::Reply> {
      return lb::Reply::json(403, Json{{"statusCode", "403"}, {"error", "Unauthorized"}, {"message", "denied"}});
    });
    QVERIFY(outcomeOf(repo.submitAssignment("a2", QByteArray("x"), QString("a.pdf"), "text"))
                .startsWith("StorageException|"));
    QVERIFY(fx.backend.requestsTo("/rest/v1/").isEmpty());
  }

  // Signed out, submitting fails while the two reads return empty results, and none of the three
  // contacts the backend.
  void submitSignedOut() {
    AssignmentRepositoryFixture fx;
    AssignmentRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.submitAssignment("a2", std::nullopt, std::nullopt, "text")),
             operationFailure(kNotSignedIn));
    QVERIFY(!testing::await(repo.getMySubmission("a1")));
    QCOMPARE(tx::dumpJson(testing::await(repo.getMySubmissionsForAssignments({"a1"}))), QByteArray("{}"));
    QVERIFY(fx.backend.requests().isEmpty());
  }

  // The requests column shows when the stored path is looked up: only when there is neither a new
  // file nor a non-blank answer, to learn whether the submission would be left empty.
  void update_data() {
    QTest::addColumn<QString>("submission");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("requests");
    const QString readPath = "GET /rest/v1/assignment_submissions?select=storage_path&id=eq.";
    const QString patch = "PATCH /rest/v1/assignment_submissions?" + kSubmissionSelect + "&id=eq.";
    // s1 has a stored file, so its text may be cleared and the PATCH follows the lookup.
    QTest::addRow("empty answer keeps the file") << "s1" << false << "  "
                                                 << "ok" << QStringList{readPath + "s1 [one]", patch + "s1 [one]"};
    // s2 has no file, so clearing its text would leave nothing; the call ends after the lookup
    // without a PATCH.
    QTest::addRow("empty answer without a file")
        << "s2" << false << "" << operationFailure("اكتب إجابتك أو أرفق ملفًا قبل الحفظ.")
        << QStringList{readPath + "s2 [one]"};
    // An unknown id is treated like a submission without a file and gets the same message.
    QTest::addRow("empty answer, unknown submission")
        << "zz" << false << "" << operationFailure("اكتب إجابتك أو أرفق ملفًا قبل الحفظ.")
        << QStringList{readPath + "zz [one]"};
    QTest::addRow("new text") << "s2" << false << " better "
                              << "ok" << QStringList{patch + "s2 [one]"};
    // The new file makes the lookup unnecessary. FILE replaces the part of the path that changes
    // with every run.
    QTest::addRow("new file, empty answer")
        << "s1" << true << ""
        << "ok" << QStringList{"POST /storage/v1/object/assignment-submissions/FILE", patch + "s1 [one]"};
  }
  void update() {
    QFETCH(QString, submission);
    QFETCH(bool, withFile);
    QFETCH(QString, answer);
    QFETCH(QString, outcome);
    QFETCH(QStringList, requests);
    AssignmentRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    // Puts the object behind s1's seeded path in place, so the test can show that it survives a
    // replacement.
    fx.backend.storage().putObject(kBucket, "u-me/a1/1_old.pdf", "old", "application/pdf");
    AssignmentRepository repo(*fx.client);
    std::optional<QByteArray> bytes;
    std::optional<QString> name;
    if (withFile) {
      bytes = QByteArray("new");
      name = QString("new.png");
    }
    Json row;
    QString result = "ok";
    // Caught by hand because the returned row is needed further down; the text has the same type,
    // bar and message shape that operationFailure gives.
    try {
      row = testing::await(repo.updateAssignmentSubmission("a1", bytes, name, submission, answer)).json();
    } catch (const tx::Failure& e) {
      result = e.typeName() + "|" + e.message();
    }
    QCOMPARE(result, outcome);
    QStringList sent = describedRequests(fx.backend);
    // Sections 0 to 4 run from POST to the bucket name; the user, assignment and stamped name
    // after them are cut off.
    for (QString& line : sent)
      if (line.startsWith("POST /storage/")) line = line.section('/', 0, 4) + "/FILE";
    QCOMPARE(sent, requests);
    // A refused update has neither a returned row nor a PATCH, so the checks below, patches[0]
    // among them, would have nothing to read.
    if (outcome != "ok") return;

    const auto patches = fx.backend.requestsTo("/rest/v1/assignment_submissions", "PATCH");
    const QString trimmed = answer.trimmed();
    const Json stored = fx.backend.db().rowsWhere("assignment_submissions", "id", Json(tx::toStd(submission))).first();
    if (withFile) {
      const QString object = tx::textOf(row, "storage_path");
      QVERIFY2(QRegularExpression("^u-me/a1/\\d+_new\\.png$").match(object).hasMatch(), qPrintable(object));
      // The fixed null fits because the file row has a blank answer. A row with both a file and
      // text would need a different expected body.
      QCOMPARE(patches[0].body, QByteArray("{\"text_answer\":null,\"storage_path\":\"") + object.toUtf8() + "\"}");
      QVERIFY(fx.backend.storage().object(kBucket, "u-me/a1/1_old.pdf").has_value());  // the old file stays
    } else {
      // Without a new file the body leaves out storage_path altogether, so the PATCH does not
      // alter that column. Sending null would detach the existing file.
      QCOMPARE(patches[0].body, trimmed.isEmpty() ? QByteArray(R"({"text_answer":null})")
                                                  : QByteArray("{\"text_answer\":\"") + trimmed.toUtf8() + "\"}");
      QCOMPARE(tx::dumpJson(tx::field(row, "storage_path")), tx::dumpJson(tx::field(stored, "storage_path")));
    }
    // A blank answer ends up as null, and " better " comes back as "better".
    QVERIFY(tx::field(row, "text_answer") == (trimmed.isEmpty() ? Json() : Json(tx::toStd(trimmed))));
    // Grading and submission time are never touched.
    QCOMPARE(tx::textOf(stored, "submitted_at"),
             submission == "s1" ? QString("2024-02-01T00:00:00+00:00") : QString("2024-02-02T00:00:00+00:00"));
  }

  void updateSignedOutNeedsSignInOnlyForAFile() {
    AssignmentRepositoryFixture fx;
    AssignmentRepository repo(*fx.client);
    // The path of an upload starts with the user id, so this call fails before anything is sent.
    QCOMPARE(outcomeOf(repo.updateAssignmentSubmission("a1", QByteArray("x"), QString("a.pdf"), "s1", "t")),
             operationFailure(kNotSignedIn));
    QVERIFY(fx.backend.requests().isEmpty());
    // Without a file the backend decides, and it changes no row for the anonymous key.
    QVERIFY(outcomeOf(repo.updateAssignmentSubmission("a1", std::nullopt, std::nullopt, "s1", "t"))
                .startsWith("PostgrestException|"));
    // The seeded text is still there; the attempted value was t.
    QCOMPARE(tx::textOf(fx.backend.db().rowsWhere("assignment_submissions", "id", "s1").first(), "text_answer"),
             QString("x"));
    // One request in total: the refused upload sent none, and a non-blank answer goes straight to
    // the PATCH without a lookup.
    QCOMPARE(describedRequests(fx.backend).size(), 1);
  }
};

// Provides main() for this test program. The .moc include has to follow the class, because a
// Q_OBJECT class defined in a .cpp file gets its generated code that way.
QTEST_MAIN(TstAssignmentRepository)
#include "tst_assignment_repository.moc"
