/*
 * Checks the student repository's results and the exact requests it makes, against a test backend
 * filled from one JSON seed. Each case builds a fixture, signs in where it needs a session,
 * creates the repository on the fixture's client and awaits its calls. The backend's request log
 * is shared by all calls within a case, so a case that counts the requests of a later call clears
 * the log first. The counts matter as much as the results: they show which reads are skipped when
 * an earlier one finds nothing.
 */
#include "app/features/students/data/student_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

// Compared as part of the whole failure, so it must match the repository's wording exactly.
const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب الطالب.");

// u-me is a student with fees on three enrollments (one without a course); u-bare has a profile
// and nothing else; u-other owns fee f5.
const char* kSeed = R"json({
  "students": [{"id": "u-me", "student_number": "S-1", "grade": "10", "school_name": "Al-Quds", "notes": "n"}],
  "courses": [
    {"id": "c1", "title": " Algebra ", "grade": "10", "teacher_id": "t1"},
    {"id": "c2", "title": "   ", "grade": "11", "teacher_id": "t1"}
  ],
  "enrollments": [
    {"id": "e1", "student_id": "u-me", "course_id": "c1", "status": "active", "fee": 150, "paid": 50},
    {"id": "e2", "student_id": "u-me", "course_id": "c2", "status": "expired", "fee": 100, "paid": 120},
    {"id": "e3", "student_id": "u-me", "course_id": null, "status": "cancelled", "fee": 0, "paid": 0},
    {"id": "e4", "student_id": "u-other", "course_id": "c1", "status": "active", "fee": 150, "paid": 0}
  ],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "e1", "fee_month": "2024-03-01", "amount": 150, "paid": 50, "due_date": null,
     "status": "partial", "notes": null, "created_at": "2024-03-01T00:00:00+00:00", "updated_at": null},
    {"id": "f2", "enrollment_id": "e1", "fee_month": "2024-04-01", "amount": " 150 ", "due_date": null,
     "status": "unpaid", "notes": null, "created_at": "2024-04-01T00:00:00+00:00", "updated_at": null},
    {"id": "f3", "enrollment_id": "e2", "fee_month": "2024-02-01", "amount": 100, "paid": 120.5, "due_date": null,
     "status": "paid", "notes": null, "created_at": "2024-02-01T00:00:00+00:00", "updated_at": null},
    {"id": "f4", "enrollment_id": "e3", "fee_month": "2024-01-01", "amount": "abc", "paid": 0, "due_date": null,
     "status": "unpaid", "notes": null, "created_at": "2024-01-01T00:00:00+00:00", "updated_at": null},
    {"id": "f5", "enrollment_id": "e4", "fee_month": "2024-01-01", "amount": 150, "paid": 0, "due_date": null,
     "status": "unpaid", "notes": null, "created_at": "2024-01-01T00:00:00+00:00", "updated_at": null},
    {"id": "f6", "enrollment_id": null, "fee_month": "2023-01-01", "amount": 1, "paid": 0, "due_date": null,
     "status": "unpaid", "notes": null, "created_at": "2023-01-01T00:00:00+00:00", "updated_at": null}
  ],
  "enrollment_payments": [
    {"id": "pay1", "monthly_fee_id": "f1", "amount": 20, "payment_date": "2024-03-05", "payment_method": "cash",
     "reference_number": null, "notes": null, "created_at": "2024-03-05T10:00:00+00:00"},
    {"id": "pay2", "monthly_fee_id": "f1", "amount": 20, "payment_date": "2024-03-05", "payment_method": "bank_transfer",
     "reference_number": "R-2", "notes": null, "created_at": "2024-03-05T12:00:00+00:00"},
    {"id": "pay3", "monthly_fee_id": "f1", "amount": 10, "payment_date": "2024-03-01", "payment_method": "cash",
     "reference_number": null, "notes": null, "created_at": "2024-03-01T10:00:00+00:00"},
    {"id": "pay4", "monthly_fee_id": "f5", "amount": 10, "payment_date": "2024-01-02", "payment_method": "cash",
     "reference_number": null, "notes": null, "created_at": "2024-01-02T10:00:00+00:00"}
  ]
})json";

// The names and phones the case gives its students' profiles.
const QMap<QString, Json> kProfiles = {{"u-me", Json{{"full_name", "Lina Odeh"}, {"phone", "0590000000"}}},
                                       {"u-bare", Json{{"full_name", "Bare"}, {"phone", nullptr}}}};

// Every fixture starts from a fresh copy of the seed, so a case may change or drop rows without
// touching the others.
struct StudentRepositoryFixture : AppFixture {
  StudentRepositoryFixture() { addRows(kSeed); }
  // Signs in as one of the case's students, with the profile the case gives them; u-bare keeps
  // no student record.
  void signIn(const QString& id) {
    // Comes first because the seed has no profiles: the row updated below exists only after
    // sign-in.
    signInAs(Role::Student, id);
    const auto isUser = [&](const Json& row) { return tx::textOf(row, "id") == id; };
    // The id must be a key of kProfiles; for another one, value() would hand over a default-made
    // Json instead of a name and phone.
    backend.db().update("profiles", isUser, kProfiles.value(id));
    // The seed has no student record for u-bare, so this takes out the one that sign-in may have
    // added.
    if (id == "u-bare") backend.db().remove("students", isUser);
  }
};

}  // namespace

