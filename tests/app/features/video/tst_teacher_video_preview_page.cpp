/*
 * Drives the teacher's video library page against a local backend, checking which rows it loads,
 * how it searches them, and how it opens players and is left. Each test builds a Library, which
 * seeds the tables and usually signs in as t1, then changes the backend if needed, and only then
 * creates the page, because the page's reads depend on what is in place by then. Results are
 * judged from two sides: the page's rows and widgets, and the requests the backend recorded.
 */
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/video/presentation/teacher_video_preview_page.h"
#include "tests/app/features/video/kyr_test_support.h"
#include "tests/support/page_host.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using kyrtest::freshInstallation;
using testing::Leave;
using testing::Role;
using tx::Json;

namespace {

// Teacher t1 owns c1 and c2, while the c9 branch belongs to t2 and must stay out. The two rows
// that must be filtered, p1 (a pdf) and v9 (another teacher's), carry the newest dates, so a
// missing filter would put them at the top of the list. The null titles on c2, l2 and v2 exercise
// the default texts, and v3 and v4 share one created_at to give a tie.
const char* kSeed = R"json({"tables": {
  "courses": {"rows": [
    {"id": "c1", "teacher_id": "t1", "title": "Physics ONE"},
    {"id": "c2", "teacher_id": "t1", "title": null},
    {"id": "c9", "teacher_id": "t2", "title": "Someone else"}
  ]},
  "modules": {"rows": [
    {"id": "m1", "course_id": "c1", "title": "Mechanics"},
    {"id": "m2", "course_id": "c2", "title": "Waves"},
    {"id": "m9", "course_id": "c9", "title": "Theirs"}
  ]},
  "lessons": {"rows": [
    {"id": "l1", "module_id": "m1", "title": "Newton"},
    {"id": "l2", "module_id": "m2", "title": null},
    {"id": "l9", "module_id": "m9", "title": "Theirs"}
  ]},
  "materials": {"rows": [
    {"id": "v1", "lesson_id": "l1", "title": "First law", "type": "video", "description": null, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "v2", "lesson_id": "l1", "title": null, "type": "video", "description": "d", "created_at": "2024-03-01T00:00:00+00:00"},
    {"id": "v3", "lesson_id": "l2", "title": "Sound", "type": "video", "description": null, "created_at": "2024-02-01T00:00:00+00:00"},
    {"id": "v4", "lesson_id": "l2", "title": "Light", "type": "video", "description": null, "created_at": "2024-02-01T00:00:00+00:00"},
    {"id": "p1", "lesson_id": "l1", "title": "Notes", "type": "pdf", "description": null, "created_at": "2024-04-01T00:00:00+00:00"},
    {"id": "v9", "lesson_id": "l9", "title": "Not mine", "type": "video", "description": null, "created_at": "2024-05-01T00:00:00+00:00"}
  ]}
}})json";

QStringList ids(const HeldRows<VideoLibraryRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.id();
  return out;
}

// Keeps only table reads, so sign-in and function calls don't disturb the counts. The prefix
// "/rest/v1/" is 9 characters long, so mid(9) leaves the table name, and an entry reads like
// "courses?select=id,title&teacher_id=eq.t1".
QStringList restReads(const lb::LocalBackend& backend) {
  QStringList out;
  for (const auto& r : backend.requests())
    if (r.path.startsWith(QLatin1String("/rest/v1/"))) out << r.path.mid(9) + QLatin1Char('?') + r.rawQuery;
  return out;
}

// The library as the teacher "t1" sees it, shown as the first page of the host's navigator.
struct Library : testing::PageHost {
  // Null until open() has run.
  TeacherVideoPreviewPage* page = nullptr;
  Library(bool signIn = true) {
    addRows(kSeed);
    if (signIn) signInAs(Role::Teacher, QStringLiteral("t1"));
  }
  // Kept apart from the constructor so that a test can register functions or empty tables before
  // the page reads anything. A load that takes over 10 seconds only logs a warning; the test then
  // goes on and its own checks report the failure.
  void open() {
    page = new TeacherVideoPreviewPage(app());
    show(page);
    if (!QTest::qWaitFor([&] { return !page->loading(); }, 10000)) qWarning("library did not load");
  }
};

// Asks whether the widget would be visible with its window shown, so the answer doesn't depend on
// the window being on screen.
bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }

// findChildren also returns hidden widgets, so each card's visibility is tested before it counts.
int shownCards(QWidget* page) {
  int n = 0;
  for (QWidget* card : page->findChildren<QWidget*>("teacherVideoCard")) n += card->isVisibleTo(page) ? 1 : 0;
  return n;
}

}  // namespace

