/*
 * Plays the realtime side of the backend: WebSocket clients join channel topics, then exchange
 * broadcasts, track presence and hear of inserted rows. handle checks the upgrade request and
 * accept takes over the open socket; onText and onBinary bring both wire forms to one JSON
 * message, which onMessage records and routes. The shared state is the map of connections, each
 * holding its subscriptions by topic. Deliveries first run dropRevoked, which can erase
 * subscriptions, so it has to come before the maps are walked, and references to a subscription
 * may not be used after it.
 */
#include "localbackend/realtime_service.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "platform/async/async.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <map>

Q_LOGGING_CATEGORY(lcLocalRealtime, "talvorix.localbackend.realtime")

namespace lb {

namespace {

// Topics on the wire carry this prefix while channel rules and callers of pushToChannel use the
// bare name: "realtime:room1" is the channel "room1".
const QString kPrefix = QStringLiteral("realtime:");
// Kinds of the binary frames of serializer 2.0.0.
constexpr int kUserBroadcastPush = 3;
constexpr int kUserBroadcast = 4;

QString upgradeOf(const Request& request) { return QString::fromLatin1(request.header("upgrade")).trimmed(); }

// Equal as the database would see them: same text, or the same number written two ways.
bool sameValue(const QString& a, const QString& b) {
  // The text test comes first so that values which are not numbers can be equal; after it only
  // numbers can still match, as "1.0" and "1" do.
  if (a == b) return true;
  auto x = tx::parseDecimal(a), y = tx::parseDecimal(b);
  return x && y && *x == *y;
}

// Numeric order applies only when both sides parse as decimals, otherwise the texts are ordered.
// "10" against "9" thus gives 1, where text order would give -1.
int compareValues(const QString& a, const QString& b) {
  auto x = tx::parseDecimal(a), y = tx::parseDecimal(b);
  if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
  return a.compare(b);
}

// Guesses a column type from the JSON value, since a row carries no schema here. Integers must be
// tested before numbers in general, as they are both; null ends up as text.
QString columnType(const Json& v) {
  if (v.is_boolean()) return QStringLiteral("bool");
  if (v.is_number_integer()) return QStringLiteral("int8");
  if (v.is_number()) return QStringLiteral("numeric");
  if (v.is_object() || v.is_array()) return QStringLiteral("jsonb");
  return QStringLiteral("text");
}

}  // namespace

// One entry of a join's postgres_changes list. Its id stays 0 until the join is accepted, when
// join draws one from nextBindingId_; row messages later name the binding by that id.
struct RealtimeService::Binding {
  qint64 id = 0;
  QString event;        // INSERT, UPDATE, DELETE or *
  QString eventAsSent;  // echoed in the join reply, which clients compare with what they asked
  QString schema;
  QString table;  // empty: every table of the schema
  QString filter;
  bool hasFilter = false;
  QString column;
  QString op;
  // Holds one operand for the comparison operators and one or more for "in".
  QStringList values;

  // "<column>=<op>.<value>" with the operators the change feed accepts.
  bool parseFilter(const QString& text) {
    // The raw text is kept as sent because toJson echoes it to the client.
    filter = text;
    hasFilter = true;
    const int eq = text.indexOf(QLatin1Char('='));
    // Position 0 would mean an empty column name, so it is refused along with a missing sign.
    if (eq <= 0) return false;
    column = text.left(eq).trimmed();
    const QString rest = text.mid(eq + 1);
    // Only the first dot separates operator and value, so "price=gte.10.5" gives the column price,
    // the operator gte and the value 10.5.
    const int dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    static const QStringList ops{QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("lt"),
                                 QStringLiteral("lte"), QStringLiteral("gt"),  QStringLiteral("gte"),
                                 QStringLiteral("in")};
    if (!ops.contains(op)) return false;
    if (op == QLatin1String("in")) {
      if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')'))) return false;
      // The brackets are cut off, then each piece is trimmed and loses one pair of surrounding
      // quotes: (1, "x") becomes 1 and x.
      for (QString v : value.mid(1, value.size() - 2).split(QLatin1Char(','))) {
        v = v.trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
        values << v;
      }
      return true;
    }
    values = QStringList{value};
    return true;
  }

  // Decides whether a row change concerns this binding. Event, schema and table must fit before
  // the filter is looked at; an empty table or * takes any table of the schema.
  bool matches(const QString& eventType, const QString& rowSchema, const QString& rowTable, const Json& row) const {
    if (event != QLatin1String("*") && event != eventType) return false;
    if (schema != rowSchema) return false;
    if (!table.isEmpty() && table != QLatin1String("*") && table != rowTable) return false;
    if (!hasFilter) return true;
    const Json& v = tx::field(row, tx::toStd(column));
    if (v.is_null()) return false;  // a comparison with null is never true
    const QString text = tx::textOf(v);
    if (op == QLatin1String("eq")) return sameValue(text, values.value(0));
    if (op == QLatin1String("neq")) return !sameValue(text, values.value(0));
    if (op == QLatin1String("in")) {
      for (const auto& candidate : values)
        if (sameValue(text, candidate)) return true;
      return false;
    }
    // The row's value stands on the left, so "price=gt.9" with a row price of 10 gives c = 1 and
    // matches.
    const int c = compareValues(text, values.value(0));
    if (op == QLatin1String("lt")) return c < 0;
    if (op == QLatin1String("lte")) return c <= 0;
    if (op == QLatin1String("gt")) return c > 0;
    // Only gte can be left here, because parseFilter refuses an operator outside its list and a
    // failed parse refuses the join.
    return c >= 0;
  }

  // The form echoed in the join reply. It uses the event as the client wrote it: "insert" goes
  // back as "insert" although matching uses "INSERT".
  Json toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["event"] = tx::toStd(eventAsSent);
    out["schema"] = tx::toStd(schema);
    out["table"] = tx::toStd(table);
    if (hasFilter) out["filter"] = tx::toStd(filter);
    return out;
  }
};

