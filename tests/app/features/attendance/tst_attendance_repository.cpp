/*
 * Runs an AttendanceRepository against a local backend and a queue box on disk, then checks what
 * the caller gets together with the requests sent and the rows and queue entries left behind. A
 * test usually builds a fresh AttendanceRepositoryFixture, signs a user in, takes a repository
 * from it and calls that repository, often through a Run stored in a data row. The backend's
 * tables start anew with the fixture, but the queue box and the clock are shared by the whole run,
 * so init() resets both. Ids come from IdSequence and time from the manual clock, which lets
 * request bodies and queued text be compared as exact strings.
 */
#include "app/features/attendance/data/attendance_repository.h"
#include "platform/async/async.h"
#include "platform/store/box_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

using Run = std::function<QString(AttendanceRepository&)>;
// Qt Test carries data columns as QVariant values, so a Run can be a column only once its type is
// declared to the meta-type system. The macro has to stay at global scope, ahead of the first
// addColumn<Run>.
Q_DECLARE_METATYPE(Run)

namespace {

const QString kTeacher = QStringLiteral("u-teacher");
const QString kOther = QStringLiteral("u-other");
// Outcomes are compared as exception type, a bar, then the message, so rewording a message in the
// repository fails the tests that quote it.
const QString kSignedOut = QStringLiteral("_Exception|يجب تسجيل الدخول أولًا.");
// The moment the clock shows at the start of a test. kNowText is the same instant in the text form
// that marks and requests carry, so the two have to change together.
const QDateTime kNow = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC);
const QString kNowText = QStringLiteral("2025-03-07T10:00:00.000Z");

// Rows chosen for their gaps: s3 is only pending, s4 has no profile, s5 has a null name, s6 an
// empty one, and s-gone is enrolled without a student row. Enrollment dates do not follow the ids,
// so sorting shows. Course c2 belongs to the other teacher and ss4 points at a course that does
// not exist. Several tests count on exactly one seeded attendance row, so adding one changes their
// numbers.
const char* kSeed = R"json({
  "profiles": [
    {"id": "s1", "full_name": "سلمى"}, {"id": "s2", "full_name": "باسل"},
    {"id": "s5", "full_name": null}, {"id": "s6", "full_name": ""}
  ],
  "students": [
    {"id": "s1", "student_number": "1001", "grade": "10", "school_name": "A"},
    {"id": "s2", "student_number": "1002", "grade": "11", "school_name": "B"},
    {"id": "s3", "student_number": "1003", "grade": "10", "school_name": "A"},
    {"id": "s4", "student_number": "1004", "grade": "12", "school_name": null},
    {"id": "s5", "student_number": "1005", "grade": "12", "school_name": "C"},
    {"id": "s6", "student_number": "1006", "grade": "12", "school_name": "C"}
  ],
  "courses": [{"id": "c1", "teacher_id": "u-teacher"}, {"id": "c2", "teacher_id": "u-other"}],
  "enrollments": [
    {"id": "en1", "course_id": "c1", "student_id": "s1", "status": "active", "created_at": "2024-01-03T00:00:00+00:00"},
    {"id": "en2", "course_id": "c1", "student_id": "s2", "status": "active", "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "en3", "course_id": "c1", "student_id": "s3", "status": "pending", "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "en4", "course_id": "c1", "student_id": "s4", "status": "active", "created_at": "2024-01-04T00:00:00+00:00"},
    {"id": "en5", "course_id": "c1", "student_id": "s-gone", "status": "active", "created_at": "2024-01-05T00:00:00+00:00"},
    {"id": "en6", "course_id": "c1", "student_id": "s5", "status": "active", "created_at": "2024-01-06T00:00:00+00:00"},
    {"id": "en7", "course_id": "c1", "student_id": "s6", "status": "active", "created_at": "2024-01-07T00:00:00+00:00"},
    {"id": "en8", "course_id": "c2", "student_id": "s2", "status": "active", "created_at": "2024-01-01T00:00:00+00:00"}
  ],
  "attendance_sessions": [
    {"id": "ss1", "course_id": "c1", "title": "الأولى", "session_type": "onsite", "starts_at": "2025-03-01T08:00:00.000Z",
     "ends_at": null, "status": "open", "created_by": "u-teacher", "created_at": "2025-03-01T08:00:00+00:00"},
    {"id": "ss2", "course_id": "c1", "title": "الثانية", "session_type": "online", "starts_at": "2025-03-02T08:00:00.000Z",
     "ends_at": null, "status": "closed", "created_by": "u-teacher", "created_at": "2025-03-02T08:00:00+00:00"},
    {"id": "ss3", "course_id": "c2", "title": "غريبة", "session_type": "onsite", "starts_at": "2025-03-03T08:00:00.000Z",
     "ends_at": null, "status": "open", "created_by": "u-other", "created_at": "2025-03-03T08:00:00+00:00"},
    {"id": "ss4", "course_id": "c-gone", "title": "يتيمة", "session_type": "onsite", "starts_at": null,
     "ends_at": null, "status": "open", "created_by": "u-teacher", "created_at": "2025-03-04T08:00:00+00:00"}
  ],
  "attendance": [
    {"id": "a-old", "course_id": "c1", "student_id": "s2", "attendance_date": "2025-03-02", "status": "absent",
     "notes": null, "session_id": "ss2", "recorded_at": "2025-03-02T08:05:00.000Z", "method": "qr",
     "recorded_by": "s2", "client_operation_id": null}
  ]
})json";

// Ids that tests can predict and order: the given ones first, then "id-1", "id-2", ...
struct IdSequence {
  // Taken from the front, so a test lists ids in the order the repository draws them: for a mark
  // that inserts, first the operation id, then the row id.
  QStringList upcoming;
  int counter = 0;
  // The counter moves only once the given ids are used up. With upcoming = {"op-1"}, three calls
  // give op-1, id-1, id-2.
  QString next() { return upcoming.isEmpty() ? QStringLiteral("id-%1").arg(++counter) : upcoming.takeFirst(); }
};

