/*
 * Runs the teacher reports repository against an in-test backend seeded with a few courses, and
 * checks both the rows it returns and the exact requests it sends, in order. A report starts with
 * an ownership read, goes on to lists keyed by the course, and then to child lists keyed by the
 * ids just read. The seed, the request templates and the row printers at the top are shared by the
 * tests, so changing a seed date or id also changes expected request text and row order. Each test
 * builds its own fixture and repository, which keeps one test's request log out of the next.
 */
#include "app/features/teacher_reports/data/teacher_reports_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

// Expected when there is no session: it asks the user to sign in first. The refusals test matches
// the exact text, so rewording the message means changing it here too.
const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول أولاً.");
// Covers both a course owned by someone else and a course id that does not exist, so the caller
// cannot tell the two apart.
const QString kNotOwner = QStringLiteral("لا تملك صلاحية إعداد تقارير هذا المقرر.");
const QString kMissing = QStringLiteral("غير متوفر");

// Teacher t1 owns c1 (everything), c3 (nothing) and c4 (an enrollment, an exam and an assignment,
// but no fee, attempt or submission); c2 belongs to t2. In c1, s1 to s3 are active, s4 cancelled
// and en5 names a student without any row; s3 has no profile. Assignment as1 got six submissions
// from five students (s1 twice, s4 cancelled, s5 never enrolled), as2 one, as3 none. A student who
// never asked to join any of t1's courses is hidden from t1, as on the hosted project: its rows read
// as missing.
const char* kSeed = R"json({
  "courses": [
    {"id": "c1", "title": "Algebra", "teacher_id": "t1", "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "c2", "title": "Other", "teacher_id": "t2", "created_at": "2024-01-15T00:00:00+00:00"},
    {"id": "c3", "title": "Empty", "teacher_id": "t1", "created_at": "2024-02-01T00:00:00+00:00"},
    {"id": "c4", "title": "Young", "teacher_id": "t1", "created_at": "2024-03-01T00:00:00+00:00"}
  ],
  "profiles": [
    {"id": "s1", "full_name": "Sara"}, {"id": "s2", "full_name": "Omar"}, {"id": "s4", "full_name": "Lina"},
    {"id": "s5", "full_name": "Ali"}
  ],
  "students": [
    {"id": "s1", "student_number": "101", "grade": "10", "school_name": "North"},
    {"id": "s2", "student_number": "102", "grade": "11", "school_name": "South"},
    {"id": "s3", "student_number": "103", "grade": null, "school_name": null},
    {"id": "s4", "student_number": "104", "grade": "10", "school_name": "West"},
    {"id": "s5", "student_number": "105", "grade": "12", "school_name": "East"}
  ],
  "enrollments": [
    {"id": "en1", "course_id": "c1", "student_id": "s1", "status": "active", "start_date": "2024-01-02", "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "en2", "course_id": "c1", "student_id": "s2", "status": "active", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "en3", "course_id": "c1", "student_id": "s3", "status": "active", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-03T00:00:00+00:00"},
    {"id": "en4", "course_id": "c1", "student_id": "s4", "status": "cancelled", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-04T00:00:00+00:00"},
    {"id": "en5", "course_id": "c1", "student_id": "s9", "status": "pending", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-05T00:00:00+00:00"},
    {"id": "en6", "course_id": "c4", "student_id": "s1", "status": "active", "start_date": null, "end_date": null,
     "fee": 50, "paid": 0, "notes": null, "created_at": "2024-03-02T00:00:00+00:00"},
    {"id": "en9", "course_id": "c2", "student_id": "s1", "status": "active", "start_date": null, "end_date": null,
     "fee": 70, "paid": 0, "notes": null, "created_at": "2024-01-16T00:00:00+00:00"}
  ],
  "attendance": [
    {"id": "at1", "course_id": "c1", "student_id": "s1", "attendance_date": "2024-02-01", "status": "present",
     "notes": null, "session_id": null, "recorded_at": "2024-02-01T08:00:00+00:00", "method": "manual"},
    {"id": "at2", "course_id": "c1", "student_id": "s3", "attendance_date": "2024-02-03", "status": "absent",
     "notes": null, "session_id": "ss1", "recorded_at": "2024-02-03T08:00:00+00:00", "method": "qr"}
  ],
  "exams": [
    {"id": "x1", "course_id": "c1", "title": "Midterm", "created_at": "2024-01-10T00:00:00+00:00", "max_attempts": 1, "is_published": true},
    {"id": "x2", "course_id": "c1", "title": "Final", "created_at": "2024-02-10T00:00:00+00:00", "max_attempts": 2, "is_published": true},
    {"id": "x4", "course_id": "c4", "title": "Intro", "created_at": "2024-03-03T00:00:00+00:00", "max_attempts": 1, "is_published": false},
    {"id": "x9", "course_id": "c2", "title": "Theirs", "created_at": "2024-01-20T00:00:00+00:00", "max_attempts": 1, "is_published": true}
  ],
  "exam_attempts": [
    {"id": "t1", "exam_id": "x1", "student_id": "s1", "started_at": null, "submitted_at": "2024-03-01T00:00:00+00:00",
     "score": 8, "max_score": 10, "result_published": true},
    {"id": "t2", "exam_id": "x2", "student_id": "s2", "started_at": null, "submitted_at": "2024-03-05T00:00:00+00:00",
     "score": 9, "max_score": 10, "result_published": false},
    {"id": "t3", "exam_id": "x1", "student_id": "s3", "started_at": null, "submitted_at": null,
     "score": null, "max_score": null, "result_published": false},
    {"id": "t9", "exam_id": "x9", "student_id": "s1", "started_at": null, "submitted_at": "2024-03-02T00:00:00+00:00",
     "score": 1, "max_score": 10, "result_published": false}
  ],
  "assignments": [
    {"id": "as1", "course_id": "c1", "lesson_id": null, "title": "HW1", "due_at": null, "max_score": 10, "created_at": "2024-01-05T00:00:00+00:00"},
    {"id": "as2", "course_id": "c1", "lesson_id": null, "title": "HW2", "due_at": null, "max_score": 10, "created_at": "2024-01-06T00:00:00+00:00"},
    {"id": "as3", "course_id": "c1", "lesson_id": null, "title": "HW3", "due_at": null, "max_score": 10, "created_at": "2024-01-07T00:00:00+00:00"},
    {"id": "as4", "course_id": "c4", "lesson_id": null, "title": "HW4", "due_at": null, "max_score": 10, "created_at": "2024-03-04T00:00:00+00:00"}
  ],
  "assignment_submissions": [
    {"id": "sb1", "assignment_id": "as1", "student_id": "s1", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-01T00:00:00+00:00", "graded_at": null},
    {"id": "sb2", "assignment_id": "as1", "student_id": "s1", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-02T00:00:00+00:00", "graded_at": null},
    {"id": "sb3", "assignment_id": "as1", "student_id": "s2", "score": 7, "teacher_feedback": "ok", "submitted_at": "2024-04-03T00:00:00+00:00", "graded_at": null},
    {"id": "sb4", "assignment_id": "as1", "student_id": "s3", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-04T00:00:00+00:00", "graded_at": null},
    {"id": "sb5", "assignment_id": "as1", "student_id": "s4", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-05T00:00:00+00:00", "graded_at": null},
    {"id": "sb6", "assignment_id": "as1", "student_id": "s5", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-06T00:00:00+00:00", "graded_at": null},
    {"id": "sb7", "assignment_id": "as2", "student_id": "s1", "score": null, "teacher_feedback": null, "submitted_at": "2024-04-07T00:00:00+00:00", "graded_at": null}
  ],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "en1", "fee_month": "2024-02-01", "amount": 100, "paid": 100, "due_date": null, "status": "paid", "notes": null, "created_at": null},
    {"id": "f2", "enrollment_id": "en5", "fee_month": "2024-03-01", "amount": 100, "paid": 0, "due_date": null, "status": "pending", "notes": null, "created_at": null},
    {"id": "f3", "enrollment_id": "en1", "fee_month": "2024-04-01", "amount": 100, "paid": 40, "due_date": null, "status": "partial", "notes": null, "created_at": null},
    {"id": "f9", "enrollment_id": "en9", "fee_month": "2024-05-01", "amount": 70, "paid": 0, "due_date": null, "status": "pending", "notes": null, "created_at": null}
  ],
  "enrollment_payments": [
    {"id": "p1", "monthly_fee_id": "f1", "amount": 60, "payment_date": "2024-02-10", "payment_method": "cash", "reference_number": null, "receipt_number": "R1", "notes": null, "created_at": null},
    {"id": "p2", "monthly_fee_id": "f3", "amount": 40, "payment_date": "2024-04-10", "payment_method": "cash", "reference_number": null, "receipt_number": "R3", "notes": null, "created_at": null},
    {"id": "p3", "monthly_fee_id": "f1", "amount": 40, "payment_date": "2024-02-20", "payment_method": "bank", "reference_number": "X", "receipt_number": "R2", "notes": null, "created_at": null},
    {"id": "p9", "monthly_fee_id": "f9", "amount": 70, "payment_date": "2024-05-10", "payment_method": "cash", "reference_number": null, "receipt_number": "R9", "notes": null, "created_at": null}
  ]
})json";

// The student and profile come embedded in each enrollment row, so enrollments need no separate
// student reads. This is the one list here sorted oldest first; the enrollment ids in the later
// fee request follow that order.
const QString kEnrollmentsRead = QStringLiteral(
    "GET /rest/v1/enrollments?select=id,course_id,student_id,status,start_date,end_date,fee,paid,notes,created_at,"
    "student:students(id,student_number,grade,school_name,profile:profiles(id,full_name))&course_id=eq.%1"
    "&order=created_at.asc.nullslast");
// Asks for the student's number and name but not grade or school, which is why those two cells
// stay empty in the attendance rows.
const QString kAttendanceRead = QStringLiteral(
    "GET /rest/v1/attendance?select=id,course_id,student_id,attendance_date,status,notes,session_id,recorded_at,method,"
    "student:students(student_number,profile:profiles(full_name))&course_id=eq.%1&order=attendance_date.desc."
    "nullslast");
// Newest exam first. The same order carries into the id list of the attempts request, x2 before
// x1.
const QString kExamsRead = QStringLiteral(
    "GET /rest/v1/exams?select=id,course_id,title,created_at,max_attempts,is_published&course_id=eq.%1"
    "&order=created_at.desc.nullslast");
// No student is embedded, only student_id, so names and numbers have to come from the students and
// profiles reads that follow. PostgreSQL puts nulls first in a descending sort, so nullslast is
// what keeps t3, which has no submitted_at, at the end.
const QString kAttemptsRead = QStringLiteral(
    "GET /rest/v1/exam_attempts?select=id,exam_id,student_id,started_at,submitted_at,score,max_score,result_published"
    "&exam_id=in.(%1)&order=submitted_at.desc.nullslast");
// Newest assignment first, so c1 gives as3, as2, as1, and the submissions request lists the ids in
// that order.
const QString kAssignmentsRead = QStringLiteral(
    "GET /rest/v1/assignments?select=id,course_id,lesson_id,title,due_at,max_score,created_at&course_id=eq.%1"
    "&order=created_at.desc.nullslast");
// Like attempts, submissions carry just a student_id and need their own students and profiles
// reads afterwards.
const QString kSubmissionsRead = QStringLiteral(
    "GET /rest/v1/assignment_submissions?select=id,assignment_id,student_id,score,teacher_feedback,submitted_at,"
    "graded_at&assignment_id=in.(%1)&order=submitted_at.desc.nullslast");
// Has no order clause. The ids appear in the order in which students are first met in the parent
// rows, without repeats, and the comparison is sensitive to that order.
const QString kStudentsRead =
    QStringLiteral("GET /rest/v1/students?select=id,student_number,grade,school_name&id=in.(%1)");
// Goes out with the same id list as the students read before it, because full_name is kept in
// profiles and not in students.
const QString kProfilesRead = QStringLiteral("GET /rest/v1/profiles?select=id,full_name&id=in.(%1)");
// Fees are tied to an enrollment and not to a course, so the filter needs the enrollment ids read
// earlier.
const QString kFeesRead = QStringLiteral(
    "GET /rest/v1/enrollment_monthly_fees?select=id,enrollment_id,fee_month,amount,paid,due_date,status,notes,"
    "created_at&enrollment_id=in.(%1)&order=fee_month.desc.nullslast");
// Payments hang off monthly fees, one level deeper than fees, so this request has to wait for the
// fee ids.
const QString kPaymentsRead = QStringLiteral(
    "GET /rest/v1/enrollment_payments?select=id,monthly_fee_id,amount,payment_date,payment_method,reference_number,"
    "receipt_number,notes,created_at&monthly_fee_id=in.(%1)&order=payment_date.desc.nullslast");

// Loads the full seed and by default signs in teacher t1, the owner of c1, c3 and c4. Passing
// false keeps the rows but leaves no session, which lets the refusal test show that the missing
// sign-in, and not missing data, stops the call.
struct TeacherReportsRepositoryFixture : AppFixture {
  explicit TeacherReportsRepositoryFixture(bool signIn = true) {
    addRows(kSeed);
    if (signIn) signInAs(Role::Teacher, "t1");
  }
};

// The filter holds just the course id, while teacher_id is among the selected columns. A course of
// another teacher is therefore asked for in the same way as one's own.
QString ownershipRead(const QString& course) {
  return "GET /rest/v1/courses?select=id,title,teacher_id&id=eq." + course + " [one]";
}

// The given values of each row, its own or joined beside it, "a/b/c" per row.
QStringList keys(const HeldRows<reportrows::ReportRow>& rows, const QList<const char*>& names) {
  // An empty cell leaves nothing between its slashes, so the position of each value still shows.
  // For en3, whose student has no profile, grade or school, the five names give the id, the
  // missing-name text, 103 and two empty values.
  QStringList out;
  for (const reportrows::ReportRow row : rows) {
    QStringList values;
    for (const char* name : names) values << row.cellText(name);
    out << values.join(QLatin1Char('/'));
  }
  return out;
}

// Each assignment's submitted and not-submitted counts, "id/submitted/not" per row.
QStringList counts(const HeldRows<reportrows::ReportRow>& rows) {
  // A count that is absent prints as -1, which keeps it distinct from a real 0. For as2, s1
  // submitted while the active students s2 and s3 did not, giving as2/1/2. For as1 the second
  // count must be 0, where a plain 3 - 5 would give -2.
  QStringList out;
  for (const reportrows::ReportRow row : rows)
    out << row.id() + '/' + QString::number(row.submittedCount().value_or(-1)) + '/' +
               QString::number(row.notSubmittedCount().value_or(-1));
  return out;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TstTeacherReportsRepository : public QObject {
  Q_OBJECT
 private slots:
  void coursesOfTheSignedInTeacherNewestFirst() {
    TeacherReportsRepositoryFixture fx;
    TeacherReportsRepository repo(*fx.client);
    // Creation dates in March, February and January give c4, c3, c1. Course c2 falls between c1
    // and c3 by date but belongs to t2, so it must not appear.
    QCOMPARE(idsOf(testing::await(repo.getCourses()).replyRows()), (QStringList{"c4", "c3", "c1"}));
    // One request is enough: the teacher filter and the sorting are both part of the query.
    QCOMPARE(describedRequests(fx.backend),
             QStringList{
                 "GET /rest/v1/courses?select=id,title,created_at&teacher_id=eq.t1&order=created_at.desc.nullslast"});
  }

  void fullReport() {
    TeacherReportsRepositoryFixture fx;
    TeacherReportsRepository repo(*fx.client);
    const auto report = testing::await(repo.loadCourseReport("c1"));

    // Thirteen reads in a fixed order. Attempts arrive as t2, t1, t3, so their students are asked
    // for as s2, s1, s3. Submissions run from sb7 down to sb1, which gives s1, s5, s4, s3, s2,
    // with s1 listed once despite three submissions. Fees use all five enrollments, including the
    // cancelled en4 and the pending en5, and payments use the fees newest month first: f3, f2, f1.
    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{ownershipRead("c1"), kEnrollmentsRead.arg("c1"), kAttendanceRead.arg("c1"), kExamsRead.arg("c1"),
                     kAttemptsRead.arg("x2,x1"), kStudentsRead.arg("s2,s1,s3"), kProfilesRead.arg("s2,s1,s3"),
                     kAssignmentsRead.arg("c1"), kSubmissionsRead.arg("as3,as2,as1"),
                     kStudentsRead.arg("s1,s5,s4,s3,s2"), kProfilesRead.arg("s1,s5,s4,s3,s2"),
                     kFeesRead.arg("en2,en1,en3,en4,en5"), kPaymentsRead.arg("f3,f2,f1")}));
    // The expected names are in alphabetical order, which differs from the order in which the
    // lists are read.
    QCOMPARE(report.keys(), (QStringList{"assignments", "attempts", "attendance", "enrollments", "exams",
                                         "monthly_fees", "payments", "submissions"}));

    const QList<const char*> studentKeys{"id", "student_name", "student_number", "student_grade", "school_name"};
    // Sorted by created_at, so en2 from 1 January precedes en1 from 2 January. Cancelled and
    // pending enrollments stay in this list; status matters for the not-submitted counts. Student
    // s9 of en5 has no row at all, so everything after the id is missing or empty.
    QCOMPARE(keys(report["enrollments"], studentKeys),
             (QStringList{"en2/Omar/102/11/South", "en1/Sara/101/10/North", "en3/" + kMissing + "/103//",
                          "en4/Lina/104/10/West", "en5/" + kMissing + "///"}));
    // The rows stay as read: the embedded student stays in the row, and nothing is written into it.
    const Json& omar = report["enrollments"].replyRows()[0];
    QCOMPARE(tx::textOf(omar["student"]["profile"], "full_name"), QString("Omar"));
    QVERIFY(!omar.contains("student_name"));
    // Attendance embeds neither grade nor school, whatever the student has.
    QCOMPARE(keys(report["attendance"], studentKeys), (QStringList{"at2/" + kMissing + "/103//", "at1/Sara/101//"}));

    QCOMPARE(idsOf(report["exams"].replyRows()), (QStringList{"x2", "x1"}));
    // The exam title is joined from the exams list through exam_id, so t1 and t3 both show
    // Midterm. Attempt t9 belongs to an exam of c2 and must stay out.
    QCOMPARE(keys(report["attempts"], {"id", "exam_title", "student_name", "student_number", "student_grade"}),
             (QStringList{"t2/Final/Omar/102/11", "t1/Midterm/Sara/101/10", "t3/Midterm/" + kMissing + "/103/"}));
    // The first attempt is Omar's, and his student row does hold the school South, yet attempt
    // rows give no school. The cell itself is tested because a null also prints as empty text.
    QVERIFY(report["attempts"][0].cell("school_name").is_null());

    // as1: five distinct submitters (s1 twice) against three active enrollments.
    QCOMPARE(counts(report["assignments"]), (QStringList{"as3/0/3", "as2/1/2", "as1/5/0"}));
    // Student s5 has both a student row and a profile in the seed, but never enrolled, so sb6
    // shows the missing-name text and no number. A cancelled enrollment is enough to keep s4
    // visible, so sb5 still names Lina.
    QCOMPARE(keys(report["submissions"], {"id", "assignment_title", "student_name", "student_number"}),
             (QStringList{"sb7/HW2/Sara/101", "sb6/HW1/" + kMissing + "/", "sb5/HW1/Lina/104",
                          "sb4/HW1/" + kMissing + "/103", "sb3/HW1/Omar/102", "sb2/HW1/Sara/101", "sb1/HW1/Sara/101"}));

    // The student is reached through the fee's enrollment: f3 leads to en1 and then s1. Fee f2
    // leads to en5, whose student has no row, and is still listed.
    QCOMPARE(keys(report["monthly_fees"], {"id", "student_name", "student_number"}),
             (QStringList{"f3/Sara/101", "f2/" + kMissing + "/", "f1/Sara/101"}));
    // Two joins are needed here, from payment to fee for the month and from fee to enrollment for
    // the student. Both p3 and p1 pay fee f1, so they share the month 2024-02-01 and are sorted by
    // payment date.
    QCOMPARE(keys(report["payments"], {"id", "student_name", "fee_month"}),
             (QStringList{"p2/Sara/2024-04-01", "p3/Sara/2024-02-01", "p1/Sara/2024-02-01"}));
  }

  // Lists whose parents are empty are never read.
  void emptyParentsSkipTheirChildren_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("sizes");
    // Just the ownership read and the four lists filtered by course id go out. With no exams,
    // assignments or enrollments there are no ids to filter the child lists by.
    QTest::addRow("nothing at all") << "c3"
                                    << QStringList{ownershipRead("c3"), kEnrollmentsRead.arg("c3"),
                                                   kAttendanceRead.arg("c3"), kExamsRead.arg("c3"),
                                                   kAssignmentsRead.arg("c3")}
                                    << QStringList{"0", "0", "0", "0", "0", "0", "0", "0"};
    // One level further: each parent has a row, so attempts, submissions and fees are read, but
    // all three come back empty. That in turn leaves out the students, profiles and payments
    // reads, for eight requests in total.
    QTest::addRow("no attempts, submissions or fees")
        << "c4" << QStringList{ownershipRead("c4"),         kEnrollmentsRead.arg("c4"), kAttendanceRead.arg("c4"),
                               kExamsRead.arg("c4"),        kAttemptsRead.arg("x4"),    kAssignmentsRead.arg("c4"),
                               kSubmissionsRead.arg("as4"), kFeesRead.arg("en6")}
        << QStringList{"1", "0", "1", "0", "1", "0", "0", "0"};
  }
  void emptyParentsSkipTheirChildren() {
    QFETCH(QString, course);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, sizes);
    TeacherReportsRepositoryFixture fx;
    TeacherReportsRepository repo(*fx.client);
    const auto report = testing::await(repo.loadCourseReport(course));
    QCOMPARE(describedRequests(fx.backend), requests);
    QStringList actual;
    // This order gives each position in the sizes column its meaning. For c4 the ones stand for
    // enrollments, exams and assignments.
    for (const char* key :
         {"enrollments", "attendance", "exams", "attempts", "assignments", "submissions", "monthly_fees", "payments"})
      actual << QString::number(report.value(key).size());
    QCOMPARE(actual, sizes);
    // A size of 0 does not by itself show that the key is present, so the number of entries is
    // checked too. Lists that were skipped must still appear in the report, as empty ones.
    QCOMPARE(report.size(), 8);
  }

  void refusals_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("requests");
    // The course c2 exists, so the ownership read finds something to refuse. The load must end
    // there, before any list of another teacher's course is requested.
    QTest::addRow("another teacher's course")
        << true << "c2" << operationFailure(kNotOwner) << QStringList{ownershipRead("c2")};
    // No seed row has the id c7, and the outcome must equal that of a course owned by someone
    // else.
    QTest::addRow("no such course") << true << "c7" << operationFailure(kNotOwner) << QStringList{ownershipRead("c7")};
    // Course c1 would be allowed for t1, so the missing session alone causes this refusal, and it
    // comes before even the ownership read.
    QTest::addRow("signed out") << false << "c1" << operationFailure(kSignedOut) << QStringList{};
  }
  void refusals() {
    QFETCH(bool, signedIn);
    QFETCH(QString, course);
    QFETCH(QString, outcome);
    QFETCH(QStringList, requests);
    TeacherReportsRepositoryFixture fx(signedIn);
    TeacherReportsRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.loadCourseReport(course)), outcome);
    QCOMPARE(describedRequests(fx.backend), requests);
    if (!signedIn) {
      QCOMPARE(outcomeOf(repo.getCourses()), operationFailure(kSignedOut));
      // Checked after both calls, so neither loading a report nor listing courses may have reached
      // the backend without a session.
      QVERIFY(fx.backend.requests().isEmpty());
    }
  }

  void aFailedReadFailsTheWholeReport() {
    TeacherReportsRepositoryFixture fx;
    // Payments are the last read of a c1 report, so the failure comes after twelve reads have
    // succeeded. This is the hardest case for the rule that a partial report is not returned.
    breakTable(fx.backend.db(), "enrollment_payments");
    TeacherReportsRepository repo(*fx.client);
    QVERIFY(outcomeOf(repo.loadCourseReport("c1")).startsWith("PostgrestException|"));
    // The same number as the requests of the full report: the failing payments read is the
    // thirteenth, and it is not repeated.
    QCOMPARE(dataRequests(fx.backend).size(), 13);
  }
};

// Supplies main() and runs the slots above. Because the Q_OBJECT class is defined in a .cpp file,
// its generated moc code has to be included after the class, as the last line does.
QTEST_MAIN(TstTeacherReportsRepository)
#include "tst_teacher_reports_repository.moc"
