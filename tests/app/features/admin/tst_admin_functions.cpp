// The server-function operations of the three administration repositories: what they send, what
// they refuse before sending, and how they judge the reply.

#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_users_repository.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "tests/app/features/admin/admin_cases.h"

#include <QTest>

using admintest::AppFixture;
using admintest::Json;
using admintest::operationFailure;
using admintest::outcome;
using admintest::Role;
using namespace testing;

namespace {

// Expected from the validated operations when a 2xx reply is no JSON object, as with the text
// "done" or the list [1, 2]. The plain operations hand back the reply's own text in those two
// cases, so this message never appears in their column.
const QString kInvalidReply = QStringLiteral("استجابة غير صالحة من خادم Supabase.");

// What the tests expect of one repository operation. replyRules_data() combines these fields with
// its shared case table to work out each expected result, while the tests that register a function
// need just the name.
struct FunctionOperation {
  QString function;
  bool validated;       // validated reply rule; the plain rule otherwise
  // Looked at together with validated, so its true on the two plain operations changes no
  // expectation. When it is false, a 2xx object is accepted even if it says success false.
  bool requireSuccess;  // validated operations only
  // The message for a 2xx object without success true that carries no usable text of its own.
  QString fallback;
  // The message for a status outside 2xx whose body gives no usable text. The plain operations
  // leave it empty because their table column never asks for it.
  QString unreachable;  // validated operations only
};

// The keys are the names runOperation() and the data rows use, so a new operation has to be added
// in both places. A lookup with an unknown key on this const map gives a default entry with an
// empty function name instead of failing. QMap walks its keys in sorted order, so the rows built
// from it start with changeUserPassword.
const QMap<QString, FunctionOperation>& operations() {
  static const QMap<QString, FunctionOperation> ops = {
      {"createTeacher",
       {"admin-create-teacher", true, true, "تعذر إنشاء حساب المعلم.",
        "تعذر تنفيذ إنشاء المعلم. تحقق من صلاحيات المدير واتصال التطبيق بوظيفة Supabase."}},
      {"createStudent",
       {"admin-create-student", true, true, "تعذر إنشاء حساب الطالب.",
        "تعذر إنشاء حساب الطالب. تحقق من صلاحيات المدير واتصال التطبيق بوظيفة Supabase."}},
      {"changeUserPassword",
       {"admin-change-teacher-password", true, true, "تعذر تغيير كلمة المرور.",
        "تعذر الاتصال بوظيفة تغيير كلمة المرور في Supabase."}},
      {"checkOldTeacherAccount",
       {"admin-check-teacher", true, false, "تعذر فحص حساب المعلم.", "تعذر الاتصال بوظيفة فحص حساب المعلم."}},
      {"deleteAccount", {"admin-delete-account", false, true, "تعذر حذف الحساب.", {}}},
      {"createAssistant", {"admin-create-assistant", false, true, "تعذر إنشاء حساب المدير المساعد.", {}}},
  };
  return ops;
}

// Runs an operation with arguments that pass its checks; the reply row (or "null" for the
// password change, which gives nothing) lands in `row`.
QString runOperation(tx::BackendClient& client, const QString& op, QByteArray* row = nullptr) {
  // The repositories live on this stack frame. Each call is awaited before the function returns,
  // so none of them goes away while its operation is still running.
  AdminTeachersRepository admin(client);
  AdminAccountsRepository accounts(client);
  AdminUsersRepository users(client);
  AdminAssistantsRepository assistants(client);
  // Writes the value back as JSON text, which lets a caller compare a result with the reply byte
  // for byte. Callers that care just about the outcome pass no row.
  auto keep = [row](const Json& value) {
    if (row) *row = tx::dumpJson(value);
  };
  // Turns each ending into one comparable string: "ok", the message of an operation failure in the
  // form `_Exception|text`, or the bare type name of another failure. The last form is why the
  // reply table can expect plain `FunctionException` with no message.
  try {
    if (op == "createTeacher")
      keep(testing::await(admin.createTeacher("Teacher", "t@school.test", "password1", {}, {}, {}, {}, {}, 1000)));
    else if (op == "createStudent")
      keep(testing::await(accounts.createStudent("Student", "s@school.test", "password1", "17", "10", {})));
    else if (op == "changeUserPassword") {
      // The password is the first argument and the id the second. Both are texts, so swapping them
      // would still compile.
      testing::await(accounts.changeUserPassword("password1", "u1"));
      keep(Json());
    } else if (op == "checkOldTeacherAccount") keep(testing::await(accounts.checkOldTeacherAccount()).json());
    else if (op == "deleteAccount") keep(testing::await(users.deleteAccount("u1")));
    else if (op == "createAssistant")
      keep(testing::await(assistants.createAssistant("a@school.test", "Helper", "password1", {"support"})));
    else return "unknown operation " + op;
    return "ok";
  } catch (const tx::OperationFailure& e) {
    return operationFailure(e.message());
  } catch (const tx::Failure& e) {
    return e.typeName();
  }
}

}  // namespace