// The repositories handed out call back into this object for their ids, so it must outlive them
// and stay at the same address.
struct AttendanceRepositoryFixture : AppFixture {
  AttendanceRepositoryFixture() {
    addRows(kSeed);
    // The token is built from the session id, which shows that the id arrived. The expiry is a
    // constant and does not follow the minutes asked for.
    backend.registerRpc("teacher_create_attendance_qr", [](const Json& p, const lb::Caller&) {
      // A success status with an array as its body: the call itself works, so what refuses it is
      // the repository's check on the reply's shape. The other two handlers answer "bad" with a
      // string and with null, which covers three kinds of non-object.
      if (tx::textOf(p, "p_session_id") == "bad") return lb::Reply::json(200, Json::array({1}));
      return lb::Reply::json(200, Json{{"token", "tok-" + tx::toStd(tx::textOf(p, "p_session_id"))},
                                       {"expires_at", "2025-03-07T10:05:00Z"}});
    });
    backend.registerRpc("teacher_create_attendance_confirmation", [](const Json& p, const lb::Caller&) {
      if (tx::textOf(p, "p_session_id") == "bad") return lb::Reply::json(200, Json("done"));
      return lb::Reply::json(200, Json{{"recipients", 4}, {"expires_at", "2025-03-07T10:05:00Z"}});
    });
    backend.registerRpc("student_confirm_attendance_request", [](const Json& p, const lb::Caller&) {
      if (tx::textOf(p, "p_request_id") == "bad") return lb::Reply::json(200, Json());
      return lb::Reply::json(200, Json{{"already_registered", false}, {"session_id", "ss1"}});
    });
  }
  // The role is Teacher whichever id is given, so signIn(kOther) makes a second teacher and not
  // another kind of user.
  void signIn(const QString& id = kTeacher) { signInAs(Role::Teacher, id); }
  // Taking the client as a parameter lets an offline and an online repository share one fixture,
  // and with it one id sequence and one backend.
  AttendanceRepository repo(tx::BackendClient& on) {
    return AttendanceRepository(on, [this] { return ids.next(); });
  }
  AttendanceRepository repo() { return repo(*client); }
  IdSequence ids;
};

// The box belongs to the directory BoxStore was last initialized with. Ask for it again after a
// close or a new initialize instead of keeping the reference.
tx::Box& queue() { return tx::BoxStore::open(AttendanceRepository::kPendingBoxName); }

// A queued entry put straight into the box, as a mark recorded elsewhere would have left it.
void queueText(const QString& id, const QString& text) { queue().put(id, Json(tx::toStd(text))); }

// Builds the exact text the repository queues for a mark. The keys keep the order in which they
// are set here, and tests compare the stored text whole, so moving an assignment breaks them.
QString markText(const QString& id, const QString& student, const QString& status, const QString& recordedBy,
                 const QString& recordedAt = kNowText) {
  Json mark = Json::object();
  mark["operation_id"] = tx::toStd(id);
  // Session, course, date and method are the same for all marks built here. A test that needs
  // another session parses the text and overwrites the fields, as is done for q4-other.
  mark["session_id"] = "ss1";
  mark["course_id"] = "c1";
  mark["student_id"] = tx::toStd(student);
  mark["attendance_date"] = "2025-03-07";
  mark["status"] = tx::toStd(status);
  // The key stays present with a null value; leaving it out would give a different text from the
  // queued one.
  mark["notes"] = nullptr;
  mark["method"] = "manual";
  mark["recorded_by"] = tx::toStd(recordedBy);
  mark["recorded_at"] = tx::toStd(recordedAt);
  return QString::fromUtf8(tx::dumpJson(mark));
}

// Writes to the attendance table, as "<method> <body or filter>".
QStringList attendanceWrites(const lb::LocalBackend& backend) {
  QStringList out;
  for (const auto& r : backend.requestsTo(QStringLiteral("/rest/v1/attendance"))) {
    // The path is compared in full because the request filter also takes longer paths that begin
    // the same way, and writes to attendance_sessions must not be counted as marks.
    if (r.path != QLatin1String("/rest/v1/attendance") || r.method == QLatin1String("GET")) continue;
    out << r.method + QLatin1Char(' ') + QString::fromUtf8(r.body);
  }
  return out;
}

// One string for the three numbers, so a failed comparison shows them together.
QString counts(const AttendanceSyncResult& r) {
  return QStringLiteral("synced %1, failed %2, pending %3").arg(r.synced).arg(r.failed).arg(r.pending);
}

// Finds a mark by the pair of student and session, of which the table holds one row at most.
// Without a match the result is a null Json, not an error.
Json attendanceRow(const lb::LocalBackend& backend, const QString& student, const QString& session = "ss1") {
  // The cast is needed to reach db() from a const reference. Nothing is changed through it, and
  // the backends passed in are not const objects themselves.
  for (const Json& row : const_cast<lb::LocalBackend&>(backend).db().rows("attendance"))
    if (tx::textOf(row, "student_id") == student && tx::textOf(row, "session_id") == session) return row;
  return Json();
}

// Start of the look-up that comes before a mark is written: it asks whether a row already carries
// this operation id, so that a repeated send does not write twice.
const QString kSelectByOperation = QStringLiteral("GET /rest/v1/attendance?select=id&client_operation_id=eq.");

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the slot of the same name ending
// in _data. init() runs before every data row, so rows of one test do not see each other's queue
// entries.
class TstAttendanceRepository : public QObject {
  Q_OBJECT
  QString boxDir;
  // Installed by address for the whole run, which is why cleanupTestCase() takes it out again
  // before this object goes away.
  tx::ManualClock clock{kNow};

 private slots:
  void initTestCase() {
    boxDir = testing::scratchDir(QStringLiteral("attendance-boxes"));
    tx::Clock::install(&clock);
  }
  void cleanupTestCase() {
    tx::Clock::install(nullptr);
    tx::BoxStore::close();
  }
  void init() {
    tx::BoxStore::initialize(boxDir);
    // The box lives on disk and keeps its entries between tests, and even between runs if the
    // directory is kept, so opening it is not enough to start empty.
    queue().clear();
    // Tests move the clock forward; without this the next one would record marks at a later moment
    // than kNowText.
    clock.set(kNow);
  }

