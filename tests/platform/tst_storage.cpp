/*
 * Exercises the storage client against a backend running in the same process and checks both ends
 * of each exchange: the request that was sent, what the service now holds, and the value or
 * exception the caller gets. Most tests fill the service directly, act through a bucket handle of
 * the client, then look at the recorded requests and the stored objects. Backend and clock are
 * shared state that is built anew before each test function and data row, so no test leans on what
 * another one stored. Time moves only when a test advances the manual clock. The access rule tests
 * bring a second, seeded application fixture of their own.
 */
#include "localbackend/storage_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using tx::Json;

namespace {

// The time at which each test starts. listRowsDescribeFilesAndFolders expects it back as
// created_at with milliseconds added, so the two must change together.
const QString kBase = QStringLiteral("2024-03-01T10:00:00Z");

// Gives a local port where a connection is refused: binding to port 0 lets the system pick a free
// one, and closing the probe leaves nobody listening there. Use the number soon, because the
// system may hand it out again.
int refusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // The port has to be read before close(), since a server that is not listening reports 0.
  const int port = probe.serverPort();
  probe.close();
  return port;
}

// Parses and dumps the text again, so that a comparison with an expected reply does not depend on
// the spacing the service used.
QByteArray jsonText(const QByteArray& raw) { return tx::dumpJson(tx::parseJson(raw)); }

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
QStringList namesOf(const tx::JsonList& rows) {
  QStringList out;
  for (const Json& r : rows) out << tx::textOf(r, "name");
  return out;
}

}  // namespace

