// The local backend judged by the hosted platform's own public JavaScript clients
// (@supabase/postgrest-js, auth-js, storage-js, functions-js and realtime-js from third_party/, as
// scripts/setup.sh installs them, run by Node.js): every row and write form our client uses,
// counts, errors with their codes, the auth flows, storage uploads (raw and multipart) and signed
// links for names with spaces and Arabic letters, server functions and broadcast. Where a standard
// client and our own client meet (an object one uploads and the other opens), both are driven.
//
// Each case is JavaScript run by platform_js_client.cjs; it returns plain JSON, and the expected
// JSON names only the fields that matter (an object in the expectation is matched key by key,
// anything else exactly).
#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/realtime_service.h"
#include "localbackend/storage_service.h"
#include "localbackend/access_rules.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using tx::Json;

namespace {

// Milliseconds handed to qWaitFor in run(). That wait ends as soon as its condition holds, so the
// large value costs nothing while answers arrive; the whole 20 seconds pass just when Node.js is
// alive but silent.
constexpr int kWait = 20000;  // a guard only: each command takes milliseconds

// platform_js_client.cjs as a child process: commands in, one answer per command out.
class JsDriver {
 public:
  // Collects the child's output as it comes in. The connection is made before start() so that no
  // output is missed. A chunk can end in the middle of a line, so buffer_ keeps the unfinished
  // rest until its newline arrives.
  JsDriver() {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      buffer_ += process_.readAllStandardOutput();
      int nl;
      // One chunk may carry several answers, so the loop takes lines until no newline is left.
      // With "A\nB\nC" in the buffer it handles A and B and leaves C for the next signal.
      while ((nl = int(buffer_.indexOf('\n'))) >= 0) {
        const QByteArray line = buffer_.left(nl).trimmed();
        // The newline goes with its line (nl + 1). If it stayed, the next search would find it at
        // index 0, read an empty line and loop without end.
        buffer_.remove(0, nl + 1);
        if (line.isEmpty()) continue;
        // A parse failure must end here: an exception may not travel through Qt's signal delivery.
        // Such a line, for example something a library printed to the console, does not disturb
        // the answers around it.
        try {
          const Json answer = tx::parseJson(line);
          // Answers are filed by the id that run() sent. The fallback -1 can never be waited for,
          // since ids start at 1, so an answer without an id is not mistaken for another
          // command's.
          answers_[tx::intOr(tx::field(answer, "id"), -1)] = answer;
        } catch (const std::exception&) {
          // Kept to be shown in the error text when a command gets no answer, as such lines often
          // tell why.
          stray_ += line + '\n';
        }
      }
    });
  }
  // Ends the child while buffer_, stray_ and answers_ still exist, because its last output can
  // still call the lambda that fills them. Closing its input tells it that no more commands
  // follow; if it has not exited after 5 seconds it is killed, and the second wait collects it.
  ~JsDriver() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Returns without waiting for the process to be up. A program that cannot be started shows
  // later, when run() finds the process not running and gives no value.
  void start(const QString& node, const QStringList& arguments) {
    // Standard error must stay out of the answer lines: mixed into standard output it could break
    // a JSON line in two. run() reads it separately for its error text.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(node, arguments);
  }

  // Runs the body of an async JavaScript function (it sees `ctx`); gives its value, or none with
  // the reason in error().
  std::optional<Json> run(const QString& code) {
    // A fresh number for each command. If one times out and its answer comes late, the answer is
    // filed under the old number and cannot be taken for the reply to a later command.
    const qint64 id = nextId_++;
    // The newline ends the command. Line breaks inside the code do no harm, as JSON writes them as
    // \n within the string, so one command stays one line.
    process_.write(tx::dumpJson(Json{{"id", id}, {"code", tx::toStd(code)}}) + '\n');
    // qWaitFor keeps the event loop turning, which the readyReadStandardOutput lambda needs to
    // fill answers_; a blocking wait here would never see the answer. The second condition stops
    // the wait at once if Node.js exits, rather than after the full kWait.
    const bool answered =
        QTest::qWaitFor([&] { return answers_.contains(id) || process_.state() == QProcess::NotRunning; }, kWait);
    // The wait also succeeds when the process has ended, so the answer itself must be looked for
    // again. An answer that arrived just before the exit still counts.
    if (!answered || !answers_.contains(id)) {
      error_ = QStringLiteral("no answer from Node.js: ") + QString::fromUtf8(process_.readAllStandardError() + stray_);
      return std::nullopt;
    }
    // take() removes the answer, so answers_ holds no more than replies nobody has fetched yet.
    const Json answer = answers_.take(id);
    // The script itself failed, for instance by throwing. Anything but a plain true in "ok" counts
    // as failure, and the text the child sent becomes error().
    if (tx::field(answer, "ok") != Json(true)) {
      error_ = tx::textOf(answer, "error");
      return std::nullopt;
    }
    // A script that returns null gives a filled optional holding JSON null, which is different
    // from nullopt. init() relies on this when it verifies a script ending in "return null".
    return tx::field(answer, "value");
  }
  // The reason of the latest failure. A successful run() does not clear it, so it says something
  // just after run() gave no value.
  const QString& error() const { return error_; }

 private:
  // Declared first and so destroyed last, after the buffers its output handler writes to; the
  // destructor therefore ends the process before members go.
  QProcess process_;
  // buffer_ is the output after the last newline seen; stray_ gathers lines that were no JSON,
  // over the whole life of the driver.
  QByteArray buffer_, stray_;
  QHash<qint64, Json> answers_;
  // Starts at 1 and only grows, which keeps it clear of the -1 used for answers without an id.
  qint64 nextId_ = 1;
  QString error_;
};

// Whether `actual` has everything `expected` names: objects key by key, the rest exactly.
bool matches(const Json& expected, const Json& actual, QString& where, const QString& path = QStringLiteral("$")) {
  // The loop below walks the expected keys alone, so extra keys in the answer are ignored at any
  // depth, and an expected {} accepts any object. {"status":200} matches {"status":200,"count":3},
  // but {"status":200} against an array fails here with "$ is no object".
  if (expected.is_object()) {
    if (!actual.is_object()) {
      where = path + QStringLiteral(" is no object");
      return false;
    }
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      // An expected null also accepts a missing key. JavaScript drops undefined fields when it
      // writes JSON, so "error":null in an expectation means that there is no error, whether the
      // field is null or left out.
      if (!actual.contains(it.key()) && !it.value().is_null()) {
        where = path + QLatin1Char('.') + key + QStringLiteral(" is missing");
        return false;
      }
      // The path grows with each level, so that a failure deep inside reads like "$.error.code is
      // ...". The first mismatch ends the search and `where` names that one.
      if (!matches(it.value(), tx::field(actual, it.key()), where, path + QLatin1Char('.') + key)) return false;
    }
    return true;
  }
  // Arrays need the same length and order, yet their elements go through matches() again, so
  // objects inside an array are still compared key by key. [{"title":"a"}] matches
  // [{"title":"a","id":1}]. With different lengths the code falls through to the comparison below,
  // which fails and prints the whole array.
  if (expected.is_array() && actual.is_array() && expected.size() == actual.size()) {
    for (size_t i = 0; i < expected.size(); ++i)
      if (!matches(expected[i], actual[i], where, path + QStringLiteral("[%1]").arg(i))) return false;
    return true;
  }
  // Reached by plain values, by arrays of unequal length and by values of different kinds. There
  // is no conversion: the text "409" does not match the number 409, which is why the storage
  // expectations write statusCode in quotes.
  if (expected == actual) return true;
  where = path + QStringLiteral(" is ") + QString::fromUtf8(tx::dumpJson(actual));
  return false;
}

// The teacher of the first two seeded courses. Scripts splice it into single-quoted JavaScript
// strings, which works because it holds no quotes.
const QString kTeacher = QStringLiteral("6f1c7a52-2d7e-4c55-9b0e-1f6a3c2b9d01");
// The test rows below repeat this value as literal text inside their scripts and expected JSON,
// since those are constant strings. A change here has to be made there too, or the filters find no
// course.
const QString kCourse1 = QStringLiteral("0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51");
const QString kCourse2 = QStringLiteral("0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f52");
// The course without teacher, price or publication, there to be left out by inner embeds and found
// by the null filters.
const QString kCourse3 = QStringLiteral("0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f53");

}  // namespace

// Runs JavaScript; the value lands in `var`, a failure ends the test function.
#define JS(var, code)                                  \
  Json var;                                            \
  do {                                                 \
    auto js_result_ = driver->run(code);               \
    QVERIFY2(js_result_, qPrintable(driver->error())); \
    var = std::move(*js_result_);                      \
  } while (false)

// The second argument is evaluated once and kept, as the failure message prints the whole value
// below the path of the mismatch. Like QVERIFY2 it returns from the enclosing function, so it
// belongs in functions that return void.
#define QVERIFY_MATCHES(expected, actual)                                                              \
  do {                                                                                                 \
    QString where_;                                                                                    \
    const Json actual_ = (actual);                                                                     \
    QVERIFY2(matches((expected), actual_, where_),                                                     \
             qPrintable(where_ + QStringLiteral("\nin ") + QString::fromUtf8(tx::dumpJson(actual_)))); \
  } while (false)

