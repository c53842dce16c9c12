/*
 * Runs EnrollmentRepository against a seeded in-process backend and checks what a call returns,
 * what it leaves in the tables and the exact requests it sends. Each test builds its own fixture,
 * so stored changes do not carry over from one to the next. Signing in is a separate step after
 * the fixture is built, which lets the refusal test call the repository before it. Requests pile
 * up in the backend's record, so a test that looks at a later step calls clearRequests() first.
 * Expected ids and their order rest on the statuses and created_at dates in kTables, so an edit
 * there shifts the results of several tests.
 */
#include "app/features/teacher/data/enrollment_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");

using Run = std::function<QString(EnrollmentRepository&)>;

// t-me owns c1, t-other owns c2.
const char* kTables = R"json({
  "profiles": [{"id": "st1", "full_name": "Sara", "phone": "050", "avatar_url": null},
               {"id": "st2", "full_name": "Omar", "phone": "052", "avatar_url": null}],
  "students": [{"id": "st1", "student_number": "1001", "grade": "10", "school_name": "North"},
               {"id": "st2", "student_number": "1002", "grade": "11", "school_name": "South"}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "grade": "10"},
              {"id": "c2", "teacher_id": "t-other", "title": "Theirs", "grade": "9"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "st1", "status": "active", "start_date": "2024-01-03",
     "end_date": null, "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-03T00:00:00+00:00"},
    {"id": "e2", "course_id": "c1", "student_id": "st2", "status": "pending", "start_date": null,
     "end_date": null, "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "e3", "course_id": "c2", "student_id": "st1", "status": "pending", "start_date": null,
     "end_date": null, "fee": 50, "paid": 0, "notes": null, "created_at": "2024-01-05T00:00:00+00:00"},
    {"id": "e4", "course_id": "c1", "student_id": "st1", "status": "cancelled", "start_date": null,
     "end_date": null, "fee": 0, "paid": 0, "notes": null, "created_at": "2024-01-06T00:00:00+00:00"},
    {"id": "e5", "course_id": "c1", "student_id": "st2", "status": "expired", "start_date": null,
     "end_date": null, "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "e6", "course_id": "c1", "student_id": "st1", "status": "pending", "start_date": null,
     "end_date": null, "fee": 0, "paid": 0, "notes": null, "created_at": "2023-12-01T00:00:00+00:00"},
    {"id": "e7", "course_id": "c1", "student_id": "st1", "status": "expired", "start_date": "2025-03-17",
     "end_date": null, "fee": "100", "paid": 0, "notes": "old", "created_at": "2023-11-01T00:00:00+00:00"}
  ]
})json";

// Seeds kTables on construction but signs nobody in. Enforced rules hide the rows of other
// teachers, as e3 of course c2 shows; Off lets them through, which is needed to reach the
// repository's own ownership check.
struct TeacherEnrollmentsFixture : AppFixture {
  explicit TeacherEnrollmentsFixture(AccessRules rules = AccessRules::Enforced) : AppFixture(rules) { addRows(kTables); }
  // The default id has to match the teacher_id of c1 in kTables, or the teacher would own none of
  // the rows the tests expect.
  void signIn(const QString& id = QStringLiteral("t-me")) { signInAs(Role::Teacher, id); }
};

// Compared as exact text, so the order of the columns matters as much as their names. The
// pending-requests call uses a narrower select, which its own test spells out.
const QString kStudentSelect =
    "select=id,course_id,student_id,status,start_date,end_date,fee,paid,notes,created_at,"
    "course:courses(id,title,grade,teacher_id),"
    "student:students(id,student_number,grade,school_name,profile:profiles(id,full_name,phone,avatar_url))";

QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }
// The 01 in the pattern is literal text, so any day maps to the first of its month: 2025-03-17
// gives 2025-03-01. Monthly fees are keyed by that date.
QString thisMonth() { return QDate::currentDate().toString("yyyy-MM-01"); }

// The cast only lets db() be called on a backend held as const; the function reads rows and
// changes none.
JsonList feesOf(const lb::LocalBackend& backend, const QString& enrollmentId) {
  return const_cast<lb::LocalBackend&>(backend).db().rowsWhere("enrollment_monthly_fees", "enrollment_id",
                                                               Json(tx::toStd(enrollmentId)));
}

