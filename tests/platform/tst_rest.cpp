/*
 * Runs the backend client's reads, writes, upserts, counts and procedure calls against a local
 * backend that answers like PostgREST, and checks how reply bodies are decoded. A typical test
 * builds a fresh fixture, awaits a query made from its client, and then compares the request the
 * backend recorded, the rows or failure that came back and, for writes, the stored tables.
 * Table-driven tests fill named columns in a _data slot and fetch them by name in the slot it
 * belongs to. Request checks look at the latest recorded request, so they have to stand before the
 * next call. A few tests hand requests straight to the backend, or compare several ways of
 * decoding the same bytes.
 */
#include "tests/support/request_text.h"
#include "tests/support/test_support.h"

#include "localbackend/database.h"
#include "platform/backend/row_texts.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <functional>
#include <limits>
#include <time.h>

using testing::idsOf;
using tx::Json;
using tx::JsonList;
using tx::Order;
using tx::QueryBuilder;

using Build = std::function<QueryBuilder(tx::BackendClient&)>;
using Attempt = std::function<std::exception_ptr(tx::BackendClient&)>;
// QTest keeps the values of a data row as meta types, so the function types and Json have to be
// declared before addColumn and QFETCH can use them. The macro specialises a Qt template and
// therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(Attempt)
Q_DECLARE_METATYPE(tx::Json)

namespace {

// Processor time the calling thread has used, in microseconds.
qint64 uiThreadCpuMicros() {
  // The clock belongs to the calling thread, so only differences between two calls on the same
  // thread mean anything. Parts of a microsecond are cut off: 2 s and 500,999 ns give 2,000,500.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Teachers p1 and p2, students p3 and p4 (p4's name is "Lina, \"L\" (x)") (students share their profile's id), three
// courses of which c1 and c2 belong to p1, and three enrollments. courses has two keys to profiles, so an embed of
// profiles from courses needs a hint.
const char* kSeed = R"json({
  "tables": {
    "profiles": {
      "columns": ["id", "full_name", "role", "email", "city", "created_at"],
      "rows": [
        {"id": "p1", "full_name": "Ahmed Saleh", "role": "teacher", "city": "Nablus", "created_at": "2024-01-01T10:00:00+00:00"},
        {"id": "p2", "full_name": "Sara Odeh", "role": "teacher", "city": null, "created_at": "2024-02-01T10:00:00+00:00"},
        {"id": "p3", "full_name": "أحمد خليل", "role": "student", "city": "Jenin", "created_at": "2024-03-01T10:00:00+00:00"},
        {"id": "p4", "full_name": "Lina", "role": "student", "city": "Ramallah", "created_at": "2024-04-01T10:00:00+00:00"}
      ]
    },
    "students": {
      "foreign_keys": [{"column": "id", "references": "profiles.id"}],
      "rows": [
        {"id": "p3", "student_number": "S-3", "grade": "10"},
        {"id": "p4", "student_number": "S-4", "grade": "11"}
      ]
    },
    "subjects": {
      "unique": [["name"]],
      "rows": [{"id": "sub1", "name": "Math"}, {"id": "sub2", "name": "Science"}]
    },
    "courses": {
      "defaults": {"is_published": false, "created_at": "now()"},
      "foreign_keys": [
        {"column": "teacher_id", "references": "profiles.id", "name": "courses_teacher_id_fkey"},
        {"column": "created_by", "references": "profiles.id"},
        {"column": "subject_id", "references": "subjects.id"}
      ],
      "rows": [
        {"id": "c1", "title": "Algebra", "teacher_id": "p1", "created_by": "p2", "subject_id": "sub1", "grade": "10", "price": 100, "is_published": true},
        {"id": "c2", "title": "Physics", "teacher_id": "p1", "created_by": "p1", "subject_id": null, "grade": "11", "price": 150.5},
        {"id": "c3", "title": "Chemistry", "teacher_id": "p2", "created_by": "p2", "subject_id": "sub2", "grade": null, "price": null, "is_published": true}
      ]
    },
    "enrollments": {
      "unique": [["course_id", "student_id"]],
      "foreign_keys": [
        {"column": "course_id", "references": "courses.id"},
        {"column": "student_id", "references": "students.id"}
      ],
      "rows": [
        {"id": "e1", "course_id": "c1", "student_id": "p3", "status": "active"},
        {"id": "e2", "course_id": "c1", "student_id": "p4", "status": "active"},
        {"id": "e3", "course_id": "c2", "student_id": "p3", "status": "cancelled"}
      ]
    }
  }
})json";

// A backend loaded with kSeed plus the client that talks to it. Each test makes its own, so writes
// in one test never show in another and the expected rows can be read off the seed.
struct RestFixture : testing::BackendFixture {
  RestFixture() {
    // The seed has to be loaded before the update below, which looks for p4 among the stored rows.
    backend.loadSeed(tx::parseJson(kSeed));
    // A name that needs quoting in PostgREST lists (kept out of the raw seed text for moc's sake).
    backend.db().update(
        "profiles", [](const Json& row) { return row["id"] == "p4"; }, Json{{"full_name", "Lina, \"L\" (x)"}});
  }
  // Needs at least one handled request. It hands out a reference to the newest entry, so read it
  // before sending anything else.
  const lb::Request& last() const { return backend.requests().last(); }
  // Gives the decoded parameters as name=value in the order they were sent. Comparisons therefore
  // also fix the parameter order, while percent-encoding is invisible here and has to be checked
  // on rawQuery.
  QStringList lastQuery() const {
    QStringList out;
    for (const auto& [name, value] : last().query) out << name + QLatin1Char('=') + value;
    return out;
  }
};

// Comparing rows as dumped bytes is stricter than comparing values: the order of members counts,
// and 12 and 12.0 differ.
QByteArray dumpRows(const JsonList& rows) { return tx::dumpJson(tx::toArray(rows)); }

// A request straight to the local backend, for what the client never sends.
lb::Reply call(lb::LocalBackend& backend, const QString& method, const QString& table,
               const QList<QPair<QString, QString>>& query, const Headers& headers = {}, const QByteArray& body = {}) {
  // The request is handed over as a plain call, with no client and no network between. That allows
  // headers and query forms which the client does not produce, such as Range or an order without a
  // nulls rule.
  lb::Request r;
  r.method = method;
  r.path = QStringLiteral("/rest/v1/") + table;
  r.query = query;
  r.headers = headers;
  // The key is added after the caller's headers and only as apikey. There is no authorization
  // header, whereas the client sends both.
  r.headers.append({"apikey", backend.publishableKey().toUtf8()});
  r.body = body;
  return backend.handle(r);
}

// Expects a body holding a JSON list of rows. Where a test may get an error reply, it checks the
// status first.
QStringList idsOfReply(const lb::Reply& reply) { return idsOf(tx::objectsOf(tx::parseJson(reply.body))); }

