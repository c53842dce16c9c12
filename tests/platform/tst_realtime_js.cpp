// The local backend's realtime side against the hosted platform's own public JavaScript client
// (@supabase/realtime-js, from third_party/ as scripts/setup.sh installs it, run by Node.js): a
// standard client joins a channel, receives the inserts its filter lets through, and shares
// presence with our own client under one key, in both serializer versions.
#include "localbackend/realtime_service.h"
#include "tests/support/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using tx::Json;

namespace {

constexpr int kWait = 10000;  // generous: each step takes milliseconds (Node.js starts in well under a second)

// The JavaScript client as a child process: its JSON lines as they come, commands on its stdin.
class JsClient {
 public:
  JsClient() {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      buffer_ += process_.readAllStandardOutput();
      int nl;
      while ((nl = int(buffer_.indexOf('\n'))) >= 0) {
        const QByteArray line = buffer_.left(nl).trimmed();
        buffer_.remove(0, nl + 1);
        if (line.isEmpty()) continue;
        try {
          events_ << tx::parseJson(line);
        } catch (const std::exception&) {
          events_ << Json{{"ev", "unreadable"}, {"line", line.toStdString()}};
        }
      }
    });
  }
  ~JsClient() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  void start(const QString& node, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(node, arguments);
  }
  void command(const Json& c) { process_.write(tx::dumpJson(c) + '\n'); }

  QProcess& process() { return process_; }
  QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

  // Everything it printed, for failure messages.
  QByteArray transcript() const {
    QByteArray out;
    for (const auto& e : events_) out += tx::dumpJson(e) + '\n';
    return out;
  }

  QList<Json> events(const QString& kind) const {
    QList<Json> out;
    for (const auto& e : events_)
      if (tx::textOf(e, "ev") == kind) out << e;
    return out;
  }
  QStringList statuses() const {
    QStringList out;
    for (const auto& e : events("status")) out << tx::textOf(e, "status");
    return out;
  }
  QStringList insertedIds() const {
    QStringList out;
    for (const auto& e : events("insert")) out << tx::textOf(e["record"], "id");
    return out;
  }
  // realtime-js's presenceState(): key -> [{presence_ref, ...tracked payload}].
  Json lastSync() const {
    const auto syncs = events("sync");
    return syncs.isEmpty() ? Json::object() : syncs.last()["state"];
  }

 private:
  QProcess process_;
  QByteArray buffer_;
  QList<Json> events_;
};

// The user_id of every presence under every key of a realtime-js presence state, sorted.
QStringList jsPresentUsers(const Json& state) {
  QStringList users;
  if (!state.is_object()) return users;
  for (auto it = state.begin(); it != state.end(); ++it)
    for (const auto& p : it.value()) users << tx::textOf(p, "user_id");
  users.sort();
  return users;
}

QStringList presentUsers(const tx::PresenceState& state) {
  QStringList users;
  for (const auto& metas : state)
    for (const auto& meta : metas) users << tx::textOf(meta, "user_id");
  users.sort();
  return users;
}

}  // namespace

