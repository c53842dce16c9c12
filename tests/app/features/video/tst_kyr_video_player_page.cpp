/*
 * Drives the KYR player page through its named child widgets against the local backend of a Rig,
 * and checks what a user would see and what the backend received. Most cases open a Screen, wait
 * until the first segment is loaded and the next is prepared, act on a control, and then poll the
 * page's state, because loads and seeks finish on the event loop. Cases about closing, fitting the
 * window and leaving by Escape also put the page on a Navigator, which takes it over and deletes
 * it once it is left. Replies that shape the start must be set on the rig before the page is
 * created.
 */
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "tests/app/features/video/kyr_rig.h"
#include "tests/support/page_host.h"

#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QApplication>
#include <QTest>
#include <cmath>
#include <QToolButton>

using kyrtest::Json;
using kyrtest::Rig;

namespace {

template <typename W>
W* find(QWidget& page, const char* name) {
  // A wrong name or type ends the whole run here, so callers use the result without a null check.
  // QVERIFY would not fit, since on failure it returns no value.
  W* w = page.findChild<W*>(QString::fromLatin1(name));
  if (!w) qFatal("no widget %s", name);
  return w;
}

// Shown means what the user would see: the widget and its layout are the visible ones.
bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }

// The rig is declared before the page so that it outlives it: members are destroyed in reverse
// order, and the page was built on the rig's services.
struct Screen {
  Rig rig;
  std::unique_ptr<KyrVideoPlayerPage> page;
  // Creating the page here, and not with the Screen, leaves a test room to replace the rig's
  // replies before the page sends its first request.
  void open() {
    page = std::make_unique<KyrVideoPlayerPage>(*rig.services, QStringLiteral("mat-1"), QStringLiteral("الدرس الأول"));
    page->resize(900, 700);
    page->show();
  }
  // Waits for the first segment and also for segment 1 behind it, so that a late preparation does
  // not mix with the test's own actions. It fits a freshly opened page; after a seek the prepared
  // index is a different one.
  bool ready() {
    return QTest::qWaitFor([&] { return !page->state().loading() && page->state().preparedIndex() == 1; }, 10000);
  }
  template <typename W>
  W* w(const char* name) {
    return find<W>(*page, name);
  }
};

}  // namespace

// The cases that open a page build their own rig, so request and revoke counts start from zero in
// each of them and in each data row.
class TstKyrVideoPlayerPage : public QObject {
  Q_OBJECT
 private slots:
  // As the client does once for every window: the player has no direction of its own.
  void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

