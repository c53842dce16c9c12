/*
 * Drives the attachment service for student posts in a course against the fixture's backend and
 * checks two sides: what the caller gets back, and which requests, rows and stored objects result.
 * A test builds a fixture, sets the picked files or seeds rows and objects, creates the service on
 * the fixture's client, awaits the call and then reads the backend's request log. Two tests go
 * through the postattachments functions and a repository instead, since picking and showing a file
 * happen there. Seeding has to come before the call, and the log is cleared wherever a second call
 * in the same test is judged on its own.
 */
#include "app/features/shares/data/course_shares_repository.h"
#include "app/features/shares/presentation/post_attachments.h"
#include "app/features/students/data/course_post_attachment_service.h"
#include "app/core/services/app_services.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/recording_output.h"
#include "tests/support/sample_files.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_picker.h"
#include "tests/support/request_text.h"

#include <QRegularExpression>
#include <QTest>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {
// A refusal of the backend is told as one.
const QString kRefused = QStringLiteral("رُفض الطلب: لا تملك صلاحية تنفيذ هذه العملية.");

// Expected from upload, listing and both link calls alike when nobody is signed in.
const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول لاستخدام المرفقات.");
const QString kBucket = QStringLiteral("course-student-post-files");
// The listing failure text further down spells this table name out, so a rename has to touch that
// literal as well as this constant.
const QString kTable = QStringLiteral("course_student_post_attachments");

// The default contents are seven bytes, enough to pass the empty-file check, so tests about names
// or types need not supply any. Tests about size or emptiness pass their own bytes.
tx::PickedFile file(const QString& name, QByteArray bytes = "content") {
  return tx::PickedFile{name, std::move(bytes)};
}

// Puts a fake picker and a recording launcher in the process-wide slots for as long as the fixture
// lives, on top of a backend holding the bucket, the course and its posts. Tests therefore need no
// dialog and no browser.
struct CoursePostAttachmentServiceFixture : AppFixture {
  // Shared with the installed picker, so a test can change the files after construction and the
  // next pick sees the change.
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  // A reference, not a copy: links launched after construction show up here too.
  QList<QUrl>& launched = launcher->launched;

  explicit CoursePostAttachmentServiceFixture(bool signIn = true) {
    backend.storage().createBucket(kBucket, false);
    // The posts the files go with: u-me's, on a course u-me studies in.
    addRows(R"({"courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
                "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
                "course_student_posts": [{"id": "post-1", "course_id": "c1", "author_id": "u-me", "status": "pending"},
                                         {"id": "p1", "course_id": "c1", "author_id": "u-me", "status": "published"},
                                         {"id": "p2", "course_id": "c1", "author_id": "u-me", "status": "published"}]})");
    tx::FilePicker::install(picker);
    tx::UrlLauncher::install(launcher);
    // u-me is the author of the seeded posts and also the created_by value expected in the insert
    // body, so the id has to agree in all three places.
    if (signIn) signInAs(Role::Student, "u-me");
  }
  // The installed picker and launcher outlive a local fixture unless they are taken out, and a
  // later test would then reach the objects of an earlier one.
  ~CoursePostAttachmentServiceFixture() {
    tx::FilePicker::install(nullptr);
    tx::UrlLauncher::install(nullptr);
  }
  void pick(QList<tx::PickedFile> files) { picker->files = std::move(files); }
  // A cancelled pick (nullopt) and an empty pick both come out as an empty list here. The test
  // that must tell them apart sets picker->files directly and lets pickAndUpload do the asking.
  QList<tx::PickedFile> picked() const { return picker->files.value_or(QList<tx::PickedFile>{}); }
  // Filters out the table traffic, so an upload and the delete that follows it are neighbours in
  // the list even though a refused insert lies between them.
  QList<lb::Request> storageRequests() const { return backend.requestsTo("/storage/v1/"); }
};

}  // namespace

// QTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TstCoursePostAttachmentService : public QObject {
  Q_OBJECT
 private slots:
  // Five is the largest accepted count; the refusal table below shows six being turned away.
  void pickFiveUploadsAndRecordsEach() {
    CoursePostAttachmentServiceFixture fx;
    // The names mix upper and lower case and two spellings of JPEG. The contents "jpg" and "sheet"
    // have known lengths, 3 and 5, which the size checks below rely on.
    fx.pick({file("a.pdf"), file("b.JPG", "jpg"), file("c.jpeg"), file("d.webp"), file("e.xlsx", "sheet")});
    CoursePostAttachmentService service(*fx.client);
    const JsonList rows = testing::await(service.uploadAttachments("post-1", fx.picked()));

    QVERIFY(CoursePostAttachmentService::pickOptions().allowMultiple);
    QCOMPARE(CoursePostAttachmentService::pickOptions().allowedExtensions,
             (QStringList{"pdf", "jpg", "jpeg", "png", "webp", "doc", "docx", "pptx", "xlsx"}));

    QCOMPARE(rows.size(), 5);
    QStringList names, types, paths;
    for (const Json& row : rows) {
      names << tx::textOf(row, "file_name");
      types << tx::textOf(row, "mime_type");
      paths << tx::textOf(row, "storage_path");
    }
    // The rows come back in the order the files were picked, and the names keep their original
    // case.
    QCOMPARE(names, (QStringList{"a.pdf", "b.JPG", "c.jpeg", "d.webp", "e.xlsx"}));
    QCOMPARE(types, (QStringList{"application/pdf", "image/jpeg", "image/jpeg", "image/webp",
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}));
    // The object name takes the extension in lower case, so b.JPG ends in .jpg while its file_name
    // stays b.JPG.
    const QStringList extensions{"pdf", "jpg", "jpeg", "webp", "xlsx"};
    // Anchored at both ends: the post's id as folder, file_, sixteen digits and the extension,
    // with nothing left over from the user's file name.
    for (int i = 0; i < 5; ++i)
      QVERIFY2(QRegularExpression("^post-1/file_\\d{16}\\." + extensions[i] + "$").match(paths[i]).hasMatch(),
               qPrintable(paths[i]));
    // The five names must differ although the uploads follow each other closely; with x-upsert
    // false a repeated name could not simply replace the earlier object.
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 5);
    QCOMPARE(fx.backend.storage().objectNames(kBucket).size(), 5);
    QCOMPARE(fx.backend.storage().object(kBucket, paths[1])->contentType, QString("image/jpeg"));

    // Each file: its upload, then its record read back as one row, before the next file starts.
    const auto requests = dataRequests(fx.backend);
    // Five files at two requests each. An extra lookup or a retry would break this count and the
    // index arithmetic below.
    QCOMPARE(requests.size(), 10);
    // File i owns requests 2i and 2i+1: for i = 2 the upload is request 4 and its insert request
    // 5. If the service uploaded everything first and recorded afterwards, this pairing would
    // fail.
    for (int i = 0; i < 5; ++i) {
      const lb::Request& upload = requests[2 * i];
      const lb::Request& insert = requests[2 * i + 1];
      QCOMPARE(upload.method + " " + upload.path, "POST /storage/v1/object/" + kBucket + "/" + paths[i]);
      QCOMPARE(upload.header("cache-control"), QByteArray("max-age=3600"));
      QCOMPARE(upload.header("x-upsert"), QByteArray("false"));
      // The type sent with the upload is the one stored in the record, so storage and table agree
      // on it.
      QCOMPARE(upload.header("content-type"), types[i].toUtf8());
      QCOMPARE(insert.method + " " + insert.path, "POST /rest/v1/" + kTable);
      QCOMPARE(queryOf(insert),
               QStringList{"select=id,post_id,file_name,storage_path,mime_type,size_bytes,created_at"});
      // This media type asks PostgREST for a single object instead of an array, so the inserted
      // row can be read without unpacking a list.
      QCOMPARE(insert.header("accept"), QByteArray("application/vnd.pgrst.object+json"));
    }
    // Request 3 is 2*1+1, the insert for b.JPG. The whole body is compared, so key order counts as
    // well, and size_bytes is 3 for the contents "jpg".
    QCOMPARE(requests[3].body, QByteArray("{\"post_id\":\"post-1\",\"file_name\":\"b.JPG\",\"storage_path\":\"") +
                                   paths[1].toUtf8() +
                                   "\",\"mime_type\":\"image/jpeg\",\"size_bytes\":3,\"created_by\":\"u-me\"}");
    // Dumped as JSON to prove that the size is a number: a string would come out as "5" with its
    // quotes.
    QCOMPARE(tx::dumpJson(tx::field(rows[4], "size_bytes")), QByteArray("5"));
    // created_by is sent with the insert but is not among the selected columns, so it must not
    // appear in the returned row.
    QVERIFY(!tx::has(rows[0], "created_by"));
  }

  // Each row gives a user's file name, the extension expected in the object name and the MIME type
  // expected in the record.
  void awkwardNamesStayOutOfTheObjectName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    QTest::addRow("arabic with a space") << "تقرير نهائي.PDF"
                                         << "pdf"
                                         << "application/pdf";
    QTest::addRow("brackets and parentheses") << "صورة (1) [نسخة].JpG"
                                              << "jpg"
                                              << "image/jpeg";
    // Slashes and leading dots would change the folder if they reached the object path; only docx,
    // the part after the last dot, may get through.
    QTest::addRow("folders and dots") << "../../x/..evil.docx"
                                      << "docx"
                                      << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    // The last dot decides: v2 and final belong to the name, pptx is the extension.
    QTest::addRow("several dots") << "slides.v2.final.pptx"
                                  << "pptx"
                                  << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  }
  void awkwardNamesStayOutOfTheObjectName() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, type);
    CoursePostAttachmentServiceFixture fx;
    fx.pick({file(name)});
    CoursePostAttachmentService service(*fx.client);
    const JsonList rows = testing::await(service.uploadAttachments("post-1", fx.picked()));
    QCOMPARE(rows.size(), 1);
    // The record keeps the name exactly as picked, so the user still sees it even though the
    // object is called something else.
    QCOMPARE(tx::textOf(rows[0], "file_name"), name);
    QCOMPARE(tx::textOf(rows[0], "mime_type"), type);
    const QString path = tx::textOf(rows[0], "storage_path");
    QVERIFY2(QRegularExpression("^post-1/file_\\d{16}\\." + extension + "$").match(path).hasMatch(), qPrintable(path));
    // The recorded path is the only object in the bucket, which ties the row to what was really
    // stored.
    QCOMPARE(fx.backend.storage().objectNames(kBucket), QStringList{path});
  }

  // Every file is checked before the first upload, so a refusal leaves nothing behind.
  void refusalsComeBeforeAnyUpload_data() {
    QTest::addColumn<QList<tx::PickedFile>>("files");
    QTest::addColumn<QString>("message");
    // 10 * 1024 * 1024 bytes, the largest size still accepted.
    const QByteArray limit(10485760, 'x');
    // Six small files of an allowed type, so the count is the one thing that can be refused.
    QTest::addRow("six files") << QList<tx::PickedFile>{file("1.pdf"), file("2.pdf"), file("3.pdf"),
                                                        file("4.pdf"), file("5.pdf"), file("6.pdf")}
                               << "يمكن اختيار 5 ملفات كحد أقصى في المرة الواحدة.";
    // The third file has a forbidden type, yet the message names the second. Files are judged in
    // order and the first bad one decides.
    QTest::addRow("second of three empty")
        << QList<tx::PickedFile>{file("first.pdf"), file("فارغ.pdf", ""), file("third.exe")}
        << "تعذرت قراءة الملف فارغ.pdf. حاول اختياره مرة أخرى.";
    // ok.png has exactly 10485760 bytes and passes; big scan.png has 10485761 and is the one
    // named.
    QTest::addRow("one byte over the limit")
        << QList<tx::PickedFile>{file("ok.png", limit), file("big scan.png", limit + "x")}
        << "حجم الملف big scan.png يتجاوز الحد المسموح وهو 10 ميغابايت.";
    QTest::addRow("no extension") << QList<tx::PickedFile>{file("a.pdf"), file("README")}
                                  << "نوع الملف README غير مسموح.";
    // Here a dot is present but nothing follows it, which counts as a forbidden type just like a
    // name without a dot.
    QTest::addRow("ends with a dot") << QList<tx::PickedFile>{file("report.")} << "نوع الملف report. غير مسموح.";
    QTest::addRow("other type") << QList<tx::PickedFile>{file("notes (1).txt")} << "نوع الملف notes (1).txt غير مسموح.";
    // This file breaks two rules at once. The unreadable-file message wins, so emptiness is tested
    // before the extension.
    QTest::addRow("empty checked before type")
        << QList<tx::PickedFile>{file("x.exe", "")} << "تعذرت قراءة الملف x.exe. حاول اختياره مرة أخرى.";
  }
  void refusalsComeBeforeAnyUpload() {
    QFETCH(QList<tx::PickedFile>, files);
    QFETCH(QString, message);
    CoursePostAttachmentServiceFixture fx;
    fx.pick(files);
    CoursePostAttachmentService service(*fx.client);
    QCOMPARE(outcomeOf(service.uploadAttachments("post-1", fx.picked())), operationFailure(message));
    // The valid files placed ahead of the bad one in several rows must not have been sent either.
    QVERIFY(dataRequests(fx.backend).isEmpty());
    QVERIFY(fx.backend.storage().objectNames(kBucket).isEmpty());
  }

  // The counterpart of the row one byte over the limit: together they pin the boundary as
  // inclusive.
  void fileOfExactlyTheLimitIsAccepted() {
    CoursePostAttachmentServiceFixture fx;
    fx.pick({file("big.png", QByteArray(10485760, 'x'))});
    CoursePostAttachmentService service(*fx.client);
    const JsonList rows = testing::await(service.uploadAttachments("post-1", fx.picked()));
    QCOMPARE(tx::dumpJson(tx::field(rows[0], "size_bytes")), QByteArray("10485760"));
  }

  // The picker is the page's: a cancelled or empty pick uploads nothing.
  void cancelledOrEmptyPick() {
    CoursePostAttachmentServiceFixture fx;
    auto repository = fx.services->get<CourseSharesRepository>();
    // nullopt is what the fake picker holds for a cancelled dialog; the empty list set below is a
    // dialog confirmed with nothing chosen.
    fx.picker->files = std::nullopt;
    QCOMPARE(testing::await(postattachments::pickAndUpload(*fx.services, repository, "post-1")), 0);
    fx.pick({});
    QCOMPARE(testing::await(postattachments::pickAndUpload(*fx.services, repository, "post-1")), 0);
    // Both zeros came from really asking the picker, not from returning early.
    QCOMPARE(fx.picker->asked.size(), 2);
    QVERIFY(dataRequests(fx.backend).isEmpty());
    // A normal pick on the same repository still works after the two empty ones, and the result is
    // the number of files uploaded.
    fx.pick({file("a.pdf")});
    QCOMPARE(testing::await(postattachments::pickAndUpload(*fx.services, repository, "post-1")), 1);
  }

  // Storage and table share no transaction, so when the insert is refused the service has to
  // delete the object it has just uploaded.
  void refusedRecordRemovesTheObject() {
    CoursePostAttachmentServiceFixture fx;
    // Refuses inserts alone. Other actions on the table stay allowed, so the failure can come from
    // no other step.
    fx.backend.db().setPolicy(kTable,
                              [](const Json&, const lb::Caller&, const QString& action) { return action != "insert"; });
    fx.pick({file("a.pdf")});
    CoursePostAttachmentService service(*fx.client);
    QCOMPARE(
        outcomeOf(service.uploadAttachments("post-1", fx.picked())),
        operationFailure("تم رفع الملف مؤقتًا، لكن تعذر تسجيل بياناته في قاعدة البيانات. تحقق من سياسة INSERT في جدول "
                         "المرفقات. التفاصيل: " +
                         kRefused));
    const auto storage = fx.storageRequests();
    QCOMPARE(storage.size(), 2);
    QCOMPARE(storage[1].method, QStringLiteral("DELETE"));
    QCOMPARE(storage[1].path, "/storage/v1/object/" + kBucket);
    // The object name holds generated digits the test can't predict, so it is cut out of the
    // upload's path and then expected in the delete body.
    const QString uploaded = storage[0].path.mid(QString("/storage/v1/object/" + kBucket + "/").size());
    QCOMPARE(storage[1].body, QByteArray("{\"prefixes\":[\"") + uploaded.toUtf8() + "\"]}");
    QVERIFY(fx.backend.storage().objectNames(kBucket).isEmpty());
    QVERIFY(fx.backend.db().rows(kTable).isEmpty());
  }

  void failedUploadRecordsNothing() {
    CoursePostAttachmentServiceFixture fx;
    // Replies to POST itself and returns nullopt for other methods, leaving those to the backend's
    // normal handling.
    fx.backend.storage().setInterceptor([](const lb::Request& r, const lb::Caller&) -> std::optional<lb::Reply> {
      if (r.method == "POST")
        return lb::Reply::json(400, Json{{"statusCode", "403"},
                                         {"error", "Unauthorized"},
                                         {"message", "new row violates row-level security policy"}});
      return std::nullopt;
    });
    fx.pick({file("واجب (1).pdf")});
    CoursePostAttachmentService service(*fx.client);
    // The HTTP status is 400 while the body carries 403 and a policy message; the user must still
    // be told that permission was refused, with the file's name quoted.
    QCOMPARE(
        outcomeOf(service.uploadAttachments("post-1", fx.picked())),
        operationFailure("تعذر رفع الملف \"واجب (1).pdf\" إلى مساحة التخزين. تحقق من صلاحيات Storage وسياسة INSERT. "
                         "التفاصيل: " +
                         kRefused));
    // Without a stored object there must not even be an attempt to write a record.
    QVERIFY(fx.backend.requestsTo("/rest/v1/").isEmpty());
  }

  void listsAttachmentsOfAPost() {
    CoursePostAttachmentServiceFixture fx;
    // The later attachment is inserted first, so the expected order a1, a2 can only come from
    // sorting by created_at.
    fx.backend.db().insert(kTable, Json{{"id", "a2"},
                                        {"post_id", "p1"},
                                        {"file_name", "b"},
                                        {"storage_path", "p1/b"},
                                        {"mime_type", "x"},
                                        {"size_bytes", 1},
                                        {"created_by", "u"},
                                        {"created_at", "2024-01-02T00:00:00+00:00"}});
    fx.backend.db().insert(kTable, Json{{"id", "a1"},
                                        {"post_id", "p1"},
                                        {"file_name", "a"},
                                        {"storage_path", "p1/a"},
                                        {"mime_type", "x"},
                                        {"size_bytes", 1},
                                        {"created_by", "u"},
                                        {"created_at", "2024-01-01T00:00:00+00:00"}});
    // Belongs to another post and must be kept out by the post_id filter.
    fx.backend.db().insert(kTable, Json{{"id", "a3"},
                                        {"post_id", "p2"},
                                        {"file_name", "c"},
                                        {"storage_path", "p2/c"},
                                        {"mime_type", "x"},
                                        {"size_bytes", 1},
                                        {"created_by", "u"},
                                        {"created_at", "2024-01-01T00:00:00+00:00"}});
    CoursePostAttachmentService service(*fx.client);
    QCOMPARE(idsOf(testing::await(service.getAttachments("p1"))), (QStringList{"a1", "a2"}));
    const auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(queryOf(requests[0]),
             (QStringList{"select=id,post_id,file_name,storage_path,mime_type,size_bytes,created_at", "post_id=eq.p1",
                          "order=created_at.asc.nullslast"}));
    // A post without attachments is an empty list, not a failure.
    QVERIFY(testing::await(service.getAttachments("p9")).isEmpty());

    // With the tables gone the same call that worked above must fail, and the wrapped message
    // names the post that was asked for.
    fx.backend.db().dropAll();
    QCOMPARE(
        outcomeOf(service.getAttachments("p1")),
        operationFailure("تعذر جلب المرفقات للمشاركة p1. تحقق من سياسة SELECT في جدول course_student_post_attachments. "
                         "التفاصيل: " +
                         kGeneric));
  }

  void signedLinkNeedsAReadableRecord() {
    CoursePostAttachmentServiceFixture fx;
    // The record comes first in this flow: the service reads it by storage_path and asks storage
    // for a link once it is found.
    fx.backend.db().insert(kTable, Json{{"id", "a1"}, {"post_id", "p1"}, {"storage_path", "p1/file_1.pdf"}});
    fx.backend.storage().putObject(kBucket, "p1/file_1.pdf", "PDF", "application/pdf");
    CoursePostAttachmentService service(*fx.client);

    const QString link = testing::await(service.createAttachmentUrl("p1/file_1.pdf"));
    // The token varies, so only the part of the link before it is compared.
    QVERIFY2(link.startsWith(fx.backend.baseUrl() + "/storage/v1/object/sign/" + kBucket + "/p1/file_1.pdf?token="),
             qPrintable(link));
    const auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(queryOf(requests[0]), (QStringList{"select=id,storage_path", "storage_path=eq.p1/file_1.pdf"}));
    QCOMPARE(requests[0].header("accept"), QByteArray("application/vnd.pgrst.object+json"));
    QCOMPARE(requests[1].path, "/storage/v1/object/sign/" + kBucket + "/p1/file_1.pdf");
    // The storage API counts expiresIn in seconds, so the link lasts two minutes.
    QCOMPARE(requests[1].body, QByteArray(R"({"expiresIn":120})"));

    // An object without a readable record gets no link.
    fx.backend.storage().putObject(kBucket, "p1/orphan.pdf", "PDF", "application/pdf");
    // Forgets the signing request of the first half; otherwise the check below that storage was
    // not contacted would fail.
    fx.backend.clearRequests();
    const QString wrapped =
        "تعذر إنشاء رابط فتح الملف. تحقق من صلاحية قراءة سجل المرفق وسياسة Storage. التفاصيل: " + kGeneric;
    QCOMPARE(outcomeOf(service.createAttachmentUrl("p1/orphan.pdf")), operationFailure(wrapped));
    QVERIFY(fx.backend.requestsTo("/storage/").isEmpty());
    // A record whose object is gone fails at the storage step, wrapped the same way.
    fx.backend.db().insert(kTable, Json{{"id", "a2"}, {"post_id", "p1"}, {"storage_path", "p1/gone.pdf"}});
    QCOMPARE(outcomeOf(service.createAttachmentUrl("p1/gone.pdf")), operationFailure(wrapped));
  }

  // The file is fetched by its signed link and shown in the client; its link goes to no browser.
  void openShowsTheFileInTheClient() {
    CoursePostAttachmentServiceFixture fx;
    fx.backend.db().insert(kTable, Json{{"id", "a1"}, {"post_id", "p1"}, {"storage_path", "p1/file_1.pdf"}});
    const QByteArray pdf = testing::pdfBytes();
    fx.backend.storage().putObject(kBucket, "p1/file_1.pdf", pdf, "application/pdf");
    auto output = std::make_shared<testing::RecordingOutput>();
    // Has to be in place before open runs, because that is where the shown document is captured.
    fx.services->setDocumentOutput(output);
    auto repository = fx.services->get<CourseSharesRepository>();
    QWidget page;
    page.show();
    fx.backend.clearRequests();
    testing::await(postattachments::open(&page, *fx.services, repository, "p1/file_1.pdf"));
    // The preview receives the stored bytes unchanged, once.
    QCOMPARE(output->previews, QList<QByteArray>{pdf});
    // The name shown is the last segment of the storage path.
    QCOMPARE(output->names, QStringList{"file_1.pdf"});
    // Signing is a POST to this same path, so the method filter is what singles out the download.
    QCOMPARE(fx.backend.requestsTo("/storage/v1/object/sign/" + kBucket + "/p1/file_1.pdf", "GET").size(), 1);
    QVERIFY(fx.launched.isEmpty());
    // The link's own failures reach the caller as they are, and nothing is fetched.
    fx.backend.clearRequests();
    // Only the start is compared, since the details after it depend on the backend's reply.
    QVERIFY(outcomeOf(postattachments::open(&page, *fx.services, repository, "p1/none.pdf"))
                .startsWith("_Exception|تعذر إنشاء رابط فتح الملف."));
    QVERIFY(fx.backend.requestsTo("/storage/v1/object/sign/" + kBucket + "/p1/none.pdf", "GET").isEmpty());
    QVERIFY(fx.launched.isEmpty());
  }

  // These links need no backend, so the test calls the static filter without a fixture. An empty
  // optional means the link is not to be opened.
  void onlyWebLinksAreOpened_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("openable");
    QTest::addRow("https") << "https://x.supabase.co/storage/v1/object/sign/b/p?token=t" << true;
    QTest::addRow("http") << "http://127.0.0.1:5000/storage/v1/object/sign/b/p" << true;
    QTest::addRow("file") << "file:///etc/passwd" << false;
    QTest::addRow("javascript") << "javascript:alert(1)" << false;
    // A bare path is refused too: without a scheme there is no telling where it leads.
    QTest::addRow("no scheme") << "/storage/v1/object/sign/b/p" << false;
    QTest::addRow("empty") << "" << false;
    // The bracket of the IPv6 host is never closed, so QUrl holds it invalid although it begins
    // with http.
    QTest::addRow("does not parse") << "http://[::1" << false;
  }
  void onlyWebLinksAreOpened() {
    QFETCH(QString, link);
    QFETCH(bool, openable);
    QCOMPARE(CoursePostAttachmentService::openableLink(link).has_value(), openable);
  }

  void signedOutFailsBeforeAnything() {
    // No session is started, but a valid file is still picked, so a missing file can't be the
    // reason for the failure.
    CoursePostAttachmentServiceFixture fx(false);
    fx.pick({file("a.pdf")});
    CoursePostAttachmentService service(*fx.client);
    QCOMPARE(outcomeOf(service.uploadAttachments("p1", fx.picked())), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(service.getAttachments("p1")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(service.createAttachmentUrl("p1/a.pdf")), operationFailure(kSignedOut));
    QCOMPARE(outcomeOf(service.attachmentLink("p1/a.pdf")), operationFailure(kSignedOut));
    // Looks at the whole request log rather than the filtered data requests: the session check
    // happens in the client, before any traffic.
    QVERIFY(fx.backend.requests().isEmpty());
    QVERIFY(fx.launched.isEmpty());
  }
};

// The test class is declared in a .cpp file, so the generated .moc must be included at the end or
// its Q_OBJECT code would be missing when linking.
QTEST_MAIN(TstCoursePostAttachmentService)
#include "tst_course_post_attachment_service.moc"