// Tells a PostgREST failure from every other outcome: a null pointer (nothing failed) and any
// other exception both give nullopt. Tests check the optional before reading its fields, so that a
// wrong kind of failure is reported instead of dereferenced.
std::optional<tx::PostgrestException> postgrest(const std::exception_ptr& error) {
  try {
    // Rethrowing a null exception_ptr is undefined behaviour, so success has to be sorted out
    // first.
    if (error) std::rethrow_exception(error);
  } catch (const tx::PostgrestException& e) {
    // Copied out, because the caught reference need not outlive this handler.
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

// QTest runs the private slots as tests, in the order declared. A slot ending in _data is not a
// test itself: it runs first and fills the table, and the slot named without the suffix then runs
// once for each row. The tests share no state through this object, so they can be reordered or run
// singly.
class TstRest : public QObject {
  Q_OBJECT
 private slots:
  void filters_data();
  void filters();
  void seedFilesAddTheirRows();
  void aReplyAfterItsClientClosedEndsTheRequest();
  void queryValuesArePercentEncoded();
  void embeds_data();
  void embeds();
  void oneRow_data();
  void oneRow();
  void insertReadsBackDefaultsAndEmbeds();
  void minimalWritesAskForNothing();
  void bulkInsertNamesItsColumns();
  void updateAndDeleteReadBack();
  void singularWriteOfManyRowsChangesNothing();
  void upsert_data();
  void upsert();
  void errors_data();
  void errors();
  void transportFailurePassesThrough();
  void largeRepliesLeaveTheUiThreadFree_data();
  void largeRepliesLeaveTheUiThreadFree();
  void rpc_data();
  void rpc();
  void signedOutSendsTheKeyAsBearer();
  void decodeRows_data();
  void decodeRows();
  void largeRepliesDecodeAsAtOnce_data();
  void largeRepliesDecodeAsAtOnce();
  void rowTextsAreReadOnceAndKeptAsSaid_data();
  void rowTextsAreReadOnceAndKeptAsSaid();
  void followedRedirectGivesOnlyTheFinalBody();
  void backendOrderingDefaultsAndPaging();
  void countsAreTheServersAndPassItsRowCap();
  void backendLogicTrees_data();
  void backendLogicTrees();
  void insertObserverSeesEveryInsert();
  void policyHidesRowsFromReadsAndWrites();
};

// ---- filters, orders, limits ----------------------------------------------------------------

void TstRest::filters_data() {
  // Values are streamed into a row by position, so each row below has to follow this order: the
  // query to build, the parameters expected on the wire, and the ids expected back.
  QTest::addColumn<Build>("build");
  QTest::addColumn<QStringList>("query");
  QTest::addColumn<QStringList>("ids");

  // The row lambdas copy these two helpers with [=]. They run later, from filters(), when this
  // function has already returned, so capturing by reference would leave them dangling.
  auto profiles = [](tx::BackendClient& c) { return c.from("profiles").select("id"); };
  auto courses = [](tx::BackendClient& c) { return c.from("courses").select("id"); };

  QTest::addRow("eq") << Build([=](auto& c) { return profiles(c).eq("role", "teacher"); })
                      << QStringList{"select=id", "role=eq.teacher"} << QStringList{"p1", "p2"};
  QTest::addRow("neq") << Build([=](auto& c) { return profiles(c).neq("role", "teacher"); })
                       << QStringList{"select=id", "role=neq.teacher"} << QStringList{"p3", "p4"};
  // The bound is exactly p2's created_at, so p2 staying out shows that gt is strict. The plus sign
  // in the offset also has to survive the trip through the query string.
  QTest::addRow("gt on a timestamp") << Build([=](auto& c) {
    return profiles(c).gt("created_at", "2024-02-01T10:00:00+00:00");
  }) << QStringList{"select=id", "created_at=gt.2024-02-01T10:00:00+00:00"}
                                     << QStringList{"p3", "p4"};
  // c1 sits on the bound and is kept, c2 is above it, and c3 drops out because its price is null.
  QTest::addRow("gte number") << Build([=](auto& c) { return courses(c).gte("price", 100); })
                              << QStringList{"select=id", "price=gte.100"} << QStringList{"c1", "c2"};
  // c2 costs exactly 150.5 and is left out, which leaves c1.
  QTest::addRow("lt real") << Build([=](auto& c) { return courses(c).lt("price", 150.5); })
                           << QStringList{"select=id", "price=lt.150.5"} << QStringList{"c1"};
  // A whole real keeps its fraction on the wire, 100.0 and not 100, and still equals c1's stored
  // integer 100.
  QTest::addRow("lte whole real") << Build([=](auto& c) { return courses(c).lte("price", 100.0); })
                                  << QStringList{"select=id", "price=lte.100.0"} << QStringList{"c1"};
  QTest::addRow("like with percent") << Build([=](auto& c) { return profiles(c).like("full_name", "%Saleh"); })
                                     << QStringList{"select=id", "full_name=like.%Saleh"} << QStringList{"p1"};
  QTest::addRow("like is case-sensitive") << Build([=](auto& c) { return profiles(c).like("full_name", "%saleh"); })
                                          << QStringList{"select=id", "full_name=like.%saleh"} << QStringList{};
  // PostgREST takes * as another spelling of the % wildcard. The client sends it as written and
  // the backend does the matching.
  QTest::addRow("ilike with *") << Build([=](auto& c) { return profiles(c).ilike("full_name", "sara*"); })
                                << QStringList{"select=id", "full_name=ilike.sara*"} << QStringList{"p2"};
  QTest::addRow("ilike arabic with a space")
      << Build([=](auto& c) { return profiles(c).ilike("full_name", "%أحمد خ%"); })
      << QStringList{"select=id", "full_name=ilike.%أحمد خ%"} << QStringList{"p3"};
  // Null has its own operator: an eq filter with the text null would look for that word instead.
  QTest::addRow("is null") << Build([=](auto& c) { return profiles(c).isNull("city"); })
                           << QStringList{"select=id", "city=is.null"} << QStringList{"p2"};
  QTest::addRow("is true") << Build([=](auto& c) { return courses(c).is("is_published", true); })
                           << QStringList{"select=id", "is_published=is.true"} << QStringList{"c1", "c3"};
  // c2's seed row has no is_published, so finding it here shows that the table's default of false
  // is filled in when the seed is loaded.
  QTest::addRow("is false") << Build([=](auto& c) { return courses(c).is("is_published", false); })
                            << QStringList{"select=id", "is_published=is.false"} << QStringList{"c2"};
  QTest::addRow("not is null") << Build([=](auto& c) { return profiles(c).notFilter("city", "is", "null"); })
                               << QStringList{"select=id", "city=not.is.null"} << QStringList{"p1", "p3", "p4"};
  // p2 has no city. Comparing null with a value is neither true nor false in SQL, so p2 is missing
  // from this result and would be missing from the eq result too.
  QTest::addRow("neq skips nulls") << Build([=](auto& c) { return profiles(c).neq("city", "Nablus"); })
                                   << QStringList{"select=id", "city=neq.Nablus"} << QStringList{"p3", "p4"};
  QTest::addRow("in plain") << Build([=](auto& c) {
    return profiles(c).in("id", QStringList{"p1", "p3"});
  }) << QStringList{"select=id", "id=in.(p1,p3)"}
                            << QStringList{"p1", "p3"};
  // Values are quoted only when they hold something the list syntax could trip over: the comma,
  // quotes and brackets in the first, the space in the second, the dot in the third. Quotes inside
  // a value get a backslash. The third value matches no row, which is no error.
  QTest::addRow("in quoted where needed") << Build([=](auto& c) {
    return profiles(c).in("full_name", QStringList{"Lina, \"L\" (x)", "Sara Odeh", "x.y"});
  }) << QStringList{"select=id", R"q(full_name=in.("Lina, \"L\" (x)","Sara Odeh","x.y"))q"}
                                          << QStringList{"p2", "p4"};
  // Forced quoting changes the text sent but not the rows found; compare the plain case above.
  QTest::addRow("in always quoted") << Build([=](auto& c) {
    return profiles(c).in("id", QStringList{"p1", "p3"}, tx::InQuoting::Always);
  }) << QStringList{"select=id", R"(id=in.("p1","p3"))"}
                                    << QStringList{"p1", "p3"};
  // JSON numbers go into the list bare, and 150.5 matches c2's real while 100 matches c1's
  // integer.
  QTest::addRow("in json numbers") << Build([=](auto& c) {
    return courses(c).in("price", JsonList{Json(100), Json(150.5)});
  }) << QStringList{"select=id", "price=in.(100,150.5)"}
                                   << QStringList{"c1", "c2"};
  // notFilter takes the operand as ready PostgREST text, so the caller writes the brackets of the
  // list.
  QTest::addRow("not in") << Build([=](auto& c) { return profiles(c).notFilter("id", "in", "(p1,p2)"); })
                          << QStringList{"select=id", "id=not.in.(p1,p2)"} << QStringList{"p3", "p4"};
  // The client adds only the outer brackets. p4 matches through the pattern without regard to
  // case, p1 through the city.
  QTest::addRow("or with ilike percent") << Build([=](auto& c) {
    return profiles(c).orFilter("full_name.ilike.%lina%,city.eq.Nablus");
  }) << QStringList{"select=id", "or=(full_name.ilike.%lina%,city.eq.Nablus)"}
                                         << QStringList{"p1", "p4"};
  // p3 and p4 satisfy the first branch. p2 is the one teacher without a city, so only p2 passes
  // the nested and.
  QTest::addRow("or with nested and") << Build([=](auto& c) {
    return profiles(c).orFilter("role.eq.student,and(role.eq.teacher,city.is.null)");
  }) << QStringList{"select=id", "or=(role.eq.student,and(role.eq.teacher,city.is.null))"}
                                      << QStringList{"p2", "p3", "p4"};
  QTest::addRow("filters combine") << Build([=](auto& c) { return profiles(c).eq("role", "student").neq("id", "p3"); })
                                   << QStringList{"select=id", "role=eq.student", "id=neq.p3"} << QStringList{"p4"};
  // The client states nullslast even when descending. Without it the server's descending default
  // would put c3, whose price is null, in front.
  QTest::addRow("order nulls last") << Build([=](auto& c) { return courses(c).order("price", Order::Descending); })
                                    << QStringList{"select=id", "order=price.desc.nullslast"}
                                    << QStringList{"c2", "c1", "c3"};
  // Two order calls become one parameter, in call order. Students sort before teachers. Within
  // each role names run downwards, where the Arabic name of p3 sorts above p4's Latin one, and
  // p2's above p1's.
  QTest::addRow("several orders") << Build([=](auto& c) {
    return profiles(c).order("role", Order::Ascending).order("full_name", Order::Descending);
  }) << QStringList{"select=id", "order=role.asc.nullslast,full_name.desc.nullslast"}
                                  << QStringList{"p3", "p4", "p2", "p1"};
  QTest::addRow("limit") << Build([=](auto& c) { return profiles(c).order("created_at", Order::Descending).limit(2); })
                         << QStringList{"select=id", "order=created_at.desc.nullslast", "limit=2"}
                         << QStringList{"p4", "p3"};
  // Both ends of range are included and counted from zero: 1 to 2 becomes offset 1 and limit 2 - 1
  // + 1 = 2. Skipping p1, the oldest, gives p2 and p3.
  QTest::addRow("range") << Build([=](auto& c) {
    return profiles(c).order("created_at", Order::Ascending).range(1, 2);
  }) << QStringList{"select=id", "order=created_at.asc.nullslast", "offset=1", "limit=2"}
                         << QStringList{"p2", "p3"};
  // Spaces and line breaks in the column list are removed before sending, so long lists can be
  // laid out freely in code.
  QTest::addRow("select drops white space")
      << Build([](auto& c) { return c.from("profiles").select(" id ,\n  role ").eq("id", "p1"); })
      << QStringList{"select=id,role", "id=eq.p1"} << QStringList{"p1"};
  // A read that never calls select still sends select=* explicitly.
  QTest::addRow("no select reads every column") << Build([](auto& c) { return c.from("subjects").eq("id", "sub2"); })
                                                << QStringList{"select=*", "id=eq.sub2"} << QStringList{"sub2"};
}

// Checks both ends of one query. The parameters show what the client wrote and the ids show that
// the backend understood it the same way; either check alone could pass with the two sides
// disagreeing.
void TstRest::filters() {
  QFETCH(Build, build);
  QFETCH(QStringList, query);
  QFETCH(QStringList, ids);
  RestFixture f;
  JsonList rows = testing::await(build(*f.client).list());
  QCOMPARE(f.last().method, QStringLiteral("GET"));
  QCOMPARE(f.lastQuery(), query);
  QCOMPARE(idsOf(rows), ids);
  QCOMPARE(f.last().header("accept"), QByteArray("application/json"));
  // The backend lists what its parser cannot read. Checking that the list is empty keeps a case
  // that expects no rows from passing merely because its filter was not understood.
  QVERIFY(f.backend.unhandled().isEmpty());
}

// Looks at the raw query as well as the decoded one, since a decoded value alone does not show
// which characters were encoded.
void TstRest::queryValuesArePercentEncoded() {
  RestFixture f;
  // Holds the characters with a meaning in a URL or its query, plus a space, a quote and one
  // Arabic letter. An ampersand or hash left bare would end the value early.
  const QString odd = QStringLiteral("a+b %&=#\"ق?/");
  testing::await(f.client->from("profiles").select("id").eq("full_name", odd).ilike("city", "%ab%").list());
  // The backend decodes '+' as a space, so the value only survives when '+' was encoded.
  QCOMPARE(f.lastQuery(), (QStringList{"select=id", "full_name=eq." + odd, "city=ilike.%ab%"}));
  // A plus becomes %2B, a percent sign %25, and the Arabic letter its two UTF-8 bytes, %D9%82.
  const QString raw = f.last().rawQuery;
  QVERIFY2(!raw.contains('+') && raw.contains("%2B") && raw.contains("%25ab%25") && raw.contains("%D9%82"),
           qPrintable(raw));
  QVERIFY2(raw.contains("city=ilike.%25ab%25"), qPrintable(raw));

  // PostgREST punctuation stays readable.
  testing::await(f.client->from("profiles").select("id, s:students(grade)").in("id", QStringList{"p1", "p3"}).list());
  // Commas, colons, brackets and the ampersand between parameters stand unencoded here, and the
  // space after the comma in the select is gone.
  QVERIFY2(f.last().rawQuery.contains("select=id,s:students(grade)&id=in.(p1,p3)"), qPrintable(f.last().rawQuery));
}

// ---- embedded rows --------------------------------------------------------------------------

void TstRest::embeds_data() {
  // Rows are compared as dumped JSON, so the expected text has to list members in the order the
  // select names them.
  QTest::addColumn<Build>("build");
  QTest::addColumn<QStringList>("query");
  QTest::addColumn<QByteArray>("rows");

  // c2 has a null subject_id. Its embed comes back as null and the course itself stays in the
  // list.
  QTest::addRow("many-to-one under an alias")
      << Build([](auto& c) {
           return c.from("courses").select("id, subject:subjects(name)").in("id", QStringList{"c1", "c2"});
         })
      << QStringList{"select=id,subject:subjects(name)", "id=in.(c1,c2)"}
      << QByteArray(R"([{"id":"c1","subject":{"name":"Math"}},{"id":"c2","subject":null}])");
  // Follows two keys in a row: e1 points to student p3, whose id is in turn the key to profile p3.
  // White space is dropped at every level.
  QTest::addRow("nested")
      << Build([](auto& c) {
           return c.from("enrollments")
               .select("id, student:students(student_number, profile:profiles(full_name))")
               .eq("id", "e1");
         })
      << QStringList{"select=id,student:students(student_number,profile:profiles(full_name))", "id=eq.e1"}
      << QByteArray(R"([{"id":"e1","student":{"student_number":"S-3","profile":{"full_name":"أحمد خليل"}}}])");
  // courses refers to profiles through teacher_id and created_by, so each embed says which key it
  // means. The first names the constraint and the second the column, and c1 gives p1 and p2 for
  // them.
  QTest::addRow("hint by constraint and by column")
      << Build([](auto& c) {
           return c.from("courses")
               .select("id, teacher:profiles!courses_teacher_id_fkey(full_name), creator:profiles!created_by(full_name)")
               .eq("id", "c1");
         })
      << QStringList{"select=id,teacher:profiles!courses_teacher_id_fkey(full_name),creator:profiles!created_by(full_name)",
                     "id=eq.c1"}
      << QByteArray(R"([{"id":"c1","teacher":{"full_name":"Ahmed Saleh"},"creator":{"full_name":"Sara Odeh"}}])");
  // Naming the key column in place of the table also settles which relation is meant, with no need
  // for a hint.
  QTest::addRow("through the key column")
      << Build([](auto& c) { return c.from("courses").select("id, teacher:teacher_id(full_name)").eq("id", "c3"); })
      << QStringList{"select=id,teacher:teacher_id(full_name)", "id=eq.c3"}
      << QByteArray(R"([{"id":"c3","teacher":{"full_name":"Sara Odeh"}}])");
  // Here the key sits on the other table, so a course can have many enrollments. A course without
  // any, like c3, gets an empty list and not null.
  QTest::addRow("one-to-many as a list")
      << Build([](auto& c) {
           return c.from("courses").select("id, enrollments(id, status)").in("id", QStringList{"c1", "c3"});
         })
      << QStringList{"select=id,enrollments(id,status)", "id=in.(c1,c3)"}
      << QByteArray(R"([{"id":"c1","enrollments":[{"id":"e1","status":"active"},{"id":"e2","status":"active"}]},)"
                    R"({"id":"c3","enrollments":[]}])");
  // students.id is primary key and foreign key at once, so a profile has at most one student row.
  // The embed is therefore an object or null, not a list; p2 is a teacher and has none.
  QTest::addRow("one-to-one back through a primary key")
      << Build([](auto& c) {
           return c.from("profiles").select("id, students(student_number)").in("id", QStringList{"p2", "p3"});
         })
      << QStringList{"select=id,students(student_number)", "id=in.(p2,p3)"}
      << QByteArray(R"([{"id":"p2","students":null},{"id":"p3","students":{"student_number":"S-3"}}])");
  QTest::addRow("star inside an embed") << Build([](auto& c) {
    return c.from("courses").select("id, subject:subjects(*)").eq("id", "c3");
  }) << QStringList{"select=id,subject:subjects(*)", "id=eq.c3"}
                                        << QByteArray(R"([{"id":"c3","subject":{"id":"sub2","name":"Science"}}])");
  // Naming the embed moves filter, order and limit onto the embedded rows. c1 has e1 and e2, both
  // active; descending by id and cut to one leaves e2. None of this would remove c1 itself.
  QTest::addRow("embedded filter, order and limit")
      << Build([](auto& c) {
           return c.from("courses")
               .select("id, enrollments(id)")
               .eq("id", "c1")
               .eq("enrollments.status", "active")
               .order("id", Order::Descending, "enrollments")
               .limit(1, "enrollments");
         })
      << QStringList{"select=id,enrollments(id)", "id=eq.c1", "enrollments.status=eq.active",
                     "enrollments.order=id.desc.nullslast", "enrollments.limit=1"}
      << QByteArray(R"([{"id":"c1","enrollments":[{"id":"e2"}]}])");
  // The embed's name goes in front of or. Within c1, e1 is active and belongs to p3, so it fails
  // both branches, while e2 belongs to p4.
  QTest::addRow("embedded or") << Build([](auto& c) {
    return c.from("courses")
        .select("id, enrollments(id)")
        .eq("id", "c1")
        .orFilter("status.eq.cancelled,student_id.eq.p4", "enrollments");
  }) << QStringList{"select=id,enrollments(id)", "id=eq.c1", "enrollments.or=(status.eq.cancelled,student_id.eq.p4)"}
                               << QByteArray(R"([{"id":"c1","enrollments":[{"id":"e2"}]}])");
  // With !inner a parent needs at least one embedded row left after filtering. Only c2 has a
  // cancelled enrollment, so c1 and c3 go; a plain embed would keep them with empty lists.
  QTest::addRow("inner embed drops parents") << Build([](auto& c) {
    return c.from("courses").select("id, enrollments!inner(id)").eq("enrollments.status", "cancelled");
  }) << QStringList{"select=id,enrollments!inner(id)", "enrollments.status=eq.cancelled"}
                                             << QByteArray(R"([{"id":"c2","enrollments":[{"id":"e3"}]}])");
  // The filter names the embed's alias instead of a column and tests whether it holds a row. c2
  // has no subject and is dropped, much as !inner would do.
  QTest::addRow("parent filtered on a present embed")
      << Build([](auto& c) {
           return c.from("courses").select("id, subject:subjects(name)").notFilter("subject", "is", "null");
         })
      << QStringList{"select=id,subject:subjects(name)", "subject=not.is.null"}
      << QByteArray(R"([{"id":"c1","subject":{"name":"Math"}},{"id":"c3","subject":{"name":"Science"}}])");
}

void TstRest::embeds() {
  QFETCH(Build, build);
  QFETCH(QStringList, query);
  QFETCH(QByteArray, rows);
  RestFixture f;
  JsonList got = testing::await(build(*f.client).list());
  QCOMPARE(f.lastQuery(), query);
  QCOMPARE(dumpRows(got), rows);
}

// ---- exactly one, at most one ---------------------------------------------------------------

void TstRest::oneRow_data() {
  // The row marked nobody-but-p1 is no real role: oneRow() turns it into a filter on the id to get
  // exactly one match. The other roles are used as they are, with admin matching no profile and
  // teacher matching two.
  QTest::addColumn<bool>("maybe");
  QTest::addColumn<QString>("role");
  QTest::addColumn<QString>("outcome");  // an id, "none", or the failure's details

  QTest::addRow("single, one row") << false << "nobody-but-p1"
                                   << "p1";
  QTest::addRow("single, no row") << false << "admin"
                                  << "The result contains 0 rows";
  QTest::addRow("single, two rows") << false << "teacher"
                                    << "The result contains 2 rows";
  QTest::addRow("maybe, one row") << true << "nobody-but-p1"
                                  << "p1";
  QTest::addRow("maybe, no row") << true << "admin"
                                 << "none";
  // Allowing no row does not allow several: two matches fail for maybeSingle() just as for
  // single().
  QTest::addRow("maybe, two rows") << true << "teacher"
                                   << "The result contains 2 rows";
}

// Brings every outcome down to one text, so that the same comparison at the end serves an id, an
// empty result and a failure.
void TstRest::oneRow() {
  QFETCH(bool, maybe);
  QFETCH(QString, role);
  QFETCH(QString, outcome);
  RestFixture f;
  auto query = f.client->from("profiles").select("id");
  // The result of eq is not used: the filter is added to the builder in place.
  if (role == QLatin1String("nobody-but-p1")) query.eq("id", "p1");
  else query.eq("role", role);

  QString got;
  std::exception_ptr error;
  if (maybe) {
    try {
      auto row = testing::await(query.maybeSingle());
      // An empty optional is how maybeSingle() reports that nothing matched, and it stands for the
      // "none" of the table.
      got = row ? tx::textOf(*row, "id") : QStringLiteral("none");
    } catch (...) {
      error = std::current_exception();
    }
  } else {
    try {
      got = tx::textOf(testing::await(query.single()), "id");
    } catch (...) {
      error = std::current_exception();
    }
  }
  // Both forms ask for a single object, which the backend refuses for zero rows as well as for
  // two. Turning the zero case into an empty result is therefore the client's work.
  QCOMPARE(f.last().header("accept"), QByteArray("application/vnd.pgrst.object+json"));
  if (error) {
    const auto e = postgrest(error);
    // The message names the type that did arrive, and stops the test before e is dereferenced.
    QVERIFY2(e, qPrintable(tx::describe(error).text));
    QCOMPARE(e->code(), QStringLiteral("PGRST116"));
    QCOMPARE(e->status(), 406);
    QCOMPARE(e->message(), QStringLiteral("JSON object requested, multiple (or no) rows returned"));
    // The row count appears only in the details. Code, status and message are the same for none
    // and for too many, so the details are what the table compares.
    got = tx::textOf(e->details());
  }
  QCOMPARE(got, outcome);
}

// ---- writes -----------------------------------------------------------------------------------

void TstRest::insertReadsBackDefaultsAndEmbeds() {
  // Sends only two columns and reads back values which the backend must have supplied: a new id,
  // the defaults, and a row reached through a key.
  RestFixture f;
  Json row = testing::await(f.client->from("courses")
                                .insert(Json{{"title", "Biology"}, {"teacher_id", "p2"}})
                                .select("id, title, is_published, created_at, teacher:profiles!teacher_id(full_name)")
                                .single());
  const auto& req = f.last();
  QCOMPARE(req.method, QStringLiteral("POST"));
  QCOMPARE(f.lastQuery(),
           QStringList{"select=id,title,is_published,created_at,teacher:profiles!teacher_id(full_name)"});
  // Calling select after insert is what asks for the stored row. Without it the client prefers
  // return=minimal, as the next test shows.
  QCOMPARE(req.header("prefer"), QByteArray("return=representation"));
  QCOMPARE(req.header("content-type"), QByteArray("application/json"));
  // Members are sent in the order they were written, and columns that were not given are left out
  // instead of being sent as null, which would suppress their defaults.
  QCOMPARE(req.body, QByteArray(R"({"title":"Biology","teacher_id":"p2"})"));

  // No id was sent, so the backend has to make one, and it must parse as a UUID.
  QVERIFY(!QUuid::fromString(tx::textOf(row, "id")).isNull());
  QCOMPARE(tx::textOf(row, "title"), QStringLiteral("Biology"));
  QVERIFY(row["is_published"] == Json(false));
  // The seed's default now() is worked out at insert time and written as a time in UTC, not stored
  // as that text.
  QVERIFY2(tx::textOf(row, "created_at").endsWith("+00:00"), qPrintable(tx::textOf(row, "created_at")));
  QCOMPARE(tx::dumpJson(row["teacher"]), QByteArray(R"({"full_name":"Sara Odeh"})"));
  QCOMPARE(f.backend.db().rowsWhere("courses", "title", "Biology").size(), 1);
}

// Follows one subject table through an insert, a change and a delete, none of which calls select.
void TstRest::minimalWritesAskForNothing() {
  RestFixture f;
  testing::await(f.client->from("subjects").insert(Json{{"id", "sub3"}, {"name", "Art"}}).execute());
  QCOMPARE(f.last().header("prefer"), QByteArray("return=minimal"));
  QVERIFY(f.last().query.isEmpty());

  // Without a select even list() gives no rows, though a row was changed. An empty list here must
  // not be read as nothing matched.
  JsonList none = testing::await(f.client->from("subjects").update(Json{{"name", "Arts"}}).eq("id", "sub3").list());
  QVERIFY(none.isEmpty());
  QCOMPARE(f.last().method, QStringLiteral("PATCH"));
  QCOMPARE(f.lastQuery(), QStringList{"id=eq.sub3"});
  QCOMPARE(f.last().header("prefer"), QByteArray("return=minimal"));

  testing::await(f.client->from("subjects").remove().eq("id", "sub1").execute());
  QCOMPARE(f.last().method, QStringLiteral("DELETE"));
  QVERIFY(f.last().body.isEmpty());

  // The stored rows are the proof that the writes took effect, as the replies said nothing: sub1
  // is gone and sub3 carries its second name.
  QCOMPARE(dumpRows(f.backend.db().rows("subjects")),
           QByteArray(R"([{"id":"sub2","name":"Science"},{"id":"sub3","name":"Arts"}])"));
}

// Rows of one bulk insert may name different columns. The client sends the union in order of first
// appearance: id and title from the first row, then grade from the second.
void TstRest::bulkInsertNamesItsColumns() {
  RestFixture f;
  Json rows = Json::array({Json{{"id", "c8"}, {"title", "Art"}}, Json{{"id", "c9"}, {"grade", "12"}}});
  JsonList got = testing::await(f.client->from("courses").insert(rows).select("id,title,grade").list());
  QCOMPARE(f.lastQuery(), (QStringList{"select=id,title,grade", "columns=id,title,grade"}));
  // A column that a row lacks but the columns parameter names is stored as null.
  QCOMPARE(dumpRows(got),
           QByteArray(R"([{"id":"c8","title":"Art","grade":null},{"id":"c9","title":null,"grade":"12"}])"));
}

// A write with a select can embed related rows just as a read can.
void TstRest::updateAndDeleteReadBack() {
  RestFixture f;
  JsonList updated = testing::await(f.client->from("courses")
                                        .update(Json{{"grade", "12"}})
                                        .eq("teacher_id", "p1")
                                        .select("id, grade, subject:subjects(name)")
                                        .list());
  // The rows come back as they are after the change, so both show grade 12, c1 having had 10 and
  // c2 11.
  QCOMPARE(f.last().header("prefer"), QByteArray("return=representation"));
  QCOMPARE(
      dumpRows(updated),
      QByteArray(R"([{"id":"c1","grade":"12","subject":{"name":"Math"}},{"id":"c2","grade":"12","subject":null}])"));

  // A delete reads back the row as it was before it went, so the title is still there although the
  // table no longer holds c3.
  Json removed = testing::await(f.client->from("courses").remove().eq("id", "c3").select("id, title").single());
  QCOMPARE(tx::dumpJson(removed), QByteArray(R"({"id":"c3","title":"Chemistry"})"));
  QCOMPARE(idsOf(f.backend.db().rows("courses")), (QStringList{"c1", "c2"}));
}

// The filter matches c1 and c2, but single() allows one row. The refusal has to undo the whole
// update, not merely withhold the reply.
void TstRest::singularWriteOfManyRowsChangesNothing() {
  RestFixture f;
  auto error = testing::errorOf(
      f.client->from("courses").update(Json{{"grade", "12"}}).eq("teacher_id", "p1").select("id").single());
  const auto e = postgrest(error);
  QVERIFY(e);
  QCOMPARE(e->code(), QStringLiteral("PGRST116"));
  QCOMPARE(tx::textOf(e->details()), QStringLiteral("The result contains 2 rows"));
  // No seed course has grade 12, so finding none now shows that neither row kept the change.
  QCOMPARE(f.backend.db().rowsWhere("courses", "grade", "12").size(), 0);
}

void TstRest::upsert_data() {
  // An empty onConflict sends no on_conflict parameter and leaves the primary key to decide what
  // counts as a duplicate. The last two columns hold what the reply gives and what the table holds
  // afterwards, which differ when a duplicate is ignored.
  QTest::addColumn<Json>("values");
  QTest::addColumn<QString>("onConflict");
  QTest::addColumn<bool>("ignore");
  QTest::addColumn<QStringList>("query");
  QTest::addColumn<QByteArray>("prefer");
  QTest::addColumn<QByteArray>("returned");
  QTest::addColumn<QByteArray>("stored");

  QTest::addRow("merge on the primary key")
      << Json{{"id", "sub1"}, {"name", "Mathematics"}} << QString() << false << QStringList{"select=id,name"}
      << QByteArray("resolution=merge-duplicates,return=representation")
      << QByteArray(R"([{"id":"sub1","name":"Mathematics"}])")
      << QByteArray(R"([{"id":"sub1","name":"Mathematics"},{"id":"sub2","name":"Science"}])");
  // The name decides here: Math already belongs to sub1, so that row is overwritten, its id
  // included. It becomes x and keeps its place in the table instead of a third row being added.
  QTest::addRow("merge on another unique column")
      << Json{{"id", "x"}, {"name", "Math"}} << "name" << false << QStringList{"select=id,name", "on_conflict=name"}
      << QByteArray("resolution=merge-duplicates,return=representation") << QByteArray(R"([{"id":"x","name":"Math"}])")
      << QByteArray(R"([{"id":"x","name":"Math"},{"id":"sub2","name":"Science"}])");
  // An ignored row is neither changed nor returned, so the reply is an empty list and sub1 keeps
  // its name.
  QTest::addRow("ignore a duplicate") << Json{{"id", "sub1"}, {"name", "Other"}} << "id" << true
                                      << QStringList{"select=id,name", "on_conflict=id"}
                                      << QByteArray("resolution=ignore-duplicates,return=representation")
                                      << QByteArray("[]")
                                      << QByteArray(R"([{"id":"sub1","name":"Math"},{"id":"sub2","name":"Science"}])");
  // With no conflict a merge is an ordinary insert, and the row is added at the end.
  QTest::addRow("insert a new row")
      << Json{{"id", "sub3"}, {"name", "Art"}} << QString() << false << QStringList{"select=id,name"}
      << QByteArray("resolution=merge-duplicates,return=representation")
      << QByteArray(R"([{"id":"sub3","name":"Art"}])")
      << QByteArray(R"([{"id":"sub1","name":"Math"},{"id":"sub2","name":"Science"},{"id":"sub3","name":"Art"}])");
}

void TstRest::upsert() {
  QFETCH(Json, values);
  QFETCH(QString, onConflict);
  QFETCH(bool, ignore);
  QFETCH(QStringList, query);
  QFETCH(QByteArray, prefer);
  QFETCH(QByteArray, returned);
  QFETCH(QByteArray, stored);
  RestFixture f;
  // upsert goes out as a POST like insert; the Prefer header and on_conflict are what make the
  // difference.
  JsonList got = testing::await(f.client->from("subjects").upsert(values, onConflict, ignore).select("id,name").list());
  QCOMPARE(f.last().method, QStringLiteral("POST"));
  QCOMPARE(f.lastQuery(), query);
  QCOMPARE(f.last().header("prefer"), prefer);
  QCOMPARE(dumpRows(got), returned);
  QCOMPARE(dumpRows(f.backend.db().rows("subjects")), stored);
}

// ---- failures ---------------------------------------------------------------------------------

void TstRest::errors_data() {
  // An attempt runs its query to the end and hands back the exception, or null if nothing failed.
  // The other columns are the fields the client has to carry over from the reply unchanged.
  QTest::addColumn<Attempt>("attempt");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("details");
  QTest::addColumn<QString>("hint");

  QTest::addRow("unknown table") << Attempt([](auto& c) { return testing::errorOf(c.from("nope").select().list()); })
                                 << 404 << "PGRST205"
                                 << "Could not find the table 'public.nope' in the schema cache"
                                 << ""
                                 << "";
  QTest::addRow("unknown column") << Attempt([](auto& c) {
    return testing::errorOf(c.from("profiles").select("id, nope").list());
  }) << 400 << "42703"
                                  << "column profiles.nope does not exist"
                                  << ""
                                  << "";
  // The column is checked when it appears in a filter too, with the same answer as in a select.
  // Otherwise a misspelt filter would quietly match nothing.
  QTest::addRow("unknown filter column") << Attempt([](auto& c) {
    return testing::errorOf(c.from("profiles").select().eq("nope", 1).list());
  }) << 400 << "42703"
                                         << "column profiles.nope does not exist"
                                         << ""
                                         << "";
  // profiles declares its columns in the seed. A write naming another column is refused as
  // PGRST204, where a read of an unknown column gives 42703.
  QTest::addRow("unknown column written to a declared table")
      << Attempt([](auto& c) {
           return testing::errorOf(c.from("profiles").insert(Json{{"nope", 1}}).execute());
         })
      << 400 << "PGRST204"
      << "Could not find the 'nope' column of 'profiles' in the schema cache"
      << ""
      << "";
  QTest::addRow("duplicate primary key") << Attempt([](auto& c) {
    return testing::errorOf(c.from("profiles").insert(Json{{"id", "p1"}}).execute());
  }) << 409 << "23505"
                                         << R"(duplicate key value violates unique constraint "profiles_pkey")"
                                         << "Key (id)=(p1) already exists."
                                         << "";
  // e1 already joins c1 and p3. The constraint's name is made of the table, both columns and the
  // ending _key, and the details list columns and values in the same order.
  QTest::addRow("duplicate unique pair")
      << Attempt([](auto& c) {
           return testing::errorOf(
               c.from("enrollments").insert(Json{{"course_id", "c1"}, {"student_id", "p3"}}).select().single());
         })
      << 409 << "23505"
      << R"(duplicate key value violates unique constraint "enrollments_course_id_student_id_key")"
      << "Key (course_id, student_id)=(c1, p3) already exists."
      << "";
  // Two keys lead from courses to profiles and the select gives no hint, so the backend does not
  // pick one. The status is 300, which the client must treat as a failure although it is below
  // 400.
  QTest::addRow("ambiguous embed")
      << Attempt([](auto& c) { return testing::errorOf(c.from("courses").select("id, profiles(full_name)").list()); })
      << 300 << "PGRST201"
      << "Could not embed because more than one relationship was found for 'courses' and 'profiles'"
      << ""
      << "Try changing 'profiles' to one of the constraint names with an ! hint";
  QTest::addRow("no relationship")
      << Attempt([](auto& c) { return testing::errorOf(c.from("subjects").select("id, profiles(id)").list()); }) << 400
      << "PGRST200"
      << "Could not find a relationship between 'subjects' and 'profiles' in the schema cache"
      << "Searched for a foreign key relationship between 'subjects' and 'profiles' in the schema 'public', but no "
         "matches were found."
      << "";
  QTest::addRow("bad filter value") << Attempt([](auto& c) {
    return testing::errorOf(c.from("courses").select().gt("price", "cheap").list());
  }) << 400 << "22P02"
                                    << R"(invalid input syntax for type bigint: "cheap")"
                                    << ""
                                    << "";
  // The procedure is registered in errors(). It is the case where all five fields are filled, so a
  // dropped or swapped one would show.
  QTest::addRow("procedure error keeps every field")
      << Attempt([](auto& c) { return testing::errorOf(c.rpc("fails")); }) << 400 << "P0001"
      << "boom"
      << "the details"
      << "the hint";
  // With no JSON to read, the client fills the fields from what it has: the status as code, the
  // body as message, and the standard phrase for 502 as details.
  QTest::addRow("error body that is no JSON")
      << Attempt([](auto& c) { return testing::errorOf(c.rpc("gateway")); }) << 502 << "502"
      << "upstream is down"
      << "Bad Gateway"
      << "";
}

void TstRest::errors() {
  QFETCH(Attempt, attempt);
  QFETCH(int, status);
  QFETCH(QString, code);
  QFETCH(QString, message);
  QFETCH(QString, details);
  QFETCH(QString, hint);
  RestFixture f;
  // Both procedures are registered for every row, although just two rows call them, so that an
  // attempt needs nothing but the client.
  f.backend.registerRpc("fails", [](const Json&, const lb::Caller&) {
    return lb::postgrestError(400, "P0001", "boom", "the details", "the hint");
  });
  f.backend.registerRpc("gateway",
                        [](const Json&, const lb::Caller&) { return lb::Reply::text(502, "upstream is down"); });

  std::exception_ptr error = attempt(*f.client);
  const auto e = postgrest(error);
  QVERIFY2(e, error ? qPrintable(tx::describe(error).typeName) : "no failure");
  QCOMPARE(e->status(), status);
  QCOMPARE(e->code(), code);
  QCOMPARE(e->message(), message);
  QCOMPARE(tx::textOf(e->details()), details);
  QCOMPARE(tx::textOf(e->hint()), hint);
  // A refusal with a proper error is an answer, so it must not be listed among the requests the
  // backend could not read.
  QVERIFY(f.backend.unhandled().isEmpty());
}

// A failure below HTTP has no PostgREST fields, so it has to reach the caller under its own type,
// for table reads and procedures alike.
void TstRest::transportFailurePassesThrough() {
  QTcpServer probe;
  QVERIFY(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  // Listening briefly lets the system choose a free port. Once closed, nothing listens there, and
  // connecting is refused at once instead of waiting for a timeout.
  probe.close();
  tx::MemorySecureStore secrets;
  tx::BackendClient client(QStringLiteral("http://127.0.0.1:%1").arg(port), "key", secrets);
  QCOMPARE(testing::failureOf(client.from("courses").select().list()).typeName, QStringLiteral("SocketException"));
  QCOMPARE(testing::failureOf(client.rpc("anything")).typeName, QStringLiteral("SocketException"));
}

// A read of 200,000 rows (twice a large course's students) is taken apart away from the UI thread: a
// timer on it keeps firing, the UI thread never working in one go for anything near what the
// decoding costs when done at once, and the rows come back whole. A large reply that is no JSON
// still fails as one. Both sides are the UI thread's own processor time, which a busy machine
// stretches for neither: a wall-clock pause would also count the time other programs had the core.
void TstRest::largeRepliesLeaveTheUiThreadFree_data() {
  QTest::addColumn<QString>("path");
  // Only the last part of the path is passed to the client, so that the address it builds has to
  // match the one the interceptor answers.
  QTest::addRow("table read") << QStringLiteral("/rest/v1/students_big");
  QTest::addRow("remote procedure") << QStringLiteral("/rest/v1/rpc/students_big");
}

void TstRest::largeRepliesLeaveTheUiThreadFree() {
  QFETCH(QString, path);
  const int count = 200000;
  QByteArray body = "[";
  for (int i = 0; i < count; ++i) {
    if (i) body += ',';
    body += R"({"id":"s)" + QByteArray::number(i) + R"(","full_name":"طالب )" + QByteArray::number(i) +
            R"(","status":"active","fee":120.5,"paid":40,"start_date":"2026-09-01","notes":null})";
  }
  body += ']';
  // A smaller body would not reach the size for pool decoding, and the test would then measure
  // something else.
  QVERIFY(body.size() >= tx::kPoolDecodeBytes);
  // The faster of two runs: the first also pays for fresh memory.
  qint64 decodeAtOnce = std::numeric_limits<qint64>::max();
  // This is the yardstick: decoding on the calling thread, in the same process and on the same
  // bytes. Taking the minimum makes the limit below stricter, as a slow first run cannot raise it.
  for (int run = 0; run < 2; ++run) {
    const qint64 start = uiThreadCpuMicros();
    QCOMPARE(tx::decodeRows(body).size(), count);
    decodeAtOnce = std::min(decodeAtOnce, uiThreadCpuMicros() - start);
  }

  testing::BackendFixture fx;
  // Dropping the closing bracket leaves every row intact, so the fault shows only at the very end
  // of the body.
  const QByteArray broken = body.left(body.size() - 1);
  // The interceptor answers before the backend's own tables do, so students_big needs no seed.
  // Returning nullopt lets any other request through to the normal handling.
  fx.backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.path == path) return lb::Reply::text(200, body, "application/json");
    if (r.path == path + QStringLiteral("_broken")) return lb::Reply::text(200, broken, "application/json");
    return std::nullopt;
  });
  const bool rpc = path.contains(QStringLiteral("/rpc/"));
  const QString name = path.section(QLatin1Char('/'), -1);

  qint64 longestPause = 0;
  qint64 lastTick = -1;
  QTimer ticker;
  ticker.setInterval(1);
  // The timer fires only when this thread gets back to its event loop. The processor time between
  // two ticks is thus the work done without a break, and the largest such gap is kept.
  connect(&ticker, &QTimer::timeout, this, [&] {
    const qint64 now = uiThreadCpuMicros();
    if (lastTick >= 0) longestPause = std::max(longestPause, now - lastTick);
    lastTick = now;
  });
  // Set before the timer starts, so that work done ahead of the first tick counts as well.
  lastTick = uiThreadCpuMicros();
  ticker.start();
  JsonList rows;
  Json result;
  if (rpc) result = testing::await(fx.client->rpc(name));
  else rows = testing::await(fx.client->from(name).select().list());
  // The rows may have come back right after a pause, before the next tick.
  longestPause = std::max(longestPause, uiThreadCpuMicros() - lastTick);
  ticker.stop();
  // A procedure gives one Json value, so its list is taken apart here and the checks below can
  // serve both paths.
  if (rpc) rows = tx::objectsOf(result);

  QCOMPARE(rows.size(), count);
  // The last row is compared because pieces joined in the wrong order or cut short would show
  // there; its number is 199999.
  QCOMPARE(tx::textOf(rows.last(), "full_name"), QStringLiteral("طالب %1").arg(count - 1));
  // The limit is relative, so it holds on fast and slow machines. If decoding at once takes
  // 300,000 us, no single stretch may reach 200,000 us; decoding on this thread would go over it.
  QVERIFY2(longestPause < decodeAtOnce * 2 / 3,
           qPrintable(QStringLiteral("the UI thread worked %1 us in one go; decoding at once takes %2 us")
                          .arg(longestPause)
                          .arg(decodeAtOnce)));

  const QString brokenName = name + QStringLiteral("_broken");
  // The failure must also find its way back from the pool to the caller, under the same type a
  // small malformed reply gives.
  const auto failure = rpc ? testing::failureOf(fx.client->rpc(brokenName))
                           : testing::failureOf(fx.client->from(brokenName).select().list());
  QCOMPARE(failure.typeName, QStringLiteral("FormatException"));
}

