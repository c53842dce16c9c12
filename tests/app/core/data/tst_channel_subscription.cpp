#include "app/core/data/channel_subscription.h"
#include "localbackend/realtime_service.h"
#include "tests/support/app_fixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

using testing::AppFixture;
using testing::Role;
using tx::Json;
using tx::RealtimeStatus;

namespace {

// Reconnects and rejoins within a test.
tx::RealtimeTiming fastTiming() {
  tx::RealtimeTiming t;
  t.reconnectBackoff = {std::chrono::milliseconds(20)};
  t.rejoinBackoff = {std::chrono::milliseconds(20)};
  t.leaveTimeout = std::chrono::milliseconds(2000);
  return t;
}

// What a subscription hands its owner, and on which thread.
struct Feed {
  QStringList ids;
  bool offThread = false;
  ChannelSubscription::InsertHandler handler(QObject* owner) {
    return [this, owner](const Json& row) {
      ids << tx::textOf(row, "id");
      offThread = offThread || QThread::currentThread() != owner->thread();
    };
  }
};

QStringList statusNames(const QSignalSpy& spy) {
  QStringList names;
  for (const auto& args : spy) names << tx::realtimeStatusName(args.at(0).value<RealtimeStatus>());
  return names;
}

}  // namespace

class TstChannelSubscription : public QObject {
  Q_OBJECT
  std::unique_ptr<AppFixture> f;
  lb::RealtimeService& server() { return f->backend.realtime(); }

  Json notification(const QString& id, const QString& userId) {
    return Json{{"id", tx::toStd(id)}, {"user_id", tx::toStd(userId)}, {"type", "attendance_confirmation"}};
  }
  void insert(const Json& row) { f->backend.db().insert(QStringLiteral("notifications"), row); }

 private slots:
  void init() {
    f = std::make_unique<AppFixture>();
    f->client->realtime().setTiming(fastTiming());
  }
  void cleanup() {
    tx::Clock::install(nullptr);
    f.reset();
  }

  // The owner hears the rows of its filter, on its thread, until it goes or leaves; then the
  // channel is left on the server and nothing more reaches it.
  void eventsReachTheOwnerUntilItGoes_data() {
    QTest::addColumn<bool>("ownerDeleted");
    QTest::addRow("owner deleted") << true;
    QTest::addRow("leave called") << false;
  }
  void eventsReachTheOwnerUntilItGoes() {
    QFETCH(bool, ownerDeleted);
    const QString me = f->signInAs(Role::Student);
    const QString name = QStringLiteral("attendance-prompts-") + me;
    auto owner = std::make_unique<QObject>();
    Feed feed;
    QPointer<ChannelSubscription> sub = new ChannelSubscription(*f->client, name, owner.get());
    QSignalSpy status(sub.data(), &ChannelSubscription::statusChanged);
    sub->onInsert("public", "notifications", "user_id=eq." + me, feed.handler(owner.get())).join();
    QCOMPARE(sub->name(), name);
    QTRY_VERIFY(sub->isJoined());
    QCOMPARE(statusNames(status), QStringList{"SUBSCRIBED"});
    QCOMPARE(server().memberCount(name), 1);

    insert(notification("someone-elses", "u-other"));
    insert(notification("n1", me));
    QTRY_COMPARE(feed.ids, QStringList{"n1"});
    QVERIFY(!feed.offThread);

    if (ownerDeleted) {
      owner.reset();
      QVERIFY(!sub);
    } else {
      testing::await(sub->leave());
      QVERIFY(sub->hasLeft());
      QVERIFY(!sub->isJoined());
    }
    QTRY_COMPARE(server().memberCount(name), 0);
    QTRY_VERIFY(f->client->realtime().channels().isEmpty());
    QCOMPARE(server().received("phx_leave").size(), 1);

    // A marker channel on the same socket: once its row is in, the earlier row was fanned out. The
    // marker is a row the student may read, so that the feed's rules let it through.
    Feed marker;
    QObject markerOwner;
    (new ChannelSubscription(*f->client, "marker", &markerOwner))
        ->onInsert("public", "user_notes_stickers", "", marker.handler(&markerOwner))
        .join();
    QTRY_COMPARE(server().memberCount("marker"), 1);
    insert(notification("n2", me));
    server().broadcastInsert("user_notes_stickers", Json{{"id", "m"}, {"user_id", tx::toStd(me)}});
    QTRY_COMPARE(marker.ids, QStringList{"m"});
    QCOMPARE(feed.ids, QStringList{"n1"});
  }

