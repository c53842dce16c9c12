// The demo backend's procedures, server functions, buckets and realtime channels answer to the
// same rules as its tables: every case is one request of the demo program's own handler set, sent
// by one of the accounts an attacker (or a user doing their job) has.

#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/demo_backend.h"
#include "localbackend/local_backend.h"
#include "localbackend/realtime_service.h"
#include "localbackend/storage_service.h"
#include "platform/failures/failures.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QWebSocket>
#include <array>

using tx::Json;

namespace {

// Fixed ids, so that cases can name rows before the set-up has run. Those that begin with 0b
// belong to rows this class inserts itself; the others in this first group have to be in the seed,
// and a changed seed breaks the cases that use them.
const QString kRightsAdmin = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kRightsTeacher = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString kRightsStudent = QStringLiteral("00000000-0000-4000-8000-000000000004");
const QString kRightsCourse = QStringLiteral("20000000-0000-4000-8000-000000000001");  // the teacher's
const QString kRightsClassmate = QStringLiteral("0b000000-0000-4000-8000-0000000000c1");
const QString kRightsOtherTeacher = QStringLiteral("0b000000-0000-4000-8000-0000000000c2");
const QString kRightsSuspended = QStringLiteral("0b000000-0000-4000-8000-0000000000c3");
const QString kRightsSuspendedCourse = QStringLiteral("0b000000-0000-4000-8000-0000000000c4");
const QString kRightsSuspendedFee = QStringLiteral("0b000000-0000-4000-8000-0000000000c5");
const QString kRightsBare = QStringLiteral("0b000000-0000-4000-8000-0000000000c6");
// Shared by all accounts that addUser() makes. The seeded accounts have their own passwords,
// listed in initTestCase().
const QString kRightsPassword = QStringLiteral("rights-pass-1");
const QString kRightsOpenSession = QStringLiteral("5a000000-0000-4000-8000-000000000003");
const QString kRightsAttempt = QStringLiteral("53000000-0000-4000-8000-000000000001");  // submitted, not published
const QString kRightsVideo = QStringLiteral("70000000-0000-4000-8000-000000000003");
const QString kRightsPdf = QStringLiteral("7c000000-0000-4000-8000-000000000011");
const QString kRightsParent = QStringLiteral("00000000-0000-4000-8000-000000000005");
const QString kRightsExpired = QStringLiteral("00000000-0000-4000-8000-000000003601");
const QString kRightsExam = QStringLiteral("51000000-0000-4000-8000-000000000001");  // 3.5 points
// A course of the other teacher, which lets that teacher enrol somebody by right before trying to
// go further.
const QString kRightsOtherCourse = QStringLiteral("0b000000-0000-4000-8000-0000000000c7");
const QString kRightsPending = QStringLiteral("0b000000-0000-4000-8000-0000000000c8");  // asked to join only
const QString kRightsApplication = QStringLiteral("0b000000-0000-4000-8000-0000000000c9");
// A teacher whose permission flags the flag cases switch, with a row of each kind it may write.
const QString kFlagTeacher = QStringLiteral("0f000000-0000-4000-8000-000000000001");
// The rows of this group hang together: the student is enrolled in the course, the enrolment has a
// fee, and the fee has payments. A case that removes one of them takes it away from the cases that
// follow.
const QString kFlagStudent = QStringLiteral("0f000000-0000-4000-8000-000000000002");
const QString kFlagCourse = QStringLiteral("0f000000-0000-4000-8000-000000000003");
const QString kFlagEnrollment = QStringLiteral("0f000000-0000-4000-8000-000000000004");
const QString kFlagFee = QStringLiteral("0f000000-0000-4000-8000-000000000005");
const QString kFlagPayment = QStringLiteral("0f000000-0000-4000-8000-000000000006");
const QString kFlagAssignment = QStringLiteral("0f000000-0000-4000-8000-000000000007");
const QString kFlagExam = QStringLiteral("0f000000-0000-4000-8000-000000000008");
const QString kFlagBank = QStringLiteral("0f000000-0000-4000-8000-000000000009");
const QString kFlagNote = QStringLiteral("0f000000-0000-4000-8000-00000000000a");

// The can_delete_payment case really deletes kFlagPayment once its flag is on. Later update checks
// still need a payment of this teacher, and they use this one.
const QString kFlagKeptPayment = QStringLiteral("0f000000-0000-4000-8000-00000000000c");  // never deleted
const QString kFlagChatMessage = QStringLiteral("0f000000-0000-4000-8000-00000000000b");  // the flag student's
// The teacher's timetable and attendance, with a student of its course and one of another teacher's.
const QString kSecStudent = QStringLiteral("0c000000-0000-4000-8000-000000000001");
const QString kSecEnrollment = QStringLiteral("0c000000-0000-4000-8000-000000000002");
// Joins the pending student to the other teacher's course. The teacher of kSection must not be
// able to place this enrolment there.
const QString kSecForeignEnrollment = QStringLiteral("0c000000-0000-4000-8000-000000000003");  // other teacher's
const QString kSection = QStringLiteral("0c000000-0000-4000-8000-000000000004");
// Both placements tie the same enrolment to the same section. One has no end and the other ended,
// so clearing the end of the second would give the enrolment two open placements.
const QString kOpenPlacement = QStringLiteral("0c000000-0000-4000-8000-000000000005");
const QString kEndedPlacement = QStringLiteral("0c000000-0000-4000-8000-000000000006");
// Both slots are on the same weekday in the same section, 05:00 to 06:00 and 07:00 to 08:00. They
// do not overlap until a case moves the late one.
const QString kEarlySlot = QStringLiteral("0c000000-0000-4000-8000-000000000007");
const QString kLateSlot = QStringLiteral("0c000000-0000-4000-8000-000000000008");
const QString kAttendance = QStringLiteral("0c000000-0000-4000-8000-000000000009");
const QString kHiddenExam = QStringLiteral("0c000000-0000-4000-8000-00000000000a");  // not published
const QString kAdminReply = QStringLiteral("45100000-0000-4000-8000-000000000004");   // on the teacher's ticket
const QString kTeacherMessage = QStringLiteral("7b000000-0000-4000-8000-000000000002");  // to the student
const QString kGradedSubmission = QStringLiteral("11000000-0000-4000-8000-000000000503");  // the student's

// The set-up makes one assistant for each key, holding that key alone, so that a case shows what a
// single key opens. A key added here becomes a further caller in every test that goes through the
// roles.
const QStringList kRightsAssistantKeys = {"manage_teachers", "manage_students",      "manage_courses",
                                    "support",         "teacher_permissions",  "teacher_applications",
                                    "manage_users",    "subscriptions",        "releases",
                                    "storage_management", "storage_files",     "subscription_finance"};

// The prefix keeps a key apart from the plain roles: the key support is the caller key:support.
QString rightsKeyRole(const QString& key) { return QStringLiteral("key:") + key; }

// Every caller of the table: the README's accounts and those made here.
QStringList rightsEveryRole() {
  // Ten fixed callers and one for each of the twelve keys make 22. The pending student, the flag
  // teacher and the flag student hold tokens too but are left out, so the tests that go through
  // all roles do not ask them.
  QStringList roles = {"anonymous", "student", "classmate", "parent", "teacher", "other teacher", "expired teacher",
                       "suspended teacher", "bare assistant", "admin"};
  for (const QString& key : kRightsAssistantKeys) roles << rightsKeyRole(key);
  return roles;
}

}  // namespace

// One backend, seeded once, serves all the tests, and changes made by one test stay for the next.
// Qt Test runs the slots in the order they are declared, and some cases rely on it: calls()
// publishes an attempt that requests() then finds published, and it needs the classmate to have
// one teacher, which a story in chains() ends. A request goes through send(), call() or upload()
// straight into the backend's handler; the realtime tests also open real sockets. Rows put in
// through db() do not pass through a request.
class TstDemoRights : public QObject {
  Q_OBJECT
  std::unique_ptr<lb::LocalBackend> backend;
  // A role without an entry falls back to the publishable key, so a mistyped role acts as the
  // anonymous caller. The set-up therefore checks that each listed role except anonymous has a
  // token.
  QHash<QString, QString> tokens;  // by role; none for "anonymous"

