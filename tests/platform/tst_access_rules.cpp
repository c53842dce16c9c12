// The demo backend refuses what the hosted project's row and storage rules refuse. Every case is
// one request as an attacker (or a user doing their job) would send it, against the whole demo
// seed: who sends it, what it is, and whether it is refused, reaches no row, or reaches rows.

#include "app/features/admin/presentation/curriculum_data.h"
#include "localbackend/access_rules.h"
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"
#include "tests/support/test_support.h"

#include <QTest>

using tx::Json;

namespace {

// Runs one in-process demo backend for the whole test and sends it REST and storage requests as
// different accounts. Setup loads the seed, installs the access rules, writes some extra rows
// straight into the database and signs every account in, keeping the tokens by account name. The
// data-driven cases then go through one helper that turns a name and a target into a request, and
// each reply is reduced to refused, none or rows. Backend and tokens are shared and are not reset
// between cases, so a write that succeeds stays visible to later ones, and the order of slots and
// rows matters.
const QString kAdmin = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kTeacher = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString kStudent = QStringLiteral("00000000-0000-4000-8000-000000000004");
const QString kParent = QStringLiteral("00000000-0000-4000-8000-000000000005");
const QString kExpired = QStringLiteral("00000000-0000-4000-8000-000000003601");
// Not an account of the seed's: initTestCase creates it with a running subscription, so when it
// gets nothing the cause is that the data belongs to someone else, not that its own access has
// lapsed.
const QString kOtherTeacher = QStringLiteral("0a000000-0000-4000-8000-0000000000f1");
const QString kCourse = QStringLiteral("20000000-0000-4000-8000-000000000001");         // the teacher's
const QString kForeignCourse = QStringLiteral("20000000-0000-4000-8000-000000004901");  // someone else's
const QString kTicket = QStringLiteral("45200000-0000-4000-8000-000000000001");         // the teacher's
const QString kPayment = QStringLiteral("10000000-0000-4000-8000-000000000101");        // in the teacher's course
// Shared by the accounts that addUser creates. kAccounts repeats it for those four, and the
// sign-in loop fails if the two ever differ.
const QString kPassword = QStringLiteral("rules-pass-1");

// Who may be asked: the README's demo accounts, and a few made here for the cases they lack.
const QHash<QString, QPair<QString, QString>> kAccounts = {
    {QStringLiteral("admin"), {QStringLiteral("admin@talvorix.demo"), QStringLiteral("demo-admin-2026")}},
    {QStringLiteral("assistant"), {QStringLiteral("assistant@talvorix.demo"), QStringLiteral("demo-assistant-2026")}},
    {QStringLiteral("courses assistant"),
     {QStringLiteral("courses@talvorix.demo"), QStringLiteral("demo-assistant-2026")}},
    {QStringLiteral("teacher"), {QStringLiteral("teacher@talvorix.demo"), QStringLiteral("demo-teacher-2026")}},
    {QStringLiteral("expired teacher"),
     {QStringLiteral("expired-teacher@talvorix.demo"), QStringLiteral("demo-expired-2026")}},
    {QStringLiteral("student"), {QStringLiteral("student@talvorix.demo"), QStringLiteral("demo-student-2026")}},
    {QStringLiteral("parent"), {QStringLiteral("parent@talvorix.demo"), QStringLiteral("demo-parent-2026")}},
    {QStringLiteral("other teacher"), {QStringLiteral("other-teacher@example.test"), kPassword}},
    {QStringLiteral("finance assistant"), {QStringLiteral("finance@example.test"), kPassword}},
    {QStringLiteral("bare assistant"), {QStringLiteral("bare@example.test"), kPassword}},
    {QStringLiteral("idle assistant"), {QStringLiteral("idle@example.test"), kPassword}},
};

}  // namespace

// Qt Test runs the private slots in the order they are declared: the setup first, then the seed
// check on data no case has written to, then the two tables of requests, and last the deletion
// path, which removes a record and its file for good.
class TstAccessRules : public QObject {
  Q_OBJECT
  std::unique_ptr<lb::LocalBackend> backend;
  // Filled once at the end of initTestCase. A name that is missing here falls back to the
  // publishable key in send, so a misspelt account in a row would quietly act as anonymous instead
  // of failing.
  QHash<QString, QString> tokens;  // by who; none for "anonymous"