class TstTeacherVideoPreviewPage : public QObject {
  Q_OBJECT
 private slots:
  void listsTheTeachersVideosNewestFirst() {
    Library lib;
    lib.open();
    // March comes first (v2), then the February pair v3 and v4, then January (v1).
    QCOMPARE(ids(lib.page->rows()), QStringList({"v2", "v3", "v4", "v1"}));
    const VideoLibraryRow v3 = lib.page->rows()[1];
    // Lesson l2 and course c2 have null titles, so both show a default text, while module m2 keeps
    // its own "Waves".
    QCOMPARE(v3.lessonTitle(), QStringLiteral("درس"));
    QCOMPARE(v3.moduleTitle(), QStringLiteral("Waves"));
    QCOMPARE(v3.courseTitle(), QStringLiteral("مقرر"));
    QCOMPARE(lib.page->rows()[0].courseTitle(), QStringLiteral("Physics ONE"));
    // Four reads, each filtered by the ids the one before returned: courses c1 and c2 give modules
    // m1 and m2, which give lessons l1 and l2, which give the videos. The type filter and the
    // ordering are left to the backend.
    QCOMPARE(restReads(lib.backend),
             QStringList(
                 {"courses?select=id,title&teacher_id=eq.t1", "modules?select=id,course_id,title&course_id=in.(c1,c2)",
                  "lessons?select=id,module_id,title&module_id=in.(m1,m2)",
                  "materials?select=id,lesson_id,title,type,description,created_at&lesson_id=in.(l1,l2)&type=eq.video"
                  "&order=created_at.desc.nullslast"}));

    auto* title = lib.page->findChild<QLabel*>("appBarTitle");
    QCOMPARE(title->text(), QStringLiteral("معاينة فيديوهات المعلم"));
    QCOMPARE(lib.page->findChild<QToolButton*>("teacherVideosRefresh")->toolTip(), QStringLiteral("تحديث"));
    QCOMPARE(lib.page->findChild<QLineEdit*>("teacherVideosSearch")->placeholderText(),
             QStringLiteral("ابحث عن فيديو أو درس أو مقرر"));
    const auto cards = lib.page->findChildren<QLabel*>("teacherVideoCardTitle");
    QCOMPARE(cards.size(), 4);
    // The first card is v2, whose title is null, so it shows the default word for a video.
    QCOMPARE(cards[0]->text(), QStringLiteral("فيديو"));
    const auto subtitles = lib.page->findChildren<QLabel*>("teacherVideoCardSubtitle");
    QCOMPARE(subtitles[0]->toolTip(), QStringLiteral("Physics ONE • Mechanics • Newton"));
    QCOMPARE(lib.page->findChildren<QToolButton*>("teacherVideoCardPlay")[0]->toolTip(),
             QStringLiteral("تشغيل المعاينة المحمية"));

    // The desktop form of pulling the list down reads everything again.
    lib.page->findChild<QAction*>("pullToRefresh")->trigger();
    // Four reads from opening plus four from the refresh make 8. The loading check is needed as
    // well, since the last request is recorded before the page has dealt with its reply.
    QVERIFY(QTest::qWaitFor([&] { return restReads(lib.backend).size() == 8 && !lib.page->loading(); }, 10000));
    QCOMPARE(lib.page->rows().size(), 4);
  }

