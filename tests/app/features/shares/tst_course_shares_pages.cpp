/*
 * Runs the course board and the teacher's review queue against a local backend and checks what
 * they show, send and store. A test builds a host with two teachers, two students and two courses,
 * puts rows straight into the backend's tables, signs somebody in and then opens a page, which
 * loads as that user. Actions go through the page's own buttons and dialogs; results are read from
 * the page's model, the card list, the snack bar history and the table rows. Pages load
 * asynchronously, so checks wait for a finished load first. The last tests need no page: they call
 * the formatting functions and the repository directly.
 */
#include "app/features/shares/presentation/student_course_shares_page.h"
#include "app/features/shares/presentation/teacher_course_posts_review_page.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/form_dialog.h"
#include "platform/failures/failures.h"
#include "localbackend/access_rules.h"
#include "localbackend/demo_course_shares.h"
#include "localbackend/local_backend.h"
#include "app/features/shares/data/course_shares_repository.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/fake_picker.h"
#include "tests/support/page_host.h"
#include "tests/support/recording_output.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <ctime>

using namespace testing;
using tx::Json;

namespace {

// The course c1 of teacher t1 and c2 of teacher t2, where the students s1 and s2 both study.
struct SharesHost : PageHost {
  // Tests fill its file list before they start a post; the pages reach it through the global
  // picker installed in the constructor.
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();

  SharesHost() {
    backend.storage().createBucket(QStringLiteral("course-student-post-files"), false);
    tx::FilePicker::install(picker);
    tx::UrlLauncher::install(launcher);
    lb::Database& db = backend.db();
    // Only created_at has a default here. The status and author of a post sent by a page therefore
    // have to come from elsewhere in the backend, while addPost writes both itself.
    db.createTable(QStringLiteral("course_student_posts"), {QStringLiteral("id")},
                   Json::parse(R"json({"created_at": "now()"})json"),
                   {"id", "course_id", "title", "body", "category", "status", "author_id", "created_at"});
    // Keyed by course, so a course has at most one settings row. None is added here: tests start
    // from the defaults the board uses when the row is absent.
    db.createTable(QStringLiteral("course_collaboration_settings"), {QStringLiteral("course_id")}, Json::object(),
                   {"course_id", "enabled", "posting_enabled", "approval_required", "updated_at"});
    lb::registerCourseSharesView(backend);
    for (const char* id : {"t1", "t2"}) addUser(Role::Teacher, id);
    for (const char* id : {"s1", "s2"}) addUser(Role::Student, id);
    // An update changes only rows that match, so the users must be added before their profiles can
    // be given names.
    db.update(
        QStringLiteral("profiles"), [](const Json& r) { return tx::textOf(r, "id") == "s1"; },
        Json::parse(R"({"full_name": "سارة أحمد"})"));
    db.update(
        QStringLiteral("profiles"), [](const Json& r) { return tx::textOf(r, "id") == "s2"; },
        Json::parse(R"({"full_name": "خالد علي"})"));
    // Both students are active in both courses, but the teachers differ. Moving a post from c1 to
    // c2 thus takes it away from t1 while its author remains a member. The null title of c2 stands
    // for a course without a name.
    addRows(R"({"courses": [{"id": "c1", "title": "الرياضيات", "teacher_id": "t1"},
                            {"id": "c2", "title": null, "teacher_id": "t2"}],
                "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"},
                                {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active"},
                                {"id": "e3", "course_id": "c2", "student_id": "s1", "status": "active"},
                                {"id": "e4", "course_id": "c2", "student_id": "s2", "status": "active"}]})");
  }
  // The picker and the launcher are installed globally, so they are taken out with the host;
  // otherwise they would stay in place for whatever runs after it.
  ~SharesHost() {
    tx::FilePicker::install(nullptr);
    tx::UrlLauncher::install(nullptr);
  }
  // Signs in on the shared client, so call it before opening the page that should load as this
  // user. Clearing the request log afterwards lets a test take the first matching request as its
  // own.
  void as(const QString& id) {
    await(client->auth().signInWithPassword(emailOf(id), password));
    backend.clearRequests();
  }
  // Writes the row directly, not through a page, so any status, author and date can be set up.
  // Lists show the newest post first, so tests that check the order must pass distinct dates; the
  // default gives all posts the same one.
  void addPost(const char* id, const char* course, const char* author, const char* status, const char* category,
               const char* createdAt = "2026-03-05T10:00:00Z") {
    Json row = Json::object();
    row["id"] = id;
    row["course_id"] = course;
    row["title"] = std::string("عنوان ") + id;
    row["body"] = "نص المشاركة";
    row["category"] = category;
    row["status"] = status;
    row["author_id"] = author;
    row["created_at"] = createdAt;
    backend.db().insert(QStringLiteral("course_student_posts"), row);
  }
  // Reads the stored row whoever is signed in, which shows what was really saved rather than what
  // a page displays. An unknown id gives a null value.
  Json postRow(const QString& id) {
    const tx::JsonList rows =
        backend.db().rowsWhere(QStringLiteral("course_student_posts"), QStringLiteral("id"), tx::toStd(id));
    return rows.isEmpty() ? Json() : rows.first();
  }
  // Returns null if the page cannot be shown or its first load does not end within the default
  // wait of qWaitFor, five seconds; callers verify the pointer. Asking for a finished load as well
  // as for no running one keeps the wait from ending before loading has begun.
  StudentCourseSharesPage* openBoard() {
    auto* page = new StudentCourseSharesPage(app(), QStringLiteral("c1"), QStringLiteral("الرياضيات"));
    if (!showPage(page, true)) return nullptr;
    if (!QTest::qWaitFor([&] { return page->loadsFinished() >= 1 && !page->isLoading(); })) return nullptr;
    return page;
  }
  // Waits as openBoard does, but takes no course: the queue is opened for the signed-in teacher.
  TeacherCoursePostsReviewPage* openQueue() {
    auto* page = new TeacherCoursePostsReviewPage(app());
    if (!showPage(page, true)) return nullptr;
    if (!QTest::qWaitFor([&] { return page->loadsFinished() >= 1 && !page->isLoading(); })) return nullptr;
    return page;
  }
};

