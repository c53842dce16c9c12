/*
 * Runs the administration's repositories against a fake backend and checks both what they return
 * and which requests they send. A typical test builds a fresh fixture, registers the replies or
 * rows it needs, signs somebody in, calls one repository and then reads the requests the backend
 * recorded. Results of calls are mostly flattened to text, "ok" or the failure, so that one table
 * column can hold either. The fixture is declared ahead of the repositories because they are built
 * on its client, and it has to outlive them. Replies, tables and buckets must be in place before
 * the call under test.
 */
#include "app/features/admin/data/admin_applications_repository.h"
#include "app/features/admin/data/admin_releases_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/data/admin_subscription_requests_repository.h"
#include "app/features/admin/data/admin_users_repository.h"
#include "platform/async/async.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::answerBoth;
using admintest::AppFixture;
using admintest::argumentError;
using admintest::breakAssistantTable;
using admintest::failRpc;
using admintest::Json;
using admintest::JsonList;
using admintest::kAdminId;
using admintest::kAssistantId;
using admintest::operationFailure;
using admintest::outcome;
using admintest::Role;
using admintest::signInAsAssistant;
using admintest::signInAsCaller;
using namespace testing;

namespace {

// The refusal text is compared letter for letter, so a change of wording in the users repository
// has to be made here too.
const QString kNoListPermission = QStringLiteral("لا تملك صلاحية عرض قائمة المستخدمين المطلوبة.");

// The administration's repositories whose failures reach the caller unchanged, one a domain.
struct Repositories {
  // All five repositories get the same client, so whatever any of them sends ends up in one
  // fixture's request record, where a test can also show that nothing was sent.
  explicit Repositories(tx::BackendClient& client)
      : applications(client), subscriptions(client), users(client), releases(client), teachers(client) {}
  AdminApplicationsRepository applications;
  AdminSubscriptionRequestsRepository subscriptions;
  AdminUsersRepository users;
  AdminReleasesRepository releases;
  AdminTeachersRepository teachers;
};

}  // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, whose rows it runs one by one. Each row builds its own fixture, so counts of requests
// start from zero and no row depends on an earlier one.
class TstAdminExtended : public QObject {
  Q_OBJECT

 private slots:
  // ---- administrator or assistant ----

  void procedureChoice_data() {
    // The three operations share one rule, so the rows are generated: three operations times five
    // callers give fifteen rows. Only an active assistant gets the "admin_assistant_" prefix; an
    // inactive assistant and a signed-out caller fall back to "admin_", leaving it to the server
    // to refuse them.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("expected");  // the procedure called, or the failure's type
    const QList<QPair<QString, QString>> ops = {{"approveTeacherApplication", "approve_teacher_application"},
                                                {"reviewSubscription", "review_teacher_subscription_request"},
                                                {"updateTeacherStatus", "update_teacher_status"}};
    for (const auto& [op, suffix] : ops) {
      QTest::addRow("%s, administrator", qPrintable(op)) << op << "administrator"
                                                         << "admin_" + suffix;
      QTest::addRow("%s, active assistant", qPrintable(op)) << op << "active assistant"
                                                            << "admin_assistant_" + suffix;
      QTest::addRow("%s, inactive assistant", qPrintable(op)) << op << "inactive assistant"
                                                              << "admin_" + suffix;
      QTest::addRow("%s, signed out", qPrintable(op)) << op << "signed out"
                                                      << "admin_" + suffix;
      // Unlike the procedures AdminTeachersRepository wraps, a failed assistant test fails these.
      QTest::addRow("%s, assistant test fails", qPrintable(op)) << op << "assistant test fails"
                                                                << "PostgrestException";
    }
  }
  // Checks the choice from both ends: the name of the procedure finally called, and the lookup in
  // admin_assistants that led to it. Exactly one procedure call is allowed, so trying one variant
  // and then falling back to the other would fail.
  void procedureChoice() {
    QFETCH(QString, op);
    QFETCH(QString, caller);
    QFETCH(QString, expected);
    AppFixture fx;
    // Both variants of each procedure need a reply, or a wrong choice would show up as a failed
    // call instead of as the wrong name in the comparison further down.
    for (const char* suffix :
         {"approve_teacher_application", "review_teacher_subscription_request", "update_teacher_status"})
      answerBoth(fx.backend, suffix, Json());
    signInAsCaller(fx, caller);
    Repositories repo(*fx.client);
    // The text starts out empty, so an operation name in the table that matches none of the
    // branches fails the comparison with "ok" instead of passing unnoticed.
    QString result;
    if (op == "approveTeacherApplication") result = outcome(repo.applications.approveTeacherApplication("ok", "a1"));
    if (op == "reviewSubscription") result = outcome(repo.subscriptions.reviewSubscription({}, true, "r1"));
    if (op == "updateTeacherStatus") result = outcome(repo.teachers.setTeacherStatus("active", "t1"));
    // The expected column holds either a procedure or a failure type, told apart by the word
    // "Exception". When the assistant lookup itself fails, no procedure may have been called,
    // because the right variant is unknown.
    if (expected.contains("Exception")) {
      QCOMPARE(result, expected);
      QVERIFY(procedureNames(fx.backend).isEmpty());
      return;
    }
    QCOMPARE(result, QString("ok"));
    QCOMPARE(procedureNames(fx.backend), QStringList{expected});
    const auto reads = tableReads(fx.backend, "admin_assistants");
    // A signed-out caller has no user id to look up, so no read is expected; everyone else costs
    // exactly one. That includes the administrator, who is also looked up among the assistants
    // before the plain procedure is chosen.
    QCOMPARE(reads.size(), caller == "signed out" ? 0 : 1);
    if (!reads.isEmpty())
      QCOMPARE(queryText(reads[0]),
               "select=user_id,is_active&user_id=eq." + (caller == "administrator" ? kAdminId : kAssistantId));
  }