// ---- remote procedures ------------------------------------------------------------------------

void TstRest::rpc_data() {
  // Parameters and the expected result are kept apart from the raw bytes, so a row can show both
  // what was sent and how the answer was read.
  QTest::addColumn<Json>("params");
  QTest::addColumn<QByteArray>("replyBody");
  QTest::addColumn<QByteArray>("sentBody");
  QTest::addColumn<QByteArray>("result");

  // The result has to keep 12.0 as a real; turning it into 12 would fail the byte comparison.
  QTest::addRow("object") << Json{{"p_id", "c1"}} << QByteArray(R"({"ok":true,"n":12.0})")
                          << QByteArray(R"({"p_id":"c1"})") << QByteArray(R"({"ok":true,"n":12.0})");
  QTest::addRow("list") << Json{{"p_ids", {1, 2}}} << QByteArray(R"([{"a":1},2,"x"])")
                        << QByteArray(R"({"p_ids":[1,2]})") << QByteArray(R"([{"a":1},2,"x"])");
  QTest::addRow("scalar") << Json::object() << QByteArray("42") << QByteArray("{}") << QByteArray("42");
  // Null parameters are sent as an empty object, the same as Json::object(), and never as the text
  // null.
  QTest::addRow("text") << Json() << QByteArray(R"("done")") << QByteArray("{}") << QByteArray(R"("done")");
  QTest::addRow("null") << Json::object() << QByteArray("null") << QByteArray("{}") << QByteArray("null");
  // An empty replyBody makes the procedure answer 204 without a body, which the client reports as
  // a null value and not as malformed JSON.
  QTest::addRow("empty body") << Json::object() << QByteArray() << QByteArray("{}") << QByteArray("null");
}

