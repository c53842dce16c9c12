// Real MP4 segments, made here with the GStreamer tools, played by the Qt Multimedia player from
// the loopback segment servers, across a segment boundary.
#include "app/features/video/data/kyr_segment_server.h"
#include "app/features/video/presentation/kyr_video_player_state.h"
#include "platform/media/media_engine.h"
#include "tests/app/features/video/kyr_test_support.h"

#include <QTest>
#include <QThread>

using kyrtest::freshInstallation;
using kyrtest::makeMp4;
using tx::Json;

class TstKyrRealPlayback : public QObject {
  Q_OBJECT
 private slots:
  void playsAcrossASegmentBoundary() {
    const QString dir = testing::scratchDir(QStringLiteral("kyr-real-playback"));
    const QByteArray first = makeMp4(dir, QStringLiteral("a.mp4"), 50);
    const QByteArray second = makeMp4(dir, QStringLiteral("b.mp4"), 50);
    if (first.isEmpty() || second.isEmpty()) QSKIP("gst-launch-1.0 with vp9enc and mp4mux is not available");
    QCOMPARE(first.mid(4, 8), QByteArray("ftypmp42"));

    freshInstallation();
    tx::VideoPlayerFactory::install(nullptr);  // the Qt Multimedia player
    testing::AppFixture fx;
    fx.signInAs(testing::Role::Student, QStringLiteral("u1"));
    fx.backend.registerFunction("kyr-create-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json::parse(R"({"sessionId": "s", "variants": ["720p"], "segmentCounts": {"720p": 2},
          "durationSeconds": 4, "segmentTimeline": {"720p": [{"index": 0, "startSeconds": 0, "durationSeconds": 2},
                                                           {"index": 1, "startSeconds": 2, "durationSeconds": 2}]}})"));
    });
    fx.backend.registerFunction("kyr-revoke-playback-session", [](const lb::Request&, const lb::Caller&) {
      return lb::Reply::json(200, Json::object());
    });
    fx.backend.registerFunction("kyr-stream-segment", [&](const lb::Request& r, const lb::Caller&) {
      const int index = int(tx::intOr(r.json()["segmentIndex"]));
      lb::Reply reply = lb::Reply::text(200, index == 0 ? first : second, "video/mp4");
      reply.headers = {
          {"x-kyr-start", QByteArray::number(index * 2)}, {"x-kyr-duration", "2"}, {"x-kyr-total-duration", "4"}};
      return reply;
    });

    auto state = std::make_unique<KyrVideoPlayerState>(QStringLiteral("m"), fx.services->get<KyrApi>());
    state->start();
    QVERIFY(QTest::qWaitFor([&] { return (!state->loading() && state->preparedIndex() == 1) || state->errorText(); },
                            30000));
    QVERIFY2(!state->errorText(), qPrintable(state->errorText().value_or(QString())));
    const tx::VideoPlayerPtr firstPlayer = state->currentPlayer();
    QVERIFY(firstPlayer->isInitialized());
    QVERIFY(!firstPlayer->isPlaying());
    QVERIFY2(qAbs(firstPlayer->durationMs() - 2000) <= 100, qPrintable(QString::number(firstPlayer->durationMs())));
    QVERIFY(qAbs(firstPlayer->aspectRatio() - 160.0 / 90.0) < 0.01);
    QVERIFY(!firstPlayer->currentFrame().isNull());
    QCOMPARE(kyrSegmentServerCount(), 2);

    testing::await(state->playOrPause(firstPlayer));
    QVERIFY(QTest::qWaitFor([&] { return state->segmentIndex() == 1; }, 30000));
    const tx::VideoPlayerPtr secondPlayer = state->currentPlayer();
    QVERIFY(secondPlayer != firstPlayer);
    QVERIFY(QTest::qWaitFor([&] { return secondPlayer->isPlaying() || secondPlayer->isCompleted(); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return secondPlayer->isCompleted() && !state->advancing(); }, 30000));
    QCOMPARE(state->position(), 4.0);
    QVERIFY(!state->errorText());
    QCOMPARE(kyrSegmentServerCount(), 1);  // the first segment's server went with its player