// Every test function builds its own AppFixture for each data row, so registered functions and
// recorded requests never carry over from one row to the next. The tests go in the order of a
// call: the body sent, the checks that stop it, then the judging of the reply.
class TstAdminFunctions : public QObject {
  Q_OBJECT

 private slots:
  // ---- requests ----

  void requestBodies_data() {
    // The op column selects the call in requestBodies(), where the untidy arguments are written.
    // The rows hold just the tidy body that must come out of them.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("body");
    // An empty address and a governorate of three blanks both become null, while the password
    // keeps its outer blanks because they may be part of it.
    QTest::addRow("create teacher: trimmed, e-mail in small case, password as typed, blank fields null")
        << "createTeacher"
        << "admin-create-teacher"
        << QByteArray(R"({"fullName":"Teacher Name","email":"mixed.case@example.com","password":" pass word1 ",)"
                      R"("phone":"0599","address":null,"city":"Nablus","governorate":null,"specialization":"Math",)"
                      R"("storageQuotaBytes":1073741824})");
    // Unlike the teacher's blank fields, a school name of two blanks is sent as an empty text and
    // not as null. Grade and student number travel as texts too, so "10" must not turn into a
    // number.
    QTest::addRow("create student: every field a text, empty school kept")
        << "createStudent"
        << "admin-create-student"
        << QByteArray(R"({"fullName":"Student","email":"s@x.io","password":"password1 ","studentNumber":"2024-17",)"
                      R"("grade":"10","schoolName":""})");
    QTest::addRow("change password: id trimmed, password as typed")
        << "changeUserPassword"
        << "admin-change-teacher-password" << QByteArray(R"({"targetId":"u1","password":" new password "})");
    // The id is a macro set by the build, so the expected body is put together here instead of
    // being written out.
    QTest::addRow("account check: the account this build was configured with")
        << "checkOldTeacherAccount"
        << "admin-check-teacher" << tx::dumpJson(Json{{"teacherId", EXPECTED_LEGACY_TEACHER_ACCOUNT_ID}});
    QTest::addRow("delete account: the confirmation word")
        << "deleteAccount"
        << "admin-delete-account" << QByteArray(R"({"userId":"u9","confirmation":"DELETE"})");
    // The call passes support, manage_users, support, releases. The second support is dropped and
    // the first keeps its place, so the order is that of first appearance.
    QTest::addRow("create assistant: permissions in order, each once")
        << "createAssistant"
        << "admin-create-assistant"
        << QByteArray(R"({"fullName":"Helper","email":"a@b.co","password":"password1",)"
                      R"("permissions":["support","manage_users","releases"]})");
    // This op name exists just in requestBodies() and has no entry in operations(). An empty
    // choice must be sent as an empty list, not left out.
    QTest::addRow("create assistant: no permissions")
        << "createAssistantEmpty"
        << "admin-create-assistant"
        << QByteArray(R"({"fullName":"Helper","email":"a@b.co","password":"password1","permissions":[]})");
  }
  void requestBodies() {
    QFETCH(QString, op);
    QFETCH(QString, function);
    QFETCH(QByteArray, body);
    AppFixture fx;
    // Success true satisfies both reply rules, so no row can fail here because of the reply and
    // the body stays the thing under test.
    fx.backend.registerFunction(function, [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json{{"success", true}});
    });
    // Needed for the header check at the end: the session token is a JWT, whose first part is
    // base64 of a JSON object and therefore starts with "ey".
    fx.signInAs(Role::Admin);
    AdminTeachersRepository admin(*fx.client);
    AdminAccountsRepository accounts(*fx.client);
    AdminUsersRepository users(*fx.client);
    AdminAssistantsRepository assistants(*fx.client);
    // Stays empty when no branch below matches, so a misspelled op fails the comparison with "ok"
    // instead of passing unnoticed.
    QString result;
    if (op == "createTeacher")
      result = outcome(admin.createTeacher(" Teacher Name ", "  Mixed.Case@Example.COM ", " pass word1 ", " 0599 ", "",
                                           " Nablus ", "   ", " Math ", 1073741824LL));
    if (op == "createStudent")
      result = outcome(accounts.createStudent(" Student ", " S@X.IO ", "password1 ", " 2024-17 ", " 10 ", "  "));
    if (op == "changeUserPassword") result = outcome(accounts.changeUserPassword(" new password ", " u1 "));
    if (op == "checkOldTeacherAccount") result = outcome(accounts.checkOldTeacherAccount());
    if (op == "deleteAccount") result = outcome(users.deleteAccount("u9"));
    if (op == "createAssistant")
      result = outcome(assistants.createAssistant(" A@B.CO ", " Helper ", "password1",
                                                  {"support", "manage_users", "support", "releases"}));
    if (op == "createAssistantEmpty") result = outcome(assistants.createAssistant("a@b.co", "Helper", "password1", {}));
    QCOMPARE(result, QString("ok"));
    // Exactly one request may reach the function, which also rules out a silent retry.
    const auto calls = fx.backend.requestsTo("/functions/v1/" + function);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].method, QString("POST"));
    // The sent body is parsed and written again, so spacing does not matter, but the order of the
    // keys does.
    QCOMPARE(tx::dumpJson(calls[0].json()), body);
    // The call goes out with the administrator's own session.
    QVERIFY(calls[0].header("authorization").startsWith("Bearer ey"));
  }

  // ---- checks before the call ----

  void inputChecks_data() {
    // args are positional and follow the order named above each group of rows. Several rows hold
    // more than one bad value on purpose: the expected message then shows which check runs first.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const QString teacherName = "يرجى إدخال اسم المعلم.";
    const QString email = "يرجى إدخال بريد إلكتروني صحيح.";
    const QString shortPassword = "يجب ألا تقل كلمة المرور عن 8 أحرف.";
    // createTeacher: name, e-mail, password.
    QTest::addRow("teacher: blank name comes first") << "createTeacher" << QStringList{"  ", "bad", "1"} << teacherName;
    // The password "1" is too short as well, so this also shows that the e-mail is checked before
    // the password.
    QTest::addRow("teacher: e-mail without a dot after @") << "createTeacher" << QStringList{"T", "a@b", "1"} << email;
    QTest::addRow("teacher: e-mail with two @") << "createTeacher" << QStringList{"T", "a@@b.c", "password1"} << email;
    QTest::addRow("teacher: e-mail with an inner space")
        << "createTeacher" << QStringList{"T", "a b@c.d", "password1"} << email;
    // U+00A0 is no ASCII blank, so a check that looked for the plain space alone would let this
    // address through.
    QTest::addRow("teacher: e-mail with a no-break space")
        << "createTeacher" << QStringList{"T", QString("a") + QChar(0x00A0) + "b@c.d", "password1"} << email;
    QTest::addRow("teacher: seven characters")
        << "createTeacher" << QStringList{"T", "a@b.c", "1234567"} << shortPassword;
    // Eight characters long, yet refused with the length message: for a teacher a blank password
    // counts as too short.
    QTest::addRow("teacher: eight spaces") << "createTeacher" << QStringList{"T", "a@b.c", "        "} << shortPassword;
    // createStudent: name, e-mail, password, number, grade.
    QTest::addRow("student: blank name") << "createStudent" << QStringList{" ", "x", "1", "", ""}
                                         << "يرجى إدخال اسم الطالب.";
    QTest::addRow("student: e-mail") << "createStudent" << QStringList{"S", "s@x", "1", "", ""} << email;
    QTest::addRow("student: short password before the number")
        << "createStudent" << QStringList{"S", "s@x.io", "abc", "", ""} << shortPassword;
    // Here the password of eight spaces gets past the length check, so the missing number is
    // reported first. The blank password is reported once number and grade are filled in, as the
    // last student row shows.
    QTest::addRow("student: number") << "createStudent" << QStringList{"S", "s@x.io", "        ", " ", ""}
                                     << "يرجى إدخال رقم الطالب.";
    QTest::addRow("student: grade") << "createStudent" << QStringList{"S", "s@x.io", "        ", "17", "  "}
                                    << "يرجى إدخال الصف الدراسي.";
    QTest::addRow("student: eight spaces pass the length check, fail the last")
        << "createStudent" << QStringList{"S", "s@x.io", "        ", "17", "10"} << "يرجى إدخال كلمة المرور.";
    // changeUserPassword: password, id.
    QTest::addRow("password: blank id first")
        << "changeUserPassword" << QStringList{"1", "  "} << "معرّف المستخدم مطلوب.";
    QTest::addRow("password: seven characters")
        << "changeUserPassword" << QStringList{"1234567", "u1"} << "يجب أن تتكون كلمة المرور من 8 أحرف على الأقل.";
    // Same rule as for a teacher's password, but this operation has its own wording for it.
    QTest::addRow("password: eight spaces")
        << "changeUserPassword" << QStringList{"        ", "u1"} << "يجب أن تتكون كلمة المرور من 8 أحرف على الأقل.";
    // createAssistant: e-mail, name, password.
    QTest::addRow("assistant: blank name before a bad e-mail")
        << "createAssistant" << QStringList{"bad", "   ", "1"} << "يرجى إدخال اسم المدير المساعد.";
    QTest::addRow("assistant: e-mail") << "createAssistant" << QStringList{"a@b", "A", "password1"}
                                       << "البريد الإلكتروني غير صحيح.";
    QTest::addRow("assistant: short password")
        << "createAssistant" << QStringList{"a@b.c", "A", "pass"} << shortPassword;
    // Eight tabs have the required length, so the refusal comes from the password being blank. The
    // row also shows that blank means more than spaces.
    QTest::addRow("assistant: blank password")
        << "createAssistant" << QStringList{"a@b.c", "A", "\t\t\t\t\t\t\t\t"} << shortPassword;
  }
  void inputChecks() {
    QFETCH(QString, op);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // No function is registered and nobody signs in, because a refused call must not get as far as
    // needing either.
    AppFixture fx;
    AdminTeachersRepository admin(*fx.client);
    AdminAccountsRepository accounts(*fx.client);
    AdminAssistantsRepository assistants(*fx.client);
    QString result;
    if (op == "createTeacher") result = outcome(admin.createTeacher(args[0], args[1], args[2], {}, {}, {}, {}, {}, 1));
    if (op == "createStudent")
      result = outcome(accounts.createStudent(args[0], args[1], args[2], args[3], args[4], {}));
    if (op == "changeUserPassword") result = outcome(accounts.changeUserPassword(args[0], args[1]));
    if (op == "createAssistant") result = outcome(assistants.createAssistant(args[0], args[1], args[2], {}));
    QCOMPARE(result, operationFailure(expected));
    // Counts requests to any path, so a check that ran after some other call had gone out would
    // fail here too.
    QCOMPARE(fx.backend.requests().size(), 0);
  }

  // ---- replies ----

  void replyRules_data() {
    // The rows are generated: each case is crossed with each operation, and expected is worked out
    // from the operation's own texts.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");  // 0: the request never reaches the function
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");  // "~text": a failure whose message holds text

    // One reply with its outcome under both rules. The capital words are placeholders that the
    // loop below replaces; anything else is already the final result text.
    struct Case {
      const char* name;
      int status;
      QByteArray body;
      QByteArray contentType;
      QString validated;  // FALLBACK / UNREACHABLE / INVALID / OK stand for the operation's own
      QString plain;
      bool successIgnored;  // the account check takes any object on 2xx
    };
    const QByteArray js = "application/json";
    const QByteArray txt = "text/plain";
    // The rules behind the rows: success counts only as the boolean true, so "true" and 1 fail. In
    // the search for a text a null is passed over, but a blank message ends it, which gives the
    // validated rule its fallback and the plain rule the blank itself. A message in a 2xx object
    // stays untrimmed, while the 502 text body is trimmed. Outside 2xx the plain rule gives
    // FunctionException whatever the body says.
    const QList<Case> cases = {
        {"success", 200, R"({"success": true, "id": "u1"})", js, "OK", "OK", false},
        {"201 success", 201, R"({"success": true})", js, "OK", "OK", false},
        {"text body", 200, "done", txt, "INVALID", "_Exception|done", false},
        {"list body", 200, "[1, 2]", js, "INVALID", "_Exception|[1, 2]", false},
        {"success false alone", 200, R"({"success": false})", js, "FALLBACK", "FALLBACK", true},
        {"blank message ends the search", 200, R"({"success": false, "message": "  ", "error": "E"})", js, "FALLBACK",
         "_Exception|  ", true},
        {"only error", 200, R"({"success": false, "error": "email taken"})", js, "_Exception|email taken",
         "_Exception|email taken", true},
        {"null message skipped", 200, R"({"success": false, "message": null, "details": "d"})", js, "_Exception|d",
         "_Exception|d", true},
        {"message untrimmed", 200, R"({"success": false, "message": " padded "})", js, "_Exception| padded ",
         "_Exception| padded ", true},
        {"success as text", 200, R"({"success": "true"})", js, "FALLBACK", "FALLBACK", true},
        {"success as 1 with message", 200, R"({"success": 1, "message": "m"})", js, "_Exception|m", "_Exception|m",
         true},
        {"400 with message", 400, R"({"message": "forbidden"})", js, "_Exception|forbidden", "FunctionException",
         false},
        {"500 empty object", 500, "{}", js, "UNREACHABLE", "FunctionException", false},
        {"401 blank error", 401, R"({"message": null, "error": "   "})", js, "UNREACHABLE", "FunctionException", false},
        {"502 text trimmed", 502, "  bad gateway  ", txt, "_Exception|bad gateway", "FunctionException", false},
        {"transport failure", 0, {}, {}, "~Connection refused", "FunctionException", false},
    };
    // Six operations times sixteen cases give 96 rows.
    for (auto it = operations().cbegin(); it != operations().cend(); ++it) {
      const FunctionOperation& op = it.value();
      for (const Case& c : cases) {
        QString expected = op.validated ? c.validated : c.plain;
        // Lets checkOldTeacherAccount accept the marked replies. It has to come before the
        // placeholders are replaced, since it sets one itself.
        if (op.validated && !op.requireSuccess && c.successIgnored) expected = "OK";
        if (expected == "OK") expected = "ok";
        else if (expected == "FALLBACK") expected = operationFailure(op.fallback);
        else if (expected == "UNREACHABLE") expected = operationFailure(op.unreachable);
        else if (expected == "INVALID") expected = operationFailure(kInvalidReply);
        // The operation's name leads the row name, so a failing row tells both the operation and
        // the reply.
        QTest::addRow("%s: %s", qPrintable(it.key()), c.name)
            << it.key() << c.status << c.body << c.contentType << expected;
      }
    }
  }
  void replyRules() {
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QString result;
    // Status 0 stands for a client with no reachable server, so no function is registered for it.
    if (status == 0) {
      AppFixture fx;
      result = runOperation(*fx.offlineClient(), op);
    } else {
      AppFixture fx;
      // The lambda copies status, body and type. The body goes out as raw text, which allows
      // replies that are not JSON.
      fx.backend.registerFunction(operations()[op].function, [=](const lb::Request&, const lb::Caller&) {
        return lb::Reply::text(status, body, contentType);
      });
      result = runOperation(*fx.client, op);
    }
    // The connection error holds wording from below the repository, so just a part of it is
    // compared: "~Connection refused" asks for an operation failure containing "Connection
    // refused".
    if (expected.startsWith("~")) {
      QVERIFY2(result.startsWith(operationFailure("")) && result.contains(expected.mid(1)), qPrintable(result));
      // The assembled message must not end in stray blanks or a line break.
      QCOMPARE(result, result.trimmed());
    } else {
      QCOMPARE(result, expected);
    }
  }

  // An accepted reply is handed back whole.
  void acceptedReplyIsTheResult_data() {
    // The replies are written without spaces because the result is compared as compact JSON text.
    // The password change has no row, as it gives nothing back.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("reply");
    QTest::addRow("create teacher") << "createTeacher"
                                    << QByteArray(R"({"success":true,"user_id":"u1","extra":[1,2]})");
    QTest::addRow("create student") << "createStudent" << QByteArray(R"({"success":true,"user_id":"u2"})");
    // Success false is no failure for this operation: the caller gets the whole object, its null
    // profile and nested part included.
    QTest::addRow("account check, success false")
        << "checkOldTeacherAccount"
        << QByteArray(R"({"success":false,"message":"not found","profile":null,"auth":{"found":false}})");
    QTest::addRow("delete account") << "deleteAccount" << QByteArray(R"({"success":true,"deleted":{"profiles":1}})");
    QTest::addRow("create assistant") << "createAssistant" << QByteArray(R"({"success":true,"user_id":"u3"})");
  }
  void acceptedReplyIsTheResult() {
    QFETCH(QString, op);
    QFETCH(QByteArray, reply);
    AppFixture fx;
    fx.backend.registerFunction(operations()[op].function, [=](const lb::Request&, const lb::Caller&) {
      return lb::Reply::text(200, reply, "application/json");
    });
    QByteArray row;
    QCOMPARE(runOperation(*fx.client, op, &row), QString("ok"));
    // Extra keys, nested values and key order must all survive, since the texts are compared
    // exactly.
    QCOMPARE(row, reply);
  }
};

// Runs without a GUI application, which is enough because these tests create no widgets. The moc
// include below is needed since the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstAdminFunctions)
#include "tst_admin_functions.moc"
