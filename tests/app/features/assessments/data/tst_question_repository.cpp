/*
 * Checks QuestionRepository through a local backend with seeded banks, questions and exam copies.
 * Listing a course's questions first finds the signed-in teacher's bank, then reads that bank's
 * questions, then counts their copies in exams; creating a question follows the same path but adds
 * a bank when there is none. The tests compare results, exact request texts and table contents, so
 * the number and order of requests are part of what is fixed here. Each test has its own fixture,
 * signed in as the teacher unless the test asks otherwise.
 */
#include "app/features/assessments/data/question_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

// Expected from creating a bank, creating a question and uploading a picture without a session;
// the listings return nothing instead of failing with it.
const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول أولًا.");
const QString kBankSelect = QStringLiteral("select=id,course_id,teacher_id,title,description,created_at,updated_at");
// Thirteen columns, the same number the listing test expects in a returned row. The usage count is
// not among them, as it comes from a separate read.
const QString kQuestionSelect = QStringLiteral(
    "select=id,exam_id,question_bank_id,source_question_id,question_text,question_type,options,correct_answer,points,"
    "sort_order,is_active,difficulty,explanation");

// Teacher t1 has bank b1 for c1 (and a broken bank without id for c3); t2 has b9 for c1. In b1, q2
// is inactive; q1 was copied into two exams (one copy inactive), q3 into one; the copies are not
// bank questions, even the one that still names the bank. t1 teaches c1 to c3 (c2 has no bank
// yet); the copies' exams are in c1.
const char* kSeed = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "t1"}, {"id": "c2", "title": "Geometry", "teacher_id": "t1"},
              {"id": "c3", "title": "Physics", "teacher_id": "t1"}],
  "exams": [{"id": "e1", "course_id": "c1", "title": "First"}, {"id": "e2", "course_id": "c1", "title": "Second"}],
  "question_bank": [
    {"id": "b1", "course_id": "c1", "teacher_id": "t1", "title": "بنك الأسئلة", "description": null},
    {"id": "b9", "course_id": "c1", "teacher_id": "t2", "title": "Other bank", "description": null},
    {"id": "", "course_id": "c3", "teacher_id": "t1", "title": "Broken", "description": null}
  ],
  "questions": [
    {"id": "q1", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "2+2?",
     "question_type": "multiple_choice", "options": [{"id": "a", "text": "4"}], "correct_answer": "a", "points": 1,
     "sort_order": 2, "is_active": true, "difficulty": "easy", "explanation": ""},
    {"id": "q2", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "Off",
     "question_type": "essay", "options": null, "correct_answer": null, "points": 2, "sort_order": 1,
     "is_active": false, "difficulty": "hard", "explanation": ""},
    {"id": "q3", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "True?",
     "question_type": "true_false", "options": null, "correct_answer": true, "points": 1, "sort_order": null,
     "is_active": true, "difficulty": "medium", "explanation": ""},
    {"id": "q4", "exam_id": null, "question_bank_id": "b1", "source_question_id": null, "question_text": "New",
     "question_type": "short_answer", "options": null, "correct_answer": "x", "points": 1, "sort_order": 0,
     "is_active": true, "difficulty": "easy", "explanation": ""},
    {"id": "cp1", "exam_id": "e1", "question_bank_id": null, "source_question_id": "q1", "question_text": "2+2?",
     "question_type": "multiple_choice", "options": null, "correct_answer": "a", "points": 1, "sort_order": 0,
     "is_active": true, "difficulty": "easy", "explanation": ""},
    {"id": "cp2", "exam_id": "e2", "question_bank_id": "b1", "source_question_id": "q1", "question_text": "2+2?",
     "question_type": "multiple_choice", "options": null, "correct_answer": "a", "points": 1, "sort_order": 0,
     "is_active": false, "difficulty": "easy", "explanation": ""},
    {"id": "cp3", "exam_id": "e1", "question_bank_id": null, "source_question_id": "q3", "question_text": "True?",
     "question_type": "true_false", "options": null, "correct_answer": true, "points": 1, "sort_order": 1,
     "is_active": true, "difficulty": "medium", "explanation": ""},
    {"id": "q9", "exam_id": null, "question_bank_id": "b9", "source_question_id": null, "question_text": "Theirs",
     "question_type": "essay", "options": null, "correct_answer": null, "points": 1, "sort_order": 0,
     "is_active": true, "difficulty": "easy", "explanation": ""}
  ]
})json";

