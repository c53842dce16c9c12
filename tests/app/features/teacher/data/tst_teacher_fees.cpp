/*
 * Checks how FeesRepository lists monthly fees and how adding, editing or deleting a payment moves
 * a fee's paid figure and status. Each test seeds its own backend, signs in and then compares
 * return values, stored rows and the requests sent. Once a payment has changed, the fee's figures
 * are worked out afresh from its payment rows, so several tests insert rows straight into the
 * database to set up a sum. Limits are judged in whole agorot, and the tests on exact amounts use
 * sums that binary fractions miss by a hair. The refusal table runs each bad call on a fresh
 * backend and demands that both tables stay as they were.
 */
#include <limits>
#include "app/features/fees/data/fees_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <QTimeZone>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");

using Run = std::function<QString(FeesRepository&)>;

// t-me owns c1 and t-other c2. e3 has no student; e4's course is gone.
const char* kTables = R"json({
  "profiles": [{"id": "st1", "full_name": " Sara ", "phone": null, "avatar_url": null}],
  "students": [{"id": "st1", "student_number": " 1001 ", "grade": "10", "school_name": null}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": " Algebra ", "grade": "10"},
              {"id": "c2", "teacher_id": "t-other", "title": "Theirs", "grade": "9"}],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "st1", "status": "active", "fee": 100, "paid": 0},
    {"id": "e2", "course_id": "c2", "student_id": "st1", "status": "active", "fee": 100, "paid": 0},
    {"id": "e3", "course_id": "c1", "student_id": null, "status": "active", "fee": 50, "paid": 0},
    {"id": "e4", "course_id": "c-gone", "student_id": "st1", "status": "active", "fee": 50, "paid": 0}
  ],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "e1", "fee_month": "2024-03-01", "amount": 100, "paid": 0, "status": "unpaid"},
    {"id": "f2", "enrollment_id": "e2", "fee_month": "2024-04-01", "amount": 100, "paid": 0, "status": "unpaid"},
    {"id": "f3", "enrollment_id": "e3", "fee_month": "2024-05-01", "amount": 50, "paid": 60, "status": "paid"},
    {"id": "f4", "enrollment_id": "e4", "fee_month": "2024-06-01", "amount": 50, "paid": 0, "status": "unpaid"},
    {"id": "f5", "enrollment_id": "e1", "fee_month": "2024-02-01", "amount": 0, "paid": 0, "status": "waived"},
    {"id": "f6", "enrollment_id": "e1", "fee_month": null, "amount": 100, "paid": 99.7, "status": "partial"},
    {"id": "f7", "enrollment_id": "e1", "fee_month": "2023-12-01", "amount": "100", "paid": 0, "status": "unpaid"},
    {"id": "f8", "enrollment_id": "e1", "fee_month": "2023-11-01", "amount": 100, "paid": 100, "status": "paid"}
  ],
  "enrollment_payments": [
    {"id": "p5", "monthly_fee_id": "f5", "amount": 10, "payment_date": "2024-02-02", "created_at": "2024-02-02T00:00:00Z"},
    {"id": "p70", "monthly_fee_id": "f7", "amount": 70, "payment_date": "2023-12-02", "created_at": "2023-12-02T00:00:00Z"},
    {"id": "p50", "monthly_fee_id": "f7", "amount": 50, "payment_date": "2023-12-02", "created_at": "2023-12-03T00:00:00Z"},
    {"id": "p60", "monthly_fee_id": "f8", "amount": 60, "payment_date": "2023-11-02", "created_at": null},
    {"id": "p40", "monthly_fee_id": "f8", "amount": 40, "payment_date": "2023-11-05", "created_at": null},
    {"id": "px", "monthly_fee_id": "f2", "amount": 10, "payment_date": "2024-04-02", "created_at": null}
  ]
})json";

struct TeacherFeesFixture : AppFixture {
  // Stored figures and payment rows disagree on purpose in places: f6 says 99.7 paid with no
  // payment behind it, and f7 says 0 while its payments come to 70 + 50. The tests on
  // recalculation depend on those gaps, so evening them out would change what they prove.
  explicit TeacherFeesFixture(AccessRules rules = AccessRules::Enforced) : AppFixture(rules) { addRows(kTables); }
  void signIn(const QString& id = QStringLiteral("t-me")) { signInAs(Role::Teacher, id); }
};

