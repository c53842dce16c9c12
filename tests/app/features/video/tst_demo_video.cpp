// The demo backend's protected video: a session over the segment files it was given, segments
// served with their timing, unknown variants and sessions refused, and the demo seed's lesson
// material that the student opens it from.
#include "localbackend/database.h"
#include "localbackend/demo_handlers.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using tx::Json;

namespace {
tx::FunctionResponse invoke(testing::AppFixture& fx, const char* name, Json body) {
  try {
    return testing::await(fx.client->functions().invoke(QString::fromLatin1(name), std::move(body)));
  } catch (const tx::FunctionException& e) {
    return tx::FunctionResponse{e.status(), e.details(), {}};
  }
}
}  // namespace

class TstDemoVideo : public QObject {
  Q_OBJECT
 private slots:
  void servesTheSegmentFiles() {
    const QString folder = testing::scratchDir(QStringLiteral("demo-video"));
    QDir(folder).mkpath(QStringLiteral("360p"));
    for (int i = 0; i < 3; ++i) {
      QFile f(folder + QStringLiteral("/360p/%1.mp4").arg(i));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("segment-" + QByteArray::number(i));
    }
    testing::AppFixture fx;
    lb::registerDemoVideo(fx.backend, folder);
    fx.signInAs(testing::Role::Student);

    const auto session = invoke(fx, "kyr-create-playback-session", Json{{"materialId", "m"}, {"deviceFingerprintHash", "d"}});
    QCOMPARE(session.status, 200);
    QCOMPARE(tx::textOf(session.data, "variants"), QString("[360p]"));
    QCOMPARE(tx::textOf(session.data, "segmentCounts"), QString("{360p: 3}"));
    QCOMPARE(tx::textOf(session.data, "durationSeconds"), QString("18.0"));
    const std::string id = tx::toStd(tx::textOf(session.data, "sessionId"));

    const auto segment = invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 2}});
    QCOMPARE(segment.status, 200);
    QCOMPARE(tx::textOf(segment.data), QString("segment-2"));
    QByteArray start, total;
    for (const auto& h : segment.headers) {
      if (h.first == "x-kyr-start") start = h.second;
      if (h.first == "x-kyr-total-duration") total = h.second;
    }
    QCOMPARE(start, QByteArray("12"));
    QCOMPARE(total, QByteArray("18"));

    // Only the variants found at start, only indexes that exist, only live sessions.
    QCOMPARE(invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "../360p"}, {"segmentIndex", 0}}).status, 404);
    QCOMPARE(invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 3}}).status, 404);
    QCOMPARE(invoke(fx, "kyr-revoke-playback-session", Json{{"sessionId", id}}).status, 200);
    QCOMPARE(invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 0}}).status, 403);
  }

  void demoSeedHasAReadyProtectedVideo() {
    QFile f(QStringLiteral(TALVORIX_SOURCE_DIR "/localbackend/demo/seed.d/video.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Json seed = tx::parseJson(f.readAll());
    const Json& video = seed["tables"]["kyr_videos"]["rows"][0];
    const Json& material = seed["tables"]["materials"][0];
    QCOMPARE(tx::textOf(video, "status"), QString("ready"));
    QCOMPARE(tx::textOf(video, "material_id"), tx::textOf(material, "id"));
    QCOMPARE(tx::textOf(material, "type"), QString("video"));
  }
};

QTEST_GUILESS_MAIN(TstDemoVideo)
#include "tst_demo_video.moc"