// The fee row's figures in one line.
QString feeLine(const Json& fee) {
  // The keys are listed by hand to fix their order in the text, and a null value prints as the
  // word null, so a missing note shows up as notes=null.
  QStringList parts;
  for (const char* key : {"fee_month", "due_date", "amount", "paid", "status", "notes"})
    parts << QString(key) + "=" + tx::nestedTextOf(tx::field(fee, key));
  return parts.join(' ');
}

}  // namespace

// Lets a std::function travel through a QTest data column and come back out with QFETCH. The macro
// has to stand at global scope, hence after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Run)

class TstTeacherEnrollments : public QObject {
  Q_OBJECT
 private slots:
  // Each row holds a call to make later, the ids it should list and the tail of its query. Newest
  // first gives e1, e2, e5, e6, e7. The cancelled e4 would lead that list by date but is filtered
  // out by the query, while e3 is kept out by the backend's rules, as no teacher filter is sent.
  void studentLists_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("query");  // after the select
    const QString base = "&status=neq.cancelled";
    const QString order = "&order=created_at.desc.nullslast";
    QTest::addRow("all of mine") << Run([](auto& r) { return idList(testing::await(r.getMyStudents())); })
                                 << "e1,e2,e5,e6,e7" << base + order;
    // The ids match the first row's because c1 is the only course t-me owns; the extra course_id
    // filter in the query is what tells the two cases apart.
    QTest::addRow("one course, trimmed") << Run([](auto& r) {
      return idList(testing::await(r.getMyStudents(QString(" c1 "))));
    }) << "e1,e2,e5,e6,e7" << base + "&course_id=eq.c1" + order;
    // A blank course and the word "all" both mean no filter, so the query must equal the one sent
    // without arguments.
    QTest::addRow("blank course, status all")
        << Run([](auto& r) { return idList(testing::await(r.getMyStudents(QString("  "), QString("all")))); })
        << "e1,e2,e5,e6,e7" << base + order;
    // e3 is pending as well, but it belongs to the other teacher's course, so only e2 and e6 come
    // back.
    QTest::addRow("status trimmed") << Run([](auto& r) {
      return idList(testing::await(r.getMyStudents(std::nullopt, QString(" pending "))));
    }) << "e2,e6" << base + "&status=eq.pending" + order;
    // Both status filters go out together and contradict each other, so the list is empty although
    // e4 is cancelled and belongs to c1.
    QTest::addRow("cancelled is never listed")
        << Run([](auto& r) { return idList(testing::await(r.getMyStudents(std::nullopt, QString("cancelled")))); })
        << "" << base + "&status=eq.cancelled" + order;
  }
  void studentLists() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QString, query);
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    QCOMPARE(run(repo), result);
    // Comparing the whole list also shows that a listing costs exactly one request, with course,
    // student and profile embedded in it.
    QCOMPARE(describedRequests(fx.backend), QStringList{"GET /rest/v1/enrollments?" + kStudentSelect + query});
  }

  void oneEnrollmentAndRequests() {
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    const auto mine = testing::await(repo.getEnrollmentById("e1"));
    QVERIFY(mine);
    QCOMPARE(mine->studentName(), QString("Sara"));
    QVERIFY(!testing::await(repo.getEnrollmentById("e3")));  // another teacher's: none, no failure
    QVERIFY(!testing::await(repo.getEnrollmentById("e-none")));
    // Three look-ups have been recorded by now; the first is the one for e1.
    QCOMPARE(describedRequests(fx.backend).first(), "GET /rest/v1/enrollments?" + kStudentSelect + "&id=eq.e1 [one]");

    fx.backend.clearRequests();
    const HeldRows<EnrollmentRow> requests = testing::await(repo.getPendingEnrollmentRequests());
    QCOMPARE(idList(requests.replyRows()), QString("e2,e6"));
    // Row 0 is e2, created on 2024-01-02, ahead of e6 from 2023-12-01. Its student is st2, whose
    // name comes from the nested profile.
    QCOMPARE(requests.at(0).student().profile().fullName(), QString("Omar"));
    QCOMPARE(
        describedRequests(fx.backend),
        QStringList{"GET /rest/v1/enrollments?select=id,course_id,student_id,status,start_date,end_date,fee,paid,"
                    "notes,created_at,course:courses(id,title,grade,teacher_id),student:students(id,student_number,"
                    "grade,profile:profiles(id,full_name))&status=eq.pending&order=created_at.desc.nullslast"});
  }

  // Covers refusals on both sides of the sign-in. The calls before it must fail without sending
  // any data request; those after it fail because of the row asked for.
  void signedOutAndRefusals() {
    TeacherEnrollmentsFixture fx;
    EnrollmentRepository repo(*fx.client);
    const QString signedOut = operationFailure(kSignedOut);
    QCOMPARE(outcomeOf(repo.getMyStudents()), signedOut);
    QCOMPARE(outcomeOf(repo.getPendingEnrollmentRequests()), signedOut);
    QCOMPARE(outcomeOf(repo.getEnrollmentById("e1")), signedOut);
    QCOMPARE(outcomeOf(repo.searchStudentsForCourse("c1", "x")), signedOut);
    QCOMPARE(outcomeOf(repo.addStudentToCourse("c1", "st1", 0, "")), signedOut);
    QCOMPARE(outcomeOf(repo.approveEnrollment("e2")), signedOut);
    // The status is judged before the sign-in.
    QCOMPARE(outcomeOf(repo.updateEnrollmentStatus("e2", "expired")), operationFailure("حالة طلب الانضمام غير صحيحة."));
    // Statuses are matched with case, so "Active" is refused where "active" is accepted. The two
    // methods also differ in what they allow: "expired" is refused just above as the status of a
    // request, yet updateStudentEnrollment takes it.
    QCOMPARE(outcomeOf(repo.updateStudentEnrollment("e2", "Active")), operationFailure("حالة الاشتراك غير صحيحة."));
    QVERIFY(dataRequests(fx.backend).isEmpty());

    // The repository built while signed out is used again here, so it has to look up the session
    // on each call and not keep what it saw at construction.
    fx.signIn();
    QCOMPARE(outcomeOf(repo.approveEnrollment("e-none")), operationFailure("طلب التسجيل غير موجود."));
    // Another teacher's request is hidden by the backend's rules.
    QCOMPARE(outcomeOf(repo.rejectEnrollment("e3")), operationFailure("طلب التسجيل غير موجود."));
    QCOMPARE(tx::textOf(rowOf(fx.backend, "enrollments", "e3"), "status"), QString("pending"));
    // An enrollment that vanished before its first fee could be made.
    QCOMPARE(outcomeOf(repo.updateStudentEnrollment("e-none", "active")),
             operationFailure("لم يتم العثور على الاشتراك لإنشاء الرسم الشهري."));
  }

  // The client checks the course's teacher itself, for a backend that shows another teacher's request.
  void foreignRequestShownByTheBackend() {
    // With the rules off the read of e3 succeeds, and the refusal can only come from comparing the
    // course's teacher, t-other, with t-me. The message therefore speaks of permission, not of a
    // missing request as it does under enforced rules.
    TeacherEnrollmentsFixture fx(AccessRules::Off);
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.rejectEnrollment("e3")), operationFailure("لا تملك صلاحية تعديل هذا الطلب."));
    QCOMPARE(tx::textOf(rowOf(fx.backend, "enrollments", "e3"), "status"), QString("pending"));
  }

  // Follows one request from pending to active, then approves it again to show that the fee is not
  // doubled.
  void approvalCreatesExactlyOneFirstFee() {
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    testing::await(repo.approveEnrollment("e2"));
    const Json e2 = rowOf(fx.backend, "enrollments", "e2");
    QCOMPARE(tx::textOf(e2, "status"), QString("active"));
    QCOMPARE(tx::textOf(e2, "start_date"), today());
    QVERIFY(e2.at("end_date").is_null());
    // The fee is looked up by enrollment and month before one is inserted, so a month that already
    // has a fee gets no second one.
    const QString monthFilter = "&fee_month=eq." + thisMonth();
    // The order matters. The update carries status=eq.pending, so it changes the row only if
    // nobody has handled the request since it was read. The enrollment is then read again, because
    // the fee depends on the start date and fee now stored.
    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{"GET /rest/v1/enrollments?select=id,status,fee,course:courses(id,teacher_id)&id=eq.e2 [one]",
                     "PATCH /rest/v1/enrollments?select=id,status&id=eq.e2&status=eq.pending [one]",
                     "GET /rest/v1/enrollments?select=id,student_id,course_id,status,start_date,fee&id=eq.e2 [one]",
                     "GET /rest/v1/enrollment_monthly_fees?select=id&enrollment_id=eq.e2" + monthFilter + " [one]",
                     "POST /rest/v1/enrollment_monthly_fees"}));
    JsonList fees = feesOf(fx.backend, "e2");
    QCOMPARE(fees.size(), 1);
    QCOMPARE(feeLine(fees[0]),
             "fee_month=" + thisMonth() + " due_date=" + today() + " amount=100.0 paid=0.0 status=unpaid notes=null");

    // A second approval finds the request no longer pending and makes no second fee.
    fx.backend.clearRequests();
    // The status is already active, so the update's pending filter matches no row. The call fails
    // there and does not get as far as the fee table, not even to look.
    QCOMPARE(outcomeOf(repo.approveEnrollment("e2")),
             operationFailure("تعذر تحديث حالة طلب التسجيل. قد يكون الطلب قد عولج مسبقًا."));
    QCOMPARE(feesOf(fx.backend, "e2").size(), 1);
    QVERIFY(fx.backend.requestsTo("/rest/v1/enrollment_monthly_fees").isEmpty());
  }

  void approvalWithoutFeeAndRejection() {
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    testing::await(repo.approveEnrollment("e6"));  // fee 0
    // A fee of 0 does not hold up the approval itself; only the monthly fee is left out, along
    // with the look-up that would come before it.
    QCOMPARE(tx::textOf(rowOf(fx.backend, "enrollments", "e6"), "status"), QString("active"));
    QVERIFY(fx.backend.db().rows("enrollment_monthly_fees").isEmpty());
    QVERIFY(fx.backend.requestsTo("/rest/v1/enrollment_monthly_fees").isEmpty());

    fx.backend.clearRequests();
    testing::await(repo.rejectEnrollment("e2"));
    const Json e2 = rowOf(fx.backend, "enrollments", "e2");
    QCOMPARE(tx::textOf(e2, "status"), QString("cancelled"));
    // Rejecting leaves both dates empty, unlike removeStudentFromCourse, which stamps the end
    // date.
    QVERIFY(e2.at("start_date").is_null() && e2.at("end_date").is_null());
    QCOMPARE(describedRequests(fx.backend).size(), 2);  // no fee is looked at
  }

  // Covers edits that activate an enrollment and so may create a fee, edits that do not, and
  // removal from the course.
  void editsOfAnEnrollment() {
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    EnrollmentRepository repo(*fx.client);
    // Active again through the edit: the fee belongs to the month of the start date, due on it; the
    // fee text "100" reads as 100.
    testing::await(repo.updateStudentEnrollment("e7", "active", std::nullopt, QString("   ")));
    Json e7 = rowOf(fx.backend, "enrollments", "e7");
    // Blank notes are stored as null and replace the earlier "old". The fee was passed as nullopt,
    // so the stored text "100" is left as it was.
    QVERIFY(e7.at("notes").is_null());
    QCOMPARE(tx::textOf(e7, "fee"), QString("100"));
    JsonList fees = feesOf(fx.backend, "e7");
    QCOMPARE(fees.size(), 1);
    QCOMPARE(feeLine(fees[0]),
             QString("fee_month=2025-03-01 due_date=2025-03-17 amount=100.0 paid=0.0 status=unpaid notes=null"));
    // Activating again finds the 2025-03-01 fee and adds none.
    testing::await(repo.updateStudentEnrollment("e7", "active"));
    QCOMPARE(feesOf(fx.backend, "e7").size(), 1);

    // Without a start date: this month, due today, and the start date stays empty.
    testing::await(repo.updateStudentEnrollment("e5", "active", 120.5, QString(" paid cash ")));
    const Json e5 = rowOf(fx.backend, "enrollments", "e5");
    // The given 120.5 replaces the stored 100 before the fee is made, so the new fee row carries
    // 120.5. Unlike an approval, this edit does not fill in the start date.
    QVERIFY(e5.at("start_date").is_null());
    QCOMPARE(tx::textOf(e5, "notes"), QString("paid cash"));
    fees = feesOf(fx.backend, "e5");
    QCOMPARE(fees.size(), 1);
    QCOMPARE(feeLine(fees[0]),
             "fee_month=" + thisMonth() + " due_date=" + today() + " amount=120.5 paid=0.0 status=unpaid notes=null");

    // Other statuses touch no fee; only the given keys are written.
    fx.backend.clearRequests();
    testing::await(repo.updateStudentEnrollment("e1", "expired"));
    QCOMPARE(describedRequests(fx.backend), QStringList{"PATCH /rest/v1/enrollments?id=eq.e1"});
    // The body holds the status alone; sending fee or notes as null here would wipe values the
    // caller did not mention.
    QCOMPARE(tx::dumpJson(fx.backend.requests().last().json()), QByteArray(R"({"status":"expired"})"));

    fx.backend.clearRequests();
    // Removal keeps the row as history: it becomes cancelled and ends today, while its start date
    // stays.
    testing::await(repo.removeStudentFromCourse("e1"));
    const Json e1 = rowOf(fx.backend, "enrollments", "e1");
    QCOMPARE(tx::textOf(e1, "status"), QString("cancelled"));
    QCOMPARE(tx::textOf(e1, "end_date"), today());
    QCOMPARE(tx::textOf(e1, "start_date"), QString("2024-01-03"));
  }

  // Search and adding go through backend procedures, replaced here by handlers. Both handlers
  // capture by reference: seen keeps the parameters of the latest call, and assigning reply
  // changes what the next search receives.
  void procedures() {
    TeacherEnrollmentsFixture fx;
    fx.signIn();
    Json seen;
    Json reply = tx::parseJson(R"([{"student_id": "st9", "full_name": "Lina", "student_number": "9",
                                    "grade": "10", "phone": null, "enrollment_status": null}])");
    fx.backend.registerRpc("teacher_search_students", [&](const Json& params, const lb::Caller&) {
      seen = params;
      return lb::Reply::json(200, reply);
    });
    // An empty 204 reply has to count as success, since this procedure returns nothing to parse.
    fx.backend.registerRpc("teacher_add_student_to_course", [&](const Json& params, const lb::Caller&) {
      seen = params;
      return lb::Reply::empty(204);
    });
    EnrollmentRepository repo(*fx.client);
    const HeldRows<StudentSearchRow> found = testing::await(repo.searchStudentsForCourse("c1", "  Lin "));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).fullName(), QString("Lina"));
    QCOMPARE(tx::dumpJson(seen), QByteArray(R"({"p_course_id":"c1","p_search":"Lin"})"));

    // A bare object, a list with one item that is no object, and null are all refused. One bad
    // item fails the whole reply; the good item beside it is not returned.
    for (const char* bad : {R"({"student_id": "st9"})", R"([{"student_id": "st9"}, 3])", "null"}) {
      reply = tx::parseJson(bad);
      QCOMPARE(outcomeOf(repo.searchStudentsForCourse("c1", "x")),
               operationFailure("استجابة غير صالحة من خادم Supabase."));
    }

    testing::await(repo.addStudentToCourse("c1", "st9", 0, "  "));
    // Blank notes go to the procedure as an empty string, where updateStudentEnrollment stores
    // null. The whole-number fee 0 is sent as 0.0.
    QCOMPARE(tx::dumpJson(seen), QByteArray(R"({"p_course_id":"c1","p_student_id":"st9","p_fee":0.0,"p_notes":""})"));
  }
};

// The test class is declared in this source file, so its moc output has to be included after it;
// QTest finds the private slots through that output.
QTEST_MAIN(TstTeacherEnrollments)
#include "tst_teacher_enrollments.moc"