    // Seeking back while at rest loads the first segment again, paused at the right offset.
    testing::await(state->seek(0.5));
    QVERIFY2(!state->errorText(), qPrintable(state->errorText().value_or(QString())));
    QCOMPARE(state->segmentIndex(), 0);
    QVERIFY(!state->currentPlayer()->isPlaying());
    const bool paused = QTest::qWaitFor([&] { return qAbs(state->currentPlayer()->positionMs() - 500) <= 60; }, 10000);
    QVERIFY2(paused, qPrintable(QString::number(state->currentPlayer()->positionMs())));

    // Play, then seek across the boundary while playing: the second segment is loaded, starts at
    // the right offset and plays on.
    testing::await(state->playOrPause(state->currentPlayer()));
    QCOMPARE(state->segmentIndex(), 0);
    QVERIFY(QTest::qWaitFor([&] { return state->currentPlayer()->isPlaying(); }, 10000));
    testing::await(state->seek(3.5));
    QVERIFY2(!state->errorText(), qPrintable(state->errorText().value_or(QString())));
    QCOMPARE(state->segmentIndex(), 1);
    // Played from the start instead, the segment would need 1.4 s to get there.
    const bool atOffset = QTest::qWaitFor([&] { return state->currentPlayer()->positionMs() >= 1400; }, 1200);
    QVERIFY2(atOffset, qPrintable(QString::number(state->currentPlayer()->positionMs())));
    QVERIFY(QTest::qWaitFor([&] { return state->position() >= 3.5; }, 10000));

    state.reset();
    QVERIFY(QTest::qWaitFor([&] { return kyrSegmentServerCount() == 0; }, 10000));
  }

  void bytesThatAreNoVideoFailToOpen() {
    tx::VideoPlayerFactory::install(nullptr);
    const tx::VideoPlayerPtr player = testing::await(createKyrSegmentController(QByteArray(4096, 'x')));
    const auto failure = testing::failureOf(player->initialize());
    QVERIFY2(!failure.typeName.isEmpty(), "garbage opened as a video");
    QVERIFY(!player->isInitialized());
    testing::await(player->dispose());
    testing::await(releaseKyrSegmentController(player));
    QCOMPARE(kyrSegmentServerCount(), 0);
  }

  // Qt stops the pipeline when the thread that takes its pictures holds one too long. Whatever the
  // UI thread does with a picture, and for however long (the first open used to build a page and
  // set up the converter at that moment), the video plays on to its end.
  void aSlowPictureConsumerDoesNotStopThePipeline() {
    const QString dir = testing::scratchDir(QStringLiteral("kyr-slow-consumer"));
    if (makeMp4(dir, QStringLiteral("slow.mp4"), 25).isEmpty())
      QSKIP("gst-launch-1.0 with vp9enc and mp4mux is not available");
    std::unique_ptr<tx::MediaEngine> engine(tx::makeMediaEngine());
    int pictures = 0;
    bool ended = false;
    QString error;
    engine->frameChanged = [&](const QImage&) {
      if (pictures++ == 0) QThread::msleep(800);
    };
    engine->errorOccurred = [&](const QString& text) { error = text; };
    engine->statusChanged = [&](tx::MediaEngine::Status status) {
      ended = ended || status == tx::MediaEngine::EndOfMedia;
    };
    engine->setSource(QUrl::fromLocalFile(dir + QStringLiteral("/slow.mp4")));
    engine->play();
    QVERIFY(QTest::qWaitFor([&] { return ended || !error.isEmpty(); }, 30000));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(pictures > 1);
  }
};

QTEST_MAIN(TstKyrRealPlayback)
#include "tst_kyr_real_playback.moc"