// Qt Test pairs each function ending in _data with the test of the same name and runs that test
// once per row. The helpers above the slots use fx, so they work only between init() and
// cleanup().
class TstStorage : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::BackendFixture> fx;
  // Link expiry and creation times follow this clock. The tests own it here, while tx::Clock is
  // only given the bare pointer, so the pointer has to be taken back before the object goes.
  std::unique_ptr<tx::ManualClock> clock;

  // The very service that answers the client's requests, so a test can store objects or look at
  // them without going through HTTP.
  lb::StorageService& service() { return fx->backend.storage(); }
  // A handle for the named bucket, made by a client that nobody has signed in. An unknown name is
  // no error here; it shows only when an operation is awaited, as the "nope" rows below rely on.
  tx::StorageBucket bucket(const QString& name) { return fx->client->storage().from(name); }

  // Signed links carry their own token; the key goes along only because the local router asks
  // every request for one.
  tx::HttpResponse fetch(const QString& link) {
    // This goes through plain Http and not the storage client, so a 400 or 404 comes back as a
    // reply to inspect instead of as an exception.
    tx::HttpRequest request;
    request.url = QUrl(link);
    request.setHeader("apikey", fx->backend.publishableKey().toUtf8());
    return testing::await(tx::Http::send(request));
  }

  // The StorageException a call ends with; anything else fails the test (and gives a stand-in
  // that no expectation matches, so the test function stops at its next check).
  template <typename T>
  tx::StorageException storageFailure(QCoro::Task<T>&& task) {
    return testing::failureAs<tx::StorageException>(std::move(task), "StorageException", [](const QString& outcome) {
      return tx::StorageException(outcome, -1, QStringLiteral("<none>"));
    });
  }

 private slots:
  // Runs before every test function and every data row. The clock goes in before the backend is
  // built, so whatever the fixture may stamp while starting already carries the fixed time. One
  // private and one public bucket are enough for most tests; others create what they need.
  void init() {
    clock = std::make_unique<tx::ManualClock>(QDateTime::fromString(kBase, Qt::ISODate));
    tx::Clock::install(clock.get());
    fx = std::make_unique<testing::BackendFixture>();
    service().createBucket(QStringLiteral("course-materials"), false);
    service().createBucket(QStringLiteral("question-media"), true);
  }
  // The backend goes first, while the clock it may still ask is installed. Only then is the
  // pointer withdrawn, because the next init() replaces the clock object and would leave it
  // dangling.
  void cleanup() {
    fx.reset();
    tx::Clock::install(nullptr);
  }

  void uploadSendsBytesWithOptions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<QString>("cacheControl");
    QTest::addColumn<QString>("contentType");
    QTest::addRow("arabic and spaces") << QStringLiteral("u1/lessons/L1/1700000000000-ملف الدرس الأول.pdf")
                                       << QStringLiteral("u1/lessons/L1/1700000000000-ملف الدرس الأول.pdf")
                                       << QStringLiteral("3600") << QStringLiteral("application/pdf");
    // The %20 and the + belong to the name here and must arrive as typed, neither decoded nor
    // turned into spaces. An unescaped ? would cut the name and move the rest into the query,
    // which the rawQuery check would notice.
    QTest::addRow("url characters stay in the name")
        << QStringLiteral("u1/a?b#c%20+d.txt") << QStringLiteral("u1/a?b#c%20+d.txt") << QStringLiteral("3600")
        << QStringLiteral("text/plain");
    // Slashes at the ends are dropped and double ones collapse, so "/u1//notes/x.png/" is sent and
    // stored as "u1/notes/x.png". This is the one row where path and storedAs differ.
    QTest::addRow("surrounding and double slashes")
        << QStringLiteral("/u1//notes/x.png/") << QStringLiteral("u1/notes/x.png") << QStringLiteral("60")
        << QStringLiteral("image/png");
  }
  void uploadSendsBytesWithOptions() {
    QFETCH(QString, path);
    QFETCH(QString, storedAs);
    QFETCH(QString, cacheControl);
    QFETCH(QString, contentType);
    // The zero byte and 0xff would be damaged by any step that treats the body as text. The length
    // 3 must be given, because QByteArray would otherwise stop at the leading zero byte.
    const QByteArray bytes = QByteArray("%PDF-1.4\n") + QByteArray("\x00\x01\xff", 3) + "binary";
    tx::FileOptions options;
    options.cacheControl = cacheControl;
    options.contentType = contentType;

    // The returned key begins with the bucket name, for example "course-materials/u1/notes/x.png",
    // while the service's own lookups below take bucket and path apart.
    const QString key = testing::await(bucket(QStringLiteral("course-materials")).upload(path, bytes, options));
    QCOMPARE(key, QStringLiteral("course-materials/") + storedAs);

    const auto sent = fx->backend.requestsTo(QStringLiteral("/storage/v1/"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QStringLiteral("POST"));
    // The backend records the path already decoded, so it compares with the plain name and not
    // with its percent-encoded form.
    QCOMPARE(sent[0].path, QStringLiteral("/storage/v1/object/course-materials/") + storedAs);
    QCOMPARE(sent[0].rawQuery, QString());
    // The option holds bare seconds and the client adds the directive: "60" travels as
    // "max-age=60", and the service keeps that whole text.
    QCOMPARE(sent[0].header("cache-control"), "max-age=" + cacheControl.toUtf8());
    QCOMPARE(sent[0].header("x-upsert"), QByteArray("false"));
    QCOMPARE(sent[0].header("content-type"), contentType.toUtf8());
    QCOMPARE(sent[0].header("apikey"), fx->backend.publishableKey().toUtf8());
    // With nobody signed in, the publishable key serves twice, as apikey and as bearer token.
    QCOMPARE(sent[0].header("authorization"), "Bearer " + fx->backend.publishableKey().toUtf8());
    QCOMPARE(sent[0].body, bytes);

    const auto stored = service().object(QStringLiteral("course-materials"), storedAs);
    QVERIFY(stored);
    QCOMPARE(stored->bytes, bytes);
    QCOMPARE(stored->contentType, contentType);
    QCOMPARE(stored->cacheControl, "max-age=" + cacheControl);
    QCOMPARE(stored->owner, QString());  // uploaded with the key alone
    QCOMPARE(service().objectNames(QStringLiteral("course-materials")), QStringList{storedAs});
  }

  void uploadOfExistingNameFailsUnlessUpsert() {
    const QString path = QStringLiteral("u1/lessons/L1/1-a.pdf");
    auto materials = bucket(QStringLiteral("course-materials"));
    testing::await(materials.upload(path, "first"));

    // Without upsert an existing name is refused, and the check after the exception fields makes
    // sure that the refused bytes did not replace "first".
    const auto duplicate = storageFailure(materials.upload(path, "second"));
    QCOMPARE(duplicate.status(), 409);
    QCOMPARE(duplicate.error(), QStringLiteral("Duplicate"));
    QCOMPARE(duplicate.message(), QStringLiteral("The resource already exists"));
    QCOMPARE(duplicate.typeName(), QStringLiteral("StorageException"));
    QCOMPARE(
        duplicate.text(),
        QStringLiteral("StorageException(message: The resource already exists, statusCode: 409, error: Duplicate)"));
    QCOMPARE(service().object(QStringLiteral("course-materials"), path)->bytes, QByteArray("first"));

    // An upsert replaces the object as a whole: the content type changes along with the bytes.
    tx::FileOptions overwrite;
    overwrite.upsert = true;
    overwrite.contentType = QStringLiteral("application/pdf");
    testing::await(materials.upload(path, "second", overwrite));
    QCOMPARE(fx->backend.requests().last().header("x-upsert"), QByteArray("true"));
    const auto stored = service().object(QStringLiteral("course-materials"), path);
    QCOMPARE(stored->bytes, QByteArray("second"));
    QCOMPARE(stored->contentType, QStringLiteral("application/pdf"));
  }

  // The hosted service answers with the name as it is in the link; an older stand-in encoded it.
  // The client opens both, whatever the name holds.
  void signedLinkWorksUntilItExpires_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("encodedByService");
    QTest::addColumn<QString>("encodedPath");
    const QString arabic = QStringLiteral("u1/lessons/L1/1-ورقة عمل.pdf");
    const QString arabicEncoded = QStringLiteral("u1/lessons/L1/1-%D9%88%D8%B1%D9%82%D8%A9%20%D8%B9%D9%85%D9%84.pdf");
    const QString marks = QStringLiteral("u1/50% off?#1 a.pdf");
    const QString marksEncoded = QStringLiteral("u1/50%25%20off%3F%231%20a.pdf");
    QTest::addRow("arabic and spaces, raw name (hosted)") << arabic << false << arabicEncoded;
    QTest::addRow("arabic and spaces, encoded name") << arabic << true << arabicEncoded;
    QTest::addRow("url characters, raw name (hosted)") << marks << false << marksEncoded;
    QTest::addRow("url characters, encoded name") << marks << true << marksEncoded;
  }
  void signedLinkWorksUntilItExpires() {
    QFETCH(QString, path);
    QFETCH(bool, encodedByService);
    QFETCH(QString, encodedPath);
    service().putObject(QStringLiteral("course-materials"), path, "lesson bytes", QStringLiteral("application/pdf"));
    QString signedUrl;  // as the service gave it
    // Answers only the signing request; for any other, such as the later fetch of the link,
    // nullopt lets the backend carry on as usual. The lambda refers to locals of this function, so
    // it is good only while the function runs.
    fx->backend.setInterceptor([&](const lb::Request& request) -> std::optional<lb::Reply> {
      if (request.method != QLatin1String("POST") ||
          !request.path.startsWith(QLatin1String("/storage/v1/object/sign/")))
        return std::nullopt;
      // Asks the service itself rather than the backend, whose interceptor this is, so the real
      // answer can be noted and, for half of the rows, rewritten.
      lb::Reply reply = service().handle(request, lb::Caller{});
      Json body = tx::parseJson(reply.body);
      signedUrl = tx::textOf(body, "signedURL");
      if (encodedByService) {
        // The search is for "?token=" and not for the first question mark, because the name
        // "u1/50% off?#1 a.pdf" has one of its own.
        const qsizetype query = signedUrl.indexOf(QStringLiteral("?token="));
        QStringList segments;
        // Each segment is encoded alone, since encoding the whole path would turn its slashes into
        // %2F. The part from "?token=" on is put back untouched, so the token stays valid.
        for (const QString& segment : signedUrl.left(query).split(QLatin1Char('/')))
          segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
        signedUrl = segments.join(QLatin1Char('/')) + signedUrl.mid(query);
        body["signedURL"] = tx::toStd(signedUrl);
        reply.body = tx::dumpJson(body);
      }
      return reply;
    });

    const QString link = testing::await(bucket(QStringLiteral("course-materials")).createSignedUrl(path, 3600));
    const auto signRequest = fx->backend.requestsTo(QStringLiteral("/storage/v1/object/sign/"), QStringLiteral("POST"));
    QCOMPARE(signRequest.size(), 1);
    QCOMPARE(signRequest[0].path, QStringLiteral("/storage/v1/object/sign/course-materials/") + path);
    QCOMPARE(tx::dumpJson(signRequest[0].json()), QByteArray(R"({"expiresIn":3600})"));
    // Makes sure the row tests what it says: the service's answer holds the plain name exactly
    // when the interceptor did not encode it. Both names need escaping, so the two forms cannot be
    // equal.
    QCOMPARE(signedUrl.startsWith(QStringLiteral("/object/sign/course-materials/") + path + QStringLiteral("?token=")),
             !encodedByService);
    // Both kinds of answer must end in the same link. A client that encoded an already encoded
    // name would turn %20 into %2520 and miss this prefix.
    const QString prefix = fx->backend.baseUrl() + QStringLiteral("/storage/v1/object/sign/course-materials/") +
                           encodedPath + QStringLiteral("?token=");
    QVERIFY2(link.startsWith(prefix), qPrintable(link));
    // Seven is the length of "?token=". What follows it in the link must be the service's token,
    // character for character.
    QCOMPARE(link.mid(prefix.size()), signedUrl.mid(signedUrl.lastIndexOf(QStringLiteral("?token=")) + 7));

    auto reply = fetch(link);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("lesson bytes"));
    QCOMPARE(reply.mediaType(), QByteArray("application/pdf"));

    // The link was made for 3600 seconds. After 3599 it still opens, and one second later, exactly
    // at its age limit, it is already refused.
    clock->advance(3599s);
    QCOMPARE(fetch(link).status, 200);

    clock->advance(1s);
    reply = fetch(link);
    QCOMPARE(reply.status, 400);
    QCOMPARE(jsonText(reply.body), QByteArray(R"({"statusCode":"400","error":"InvalidJWT","message":"jwt expired"})"));
  }

  // Both objects exist, so a refusal for b.pdf comes from the token, which was made for a.pdf, and
  // not from a missing file.
  void signedLinkOpensOnlyItsOwnObject() {
    service().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/a.pdf"), "a");
    service().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/b.pdf"), "b");
    const QString link =
        testing::await(bucket(QStringLiteral("course-materials")).createSignedUrl(QStringLiteral("u1/a.pdf"), 60));

    QString other = link;
    other.replace(QStringLiteral("/u1/a.pdf?"), QStringLiteral("/u1/b.pdf?"));
    QCOMPARE(fetch(other).status, 400);

    // Cutting two characters off the end damages the last part of the token, the signature, and
    // leaves the path alone.
    QString tampered = link;
    tampered.chop(2);
    QCOMPARE(fetch(tampered).status, 400);
    QCOMPARE(tx::textOf(tx::parseJson(fetch(tampered).body), "error"), QStringLiteral("InvalidJWT"));

    // A removed object stops being served even while its link is young.
    testing::await(bucket(QStringLiteral("course-materials")).remove({QStringLiteral("u1/a.pdf")}));
    // The clock has not moved since the link was made, so the token still holds; the 404 speaks of
    // the object and not of the token.
    QCOMPARE(fetch(link).status, 404);
  }

  void publicLinkOfPublicBucketOnly() {
    const QString path = QStringLiteral("u1/c1/صورة 1.png");
    service().putObject(QStringLiteral("question-media"), path, "png bytes", QStringLiteral("image/png"));
    // The same path exists in the private bucket too, so the 404 at the end can only come from the
    // bucket not being public.
    service().putObject(QStringLiteral("course-materials"), path, "private");
    // Starts from an empty record, so that the isEmpty() check below shows that getPublicUrl
    // builds its link without asking the backend.
    fx->backend.clearRequests();

    const QString link = bucket(QStringLiteral("question-media")).getPublicUrl(path);
    QCOMPARE(link,
             fx->backend.baseUrl() +
                 QStringLiteral("/storage/v1/object/public/question-media/u1/c1/%D8%B5%D9%88%D8%B1%D8%A9%201.png"));
    QVERIFY(fx->backend.requests().isEmpty());
    const auto reply = fetch(link);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("png bytes"));
    QCOMPARE(reply.mediaType(), QByteArray("image/png"));

    QCOMPARE(fetch(bucket(QStringLiteral("course-materials")).getPublicUrl(path)).status, 404);
  }

  // One unknown name among the three is no error. The reply lists only what was really deleted, so
  // a caller learns of a.pdf and c.pdf and can tell that missing.pdf was not there.
  void removeDeletesTheListedNames() {
    for (const char* name : {"u1/a.pdf", "u1/b.pdf", "u1/c.pdf"})
      service().putObject(QStringLiteral("course-materials"), QString::fromUtf8(name), "x");

    const auto removed = testing::await(
        bucket(QStringLiteral("course-materials"))
            .remove({QStringLiteral("u1/a.pdf"), QStringLiteral("u1/missing.pdf"), QStringLiteral("u1/c.pdf")}));
    QCOMPARE(namesOf(removed), (QStringList{QStringLiteral("u1/a.pdf"), QStringLiteral("u1/c.pdf")}));
    QCOMPARE(tx::textOf(removed[0], "bucket_id"), QStringLiteral("course-materials"));
    QCOMPARE(service().objectNames(QStringLiteral("course-materials")), QStringList{QStringLiteral("u1/b.pdf")});

    // However many names are removed, one request goes out: the bucket stands in the path and the
    // names, including the one that does not exist, in the body.
    const auto sent = fx->backend.requestsTo(QStringLiteral("/storage/v1/"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QStringLiteral("DELETE"));
    QCOMPARE(sent[0].path, QStringLiteral("/storage/v1/object/course-materials"));
    QCOMPARE(tx::dumpJson(sent[0].json()), QByteArray(R"({"prefixes":["u1/a.pdf","u1/missing.pdf","u1/c.pdf"]})"));
  }

  void listShowsOneFolderLevel_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    const QString name = QStringLiteral("name"), created = QStringLiteral("created_at");
    QTest::addRow("top level") << QString() << 100 << 0 << name << false << QString() << QStringList{"u1", "u2"};
    // Names sort by character code and not as in a dictionary: "Notes.txt" comes before "lessons"
    // because a capital N has a lower code than a small l. Folders and files are mixed in one
    // order.
    QTest::addRow("folders and files") << "u1" << 100 << 0 << name << false << QString()
                                       << QStringList{"Notes.txt", "lessons", "z.txt"};
    QTest::addRow("trailing slash") << "u1/lessons/" << 100 << 0 << name << false << QString()
                                    << QStringList{"L1", "L2"};
    QTest::addRow("name descending") << "u1/lessons/L1" << 100 << 0 << name << true << QString()
                                     << QStringList{"3-c.pdf", "2-b.pdf", "1-a.pdf"};
    // The sorted folder holds 1-a, 2-b and 3-c; skipping one and taking one leaves 2-b.pdf.
    QTest::addRow("limit and offset") << "u1/lessons/L1" << 1 << 1 << name << false << QString()
                                      << QStringList{"2-b.pdf"};
    QTest::addRow("search by start, any case") << "u1" << 100 << 0 << name << false << "no" << QStringList{"Notes.txt"};
    // Folders have no times and come after the files going up, before them going down.
    QTest::addRow("created ascending") << "u1" << 100 << 0 << created << false << QString()
                                       << QStringList{"z.txt", "Notes.txt", "lessons"};
    QTest::addRow("created descending") << "u1" << 100 << 0 << created << true << QString()
                                        << QStringList{"lessons", "Notes.txt", "z.txt"};
    // A prefix that matches nothing gives an empty list, whereas an unknown bucket is a 404 (see
    // failuresCarryTheServiceFields).
    QTest::addRow("unknown prefix") << "u9" << 100 << 0 << name << false << QString() << QStringList{};
  }
  void listShowsOneFolderLevel() {
    QFETCH(QString, prefix);
    QFETCH(int, limit);
    QFETCH(int, offset);
    QFETCH(QString, column);
    QFETCH(bool, descending);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    // The objects are stored out of alphabetical order, with z.txt one second before Notes.txt, so
    // sorting by name and sorting by time give different results.
    for (const char* n : {"u1/z.txt", "u1/Notes.txt", "u1/lessons/L1/3-c.pdf", "u1/lessons/L1/1-a.pdf",
                          "u1/lessons/L1/2-b.pdf", "u1/lessons/L2/x.pdf", "u2/y.txt"}) {
      service().putObject(QStringLiteral("course-materials"), QString::fromUtf8(n), "x");
      clock->advance(1s);
    }
    tx::ListOptions options;
    options.limit = limit;
    options.offset = offset;
    options.sortColumn = column;
    options.sortOrder = descending ? tx::Order::Descending : tx::Order::Ascending;
    options.search = search;
    const auto rows = testing::await(bucket(QStringLiteral("course-materials")).list(prefix, options));
    QCOMPARE(namesOf(rows), expected);

    const auto sent = fx->backend.requestsTo(QStringLiteral("/storage/v1/object/list/course-materials"), "POST");
    QCOMPARE(sent.size(), 1);
    // Builds the whole body the client should send, so a missing or extra field fails too. The
    // prefix goes out as given: the trailing slash of "u1/lessons/" is still there, and an empty
    // search is sent as an empty string.
    Json body = Json::object();
    body["prefix"] = tx::toStd(prefix);
    body["limit"] = limit;
    body["offset"] = offset;
    body["sortBy"] = Json::object();
    body["sortBy"]["column"] = tx::toStd(column);
    body["sortBy"]["order"] = descending ? "desc" : "asc";
    body["search"] = tx::toStd(search);
    QCOMPARE(tx::dumpJson(sent[0].json()), tx::dumpJson(body));
  }

  // The object u1/sub/b.pdf shows only through its folder "sub". A null id and null metadata tell
  // such a folder row from a file row, which has an id, a type and a size, here 5 for the five
  // bytes of "12345".
  void listRowsDescribeFilesAndFolders() {
    service().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/a.pdf"), "12345",
                        QStringLiteral("application/pdf"));
    service().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/sub/b.pdf"), "x");
    const auto rows = testing::await(bucket(QStringLiteral("course-materials")).list(QStringLiteral("u1")));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(tx::textOf(rows[0], "name"), QStringLiteral("a.pdf"));
    QVERIFY(!tx::textOf(rows[0], "id").isEmpty());
    QCOMPARE(tx::textOf(rows[0]["metadata"], "size"), QStringLiteral("5"));
    QCOMPARE(tx::textOf(rows[0]["metadata"], "mimetype"), QStringLiteral("application/pdf"));
    QCOMPARE(tx::textOf(rows[0], "created_at"), QStringLiteral("2024-03-01T10:00:00.000Z"));
    QCOMPARE(tx::textOf(rows[1], "name"), QStringLiteral("sub"));
    QVERIFY(rows[1]["id"].is_null());
    QVERIFY(rows[1]["metadata"].is_null());
  }

  void failuresCarryTheServiceFields_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("bucketName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    QTest::addRow("upload to unknown bucket")
        << "upload"
        << "nope"
        << "u1/a.txt" << QByteArray("x") << "text/plain" << 404 << "Bucket not found"
        << "Bucket not found";
    QTest::addRow("sign unknown object") << "sign"
                                         << "course-materials"
                                         << "u1/missing.pdf" << QByteArray() << QString() << 404 << "not_found"
                                         << "Object not found";
    QTest::addRow("list unknown bucket") << "list"
                                         << "nope"
                                         << "" << QByteArray() << QString() << 404 << "Bucket not found"
                                         << "Bucket not found";
    QTest::addRow("remove from unknown bucket") << "remove"
                                                << "nope"
                                                << "a" << QByteArray() << QString() << 404 << "Bucket not found"
                                                << "Bucket not found";
    // The test function stores u1/a.txt before each row, so this 403 is about the caller and not
    // about a missing object.
    QTest::addRow("download signed out") << "download"
                                         << "course-materials"
                                         << "u1/a.txt" << QByteArray() << QString() << 403 << "Unauthorized"
                                         << "Sign in to read this object";
    // The limit of this bucket is 10 bytes and the body has 11. Its type is one the bucket takes,
    // so size alone decides.
    QTest::addRow("larger than the bucket allows")
        << "upload"
        << "limited"
        << "u1/a.png" << QByteArray(11, 'x') << "image/png" << 413 << "Payload too large"
        << "The object exceeded the maximum allowed size";
    QTest::addRow("type the bucket refuses")
        << "upload"
        << "limited"
        << "u1/a.txt" << QByteArray("x") << "text/plain" << 415 << "invalid_mime_type"
        << "mime type text/plain is not supported";
  }
  void failuresCarryTheServiceFields() {
    QFETCH(QString, op);
    QFETCH(QString, bucketName);
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, contentType);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, message);
    service().createBucket(QStringLiteral("limited"), false, 10, {QStringLiteral("image/*")});
    service().putObject(QStringLiteral("course-materials"), QStringLiteral("u1/a.txt"), "x");
    auto b = bucket(bucketName);
    tx::FileOptions options;
    options.contentType = contentType;
    // Stays empty if the op of a row matches none of the branches, so a mistyped row fails at
    // QVERIFY instead of passing unnoticed.
    std::optional<tx::StorageException> failure;
    if (op == "upload") failure = storageFailure(b.upload(path, bytes, options));
    if (op == "sign") failure = storageFailure(b.createSignedUrl(path, 60));
    if (op == "list") failure = storageFailure(b.list(path));
    if (op == "remove") failure = storageFailure(b.remove({path}));
    if (op == "download") failure = storageFailure(b.download(path));
    QVERIFY(failure);
    QCOMPARE(failure->status(), status);
    QCOMPARE(failure->error(), error);
    QCOMPARE(failure->message(), message);
  }

  void replyOutsideTheServiceShape_data() {
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    // A body that is not JSON becomes the message as it stands, the error stays empty and the
    // status is that of the HTTP reply. The HTML row follows the same way.
    QTest::addRow("plain text") << 502 << QByteArray("upstream unavailable") << QByteArray("text/plain") << 502
                                << "upstream unavailable"
                                << "";
    QTest::addRow("html page") << 403 << QByteArray("<html>blocked</html>") << QByteArray("text/html") << 403
                               << "<html>blocked</html>"
                               << "";
    // With no message in the body, the error text serves as both fields, and the HTTP status fills
    // in for the absent statusCode.
    QTest::addRow("json without statusCode")
        << 500 << QByteArray(R"({"error":"internal"})") << QByteArray("application/json") << 500 << "internal"
        << "internal";
    // The code takes the place of the error field when the body has no error.
    QTest::addRow("json with a code") << 400 << QByteArray(R"({"code":"InvalidKey","message":"Invalid key: a"})")
                                      << QByteArray("application/json") << 400 << "Invalid key: a"
                                      << "InvalidKey";
    // The statusCode in the body wins over the HTTP status: 413 is reported although the reply
    // came as 400. It may be a number here, while the service itself writes it as a string.
    QTest::addRow("numeric statusCode") << 400 << QByteArray(R"({"statusCode":413,"error":"too big","message":"m"})")
                                        << QByteArray("application/json") << 413 << "m"
                                        << "too big";
  }
  void replyOutsideTheServiceShape() {
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, error);
    // This hook belongs to the service and not to the backend. It answers every storage request
    // with the reply of the row, so nothing is uploaded. The row's values are captured by copy, so
    // the hook does not depend on this function's locals.
    service().setInterceptor([=](const lb::Request&, const lb::Caller&) -> std::optional<lb::Reply> {
      return lb::Reply::text(httpStatus, body, contentType);
    });
    const auto failure = storageFailure(bucket(QStringLiteral("course-materials")).upload(QStringLiteral("u1/a"), "x"));
    QCOMPARE(failure.status(), status);
    QCOMPARE(failure.message(), message);
    QCOMPARE(failure.error(), error);
  }

  void pathLeavingItsFolderIsRefusedBeforeSending_data() {
    QTest::addColumn<QString>("path");
    QTest::addRow("parent at start") << QStringLiteral("../other-bucket/x.pdf");
    // Resolved as a file path this would be "u2/x.pdf": the two parent steps undo u1 and lessons
    // and land in another folder.
    QTest::addRow("parent inside") << QStringLiteral("u1/lessons/../../u2/x.pdf");
    QTest::addRow("current folder") << QStringLiteral("u1/./x.pdf");
    QTest::addRow("empty") << QString();
    // Once the slashes are dropped no name is left, so this counts as empty.
    QTest::addRow("only slashes") << QStringLiteral("//");
    QTest::addRow("control character") << QStringLiteral("u1/a\nb.pdf");
  }
  void pathLeavingItsFolderIsRefusedBeforeSending() {
    QFETCH(QString, path);
    auto b = bucket(QStringLiteral("course-materials"));
    // The braces run all three operations before the loop looks at the first result. The client
    // raises these failures itself but gives them the fields of a service reply, so callers need
    // only one kind of handling.
    for (auto failure : {storageFailure(b.upload(path, "x")), storageFailure(b.createSignedUrl(path, 60)),
                         storageFailure(b.download(path))}) {
      QCOMPARE(failure.status(), 400);
      QCOMPARE(failure.error(), QStringLiteral("InvalidKey"));
    }
    // getPublicUrl is no task and throws at the call itself, hence the different check. The empty
    // request record then shows that none of the four calls reached the backend.
    QVERIFY_THROWS_EXCEPTION(tx::StorageException, b.getPublicUrl(path));
    QVERIFY(fx->backend.requests().isEmpty());
  }

  // A connection that fails is not a storage failure: the exception must keep its own type, so
  // that callers can tell being offline from being refused by the service.
  void transportFailuresPassThrough() {
    tx::MemorySecureStore store;
    tx::BackendClient offline(QStringLiteral("http://127.0.0.1:%1").arg(refusedPort()), QStringLiteral("k"), store);
    const auto info = testing::failureOf(offline.storage().from(QStringLiteral("b")).upload(QStringLiteral("a"), "x"));
    QCOMPARE(info.typeName, QStringLiteral("SocketException"));
    QVERIFY2(info.text.contains(QStringLiteral("Connection refused")), qPrintable(info.text));
  }

  // The client cannot sign in here (that is the auth service's own test), so the signed-in side of
  // the service is driven directly.
  void signedInCallerDownloadsAndOwnsUploads() {
    // The user id is all that sets this caller apart from the lb::Caller{} used further down,
    // apart from the role. The service records it as the owner, where an upload with the key alone
    // leaves the owner empty.
    lb::Caller teacher;
    teacher.userId = QStringLiteral("11111111-1111-4111-8111-111111111111");
    teacher.role = QStringLiteral("authenticated");

    lb::Request up;
    up.method = QStringLiteral("POST");
    up.path = QStringLiteral("/storage/v1/object/course-materials/u1/a.pdf");
    up.headers = {{"content-type", "application/pdf"}, {"x-upsert", "false"}, {"cache-control", "max-age=3600"}};
    up.body = "pdf";
    auto reply = service().handle(up, teacher);
    QCOMPARE(reply.status, 200);
    QCOMPARE(tx::textOf(tx::parseJson(reply.body), "Key"), QStringLiteral("course-materials/u1/a.pdf"));
    QCOMPARE(service().object(QStringLiteral("course-materials"), QStringLiteral("u1/a.pdf"))->owner, teacher.userId);

    lb::Request down;
    down.method = QStringLiteral("GET");
    down.path = QStringLiteral("/storage/v1/object/authenticated/course-materials/u1/a.pdf");
    reply = service().handle(down, teacher);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("pdf"));
    QCOMPARE(reply.contentType, QByteArray("application/pdf"));
    // The same request without a user is refused, although the object exists and was served just
    // before.
    QCOMPARE(service().handle(down, lb::Caller{}).status, 403);

    // The client asks for the same route.
    storageFailure(bucket(QStringLiteral("course-materials")).download(QStringLiteral("u1/a.pdf")));
    QCOMPARE(fx->backend.requests().last().method, QStringLiteral("GET"));
    QCOMPARE(fx->backend.requests().last().path, down.path);
  }

  // The shared schema's storage rules (tests/data/seed.json), as the platform's policies grant
  // them, driven through our own client: the key alone neither uploads into nor lists nor signs
  // in a private bucket, a student does not write into a teacher's folder, each writes into the
  // own one, and removals of what one may not remove leave it in place.
  void storageRulesOfTheSharedSchema_data() {
    QTest::addColumn<QString>("who");  // "anon", or the role signed in
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    const QString materials = QStringLiteral("course-materials"), answers = QStringLiteral("assignment-submissions"),
                  pictures = QStringLiteral("question-media");
    const QString teachers = QStringLiteral("u-teacher/lessons/l1/a.pdf"),
                  newInTeachers = QStringLiteral("u-teacher/lessons/l1/new.pdf");
    // Fixes the column order once for the long table below. The name goes in as an argument of
    // "%s" because addRow reads its first parameter as a printf format.
    const auto row = [](const char* name, const char* who, const char* action, const QString& bucket,
                        const QString& path, bool allowed) {
      QTest::addRow("%s", name) << QString::fromLatin1(who) << QString::fromLatin1(action) << bucket << path << allowed;
    };
    row("key alone uploads into a private bucket", "anon", "upload", materials, newInTeachers, false);
    row("key alone lists a private bucket", "anon", "list", materials, teachers, false);
    row("key alone signs a link", "anon", "sign", materials, teachers, false);
    // For removals, false does not mean an exception: the call succeeds with an empty list and the
    // object stays.
    row("key alone removes", "anon", "remove", materials, teachers, false);
    // Public opens a bucket for reading through its links, not for writing: the key alone is still
    // refused here.
    row("key alone uploads into a public bucket", "anon", "upload", pictures, QStringLiteral("u-teacher/c1/x.png"),
        false);
    row("student uploads into a teacher's folder", "student", "upload", materials, newInTeachers, false);
    row("student overwrites a teacher's file", "student", "overwrite", materials, teachers, false);
    row("student removes a teacher's file", "student", "remove", materials, teachers, false);
    row("student lists materials", "student", "list", materials, teachers, true);
    row("student signs a material", "student", "sign", materials, teachers, true);
    row("student downloads a material", "student", "download", materials, teachers, true);
    row("student outside the course lists materials", "outsider", "list", materials, teachers, false);
    row("student outside the course signs a material", "outsider", "sign", materials, teachers, false);
    row("teacher uploads into the own folder", "teacher", "upload", materials, newInTeachers, true);
    row("teacher uploads into another's folder", "teacher", "upload", materials,
        QStringLiteral("u-other/lessons/l1/b.pdf"), false);
    row("teacher removes from the own folder", "teacher", "remove", materials, teachers, true);
    row("teacher uploads a question picture", "teacher", "upload", pictures, QStringLiteral("u-teacher/c1/x.png"),
        true);
    row("administrator uploads anywhere", "admin", "upload", materials, QStringLiteral("u-other/lessons/l1/b.pdf"),
        true);
    row("student hands in into the own folder", "student", "upload", answers, QStringLiteral("u-me/a1/2_answer.pdf"),
        true);
    row("student hands in into another's folder", "student", "upload", answers,
        QStringLiteral("u-other/a1/2_answer.pdf"), false);
    row("student signs the own answer", "student", "sign", answers, QStringLiteral("u-me/a1/1_old.pdf"), true);
    row("student signs another's answer", "student", "sign", answers, QStringLiteral("u-other/a1/1_old.pdf"), false);
    row("student lists others' answers", "student", "list", answers, QStringLiteral("u-other/a1/1_old.pdf"), false);
    row("teacher signs an answer", "teacher", "sign", answers, QStringLiteral("u-other/a1/1_old.pdf"), true);
    row("teacher uploads an answer", "teacher", "upload", answers, QStringLiteral("u-teacher/a1/2.pdf"), false);
  }
  void storageRulesOfTheSharedSchema() {
    QFETCH(QString, who);
    QFETCH(QString, action);
    QFETCH(QString, bucket);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    testing::AppFixture app;
    // Guards the whole table: it has meaning only if the rules were loaded into this fixture's
    // service.
    QVERIFY(app.backend.storage().hasRules());
    lb::StorageService& store = app.backend.storage();
    store.createBucket(QStringLiteral("course-materials"), false);
    store.createBucket(QStringLiteral("assignment-submissions"), false);
    store.createBucket(QStringLiteral("question-media"), true);
    store.putObject(QStringLiteral("course-materials"), QStringLiteral("u-teacher/lessons/l1/a.pdf"), "lesson",
                    QStringLiteral("application/pdf"), QStringLiteral("u-teacher"));
    // Both students already have an answer stored, so a row that refuses u-other's file is refused
    // for its owner's sake and not because the file is missing. The last argument names the owner.
    for (const QString& student : {QStringLiteral("u-me"), QStringLiteral("u-other")})
      store.putObject(QStringLiteral("assignment-submissions"), student + QStringLiteral("/a1/1_old.pdf"), "answer",
                      QStringLiteral("application/pdf"), student);
    app.addUser(testing::Role::Student, QStringLiteral("u-other"));
    // The teacher's lesson l1 and assignment a1 belong to its course c1, where the student u-me is
    // enrolled and u-other is not: course files are the course's.
    app.addRows(R"({"courses": [{"id": "c1", "title": "c", "teacher_id": "u-teacher"}],
                    "modules": [{"id": "m1", "course_id": "c1", "title": "m"}],
                    "lessons": [{"id": "l1", "module_id": "m1", "title": "l"}],
                    "assignments": [{"id": "a1", "course_id": "c1", "title": "a"}],
                    "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}]})");
    // "anon" matches none of these four lines, so its rows go on with the key alone.
    if (who == QLatin1String("student")) app.signInAs(testing::Role::Student);
    if (who == QLatin1String("outsider")) app.signInAs(testing::Role::Student, QStringLiteral("u-other"));
    if (who == QLatin1String("teacher")) app.signInAs(testing::Role::Teacher);
    if (who == QLatin1String("admin")) app.signInAs(testing::Role::Admin);
    const tx::StorageBucket files = app.client->storage().from(bucket);
    // The state to compare with afterwards. It is empty where a row uploads a new name, and holds
    // "lesson" where a student tries to overwrite the teacher's file.
    const auto before = store.object(bucket, path);

    if (action == QLatin1String("upload") || action == QLatin1String("overwrite")) {
      tx::FileOptions options;
      options.upsert = action == QLatin1String("overwrite");
      // As the pages upload: a picture or a PDF says so (each bucket takes the types of its files).
      options.contentType = path.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png") : QStringLiteral("application/pdf");
      if (allowed) {
        testing::await(files.upload(path, "new bytes", options));
        QCOMPARE(store.object(bucket, path)->bytes, QByteArray("new bytes"));
      } else {
        const tx::StorageException refused = storageFailure(files.upload(path, "new bytes", options));
        QCOMPARE(refused.status(), 403);
        QCOMPARE(refused.message(), QStringLiteral("new row violates row-level security policy"));
        // A refused upload must change nothing: a new name stays absent, and an existing object
        // keeps its old bytes.
        QCOMPARE(store.object(bucket, path).has_value(), before.has_value());
        if (before) QCOMPARE(store.object(bucket, path)->bytes, before->bytes);
      }
    } else if (action == QLatin1String("list")) {
      // The rows name a file, and the folder to list is derived from it:
      // "u-teacher/lessons/l1/a.pdf" gives the folder "u-teacher/lessons/l1" and the name "a.pdf".
      // Listing without the right raises no error; the name is simply not among the rows.
      const QString folder = path.section(QLatin1Char('/'), 0, -2);
      const QStringList names = namesOf(testing::await(files.list(folder)));
      QCOMPARE(names.contains(path.section(QLatin1Char('/'), -1)), allowed);
      // Nor does the folder show from above.
      QCOMPARE(namesOf(testing::await(files.list())).contains(path.section(QLatin1Char('/'), 0, 0)), allowed);
    } else if (action == QLatin1String("sign")) {
      if (allowed) {
        QCOMPARE(fetch(testing::await(files.createSignedUrl(path, 60))).body, before->bytes);
      } else {
        // The refusal is a 404 and not a 403, the same status as for an object that does not
        // exist.
        QCOMPARE(storageFailure(files.createSignedUrl(path, 60)).status(), 404);
      }
    } else if (action == QLatin1String("download")) {
      // The table has only an allowed row for this action, so there is no refused branch. A
      // refused row would end in an exception here.
      QCOMPARE(testing::await(files.download(path)), before->bytes);
    } else if (action == QLatin1String("remove")) {
      const tx::JsonList removed = testing::await(files.remove({path}));
      QCOMPARE(removed.size(), allowed ? 1 : 0);
      QCOMPARE(store.object(bucket, path).has_value(), !allowed);
    }
  }

  // A storage route the backend does not serve is answered with 404 and also noted in unhandled(),
  // so such calls can be found afterwards. The request goes straight to handle() and so has to
  // bring its own apikey.
  void unsupportedRoutesAreListed() {
    lb::Request buckets;
    buckets.method = QStringLiteral("GET");
    buckets.path = QStringLiteral("/storage/v1/bucket");
    buckets.headers = {{"apikey", fx->backend.publishableKey().toUtf8()}};
    QCOMPARE(fx->backend.handle(buckets).status, 404);
    QCOMPARE(fx->backend.unhandled().size(), 1);
  }

  // Seed objects give their content either as text, stored as UTF-8, or as base64 for raw bytes:
  // "AAEC" decodes to the three bytes 0, 1 and 2.
  void seedDescribesBucketsAndObjects() {
    fx->backend.loadSeed(tx::parseJson(R"({"buckets": [
      {"name": "support-attachments", "public": true, "objects": [
        {"path": "t1/note.txt", "content_type": "text/plain; charset=utf-8", "text": "مرحبا"},
        {"path": "t1/raw.bin", "base64": "AAEC"}]},
      {"name": "teacher-payment-proofs", "public": false, "file_size_limit": 3}]})"));
    QVERIFY(service().hasBucket(QStringLiteral("teacher-payment-proofs")));
    const auto note = service().object(QStringLiteral("support-attachments"), QStringLiteral("t1/note.txt"));
    QVERIFY(note);
    QCOMPARE(QString::fromUtf8(note->bytes), QStringLiteral("مرحبا"));
    QCOMPARE(service().object(QStringLiteral("support-attachments"), QStringLiteral("t1/raw.bin"))->bytes,
             QByteArray("\x00\x01\x02", 3));
    QCOMPARE(fetch(bucket(QStringLiteral("support-attachments")).getPublicUrl(QStringLiteral("t1/note.txt"))).body,
             QStringLiteral("مرحبا").toUtf8());
    // The limit from the seed is in force: "1234" has four bytes where three are allowed.
    QCOMPARE(storageFailure(bucket(QStringLiteral("teacher-payment-proofs")).upload(QStringLiteral("t1/p.png"), "1234"))
                 .status(),
             413);
  }
};

// Runs the tests with a QCoreApplication, which gives the network code its event loop and needs no
// display. The moc include after it must stay, because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TstStorage)
#include "tst_storage.moc"