void TstRest::rpc() {
  QFETCH(Json, params);
  QFETCH(QByteArray, replyBody);
  QFETCH(QByteArray, sentBody);
  QFETCH(QByteArray, result);
  RestFixture f;
  // The body is captured by copy, so the procedure holds its own bytes whenever the request comes
  // in.
  f.backend.registerRpc("proc", [replyBody](const Json&, const lb::Caller&) {
    return replyBody.isEmpty() ? lb::Reply::empty(204) : lb::Reply::text(200, replyBody, "application/json");
  });
  Json got = testing::await(f.client->rpc("proc", params));
  QCOMPARE(tx::dumpJson(got), result);
  QCOMPARE(f.last().method, QStringLiteral("POST"));
  QCOMPARE(f.last().path, QStringLiteral("/rest/v1/rpc/proc"));
  QCOMPARE(f.last().body, sentBody);
  QCOMPARE(f.last().header("content-type"), QByteArray("application/json"));
}

// With nobody signed in, the key goes out twice: as apikey and as the bearer token. Tables and
// procedures are checked apart, and both must agree.
void TstRest::signedOutSendsTheKeyAsBearer() {
  RestFixture f;
  f.backend.registerRpcResult("proc", Json());
  const QByteArray key = f.backend.publishableKey().toUtf8();
  testing::await(f.client->from("subjects").select().list());
  QCOMPARE(f.last().header("apikey"), key);
  QCOMPARE(f.last().header("authorization"), "Bearer " + key);
  testing::await(f.client->rpc("proc"));
  QCOMPARE(f.last().header("apikey"), key);
  QCOMPARE(f.last().header("authorization"), "Bearer " + key);

  // A missing procedure is the backend's 404, not a transport failure.
  const auto e = postgrest(testing::errorOf(f.client->rpc("missing")));
  QVERIFY(e);
  QCOMPARE(e->code(), QStringLiteral("PGRST202"));
  QCOMPARE(e->status(), 404);
}

