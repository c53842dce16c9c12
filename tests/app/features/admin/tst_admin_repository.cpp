/*
 * Runs the administrator repositories against the backend inside AppFixture and checks two things:
 * what a call gives back, and which requests it sent to get there. A test builds its own fixture,
 * fills tables and registers procedure replies, signs in where the caller matters, creates a
 * repository on the fixture's client, awaits the call and then reads the request log. Nothing is
 * shared between tests or data rows, so replies and logs start fresh each time. Table-driven tests
 * carry an operation as text, and the test body or runProcedureOperation turns that text into a
 * call. Failures are compared as text through outcome, which gives "ok" for success.
 */
#include "app/core/data/role_repository.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::answerBoth;
using admintest::AppFixture;
using admintest::argumentError;
using admintest::failRpc;
using admintest::Json;
using admintest::JsonList;
using admintest::kAdminId;
using admintest::kAssistantId;
using admintest::kGenericText;
using admintest::kNetworkText;
using admintest::operationFailure;
using admintest::outcome;
using admintest::Role;
using admintest::signInAsCaller;
using namespace testing;

namespace {

// A teacher as the list reads it, in one line: id, storage quota and use, phone, avatar, city,
// specialization, then the counts; all of it kept beside the row, never written into it.
QString summary(const AdminProfileRow& row) {
  // Nine fields give eight bars, and an empty value shows as two bars side by side:
  // "t3|52428800|0|||||0|0" is a teacher without phone, avatar, city or specialization. The
  // storage figures are texts in the row, so an unset figure is empty here and can be told from
  // "0"; the two counts are numbers and always print a digit.
  return QStringList{row.id(),
                     row.storageQuotaBytes(),
                     row.storageUsedBytes(),
                     row.phone(),
                     row.avatarUrl(),
                     row.city(),
                     row.specialization(),
                     QString::number(row.courseCount()),
                     QString::number(row.studentCount())}
      .join("|");
}

// The profile update succeeds only when its reply is an object with success exactly true, so tests
// that need it to pass register this reply. The other update procedures here are content with a
// null reply.
const Json kOkProfileReply = Json{{"success", true}, {"id", "t1"}};

}  // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name without the ending. The two helpers stand before "private slots" so that they are not
// run as tests.
class TstAdminRepository : public QObject {
  Q_OBJECT

  // Three active teachers as the procedure lists them, with their profiles, courses and
  // enrollments: t1 has two courses sharing one student (once cancelled, once active elsewhere),
  // t2 one course whose only student is cancelled, t3 nothing.
  void seedTeachers(AppFixture& fx) {
    lb::Database& db = fx.backend.db();
    // answerBoth takes the name without a prefix, and the reply then serves both the admin_ and
    // the admin_assistant_ form. The data is chosen for its edges: " beta" has a leading space and
    // a small letter to test the sorting, t2 brings its own quota of 7, and the last three items
    // have no usable id and must be dropped.
    answerBoth(fx.backend, "get_active_teachers", tx::parseJson(R"([
      {"id": "t1", "full_name": " beta", "email": "beta@school.test", "phone": null, "avatar_url": null},
      {"id": "t2", "full_name": "Alpha", "email": "alpha@school.test", "phone": "0500", "avatar_url": null,
       "storage_quota_bytes": 7},
      {"id": "t3", "full_name": "Gamma", "email": "gamma@school.test"},
      5, {"id": "", "full_name": "no id"}, {"full_name": "absent id"}
    ])"));
    // Three cases in one reply: t1 has both figures, t2 has an entry without figures, and t3 has
    // no entry. The text item must be skipped. t2 and t3 both end with the default quota of
    // 52428800 (50 x 1024 x 1024) and a use of 0.
    answerBoth(fx.backend, "get_teacher_storage_usage", tx::parseJson(R"([
      {"teacher_id": "t1", "quota_bytes": 1000, "used_bytes": 10}, "junk", {"teacher_id": "t2"}
    ])"));
    // Only t1 has a profile row, so its phone 0599 fills the null in the procedure's reply, while
    // t2 has to keep the 0500 that came with the list. The null governorate checks that nulls read
    // as empty text.
    db.insert("profiles", tx::parseJson(R"({"id": "t1", "phone": "0599", "avatar_url": null, "address": "Main St",
      "city": "nablus", "governorate": null, "specialization": "Math", "role": "teacher"})"));
    // c4 has no teacher, so it must add to nobody's count and its id must not appear in the
    // enrollments request.
    for (const char* course :
         {R"({"id": "c1", "title": "A", "teacher_id": "t1"})", R"({"id": "c2", "title": "B", "teacher_id": "t1"})",
          R"({"id": "c3", "title": "C", "teacher_id": "t2"})", R"({"id": "c4", "title": "D", "teacher_id": null})"})
      db.insert("courses", tx::parseJson(course));
    // Students are counted once per teacher, over all of the teacher's courses. For t1, e1 and e2
    // are the same s1, e3 is cancelled, e4 adds s2 because pending still counts, and e6 has no
    // student, which gives 2. For t2 the only enrollment is cancelled, which gives 0.
    for (const char* e : {R"({"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"})",
                          R"({"id": "e2", "course_id": "c2", "student_id": "s1", "status": "active"})",
                          R"({"id": "e3", "course_id": "c1", "student_id": "s2", "status": "cancelled"})",
                          R"({"id": "e4", "course_id": "c2", "student_id": "s2", "status": "pending"})",
                          R"({"id": "e5", "course_id": "c3", "student_id": "s3", "status": "cancelled"})",
                          R"({"id": "e6", "course_id": "c1", "student_id": null, "status": "active"})"})
      db.insert("enrollments", tx::parseJson(e));
  }