  // The arguments in these rows would pass validation, so the missing sign-in is the only thing
  // left to refuse the call.
  void signedOutRefusesEverythingButTheCount_data() {
    QTest::addColumn<Run>("run");
    // The lambda is wrapped in Run explicitly because a data value is stored under its own static
    // type, which has to be the type of the column.
    QTest::addRow("students") << Run([](auto& r) { return outcomeOf(r.getCourseStudents("c1")); });
    QTest::addRow("sessions") << Run([](auto& r) { return outcomeOf(r.getCourseSessions("c1")); });
    QTest::addRow("session marks") << Run([](auto& r) { return outcomeOf(r.getSessionAttendance("ss1")); });
    QTest::addRow("new session") << Run([](auto& r) { return outcomeOf(r.createSession("c1", "onsite", kNow, "x")); });
    QTest::addRow("session status") << Run([](auto& r) { return outcomeOf(r.updateSessionStatus("ss1", "closed")); });
    QTest::addRow("qr") << Run([](auto& r) { return outcomeOf(r.createAttendanceQr("ss1", 5)); });
    QTest::addRow("confirmation") << Run([](auto& r) { return outcomeOf(r.createAttendanceConfirmation("ss1", 5)); });
    QTest::addRow("confirm") << Run([](auto& r) { return outcomeOf(r.confirmAttendanceRequest("rq1")); });
    QTest::addRow("mark") << Run(
        [](auto& r) { return outcomeOf(r.recordAttendance("c1", "ss1", "s1", "present", kNow)); });
    QTest::addRow("sync") << Run([](auto& r) { return outcomeOf(r.syncPendingAttendance()); });
  }
  void signedOutRefusesEverythingButTheCount() {
    QFETCH(Run, run);
    AttendanceRepositoryFixture fx;
    // Gives the count something to find and the sync something it could send, so both the count of
    // 1 and the absence of requests mean something.
    queueText("q1", markText("q1", "s1", "present", kTeacher));
    AttendanceRepository repo = fx.repo();
    QCOMPARE(run(repo), kSignedOut);
    // Counting reads the local box only. With nobody signed in it still counts this mark, although
    // the mark names a teacher.
    QCOMPARE(testing::await(repo.getPendingAttendanceCount()), 1);
    // The refusal comes ahead of the network: not even a look-up leaves the client.
    QCOMPARE(describedRequests(fx.backend), QStringList{});
  }

  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    const QString ownerCheck = QStringLiteral("GET /rest/v1/courses?select=id,teacher_id&id=eq.%1 [one]");
    // Goes through displayName() and not the raw row, so the replacement text for a missing, null
    // or empty name is part of what is compared.
    const auto names = [](const HeldRows<AttendanceStudentRow>& rows) {
      QStringList out;
      for (const AttendanceStudentRow row : rows) out << row.id() + QLatin1Char('=') + row.displayName();
      return out.join(QLatin1Char(','));
    };
    // By enrollment date the active ones are s2 (1 Jan), s1 (3 Jan), s4 (4 Jan), s-gone (5 Jan),
    // s5 (6 Jan) and s6 (7 Jan). The request's status filter keeps s3 out, and s-gone is dropped
    // because its embedded student is missing, which leaves five names.
    QTest::addRow("active students, oldest enrollment first; unnamed and blank-named ones named")
        << Run([names](auto& r) { return names(testing::await(r.getCourseStudents("c1"))); })
        << QString("s2=باسل,s1=سلمى,s4=طالب دون اسم,s5=طالب دون اسم,s6=طالب دون اسم")
        << QStringList{
               ownerCheck.arg("c1"),
               "GET /rest/v1/enrollments?select=id,course_id,student_id,status,student:students(id,student_number,"
               "grade,school_name,profile:profiles(id,full_name))&course_id=eq.c1&status=eq.active"
               "&order=created_at.asc.nullslast"};
    // The first row is s2, the oldest enrollment. What is held is the embedded student object with
    // its profile; the enrollment's own fields are not in it.
    QTest::addRow("a student row is held as read")
        << Run([](auto& r) {
             return QString::fromUtf8(tx::dumpJson(testing::await(r.getCourseStudents("c1")).replyRows().first()));
           })
        << QString(R"({"id":"s2","student_number":"1002","grade":"11","school_name":"B",)"
                   R"("profile":{"id":"s2","full_name":"باسل"}})")
        << QStringList{
               ownerCheck.arg("c1"),
               "GET /rest/v1/enrollments?select=id,course_id,student_id,status,student:students(id,student_number,"
               "grade,school_name,profile:profiles(id,full_name))&course_id=eq.c1&status=eq.active"
               "&order=created_at.asc.nullslast"};
    QTest::addRow("students of another teacher's course")
        << Run([](auto& r) { return outcomeOf(r.getCourseStudents("c2")); })
        << QString("_Exception|لا تملك صلاحية عرض طلاب هذا المقرر.") << QStringList{ownerCheck.arg("c2")};
    // A missing course gives the same refusal as another teacher's, so the caller cannot tell the
    // two apart here. createSession does tell them apart.
    QTest::addRow("students of a missing course")
        << Run([](auto& r) { return outcomeOf(r.getCourseStudents("c9")); })
        << QString("_Exception|لا تملك صلاحية عرض طلاب هذا المقرر.") << QStringList{ownerCheck.arg("c9")};
    // ss2 was created on 2 March and ss1 on 1 March, hence the order. ss3 and ss4 belong to other
    // courses and the course filter leaves them out.
    QTest::addRow("sessions, newest first, no owner check")
        << Run([](auto& r) { return studentIds(testing::await(r.getCourseSessions("c1")).replyRows()); })
        << QString("ss2,ss1")
        << QStringList{
               "GET /rest/v1/attendance_sessions?select=id,course_id,title,session_type,starts_at,ends_at,status,"
               "created_by,created_at&course_id=eq.c1&order=created_at.desc.nullslast"};
    // Session ss2 has a single seeded mark, made for s2. Its embedded profile carries the name
    // without an id, unlike the one getCourseStudents reads.
    QTest::addRow("marks of a session, in the backend's order")
        << Run([](auto& r) {
             return QString::fromUtf8(
                 tx::dumpJson(tx::field(testing::await(r.getSessionAttendance("ss2")).replyRows().first(), "student")));
           })
        << QString(R"({"id":"s2","student_number":"1002","profile":{"full_name":"باسل"}})")
        << QStringList{
               "GET /rest/v1/attendance?select=id,course_id,student_id,attendance_date,status,notes,session_id,"
               "recorded_at,method,recorded_by,client_operation_id,student:students(id,student_number,"
               "profile:profiles(full_name))&session_id=eq.ss2"};
  }
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    QCOMPARE(run(repo), result);
    // The full list is compared, so an extra request, another order or a changed column list fails
    // the row even when the result is right.
    QCOMPARE(describedRequests(fx.backend), requests);
  }

  // The last column tells how far a call got: 0 means it was refused before anything was sent, 1
  // that it took one look-up or one remote call to find out.
  void refusals_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");
    // Space and tab only: the title counts as blank after trimming, and it is checked before the
    // course is looked up.
    QTest::addRow("blank session title") << Run([](auto& r) {
      return outcomeOf(r.createSession("c1", "onsite", kNow, " \t"));
    }) << "_Exception|يرجى إدخال عنوان جلسة الحضور."
                                         << 0;
    QTest::addRow("session for a missing course")
        << Run([](auto& r) { return outcomeOf(r.createSession("c9", "onsite", kNow, "x")); })
        << "_Exception|المقرر غير موجود." << 1;
    QTest::addRow("session for another teacher's course")
        << Run([](auto& r) { return outcomeOf(r.createSession("c2", "onsite", kNow, "x")); })
        << "_Exception|لا تملك صلاحية إنشاء جلسة لهذا المقرر." << 1;
    // The status is checked against the known ones first, so an unknown one costs no request even
    // though ss1 exists.
    QTest::addRow("unknown session status")
        << Run([](auto& r) { return outcomeOf(r.updateSessionStatus("ss1", "archived")); })
        << "_Exception|حالة جلسة الحضور غير صحيحة." << 0;
    QTest::addRow("status of a missing session")
        << Run([](auto& r) { return outcomeOf(r.updateSessionStatus("ss9", "closed")); })
        << "_Exception|جلسة الحضور غير موجودة." << 1;
    // The backend shows a teacher no session outside its own courses.
    QTest::addRow("status of a session whose course is gone")
        << Run([](auto& r) { return outcomeOf(r.updateSessionStatus("ss4", "closed")); })
        << "_Exception|جلسة الحضور غير موجودة." << 1;
    QTest::addRow("status of another teacher's session")
        << Run([](auto& r) { return outcomeOf(r.updateSessionStatus("ss3", "cancelled")); })
        << "_Exception|جلسة الحضور غير موجودة." << 1;
    const QString qrMinutes = "_Exception|مدة صلاحية QR يجب أن تكون بين دقيقة و60 دقيقة.";
    const QString requestMinutes = "_Exception|مدة الطلب يجب أن تكون بين دقيقة و30 دقيقة.";
    // 0 and 61 lie just outside the accepted range of 1 to 60; timedRequests_data covers the two
    // ends that are accepted.
    QTest::addRow("qr for 0 minutes") << Run([](auto& r) { return outcomeOf(r.createAttendanceQr("ss1", 0)); })
                                      << qrMinutes << 0;
    QTest::addRow("qr for 61 minutes") << Run([](auto& r) { return outcomeOf(r.createAttendanceQr("ss1", 61)); })
                                       << qrMinutes << 0;
    // Confirmation requests have a shorter range, 1 to 30 minutes, with its own message. The
    // accepted ends are again in timedRequests_data.
    QTest::addRow("request for 0 minutes")
        << Run([](auto& r) { return outcomeOf(r.createAttendanceConfirmation("ss1", 0)); }) << requestMinutes << 0;
    QTest::addRow("request for 31 minutes")
        << Run([](auto& r) { return outcomeOf(r.createAttendanceConfirmation("ss1", 31)); }) << requestMinutes << 0;
    QTest::addRow("qr reply no object") << Run([](auto& r) { return outcomeOf(r.createAttendanceQr("bad", 5)); })
                                        << "_Exception|لم تُرجع قاعدة البيانات بيانات رمز QR بالشكل المتوقع." << 1;
    QTest::addRow("request reply no object")
        << Run([](auto& r) { return outcomeOf(r.createAttendanceConfirmation("bad", 5)); })
        << "_Exception|لم تُرجع قاعدة البيانات نتيجة طلب تأكيد الحضور." << 1;
    QTest::addRow("confirm reply no object")
        << Run([](auto& r) { return outcomeOf(r.confirmAttendanceRequest("bad")); })
        << "_Exception|لم تُرجع قاعدة البيانات نتيجة تأكيد الحضور." << 1;
    // Statuses are matched exactly, without trimming. The message repeats the text as given, so
    // the expected string ends in a blank too.
    QTest::addRow("mark with a trailing blank in its status")
        << Run([](auto& r) { return outcomeOf(r.recordAttendance("c1", "ss1", "s1", "present ", kNow)); })
        << "_Exception|حالة الحضور غير معروفة: present " << 0;
  }
  void refusals() {
    QFETCH(Run, run);
    QFETCH(QString, outcome);
    QFETCH(int, requests);
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    QCOMPARE(run(repo), outcome);
    QCOMPARE(describedRequests(fx.backend).size(), requests);
    // Only the seeded mark is left, so no refused call wrote one.
    QCOMPARE(fx.backend.db().rows("attendance").size(), 1);
    // A refusal must not be taken for a lost connection: a mark with an invalid status would
    // otherwise sit in the queue and fail on each sync.
    QCOMPARE(queue().size(), 0);
  }

  // The administrator reads every session but changes none: the client refuses before writing.
  void sessionStatusOnlyForTheCourseTeacher() {
    // ss3 belongs to another teacher's course and ss4 to a course that is gone. Both end in the
    // same refusal, so a course that cannot be found counts as not owned.
    for (const QString& session : {QStringLiteral("ss3"), QStringLiteral("ss4")}) {
      AttendanceRepositoryFixture fx;
      fx.signInAs(Role::Admin);
      AttendanceRepository repo = fx.repo();
      QCOMPARE(outcomeOf(repo.updateSessionStatus(session, "closed")),
               QString("_Exception|لا تملك صلاحية تعديل هذه الجلسة."));
      // One look-up for the session and one for its course, with no PATCH after them.
      QCOMPARE(describedRequests(fx.backend).size(), 2);
      QCOMPARE(tx::textOf(fx.backend.db().rowsWhere("attendance_sessions", "id", Json(tx::toStd(session))).first(),
                          "status"),
               QString("open"));
    }
  }

  // The expiry in the replies is the same for 1 and 60 minutes because the handler sends a
  // constant. The minutes are proved by p_valid_minutes in the sent text.
  void timedRequests_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("sent");
    QTest::addRow("qr for 1 minute")
        << Run([](auto& r) { return reply(r.createAttendanceQr("ss1", 1)); })
        << R"({"token":"tok-ss1","expires_at":"2025-03-07T10:05:00Z"})"
        << R"(/rest/v1/rpc/teacher_create_attendance_qr {"p_session_id":"ss1","p_valid_minutes":1})";
    QTest::addRow("qr for 60 minutes")
        << Run([](auto& r) { return reply(r.createAttendanceQr("ss2", 60)); })
        << R"({"token":"tok-ss2","expires_at":"2025-03-07T10:05:00Z"})"
        << R"(/rest/v1/rpc/teacher_create_attendance_qr {"p_session_id":"ss2","p_valid_minutes":60})";
    QTest::addRow("request for 1 minute")
        << Run([](auto& r) { return reply(r.createAttendanceConfirmation("ss1", 1)); })
        << R"({"recipients":4,"expires_at":"2025-03-07T10:05:00Z"})"
        << R"(/rest/v1/rpc/teacher_create_attendance_confirmation {"p_session_id":"ss1","p_valid_minutes":1})";
    QTest::addRow("request for 30 minutes")
        << Run([](auto& r) { return reply(r.createAttendanceConfirmation("ss1", 30)); })
        << R"({"recipients":4,"expires_at":"2025-03-07T10:05:00Z"})"
        << R"(/rest/v1/rpc/teacher_create_attendance_confirmation {"p_session_id":"ss1","p_valid_minutes":30})";
    // Signed in as a teacher like the other rows: the handler does not look at the caller, and the
    // body carries the request id alone.
    QTest::addRow("confirm") << Run([](auto& r) { return reply(r.confirmAttendanceRequest("rq1")); })
                             << R"({"already_registered":false,"session_id":"ss1"})"
                             << R"(/rest/v1/rpc/student_confirm_attendance_request {"p_request_id":"rq1"})";
  }
  void timedRequests() {
    QFETCH(Run, run);
    // Inside this method the name hides the static reply() helpers. The rows have already applied
    // those when building their Run.
    QFETCH(QString, reply);
    QFETCH(QString, sent);
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    QCOMPARE(run(repo), reply);
    const auto requests = fx.backend.requestsTo("/rest/v1/rpc/");
    QCOMPARE(requests.size(), 1);
    // The body is parsed and written out again, so the comparison covers its keys, their order and
    // their values, but not its spacing.
    QCOMPARE(requests[0].path + QLatin1Char(' ') + QString::fromUtf8(tx::dumpJson(requests[0].json())), sent);
  }

  void createSessionInsertsAnOpenSession() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    const QDateTime start(QDate(2025, 3, 7), QTime(9, 15), Qt::LocalTime);  // 07:15 UTC in March
    // The blanks around the title are trimmed while the one between its words stays. The result is
    // the row as the backend stored it, not an echo of what was sent.
    const Json row = testing::await(repo.createSession("c1", "online", start, "  مراجعة الفصل  ")).json();
    const auto posts = fx.backend.requestsTo("/rest/v1/attendance_sessions", "POST");
    QCOMPARE(posts.size(), 1);
    // The body has no id and no created_at; both come from the backend, which the checks on the
    // returned row rely on.
    QCOMPARE(
        QString::fromUtf8(posts[0].body),
        QString(R"({"course_id":"c1","title":"مراجعة الفصل","session_type":"online",)"
                R"("starts_at":"2025-03-07T07:15:00.000Z","ends_at":null,"status":"open","created_by":"u-teacher"})"));
    QCOMPARE(tx::textOf(row, "title"), QString("مراجعة الفصل"));
    QCOMPARE(tx::textOf(row, "status"), QString("open"));
    QVERIFY(!tx::textOf(row, "id").isEmpty());
    QVERIFY(!tx::textOf(row, "created_at").isEmpty());
    // Looks the row up by the returned id, which ties the result to a row that really is in the
    // table.
    QCOMPARE(fx.backend.db().rowsWhere("attendance_sessions", "id", tx::field(row, "id")).size(), 1);
  }

  void updateSessionStatusChangesOnlyTheStatus() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    testing::await(repo.updateSessionStatus("ss1", "closed"));
    // The course id comes from the session row, so the session has to be read before ownership can
    // be checked, and the write comes last.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/attendance_sessions?select=id,course_id&id=eq.ss1 [one]",
                          "GET /rest/v1/courses?select=id,teacher_id&id=eq.c1 [one]",
                          "PATCH /rest/v1/attendance_sessions?select=id&id=eq.ss1"}));
    QCOMPARE(QString::fromUtf8(fx.backend.requestsTo("/rest/v1/attendance_sessions", "PATCH")[0].body),
             QString(R"({"status":"closed"})"));
    const Json session = fx.backend.db().rowsWhere("attendance_sessions", "id", "ss1").first();
    QCOMPARE(tx::textOf(session, "status"), QString("closed"));
    // Closing a session leaves its end time as it was: the PATCH body names the status and nothing
    // else.
    QVERIFY(session["ends_at"].is_null());
  }

  // The first mark inserts a row; a second mark of the same student in the same session updates
  // that row, whose operation id then names the second mark.
  void marksWriteOneRowPerStudentAndSession() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    // The first mark uses op-1 for the operation and row-1 for the new row. The second finds a row
    // to update, so it draws op-2 and no row id.
    fx.ids.upcoming = {"op-1", "row-1", "op-2"};
    AttendanceRepository repo = fx.repo();
    // True means the backend has the mark; false, as in the offline tests, means it is waiting in
    // the queue.
    QCOMPARE(testing::await(repo.recordAttendance("c1", "ss1", "s1", "present", kNow)), true);
    // Separates the two sources of time: the second mark still passes kNow, which sets its date,
    // while recorded_at comes from the clock and becomes 10:02.
    clock.advance(std::chrono::minutes(2));
    QCOMPARE(testing::await(repo.recordAttendance("c1", "ss1", "s1", "late_excused", kNow)), true);

    const QString pair = QStringLiteral("GET /rest/v1/attendance?select=id&session_id=eq.ss1&student_id=eq.s1 [one]");
    // Both marks follow the same path: look for the operation, look for the pair of session and
    // student, then insert if the pair is new or update the row found.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{kSelectByOperation + "op-1 [one]", pair, "POST /rest/v1/attendance",
                          kSelectByOperation + "op-2 [one]", pair, "PATCH /rest/v1/attendance?select=id&id=eq.row-1"}));
    // The PATCH leaves out the id, so the row keeps row-1, and otherwise sends the mark's fields
    // in full.
    QCOMPARE(attendanceWrites(fx.backend),
             (QStringList{
                 R"(POST {"id":"row-1","course_id":"c1","student_id":"s1","attendance_date":"2025-03-07",)"
                 R"("status":"present","notes":null,"session_id":"ss1","recorded_at":"2025-03-07T10:00:00.000Z",)"
                 R"("method":"manual","recorded_by":"u-teacher","client_operation_id":"op-1"})",
                 R"(PATCH {"course_id":"c1","student_id":"s1","attendance_date":"2025-03-07",)"
                 R"("status":"late_excused","notes":null,"session_id":"ss1","recorded_at":"2025-03-07T10:02:00.000Z",)"
                 R"("method":"manual","recorded_by":"u-teacher","client_operation_id":"op-2"})"}));
    QCOMPARE(fx.backend.db().rowsWhere("attendance", "session_id", "ss1").size(), 1);
    const Json row = attendanceRow(fx.backend, "s1");
    QCOMPARE(tx::textOf(row, "id"), QString("row-1"));
    QCOMPARE(tx::textOf(row, "status"), QString("late_excused"));
    QCOMPARE(tx::textOf(row, "client_operation_id"), QString("op-2"));
    QCOMPARE(queue().size(), 0);
  }

  void marksAreDatedWithTheLocalDay_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("date");
    // The tests run in Asia/Jerusalem: two hours ahead of UTC in early March.
    QTest::addRow("00:30 local, still the day before in UTC")
        << QDateTime(QDate(2025, 3, 7), QTime(0, 30), Qt::LocalTime) << "2025-03-07";
    // 22:30 UTC is 00:30 local on the next day, so the mark belongs to 7 March although the value
    // given says the 6th.
    QTest::addRow("given in UTC, late evening") << QDateTime(QDate(2025, 3, 6), QTime(22, 30), Qt::UTC) << "2025-03-07";
    // The year is padded to four digits, 987 becoming 0987, which keeps the text in year-month-day
    // form.
    QTest::addRow("a year of three digits") << QDateTime(QDate(987, 1, 2), QTime(12, 0), Qt::LocalTime) << "0987-01-02";
  }
  void marksAreDatedWithTheLocalDay() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, date);
    // Checked on the static helper first and then on the stored row, so a failure shows whether
    // the date or its use in the mark went wrong.
    QCOMPARE(AttendanceRepository::dateOnly(moment), date);
    AttendanceRepositoryFixture fx;
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    QVERIFY(testing::await(repo.recordAttendance("c1", "ss1", "s1", "absent", moment)));
    QCOMPARE(tx::textOf(attendanceRow(fx.backend, "s1"), "attendance_date"), date);
  }

  // A mark the backend refuses is no connection problem: the caller hears of it and the queue
  // stays empty, where queuing it would report it saved and fail on every later sync.
  void refusedMarkReachesTheCallerUnqueued() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    // Refuses inserts only. The look-ups before the insert still work, so the mark gets as far as
    // the write and fails there.
    fx.backend.db().setPolicy("attendance", [](const Json&, const lb::Caller&, const QString& action) {
      return action != QLatin1String("insert");
    });
    AttendanceRepository repo = fx.repo();
    QCOMPARE(outcomeOf(repo.recordAttendance("c1", "ss1", "s1", "present", kNow)),
             QString("PostgrestException|new row violates row-level security policy for table \"attendance\""));
    QCOMPARE(queue().size(), 0);
    QCOMPARE(testing::await(repo.getPendingAttendanceCount()), 0);
  }

  // A backend that takes the connection and never answers: the mark ends within the client's
  // limit as out of reach, and waits in the queue.
  void silentBackendQueuesTheMark() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    // An empty optional hands the request on to the normal handling, so only the attendance paths
    // fall silent.
    fx.backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path.startsWith(QLatin1String("/rest/v1/attendance"))) return lb::Reply::hangForever();
      return std::nullopt;
    });
    // The whole request may take longer than CTest lets a test run: only the idle limit ends it.
    fx.client->setIdleTimeout(std::chrono::milliseconds(300));
    fx.client->setRequestTimeout(std::chrono::minutes(10));
    AttendanceRepository repo = fx.repo();
    // Running into the idle limit counts like a backend out of reach: the call returns false and
    // throws nothing.
    QCOMPARE(testing::await(repo.recordAttendance("c1", "ss1", "s1", "present", kNow)), false);
    QCOMPARE(queue().size(), 1);
    QCOMPARE(testing::await(repo.getPendingAttendanceCount()), 1);
    fx.backend.setInterceptor(nullptr);
  }

  // Out of reach, marks wait in the queue as JSON text with the keys in their fixed order; the
  // next pass sends them in ascending operation-id order and empties the queue.
  void unreachableMarksAreQueuedAndSyncedLater() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    // Out of order on purpose: the marks are recorded as op-c, op-a, op-b but sent as op-a, op-b,
    // op-c, so sending by age would show.
    fx.ids.upcoming = {"op-c", "op-a", "op-b"};
    auto offline = fx.offlineClient();
    // A precondition: an offline client without a session would be refused as signed out, and
    // nothing would be queued.
    QVERIFY(offline->auth().isSignedIn());
    AttendanceRepository away = fx.repo(*offline);
    QCOMPARE(testing::await(away.recordAttendance("c1", "ss1", "s1", "late", kNow)), false);
    QCOMPARE(testing::await(away.getPendingAttendanceCount()), 1);
    // Only the first mark keeps kNowText. The other two are recorded a second later, still ahead
    // of any sync.
    clock.advance(std::chrono::seconds(1));
    QCOMPARE(testing::await(away.recordAttendance("c1", "ss1", "s2", "present", kNow)), false);
    QCOMPARE(testing::await(away.recordAttendance("c1", "ss1", "s4", "excused", kNow)), false);
    QCOMPARE(testing::await(away.getPendingAttendanceCount()), 3);

    // The entry's value is a JSON string that holds the mark's text, not a JSON object;
    // queueText() stores entries the same way.
    const std::optional<Json> stored = queue().get("op-c");
    QVERIFY(stored && stored->is_string());
    QCOMPARE(QString::fromStdString(stored->get<std::string>()), markText("op-c", "s1", "late", kTeacher));
    QCOMPARE(fx.backend.db().rowsWhere("attendance", "session_id", "ss1").size(), 0);

    // A mark that is only queued draws an operation id and no row id. The row ids are drawn while
    // syncing, so op-a gets row-a, op-b row-b and op-c row-c.
    fx.ids.upcoming = {"row-a", "row-b", "row-c"};
    // A new repository finds the marks because they live in the box and not in the object that
    // queued them.
    AttendanceRepository back = fx.repo();
    QCOMPARE(counts(testing::await(back.syncPendingAttendance())), QString("synced 3, failed 0, pending 0"));
    QStringList written;
    for (const auto& r : fx.backend.requestsTo("/rest/v1/attendance", "POST"))
      written << tx::textOf(r.json(), "client_operation_id") + QLatin1Char('>') + tx::textOf(r.json(), "student_id");
    QCOMPARE(written, (QStringList{"op-a>s2", "op-b>s4", "op-c>s1"}));
    const Json row = attendanceRow(fx.backend, "s1");
    QCOMPARE(tx::textOf(row, "status"), QString("late"));
    // The row carries the moment the mark was made, not the moment it was sent; the newer-mark
    // check in the sync depends on that.
    QCOMPARE(tx::textOf(row, "recorded_at"), kNowText);
    QCOMPARE(tx::textOf(row, "recorded_by"), kTeacher);
    QCOMPARE(testing::await(back.getPendingAttendanceCount()), 0);
  }

  // One pass: a good entry goes through; undecodable entries and one the backend refuses fail
  // and stay; another user's entry is neither sent nor counted, so the count can reach 0 for this
  // user. The next pass fails the same ones again. The other user's pass sends that user's entry,
  // fails the undecodable ones (nobody can tell whose they are) and leaves the first user's
  // refused one alone and uncounted.
  void syncCountsWhatWentThroughAndWhatStays() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    // Refuses this one student and leaves other inserts alone, so a failing entry can sit in the
    // same pass as a good one.
    fx.backend.db().setPolicy("attendance", [](const Json& row, const lb::Caller&, const QString& action) {
      return !(action == QLatin1String("insert") && tx::textOf(row, "student_id") == QLatin1String("s-refused"));
    });
    queueText("q1-good", markText("q1-good", "s1", "present", kTeacher));
    queueText("q2-garbage", "{not json");
    // Valid JSON that is not an object, so it fails at a later step than the entry before it,
    // which does not parse at all.
    queueText("q3-list", "[1, 2]");
    Json otherMark = tx::parseJson(markText("q4-other", "s2", "late", kOther).toUtf8());
    // The mark is moved to the other teacher's session and course so that the backend accepts it
    // when that teacher syncs later.
    otherMark["session_id"] = "ss3";
    otherMark["course_id"] = "c2";
    queueText("q4-other", QString::fromUtf8(tx::dumpJson(otherMark)));
    queueText("q5-refused", markText("q5-refused", "s-refused", "absent", kTeacher));
    // Decodes without trouble but is an object where a string is expected. It counts as
    // undecodable even though it names its operation.
    queue().put("q6-no-text", Json{{"operation_id", "q6-no-text"}});
    AttendanceRepository repo = fx.repo();

    // q1-good is synced. q2-garbage, q3-list, q5-refused and q6-no-text fail and stay, which makes
    // four failed and four pending. q4-other appears in none of the numbers.
    QCOMPARE(counts(testing::await(repo.syncPendingAttendance())), QString("synced 1, failed 4, pending 4"));
    QCOMPARE(testing::await(repo.getPendingAttendanceCount()), 4);
    QCOMPARE(tx::textOf(attendanceRow(fx.backend, "s1"), "client_operation_id"), QString("q1-good"));
    QVERIFY(!queue().contains("q1-good"));
    // A look-up would show the id in the query and a write would show it in the body, so both are
    // searched.
    for (const auto& r : fx.backend.requests())
      QVERIFY2(!r.rawQuery.contains("q4-other") && !r.body.contains("q4-other"), qPrintable(r.rawQuery));

    QCOMPARE(counts(testing::await(repo.syncPendingAttendance())), QString("synced 0, failed 4, pending 4"));
    // The four failed entries plus q4-other, which is still stored although the pending count
    // leaves it out.
    QCOMPARE(queue().keys().size(), 5);

    testing::await(fx.client->auth().signOut());
    fx.signIn(kOther);
    // q4-other goes through now. q2-garbage, q3-list and q6-no-text fail again, and q5-refused is
    // left out because its text names the first teacher. Four entries remain in the box while
    // three are counted.
    QCOMPARE(counts(testing::await(fx.repo().syncPendingAttendance())), QString("synced 1, failed 3, pending 3"));
    QCOMPARE(tx::textOf(attendanceRow(fx.backend, "s2", "ss3"), "status"), QString("late"));
    QCOMPARE(tx::textOf(attendanceRow(fx.backend, "s2", "ss3"), "recorded_by"), kOther);
  }

  // An entry whose mark is already on a row (its reply was lost on the way back) leaves the
  // queue without a write.
  void entryAlreadyWrittenIsRemovedWithoutAWrite() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    Json row = tx::parseJson(markText("op-done", "s1", "present", kTeacher).toUtf8());
    row["id"] = "row-done";
    // A row keeps the operation id under another key than the queued text does. The look-up
    // searches this column, so the entry is recognised only if it is filled in.
    row["client_operation_id"] = row["operation_id"];
    row.erase("operation_id");
    fx.backend.db().insert("attendance", row);
    // Same operation id but another status, so a write by mistake would turn the row's present
    // into absent.
    queueText("op-done", markText("op-done", "s1", "absent", kTeacher));
    AttendanceRepository repo = fx.repo();
    QCOMPARE(counts(testing::await(repo.syncPendingAttendance())), QString("synced 1, failed 0, pending 0"));
    // One look-up by operation id settles it; the pair of session and student is not even asked
    // for.
    QCOMPARE(describedRequests(fx.backend), QStringList{kSelectByOperation + "op-done [one]"});
    QCOMPARE(tx::textOf(attendanceRow(fx.backend, "s1"), "status"), QString("present"));
  }

  // A queued mark replaces the student's row only when it was recorded after the row's mark, so
  // a mark queued offline never undoes a later one made meanwhile.
  void queuedMarkNeverOverwritesANewerOne_data() {
    QTest::addColumn<QString>("rowRecordedAt");
    QTest::addColumn<QString>("finalStatus");
    // The queued mark dates from 10:00:00.000, so one millisecond is enough for the row to win and
    // keep its status.
    QTest::addRow("row marked later") << "2025-03-07T10:00:00.001+00:00"
                                      << "absent";
    QTest::addRow("row marked later, with microseconds") << "2025-03-07T10:05:00.123456+00:00"
                                                         << "absent";
    // On a tie the queued mark is written. The two texts differ, +00:00 without milliseconds
    // against .000Z, so moments are compared and not strings.
    QTest::addRow("row marked at the same moment") << "2025-03-07T10:00:00+00:00"
                                                   << "late";
    QTest::addRow("row marked earlier") << "2025-03-07T09:59:59.999Z"
                                        << "late";
    // The empty text is turned into a null recorded_at further down. A row that does not say when
    // it was marked cannot hold off the queued mark.
    QTest::addRow("row without a moment") << ""
                                          << "late";
  }
  void queuedMarkNeverOverwritesANewerOne() {
    QFETCH(QString, rowRecordedAt);
    QFETCH(QString, finalStatus);
    AttendanceRepositoryFixture fx;
    fx.signIn();
    fx.backend.db().insert("attendance",
                           Json{{"id", "row-1"},
                                {"course_id", "c1"},
                                {"student_id", "s1"},
                                {"attendance_date", "2025-03-07"},
                                {"status", "absent"},
                                {"notes", nullptr},
                                {"session_id", "ss1"},
                                {"recorded_at", rowRecordedAt.isEmpty() ? Json() : Json(tx::toStd(rowRecordedAt))},
                                {"method", "manual"},
                                {"recorded_by", "u-teacher"},
                                {"client_operation_id", "op-newer"}});
    queueText("op-queued", markText("op-queued", "s1", "late", kTeacher));
    AttendanceRepository repo = fx.repo();
    // Synced 1 in either case: an entry that loses to a newer row is settled, so it leaves the
    // queue and is not counted as failed.
    QCOMPARE(counts(testing::await(repo.syncPendingAttendance())), QString("synced 1, failed 0, pending 0"));
    const Json row = attendanceRow(fx.backend, "s1");
    QCOMPARE(tx::textOf(row, "status"), finalStatus);
    const bool kept = finalStatus == QLatin1String("absent");
    QCOMPARE(attendanceWrites(fx.backend).size(), kept ? 0 : 1);
    // The operation id shows whose mark the row holds: op-newer when it was left alone, op-queued
    // when it was replaced.
    QCOMPARE(tx::textOf(row, "client_operation_id"), QString(kept ? "op-newer" : "op-queued"));
    // A sync also asks for recorded_at here, which it needs for the comparison. A mark made
    // directly asks for the id alone and replaces the row whatever its time.
    QVERIFY(describedRequests(fx.backend)
                .contains("GET /rest/v1/attendance?select=id,recorded_at&session_id=eq.ss1&student_id=eq.s1 [one]"));
  }

  // Another write of the same student's mark lands between the look-up and the insert: the
  // insert fails on the unique pair and the mark goes onto the row that won.
  void insertLosingARaceUpdatesTheWinningRow() {
    AttendanceRepositoryFixture fx;
    fx.signIn();
    fx.backend.db().insert("attendance", Json{{"id", "row-won"},
                                              {"course_id", "c1"},
                                              {"student_id", "s1"},
                                              {"session_id", "ss1"},
                                              {"status", "absent"},
                                              {"client_operation_id", "op-x"}});
    // The winner stays out of sight until the insert is tried, as if written just then.
    auto hidden = std::make_shared<bool>(true);
    fx.backend.db().setPolicy("attendance", [hidden](const Json& row, const lb::Caller&, const QString& action) {
      // Trying an insert is what uncovers the row, so the look-up before it finds nothing and the
      // one after it finds the winner. The flag is shared through the pointer because the policy
      // may be copied.
      if (action == QLatin1String("insert")) *hidden = false;
      return !(*hidden && tx::textOf(row, "id") == QLatin1String("row-won"));
    });
    // row-lost goes into the insert that fails and must not end up in the table.
    fx.ids.upcoming = {"op-1", "row-lost"};
    AttendanceRepository repo = fx.repo();
    QCOMPARE(testing::await(repo.recordAttendance("c1", "ss1", "s1", "present", kNow)), true);
    const QString pair = QStringLiteral("GET /rest/v1/attendance?select=id&session_id=eq.ss1&student_id=eq.s1 [one]");
    // After the failed insert the whole sequence starts again with the same operation id, which
    // also covers the case where the winning write was this very mark. The second look-up finds
    // row-won, so the mark becomes an update.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{kSelectByOperation + "op-1 [one]", pair, "POST /rest/v1/attendance",
                          kSelectByOperation + "op-1 [one]", pair, "PATCH /rest/v1/attendance?select=id&id=eq.row-won"}));
    QCOMPARE(fx.backend.db().rows("attendance").size(), 2);  // the seeded row of another session and this one
    const Json row = attendanceRow(fx.backend, "s1");
    QCOMPARE(tx::textOf(row, "status"), QString("present"));
    QCOMPARE(tx::textOf(row, "client_operation_id"), QString("op-1"));
  }

  // A process that records marks while the backend is out of reach is killed, twice; every mark
  // it reported queued is still in the queue afterwards, whole, and a later pass sends them all.
  void queueSurvivesAKilledProcess() {
    // A directory of its own, because another process writes to this box and must not share the
    // one init() prepares.
    const QString dir = testing::scratchDir(QStringLiteral("attendance-kill"));
    // The number handed to the writer process at its start, taken from how many entries are stored
    // by then.
    int next = 0;
    QStringList reported;
    // Marks stored but not yet reported when a process died: each death may leave one, and they
    // stay in the queue through the next process's life.
    qsizetype unreported = 0;
    for (int linesBeforeKill : {12, 25}) {
      const auto lines = testing::linesBeforeKill(QStringLiteral(ATTENDANCE_QUEUE_WRITER),
                                                  {dir, QString::number(next), kTeacher}, linesBeforeKill);
      if (!lines) return;
      for (const QByteArray& line : *lines) reported << QString::fromUtf8(line);

      // The store is opened here only after the writer is dead and closed again before the next
      // one starts, so two processes never have it open together.
      tx::BoxStore::initialize(dir);
      tx::Box& box = queue();
      // Goes through the lines of both processes, so the second round also proves that the first
      // one's entries survived another death.
      for (const QString& line : reported) {
        // A reported line holds the operation id, the student and the moment of recording, parted
        // by single blanks.
        const QStringList parts = line.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 3);
        const std::optional<Json> value = box.get(parts[0]);
        QVERIFY2(value && value->is_string(), qPrintable(line));
        const Json mark = tx::parseJson(QByteArray::fromStdString(value->get<std::string>()));
        QCOMPARE(tx::textOf(mark, "student_id"), parts[1]);
        QCOMPARE(tx::textOf(mark, "recorded_at"), parts[2]);
        // Comparing the whole text catches a value cut short or carrying extra keys, which the two
        // field checks above would let pass.
        QCOMPARE(QString::fromStdString(value->get<std::string>()),
                 markText(parts[0], parts[1], "present", kTeacher, parts[2]));
      }
      // At most the mark under way when this process died comes on top of the reported ones and
      // those an earlier death left.
      const qsizetype floor = reported.size() + unreported;
      // Say the first process reported 12 marks and 13 are stored: unreported becomes 1. If the
      // second reports 25 more, the floor is 37 + 1 = 38, and the box may hold 38 or 39.
      QVERIFY2(box.size() == floor || box.size() == floor + 1,
               qPrintable(QStringLiteral("%1 stored, %2 reported, %3 left before")
                              .arg(box.size())
                              .arg(reported.size())
                              .arg(unreported)));
      // Worked out from the totals and not added up, so it already includes what the first death
      // left.
      unreported = box.size() - reported.size();
      next = box.size();
      tx::BoxStore::close();
    }

    tx::BoxStore::initialize(dir);
    AttendanceRepositoryFixture fx;
    // The marked students are the course's: the backend takes marks of its students only.
    for (int i = 0; i < next + 1; ++i)
      fx.backend.db().insert("enrollments", Json{{"course_id", "c1"}, {"student_id", tx::toStd(QStringLiteral("s-%1").arg(i))}, {"status", "active"}});
    // The writer was given kTeacher as its user, so this is the sign-in under which the queued
    // marks are counted and sent.
    fx.signIn();
    AttendanceRepository repo = fx.repo();
    // Read before the sync, because how many marks were stored without being reported differs from
    // run to run.
    const int queued = testing::await(repo.getPendingAttendanceCount());
    QCOMPARE(counts(testing::await(repo.syncPendingAttendance())),
             QStringLiteral("synced %1, failed 0, pending 0").arg(queued));
    // As many rows as queued marks: two marks for the same student would have shared a row and
    // made this number smaller.
    QCOMPARE(fx.backend.db().rowsWhere("attendance", "session_id", "ss1").size(), queued);
  }

 private:
  // Joins the ids of any rows in their given order; reads_data uses it on session rows.
  static QString studentIds(const JsonList& rows) {
    QStringList out;
    for (const Json& row : rows) out << tx::textOf(row, "id");
    return out.join(QLatin1Char(','));
  }
  // Awaits the task and gives the reply as text, so calls with different result types fit into one
  // QString column.
  static QString reply(QCoro::Task<Json>&& task) {
    return QString::fromUtf8(tx::dumpJson(testing::await(std::move(task))));
  }
  // The overload for replies kept in a typed holder. The text is made in the same expression,
  // while the awaited holder still exists.
  static QString reply(QCoro::Task<Held<AttendanceRequestReply>>&& task) {
    return QString::fromUtf8(tx::dumpJson(testing::await(std::move(task)).json()));
  }
};

// Sets up an application object without a GUI, so the tests need no display. The .moc include
// after it is required because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TstAttendanceRepository)
#include "tst_attendance_repository.moc"
