/*
 * Opens one lesson material at a time as a signed-in student and checks what the student gets: a
 * launched link, a video player, a picture or PDF viewer, a save question, a text dialog or a
 * message. Each data row builds its own PageHost with a local backend, so rows share no tables,
 * snacks or launched links. The backend is filled first, then the student signs in, the lesson
 * page is pushed and the material's tile is tapped. Recorders on the launcher, the document output
 * and the backend's requests keep what happened, and the checks read them once the expected
 * outcome has appeared.
 */
#include "app/core/widgets/linkified_text.h"
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "localbackend/storage_service.h"
#include "tests/support/page_host.h"
#include "tests/support/recording_output.h"
#include "tests/support/sample_files.h"

#include <QDialog>
#include <QPushButton>
#include <QPainter>

using namespace testing;
using tx::Json;

namespace {

// Lesson l1 of course c1, which the student studies in.
const char* kLessonRows = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "Basics", "description": null, "sort_order": 1}],
  "lessons": [{"id": "l1", "module_id": "m1", "title": "Lesson one", "description": null, "sort_order": 1,
               "duration_minutes": null, "is_preview": false, "is_published": true}]
})json";

// The window with the dialog drawn over it where it stands, as the student sees both.
bool saveShotOverWindow(QWidget* window, QDialog* dialog, const QString& name) {
  // The window's grab does not include the dialog, a top-level widget of its own, so the two
  // pictures are put together by hand.
  QPixmap shot = window->grab();
  {
    // The inner block ends the painter before the pixmap is handed on; a pixmap must not be copied
    // or shown while a painter is still active on it.
    QPainter painter(&shot);
    // Both corners are taken in global coordinates, and their difference is the dialog's place
    // inside the window: a dialog at (400, 300) over a window at (100, 50) is drawn at (300, 250).
    painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), dialog->grab());
  }
  // saveScreenshot is given a widget, so the finished pixmap is wrapped in a label of exactly its
  // size, which avoids cropping or an added border.
  QLabel picture;
  picture.setPixmap(shot);
  picture.resize(shot.size());
  return saveScreenshot(&picture, name);
}

}  // namespace