  // Runs one AdminTeachersRepository operation that calls a procedure, with arguments that pass its checks.
  QString runProcedureOperation(AdminTeachersRepository& repo, const QString& op) {
    // The argument order differs between operations: permissions, private messaging and status
    // take the teacher id last, while storage quota and profile take it first.
    if (op == "getTeachers") return outcome(repo.getTeachers());
    if (op == "updateTeacherStorageQuota") return outcome(repo.updateTeacherStorageQuota("t1", 1024));
    if (op == "updateTeacherPermissions") return outcome(repo.updateTeacherPermissions({}, "t1"));
    if (op == "updateTeacherPrivateMessaging") return outcome(repo.updateTeacherPrivateMessaging(true, "t1"));
    if (op == "updateTeacherStatus") return outcome(repo.updateTeacherStatus("active", "t1"));
    if (op == "updateTeacherProfile") return outcome(repo.updateTeacherProfile("t1", "Name", {}, {}, {}, {}, {}));
    if (op == "transferCourse") return outcome(repo.transferCourse("c1", "t2"));
    // This text can equal neither "ok" nor an expected failure, so a misspelled operation in a
    // data row fails the test instead of passing unnoticed.
    return "unknown operation " + op;
  }

 private slots:
  // ---- administrator or assistant ----