// ---- decoding ---------------------------------------------------------------------------------

void TstRest::decodeRows_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QByteArray>("rows");  // empty: a FormatException

  QTest::addRow("rows keep 12 and 12.0 apart")
      << QByteArray(R"([{"a":12,"b":12.0}, {"a":null}])") << QByteArray(R"([{"a":12,"b":12.0},{"a":null}])");
  QTest::addRow("empty list") << QByteArray("[]") << QByteArray("[]");
  // A body of white space alone counts as no rows, while a body cut off in the middle is an error.
  QTest::addRow("no body") << QByteArray(" \n") << QByteArray("[]");
  QTest::addRow("malformed") << QByteArray(R"([{"a":1)") << QByteArray();
  // A single object is valid JSON but no list of rows, so it is refused rather than wrapped into a
  // list.
  QTest::addRow("no list") << QByteArray(R"({"a":1})") << QByteArray();
}

void TstRest::decodeRows() {
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, rows);
  // Empty bytes mark an expected failure. They cannot be confused with an empty result, which is
  // the two bytes [].
  if (rows.isEmpty()) {
    QVERIFY_THROWS_EXCEPTION(tx::FormatException, tx::decodeRows(body));
  } else {
    QCOMPARE(dumpRows(tx::decodeRows(body)), rows);
  }
}