// One topic joined on one socket. It lives inside its connection's map, so leave destroys it and
// references to it end there.
struct RealtimeService::Subscription {
  QString topic;
  // Stamped on messages sent for this subscription, so that the client can tell them from those of
  // an earlier join of the same topic.
  QString joinRef;
  // The identity that channel rules and row reads are checked against; accessToken replaces it
  // when the client sends a new token.
  Caller caller;
  QList<Binding> bindings;
  // Several subscriptions may use the same key; presenceState then lists their metas together
  // under it.
  QString presenceKey;
  bool broadcastSelf = false;
  bool broadcastAck = false;
  std::optional<Json> meta;  // this subscription's tracked presence
};

struct RealtimeService::Connection {
  int id = 0;
  // Turns null by itself when the socket object is destroyed, hence the null checks before use.
  QPointer<QWebSocket> socket;
  bool arrays = false;                            // serializer 2.0.0
  // A std::map keeps references to its other entries valid while one topic is added or erased.
  std::map<QString, Subscription> subscriptions;  // by topic
};

RealtimeService::RealtimeService(LocalBackend& backend) : backend_(backend) {}

// Disconnects each socket before aborting it: an abort can signal the disconnection at once, and
// onClosed would then erase from the map this loop is walking. The sockets are children of this
// object and are deleted with it.
RealtimeService::~RealtimeService() {
  for (auto& [id, c] : connections_)
    if (c->socket) {
      c->socket->disconnect(this);
      c->socket->abort();
    }
}

// Without a rule everything is allowed. The rule gets the channel name without its prefix and one
// of the actions "join", "track" or "broadcast".
bool RealtimeService::channelAllows(const Caller& caller, const QString& topic, const char* action,
                                    const Json& payload) const {
  return !channelRule_ || channelRule_(caller, topic.mid(kPrefix.size()), QString::fromLatin1(action), payload);
}

// The HTTP entry. Broadcast by POST is sorted out first because it needs no upgrade; a websocket
// request that passes the checks is answered with 101, and its socket comes in through accept.
Reply RealtimeService::handle(const Request& request, const Caller& caller) {
  if (request.path.startsWith(QLatin1String("/realtime/v1/api/broadcast"))) return restBroadcast(request, caller);
  if (request.path != QLatin1String("/realtime/v1/websocket"))
    return Reply::notUnderstood(QStringLiteral("no realtime route for ") + request.path);
  if (upgradeOf(request).compare(QLatin1String("websocket"), Qt::CaseInsensitive) != 0)
    return Reply::json(400, Json{{"message", "Expected a websocket upgrade"}});
  // No version or 1.0.0 means messages as objects, 2.0.0 means arrays and binary frames. Others
  // are refused here, since accept would treat them like 1.0.0.
  const QString vsn = request.queryValue(QStringLiteral("vsn"));
  if (!vsn.isEmpty() && vsn != QLatin1String("1.0.0") && vsn != QLatin1String("2.0.0"))
    return Reply::json(400, Json{{"message", "Unsupported serializer version"}});
  return Reply::empty(101);
}

// Takes ownership: the pointer is released and the socket becomes a child of this object, so from
// here on it is freed through deleteLater or with its parent.
void RealtimeService::accept(std::unique_ptr<QWebSocket> owned) {
  if (!owned) return;
  QWebSocket* socket = owned.release();
  socket->setParent(this);
  auto c = std::make_unique<Connection>();
  c->id = nextConnection_++;
  c->socket = socket;
  // The serializer is read again from the socket's own URL, as nothing is carried over from
  // handle.
  c->arrays = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
  // Copied out because c is moved into the map on the next line.
  const int id = c->id;
  connections_[id] = std::move(c);
  ++accepted_;
  // The slots capture the id and not the connection, so a signal that arrives after the connection
  // was removed finds no entry and does nothing.
  connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) { onText(id, text); });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, id](const QByteArray& frame) { onBinary(id, frame); });
  connect(socket, &QWebSocket::disconnected, this, [this, id] { onClosed(id); });
  qCDebug(lcLocalRealtime) << "socket" << id << "open";
}