  void procedureChoice_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QStringList>("procedures");
    // The procedures are listed in the order they must be called, since the test compares the
    // whole list. getTeachers is the one operation here that calls two.
    const QList<QPair<QString, QStringList>> ops = {
        {"getTeachers", {"get_active_teachers", "get_teacher_storage_usage"}},
        {"updateTeacherStorageQuota", {"set_teacher_storage_quota"}},
        {"updateTeacherPermissions", {"update_teacher_permissions"}},
        {"updateTeacherPrivateMessaging", {"update_teacher_private_messaging"}},
        {"updateTeacherStatus", {"update_teacher_status"}},
        {"updateTeacherProfile", {"update_teacher_profile"}},
        {"transferCourse", {"transfer_course"}},
    };
    // Only an assistant row whose is_active is exactly true selects the assistant form; a failed
    // assistant read falls back to the administrator form.
    const QList<QPair<QString, QString>> callers = {
        {"administrator", "admin_"},  {"active assistant", "admin_assistant_"}, {"inactive assistant", "admin_"},
        {"is_active null", "admin_"}, {"is_active as text", "admin_"},          {"assistant test fails", "admin_"},
        {"signed out", "admin_"},
    };
    // Seven operations times seven callers give 49 rows. The prefix goes before every suffix, so
    // "transferCourse, active assistant" expects admin_assistant_transfer_course, and getTeachers
    // must use the same prefix for both of its procedures.
    for (const auto& [op, suffixes] : ops) {
      for (const auto& [caller, prefix] : callers) {
        QStringList procedures;
        for (const QString& suffix : suffixes) procedures << prefix + suffix;
        QTest::addRow("%s, %s", qPrintable(op), qPrintable(caller)) << op << caller << procedures;
      }
    }
  }
  void procedureChoice() {
    QFETCH(QString, op);
    QFETCH(QString, caller);
    QFETCH(QStringList, procedures);
    AppFixture fx;
    // At least one usable teacher is needed here. With an empty list getTeachers stops after its
    // first procedure, and the expected call for the storage figures would never come.
    answerBoth(fx.backend, "get_active_teachers", tx::parseJson(R"([{"id": "t1", "full_name": "T"}])"));
    for (const char* suffix : {"get_teacher_storage_usage", "set_teacher_storage_quota", "update_teacher_permissions",
                               "update_teacher_private_messaging", "update_teacher_status", "transfer_course"})
      answerBoth(fx.backend, suffix, Json());
    answerBoth(fx.backend, "update_teacher_profile", kOkProfileReply);

    // The caller's label from the data row is passed on as it is, so it has to be one that
    // signInAsCaller knows. It must run before the operation, because the signed-in user decides
    // the prefix.
    signInAsCaller(fx, caller);

    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(runProcedureOperation(repo, op), QString("ok"));
    QCOMPARE(procedureNames(fx.backend), procedures);
    // The question is asked afresh before every procedure (never when signed out).
    const auto reads = tableReads(fx.backend, "admin_assistants");
    // getTeachers therefore reads admin_assistants twice for a signed-in caller and the other
    // operations once. An answer kept between the two procedures would fail here.
    QCOMPARE(reads.size(), caller == "signed out" ? 0 : procedures.size());
    // The failing assistant test is run as the administrator's account; the remaining signed-in
    // callers use the assistant's id. For "signed out" the value is not used, as there are no
    // reads to loop over.
    const QString asker = caller == "administrator" || caller == "assistant test fails" ? kAdminId : kAssistantId;
    for (const auto& read : reads) QCOMPARE(queryText(read), "select=user_id,is_active&user_id=eq." + asker);
  }

  // ---- parameters ----

  void procedureParameters_data() {
    // The parameters are compared as bytes of the dumped JSON, so a missing, extra or renamed key
    // fails, and so does a value of another type, such as "" in place of null.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QByteArray>("params");
    // The quota call sends the id with its spaces, unlike the permissions call, which trims it.
    // The amount, 5 x 1024 x 1024 x 1024 = 5368709120, does not fit in 32 bits, so a narrower
    // integer anywhere on the way would change it.
    QTest::addRow("storage quota") << "quota"
                                   << "admin_set_teacher_storage_quota"
                                   << QByteArray(R"({"p_teacher_id":" t1 ","p_quota_bytes":5368709120})");
    // The full set is sent even for an empty map. Six flags default to true: students,
    // enrollments, assignments, exams, question bank and student details. The other eight default
    // to false, so a flag the caller leaves out is set to its default and does not keep its stored
    // value.
    QTest::addRow("permissions, empty map: the fourteen defaults")
        << "permissions-empty"
        << "admin_update_teacher_permissions"
        << QByteArray(R"({"p_teacher_id":"t1","p_can_manage_courses":false,"p_can_manage_students":true,)"
                      R"("p_can_manage_enrollments":true,"p_can_manage_financial":false,"p_can_add_payment":false,)"
                      R"("p_can_edit_payment":false,"p_can_delete_payment":false,"p_can_manage_assignments":true,)"
                      R"("p_can_manage_exams":true,"p_can_manage_question_bank":true,)"
                      R"("p_can_change_student_password":false,"p_can_view_student_details":true,)"
                      R"("p_can_manage_course_chat":false,"p_can_manage_notes":false})");
    // Here courses and notes turn a default false into true, and students turns a default true
    // into false, which shows that a given value wins in both directions. can_fly has no matching
    // parameter and must not reach the procedure.
    QTest::addRow("permissions, given flags win, others default, unknown keys dropped")
        << "permissions-some"
        << "admin_update_teacher_permissions"
        << QByteArray(R"({"p_teacher_id":"t1","p_can_manage_courses":true,"p_can_manage_students":false,)"
                      R"("p_can_manage_enrollments":true,"p_can_manage_financial":false,"p_can_add_payment":false,)"
                      R"("p_can_edit_payment":false,"p_can_delete_payment":false,"p_can_manage_assignments":true,)"
                      R"("p_can_manage_exams":true,"p_can_manage_question_bank":true,)"
                      R"("p_can_change_student_password":false,"p_can_view_student_details":true,)"
                      R"("p_can_manage_course_chat":false,"p_can_manage_notes":true})");
    QTest::addRow("private messaging, id trimmed")
        << "messaging"
        << "admin_update_teacher_private_messaging" << QByteArray(R"({"p_teacher_id":"t1","p_enabled":false})");
    // Status and id are treated differently in the same call: "  SusPended " is trimmed and put in
    // small letters, while " t1 " goes out with its spaces.
    QTest::addRow("status normalised, id unchanged")
        << "status"
        << "admin_update_teacher_status" << QByteArray(R"({"p_teacher_id":" t1 ","p_status":"suspended"})");
    // An empty text, a text of spaces and a null QString are passed for the three optional fields
    // between phone and specialization, and all three must arrive as JSON null rather than as
    // empty text.
    QTest::addRow("profile: trimmed, blank fields null")
        << "profile"
        << "admin_update_teacher_profile"
        << QByteArray(R"({"p_teacher_id":"t1","p_full_name":"New Name","p_phone":"0599","p_address":null,)"
                      R"("p_city":null,"p_governorate":null,"p_specialization":"Physics"})");
    QTest::addRow("transfer") << "transfer"
                              << "admin_transfer_course"
                              << QByteArray(R"({"p_course_id":"c1","p_new_teacher_id":"t2"})");
  }
  void procedureParameters() {
    QFETCH(QString, op);
    QFETCH(QString, procedure);
    QFETCH(QByteArray, params);
    AppFixture fx;
    // The full name with admin_ is enough because this test signs in as an administrator. The
    // profile update needs its success object here as well, or the call would end in a failure
    // before the parameters are compared.
    fx.backend.registerRpcResult(procedure, op == "profile" ? kOkProfileReply : Json());
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    QString result;
    // If no branch matches the operation, the result stays empty and the comparison with "ok"
    // below fails, so a new data row also needs a branch here.
    if (op == "quota") result = outcome(repo.updateTeacherStorageQuota(" t1 ", 5368709120LL));
    if (op == "permissions-empty") result = outcome(repo.updateTeacherPermissions({}, " t1 "));
    if (op == "permissions-some")
      result = outcome(repo.updateTeacherPermissions(
          {{"can_manage_courses", true}, {"can_manage_students", false}, {"can_manage_notes", true}, {"can_fly", true}},
          "t1"));
    if (op == "messaging") result = outcome(repo.updateTeacherPrivateMessaging(false, "  t1\t"));
    if (op == "status") result = outcome(repo.updateTeacherStatus("  SusPended ", " t1 "));
    if (op == "profile")
      result = outcome(repo.updateTeacherProfile(" t1 ", "  New Name ", " 0599 ", "", "   ", QString(), " Physics "));
    if (op == "transfer") result = outcome(repo.transferCourse("c1", "t2"));
    QCOMPARE(result, QString("ok"));
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, procedure)), params);
  }

  void permissionUpdateResult_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("result");
    QTest::addRow("object") << QByteArray(R"({"teacher_id":"t1","can_manage_notes":true})")
                            << QByteArray(R"({"teacher_id":"t1","can_manage_notes":true})");
    QTest::addRow("list: its first object")
        << QByteArray(R"([{"teacher_id":"t1"},{"teacher_id":"t2"}])") << QByteArray(R"({"teacher_id":"t1"})");
    // Only the first item of a list is looked at. The object in second place is not searched for,
    // and the result is an empty object rather than an error.
    QTest::addRow("list starting with a non-object") << QByteArray(R"([1,{"teacher_id":"t1"}])") << QByteArray("{}");
    QTest::addRow("empty list") << QByteArray("[]") << QByteArray("{}");
    QTest::addRow("null") << QByteArray("null") << QByteArray("{}");
  }
  void permissionUpdateResult() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, result);
    AppFixture fx;
    // Nobody is signed in, and a signed-out caller gets the administrator form, so this one
    // registration is enough. Several tests below rely on the same rule.
    fx.backend.registerRpcResult("admin_update_teacher_permissions", tx::parseJson(reply));
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(tx::dumpJson(testing::await(repo.updateTeacherPermissions({}, "t1"))), result);
  }

  // Argument checks come before any request and are not wrapped.
  void argumentChecks_data() {
    // The checks end in two kinds of failure. Permissions, messaging and status give an argument
    // error, while the two profile checks give an operation failure with the bare message and
    // without the lead that other profile failures carry.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("expected");
    QTest::addRow("permissions, blank id") << "permissions" << argumentError("معرّف المعلم مطلوب لتحديث الصلاحيات.");
    QTest::addRow("messaging, blank id") << "messaging"
                                         << argumentError("معرّف المعلم مطلوب لتحديث صلاحية المراسلة الخاصة.");
    QTest::addRow("status blocked") << "status" << argumentError("حالة المعلم يجب أن تكون active أو suspended.");
    // The call for this row passes a blank id and a blank name together, so the expected message
    // shows which of the two is checked first.
    QTest::addRow("profile, blank id before blank name") << "profile-id" << operationFailure("معرّف المعلم مطلوب.");
    QTest::addRow("profile, blank name") << "profile-name" << operationFailure("يرجى إدخال اسم المعلم.");
  }
  void argumentChecks() {
    QFETCH(QString, op);
    QFETCH(QString, expected);
    AppFixture fx;
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    QString result;
    if (op == "permissions") result = outcome(repo.updateTeacherPermissions({}, "  "));
    if (op == "messaging") result = outcome(repo.updateTeacherPrivateMessaging(true, QString()));
    if (op == "status") result = outcome(repo.updateTeacherStatus("blocked", "t1"));
    if (op == "profile-id") result = outcome(repo.updateTeacherProfile(" ", " ", {}, {}, {}, {}, {}));
    if (op == "profile-name") result = outcome(repo.updateTeacherProfile("t1", " \t", {}, {}, {}, {}, {}));
    QCOMPARE(result, expected);
    // The whole log must be empty, which also rules out the admin_assistants read that comes
    // before a procedure for a signed-in user. Signing in through the fixture leaves no request
    // behind, so zero is the right count here.
    QCOMPARE(fx.backend.requests().size(), 0);
  }

  // ---- wrapped failures ----

  void failuresCarryTheLead_data() {
    // updateTeacherStorageQuota is left out on purpose of this table, because its failures are not
    // wrapped; storageQuotaFailurePassesUnchanged covers it. The leads are compared letter by
    // letter, and the ones for permissions and private messaging are written with a shadda (تعذّر)
    // while the others are not (تعذر), so changing the spelling in the repository breaks these
    // rows.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("lead");
    QTest::addRow("getTeachers") << "getTeachers"
                                 << "تعذر تحميل قائمة المعلمين: ";
    QTest::addRow("getTeacherPermissions") << "getTeacherPermissions"
                                           << "تعذر تحميل صلاحيات المعلم: ";
    QTest::addRow("updateTeacherPermissions") << "updateTeacherPermissions"
                                              << "تعذّر تحديث صلاحيات المعلم: ";
    QTest::addRow("updateTeacherPrivateMessaging") << "updateTeacherPrivateMessaging"
                                                   << "تعذّر تحديث صلاحية المراسلة الخاصة: ";
    QTest::addRow("updateTeacherStatus") << "updateTeacherStatus"
                                         << "تعذر تحديث حالة المعلم: ";
    QTest::addRow("updateTeacherProfile") << "updateTeacherProfile"
                                          << "تعذر تعديل بيانات المعلم: ";
    QTest::addRow("getTeachersForTransfer") << "getTeachersForTransfer"
                                            << "تعذر تحميل المعلمين المتاحين للنقل: ";
    QTest::addRow("transferCourse") << "transferCourse"
                                    << "تعذر نقل المقرر إلى المعلم الجديد: ";
    QTest::addRow("getTeacherCourses") << "getTeacherCourses"
                                       << "تعذر تحميل مقررات المعلم: ";
    QTest::addRow("getStudents") << "getStudents"
                                 << "تعذر تحميل قائمة الطلاب: ";
    QTest::addRow("getDashboardStatistics") << "getDashboardStatistics"
                                            << "تعذر تحميل إحصائيات لوحة التحكم: ";
  }
  // Offline, each operation says what it could not do and that the connection is missing.
  void failuresCarryTheLead() {
    QFETCH(QString, op);
    QFETCH(QString, lead);
    AppFixture fx;
    // Declared before both repositories, so the client is still there when they are destroyed.
    const auto offline = fx.offlineClient();
    AdminTeachersRepository repo(*offline);
    AdminAccountsRepository accounts(*offline);
    QString result;
    // The five operations named here call no procedure and are not known to runProcedureOperation.
    // Everything else falls through to it, and an unknown name comes back as a text that cannot
    // match.
    if (op == "getTeacherPermissions") result = outcome(repo.getTeacherPermissions("t1"));
    else if (op == "getTeachersForTransfer") result = outcome(repo.getTeachersForTransfer("t1"));
    else if (op == "getTeacherCourses") result = outcome(repo.getTeacherCourses("t1"));
    else if (op == "getStudents") result = outcome(accounts.getStudents());
    else if (op == "getDashboardStatistics") result = outcome(accounts.getDashboardStatistics());
    else result = runProcedureOperation(repo, op);
    QCOMPARE(result, operationFailure(lead + kNetworkText));
  }

  // A refusal of the backend shows the generic text behind the lead, never the backend's words.
  void backendRefusalShowsTheGenericText() {
    AppFixture fx;
    failRpc(fx.backend, "admin_transfer_course");
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(outcome(repo.transferCourse("c1", "t2")),
             operationFailure("تعذر نقل المقرر إلى المعلم الجديد: " + kGenericText));
  }

  // Callers of the quota update get the original exception and have to tell the cases apart
  // themselves: a refused call arrives as PostgrestException, a missing connection as
  // SocketException. The other procedure operations turn both into an operation failure with a
  // lead.
  void storageQuotaFailurePassesUnchanged() {
    AppFixture fx;
    failRpc(fx.backend, "admin_set_teacher_storage_quota");
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(outcome(repo.updateTeacherStorageQuota("t1", 1)), QString("PostgrestException"));
    const auto offline = fx.offlineClient();
    AdminTeachersRepository offlineRepo(*offline);
    QCOMPARE(outcome(offlineRepo.updateTeacherStorageQuota("t1", 1)), QString("SocketException"));
  }

  // ---- profile update replies ----

  void profileReplies_data() {
    QTest::addColumn<QString>("reply");  // JSON text, or "fail" for a refused call
    QTest::addColumn<QString>("expected");
    // save is a complete message for a reply that reports no success and gives no reason. lead is
    // only a beginning, and the generic text is put behind it.
    const QString save = "تعذر حفظ بيانات المعلم.";
    const QString lead = "تعذر تعديل بيانات المعلم: ";
    QTest::addRow("success") << R"({"success": true, "id": "t1"})"
                             << "ok";
    QTest::addRow("success false, no message") << R"({"success": false})" << operationFailure(save);
    QTest::addRow("success false, null message") << R"({"success": false, "message": null})" << operationFailure(save);
    // success has to be the boolean true. The text "true" counts as no success, and without a
    // message the result is the plain save text.
    QTest::addRow("success as text") << R"({"success": "true"})" << operationFailure(save);
    QTest::addRow("server message: lead and safe text")
        << R"({"success": false, "message": "phone already used"})" << operationFailure(lead + kGenericText);
    // A message that already holds the save wording is shown as the server wrote it, with no
    // second lead in front. The message has a colon where save has its full stop, so the match
    // cannot depend on that full stop.
    QTest::addRow("server message holding the save text passes")
        << R"({"success": false, "message": "تعذر حفظ بيانات المعلم: الهاتف مستخدم"})"
        << operationFailure("تعذر حفظ بيانات المعلم: الهاتف مستخدم");
    // A list is not unwrapped here, even if its first item reports success. That differs from the
    // permission update, which takes the first object of a list.
    QTest::addRow("list reply") << R"([{"success": true}])" << operationFailure(lead + kGenericText);
    QTest::addRow("null reply") << "null" << operationFailure(lead + kGenericText);
    QTest::addRow("refused call") << "fail" << operationFailure(lead + kGenericText);
  }
  void profileReplies() {
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    AppFixture fx;
    // "fail" is not JSON, so it has to be caught before the parser sees it, and it cannot be
    // mistaken for a real reply.
    if (reply == "fail") failRpc(fx.backend, "admin_update_teacher_profile");
    else fx.backend.registerRpcResult("admin_update_teacher_profile", tx::parseJson(reply.toUtf8()));
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(outcome(repo.updateTeacherProfile("t1", "Name", {}, {}, {}, {}, {})), expected);
  }

  void profileSuccessGivesTheReply() {
    AppFixture fx;
    // The reply has no id or message at the top level: success alone decides, and the caller gets
    // the whole object back, nested teacher included.
    fx.backend.registerRpcResult("admin_update_teacher_profile",
                                 tx::parseJson(R"({"success":true,"teacher":{"id":"t1"}})"));
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(tx::dumpJson(testing::await(repo.updateTeacherProfile("t1", "Name", {}, {}, {}, {}, {}))),
             QByteArray(R"({"success":true,"teacher":{"id":"t1"}})"));
  }

  // ---- teacher list ----

  void teacherListIsEnrichedAndSorted() {
    AppFixture fx;
    seedTeachers(fx);
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    const HeldRows<AdminProfileRow> held = testing::await(repo.getTeachers());
    // These are the rows as received, without the side values. The order is the sorted one:
    // compared without trimming, " beta" would come first, since a space sorts before letters.
    const JsonList& teachers = held.replyRows();
    // Sorted by trimmed, small-case name: Alpha (t2), beta (t1), Gamma (t3).
    QCOMPARE(idList(teachers), QString("t2,t1,t3"));
    // The quota of 7 from the list is replaced by the default here, because the storage reply
    // arrived and holds no quota for t2. The course c3 counts, but its only enrollment is
    // cancelled, so there are no students.
    QCOMPARE(summary(held[0]), QString("t2|52428800|0|0500||||1|0"));
    QCOMPARE(summary(held[1]), QString("t1|1000|10|0599||nablus|Math|2|2"));
    QCOMPARE(summary(held[2]), QString("t3|52428800|0|||||0|0"));
    // The counts stay with the rows through a copy of one row and a filter.
    QCOMPARE(held.held(1).courseCount(), qint64(2));
    // Only t1 passes, with 2 students against 0 and 0. Its course count must still be 2 at its new
    // position 0, which would fail if side values were looked up by the old position.
    const auto counted = held.filtered([](const AdminProfileRow& t) { return t.studentCount() > 0; });
    QCOMPARE(counted.size(), 1);
    QCOMPARE(counted[0].id(), QString("t1"));
    QCOMPARE(counted[0].courseCount(), qint64(2));
    // A profile's null values read as empty texts; the procedure's own values stay.
    QCOMPARE(held[1].governorate(), QString(""));
    QCOMPARE(held[1].address(), QString("Main St"));
    // The e-mail can only come from the procedure, as the profiles request does not ask for it.
    // The full name keeps its leading space: trimming is for the comparison while sorting, not for
    // the value shown.
    QCOMPARE(held[1].email(), QString("beta@school.test"));
    QCOMPARE(held[1].fullName(), QString(" beta"));
    // The rows stay as the procedure gave them.
    QCOMPARE(
        tx::dumpJson(teachers[1]),
        QByteArray(R"({"id":"t1","full_name":" beta","email":"beta@school.test","phone":null,"avatar_url":null})"));
    QCOMPARE(tx::dumpJson(teachers[2]), QByteArray(R"({"id":"t3","full_name":"Gamma","email":"gamma@school.test"})"));

    const auto profiles = tableReads(fx.backend, "profiles");
    // One read serves all teachers, however many there are. The ids stand in the order of the
    // procedure's reply, t1,t2,t3, and not in the sorted order.
    QCOMPARE(profiles.size(), 1);
    QCOMPARE(queryText(profiles[0]),
             QString("select=id,phone,avatar_url,address,city,governorate,specialization&id=in.(t1,t2,t3)"));
    const auto courses = tableReads(fx.backend, "courses");
    QCOMPARE(courses.size(), 1);
    QCOMPARE(queryText(courses[0]), QString("select=id,teacher_id&teacher_id=in.(t1,t2,t3)"));
    const auto enrollments = tableReads(fx.backend, "enrollments");
    QCOMPARE(enrollments.size(), 1);
    // Cancelled enrollments are left out by the backend through this filter, and the ids are those
    // found by the courses read. That read must therefore finish before this one can be sent.
    QCOMPARE(queryText(enrollments[0]),
             QString("select=course_id,student_id,status&course_id=in.(c1,c2,c3)&status=neq.cancelled"));
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, "admin_get_active_teachers")), QByteArray("{}"));
  }

  // Each enrichment step may fail; the list still comes back with what the other steps gave.
  void teacherListSurvivesAFailingStep_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("summaries");  // t2, t1, t3
    // When the figures are refused, a quota that came with the list is kept, so t2 shows 7 and not
    // the default as it does after a successful reply. t1 and t3 brought none and get 52428800,
    // and use is 0 for all three.
    QTest::addRow("storage figures refused: carried values stay, defaults fill the gaps")
        << "storage"
        << QStringList{"t2|7|0|0500||||1|0", "t1|52428800|0|0599||nablus|Math|2|2", "t3|52428800|0|||||0|0"};
    // A reply of the wrong shape also skips the defaults: t2 keeps its 7, and the other figures
    // stay empty instead of becoming 0.
    QTest::addRow("storage figures not a list: nothing set")
        << "storage-object" << QStringList{"t2|7||0500||||1|0", "t1|||0599||nablus|Math|2|2", "t3|||||||0|0"};
    // t1 loses its phone, city and specialization, which only its profile held, while t2 still
    // shows the 0500 from the list. Storage and counts do not depend on this step.
    QTest::addRow("profiles unreadable: the procedure's values, nulls as empty texts")
        << "profiles" << QStringList{"t2|52428800|0|0500||||1|0", "t1|1000|10|||||2|2", "t3|52428800|0|||||0|0"};
    // Enrollments are looked up by course id, so without courses the student count falls to 0 too.
    // The reverse does not hold, as the next row shows.
    QTest::addRow("courses unreadable: no counts")
        << "courses"
        << QStringList{"t2|52428800|0|0500||||0|0", "t1|1000|10|0599||nablus|Math|0|0", "t3|52428800|0|||||0|0"};
    QTest::addRow("enrollments unreadable: course counts stay")
        << "enrollments"
        << QStringList{"t2|52428800|0|0500||||1|0", "t1|1000|10|0599||nablus|Math|2|0", "t3|52428800|0|||||0|0"};
  }
  void teacherListSurvivesAFailingStep() {
    QFETCH(QString, step);
    QFETCH(QStringList, summaries);
    AppFixture fx;
    fx.signInAs(Role::Admin);
    lb::Database& db = fx.backend.db();
    // The seed comes first because the steps below replace some of its replies and tables. Run
    // afterwards, it would put the working replies back.
    seedTeachers(fx);
    // A table missing a column that the step reads cannot be read.
    if (step == "storage") failRpc(fx.backend, "admin_get_teacher_storage_usage");
    if (step == "storage-object")
      fx.backend.registerRpcResult("admin_get_teacher_storage_usage", tx::parseJson(R"({"t1": 1})"));
    if (step == "profiles") {
      // The administrator's own row stays: its role and active status are what open the other tables.
      db.createTable("profiles", {"id"}, Json::object(), {"id", "phone", "role", "status"});
      db.insert("profiles",
                Json{{"id", tx::toStd(AppFixture::defaultId(Role::Admin))}, {"role", "admin"}, {"status", "active"}});
    }
    // The courses table lacks teacher_id and the enrollments table below lacks status. Both
    // columns are named in the requests, so these reads are refused rather than empty.
    if (step == "courses") db.createTable("courses", {"id"}, Json::object(), {"id", "title"});
    if (step == "enrollments") db.createTable("enrollments", {"id"}, Json::object(), {"id", "course_id", "student_id"});
    AdminTeachersRepository repo(*fx.client);
    QStringList actual;
    for (const AdminProfileRow& t : testing::await(repo.getTeachers())) actual << summary(t);
    QCOMPARE(actual, summaries);
  }

  void teacherListWithoutTeachers_data() {
    QTest::addColumn<QString>("reply");
    // A single object is not taken as a list of one, even though it has a usable id.
    QTest::addRow("object") << R"({"id": "t1"})";
    QTest::addRow("null") << "null";
    QTest::addRow("only unusable items") << R"([1, "t1", {"id": ""}, {"full_name": "x"}])";
    QTest::addRow("empty list") << "[]";
  }
  // Nothing usable from the procedure: an empty list without further requests.
  void teacherListWithoutTeachers() {
    QFETCH(QString, reply);
    AppFixture fx;
    fx.backend.registerRpcResult("admin_get_active_teachers", tx::parseJson(reply.toUtf8()));
    AdminTeachersRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getTeachers()).isEmpty());
    QCOMPARE(procedureNames(fx.backend), QStringList{"admin_get_active_teachers"});
    // This counts every REST request, procedures included. It can be exactly one because nobody is
    // signed in, so the admin_assistants read does not take place either.
    QCOMPARE(fx.backend.requestsTo("/rest/v1/").size(), 1);
  }

  void teacherSearch_data() {
    // The search ignores case and outer spaces and matches anywhere in a value, as "amm" in Gamma
    // shows. Rows that match several teachers also check that the sorted order is kept.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("ids");
    QTest::addRow("absent") << QString() << "t2,t1,t3";
    QTest::addRow("blank") << "   "
                           << "t2,t1,t3";
    // The city is not in the procedure's reply, so the filter can only run after the profiles have
    // been merged in. Filtering the raw list would find nobody; the address and specialization
    // rows depend on the same order.
    QTest::addRow("city from the profile, spaces and capitals") << "  NABLUS "
                                                                << "t1";
    QTest::addRow("name") << "amm"
                          << "t3";
    QTest::addRow("e-mail") << "ALPHA@"
                            << "t2";
    QTest::addRow("phone of the list row") << "0500"
                                           << "t2";
    QTest::addRow("phone from the profile") << "0599"
                                            << "t1";
    QTest::addRow("specialization") << "math"
                                    << "t1";
    QTest::addRow("address") << "main st"
                             << "t1";
    QTest::addRow("shared part of the e-mails") << "school.test"
                                                << "t2,t1,t3";
    QTest::addRow("no match") << "zzz"
                              << "";
  }
  void teacherSearch() {
    QFETCH(QString, search);
    QFETCH(QString, ids);
    AppFixture fx;
    seedTeachers(fx);
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    QCOMPARE(idList(testing::await(repo.getTeachers(search))), ids);
  }

  // ---- other reads ----

  void teacherPermissionsRow() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    db.createTable("teacher_permissions", {"teacher_id"}, Json::object(), {"teacher_id", "can_manage_notes"});
    db.insert("teacher_permissions", Json{{"teacher_id", "t1"}, {"can_manage_notes", true}});
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    const auto row = testing::await(repo.getTeacherPermissions("t1"));
    QVERIFY(row.has_value());
    QCOMPARE(tx::dumpJson(row->json()), QByteArray(R"({"teacher_id":"t1","can_manage_notes":true})"));
    // Checked before the second call below, whose request for t2 would otherwise be the last one
    // in the log.
    QCOMPARE(queryText(tableReads(fx.backend, "teacher_permissions").last()), QString("select=*&teacher_id=eq.t1"));
    // A teacher without a permissions row is not an error: the result is an empty optional, and no
    // defaults are filled in.
    QVERIFY(!testing::await(repo.getTeacherPermissions("t2")).has_value());
  }

  void teachersForTransfer() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    for (const char* p : {R"({"id": "t1", "full_name": "Ahmad", "role": "teacher", "status": "active"})",
                          R"({"id": "t2", "full_name": "Basem", "role": "teacher", "status": "active"})",
                          R"({"id": "t3", "full_name": "Carim", "role": "teacher", "status": "active"})",
                          R"({"id": "t4", "full_name": "Dana", "role": "teacher", "status": "suspended"})",
                          R"({"id": "s1", "full_name": "Eyad", "role": "student", "status": "active"})"})
      db.insert("profiles", tx::parseJson(p));
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    // t4 is suspended and s1 is a student, so the query filters them out. t2, the teacher to leave
    // out, is not named in the query and has to be removed after the read. Names run in descending
    // order, so Carim comes before Ahmad.
    QCOMPARE(idList(testing::await(repo.getTeachersForTransfer("t2"))), QString("t3,t1"));
    QCOMPARE(
        queryText(tableReads(fx.backend, "profiles").last()),
        QString(
            "select=id,full_name,phone,status,role&role=eq.teacher&status=eq.active&order=full_name.desc.nullslast"));
  }

  void teacherCourses() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    for (const char* c : {R"({"id": "c1", "title": "Algebra", "teacher_id": "t1"})",
                          R"({"id": "c2", "title": "Biology", "teacher_id": "t1"})",
                          R"({"id": "c3", "title": "Chemistry", "teacher_id": "t2"})"})
      db.insert("courses", tx::parseJson(c));
    // For c1, s1 appears twice but counts once, s2 is cancelled, one row has no student, and s3
    // counts although its enrollment has expired. That makes 2; c2 has no enrollments and must
    // show 0.
    for (const char* e : {R"({"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"})",
                          R"({"id": "e2", "course_id": "c1", "student_id": "s1", "status": "pending"})",
                          R"({"id": "e3", "course_id": "c1", "student_id": "s2", "status": "cancelled"})",
                          R"({"id": "e4", "course_id": "c1", "student_id": null, "status": "active"})",
                          R"({"id": "e5", "course_id": "c1", "student_id": "s3", "status": "expired"})"})
      db.insert("enrollments", tx::parseJson(e));
    fx.signInAs(Role::Admin);
    AdminTeachersRepository repo(*fx.client);
    const HeldRows<AdminTeacherCourseRow> held = testing::await(repo.getTeacherCourses("t1"));
    const JsonList& courses = held.replyRows();
    QCOMPARE(idList(courses), QString("c2,c1"));
    QCOMPARE(held[0].studentCount(), qint64(0));
    QCOMPARE(held[1].studentCount(), qint64(2));
    // The count is kept beside the row and is not written into it, so the JSON stays as the
    // backend sent it.
    QVERIFY(!courses[1].contains("student_count"));
    QCOMPARE(queryText(tableReads(fx.backend, "courses").last()),
             QString("select=id,title,teacher_id&teacher_id=eq.t1&order=title.desc.nullslast"));
    const auto reads = tableReads(fx.backend, "enrollments");
    // Unlike the teacher list, this reads enrollments once per course, in the order of the sorted
    // courses (c2, then c1). A teacher with ten courses would cause ten reads.
    QCOMPARE(reads.size(), 2);
    QCOMPARE(queryText(reads[0]), QString("select=student_id&course_id=eq.c2&status=neq.cancelled"));
    QCOMPARE(queryText(reads[1]), QString("select=student_id&course_id=eq.c1&status=neq.cancelled"));
  }

  // ---- students, figures, sign-out ----

  void students() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    for (const char* p : {R"({"id": "p1", "full_name": "Ali", "phone": "0591", "status": "active", "role": "student"})",
                          R"({"id": "p2", "full_name": "Basel", "phone": null, "status": "active", "role": "student"})",
                          R"({"id": "t1", "full_name": "Teacher", "role": "teacher"})"})
      db.insert("profiles", tx::parseJson(p));
    // The student number is a JSON number here, and the row must still give it as the text "12".
    // The null school name must read as an empty text.
    db.insert("students", tx::parseJson(R"({"id": "p1", "student_number": 12, "grade": "10", "school_name": null})"));
    // This student has no profile, and the list starts from profiles, so x9 must not appear in it.
    db.insert("students",
              tx::parseJson(R"({"id": "x9", "student_number": "99", "grade": "1", "school_name": "Other"})"));
    fx.signInAs(Role::Admin);
    AdminAccountsRepository repo(*fx.client);
    const HeldRows<AdminStudentRow> students = testing::await(repo.getStudents());
    QCOMPARE(students.size(), 2);
    // The rows stay as read; the view reads the student's own values from the row inside.
    QCOMPARE(tx::dumpJson(students.replyRows()[1]),
             QByteArray(R"({"id":"p1","full_name":"Ali","phone":"0591","status":"active","avatar_url":null,)"
                        R"("student":{"student_number":12,"grade":"10","school_name":null}})"));
    const auto shown = [](const AdminStudentRow& s) {
      return QStringList{s.id(), s.fullName(), s.studentNumber(), s.grade(), s.schoolName(), s.phone()};
    };
    // Basel has a profile but no students row, so the nested values read as empty texts and the
    // student still stays in the list. The null phone reads as empty as well.
    QCOMPARE(shown(students[0]), QStringList({"p2", "Basel", "", "", "", ""}));
    QCOMPARE(shown(students[1]), QStringList({"p1", "Ali", "12", "10", "", "0591"}));
    // One read: each profile brings its students row along, rather than a second read naming every id.
    QCOMPARE(queryText(tableReads(fx.backend, "profiles").last()),
             QString("select=id,full_name,phone,status,avatar_url,student:students(student_number,grade,school_name)"
                     "&role=eq.student&order=full_name.desc.nullslast"));
    QCOMPARE(tableReads(fx.backend, "students").size(), 0);
  }

  void noStudentsMeansOneRead() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    db.insert("profiles", tx::parseJson(R"({"id": "t1", "full_name": "Teacher", "role": "teacher"})"));
    fx.signInAs(Role::Admin);
    AdminAccountsRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getStudents()).isEmpty());
    // The teacher's and the administrator's profiles do not match the role filter. The single
    // request also shows that this call does not ask admin_assistants first, as the procedure
    // operations do.
    QCOMPARE(fx.backend.requestsTo("/rest/v1/").size(), 1);
  }

  void dashboardFigures() {
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    // Roles and statuses are matched without regard to case and outer spaces: " Teacher " with
    // "ACTIVE" is an active teacher, and " active" makes user 3 an active student. A null status,
    // as for user 4, is not active, and user 6 without a role counts among the users only.
    for (const char* p :
         {R"({"id": "1", "role": " Teacher ", "status": "ACTIVE"})",
          R"({"id": "2", "role": "teacher", "status": "suspended"})",
          R"({"id": "3", "role": "student", "status": " active"})", R"({"id": "4", "role": "STUDENT", "status": null})",
          R"({"id": "5", "role": "parent", "status": "active"})", R"({"id": "6", "role": null, "status": "active"})"})
      db.insert("profiles", tx::parseJson(p));
    for (const char* c : {R"({"id": "c1", "teacher_id": "1"})", R"({"id": "c2", "teacher_id": null})"})
      db.insert("courses", tx::parseJson(c));
    // The seventh user is the administrator counting them (only it reads every profile).
    fx.signInAs(Role::Admin, "7");
    AdminAccountsRepository repo(*fx.client);
    const QMap<QString, int> figures = testing::await(repo.getDashboardStatistics());
    // Users are the six rows above plus the signed-in administrator, who adds to no role figure.
    // Courses count with or without a teacher, so c2 is included.
    const QMap<QString, int> expected{{"users", 7},           {"teachers", 2}, {"active_teachers", 1}, {"students", 2},
                                      {"active_students", 1}, {"parents", 1},  {"courses", 2}};
    QCOMPARE(figures, expected);
    // The backend counts: no row is read for the figures.
    QVERIFY(tableReads(fx.backend, "profiles").isEmpty() && tableReads(fx.backend, "courses").isEmpty());
    // Seven figures take seven requests, one each. They are HEAD requests, whose replies have no
    // body, so the prefer header has to ask for an exact count to get the total with the reply's
    // headers.
    const auto counts =
        fx.backend.requestsTo("/rest/v1/profiles", "HEAD") + fx.backend.requestsTo("/rest/v1/courses", "HEAD");
    QCOMPARE(counts.size(), 7);
    for (const lb::Request& count : counts) QCOMPARE(count.header("prefer"), QByteArray("count=exact"));
  }

  void signOutForgetsTheUser() {
    AppFixture fx;
    fx.signInAs(Role::Admin);
    // Every feature signs out through the shared RoleRepository.
    RoleRepository roles(*fx.client);
    // Checked before signing out too, so the empty values afterwards prove a change and not a
    // session that never existed.
    QVERIFY(roles.isSignedIn() && !roles.currentEmail().isEmpty());
    testing::await(roles.signOut());
    QVERIFY(fx.client->auth().currentUserId().isEmpty() && roles.currentEmail().isEmpty());
    // Clearing the local session is not enough: the backend must be told as well, exactly once.
    QCOMPARE(fx.backend.requestsTo("/auth/v1/logout").size(), 1);
  }
};

// The tests need an event loop for the awaited calls but no windows, so the main function creates
// a QCoreApplication. The moc file is included after the class because a Q_OBJECT class defined in
// a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TstAdminRepository)
#include "tst_admin_repository.moc"
