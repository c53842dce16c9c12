// The demo backend's protected video: a session over the segment files it was given, segments
// served with their timing, unknown variants and sessions refused, and the demo seed's lesson
// material that the student opens it from, and every material of the demo seed opened by the
// student it is meant for, as the lesson page opens each kind.
#include "localbackend/database.h"
#include "localbackend/access_rules.h"
#include "localbackend/demo_backend.h"
#include "localbackend/demo_handlers.h"
#include "localbackend/local_backend.h"
#include "platform/backend/auth.h"
#include "platform/backend/rest.h"
#include "platform/backend/storage.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using tx::Json;

namespace {
tx::FunctionResponse invoke(testing::BackendFixture& fx, const char* name, Json body) {
  try {
    return testing::await(fx.client->functions().invoke(QString::fromLatin1(name), std::move(body)));
  } catch (const tx::FunctionException& e) {
    return tx::FunctionResponse{e.status(), e.details(), {}};
  }
}
QByteArray fetched(const QString& url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
  QSignalSpy done(reply.get(), &QNetworkReply::finished);
  if (!reply->isFinished() && !done.wait()) return {};
  return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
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

    const auto session =
        invoke(fx, "kyr-create-playback-session", Json{{"materialId", "m"}, {"deviceFingerprintHash", "d"}});
    QCOMPARE(session.status, 200);
    QCOMPARE(tx::textOf(session.data, "variants"), QString("[360p]"));
    QCOMPARE(tx::textOf(session.data, "segmentCounts"), QString("{360p: 3}"));
    QCOMPARE(tx::textOf(session.data, "durationSeconds"), QString("18.0"));
    const std::string id = tx::toStd(tx::textOf(session.data, "sessionId"));

    const auto segment =
        invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 2}});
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
    QCOMPARE(
        invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "../360p"}, {"segmentIndex", 0}}).status,
        404);
    QCOMPARE(invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 3}}).status,
             404);
    QCOMPARE(invoke(fx, "kyr-revoke-playback-session", Json{{"sessionId", id}}).status, 200);
    QCOMPARE(invoke(fx, "kyr-stream-segment", Json{{"sessionId", id}, {"variant", "360p"}, {"segmentIndex", 0}}).status,
             403);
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

  // Each material of the demo, by the way the lesson page opens its kind: a text shows its
  // description, a link its address, a video goes to the protected player when its row is ready
  // (the player's session is then made), a PDF is the watermarked copy the server function links
  // to, and any other file a signed link to the stored object. Every one must open for the demo
  // student, who is enrolled in the course of every seeded lesson.
  void everyDemoMaterialOpensForTheStudent() {
    const QString media = testing::scratchDir(QStringLiteral("demo-materials-media"));
    QDir(media).mkpath(QStringLiteral("360p"));
    QFile segment(media + QStringLiteral("/360p/0.mp4"));
    QVERIFY(segment.open(QIODevice::WriteOnly));
    segment.write("segment-0");
    segment.close();

    // The demo program's rules and handler set: what opens here opens in the demo.
    testing::BackendFixture fx;
    fx.backend.loadSeed(testing::demoSeed());
    lb::installAccessRules(fx.backend);
    lb::registerDemoBackend(fx.backend, media);
    testing::await(fx.client->auth().signInWithPassword(QStringLiteral("student@talvorix.demo"),
                                                        QStringLiteral("demo-student-2026")));

    const tx::JsonList materials =
        testing::await(fx.client->from(QStringLiteral("materials")).select(QStringLiteral("*")).list());
    QVERIFY(materials.size() >= 6);
    QStringList failed;
    for (const Json& material : materials) {
      const QString id = tx::textOf(material, "id");
      const QString kind = tx::textOf(material, "type").toLower();
      bool opens = false;
      if (kind == QLatin1String("text")) {
        opens = !tx::textOf(material, "description").isEmpty();
      } else if (kind == QLatin1String("link") && !tx::textOf(material, "external_url").isEmpty()) {
        opens = true;
      } else if (kind == QLatin1String("video")) {
        const auto row = testing::await(fx.client->from(QStringLiteral("kyr_videos"))
                                            .select(QStringLiteral("status"))
                                            .eq(QStringLiteral("material_id"), id)
                                            .limit(1)
                                            .maybeSingle());
        opens = row && tx::textOf(*row, "status") == QLatin1String("ready") &&
                invoke(fx, "kyr-create-playback-session", Json{{"materialId", tx::toStd(id)}}).status == 200;
      } else if (kind == QLatin1String("pdf")) {
        const auto reply = invoke(fx, "get-watermarked-material", Json{{"materialId", tx::toStd(id)}});
        const QString url = reply.status == 200 ? tx::textOf(reply.data, "url") : QString();
        opens = url.startsWith(fx.backend.baseUrl()) && !fetched(url).isEmpty();
      } else {
        const QString url = testing::await(fx.client->storage()
                                               .from(QStringLiteral("course-materials"))
                                               .createSignedUrl(tx::textOf(material, "storage_path"), 3600));
        opens = !fetched(url).isEmpty();
      }
      if (!opens) failed << tx::textOf(material, "title") + QStringLiteral(" (") + kind + QLatin1Char(')');
    }
    QCOMPARE(failed, QStringList());
  }

  // The watermarked copy is the enrolled student's: someone outside the course is refused.
  void watermarkedCopyRefusesOthers() {
    testing::BackendFixture fx;
    fx.backend.loadSeed(testing::demoSeed());
    // Who may have a copy is the rules' to say, over the demo program's handler set.
    lb::installAccessRules(fx.backend);
    lb::registerDemoBackend(fx.backend);
    testing::await(fx.client->auth().signInWithPassword(QStringLiteral("parent@talvorix.demo"),
                                                        QStringLiteral("demo-parent-2026")));
    const auto reply =
        invoke(fx, "get-watermarked-material", Json{{"materialId", "7c000000-0000-4000-8000-000000000011"}});
    QCOMPARE(reply.status, 403);
    QVERIFY(!tx::textOf(reply.data, "error").isEmpty());
  }
};

QTEST_GUILESS_MAIN(TstDemoVideo)
#include "tst_demo_video.moc"