  // A dropped socket is the client's to mend: the subscription reports the loss, is joined again
  // and hears the next row once.
  void rejoinsAfterADroppedSocket() {
    f->signInAs(Role::Teacher, QStringLiteral("u1"));
    f->addRows(R"({"support_tickets": [{"id": "k1", "teacher_id": "u1"}]})");
    QObject owner;
    Feed feed;
    auto* sub = new ChannelSubscription(*f->client, "teacher-support-messages-u1", &owner);
    QSignalSpy status(sub, &ChannelSubscription::statusChanged);
    sub->onInsert("public", "support_messages", "", feed.handler(&owner)).join();
    QTRY_VERIFY(sub->isJoined());

    server().dropAllSockets();
    QTRY_COMPARE(statusNames(status), (QStringList{"SUBSCRIBED", "CHANNEL_ERROR", "SUBSCRIBED"}));
    QVERIFY(sub->isJoined());
    QCOMPARE(server().connectionsAccepted(), 2);
    QCOMPARE(server().memberCount("teacher-support-messages-u1"), 1);
    server().broadcastInsert("support_messages", Json{{"id", "s1"}, {"ticket_id", "k1"}});
    QTRY_COMPARE(feed.ids, QStringList{"s1"});
    QTest::qWait(50);
    QCOMPARE(feed.ids, QStringList{"s1"});
  }

  // A new token reaches the joined channel by the client's push; a channel the server closed over
  // a refused token joins again, under the next good token, after the next refresh.
  void followsTokenRefresh() {
    // The channel is the open account's own: the teacher is there, though not signed in here.
    f->addUser(Role::Teacher, QStringLiteral("u1"));
    f->addRows(R"({"support_tickets": [{"id": "k1", "teacher_id": "u1"}]})");
    server().setTokenVerifier([](const QString& token) -> std::optional<lb::Caller> {
      if (token == QLatin1String("revoked")) return std::nullopt;
      lb::Caller c;
      c.userId = "u1";
      c.role = "authenticated";
      return c;
    });
    QString token = QStringLiteral("token-1");
    f->client->realtime().setAccessTokenProvider([&token] { return token; });
    auto refreshed = [this, &token](const QString& next) {
      token = next;
      emit f->client->auth().authStateChanged(tx::AuthClient::Event::TokenRefreshed);
    };
    const QString name = QStringLiteral("teacher-support-messages-u1");
    QObject owner;
    Feed feed;
    auto* sub = new ChannelSubscription(*f->client, name, &owner);
    QSignalSpy status(sub, &ChannelSubscription::statusChanged);
    sub->onInsert("public", "support_messages", "", feed.handler(&owner)).join();
    QTRY_VERIFY(sub->isJoined());

    refreshed(QStringLiteral("token-2"));
    QTRY_COMPARE(server().received("access_token").size(), 1);
    const Json push = server().received("access_token").first();
    QCOMPARE(tx::textOf(push, "topic"), "realtime:" + name);
    QCOMPARE(tx::textOf(push["payload"], "access_token"), QStringLiteral("token-2"));
    QCOMPARE(server().received("phx_join").size(), 1);  // a push, not a second join

    refreshed(QStringLiteral("revoked"));
    QTRY_COMPARE(statusNames(status).last(), QStringLiteral("CLOSED"));
    QVERIFY(!sub->isJoined());
    QCOMPARE(server().memberCount(name), 0);

    refreshed(QStringLiteral("token-3"));
    QTRY_VERIFY(sub->isJoined());
    QCOMPARE(server().memberCount(name), 1);
    QCOMPARE(tx::textOf(server().received("phx_join").last()["payload"], "access_token"), QStringLiteral("token-3"));
    server().broadcastInsert("support_messages", Json{{"id", "s1"}, {"ticket_id", "k1"}});
    QTRY_COMPARE(feed.ids, QStringList{"s1"});
  }
};

QTEST_MAIN(TstChannelSubscription)
#include "tst_channel_subscription.moc"
