// Real MP4 segments, made here with the GStreamer tools, played by the Qt Multimedia player from
// the loopback segment servers, across a segment boundary.
#include "app/features/students/presentation/kyr/kyr_segment_server.h"
#include "app/features/students/presentation/kyr/kyr_video_player_state.h"
#include "tests/app/kyr/kyr_test_support.h"

#include <QTest>

using tx::Json;
using namespace kyrtest;

// Plays a two-segment session from start to end with real decoding, and counts the segment servers
// along the way to see that they come and go with the players.
class TstKyrRealPlayback : public QObject {
  Q_OBJECT
 private slots:
  void playsAcrossASegmentBoundary() {
    const QString dir = testing::scratchDir(QStringLiteral("kyr-real-playback"));
    const QByteArray first = makeMp4(dir, QStringLiteral("a.mp4"), 25);
    const QByteArray second = makeMp4(dir, QStringLiteral("b.mp4"), 25);
    // An empty result means the clip could not be made on this machine, so the test is skipped and
    // not failed.
    if (first.isEmpty() || second.isEmpty()) QSKIP("gst-launch-1.0 with avenc_mpeg4 and mp4mux is not available");

    freshInstallation();
    tx::VideoPlayerFactory::install(nullptr);  // the Qt Multimedia player
    testing::BackendFixture fx;
    signInAs(fx, "u1", "s@example.com");
    fx.backend.registerFunction("kyr-create-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json::parse(R"({"sessionId": "s", "variants": ["720p"], "segmentCounts": {"720p": 2},
                                                 "durationSeconds": 2})"));
    });
    fx.backend.registerFunction("kyr-revoke-playback-session",
                                [](const lb::Request&, const lb::Caller&) { return lb::Reply::json(200, Json::object()); });
    fx.backend.registerFunction("kyr-stream-segment", [&](const lb::Request& r, const lb::Caller&) {
      const int index = int(tx::intOr(r.json()["segmentIndex"]));
      lb::Reply reply = lb::Reply::text(200, index == 0 ? first : second, "video/mp4");
      // Each segment lasts one second, so the index doubles as the start time: segment 1 starts at
      // 1, lasts 1 and ends at the total of 2.
      reply.headers = {{"x-kyr-start", QByteArray::number(index)}, {"x-kyr-duration", "1"}, {"x-kyr-total-duration", "2"}};
      return reply;
    });

    // Held by pointer so that the test can destroy the state while the backend still runs, and
    // then watch the last server go.
    auto state = std::make_unique<KyrVideoPlayerState>(QStringLiteral("m"), *fx.client);
    state->start();
    // Ready means segment 0 is loaded and segment 1 is prepared behind it. An error also ends the
    // wait, so a failure is reported at once with its text and not after 30 seconds.
    QVERIFY(QTest::qWaitFor([&] { return (!state->loading() && state->preparedIndex() == 1) || state->errorText(); }, 30000));
    QVERIFY2(!state->errorText(), qPrintable(state->errorText().value_or(QString())));
    const tx::VideoPlayerPtr firstPlayer = state->currentPlayer();
    QVERIFY(firstPlayer->isInitialized());
    // Preparing must not start playback; that waits for playOrPause.
    QVERIFY(!firstPlayer->isPlaying());
    QVERIFY2(qAbs(firstPlayer->durationMs() - 1000) <= 100, qPrintable(QString::number(firstPlayer->durationMs())));
    QVERIFY(qAbs(firstPlayer->aspectRatio() - 160.0 / 90.0) < 0.01);
    QVERIFY(firstPlayer->currentFrame().isValid());
    // One server for the current segment and one for the prepared one.
    QCOMPARE(kyrSegmentServerCount(), 2);

    testing::await(state->playOrPause(firstPlayer));
    QVERIFY(QTest::qWaitFor([&] { return state->segmentIndex() == 1; }, 30000));
    const tx::VideoPlayerPtr secondPlayer = state->currentPlayer();
    QVERIFY(secondPlayer != firstPlayer);
    // The clip is only a second long and may have finished between two polls, so completed counts
    // as having played.
    QVERIFY(QTest::qWaitFor([&] { return secondPlayer->isPlaying() || secondPlayer->isCompleted(); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return secondPlayer->isCompleted() && !state->advancing(); }, 30000));
    // The position is on the whole video's scale: the second segment's start of 1 plus its length
    // of 1.
    QCOMPARE(state->position(), 2.0);
    QVERIFY(!state->errorText());
    QCOMPARE(kyrSegmentServerCount(), 1);  // the first segment's server went with its player

    // Destroying the state must release the remaining player's server as well, which may take a
    // few turns of the event loop.
    state.reset();
    QVERIFY(QTest::qWaitFor([&] { return kyrSegmentServerCount() == 0; }, 10000));
  }
};

QTEST_MAIN(TstKyrRealPlayback)
#include "tst_kyr_real_playback.moc"
