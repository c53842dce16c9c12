/*
 * Drives a realtime client against a local backend over real websockets and checks both ends: what
 * the channel owners are handed, and what the server received and still holds. Each test takes a
 * channel from the client, attaches Recorder callbacks, subscribes and waits for SUBSCRIBED before
 * it broadcasts, since a row sent earlier would find nobody joined. To prove that something was
 * not delivered, tests send a later message that must arrive and then look at the whole list.
 * Client and server live in one process, so nothing moves between them until a wait or an await
 * runs the event loop.
 */
#include "localbackend/realtime_service.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

using tx::Json;
using tx::RealtimeChannel;
using tx::RealtimeStatus;

namespace {

// Short waits so reconnects and rejoins happen within a test; the heartbeat keeps its real period
// unless a test shortens it.
tx::RealtimeTiming fastTiming() {
  // Fields not set here keep their defaults. A test that needs a shorter join timeout or heartbeat
  // copies this value, changes that field and calls setTiming again before it subscribes.
  tx::RealtimeTiming t;
  t.reconnectBackoff = {std::chrono::milliseconds(20)};
  t.rejoinBackoff = {std::chrono::milliseconds(20)};
  t.leaveTimeout = std::chrono::milliseconds(2000);
  return t;
}

// What one channel hands its owner.
struct Recorder {
  // Both lists grow together in the status callback, so reasons[i] belongs to statuses[i].
  QStringList statuses;
  QStringList reasons;
  QList<Json> inserts;
  QList<tx::PresenceState> syncs;

  // The returned callbacks capture this object's address. A Recorder must therefore not be copied
  // or moved once it has handed one out, or events would land in the old object.
  RealtimeChannel::StatusHandler status() {
    return [this](RealtimeStatus s, const QString& reason) {
      statuses << tx::realtimeStatusName(s);
      reasons << reason;
    };
  }
  RealtimeChannel::InsertHandler insert() {
    return [this](const Json& row) { inserts << row; };
  }
  RealtimeChannel::PresenceSyncHandler sync() {
    return [this](const tx::PresenceState& s) { syncs << s; };
  }
  // Ids come out as text, so a numeric id 1 and a string id "n1" can be listed and compared the
  // same way, in order of arrival.
  QStringList insertedIds() const {
    QStringList ids;
    for (const auto& r : inserts) ids << tx::textOf(r, "id");
    return ids;
  }
  // Counts repeats, so a rejoin raises it: SUBSCRIBED, CHANNEL_ERROR, SUBSCRIBED gives 2.
  int subscribedCount() const { return int(statuses.count(QStringLiteral("SUBSCRIBED"))); }
};

// The user_id values of every presence under every key, sorted.
QStringList presentUsers(const tx::PresenceState& state) {
  // Duplicates are kept on purpose: a user with two metas appears twice, which is how a test
  // notices a meta that was added instead of replaced. Sorting removes the dependence on the order
  // in which clients tracked.
  QStringList users;
  for (const auto& metas : state)
    for (const auto& meta : metas) users << tx::textOf(meta, "user_id");
  users.sort();
  return users;
}

// The course id is taken as Json so a row can hold the number 42, the string "42" or null, the
// three cases the filter test tells apart.
Json row(int id, const Json& courseId) { return Json{{"id", id}, {"course_id", courseId}, {"body", "hello"}}; }

}  // namespace