  // Builds the request by hand and passes it to the backend without a network. The target is split
  // at its first question mark into path and query. The default prefer header asks for the changed
  // rows in the answer, which is how the tests tell a write that reached a row from one that
  // reached none.
  lb::Reply send(const QString& who, const QString& method, const QString& target, const QByteArray& body = {},
                 const QString& token = {}, const QByteArray& prefer = "return=representation") {
    lb::Request r;
    r.method = method;
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    r.path = q < 0 ? target : target.left(q);
    r.rawQuery = q < 0 ? QString() : target.mid(q + 1);
    // Splits each part at its first equals sign and leaves later ones in the value: id=eq.5
    // becomes the pair id and eq.5. Nothing is percent-decoded here, so targets are written in
    // plain characters.
    for (const QString& part : r.rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts))
      r.query.append({part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1)});
    // An explicit token wins over the role's stored one, and a role without a token uses the
    // publishable key.
    const QString bearer = !token.isEmpty() ? token : tokens.value(who, backend->publishableKey());
    r.headers = {{"apikey", backend->publishableKey().toUtf8()},
                 {"authorization", "Bearer " + bearer.toUtf8()},
                 {"content-type", "application/json"},
                 {"prefer", prefer}};
    r.body = body;
    return backend->handle(r);
  }
  // Asks as the anonymous caller, since an account has no token before it signs in.
  lb::Reply signIn(const QString& email, const QString& password) {
    return send(QStringLiteral("anonymous"), QStringLiteral("POST"), QStringLiteral("/auth/v1/token?grant_type=password"),
                tx::dumpJson(Json{{"email", tx::toStd(email)}, {"password", tx::toStd(password)}}));
  }
  // Returns an empty string when the sign-in is turned down. Callers that need the token must
  // check for that.
  QString tokenOf(const QString& email, const QString& password) {
    const lb::Reply reply = signIn(email, password);
    return reply.status == 200 ? tx::textOf(tx::parseJson(reply.body), "access_token") : QString();
  }
  // Creates the sign-in account and the profile row under one id, because the rules look a caller
  // up by it. The status goes into the profile alone; the account is made the same way for active
  // and suspended people.
  void addUser(const QString& role, const QString& id, const char* profileRole, const char* status = "active") {
    const QString email = id + QStringLiteral("@example.test");
    backend->auth().createUser(email, kRightsPassword, Json::object(), Json::object(), id);
    backend->db().insert(QStringLiteral("profiles"), Json{{"id", tx::toStd(id)},
                                                          {"email", tx::toStd(email)},
                                                          {"full_name", "x"},
                                                          {"phone", "0599000000"},
                                                          {"role", profileRole},
                                                          {"status", status}});
    // With an empty role the person exists merely as rows and no token is stored. The sign-in
    // comes last, after the profile has been inserted.
    if (!role.isEmpty()) tokens.insert(role, tokenOf(email, kRightsPassword));
  }
  // A subscription that runs now, as the teacher's gate reads it.
  void subscribe(const QString& teacher) {
    // The subscription's id is the teacher's with its first two characters replaced by 0e, so
    // 0f000000-… becomes 0e000000-…. Two teachers whose ids differ only in those two characters
    // would collide. The period from 2000 to 2999 keeps the subscription running whatever the
    // clock says.
    backend->db().insert(QStringLiteral("teacher_subscriptions"), Json{{"id", tx::toStd(QStringLiteral("0e") + teacher.mid(2))},
                                                                       {"teacher_id", tx::toStd(teacher)},
                                                                       {"status", "active"},
                                                                       {"starts_at", "2000-01-01T00:00:00Z"},
                                                                       {"ends_at", "2999-12-31T00:00:00Z"}});
  }
  // An assistant is a staff profile together with an active row that lists its permission keys. An
  // empty list gives an assistant without any key, which is what the bare assistant is.
  void addAssistant(const QString& role, const QString& id, const Json& keys) {
    backend->db().insert(QStringLiteral("admin_assistants"),
                         Json{{"user_id", tx::toStd(id)}, {"is_active", true}, {"permissions", keys}});
    addUser(role, id, "staff");
  }
  // Refused: the gate's (or a rule's) 401 or 403, or the function's own word that it may not.
  static bool refused(const lb::Reply& reply) {
    // Other error statuses do not count as a refusal here. A call that the rules let through and
    // whose handler then answers 400 to a useless argument is therefore allowed in the sense of
    // the calls table.
    return reply.status == 401 || reply.status == 403 || QString::fromUtf8(reply.body).contains(QStringLiteral("غير مصرح"));
  }
  // Refused, or a table answer that reached no row.
  static bool refusedOrEmpty(const lb::Reply& reply) {
    // Wider than refused(): any status from 400 up counts, so a malformed request would pass for a
    // refusal. Cases should pair a refused step with one that succeeds on the same row where they
    // can.
    if (reply.status >= 400 || refused(reply)) return true;
    // An empty body with a good status counts as reached, and so does a body that is not JSON.
    // Only an empty JSON array says that no row was found.
    if (reply.body.isEmpty()) return false;
    try {
      const Json answer = tx::parseJson(reply.body);
      return answer.is_array() && answer.empty();
    } catch (...) {
      return false;
    }
  }
  // A storage upload of a file of this content type, never overwriting.
  lb::Reply upload(const QString& who, const QString& path, const QByteArray& type,
                   const QByteArray& bytes = "<script>alert(1)</script>") {
    // The path starts with the bucket's name, followed by the object's own path. The content type
    // is the caller's to choose and the bytes stay the same by default, so two uploads can differ
    // in their type alone.
    lb::Request r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/storage/v1/object/") + path;
    r.headers = {{"apikey", backend->publishableKey().toUtf8()},
                 {"authorization", "Bearer " + tokens.value(who, backend->publishableKey()).toUtf8()},
                 {"content-type", type},
                 {"x-upsert", "false"}};
    r.body = bytes;
    return backend->handle(r);
  }
  lb::Reply call(const QString& who, const QString& name, const Json& args) {
    // The name decides the address: a hyphen marks a server function, as in admin-create-teacher,
    // and names without one go to the procedures, as in publish_exam_result. A function registered
    // without a hyphen would be looked for among the procedures.
    const bool function = name.contains(QLatin1Char('-'));
    return send(who, QStringLiteral("POST"),
                (function ? QStringLiteral("/functions/v1/") : QStringLiteral("/rest/v1/rpc/")) + name,
                tx::dumpJson(args));
  }

 private slots:
  void initTestCase() {
    const QString media = testing::scratchDir(QStringLiteral("demo-rights-media"));
    QDir(media).mkpath(QStringLiteral("360p"));
    // The single segment that playbackSessionsAreTheirOwners() streams: variant 360p, index 0. It
    // is closed before the backend is given the folder, so its bytes are on disk.
    QFile segment(media + QStringLiteral("/360p/0.mp4"));
    QVERIFY(segment.open(QIODevice::WriteOnly));
    segment.write("segment-0");
    segment.close();

    backend = std::make_unique<lb::LocalBackend>();
    // Plain requests are handed to the backend directly and would work without this. The socket
    // tests connect to its address and need it listening.
    QVERIFY(backend->listen());
    // The seed goes in before the rows below, which refer to the seeded teacher, student and
    // course.
    backend->loadSeed(testing::demoSeed());
    lb::installAccessRules(*backend);
    lb::registerDemoBackend(*backend, media);

    const QHash<QString, QPair<QString, QString>> readme = {
        {"admin", {"admin@talvorix.demo", "demo-admin-2026"}},
        {"teacher", {"teacher@talvorix.demo", "demo-teacher-2026"}},
        {"expired teacher", {"expired-teacher@talvorix.demo", "demo-expired-2026"}},
        {"student", {"student@talvorix.demo", "demo-student-2026"}},
        {"parent", {"parent@talvorix.demo", "demo-parent-2026"}},
    };
    for (auto it = readme.cbegin(); it != readme.cend(); ++it) {
      tokens.insert(it.key(), tokenOf(it.value().first, it.value().second));
      // Stops here if a seeded account cannot sign in. An empty token would otherwise make the
      // cases that expect a refusal pass for the wrong reason.
      QVERIFY2(!tokens.value(it.key()).isEmpty(), qPrintable(it.key()));
    }
    // Seeded as the service role.
    addUser(QStringLiteral("classmate"), kRightsClassmate, "student");
    // Makes the classmate a full member of the teacher's course, beside the seeded student. Many
    // cases set these two against each other: same course, different person.
    backend->db().insert(QStringLiteral("enrollments"), Json{{"course_id", tx::toStd(kRightsCourse)},
                                                             {"student_id", tx::toStd(kRightsClassmate)},
                                                             {"status", "active"}});
    addUser(QStringLiteral("other teacher"), kRightsOtherTeacher, "teacher");
    // The account can sign in although its profile is suspended; the check at the end of this
    // set-up needs its token. What it is refused later is refused by the rules, not for want of a
    // sign-in.
    addUser(QStringLiteral("suspended teacher"), kRightsSuspended, "teacher", "suspended");
    // The suspended teacher gets a course, an enrolled student and a monthly fee of its own. Its
    // payment is then refused for its standing, not because there was nothing to pay for.
    backend->db().insert(QStringLiteral("courses"), Json{{"id", tx::toStd(kRightsSuspendedCourse)},
                                                         {"title", "x"},
                                                         {"teacher_id", tx::toStd(kRightsSuspended)}});
    // The enrolment is inserted without an id, so the fee below takes the id from the row that
    // comes back.
    const Json enrollment = backend->db().insert(QStringLiteral("enrollments"),
                                                 Json{{"course_id", tx::toStd(kRightsSuspendedCourse)},
                                                      {"student_id", tx::toStd(kRightsStudent)},
                                                      {"status", "active"}});
    backend->db().insert(QStringLiteral("enrollment_monthly_fees"), Json{{"id", tx::toStd(kRightsSuspendedFee)},
                                                                         {"enrollment_id", tx::field(enrollment, "id")},
                                                                         {"fee_month", "2026-01-01"},
                                                                         {"amount", 100}});
    // The other teacher is open (active and subscribed) and may set passwords: what stops it is
    // whose students they are.
    subscribe(kRightsOtherTeacher);
    backend->db().insert(QStringLiteral("teacher_permissions"),
                         Json{{"teacher_id", tx::toStd(kRightsOtherTeacher)}, {"can_change_student_password", true}});
    // Gives the other teacher a place of its own to enrol students, which a story in chains() uses
    // to get a student onto its list.
    backend->db().insert(QStringLiteral("courses"), Json{{"id", tx::toStd(kRightsOtherCourse)},
                                                         {"title", "x"},
                                                         {"teacher_id", tx::toStd(kRightsOtherTeacher)}});
    // The seed may already hold these rows, so each is inserted only when none is found.
    for (const QString& id : {kRightsStudent, kRightsClassmate})
      if (backend->db().rowsWhere(QStringLiteral("students"), QStringLiteral("id"), Json(tx::toStd(id))).empty())
        backend->db().insert(QStringLiteral("students"), Json{{"id", tx::toStd(id)}});
    // This account has merely asked to join the teacher's course. Cases use it to show that a
    // pending enrolment does not make somebody the teacher's student.
    addUser(QStringLiteral("pending student"), kRightsPending, "student");
    backend->db().insert(QStringLiteral("enrollments"), Json{{"course_id", tx::toStd(kRightsCourse)},
                                                             {"student_id", tx::toStd(kRightsPending)},
                                                             {"status", "pending"}});
    // The application names no account, so a case can try to attach one to it afterwards.
    backend->db().insert(QStringLiteral("teacher_applications"), Json{{"id", tx::toStd(kRightsApplication)},
                                                                      {"full_name", "x"},
                                                                      {"email", "applicant@example.test"},
                                                                      {"status", "pending"}});
    addUser(QStringLiteral("flag teacher"), kFlagTeacher, "teacher");
    // With an active profile and a running subscription, nothing but the permission flags stands
    // between this teacher and its own rows.
    subscribe(kFlagTeacher);
    addUser(QStringLiteral("flag student"), kFlagStudent, "student");
    lb::Database& db = backend->db();
    db.insert(QStringLiteral("students"), Json{{"id", tx::toStd(kFlagStudent)}});
    db.insert(QStringLiteral("courses"),
              Json{{"id", tx::toStd(kFlagCourse)}, {"title", "x"}, {"teacher_id", tx::toStd(kFlagTeacher)}});
    db.insert(QStringLiteral("enrollments"), Json{{"id", tx::toStd(kFlagEnrollment)},
                                                  {"course_id", tx::toStd(kFlagCourse)},
                                                  {"student_id", tx::toStd(kFlagStudent)},
                                                  {"status", "active"}});
    // The fee is 100. The two payments of 5 below and the one of 1 that the can_add_payment case
    // adds come to 11, so an ordinary payment still fits and a refused one is refused for another
    // reason.
    db.insert(QStringLiteral("enrollment_monthly_fees"), Json{{"id", tx::toStd(kFlagFee)},
                                                              {"enrollment_id", tx::toStd(kFlagEnrollment)},
                                                              {"fee_month", "2026-01-01"},
                                                              {"amount", 100}});
    db.insert(QStringLiteral("enrollment_payments"), Json{{"id", tx::toStd(kFlagPayment)},
                                                          {"monthly_fee_id", tx::toStd(kFlagFee)},
                                                          {"amount", 5},
                                                          {"created_by", tx::toStd(kFlagTeacher)}});
    db.insert(QStringLiteral("assignments"),
              Json{{"id", tx::toStd(kFlagAssignment)}, {"course_id", tx::toStd(kFlagCourse)}, {"title", "x"}});
    db.insert(QStringLiteral("exams"),
              Json{{"id", tx::toStd(kFlagExam)}, {"course_id", tx::toStd(kFlagCourse)}, {"title", "x"}});
    db.insert(QStringLiteral("question_bank"), Json{{"id", tx::toStd(kFlagBank)}, {"teacher_id", tx::toStd(kFlagTeacher)}});
    db.insert(QStringLiteral("user_notes_stickers"),
              Json{{"id", tx::toStd(kFlagNote)}, {"user_id", tx::toStd(kFlagTeacher)}, {"content", "x"}});
    db.insert(QStringLiteral("enrollment_payments"), Json{{"id", tx::toStd(kFlagKeptPayment)},
                                                          {"monthly_fee_id", tx::toStd(kFlagFee)},
                                                          {"amount", 5},
                                                          {"created_by", tx::toStd(kFlagTeacher)}});
    db.insert(QStringLiteral("course_chat_messages"), Json{{"id", tx::toStd(kFlagChatMessage)},
                                                          {"course_id", tx::toStd(kFlagCourse)},
                                                          {"sender_id", tx::toStd(kFlagStudent)},
                                                          {"message_text", "x"}});
    // Needed as a student of the course but not as a caller, hence no role.
    addUser({}, kSecStudent, "student");
    db.insert(QStringLiteral("enrollments"), Json{{"id", tx::toStd(kSecEnrollment)},
                                                  {"course_id", tx::toStd(kRightsCourse)},
                                                  {"student_id", tx::toStd(kSecStudent)},
                                                  {"status", "active"}});
    // The same person who is pending in the teacher's course is an active student here, at the
    // other teacher's.
    db.insert(QStringLiteral("enrollments"), Json{{"id", tx::toStd(kSecForeignEnrollment)},
                                                  {"course_id", tx::toStd(kRightsOtherCourse)},
                                                  {"student_id", tx::toStd(kRightsPending)},
                                                  {"status", "active"}});
    db.insert(QStringLiteral("course_sections"), Json{{"id", tx::toStd(kSection)},
                                                      {"course_id", tx::toStd(kRightsCourse)},
                                                      {"name", "x"},
                                                      {"is_active", true},
                                                      {"created_by", tx::toStd(kRightsTeacher)}});
    // A null end means that the placement is still open, and a timestamp that it has ended. Both
    // rows share section and enrolment, so they differ in their end alone.
    for (const auto& [id, ended] : {std::pair{kOpenPlacement, Json()}, std::pair{kEndedPlacement, Json("2026-01-01T00:00:00Z")}})
      db.insert(QStringLiteral("section_enrollments"), Json{{"id", tx::toStd(id)},
                                                            {"section_id", tx::toStd(kSection)},
                                                            {"enrollment_id", tx::toStd(kSecEnrollment)},
                                                            {"assigned_by", tx::toStd(kRightsTeacher)},
                                                            {"ended_at", ended}});
    // Weekday, section and start of validity are the same for both slots, so the times alone
    // decide whether they clash.
    for (const auto& [id, from, to] : {std::tuple{kEarlySlot, "05:00:00", "06:00:00"}, std::tuple{kLateSlot, "07:00:00", "08:00:00"}})
      db.insert(QStringLiteral("section_schedule"), Json{{"id", tx::toStd(id)},
                                                         {"section_id", tx::toStd(kSection)},
                                                         {"weekday", 6},
                                                         {"starts_at", from},
                                                         {"ends_at", to},
                                                         {"effective_from", "2026-01-01"},
                                                         {"is_active", true},
                                                         {"created_by", tx::toStd(kRightsTeacher)}});
    // Gives the teacher a record it may correct, on which a case can then try to exchange the
    // student.
    db.insert(QStringLiteral("attendance"), Json{{"id", tx::toStd(kAttendance)},
                                                 {"course_id", tx::toStd(kRightsCourse)},
                                                 {"student_id", tx::toStd(kSecStudent)},
                                                 {"attendance_date", "2026-01-05"},
                                                 {"status", "present"},
                                                 {"recorded_by", tx::toStd(kRightsTeacher)}});
    // The exam is in a course the student belongs to, so an attempt on it can be refused only for
    // the exam's own state and not for want of membership.
    db.insert(QStringLiteral("exams"), Json{{"id", tx::toStd(kHiddenExam)},
                                            {"course_id", tx::toStd(kRightsCourse)},
                                            {"title", "x"},
                                            {"is_published", false}});
    addAssistant(QStringLiteral("bare assistant"), kRightsBare, Json::array());
    // Numbers the assistants' ids with two digits, 01 for the first key up to 12 for the last. Two
    // digits are enough for 99 keys; beyond that the id would grow longer than the others.
    int n = 0;
    for (const QString& key : kRightsAssistantKeys)
      addAssistant(rightsKeyRole(key), QStringLiteral("0b000000-0000-4000-8000-0000000001%1").arg(++n, 2, 10, QLatin1Char('0')),
                   Json::array({tx::toStd(key)}));
    // Covers the accounts made here as well as the seeded ones, the suspended teacher among them.
    // Without this check a failed sign-in would show up as a long list of odd results later.
    for (const QString& role : rightsEveryRole())
      QVERIFY2(role == QLatin1String("anonymous") || !tokens.value(role).isEmpty(), qPrintable(role));
  }

  // A name registered twice stops the set-up instead of one handler silently answering for another.
  void doubleRegistrationStopsTheStart() {
    // Uses a backend of its own, because a name registered twice on the shared one would disturb
    // the tests that follow.
    lb::LocalBackend fresh;
    lb::registerDemoBackend(fresh);
    QVERIFY_THROWS_EXCEPTION(tx::StateError, lb::registerDemoBackend(fresh));
    // Nor does a later plain registration take a name of the set over: a stand-in says so.
    QVERIFY_THROWS_EXCEPTION(tx::StateError, fresh.registerRpcResult(QStringLiteral("publish_exam_result"), Json()));
    // Replacing is the one way shown here to take over a name that is already registered, and it
    // has to go through without throwing.
    fresh.replaceRpc(QStringLiteral("publish_exam_result"), [](const Json&, const lb::Caller&) { return lb::Reply::empty(); });
    // A backend with nothing registered shows that the strict setting alone brings about the
    // refusal, without the demo set. The first registration of f must succeed and the second must
    // throw.
    lb::LocalBackend strict;
    strict.setStrictRegistration(true);
    strict.registerFunction(QStringLiteral("f"), [](const lb::Request&, const lb::Caller&) { return lb::Reply::empty(); });
    QVERIFY_THROWS_EXCEPTION(
        tx::StateError,
        strict.registerFunction(QStringLiteral("f"), [](const lb::Request&, const lb::Caller&) { return lb::Reply::empty(); }));
    // Every procedure and function of the set says who may call it.
    const QStringList ruled = lb::ruledCallNames();
    // Checks one direction: no registered name is without a rule. The other direction, that each
    // rule has a case, is checked at the end of calls_data().
    QStringList unruled;
    for (const QString& name : fresh.rpcNames() + fresh.functionNames())
      if (!ruled.contains(name)) unruled << name;
    QCOMPARE(unruled, QStringList());
  }

  // Role x procedure or function -> allowed or refused. "Allowed" means the rules let the call
  // through: the handler may still turn down arguments the cases make harmless on purpose.
  void calls_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("args");
    QTest::addColumn<bool>("allowed");
    // Collects the names that have rows, to be held against the backend's own list at the end.
    QSet<QString> covered;
    const QStringList roles = rightsEveryRole();
    QStringList signedInRoles = roles;
    signedInRoles.removeAll(QStringLiteral("anonymous"));
    const QStringList students = {"student", "classmate"};
    // Four teachers in different standing: open, open but with other courses, with an expired
    // subscription, and suspended. A case that lists them all says that the call does not depend
    // on that standing.
    const QStringList teachers = {"teacher", "other teacher", "expired teacher", "suspended teacher"};
    // Adds one row for each of the 22 callers. The list names those who are let through, and
    // everyone else is expected to be refused, so a caller forgotten in the list shows up as a
    // failure. The label keeps the row names apart when one function is asked about several
    // targets.
    auto add = [&](const QString& name, const Json& args, const QStringList& allowed, const QString& label = {}) {
      covered.insert(name);
      for (const QString& who : roles)
        QTest::addRow("%s %s%s", qPrintable(who), qPrintable(name), qPrintable(label))
            << who << name << QString::fromUtf8(tx::dumpJson(args)) << allowed.contains(who);
    };
    const std::string course = tx::toStd(kRightsCourse);
    // every account, about itself
    add("student_can_access_portal", Json::object(), signedInRoles);
    add("admin_assistant_my_permissions", Json::object(), signedInRoles);
    add("talvorix_student_can_see_course_chat", Json{{"p_course_id", course}}, signedInRoles);
    // students
    add("student_presence_heartbeat", Json::object(), students);
    // A request id of "none" matches nothing, so the call gets past the rules and changes nothing.
    add("student_confirm_attendance_request", Json{{"p_request_id", "none"}}, students);
    add("get_student_private_messaging_teachers", Json::object(), students);
    add("submit_course_withdrawal_request", Json{{"p_enrollment_id", "30000000-0000-4000-8000-000000000001"}},
        {"student"});
    // teachers, on their own courses
    add("teacher_get_student_presence", Json::object(), teachers);
    add("teacher_get_my_storage_summary", Json::object(), teachers);
    // The suspended teacher is missing here while the expired one is present: asking for a new
    // subscription is what an expired teacher still has to be able to do.
    add("teacher_submit_subscription_request", Json{{"p_plan_id", "none"}},
        {"teacher", "other teacher", "expired teacher"});
    add("teacher_create_attendance_qr", Json{{"p_session_id", tx::toStd(kRightsOpenSession)}, {"p_valid_minutes", 0}},
        {"teacher"});
    add("teacher_create_attendance_confirmation",
        Json{{"p_session_id", tx::toStd(kRightsOpenSession)}, {"p_valid_minutes", 0}}, {"teacher"});
    // From here on, cases that name the course list a single teacher, because the course belongs
    // to that one. The title and body are left empty.
    add("send_course_notification", Json{{"p_course_id", course}, {"p_title", ""}, {"p_body", ""}}, {"teacher"});
    add("teacher_add_student_to_course", Json{{"p_course_id", course}, {"p_student_id", "none"}}, {"teacher"});
    add("teacher_search_students", Json{{"p_course_id", course}, {"p_search", "zzzz"}}, {"teacher"});
    add("review_course_withdrawal_request",
        Json{{"p_request_id", "7e000000-0000-4000-8000-000000000001"}, {"p_decision", "none"}}, {"teacher"});
    // This one has real arguments and takes effect: the attempt is published from here on, which
    // the rows in requests_data() about the student's attempt take into account.
    add("publish_exam_result", Json{{"p_attempt_id", tx::toStd(kRightsAttempt)}}, {"teacher", "admin"});
    add("talvorix_chat_update_settings",
        Json{{"p_course_id", course},
             {"p_is_enabled", true},
             {"p_posting_enabled", true},
             {"p_attachments_enabled", true},
             {"p_max_attachment_size_bytes", 10485760}},
        {"teacher"});
    add("talvorix_chat_set_member_frozen",
        Json{{"p_course_id", course}, {"p_student_id", "none"}, {"p_is_frozen", false}}, {"teacher"});
    add("talvorix_chat_assign_admin", Json{{"p_course_id", course}, {"p_user_id", "none"}}, {"teacher"});
    add("talvorix_chat_delete_message", Json{{"p_course_id", course}, {"p_message_id", "none"}}, {"teacher"});
    // materials and the protected video: the course's members
    add("get-watermarked-material", Json{{"materialId", tx::toStd(kRightsPdf)}},
        {"student", "classmate", "teacher", "admin", rightsKeyRole("manage_courses")});
    // Narrower than the row above for the marked document: neither the administrator nor the
    // assistant for courses may open a playback session.
    add("kyr-create-playback-session", Json{{"materialId", tx::toStd(kRightsVideo)}},
        {"student", "classmate", "teacher"});
    // passwords
    add("admin-change-teacher-password", Json{{"userId", tx::toStd(kRightsClassmate)}, {"password", "x"}},
        {"teacher", "admin", rightsKeyRole("manage_students")}, " of a student");
    // The function is the same as in the rows before, but the right depends on whose password it
    // is. A student's is open to the student's teacher and the students key, a teacher's to the
    // teachers key, and the administrator's to nobody in this table.
    add("admin-change-teacher-password", Json{{"targetId", tx::toStd(kRightsTeacher)}, {"password", "x"}},
        {"admin", rightsKeyRole("manage_teachers")}, " of a teacher");
    add("admin-change-teacher-password", Json{{"targetId", tx::toStd(kRightsAdmin)}, {"password", "x"}}, {},
        " of the administrator");
    // the administration
    add("admin-check-teacher", Json{{"teacherId", ""}}, {"admin"});
    add("admin-create-teacher", Json::object(), {"admin", rightsKeyRole("manage_teachers")});
    add("admin-create-student", Json::object(), {"admin", rightsKeyRole("manage_students")});
    add("admin-create-assistant", Json::object(), {"admin"});
    // A wrong confirmation keeps the call from deleting anybody, while the rules are still asked
    // first.
    add("admin-delete-account", Json{{"confirmation", "no"}}, {"admin", rightsKeyRole("manage_users")});
    add("admin_preview_account_deletion", Json{{"p_user_id", "none"}}, {"admin", rightsKeyRole("manage_users")});
    add("admin_assistant_list", Json::object(), {"admin"});
    add("admin_assistant_set_status", Json{{"p_assistant_id", "none"}}, {"admin"});
    add("admin_assistant_set_permissions", Json{{"p_assistant_id", "none"}}, {"admin"});
    add("admin_list_users", Json::object(), {"admin"});
    // The two lists exclude each other: the administrator is refused by the assistants' procedure,
    // and the assistant by the administrator's. The pairs further down follow the same pattern.
    add("admin_assistant_list_users", Json::object(), {rightsKeyRole("manage_users")});
    // Seven keys may list the teachers, each for its own page; the administrator is not among
    // them, since this is the assistants' procedure.
    QStringList teacherListers;
    for (const char* key : {"manage_teachers", "manage_courses", "teacher_permissions", "subscriptions",
                            "subscription_finance", "storage_management", "storage_files"})
      teacherListers << rightsKeyRole(QString::fromLatin1(key));
    add("admin_assistant_list_teachers", Json::object(), teacherListers);
    add("admin_list_storage_objects", Json{{"p_limit", 1}}, {"admin", rightsKeyRole("storage_files")});
    add("admin-delete-storage-object", Json::object(), {"admin", rightsKeyRole("storage_files")});
    const QStringList finance = {"admin", rightsKeyRole("subscription_finance")};
    add("admin_get_teacher_subscription_finance", Json::object(), finance);
    add("admin_record_teacher_subscription_payment", Json{{"p_subscription_id", "none"}}, finance);
    add("admin_update_teacher_subscription_dates", Json{{"p_subscription_id", "none"}}, finance);
    add("admin_publish_app_release", Json{{"p_platform", "none"}}, {"admin"});
    // Each entry stands for two procedures with the same arguments: admin_ plus the suffix for the
    // administrator, and admin_assistant_ plus the suffix for the holders of the named keys. Ten
    // entries give twenty procedures.
    const struct {
      const char* suffix;
      Json args;
      QStringList keys;
    } pairs[] = {
        {"get_active_teachers", Json::object(), {"manage_teachers"}},
        {"get_teacher_storage_usage", Json::object(), {"manage_teachers", "storage_management"}},
        {"set_teacher_storage_quota", Json{{"p_quota_bytes", 0}}, {"manage_teachers", "storage_management"}},
        {"update_teacher_permissions", Json{{"p_teacher_id", "none"}}, {"manage_teachers", "teacher_permissions"}},
        {"update_teacher_private_messaging", Json{{"p_teacher_id", "none"}}, {"manage_teachers"}},
        {"update_teacher_status", Json{{"p_status", "none"}}, {"manage_teachers"}},
        {"update_teacher_profile", Json{{"p_full_name", ""}}, {"manage_teachers"}},
        {"transfer_course", Json{{"p_course_id", course}, {"p_new_teacher_id", "none"}},
         {"manage_teachers", "manage_courses"}},
        {"approve_teacher_application", Json{{"p_application_id", "none"}}, {"teacher_applications"}},
        {"review_teacher_subscription_request", Json{{"p_request_id", "none"}}, {"subscriptions"}},
    };
    // For transfer_course this adds admin_transfer_course, open to the administrator alone, and
    // admin_assistant_transfer_course, open to the assistants with manage_teachers or
    // manage_courses. With 22 callers each entry makes 44 rows.
    for (const auto& p : pairs) {
      add(QStringLiteral("admin_") + QLatin1String(p.suffix), p.args, {"admin"});
      QStringList holders;
      for (const QString& key : p.keys) holders << rightsKeyRole(key);
      add(QStringLiteral("admin_assistant_") + QLatin1String(p.suffix), p.args, holders);
    }
    // The playback session's own checks (its owner) are in playbackSessionsAreTheirOwners.
    add("kyr-stream-segment", Json::object(), {}, " (anonymous)");
    add("kyr-revoke-playback-session", Json::object(), {}, " (anonymous)");
    // Their rows look at the anonymous caller alone, so they are not counted as covered. The
    // search below leaves out names with this prefix.
    covered.remove(QStringLiteral("kyr-stream-segment"));
    covered.remove(QStringLiteral("kyr-revoke-playback-session"));
    // A rule added to the backend without a case in this table ends up in this list and fails the
    // data function, which names it.
    QStringList missing;
    for (const QString& name : lb::ruledCallNames())
      if (!covered.contains(name) && !name.startsWith(QLatin1String("kyr-"))) missing << name;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }
  void calls() {
    QFETCH(QString, who);
    QFETCH(QString, name);
    QFETCH(QString, args);
    QFETCH(bool, allowed);
    // Rows are made for all callers, but for these two functions the answer to a signed-in caller
    // depends on the session named, and the rows name none. Those rows end here without a request.
    if (name.startsWith(QLatin1String("kyr-")) && (name.contains(QLatin1String("stream")) || name.contains(QLatin1String("revoke")))) {
      // Only the anonymous row says something here.
      if (who != QLatin1String("anonymous")) return;
    }
    const lb::Reply reply = call(who, name, tx::parseJson(args.toUtf8()));
    // The two must be opposites: a refusal where the table allows the call fails, and so does a
    // call let through where it does not. The message carries the status and the start of the
    // body.
    QVERIFY2(refused(reply) != allowed,
             qPrintable(QStringLiteral("%1: %2").arg(reply.status).arg(QString::fromUtf8(reply.body.left(300)))));
  }

  // A session streams and ends only for the account that opened it.
  void playbackSessionsAreTheirOwners() {
    // The session is opened by the student; the tries of the others below all name this same
    // session.
    const lb::Reply opened = call(QStringLiteral("student"), QStringLiteral("kyr-create-playback-session"),
                                  Json{{"materialId", tx::toStd(kRightsVideo)}});
    QCOMPARE(opened.status, 200);
    const std::string session = tx::toStd(tx::textOf(tx::parseJson(opened.body), "sessionId"));
    const Json segment{{"sessionId", session}, {"variant", "360p"}, {"segmentIndex", 0}};
    // The tries by others come before the owner's own streaming on purpose of the order: the 200
    // further down shows that their refused revocations did not end the session.
    QCOMPARE(call(QStringLiteral("parent"), QStringLiteral("kyr-stream-segment"), segment).status, 403);
    // Without an account the answer is 401, and with the wrong account it is 403.
    QCOMPARE(call(QStringLiteral("anonymous"), QStringLiteral("kyr-revoke-playback-session"), Json{{"sessionId", session}}).status,
             401);
    QCOMPARE(call(QStringLiteral("classmate"), QStringLiteral("kyr-revoke-playback-session"), Json{{"sessionId", session}}).status,
             403);
    QCOMPARE(call(QStringLiteral("student"), QStringLiteral("kyr-stream-segment"), segment).status, 200);
    // A session is bound to its material's ready video: none opens on a text material of the
    // course, and one opened streams no other material.
    QCOMPARE(call(QStringLiteral("student"), QStringLiteral("kyr-create-playback-session"),
                  Json{{"materialId", tx::toStd(kRightsPdf)}})
                 .status,
             403);
    // The same session and segment, with just the material exchanged, so the refusal can come from
    // nothing but the binding.
    Json elsewhere = segment;
    elsewhere["materialId"] = "7c000000-0000-4000-8000-000000000012";
    QCOMPARE(call(QStringLiteral("student"), QStringLiteral("kyr-stream-segment"), elsewhere).status, 403);
    QCOMPARE(call(QStringLiteral("student"), QStringLiteral("kyr-revoke-playback-session"), Json{{"sessionId", session}}).status,
             200);
    // The request that succeeded above is sent again unchanged. What has changed in between is the
    // revocation.
    QCOMPARE(call(QStringLiteral("student"), QStringLiteral("kyr-stream-segment"), segment).status, 403);
  }

  // Rows and columns that decide rights, reads that follow the caller's standing, and buckets
  // that follow their tables: "refused" is an error status, "none" an answer that reached no row
  // or object, "rows" one that did.
  void requests_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Takes plain text for the fixed columns and a QString for target and body, which are often
    // put together from ids. The name must be unique enough to find the row in the output.
    auto row = [](const char* name, const char* who, const char* method, const QString& target, const QString& body,
                  const char* expected) {
      QTest::addRow("%s", name) << QString::fromLatin1(who) << QString::fromLatin1(method) << target << body
                                << QString::fromLatin1(expected);
    };
    const QString course = QStringLiteral("/rest/v1/courses?id=eq.") + kRightsCourse;
    // The key opens courses but not the handing over of one to somebody who is no teacher. The
    // next row shows that the same assistant does change a harmless column, so the refusal is
    // about teacher_id.
    row("courses assistant hands a course to a student", "key:manage_courses", "PATCH", course,
        QStringLiteral(R"({"teacher_id":"%1"})").arg(kRightsStudent), "refused");
    row("courses assistant retitles a course", "key:manage_courses", "PATCH",
        QStringLiteral("/rest/v1/courses?id=eq.20000000-0000-4000-8000-000000004901"), R"({"description":"y"})",
        "rows");
    // Once published (the calls above publish it) the attempt is out of the student's reach for
    // writing altogether: "unchanged" is refused or reaching no row.
    row("student rescores its submitted attempt", "student", "PATCH",
        QStringLiteral("/rest/v1/exam_attempts?id=eq.") + kRightsAttempt, R"({"score":100})", "unchanged");
    row("student publishes its attempt", "student", "PATCH", QStringLiteral("/rest/v1/exam_attempts?id=eq.") + kRightsAttempt,
        R"({"result_published":true})", "unchanged");
    // The caller sets the amount and the duration itself, here 36500 days for 1. Requests are
    // meant to go through the procedure, which the renewal row further down uses with a plan id
    // instead of free values.
    row("teacher inserts its own subscription request", "teacher", "POST",
        QStringLiteral("/rest/v1/teacher_subscription_requests"),
        QStringLiteral(R"({"teacher_id":"%1","amount":1,"duration_days":36500,"status":"pending_review"})")
            .arg(kRightsTeacher),
        "refused");
    // The ticket is the teacher's own, but its outcome is not the teacher's to write.
    row("teacher resolves its own ticket", "teacher", "PATCH",
        QStringLiteral("/rest/v1/support_tickets?id=eq.45200000-0000-4000-8000-000000000001"),
        R"({"status":"resolved","resolution_notes":"done"})", "refused");
    // This row inserts the bank question that the next two refer to, so the three have to stay in
    // this order, and running one of the later ones alone finds no such question.
    row("other teacher puts a bank question into another's exam", "other teacher", "POST",
        QStringLiteral("/rest/v1/question_bank"),
        QStringLiteral(R"({"id":"0b000000-0000-4000-8000-0000000000d1","teacher_id":"%1"})").arg(kRightsOtherTeacher),
        "rows");
    // The bank question is the caller's own while the exam belongs to another teacher. Owning one
    // of the two parents must not be enough.
    row("... and then its question", "other teacher", "POST", QStringLiteral("/rest/v1/questions"),
        R"({"question_bank_id":"0b000000-0000-4000-8000-0000000000d1","exam_id":"60000000-0000-4000-8000-000000000001","question_text":"x"})",
        "refused");
    // The same insert with a null exam goes through, which shows that the exam was the reason in
    // the row before.
    row("other teacher keeps a bank question to itself", "other teacher", "POST", QStringLiteral("/rest/v1/questions"),
        R"({"question_bank_id":"0b000000-0000-4000-8000-0000000000d1","exam_id":null,"question_text":"x"})", "rows");
    row("student attaches to a classmate's post", "student", "POST",
        QStringLiteral("/rest/v1/course_student_post_attachments"),
        QStringLiteral(R"({"post_id":"61000000-0000-4000-8000-000000000004","created_by":"%1","storage_path":"x"})")
            .arg(kRightsStudent),
        "refused");
    // A read that the caller has no right to is answered with an empty list and not with an error,
    // hence "none" and not "refused". Most of the reads below follow this.
    row("parent reads published posts", "parent", "GET",
        QStringLiteral("/rest/v1/course_student_posts_public?select=id&status=eq.published"), {}, "none");
    row("expired teacher reads published posts", "expired teacher", "GET",
        QStringLiteral("/rest/v1/course_student_posts_public?select=id&status=eq.published"), {}, "none");
    row("student reads its course's published posts", "student", "GET",
        QStringLiteral("/rest/v1/course_student_posts_public?select=id&status=eq.published"), {}, "rows");
    // The caller does see the classmate's row, as the next case shows by reading the name. The
    // phone is kept back as a column: it either fails the filter or reads as null, and requests()
    // treats both as "none".
    row("student reads a classmate's phone", "student", "GET",
        QStringLiteral("/rest/v1/profiles?select=phone&phone=not.is.null&id=eq.") + kRightsClassmate, {}, "none");
    row("student reads a classmate's name", "student", "GET",
        QStringLiteral("/rest/v1/profiles?select=full_name&id=eq.") + kRightsClassmate, {}, "rows");
    row("student reads a classmate's students row", "student", "GET",
        QStringLiteral("/rest/v1/students?select=id&id=eq.00000000-0000-4000-9000-000000000002"), {}, "none");
    // The same column of the same person is readable to the teacher whose student it is.
    row("teacher reads its student's phone", "teacher", "GET",
        QStringLiteral("/rest/v1/profiles?select=phone&phone=not.is.null&id=eq.") + kRightsClassmate, {}, "rows");
    // These assistants are signed in and hold a key, but one for another page. Each sees an empty
    // table, while the teachers assistant below reads enrolments.
    row("assistant without the key reads enrollments", "key:support", "GET", QStringLiteral("/rest/v1/enrollments?select=id"),
        {}, "none");
    row("assistant without the key reads payments", "key:manage_courses", "GET",
        QStringLiteral("/rest/v1/enrollment_payments?select=id"), {}, "none");
    row("assistant without the key reads attempts", "key:manage_teachers", "GET",
        QStringLiteral("/rest/v1/exam_attempts?select=id"), {}, "none");
    row("teachers assistant reads enrollments", "key:manage_teachers", "GET",
        QStringLiteral("/rest/v1/enrollments?select=id&limit=1"), {}, "rows");
    row("suspended teacher records a payment", "suspended teacher", "POST", QStringLiteral("/rest/v1/enrollment_payments"),
        QStringLiteral(R"({"monthly_fee_id":"%1","amount":5,"created_by":"%2"})").arg(kRightsSuspendedFee, kRightsSuspended),
        "refused");
    // Suspension stops the writing in the row above, yet the teacher can still read its own
    // course.
    row("suspended teacher reads its course", "suspended teacher", "GET",
        QStringLiteral("/rest/v1/courses?select=id&id=eq.") + kRightsSuspendedCourse, {}, "rows");
    // The target has no filter, so the change would apply to all rows the caller reaches. It is
    // refused as a whole and not cut down to the caller's own rows.
    row("teacher changes every notification at once", "teacher", "PATCH", QStringLiteral("/rest/v1/notifications"),
        R"({"is_read":true})", "refused");
    row("teacher deletes every note at once", "teacher", "DELETE", QStringLiteral("/rest/v1/user_notes_stickers"), {},
        "refused");
    // An expired subscription must not lock the teacher out of renewing it.
    row("expired teacher asks for a renewal", "expired teacher", "POST",
        QStringLiteral("/rest/v1/rpc/teacher_submit_subscription_request"),
        R"({"p_plan_id":"10000000-0000-4000-8000-000000000701","p_payment_method":"wallet"})", "rows");
    // buckets follow their tables
    const QString material = QStringLiteral(
        "/storage/v1/object/sign/course-materials/00000000-0000-4000-8000-000000000003/lessons/"
        "60000000-0000-4000-8000-000000000001/1765000000011-worksheet.pdf");
    // None of these callers belongs to the course or holds a key for it. Signing is refused before
    // a link to the file exists, which matters because a signed link works without an account.
    for (const char* who : {"parent", "expired teacher", "other teacher", "key:support"})
      row(qPrintable(QStringLiteral("%1 signs a course's material").arg(QLatin1String(who))), who, "POST", material,
          R"({"expiresIn":60})", "refused");
    for (const char* who : {"student", "teacher", "admin"})
      row(qPrintable(QStringLiteral("%1 signs a course's material").arg(QLatin1String(who))), who, "POST", material,
          R"({"expiresIn":60})", "rows");
    // Listing differs from signing: the request succeeds and its list is empty, so the caller does
    // not learn that the folder holds anything.
    row("other teacher lists a course's materials", "other teacher", "POST", QStringLiteral("/storage/v1/object/list/course-materials"),
        QStringLiteral(R"({"prefix":"%1/lessons/60000000-0000-4000-8000-000000000001"})").arg(kRightsTeacher), "none");
    // The path starts with the id of the student who handed the file in, followed by the
    // assignment's id, so the rules can find out from it whose work it is.
    const QString submission = QStringLiteral(
        "/storage/v1/object/sign/assignment-submissions/00000000-0000-4000-8000-000000000004/"
        "10000000-0000-4000-8000-000000000503/1764000000000000_function_report.pdf");
    row("other teacher signs a submission", "other teacher", "POST", submission, R"({"expiresIn":60})", "refused");
    row("teacher signs its student's submission", "teacher", "POST", submission, R"({"expiresIn":60})", "rows");
    row("student signs its own submission", "student", "POST", submission, R"({"expiresIn":60})", "rows");
    // Being in the same course opens the course's materials to a classmate, but not another
    // student's work.
    row("classmate signs the submission", "classmate", "POST", submission, R"({"expiresIn":60})", "refused");
    // realtime broadcast over HTTP
    const QString broadcast = QStringLiteral(R"({"messages":[{"topic":"course-chat-presence-%1","event":"x","payload":{}}]})")
                                  .arg(kRightsCourse);
    row("anonymous broadcasts to a course chat", "anonymous", "POST", QStringLiteral("/realtime/v1/api/broadcast"),
        broadcast, "refused");
    row("parent broadcasts to a course chat", "parent", "POST", QStringLiteral("/realtime/v1/api/broadcast"), broadcast,
        "refused");
  }
  void requests() {
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const lb::Reply reply = send(who, method, target, body.toUtf8());
    // Everything from status 400 up stays "refused". Below that, the answer's body decides between
    // "none" and "rows".
    QString outcome = QStringLiteral("refused");
    if (reply.status < 400) {
      Json answer;
      try {
        // An empty body is read as an empty list and so ends as "none". A body that is not JSON
        // leaves the answer null, which is no list, and ends as "rows".
        answer = reply.body.isEmpty() ? Json::array() : tx::parseJson(reply.body);
      } catch (...) {
      }
      bool empty = answer.is_array() && answer.empty();
      // A read of one column that the caller reads as null reached no value.
      if (answer.is_array() && !answer.empty() && target.contains(QLatin1String("select=phone")))
        empty = tx::field(answer[0], "phone").is_null();
      outcome = empty ? QStringLiteral("none") : QStringLiteral("rows");
    }
    // "unchanged" accepts both ways of not changing anything: a refusal and an answer without
    // rows.
    if (expected == QLatin1String("unchanged") && outcome != QLatin1String("rows")) outcome = expected;
    QVERIFY2(outcome == expected,
             qPrintable(
                 QStringLiteral("%1 %2: %3").arg(reply.status).arg(outcome, QString::fromUtf8(reply.body.left(300)))));
  }

  // A deleted account cannot sign in again, and the token it held stops working at once.
  void deletedAccountLosesItsSignIn() {
    const QString doomed = QStringLiteral("0b000000-0000-4000-8000-0000000000e1");
    addUser(QStringLiteral("doomed"), doomed, "student");
    // The token is taken while the account still exists. It is the old sign-in that must stop
    // working, not just new ones.
    const QString token = tokens.value(QStringLiteral("doomed"));
    QVERIFY(!token.isEmpty());
    // Here the confirmation is the word the function asks for, so the deletion takes place; the
    // calls table sends another word and deletes nobody.
    const lb::Reply deleted = call(QStringLiteral("admin"), QStringLiteral("admin-delete-account"),
                                   Json{{"userId", tx::toStd(doomed)}, {"confirmation", "DELETE"}});
    QCOMPARE(deleted.status, 200);
    QVERIFY(signIn(doomed + QStringLiteral("@example.test"), kRightsPassword).status >= 400);
    const lb::Reply write = send(QStringLiteral("doomed"), QStringLiteral("POST"), QStringLiteral("/rest/v1/user_notes_stickers"),
                                 QStringLiteral(R"({"user_id":"%1","content":"x"})").arg(doomed).toUtf8(), token);
    // A 401 and not a 403: the token no longer stands for an account at all, so the question of
    // rights does not come up.
    QCOMPARE(write.status, 401);
    tokens.remove(QStringLiteral("doomed"));
  }

  // Stories of steps that are each allowed on their own (or look so), ending in one that must be
  // refused: each step is [who, method, target, body, "ok" | "refused"].
  void chains_data() {
    QTest::addColumn<QString>("steps");
    // Packs a whole story into one JSON text, a list of steps with five strings each, so that a
    // story is one data row. Its steps share the backend and build on each other.
    auto story = [](const char* name, std::initializer_list<std::array<QString, 5>> steps) {
      Json list = Json::array();
      for (const auto& step : steps) {
        Json one = Json::array();
        for (const QString& part : step) one.push_back(tx::toStd(part));
        list.push_back(one);
      }
      QTest::addRow("%s", name) << QString::fromUtf8(tx::dumpJson(list));
    };
    const QString rpc = QStringLiteral("/rest/v1/rpc/");
    const QString fn = QStringLiteral("/functions/v1/");
    const QString password = fn + QStringLiteral("admin-change-teacher-password");
    // The student's new attempt gets a fixed id, so that the later steps of the story can name it.
    const QString newAttempt = QStringLiteral("0b000000-0000-4000-8000-0000000000ca");
    // Approving an application makes the account it names a teacher, so an application must not
    // lead to the administrator's account. The assistant can neither write that id into one nor
    // approve one that already holds it. The last step shows that the administrator still has its
    // rights.
    story("applications assistant turns the administrator into a teacher",
          {{"key:teacher_applications", "PATCH", "/rest/v1/teacher_applications?id=eq." + kRightsApplication,
            QStringLiteral(R"({"user_id":"%1"})").arg(kRightsAdmin), "refused"},
           {"admin", "POST", "/rest/v1/teacher_applications",
            QStringLiteral(R"({"id":"0b000000-0000-4000-8000-0000000000cb","user_id":"%1","full_name":"x","status":"pending"})")
                .arg(kRightsAdmin),
            "ok"},
           {"key:teacher_applications", "POST", rpc + "admin_assistant_approve_teacher_application",
            R"({"p_application_id":"0b000000-0000-4000-8000-0000000000cb"})", "refused"},
           {"admin", "POST", rpc + "admin_list_users", "{}", "ok"}});
    // The first step is the other teacher's right, and it leaves the classmate with two teachers.
    // From then on neither of them may set the password. The enrolment stays, so the row in
    // calls() that lets the teacher do so has to run before this.
    story("another teacher enrols a student and takes its account",
          {{"other teacher", "POST", rpc + "teacher_add_student_to_course",
            QStringLiteral(R"({"p_course_id":"%1","p_student_id":"%2"})").arg(kRightsOtherCourse, kRightsClassmate), "ok"},
           {"other teacher", "POST", password, QStringLiteral(R"({"userId":"%1","password":"taken-over-1"})").arg(kRightsClassmate),
            "refused"},
           // Nor does the student's own teacher set it while another teacher has it too.
           {"teacher", "POST", password, QStringLiteral(R"({"userId":"%1","password":"taken-over-1"})").arg(kRightsClassmate),
            "refused"}});
    story("teacher sets the password of a student who only asked to join",
          {{"teacher", "POST", password, QStringLiteral(R"({"userId":"%1","password":"taken-over-1"})").arg(kRightsPending),
            "refused"}});
    // Each of the first four steps is something an open teacher does: making a course, enrolling,
    // setting a password and uploading material. The last two stay open, because without them the
    // teacher could neither ask for help nor prove a payment.
    story("the expired teacher teaches through the backend",
          {{"expired teacher", "POST", "/rest/v1/courses",
            QStringLiteral(R"({"title":"x","teacher_id":"%1"})").arg(kRightsExpired), "refused"},
           {"expired teacher", "POST", rpc + "teacher_add_student_to_course",
            QStringLiteral(R"({"p_course_id":"%1","p_student_id":"%2"})").arg(kRightsCourse, kRightsStudent), "refused"},
           {"expired teacher", "POST", password, QStringLiteral(R"({"userId":"%1","password":"taken-over-1"})").arg(kRightsStudent),
            "refused"},
           {"expired teacher", "POST", "/storage/v1/object/course-materials/" + kRightsExpired + "/x.pdf", "x", "refused"},
           // What the gate leaves open: support and the renewal's proof.
           {"expired teacher", "POST", "/rest/v1/support_tickets",
            QStringLiteral(R"({"teacher_id":"%1","subject":"x","status":"open"})").arg(kRightsExpired), "ok"},
           {"expired teacher", "POST", "/storage/v1/object/teacher-payment-proofs/" + kRightsExpired + "/proof.png", "x",
            "ok"}});
    // The exam is worth 3.5 points, so a maximum of 4 is wrong, and the score has to lie between 0
    // and 3.5. The student may start an attempt and hand it in once, here with 2 of 3.5. After
    // that neither a better score nor a cleared submission time is accepted, which would open the
    // attempt again.
    story("student moves its attempt back after submitting it",
          {{"student", "POST", "/rest/v1/exam_attempts",
            QStringLiteral(R"({"exam_id":"%1","student_id":"%2","score":999,"max_score":4,"submitted_at":"2026-01-12T09:00:00Z"})")
                .arg(kRightsExam, kRightsStudent),
            "refused"},
           {"student", "POST", "/rest/v1/exam_attempts",
            QStringLiteral(R"({"id":"%1","exam_id":"%2","student_id":"%3"})").arg(newAttempt, kRightsExam, kRightsStudent), "ok"},
           {"student", "PATCH", "/rest/v1/exam_attempts?id=eq." + newAttempt,
            R"({"score":999,"max_score":4,"submitted_at":"2026-01-12T09:00:00Z"})", "refused"},
           {"student", "PATCH", "/rest/v1/exam_attempts?id=eq." + newAttempt,
            R"({"score":-1,"max_score":3.5,"submitted_at":"2026-01-12T09:00:00Z"})", "refused"},
           {"student", "PATCH", "/rest/v1/exam_attempts?id=eq." + newAttempt,
            R"({"score":2,"max_score":3.5,"submitted_at":"2026-01-12T09:00:00Z"})", "ok"},
           {"student", "PATCH", "/rest/v1/exam_attempts?id=eq." + newAttempt, R"({"score":3.5})", "refused"},
           {"student", "PATCH", "/rest/v1/exam_attempts?id=eq." + newAttempt, R"({"submitted_at":null})", "refused"}});
    // The update to resolved is refused in requests_data(); this is the same result tried by way
    // of the insert.
    story("teacher files a ticket already resolved",
          {{"teacher", "POST", "/rest/v1/support_tickets",
            QStringLiteral(R"({"teacher_id":"%1","subject":"x","status":"resolved"})").arg(kRightsTeacher), "refused"}});
    // Both filters speak of the embedded courses and not of a column of enrollments. In this query
    // language such a condition narrows the embedded part, so the change would still apply to all
    // enrolments in reach. It therefore counts as a change without a filter.
    story("a filter on an embedded resource stands for a filter",
          {{"teacher", "PATCH", "/rest/v1/enrollments?courses.teacher_id=eq." + kRightsOtherTeacher, R"({"notes":"x"})",
            "refused"},
           {"teacher", "DELETE", "/rest/v1/enrollments?courses=not.is.null", {}, "refused"}});
    // Naming the parent succeeds, but the rights handed out do not work, because a parent is no
    // member of the course. The grant and the membership are both asked when the moderator acts.
    story("parent named moderator changes the chat's settings",
          {{"teacher", "POST", rpc + "talvorix_chat_assign_admin",
            QStringLiteral(R"({"p_course_id":"%1","p_user_id":"%2","p_can_manage_settings":true,"p_can_manage_members":true})")
                .arg(kRightsCourse, kRightsParent),
            "ok"},
           {"parent", "POST", rpc + "talvorix_chat_update_settings",
            QStringLiteral(R"({"p_course_id":"%1","p_is_enabled":false,"p_posting_enabled":false})").arg(kRightsCourse),
            "refused"},
           {"parent", "POST", rpc + "talvorix_chat_set_member_frozen",
            QStringLiteral(R"({"p_course_id":"%1","p_student_id":"%2","p_is_frozen":true})").arg(kRightsCourse, kRightsStudent),
            "refused"}});
    // A moderator's own settings, off and then on.
    const QString assign = QStringLiteral(
        R"({"p_course_id":"%1","p_user_id":"%2","p_can_send_messages":true,"p_can_upload_files":true,"p_can_manage_members":%3,"p_can_manage_settings":%3})");
    // Valid settings that change little, so that the outcome depends on who sends them.
    const QString settings =
        QStringLiteral(R"({"p_course_id":"%1","p_is_enabled":true,"p_posting_enabled":true})").arg(kRightsCourse);
    // The template holds %3 twice, so one argument switches the managing of members and of
    // settings together. The classmate is refused with both off and let through with both on, with
    // nothing else changed in between.
    story("a moderator acts on its own settings only",
          {{"teacher", "POST", rpc + "talvorix_chat_assign_admin", assign.arg(kRightsCourse, kRightsClassmate, "false"), "ok"},
           {"classmate", "POST", rpc + "talvorix_chat_update_settings", settings, "refused"},
           {"teacher", "POST", rpc + "talvorix_chat_assign_admin", assign.arg(kRightsCourse, kRightsClassmate, "true"), "ok"},
           {"classmate", "POST", rpc + "talvorix_chat_update_settings", settings, "ok"}});
    // Students' profiles and students rows are for the keys whose pages list people.
    for (const char* who : {"bare assistant", "key:support", "key:releases"})
      story(qPrintable(QStringLiteral("%1 reads a student's contact details").arg(QLatin1String(who))),
            {{who, "GET", "/rest/v1/profiles?select=email,phone&id=eq." + kRightsStudent, {}, "refused"},
             {who, "GET", "/rest/v1/students?select=id&id=eq." + kRightsStudent, {}, "refused"}});
    // Another person's row keeps its author's columns: the reader changes only its read mark.
    const QString at = QStringLiteral(R"({"%1":"2020-01-01T00:00:00Z"})");
    // The text argument puts a column name into a one-column update. The message was written by
    // the administration, so the teacher may not exchange its attachment or its time, but may mark
    // it as read.
    story("a ticket's teacher rewrites the administration's reply",
          {{"teacher", "PATCH", "/rest/v1/support_messages?id=eq." + kAdminReply,
            QStringLiteral(R"({"attachment_path":"%1/proof-annual.txt","attachment_name":"x.pdf"})").arg(kRightsOtherTeacher),
            "refused"},
           {"teacher", "PATCH", "/rest/v1/support_messages?id=eq." + kAdminReply, at.arg("created_at"), "refused"},
           {"teacher", "PATCH", "/rest/v1/support_messages?id=eq." + kAdminReply, at.arg("teacher_read_at"), "ok"}});
    // The same split for a private message: the receiver sets read_at, and the sender's text and
    // time stay as they are.
    story("a student back-dates the teacher's private message",
          {{"student", "PATCH", "/rest/v1/course_private_messages?id=eq." + kTeacherMessage, at.arg("created_at"), "refused"},
           {"student", "PATCH", "/rest/v1/course_private_messages?id=eq." + kTeacherMessage,
            R"({"message_text":"x"})", "refused"},
           {"student", "PATCH", "/rest/v1/course_private_messages?id=eq." + kTeacherMessage, at.arg("read_at"), "ok"}});
    // An update passes the checks its insert does.
    const QString placements = QStringLiteral("/rest/v1/section_enrollments");
    // The insert is refused first, and then the same pairing is tried by changing the enrolment of
    // a placement the teacher already has.
    story("teacher places another teacher's student by an update",
          {{"teacher", "POST", placements,
            QStringLiteral(R"({"section_id":"%1","enrollment_id":"%2"})").arg(kSection, kSecForeignEnrollment), "refused"},
           {"teacher", "PATCH", placements + "?id=eq." + kOpenPlacement,
            QStringLiteral(R"({"enrollment_id":"%1"})").arg(kSecForeignEnrollment), "refused"}});
    // The open placement of the same enrolment still exists, so clearing this end would leave two
    // open at once.
    story("teacher reopens a second placement of one enrolment",
          {{"teacher", "PATCH", placements + "?id=eq." + kEndedPlacement, R"({"ended_at":null})", "refused"}});
    // The note goes through and shows that the slot is the teacher's to change. Moved to 05:30
    // until 06:30 it would overlap the early slot, which ends at 06:00.
    story("teacher moves a slot onto a clash",
          {{"teacher", "PATCH", "/rest/v1/section_schedule?id=eq." + kLateSlot, R"({"notes":"x"})", "ok"},
           {"teacher", "PATCH", "/rest/v1/section_schedule?id=eq." + kLateSlot,
            R"({"starts_at":"05:30:00","ends_at":"06:30:00"})", "refused"}});
    // Changing the status shows that the record is within reach; exchanging the student for a
    // parent, who is not in the course, is refused.
    story("teacher moves attendance onto a student outside the course",
          {{"teacher", "PATCH", "/rest/v1/attendance?id=eq." + kAttendance, R"({"status":"late"})", "ok"},
           {"teacher", "PATCH", "/rest/v1/attendance?id=eq." + kAttendance,
            QStringLiteral(R"({"student_id":"%1"})").arg(kRightsParent), "refused"}});
    // Values nobody checked.
    const QString renewal = QStringLiteral(
        R"({"p_plan_id":"10000000-0000-4000-8000-000000000701","p_payment_method":"wallet","p_proof_path":"%1/proof.png"})");
    // The path's first folder is the id of the teacher who uploaded the proof. The two steps
    // differ in that id alone: another teacher's is refused and the caller's own is accepted.
    story("a renewal names another teacher's payment proof",
          {{"other teacher", "POST", rpc + "teacher_submit_subscription_request", renewal.arg(kRightsTeacher), "refused"},
           {"other teacher", "POST", rpc + "teacher_submit_subscription_request", renewal.arg(kRightsOtherTeacher), "ok"}});
    story("a student starts an attempt on an unpublished exam",
          {{"student", "POST", "/rest/v1/exam_attempts",
            QStringLiteral(R"({"exam_id":"%1","student_id":"%2"})").arg(kHiddenExam, kRightsStudent), "refused"}});
    // The ticket itself may be filed, but the name and address on it are not taken from the
    // caller. The "lacks:" step checks that the stored row, which comes back in the answer, does
    // not hold the address that was sent. Writing it afterwards by an update is refused outright.
    story("the expired teacher writes the administrator's name on a ticket",
          {{"expired teacher", "POST", "/rest/v1/support_tickets",
            QStringLiteral(
                R"({"teacher_id":"%1","teacher_name":"مدير المنصة","teacher_email":"admin@talvorix.demo","subject":"x","status":"open"})")
                .arg(kRightsExpired),
            "lacks:admin@talvorix.demo"},
           {"expired teacher", "PATCH", "/rest/v1/support_tickets?teacher_id=eq." + kRightsExpired,
            R"({"teacher_email":"admin@talvorix.demo"})", "refused"}});
    story("a student rewrites a graded submission",
          {{"student", "PATCH", "/rest/v1/assignment_submissions?id=eq." + kGradedSubmission, R"({"text_answer":"x"})",
            "refused"}});
    // Names the other teacher's permission row, which the set-up has inserted.
    const QString otherPermissions = "/rest/v1/teacher_permissions?teacher_id=eq." + kRightsOtherTeacher;
    // The permissions key may switch ordinary flags, but private messaging belongs to the teachers
    // key, as it does for the procedures in the calls table. Nor may it make a permission row for
    // somebody who is no teacher.
    story("the permissions key turns private messaging on through the table",
          {{"key:teacher_permissions", "PATCH", otherPermissions, R"({"can_use_private_messaging":true})", "refused"},
           {"key:teacher_permissions", "POST", "/rest/v1/teacher_permissions",
            QStringLiteral(R"({"teacher_id":"%1","can_manage_courses":true})").arg(kRightsAdmin), "refused"},
           {"key:teacher_permissions", "PATCH", otherPermissions, R"({"can_manage_notes":true})", "ok"},
           {"key:manage_teachers", "PATCH", otherPermissions, R"({"can_use_private_messaging":true})", "ok"}});
    // 1e308 is a valid JSON number and a finite double, so a test for infinity lets it by, yet
    // adding it to itself overflows. Amounts need an upper bound of their own. The last step shows
    // that an ordinary amount on the same subscription is accepted.
    story("a payment of 1e308",
          {{"teacher", "POST", "/rest/v1/enrollment_payments",
            QStringLiteral(R"({"monthly_fee_id":"90000000-0000-4000-8000-000000000001","amount":1e308,"created_by":"%1"})")
                .arg(kRightsTeacher),
            "refused"},
           {"admin", "POST", rpc + "admin_record_teacher_subscription_payment",
            R"({"p_subscription_id":"10000000-0000-4000-8000-000000000602","p_amount":1e308})", "refused"},
           {"admin", "POST", rpc + "admin_record_teacher_subscription_payment",
            R"({"p_subscription_id":"10000000-0000-4000-8000-000000000602","p_amount":10})", "ok"}});
    // The counterpart to the assistants above who read no contact details: this key's page lists
    // people, so the same two reads succeed.
    story("users assistant reads a student's contact details",
          {{"key:manage_users", "GET", "/rest/v1/profiles?select=email,phone&id=eq." + kRightsStudent, {}, "ok"},
           {"key:manage_users", "GET", "/rest/v1/students?select=id&id=eq." + kRightsStudent, {}, "ok"}});
  }
  void chains() {
    QFETCH(QString, steps);
    int n = 0;
    // The steps run in order against the same backend, and the first one that goes wrong ends the
    // story, since the later ones would start from a state that was not reached.
    for (const Json& step : tx::parseJson(steps.toUtf8())) {
      ++n;
      const QString who = tx::textOf(step[0]);
      const lb::Reply reply = send(who, tx::textOf(step[1]), tx::textOf(step[2]), tx::textOf(step[3]).toUtf8());
      // "lacks:<text>": the write goes through, but what is stored does not hold the text sent.
      const QString expected = tx::textOf(step[4]);
      // The prefix is six characters long, so mid(6) leaves the text that must not appear in the
      // answer.
      const bool lacking = expected.startsWith(QLatin1String("lacks:")) &&
                           !QString::fromUtf8(reply.body).contains(expected.mid(6));
      // Two conditions in one: the step is refused exactly when "refused" is expected, which means
      // that "ok" and "lacks:" steps both have to go through, and a "lacks:" step must also not
      // show the text.
      QVERIFY2(refusedOrEmpty(reply) == (expected == QLatin1String("refused")) &&
                   (!expected.startsWith(QLatin1String("lacks:")) || lacking),
               qPrintable(QStringLiteral("step %1 (%2 %3): %4 %5")
                              .arg(n)
                              .arg(who, tx::textOf(step[2]))
                              .arg(reply.status)
                              .arg(QString::fromUtf8(reply.body.left(300)))));
    }
  }

  // A row offered again with ignore-duplicates answers as a new one would: whether a row exists
  // that the caller cannot read is not told by the answer.
  void ignoredDuplicatesTellNothing() {
    const QByteArray prefer = "return=minimal,resolution=ignore-duplicates";
    // The student offers a row that enrols the classmate, which it may not do whatever the id is.
    // Only the status is compared, because the answer is asked to be minimal.
    const auto offer = [&](const QString& id) {
      return send(QStringLiteral("student"), QStringLiteral("POST"), QStringLiteral("/rest/v1/enrollments"),
                  QStringLiteral(R"({"id":"%1","course_id":"%2","student_id":"%3","status":"pending"})")
                      .arg(id, kRightsCourse, kRightsClassmate)
                      .toUtf8(),
                  {}, prefer)
          .status;
    };
    // The id is read straight from the database, as the student has no way to look it up.
    const QString existing = tx::textOf(
        backend->db().rowsWhere(QStringLiteral("enrollments"), QStringLiteral("student_id"), Json(tx::toStd(kRightsClassmate)))[0],
        "id");
    // If the duplicate were looked for before the rules, this offer would be skipped as already
    // present and answered with success, while the one below would be refused. The difference
    // would tell that the id exists.
    QCOMPARE(offer(existing), 403);
    QCOMPARE(offer(QStringLiteral("0b000000-0000-4000-8000-0000000000cc")), 403);
  }

  // Every teacher permission flag on, then off, on a row it guards: on, the write (or read) goes
  // through; off, it is refused or reaches nothing.
  void teacherFlags_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    const QString rpc = QStringLiteral("/rest/v1/rpc/");
    // Writes a row's own id back to it. That asks for the right to update but leaves the row as it
    // was, so the same row serves the case with the flag off and the one with it on.
    const auto same = [](const QString& id) { return QStringLiteral(R"({"id":"%1"})").arg(id); };
    // One entry for each flag and way to its data; the who column names the account that sends the
    // request, which in one entry is the student and not the teacher.
    const struct {
      const char* flag;
      const char* who;
      const char* method;
      QString target;
      QString body;
    } cases[] = {
        {"can_manage_courses", "flag teacher", "PATCH", "/rest/v1/courses?id=eq." + kFlagCourse, same(kFlagCourse)},
        {"can_manage_students", "flag teacher", "POST", rpc + "teacher_add_student_to_course",
         QStringLiteral(R"({"p_course_id":"%1","p_student_id":"%2"})").arg(kFlagCourse, kRightsStudent)},
        {"can_manage_enrollments", "flag teacher", "PATCH", "/rest/v1/enrollments?id=eq." + kFlagEnrollment,
         same(kFlagEnrollment)},
        {"can_manage_financial", "flag teacher", "PATCH", "/rest/v1/enrollment_monthly_fees?id=eq." + kFlagFee, same(kFlagFee)},
        {"can_add_payment", "flag teacher", "POST", "/rest/v1/enrollment_payments",
         QStringLiteral(R"({"monthly_fee_id":"%1","amount":1,"created_by":"%2"})").arg(kFlagFee, kFlagTeacher)},
        {"can_edit_payment", "flag teacher", "PATCH", "/rest/v1/enrollment_payments?id=eq." + kFlagPayment, same(kFlagPayment)},
        {"can_manage_assignments", "flag teacher", "PATCH", "/rest/v1/assignments?id=eq." + kFlagAssignment,
         same(kFlagAssignment)},
        {"can_manage_exams", "flag teacher", "PATCH", "/rest/v1/exams?id=eq." + kFlagExam, same(kFlagExam)},
        {"can_manage_question_bank", "flag teacher", "PATCH", "/rest/v1/question_bank?id=eq." + kFlagBank, same(kFlagBank)},
        {"can_change_student_password", "flag teacher", "POST", "/functions/v1/admin-change-teacher-password",
         QStringLiteral(R"({"userId":"%1","password":"flag-pass-1"})").arg(kFlagStudent)},
        {"can_view_student_details", "flag teacher", "GET", "/rest/v1/students?select=id&id=eq." + kFlagStudent, {}},
        {"can_manage_course_chat", "flag teacher", "POST", rpc + "talvorix_chat_update_settings",
         QStringLiteral(R"({"p_course_id":"%1","p_is_enabled":true,"p_posting_enabled":true})").arg(kFlagCourse)},
        {"can_manage_notes", "flag teacher", "GET", "/rest/v1/user_notes_stickers?select=id&id=eq." + kFlagNote, {}},
        // The student's side of a private conversation follows its teacher's setting.
        {"can_use_private_messaging", "flag student", "POST", "/rest/v1/course_private_conversations",
         QStringLiteral(R"({"course_id":"%1","teacher_id":"%2","student_id":"%3"})").arg(kFlagCourse, kFlagTeacher, kFlagStudent)},
        // A permission guards its data on every path: the plain table as well as the procedure.
        {"can_manage_courses", "flag teacher", "POST", "/rest/v1/modules",
         QStringLiteral(R"({"course_id":"%1","title":"x"})").arg(kFlagCourse)},
        {"can_manage_financial", "flag teacher", "PATCH", "/rest/v1/enrollments?id=eq." + kFlagEnrollment,
         R"({"fee":150})"},
        // Off first: a deletion that went through would leave the other case nothing to refuse.
        {"can_delete_payment", "flag teacher", "DELETE", "/rest/v1/enrollment_payments?id=eq." + kFlagPayment, {}},
        {"can_manage_course_chat", "flag teacher", "DELETE", "/rest/v1/course_chat_messages?id=eq." + kFlagChatMessage, {}},
    };
    // Each entry gives two rows, off and then on. The setting travels in the flag column as a
    // suffix, such as can_manage_exams=off.
    for (const auto& c : cases)
      for (const bool on : {false, true})
        QTest::addRow("%s %s %s", c.flag, c.method, on ? "on" : "off")
            << QString::fromLatin1(c.flag) + (on ? QStringLiteral("=on") : QStringLiteral("=off"))
            << QString::fromLatin1(c.who) << QString::fromLatin1(c.method) << c.target << c.body;
  }
  void teacherFlags() {
    QFETCH(QString, flag);
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    const bool on = flag.endsWith(QLatin1String("=on"));
    // Cuts the suffix off again, leaving the column name that is used below.
    flag = flag.section(QLatin1Char('='), 0, 0);
    // Every other flag on: only the one under test decides.
    static const QStringList flags = {
        "can_manage_courses",       "can_manage_students",       "can_manage_enrollments",      "can_manage_financial",
        "can_add_payment",          "can_edit_payment",          "can_delete_payment",          "can_manage_assignments",
        "can_manage_exams",         "can_manage_question_bank",  "can_change_student_password", "can_view_student_details",
        "can_manage_course_chat",   "can_manage_notes",          "can_use_private_messaging"};
    Json row{{"teacher_id", tx::toStd(kFlagTeacher)}};
    // True for every flag except the one under test, which takes the value of on. For
    // can_manage_exams=off the other fourteen are true and that one is false.
    for (const QString& f : flags) row[tx::toStd(f)] = f != flag || on;
    // Replaces the teacher's row instead of adding one, so that the settings of the previous case
    // do not remain beside the new ones.
    backend->db().remove(QStringLiteral("teacher_permissions"),
                         [](const Json& r) { return tx::textOf(r, "teacher_id") == kFlagTeacher; });
    backend->db().insert(QStringLiteral("teacher_permissions"), row);
    const lb::Reply reply = send(who, method, target, body.toUtf8());
    // With the flag on the request must reach something, and with it off it must not. A read that
    // is shut off answers with an empty list, so refusedOrEmpty() is asked and not refused().
    QVERIFY2(refusedOrEmpty(reply) != on,
             qPrintable(QStringLiteral("%1: %2").arg(reply.status).arg(QString::fromUtf8(reply.body.left(300)))));
  }

  // Suspended accounts change nothing through storage or realtime either; a closed teacher keeps
  // what its renewal needs.
  void suspendedAccountsAreOut() {
    const QString suspendedStudent = QStringLiteral("0b000000-0000-4000-8000-0000000000cd");
    // Can sign in like the suspended teacher, so its uploads carry a real token.
    addUser(QStringLiteral("suspended student"), suspendedStudent, "student", "suspended");
    // Each upload goes to a folder named after the uploader's own id, where an active account may
    // write. What remains as a reason for the refusal is the suspension.
    const struct {
      const char* who;
      QString path;
    } uploads[] = {
        {"suspended teacher", "course-materials/" + kRightsSuspended + "/lessons/x/a.pdf"},
        {"suspended teacher", "question-media/" + kRightsSuspended + "/a.png"},
        {"suspended teacher", "teacher-payment-proofs/" + kRightsSuspended + "/a.png"},
        {"suspended teacher", "avatars/" + kRightsSuspended + "/a.png"},
        {"suspended student", "avatars/" + suspendedStudent + "/a.png"},
        {"suspended student", "assignment-submissions/" + suspendedStudent + "/x/a.pdf"},
    };
    // Storage refuses with 400 and its own "403".
    for (const auto& u : uploads) {
      // The content type follows the file's ending, so that the upload is not turned down for its
      // type instead.
      const QByteArray type = u.path.endsWith(QLatin1String(".pdf")) ? "application/pdf" : "image/png";
      const lb::Reply reply = upload(QString::fromLatin1(u.who), u.path, type, "x");
      QVERIFY2(reply.body.contains("\"403\""), qPrintable(u.path + QString::fromUtf8(reply.body)));
    }
    // The same uploads of active accounts go through.
    QCOMPARE(upload(QStringLiteral("teacher"), "avatars/" + kRightsTeacher + "/a.png", "image/png", "x").status, 200);
    QCOMPARE(upload(QStringLiteral("student"), "avatars/" + kRightsStudent + "/a.png", "image/png", "x").status, 200);
    // The topic is the chat of the suspended teacher's own course, so ownership is given and only
    // the standing is missing.
    const QString broadcast =
        QStringLiteral(R"({"messages":[{"topic":"course-chat-%1","event":"x","payload":{}}]})").arg(kRightsSuspendedCourse);
    QCOMPARE(send(QStringLiteral("suspended teacher"), QStringLiteral("POST"), QStringLiteral("/realtime/v1/api/broadcast"),
                  broadcast.toUtf8())
                 .status,
             403);
  }

  // A socket opened while its account had the right loses the channel when the right ends: an
  // enrolment cancelled or an account deleted, before the next message reaches it. Row changes
  // reach an assistant only for rows its keys read.
  void joinedSocketsLoseTheirRight() {
    // A connected client and the messages it has received. The list is shared with the handler
    // that fills it, so it stays valid for the handler independently of this object.
    struct Socket {
      std::unique_ptr<QWebSocket> ws = std::make_unique<QWebSocket>();
      std::shared_ptr<QList<Json>> got = std::make_shared<QList<Json>>();
      // Looks through everything received since the list was last cleared, not just the newest
      // message.
      bool saw(const char* event) const {
        for (const Json& m : *got)
          if (tx::textOf(m, "event") == QLatin1String(event)) return true;
        return false;
      }
    };
    // Connects, joins one channel with the role's token and waits for the first reply, whether it
    // accepts or refuses. If the connection does not come about, the socket is returned without
    // having joined, and the callers see that no reply or event arrives.
    const auto open = [this](const QString& who, const QString& channel, const Json& config) {
      auto s = std::make_unique<Socket>();
      connect(s->ws.get(), &QWebSocket::textMessageReceived, this,
              [got = s->got](const QString& text) { got->append(tx::parseJson(text.toUtf8())); });
      QUrl url(backend->baseUrl().replace(QStringLiteral("http"), QStringLiteral("ws")) +
               QStringLiteral("/realtime/v1/websocket"));
      url.setQuery(QStringLiteral("apikey=") + backend->publishableKey() + QStringLiteral("&vsn=1.0.0"));
      s->ws->open(url);
      if (!QTest::qWaitFor([&] { return s->ws->state() == QAbstractSocket::ConnectedState; })) return s;
      s->ws->sendTextMessage(QString::fromUtf8(tx::dumpJson(
          Json{{"topic", tx::toStd(QStringLiteral("realtime:") + channel)},
               {"event", "phx_join"},
               {"payload", Json{{"config", config}, {"access_token", tx::toStd(tokens.value(who))}}},
               {"ref", "1"},
               {"join_ref", "1"}})));
      (void)QTest::qWaitFor([&] { return s->saw("phx_reply"); });
      return s;
    };
    const QString chat = QStringLiteral("course-chat-") + kRightsCourse;
    // Sends one message to the course chat over HTTP, as the teacher. The 202 says that it was
    // accepted, not that a socket has received it.
    const auto broadcast = [&] {
      QCOMPARE(send(QStringLiteral("teacher"), QStringLiteral("POST"), QStringLiteral("/realtime/v1/api/broadcast"),
                    QStringLiteral(R"({"messages":[{"topic":"%1","event":"new_message","payload":{}}]})").arg(chat).toUtf8())
                   .status,
               202);
    };
    const QString leaving = QStringLiteral("0b000000-0000-4000-8000-0000000000ce");
    const QString doomed = QStringLiteral("0b000000-0000-4000-8000-0000000000cf");
    // Keyed by the account's id and kept for the whole test, because a socket that is destroyed
    // leaves the channel by itself.
    std::map<QString, std::unique_ptr<Socket>> sockets;
    for (const QString& id : {leaving, doomed}) {
      addUser(id, id, "student");
      backend->db().insert(QStringLiteral("enrollments"), Json{{"course_id", tx::toStd(kRightsCourse)},
                                                               {"student_id", tx::toStd(id)},
                                                               {"status", "active"}});
      sockets[id] = open(id, chat, Json::object());
      QVERIFY(sockets[id]->saw("phx_reply"));
    }
    // The first message has to reach both sockets. Otherwise their silence later would prove
    // nothing.
    broadcast();
    QVERIFY(QTest::qWaitFor([&] { return sockets[leaving]->saw("broadcast") && sockets[doomed]->saw("broadcast"); }));

    // Changes the enrolment directly in the database, with no word to the realtime part. The right
    // therefore has to be looked up again when the next message is sent.
    backend->db().update(
        QStringLiteral("enrollments"), [&](const Json& e) { return tx::textOf(e, "student_id") == leaving; },
        Json{{"status", "cancelled"}});
    QCOMPARE(call(QStringLiteral("admin"), QStringLiteral("admin-delete-account"),
                  Json{{"userId", tx::toStd(doomed)}, {"confirmation", "DELETE"}})
                 .status,
             200);
    // Forgets the first broadcast, which would otherwise be taken for the second one.
    for (auto& [id, socket] : sockets) socket->got->clear();
    broadcast();
    for (auto& [id, socket] : sockets) {
      // The close is waited for first and the absence of the broadcast is checked after it, so the
      // check does not merely come too early.
      QVERIFY2(QTest::qWaitFor([&] { return socket->saw("phx_close"); }), qPrintable(id));
      QVERIFY2(!socket->saw("broadcast"), qPrintable(id));
    }
    // Both sockets have been taken off the channel, not just passed over for this one message.
    QCOMPARE(backend->realtime().memberCount(chat), 0);

    // Changes of profiles: the users assistant hears of a new student, an assistant whose keys
    // open no people does not.
    const Json changes{{"postgres_changes", Json::array({Json{{"event", "INSERT"}, {"schema", "public"}, {"table", "profiles"}}})}};
    // Both assistants join the same channel with the same subscription, so that their keys are the
    // one difference between them.
    auto users = open(QStringLiteral("key:manage_users"), QStringLiteral("admin-users"), changes);
    auto releases = open(QStringLiteral("key:releases"), QStringLiteral("admin-users"), changes);
    addUser({}, QStringLiteral("0b000000-0000-4000-8000-0000000000d0"), "student");
    // Waiting until the first assistant has the change gives a moment at which to look at the
    // second; without it, an empty list would say little.
    QVERIFY(QTest::qWaitFor([&] { return users->saw("postgres_changes"); }));
    QVERIFY(!releases->saw("postgres_changes"));
  }

  // Course chat presence: only the course's members join, and a tracked presence names its sender.
  void presenceIsTheMembers() {
    // Opens a socket, joins the presence channel of the course and returns the socket together
    // with its messages. The caller has to keep the socket, since the connection ends with it.
    auto join = [this](const QString& who) {
      auto ws = std::make_unique<QWebSocket>();
      auto got = std::make_shared<QList<Json>>();
      connect(ws.get(), &QWebSocket::textMessageReceived, this,
              [got](const QString& text) { got->append(tx::parseJson(text.toUtf8())); });
      QUrl url(backend->baseUrl().replace(QStringLiteral("http"), QStringLiteral("ws")) +
               QStringLiteral("/realtime/v1/websocket"));
      url.setQuery(QStringLiteral("apikey=") + backend->publishableKey() + QStringLiteral("&vsn=1.0.0"));
      ws->open(url);
      if (!QTest::qWaitFor([&] { return ws->state() == QAbstractSocket::ConnectedState; })) return std::pair(std::move(ws), got);
      // A role without a token joins with the publishable key, which is what the anonymous caller
      // does.
      const QString token = tokens.value(who, backend->publishableKey());
      ws->sendTextMessage(QString::fromUtf8(tx::dumpJson(
          Json{{"topic", tx::toStd(QStringLiteral("realtime:course-chat-presence-") + kRightsCourse)},
               {"event", "phx_join"},
               {"payload", Json{{"config", Json{{"presence", Json{{"key", "user_id"}}}}}, {"access_token", tx::toStd(token)}}},
               {"ref", "1"},
               {"join_ref", "1"}})));
      // A join that is never answered leaves `got` empty, which the callers' status checks fail on.
      (void)QTest::qWaitFor([&] { return !got->isEmpty(); });
      return std::pair(std::move(ws), got);
    };
    auto status = [](const QList<Json>& got) {
      // Reads the status from the first message received, the answer to the join. With no message
      // the status is empty and matches neither "ok" nor "error".
      return got.isEmpty() ? QString() : tx::textOf(tx::field(got.first(), "payload"), "status");
    };
    // The parent is signed in but not in the course and gets the same answer as the anonymous
    // caller. The student stays joined for the tracking below.
    auto [outsider, outsiderGot] = join(QStringLiteral("anonymous"));
    QCOMPARE(status(*outsiderGot), QStringLiteral("error"));
    auto [parent, parentGot] = join(QStringLiteral("parent"));
    QCOMPARE(status(*parentGot), QStringLiteral("error"));
    auto [member, memberGot] = join(QStringLiteral("student"));
    QCOMPARE(status(*memberGot), QStringLiteral("ok"));
    // Announces a presence under the given id over the student's socket. The ref must be one not
    // used before on this socket, since the answer is found by it; "1" belongs to the join.
    auto track = [&](const QString& as, const char* ref) {
      member->sendTextMessage(QString::fromUtf8(tx::dumpJson(
          Json{{"topic", tx::toStd(QStringLiteral("realtime:course-chat-presence-") + kRightsCourse)},
               {"event", "presence"},
               {"payload", Json{{"type", "presence"}, {"event", "track"}, {"payload", Json{{"user_id", tx::toStd(as)}}}}},
               {"ref", ref},
               {"join_ref", "1"}})));
      Json reply;
      // No reply leaves `reply` null, which the callers check.
      (void)QTest::qWaitFor([&] {
        for (const Json& m : *memberGot)
          if (tx::textOf(m, "ref") == QLatin1String(ref)) reply = m;
        return !reply.is_null();
      });
      return tx::textOf(tx::field(reply, "payload"), "status");
    };
    // The socket was joined by the student, so a presence in the teacher's name is refused, while
    // the same message with the student's own id is accepted.
    QCOMPARE(track(kRightsTeacher, "2"), QStringLiteral("error"));
    QCOMPARE(track(kRightsStudent, "3"), QStringLiteral("ok"));
  }

  // Neither an upsert's conflict target nor an upload's duplicate tells what the caller may not
  // read; a public bucket serves only what its files are.
  void answersTellNothing() {
    // Asks for a merge on the content column, which has no unique constraint. The caller offers a
    // row of its own, so the conflict target is the one thing that can be at fault.
    const auto upsert = [this](const QString& content) {
      return send(QStringLiteral("classmate"), QStringLiteral("POST"), QStringLiteral("/rest/v1/user_notes_stickers?on_conflict=content"),
                  QStringLiteral(R"({"user_id":"%1","content":"%2"})").arg(kRightsClassmate, content).toUtf8(), {},
                  "return=minimal,resolution=merge-duplicates");
    };
    // One text exists in a note the caller cannot read and the other exists nowhere. If the first
    // were looked up, the two answers would differ.
    const lb::Reply held = upsert(QStringLiteral("x"));  // the flag teacher's note says "x"
    const lb::Reply absent = upsert(QStringLiteral("no note says this"));
    QCOMPARE(held.status, 400);
    // 42P10 is PostgreSQL's code for a conflict target that no unique constraint matches.
    QVERIFY2(held.body.contains("42P10"), held.body.constData());
    QCOMPARE(absent.body, held.body);

    const QString proofs = QStringLiteral("teacher-payment-proofs/") + kRightsTeacher;
    // Makes sure the proof is there. If it were not, the comparison below would set two missing
    // files against each other and pass without showing anything.
    QVERIFY(backend->storage().object(QStringLiteral("teacher-payment-proofs"), kRightsTeacher + "/proof-annual.txt"));
    for (const QString& who : {QStringLiteral("anonymous"), QStringLiteral("other teacher")}) {
      const lb::Reply existing = upload(who, proofs + "/proof-annual.txt", "image/png");
      QVERIFY2(existing.body.contains("\"403\""), existing.body.constData());
      // The answer for a file that exists and for one that does not must be the same to the last
      // byte, so the right is asked before the duplicate is looked for.
      QCOMPARE(upload(who, proofs + "/no-such-proof.png", "image/png").body, existing.body);
    }
    // All three uploads send the same bytes to the student's own folder, so the content type
    // decides. HTML and SVG can carry script that a browser would run from a public address; PNG
    // is accepted.
    QVERIFY(upload(QStringLiteral("student"), "avatars/" + kRightsStudent + "/page.html", "text/html").status >= 400);
    QVERIFY(upload(QStringLiteral("student"), "avatars/" + kRightsStudent + "/face.svg", "image/svg+xml").status >= 400);
    QCOMPARE(upload(QStringLiteral("student"), "avatars/" + kRightsStudent + "/face.png", "image/png").status, 200);
  }

  // An enrolment's paid amount is money: with the financial and both payment flags off, a teacher
  // who manages its enrolments still cannot write it, nor the fee.
  void enrolmentMoneyNeedsAMoneyFlag() {
    // Replaces the teacher's permissions: enrolments stay on, and the three money flags are
    // switched together.
    const auto flags = [this](bool money) {
      backend->db().remove(QStringLiteral("teacher_permissions"),
                           [](const Json& r) { return tx::textOf(r, "teacher_id") == kFlagTeacher; });
      backend->db().insert(QStringLiteral("teacher_permissions"), Json{{"teacher_id", tx::toStd(kFlagTeacher)},
                                                                       {"can_manage_enrollments", true},
                                                                       {"can_manage_financial", money},
                                                                       {"can_add_payment", money},
                                                                       {"can_edit_payment", money}});
    };
    const QString target = "/rest/v1/enrollments?id=eq." + kFlagEnrollment;
    flags(false);
    // Both columns belong to a row the teacher may otherwise change, so the refusal has to go by
    // the column.
    for (const char* body : {R"({"paid":999})", R"({"fee":999})"})
      QVERIFY2(refusedOrEmpty(send(QStringLiteral("flag teacher"), QStringLiteral("PATCH"), target, body)), body);
    // With the same flags a note on the same row is accepted, which shows that the row is in reach
    // and that the refusals above were about the money.
    QVERIFY(!refusedOrEmpty(send(QStringLiteral("flag teacher"), QStringLiteral("PATCH"), target, R"({"notes":"x"})")));
    flags(true);
    QVERIFY(!refusedOrEmpty(send(QStringLiteral("flag teacher"), QStringLiteral("PATCH"), target, R"({"paid":10})")));
  }

  // For every table whose rows have an author: every other caller's update of each column of
  // someone else's row ends refused, unless the table lets another party change that column.
  void othersKeepTheAuthorsColumns() {
    QHash<QString, QString> ids;  // by role
    for (const QString& role : rightsEveryRole()) {
      if (role == QLatin1String("anonymous")) continue;
      // Asks the backend who each caller is, which also covers the seeded accounts, whose ids are
      // then not repeated here.
      const lb::Reply me = send(role, QStringLiteral("GET"), QStringLiteral("/auth/v1/user"));
      ids.insert(role, tx::textOf(tx::parseJson(me.body), "id"));
      QVERIFY2(!ids.value(role).isEmpty(), qPrintable(role));
    }
    // The list comes from the rules themselves, so a table added there is tested without a change
    // here, provided the seed or the set-up has a row for it.
    const QList<lb::AuthoredColumns> tables = lb::authoredTables();
    QVERIFY(tables.size() >= 5);
    int asked = 0;
    for (const lb::AuthoredColumns& t : tables) {
      const tx::JsonList rows = backend->db().rows(t.table);
      // Takes the first row whose author is set. A table without such a row fails the test and is
      // not silently left out.
      const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Json& r) { return !tx::textOf(r, tx::toStd(t.author).c_str()).isEmpty(); });
      QVERIFY2(row != rows.cend(), qPrintable(t.table));
      const QString id = tx::textOf(*row, "id");
      const QString author = tx::textOf(*row, tx::toStd(t.author).c_str());
      for (const QString& column : backend->db().columns(t.table)) {
        // The id is not tried, and neither are the columns that the table opens to others, such as
        // a read mark.
        if (column == QLatin1String("id") || t.othersMay.contains(column)) continue;
        const Json& now = tx::field(*row, tx::toStd(column).c_str());
        for (const QString& role : rightsEveryRole()) {
          // The author may change its own row, so it is skipped when it is one of the callers. The
          // anonymous caller has no id here and is therefore always asked.
          if (ids.value(role) == author) continue;
          // A value of the column's kind that differs from the stored one: ids become the caller's.
          Json value;
          // The value has to differ from the stored one, as an update that changes nothing might
          // be let through: 5 becomes 6, true becomes false and abc becomes abcx. It also keeps
          // the column's kind, so that the rules turn it down and not the parser. The anonymous
          // caller borrows the bare assistant's id.
          if (column.endsWith(QLatin1String("_id"))) value = tx::toStd(ids.value(role, kRightsBare));
          else if (column.endsWith(QLatin1String("_at"))) value = "2000-01-01T00:00:00Z";
          else if (now.is_boolean()) value = !now.get<bool>();
          else if (now.is_number()) value = now.get<double>() + 1;
          else if (now.is_object() || now.is_array()) value = Json{{"x", 1}};
          else value = tx::toStd(tx::textOf(now) + QStringLiteral("x"));
          const lb::Reply reply = send(role, QStringLiteral("PATCH"), QStringLiteral("/rest/v1/%1?id=eq.%2").arg(t.table, id),
                                       tx::dumpJson(Json{{tx::toStd(column), value}}));
          ++asked;
          // Refused by the rules (403), or no row reached: never a malformed request.
          QVERIFY2(reply.status == 403 || (reply.status == 200 && reply.body == "[]"),
                   qPrintable(QStringLiteral("%1 sets %2.%3: %4 %5")
                                  .arg(role, t.table, column)
                                  .arg(reply.status)
                                  .arg(QString::fromUtf8(reply.body.left(200)))));
        }
      }
    }
    // Guards against loops that ran over next to nothing. Each column is tried by 21 or 22
    // callers, so more than 500 requests need at least 23 columns.
    QVERIFY(asked > 500);
  }

  // For every check the database makes of a row: the row it refuses to insert is refused too when
  // an update makes it out of a row the same caller may change.
  void updatesPassTheInsertChecks_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert");  // a row the check refuses
    QTest::addColumn<QString>("target");  // a row the caller may update
    QTest::addColumn<QString>("update");  // the change that makes it a row the check refuses
    QSet<QString> covered;
    // The first argument is the name the backend gives the check, and it is held against the
    // backend's own list below. An empty insert or target leaves that half of the case out.
    const auto add = [&](const char* check, const char* who, const char* table, const QString& insert,
                         const QString& target, const QString& update) {
      covered.insert(QString::fromLatin1(check));
      QTest::addRow("%s", check) << QString::fromLatin1(who) << QString::fromLatin1(table) << insert << target << update;
    };
    add("placement of an enrolment of the course", "teacher", "section_enrollments",
        QStringLiteral(R"({"section_id":"%1","enrollment_id":"%2"})").arg(kSection, kSecForeignEnrollment), kOpenPlacement,
        QStringLiteral(R"({"enrollment_id":"%1"})").arg(kSecForeignEnrollment));
    // The new slot from 05:30 to 05:45 lies inside the early one, 05:00 to 06:00. The update moves
    // the late slot to 05:15 until 05:45, which lies inside it too.
    add("slot without a clash", "teacher", "section_schedule",
        QStringLiteral(R"({"section_id":"%1","weekday":6,"starts_at":"05:30:00","ends_at":"05:45:00","effective_from":"2026-01-01","is_active":true})")
            .arg(kSection),
        kLateSlot, R"({"starts_at":"05:15:00","ends_at":"05:45:00"})");
    // The insert names a parent. The update names the pending student, who has a row in the course
    // but is not an active member, so it also shows that a pending enrolment is not enough.
    add("attendance of a student of the course", "teacher", "attendance",
        QStringLiteral(R"({"course_id":"%1","student_id":"%2","attendance_date":"2026-01-06","status":"present"})")
            .arg(kRightsCourse, kRightsParent),
        kAttendance, QStringLiteral(R"({"student_id":"%1"})").arg(kRightsPending));
    // The classmate is not in the flag teacher's course, so the conversation has no such student.
    // There is no target, and the update half is left out.
    add("conversation of the course's teacher and student", "flag teacher", "course_private_conversations",
        QStringLiteral(R"({"course_id":"%1","teacher_id":"%2","student_id":"%3"})").arg(kFlagCourse, kFlagTeacher, kRightsClassmate),
        {}, {});
    // The fee is 100, so neither a new payment nor a changed one can be 1e308. The target is the
    // payment that no case deletes.
    add("payment within its fee", "flag teacher", "enrollment_payments",
        QStringLiteral(R"({"monthly_fee_id":"%1","amount":1e308,"created_by":"%2"})").arg(kFlagFee, kFlagTeacher), kFlagKeptPayment,
        R"({"amount":1e308})");
    // The two halves try the two ends: a negative fee by the insert and a far too large one by the
    // update.
    add("monthly fee in bounds", "flag teacher", "enrollment_monthly_fees",
        QStringLiteral(R"({"enrollment_id":"%1","fee_month":"2026-02-01","amount":-5})").arg(kFlagEnrollment), kFlagFee,
        R"({"amount":1e308})");
    add("enrolment fee in bounds", "flag teacher", "enrollments", {}, kFlagEnrollment, R"({"fee":-5})");
    add("permissions of a teacher", "admin", "teacher_permissions",
        QStringLiteral(R"({"teacher_id":"%1"})").arg(kRightsStudent), {}, {});
    // A check added to the database without a case here is named in this list and fails the data
    // function.
    QStringList missing;
    for (const auto& [table, name] : lb::rowCheckNames())
      if (!covered.contains(name)) missing << name;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }
  void updatesPassTheInsertChecks() {
    QFETCH(QString, who);
    QFETCH(QString, table);
    QFETCH(QString, insert);
    QFETCH(QString, target);
    QFETCH(QString, update);
    // Every flag on: only the checks decide.
    Json permissions{{"teacher_id", tx::toStd(kFlagTeacher)}};
    // The flags that the flag teacher's cases in this table touch. With them on, a 403 comes from
    // the check on the row and not from a missing permission.
    for (const char* flag : {"can_manage_courses", "can_manage_enrollments", "can_manage_financial", "can_add_payment",
                             "can_edit_payment", "can_use_private_messaging"})
      permissions[flag] = true;
    backend->db().remove(QStringLiteral("teacher_permissions"),
                         [](const Json& r) { return tx::textOf(r, "teacher_id") == kFlagTeacher; });
    backend->db().insert(QStringLiteral("teacher_permissions"), permissions);
    const QString rest = QStringLiteral("/rest/v1/") + table;
    if (!insert.isEmpty()) {
      const lb::Reply reply = send(who, QStringLiteral("POST"), rest, insert.toUtf8());
      // Exactly 403 is asked for: a 400 for a malformed row would mean that the check was not
      // reached.
      QVERIFY2(reply.status == 403, qPrintable(QStringLiteral("insert: %1 %2").arg(reply.status).arg(QString::fromUtf8(reply.body))));
    }
    // A table whose update rules fix every column the check reads has nothing more to show.
    if (target.isEmpty()) return;
    const QString row = rest + QStringLiteral("?id=eq.") + target;
    // The caller reaches the row: an update that changes nothing goes through.
    const lb::Reply same = send(who, QStringLiteral("PATCH"), row, QStringLiteral(R"({"id":"%1"})").arg(target).toUtf8());
    // Without this step a refused update could just as well mean that the caller does not reach
    // the row, and the case would pass without testing the check.
    QVERIFY2(same.status == 200 && same.body != "[]", qPrintable(QString::fromUtf8(same.body)));
    const lb::Reply reply = send(who, QStringLiteral("PATCH"), row, update.toUtf8());
    // Sent by the same caller to the same row as the update that has just succeeded, so the
    // changed values are what is refused.
    QVERIFY2(reply.status == 403, qPrintable(QStringLiteral("update: %1 %2").arg(reply.status).arg(QString::fromUtf8(reply.body))));
  }
};

// Runs with a QCoreApplication and so without a display. The event loop it provides is needed by
// the socket tests, which wait for messages.
QTEST_GUILESS_MAIN(TstDemoRights)
#include "tst_demo_rights.moc"