class TstLessonMaterialOpening : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first row, so the same time scale holds for both tests.
  void initTestCase() { tx::setTimeScale(0.2); }

  // Qt Test calls this before opening() and runs that once per row. An empty snack, launched,
  // player, waiting or viewer value means that this outcome must not be expected, and opening()
  // picks its wait by the first one that is filled.
  void opening_data() {
    QTest::addColumn<QByteArray>("material");  // the material row, lesson l1
    QTest::addColumn<QString>("videos");       // "rows:<json>", "missing", "no status column"
    // Status and body with which the backend's get-watermarked-material function answers. Rows
    // that do not call the function carry 200 and an empty body as fillers.
    QTest::addColumn<int>("functionStatus");
    QTest::addColumn<QByteArray>("functionBody");
    QTest::addColumn<bool>("launcherOpens");
    // The complete message, compared for equality, and the single one that may be shown.
    QTest::addColumn<QString>("snack");
    // Empty means that nothing may reach the launcher, even where launcherOpens is true.
    QTest::addColumn<QString>("launched");    // prefix of the launched link
    QTest::addColumn<QStringList>("player");  // arguments of the pushed player
    QTest::addColumn<QString>("waiting");     // text of the waiting dialog while the link was prepared
    QTest::addColumn<QString>("viewer");      // what the client's viewer did: picture, pdf, save question

    const QString noVideos = QStringLiteral("rows:[]");
    const QString sign = QStringLiteral("/storage/v1/object/sign/course-materials/");
    // Builds the material as JSON text. A nullptr url or path becomes JSON null while "" stays an
    // empty string, so rows can tell a missing value from a blank one.
    auto row = [](const char* type, const char* id, const char* title, const char* url, const char* path) {
      Json m{{"id", id},     {"lesson_id", "l1"},      {"title", title},
             {"type", type}, {"description", nullptr}, {"sort_order", 1}};
      m["external_url"] = url ? Json(url) : Json();
      m["storage_path"] = path ? Json(path) : Json();
      return tx::dumpJson(m);
    };
    QTest::addRow("link") << row("link", "mt", "Site", "https://example.com/x?a=1", nullptr) << noVideos << 200
                          << QByteArray() << true << ""
                          << "https://example.com/x?a=1" << QStringList() << "" << "";
    // The launcher records the link and then answers false, so this row expects both a launched
    // link and a message.
    QTest::addRow("link the launcher refuses") << row("link", "mt", "Site", "https://example.com/x", nullptr)
                                               << noVideos << 200 << QByteArray() << false << "تعذر فتح المادة."
                                               << "https://example.com/x" << QStringList() << "" << "";
    // Links from teachers and server replies reach the desktop only when they are web links.
    QTest::addRow("link to a local file") << row("link", "mt", "Site", "file:///etc/passwd", nullptr) << noVideos << 200
                                          << QByteArray() << true << "رابط المادة غير صالح."
                                          << "" << QStringList() << "" << "";
    // launcherOpens is true here, so the empty launched column shows that the link was turned down
    // before the launcher was asked.
    QTest::addRow("link starting a program") << row("link", "mt", "Site", "ms-msdt:/id PCWDiagnostic", nullptr)
                                             << noVideos << 200 << QByteArray() << true << "رابط المادة غير صالح."
                                             << "" << QStringList() << "" << "";
    QTest::addRow("mail link") << row("link", "mt", "Mail", "mailto:teacher@example.com", nullptr) << noVideos << 200
                               << QByteArray() << true << ""
                               << "mailto:teacher@example.com" << QStringList() << "" << "";
    QTest::addRow("telephone link") << row("link", "mt", "Call", "tel:+972-50-1234567", nullptr) << noVideos << 200
                                    << QByteArray() << true << ""
                                    << "tel:+972-50-1234567" << QStringList() << "" << "";
    // The tel scheme alone is not enough: the plain number in the row above is launched, while
    // this one with a query part is turned down.
    QTest::addRow("telephone link with a command") << row("link", "mt", "Call", "tel:123?call=/bin/sh", nullptr)
                                                   << noVideos << 200 << QByteArray() << true << "رابط المادة غير صالح."
                                                   << "" << QStringList() << "" << "";
    // The blank url leads on to the stored file, which is null as well, so the message is about
    // the missing file and not about an invalid link.
    QTest::addRow("link without url or file") << row("link", "mt", "Site", "", nullptr) << noVideos << 200
                                              << QByteArray() << true << "ملف المادة غير موجود في التخزين."
                                              << "" << QStringList() << "" << "";
    // A stored file is shown in the client when it is a picture or a PDF, else offered for saving;
    // its signed link never goes to the desktop.
    QTest::addRow("link without url, stored file")
        << row("link", "mt", "Site", nullptr, "t1/page.html") << noVideos << 200 << QByteArray() << true << ""
        << "" << QStringList() << "جاري تجهيز الملف..." << "save";
    // The stored picture exists, yet the missing id stops the opening before any waiting dialog
    // appears. The tile is still found, under the bare name "material_".
    QTest::addRow("no id") << row("image", "", "Pic", nullptr, "t1/a.png") << noVideos << 200 << QByteArray() << true
                           << "تعذر تحديد المادة المطلوبة."
                           << "" << QStringList() << "" << "";
    QTest::addRow("image") << row("image", "mt", "Pic", nullptr, "t1/a.png") << noVideos << 200 << QByteArray() << true
                           << "" << "" << QStringList() << "جاري تجهيز الملف..." << "picture";
    // A ready video goes to the player by material id and title; the storage path plays no part
    // and no link is launched.
    QTest::addRow("video ready") << row("video", "mt", "Clip", nullptr, "t1/v.mp4")
                                 << "rows:[{\"id\":\"k1\",\"material_id\":\"mt\",\"status\":\"ready\"}]" << 200
                                 << QByteArray() << true << ""
                                 << "" << QStringList{"mt", "Clip"} << "" << "";
    // The upper-case type is still taken as a video, a null storage path does not matter, and the
    // empty title is replaced by a fallback one.
    QTest::addRow("video ready untitled")
        << row("VIDEO", "mt", "", nullptr, nullptr)
        << "rows:[{\"id\":\"k1\",\"material_id\":\"mt\",\"status\":\"ready\"}]" << 200 << QByteArray() << true << ""
        << "" << QStringList{"mt", "الفيديو المحمي"} << "" << "";
    // Unlike the material type, the status is matched by case: "READY" is treated like a video
    // still in preparation.
    QTest::addRow("video READY") << row("video", "mt", "Clip", nullptr, "t1/v.mp4")
                                 << "rows:[{\"id\":\"k1\",\"material_id\":\"mt\",\"status\":\"READY\"}]" << 200
                                 << QByteArray() << true << "الفيديو المحمي قيد التجهيز أو التحقق."
                                 << "" << QStringList() << "" << "";
    QTest::addRow("video processing") << row("video", "mt", "Clip", nullptr, "t1/v.mp4")
                                      << "rows:[{\"id\":\"k1\",\"material_id\":\"mt\",\"status\":\"processing\"}]"
                                      << 200 << QByteArray() << true << "الفيديو المحمي قيد التجهيز أو التحقق."
                                      << "" << QStringList() << "" << "";
    // The table exists but holds no row for this material, which gives a message and not the
    // fallback to the stored file that a missing table gives.
    QTest::addRow("video without row") << row("video", "mt", "Clip", nullptr, "t1/v.mp4") << noVideos << 200
                                       << QByteArray() << true
                                       << "تشخيص KYR: لم يتم العثور على سجل الفيديو لهذا المعرّف."
                                       << "" << QStringList() << "" << "";
    // Without the table the video is opened as a plain stored file, so here the signed link does
    // go to the launcher. The expected text is the path part of that link, without the server's
    // address.
    QTest::addRow("no video table: stored file")
        << row("video", "mt", "Clip", nullptr, "t1/v.mp4") << "missing" << 200 << QByteArray() << true << ""
        << sign + "t1/v.mp4" << QStringList() << "جاري تجهيز الملف..." << "";
    QTest::addRow("no video table, no file") << row("video", "mt", "Clip", nullptr, nullptr) << "missing" << 200
                                             << QByteArray() << true << "ملف المادة غير موجود في التخزين."
                                             << "" << QStringList() << "" << "";
    // A failed query is not the same as a missing table: the stored file exists, but it must not
    // be used as a fallback.
    QTest::addRow("video check fails otherwise")
        << row("video", "mt", "Clip", nullptr, "t1/v.mp4") << "no status column" << 200 << QByteArray() << true
        << "تعذر التحقق من حالة الفيديو المحمي."
        << "" << QStringList() << "" << "";
    // There is no storage path in the row, so the file can come only from the function's reply.
    // opening() swaps "@signed@" for a real signed link before the reply is sent.
    QTest::addRow("pdf watermarked") << row("PDF", "mt", "Sheet", nullptr, nullptr) << noVideos << 200
                                     << QByteArray("{\"url\":\"@signed@\"}") << true << ""
                                     << "" << QStringList()
                                     << "جاري تجهيز نسخة PDF المحمية..." << "pdf";
    // The function succeeds, but the link in its reply is checked too, so the refusal comes after
    // the waiting dialog and nothing is launched.
    QTest::addRow("pdf copy that is no web link")
        << row("pdf", "mt", "Sheet", nullptr, nullptr) << noVideos << 200
        << QByteArray("{\"url\":\"file:///tmp/wm.pdf\"}") << true << "تعذر فتح المادة."
        << "" << QStringList() << "جاري تجهيز نسخة PDF المحمية..." << "";
    // The text under "error" is shown to the student word for word. The stored t1/s.pdf is not
    // opened in its place.
    QTest::addRow("pdf refused with its reason") << row("pdf", "mt", "Sheet", nullptr, "t1/s.pdf") << noVideos << 403
                                                 << QByteArray("{\"error\":\"غير مسموح لك\"}") << true << "غير مسموح لك"
                                                 << "" << QStringList() << "جاري تجهيز نسخة PDF المحمية..." << "";
    // The reply has "message" but no "error", so its text "boom" is not shown and a fixed message
    // stands in for it.
    QTest::addRow("pdf function failure without reason")
        << row("pdf", "mt", "Sheet", nullptr, "t1/s.pdf") << noVideos << 500 << QByteArray("{\"message\":\"boom\"}")
        << true << "فشل الاتصال بخدمة حماية الملفات. تحقق من نشر الوظيفة وإعداداتها."
        << "" << QStringList() << "جاري تجهيز نسخة PDF المحمية..." << "";
    // A url of spaces alone counts as missing, although the reply has status 200.
    QTest::addRow("pdf blank url") << row("pdf", "mt", "Sheet", nullptr, "t1/s.pdf") << noVideos << 200
                                   << QByteArray("{\"url\":\"   \"}") << true << "تعذر فتح المادة: " + kGeneric << ""
                                   << QStringList() << "جاري تجهيز نسخة PDF المحمية..." << "";
  }
  void opening() {
    QFETCH(QByteArray, material);
    QFETCH(QString, videos);
    QFETCH(int, functionStatus);
    QFETCH(QByteArray, functionBody);
    QFETCH(bool, launcherOpens);
    QFETCH(QString, snack);
    QFETCH(QString, launched);
    QFETCH(QStringList, player);
    QFETCH(QString, waiting);
    QFETCH(QString, viewer);

    PageHost host;
    // The video table is settled before any rows are added, because one branch drops the whole
    // database and would take them with it.
    if (videos == QLatin1String("missing")) {
      // A backend whose schema has no protected-video table.
      Json schema = sharedSeed();
      schema["tables"].erase("kyr_videos");
      host.backend.db().dropAll();
      host.backend.loadSeed(schema);
    } else if (videos == QLatin1String("no status column")) {
      // The table has id and material_id but no status, so checking a video's status fails while
      // the table itself is there.
      host.backend.db().createTable(QStringLiteral("kyr_videos"), {QStringLiteral("id")}, Json::object(),
                                    {QStringLiteral("id"), QStringLiteral("material_id")});
    } else {
      // Skips the five characters of "rows:", so "rows:[]" leaves "[]". Every value other than the
      // two keywords handled above must start with that prefix.
      host.addRows(Json{{"kyr_videos", tx::parseJson(videos.mid(5).toUtf8())}});
    }
    host.addRows(kLessonRows);
    host.addRows(Json{{"materials", Json::array({tx::parseJson(material)})}});
    host.backend.storage().createBucket(QStringLiteral("course-materials"), false);
    // Placeholder bytes are enough for these two: the page is only offered for saving and then
    // cancelled, and for the video only the link is checked.
    for (const char* path : {"t1/page.html", "t1/v.mp4"})
      host.backend.storage().putObject(QStringLiteral("course-materials"), QString::fromLatin1(path), "bytes");
    // The picture and the PDF below get real content from the sample helpers, as the client has to
    // display them itself.
    host.backend.storage().putObject(QStringLiteral("course-materials"), QStringLiteral("t1/a.png"), pngBytes());
    const QByteArray pdf = pdfBytes();
    host.backend.storage().putObject(QStringLiteral("course-materials"), QStringLiteral("t1/s.pdf"), pdf);
    // The watermarked copy is served by the backend itself, behind a signed link.
    functionBody.replace("@signed@", host.backend.storage().signedUrl(QStringLiteral("course-materials"),
                                                                       QStringLiteral("t1/s.pdf"), 600).toUtf8());
    // The app and the test share this object, so the test can read the previews after the page has
    // used it. It is set before the lesson page is created.
    auto output = std::make_shared<RecordingOutput>();
    host.app().setDocumentOutput(output);
    QStringList functionBodies;
    // Keeps each request body, so the checks below can tell both how often the function was called
    // and what it was sent.
    host.backend.registerFunction(QStringLiteral("get-watermarked-material"),
                                  [&](const lb::Request& r, const lb::Caller&) {
                                    functionBodies << QString::fromUtf8(r.body);
                                    return lb::Reply::json(functionStatus, tx::parseJson(functionBody));
                                  });
    // What the waiting dialog says while the link is being prepared.
    QStringList waitingTexts;
    // The dialog is gone again by the end of an opening, so it is sampled whenever the backend has
    // handled a request. Hidden dialogs can still be children of the navigator, hence the test for
    // visibility.
    connect(&host.backend, &lb::LocalBackend::requestHandled, this, [&] {
      for (QDialog* d : host.navigator.findChildren<QDialog*>(QStringLiteral("materialWaitingDialog")))
        if (d->isVisible()) {
          waitingTexts << textIn(d, QStringLiteral("materialWaitingText"));
          // The size is 1 only just after the first text was added, so one picture is saved
          // however many requests follow. A QVERIFY in here returns from the lambda alone, but its
          // failure still counts for the row.
          if (QTest::currentDataTag() == QLatin1String("pdf watermarked") && waitingTexts.size() == 1)
            QVERIFY(saveShotOverWindow(host.navigator.window(), d, QStringLiteral("student_lesson_waiting_dialog")));
        }
    });
    host.launcher->answer = launcherOpens;
    host.signInAs(Role::Student);
    host.show(new QWidget);
    host.push(new StudentLessonPage(host.app(), QStringLiteral("l1")));
    // Tiles are named after the material's id, so the name is built from the row's own JSON; the
    // "no id" row gives "material_".
    const QString id = tx::textOf(tx::parseJson(material), "id");
    QTRY_VERIFY(host.find(QStringLiteral("material_") + id));
    QVERIFY(tap(host.find(QStringLiteral("material_") + id)));
    // Opening is asynchronous, so each branch waits for the outcome its row expects before the
    // common checks read the recorders. The snack comes before the launcher because the refused
    // link has both, and its message is the later of the two.
    if (!player.isEmpty()) {
      QTRY_VERIFY(qobject_cast<KyrVideoPlayerPage*>(host.page()));
      auto* opened = qobject_cast<KyrVideoPlayerPage*>(host.page());
      QCOMPARE((QStringList{opened->state().materialId(), opened->title()}), player);
    } else if (!snack.isEmpty()) {
      QTRY_COMPARE(snackTexts(), QStringList{snack});
    } else if (viewer == QLatin1String("picture")) {
      QVERIFY(closePictureViewer());
    } else if (viewer == QLatin1String("pdf")) {
      // Comparing the bytes proves that the file behind the link in the function's reply was
      // fetched whole and handed to the document output.
      QTRY_COMPARE(output->previews.size(), 1);
      QCOMPARE(output->previews[0], pdf);
    } else if (viewer == QLatin1String("save")) {
      QDialog* question = waitForDialog(QStringLiteral("saveFileDialog"));
      QVERIFY(question);
      // Cancelling closes the question, so no file is written and the dialog does not stay open
      // during the checks below.
      question->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    } else {
      QTRY_COMPARE(host.launcher->launched.size(), 1);
    }
    // Runs for every row, so a link launched beside a player, a viewer or a message fails the test
    // as well.
    QCOMPARE(host.launcher->launched.isEmpty(), launched.isEmpty());
    if (!launched.isEmpty()) {
      const QString link = host.launcher->launched[0].toString();
      // Rows with a web, mail or telephone link give its beginning; the signed link starts with
      // the backend's address, so there the expected path is found inside it.
      QVERIFY2(link.startsWith(launched) || link.contains(launched), qPrintable(link));
    }
    // Looks again at rows that have already waited, to catch a second message that came after the
    // first.
    if (!snack.isEmpty()) QCOMPARE(snackTexts(), QStringList{snack});
    QCOMPARE(waitingTexts.isEmpty(), waiting.isEmpty());
    // The same text may have been sampled at several requests, so only the first sample is
    // compared.
    if (!waiting.isEmpty()) QCOMPARE(waitingTexts.constFirst(), waiting);
    // The waiting dialog never outlives the opening.
    for (QDialog* d : host.navigator.findChildren<QDialog*>(QStringLiteral("materialWaitingDialog")))
      QTRY_VERIFY(!d->isVisible());
    // Rows that never call the function leave the list empty and skip this. For the others the
    // list must hold one body, so a second call or a further field would fail; such rows must use
    // the id "mt".
    if (!functionBodies.isEmpty()) QCOMPARE(functionBodies, QStringList{QStringLiteral("{\"materialId\":\"mt\"}")});
    // Opening a material records nothing about the lesson.
    QCOMPARE(requestCount(host.backend, QStringLiteral("/rest/v1/lesson_progress"), QStringLiteral("POST")), 0);
  }

  void textMaterialOpensDialog_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    // An empty description still opens the dialog, with a fallback text in place of the material's
    // own.
    QTest::addRow("empty") << ""
                           << "لا يوجد نص للمادة.";
    QTest::addRow("with a link") << "See https://example.com now"
                                 << "See https://example.com now";
    QString lines;
    // Sixty lines, each with its own line break, so the height check in the test takes its branch
    // for long texts.
    for (int i = 1; i <= 60; ++i) lines += QStringLiteral("سطر رقم %1 من نص المادة.\n").arg(i);
    QTest::addRow("long") << lines << lines;
  }
  // Goes from the tile to the closed dialog for a material whose text lies in its own row, with
  // neither a url nor a stored file.
  void textMaterialOpensDialog() {
    QFETCH(QString, description);
    QFETCH(QString, shown);
    PageHost host;
    host.addRows(kLessonRows);
    host.addRows(Json{{"materials", Json::array({Json{{"id", "mt"},
                                                      {"lesson_id", "l1"},
                                                      {"title", "Notes"},
                                                      {"type", "text"},
                                                      {"description", tx::toStd(description)},
                                                      {"external_url", nullptr},
                                                      {"storage_path", nullptr},
                                                      {"sort_order", 1}}})}});
    host.signInAs(Role::Student);
    host.show(new QWidget);
    host.push(new StudentLessonPage(host.app(), QStringLiteral("l1")));
    QTRY_VERIFY(host.find(QStringLiteral("material_mt")));
    QVERIFY(tap(host.find(QStringLiteral("material_mt"))));
    QDialog* dialog = nullptr;
    // The search is repeated at every poll until the dialog exists and is visible; the && keeps a
    // null pointer from being used. The assignment leaves the dialog found in the variable for the
    // checks that follow.
    QTRY_VERIFY((dialog = host.page()->findChild<QDialog*>(QStringLiteral("materialTextDialog"))) &&
                dialog->isVisible());
    QCOMPARE(textIn(dialog, QStringLiteral("materialTextTitle")), QStringLiteral("Notes"));
    QCOMPARE(dialog->findChild<LinkifiedText*>(QStringLiteral("materialText"))->fullText(), shown);
    // As tall as the text needs: a line makes a small dialog, a long text fills most of the
    // window and scrolls, never more.
    const int windowHeight = host.navigator.window()->height();
    // Line breaks tell the cases apart: the empty and the link row have none and must stay below
    // 300, the long row has 60 and must lie above 300 but within the window's height.
    if (shown.count(u'\n') < 3) QVERIFY2(dialog->height() < 300, qPrintable(QString::number(dialog->height())));
    else QVERIFY2(dialog->height() > 300 && dialog->height() <= windowHeight,
                  qPrintable(QStringLiteral("%1 of %2").arg(dialog->height()).arg(windowHeight)));
    if (!description.isEmpty()) {
      // Once the dialog has laid its text out, as the student sees it.
      QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("materialText"))->width() > 300);
      // Lets pending layout and paint events run, so the picture shows the text at its final
      // width.
      QCoreApplication::processEvents();
      QVERIFY(saveShotOverWindow(host.navigator.window(), dialog, QStringLiteral("student_lesson_text_dialog")));
    }
    QVERIFY(tap(dialog->findChild<QWidget*>(QStringLiteral("materialTextClose"))));
    // Waits until the dialog is no longer a child of the page, which asks for more than being
    // hidden: a closed dialog that was kept would fail here.
    QTRY_VERIFY(!host.page()->findChild<QDialog*>(QStringLiteral("materialTextDialog")));
    // The text comes with the material's row, so opening it must not cause a single storage
    // request.
    QVERIFY(host.backend.requestsTo(QStringLiteral("/storage")).isEmpty());
  }
};

// Supplies main() with the application object that widgets need. The test class is declared in a
// source file, so the moc output has to be included after it; without that its meta-object, and
// with it the test slots, would be undefined.
QTEST_MAIN(TstLessonMaterialOpening)
#include "tst_lesson_material_opening.moc"