class TstRealtimeJs : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::BackendFixture> f;
  QString node;

 private slots:
  void initTestCase() {
    node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "Node.js is missing: scripts/setup.sh installs it");
    QVERIFY2(QFileInfo::exists(QStringLiteral(TALVORIX_NODE_MODULES "/@supabase/realtime-js/package.json")),
             "@supabase/realtime-js is missing from third_party/: scripts/setup.sh installs it");
  }
  void init() { f = std::make_unique<testing::BackendFixture>(); }
  void cleanup() { f.reset(); }

  void standardClientJoinsReceivesInsertsAndSharesPresence_data() {
    QTest::addColumn<QString>("vsn");
    QTest::addRow("serializer 1.0.0 (objects)") << "1.0.0";
    QTest::addRow("serializer 2.0.0 (arrays, the JavaScript client's default)") << "2.0.0";
  }
  void standardClientJoinsReceivesInsertsAndSharesPresence() {
    QFETCH(QString, vsn);
    const QString channelName = QStringLiteral("course-chat-7");
    f->backend.db().createTable(QStringLiteral("course_chat_messages"));
    const QString cppUser = f->backend.auth().createUser("a@example.com", "password-a");
    const QString jsUser = f->backend.auth().createUser("b@example.com", "password-b");
    testing::await(f->client->auth().signInWithPassword("a@example.com", "password-a"));
    auto jsSide = f->newClient();  // only to sign the JavaScript client's user in
    const tx::Session jsSession = testing::await(jsSide->auth().signInWithPassword("b@example.com", "password-b"));

    // The JavaScript client: inserts of this course, presence under the fixed key "user_id".
    JsClient js;
    js.start(node,
             {QStringLiteral(TALVORIX_REALTIME_JS_CLIENT), QStringLiteral(TALVORIX_NODE_MODULES), f->backend.baseUrl(),
              f->backend.publishableKey(), vsn, jsSession.accessToken, channelName,
              QStringLiteral("course_chat_messages"), QStringLiteral("course_id=eq.7"), QStringLiteral("user_id")});
    QTRY_VERIFY2_WITH_TIMEOUT(js.statuses().contains("SUBSCRIBED") || js.process().state() == QProcess::NotRunning,
                              js.transcript().constData(), 2 * kWait);
    QVERIFY2(js.statuses() == QStringList{"SUBSCRIBED"}, qPrintable(js.errors() + QString::fromUtf8(js.transcript())));
    QCOMPARE(f->backend.realtime().memberCount(channelName), 1);
    const auto upgrades = f->backend.requestsTo("/realtime/v1/websocket");
    QCOMPARE(upgrades.size(), 1);
    QCOMPARE(upgrades[0].queryValue("vsn"), vsn);
    QCOMPARE(upgrades[0].queryValue("apikey"), f->backend.publishableKey());
    // It joined with the user's token, which the local backend checked.
    const Json join = f->backend.realtime().received("phx_join").last();
    QCOMPARE(tx::textOf(join["payload"], "access_token"), jsSession.accessToken);

    // Rows written through the tables reach it when their course matches, exactly as written.
    const Json rows = Json::array({Json{{"id", 1}, {"course_id", 7}, {"body", "مرحبا"}},
                                   Json{{"id", 2}, {"course_id", 8}, {"body", "other course"}},
                                   Json{{"id", 3}, {"course_id", 7}, {"body", "again"}}});
    for (const auto& r : rows) testing::await(f->client->from("course_chat_messages").insert(r).execute());
    QTRY_COMPARE_WITH_TIMEOUT(js.insertedIds().size(), 2, kWait);
    QCOMPARE(js.insertedIds(), (QStringList{"1", "3"}));  // row 2 would have come before row 3
    for (const auto& e : js.events("insert")) {
      QCOMPARE(tx::textOf(e, "eventType"), QStringLiteral("INSERT"));
      QCOMPARE(tx::textOf(e, "schema"), QStringLiteral("public"));
      QCOMPARE(tx::textOf(e, "table"), QStringLiteral("course_chat_messages"));
    }
    QCOMPARE(tx::dumpJson(js.events("insert")[0]["record"]), tx::dumpJson(rows[0]));
    QCOMPARE(tx::dumpJson(js.events("insert")[1]["record"]), tx::dumpJson(rows[2]));

    // Every socket drops: it reconnects, rejoins, and the next row comes once.
    f->backend.realtime().dropAllSockets();
    QTRY_VERIFY2_WITH_TIMEOUT(js.statuses().count("SUBSCRIBED") == 2, js.transcript().constData(), kWait);
    QCOMPARE(f->backend.realtime().memberCount(channelName), 1);
    testing::await(
        f->client->from("course_chat_messages").insert(Json{{"id", 4}, {"course_id", 7}, {"body", "after"}}).execute());
    QTRY_COMPARE_WITH_TIMEOUT(js.insertedIds(), (QStringList{"1", "3", "4"}), kWait);

    // The JavaScript client tracks itself, then our client joins the same channel, is handed the
    // presence state, and tracks itself too: each sees both under the one key. (The JavaScript
    // client goes first on purpose: realtime-js 2.109 strips phx_ref in place from the presences
    // already under a key when another joins it, so it could not match a later leave of those,
    // whatever the server sends.)
    js.command(Json{{"cmd", "track"}, {"payload", Json{{"user_id", tx::toStd(jsUser)}, {"client", "realtime-js"}}}});
    QTRY_COMPARE_WITH_TIMEOUT(js.events("tracked").size(), 1, kWait);
    QCOMPARE(tx::textOf(js.events("tracked")[0], "result"), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(jsPresentUsers(js.lastSync()), QStringList{jsUser}, kWait);

    tx::RealtimeChannelOptions options;
    options.presenceKey = QStringLiteral("user_id");
    auto& mine = f->client->channel(channelName, options);
    QStringList statuses;
    mine.subscribe([&statuses](tx::RealtimeStatus s, const QString&) { statuses << tx::realtimeStatusName(s); });
    QTRY_COMPARE_WITH_TIMEOUT(statuses, QStringList{"SUBSCRIBED"}, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(presentUsers(mine.presenceState()), QStringList{jsUser}, kWait);
    testing::await(mine.track(Json{{"user_id", tx::toStd(cppUser)}, {"client", "talvorix"}}));

    QStringList both{cppUser, jsUser};
    both.sort();
    QTRY_VERIFY2_WITH_TIMEOUT(jsPresentUsers(js.lastSync()) == both, js.transcript().constData(), kWait);
    QCOMPARE(QString::fromStdString(js.lastSync().begin().key()), QStringLiteral("user_id"));
    QCOMPARE(js.lastSync().size(), size_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(presentUsers(mine.presenceState()), both, kWait);
    QCOMPARE(mine.presenceState().keys(), QStringList{"user_id"});
    for (const auto& meta : mine.presenceState().value("user_id"))
      if (tx::textOf(meta, "user_id") == jsUser) QCOMPARE(tx::textOf(meta, "client"), QStringLiteral("realtime-js"));
    bool joinSeen = false;
    for (const auto& e : js.events("join"))
      for (const auto& p : e["presences"])
        joinSeen =
            joinSeen || (tx::textOf(e, "key") == QLatin1String("user_id") && tx::textOf(p, "user_id") == cppUser);
    QVERIFY(joinSeen);

    // Our client leaves presence: the JavaScript client is told of the leave.
    testing::await(mine.untrack());
    QTRY_VERIFY2_WITH_TIMEOUT(jsPresentUsers(js.lastSync()) == QStringList{jsUser}, js.transcript().constData(), kWait);
    QVERIFY(!js.events("leave").isEmpty());
    QCOMPARE(tx::textOf(js.events("leave").last(), "key"), QStringLiteral("user_id"));
    QCOMPARE(tx::textOf(js.events("leave").last()["presences"][0], "user_id"), cppUser);

    // The JavaScript client removes its channel and disconnects: its presence leaves with it.
    js.command(Json{{"cmd", "quit"}});
    QTRY_COMPARE_WITH_TIMEOUT(js.process().state(), QProcess::NotRunning, kWait);
    QCOMPARE(js.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(js.process().exitCode() == 0, qPrintable(js.errors()));
    QVERIFY(js.events("error").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(presentUsers(mine.presenceState()).isEmpty(), kWait);
    QCOMPARE(f->backend.realtime().memberCount(channelName), 1);
    QVERIFY(!f->backend.realtime().received("phx_leave").isEmpty());
    testing::await(f->client->removeChannel(&mine));
  }
};

QTEST_GUILESS_MAIN(TstRealtimeJs)
#include "tst_realtime_js.moc"