class TstStudentRepository : public QObject {
  Q_OBJECT
 private slots:
  // Two single-row reads, the profile and then the student record, are merged into one object. The
  // email is in neither select, so it does not come from these reads, and the seeded notes are not
  // asked for and do not appear.
  void currentStudentJoinsProfileAndRecord() {
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    StudentRepository repo(*fx.client);
    const auto student = testing::await(repo.getCurrentStudent());
    QVERIFY(student);
    QCOMPARE(tx::dumpJson(student->json()),
             QByteArray(
                 R"({"id":"u-me","email":"u-me@example.test","full_name":"Lina Odeh","phone":"0590000000",)"
                 R"("role":"student","status":"active","student_number":"S-1","grade":"10","school_name":"Al-Quds"})"));
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/profiles?select=id,full_name,phone,role,status&id=eq.u-me [one]",
                          "GET /rest/v1/students?select=id,student_number,grade,school_name&id=eq.u-me [one]"}));
  }

  // A missing student record still gives a student, with its number, grade and school null. A
  // missing profile gives no student at all.
  void currentStudentWithoutRecordOrProfile() {
    StudentRepositoryFixture fx;
    fx.signIn("u-bare");
    StudentRepository repo(*fx.client);
    const auto student = testing::await(repo.getCurrentStudent());
    QVERIFY(student);
    QCOMPARE(
        tx::dumpJson(student->json()),
        QByteArray(R"({"id":"u-bare","email":"u-bare@example.test","full_name":"Bare","phone":null,)"
                   R"("role":"student","status":"active","student_number":null,"grade":null,"school_name":null})"));

    fx.backend.db().remove("profiles", [](const Json& row) { return row["id"] == "u-bare"; });
    // Forgets the reads of the first call, so the count below belongs to the second alone.
    fx.backend.clearRequests();
    QVERIFY(!testing::await(repo.getCurrentStudent()));
    QCOMPARE(dataRequests(fx.backend).size(), 1);  // no students read without a profile
  }

  // No one signs in here. The current student is simply empty, while the other calls fail. The
  // blank fee id fails as well, though it gives an empty list to a signed-in student, so the
  // session is checked before the id. Nothing reaches the backend.
  void signedOut() {
    StudentRepositoryFixture fx;
    StudentRepository repo(*fx.client);
    QVERIFY(!testing::await(repo.getCurrentStudent()));
    QCOMPARE(outcomeOf(repo.getMyMonthlyFees()), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.getMyFinancialSummary()), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.getPaymentsForMonthlyFee("f1")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.getPaymentsForMonthlyFee("  ")), operationFailure(kSignedOut));
    QVERIFY(fx.backend.requests().isEmpty());
  }

  // The enrollments are read first, and their ids then limit the fee query, which is what keeps f5
  // and the unattached f6 out.
  void monthlyFeesCarryTheirEnrollment() {
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    StudentRepository repo(*fx.client);
    const HeldRows<StudentFeeRow> fees = testing::await(repo.getMyMonthlyFees());
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/enrollments?select=id,student_id,course_id,status,fee,paid,"
                          "course:courses(id,title,grade,teacher_id)&student_id=eq.u-me",
                          "GET /rest/v1/enrollment_monthly_fees?select=id,enrollment_id,fee_month,amount,paid,due_date,"
                          "status,notes,created_at,updated_at&enrollment_id=in.(\"e1\",\"e2\",\"e3\")"
                          "&order=fee_month.desc.nullslast"}));
    // Newest month first: April, March, February, January.
    QCOMPARE(idsOf(fees.replyRows()), (QStringList{"f2", "f1", "f3", "f4"}));

    // id | its enrollment's course title | remaining, read beside the fee.
    QStringList derived;
    // The course title and the remaining amount are worked out from the fee together with its
    // enrollment, which the held rows keep beside it.
    for (const StudentFeeRow fee : fees)
      derived << fee.id() + "|" + fee.courseTitle() + "|" + QString::number(fee.remaining());
    // Titles are trimmed, so " Algebra " loses its spaces and a blank title or a null course gives
    // an empty one. Remaining is amount less paid: f2 has the text " 150 " and no paid, giving 150
    // - 0; f3 gives 100 - 120.5 = -20.5, as an overpayment is not cut off at zero; f4 has "abc",
    // which counts as 0.
    QCOMPARE(derived, (QStringList{"f2|Algebra|150", "f1|Algebra|100", "f3||-20.5", "f4||0"}));
    // The fee rows stay as read.
    QCOMPARE(tx::dumpJson(fees.replyRows()[1]).contains("\"course"), false);
  }

  // The totals come from the monthly fee rows. The fee and paid columns of the enrollments would
  // give 250 and 170 instead.
  void financialSummaryAddsUpTheFees() {
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    StudentRepository repo(*fx.client);
    const FinancialSummary summary = testing::await(repo.getMyFinancialSummary());
    // 150 + "150" + 100 + "abc"; 50 + missing + 120.5 + 0; 100 + 150 - 20.5 + 0.
    QCOMPARE(summary.totalFees(), 400.0);
    QCOMPARE(summary.totalPaid(), 170.5);
    // Equals 400 - 170.5. The 20.5 overpaid on f3 lowers what is owed on the other fees.
    QCOMPARE(summary.totalRemaining(), 229.5);
    QCOMPARE(summary.feesCount(), qint64(4));
    QCOMPARE(summary.fees().size(), qsizetype(4));
  }

  void studentWithoutEnrollments() {
    StudentRepositoryFixture fx;
    fx.signIn("u-bare");
    StudentRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getMyMonthlyFees()).isEmpty());
    // The call above made its own read; clearing it leaves only the summary's reads to count.
    fx.backend.clearRequests();
    const FinancialSummary summary = testing::await(repo.getMyFinancialSummary());
    QCOMPARE(QList<double>({summary.totalFees(), summary.totalPaid(), summary.totalRemaining()}),
             QList<double>({0.0, 0.0, 0.0}));
    QCOMPARE(summary.feesCount(), qint64(0));
    QVERIFY(summary.fees().isEmpty());
    QCOMPARE(dataRequests(fx.backend).size(), 1);  // the fees are not read without an enrollment
  }

  // The fee is read first with its enrollment's student, to settle whose it is, and only then its
  // payments.
  void paymentsOfOwnFee() {
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    StudentRepository repo(*fx.client);
    // Latest payment date first, then latest creation: pay2 and pay1 share 5 March, and pay2 was
    // created at 12:00 against 10:00. pay3 is dated 1 March and comes last.
    QCOMPARE(idsOf(testing::await(repo.getPaymentsForMonthlyFee("f1"))), (QStringList{"pay2", "pay1", "pay3"}));
    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{"GET /rest/v1/enrollment_monthly_fees?select=id,enrollment_id,"
                     "enrollment:enrollments(id,student_id)&id=eq.f1 [one]",
                     "GET /rest/v1/enrollment_payments?select=id,monthly_fee_id,amount,payment_date,payment_method,"
                     "reference_number,notes,created_at&monthly_fee_id=eq.f1"
                     "&order=payment_date.desc.nullslast,created_at.desc.nullslast"}));
  }

  // The outcome "ok" stands for an empty list without an error. The request count tells where the
  // call stopped: 0 before any read, 1 after the fee lookup, while a fee of one's own takes 2.
  void paymentsRefusedOrEmpty_data() {
    QTest::addColumn<QString>("feeId");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");
    // The backend shows no other student's fee, so it reads as unknown and its payments stay unread.
    QTest::addRow("another student's fee") << "f5"
                                           << "ok" << 1;
    // A blank id is answered without asking the backend.
    QTest::addRow("blank id") << "  "
                              << "ok" << 0;
    QTest::addRow("unknown fee") << "f-none"
                                 << "ok" << 1;
    // f6 is a real row, but its null enrollment ties it to no student, so it is treated like an
    // unknown fee.
    QTest::addRow("fee without enrollment") << "f6"
                                            << "ok" << 1;
  }
  void paymentsRefusedOrEmpty() {
    QFETCH(QString, feeId);
    QFETCH(QString, outcome);
    QFETCH(int, requests);
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    StudentRepository repo(*fx.client);
    // A fee f5 has a payment in the seed, so an empty list there shows that it was withheld. An
    // outcome other than "ok" would be compared as failure text.
    if (outcome == "ok") QVERIFY(testing::await(repo.getPaymentsForMonthlyFee(feeId)).isEmpty());
    else QCOMPARE(outcomeOf(repo.getPaymentsForMonthlyFee(feeId)), outcome);
    QCOMPARE(dataRequests(fx.backend).size(), qsizetype(requests));
  }

  void backendFailuresPassUnchanged() {
    StudentRepositoryFixture fx;
    fx.signIn("u-me");
    // Done after signing in, because sign-in itself needs the profiles table. Every later read
    // then fails in the backend.
    fx.backend.db().dropAll();
    StudentRepository repo(*fx.client);
    // Only the start is compared: the kind of error must come through as it is, not turned into an
    // operation failure or an empty student.
    QVERIFY(outcomeOf(repo.getCurrentStudent()).startsWith("PostgrestException|"));
    QVERIFY(outcomeOf(repo.getMyFinancialSummary()).startsWith("PostgrestException|"));
  }
};

QTEST_MAIN(TstStudentRepository)
#include "tst_student_repository.moc"
