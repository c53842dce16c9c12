#pragma once

#include "app/features/video/presentation/kyr_video_player_state.h"
#include "tests/app/features/video/fake_video_player.h"
#include "tests/app/features/video/kyr_test_support.h"

#include <QTest>

namespace kyrtest {

using tx::Json;
using State = KyrVideoPlayerState;

// A local backend that issues a session for one variant of five six-second segments (so that the
// automatic quality, which a fast loopback always pushes up, stays out of the way unless a test adds
// variants) and serves numbered segments; the fake factory stands in for the platform player.
struct Rig : testing::AppFixture {
  std::shared_ptr<FakeVideoPlayerFactory> factory = std::make_shared<FakeVideoPlayerFactory>();
  Json session = Json::parse(R"({"sessionId": "sess-1", "variants": ["720p"], "segmentCounts": {"720p": 5},
      "durationSeconds": 30})");
  QStringList fetched;  // "<variant>/<index>"
  int revokes = 0;
  QString revokedId;
  std::function<lb::Reply(const QString& variant, int index)> segment = [](const QString& variant, int index) {
    lb::Reply r = lb::Reply::text(200, QStringLiteral("segment %1 %2").arg(variant).arg(index).toUtf8(), "video/mp4");
    r.headers = {
        {"x-kyr-start", QByteArray::number(index * 6)}, {"x-kyr-duration", "6"}, {"x-kyr-total-duration", "30"}};
    return r;
  };

  Rig() {
    freshInstallation();
    tx::VideoPlayerFactory::install(factory);
    signInAs(testing::Role::Student, QStringLiteral("u1"));
    backend.registerFunction("kyr-create-playback-session",
                             [this](const lb::Request&, const lb::Caller&) { return lb::Reply::json(200, session); });
    backend.registerFunction("kyr-revoke-playback-session", [this](const lb::Request& r, const lb::Caller&) {
      ++revokes;
      revokedId = tx::textOf(r.json(), "sessionId");
      return lb::Reply::json(200, Json::object());
    });
    backend.registerFunction("kyr-stream-segment", [this](const lb::Request& r, const lb::Caller&) {
      const Json body = r.json();
      const QString variant = tx::textOf(body, "variant");
      const int index = int(tx::intOr(body["segmentIndex"]));
      fetched << QStringLiteral("%1/%2").arg(variant).arg(index);
      return segment(variant, index);
    });
  }
  ~Rig() { tx::VideoPlayerFactory::install(nullptr); }

  std::unique_ptr<State> open() {
    auto s = std::make_unique<State>(QStringLiteral("mat-1"), services->get<KyrApi>());
    s->start();
    return s;
  }
  // Opened, segment 0 shown and segment 1 prepared.
  std::unique_ptr<State> ready() {
    auto s = open();
    if (!QTest::qWaitFor([&] { return !s->loading() && s->preparedIndex() == 1; }, 10000))
      qWarning("the player did not get ready");
    return s;
  }
  FakeVideoPlayer* fake(const State& s) const { return static_cast<FakeVideoPlayer*>(s.currentPlayer().get()); }
};

}  // namespace kyrtest