struct QuestionRepositoryFixture : AppFixture {
  // Pass false to stay signed out; rows and bucket are set up either way, so a refusal then comes
  // from the missing session and not from missing data.
  explicit QuestionRepositoryFixture(bool signIn = true) {
    addRows(kSeed);
    // The tests look up uploaded pictures in this bucket by the same constant the repository class
    // provides.
    backend.storage().createBucket(QuestionRepository::bucket, true);
    if (signIn) signInAs(Role::Teacher, "t1");
  }
};

// "id:usage count" of each row; the count is kept beside the row, never written into it.
QStringList usage(const HeldRows<QuestionRow>& rows) {
  QStringList out;
  // Should the count ever get into the row's JSON, the entry reads like "q1:written" and fails
  // against the expected "q1:2".
  for (const QuestionRow& row : rows)
    out << row.id() + QLatin1Char(':') +
               (row.json().contains("usage_count") ? QStringLiteral("written") : QString::number(row.usageCount()));
  return out;
}

// Fixed to bank b1, so it fits listings of course c1 alone. The two is.null filters keep copies
// out: cp2 still names b1, but it has an exam and a source question.
QString questionsQuery(bool activeOnly) {
  return "GET /rest/v1/questions?" + kQuestionSelect + "&question_bank_id=eq.b1" +
         (activeOnly ? "&is_active=eq.true" : "") +
         "&exam_id=is.null&source_question_id=is.null&order=sort_order.asc.nullslast";
}

using Listing = std::function<QCoro::Task<HeldRows<QuestionRow>>(QuestionRepository&, QString)>;

}  // namespace

// Lets the function type be a column of the test table and be fetched from it. The macro has to
// stand outside any namespace, so it follows the unnamed one that defines the alias.
Q_DECLARE_METATYPE(Listing)