// A large reply is taken apart in pieces side by side: whatever its rows hold (commas, brackets and
// quotes inside strings, nested lists, values that are no objects, white space between rows), the
// rows come back as one decoding at once gives them; a reply broken anywhere fails as a whole.
void TstRest::largeRepliesDecodeAsAtOnce_data() {
  QTest::addColumn<QByteArray>("row");   // one row, repeated until the reply is large
  QTest::addColumn<QByteArray>("tail");  // put after the array
  QTest::addColumn<bool>("fails");
  QTest::addRow("plain rows") << QByteArray(R"({"id":"s1","fee":120.5,"paid":40,"n":12.0})") << QByteArray() << false;
  // Each string holds characters that would end a row or the array if they stood outside quotes.
  // The escaped quote and the escaped backslash test where a string really ends: in "\\" the
  // second quote does close it.
  QTest::addRow("separators inside strings")
      << QByteArray(R"({"a":"x, y], {z}","b":"quote \" and , comma","c":"\\","d":"]},[{"})") << QByteArray() << false;
  // White space after the closing bracket is allowed, unlike the text in the tail of a later case.
  QTest::addRow("nested lists and objects")
      << QByteArray(R"({"list":[1,[2,{"k":[3,","]}]],"o":{"p":{"q":null}}})") << QByteArray("\n ") << false;
  // One repeat holds four values here, not one, so the number of rows is four times the number of
  // repeats.
  QTest::addRow("values that are no objects, spaced")
      << QByteArray(" 12 ,\n\t\"text, with comma\" , [1,2] ,null") << QByteArray() << false;
  // The array is one level of its own: rows one short of the limit fit, rows past it fail however
  // the reply is taken apart.
  QTest::addRow("rows nested to the limit")
      << QByteArray(tx::kMaxJsonDepth - 1, '[') + QByteArray(tx::kMaxJsonDepth - 1, ']') << QByteArray() << false;
  QTest::addRow("rows nested past the limit")
      << QByteArray(tx::kMaxJsonDepth + 1, '[') + QByteArray(tx::kMaxJsonDepth + 1, ']') << QByteArray() << true;
  // The array itself is complete and only what follows it is wrong, so every row has to be read
  // and the tail checked too.
  QTest::addRow("something after the array") << QByteArray(R"({"a":1})") << QByteArray(",{}") << true;
  // The row has three quotes, so each repeat flips what counts as inside a string, and the places
  // where rows seem to end shift with it.
  QTest::addRow("an unclosed string") << QByteArray(R"({"a":"open})") << QByteArray() << true;
  // The row brings its own comma and the loop adds another, giving two in a row between objects
  // and one before the closing bracket.
  QTest::addRow("an empty row between commas") << QByteArray(R"({"a":1},)") << QByteArray() << true;
}