InfoCardList* shareCards(QWidget* board) { return board->findChild<InfoCardList*>(QStringLiteral("shareCards")); }

InfoCardList* pendingPosts(QWidget* queue) {
  return queue->findChild<InfoCardList*>(QStringLiteral("pendingPostCards"));
}

// Asks about visibility relative to the root, so it does not depend on the root itself being on
// screen. A missing widget counts as not visible, so a negative check holds for a hidden widget
// and for one that was never created.
bool visibleIn(QWidget* root, const QString& name) {
  auto* w = root->findChild<QWidget*>(name);
  return w && w->isVisibleTo(root);
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Tests that need a backend build their own, so no posts or settings pass
// from one to the next.
class TstCourseSharesPages : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Post dates are local: a post just after local midnight is dated that day.
    qputenv("TZ", "Asia/Jerusalem");
    // Makes the C library take up the zone just set; changing the environment variable alone need
    // not affect a zone it has already read.
    tzset();
  }
  // The history outlives a single test, and many checks only ask whether it contains a message. A
  // message left by an earlier test would satisfy them wrongly.
  void init() { tx::SnackBar::clearHistory(); }

  // A student posts with two files into a course that asks for approval (no settings row); the
  // teacher finds it in the queue with its files, approves it, and the board shows it published.
  void studentPostWithFilesIsApprovedByTheTeacher() {
    SharesHost host;
    host.as("s1");
    StudentCourseSharesPage* board = host.openBoard();
    QVERIFY(board);
    QVERIFY(visibleIn(board, "addShareButton"));
    QVERIFY(!visibleIn(board, "sharesSettingsButton"));
    // Set before the flow starts, because the test presses no separate button to choose files. The
    // first file has 2048 bytes, which the queue later has to show as 2048 / 1024 = 2.0 kilobytes.
    host.picker->files = QList<tx::PickedFile>{{"ملخص.pdf", QByteArray(2048, 'a')}, {"صورة.png", "png"}};

    QVERIFY(tap(board->findChild<QPushButton*>("addShareButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("newShareDialog"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, "approvalNote"), QString("ستظهر المشاركة بعد موافقة المعلم."));
    // The spaces at both ends are deliberate: the stored title is compared below without them.
    dialog->findChild<QLineEdit*>("shareTitleField")->setText("  ملخص الوحدة الأولى  ");
    auto* category = dialog->findChild<QComboBox*>("shareCategoryField");
    // Chooses the category by its stored key, so the test depends on neither the order nor the
    // wording of the entries.
    category->setCurrentIndex(category->findData("summary"));
    // The body stops at 12,000 characters as it is typed or pasted, not silently at sending.
    auto* body = dialog->findChild<QPlainTextEdit*>("shareBodyField");
    body->setPlainText(QString(12050, u'ب'));
    QCOMPARE(body->toPlainText().size(), 12000);
    body->setPlainText("أهم القوانين");
    QVERIFY(saveDialogScreenshot(board, dialog, "course_shares_new_post"));
    dialog->saveButton()->click();

    QTRY_VERIFY(snackTexts().contains("تم إرسال المشاركة للمراجعة."));
    // The message may appear before the board has reloaded, so the new post and the end of the
    // load are awaited together before the row is read.
    QTRY_VERIFY(board->board().posts.size() == 1 && !board->isLoading());
    const CoursePostRow post = board->board().posts.at(0);
    QCOMPARE(post.titleOr({}), QString("ملخص الوحدة الأولى"));
    QCOMPARE(post.status(), QString("pending"));
    QCOMPARE(post.authorDisplayName(), QString("سارة أحمد"));
    QCOMPARE(post.attachmentCount(), qsizetype(2));
    // The insert sends exactly the four fields; the backend gives status and author.
    const lb::Request insert = host.backend.requestsTo("/rest/v1/course_student_posts", "POST").first();
    const Json sent = insert.json();
    QCOMPARE(int(sent.size()), 4);
    QVERIFY(!sent.contains("status") && !sent.contains("author_id"));
    // The backend assigned this id; it follows the same post from the board to the queue and into
    // the table.
    const QString postId = post.id();
    const auto card = cardLook(shareCards(board), postId);
    QVERIFY(card);
    QCOMPARE(card->chip, QString("بانتظار المراجعة"));
    QCOMPARE(card->items.size(), 2);
    QVERIFY(saveScreenshot(board, "course_shares_board"));

    // The same backend is now used as the teacher. The board pointer is not used again once the
    // queue has been opened.
    host.as("t1");
    TeacherCoursePostsReviewPage* queue = host.openQueue();
    QVERIFY(queue);
    QCOMPARE(idsOf(queue->queue().posts.replyRows()), QStringList{postId});
    InfoCardList* pending = pendingPosts(queue);
    const auto look = cardLook(pending, postId);
    QVERIFY(look);
    QCOMPARE(look->subtitle, QString("الرياضيات"));
    QCOMPARE(cardLine(look, "المرفقات"), QString("2 ملف"));
    // The sizes are collected and searched as a set, so this check does not depend on which file
    // is listed first.
    QStringList sizes;
    for (const CardItemLook& item : look->items) sizes << item.detail;
    QVERIFY2(sizes.contains("2.0 كيلوبايت"), qPrintable(sizes.join(", ")));
    QVERIFY(saveScreenshot(queue, "course_posts_review"));

    // Opening a file the client cannot show offers to save it; its link goes to no browser.
    auto output = std::make_shared<RecordingOutput>();
    host.app().setDocumentOutput(output);
    // Index 0 has to be the PDF: the saved bytes and the suffix checked below belong to the first
    // file picked. The recorder is handed over before the click so that the save ends up in it.
    QVERIFY(clickCardButton(pending, postId, "openAttachmentButton_0"));
    QDialog* question = waitForDialog(QStringLiteral("saveFileDialog"));
    QVERIFY(question);
    question->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QTRY_COMPARE(output->saves, 1);
    QCOMPARE(output->saved, QByteArray(2048, 'a'));
    QVERIFY(output->request.suggestedName.endsWith(QStringLiteral(".pdf")));
    QVERIFY(host.launcher->launched.isEmpty());

    QVERIFY(clickCardButton(pending, postId, "approveButton"));
    QTRY_VERIFY(snackTexts().contains("تم اعتماد المشاركة ونشرها."));
    QTRY_VERIFY(queue->queue().posts.isEmpty() && !queue->isLoading());
    QCOMPARE(tx::textOf(host.postRow(postId), "status"), QString("published"));
    QVERIFY(labelWithText(queue, "لا توجد مشاركات بانتظار المراجعة"));
  }

  // A review that changes no row (the post moved to a course the teacher does not own meanwhile)
  // is told as a failure, on the queue and on the board alike, and the post stays.
  void reviewThatChangesNoRowIsRefused() {
    SharesHost host;
    host.addPost("p1", "c1", "s1", "pending", "question");
    host.as("t1");
    TeacherCoursePostsReviewPage* queue = host.openQueue();
    QVERIFY(queue);
    StudentCourseSharesPage* board = nullptr;
    // The move comes after the queue has loaded, so its card still offers a decision that the
    // teacher may no longer take. The condition can match every row because there is only one
    // post.
    host.backend.db().update(
        QStringLiteral("course_student_posts"), [](const Json&) { return true; },
        Json::parse(R"({"course_id": "c2"})"));
    QVERIFY(clickCardButton(pendingPosts(queue), "p1", "rejectButton"));
    QTRY_VERIFY(snackTexts().contains("تعذرت معالجة المشاركة: " + kGeneric));
    QVERIFY(!snackTexts().contains("تم رفض المشاركة."));
    QCOMPARE(tx::textOf(host.postRow("p1"), "status"), QString("pending"));
    // After the refusal the button must be usable again and no longer busy, or the teacher could
    // not try once more.
    QTRY_VERIFY(cardButton(pendingPosts(queue), "p1", "rejectButton")->enabled &&
                !cardButton(pendingPosts(queue), "p1", "rejectButton")->busy);

    // The post returns to c1 so that the board of that course loads it, and is moved away again
    // once the board is open. This repeats the outdated card on the second page.
    host.backend.db().update(
        QStringLiteral("course_student_posts"), [](const Json&) { return true; },
        Json::parse(R"({"course_id": "c1"})"));
    board = host.openBoard();
    QVERIFY(board);
    host.backend.db().update(
        QStringLiteral("course_student_posts"), [](const Json&) { return true; },
        Json::parse(R"({"course_id": "c2"})"));
    // Leaves only what the board says. The board shows the generic text alone, while the queue
    // puts its own words before it.
    tx::SnackBar::clearHistory();
    QVERIFY(clickCardButton(shareCards(board), "p1", "reviewMenuButton"));
    auto* menu = board->findChild<QMenu*>("reviewMenu");
    QVERIFY(menu && menu->isVisible());
    QAction* publish = menu->findChild<QAction*>("publishAction");
    QVERIFY(publish);
    publish->trigger();
    QTRY_VERIFY(snackTexts().contains(kGeneric));
    QVERIFY(!snackTexts().contains("تم نشر المشاركة."));
  }

  // The owner saves the settings; the reload reads them back and the members' board follows.
  void settingsAreSavedAndReadBack() {
    SharesHost host;
    host.addPost("p1", "c1", "s1", "published", "question");
    host.as("t1");
    StudentCourseSharesPage* board = host.openBoard();
    QVERIFY(board);
    QVERIFY(board->board().owner);
    QVERIFY(visibleIn(board, "sharesSettingsButton"));
    QVERIFY(!visibleIn(board, "addShareButton"));
    QVERIFY(tap(board->findChild<QToolButton*>("sharesSettingsButton")));
    auto* dialog = qobject_cast<FormDialog*>(waitForDialog("sharesSettingsDialog"));
    QVERIFY(dialog);
    // With no settings row, approval starts switched on; both switches are then turned off so that
    // the saved values differ from the defaults.
    QVERIFY(dialog->findChild<QCheckBox*>("approvalSwitch")->isChecked());
    dialog->findChild<QCheckBox*>("approvalSwitch")->setChecked(false);
    dialog->findChild<QCheckBox*>("postingSwitch")->setChecked(false);
    // Counted before saving, so that the wait below ends only after a further load. The checks
    // then read settings that came back from the backend, not values left in the dialog.
    const int loads = board->loadsFinished();
    dialog->saveButton()->click();
    QTRY_VERIFY(snackTexts().contains("تم حفظ الإعدادات."));
    QTRY_VERIFY(board->loadsFinished() > loads);
    QVERIFY(board->board().enabled);
    QVERIFY(!board->board().postingEnabled);
    QVERIFY(!board->board().approvalRequired);
    const tx::JsonList rows = host.backend.db().rows("course_collaboration_settings");
    // Saving for a course without a row must create exactly one. The table has no default for
    // updated_at, so the text checked below has to be filled in as part of the save.
    QCOMPARE(rows.size(), 1);
    QVERIFY(tx::field(rows.first(), "posting_enabled") == Json(false));
    QVERIFY(tx::field(rows.first(), "approval_required") == Json(false));
    QVERIFY(tx::field(rows.first(), "updated_at").is_string());

    // A member can normally add a post when no settings exist, as the first test shows; here the
    // button must be gone because posting was switched off.
    host.as("s2");
    StudentCourseSharesPage* member = host.openBoard();
    QVERIFY(member);
    QVERIFY(!visibleIn(member, "addShareButton"));
    QVERIFY(!visibleIn(member, "sharesSettingsButton"));
  }

  // Which posts each viewer sees (the backend's rule) and which tags and tools show.
  void visiblePostsPerRole_data() {
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QStringList>("posts");
    QTest::addColumn<bool>("tools");
    QTest::addRow("owner") << "t1" << QStringList{"p4", "p3", "p2", "p1"} << true;
    QTest::addRow("author") << "s1" << QStringList{"p4", "p3", "p2", "p1"} << false;
    // Pending p2 and rejected p3 belong to s1, so s2 sees neither. The author sees them next to
    // the published posts, and the owner sees all four, newest first.
    QTest::addRow("other member") << "s2" << QStringList{"p4", "p1"} << false;
  }
  void visiblePostsPerRole() {
    QFETCH(QString, viewer);
    QFETCH(QStringList, posts);
    QFETCH(bool, tools);
    SharesHost host;
    host.addPost("p1", "c1", "s1", "published", "worksheet", "2026-03-01T10:00:00Z");
    host.addPost("p2", "c1", "s1", "pending", "question", "2026-03-02T10:00:00Z");
    host.addPost("p3", "c1", "s1", "rejected", "other", "2026-03-03T10:00:00Z");
    host.addPost("p4", "c1", "s2", "published", "summary", "2026-03-04T10:00:00Z");
    host.as(viewer);
    StudentCourseSharesPage* board = host.openBoard();
    QVERIFY(board);
    QCOMPARE(idsOf(board->board().posts.replyRows()), posts);
    QCOMPARE(visibleIn(board, "sharesOwnerCard"), tools);
    // Only p2 is pending; the rejected p3 does not count as waiting.
    if (tools) QCOMPARE(textIn(board, "sharesPendingCount"), QString("المشاركات المعلّقة: 1"));
    for (const QString& id : posts) {
      const auto card = cardLook(shareCards(board), id);
      QVERIFY(card);
      const bool published = tx::textOf(host.postRow(id), "status") == "published";
      // The owner sees a status chip on each card. A student sees one only where the post is not
      // published: s1 on p3 and p2, s2 on none.
      QCOMPARE(!card->chip.isEmpty(), tools || !published);
      // The review menu needs both an owner and a pending post, so p2 is the only card that has
      // it, and only for t1.
      QCOMPARE(cardButton(shareCards(board), id, "reviewMenuButton").has_value(), tools && id == "p2");
    }
    // The worksheet chip shows exactly the worksheets; another category shows only under all.
    board->findChild<FilterChips*>("sharesFilters")->chip("worksheet")->click();
    // The filter works on the posts already loaded. Since p1 is the only worksheet and is visible
    // to all three viewers, the expected result is the same for each data row.
    QCOMPARE(idsOf(StudentCourseSharesPage::visiblePosts(board->board().posts, board->selectedCategory()).replyRows()),
             QStringList{"p1"});
    QTRY_VERIFY(!board->findChild<QWidget*>("shareCard_p4"));
  }

  // Thousands of posts waiting are all in the queue once it has loaded, only the cards in sight
  // are drawn, and the last one still takes its decision.
  void thousandsOfPendingPosts() {
    SharesHost host;
    for (int i = 0; i < 5000; ++i) {
      // Padding to four digits and one minute between posts make the id order match the date
      // order: p0000 is the oldest, p4999 the newest and so the first card.
      const std::string id = tx::toStd(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
      const std::string at =
          tx::toStd(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate));
      host.addPost(id.c_str(), "c1", "s1", "pending", "question", at.c_str());
    }
    host.as("t1");
    // Opened by hand because openQueue gives up after the default wait, which is too short for a
    // load of this size.
    auto* queue = new TeacherCoursePostsReviewPage(host.app());
    QVERIFY(host.showPage(queue, true));
    // Each post's files are read too: a wait for the load, however long the machine takes.
    QTRY_VERIFY_WITH_TIMEOUT(queue->loadsFinished() >= 1 && !queue->isLoading(), 240000);
    QCOMPARE(pendingPosts(queue)->cards()->rowCount(), 5000);
    QCOMPARE(pendingPosts(queue)->cards()->keyAt(0), QString("p4999"));
    const int painted = paintedRows(pendingPosts(queue), queue);
    // The lower limit rules out a list that draws nothing, the upper one a list that draws cards
    // out of sight. The widget count below likewise must not grow with the 5000 rows.
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(queue->findChildren<QWidget*>().size() < 300);
    // p0000 is the oldest post and thus the last row, far from the cards in sight, yet its button
    // must still act on the right post.
    QVERIFY(clickCardButton(pendingPosts(queue), "p0000", "rejectButton"));
    QTRY_VERIFY(snackTexts().contains("تم رفض المشاركة."));
    QCOMPARE(tx::textOf(host.postRow("p0000"), "status"), QString("rejected"));
  }

  // A board of a thousand posts shows them all once loaded, draws only those in sight, and a
  // category over them keeps exactly its posts. (The board reads each post's files one post after
  // another, so a longer board mostly measures that wait.)
  void aThousandPostsOnTheBoard() {
    SharesHost host;
    for (int i = 0; i < 1000; ++i) {
      const std::string id = tx::toStd(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
      const std::string at =
          tx::toStd(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate));
      // Every fifth post, starting with p0000, is a worksheet: 1000 / 5 = 200. Newest first, they
      // run from p0995 at index 0 to p0000 at index 199, which the checks after the filter rely
      // on.
      host.addPost(id.c_str(), "c1", "s1", "published", i % 5 ? "question" : "worksheet", at.c_str());
    }
    host.as("s1");
    auto* board = new StudentCourseSharesPage(host.app(), QStringLiteral("c1"), QStringLiteral("الرياضيات"));
    QVERIFY(host.showPage(board, true));
    // Each post's files are read one post after another: a wait for the load, however long it takes.
    QTRY_VERIFY_WITH_TIMEOUT(board->loadsFinished() >= 1 && !board->isLoading(), 240000);
    QCOMPARE(shareCards(board)->cards()->rowCount(), 1000);
    const int painted = paintedRows(shareCards(board), board);
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(board->findChildren<QWidget*>().size() < 300);
    board->findChild<FilterChips*>("sharesFilters")->chip("worksheet")->click();
    QTRY_COMPARE(shareCards(board)->cards()->rowCount(), 200);
    QCOMPARE(shareCards(board)->cards()->keyAt(199), QString("p0000"));
    QVERIFY(!visibleIn(board, "sharesEmptyText"));
  }

  // A category without posts says so whole: the hint under "لا توجد مشاركات هنا بعد" shows all
  // its lines at the width of the board, not half of them.
  void anEmptyCategoryShowsItsWholeHint() {
    SharesHost host;
    // The only post is an answer, so the board itself has content while the question category
    // chosen below is empty.
    host.addPost("p1", "c1", "s1", "published", "answer", "2026-03-04T10:00:00Z");
    host.as("s1");
    auto* board = new StudentCourseSharesPage(host.app(), QStringLiteral("c1"), QStringLiteral("الرياضيات"));
    QVERIFY(host.showPage(board, true));
    QTRY_VERIFY(board->loadsFinished() >= 1 && !board->isLoading());
    board->findChild<FilterChips*>("sharesFilters")->chip("question")->click();
    auto* hint = board->findChild<QLabel*>("sharesEmptyText");
    QVERIFY(hint);
    QTRY_VERIFY(hint->isVisible());
    QVERIFY(!hint->text().isEmpty());
    // Lets pending layout work run, so that the hint has its final size before it is measured.
    QCoreApplication::processEvents();
    // heightForWidth gives the height the wrapped text needs at the label's actual width; anything
    // lower would cut off lines.
    QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()),
             qPrintable(QStringLiteral("%1 high for %2 needed at %3 wide")
                            .arg(hint->height())
                            .arg(hint->heightForWidth(hint->width()))
                            .arg(hint->width())));
    // Height alone would also be enough for text squeezed into a narrow column, so the hint must
    // take more than half of the board's width.
    QVERIFY(hint->width() > board->width() / 2);
  }

  // A post made at 00:10 local time (the day before in UTC) carries its local date, on the
  // board and in the queue.
  void postJustAfterLocalMidnightShowsItsLocalDate() {
    SharesHost host;
    // Local time is two hours ahead of UTC in early March, so 22:10 on the 4th becomes 00:10 on
    // the 5th. The board shows only the date, the queue the date and the time.
    host.addPost("p1", "c1", "s1", "pending", "question", "2026-03-04T22:10:00Z");
    host.as("t1");
    StudentCourseSharesPage* board = host.openBoard();
    QVERIFY(board);
    QCOMPARE(cardLook(shareCards(board), "p1")->footerEnd, QString("2026/03/05"));
    TeacherCoursePostsReviewPage* queue = host.openQueue();
    QVERIFY(queue);
    QCOMPARE(cardLook(pendingPosts(queue), "p1")->footer, QString("05/03/2026 - 00:10"));
  }

  // The rows sit on the edges between units: 1023 is still bytes, 1024 is 1.0 kilobytes and
  // 1048576 = 1024 * 1024 is 1.0 megabytes. Zero is a real size, whereas a missing or negative one
  // is reported as unavailable.
  void sizesAndDates_data() {
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("size");
    QTest::addRow("zero") << Json(0) << "0 بايت";
    QTest::addRow("1023") << Json(1023) << "1023 بايت";
    QTest::addRow("1024") << Json(1024) << "1.0 كيلوبايت";
    QTest::addRow("1 MiB") << Json(1048576) << "1.0 ميغابايت";
    QTest::addRow("missing") << Json() << "الحجم غير متوفر";
    QTest::addRow("negative") << Json(-5) << "الحجم غير متوفر";
  }
  void sizesAndDates() {
    QFETCH(Json, value);
    QFETCH(QString, size);
    const Json file = Json{{"size_bytes", value}};
    QCOMPARE(TeacherCoursePostsReviewPage::formatSize(PostAttachmentRow(file).sizeBytes()), size);
    // The two pages treat an unreadable date differently: the queue prints a placeholder, the
    // board gives an empty string.
    const Json undated = Json{{"created_at", "not a date"}};
    QCOMPARE(TeacherCoursePostsReviewPage::formatDate(CoursePostRow(undated).createdAt()),
             QString("التاريخ غير متوفر"));
    QCOMPARE(StudentCourseSharesPage::postDateText(CoursePostRow(undated).createdAt()), QString());
  }

  // The demo's teacher finds posts waiting in the queue, files listed, and the demo's first course
  // board shows them to its owner.
  void demoSeedHasPostsWaitingForReview() {
    BackendFixture fx;
    fx.backend.loadSeed(testing::demoSeed());
    lb::registerCourseSharesView(fx.backend);
    lb::installAccessRules(fx.backend);
    await(fx.client->auth().signInWithPassword(QStringLiteral("teacher@talvorix.demo"),
                                               QStringLiteral("demo-teacher-2026")));
    CourseSharesRepository repository(*fx.client);
    const PendingPosts queue = await(repository.loadPendingPosts());
    // Also guards the access to the second post below. That post must have at least one file,
    // because the link is made from the path of its first attachment.
    QVERIFY(queue.posts.size() >= 3);
    int withFiles = 0;
    for (const CoursePostRow post : queue.posts) {
      QVERIFY(!post.authorDisplayName().isEmpty());
      // A failed read of the files is checked apart from their number, so that it cannot pass for
      // a post without files.
      QVERIFY(!post.attachmentsError());
      if (post.attachmentCount() > 0) ++withFiles;
    }
    QVERIFY(withFiles >= 2);
    const QString link =
        await(repository.attachments().createAttachmentUrl(queue.posts.at(1).attachmentAt(0).storagePath()));
    QVERIFY(!link.isEmpty());
  }

  // A database error reply shows its code and message, and details and hint on lines of their own.
  void friendlyErrorOfADatabaseReply_data() {
    QTest::addColumn<Json>("details");
    QTest::addColumn<Json>("hint");
    QTest::addColumn<QString>("text");
    // Null details and hints add no line, and neither does an empty text: the last row goes
    // straight from the message to the hint, without an empty label between them.
    QTest::addRow("bare") << Json() << Json() << "خطأ قاعدة البيانات (42501): denied";
    QTest::addRow("details and hint")
        << Json("row rule") << Json("ask the teacher")
        << "خطأ قاعدة البيانات (42501): denied\nالتفاصيل: row rule\nاقتراح: ask the teacher";
    QTest::addRow("empty details") << Json("") << Json("h") << "خطأ قاعدة البيانات (42501): denied\nاقتراح: h";
  }
  void friendlyErrorOfADatabaseReply() {
    QFETCH(Json, details);
    QFETCH(Json, hint);
    QFETCH(QString, text);
    // The text carries the database code 42501; the HTTP status 403 does not appear in it.
    const tx::PostgrestException reply(QStringLiteral("denied"), QStringLiteral("42501"), details, hint, 403);
    QCOMPARE(StudentCourseSharesPage::friendlyError(reply), text);
    // A failure that is not a database reply gives the generic message, even though its own text
    // is already Arabic.
    QCOMPARE(StudentCourseSharesPage::friendlyError(tx::OperationFailure("نص عربي")), kGeneric);
  }
};

// Supplies main and runs the slots. The moc output is included after it because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(TstCourseSharesPages)
#include "tst_course_shares_pages.moc"