// "paid/status" of a fee as stored.
QString figures(const lb::LocalBackend& backend, const QString& feeId) {
  // Reads the table directly, so the check sees what was written and sends no request of its own.
  // Amounts saved by the repository print with a decimal, as in 30.0.
  const Json fee = rowOf(backend, "enrollment_monthly_fees", feeId);
  return tx::textOf(fee, "paid") + "/" + tx::textOf(fee, "status");
}

// Pins the process clock, which the repositories read "now" from, while it lives.
struct PinnedClock {
  // Must be held in a named variable, since a temporary would unpin the clock at the end of its
  // statement. The destructor installs null so that no later code reads a clock that is gone; it
  // does not bring back an earlier pin, so pins cannot be nested.
  explicit PinnedClock(const QDateTime& now) : clock(now) { tx::Clock::install(&clock); }
  ~PinnedClock() { tx::Clock::install(nullptr); }
  tx::ManualClock clock;
};

}  // namespace

// Needed because the refusal table stores its calls in a QTest column.
Q_DECLARE_METATYPE(Run)

class TstTeacherFees : public QObject {
  Q_OBJECT
 private slots:
  void monthlyFees() {
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    const HeldRows<FeeRow> fees = testing::await(repo.getMyMonthlyFees());
    // Latest month first, with f6 last because it has no month. f2 belongs to the other teacher
    // and the course behind f4 is gone, so neither is listed.
    QCOMPARE(idList(fees.replyRows()), QString("f3,f1,f5,f7,f8,f6"));
    // Students and profiles are fetched in one request each for the whole list. Five of the six
    // fees share st1, whose id is sent once, and e3 has no student, so it adds nothing to the
    // filter.
    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{"GET /rest/v1/enrollment_monthly_fees?select=id,enrollment_id,fee_month,amount,paid,due_date,"
                     "status,notes,created_at,updated_at,enrollment:enrollments(id,course_id,student_id,status,fee,"
                     "paid,course:courses(id,title,grade,teacher_id))&order=fee_month.desc.nullslast",
                     "GET /rest/v1/students?select=id,student_number,grade,school_name&id=in.(\"st1\")",
                     "GET /rest/v1/profiles?select=id,full_name,phone,avatar_url&id=in.(\"st1\")"}));
    // The student rides beside the fee, which stays as read.
    const auto derived = [](const FeeRow& fee) {
      return QStringList{fee.computed().name, fee.studentNumber(), fee.studentGrade(), fee.courseTitle(),
                         QString::number(fee.remaining(), 'f', 1)}
          .join('|');
    };
    // Row 1 is f1. The seeded name, number and title carry spaces around them, which the accessors
    // trim away; 100 less 0 paid leaves 100.
    QCOMPARE(derived(fees[1]), QString("Sara|1001|10|Algebra|100.0"));
    QCOMPARE(derived(fees[0]), QString("|||Algebra|-10.0"));  // no student; paid above the amount
    // Row 5 is f6: 100 less 99.7. Formatting to one decimal hides the small binary error, which
    // the tests in agorot below deal with.
    QCOMPARE(derived(fees[5]), QString("Sara|1001|10|Algebra|0.3"));
    // Derived values must stay out of the row itself, so that it still holds just what the backend
    // sent.
    QVERIFY(!fees.replyRows()[1].contains("student_name") && !fees.replyRows()[1].contains("remaining"));
    QCOMPARE(fees[2].status(), QString("waived"));  // passed through as read
  }

  // Signs in as the other teacher, whose only fee is f2, after taking the student off its
  // enrollment. This is the case where an empty id list must skip the student and profile
  // requests.
  void monthlyFeesWithoutStudents() {
    TeacherFeesFixture fx;
    fx.signIn("t-other");
    // Changes the database directly, so the edit does not show up among the requests counted
    // below.
    fx.backend.db().update(
        "enrollments", [](const Json& row) { return tx::textOf(row, "id") == "e2"; }, Json{{"student_id", nullptr}});
    FeesRepository repo(*fx.client);
    QCOMPARE(idList(testing::await(repo.getMyMonthlyFees()).replyRows()), QString("f2"));
    QCOMPARE(describedRequests(fx.backend).size(), 1);  // no student id, no look-ups
  }

  void payments() {
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    // p40 is dated 2023-11-05 and p60 2023-11-02, so the payment date alone decides here;
    // created_at is null for both and would only break a tie.
    QCOMPARE(idList(testing::await(repo.getPaymentsForMonthlyFee("f8")).replyRows()), QString("p40,p60"));
    QCOMPARE(describedRequests(fx.backend),
             QStringList{"GET /rest/v1/enrollment_payments?select=id,monthly_fee_id,amount,payment_date,payment_method,"
                         "reference_number,receipt_number,notes,created_by,created_at&monthly_fee_id=eq.f8"
                         "&order=payment_date.desc.nullslast,created_at.desc.nullslast"});
  }

  // Each row holds a call that must fail, the message expected and the access rules to run it
  // under. The lambdas run after this function has returned, so those that use the locals copy
  // them with [=].
  void refusals_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("message");
    QTest::addColumn<AccessRules>("rules");
    const AccessRules enforced = AccessRules::Enforced;
    // Only fills the date argument of the edits; none of these refusals depends on it.
    const QDateTime when = QDateTime::currentDateTime();
    QTest::addRow("add: zero") << Run([](auto& r) { return outcomeOf(r.addPayment("f1", 0, "cash")); })
                               << "يجب أن يكون مبلغ الدفعة أكبر من صفر." << enforced;
    QTest::addRow("edit: negative") << Run([=](auto& r) { return outcomeOf(r.updatePayment("p60", -5, when, "cash")); })
                                    << "يجب أن يكون مبلغ الدفعة أكبر من صفر." << enforced;
    QTest::addRow("add: fee missing") << Run([](auto& r) { return outcomeOf(r.addPayment("f-none", 5, "cash")); })
                                      << "سجل الرسوم غير موجود." << enforced;
    QTest::addRow("add: foreign fee") << Run([](auto& r) { return outcomeOf(r.addPayment("f2", 5, "cash")); })
                                      << "سجل الرسوم غير موجود." << enforced;
    QTest::addRow("add: course gone") << Run([](auto& r) { return outcomeOf(r.addPayment("f4", 5, "cash")); })
                                      << "سجل الرسوم غير موجود." << enforced;
    // Nothing is left to pay on an amount of 0, so the fee counts as settled. Its stored status,
    // waived, is not what decides.
    QTest::addRow("add: fee of 0") << Run([](auto& r) { return outcomeOf(r.addPayment("f5", 5, "cash")); })
                                   << "تم سداد هذا الرسم بالكامل." << enforced;
    // 50 less 60 leaves -10, so a negative remainder has to be treated like zero.
    QTest::addRow("add: overpaid fee") << Run([](auto& r) { return outcomeOf(r.addPayment("f3", 5, "cash")); })
                                       << "تم سداد هذا الرسم بالكامل." << enforced;
    // f6 has 100 - 99.7 = 0.30 left, and 0.31 is a single agora too much. The message shows the
    // limit with two decimals.
    QTest::addRow("add: above remaining") << Run([](auto& r) { return outcomeOf(r.addPayment("f6", 0.31, "cash")); })
                                          << "مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: 0.30" << enforced;
    // Amounts whole agorot cannot hold, or that round to nothing, are refused before any write.
    const double inf = std::numeric_limits<double>::infinity();
    // Comparisons with this value are false, so a plain test for "zero or less" would let it pass;
    // it has to end up with the message for amounts that are not positive.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In agorot this is 1e19, beyond the roughly 9.2e18 a signed 64-bit integer can hold. It must
    // be reported as above the remainder and not wrap round into some smaller number.
    QTest::addRow("add: 1e17") << Run([](auto& r) { return outcomeOf(r.addPayment("f1", 1e17, "cash")); })
                               << "مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: 100.00" << enforced;
    QTest::addRow("add: infinity") << Run([=](auto& r) { return outcomeOf(r.addPayment("f1", inf, "cash")); })
                                   << "مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: 100.00" << enforced;
    QTest::addRow("add: not a number") << Run([=](auto& r) { return outcomeOf(r.addPayment("f1", nan, "cash")); })
                                       << "يجب أن يكون مبلغ الدفعة أكبر من صفر." << enforced;
    // 0.004 is 0.4 agora, which rounds to 0 and is refused like a payment of zero.
    QTest::addRow("add: below one agora") << Run([](auto& r) { return outcomeOf(r.addPayment("f1", 0.004, "cash")); })
                                          << "يجب أن يكون مبلغ الدفعة أكبر من صفر." << enforced;
    // An edit may use what is left plus the payment's own old amount: for p40 that is 100 - 100 +
    // 40 = 40.
    QTest::addRow("edit: 1e17") << Run([=](auto& r) { return outcomeOf(r.updatePayment("p40", 1e17, when, "cash")); })
                                << "مبلغ الدفعة أكبر من المبلغ المتاح. الحد الأقصى: 40.00" << enforced;
    QTest::addRow("edit: infinity") << Run([=](auto& r) {
      return outcomeOf(r.updatePayment("p40", inf, when, "cash"));
    }) << "مبلغ الدفعة أكبر من المبلغ المتاح. الحد الأقصى: 40.00"
                                    << enforced;
    QTest::addRow("edit: not a number") << Run([=](auto& r) {
      return outcomeOf(r.updatePayment("p40", nan, when, "cash"));
    }) << "يجب أن يكون مبلغ الدفعة أكبر من صفر."
                                        << enforced;
    QTest::addRow("edit: below one agora")
        << Run([=](auto& r) { return outcomeOf(r.updatePayment("p40", 0.004, when, "cash")); })
        << "يجب أن يكون مبلغ الدفعة أكبر من صفر." << enforced;
    QTest::addRow("edit: missing") << Run([=](auto& r) {
      return outcomeOf(r.updatePayment("p-none", 5, when, "cash"));
    }) << "الدفعة غير موجودة." << enforced;
    QTest::addRow("edit: foreign") << Run([=](auto& r) { return outcomeOf(r.updatePayment("px", 5, when, "cash")); })
                                   << "الدفعة غير موجودة." << enforced;
    // With the 60 of p60 beside it, 45 would bring the fee to 105. Here the amount is an ordinary
    // one, so the limit itself is tested and not the range of the number.
    QTest::addRow("edit: above maximum") << Run([=](auto& r) {
      return outcomeOf(r.updatePayment("p40", 45, when, "cash"));
    }) << "مبلغ الدفعة أكبر من المبلغ المتاح. الحد الأقصى: 40.00"
                                         << enforced;
    QTest::addRow("delete: missing") << Run([](auto& r) { return outcomeOf(r.deletePayment("p-none")); })
                                     << "الدفعة غير موجودة." << enforced;
    QTest::addRow("delete: foreign") << Run([](auto& r) { return outcomeOf(r.deletePayment("px")); })
                                     << "الدفعة غير موجودة." << enforced;
    // Another teacher's fees and payments, and those of a course that is gone, are hidden by the
    // backend's rules, so they read as missing above. The client checks the course's teacher
    // itself as well, for a backend that lets such a row through.
    const AccessRules permissive = AccessRules::Off;
    QTest::addRow("add: foreign fee, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.addPayment("f2", 5, "cash")); })
        << "لا تملك صلاحية إضافة دفعة لهذا الطالب." << permissive;
    // A missing course has no teacher to compare, and that must count as not owned by the caller.
    QTest::addRow("add: course gone, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.addPayment("f4", 5, "cash")); })
        << "لا تملك صلاحية إضافة دفعة لهذا الطالب." << permissive;
    QTest::addRow("edit: foreign, shown by the backend")
        << Run([=](auto& r) { return outcomeOf(r.updatePayment("px", 5, when, "cash")); })
        << "لا تملك صلاحية تعديل هذه الدفعة." << permissive;
    QTest::addRow("delete: foreign, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.deletePayment("px")); }) << "لا تملك صلاحية حذف هذه الدفعة."
        << permissive;
  }
  // Runs one row of the table. A refusal has to give the expected message and leave no trace in
  // the payments or the fees.
  void refusals() {
    QFETCH(Run, run);
    QFETCH(QString, message);
    QFETCH(AccessRules, rules);
    TeacherFeesFixture fx(rules);
    fx.signIn();
    FeesRepository repo(*fx.client);
    // Taken before the call and compared as whole tables, so that even a changed time stamp on
    // some other row would be noticed.
    const JsonList paymentsBefore = fx.backend.db().rows("enrollment_payments");
    const JsonList feesBefore = fx.backend.db().rows("enrollment_monthly_fees");
    QCOMPARE(run(repo), operationFailure(message));
    QVERIFY(fx.backend.db().rows("enrollment_payments") == paymentsBefore);
    QVERIFY(fx.backend.db().rows("enrollment_monthly_fees") == feesBefore);
    // Equal tables alone would not reveal an insert that was sent and turned down by the backend;
    // this shows that none was tried.
    QVERIFY(fx.backend.requestsTo("/rest/v1/enrollment_payments", "POST").isEmpty());
  }

  // The ids and amounts here would pass the other checks, so the missing sign-in is the only
  // reason to fail. The last line confirms that it is noticed before any data request goes out.
  void signedOut() {
    TeacherFeesFixture fx;
    FeesRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.getMyMonthlyFees()), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.addPayment("f1", 5, "cash")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.updatePayment("p60", 5, QDateTime::currentDateTime(), "cash")),
             operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.deletePayment("p60")), operationFailure(kSignedOut));
    QVERIFY(dataRequests(fx.backend).isEmpty());
  }

  // Pays a fee of 100 in steps of 30, 50 and 20, with a refused attempt in between and another at
  // the end.
  void payingAFeeStepByStep() {
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    // Today is the clock's: a payment is dated by the local day of its moment, the fee stamped in UTC.
    const QDateTime moment(QDate(2024, 6, 10), QTime(12, 0), Qt::UTC);
    // Has to be in place before the first payment, as the payment date and the fee's updated_at
    // are both taken from this clock. It stays pinned until the test ends.
    const PinnedClock pinned(moment);
    const Json first = testing::await(repo.addPayment("f1", 30, " cash ", QString("  "), QString(" first ")));
    // The expected day goes through toLocalTime() too, so the check holds in whatever time zone
    // the test runs.
    QCOMPARE(tx::textOf(first, "payment_date"), moment.toLocalTime().date().toString("yyyy-MM-dd"));
    QCOMPARE(tx::textOf(first, "payment_method"), QString("cash"));
    // Text arguments are trimmed, and one that is blank after trimming is stored as null, as with
    // the method and notes of the second payment.
    QVERIFY(first.at("reference_number").is_null());
    QCOMPARE(tx::textOf(first, "notes"), QString("first"));
    QCOMPARE(tx::textOf(first, "created_by"), QString("t-me"));
    QCOMPARE(tx::textOf(first, "amount"), QString("30.0"));
    QCOMPARE(figures(fx.backend, "f1"), QString("30.0/partial"));
    const QString updatedAt = tx::textOf(rowOf(fx.backend, "enrollment_monthly_fees", "f1"), "updated_at");
    // Can be compared to the millisecond only because the clock stands still.
    QCOMPARE(updatedAt, QString("2024-06-10T12:00:00.000Z"));

    const Json second = testing::await(repo.addPayment("f1", 50, "  ", std::nullopt, std::nullopt));
    QVERIFY(second.at("payment_method").is_null() && second.at("notes").is_null());
    QCOMPARE(figures(fx.backend, "f1"), QString("80.0/partial"));
    // 30 + 50 leaves 20, so 25.5 is refused. The refusal must not count towards the total, or the
    // payment of exactly 20 that follows would no longer fit.
    QCOMPARE(outcomeOf(repo.addPayment("f1", 25.5, "cash")),
             operationFailure("مبلغ الدفعة أكبر من المبلغ المتبقي. المتبقي: 20.00"));
    testing::await(repo.addPayment("f1", 20, "cash"));
    QCOMPARE(figures(fx.backend, "f1"), QString("100.0/paid"));
    QCOMPARE(outcomeOf(repo.addPayment("f1", 1, "cash")), operationFailure("تم سداد هذا الرسم بالكامل."));
  }

  void exactRemainderInAgorot() {
    // 100 - 99.7 is a little under 0.30 in binary: the remaining 0.30 must still take 0.30.
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    // Backs the stored 99.7 with a real payment row. Without it the recalculation would find only
    // the new 0.3 and leave the fee partial, not at 100.0 and paid.
    fx.backend.db().insert("enrollment_payments", Json{{"id", "p997"}, {"monthly_fee_id", "f6"}, {"amount", 99.7}});
    testing::await(repo.addPayment("f6", 0.3, "cash"));
    QCOMPARE(figures(fx.backend, "f6"), QString("100.0/paid"));
  }

  void exactMaximumInAgorot() {
    // An edit's maximum 100 - 99.7 + 0.1 is a little under 0.40 in binary: 0.40 must still pass.
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    // Adds a payment of 0.1 without touching the fee, whose stored paid figure of 99.7 is still
    // what the maximum is worked out from.
    fx.backend.db().insert("enrollment_payments", Json{{"id", "p01"}, {"monthly_fee_id", "f6"}, {"amount", 0.1}});
    testing::await(repo.updatePayment("p01", 0.4, QDateTime::currentDateTime(), "cash"));
    QCOMPARE(tx::textOf(rowOf(fx.backend, "enrollment_payments", "p01"), "amount"), QString("0.4"));
    // After the edit the fee is summed from its rows, and p01 is the only one, so the stored 99.7
    // gives way to 0.4.
    QCOMPARE(figures(fx.backend, "f6"), QString("0.4/partial"));
  }

  void editingAndDeleting() {
    TeacherFeesFixture fx;
    fx.signIn();
    FeesRepository repo(*fx.client);
    // 60 + 40 paid a fee of 100: the 40 may become at most 40; 30 leaves 90 paid.
    const QDateTime lateEvening(QDate(2024, 6, 30), QTime(23, 30), QTimeZone(-5 * 3600));
    testing::await(repo.updatePayment("p40", 30, lateEvening, " bank_transfer ", QString(" R-7 "), QString(" ")));
    // 60 from p60 plus the new 30 makes 90, so a fee that was paid goes back to partial.
    QCOMPARE(figures(fx.backend, "f8"), QString("90.0/partial"));
    const Json p40 = rowOf(fx.backend, "enrollment_payments", "p40");
    // 23:30 at five hours behind UTC is already 04:30 on 1 July in UTC, so converting before
    // taking the date would store the wrong day.
    QCOMPARE(tx::textOf(p40, "payment_date"), QString("2024-06-30"));  // its own date, not the UTC one
    QCOMPARE(tx::textOf(p40, "payment_method"), QString("bank_transfer"));
    QCOMPARE(tx::textOf(p40, "reference_number"), QString("R-7"));
    QVERIFY(p40.at("notes").is_null());
    QCOMPARE(tx::textOf(p40, "amount"), QString("30.0"));

    // Payments entered elsewhere that exceed the amount: paid is capped at the amount.
    testing::await(repo.updatePayment("p70", 70, QDateTime::currentDateTime(), "cash"));
    // The edit keeps p70 at 70 and is allowed, as the stored paid figure of 0 puts the maximum at
    // 100 - 0 + 70 = 170. Recalculating then finds 70 + 50 = 120, which is cut to 100. The amount
    // is stored as the text "100" and still has to be read as a number.
    QCOMPARE(figures(fx.backend, "f7"), QString("100.0/paid"));

    // A fee whose amount is 0 recalculates to nothing paid, whatever its payments.
    fx.backend.db().insert("enrollment_payments", Json{{"id", "p5b"}, {"monthly_fee_id", "f5"}, {"amount", 3}});
    // p5b with its 3 is still there after the delete, so the result of 0.0 comes from the amount
    // of 0 and not from an empty list. The status waived is replaced by unpaid.
    testing::await(repo.deletePayment("p5"));
    QCOMPARE(figures(fx.backend, "f5"), QString("0.0/unpaid"));

    // Deleting the only payment of a fee leaves it unpaid.
    testing::await(repo.addPayment("f1", 40, "cash"));
    // f1 starts without payments, so the first row found is the one just added.
    const QString paymentId =
        tx::textOf(fx.backend.db().rowsWhere("enrollment_payments", "monthly_fee_id", "f1")[0], "id");
    fx.backend.clearRequests();
    testing::await(repo.deletePayment(paymentId));
    QCOMPARE(figures(fx.backend, "f1"), QString("0.0/unpaid"));
    // Ownership is checked first, through payment, fee, enrollment and course. The remaining
    // payments are read only after the delete, otherwise the removed 40 would still be in the sum;
    // with no rows left the sum is 0 and the fee is written back as unpaid.
    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{"GET /rest/v1/enrollment_payments?select=id,monthly_fee_id,monthly_fee:enrollment_monthly_fees("
                     "id,enrollment:enrollments(id,course_id,course:courses(id,teacher_id)))&id=eq." +
                         paymentId + " [one]",
                     "DELETE /rest/v1/enrollment_payments?select=id&id=eq." + paymentId,
                     "GET /rest/v1/enrollment_monthly_fees?select=id,amount,enrollment_id&id=eq.f1 [one]",
                     "GET /rest/v1/enrollment_payments?select=amount&monthly_fee_id=eq.f1",
                     "PATCH /rest/v1/enrollment_monthly_fees?select=id&id=eq.f1"}));
  }
};

QTEST_MAIN(TstTeacherFees)
#include "tst_teacher_fees.moc"