int RealtimeService::socketCount() const { return int(connections_.size()); }

// Counts subscriptions, of which a socket has at most one per topic: two sockets in the same
// channel give 2, a repeated join on one socket still 1.
int RealtimeService::memberCount(const QString& channelName) const {
  int n = 0;
  for (const auto& [id, c] : connections_) n += int(c->subscriptions.count(kPrefix + channelName));
  return n;
}

// An empty event name returns the whole record, heartbeats and joins included.
QList<Json> RealtimeService::received(const QString& event) const {
  if (event.isEmpty()) return received_;
  QList<Json> out;
  for (const auto& m : received_)
    if (tx::textOf(m, "event") == event) out << m;
  return out;
}

void RealtimeService::dropAllSockets() {
  // The map is emptied before a socket is touched, so lookups by id already fail while the sockets
  // go down. No presence leaves are sent, as nobody remains to hear them.
  auto all = std::move(connections_);
  connections_.clear();
  for (auto& [id, c] : all) {
    if (!c->socket) continue;
    c->socket->disconnect(this);
    c->socket->abort();
    // Deletion waits for the event loop because a messageReceived handler may call this while the
    // socket is still delivering that message.
    c->socket->deleteLater();
  }
  qCDebug(lcLocalRealtime) << "dropped" << all.size() << "sockets";
}

void RealtimeService::pushToChannel(const QString& channelName, const QString& event, const Json& payload) {
  const QString topic = kPrefix + channelName;
  // Must run before the loop, since it may erase subscriptions from the maps the loop walks.
  dropRevoked(topic);
  for (auto& [id, c] : connections_) {
    auto it = c->subscriptions.find(topic);
    if (it != c->subscriptions.end()) send(*c, topic, event, payload, Json(), it->second.joinRef);
  }
}