class TstPlatformJs : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::BackendFixture> f;
  // Talks to the backend in f by the address it was started with, so it is ended before f in
  // cleanupTestCase.
  std::unique_ptr<JsDriver> driver;
  QString node;
  // Length of the backend's list of unhandled requests when the case began. The list is read from
  // this index on, so a request left over from an earlier case is not blamed on this one.
  qsizetype unhandledBefore = 0;

  // Requests the local backend did not understand since the case began, for failure messages.
  QString newUnhandled() const {
    // Gives entries such as "GET /some/path", joined by commas, or an empty string if there are
    // none. The cases use it both as the condition and as the message of one check.
    QStringList out;
    for (qsizetype i = unhandledBefore; i < f->backend.unhandled().size(); ++i)
      out << f->backend.unhandled()[i].method + QLatin1Char(' ') + f->backend.unhandled()[i].path;
    return out.join(QStringLiteral(", "));
  }

  // Tables as the client's schema has them: profiles, courses with a uuid key and a teacher,
  // lessons of a course; and the storage buckets.
  void seed() {
    // Builds the data the expected answers are worked out from; a changed row here changes many
    // expectations below. Tables and rows go in parents first: profiles, then courses, then
    // lessons.
    lb::Database& db = f->backend.db();
    // Also removes tables that single cases add, such as modules, enrollments and things, so they
    // do not reach the next case.
    db.dropAll();
    // The wire protocol alone; one case below adds the platform's rules, which go again here.
    db.setAccessRule(nullptr);
    db.setReadMask(nullptr);
    // Channel and call rules are held apart from the database, so each is taken off by itself. A
    // rule left from storageRulesHoldForTheStandardClient could refuse later cases, many of which
    // send just the key and no signed-in user.
    f->backend.realtime().setChannelRule(nullptr);
    f->backend.setCallRule(nullptr);
    db.createTable(QStringLiteral("profiles"), {QStringLiteral("id")}, Json::object(),
                   {QStringLiteral("id"), QStringLiteral("full_name"), QStringLiteral("role")});
    db.setColumnType(QStringLiteral("profiles"), QStringLiteral("id"), QStringLiteral("uuid"));
    // The defaults let a course be inserted without an id: ownClientAndStandardClientShareRows
    // leaves it out and reads the generated UUID back.
    db.createTable(QStringLiteral("courses"), {QStringLiteral("id")},
                   Json{{"id", "gen_random_uuid()"}, {"is_published", false}, {"created_at", "now()"}},
                   {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("teacher_id"),
                    QStringLiteral("price"), QStringLiteral("is_published"), QStringLiteral("created_at")});
    db.setColumnType(QStringLiteral("courses"), QStringLiteral("id"), QStringLiteral("uuid"));
    // Typed as well as the key, because the in('teacher_id', ['x']) read expects the invalid-UUID
    // error on a column that is not the key.
    db.setColumnType(QStringLiteral("courses"), QStringLiteral("teacher_id"), QStringLiteral("uuid"));
    // Embeds follow the foreign keys. This one gives a course its single teacher:profiles(...)
    // object, and the one from lessons to courses gives a course its list of lessons. None joins
    // lessons to profiles, which is what the PGRST200 row needs.
    db.addForeignKey(QStringLiteral("courses"), QStringLiteral("teacher_id"), QStringLiteral("profiles"));
    // No defaults here, so the scripts name the id themselves. The ids are plain numbers and the
    // column gets no uuid type; the id::text row depends on that, turning 3 into "3".
    db.createTable(
        QStringLiteral("lessons"), {QStringLiteral("id")}, Json::object(),
        {QStringLiteral("id"), QStringLiteral("course_id"), QStringLiteral("title"), QStringLiteral("position")});
    db.setColumnType(QStringLiteral("lessons"), QStringLiteral("course_id"), QStringLiteral("uuid"));
    // A second unique key beside the id. An insert with the new id 9 at position 1 of the first
    // course still collides on it, and the upsert row names these two columns as its conflict
    // target.
    db.addUnique(QStringLiteral("lessons"), {QStringLiteral("course_id"), QStringLiteral("position")});
    db.addForeignKey(QStringLiteral("lessons"), QStringLiteral("course_id"), QStringLiteral("courses"));
    db.insert("profiles", Json{{"id", tx::toStd(kTeacher)}, {"full_name", "أ. سامي"}, {"role", "teacher"}});
    // The three prices 100, 150 and null, and the three creation days in a row, let each filter
    // and range pick a known set: above 120 or null gives the second and third course, and order
    // by created_at gives first, second, third.
    db.insert("courses", Json{{"id", tx::toStd(kCourse1)},
                              {"title", "الرياضيات"},
                              {"teacher_id", tx::toStd(kTeacher)},
                              {"price", 100},
                              {"is_published", true},
                              {"created_at", "2024-01-01T10:00:00+00:00"}});
    db.insert("courses", Json{{"id", tx::toStd(kCourse2)},
                              {"title", "الفيزياء"},
                              {"teacher_id", tx::toStd(kTeacher)},
                              {"price", 150},
                              {"is_published", true},
                              {"created_at", "2024-01-02T10:00:00+00:00"}});
    // Null values and not only absent ones: is('teacher_id', null) must find this row, and the
    // inner embed of profiles must drop it, leaving 2 of the 3 courses.
    db.insert("courses", Json{{"id", tx::toStd(kCourse3)},
                              {"title", "Draft course"},
                              {"teacher_id", nullptr},
                              {"price", nullptr},
                              {"is_published", false},
                              {"created_at", "2024-01-03T10:00:00+00:00"}});
    // Ids and positions are both 1 to 3 and all belong to the first course, so the titles sorted
    // by position start as "درس 1|درس 2|درس 3", the string most write expectations are built on.
    for (int i = 1; i <= 3; ++i)
      db.insert(
          "lessons",
          Json{{"id", i}, {"course_id", tx::toStd(kCourse1)}, {"title", "درس " + std::to_string(i)}, {"position", i}});
    f->backend.storage().createBucket(QStringLiteral("course-materials"), false);
    // The public bucket takes up to 1 MiB (1024 * 1024 bytes) per object and images alone; the
    // upload of a text/plain file in uploadsRawAndMultipart is refused with 415 because of the
    // second limit.
    f->backend.storage().createBucket(QStringLiteral("avatars"), true, 1024 * 1024, {QStringLiteral("image/*")});
    f->backend.storage().clearRules();
  }

 private slots:
  // A failed check here makes Qt Test skip the cases, so a missing Node.js or package shows up as
  // one clear failure and not as one per case.
  void initTestCase() {
    node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "Node.js is missing: scripts/setup.sh installs it");
    // Looks for each package before Node.js starts, so the message names the one that is missing.
    // TALVORIX_NODE_MODULES must be defined as a string literal, since it is joined to the literal
    // that follows it.
    for (const char* package : {"postgrest-js", "auth-js", "storage-js", "functions-js", "realtime-js"})
      QVERIFY2(QFileInfo::exists(
                   QStringLiteral(TALVORIX_NODE_MODULES "/@supabase/%1/package.json").arg(QLatin1String(package))),
               qPrintable(QStringLiteral("@supabase/%1 is missing from third_party/: scripts/setup.sh installs it")
                              .arg(QLatin1String(package))));
    // The backend has to exist before the driver starts, because its address and key are passed on
    // the command line. They stay fixed for the life of the child process, so this one backend
    // serves all cases.
    f = std::make_unique<testing::BackendFixture>();
    driver = std::make_unique<JsDriver>();
    driver->start(node, {QStringLiteral(TALVORIX_PLATFORM_JS_CLIENT), QStringLiteral(TALVORIX_NODE_MODULES),
                         f->backend.baseUrl(), f->backend.publishableKey()});
  }
  // One backend and one Node.js process for all cases (Node.js takes about a second to start);
  // each case starts from fresh tables, buckets and JavaScript clients.
  void init() {
    // Comes first, so that any request the old clients still cause while they are reset falls
    // before the clearing below and is not counted for the new case.
    QVERIFY(driver->run(QStringLiteral("await ctx.reset(); return null")));
    seed();
    // Cases count requests from zero, for example exactly one PUT to the user endpoint, so the log
    // must be empty once the tables are ready.
    f->backend.clearRequests();
    unhandledBefore = f->backend.unhandled().size();
  }
  // The order matters: Node.js ends while the backend it may still be connected to exists. If
  // initTestCase failed early both pointers are null, and reset() does nothing.
  void cleanupTestCase() {
    driver.reset();
    f.reset();
  }

  // ---- PostgREST ----------------------------------------------------------------------------

  void readsAnswerAsTheHostedService_data() {
    // Each row holds the body of an async function and the JSON its value must match by the rules
    // of matches(); fields left out of `expected` are not checked.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // The texts hold Arabic, so they are read as UTF-8. The name goes through "%s" because addRow
    // takes a printf format, and a percent sign in a name would otherwise be read as one.
    const auto row = [](const char* name, const char* code, const char* expected) {
      QTest::addRow("%s", name) << QString::fromUtf8(code) << QString::fromUtf8(expected);
    };
    // The draft is unpublished and drops out; 150 and 100 both pass gte 100 and come in falling
    // order. The limit of 5 cuts nothing.
    row("filters, order and limit",
        "return ctx.out(await ctx.db.from('courses').select('title,price').eq('is_published', true)"
        ".gte('price', 100).order('price', { ascending: false }).limit(5))",
        R"({"status":200,"error":null,"data":[{"title":"الفيزياء","price":150},{"title":"الرياضيات","price":100}]})");
    // One value for `in` has a space, so it has to survive quoting in the URL. By title, "Draft
    // course" sorts before the Arabic one, as Latin letters have lower code points. The `or` finds
    // 150 by its first half and the null price by its second, ordered by creation day.
    row("in, ilike, is null and or",
        "const a = await ctx.db.from('courses').select('title').in('title', ['الفيزياء', 'Draft "
        "course']).order('title');"
        "const b = await ctx.db.from('courses').select('title').ilike('title', '%draft%');"
        "const c = await ctx.db.from('courses').select('title').is('teacher_id', null);"
        "const d = await ctx.db.from('courses').select('title').or('price.gt.120,price.is.null').order('created_at');"
        "return [a, b, c, d].map((r) => r.data)",
        R"([[{"title":"Draft course"},{"title":"الفيزياء"}],[{"title":"Draft course"}],[{"title":"Draft course"}],
            [{"title":"الفيزياء"},{"title":"Draft course"}]])");
    // A to-one embed gives an object and a to-many embed an array. Order and limit with
    // referencedTable apply to the lessons inside the course, so two of the three lessons come
    // back while the course itself is not limited.
    row("embeds to one, to many and inner",
        "const r = await ctx.db.from('courses').select('title, teacher:profiles(full_name), lessons(title)')"
        ".eq('id', '"
        "0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51"
        "').order('position', { referencedTable: 'lessons' }).limit(2, { referencedTable: 'lessons' });"
        "const inner = await ctx.db.from('courses').select('title, profiles!inner(full_name)').order('title');"
        "return [ctx.out(r), inner.data.length]",
        R"([{"status":200,"data":[{"title":"الرياضيات","teacher":{"full_name":"أ. سامي"},"lessons":[{"title":"درس 1"},{"title":"درس 2"}]}]},2])");
    // The null price fails the first filter and 100 fails the second, leaving 150. A filter on
    // lessons.position with an inner embed narrows the courses and the embedded rows alike. The
    // cast must give the text "3"; the number 3 would not match.
    row("negation, text casts and filters on embedded rows",
        "const a = await ctx.db.from('courses').select('title').not('price', 'is', null).neq('price', 100);"
        "const b = await ctx.db.from('courses').select('title, lessons!inner(title)').eq('lessons.position', 2);"
        "const c = await ctx.db.from('lessons').select('id::text').eq('position', 3);"
        "return [a.data, b.data, c.data]",
        R"([[{"title":"الفيزياء"}],[{"title":"الرياضيات","lessons":[{"title":"درس 2"}]}],[{"id":"3"}]])");
    row("exactly one row", "return ctx.out(await ctx.db.from('courses').select('title').eq('price', 100).single())",
        R"({"status":200,"error":null,"data":{"title":"الرياضيات"}})");
    // Two courses are published, so single() has no one row to give: the answer is an error with
    // status 406 and no data, not the first of the two.
    row("exactly one row of two is PGRST116",
        "return ctx.out(await ctx.db.from('courses').select('title').eq('is_published', true).single())",
        R"({"status":406,"data":null,"error":{"code":"PGRST116","details":"The result contains 2 rows",
            "message":"JSON object requested, multiple (or no) rows returned"}})");
    // No course costs 999. Unlike single(), maybeSingle() takes zero rows as a normal result with
    // null data.
    row("at most one row, none there",
        "return ctx.out(await ctx.db.from('courses').select('title').eq('price', 999).maybeSingle())",
        R"({"status":200,"error":null,"data":null})");
    // Both ends of range() count, so (1, 1) is one row, the second by creation day. No total was
    // asked for, so the status stays 200 although rows were left out.
    row("range without a count is 200",
        "return ctx.out(await ctx.db.from('courses').select('title').order('created_at').range(1, 1))",
        R"({"status":200,"error":null,"data":[{"title":"الفيزياء"}]})");
    // Rows 0 and 1 of a known total of 3 are a part of the whole, which makes the status 206. The
    // count is the total, not the number of rows returned.
    row("counted range is 206 with the total",
        "return ctx.out(await ctx.db.from('courses').select('title', { count: 'exact' }).order('created_at').range(0, "
        "1))",
        R"({"status":206,"count":3,"error":null,"data":[{"title":"الرياضيات"},{"title":"الفيزياء"}]})");
    // Both matching rows are returned, 2 of 2, so the counted read is complete and the status is
    // 200 rather than 206.
    row("counted read of everything is 200",
        "return ctx.out(await ctx.db.from('courses').select('id', { count: 'exact' }).eq('is_published', true))",
        R"({"status":200,"count":2,"error":null})");
    // A HEAD answer has no body, so the data is null and the count has to come from the response
    // headers.
    row("count only (HEAD)",
        "return ctx.out(await ctx.db.from('lessons').select('*', { count: 'exact', head: true }).eq('course_id', '"
        "0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51"
        "'))",
        R"({"status":200,"count":3,"error":null,"data":null})");
    // Offset 5 lies past the 3 courses, and with a total known that is an error, not an empty
    // list.
    row("offset past the counted rows is 416",
        "return ctx.out(await ctx.db.from('courses').select('id', { count: 'exact' }).range(5, 9))",
        R"({"status":416,"error":{"code":"PGRST103","message":"Requested range not satisfiable"}})");
    row("unknown table is PGRST205", "return ctx.out(await ctx.db.from('no_such_table').select('*'))",
        R"({"status":404,"data":null,"error":{"code":"PGRST205",
            "message":"Could not find the table 'public.no_such_table' in the schema cache"}})");
    row("unknown column is 42703", "return ctx.out(await ctx.db.from('courses').select('nope'))",
        R"({"status":400,"error":{"code":"42703"}})");
    row("a value that is no UUID on a uuid column is 22P02",
        "const a = await ctx.db.from('courses').select('id').eq('id', 'not-a-uuid');"
        "const b = await ctx.db.from('courses').select('id').in('teacher_id', ['x']);"
        "return [ctx.out(a), ctx.out(b)]",
        R"([{"status":400,"data":null,"error":{"code":"22P02","message":"invalid input syntax for type uuid: \u0022not-a-uuid\u0022"}},
            {"status":400,"error":{"code":"22P02"}}])");
    row("no relationship for an embed is PGRST200",
        "return ctx.out(await ctx.db.from('lessons').select('title, profiles(full_name)'))",
        R"({"status":400,"error":{"code":"PGRST200"}})");
  }
  void readsAnswerAsTheHostedService() {
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // A script that fails or gets no answer ends the row here with its reason, before anything is
    // compared.
    JS(result, code);
    QVERIFY_MATCHES(tx::parseJson(expected.toUtf8()), result);
    // An answer can match by chance although the client sent something the backend did not
    // recognise, so that is checked on its own.
    QVERIFY2(newUnhandled().isEmpty(), qPrintable(newUnhandled()));
  }

  void writesAnswerAsTheHostedService_data() {
    // The columns are filled in this order by `row` below. The third one shows that a refused
    // write left the table as it was, which the error alone would not prove.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("lessonTitles");  // the table afterwards, by position
    const auto row = [](const char* name, const char* code, const char* expected, const char* titles) {
      QTest::addRow("%s", name) << QString::fromUtf8(code) << QString::fromUtf8(expected) << QString::fromUtf8(titles);
    };
    // select() after the insert asks for the row back, and single() turns the list into one
    // object. Position 4 is free, so the new title comes last.
    row("insert one, read back",
        "return ctx.out(await ctx.db.from('lessons').insert({ id: 4, course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51',"
        " title: 'درس 4', position: 4 }).select('id,title').single())",
        R"({"status":201,"error":null,"data":{"id":4,"title":"درس 4"}})", "درس 1|درس 2|درس 3|درس 4");
    // Without select() the rows are not sent back: data is null, and the count of 2 is the sole
    // sign in the answer that both were written.
    row("insert several, nothing back, counted",
        "return ctx.out(await ctx.db.from('lessons').insert([{ id: 4, course_id: "
        "'0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51',"
        " title: 'a', position: 4 }, { id: 5, course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51', title: 'b', position: "
        "5 }],"
        " { count: 'exact' }))",
        R"({"status":201,"count":2,"error":null,"data":null})", "درس 1|درس 2|درس 3|a|b");
    // The id 9 is new, so the collision is on (course_id, position), and the details name those
    // columns with their values.
    row("duplicate key is 23505",
        "return ctx.out(await ctx.db.from('lessons').insert({ id: 9, course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51',"
        " title: 'x', position: 1 }))",
        R"({"status":409,"error":{"code":"23505","details":"Key (course_id, position)=(0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51, 1) already exists."}})",
        "درس 1|درس 2|درس 3");
    row("unknown column in a written row is PGRST204",
        "return ctx.out(await ctx.db.from('lessons').insert({ id: 9, nope: 1 }))",
        R"({"status":400,"error":{"code":"PGRST204","message":"Could not find the 'nope' column of 'lessons' in the schema cache"}})",
        "درس 1|درس 2|درس 3");
    row("a written value that is no UUID is 22P02",
        "return ctx.out(await ctx.db.from('lessons').insert({ id: 9, course_id: 'abc', title: 'x', position: 9 }))",
        R"({"status":400,"error":{"code":"22P02"}})", "درس 1|درس 2|درس 3");
    // The row at position 2 already exists, so its title is replaced and no fourth lesson appears.
    // The status is still 201, as for an insert.
    row("upsert merges on the conflict columns",
        "return ctx.out(await ctx.db.from('lessons').upsert({ id: 2, course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51',"
        " title: 'مراجعة', position: 2 }, { onConflict: 'course_id,position' }).select('id,title'))",
        R"({"status":201,"error":null,"data":[{"id":2,"title":"مراجعة"}]})", "درس 1|مراجعة|درس 3");
    // No conflict columns are named, so the key decides: id 2 is taken and the new title is
    // dropped. The skipped row is not returned either, hence the empty list.
    row("upsert ignoring duplicates keeps the row",
        "return ctx.out(await ctx.db.from('lessons').upsert({ id: 2, course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51',"
        " title: 'مراجعة', position: 2 }, { ignoreDuplicates: true }).select('id'))",
        R"({"status":201,"error":null,"data":[]})", "درس 1|درس 2|درس 3");
    // Positions 2 and 3 match, so two rows change. With no rows asked back the status is 204,
    // while the next row, which selects the title, gets 200 with a body.
    row("update with a count and no rows back",
        "return ctx.out(await ctx.db.from('lessons').update({ title: 'x' }, { count: 'exact' }).gte('position', 2))",
        R"({"status":204,"count":2,"error":null,"data":null})", "درس 1|x|x");
    row("update read back",
        "return ctx.out(await ctx.db.from('lessons').update({ title: 'y' }).eq('id', 3).select('title'))",
        R"({"status":200,"error":null,"data":[{"title":"y"}]})", "درس 1|درس 2|y");
    // The same difference for deletes: 204 with a count, or 200 with the removed row. Only the
    // third lesson is left.
    row("delete with a count, and read back",
        "const a = await ctx.db.from('lessons').delete({ count: 'exact' }).eq('position', 1);"
        "const b = await ctx.db.from('lessons').delete().eq('position', 2).select('title');"
        "return [ctx.out(a), ctx.out(b)]",
        R"([{"status":204,"count":1,"error":null},{"status":200,"data":[{"title":"درس 2"}]}])", "درس 3");
    row("remote procedure",
        "return ctx.out(await ctx.db.rpc('lesson_count', { p_course_id: '0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51' }))",
        R"({"status":200,"error":null,"data":{"count":3,"course":"0b8e2f8a-4f0e-4d8b-9c36-6b1d2c3e4f51"}})",
        "درس 1|درس 2|درس 3");
    row("unknown remote procedure is PGRST202", "return ctx.out(await ctx.db.rpc('nope', {}))",
        R"({"status":404,"error":{"code":"PGRST202"}})", "درس 1|درس 2|درس 3");
  }
  void writesAnswerAsTheHostedService() {
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(QString, lessonTitles);
    // Registered for each row of the table, although just one calls it. It captures `this` and
    // reads the lessons at the time of the call, so it counts what the tables hold then.
    f->backend.registerRpc(QStringLiteral("lesson_count"), [this](const Json& params, const lb::Caller&) {
      const Json& course = tx::field(params, "p_course_id");
      const auto rows = f->backend.db().rowsWhere(QStringLiteral("lessons"), QStringLiteral("course_id"), course);
      return lb::Reply::json(200, Json{{"count", rows.size()}, {"course", course}});
    });
    JS(result, code);
    QVERIFY_MATCHES(tx::parseJson(expected.toUtf8()), result);
    QStringList titles;
    auto rows = f->backend.db().rows(QStringLiteral("lessons"));
    // The database is not relied on for any order, so the rows are sorted before their titles are
    // joined. Reading a["position"] from a const object needs the key to be there, and all lessons
    // in these rows have it.
    std::sort(rows.begin(), rows.end(),
              [](const Json& a, const Json& b) { return tx::intOr(a["position"]) < tx::intOr(b["position"]); });
    for (const Json& r : rows) titles << tx::textOf(r, "title");
    // One comparison covers number, order and text of the rows: after the counted update it is
    // "درس 1|x|x".
    QCOMPARE(titles.join(QLatin1Char('|')), lessonTitles);
  }

  // The forms our own client sends reach the same rows the standard client writes, and back.
  void ownClientAndStandardClientShareRows() {
    // The id is left out so that the default makes it; the UUID check below shows that a real one
    // came back.
    JS(inserted, "return ctx.out(await ctx.db.from('courses').insert({ title: 'جديد', teacher_id: '" + kTeacher +
                     "', price: 75 }).select('id').single())");
    QCOMPARE(tx::intOr(inserted["status"]), 201);
    const QString id = tx::textOf(inserted["data"], "id");
    QVERIFY(!QUuid::fromString(id).isNull());

    // Our client asks for the same embed that the standard client uses, on a row it did not write
    // itself.
    const Json mine =
        testing::await(f->client->from("courses").select("title, teacher:profiles(full_name)").eq("id", id).single());
    QCOMPARE(tx::textOf(mine, "title"), QStringLiteral("جديد"));
    QCOMPARE(tx::textOf(mine["teacher"], "full_name"), QStringLiteral("أ. سامي"));

    // Now the other direction: our client writes, the standard one reads. The final comparison is
    // on the exact text, so no further field may come back.
    testing::await(f->client->from("courses").update(Json{{"price", 80}}).eq("id", id).execute());
    JS(read, "return (await ctx.db.from('courses').select('price').eq('id', '" + id + "').single()).data");
    QCOMPARE(tx::dumpJson(read), QByteArray(R"({"price":80})"));
  }

  // ---- auth ---------------------------------------------------------------------------------

  void authFlowsAnswerAsTheHostedService() {
    // The steps below build on one another in one JavaScript auth client: sign-in, password
    // change, refresh, sign-out. Each needs the session left by the one before, so they cannot be
    // reordered.
    const QString userId =
        f->backend.auth().createUser("student@example.com", "old-password", Json{{"full_name", "ليلى"}});

    // Tried before there is any session, with an account that exists, so the password alone is at
    // fault.
    JS(wrong,
       "return ctx.out(await ctx.auth.signInWithPassword({ email: 'student@example.com', password: 'nope-nope' }))");
    QVERIFY_MATCHES(
        Json::parse(R"({"error":{"status":400,"code":"invalid_credentials","message":"Invalid login credentials"}})"),
        wrong);

    // The listener is added after the sign-in, so SIGNED_IN is not among the recorded events and
    // the list starts with INITIAL_SESSION.
    JS(signedIn,
       "const r = await ctx.auth.signInWithPassword({ email: 'student@example.com', password: 'old-password' });"
       "ctx.state.events = []; ctx.auth.onAuthStateChange((e) => ctx.state.events.push(e));"
       "return { error: r.error, user: r.data.user.id, meta: r.data.user.user_metadata,"
       " type: r.data.session.token_type, hasRefresh: !!r.data.session.refresh_token }");
    QVERIFY_MATCHES(Json({{"error", nullptr},
                          {"user", tx::toStd(userId)},
                          {"meta", {{"full_name", "ليلى"}}},
                          {"type", "bearer"},
                          {"hasRefresh", true}}),
                    signedIn);

    // The password update sends code_challenge: null along; the service takes it.
    JS(updated, "return ctx.out(await ctx.auth.updateUser({ password: 'new-password-1', data: { city: 'غزة' } }))");
    // The new data is merged into the old: city is added and full_name from the account's creation
    // stays.
    QVERIFY_MATCHES(
        Json::parse(R"({"error":null,"data":{"user":{"user_metadata":{"full_name":"ليلى","city":"غزة"}}}})"), updated);
    // Counted before the next script, which sends a second PUT. The key must be present in the
    // body even though its value is null; contains() is true for a null value.
    const auto put = f->backend.requestsTo(QStringLiteral("/auth/v1/user"), QStringLiteral("PUT"));
    QCOMPARE(put.size(), 1);
    QVERIFY(put[0].json().contains("code_challenge"));
    JS(same, "return ctx.out(await ctx.auth.updateUser({ password: 'new-password-1' }))");
    // Repeating the current password is refused with 422. The refused update raises no event
    // either, so USER_UPDATED stands once in the list checked below.
    QVERIFY_MATCHES(Json::parse(R"({"error":{"status":422,"code":"same_password"}})"), same);
    // Proves that the new password really took effect, and opens a second session for the same
    // user, the one counted at the end.
    testing::await(f->client->auth().signInWithPassword("student@example.com", "new-password-1"));

    JS(user, "const r = await ctx.auth.getUser(); return [r.error, r.data.user.email]");
    QCOMPARE(tx::dumpJson(user), QByteArray(R"([null,"student@example.com"])"));
    JS(refreshed,
       "const r = await ctx.auth.refreshSession(); return [r.error, !!r.data.session.access_token, ctx.state.events]");
    QVERIFY_MATCHES(Json::parse(R"([null,true,["INITIAL_SESSION","USER_UPDATED","TOKEN_REFRESHED"]])"), refreshed);
    // Scope 'local' ends this client's session alone, which is why one of the two open sessions
    // must remain afterwards.
    JS(out, "const r = await ctx.auth.signOut({ scope: 'local' }); return [r.error, ctx.state.events.at(-1)]");
    QCOMPARE(tx::dumpJson(out), QByteArray(R"([null,"SIGNED_OUT"])"));
    QCOMPARE(f->backend.auth().openSessionCount(userId), 1);  // our own client's session stays
  }

  void recoveryMailAndCodeExchange() {
    f->backend.auth().createUser("reader@example.com", "old-password");
    // One address without an @ and one with two. Both must come back as errors of the service.
    JS(malformed,
       "const a = await ctx.auth.resetPasswordForEmail('not-an-address');"
       "const b = await ctx.auth.resetPasswordForEmail('two@@example.com');"
       "return [ctx.out(a), ctx.out(b)]");
    const Json refused = Json::parse(R"({"error":{"status":400,"code":"validation_failed",
                                      "message":"Unable to validate email address: invalid format"}})");
    QVERIFY_MATCHES(Json::array({refused, refused}), malformed);
    // A refused address must not leave a recovery behind. This has to be checked before the valid
    // request below, which sets it.
    QVERIFY(!f->backend.auth().lastRecoveryRequest());

    // The standard PKCE recovery: the mail's code is exchanged with the verifier the client kept.
    JS(sent,
       "ctx.state.events = []; ctx.auth.onAuthStateChange((e) => ctx.state.events.push(e));"
       "return ctx.out(await ctx.auth.resetPasswordForEmail('reader@example.com', { redirectTo: 'talvorix://reset' "
       "}))");
    QVERIFY_MATCHES(Json::parse(R"({"error":null})"), sent);
    // What the backend noted of the request: where the link leads and how the challenge was made.
    // "s256" shows that the client sent a hashed challenge and kept the verifier to itself.
    const auto recovery = f->backend.auth().lastRecoveryRequest();
    QVERIFY(recovery);
    QCOMPARE(recovery->redirectTo, QStringLiteral("talvorix://reset"));
    QCOMPARE(recovery->codeChallengeMethod, QStringLiteral("s256"));
    // Takes the place of opening the mail: the backend hands out the code directly.
    const QString code = f->backend.auth().issueRecoveryCode(QStringLiteral("reader@example.com"));
    QVERIFY(!code.isEmpty());
    // The same ctx.auth that asked for the mail must exchange the code, as it holds the verifier.
    // The last event tells the app that this is a recovery and not a normal sign-in.
    JS(exchanged, "const r = await ctx.auth.exchangeCodeForSession('" + code +
                      "'); return [r.error, r.data.user.email, ctx.state.events.at(-1)]");
    QCOMPARE(tx::dumpJson(exchanged), QByteArray(R"([null,"reader@example.com","PASSWORD_RECOVERY"])"));
    // The session from the exchange is enough to set a new password; the old one is not asked for.
    // The sign-in below proves the change.
    JS(changed, "return (await ctx.auth.updateUser({ password: 'after-reset-1' })).error");
    QVERIFY(changed.is_null());
    testing::await(f->client->auth().signInWithPassword("reader@example.com", "after-reset-1"));
  }

  // ---- storage ------------------------------------------------------------------------------

  void uploadsRawAndMultipart() {
    const QString userId = f->backend.auth().createUser("t@example.com", "password-1");
    const tx::Session session = testing::await(f->client->auth().signInWithPassword("t@example.com", "password-1"));
    // ctx.as() gives a client that acts with this user's token, and ctx.state carries it to the
    // later scripts. Should this step fail, the next script fails on the missing client and
    // reports it.
    driver->run("ctx.state.mine = ctx.as('" + session.accessToken + "'); return null");

    // Raw bytes (a Buffer), as our own client sends them too.
    JS(raw,
       "return ctx.out(await ctx.state.mine.storage.from('course-materials').upload('u1/ملف الدرس.pdf',"
       " Buffer.from('raw bytes'), { contentType: 'application/pdf', cacheControl: '120' }))");
    QVERIFY_MATCHES(
        Json::parse(
            R"({"error":null,"data":{"path":"u1/ملف الدرس.pdf","fullPath":"course-materials/u1/ملف الدرس.pdf"}})"),
        raw);
    auto stored = f->backend.storage().object(QStringLiteral("course-materials"), QStringLiteral("u1/ملف الدرس.pdf"));
    QVERIFY(stored);
    QCOMPARE(stored->bytes, QByteArray("raw bytes"));
    QCOMPARE(stored->contentType, QStringLiteral("application/pdf"));
    // The client was given just the seconds, '120'; the stored form is the full header value.
    QCOMPARE(stored->cacheControl, QStringLiteral("max-age=120"));
    // The owner is taken from the token the upload was sent with, not from anything in the path.
    QCOMPARE(stored->owner, userId);

    // A file (Blob) goes as a multipart form, the client's default for files.
    JS(multipart,
       "const file = new Blob(['صورة'], { type: 'image/png' });"
       "return ctx.out(await ctx.storage.from('avatars').upload('u1/صورتي 1.png', file))");
    QVERIFY_MATCHES(Json::parse(R"({"error":null,"data":{"path":"u1/صورتي 1.png"}})"), multipart);
    // A prefix is compared because the header goes on with a boundary that differs each time.
    // Index 0 is the upload above, the first request to this bucket in the case.
    QVERIFY(f->backend.requestsTo(QStringLiteral("/storage/v1/object/avatars/"))[0]
                .header("content-type")
                .startsWith("multipart/form-data"));
    stored = f->backend.storage().object(QStringLiteral("avatars"), QStringLiteral("u1/صورتي 1.png"));
    QVERIFY(stored);
    QCOMPARE(stored->bytes, QStringLiteral("صورة").toUtf8());
    // The type comes from the Blob inside the form, not from the request's own content type, which
    // is multipart/form-data.
    QCOMPARE(stored->contentType, QStringLiteral("image/png"));
    QCOMPARE(stored->cacheControl, QStringLiteral("max-age=3600"));

    // A second upload of the name is refused unless it overwrites; the bucket's rules hold for forms.
    JS(again,
       "const file = new Blob(['x'], { type: 'image/png' });"
       "const a = await ctx.storage.from('avatars').upload('u1/صورتي 1.png', file);"
       "const b = await ctx.storage.from('avatars').upload('u1/صورتي 1.png', file, { upsert: true });"
       "const c = await ctx.storage.from('avatars').upload('u1/notes.txt', new Blob(['t'], { type: 'text/plain' }));"
       "const d = await ctx.storage.from('avatars').update('u1/صورتي 1.png', new Blob(['y'], { type: 'image/jpeg' }));"
       "return [a, b, c, d].map((r) => ctx.out(r))");
    QVERIFY_MATCHES(
        Json::parse(R"([{"error":{"statusCode":"409","message":"The resource already exists"}},{"error":null},
                                    {"error":{"statusCode":"415"}},{"error":null}])"),
        again);
    // The bytes are "y" from the last call and not "x" from the upsert before it, and the type
    // changes along with the content.
    QCOMPARE(f->backend.storage().object(QStringLiteral("avatars"), QStringLiteral("u1/صورتي 1.png"))->bytes,
             QByteArray("y"));
    QCOMPARE(f->backend.storage().object(QStringLiteral("avatars"), QStringLiteral("u1/صورتي 1.png"))->contentType,
             QStringLiteral("image/jpeg"));

    // Our own client reads what the standard client uploaded, in lists and by link.
    const tx::JsonList listed = testing::await(f->client->storage().from("avatars").list(QStringLiteral("u1")));
    // One entry shows that the refused notes.txt left nothing behind and that overwriting made no
    // second object.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(tx::textOf(listed[0], "name"), QStringLiteral("صورتي 1.png"));
    JS(listedByJs,
       "const r = await ctx.storage.from('course-materials').list('u1'); return r.data.map((o) => [o.name, "
       "o.metadata.mimetype])");
    // Lists give names relative to the folder that was asked for, while remove() further below
    // answers with the full path.
    QCOMPARE(tx::dumpJson(listedByJs), QByteArray(R"([["ملف الدرس.pdf","application/pdf"]])"));
    JS(downloaded,
       "const r = await ctx.state.mine.storage.from('course-materials').download('u1/ملف الدرس.pdf');"
       "return { error: r.error, data: r.data && await r.data.text() }");
    QVERIFY_MATCHES(Json::parse(R"({"error":null,"data":"raw bytes"})"), downloaded);
    // A missing object is a normal answer, false, and not an error of the script.
    JS(exists,
       "const s = ctx.state.mine.storage.from('course-materials');"
       "return [(await s.exists('u1/ملف الدرس.pdf')).data, (await s.exists('u1/none.pdf')).data]");
    QCOMPARE(tx::dumpJson(exists), QByteArray("[true,false]"));
    // One of the two names does not exist. It is passed over without an error, and the reply lists
    // just what was really removed.
    JS(removed,
       "const r = await ctx.storage.from('course-materials').remove(['u1/ملف الدرس.pdf', 'u1/none.pdf']);"
       "return [r.error, r.data.map((o) => o.name)]");
    QCOMPARE(tx::dumpJson(removed), QByteArray(R"([null,["u1/ملف الدرس.pdf"]])"));
    QVERIFY2(newUnhandled().isEmpty(), qPrintable(newUnhandled()));
  }

  void signedLinksForNamesWithSpacesAndArabicLetters() {
    // A space and Arabic letters in the last part of the path are what makes encoding mistakes
    // visible: encoded twice or not at all, the name would not be found.
    const QString name = QStringLiteral("u1/lessons/L1/1-ورقة عمل الدرس.pdf");
    // Twenty distinct bytes, so that each range can be read off its text: 5-9 is "56789" and the
    // last three, at 17 to 19, are "hij".
    const QByteArray bytes = "0123456789abcdefghij";
    f->backend.storage().putObject(QStringLiteral("course-materials"), name, bytes, QStringLiteral("application/pdf"));
    f->backend.storage().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/b c.pdf"), "second");

    // The standard client's own link (the raw name, encoded once by it) opens, whole and by range.
    JS(opened, "const r = await ctx.storage.from('course-materials').createSignedUrl('" + name +
                   "', 60);"
                   "const whole = await fetch(r.data.signedUrl);"
                   "const part = await fetch(r.data.signedUrl, { headers: { Range: 'bytes=5-9' } });"
                   "const tail = await fetch(r.data.signedUrl, { headers: { Range: 'bytes=-3' } });"
                   "const past = await fetch(r.data.signedUrl, { headers: { Range: 'bytes=50-' } });"
                   "return { error: r.error, url: r.data.signedUrl,"
                   " whole: [whole.status, await whole.text(), whole.headers.get('accept-ranges')],"
                   " part: [part.status, await part.text(), part.headers.get('content-range')],"
                   " tail: [tail.status, await tail.text(), tail.headers.get('content-range')],"
                   " past: [past.status, past.headers.get('content-range')] }");
    QVERIFY_MATCHES(Json::parse(R"({"error":null,"whole":[200,"0123456789abcdefghij","bytes"],
                                    "part":[206,"56789","bytes 5-9/20"],"tail":[206,"hij","bytes 17-19/20"],
                                    "past":[416,"bytes */20"]})"),
                    opened);
    // %D9%88 is the first Arabic letter of the name in UTF-8, encoded once. A second encoding
    // would show as %25D9 and fail here.
    QVERIFY2(tx::textOf(opened, "url")
                 .startsWith(f->backend.baseUrl() +
                             QStringLiteral("/storage/v1/object/sign/course-materials/u1/lessons/L1/1-%D9%88")),
             qPrintable(tx::textOf(opened, "url")));
    // Creating the link is the single POST; the four fetches that follow are GETs and do not
    // count.
    const auto signReply = f->backend.requestsTo(QStringLiteral("/storage/v1/object/sign/"), QStringLiteral("POST"));
    QCOMPARE(signReply.size(), 1);

    // Several links in one request; a name without an object gets an error of its own.
    JS(many,
       "const r = await ctx.storage.from('course-materials').createSignedUrls(['" + name +
           "', 'u1/b c.pdf', 'u1/none.pdf'], 60);"
           "const texts = [];"
           "for (const item of r.data) texts.push(item.signedUrl ? await (await fetch(item.signedUrl)).text() : null);"
           "return { error: r.error, paths: r.data.map((i) => [i.path, i.error]), texts }");
    // The request as a whole succeeds although one name has no object. That entry carries its own
    // error and no link, so the script puts null in its place in `texts`.
    QVERIFY_MATCHES(
        Json({{"error", nullptr},
              {"paths",
               Json::array(
                   {Json::array({tx::toStd(name), nullptr}), Json::array({"u1/b c.pdf", nullptr}),
                    Json::array({"u1/none.pdf", "Either the object does not exist or you do not have access to it"})})},
              {"texts", Json::array({bytes.toStdString(), "second", nullptr})}}),
        many);

    // Our own client's link opens in the standard way too (a browser, a media player).
    const QString mine = testing::await(f->client->storage().from("course-materials").createSignedUrl(name, 60));
    // Fetched with nothing but the link, no key and no token, so the link has to carry all that is
    // needed. Bytes 0 to 3 are four characters.
    JS(ownLink,
       "const r = await fetch('" + mine + "', { headers: { Range: 'bytes=0-3' } }); return [r.status, await r.text()]");
    QCOMPARE(tx::dumpJson(ownLink), QByteArray(R"([206,"0123"])"));

    // And the public link of a public bucket, from the standard client.
    f->backend.storage().putObject(QStringLiteral("avatars"), QStringLiteral("u1/صورة 2.png"), "png",
                                   QStringLiteral("image/png"));
    // The public address bears no signature; it works because the bucket was created as public.
    JS(publicLink,
       "const u = ctx.storage.from('avatars').getPublicUrl('u1/صورة 2.png').data.publicUrl;"
       "const r = await fetch(u); return [r.status, await r.text(), r.headers.get('content-type')]");
    QCOMPARE(tx::dumpJson(publicLink), QByteArray(R"([200,"png","image/png"])"));
    QVERIFY2(newUnhandled().isEmpty(), qPrintable(newUnhandled()));
  }

  // The platform's storage rules met by the standard client: the key
  // alone can neither upload into nor list nor sign in the private bucket, a student cannot write
  // into a teacher's folder nor remove from it, the teacher can; a public bucket is read by all
  // but written only into the writer's own folder.
  void storageRulesHoldForTheStandardClient() {
    // From here on requests are judged by who sends them. The inserts and putObject calls below go
    // straight to the backend's stores to prepare the scene. seed() takes the rules off again
    // before the next case.
    lb::installAccessRules(f->backend);
    const QString teacher = f->backend.auth().createUser("teacher@example.com", "password-1");
    const QString student = f->backend.auth().createUser("student@example.com", "password-1");
    f->backend.db().insert("profiles",
                           Json{{"id", tx::toStd(teacher)}, {"full_name", "t"}, {"role", "teacher"}, {"status", "active"}});
    f->backend.db().insert("profiles", Json{{"id", tx::toStd(student)}, {"full_name", "s"}, {"role", "student"}});
    // The first folder is the owner's id, followed by the lesson. The trailing slash lets file
    // names be appended directly.
    const QString lesson = teacher + QStringLiteral("/lessons/l1/");
    f->backend.storage().putObject(QStringLiteral("course-materials"), lesson + QStringLiteral("a.pdf"), "lesson",
                                   QStringLiteral("application/pdf"), teacher);
    // Lesson l1 is in the teacher's course, where the student is enrolled: course files are the
    // course's members'.
    lb::Database& db = f->backend.db();
    db.createTable(QStringLiteral("modules"));
    db.createTable(QStringLiteral("enrollments"));
    // A teacher writes to its course's files only while its account is open and subscribed.
    if (!db.hasTable(QStringLiteral("teacher_subscriptions"))) db.createTable(QStringLiteral("teacher_subscriptions"));
    // The period spans from 2000 to 2999 so that the subscription is running on whatever day the
    // test is run.
    db.insert("teacher_subscriptions", Json{{"id", "s1"},
                                            {"teacher_id", tx::toStd(teacher)},
                                            {"status", "active"},
                                            {"starts_at", "2000-01-01T00:00:00Z"},
                                            {"ends_at", "2999-12-31T00:00:00Z"}});
    // A course of its own, apart from the seeded ones, so its lesson at position 1 does not
    // collide with the seeded lesson at position 1 under the unique key.
    db.insert("courses", Json{{"id", "0c000000-0000-4000-8000-000000000001"}, {"title", "c"},
                              {"teacher_id", tx::toStd(teacher)}});
    db.insert("modules", Json{{"id", "m1"}, {"course_id", "0c000000-0000-4000-8000-000000000001"}});
    // Ties the folder name to the course: the path says l1, this row puts l1 in the course, and
    // the enrollment puts the student there too.
    db.insert("lessons", Json{{"id", "l1"}, {"module_id", "m1"}, {"course_id", "0c000000-0000-4000-8000-000000000001"},
                              {"position", 1}});
    db.insert("enrollments", Json{{"id", "e1"}, {"course_id", "0c000000-0000-4000-8000-000000000001"},
                                  {"student_id", tx::toStd(student)}, {"status", "active"}});
    // Each user signs in with a separate auth client, so both sessions are open at once. The
    // fields of the returned object are awaited from top to bottom, and that matters: the
    // student's list is read before the teacher adds y.pdf, and the public read comes after the
    // picture it fetches.
    JS(seen,
       "const signIn = async (email) => {"
       "  const r = await ctx.authClient().signInWithPassword({ email, password: 'password-1' });"
       "  return ctx.as(r.data.session.access_token); };"
       "const t = await signIn('teacher@example.com'), s = await signIn('student@example.com');"
       "const L = '" +
           lesson + "', S = '" + student +
           "';"
           "const m = (c) => c.storage.from('course-materials');"
           "const png = () => new Blob(['p'], { type: 'image/png' });"
           "return {"
           " anonUpload: ctx.out(await m(ctx).upload(L + 'x.pdf', Buffer.from('x'))),"
           " anonList: (await m(ctx).list(L)).data, anonTop: (await m(ctx).list()).data,"
           " anonSign: ctx.out(await m(ctx).createSignedUrl(L + 'a.pdf', 60)),"
           " studentUpload: ctx.out(await m(s).upload(L + 'x.pdf', Buffer.from('x'))),"
           " studentOverwrite: ctx.out(await m(s).upload(L + 'a.pdf', Buffer.from('x'), { upsert: true })),"
           " studentList: (await m(s).list(L)).data.map((o) => o.name),"
           " studentRemove: ctx.out(await m(s).remove([L + 'a.pdf'])),"
           " teacherUpload: ctx.out(await m(t).upload(L + 'y.pdf', Buffer.from('y'), { contentType: 'application/pdf' "
           "})),"
           " teacherElsewhere: ctx.out(await m(t).upload(S + '/lessons/l1/z.pdf', Buffer.from('z'))),"
           " anonPicture: ctx.out(await ctx.storage.from('avatars').upload(S + '/a.png', png())),"
           " ownPicture: ctx.out(await s.storage.from('avatars').upload(S + '/a.png', png())),"
           " publicRead: (await fetch(ctx.storage.from('avatars').getPublicUrl(S + '/a.png').data.publicUrl)).status "
           "}");
    // The answer for a refused write, used for each upload that must fail, whoever sends it.
    const Json refused =
        Json::parse(R"({"error":{"statusCode":"403","message":"new row violates row-level security policy"}})");
    // Refused reads look different from refused writes: the lists are empty, signing gives 404 as
    // if the file did not exist, and the student's remove() succeeds with nothing removed. A test
    // that looked for errors alone would miss the last one, so the stored objects are checked as
    // well.
    QVERIFY_MATCHES(Json({{"anonUpload", refused},
                          {"anonList", Json::array()},
                          {"anonTop", Json::array()},
                          {"anonSign", Json::parse(R"({"error":{"statusCode":"404"},"data":null})")},
                          {"studentUpload", refused},
                          {"studentOverwrite", refused},
                          {"studentList", Json::array({"a.pdf"})},
                          {"studentRemove", Json::parse(R"({"error":null,"data":[]})")},
                          {"teacherUpload", Json::parse(R"({"error":null})")},
                          {"teacherElsewhere", refused},
                          {"anonPicture", refused},
                          {"ownPicture", Json::parse(R"({"error":null})")},
                          {"publicRead", 200}}),
                    seen);
    // Just the first file and the teacher's upload: no refused upload left x.pdf or z.pdf, and the
    // student's removal took nothing away.
    QCOMPARE(f->backend.storage().objectNames(QStringLiteral("course-materials")),
             (QStringList{lesson + QStringLiteral("a.pdf"), lesson + QStringLiteral("y.pdf")}));
    // The student's overwrite was sent with upsert, so the name alone proves little; the old
    // content has to be there still.
    QCOMPARE(f->backend.storage().object(QStringLiteral("course-materials"), lesson + QStringLiteral("a.pdf"))->bytes,
             QByteArray("lesson"));
    QVERIFY2(newUnhandled().isEmpty(), qPrintable(newUnhandled()));
  }

  // A link made with a download name answers with the Content-Disposition that asks to save it
  // under that name, encoded as the service's renderer encodes the name it received (the standard
  // client encodes a signed link's query twice, so a name beyond plain ASCII arrives still encoded
  // once), or under the object's own name with `true`.
  void downloadNamesAnswerWithContentDisposition() {
    f->backend.storage().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/ورقة.pdf"), "pdf",
                                   QStringLiteral("application/pdf"));
    f->backend.storage().putObject(QStringLiteral("avatars"), QStringLiteral("u1/p.png"), "png",
                                   QStringLiteral("image/png"));
    // Each pair holds the header received and the header expected. `rendered` builds the expected
    // text from a name. For the Arabic signed link the name is first read back from the link by
    // `received`, which decodes once and so still gives an encoded name, as the backend sees it.
    // The public link is encoded once, so there the plain name is used.
    JS(headers,
       "const b = ctx.storage.from('course-materials');"
       "const disposition = async (u) => (await fetch(u)).headers.get('content-disposition');"
       "const rendered = (name) => { const e = encodeURIComponent(name); return `attachment; filename=${e}; "
       "filename*=UTF-8\x27\x27${e};`; };"
       "const received = (u) => new URL(u).searchParams.get('download');"
       "const ascii = (await b.createSignedUrl('u1/ورقة.pdf', 60, { download: 'Worksheet 1.pdf' })).data.signedUrl;"
       "const arabic = (await b.createSignedUrl('u1/ورقة.pdf', 60, { download: 'ورقة العمل.pdf' })).data.signedUrl;"
       "const own = (await b.createSignedUrl('u1/ورقة.pdf', 60, { download: true })).data.signedUrl;"
       "const plain = (await b.createSignedUrl('u1/ورقة.pdf', 60)).data.signedUrl;"
       "const many = (await b.createSignedUrls(['u1/ورقة.pdf'], 60, { download: 'Worksheet 1.pdf' "
       "})).data[0].signedUrl;"
       "const pub = ctx.storage.from('avatars').getPublicUrl('u1/p.png', { download: 'صورة (1) & 2.png' "
       "}).data.publicUrl;"
       "return [[await disposition(ascii), rendered('Worksheet 1.pdf')],"
       " [await disposition(arabic), rendered(received(arabic))],"
       " [await disposition(many), rendered('Worksheet 1.pdf')],"
       " [await disposition(pub), rendered('صورة (1) & 2.png')],"
       " [await disposition(own), 'attachment;'], [await disposition(plain), null]]");
    // Guards the loop below, which would pass without checking anything if the array came back
    // empty.
    QCOMPARE(headers.size(), std::size_t(6));
    for (const Json& pair : headers) QCOMPARE(tx::dumpJson(pair[0]), tx::dumpJson(pair[1]));
    // The pairs above compare two computed values; this one is written out, so a mistake shared by
    // both sides would show. \x27 is a single quote; the W after it is no hex digit and so ends
    // the escape.
    QCOMPARE(tx::textOf(headers[0][0]),
             QStringLiteral("attachment; filename=Worksheet%201.pdf; filename*=UTF-8\x27\x27Worksheet%201.pdf;"));
  }

  // ---- procedures, counted; uuid keys ------------------------------------------------------------

  // A procedure read with count=exact says how many rows it gave in Content-Range, HEAD included
  // (the count alone), with the arguments of a read taken from the query.
  void countedProcedureReads() {
    QList<Json> seenParams;
    // Keeps the arguments of each call, to show that they arrive the same whether sent in a body
    // or in the query.
    f->backend.registerRpc(QStringLiteral("lessons_of"), [&seenParams](const Json& params, const lb::Caller&) {
      seenParams << params;
      return lb::Reply::json(200, Json::array({Json{{"n", 1}}, Json{{"n", 2}}, Json{{"n", 3}}}));
    });
    // An empty list must count as 0 rows and not as an unknown count; the single value 42 below
    // counts as 1.
    f->backend.registerRpcResult(QStringLiteral("nothing"), Json::array());
    f->backend.registerRpcResult(QStringLiteral("one_value"), Json(42));
    JS(counted,
       "const a = { p_course: 'c 1' };"
       "const all = [await ctx.db.rpc('lessons_of', a, { head: true, count: 'exact' }),"
       " await ctx.db.rpc('lessons_of', a, { get: true, count: 'exact' }),"
       " await ctx.db.rpc('lessons_of', a, { count: 'exact' }),"
       " await ctx.db.rpc('nothing', {}, { head: true, count: 'exact' }),"
       " await ctx.db.rpc('one_value', {}, { count: 'exact' }),"
       " await ctx.db.rpc('lessons_of', a)];"
       "return all.map((r) => [r.error, r.status, r.count, Array.isArray(r.data) ? r.data.length : r.data])");
    // Each entry is error, status, count and number of rows, or the plain value. HEAD gives a
    // count without data, and the last call, which did not ask for a count, gets null there though
    // its 3 rows arrive.
    QCOMPARE(tx::dumpJson(counted), QByteArray("[[null,200,3,null],[null,200,3,3],[null,200,3,3],[null,200,0,null],"
                                               "[null,200,1,42],[null,200,null,3]]"));
    // Four of the six calls go to lessons_of: HEAD, GET and two POST. The space in "c 1" shows
    // that the query values are decoded.
    QCOMPARE(seenParams.size(), 4);
    for (const Json& params : seenParams) QCOMPARE(tx::textOf(params, "p_course"), QStringLiteral("c 1"));
  }

  // Key columns whose seed values are UUIDs are uuid columns: a filter that is no UUID fails as
  // Postgres fails it; other columns, and real UUIDs, read as before.
  void keyColumnsOfUuidsRefuseOtherFilters() {
    // The values decide the column types. All ids are UUIDs; owner_id holds one UUID and a null
    // and still counts as a uuid column; code_id mixes "abc" with a UUID and stays text.
    f->backend.loadSeed(Json::parse(R"({"tables": {"things": {"rows": [
      {"id": "5a0d8f0e-1c2b-4d3e-8f90-a1b2c3d4e5f6", "owner_id": "6b1e9a1f-2d3c-4e4f-9a01-b2c3d4e5f607", "code_id": "abc", "title": "x"},
      {"id": "7c2fab20-3e4d-4f50-8b12-c3d4e5f60718", "owner_id": null, "code_id": "8d30bc31-4f5e-4061-9c23-d4e5f6071829", "title": "y"}]}}})"));
    JS(filtered,
       "const t = () => ctx.db.from('things').select('title');"
       "const all = [await t().eq('id', 'nope'), await t().eq('owner_id', 'u-me'), await t().in('id', "
       "['5a0d8f0e-1c2b-4d3e-8f90-a1b2c3d4e5f6', 'x']),"
       " await t().eq('code_id', 'abc'), await t().eq('id', '5a0d8f0e-1c2b-4d3e-8f90-a1b2c3d4e5f6'), await "
       "t().eq('title', 'nope')];"
       "return all.map((r) => [r.status, r.error && r.error.code, r.error && r.error.message, r.data])");
    QCOMPARE(filtered.size(), std::size_t(6));
    const QStringList refused = {QStringLiteral("nope"), QStringLiteral("u-me"), QStringLiteral("x")};
    // The first three filters fail. For the list, the message names 'x', the value at fault, and
    // not the valid UUID before it.
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(tx::dumpJson(filtered[k][0]), QByteArray("400"));
      QCOMPARE(tx::textOf(filtered[k][1]), QStringLiteral("22P02"));
      QCOMPARE(tx::textOf(filtered[k][2]),
               QStringLiteral("invalid input syntax for type uuid: \"%1\"").arg(refused[k]));
    }
    // The same kind of value passes on code_id, as that column is text.
    QCOMPARE(tx::dumpJson(filtered[3]), QByteArray(R"([200,null,null,[{"title":"x"}]])"));
    QCOMPARE(tx::dumpJson(filtered[4]), QByteArray(R"([200,null,null,[{"title":"x"}]])"));
    // On an ordinary column a value that matches nothing gives an empty list and no error.
    QCOMPARE(tx::dumpJson(filtered[5]), QByteArray(R"([200,null,null,[]])"));
  }

  // ---- functions ----------------------------------------------------------------------------

  void functionsTakeEveryMethod() {
    // Sends back the method and the parsed body, so the script can see what reached the function;
    // a GET without a body gives null.
    f->backend.registerFunction(QStringLiteral("echo"), [](const lb::Request& r, const lb::Caller&) {
      return lb::Reply::json(200, Json{{"method", tx::toStd(r.method)}, {"body", r.json()}});
    });
    f->backend.registerFunction(QStringLiteral("refuse"), [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(400, Json{{"error", "bad input"}});
    });
    JS(result,
       "const f = ctx.functions;"
       "const post = await f.invoke('echo', { body: { name: 'سارة' } });"
       "const get = await f.invoke('echo', { method: 'GET' });"
       "const refused = await f.invoke('refuse', { body: {} });"
       "const missing = await f.invoke('nope', { body: {} });"
       "return [post.data, post.error, get.data, get.error, refused.error.name, refused.error.contextStatus ??"
       " refused.error.context.status, await refused.error.context.json(), missing.error.context.status]");
    // Eight values in the order the script returns them. A refusal by the function itself arrives
    // as FunctionsHttpError with the function's own status and body, and a name that was never
    // registered gives 404.
    QVERIFY_MATCHES(tx::parseJson(R"([{"body":{"name":"سارة"},"method":"POST"},null,{"body":null,"method":"GET"},)"
                                  R"(null,"FunctionsHttpError",400,{"error":"bad input"},404])"),
                    result);
  }

  // ---- realtime broadcast -------------------------------------------------------------------

  void broadcastReachesEverySerializerAndTheRestFallback() {
    // One listener per serializer; each sends over its socket, the other receives.
    JS(joined,
       "ctx.state.got = { v1: [], v2: [] };"
       "const join = (vsn) => new Promise((resolve) => {"
       "  const ch = ctx.realtime(vsn).channel('room-7', { config: { broadcast: { ack: true } } });"
       "  ch.on('broadcast', { event: 'note' }, (m) => ctx.state.got[vsn === '1.0.0' ? 'v1' : 'v2'].push(m.payload));"
       "  ch.subscribe((status) => { if (status === 'SUBSCRIBED') resolve(ch); });"
       "});"
       "ctx.state.v1 = await join('1.0.0'); ctx.state.v2 = await join('2.0.0'); return 'joined'");
    QCOMPARE(tx::textOf(joined), QStringLiteral("joined"));
    // Both clients must be in the channel before anything is sent, since a broadcast reaches those
    // who are members at that moment. The script waits for SUBSCRIBED on each.
    QCOMPARE(f->backend.realtime().memberCount(QStringLiteral("room-7")), 2);

    // With ack set, send() gives "ok" once the server has confirmed. A timeout is caught and
    // returned with the messages received so far, so a failure shows which side got nothing.
    JS(sent,
       "const a = await ctx.state.v2.send({ type: 'broadcast', event: 'note', payload: { text: 'من 2' } });"
       "try { await ctx.until(() => ctx.state.got.v1.length === 1); } catch (e) { return ['v1', a, ctx.state.got] }"
       "const b = await ctx.state.v1.send({ type: 'broadcast', event: 'note', payload: { text: 'من 1' } });"
       "try { await ctx.until(() => ctx.state.got.v2.length === 1); } catch (e) { return ['v2', b, ctx.state.got] }"
       "return [a, b, ctx.state.got]");
    // Each side has just the other's message: a sender does not get its own broadcast back.
    QCOMPARE(tx::dumpJson(sent), QByteArray(R"(["ok","ok",{"v1":[{"text":"من 2"}],"v2":[{"text":"من 1"}]}])"));
    // Serializer 2.0.0 sent its broadcast as a binary frame; the local backend read it like any other.
    const auto broadcasts = f->backend.realtime().received(QStringLiteral("broadcast"));
    QCOMPARE(broadcasts.size(), 2);
    QCOMPARE(tx::textOf(broadcasts[0]["payload"], "event"), QStringLiteral("note"));

    // A channel that never joined falls back to the REST endpoint; so does an explicit httpSend.
    JS(rest,
       "const lone = ctx.realtime('2.0.0').channel('room-7');"
       "const a = await lone.send({ type: 'broadcast', event: 'note', payload: { text: 'rest' } });"
       "const b = await lone.httpSend('note', { text: 'http' });"
       "await ctx.until(() => ctx.state.got.v1.length === 3 && ctx.state.got.v2.length === 3);"
       "return [a, b, ctx.state.got]");
    // Sent over REST, the message comes from no member of the channel, so both listeners get it,
    // each now holding three: one from the socket and two from REST.
    QCOMPARE(tx::dumpJson(rest),
             QByteArray(R"(["ok",{"success":true},{"v1":[{"text":"من 2"},{"text":"rest"},{"text":"http"}],)"
                        R"("v2":[{"text":"من 1"},{"text":"rest"},{"text":"http"}]}])"));
    // Two POSTs prove that both calls really took the REST way and did not go over a socket.
    QCOMPARE(f->backend.requestsTo(QStringLiteral("/realtime/v1/api/broadcast"), QStringLiteral("POST")).size(), 2);
    QVERIFY2(newUnhandled().isEmpty(), qPrintable(newUnhandled()));
  }
};

// No windows are needed, but an event loop is: the child's output and the waits in run() depend on
// it.
QTEST_GUILESS_MAIN(TstPlatformJs)
#include "tst_platform_js.moc"