  // Each row names the exact JSON a procedure must receive. Free-text notes are trimmed and sent
  // as null when nothing is left, whereas ids and statuses go out as given. Null parameters stay
  // in the object instead of being dropped.
  void procedureParameters_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QByteArray>("params");
    QTest::addRow("approve, notes trimmed") << "approve"
                                            << "admin_approve_teacher_application"
                                            << QByteArray(R"({"p_application_id":"a1","p_admin_notes":"looks good"})");
    QTest::addRow("approve, blank notes null")
        << "approve-blank"
        << "admin_approve_teacher_application" << QByteArray(R"({"p_application_id":"a1","p_admin_notes":null})");
    QTest::addRow("review, absent note null")
        << "review-approve"
        << "admin_review_teacher_subscription_request"
        << QByteArray(R"({"p_request_id":"r1","p_approve":true,"p_admin_note":null})");
    QTest::addRow("review, note trimmed")
        << "review-reject"
        << "admin_review_teacher_subscription_request"
        << QByteArray(R"({"p_request_id":"r2","p_approve":false,"p_admin_note":"paid twice"})");
    // The spaces around the id are deliberate: " t1 " must arrive with both of them, which shows
    // that the trimming applied to notes is not applied to identifiers.
    QTest::addRow("status, values unchanged")
        << "status"
        << "admin_update_teacher_status" << QByteArray(R"({"p_teacher_id":" t1 ","p_status":"suspended"})");
    QTest::addRow("deletion preview") << "preview"
                                      << "admin_preview_account_deletion" << QByteArray(R"({"p_user_id":"u1"})");
  }
  // The administrator is signed in throughout, so every procedure expected here is the plain
  // "admin_" variant; the choice between variants is covered by procedureChoice.
  void procedureParameters() {
    QFETCH(QString, op);
    QFETCH(QString, procedure);
    QFETCH(QByteArray, params);
    AppFixture fx;
    // The preview accepts nothing but an object as its reply, as deletionPreview shows, so it gets
    // an empty one; the other operations succeed on a null reply.
    fx.backend.registerRpcResult(procedure, op == "preview" ? Json::object() : Json());
    fx.signInAs(Role::Admin);
    Repositories repo(*fx.client);
    QString result;
    // Text comes first and the id last in these calls. Both are strings, so swapping them would
    // still compile; the differing values in the parameters are what would expose it.
    if (op == "approve") result = outcome(repo.applications.approveTeacherApplication("  looks good \n", "a1"));
    if (op == "approve-blank") result = outcome(repo.applications.approveTeacherApplication("   ", "a1"));
    if (op == "review-approve") result = outcome(repo.subscriptions.reviewSubscription(QString(), true, "r1"));
    if (op == "review-reject") result = outcome(repo.subscriptions.reviewSubscription(" paid twice ", false, "r2"));
    if (op == "status") result = outcome(repo.teachers.setTeacherStatus("suspended", " t1 "));
    if (op == "preview") result = outcome(repo.users.previewAccountDeletion("u1"));
    QCOMPARE(result, QString("ok"));
    // The comparison is of serialized bytes, so the order of the keys counts as well as their
    // values.
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, procedure)), params);
  }

  // Each value is a near miss of "active" or "suspended": the status is neither trimmed nor
  // lowercased before it is compared, so " suspended" is refused just as "blocked" is.
  void statusCheck_data() {
    QTest::addColumn<QString>("status");
    QTest::addRow("capital letter") << "Active";
    QTest::addRow("surrounding space") << " suspended";
    QTest::addRow("other value") << "blocked";
    QTest::addRow("empty") << "";
  }
  // Only the two exact values pass; nothing is sent otherwise.
  void statusCheck() {
    QFETCH(QString, status);
    AppFixture fx;
    fx.signInAs(Role::Admin);
    Repositories repo(*fx.client);
    QCOMPARE(outcome(repo.teachers.setTeacherStatus(status, "t1")), argumentError("حالة الحساب غير مدعومة."));
    // Zero requests means that the status is checked even before the caller is looked up among the
    // assistants.
    QCOMPARE(fx.backend.requests().size(), 0);
  }

  // ---- user lists ----

  void userLists_data() {
    QTest::addColumn<QString>("caller");  // "administrator", or "assistant:" followed by its permissions
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("procedure");  // empty when the call is refused
    QTest::addColumn<QByteArray>("params");
    QTest::addRow("administrator") << "administrator"
                                   << "student"
                                   << "  ali "
                                   << "admin_list_users"
                                   << QByteArray(R"({"p_q":"ali","p_role":"student","p_status":"active"})");
    QTest::addRow("administrator, blank query null")
        << "administrator"
        << "all"
        << "   "
        << "admin_list_users" << QByteArray(R"({"p_q":null,"p_role":"all","p_status":"active"})");
    QTest::addRow("assistant managing users")
        << "assistant:manage_users"
        << "parent"
        << "x"
        << "admin_assistant_list_users" << QByteArray(R"({"p_q":"x","p_role":"parent","p_status":"active"})");
    QTest::addRow("assistant with storage files, teachers: no role sent")
        << "assistant:storage_files"
        << "teacher"
        << ""
        << "admin_assistant_list_teachers" << QByteArray(R"({"p_q":null,"p_status":"active"})");
    // Asking for "all" is narrowed to teachers without an error, since that is the part of the
    // list this assistant may see. The support permission beside it adds nothing, as the later row
    // with support alone is refused.
    QTest::addRow("assistant with subscriptions, all")
        << "assistant:support,subscriptions"
        << "all"
        << "q"
        << "admin_assistant_list_teachers" << QByteArray(R"({"p_q":"q","p_status":"active"})");
    // The same permission that opens the teachers' list does not open the students' one. An
    // explicit request for another role is refused, not answered with teachers.
    QTest::addRow("assistant with storage files, students") << "assistant:storage_files"
                                                            << "student"
                                                            << ""
                                                            << "" << QByteArray();
    QTest::addRow("assistant with only support") << "assistant:support"
                                                 << "teacher"
                                                 << ""
                                                 << "" << QByteArray();
    QTest::addRow("assistant whose permissions are unreadable") << "assistant:"
                                                                << "all"
                                                                << ""
                                                                << "" << QByteArray();
  }
  // Covers the caller's rights, the choice of procedure and the cleaning of the reply in one pass.
  // Refused rows leave the procedure column empty and take the short branch.
  void userLists() {
    QFETCH(QString, caller);
    QFETCH(QString, role);
    QFETCH(QString, query);
    QFETCH(QString, procedure);
    QFETCH(QByteArray, params);
    AppFixture fx;
    // All three procedures give the same reply, so the ids cannot reveal which one was used and
    // the recorded name has to. The stray 7 between the two objects must be skipped, leaving
    // "u1,u2".
    for (const char* name : {"admin_list_users", "admin_assistant_list_users", "admin_assistant_list_teachers"})
      fx.backend.registerRpcResult(name, tx::parseJson(R"([{"id": "u1"}, 7, {"id": "u2"}])"));
    if (caller == "administrator") {
      fx.signInAs(Role::Admin);
    } else {
      // What follows the colon is split at commas into a JSON list:
      // "assistant:support,subscriptions" becomes ["support","subscriptions"]. With nothing after
      // the colon the reply is an object instead of a list, which must count as having no
      // permissions.
      const QString keys = caller.mid(QString("assistant:").size());
      fx.backend.registerRpcResult("admin_assistant_my_permissions",
                                   keys.isEmpty() ? Json::object() : tx::toJson(keys.split(",")));
      signInAsAssistant(fx);
    }
    Repositories repo(*fx.client);
    if (procedure.isEmpty()) {
      QCOMPARE(outcome(repo.users.getAdminUsers(role, "active", query)), operationFailure(kNoListPermission));
      // The permissions call is the only one allowed here, so the refusal is decided in the
      // application without asking for any list.
      QCOMPARE(procedureNames(fx.backend), QStringList{"admin_assistant_my_permissions"});
      return;
    }
    QCOMPARE(idList(testing::await(repo.users.getAdminUsers(role, "active", query))), QString("u1,u2"));
    // An assistant's permissions are fetched before the list, so the list procedure is the last
    // name recorded and not the only one.
    QCOMPARE(procedureNames(fx.backend).last(), procedure);
    QCOMPARE(tx::dumpJson(procedureParams(fx.backend, procedure)), params);
  }

  // A reply of the wrong shape counts as an empty list here and raises no error, unlike the
  // deletion preview, which rejects one. The single object has an id, yet it must not be taken for
  // a list of one.
  void userListNotAList() {
    AppFixture fx;
    fx.backend.registerRpcResult("admin_list_users", tx::parseJson(R"({"id": "u1"})"));
    Repositories repo(*fx.client);
    QVERIFY(testing::await(repo.users.getAdminUsers("all", "all")).isEmpty());
  }

  // ---- deletion preview ----

  void deletionPreview_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addRow("object") << QByteArray(R"({"account":{"role":"teacher"},"limitations":[]})") << "ok";
    QTest::addRow("list") << QByteArray(R"([{"account":{}}])") << operationFailure("استجابة معاينة الحذف غير صالحة.");
    QTest::addRow("null") << QByteArray("null") << operationFailure("استجابة معاينة الحذف غير صالحة.");
    QTest::addRow("text") << QByteArray(R"("done")") << operationFailure("استجابة معاينة الحذف غير صالحة.");
  }
  // One procedure for every caller, an assistant included.
  void deletionPreview() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    AppFixture fx;
    fx.backend.registerRpcResult("admin_preview_account_deletion", tx::parseJson(reply));
    signInAsAssistant(fx);
    Repositories repo(*fx.client);
    QCOMPARE(outcome(repo.users.previewAccountDeletion("u1")), expected);
    // The content is passed on untouched, checked by serializing it again and comparing it with
    // the reply. This is a second call, so the procedure is recorded twice and the next check
    // looks at the first name only.
    if (expected == "ok") QCOMPARE(tx::dumpJson(testing::await(repo.users.previewAccountDeletion("u1")).json()), reply);
    QCOMPARE(procedureNames(fx.backend).first(), QString("admin_preview_account_deletion"));
    // An assistant is signed in, so a repository that chose its procedure by caller would have
    // left a read of this table behind.
    QVERIFY(tableReads(fx.backend, "admin_assistants").isEmpty());
  }

  // ---- applications ----

  void applicationQuery_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("filters");  // what comes between select and order
    // The argument replaces all five "%1" markers at once. Its own percent signs are the wildcards
    // around the search text and are not taken for markers, since only one substitution is made.
    const QString pattern =
        R"(full_name.ilike."%1",email.ilike."%1",phone.ilike."%1",city.ilike."%1",specialization.ilike."%1")";
    QTest::addRow("all, no search") << ""
                                    << "all"
                                    << "";
    QTest::addRow("status filter") << "  "
                                   << "pending"
                                   << "status=eq.pending&";
    QTest::addRow("search trimmed") << "  Ali  "
                                    << "all"
                                    << "or=(" + pattern.arg("%Ali%") + ")&";
    // The trimmed text "a,b(c)d%e" becomes "a b c d e". Comma and parentheses have a meaning in
    // the filter syntax and the percent sign is a wildcard, so each is replaced by one space.
    QTest::addRow("separators become spaces") << " a,b(c)d%e "
                                              << "approved"
                                              << "status=eq.approved&or=(" + pattern.arg("%a b c d e%") + ")&";
    // The text has to be tested for emptiness after the replacement: "(,%)" turns into four
    // spaces, which leave nothing to search for. Otherwise the filter would look for blanks
    // instead of being omitted.
    QTest::addRow("only separators: no search") << " (,%) "
                                                << "all"
                                                << "";
    QTest::addRow("the wildcard star becomes a space") << "a*b"
                                                       << "all"
                                                       << "or=(" + pattern.arg("%a b%") + ")&";
    // Character by character, the comma and both parentheses turn into spaces, the quote and the
    // backslash each gain a backslash in front, and the star and the percent sign turn into
    // spaces. Runs of spaces are not collapsed, hence the two before "y" and before "z".
    QTest::addRow("every special character at once") << "x,(y)\"\\*%z"
                                                     << "all"
                                                     << "or=(" + pattern.arg("%x  y \\\"\\\\  z%") + ")&";
    // The value is wrapped in double quotes, so a bare quote would end it early. A backslash is
    // the escape character there and needs doubling for the same reason.
    QTest::addRow("quote and backslash stay inside the value") << "x\"y\\z"
                                                               << "all"
                                                               << "or=(" + pattern.arg("%x\\\"y\\\\z%") + ")&";
  }
  void applicationQuery() {
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, filters);
    AppFixture fx;
    Repositories repo(*fx.client);
    // The result only has to succeed. This test fixes the text of the query, while
    // applicationSearch runs such queries against real rows.
    QCOMPARE(outcome(repo.applications.getTeacherApplications(search, status)), QString("ok"));
    QCOMPARE(queryText(tableReads(fx.backend, "teacher_applications").last()),
             "select=id,user_id,full_name,email,phone,city,specialization,stage,experience,notes,status,admin_notes,"
             "reviewed_at,created_at&" +
                 filters + "order=created_at.desc.nullslast&limit=200");
  }

  // The search matches any of five columns, ignoring case, and cannot add conditions of its own.
  void applicationSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ids");
    QTest::addRow("everything, newest first") << ""
                                              << "all"
                                              << "a3,a2,a1";
    QTest::addRow("status") << ""
                            << "pending"
                            << "a3,a1";
    QTest::addRow("city, any case") << "NABLUS"
                                    << "all"
                                    << "a2";
    // The word is found in different columns: a1 has it in the e-mail address, a3 at the start of
    // "Mathematics". The answer is still ordered by date, so a3 comes first.
    QTest::addRow("specialization and e-mail") << "math"
                                               << "all"
                                               << "a3,a1";
    QTest::addRow("phone") << "0599"
                           << "all"
                           << "a2";
    // The quote is escaped and the comma becomes a space, so the whole input is one piece of text
    // that no row contains. Had it been read as a condition, the approved a2 would have come back.
    QTest::addRow("an attempt to add a condition matches nothing") << "x\",status.eq.approved"
                                                                   << "all"
                                                                   << "";
    QTest::addRow("dots and colons are plain text") << "dr. k:"
                                                    << "all"
                                                    << "a1";
    QTest::addRow("a lone double quote is plain text") << "\""
                                                       << "all"
                                                       << "";
    // "o*r" would find "Omar" if the star stood for any run of characters. It is sent as "o r",
    // which occurs in none of the rows.
    QTest::addRow("a star is no wildcard") << "o*r"
                                           << "all"
                                           << "";
  }
  void applicationSearch() {
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, ids);
    AppFixture fx;
    fx.signInAs(Role::Admin);
    lb::Database& db = fx.backend.db();
    // The rows go in oldest first, so the expected "a3,a2,a1" can only come from sorting. The null
    // phone and city of a3 must not keep it from matching through its other columns.
    for (
        const char* row :
        {R"({"id": "a1", "full_name": "Dr. K: Salem", "email": "math.teacher@x.test", "phone": "0500", "city": "Jenin", "specialization": "Physics", "status": "pending", "created_at": "2025-01-01T00:00:00Z"})",
         R"({"id": "a2", "full_name": "Huda", "email": "huda@x.test", "phone": "0599", "city": "Nablus", "specialization": "Arabic", "status": "approved", "created_at": "2025-01-02T00:00:00Z"})",
         R"({"id": "a3", "full_name": "Omar", "email": "omar@x.test", "phone": null, "city": null, "specialization": "Mathematics", "status": "pending", "created_at": "2025-01-03T00:00:00Z"})"})
      db.insert("teacher_applications", tx::parseJson(row));
    Repositories repo(*fx.client);
    QCOMPARE(idList(testing::await(repo.applications.getTeacherApplications(search, status))), ids);
    // Some rows expect no ids at all, so this check helps to tell a search without matches from a
    // request the fake backend did not handle.
    QVERIFY(fx.backend.unhandled().isEmpty());
  }

  // ---- subscription requests and releases ----

  void newestFirstLists_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("query");
    QTest::addRow("subscription requests")
        << "teacher_subscription_requests"
        << "select=id,teacher_id,plan_name,amount,currency,duration_days,payment_method,payment_reference,proof_path,"
           "status,teacher_note,admin_note,created_at&order=created_at.desc.nullslast&limit=300";
    QTest::addRow("releases") << "app_releases"
                              << "select=id,platform,version,release_notes,storage_path,file_size_bytes,is_active,"
                                 "released_at,created_at&order=created_at.desc.nullslast&limit=200";
  }
  // One test serves both repositories. The rows are inserted oldest first, so "r2,r1" shows the
  // order clause at work, and the query text pins the columns and the differing limits of 300 and
  // 200.
  void newestFirstLists() {
    QFETCH(QString, table);
    QFETCH(QString, query);
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    for (const char* row : {R"({"id": "r1", "created_at": "2025-01-01T00:00:00Z"})",
                            R"({"id": "r2", "created_at": "2025-02-01T00:00:00Z"})"})
      db.insert(table, tx::parseJson(row));
    fx.signInAs(Role::Admin);
    Repositories repo(*fx.client);
    const JsonList rows = table == "app_releases" ? testing::await(repo.releases.getAppReleases()).replyRows()
                                                  : testing::await(repo.subscriptions.getSubscriptionRequests()).replyRows();
    QCOMPARE(idList(rows), QString("r2,r1"));
    QCOMPARE(queryText(tableReads(fx.backend, table).last()), query);
  }

  // ---- payment proofs ----

  void paymentProofLink_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shouldSign");
    QTest::addRow("the teacher's folder") << "t1/proof.png" << true;
    QTest::addRow("another teacher's folder") << "t2/proof.png" << false;
    QTest::addRow("two slashes") << "t1/sub/proof.png" << false;
    QTest::addRow("ends at the slash") << "t1/" << false;
    QTest::addRow("no folder") << "proof.png" << false;
    QTest::addRow("empty") << "" << false;
  }
  void paymentProofLink() {
    QFETCH(QString, path);
    QFETCH(bool, shouldSign);
    AppFixture fx;
    fx.backend.storage().createBucket("teacher-payment-proofs", false);
    // The other teacher's file and the nested one exist too. Their refusal therefore comes from
    // the check of the path and not from a missing object.
    for (const char* name : {"t1/proof.png", "t2/proof.png", "t1/sub/proof.png"})
      fx.backend.storage().putObject("teacher-payment-proofs", name, "png bytes", "image/png");
    fx.signInAs(Role::Admin);
    Repositories repo(*fx.client);
    const std::optional<QString> link = testing::await(repo.subscriptions.createPaymentProofUrl(path, "t1"));
    const auto signs = fx.backend.requestsTo("/storage/v1/object/sign/");
    // A refused path gives an empty optional, not a failure, and no signing request may have left
    // the client.
    if (!shouldSign) {
      QVERIFY(!link.has_value());
      QCOMPARE(signs.size(), 0);
      return;
    }
    QVERIFY(link.has_value());
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs[0].path, QString("/storage/v1/object/sign/teacher-payment-proofs/t1/proof.png"));
    // The lifetime of the link is given in seconds, so it works for five minutes.
    QCOMPARE(tx::dumpJson(signs[0].json()), QByteArray(R"({"expiresIn":300})"));
    QVERIFY2(
        link->startsWith(fx.backend.baseUrl() + "/storage/v1/object/sign/teacher-payment-proofs/t1/proof.png?token="),
        qPrintable(*link));
  }

  // ---- releases ----

  void releaseChecks_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    // The same three bytes serve as content for both platforms and get as far as the version check
    // in each, so the file is judged by its extension and by not being empty, not by what it
    // holds.
    const QByteArray some = "MZ\x90";
    const QString apk = operationFailure("اختر ملف APK صالحًا.");
    const QString version = operationFailure("رقم الإصدار غير صالح.");
    QTest::addRow("platform with a capital, before everything else")
        << "Android"
        << "x.txt" << QByteArray() << "" << argumentError("المنصة غير مدعومة.");
    QTest::addRow("unknown platform") << "ios"
                                      << "app.ipa" << some << "1.0" << argumentError("المنصة غير مدعومة.");
    QTest::addRow("android with a windows file") << "android"
                                                 << "setup.exe" << QByteArray() << "" << apk;
    QTest::addRow("windows with an android file")
        << "windows"
        << "app.apk" << some << "1.0" << operationFailure("اختر ملف EXE صالحًا.");
    // "APP.APK" passes the extension check, so that one ignores case, whereas the platform does
    // not. The version ".1" is wrong too, but the empty file is reported first.
    QTest::addRow("empty file before the version")
        << "android"
        << "APP.APK" << QByteArray() << ".1" << operationFailure("الملف المحدد فارغ أو تعذر قراءته.");
    QTest::addRow("version starting with a full stop") << "android"
                                                       << "a.apk" << some << ".1" << version;
    QTest::addRow("version with a space") << "android"
                                          << "a.apk" << some << "1 0" << version;
    // One digit followed by forty letters makes 41 characters, so the length is what this row is
    // about.
    QTest::addRow("version of 41 characters") << "android"
                                              << "a.apk" << some << "1" + QString(40, 'a') << version;
    QTest::addRow("version with a slash") << "windows"
                                          << "a.exe" << some << "1/2" << version;
    // The version is trimmed before use, as releaseIsUploadedThenRecorded shows, so three spaces
    // count as an empty version.
    QTest::addRow("blank version") << "windows"
                                   << "a.exe" << some << "   " << version;
  }
  void releaseChecks() {
    QFETCH(QString, platform);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    AppFixture fx;
    Repositories repo(*fx.client);
    QCOMPARE(outcome(repo.releases.publishRelease(bytes, fileName, platform, "notes", version)), expected);
    // A release that fails a check must not leave an uploaded file behind, so the checks have to
    // come before the first request.
    QCOMPARE(fx.backend.requests().size(), 0);
  }

  void releaseIsUploadedThenRecorded_data() {
    QTest::addColumn<QString>("caller");
    QTest::addRow("administrator: procedure") << "administrator";
    QTest::addRow("assistant: row") << "active assistant";
  }
  // Uploading is the same for both callers; only the recording differs. An administrator's release
  // is recorded through a procedure, an active assistant's by inserting the row directly.
  void releaseIsUploadedThenRecorded() {
    QFETCH(QString, caller);
    AppFixture fx;
    lb::Database& db = fx.backend.db();
    // The object name and the release time both come from the clock, so it is pinned to make them
    // predictable.
    tx::ManualClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890), Qt::UTC));
    tx::Clock::install(&clock);
    // The clock is global and points at a local object. A failed check returns from the function
    // at once, so only a scope guard resets it on every way out. Being declared after the clock,
    // the guard also runs before the clock is destroyed.
    auto restoreClock = qScopeGuard([] { tx::Clock::install(nullptr); });
    fx.backend.storage().createBucket("talvorix-app-releases", false);
    fx.backend.registerRpcResult("admin_publish_app_release", Json());
    signInAsCaller(fx, caller);
    Repositories repo(*fx.client);
    const QByteArray bytes(1234, 'x');
    testing::await(
        repo.releases.publishRelease(bytes, "Talvorix-Setup.APK", "android", "  first release \n", " 1.2.3+45 "));

    // The name is built from the platform, the trimmed version, the time in microseconds since
    // 1970 and the extension in lower case. 2025-03-04 05:06:07.890 UTC is 1741064767.890 seconds,
    // which gives 1741064767890000. The rest of the chosen file's name is not used.
    const QString objectName = "android/1.2.3+45/1741064767890000.apk";
    QCOMPARE(fx.backend.storage().objectNames("talvorix-app-releases"), QStringList{objectName});
    const auto stored = fx.backend.storage().object("talvorix-app-releases", objectName);
    QCOMPARE(stored->contentType, QString("application/vnd.android.package-archive"));
    QCOMPARE(stored->cacheControl, QString("max-age=3600"));
    QCOMPARE(stored->bytes, bytes);
    const auto uploads = fx.backend.requestsTo("/storage/v1/object/talvorix-app-releases/", "POST");
    QCOMPARE(uploads.size(), 1);
    // Without upsert the storage refuses to replace an object of the same name, so an upload
    // cannot overwrite an earlier release.
    QCOMPARE(uploads[0].header("x-upsert"), QByteArray("false"));

    if (caller == "administrator") {
      QCOMPARE(tx::dumpJson(procedureParams(fx.backend, "admin_publish_app_release")),
               QByteArray(R"({"p_platform":"android","p_version":"1.2.3+45","p_release_notes":"first release",)"
                          R"("p_storage_path":"android/1.2.3+45/1741064767890000.apk","p_file_size_bytes":1234})"));
      // The registered procedure writes nothing itself, so an empty table shows that the client
      // did not insert the row as well.
      QVERIFY(db.rows("app_releases").isEmpty());
    } else {
      QVERIFY(procedureNames(fx.backend).isEmpty());
      const auto inserts = fx.backend.requestsTo("/rest/v1/app_releases", "POST");
      QCOMPARE(inserts.size(), 1);
      // The direct insert has to supply is_active and released_at itself, two values the
      // administrator's procedure is not given. The time is taken from the pinned clock, in UTC
      // with milliseconds.
      QCOMPARE(tx::dumpJson(inserts[0].json()),
               QByteArray(R"({"platform":"android","version":"1.2.3+45","release_notes":"first release",)"
                          R"("storage_path":"android/1.2.3+45/1741064767890000.apk","file_size_bytes":1234,)"
                          R"("is_active":true,"released_at":"2025-03-04T05:06:07.890Z"})"));
    }
  }

  // Covers the other platform's extension and content type along with notes that trim to nothing.
  void releaseWithoutNotesOnWindows() {
    AppFixture fx;
    fx.signInAs(Role::Admin);  // the releases bucket takes uploads from the administration only
    fx.backend.storage().createBucket("talvorix-app-releases", false);
    fx.backend.registerRpcResult("admin_publish_app_release", Json());
    Repositories repo(*fx.client);
    testing::await(repo.releases.publishRelease("MZ", "setup.exe", "windows", "   ", "2.0"));
    const Json params = procedureParams(fx.backend, "admin_publish_app_release");
    QVERIFY(tx::field(params, "p_release_notes").is_null());
    // A missing key could also read as null, so this shows that the parameter is really sent.
    QVERIFY(params.contains("p_release_notes"));
    // The real clock is running here, so only the two ends of the path can be predicted, not the
    // number between them.
    QVERIFY(tx::textOf(params, "p_storage_path").startsWith("windows/2.0/"));
    QVERIFY(tx::textOf(params, "p_storage_path").endsWith(".exe"));
    const auto stored = fx.backend.storage().object("talvorix-app-releases", tx::textOf(params, "p_storage_path"));
    QCOMPARE(stored->contentType, QString("application/vnd.microsoft.portable-executable"));
  }

  // A failed upload stops before the assistant test; a failure after it leaves the file behind.
  void releaseFailures() {
    {
      AppFixture fx;  // no bucket: the upload is refused
      fx.signInAs(Role::Admin);
      Repositories repo(*fx.client);
      QCOMPARE(outcome(repo.releases.publishRelease("x", "a.apk", "android", "", "1.0")), QString("StorageException"));
      QVERIFY(tableReads(fx.backend, "admin_assistants").isEmpty());
      QVERIFY(procedureNames(fx.backend).isEmpty());
    }
    {
      AppFixture fx;
      fx.signInAs(Role::Admin);
      fx.backend.storage().createBucket("talvorix-app-releases", false);
      failRpc(fx.backend, "admin_publish_app_release");
      Repositories repo(*fx.client);
      QCOMPARE(outcome(repo.releases.publishRelease("x", "a.apk", "android", "", "1.0")),
               QString("PostgrestException"));
      // The stored file is not removed when recording fails, so storage can hold a release that no
      // record mentions.
      QCOMPARE(fx.backend.storage().objectNames("talvorix-app-releases").size(), 1);
    }
    {
      AppFixture fx;
      fx.backend.storage().createBucket("talvorix-app-releases", false);
      fx.signInAs(Role::Admin);
      // The lookup that picks between procedure and insert now fails. One stored file afterwards
      // proves that the upload had already finished by then.
      breakAssistantTable(fx);
      Repositories repo(*fx.client);
      QCOMPARE(outcome(repo.releases.publishRelease("x", "a.apk", "android", "", "1.0")),
               QString("PostgrestException"));
      QCOMPARE(fx.backend.storage().objectNames("talvorix-app-releases").size(), 1);
    }
  }
};

// No window is needed, so the tests run on a core application, which still provides the event
// loop. The moc output is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstAdminExtended)
#include "tst_admin_extended.moc"