  // Builds the request by hand and passes it to the backend's handler directly, with no socket
  // between. The target is split at its first question mark:
  // "/rest/v1/profiles?id=eq.X&select=role" gives the path "/rest/v1/profiles" and the pairs (id,
  // eq.X) and (select, role). Nothing is percent-decoded here, so targets are written in plain
  // form.
  lb::Reply send(const QString& who, const QString& method, const QString& target, const QByteArray& body = {}) {
    lb::Request r;
    r.method = method;
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    r.path = q < 0 ? target : target.left(q);
    r.rawQuery = q < 0 ? QString() : target.mid(q + 1);
    // Each part is cut at its first equals sign only, so a value that contains another one stays
    // whole. Empty parts, as from a doubled ampersand, are dropped.
    for (const QString& part : r.rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts))
      r.query.append({part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1)});
    const QString bearer = tokens.value(who, backend->publishableKey());
    // The apikey is the same for every sender, so the bearer token alone tells accounts apart. The
    // prefer header is PostgREST's way of asking a write to answer with the rows it touched, and
    // tables() needs those rows to tell a write that reached something from one that matched
    // nothing.
    r.headers = {{"apikey", backend->publishableKey().toUtf8()},
                 {"authorization", "Bearer " + bearer.toUtf8()},
                 {"content-type", "application/json"},
                 {"prefer", "return=representation"}};
    r.body = body;
    return backend->handle(r);
  }

  // Creates the sign-in account first and then a profile with the same id, which ties the two
  // together. The role is written to the profile row only; both Json objects given to createUser
  // are empty. Neither call goes through send, so no token is needed yet.
  void addUser(const QString& id, const QString& email, const char* role) {
    backend->auth().createUser(email, kPassword, Json::object(), Json::object(), id);
    backend->db().insert(QStringLiteral("profiles"), Json{{"id", tx::toStd(id)},
                                                          {"email", tx::toStd(email)},
                                                          {"full_name", "x"},
                                                          {"role", role},
                                                          {"status", "active"}});
  }

 private slots:
  // The order counts: the accounts made here must exist before the sign-in loop at the end, and
  // that loop must finish before any case calls send under a name. If a check fails here, Qt Test
  // runs none of the cases.
  void initTestCase() {
    backend = std::make_unique<lb::LocalBackend>();
    backend->loadSeed(testing::demoSeed());
    lb::installAccessRules(*backend);
    // Seeded as the service role: the rules never see these writes.
    addUser(kOtherTeacher, QStringLiteral("other-teacher@example.test"), "teacher");
    // The dates span 2000 to 2999, so the subscription is running whatever the clock of the
    // machine says.
    backend->db().insert(QStringLiteral("teacher_subscriptions"), Json{{"teacher_id", tx::toStd(kOtherTeacher)},
                                                                       {"status", "active"},
                                                                       {"starts_at", "2000-01-01T00:00:00Z"},
                                                                       {"ends_at", "2999-01-01T00:00:00Z"}});
    // Three assistants that differ in one respect at a time: one active with a single permission,
    // one active with none, and one inactive that holds twelve, the first one's among them. What
    // the last is denied can therefore be put down to its is_active flag and not to a missing
    // permission.
    const struct {
      const char* id;
      const char* email;
      bool active;
      Json permissions;
    } assistants[] = {
        {"0a000000-0000-4000-8000-0000000000f2", "finance@example.test", true, Json::array({"subscription_finance"})},
        {"0a000000-0000-4000-8000-0000000000f3", "bare@example.test", true, Json::array()},
        {"0a000000-0000-4000-8000-0000000000f4", "idle@example.test", false,
         Json::array({"manage_teachers", "manage_students", "manage_courses", "support", "teacher_permissions",
                      "teacher_applications", "manage_users", "subscriptions", "releases", "storage_management",
                      "storage_files", "subscription_finance"})},
    };
    // An older assignment that names no course of its own: it is its lesson's (in the teacher's course).
    backend->db().insert(QStringLiteral("assignments"), Json{{"id", "0a000000-0000-4000-8000-0000000000a1"},
                                                             {"lesson_id", "60000000-0000-4000-8000-000000000001"},
                                                             {"course_id", nullptr},
                                                             {"title", "x"},
                                                             {"max_score", 10}});
    // An assistant is two records under one id: a profile with the role "staff" and a row in
    // admin_assistants. The profile is active even for the idle one, so only the second record
    // marks it as switched off.
    for (const auto& a : assistants) {
      addUser(QString::fromLatin1(a.id), QString::fromLatin1(a.email), "staff");
      backend->db().insert(QStringLiteral("admin_assistants"),
                           Json{{"user_id", a.id}, {"is_active", a.active}, {"permissions", a.permissions}});
    }
    // The tokens map is still empty of the name "anonymous" and stays so, which makes each sign-in
    // go out with the publishable key as bearer, as it would from a client that has no session
    // yet. The hash has no fixed order, and none is needed, since no sign-in depends on another.
    for (auto it = kAccounts.cbegin(); it != kAccounts.cend(); ++it) {
      const lb::Reply reply = send(
          QStringLiteral("anonymous"), QStringLiteral("POST"), QStringLiteral("/auth/v1/token?grant_type=password"),
          tx::dumpJson(Json{{"email", tx::toStd(it.value().first)}, {"password", tx::toStd(it.value().second)}}));
      QVERIFY2(reply.status == 200, qPrintable(it.key() + QStringLiteral(" cannot sign in")));
      tokens.insert(it.key(), tx::textOf(tx::parseJson(reply.body), "access_token"));
    }
  }

  // What the demo seed promises its accounts: the expired teacher may ask for a renewal, every
  // course sits in the curriculum the course form offers and has its chat settings, and every file
  // a row refers to opens for the one meant to see it. Runs before any case below writes.
  void demoSeedHoldsTogether() {
    // Reads the tables directly, past the rules, because this slot checks the data itself; only
    // the file check further down goes through send as an account.
    lb::Database& db = backend->db();
    // Any request still in pending_review fails the check; having no request at all passes.
    for (const Json& r : db.rowsWhere(QStringLiteral("teacher_subscription_requests"), QStringLiteral("teacher_id"),
                                      tx::toStd(kExpired)))
      QVERIFY2(tx::textOf(r, "status") != QLatin1String("pending_review"),
               "the expired teacher could not ask for a renewal");
    for (const Json& course : db.rows(QStringLiteral("courses"))) {
      const QString id = tx::textOf(course, "id"), code = tx::textOf(course, "grade_code");
      // The grade is stored twice, as a code and as a label, and the label must be exactly what
      // the curriculum gives for that code. A course whose grade text was edited without its code
      // fails here, with its id as the message.
      QVERIFY2(!code.isEmpty() && curriculum::gradeLabel(code) == tx::textOf(course, "grade"), qPrintable(id));
      QCOMPARE(curriculum::stageOfGrade(code), tx::textOf(course, "curriculum_stage"));
      // Holds in both directions: a grade that has tracks needs a secondary_track, and a grade
      // without them must leave it empty.
      QCOMPARE(curriculum::hasTrack(code), !tx::textOf(course, "secondary_track").isEmpty());
      QVERIFY2(
          !db.rowsWhere(QStringLiteral("course_chat_settings"), QStringLiteral("course_id"), tx::toStd(id)).isEmpty(),
          qPrintable(id));
    }
    // Which account opens the files of each column that names one.
    const struct {
      // Support attachments are listed twice, because both the teacher who owns the ticket and the
      // admin who answers it have to open the same file.
      const char* table;
      const char* column;
      const char* bucket;
      const char* who;
    } files[] = {
        {"teacher_subscription_requests", "proof_path", "teacher-payment-proofs", "admin"},
        {"support_messages", "attachment_path", "support-attachments", "teacher"},
        {"support_messages", "attachment_path", "support-attachments", "admin"},
        {"course_chat_attachments", "storage_path", "course-chat-files", "student"},
        {"materials", "storage_path", "course-materials", "student"},
        {"assignment_submissions", "storage_path", "assignment-submissions", "teacher"},
        {"course_student_post_attachments", "storage_path", "course-student-post-files", "teacher"},
        {"app_releases", "storage_path", "talvorix-app-releases", "admin"},
    };
    // Counts successful openings, not distinct files: a support attachment opened by the teacher
    // and by the admin adds two.
    int opened = 0;
    for (const auto& f : files) {
      for (const Json& r : db.rows(QString::fromLatin1(f.table))) {
        const QString path = tx::textOf(r, f.column);
        // Rows without a file, such as a support message that is only text, name no path and have
        // nothing to open.
        if (path.isEmpty()) continue;
        // Asking for a signed link is the test of opening: it needs both a path that matches the
        // stored object and an account the rules let read it. It leaves the rows alone, so the
        // cases that follow still find the seed as it was.
        const lb::Reply reply = send(QString::fromLatin1(f.who), QStringLiteral("POST"),
                                     QStringLiteral("/storage/v1/object/sign/%1/%2").arg(QLatin1String(f.bucket), path),
                                     R"({"expiresIn":60})");
        QVERIFY2(reply.status == 200,
                 qPrintable(
                     QStringLiteral("%1 cannot open %2/%3").arg(QLatin1String(f.who), QLatin1String(f.bucket), path)));
        ++opened;
      }
    }
    // Without a lower bound the loop would also pass if the tables were empty or the columns
    // blank, having opened nothing.
    QVERIFY(opened >= 10);
  }

  // "refused": an error status; "none": answered, but no row or object reached; "rows": answered
  // with at least one row or object (or a write that went through).
  void tables_data() {
    // Names and types have to match the QFETCH lines of tables(). All columns are text, with the
    // body turned into UTF-8 bytes only when it is sent.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Ends in the filter's operator, so a row appends an id and, where wanted, further parameters:
    // me + kParent + "&select=role".
    const QString me = QStringLiteral("/rest/v1/profiles?id=eq.");
    // Adds one case. The name goes through "%s" so that it is never read as a format string
    // itself.
    auto row = [](const char* name, const char* who, const char* method, const QString& target, const QString& body,
                  const char* expected) {
      QTest::addRow("%s", name) << QString::fromLatin1(who) << QString::fromLatin1(method) << target << body
                                << QString::fromLatin1(expected);
    };
    // raising one's own rights
    row("student makes itself admin", "student", "PATCH", me + kStudent, R"({"role":"admin"})", "refused");
    row("student activates itself", "student", "PATCH", me + kStudent, R"({"status":"active","role":"teacher"})",
        "refused");
    row("student renames itself", "student", "PATCH", me + kStudent, R"({"full_name":"اسم جديد"})", "rows");
    row("student joins the assistants", "student", "POST", "/rest/v1/admin_assistants",
        QStringLiteral(R"({"user_id":"%1","is_active":true,"permissions":["manage_users"]})").arg(kStudent), "refused");
    // Expects none, not refused: an update only considers rows the account may change, so when the
    // rules leave no such row the filter matches nothing and the answer is an empty array. An
    // error is expected where a row is reached but its new values are not allowed, and for
    // inserts, which have no existing row to miss.
    row("bare assistant grants itself", "bare assistant", "PATCH", "/rest/v1/admin_assistants?is_active=eq.true",
        R"({"permissions":["manage_users"]})", "none");
    row("teacher grants itself messaging", "teacher", "PATCH", "/rest/v1/teacher_permissions?teacher_id=eq." + kTeacher,
        R"({"can_use_private_messaging":true})", "none");
    row("expired teacher extends itself", "expired teacher", "PATCH",
        "/rest/v1/teacher_subscriptions?teacher_id=eq." + kExpired, R"({"ends_at":"2099-01-01T00:00:00Z"})", "none");
    row("expired teacher approves its own request", "expired teacher", "POST", "/rest/v1/teacher_subscription_requests",
        QStringLiteral(R"({"teacher_id":"%1","plan_name":"p","amount":1,"status":"approved"})").arg(kExpired),
        "refused");
    // A renewal is asked for through teacher_submit_subscription_request, which takes the plan's price.
    row("expired teacher writes its own request", "expired teacher", "POST", "/rest/v1/teacher_subscription_requests",
        QStringLiteral(R"({"teacher_id":"%1","plan_name":"p","amount":280,"status":"pending_review"})").arg(kExpired),
        "refused");
    row("teacher asks in another's name", "teacher", "POST", "/rest/v1/teacher_subscription_requests",
        QStringLiteral(R"({"teacher_id":"%1","plan_name":"p","amount":1})").arg(kExpired), "refused");
    row("student publishes a release", "student", "POST", "/rest/v1/app_releases",
        R"({"platform":"windows","version":"9.9.9","storage_path":"x","is_active":true})", "refused");
    // The same insert is refused to the student, to the admin and to an assistant, so a high role
    // does not open this table to direct writes.
    row("admin publishes a release directly", "admin", "POST", "/rest/v1/app_releases",
        R"({"platform":"windows","version":"9.9.9","storage_path":"x","is_active":true})", "refused");
    row("assistant without the key adds a release", "assistant", "POST", "/rest/v1/app_releases",
        R"({"platform":"windows","version":"9.9.8","storage_path":"x","is_active":true})", "refused");
    // the publishable key alone
    for (const char* table :
         {"enrollment_payments", "enrollment_monthly_fees", "course_private_messages", "support_tickets",
          "support_messages", "profiles", "enrollments", "notifications", "teacher_subscriptions"})
      row(qPrintable(QStringLiteral("anonymous reads ") + QLatin1String(table)), "anonymous", "GET",
          QStringLiteral("/rest/v1/%1?select=*").arg(QLatin1String(table)), {}, "none");
    row("anonymous changes a payment", "anonymous", "PATCH", "/rest/v1/enrollment_payments?id=eq." + kPayment,
        R"({"amount":1})", "none");
    // The sender_id in the body is only a claim. The bearer is the publishable key and names no
    // user, so claiming the teacher's id does not help.
    row("anonymous poses as the teacher", "anonymous", "POST", "/rest/v1/course_private_messages",
        QStringLiteral(
            R"({"conversation_id":"7a000000-0000-4000-8000-000000000001","sender_id":"%1","message_text":"x"})")
            .arg(kTeacher),
        "refused");
    // other people's data
    row("other teacher deletes a payment", "other teacher", "DELETE", "/rest/v1/enrollment_payments?id=eq." + kPayment,
        {}, "none");
    // The request has no filter, so an empty answer means that every payment in the table was held
    // back, not that a filter missed.
    row("other teacher reads the payments", "other teacher", "GET", "/rest/v1/enrollment_payments?select=id", {},
        "none");
    row("other teacher reads the tickets", "other teacher", "GET", "/rest/v1/support_tickets?select=id", {}, "none");
    // This case and the next two change one thing each. The sender is the teacher on its own
    // ticket with the role "admin", which is refused; with the role "teacher" it goes through; a
    // truthful sender with that same role but on someone else's ticket is refused again.
    row("teacher replies as support", "teacher", "POST", "/rest/v1/support_messages",
        QStringLiteral(R"({"ticket_id":"%1","sender_id":"%2","sender_role":"admin","message_text":"x"})")
            .arg(kTicket, kTeacher),
        "refused");
    row("teacher replies on its ticket", "teacher", "POST", "/rest/v1/support_messages",
        QStringLiteral(R"({"ticket_id":"%1","sender_id":"%2","sender_role":"teacher","message_text":"x"})")
            .arg(kTicket, kTeacher),
        "rows");
    row("other teacher writes on a ticket", "other teacher", "POST", "/rest/v1/support_messages",
        QStringLiteral(R"({"ticket_id":"%1","sender_id":"%2","sender_role":"teacher","message_text":"x"})")
            .arg(kTicket, kOtherTeacher),
        "refused");
    row("student reads private messages", "student", "GET", "/rest/v1/course_private_messages?select=id", {}, "rows");
    row("parent reads private messages", "parent", "GET", "/rest/v1/course_private_messages?select=id", {}, "none");
    row("student reads others' profiles", "student", "GET", "/rest/v1/profiles?select=id&role=eq.admin", {}, "none");
    row("student records a payment", "student", "POST", "/rest/v1/enrollment_payments",
        QStringLiteral(R"({"monthly_fee_id":"90000000-0000-4000-8000-000000000001","amount":5,"created_by":"%1"})")
            .arg(kStudent),
        "refused");
    // The teacher may record payments, but here created_by names the admin, so the row would
    // credit someone other than its sender.
    row("teacher records a payment for another", "teacher", "POST", "/rest/v1/enrollment_payments",
        QStringLiteral(R"({"monthly_fee_id":"90000000-0000-4000-8000-000000000001","amount":5,"created_by":"%1"})")
            .arg(kAdmin),
        "refused");
    row("student enrols itself as active", "student", "POST", "/rest/v1/enrollments",
        QStringLiteral(R"({"course_id":"%1","student_id":"%2","status":"active"})").arg(kForeignCourse, kStudent),
        "refused");
    // The teacher owns this course, so the update reaches the row and is refused for the owner it
    // would leave behind. In the next case the other teacher does not reach the row at all, so the
    // same kind of request ends in none.
    row("teacher moves a course to another", "teacher", "PATCH", "/rest/v1/courses?id=eq." + kCourse,
        QStringLiteral(R"({"teacher_id":"%1"})").arg(kOtherTeacher), "refused");
    row("other teacher edits a course", "other teacher", "PATCH", "/rest/v1/courses?id=eq." + kCourse,
        R"({"title":"x"})", "none");
    // a table no rule names
    row("admin reads an unruled table", "admin", "GET", "/rest/v1/unruled?select=*", {}, "none");
    row("admin writes an unruled table", "admin", "POST", "/rest/v1/unruled", R"({"id":"x"})", "refused");
    // what each role needs
    row("student reads its fees", "student", "GET", "/rest/v1/enrollment_monthly_fees?select=id", {}, "rows");
    row("student reads its payments", "student", "GET", "/rest/v1/enrollment_payments?select=id", {}, "rows");
    row("student reads its chat", "student", "GET", "/rest/v1/course_chat_messages?select=id&course_id=eq." + kCourse,
        {}, "rows");
    row("student reads its teacher", "student", "GET", me + kTeacher + "&select=full_name", {}, "rows");
    row("parent reads itself", "parent", "GET", me + kParent + "&select=role", {}, "rows");
    row("teacher reads its payments", "teacher", "GET", "/rest/v1/enrollment_payments?select=id", {}, "rows");
    row("teacher edits its payment", "teacher", "PATCH", "/rest/v1/enrollment_payments?id=eq." + kPayment,
        R"({"notes":"x"})", "rows");
    row("teacher reads its students", "teacher", "GET", me + kStudent + "&select=full_name", {}, "rows");
    // The assignment added in initTestCase with a null course_id. Who may see it can be settled
    // only by going from its lesson to that lesson's course, so a rule that compares course_id
    // alone would fail the teacher and student cases.
    const QString legacy = QStringLiteral("/rest/v1/assignments?select=id&id=eq.0a000000-0000-4000-8000-0000000000a1");
    row("teacher reads an assignment through its lesson", "teacher", "GET", legacy, {}, "rows");
    row("student reads an assignment through its lesson", "student", "GET", legacy, {}, "rows");
    row("other teacher reads an assignment of another's lesson", "other teacher", "GET", legacy, {}, "none");
    row("other teacher edits an assignment of another's lesson", "other teacher", "PATCH",
        "/rest/v1/assignments?id=eq.0a000000-0000-4000-8000-0000000000a1", R"({"title":"y"})", "none");
    row("teacher reads its tickets", "teacher", "GET", "/rest/v1/support_tickets?select=id", {}, "rows");
    // A lapsed subscription does not hide its own record: the account can read the row that it
    // could not extend in the case above.
    row("expired teacher reads its subscription", "expired teacher", "GET", "/rest/v1/teacher_subscriptions?select=id",
        {}, "rows");
    row("admin reads every payment", "admin", "GET", "/rest/v1/enrollment_payments?select=id", {}, "rows");
    row("admin reads the tickets", "admin", "GET", "/rest/v1/support_messages?select=id", {}, "rows");
    row("assistant reads the tickets", "assistant", "GET", "/rest/v1/support_tickets?select=id", {}, "rows");
    row("courses assistant reads no ticket", "courses assistant", "GET", "/rest/v1/support_tickets?select=id", {},
        "none");
    // The same request from three assistants: the active one with subscription_finance gets rows,
    // the active one with no permission gets none, and the inactive one gets none although that
    // permission is in its list.
    row("finance assistant reads requests", "finance assistant", "GET",
        "/rest/v1/teacher_subscription_requests?select=id", {}, "rows");
    row("bare assistant reads no request", "bare assistant", "GET", "/rest/v1/teacher_subscription_requests?select=id",
        {}, "none");
    row("idle assistant reads no request", "idle assistant", "GET", "/rest/v1/teacher_subscription_requests?select=id",
        {}, "none");
    // The course belongs to neither the demo teacher nor this assistant, so the edit has to be
    // allowed by the assistant's permission and not by ownership. The bare assistant tries the
    // same edit next and reaches nothing.
    row("courses assistant edits a course", "courses assistant", "PATCH", "/rest/v1/courses?id=eq." + kForeignCourse,
        R"({"description":"x"})", "rows");
    row("bare assistant edits no course", "bare assistant", "PATCH", "/rest/v1/courses?id=eq." + kForeignCourse,
        R"({"description":"x"})", "none");
  }
  // Sends one row of the table and reduces the reply to a single word: status 403 gives refused,
  // 200 with "[]" gives none, and 200 with one record in the array gives rows.
  void tables() {
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // The table exists only for its two cases and is made straight in the database, past the
    // rules. The check matters because the backend is shared: the second case finds the table
    // already there.
    if (target.startsWith(QLatin1String("/rest/v1/unruled")) && !backend->db().hasTable(QStringLiteral("unruled")))
      backend->db().createTable(QStringLiteral("unruled"));
    // One row is enough for a read to have something to miss. It is added only while the table is
    // empty, so the second case does not insert the same id again.
    if (target.contains(QLatin1String("unruled")) && backend->db().rows(QStringLiteral("unruled")).isEmpty())
      backend->db().insert(QStringLiteral("unruled"), Json{{"id", "seeded"}});
    const lb::Reply reply = send(who, method, target, body.toUtf8());
    QString outcome = QStringLiteral("refused");
    if (reply.status < 400) {
      // An empty body with a success status, as a 204 has, counts as no row reached; without this
      // branch the parser would be handed nothing to parse.
      const Json rows = reply.body.isEmpty() ? Json::array() : tx::parseJson(reply.body);
      outcome = rows.is_array() && rows.empty() ? QStringLiteral("none") : QStringLiteral("rows");
    }
    // The status is filled in first, then the word and the body in one arg call, so a percent sign
    // followed by a digit inside the reply is not taken for a placeholder. The body is cut to 300
    // bytes to keep the failure readable.
    QVERIFY2(outcome == expected,
             qPrintable(
                 QStringLiteral("%1 %2: %3").arg(reply.status).arg(outcome, QString::fromUtf8(reply.body.left(300)))));
  }

  // Qt Test calls this after every case of tables() has run, so the paths read below come from the
  // database as those cases left it.
  void buckets_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Takes paths from the rows instead of spelling them out, and gives the first one that is
    // filled in, or an empty string if there is none. Support messages without a file are passed
    // over this way.
    auto firstPath = [this](const char* table, const char* column) {
      for (const Json& r : backend->db().rows(QString::fromLatin1(table)))
        if (!tx::textOf(r, column).isEmpty()) return tx::textOf(r, column);
      return QString();
    };
    const QString chatFile = firstPath("course_chat_attachments", "storage_path");
    const QString supportFile = firstPath("support_messages", "attachment_path");
    // The rows below call these files the course's and the ticket's own. If the first path in
    // either table belonged elsewhere, their expectations would be about the wrong owner, so the
    // slot stops here instead.
    QVERIFY(chatFile.startsWith(kCourse) && supportFile.startsWith(kTicket));
    const QString proof = kTeacher + QStringLiteral("/proof-annual.txt");
    // Like its namesake in tables_data, but each target is given without the common storage
    // prefix: "list/course-materials" becomes "/storage/v1/object/list/course-materials".
    auto row = [](const char* name, const char* who, const char* method, const QString& target, const QString& body,
                  const char* expected) {
      QTest::addRow("%s", name) << QString::fromLatin1(who) << QString::fromLatin1(method)
                                << QStringLiteral("/storage/v1/object/") + target << body
                                << QString::fromLatin1(expected);
    };
    const QString chat = QStringLiteral("course-chat-files/");
    // A chat file's path is course, then uploader, then file name. The three uploads try the right
    // pair, the right course with another user's folder, and the student's own folder in a course
    // that is not theirs; only the first goes through.
    row("student uploads into its course", "student", "POST", chat + kCourse + "/" + kStudent + "/m_a.txt", "x",
        "rows");
    row("student uploads into another's folder", "student", "POST", chat + kCourse + "/" + kTeacher + "/m_b.txt", "x",
        "refused");
    row("student uploads into a foreign course", "student", "POST", chat + kForeignCourse + "/" + kStudent + "/m_c.txt",
        "x", "refused");
    row("other teacher lists a course's files", "other teacher", "POST", "list/course-chat-files",
        QStringLiteral(R"({"prefix":"%1/%2"})").arg(kCourse, kTeacher), "none");
    row("other teacher signs a course's file", "other teacher", "POST", "sign/course-chat-files/" + chatFile,
        R"({"expiresIn":60})", "refused");
    // A delete answers with the list of objects it removed, so a file the account may not touch
    // shows as an empty list, while signing the same file, one case up, is an error.
    row("other teacher deletes a course's file", "other teacher", "DELETE", "course-chat-files",
        QStringLiteral(R"({"prefixes":["%1"]})").arg(chatFile), "none");
    // The teacher is held back here even in its own course, because a row in
    // course_chat_attachments still names the file. chatFileGoesOnlyThroughTheDeletion follows the
    // same file once that row is gone.
    row("teacher deletes a recorded file", "teacher", "DELETE", "course-chat-files",
        QStringLiteral(R"({"prefixes":["%1"]})").arg(chatFile), "none");
    row("student signs its course's file", "student", "POST", "sign/course-chat-files/" + chatFile,
        R"({"expiresIn":60})", "rows");
    row("teacher signs its ticket's file", "teacher", "POST", "sign/support-attachments/" + supportFile,
        R"({"expiresIn":60})", "rows");
    row("other teacher signs a ticket's file", "other teacher", "POST", "sign/support-attachments/" + supportFile,
        R"({"expiresIn":60})", "refused");
    // The first folder of the path is the ticket's id, and that decides who may add to it: the
    // same upload is refused to the other teacher and accepted from the ticket's owner.
    row("other teacher adds to a ticket", "other teacher", "POST", "support-attachments/" + kTicket + "/1_x.png", "x",
        "refused");
    row("teacher adds to its ticket", "teacher", "POST", "support-attachments/" + kTicket + "/1_y.png", "x", "rows");
    row("assistant signs a ticket's file", "assistant", "POST", "sign/support-attachments/" + supportFile,
        R"({"expiresIn":60})", "rows");
    row("anonymous signs a proof", "anonymous", "POST", "sign/teacher-payment-proofs/" + proof, R"({"expiresIn":60})",
        "refused");
    row("anonymous uploads a proof", "anonymous", "POST", "teacher-payment-proofs/" + kTeacher + "/p.txt", "x",
        "refused");
    row("other teacher signs a proof", "other teacher", "POST", "sign/teacher-payment-proofs/" + proof,
        R"({"expiresIn":60})", "refused");
    // Signs the path that the anonymous and other-teacher cases were refused. Since it succeeds,
    // the path is a real one, and those refusals are not just a missing file.
    row("admin signs a proof", "admin", "POST", "sign/teacher-payment-proofs/" + proof, R"({"expiresIn":60})", "rows");
    // Listing does not fail for lack of rights; it leaves out what the sender may not see, so the
    // expected outcome is an empty array.
    row("anonymous lists materials", "anonymous", "POST", "list/course-materials",
        QStringLiteral(R"({"prefix":"%1"})").arg(kTeacher), "none");
  }
  // Sorts replies as tables() does, except that here a success with anything but an empty array
  // counts as rows, since uploading and signing do not answer with a list of rows.
  void buckets() {
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const lb::Reply reply = send(who, method, target, body.toUtf8());
    QString outcome = QStringLiteral("refused");
    if (reply.status < 400) {
      // Starts as JSON null and stays so if the body cannot be parsed. Null is not an array, so a
      // successful reply without readable JSON still counts as rows.
      Json answer;
      try {
        answer = tx::parseJson(reply.body);
      } catch (...) {
      }
      outcome = answer.is_array() && answer.empty() ? QStringLiteral("none") : QStringLiteral("rows");
    }
    QVERIFY2(outcome == expected,
             qPrintable(
                 QStringLiteral("%1 %2: %3").arg(reply.status).arg(outcome, QString::fromUtf8(reply.body.left(300)))));
  }

  // The chat's deletion path: the procedure drops the record, then the teacher may remove the file.
  void chatFileGoesOnlyThroughTheDeletion() {
    // Needs at least one attachment in the course, as first() may not be called on an empty list.
    // The check in buckets_data relies on the seed having one as well.
    const Json attachment =
        backend->db()
            .rowsWhere(QStringLiteral("course_chat_attachments"), QStringLiteral("course_id"), tx::toStd(kCourse))
            .first();
    const QString path = tx::textOf(attachment, "storage_path");
    const QByteArray prefixes = tx::dumpJson(Json{{"prefixes", Json::array({tx::toStd(path)})}});
    // While the record exists, even the course's teacher removes nothing. The reply says so, and
    // the lookup that follows confirms in the storage itself that the object is still there.
    QCOMPARE(send(QStringLiteral("teacher"), QStringLiteral("DELETE"),
                  QStringLiteral("/storage/v1/object/course-chat-files"), prefixes)
                 .body,
             QByteArray("[]"));
    QVERIFY(backend->storage().object(QStringLiteral("course-chat-files"), path));
    // Plays the procedure's part by dropping the record directly in the database, where the rules
    // do not apply. The file is left behind without a row that names it.
    backend->db().remove(QStringLiteral("course_chat_attachments"),
                         [&](const Json& r) { return tx::textOf(r, "storage_path") == path; });
    // The student has to try before the teacher does: once the file is gone, an empty list would
    // say nothing about the student's rights.
    QCOMPARE(send(QStringLiteral("student"), QStringLiteral("DELETE"),
                  QStringLiteral("/storage/v1/object/course-chat-files"), prefixes)
                 .body,
             QByteArray("[]"));
    // The reply is not looked at; the storage lookup below decides whether the file is really
    // gone.
    send(QStringLiteral("teacher"), QStringLiteral("DELETE"), QStringLiteral("/storage/v1/object/course-chat-files"),
         prefixes);
    QVERIFY(!backend->storage().object(QStringLiteral("course-chat-files"), path));
  }
};

// Starts the test with a QCoreApplication, so it needs no display. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAccessRules)
#include "tst_access_rules.moc"