// Announces a new row to the subscriptions with a matching binding whose caller may read it. A row
// that is not an object is ignored.
void RealtimeService::broadcastInsert(const QString& table, const Json& row, const QString& schema) {
  if (!row.is_object()) return;
  Json columns = Json::array();
  for (auto it = row.begin(); it != row.end(); ++it)
    columns.push_back(Json{{"name", it.key()}, {"type", tx::toStd(columnType(it.value()))}});
  Json data = Json::object();
  data["columns"] = std::move(columns);
  data["commit_timestamp"] = tx::toStd(tx::Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  data["errors"] = Json();
  data["record"] = row;
  data["schema"] = tx::toStd(schema);
  data["table"] = tx::toStd(table);
  data["type"] = "INSERT";
  // The empty topic checks subscriptions of every channel, because a row is not tied to one.
  dropRevoked({});
  for (auto& [id, c] : connections_) {
    for (auto& [topic, s] : c->subscriptions) {
      // Matching bindings are gathered so that a subscription gets one message per row: if its
      // bindings 4 (INSERT) and 5 (*) both fit, ids is [4, 5].
      Json ids = Json::array();
      for (const auto& b : s.bindings)
        if (b.matches(QStringLiteral("INSERT"), schema, table, row)) ids.push_back(b.id);
      if (ids.empty()) continue;
      // A change reaches only those whose reads would see the row.
      if (!backend_.db().mayRead(table, row, s.caller)) continue;
      send(*c, topic, QStringLiteral("postgres_changes"), Json{{"data", data}, {"ids", ids}}, Json(), s.joinRef);
    }
  }
}

// ---- protocol -------------------------------------------------------------------------------

void RealtimeService::onText(int id, const QString& text) {
  Json m;
  try {
    m = tx::parseJson(text.toUtf8());
  } catch (const std::exception&) {
    // The text is dropped before it is recorded, and the socket stays open.
    qCWarning(lcLocalRealtime) << "unreadable message on socket" << id;
    return;
  }
  onMessage(id, std::move(m));
}

// Serializer 2.0.0 sends a broadcast as one binary frame ("user broadcast push", kind 3): kind,
// the lengths of join ref, ref, topic, event and metadata, the payload's encoding (0 binary,
// 1 JSON), those texts, then the payload. It is read as the same broadcast in JSON form.
void RealtimeService::onBinary(int id, const QByteArray& frame) {
  // Read as unsigned, otherwise a length above 127 would turn negative where char is signed.
  const auto byte = [&frame](qsizetype i) { return int(quint8(frame.at(i))); };
  // Seven bytes are the fixed header: the kind, five lengths and the encoding. Checking the size
  // first keeps the reads of bytes 0 to 6 in range.
  if (frame.size() < 7 || byte(0) != kUserBroadcastPush) {
    qCWarning(lcLocalRealtime) << "unreadable binary frame on socket" << id;
    return;
  }
  qsizetype pos = 7;
  QList<QByteArray> texts;
  // Each length is checked against the frame before its text is cut out. With the header
  // 3,1,1,10,2,0,1 the join ref is at 7, the ref at 8, the topic at 9, the event at 19, the
  // metadata is empty and the payload starts at 21.
  for (int i = 1; i <= 5; ++i) {
    if (pos + byte(i) > frame.size()) {
      qCWarning(lcLocalRealtime) << "cut binary frame on socket" << id;
      return;
    }
    texts << frame.mid(pos, byte(i));
    pos += byte(i);
  }
  const QByteArray body = frame.mid(pos);
  Json inner;
  // For encoding 0 the inner payload stays null and the bytes travel in the "binary" field
  // instead.
  if (byte(6) == 1) {
    try {
      inner = tx::parseJson(body);
    } catch (const std::exception&) {
      qCWarning(lcLocalRealtime) << "unreadable broadcast payload on socket" << id;
      return;
    }
  }
  Json payload{{"type", "broadcast"}, {"event", texts[3].toStdString()}, {"payload", inner}};
  // Metadata that cannot be parsed is left out, and the broadcast still goes on.
  if (!texts[4].isEmpty()) {
    try {
      payload["meta"] = tx::parseJson(texts[4]);
    } catch (const std::exception&) {
    }
  }
  Json m = Json::object();
  m["join_ref"] = texts[0].isEmpty() ? Json() : Json(texts[0].toStdString());
  m["ref"] = texts[1].isEmpty() ? Json() : Json(texts[1].toStdString());
  m["topic"] = texts[2].toStdString();
  m["event"] = "broadcast";
  m["payload"] = std::move(payload);
  if (byte(6) == 0) m["binary"] = body.toBase64().toStdString();  // relayed as bytes to binary listeners
  onMessage(id, std::move(m));
}

void RealtimeService::onMessage(int id, Json m) {
  // The socket may have been dropped between the signal and this lookup.
  auto cit = connections_.find(id);
  if (cit == connections_.end()) return;
  Connection& c = *cit->second;
  if (m.is_array() && m.size() == 5)
    m = Json{{"topic", m[2]}, {"event", m[3]}, {"payload", m[4]}, {"ref", m[1]}, {"join_ref", m[0]}};
  if (!m.is_object()) return;
  if (!m.contains("join_ref")) m["join_ref"] = Json();
  // Recorded before it is judged, so received also shows messages that are later refused or left
  // unanswered.
  received_.append(m);
  const QString topic = tx::textOf(m, "topic");
  const QString event = tx::textOf(m, "event");
  const Json& payload = tx::field(m, "payload");
  const Json ref = tx::field(m, "ref");
  const QString joinRef = tx::textOf(m, "join_ref");
  qCDebug(lcLocalRealtime) << "socket" << id << topic << event;
  emit messageReceived(topic, event);
  // A handler above may have dropped the socket.
  cit = connections_.find(id);
  if (cit == connections_.end()) return;

  // The phoenix topic belongs to the connection itself, so it needs no join and its replies carry
  // no join ref.
  if (topic == QLatin1String("phoenix")) {
    if (event == QLatin1String("heartbeat")) {
      // With answers switched off the client hears nothing, as on a dead connection.
      if (answerHeartbeats_) reply(c, topic, ref, {}, QStringLiteral("ok"), Json::object());
    } else {
      reply(c, topic, ref, {}, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
    }
    return;
  }
  if (event == QLatin1String("phx_join")) {
    // The join is recorded but neither answered nor carried out, so no subscription comes into
    // being.
    if (!answerJoins_) return;
    // A client that sends no join_ref is identified by the ref of its join: ref "3" alone makes
    // the join ref "3".
    join(c, topic, payload, ref, joinRef.isEmpty() ? tx::textOf(ref) : joinRef);
    return;
  }
  // From here on the topic must have been joined on this same socket.
  auto sit = c.subscriptions.find(topic);
  if (sit == c.subscriptions.end()) {
    reply(c, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
    return;
  }
  Subscription& s = sit->second;
  if (event == QLatin1String("phx_leave")) {
    // The reply has to precede leave, which destroys s and with it the join ref used here; the
    // client then sees the ok before phx_close.
    reply(c, topic, ref, s.joinRef, QStringLiteral("ok"), Json::object());
    leave(c, topic, true);
  } else if (event == QLatin1String("presence")) {
    presence(c, s, payload, ref);
  } else if (event == QLatin1String("broadcast")) {
    // Undoes the base64 from onBinary. An empty binary payload still counts as binary, which is
    // why an optional is passed and not just the bytes.
    const Json& binary = tx::field(m, "binary");
    broadcast(c, s, payload, ref,
              binary.is_string() ? std::optional<QByteArray>(QByteArray::fromBase64(tx::textOf(binary).toLatin1()))
                                 : std::nullopt);
  } else if (event == QLatin1String("access_token")) {
    accessToken(c, s, payload);
  } else {
    reply(c, topic, ref, s.joinRef, QStringLiteral("error"), Json{{"reason", "event not understood"}});
  }
}

void RealtimeService::onClosed(int id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // Taken out of the map before presence is announced, so the leaves go to the remaining sockets
  // only, while the local pointer keeps the subscriptions alive for the loop below.
  std::unique_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  // This runs inside the socket's own disconnected signal, so it must not be deleted directly.
  if (c->socket) c->socket->deleteLater();
  for (auto& [topic, s] : c->subscriptions)
    if (s.meta)
      presenceDiff(topic, Json::object(), Json{{tx::toStd(s.presenceKey), Json{{"metas", Json::array({*s.meta})}}}});
  qCDebug(lcLocalRealtime) << "socket" << id << "closed";
}

void RealtimeService::send(Connection& c, const QString& topic, const QString& event, const Json& payload,
                           const Json& ref, const QString& joinRef) {
  if (!c.socket) return;
  const Json jr = joinRef.isEmpty() ? Json() : Json(tx::toStd(joinRef));
  Json m;
  // Array order is join ref, ref, topic, event, payload, with null for an absent join ref; the
  // object form leaves that field out instead.
  if (c.arrays) {
    m = Json::array({jr, ref, tx::toStd(topic), tx::toStd(event), payload});
  } else {
    m = Json::object();
    m["topic"] = tx::toStd(topic);
    m["event"] = tx::toStd(event);
    m["payload"] = payload;
    m["ref"] = ref;
    if (!jr.is_null()) m["join_ref"] = jr;
  }
  c.socket->sendTextMessage(QString::fromUtf8(tx::dumpJson(m)));
}

void RealtimeService::reply(Connection& c, const QString& topic, const Json& ref, const QString& joinRef,
                            const QString& status, const Json& response) {
  send(c, topic, QStringLiteral("phx_reply"), Json{{"status", tx::toStd(status)}, {"response", response}}, ref,
       joinRef);
}

// An empty token or the publishable key gives a default Caller, not a refusal. Other tokens go to
// verifier_ when one is set, otherwise to the auth service; an empty result means the token is
// refused.
std::optional<Caller> RealtimeService::callerFor(const QString& token) const {
  if (token.isEmpty() || token == backend_.publishableKey()) return Caller{};
  if (verifier_) return verifier_(token);
  return backend_.auth().callerForToken(token);
}

void RealtimeService::join(Connection& c, const QString& topic, const Json& payload, const Json& ref,
                           const QString& joinRef) {
  auto refuse = [&](const char* reason) {
    reply(c, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", reason}});
  };
  // The second test refuses a topic that is the bare prefix, with no channel name behind it.
  if (!topic.startsWith(kPrefix) || topic.size() == kPrefix.size())
    return refuse("Invalid topic: expected realtime:<channel>");
  const Json& config = tx::field(payload, "config");
  if (!config.is_null() && !config.is_object()) return refuse("Invalid config");

  Subscription s;
  s.topic = topic;
  s.joinRef = joinRef;
  const Json& changes = tx::field(config, "postgres_changes");
  if (!changes.is_null() && !changes.is_array()) return refuse("Invalid postgres_changes: expected a list");
  if (changes.is_array()) {
    for (const auto& item : changes) {
      if (!item.is_object()) return refuse("Invalid postgres_changes entry");
      Binding b;
      // Upper case lets "insert" match the type "INSERT" used for rows; eventAsSent keeps the
      // client's spelling.
      b.event = tx::textOf(item, "event").toUpper();
      if (b.event != QLatin1String("INSERT") && b.event != QLatin1String("UPDATE") &&
          b.event != QLatin1String("DELETE") && b.event != QLatin1String("*"))
        return refuse("Invalid postgres_changes event");
      b.schema = tx::textOf(item, "schema");
      if (b.schema.isEmpty()) return refuse("Invalid postgres_changes: schema is required");
      b.table = tx::textOf(item, "table");
      if (tx::has(item, "filter") && !b.parseFilter(tx::textOf(item, "filter")))
        return refuse("Error parsing `filter` params");
      b.eventAsSent = tx::textOf(item, "event");
      s.bindings << b;
    }
  }
  const QString token = tx::textOf(payload, "access_token");
  // The checks that can refuse the join are finished before any state changes, so a refused second
  // join leaves the earlier subscription of the topic untouched.
  auto caller = callerFor(token);
  if (!caller) return refuse("Invalid token");
  s.caller = *caller;
  if (!channelAllows(s.caller, topic, "join", payload))
    return refuse("Unauthorized: You do not have permissions to read from this Channel topic");
  const Json& presence = tx::field(config, "presence");
  s.presenceKey = tx::textOf(presence, "key");
  // A random key keeps clients that name none apart in the presence state.
  if (s.presenceKey.isEmpty()) s.presenceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const Json& broadcast = tx::field(config, "broadcast");
  // Only a JSON true switches the option on; the string "true" or the number 1 does not.
  s.broadcastSelf = tx::field(broadcast, "self") == Json(true);
  s.broadcastAck = tx::field(broadcast, "ack") == Json(true);

  // A second join of a topic on one socket replaces the first, which is closed.
  if (c.subscriptions.count(topic)) leave(c, topic, true);

  Json bound = Json::array();
  for (auto& b : s.bindings) {
    // Given only now, so refused joins use up no ids. The same id is echoed in the reply and kept
    // in the subscription, which is how the client links later rows to its request.
    b.id = nextBindingId_++;
    Json entry = b.toJson();
    bound.push_back(std::move(entry));
  }
  // Read before s is moved into the map below, after which its bindings can no longer be relied
  // on.
  const bool hasChanges = !s.bindings.isEmpty();
  c.subscriptions[topic] = std::move(s);
  reply(c, topic, ref, joinRef, QStringLiteral("ok"), Json{{"postgres_changes", bound}});
  if (hasChanges)
    send(c, topic, QStringLiteral("system"),
         Json{{"channel", tx::toStd(topic.mid(kPrefix.size()))},
              {"extension", "postgres_changes"},
              {"message", "Subscribed to PostgreSQL"},
              {"status", "ok"}},
         Json(), joinRef);
  // Comes after the ok reply and shows those already tracking; the new subscription has tracked
  // nothing yet.
  send(c, topic, QStringLiteral("presence_state"), presenceState(topic), Json(), joinRef);
}

// Ends one subscription and does nothing for a topic that is not joined. A caller's reference to
// the subscription is dead afterwards, including its topic text.
void RealtimeService::leave(Connection& c, const QString& topic, bool notifyClient) {
  auto it = c.subscriptions.find(topic);
  if (it == c.subscriptions.end()) return;
  // Moved out and erased first, so the presence diff below no longer reaches the one who left
  // while its join ref and meta are still at hand.
  Subscription s = std::move(it->second);
  c.subscriptions.erase(it);
  if (notifyClient) send(c, topic, QStringLiteral("phx_close"), Json::object(), Json(tx::toStd(s.joinRef)), s.joinRef);
  if (s.meta)
    presenceDiff(topic, Json::object(), Json{{tx::toStd(s.presenceKey), Json{{"metas", Json::array({*s.meta})}}}});
}

void RealtimeService::presence(Connection& c, Subscription& s, const Json& payload, const Json& ref) {
  const QString what = tx::textOf(payload, "event");
  // Key and topic are copied because presenceDiff can drop this very subscription through
  // dropRevoked.
  const std::string key = tx::toStd(s.presenceKey);
  const QString topic = s.topic;
  if (what == QLatin1String("track")) {
    Json meta = tx::field(payload, "payload").is_object() ? tx::field(payload, "payload") : Json::object();
    if (!channelAllows(s.caller, topic, "track", meta)) {
      reply(c, topic, ref, s.joinRef, QStringLiteral("error"), Json{{"reason", "presence not allowed"}});
      return;
    }
    // A fresh ref for each track: the letter F and eight base 36 digits, so the counter value 35
    // gives F0000000z.
    meta["phx_ref"] = tx::toStd(QStringLiteral("F%1").arg(nextPresenceRef_++, 8, 36, QLatin1Char('0')));
    Json leaves = Json::object();
    if (s.meta) {
      // Tracking again replaces the earlier meta. The new one names the old ref, and the diff
      // lists the same key under joins and leaves, so clients can swap the one for the other.
      meta["phx_ref_prev"] = (*s.meta)["phx_ref"];
      leaves[key] = Json{{"metas", Json::array({*s.meta})}};
    }
    s.meta = meta;
    reply(c, topic, ref, s.joinRef, QStringLiteral("ok"), Json::object());
    presenceDiff(topic, Json{{key, Json{{"metas", Json::array({meta})}}}}, leaves);
  } else if (what == QLatin1String("untrack")) {
    std::optional<Json> old = std::move(s.meta);
    // Moving from an optional leaves it holding a value, so without the reset the subscription
    // would still count as tracked.
    s.meta.reset();
    reply(c, topic, ref, s.joinRef, QStringLiteral("ok"), Json::object());
    // Untracking when nothing was tracked is answered with ok but sends no diff.
    if (old) presenceDiff(topic, Json::object(), Json{{key, Json{{"metas", Json::array({*old})}}}});
  } else {
    reply(c, topic, ref, s.joinRef, QStringLiteral("error"), Json{{"reason", "unknown presence event"}});
  }
}

void RealtimeService::broadcast(Connection& c, Subscription& s, const Json& payload, const Json& ref,
                                const std::optional<QByteArray>& binary) {
  // These copies are needed for the acknowledgement, since relay may remove the subscription
  // through dropRevoked.
  const QString topic = s.topic;
  const bool ack = s.broadcastAck;
  const QString joinRef = s.joinRef;
  if (!channelAllows(s.caller, topic, "broadcast", payload)) {
    // A sender that did not ask for acknowledgements is not told of the refusal.
    if (ack) reply(c, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", "broadcast not allowed"}});
    return;
  }
  relay(topic, payload, binary, &c);
  if (ack) reply(c, topic, ref, joinRef, QStringLiteral("ok"), Json::object());
}

// Hands a broadcast ({type: "broadcast", event, payload}) to every subscription of the topic but
// the sender's own (unless it asked for its own). Sockets on serializer 2.0.0 get it as the hosted
// service sends it there, one binary "user broadcast" frame (kind 4: kind, the lengths of topic,
// event and metadata, the payload's encoding, those texts, the payload); the others as JSON. A
// binary payload reaches only binary sockets.
void RealtimeService::relay(const QString& topic, const Json& payload, const std::optional<QByteArray>& binary,
                            Connection* sender) {
  dropRevoked(topic);
  const QByteArray event = tx::textOf(payload, "event").toUtf8();
  const QByteArray meta = tx::has(payload, "meta") ? tx::dumpJson(tx::field(payload, "meta")) : QByteArray();
  const QByteArray topicBytes = topic.toUtf8();
  QByteArray frame;
  // The frame stores each length in one byte, hence the limit of 255, which for the topic includes
  // the prefix. If a text is longer the frame stays empty, and a JSON payload goes out as an
  // ordinary JSON message.
  if (tx::field(payload, "event").is_string() && topicBytes.size() <= 255 && event.size() <= 255 &&
      meta.size() <= 255) {
    // For topic "realtime:a", event "hi", no metadata and a JSON payload the header is 4,10,2,0,1,
    // followed by the texts and the payload without separators.
    frame.append(char(kUserBroadcast));
    frame.append(char(topicBytes.size()));
    frame.append(char(event.size()));
    frame.append(char(meta.size()));
    frame.append(char(binary ? 0 : 1));
    frame += topicBytes + event + meta;
    frame += binary ? *binary : tx::dumpJson(tx::field(payload, "payload"));
  }
  for (auto& [id, other] : connections_) {
    auto it = other->subscriptions.find(topic);
    if (it == other->subscriptions.end()) continue;
    // A broadcast over HTTP has a null sender, so no subscriber is left out.
    if (other.get() == sender && !it->second.broadcastSelf) continue;
    if (other->arrays && !frame.isEmpty()) {
      if (other->socket) other->socket->sendBinaryMessage(frame);
    } else if (!binary) {
      send(*other, topic, QStringLiteral("broadcast"), payload, Json(), it->second.joinRef);
    }
  }
}

// Broadcast over HTTP, for senders without a socket: POST /realtime/v1/api/broadcast with
// {messages: [{topic, event, payload, private}]}, or POST .../api/broadcast/<topic>/events/<event>
// with the payload as the body. The service answers 202 Accepted with no body and delivers each
// message to the subscribers of "realtime:<topic>" (its broadcast documentation: "Broadcast
// using the REST API").
Reply RealtimeService::restBroadcast(const Request& request, const Caller& caller) {
  if (request.method != QLatin1String("POST"))
    return Reply::notUnderstood(QStringLiteral("broadcast takes POST, not ") + request.method);
  const QString rest = request.path.mid(QStringLiteral("/realtime/v1/api/broadcast").size());
  // Adds the topic prefix and the envelope that a socket's broadcast already has, so relay treats
  // both alike.
  auto deliver = [this](const QString& subTopic, const QString& event, const Json& payload) {
    relay(kPrefix + subTopic, Json{{"type", "broadcast"}, {"event", tx::toStd(event)}, {"payload", payload}},
          std::nullopt, nullptr);
  };
  if (rest.isEmpty() || rest == QLatin1String("/")) {
    const Json body = request.json();
    const Json& messages = tx::field(body, "messages");
    if (!messages.is_array()) return Reply::json(400, Json{{"message", "messages must be a list"}});
    // The batch is checked for form and then for rights before the first delivery, so one bad
    // message stops the whole batch and none is sent halfway.
    for (const Json& m : messages)
      if (!tx::field(m, "topic").is_string() || !tx::field(m, "event").is_string())
        return Reply::json(400, Json{{"message", "every message needs a topic and an event"}});
    for (const Json& m : messages)
      if (!channelAllows(caller, kPrefix + tx::textOf(m, "topic"), "broadcast", tx::field(m, "payload")))
        return Reply::json(403, Json{{"message", "not allowed to broadcast to this channel"}});
    for (const Json& m : messages) deliver(tx::textOf(m, "topic"), tx::textOf(m, "event"), tx::field(m, "payload"));
    return Reply::empty(202);
  }
  // Topic and event are one path segment each: "/room1/events/hi" gives room1 and hi, while a
  // further slash in either does not match.
  static const QRegularExpression one(QStringLiteral("^/([^/]+)/events/([^/]+)$"));
  const auto match = one.match(rest);
  if (!match.hasMatch()) return Reply::notUnderstood(QStringLiteral("no broadcast route for ") + request.path);
  const Json payload = request.json();
  // A body that is the JSON literal null is refused here too.
  if (payload.is_null()) return Reply::json(400, Json{{"message", "the payload must be JSON"}});
  if (!channelAllows(caller, kPrefix + match.captured(1), "broadcast", payload))
    return Reply::json(403, Json{{"message", "not allowed to broadcast to this channel"}});
  deliver(match.captured(1), match.captured(2), payload);
  return Reply::empty(202);
}

// Swaps the caller of one subscription when the client renews its token. Success is silent, and
// the channel rule, if set, is asked about the new caller at the next delivery.
void RealtimeService::accessToken(Connection& c, Subscription& s, const Json& payload) {
  auto caller = callerFor(tx::textOf(payload, "access_token"));
  if (caller) {
    s.caller = *caller;
    return;
  }
  // Copied because leave destroys s while it still needs the topic.
  const QString topic = s.topic;
  send(c, topic, QStringLiteral("system"),
       Json{{"channel", tx::toStd(topic.mid(kPrefix.size()))},
            {"extension", "system"},
            {"message", "Invalid token"},
            {"status", "error"}},
       Json(), s.joinRef);
  leave(c, topic, true);
}

// A right that ends while a socket holds the channel (an enrolment cancelled, an account deleted or
// suspended) ends the subscription too: before anything is delivered, each subscriber of the topic
// (every topic when it is empty) is asked again whether it may join, and one that may not is closed
// out of the channel as a refused join would have kept it out.
void RealtimeService::dropRevoked(const QString& topic) {
  // The flag stops recursion: leave sends a presence diff, which calls this method again. A nested
  // run could remove entries still listed below, and at() would then throw.
  if (!channelRule_ || dropping_) return;
  dropping_ = true;
  // Collected first and closed afterwards, as leave erases from the maps being walked.
  QList<QPair<int, QString>> revoked;
  for (const auto& [id, c] : connections_)
    for (const auto& [subscribed, s] : c->subscriptions)
      if ((topic.isEmpty() || subscribed == topic) && !channelAllows(s.caller, subscribed, "join", Json::object()))
        revoked.append({id, subscribed});
  for (const auto& [id, subscribed] : revoked) {
    auto c = connections_.find(id);
    if (c == connections_.end()) continue;
    send(*c->second, subscribed, QStringLiteral("system"),
         Json{{"channel", tx::toStd(subscribed.mid(kPrefix.size()))},
              {"extension", "system"},
              {"message", "Unauthorized: You do not have permissions to read from this Channel topic"},
              {"status", "error"}},
         Json(), c->second->subscriptions.at(subscribed).joinRef);
    leave(*c->second, subscribed, true);
  }
  dropping_ = false;
}

void RealtimeService::presenceDiff(const QString& topic, const Json& joins, const Json& leaves) {
  // Has to happen before the loop, because it may erase subscriptions; when called from within
  // dropRevoked it returns at once.
  dropRevoked(topic);
  const Json diff{{"joins", joins}, {"leaves", leaves}};
  for (auto& [id, c] : connections_) {
    auto it = c->subscriptions.find(topic);
    if (it != c->subscriptions.end())
      send(*c, topic, QStringLiteral("presence_diff"), diff, Json(), it->second.joinRef);
  }
}

// Builds the picture a newcomer gets: tracked metas grouped by presence key. Two sockets tracking
// as "u1" give one entry with two metas, and subscriptions that track nothing are left out.
Json RealtimeService::presenceState(const QString& topic) const {
  Json state = Json::object();
  for (const auto& [id, c] : connections_) {
    auto it = c->subscriptions.find(topic);
    if (it == c->subscriptions.end() || !it->second.meta) continue;
    const std::string key = tx::toStd(it->second.presenceKey);
    if (!state.contains(key)) state[key] = Json{{"metas", Json::array()}};
    state[key]["metas"].push_back(*it->second.meta);
  }
  return state;
}

}  // namespace lb