// Qt Test runs every private slot as a test, apart from init, cleanup and the _data slots, which
// supply the rows for the test of the same name. The QTRY_ macros keep the event loop running
// until the condition holds or a time limit passes; the plain QCOMPARE and QVERIFY look once, so
// they belong after a wait that has already settled the matter.
class TstRealtime : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::BackendFixture> f;
  // Both shortcuts reach through the fixture, so they are valid only between init and cleanup.
  lb::RealtimeService& server() { return f->backend.realtime(); }
  tx::RealtimeClient& rt() { return f->client->realtime(); }

 private slots:
  // Runs before every test and before every data row, so connection counts, received messages and
  // channels start from nothing each time. The timing is set before any channel exists.
  void init() {
    f = std::make_unique<testing::BackendFixture>();
    rt().setTiming(fastTiming());
  }
  // Runs after a failed check too, because a failing QCOMPARE just returns from the test. A
  // ManualClock is a local of its test and is gone by now, so the installed pointer is cleared
  // before the fixture is torn down.
  void cleanup() {
    tx::Clock::install(nullptr);
    f.reset();
  }

  // A filtered feed hands over exactly the inserts whose column matches, compared in text form;
  // the wire shows the socket address and the join the hosted service expects.
  void filteredInsertFeed_data() {
    // The rows sent have course ids 42, 43, "42" and null for ids 1 to 4. Equality with 42 keeps 1
    // and 3, because number and string read the same as text. Null matches neither eq nor neq, as
    // in SQL, so row 4 shows up only without a filter.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("equal to a number") << "course_id=eq.42" << QStringList{"1", "3"};
    QTest::addRow("no filter") << "" << QStringList{"1", "2", "3", "4"};
    QTest::addRow("not equal") << "course_id=neq.42" << QStringList{"2"};
    QTest::addRow("one of a list") << "course_id=in.(42,43)" << QStringList{"1", "2", "3"};
  }
  void filteredInsertFeed() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    Recorder feed, marker;
    auto& ch = rt().channel("course-chat-42");
    ch.onInsert("public", "course_chat_messages", filter, feed.insert()).subscribe(feed.status());
    // Same socket, so once the marker's row is in, every row broadcast before it has been handled.
    auto& end = rt().channel("marker");
    end.onInsert("public", "markers", "", marker.insert()).subscribe(marker.status());
    // Both joins must be confirmed before the first broadcast; otherwise a missing row could mean
    // a late join instead of a filter at work.
    QTRY_COMPARE(feed.statuses, QStringList{"SUBSCRIBED"});
    QTRY_COMPARE(marker.statuses, QStringList{"SUBSCRIBED"});

    const QList<Json> rows{row(1, 42), row(2, 43), row(3, "42"), row(4, nullptr)};
    for (const auto& r : rows) server().broadcastInsert("course_chat_messages", r);
    // Carries the matching course id 42 but in another table, so it would show up as id 5 if the
    // table were ignored.
    server().broadcastInsert("other_messages", row(5, 42));
    server().broadcastInsert("markers", Json{{"id", 99}});
    QTRY_COMPARE(marker.inserts.size(), 1);
    QCOMPARE(feed.insertedIds(), expected);
    // Ids start at 1 and rows is in id order, so id 3 is looked up at index 2. Comparing the
    // serialized text keeps 42 and "42" distinct, which the filter itself does not.
    for (const auto& got : feed.inserts)  // the record arrives as inserted
      QCOMPARE(tx::dumpJson(got), tx::dumpJson(rows[tx::textOf(got, "id").toInt() - 1]));

    // Two channels were opened, so a single upgrade request also shows that they share one socket.
    const auto upgrades = f->backend.requestsTo("/realtime/v1/websocket");
    QCOMPARE(upgrades.size(), 1);
    QCOMPARE(upgrades[0].queryValue("apikey"), f->backend.publishableKey());
    QCOMPARE(upgrades[0].queryValue("vsn"), QStringLiteral("1.0.0"));
    QCOMPARE(QUrlQuery(rt().endpoint()).queryItemValue("vsn"), QStringLiteral("1.0.0"));
    QCOMPARE(rt().endpoint().scheme(), QStringLiteral("ws"));

    // The feed subscribed before the marker, so the first join received is the feed's.
    const Json join = server().received("phx_join").first();
    QCOMPARE(tx::textOf(join, "topic"), QStringLiteral("realtime:course-chat-42"));
    // A join starts a new join reference, so its own ref and its join_ref are the same value.
    QCOMPARE(tx::textOf(join, "ref"), tx::textOf(join, "join_ref"));
    const Json& config = join["payload"]["config"];
    Json binding{{"event", "INSERT"}, {"schema", "public"}, {"table", "course_chat_messages"}};
    // Without a filter the key has to be absent from the binding, not present with an empty
    // string.
    if (!filter.isEmpty()) binding["filter"] = tx::toStd(filter);
    QCOMPARE(tx::dumpJson(config["postgres_changes"]), tx::dumpJson(Json::array({binding})));
    QCOMPARE(tx::dumpJson(config["broadcast"]), QByteArray(R"({"ack":false,"self":false})"));
    // Signed out, the channel joins with the publishable key as its token.
    QCOMPARE(tx::textOf(join["payload"], "access_token"), f->backend.publishableKey());
  }

  // A row written through the tables reaches the channel, signed in, as it would from the database.
  void insertThroughTheTablesReachesTheChannel() {
    // The table has to exist before anything is inserted, and the sign-in comes before the
    // subscribe so that the join already carries the session's token.
    f->backend.db().createTable("notifications");
    const QString userId = f->backend.auth().createUser("s@example.com", "password-1");
    testing::await(f->client->auth().signInWithPassword("s@example.com", "password-1"));
    Recorder feed;
    auto& ch = rt().channel("attendance-prompts-" + userId);
    ch.onInsert("public", "notifications", "user_id=eq." + userId, feed.insert()).subscribe(feed.status());
    QTRY_COMPARE(feed.statuses, QStringList{"SUBSCRIBED"});
    Json mine{{"id", 1}, {"user_id", tx::toStd(userId)}, {"type", "attendance_confirmation"}};
    Json other{{"id", 2}, {"user_id", "someone-else"}, {"type", "attendance_confirmation"}};
    // The row for somebody else goes first. If it leaked through, the list would begin with "2"
    // and could never become just "1", so the wait below covers the negative case as well.
    testing::await(f->client->from("notifications").insert(other).execute());
    testing::await(f->client->from("notifications").insert(mine).execute());
    QTRY_COMPARE(feed.insertedIds(), QStringList{"1"});
    // The join carried the user's token, not the key.
    const Json join = server().received("phx_join").last();
    QCOMPARE(tx::textOf(join["payload"], "access_token"), f->client->auth().currentSession()->accessToken);
  }

  void twoChannelsShareOneSocketAndCloseItLast() {
    Recorder a, b;
    // Created before the first subscribe so that it catches the opening of the socket as well as
    // its closing.
    QSignalSpy connected(&rt(), &tx::RealtimeClient::connectedChanged);
    auto& chatA = rt().channel("course-chat-1");
    chatA.onInsert("public", "course_chat_messages", "course_id=eq.1", a.insert()).subscribe(a.status());
    auto& alerts = rt().channel("attendance-prompts-u1");
    alerts.onInsert("public", "notifications", "", b.insert()).subscribe(b.status());
    QTRY_COMPARE(a.statuses, QStringList{"SUBSCRIBED"});
    QTRY_COMPARE(b.statuses, QStringList{"SUBSCRIBED"});
    QCOMPARE(server().connectionsAccepted(), 1);
    QCOMPARE(server().memberCount("course-chat-1"), 1);
    QCOMPARE(server().memberCount("attendance-prompts-u1"), 1);

    server().broadcastInsert("course_chat_messages", row(1, 1));
    server().broadcastInsert("notifications", Json{{"id", "n1"}, {"user_id", "u1"}});
    QTRY_COMPARE(a.insertedIds(), QStringList{"1"});
    QTRY_COMPARE(b.insertedIds(), QStringList{"n1"});

    // Waits until the leave is complete, which is why the member count can be checked at once on
    // the next line.
    testing::await(rt().removeChannel(&chatA));
    QCOMPARE(server().memberCount("course-chat-1"), 0);
    QVERIFY(rt().isConnected());
    // Goes out before n2, so once n2 has arrived at the other channel, row 2 would already have
    // reached this recorder if the removed channel still listened.
    server().broadcastInsert("course_chat_messages", row(2, 1));
    server().broadcastInsert("notifications", Json{{"id", "n2"}, {"user_id", "u1"}});
    QTRY_COMPARE(b.insertedIds(), (QStringList{"n1", "n2"}));
    QCOMPARE(a.insertedIds(), QStringList{"1"});
    // Removal by the owner is not reported as a status: no CLOSED follows the first SUBSCRIBED.
    QCOMPARE(a.statuses, QStringList{"SUBSCRIBED"});

    // Removing the last channel also closes the socket, so the client is disconnected as soon as
    // the await returns. The server learns of it a little later, hence the wait on its socket
    // count.
    testing::await(f->client->removeChannel(&alerts));
    QVERIFY(!rt().isConnected());
    QVERIFY(rt().channels().isEmpty());
    QTRY_COMPARE(server().socketCount(), 0);
    // One change for connecting and one for disconnecting; removing the first channel caused none.
    QCOMPARE(connected.size(), 2);
    QCOMPARE(server().received("phx_leave").size(), 2);
  }

  // Everyone shares the fixed key "user_id": their metas merge under it, and an untrack or a
  // removed channel is seen by the others as a leave.
  void presenceMergesUnderOneKey() {
    // A second client with its own socket, so the two presences really travel through the server.
    // It does not share the timing set in init and needs its own.
    auto other = f->newClient();
    other->realtime().setTiming(fastTiming());
    Recorder a, b;
    tx::RealtimeChannelOptions options;
    // The key is this literal text, not the name of a field to look up, so both users land in the
    // same presence entry and differ only by their metas.
    options.presenceKey = "user_id";
    auto& mine = rt().channel("course-chat-presence-7", options);
    mine.onPresenceSync(a.sync()).subscribe(a.status());
    auto& theirs = other->realtime().channel("course-chat-presence-7", options);
    theirs.onPresenceSync(b.sync()).subscribe(b.status());
    QTRY_COMPARE(a.subscribedCount(), 1);
    QTRY_COMPARE(b.subscribedCount(), 1);

    testing::await(mine.track(Json{{"user_id", "student-a"}, {"online_at", "2024-05-01T10:00:00.000Z"}}));
    testing::await(theirs.track(Json{{"user_id", "student-b"}}));
    QTRY_COMPARE(presentUsers(mine.presenceState()), (QStringList{"student-a", "student-b"}));
    QTRY_COMPARE(presentUsers(theirs.presenceState()), (QStringList{"student-a", "student-b"}));
    // Two users but a single key: the entry holds a list with one meta for each of them.
    QCOMPARE(mine.presenceState().keys(), QStringList{"user_id"});
    // The reference is not part of what the clients tracked; it is added on the way and marks each
    // meta individually.
    for (const auto& meta : mine.presenceState().value("user_id")) QVERIFY(!tx::textOf(meta, "phx_ref").isEmpty());
    QCOMPARE(tx::textOf(mine.presenceState().value("user_id").first(), "online_at"),
             QStringLiteral("2024-05-01T10:00:00.000Z"));
    QVERIFY(!a.syncs.isEmpty());
    QCOMPARE(presentUsers(a.syncs.last()), (QStringList{"student-a", "student-b"}));

    // Ends the presence but not the membership: the channel stays joined, so it can track again
    // right afterwards.
    testing::await(theirs.untrack());
    QTRY_COMPARE(presentUsers(mine.presenceState()), QStringList{"student-a"});
    testing::await(theirs.track(Json{{"user_id", "student-b"}}));
    QTRY_COMPARE(presentUsers(mine.presenceState()), (QStringList{"student-a", "student-b"}));
    // Tracking again replaces the earlier meta instead of adding one.
    testing::await(theirs.track(Json{{"user_id", "student-b"}, {"typing", true}}));
    QTRY_COMPARE(presentUsers(mine.presenceState()), (QStringList{"student-a", "student-b"}));

    // Unlike untrack, this leaves the channel altogether, so the server drops the presence along
    // with the member and a count of one remains.
    testing::await(other->realtime().removeChannel(&theirs));
    QTRY_COMPARE(presentUsers(mine.presenceState()), QStringList{"student-a"});
    QCOMPARE(presentUsers(a.syncs.last()), QStringList{"student-a"});
    QCOMPARE(server().memberCount("course-chat-presence-7"), 1);

    // A late joiner is handed the whole state at once.
    Recorder c;
    // The earlier channel of this name was removed, so the same name gives a new channel with an
    // empty state. It tracks nothing itself, and student-a can only come from the state sent on
    // joining.
    auto& late = other->realtime().channel("course-chat-presence-7", options);
    late.onPresenceSync(c.sync()).subscribe(c.status());
    QTRY_COMPARE(presentUsers(late.presenceState()), QStringList{"student-a"});
  }

  // After the socket drops, the client reconnects and rejoins by itself; an event already handed
  // over is not handed over again, whoever sends it twice.
  void rejoinsAfterDropAndDeliversOnce() {
    // Time stands still until the test advances it, so broadcasting m1 a second time after the
    // rejoin counts as the same commit and not as a new one.
    tx::ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    tx::Clock::install(&clock);
    Recorder feed;
    auto& ch = rt().channel("private-messages-c1");
    ch.onInsert("public", "course_private_messages", "conversation_id=eq.c1", feed.insert()).subscribe(feed.status());
    QTRY_COMPARE(feed.subscribedCount(), 1);
    const Json first{{"id", "m1"}, {"conversation_id", "c1"}};
    server().broadcastInsert("course_private_messages", first);
    QTRY_COMPARE(feed.insertedIds(), QStringList{"m1"});

    server().dropAllSockets();
    // The whole history is compared: one drop gives exactly one CHANNEL_ERROR, followed by a
    // second SUBSCRIBED without any call from the owner.
    QTRY_COMPARE(feed.statuses, (QStringList{"SUBSCRIBED", "CHANNEL_ERROR", "SUBSCRIBED"}));
    // This counter adds up over time: the first socket plus the one after the drop makes 2, while
    // the member count shows that the old membership did not linger beside the new one.
    QCOMPARE(server().connectionsAccepted(), 2);
    QCOMPARE(server().memberCount("private-messages-c1"), 1);

    // The same commit delivered again, then a new row.
    server().broadcastInsert("course_private_messages", first);
    server().broadcastInsert("course_private_messages", Json{{"id", "m2"}, {"conversation_id", "c1"}});
    QTRY_COMPARE(feed.insertedIds(), (QStringList{"m1", "m2"}));
    // The older change shape ({eventType, new}, no binding ids) is understood, and deduplicated too.
    const Json older{{"eventType", "INSERT"},
                     {"schema", "public"},
                     {"table", "course_private_messages"},
                     {"new", Json{{"id", "m3"}, {"conversation_id", "c1"}}}};
    server().pushToChannel("private-messages-c1", "postgres_changes", older);
    // The same message is pushed twice; a list with m3 in it once proves that the second was
    // dropped. The m4 row comes last, so by the time it arrives both copies have been handled.
    server().pushToChannel("private-messages-c1", "postgres_changes", older);
    clock.advance(std::chrono::milliseconds(5));
    server().broadcastInsert("course_private_messages", Json{{"id", "m4"}, {"conversation_id", "c1"}});
    QTRY_COMPARE(feed.insertedIds(), (QStringList{"m1", "m2", "m3", "m4"}));
  }

  // An unanswered heartbeat counts as a dead connection: the client reconnects and rejoins.
  void missedHeartbeatReconnects() {
    // The interval must be in place before the subscribe opens the socket. At 40 ms several beats
    // fit into the test.
    auto timing = fastTiming();
    timing.heartbeatInterval = std::chrono::milliseconds(40);
    rt().setTiming(timing);
    Recorder feed;
    rt().channel("teacher-support-messages-u1")
        .onInsert("public", "support_messages", "", feed.insert())
        .subscribe(feed.status());
    QTRY_COMPARE(feed.subscribedCount(), 1);
    QTRY_VERIFY(!server().received("heartbeat").isEmpty());
    const Json beat = server().received("heartbeat").first();
    QCOMPARE(tx::textOf(beat, "topic"), QStringLiteral("phoenix"));
    QCOMPARE(tx::dumpJson(beat["payload"]), QByteArray("{}"));
    QVERIFY(!tx::textOf(beat, "ref").isEmpty());

    // The socket stays open and only the replies stop, so nothing but the client's own check can
    // discover the problem.
    server().setAnswerHeartbeats(false);
    // At least 2 and not exactly 2, because with 40 ms beats the client may give up on more than
    // one connection before answers are switched on again. The status checks below allow for extra
    // rounds in the same way.
    QTRY_VERIFY(server().connectionsAccepted() >= 2);
    server().setAnswerHeartbeats(true);
    QTRY_VERIFY(feed.statuses.contains("CHANNEL_ERROR"));
    QTRY_COMPARE(feed.statuses.last(), QStringLiteral("SUBSCRIBED"));
    QTRY_COMPARE(server().memberCount("teacher-support-messages-u1"), 1);
    server().broadcastInsert("support_messages", Json{{"id", 1}, {"sender_role", "admin"}});
    QTRY_COMPARE(feed.insertedIds(), QStringList{"1"});
  }

  // What any client of the hosted service sees on the wire, in both serializer forms: the join
  // reply with binding ids, the subscription notice, the presence state, a change event naming
  // its binding, and heartbeat replies.
  void rawSocketSeesTheHostedShapes_data() {
    QTest::addColumn<QString>("vsn");
    QTest::addRow("objects") << "1.0.0";
    QTest::addRow("arrays") << "2.0.0";
  }
  void rawSocketSeesTheHostedShapes() {
    QFETCH(QString, vsn);
    // Selects the form for sending only; the receiver recognizes an array by itself.
    const bool arrays = vsn == QLatin1String("2.0.0");
    QWebSocket ws;
    QList<Json> got;
    // Turns the array form [join_ref, ref, topic, event, payload] into the object form, so that
    // every check below holds for both data rows without branching.
    connect(&ws, &QWebSocket::textMessageReceived, this, [&got](const QString& text) {
      Json m = tx::parseJson(text.toUtf8());
      if (m.is_array())
        m = Json{{"join_ref", m[0]}, {"ref", m[1]}, {"topic", m[2]}, {"event", m[3]}, {"payload", m[4]}};
      got << m;
    });
    // Builds one message in the chosen form. A null joinRef becomes a JSON null and keeps its
    // place in the array; leaving it out would shift every later element by one.
    auto sendMessage = [&](const char* joinRef, const char* ref, const char* topic, const char* event,
                           const Json& payload) {
      Json m = arrays ? Json::array({joinRef ? Json(joinRef) : Json(), ref, topic, event, payload})
                      : Json{{"topic", topic},
                             {"event", event},
                             {"payload", payload},
                             {"ref", ref},
                             {"join_ref", joinRef ? Json(joinRef) : Json()}};
      ws.sendTextMessage(QString::fromUtf8(tx::dumpJson(m)));
    };
    // The endpoint already carries the client's own vsn of 1.0.0. Setting the query replaces it as
    // a whole, so the key has to be supplied again.
    QUrl url = rt().endpoint();
    url.setQuery("apikey=" + f->backend.publishableKey() + "&vsn=" + vsn);
    ws.open(url);
    QTRY_COMPARE(ws.state(), QAbstractSocket::ConnectedState);

    const Json binding{{"event", "INSERT"}, {"schema", "public"}, {"table", "notifications"}};
    sendMessage("1", "1", "realtime:attendance-prompts-u1", "phx_join",
                Json{{"config", Json{{"broadcast", Json{{"ack", false}, {"self", false}}},
                                     {"presence", Json{{"key", ""}}},
                                     {"postgres_changes", Json::array({binding})}}},
                     {"access_token", tx::toStd(f->backend.publishableKey())}});
    // A single join is answered by three messages, checked below in their order: the reply, the
    // subscription notice and the presence state, which is an empty object because nobody has
    // tracked.
    QTRY_COMPARE(got.size(), 3);
    QCOMPARE(tx::textOf(got[0], "event"), QStringLiteral("phx_reply"));
    QCOMPARE(tx::textOf(got[0], "ref"), QStringLiteral("1"));
    QCOMPARE(tx::textOf(got[0]["payload"], "status"), QStringLiteral("ok"));
    // The reply returns the binding with an integer id added by the server. The id is set aside
    // and erased from this copy, after which the rest must equal what was requested.
    Json bound = got[0]["payload"]["response"]["postgres_changes"][0];
    QVERIFY(bound["id"].is_number_integer());
    const Json id = bound["id"];
    bound.erase("id");
    QCOMPARE(tx::dumpJson(bound), tx::dumpJson(binding));
    QCOMPARE(tx::textOf(got[1], "event"), QStringLiteral("system"));
    QCOMPARE(tx::textOf(got[1]["payload"], "status"), QStringLiteral("ok"));
    QCOMPARE(tx::textOf(got[2], "event"), QStringLiteral("presence_state"));
    QCOMPARE(tx::dumpJson(got[2]["payload"]), QByteArray("{}"));

    const Json inserted{{"id", 7}, {"user_id", "u1"}, {"is_read", false}};
    server().broadcastInsert("notifications", inserted);
    QTRY_COMPARE(got.size(), 4);
    const Json& change = got[3];
    QCOMPARE(tx::textOf(change, "event"), QStringLiteral("postgres_changes"));
    QCOMPARE(tx::textOf(change, "topic"), QStringLiteral("realtime:attendance-prompts-u1"));
    // The change names the binding by the id given in the join reply, which is how a client with
    // several bindings knows which one the row belongs to.
    QCOMPARE(tx::dumpJson(change["payload"]["ids"]), tx::dumpJson(Json::array({id})));
    const Json& data = change["payload"]["data"];
    QCOMPARE(tx::textOf(data, "type"), QStringLiteral("INSERT"));
    QCOMPARE(tx::textOf(data, "table"), QStringLiteral("notifications"));
    QCOMPARE(tx::dumpJson(data["record"]), tx::dumpJson(inserted));
    // The column list comes with database type names: the integer 7 in id is described as int8.
    QCOMPARE(tx::dumpJson(data["columns"][0]), QByteArray(R"({"name":"id","type":"int8"})"));
    QVERIFY(!tx::textOf(data, "commit_timestamp").isEmpty());

    // A heartbeat belongs to the connection and not to a channel, so it has no join reference and
    // uses the topic phoenix. The reply is matched by its ref, "2".
    sendMessage(nullptr, "2", "phoenix", "heartbeat", Json::object());
    QTRY_COMPARE(got.size(), 5);
    QCOMPARE(tx::textOf(got[4], "topic"), QStringLiteral("phoenix"));
    QCOMPARE(tx::textOf(got[4], "ref"), QStringLiteral("2"));
    QCOMPARE(tx::textOf(got[4]["payload"], "status"), QStringLiteral("ok"));
  }

  // A join the server leaves unanswered is reported as timed out, undone and tried again.
  void unansweredJoinTimesOutAndRetries() {
    // Only the join timeout is shortened. The server is told to keep silent before the subscribe,
    // so the very first attempt runs into it.
    auto timing = fastTiming();
    timing.joinTimeout = std::chrono::milliseconds(100);
    rt().setTiming(timing);
    server().setAnswerJoins(false);
    Recorder feed;
    rt().channel("course-chat-3")
        .onInsert("public", "course_chat_messages", "course_id=eq.3", feed.insert())
        .subscribe(feed.status());
    QTRY_VERIFY(!feed.statuses.isEmpty());
    QCOMPARE(feed.statuses.first(), QStringLiteral("TIMED_OUT"));
    // A second join shows the retry, and the leave checked next shows that the abandoned attempt
    // was withdrawn, in case the server had registered it after all.
    QTRY_VERIFY(server().received("phx_join").size() >= 2);
    QVERIFY(!server().received("phx_leave").isEmpty());

    server().setAnswerJoins(true);
    QTRY_COMPARE(feed.statuses.last(), QStringLiteral("SUBSCRIBED"));
    // Several joins were sent by now, yet only one membership may remain; the row sent next must
    // likewise arrive once.
    QCOMPARE(server().memberCount("course-chat-3"), 1);
    server().broadcastInsert("course_chat_messages", row(1, 3));
    QTRY_COMPARE(feed.insertedIds(), QStringList{"1"});
  }

  // A socket the server refuses (wrong key) is reported to the channel once and retried.
  void refusedConnectionIsReportedAndRetried() {
    // A separate client, because the fixture's own has the right key. It is a local and ends with
    // this test, before the fixture.
    tx::BackendClient wrong(f->backend.baseUrl(), "not-the-key", *f->secrets);
    wrong.realtime().setTiming(fastTiming());
    Recorder feed;
    auto& ch = wrong.channel("course-chat-1");
    ch.onInsert("public", "course_chat_messages", "", feed.insert()).subscribe(feed.status());
    // Three upgrade requests mean at least two retries. The status list still has a single entry,
    // so repeated failures of the same outage are not reported again.
    QTRY_VERIFY(f->backend.requestsTo("/realtime/v1/websocket").size() >= 3);
    QCOMPARE(feed.statuses, QStringList{"CHANNEL_ERROR"});
    QCOMPARE(server().connectionsAccepted(), 0);
    QVERIFY(!wrong.realtime().isConnected());
    // The removal has to finish even though no socket was ever accepted and no leave could be
    // sent.
    testing::await(wrong.removeChannel(&ch));
    QVERIFY(wrong.realtime().channels().isEmpty());
  }

  // A refreshed session token reaches every joined channel; an unchanged one is not sent again.
  void tokenRefreshIsPushedToJoinedChannels() {
    // Accepts exactly two tokens, both for the same user. Returning nullopt is how the verifier
    // refuses one.
    server().setTokenVerifier([](const QString& token) -> std::optional<lb::Caller> {
      if (token != "token-1" && token != "token-2") return std::nullopt;
      lb::Caller c;
      c.userId = "u1";
      c.role = "authenticated";
      return c;
    });
    QString token = "token-1";
    // The provider reads the local variable by reference, so assigning to token changes what the
    // client gets the next time it asks.
    rt().setAccessTokenProvider([&token] { return token; });
    Recorder a, b;
    rt().channel("admin-support-messages-u1")
        .onInsert("public", "support_messages", "", a.insert())
        .subscribe(a.status());
    rt().channel("course-chat-9")
        .onInsert("public", "course_chat_messages", "course_id=eq.9", b.insert())
        .subscribe(b.status());
    QTRY_COMPARE(a.subscribedCount(), 1);
    QTRY_COMPARE(b.subscribedCount(), 1);
    for (const auto& join : server().received("phx_join"))
      QCOMPARE(tx::textOf(join["payload"], "access_token"), QStringLiteral("token-1"));

    token = "token-2";
    // The signal is emitted by hand, without a real refresh: it only tells the client to ask its
    // provider again.
    emit f->client->auth().authStateChanged(tx::AuthClient::Event::TokenRefreshed);
    // One push for each of the two joined channels, sent under the join reference of its channel.
    QTRY_COMPARE(server().received("access_token").size(), 2);
    QStringList topics;
    for (const auto& push : server().received("access_token")) {
      QCOMPARE(tx::textOf(push["payload"], "access_token"), QStringLiteral("token-2"));
      QVERIFY(!tx::textOf(push, "join_ref").isEmpty());
      topics << tx::textOf(push, "topic");
    }
    topics.sort();
    QCOMPARE(topics, (QStringList{"realtime:admin-support-messages-u1", "realtime:course-chat-9"}));

    // The provider still returns token-2, so this signal must cause no push. The row broadcast
    // next gives a wrongly sent push time to arrive before the count is checked again.
    emit f->client->auth().authStateChanged(tx::AuthClient::Event::TokenRefreshed);
    server().broadcastInsert("support_messages", Json{{"id", 1}});
    QTRY_COMPARE(a.inserts.size(), 1);  // the channel stayed joined under the new token
    QCOMPARE(server().received("access_token").size(), 2);

    // A token the server refuses ends the channels; they report it and stay closed.
    token = "revoked";
    emit f->client->auth().authStateChanged(tx::AuthClient::Event::TokenRefreshed);
    QTRY_COMPARE(a.statuses.last(), QStringLiteral("CLOSED"));
    QTRY_COMPARE(b.statuses.last(), QStringLiteral("CLOSED"));
    QCOMPARE(server().memberCount("admin-support-messages-u1"), 0);
    // Still the two joins from the start: a channel closed by the server does not go through the
    // rejoin that follows a CHANNEL_ERROR.
    QCOMPARE(server().received("phx_join").size(), 2);
  }

  // The same through the real auth client: a refresh of the signed-in session hands the new access
  // token to the joined channel, which the server keeps (and checks) under it.
  void sessionRefreshPushesTheNewToken() {
    // Tokens carry their issue time in seconds: the refresh comes a minute later.
    tx::ManualClock clock(QDateTime::currentDateTimeUtc());
    tx::Clock::install(&clock);
    f->backend.db().createTable("notifications");
    const QString userId = f->backend.auth().createUser("r@example.com", "password-r");
    const tx::Session first = testing::await(f->client->auth().signInWithPassword("r@example.com", "password-r"));
    Recorder feed;
    rt().channel("attendance-prompts-" + userId)
        .onInsert("public", "notifications", "user_id=eq." + userId, feed.insert())
        .subscribe(feed.status());
    QTRY_COMPARE(feed.subscribedCount(), 1);
    // The baseline: the join already carried the first token, and nothing has been pushed since.
    QCOMPARE(tx::textOf(server().received("phx_join").last()["payload"], "access_token"), first.accessToken);
    QVERIFY(server().received("access_token").isEmpty());

    clock.advance(std::chrono::seconds(60));
    const tx::Session second = testing::await(f->client->auth().refreshSession());
    QVERIFY(second.accessToken != first.accessToken);
    QTRY_COMPARE(server().received("access_token").size(), 1);
    const Json push = server().received("access_token").first();
    QCOMPARE(tx::textOf(push, "topic"), "realtime:attendance-prompts-" + userId);
    QCOMPARE(tx::textOf(push["payload"], "access_token"), second.accessToken);

    // Sent after the new token was pushed, so its arrival shows that the channel still receives
    // rows under that token, and the unchanged status list shows there was no rejoin in between.
    testing::await(f->client->from("notifications").insert(Json{{"id", 1}, {"user_id", tx::toStd(userId)}}).execute());
    QTRY_COMPARE(feed.insertedIds(), QStringList{"1"});
    QCOMPARE(feed.statuses, QStringList{"SUBSCRIBED"});
    QCOMPARE(server().memberCount("attendance-prompts-" + userId), 1);
  }

  void joinRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("reason");
    QTest::addRow("unknown token") << "course-chat-1"
                                   << "course_id=eq.1"
                                   << "forged"
                                   << "Invalid token";
    // The like operator is not among those the server can parse, so the join fails as a whole
    // instead of delivering unfiltered rows.
    QTest::addRow("unsupported filter") << "course-chat-1"
                                        << "course_id=like.1*"
                                        << ""
                                        << "Error parsing `filter` params";
    QTest::addRow("empty channel name") << ""
                                        << ""
                                        << ""
                                        << "Invalid topic: expected realtime:<channel>";
  }
  void joinRefused() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, token);
    QFETCH(QString, reason);
    // Turns down whatever token it is shown. The rows with an empty token nevertheless expect the
    // filter or topic message, so each row pins down one cause.
    server().setTokenVerifier([](const QString&) { return std::nullopt; });
    rt().setAccessTokenProvider([token] { return token; });
    Recorder feed;
    auto& ch = rt().channel(name);
    ch.onInsert("public", "course_chat_messages", filter, feed.insert()).subscribe(feed.status());
    QTRY_VERIFY(!feed.statuses.isEmpty());
    // Looks at the first entry only, because every further refused attempt may add another.
    QCOMPARE(feed.statuses.first(), QStringLiteral("CHANNEL_ERROR"));
    QCOMPARE(feed.reasons.first(), reason);
    QCOMPARE(server().memberCount(name), 0);
    // It keeps trying with back-off and is still refused.
    QTRY_VERIFY(server().received("phx_join").size() >= 2);
    QVERIFY(!feed.statuses.contains("SUBSCRIBED"));
    // Removing the channel is what ends the retries, and as it was the only one, the socket closes
    // with it.
    testing::await(rt().removeChannel(&ch));
    QVERIFY(!rt().isConnected());
  }

  // From the moment its removal starts, a channel runs none of its owner's callbacks, even for
  // messages the server sent before it saw the leave.
  void removedChannelRunsNoCallbacks() {
    Recorder feed;
    auto& ch = rt().channel("course-chat-5", {"user_id"});
    ch.onInsert("public", "course_chat_messages", "course_id=eq.5", feed.insert())
        .onPresenceSync(feed.sync())
        .subscribe(feed.status());
    QTRY_COMPARE(feed.subscribedCount(), 1);
    testing::await(ch.track(Json{{"user_id", "u5"}}));
    QTRY_COMPARE(presentUsers(ch.presenceState()), QStringList{"u5"});
    // Tracking has already caused some syncs, so the later check compares with this number and not
    // with zero.
    const int syncs = int(feed.syncs.size());

    // The result is kept and awaited only at the end. No event loop runs until then, so the server
    // has not read the leave yet and still treats the channel as a member for the messages below.
    auto removal = rt().removeChannel(&ch);  // eager: the leave is on the wire
    server().broadcastInsert("course_chat_messages", row(1, 5));
    server().pushToChannel("course-chat-5", "presence_diff",
                           Json{{"joins", Json::object()}, {"leaves", Json::object()}});
    // On a live channel this would be reported as CHANNEL_ERROR, so the status list staying at one
    // entry covers the third kind of callback.
    server().pushToChannel("course-chat-5", "phx_error", Json::object());
    testing::await(std::move(removal));
    QCOMPARE(server().memberCount("course-chat-5"), 0);
    QVERIFY(feed.inserts.isEmpty());
    QCOMPARE(int(feed.syncs.size()), syncs);
    QCOMPARE(feed.statuses, QStringList{"SUBSCRIBED"});
    QVERIFY(!rt().isConnected());
  }

  // A client that goes away (the program closing) while a removal and a presence push wait
  // ends both: the removal quietly, the push with a failure.
  void clientGoingAwayEndsWhatWaits() {
    auto other = f->newClient();
    Recorder a, b;
    auto& leaving = other->realtime().channel("course-chat-presence-1", {"user_id"});
    leaving.subscribe(a.status());
    auto& tracking = other->realtime().channel("course-chat-presence-2", {"user_id"});
    tracking.subscribe(b.status());
    QTRY_COMPARE(a.subscribedCount(), 1);
    QTRY_COMPARE(b.subscribedCount(), 1);
    // Both operations are started without being awaited, so they are still open when the client is
    // destroyed.
    auto removal = other->realtime().removeChannel(&leaving);
    auto track = tracking.track(Json{{"user_id", "u1"}});
    // Destroys the client and its channels, so the references leaving and tracking must not be
    // used from here on. The two pending results outlive it and are awaited below.
    other.reset();
    // Completes normally, since a channel that is gone with its client counts as removed. The
    // track promised something that can no longer happen and therefore fails with StateError.
    testing::await(std::move(removal));
    const auto failure = testing::failureOf(std::move(track));
    QCOMPARE(failure.typeName, QStringLiteral("StateError"));
    QTRY_COMPARE(server().socketCount(), 0);
  }

  // Removing a channel whose join is still on its way (or whose socket is still opening) leaves
  // no subscription on the server and reports nothing.
  void removalWhileJoiningLeavesNothing() {
    // The keep channel holds the socket open, so removing the others does not disconnect, and its
    // marker row later shows that everything sent before it has been handled.
    Recorder keep, early, inflight;
    rt().channel("keep").onInsert("public", "markers", "", keep.insert()).subscribe(keep.status());
    auto& beforeSocket = rt().channel("course-chat-early");
    beforeSocket.onInsert("public", "course_chat_messages", "", early.insert()).subscribe(early.status());
    // No event loop has run since the subscribe, so the socket is still opening and the join has
    // not been sent.
    testing::await(rt().removeChannel(&beforeSocket));
    QTRY_COMPARE(keep.subscribedCount(), 1);

    // Here the socket is already open, so the other case applies: the join has gone out but its
    // reply cannot have been read yet, which the Joining state confirms.
    auto& joining = rt().channel("course-chat-inflight");
    joining.onInsert("public", "course_chat_messages", "", inflight.insert()).subscribe(inflight.status());
    QCOMPARE(joining.state(), RealtimeChannel::State::Joining);
    testing::await(rt().removeChannel(&joining));

    // Has no filter to stop it, so either removed channel would receive this row if a subscription
    // had survived on the server.
    server().broadcastInsert("course_chat_messages", row(1, 1));
    server().broadcastInsert("markers", Json{{"id", 1}});
    QTRY_COMPARE(keep.inserts.size(), 1);
    QCOMPARE(server().memberCount("course-chat-early"), 0);
    QCOMPARE(server().memberCount("course-chat-inflight"), 0);
    QVERIFY(early.statuses.isEmpty() && early.inserts.isEmpty());
    QVERIFY(inflight.statuses.isEmpty() && inflight.inserts.isEmpty());
    QCOMPARE(rt().channels().size(), 1);
  }
};

// Runs with an event loop but without a GUI, so no display is needed. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstRealtime)
#include "tst_realtime.moc"