// Decodes one body three ways: at once, in pieces off the thread, and as kept row texts. The first
// is the measure for the other two, for rows and for failures.
void TstRest::largeRepliesDecodeAsAtOnce() {
  QFETCH(QByteArray, row);
  QFETCH(QByteArray, tail);
  QFETCH(bool, fails);
  QByteArray body = "  [";
  // Stops well past four times the pool size, so that the reply is large enough to be split.
  // Leading spaces before the array are part of the test.
  for (int i = 0; body.size() < 4 * tx::kPoolDecodeBytes + 1000; ++i) {
    if (i) body += ',';
    body += row;
  }
  body += ']' + tail;
  if (fails) {
    QVERIFY_THROWS_EXCEPTION(tx::FormatException, tx::decodeRows(body));
    QCOMPARE(testing::failureOf(tx::decodeRowsOffThread(body)).typeName, QStringLiteral("FormatException"));
    // The failure has to show although the rows are only kept as text. An empty reading has no
    // callbacks, so nothing but the decoding itself can fail here.
    QCOMPARE(testing::failureOf(tx::decodeRowTexts(body, {})).typeName, QStringLiteral("FormatException"));
    return;
  }
  const JsonList atOnce = tx::decodeRows(body);
  const JsonList inPieces = testing::await(tx::decodeRowsOffThread(body));
  QCOMPARE(inPieces.size(), atOnce.size());
  QCOMPARE(dumpRows(inPieces), dumpRows(atOnce));
  // Kept as their text, the rows parse back to the same values.
  const tx::ReadRowTexts texts = testing::await(tx::decodeRowTexts(body, {}));
  JsonList parsed;
  for (qsizetype i = 0; i < texts.rows.size(); ++i) parsed << texts.rows.row(i);
  QCOMPARE(dumpRows(parsed), dumpRows(atOnce));
}

// Rows kept as text: every row is read exactly once (on the pool for a large reply), the rows
// `read` refuses are left out, and what is kept carries its key and where it came from.
void TstRest::rowTextsAreReadOnceAndKeptAsSaid_data() {
  // The counts cover an empty list, a short one, and one big enough for the pool. The spacing goes
  // after the opening bracket, after each comma and before the closing bracket.
  QTest::addColumn<int>("count");
  QTest::addColumn<QByteArray>("spacing");
  QTest::addRow("empty") << 0 << QByteArray();
  QTest::addRow("empty, spaced") << 0 << QByteArray(" \n ");
  QTest::addRow("a few") << 5 << QByteArray();
  QTest::addRow("large, spaced") << 20000 << QByteArray("\n ");
}

void TstRest::rowTextsAreReadOnceAndKeptAsSaid() {
  QFETCH(int, count);
  QFETCH(QByteArray, spacing);
  QByteArray body = "[" + spacing;
  for (int i = 0; i < count; ++i) {
    if (i) body += "," + spacing;
    body += R"({"id":")" + QByteArray::number(i) + R"(","name":"a, ]} \"b\"","n":)" + QByteArray::number(i) + "}";
  }
  body += spacing + "]";
  // Guards the large case: should the pool size be raised, this fails instead of silently testing
  // the small path again.
  QVERIFY(count < 10000 || body.size() > 2 * tx::kPoolDecodeBytes);

  // On the pool several threads may count at once, hence atomics. The vector is sized up front
  // because atomics cannot be moved, and the shared pointer is captured by value so that the
  // counters live as long as the callback.
  auto reads = std::make_shared<std::vector<std::atomic_int>>(size_t(count));
  // Starts at -1 so that an empty reply reporting 0 rows can be told from a callback that was
  // never called.
  qsizetype sized = -1;
  tx::RowReading reading;
  reading.sized = [&sized](qsizetype n) { sized = n; };
  reading.read = [reads](qsizetype index, const Json& row) {
    ++(*reads)[size_t(index)];
    // Refuses the rows whose number leaves 1 when divided by 3. Of five rows, 1 and 4 go and 0, 2
    // and 3 stay. The index passed in counts all rows of the reply, refused ones included.
    return row.at("n").get<int>() % 3 != 1;  // every third row refused
  };
  const tx::ReadRowTexts read = testing::await(tx::decodeRowTexts(body, reading));
  QCOMPARE(sized, qsizetype(count));
  // A row that was skipped, or read again after being handed to the pool, would show as 0 or 2
  // here.
  for (const auto& n : *reads) QCOMPARE(n.load(), 1);
  QList<qsizetype> kept;
  for (int i = 0; i < count; ++i)
    if (i % 3 != 1) kept << i;
  QCOMPARE(read.rows.size(), kept.size());
  // keptFrom gives the place in the reply of each kept row, here 0, 2, 3 for five rows. It is
  // expected to be empty when no row was refused; from two rows on, row 1 always is.
  QCOMPARE(read.keptFrom, count > 1 ? kept : QList<qsizetype>());
  for (qsizetype at = 0; at < read.rows.size(); ++at) {
    const QString id = QString::number(kept.at(at));
    // Positions now count the kept rows only: for five rows, at = 1 has to give id 2. Key and row
    // text must have moved up together.
    QCOMPARE(read.rows.key(at), id);
    QCOMPARE(tx::textOf(read.rows.row(at), "id"), id);
    QCOMPARE(tx::textOf(read.rows.row(at), "name"), QStringLiteral("a, ]} \"b\""));
  }
  // A failure of the reading itself is its own, not a malformed reply.
  if (count > 0) {
    // The callback throws an error of its own type, possibly on a pool thread, and the caller has
    // to receive it unchanged.
    reading.read = [](qsizetype, const Json&) -> bool { throw tx::StateError(QStringLiteral("refused")); };
    QCOMPARE(testing::failureOf(tx::decodeRowTexts(body, reading)).typeName, QStringLiteral("StateError"));
  }
}

// The body is taken as it comes: what a redirect that the client follows carried is no part of the
// final answer, small or large.
void TstRest::followedRedirectGivesOnlyTheFinalBody() {
  testing::BackendFixture fx;
  // 21 characters repeated 20,000 times make 420,000 bytes, so the redirect's body is far larger
  // than the final answer and would be hard to miss if it were mixed in.
  const QByteArray moved = QByteArray("moved, see elsewhere ").repeated(20000);
  fx.backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
    if (r.path.endsWith(QStringLiteral("/moved"))) {
      lb::Reply reply = lb::Reply::text(302, moved);
      // The target is given as a path alone, so the client has to resolve it against the address
      // it asked first.
      reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/rest/v1/target?select=*")));
      return reply;
    }
    if (r.path.endsWith(QStringLiteral("/target"))) return lb::Reply::text(200, R"([{"id":"a"}])", "application/json");
    return std::nullopt;
  });
  const JsonList rows = testing::await(fx.client->from(QStringLiteral("moved")).select().list());
  // Any byte of the redirect's body in front of the list would make the JSON malformed, so this
  // one row shows that it was dropped.
  QCOMPARE(dumpRows(rows), QByteArray(R"([{"id":"a"}])"));
}

// ---- the local backend's own rules ------------------------------------------------------------

void TstRest::backendOrderingDefaultsAndPaging() {
  // Uses call() because the client always states where nulls go and pages with offset and limit,
  // so it cannot reach these defaults.
  RestFixture f;
  // Postgres puts nulls last ascending and first descending unless told.
  QCOMPARE(idsOfReply(call(f.backend, "GET", "profiles", {{"select", "id"}, {"order", "city.desc"}})),
           (QStringList{"p2", "p4", "p1", "p3"}));
  QCOMPARE(idsOfReply(call(f.backend, "GET", "profiles", {{"select", "id"}, {"order", "city"}})),
           (QStringList{"p3", "p1", "p4", "p2"}));
  QCOMPARE(idsOfReply(call(f.backend, "GET", "profiles", {{"select", "id"}, {"order", "city.asc.nullsfirst"}})),
           (QStringList{"p2", "p3", "p1", "p4"}));

  // Range counts from zero and includes both ends, so 1-2 leaves out p1 and p4. The total of 4
  // after the slash is there because an exact count was preferred.
  lb::Reply paged =
      call(f.backend, "GET", "profiles", {{"select", "id"}}, {{"Range", "1-2"}, {"Prefer", "count=exact"}});
  QCOMPARE(idsOfReply(paged), (QStringList{"p2", "p3"}));
  QCOMPARE(paged.headers, (Headers{{"Content-Range", "1-2/4"}}));

  // What the local parser cannot read is refused and listed.
  lb::Reply bad = call(f.backend, "GET", "profiles", {{"select", "id,data->>x"}});
  QCOMPARE(bad.status, 400);
  QCOMPARE(tx::textOf(tx::parseJson(bad.body), "code"), QStringLiteral("PGRST100"));
  QCOMPARE(f.backend.unhandled().size(), 1);
}