  void search_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("visible");
    // Matches through the course title alone: v2 and v1 both sit under "Physics ONE", and neither
    // has the words in its own title.
    QTest::addRow("course title, any case") << "physics one" << QStringList({"v2", "v1"});
    QTest::addRow("spaces around") << "  SOUND " << QStringList({"v3"});
    // The typed word is the default course title. It finds v3 and v4 although c2's stored title is
    // null, so the search works on the texts shown and not on the stored values.
    QTest::addRow("default titles count") << "مقرر" << QStringList({"v3", "v4"});
    // Blank input counts as no search, so all four rows stay.
    QTest::addRow("spaces only") << "   " << QStringList({"v2", "v3", "v4", "v1"});
    QTest::addRow("nothing") << "zzz" << QStringList();
  }
  void search() {
    QFETCH(QString, input);
    QFETCH(QStringList, visible);
    Library lib;
    lib.open();
    // Counts requests of every kind after loading; the same number at the end shows that the
    // search filters the rows already held.
    const int reads = lib.backend.requests().size();
    lib.page->findChild<QLineEdit*>("teacherVideosSearch")->setText(input);
    QCOMPARE(ids(lib.page->visibleRows()), visible);
    QCOMPARE(shownCards(lib.page), visible.size());
    QCOMPARE(shown(lib.page->findChild<QLabel*>("teacherVideosEmpty")), visible.isEmpty());
    QCOMPARE(lib.backend.requests().size(), reads);
  }

  void openingAVideo() {
    Library lib;
    freshInstallation();
    // Refusing the session is enough here: the test looks at the player page and the request it
    // sends, not at playback.
    lib.backend.registerFunction("kyr-create-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(401, Json{{"error", "no"}});
    });
    tx::Navigator& navigator = lib.navigator;
    lib.open();
    TeacherVideoPreviewPage* page = lib.page;
    const int reads = restReads(lib.backend).size();

    // Depth 2 means the library with one page over it. Gives null when nothing opens within 5
    // seconds or when the page on top is not a player.
    const auto openedPlayer = [&]() -> KyrVideoPlayerPage* {
      if (!QTest::qWaitFor([&] { return navigator.depth() == 2; }, 5000)) return nullptr;
      return qobject_cast<KyrVideoPlayerPage*>(navigator.currentPage());
    };
    page->findChildren<QToolButton*>("teacherVideoCardPlay")[0]->click();  // untitled
    KyrVideoPlayerPage* player = openedPlayer();
    QVERIFY(player);
    QCOMPARE(player->state().materialId(), QStringLiteral("v2"));
    // An untitled video gets a different default here from the one on its card.
    QCOMPARE(player->title(), QStringLiteral("معاينة فيديو"));
    QVERIFY(navigator.pop());
    // The pop must be finished before the next opening, or openedPlayer would find depth 2 still
    // standing and return the old player.
    QVERIFY(QTest::qWaitFor([&] { return navigator.depth() == 1; }, 5000));

    // The last card is v1, the oldest. This time the card itself is clicked, not its play button,
    // and must open the player too.
    auto* card = page->findChildren<QWidget*>("teacherVideoCard")[3];
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    player = openedPlayer();
    QVERIFY(player);
    QCOMPARE(player->state().materialId(), QStringLiteral("v1"));
    QCOMPARE(player->title(), QStringLiteral("First law"));
    navigator.pop();

    // The players asked for their sessions like a student's would; the library was not reloaded.
    QVERIFY(QTest::qWaitFor(
        [&] { return lib.backend.requestsTo("/functions/v1/kyr-create-playback-session").size() == 2; }, 5000));
    const auto sessions = lib.backend.requestsTo("/functions/v1/kyr-create-playback-session");
    QCOMPARE(tx::textOf(sessions[0].json(), "materialId"), QStringLiteral("v2"));
    QCOMPARE(tx::textOf(sessions[1].json(), "materialId"), QStringLiteral("v1"));
    QCOMPARE(restReads(lib.backend).size(), reads);
  }

  // Pushed over another page, the library is left as any page is; a player laid over it closes by
  // its own button (ending its session) and the library under it keeps its search and place.
  void leftLikeAnyPage_data() {
    QTest::addColumn<int>("how");
    // The enum value travels through the data table as an int and is cast back to Leave when the
    // page is left.
    QTest::addRow("back button") << int(Leave::BackButton);
    QTest::addRow("escape") << int(Leave::Escape);
  }
  void leftLikeAnyPage() {
    QFETCH(int, how);
    Library lib;
    freshInstallation();
    lib.backend.registerFunction("kyr-create-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json::parse(R"({"sessionId": "sess-t", "variants": ["720p"],
          "segmentCounts": {"720p": 1}, "durationSeconds": 6})"));
    });
    int revokes = 0;
    lib.backend.registerFunction("kyr-revoke-playback-session", [&](const lb::Request&, const lb::Caller&) {
      ++revokes;
      return lb::Reply::json(200, Json::object());
    });
    // The segment never arrives, so the player is closed while it still waits for video, and the
    // session must be ended even then.
    lib.backend.registerFunction("kyr-stream-segment",
                                 [](const lb::Request&, const lb::Caller&) { return lb::Reply::hangForever(); });
    auto* home = new QLabel(QStringLiteral("home"));
    // Depths in this test: home is 1, the library 2 and the player 3.
    lib.show(home);
    auto* page = new TeacherVideoPreviewPage(lib.app());
    lib.push(page);
    QVERIFY(QTest::qWaitFor([&] { return !page->loading(); }, 10000));
    auto* back = page->findChild<QToolButton*>("backButton");
    QTRY_VERIFY(back && back->isVisible());
    // Taken in one of the two data rows only, as the page looks the same in both.
    if (how == int(Leave::BackButton)) QVERIFY(testing::saveScreenshot(page, QStringLiteral("teacher_video_library")));

    auto* search = page->findChild<QLineEdit*>("teacherVideosSearch");
    search->setText(QStringLiteral("sound"));
    // "sound" leaves only v3 visible. Buttons of filtered-out cards are still found as children,
    // so they are skipped to open just one player.
    for (auto* play : page->findChildren<QToolButton*>("teacherVideoCardPlay"))
      if (play->isVisibleTo(page)) play->click();
    QTRY_COMPARE(lib.navigator.depth(), 3);
    auto* player = qobject_cast<KyrVideoPlayerPage*>(lib.navigator.currentPage());
    QVERIFY(player);
    // Closing before the session id has arrived would leave the test without a known session to
    // see revoked.
    QVERIFY(QTest::qWaitFor([&] { return !player->state().sessionId().isEmpty(); }, 10000));
    player->findChild<QToolButton*>("kyrCloseButton")->click();
    QTRY_COMPARE(lib.navigator.depth(), 2);
    QCOMPARE(lib.navigator.currentPage(), static_cast<QWidget*>(page));
    // The revoke request may reach the backend after the player has left the navigator, so it is
    // waited for.
    QVERIFY(QTest::qWaitFor([&] { return revokes == 1; }, 5000));
    QCOMPARE(search->text(), QStringLiteral("sound"));
    QCOMPARE(shownCards(page), 1);

    QVERIFY(testing::leavePage(lib.navigator, Leave(how)));
    QTRY_COMPARE(lib.navigator.depth(), 1);
    QCOMPARE(lib.navigator.currentPage(), static_cast<QWidget*>(home));
  }

  void emptyLibraries_data() {
    QTest::addColumn<QString>("drop");  // the table emptied
    QTest::addColumn<int>("reads");
    // The chain of reads stops at the first empty answer: without courses there is 1 read, without
    // modules 2, and without lessons 3, so materials are not asked for.
    QTest::addRow("no courses") << "courses" << 1;
    QTest::addRow("no modules") << "modules" << 2;
    QTest::addRow("no lessons") << "lessons" << 3;
  }
  void emptyLibraries() {
    QFETCH(QString, drop);
    QFETCH(int, reads);
    Library lib;
    // Must come after the constructor has seeded the tables and before open() makes the page read
    // them.
    lib.backend.db().clear(drop);
    lib.open();
    QCOMPARE(restReads(lib.backend).size(), reads);
    QVERIFY(lib.page->rows().isEmpty());
    QVERIFY(shown(lib.page->findChild<QLabel*>("teacherVideosHeading")));
    QVERIFY(shown(lib.page->findChild<QLineEdit*>("teacherVideosSearch")));
    QVERIFY(shown(lib.page->findChild<QLabel*>("teacherVideosEmpty")));
    QCOMPARE(lib.page->findChild<QLabel*>("teacherVideosEmpty")->text(), QStringLiteral("لا توجد فيديوهات مطابقة."));
  }

  void failuresShowTheSafeMessage() {
    Library lib(false);  // signed out
    lib.open();
    QCOMPARE(lib.page->errorText().value_or(QString()), QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    // Signed out, the page fails before it sends a single table read.
    QVERIFY(restReads(lib.backend).isEmpty());
    QVERIFY(shown(lib.page->findChild<QLabel*>("teacherVideosError")));
    QVERIFY(!shown(lib.page->findChild<QWidget*>("teacherVideosList")));
    // Refreshing after signing in shows the list.
    lib.signInAs(Role::Teacher, QStringLiteral("t1"));
    auto* refresh = lib.page->findChild<QToolButton*>("teacherVideosRefresh");
    // The button must be usable after a failure, as it is the way to retry without reopening the
    // page.
    QVERIFY(refresh->isEnabled());
    refresh->click();
    // The earlier error has to be cleared too, not just the loading finished.
    QVERIFY(QTest::qWaitFor([&] { return !lib.page->loading() && !lib.page->errorText(); }, 10000));
    QCOMPARE(lib.page->rows().size(), 4);
  }
};

QTEST_MAIN(TstTeacherVideoPreviewPage)
#include "tst_teacher_video_preview_page.moc"