  void timeFormat_data() {
    // The fraction is cut, not rounded: 3725.9 is 3600 + 120 + 5.9 and gives 01:02:05, and 59.99
    // stays at 00:59. The hours appear once there is a full hour; 307 s shows as 05:07.
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("hours") << 3725.9 << "01:02:05";
    QTest::addRow("under a minute") << 59.99 << "00:59";
    QTest::addRow("minutes") << 307.0 << "05:07";
    QTest::addRow("one hour") << 3723.0 << "01:02:03";
    QTest::addRow("negative") << -4.0 << "00:00";
    // NaN and infinity have no integer value to split into minutes and seconds, so they must fall
    // back to 00:00 as negative times do.
    QTest::addRow("not finite") << std::nan("") << "00:00";
    QTest::addRow("infinite") << HUGE_VAL << "00:00";
  }
  void timeFormat() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(KyrVideoPlayerPage::formatTime(seconds), text);
  }

  // The bar seeks on a click on its track and on keys, not only when a dragged handle is let go.
  void seekBarSeeksOnClickAndKeys() {
    Screen s;
    s.open();
    QVERIFY(s.ready());
    auto* bar = s.w<QSlider>("kyrSeekBar");
    QVERIFY(bar->isEnabled());
    // Waits for the load to end as well as for the position, since a seek may have to fetch
    // another segment. The tolerance of 0.01 s covers the step from the bar's whole milliseconds
    // to the state's double.
    const auto settled = [&](double at) {
      return QTest::qWaitFor(
          [&] { return !s.page->state().loading() && std::abs(s.page->state().position() - at) < 0.01; }, 5000);
    };
    // A click at a fifth of the track from its start side (the bar runs the page's way).
    const int x = bar->isRightToLeft() ? bar->width() * 4 / 5 : bar->width() / 5;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    const double clicked = bar->value() / 1000.0;
    // The bar counts milliseconds. A fifth of 30 s is 6 s; the wide range leaves room for the
    // handle's width and the style's margins, and the exact value the bar took is used from here
    // on.
    QVERIFY2(clicked > 2 && clicked < 10, qPrintable(QString::number(clicked)));
    QVERIFY(settled(clicked));

    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_PageUp);
    // A page step is ten seconds, so a click that landed on 6 s must lead to 16 s.
    QVERIFY(settled(std::min(30.0, clicked + 10)));
    // Home and End go to the minimum and maximum of the range, whatever way the bar runs.
    QTest::keyClick(bar, Qt::Key_Home);
    QVERIFY(settled(0));
    QTest::keyClick(bar, Qt::Key_End);
    QVERIFY(settled(30));
  }

  void whileTheSessionOpens() {
    Screen s;
    // The reply never comes, which holds the page in its opening state for all the checks below
    // without any timing. It is registered before open() so that the first request already meets
    // it.
    s.rig.backend.registerFunction("kyr-create-playback-session",
                                   [](const lb::Request&, const lb::Caller&) { return lb::Reply::hangForever(); });
    s.open();
    QVERIFY(shown(s.w<KyrSpinner>("kyrSpinner")));
    QVERIFY(shown(s.w<QProgressBar>("kyrLoadingBar")));
    for (const char* name : {"kyrBackButton", "kyrPlayButton", "kyrForwardButton"})
      QVERIFY2(!s.w<QToolButton>(name)->isEnabled(), name);
    // Changing the layout needs no media, so this toggle works while the playback controls are
    // still off.
    QVERIFY(s.w<QToolButton>("kyrFullscreenToggle")->isEnabled());
    QVERIFY(!s.w<QSlider>("kyrSeekBar")->isEnabled());
    // The choice of quality stays hidden until the session reply has brought some variants to
    // choose from.
    QVERIFY(!shown(s.w<QComboBox>("kyrQuality")));
    QCOMPARE(s.w<QLabel>("kyrPosition")->text(), QStringLiteral("00:00"));
    QCOMPARE(s.w<QLabel>("kyrDuration")->text(), QStringLiteral("00:00"));
    QCOMPARE(s.w<QToolButton>("kyrFullscreenButton")->toolTip(), QStringLiteral("ملء الشاشة"));
    QCOMPARE(s.w<QToolButton>("kyrPlayButton")->toolTip(), QStringLiteral("تشغيل أو إيقاف"));
    QCOMPARE(s.w<QToolButton>("kyrBackButton")->toolTip(), QStringLiteral("ترجيع 10 ثوانٍ"));
    QCOMPARE(s.w<QToolButton>("kyrForwardButton")->toolTip(), QStringLiteral("تقديم 10 ثوانٍ"));
    QCOMPARE(
        s.w<QLabel>("kyrNotice")->text(),
        QStringLiteral(
            "يتم إرسال المقاطع المصرح بها فقط، وتُربط جلسة المشاهدة بتثبيت التطبيق الحالي وفق سياسة استبدال الجهاز."));
  }

  void whileTheFirstSegmentLoads() {
    Screen s;
    // The session is answered but no segment arrives, which holds the page between knowing the
    // video's data and having a picture.
    s.rig.segment = [](const QString&, int) { return lb::Reply::hangForever(); };
    s.open();
    // loading() is true both before and after the session reply, so the filled variant list is the
    // sign that this stage is reached.
    QVERIFY(QTest::qWaitFor([&] { return !s.page->state().variants().isEmpty(); }, 10000));
    auto* quality = s.w<QComboBox>("kyrQuality");
    QVERIFY(shown(quality));
    QVERIFY(!quality->isEnabled());
    QVERIFY(shown(s.w<KyrSpinner>("kyrSpinner")));
    QVERIFY(shown(s.w<QProgressBar>("kyrLoadingBar")));
    QVERIFY(!s.w<QToolButton>("kyrPlayButton")->isEnabled());
    QVERIFY(!s.w<QSlider>("kyrSeekBar")->isEnabled());
    // The length comes from the session reply, so it is shown before any media has been loaded.
    QCOMPARE(s.w<QLabel>("kyrDuration")->text(), QStringLiteral("00:30"));
  }

  void readyToPlay() {
    Screen s;
    s.open();
    QVERIFY(s.ready());
    QVERIFY(!shown(s.w<KyrSpinner>("kyrSpinner")));
    QVERIFY(shown(s.w<KyrVideoView>("kyrVideoView")));
    QVERIFY(!shown(s.w<QProgressBar>("kyrLoadingBar")));
    for (const char* name : {"kyrBackButton", "kyrPlayButton", "kyrForwardButton"})
      QVERIFY2(s.w<QToolButton>(name)->isEnabled(), name);
    auto* quality = s.w<QComboBox>("kyrQuality");
    QVERIFY(shown(quality));
    QVERIFY(quality->isEnabled());
    // Two entries for a single variant: automatic choice comes first, then the variant itself.
    QCOMPARE(quality->count(), 2);
    QCOMPARE(quality->itemText(0), QStringLiteral("تلقائي"));
    QCOMPARE(quality->itemText(1), QStringLiteral("720p"));
    QCOMPARE(quality->currentIndex(), 0);
    auto* bar = s.w<QSlider>("kyrSeekBar");
    QVERIFY(bar->isEnabled());
    // The bar's unit is the millisecond, so the 30 s of the video make a maximum of 30000.
    QCOMPARE(bar->maximum(), 30000);
    QCOMPARE(s.w<QLabel>("kyrDuration")->text(), QStringLiteral("00:30"));

    // Play, then the skip buttons: back from 4 s lands on 0, forward near the end on the end.
    s.w<QToolButton>("kyrPlayButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return s.page->state().currentPlayer()->isPlaying(); }, 5000));
    testing::await(s.page->state().seek(4));
    s.w<QToolButton>("kyrBackButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return s.page->state().position() == 0.0; }, 5000));
    testing::await(s.page->state().seek(27));
    // 27 s lies in segment 4, which covers 24 to 30 s and has to be fetched first. The skip is
    // pressed after that load, so that it starts from a settled position.
    QVERIFY(QTest::qWaitFor([&] { return !s.page->state().loading() && s.page->state().segmentIndex() == 4; }, 5000));
    s.w<QToolButton>("kyrForwardButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return s.page->state().position() == 30.0; }, 5000));
    QCOMPARE(s.w<QLabel>("kyrPosition")->text(), QStringLiteral("00:30"));

    // Choosing the one variant reloads in it with automatic quality off.
    quality->setCurrentIndex(1);
    // Qt sends activated() for a user's choice and not for setCurrentIndex(), so the test has to
    // emit it itself for the page to react.
    emit quality->activated(1);
    QVERIFY(QTest::qWaitFor([&] { return !s.page->state().automaticQuality() && !s.page->state().loading(); }, 5000));
    QCOMPARE(quality->currentIndex(), 1);
  }

  // Space plays and pauses, in either layout; after the full-screen button was clicked with the
  // mouse, Space still plays and pauses and does not leave full screen.
  void spacePlaysAndPauses() {
    Screen s;
    s.open();
    QVERIFY(s.ready());
    QWidget* window = s.page->window();
    window->activateWindow();
    // The key goes to the widget that has the focus inside the window, or to the page if none has
    // it, so the test does not depend on the desktop having activated the window.
    const auto pressSpace = [&] {
      // Where the window's keyboard is (the test's window need not be the active one).
      QWidget* target = window->focusWidget() ? window->focusWidget() : s.page.get();
      QTest::keyClick(target, Qt::Key_Space);
    };
    const auto playing = [&] { return s.page->state().currentPlayer()->isPlaying(); };
    pressSpace();
    QVERIFY(QTest::qWaitFor(playing, 5000));
    // A simulated mouse press passes through Qt's focus handling, which click() would skip. A
    // button that took the focus would treat Space as a press of its own and leave full screen.
    QTest::mouseClick(s.w<QToolButton>("kyrFullscreenButton"), Qt::LeftButton);
    QVERIFY(s.page->isFullscreen());
    pressSpace();
    QVERIFY(QTest::qWaitFor([&] { return !playing(); }, 5000));
    QVERIFY(s.page->isFullscreen());
    // The third press shows that Space works both ways in full screen: it paused before and must
    // now play again.
    pressSpace();
    QVERIFY(QTest::qWaitFor(playing, 5000));
    QVERIFY(s.page->isFullscreen());
  }

  void fullScreenLayout() {
    Screen s;
    s.open();
    QVERIFY(s.ready());
    s.w<QToolButton>("kyrFullscreenButton")->click();
    QVERIFY(s.page->isFullscreen());
    QVERIFY(shown(s.w<QWidget>("kyrFullscreenLayout")));
    QVERIFY(!shown(s.w<QWidget>("kyrNormalLayout")));
    QVERIFY(shown(s.w<QWidget>("kyrFullscreenBar")));
    QVERIFY(shown(s.w<KyrVideoView>("kyrFullscreenVideo")));
    QCOMPARE(s.w<QToolButton>("kyrExitFullscreen")->toolTip(), QStringLiteral("إنهاء ملء الشاشة"));
    QCOMPARE(s.w<QLabel>("kyrFullscreenTitle")->text(), QStringLiteral("الدرس الأول"));
    // A failure while a picture is on screen keeps the picture in full screen.
    s.rig.segment = [](const QString&, int) { return lb::Reply::json(500, Json{{"error", "خطأ"}}); };
    // 25 s lies outside the segment on screen, so the seek has to fetch and meets the 500 set
    // above. A seek inside the first six seconds would need no request and could not fail this
    // way.
    testing::await(s.page->state().seek(25));
    QVERIFY(s.page->state().errorText());
    QVERIFY(shown(s.w<KyrVideoView>("kyrFullscreenVideo")));
    QVERIFY(!shown(s.w<QLabel>("kyrFullscreenError")));
    s.w<QToolButton>("kyrExitFullscreen")->click();
    QVERIFY(!s.page->isFullscreen());
    // In the normal layout the error replaces the picture.
    QVERIFY(shown(s.w<QLabel>("kyrErrorText")));
    QVERIFY(!shown(s.w<KyrVideoView>("kyrVideoView")));
  }

  void failedStart() {
    Screen s;
    // There is a session id but no segment counts: the video cannot be played, yet a session
    // exists on the server. The revoke at the end of the test depends on that id.
    s.rig.session = Json::parse(R"({"sessionId": "x", "variants": []})");
    s.open();
    QVERIFY(QTest::qWaitFor([&] { return !s.page->state().loading(); }, 10000));
    auto* error = s.w<QLabel>("kyrErrorText");
    QVERIFY(shown(error));
    QCOMPARE(error->text(), QStringLiteral("الخادم لا يعيد عدد المقاطع لكل جودة. حدّث وظائف KYR قبل تشغيل الفيديو."));
    auto* retry = s.w<QPushButton>("kyrRetryButton");
    QVERIFY(shown(retry));
    QVERIFY(retry->isEnabled());
    QCOMPARE(retry->text(), QStringLiteral("إعادة المحاولة"));
    s.w<QToolButton>("kyrFullscreenToggle")->click();
    QVERIFY(shown(s.w<QLabel>("kyrFullscreenError")));
    // The retry button belongs to the normal layout, so it disappears with it, and full screen
    // shows the error without its control bar.
    QVERIFY(!shown(retry));
    QVERIFY(!shown(s.w<QWidget>("kyrFullscreenBar")));
    // Destroying the page must end the session even though no video was ever shown. The request
    // reaches the backend later, hence the wait.
    s.page.reset();
    QVERIFY(QTest::qWaitFor([&] { return s.rig.revokes == 1; }, 5000));
  }

  // Each layout has a close button: it revokes the session at once and takes the page off the
  // navigator it was laid on (or closes it where it stands alone).
  void closeButtons_data() {
    // The rows cross both layouts with both ways of hosting the page, because each layout has its
    // own button and each host removes the page differently.
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<bool>("inNavigator");
    QTest::addRow("normal layout, pushed") << false << true;
    QTest::addRow("full screen, pushed") << true << true;
    QTest::addRow("normal layout, alone") << false << false;
    QTest::addRow("full screen, alone") << true << false;
  }
  void closeButtons() {
    QFETCH(bool, fullscreen);
    QFETCH(bool, inNavigator);
    Rig rig;
    tx::Navigator navigator;
    navigator.resize(1280, 800);
    auto* page = new KyrVideoPlayerPage(*rig.services, QStringLiteral("mat-1"), QStringLiteral("الدرس الأول"));
    // Turns null when the page is deleted, which is how the test sees that the navigator has let
    // go of it.
    QPointer<KyrVideoPlayerPage> guard(page);
    // Either this or the navigator owns the page, depending on the row. Giving it to both would
    // delete it twice.
    std::unique_ptr<KyrVideoPlayerPage> alone;
    std::optional<QCoro::Task<QVariant>> pushed;
    if (inNavigator) {
      // A page underneath gives the navigator something to return to: its depth is 2 with the
      // player and 1 after closing.
      navigator.replaceAll(new QWidget);
      navigator.show();
      pushed.emplace(navigator.push(page));
    } else {
      alone.reset(page);
      page->resize(1280, 800);
      page->show();
    }
    QVERIFY(QTest::qWaitFor([&] { return !page->state().loading() && page->state().preparedIndex() == 1; }, 10000));
    if (fullscreen) find<QToolButton>(*page, "kyrFullscreenButton")->click();
    QCOMPARE(page->isFullscreen(), fullscreen);
    const char* name = fullscreen ? "kyrFullscreenClose" : "kyrCloseButton";
    auto* close = find<QToolButton>(*page, name);
    QVERIFY(shown(close));
    QCOMPARE(close->toolTip(), QStringLiteral("إغلاق"));
    // Right to left, the close button stands at the right of the title.
    QLabel* title = find<QLabel>(*page, fullscreen ? "kyrFullscreenTitle" : "kyrTitle");
    // Both positions are mapped to the page first, since the two widgets may have different
    // parents and their own coordinates could not be compared.
    QVERIFY(close->mapTo(page, QPoint()).x() > title->mapTo(page, QPoint()).x());
    if (inNavigator)
      QVERIFY(testing::saveScreenshot(
          page, fullscreen ? QStringLiteral("kyr_player_fullscreen") : QStringLiteral("kyr_player")));

    close->click();
    QVERIFY(page->state().closed() || !guard);
    QVERIFY(QTest::qWaitFor([&] { return rig.revokes == 1; }, 5000));
    QCOMPARE(rig.revokedId, QStringLiteral("sess-1"));
    // Counting at the backend as well would expose a second request that the rig's own counter
    // might not show.
    QCOMPARE(rig.backend.requestsTo(QStringLiteral("/functions/v1/kyr-revoke-playback-session")).size(), 1);
    if (inNavigator) {
      QTRY_COMPARE(navigator.depth(), 1);
      QTRY_VERIFY(!guard);
    } else {
      QVERIFY(!page->isVisible());
    }
    // Checked again after the pushed page has been deleted: closing already ended the session, so
    // the destructor must not revoke it a second time.
    QCOMPARE(rig.revokes, 1);
  }

  // The picture shrinks to leave room for its controls: every control, the seek bar and the times
  // are inside the window, without scrolling, from the smallest supported window up.
  void controlsFitTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addRow("default window") << QSize(1280, 720);
    QTest::addRow("smallest window") << QSize(800, 600);
    QTest::addRow("tall window") << QSize(1024, 1000);
  }
  void controlsFitTheWindow() {
    QFETCH(QSize, size);
    Rig rig;
    tx::Navigator navigator;
    // The size is set before the page is pushed, so the page is laid out for this window from the
    // start.
    navigator.resize(size);
    navigator.replaceAll(new QWidget);
    navigator.show();
    auto* page = new KyrVideoPlayerPage(*rig.services, QStringLiteral("mat-1"), QStringLiteral("الدرس الأول"));
    auto pushed = navigator.push(page);
    QVERIFY(QTest::qWaitFor([&] { return !page->state().loading() && page->state().preparedIndex() == 1; }, 10000));
    // Qt delivers layout changes as posted events, and one of them can post the next. Several
    // rounds let the geometry come to rest before it is measured.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    const QRect window(QPoint(), navigator.size());
    for (const char* name : {"kyrPlayButton", "kyrBackButton", "kyrForwardButton", "kyrFullscreenToggle", "kyrQuality",
                             "kyrSeekBar", "kyrPosition", "kyrDuration"}) {
      QWidget* control = find<QWidget>(*page, name);
      QVERIFY2(shown(control), name);
      const QRect at(control->mapTo(&navigator, QPoint()), control->size());
      // contains() asks for the whole rectangle, so a control cut off by a single pixel fails. The
      // message gives its geometry and the window's size.
      QVERIFY2(window.contains(at), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                                                   .arg(QLatin1String(name))
                                                   .arg(at.x())
                                                   .arg(at.y())
                                                   .arg(at.width())
                                                   .arg(at.height())
                                                   .arg(window.width())
                                                   .arg(window.height())));
    }
    // The picture still takes most of the height: it is shrunk, not hidden.
    auto* video = find<QWidget>(*page, "kyrVideoArea");
    // More than half the window: at 800 by 600 the picture must be over 300 pixels high, though
    // the controls fit below it.
    QVERIFY(video->height() > size.height() / 2);
    auto* scroll = find<QScrollArea>(*page, "kyrScroll");
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    const QString dir =
        qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    // Saving does not create missing directories, so the folder must exist before the grab is
    // written.
    QDir().mkpath(dir);
    QVERIFY(navigator.grab().save(dir + QStringLiteral("/kyr_player_%1x%2.png").arg(size.width()).arg(size.height())));
  }

  // Leaving the player as any page is left (Esc here) ends its session too; in full screen the
  // first Esc only leaves full screen.
  void leavingByEscapeRevokes() {
    Rig rig;
    tx::Navigator navigator;
    navigator.resize(1280, 800);
    navigator.replaceAll(new QWidget);
    navigator.show();
    auto* page = new KyrVideoPlayerPage(*rig.services, QStringLiteral("mat-1"), QStringLiteral("الدرس الأول"));
    auto pushed = navigator.push(page);
    QVERIFY(QTest::qWaitFor([&] { return !page->state().loading(); }, 10000));
    find<QToolButton>(*page, "kyrFullscreenButton")->click();
    QVERIFY(page->isFullscreen());
    QVERIFY(testing::leavePage(navigator, testing::Leave::Escape));
    QTRY_VERIFY(!page->isFullscreen());
    // Still 2, the page below and the player: the first Escape was used up by leaving full screen,
    // and the session goes on.
    QCOMPARE(navigator.depth(), 2);
    QCOMPARE(rig.revokes, 0);
    QVERIFY(testing::leavePage(navigator, testing::Leave::Escape));
    QTRY_COMPARE(navigator.depth(), 1);
    QVERIFY(QTest::qWaitFor([&] { return rig.revokes == 1; }, 5000));
  }
};

// The class carries Q_OBJECT in a .cpp file, so the moc output has to be included after it for the
// test to link.
QTEST_MAIN(TstKyrVideoPlayerPage)
#include "tst_kyr_video_player_page.moc"