class TstQuestionRepository : public QObject {
  Q_OBJECT
 private slots:
  // Each listing is wrapped in a lambda so that two different member functions fit one column and
  // share one test body.
  void bankListingsCountExamCopies_data() {
    QTest::addColumn<Listing>("listing");
    QTest::addColumn<bool>("activeOnly");
    QTest::addColumn<QStringList>("rows");
    // q2 is inactive and left out. The order follows sort_order: q4 has 0, q1 has 2, and q3 has
    // none and comes last. q1 counts two copies because the inactive cp2 is counted as well.
    QTest::addRow("active") << Listing([](QuestionRepository& r, QString c) { return r.getQuestionBankQuestions(c); })
                            << true << QStringList{"q4:0", "q1:2", "q3:1"};
    // With inactive questions included, q2 with sort_order 1 falls between q4 and q1.
    QTest::addRow("all") << Listing([](QuestionRepository& r, QString c) { return r.getAllQuestionBankQuestions(c); })
                         << false << QStringList{"q4:0", "q2:0", "q1:2", "q3:1"};
  }
  void bankListingsCountExamCopies() {
    QFETCH(Listing, listing);
    QFETCH(bool, activeOnly);
    QFETCH(QStringList, rows);
    QuestionRepositoryFixture fx;
    QuestionRepository repo(*fx.client);
    const HeldRows<QuestionRow> questions = testing::await(listing(repo, "c1"));
    QCOMPARE(usage(questions), rows);
    // Derives the id list from the expected rows: "q4:0,q1:2,q3:1" becomes "q4,q1,q3". The pattern
    // removes a single digit after the colon, so the counts in the table must stay below ten.
    const QString ids = rows.join(',').remove(QRegularExpression(":\\d"));
    // One read fetches the copies of all listed questions together, whatever their number. It has
    // no filter on is_active, which is why inactive copies count.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/question_bank?" + kBankSelect + "&course_id=eq.c1&teacher_id=eq.t1 [one]",
                          questionsQuery(activeOnly),
                          "GET /rest/v1/questions?select=source_question_id&source_question_id=in.(" + ids + ")"}));
    // Index 1 is q1 in the active listing, with its options passed through unchanged, and q2 in
    // the full listing, whose options are null.
    QCOMPARE(tx::dumpJson(questions.replyRows()[1]["options"]), activeOnly ? QByteArray(R"([{"id":"a","text":"4"}])") : "null");
    QCOMPARE(questions.replyRows()[0].size(), size_t(13));
  }

  // The last column is the number of requests one listing sends: the bank lookup when signed in,
  // nothing when signed out.
  void withoutABankNothingIsListedOrCreated_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("course");
    QTest::addColumn<int>("requests");
    QTest::addRow("no bank yet") << true << "c2" << 1;
    // Course c3 has a bank row whose id is empty. It is treated like no bank, since there is no id
    // to filter questions by.
    QTest::addRow("bank without id") << true << "c3" << 1;
    QTest::addRow("signed out") << false << "c1" << 0;
  }
  void withoutABankNothingIsListedOrCreated() {
    QFETCH(bool, signedIn);
    QFETCH(QString, course);
    QFETCH(int, requests);
    QuestionRepositoryFixture fx(signedIn);
    QuestionRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getQuestionBankQuestions(course)).isEmpty());
    QVERIFY(testing::await(repo.getAllQuestionBankQuestions(course)).isEmpty());
    // Two listings ran, so the total is twice the number per listing. A read of questions after a
    // failed bank lookup would raise it.
    QCOMPARE(dataRequests(fx.backend).size(), 2 * requests);
    // The seed holds three banks; a listing must not create a fourth.
    QCOMPARE(fx.backend.db().rows("question_bank").size(), 3);
    // Asking for the bank while signed out gives an empty result and no exception, and the check
    // below shows that this too sends no request.
    if (!signedIn) QVERIFY(!testing::await(repo.getQuestionBank(course)));
    QCOMPARE(dataRequests(fx.backend).size(), 2 * requests);
  }

  // Course c2 starts without a bank. The first question must create one, and the second must find
  // it, so that a course does not collect several banks of the same teacher.
  void firstQuestionCreatesTheBankAndLaterOnesReuseIt() {
    QuestionRepositoryFixture fx;
    QuestionRepository repo(*fx.client);
    // The option texts carry a picture marker and outer blanks. Both must arrive unchanged: the
    // repository trims the question text and the explanation, not the options.
    JsonList options{Json{{"id", "a"}, {"text", "[[img:question-media/t1/y.png]]"}},
                     Json{{"id", "b"}, {"text", " B "}}};
    const Json first = testing::await(
        repo.createQuestion("c2", "  Which?\n", "multiple_choice", options, Json("b"), 2, "medium", "  Because B  "));
    const auto requests = dataRequests(fx.backend);
    // The question is sent last because its body needs the id of the bank that was just created.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/question_bank?" + kBankSelect + "&course_id=eq.c2&teacher_id=eq.t1 [one]",
                          "POST /rest/v1/question_bank?select=* [one]", "POST /rest/v1/questions?select=* [one]"}));
    // The teacher id is no argument of the call; it is that of the signed-in teacher.
    QCOMPARE(requests[1].body,
             QByteArray(R"({"course_id":"c2","teacher_id":"t1","title":"بنك الأسئلة","description":null})"));
    const JsonList banks = fx.backend.db().rowsWhere("question_bank", "course_id", "c2");
    QCOMPARE(banks.size(), 1);
    // The bank's id is not known in advance, so it is read from the table and put in place of BANK
    // in the expected bodies.
    const QByteArray bank = tx::toStd(tx::textOf(banks[0], "id")).c_str();
    // The points were passed as 2 and are written as 2.0, because they travel as a floating-point
    // number. The body is compared as text, so the difference matters here.
    QCOMPARE(
        requests[2].body,
        QByteArray(
            R"({"question_bank_id":"BANK","exam_id":null,"question_text":"Which?","question_type":"multiple_choice",)"
            R"("options":[{"id":"a","text":"[[img:question-media/t1/y.png]]"},{"id":"b","text":" B "}],)"
            R"("correct_answer":"b","points":2.0,"sort_order":0,"is_active":true,"difficulty":"medium",)"
            R"("explanation":"Because B"})")
            .replace("BANK", bank));
    QVERIFY(first["source_question_id"].is_null());
    QCOMPARE(tx::textOf(first, "question_bank_id"), QString::fromUtf8(bank));

    fx.backend.clearRequests();
    const Json second =
        testing::await(repo.createQuestion("c2", "Yes?", "true_false", std::nullopt, Json(false), 0.5, "easy", "   "));
    // No POST to question_bank this time: the lookup found the bank made by the first call.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/question_bank?" + kBankSelect + "&course_id=eq.c2&teacher_id=eq.t1 [one]",
                          "POST /rest/v1/questions?select=* [one]"}));
    // Absent options become null, while a blank explanation becomes an empty text. The answer
    // false stays a boolean, distinct from having no answer. sort_order is 0 again, as for the
    // first question.
    QCOMPARE(
        dataRequests(fx.backend)[1].body,
        QByteArray(
            R"({"question_bank_id":"BANK","exam_id":null,"question_text":"Yes?","question_type":"true_false","options":null,)"
            R"("correct_answer":false,"points":0.5,"sort_order":0,"is_active":true,"difficulty":"easy",)"
            R"("explanation":""})")
            .replace("BANK", bank));
    QCOMPARE(fx.backend.db().rowsWhere("question_bank", "course_id", "c2").size(), 1);

    // Both are listed as active bank questions of the new bank, neither copied yet.
    QCOMPARE(usage(testing::await(repo.getQuestionBankQuestions("c2"))),
             (QStringList{tx::textOf(first, "id") + ":0", tx::textOf(second, "id") + ":0"}));
  }

  // The bank of c3 exists but has an empty id. The call stops after the lookup: it neither creates
  // a second bank nor writes a question that would belong to none.
  void aBankWithoutIdRefusesNewQuestions() {
    QuestionRepositoryFixture fx;
    QuestionRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.createQuestion("c3", "Q", "essay", std::nullopt, Json(), 1, "easy", "")),
             operationFailure("تعذر الحصول على بنك الأسئلة."));
    QCOMPARE(dataRequests(fx.backend).size(), 1);
  }

  void updateRewritesTheEditableColumns() {
    QuestionRepositoryFixture fx;
    QuestionRepository repo(*fx.client);
    JsonList options{Json{{"id", "a"}, {"text", "5"}}};
    // The question text and the explanation are padded on purpose; the body below has both
    // trimmed.
    const Json updated = testing::await(
        repo.updateQuestion("q1", " 2+3? ", "multiple_choice", 1.5, "hard", options, Json("a"), " sum ", false));
    QCOMPARE(describedRequests(fx.backend), QStringList{"PATCH /rest/v1/questions?select=*&id=eq.q1 [one]"});
    // Bank, exam, source question and sort_order are not in the body, so an edit cannot move the
    // question. The two checks after this find the old sort_order 2 and bank b1.
    QCOMPARE(
        dataRequests(fx.backend)[0].body,
        QByteArray(R"({"question_text":"2+3?","question_type":"multiple_choice","points":1.5,"difficulty":"hard",)"
                   R"("options":[{"id":"a","text":"5"}],"correct_answer":"a","explanation":"sum","is_active":false})"));
    QCOMPARE(tx::textOf(updated, "sort_order"), QString("2"));
    QCOMPARE(tx::textOf(updated, "question_bank_id"), QString("b1"));
    // Its exam copies stay as they were.
    QCOMPARE(tx::textOf(fx.backend.db().rowsWhere("questions", "id", "cp1")[0], "question_text"), QString("2+2?"));

    fx.backend.clearRequests();
    // q1 has options at this point. Leaving them out of the call must send an explicit null, as a
    // PATCH without the key would keep the old list on an essay question.
    testing::await(repo.updateQuestion("q1", "Q", "essay", 1, "easy", std::nullopt, Json(), "", true));
    QVERIFY(tx::parseJson(dataRequests(fx.backend)[0].body)["options"].is_null());

    // A missing row surfaces here as the backend's exception, whereas the active flag and the
    // deletion below report it with messages of their own.
    QVERIFY(outcomeOf(repo.updateQuestion("nope", "Q", "essay", 1, "easy", std::nullopt, Json(), "", true))
                .startsWith("PostgrestException|"));
  }

  // Both writes ask for the changed row back: a write that changed nothing (no such row, or one
  // the access rules hide) fails instead of passing for success.
  void activeFlagAndDeleteAskForTheChangedRow() {
    QuestionRepositoryFixture fx;
    // Every row may be read, but rows of bank b9 may not be changed. That makes q9 a question the
    // teacher can see and still not edit or delete.
    fx.backend.db().setPolicy("questions", [](const Json& row, const lb::Caller&, const QString& action) {
      return action == "select" || tx::textOf(row, "question_bank_id") != "b9";
    });
    QuestionRepository repo(*fx.client);
    testing::await(repo.setQuestionActive("q2", true));
    testing::await(repo.deleteQuestion("q4"));
    // select=id asks for the least that proves a change: one id per changed row, none if nothing
    // matched.
    QCOMPARE(describedRequests(fx.backend), (QStringList{"PATCH /rest/v1/questions?select=id&id=eq.q2",
                                                         "DELETE /rest/v1/questions?select=id&id=eq.q4"}));
    QCOMPARE(dataRequests(fx.backend)[0].body, QByteArray(R"({"is_active":true})"));
    // Confirms both writes through a listing: q2 now counts as active and takes its place by
    // sort_order 1, and q4 is gone.
    QCOMPARE(usage(testing::await(repo.getQuestionBankQuestions("c1"))), (QStringList{"q2:0", "q1:2", "q3:1"}));

    const QString notChanged = operationFailure("لم يتم تغيير حالة السؤال. تحقق من الصلاحيات.");
    const QString notDeleted = operationFailure("لم يتم حذف السؤال. تحقق من الصلاحيات.");
    // A missing row and a row protected by the policy look the same to the caller, since both come
    // back as an empty list; the message is therefore shared.
    QCOMPARE(outcomeOf(repo.setQuestionActive("nope", false)), notChanged);
    QCOMPARE(outcomeOf(repo.deleteQuestion("nope")), notDeleted);
    QCOMPARE(outcomeOf(repo.setQuestionActive("q9", false)), notChanged);
    QCOMPARE(outcomeOf(repo.deleteQuestion("q9")), notDeleted);
    // The refused deletion left q9 in place, and the next check shows that the refused flag change
    // left it active.
    QCOMPARE(fx.backend.db().rowsWhere("questions", "id", "q9").size(), 1);
    QCOMPARE(tx::textOf(fx.backend.db().rowsWhere("questions", "id", "q9")[0], "is_active"), QString("true"));
  }

  void typeLabels_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");
    QTest::addRow("multiple choice") << "multiple_choice"
                                     << "اختيار من متعدد";
    QTest::addRow("true or false") << "true_false"
                                   << "صح أو خطأ";
    QTest::addRow("ordering") << "ordering"
                              << "ترتيب";
    QTest::addRow("short answer") << "short_answer"
                                  << "إجابة قصيرة";
    QTest::addRow("essay") << "essay"
                           << "سؤال مقالي";
    // A type without a label is returned as it is, and so is the empty text in the next row.
    QTest::addRow("unknown") << "matching"
                             << "matching";
    QTest::addRow("empty") << ""
                           << "";
  }
  void typeLabels() {
    QFETCH(QString, type);
    QFETCH(QString, label);
    QCOMPARE(QuestionRepository::questionTypeLabel(type), label);
  }

  // The extension is cleaned before use, by dropping dots and lowering capitals. The cleaned form
  // becomes the ending of the stored name and also decides the content type.
  void imagesGoToThePublicBucket_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("type");
    QTest::addRow("capitals with a dot") << ".PNG"
                                         << "png"
                                         << "image/png";
    QTest::addRow("jpg") << "jpg"
                         << "jpg"
                         << "image/jpeg";
    // "jpeg" keeps its own ending and is not shortened to "jpg"; the two share just the content
    // type.
    QTest::addRow("jpeg") << "JPEG"
                          << "jpeg"
                          << "image/jpeg";
    QTest::addRow("webp") << "webp"
                          << "webp"
                          << "image/webp";
    QTest::addRow("gif") << ".gif"
                         << "gif"
                         << "image/gif";
    // Dots are removed wherever they stand, not only in front, so "j.p.g." is accepted as "jpg".
    QTest::addRow("dots inside") << "j.p.g."
                                 << "jpg"
                                 << "image/jpeg";
  }
  void imagesGoToThePublicBucket() {
    QFETCH(QString, extension);
    QFETCH(QString, stored);
    QFETCH(QString, type);
    QuestionRepositoryFixture fx;
    QuestionRepository repo(*fx.client);
    // The first byte lies outside ASCII, so the comparison of the stored bytes further down would
    // notice any text conversion on the way. The hex escape ends before the P, which is no hex
    // digit.
    const QString link = testing::await(repo.uploadQuestionImage("\x89PNG-bytes", "c1", extension));

    const QStringList names = fx.backend.storage().objectNames(QuestionRepository::bucket);
    QCOMPARE(names.size(), 1);
    // The name is made of teacher, course and a random version 4 UUID: the third group starts with
    // 4 and the fourth with 8, 9, a or b. The name cannot be predicted, so the test matches its
    // shape and uses the stored name from here on.
    const QRegularExpression pattern("^t1/c1/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\." +
                                     stored + "$");
    QVERIFY2(pattern.match(names[0]).hasMatch(), qPrintable(names[0]));
    // The link is built on the public path of the bucket and ends in exactly the stored object
    // name.
    QCOMPARE(link, fx.backend.baseUrl() + "/storage/v1/object/public/question-media/" + names[0]);
    const auto object = fx.backend.storage().object(QuestionRepository::bucket, names[0]);
    QCOMPARE(object->contentType, type);
    QCOMPARE(object->bytes, QByteArray("\x89PNG-bytes"));

    const auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method + " " + requests[0].path, "POST /storage/v1/object/question-media/" + names[0]);
    QCOMPARE(requests[0].header("cache-control"), QByteArray("max-age=3600"));
    // With upsert off, Supabase Storage refuses to overwrite an existing object of the same name.
    QCOMPARE(requests[0].header("x-upsert"), QByteArray("false"));
  }

  // Some rows break several rules at once to fix the order of the checks: the session comes first,
  // then empty bytes, then the extension.
  void imageRefusals_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("outcome");
    const QString unsupported = operationFailure("صيغة الصورة غير مدعومة. استخدم PNG أو JPG أو WEBP.");
    const QString badCourse = QStringLiteral("ArgumentError|معرّف المقرر غير صالح.");
    // Also has no bytes and an unsupported extension, yet the missing session is what gets
    // reported.
    QTest::addRow("signed out") << false << QByteArray() << "c1"
                                << "bmp" << operationFailure(kSignedOut);
    QTest::addRow("no bytes before the extension") << true << QByteArray() << "c1"
                                                   << "bmp" << operationFailure("ملف الصورة فارغ.");
    QTest::addRow("bmp") << true << QByteArray("x") << "c1"
                         << "bmp" << unsupported;
    // A lone dot leaves nothing after cleaning, and an empty extension is refused like an unknown
    // one.
    QTest::addRow("no extension") << true << QByteArray("x") << "c1"
                                  << "." << unsupported;
    // The course id becomes a folder in the object name. With slashes and ".." it could lead out
    // of the teacher's own folder, so it is refused as a bad argument.
    QTest::addRow("course id with a folder") << true << QByteArray("x") << "c1/../../t2"
                                             << "png" << badCourse;
    QTest::addRow("course id stepping up") << true << QByteArray("x") << ".."
                                           << "png" << badCourse;
    // An empty id would leave an empty folder part in the object name.
    QTest::addRow("empty course id") << true << QByteArray("x") << ""
                                     << "png" << badCourse;
  }
  void imageRefusals() {
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, course);
    QFETCH(QString, extension);
    QFETCH(QString, outcome);
    QuestionRepositoryFixture fx(signedIn);
    QuestionRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.uploadQuestionImage(bytes, course, extension)), outcome);
    // All refusals happen before anything is sent, so no partial upload has to be cleaned up.
    QVERIFY(dataRequests(fx.backend).isEmpty());
  }

  void storageFailuresPassUnchanged() {
    QuestionRepositoryFixture fx;
    // Returning a reply makes the backend answer with it for whatever storage request arrives; the
    // parameters are unused for that reason.
    fx.backend.storage().setInterceptor([](const lb::Request&, const lb::Caller&) -> std::optional<lb::Reply> {
      return lb::Reply::json(413, Json{{"statusCode", "413"}, {"error", "Payload too large"}, {"message", "too big"}});
    });
    QuestionRepository repo(*fx.client);
    // The caller sees the "message" field of the reply; the "error" text and the status code do
    // not appear in the outcome.
    QCOMPARE(outcomeOf(repo.uploadQuestionImage("x", "c1", "png")), QString("StorageException|too big"));
  }

  // Both writes need the teacher's id for the bank, so without a session they fail outright.
  // Unlike the listings, they must not return quietly, because the caller would take the question
  // for saved.
  void signedOutWritesFailBeforeAnyRequest() {
    QuestionRepositoryFixture fx(false);
    QuestionRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.getOrCreateQuestionBank("c1")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(repo.createQuestion("c1", "Q", "essay", std::nullopt, Json(), 1, "easy", "")),
             operationFailure(kSignedOut));
    QVERIFY(dataRequests(fx.backend).isEmpty());
  }
};

// The moc output is included after this line because the test class with Q_OBJECT is defined in
// this source file.
QTEST_MAIN(TstQuestionRepository)
#include "tst_question_repository.moc"