// A count asks the server for the number alone, so a cap on the rows of one reply (db-max-rows)
// cuts what a read lists but not what it counts; a refused count fails as a read does.
void TstRest::countsAreTheServersAndPassItsRowCap() {
  // The cap is set on the database, so it applies to lists however they are asked for.
  RestFixture f;
  f.backend.db().setMaxRows(1);
  // Two teachers exist, but the cap lets one through and nothing in the list tells that it was
  // cut.
  QCOMPARE(testing::await(f.client->from("profiles").select("id").eq("role", "teacher").list()).size(), 1);
  QCOMPARE(testing::await(f.client->from("profiles").select("id").eq("role", "teacher").count()), qint64(2));
  // A HEAD reply carries no body, so the rows are never sent and the number has to come from the
  // headers.
  QCOMPARE(f.last().method, QStringLiteral("HEAD"));
  QCOMPARE(f.lastQuery(), (QStringList{"select=id", "role=eq.teacher"}));
  QCOMPARE(f.last().header("prefer"), QByteArray("count=exact"));
  QCOMPARE(testing::await(f.client->from("profiles").select("id").count()), qint64(4));
  QCOMPARE(testing::await(f.client->from("profiles").select("id").eq("role", "nobody").count()), qint64(0));
  // A refused HEAD has no error body either, which is why only the status is compared here and not
  // the code or message.
  const auto refused = postgrest(testing::errorOf(f.client->from("profiles").select("id").eq("nope", "x").count()));
  QVERIFY(refused);
  QCOMPARE(refused->status(), 400);
  QVERIFY(f.backend.unhandled().isEmpty());
}

void TstRest::backendLogicTrees_data() {
  // The operator goes in as the parameter's name and the bracketed conditions as its value, so
  // nested trees can be tried without the client's own formatting.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QStringList>("ids");

  // p1 and p2 are teachers and p3 lives in Jenin, so each fulfils the inner or and is shut out by
  // the negation. Only p4 is left.
  QTest::addRow("not.or") << "not.or"
                          << "(role.eq.teacher,city.eq.Jenin)" << QStringList{"p4"};
  QTest::addRow("and with nested or") << "and"
                                      << "(role.eq.student,or(city.eq.Jenin,city.is.null))" << QStringList{"p3"};
  // The comma, brackets and escaped quotes belong to the name. Splitting the list at every comma
  // would tear the condition apart.
  QTest::addRow("quoted value with a comma")
      << "or"
      << R"q((full_name.eq."Lina, \"L\" (x)",id.eq.p1))q" << QStringList{"p1", "p4"};
  // The comma inside the in list must not be taken for the one that separates conditions.
  QTest::addRow("in list inside or") << "or"
                                     << "(id.in.(p1,p2),city.eq.Jenin)" << QStringList{"p1", "p2", "p3"};
  // Negating an unknown result leaves it unknown, so p2, who has no city, is not matched. p1 fails
  // because its city is the one excluded.
  QTest::addRow("negated condition skips nulls") << "or"
                                                 << "(city.not.eq.Nablus)" << QStringList{"p3", "p4"};
}

void TstRest::backendLogicTrees() {
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(QStringList, ids);
  RestFixture f;
  lb::Reply reply = call(f.backend, "GET", "profiles", {{"select", "id"}, {name, value}});
  QCOMPARE(reply.status, 200);
  QCOMPARE(idsOfReply(reply), ids);
}

// The observer has to report inserts from both ways in, direct calls on the database and requests
// from the client, but only rows that are really added.
void TstRest::insertObserverSeesEveryInsert() {
  RestFixture f;
  QStringList seen;
  f.backend.db().setInsertObserver(
      [&seen](const QString& table, const Json& row) { seen << table + ':' + tx::textOf(row, "id"); });
  f.backend.db().insert("subjects", Json{{"id", "sub3"}, {"name", "Art"}});
  testing::await(f.client->from("subjects").insert(Json{{"id", "sub4"}, {"name", "Music"}}).execute());
  // sub1 exists and is merged, which is an update, so of these two rows only sub5 is reported.
  testing::await(
      f.client->from("subjects")
          .upsert(Json::array({Json{{"id", "sub1"}, {"name", "Maths"}}, Json{{"id", "sub5"}, {"name", "Sport"}}}))
          .execute());
  // A refused write inserts nothing.
  testing::errorOf(f.client->from("subjects").insert(Json{{"id", "sub1"}, {"name", "Again"}}).execute());
  // The order is that of the inserts. The seed's rows are missing because they were loaded before
  // the observer was set.
  QCOMPARE(seen, (QStringList{"subjects:sub3", "subjects:sub4", "subjects:sub5"}));
}

void TstRest::policyHidesRowsFromReadsAndWrites() {
  RestFixture f;
  // Anonymous callers see and change only published courses, and may not insert any.
  f.backend.db().setPolicy("courses", [](const Json& row, const lb::Caller& caller, const QString& action) {
    if (action == QLatin1String("insert")) return caller.signedIn();
    return row.value("is_published", false);
  });
  QCOMPARE(idsOf(testing::await(f.client->from("courses").select("id").list())), (QStringList{"c1", "c3"}));
  // The policy also holds for embedded rows: p1 teaches c1 and c2, but c2 is unpublished and is
  // left out without an error.
  QCOMPARE(
      dumpRows(testing::await(f.client->from("profiles").select("id, courses!teacher_id(id)").eq("id", "p1").list())),
      QByteArray(R"([{"id":"p1","courses":[{"id":"c1"}]}])"));

  // There is no filter, so the update is aimed at the whole table, yet it touches just the rows
  // the caller may see. Hidden rows are passed over and not refused.
  JsonList changed = testing::await(f.client->from("courses").update(Json{{"grade", "9"}}).select("id").list());
  QCOMPARE(idsOf(changed), (QStringList{"c1", "c3"}));

  // An insert that breaks the policy does fail, with 403, since there is no existing row to pass
  // over.
  const auto e = postgrest(testing::errorOf(f.client->from("courses").insert(Json{{"title", "X"}}).execute()));
  QVERIFY(e);
  QCOMPARE(e->status(), 403);
  QCOMPARE(e->code(), QStringLiteral("42501"));
  QCOMPARE(e->message(), QStringLiteral(R"(new row violates row-level security policy for table "courses")"));
  QCOMPARE(f.backend.db().rows("courses").size(), 3);
}

// Several seeds are merged into one Json before loading. Things of the same name are joined
// instead of the later seed replacing the earlier one.
void TstRest::seedFilesAddTheirRows() {
  Json seed = Json::object();
  lb::mergeSeed(seed,
                tx::parseJson(R"({"tables":{"subjects":{"columns":["id","name"],"rows":[{"id":"s1","name":"Math"}]}},
                                       "buckets":[{"name":"b","objects":[{"path":"a.txt","text":"a"}]}]})"));
  // A table may also be given as a bare list of rows, as subjects is here; its rows join those of
  // the first seed. notes is new and is taken over whole.
  lb::mergeSeed(seed, tx::parseJson(R"({"tables":{"subjects":[{"id":"s2","name":"Art"}],
                                                  "notes":{"columns":["id"],"rows":[{"id":"n1"}]}},
                                       "buckets":[{"name":"b","objects":[{"path":"b.txt","text":"b"}]}],
                                       "users":[{"email":"x@example.com","password":"secret-1"}]})"));
  lb::LocalBackend backend;
  backend.loadSeed(seed);
  QCOMPARE(backend.db().rows("subjects").size(), 2);
  QCOMPARE(backend.db().rows("notes").size(), 1);
  QCOMPARE(seed["buckets"].size(), std::size_t(1));
  // Both seeds name the same bucket, so there is still one bucket, now with the objects of both.
  QCOMPARE(seed["buckets"][0]["objects"].size(), std::size_t(2));
  QCOMPARE(seed["users"].size(), std::size_t(1));
  // A seed has to be an object at the top; a list is refused with an exception.
  QVERIFY_THROWS_EXCEPTION(std::exception, lb::mergeSeed(seed, Json::array()));
}

// A page's load may outlive the client it started on (a test closing its fixture, a client replaced):
// the reply that comes in afterwards ends the request instead of running on what is gone.
void TstRest::aReplyAfterItsClientClosedEndsTheRequest() {
  // The order is what matters: the request is started, the client destroyed, and only then is the
  // result waited for.
  RestFixture f;
  // A QCoro task starts running when it is called, so the request is already under way before
  // anything awaits it.
  QCoro::Task<JsonList> pending = f.client->from("profiles").select("id").list();
  f.client.reset();
  // The task is handed over by move, since it can have only one owner. Waiting has to end with a
  // failure; a request left hanging would block the test here.
  const auto failure = testing::failureOf(std::move(pending));
  QCOMPARE(failure.typeName, QStringLiteral("RequestAbortedException"));
}

// Runs with a core application only. That gives the event loop which timers and network replies
// need, and means the UI thread in these tests is simply the main thread.
QTEST_GUILESS_MAIN(TstRest)
#include "tst_rest.moc"
