/*
 * Runs many channels over one web socket, opened when a channel subscribes and closed once no
 * channel is left. On connecting, the client makes its waiting channels join; a successful join
 * sends the requests buffered until then. Outgoing messages carry a ref, and a channel's pending_
 * map leads the reply back to its callbacks. Incoming text is routed by topic to the channels,
 * which pass row inserts and presence to handlers. After a lost socket the client reconnects while
 * a channel is still subscribed; a failed join is retried by the channel alone.
 */
#include "realtime.h"

#include <QLoggingCategory>
#include "platform/net/net_module.h"

#include "platform/net/trust.h"

Q_LOGGING_CATEGORY(lcRealtime, "talvorix.realtime")

namespace tx {

namespace {

const QString kJoin = QStringLiteral("phx_join");
const QString kLeave = QStringLiteral("phx_leave");
const QString kReply = QStringLiteral("phx_reply");
const QString kClose = QStringLiteral("phx_close");
const QString kError = QStringLiteral("phx_error");

// How many delivered events a binding remembers for dropping redeliveries.
constexpr int kSeenCapacity = 512;

// Attempts past the end stay on the last step: with steps of 1, 2 and 5 s, attempts 0 to 4 wait 1,
// 2, 5, 5 and 5 s. An empty list gives one second each time.
milliseconds backoffStep(const std::vector<milliseconds>& steps, int attempt) {
  if (steps.empty()) return milliseconds(1000);
  return steps[std::min<size_t>(size_t(std::max(attempt, 0)), steps.size() - 1)];
}

// Wraps the completer in a task, which is what withTimeout() takes; by value, so the coroutine
// holds its own copy while suspended.
QCoro::Task<Json> awaitReply(Completer<Json> reply) { co_return co_await reply; }
QCoro::Task<> awaitDone(Completer<void> done) { co_await done; }

std::exception_ptr removedError() {
  return std::make_exception_ptr(StateError(QStringLiteral("The realtime channel was removed.")));
}

// Empty when the response holds neither text; callers then use wording of their own.
QString reasonOf(const Json& response) {
  QString reason = textOf(response, "reason");
  if (reason.isEmpty()) reason = textOf(response, "message");
  return reason;
}

// Identity of one change event: the same row committed at the same moment is the same event,
// however many times and on however many joins it arrives.
QString eventKey(const Json& data, const Json& record) {
  QString key = textOf(data, "schema") + QLatin1Char('.') + textOf(data, "table") + QLatin1Char('|') +
                textOf(data, "commit_timestamp") + QLatin1Char('|');
  // With an id the key looks like "public.notes|<commit time>|id:a1". Without one the whole record
  // stands in, so rows of one commit that differ in a column stay distinct.
  if (has(record, "id")) return key + QStringLiteral("id:") + textOf(record, "id");
  return key + QString::fromUtf8(dumpJson(record));
}

}  // namespace

QString realtimeStatusName(RealtimeStatus status) {
  switch (status) {
    case RealtimeStatus::Subscribed: return QStringLiteral("SUBSCRIBED");
    case RealtimeStatus::ChannelError: return QStringLiteral("CHANNEL_ERROR");
    case RealtimeStatus::TimedOut: return QStringLiteral("TIMED_OUT");
    case RealtimeStatus::Closed: return QStringLiteral("CLOSED");
  }
  return {};
}

// ---- channel --------------------------------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString name, RealtimeChannelOptions options)
    : QObject(&client), client_(client), name_(std::move(name)), options_(std::move(options)) {
  joinTimer_.setSingleShot(true);
  rejoinTimer_.setSingleShot(true);
  connect(&joinTimer_, &QTimer::timeout, this, &RealtimeChannel::onJoinTimeout);
  // The socket may have gone while the timer ran. ensureSocket() then opens one, and onConnected()
  // sends the join instead.
  connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
    if (!wantsJoin()) return;
    if (client_.open_) sendJoin();
    else client_.ensureSocket();
  });
}

RealtimeChannel::~RealtimeChannel() {
  // Whatever still waits on this channel is told it is gone; no handler of the owner runs.
  statusHandler_ = {};
  // Cleared before the waiters below are failed, since code resumed by them must not lead back
  // into the owner's handlers.
  presenceHandler_ = {};
  for (auto& b : bindings_) b.handler = {};
  // Moved out before the loop, so code that resumes on a failed reply cannot change the list being
  // walked.
  auto buffered = std::move(buffered_);
  for (auto& b : buffered) b.reply.fail(removedError());
  auto pending = std::move(pending_);
  for (auto& p : pending)
    if (p.onLost) p.onLost(removedError());
  // Releases a removeChannel() that still waits for the leave.
  left_.complete();
}

// Bindings reach the server only as part of a join, so add them before subscribe(). One added
// while a join is on its way has no counterpart in the reply and turns that join into a mismatch.
RealtimeChannel& RealtimeChannel::onInsert(const QString& schema, const QString& table, const QString& filter,
                                           InsertHandler handler) {
  if (state_ == State::Leaving || state_ == State::Removed) return *this;
  Binding b;
  b.event = QStringLiteral("INSERT");
  // The default is filled in here because onJoinReply() compares the schema with the one the
  // server names.
  b.schema = schema.isEmpty() ? QStringLiteral("public") : schema;
  b.table = table;
  b.filter = filter;
  b.handler = std::move(handler);
  bindings_.append(std::move(b));
  return *this;
}

// There is one handler: a later call replaces the earlier one. It first runs on the next presence
// message, not with the state already held.
RealtimeChannel& RealtimeChannel::onPresenceSync(PresenceSyncHandler handler) {
  if (state_ == State::Leaving || state_ == State::Removed) return *this;
  presenceHandler_ = std::move(handler);
  return *this;
}

// Works once per subscription. A close by the server clears subscribed_, after which subscribe()
// is accepted again; after removal it does nothing.
RealtimeChannel& RealtimeChannel::subscribe(StatusHandler onStatus) {
  if (state_ == State::Leaving || state_ == State::Removed) return *this;
  if (subscribed_) {
    qCWarning(lcRealtime) << "channel" << name_ << "subscribed twice; the second call is ignored";
    return *this;
  }
  statusHandler_ = std::move(onStatus);
  subscribed_ = true;
  rejoinAttempt_ = 0;
  // Without an open socket the join is left to onConnected().
  if (client_.open_) sendJoin();
  else client_.ensureSocket();
  return *this;
}

QCoro::Task<> RealtimeChannel::track(Json payload) {
  Json body = Json::object();
  body["type"] = "presence";
  body["event"] = "track";
  // Anything but an object is replaced by an empty object.
  body["payload"] = payload.is_object() ? std::move(payload) : Json::object();
  return pushAndWait(QStringLiteral("presence"), std::move(body));
}

QCoro::Task<> RealtimeChannel::untrack() {
  Json body = Json::object();
  body["type"] = "presence";
  body["event"] = "untrack";
  return pushAndWait(QStringLiteral("presence"), std::move(body));
}

// The limit runs from the call, so time spent in the buffer waiting for the join counts too. The
// parameters are taken by value because the coroutine outlives the caller's arguments.
QCoro::Task<> RealtimeChannel::pushAndWait(QString event, Json payload) {
  Completer<Json> reply = push(event, payload);
  const milliseconds limit = client_.timing_.pushTimeout;
  // Nothing of the channel is touched after this point: it may be gone when the reply comes.
  co_await withTimeout(awaitReply(reply), limit, QStringLiteral("The realtime server did not answer in time."));
}

// A leaving or removed channel fails the request at once, a joined one sends it, and otherwise it
// waits in buffered_ until onJoinReply() flushes it or the channel closes or is removed.
Completer<Json> RealtimeChannel::push(const QString& event, const Json& payload) {
  Completer<Json> reply;
  if (state_ == State::Leaving || state_ == State::Removed) {
    reply.fail(removedError());
  } else if (state_ == State::Joined && client_.open_) {
    sendNow(event, payload, reply);
  } else {
    buffered_.append(Buffered{event, payload, reply});
  }
  return reply;
}

// The callbacks hold a copy of the completer and not the channel, so either can settle the request
// without touching channel state: onReply with the server's answer, onLost when no answer can come
// any more.
void RealtimeChannel::sendNow(const QString& event, const Json& payload, Completer<Json> reply) {
  const QString ref = client_.nextRef();
  Pending p;
  p.onReply = [reply](const QString& status, const Json& response) mutable {
    if (status == QLatin1String("ok")) {
      reply.complete(response);
    } else {
      QString reason = reasonOf(response);
      reply.fail(std::make_exception_ptr(StateError(QStringLiteral("The realtime server refused the request") +
                                                    (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason))));
    }
  };
  p.onLost = [reply](std::exception_ptr error) mutable { reply.fail(std::move(error)); };
  // Registered before sending, so the entry exists by the time a reply can arrive.
  pending_.insert(ref, std::move(p));
  client_.send(topic(), event, payload, ref, joinRef_);
}

Json RealtimeChannel::joinPayload() const {
  Json changes = Json::array();
  // The order matters: onJoinReply() pairs the server's answer with bindings_ by index.
  for (const auto& b : bindings_) {
    Json c = Json::object();
    c["event"] = toStd(b.event);
    c["schema"] = toStd(b.schema);
    c["table"] = toStd(b.table);
    if (!b.filter.isEmpty()) c["filter"] = toStd(b.filter);
    changes.push_back(std::move(c));
  }
  Json config = Json::object();
  config["broadcast"] = Json{{"ack", options_.broadcastAck}, {"self", options_.broadcastSelf}};
  config["presence"] = Json{{"key", toStd(options_.presenceKey)}};
  config["postgres_changes"] = std::move(changes);
  config["private"] = false;
  Json payload = Json::object();
  payload["config"] = std::move(config);
  payload["access_token"] = toStd(joinToken_);
  return payload;
}

// Starts a fresh join under a new ref, for the first subscription as well as for each rejoin. It
// does nothing while the socket is closed, as onConnected() calls it again.
void RealtimeChannel::sendJoin() {
  if (!client_.open_ || !wantsJoin()) return;
  joinTimer_.stop();
  rejoinTimer_.stop();
  // Forgets the previous join, so a late answer to it finds no entry and cannot be taken for the
  // answer to this one.
  if (!joinRef_.isEmpty()) pending_.remove(joinRef_);
  joinRef_ = client_.nextRef();
  // Lets beginLeave() tell a join sent on the present socket from one that went down with an
  // earlier socket.
  joinedOnSocket_ = client_.generation_;
  joinToken_ = client_.currentToken();
  client_.lastToken_ = joinToken_;
  state_ = State::Joining;
  // No onLost is set: socketLost() reports a join cut off by the connection itself.
  Pending p;
  p.onReply = [this](const QString& status, const Json& response) { onJoinReply(status, response); };
  pending_.insert(joinRef_, std::move(p));
  // A join is its own owner, so its ref doubles as join_ref. Later messages on the channel carry
  // the same join_ref.
  client_.send(topic(), kJoin, joinPayload(), joinRef_, joinRef_);
  joinTimer_.start(scaled(client_.timing_.joinTimeout));
}

void RealtimeChannel::onJoinReply(const QString& status, const Json& response) {
  joinTimer_.stop();
  // The join may have been given up in the meantime, for example by a removal.
  if (state_ != State::Joining) return;
  if (status != QLatin1String("ok")) {
    QString reason = reasonOf(response);
    joinFailed(RealtimeStatus::ChannelError, reason.isEmpty() ? QStringLiteral("The join was refused.") : reason);
    return;
  }
  // The server answers the bindings in the order they were asked for, each with the id that its
  // change events carry.
  const JsonList server = objectsOf(field(response, "postgres_changes"));
  // Checked strictly by position: for bindings on tables A and B, an answer listing B first fails
  // at index 0. A missing entry fails too, while surplus entries at the end are not looked at.
  for (int i = 0; i < bindings_.size(); ++i) {
    Binding& b = bindings_[i];
    bool match = i < server.size() && textOf(server[i], "event").compare(b.event, Qt::CaseInsensitive) == 0 &&
                 textOf(server[i], "schema") == b.schema && textOf(server[i], "table") == b.table &&
                 textOf(server[i], "filter") == b.filter;
    if (!match) {
      joinFailed(RealtimeStatus::ChannelError,
                 QStringLiteral("mismatch between server and client bindings for postgres changes"));
      return;
    }
    // handleChange() compares this id with the ids that come with each change.
    b.serverId = intOf(field(server[i], "id"));
  }
  // Set before the flush, so a request made while it runs is sent directly and not put back into
  // the buffer.
  state_ = State::Joined;
  rejoinAttempt_ = 0;
  auto buffered = std::move(buffered_);
  buffered_.clear();
  for (auto& b : buffered)
    if (!b.reply.isCompleted()) sendNow(b.event, b.payload, b.reply);
  // A token that changed while the join was on its way still reaches the server.
  if (client_.currentToken() != joinToken_) {
    joinToken_ = client_.currentToken();
    client_.send(topic(), QStringLiteral("access_token"), Json{{"access_token", toStd(joinToken_)}}, client_.nextRef(),
                 joinRef_);
  }
  // Comes last because the handler may call back into the channel, which by now is joined and has
  // sent its buffer.
  report(RealtimeStatus::Subscribed);
}

void RealtimeChannel::onJoinTimeout() {
  if (state_ != State::Joining) return;
  // An answer that still arrives finds no entry and is ignored.
  pending_.remove(joinRef_);
  // A late success on the server must not leave a subscription behind.
  client_.send(topic(), kLeave, Json::object(), client_.nextRef(), joinRef_);
  joinFailed(RealtimeStatus::TimedOut, QStringLiteral("The join was not answered in time."));
}

// The state changes before the report so the handler sees the channel as failed. The handler may
// also remove the channel, which is why scheduleRejoin() checks state and subscription again.
void RealtimeChannel::joinFailed(RealtimeStatus status, const QString& reason) {
  state_ = State::Errored;
  report(status, reason);
  scheduleRejoin();
}

void RealtimeChannel::scheduleRejoin() {
  if (!subscribed_ || state_ != State::Errored) return;
  // The counter moves on with each wait and starts over after a successful join or on a new
  // socket.
  rejoinTimer_.start(scaled(backoffStep(client_.timing_.rejoinBackoff, rejoinAttempt_++)));
}

// Requests already sent are failed, since their answers would have come over the lost socket.
// Those in buffered_ stay and go out after the next join. The timers stop because the rejoin now
// follows from the client's reconnect.
void RealtimeChannel::socketLost() {
  joinTimer_.stop();
  rejoinTimer_.stop();
  auto pending = std::move(pending_);
  pending_.clear();
  auto lost = std::make_exception_ptr(SocketException(QStringLiteral("The realtime connection was lost.")));
  for (auto& p : pending)
    if (p.onLost) p.onLost(lost);
  // There is no server left to confirm the leave, so it counts as done.
  if (state_ == State::Leaving) {
    finishLeave();
    return;
  }
  // Reported once per outage: a channel already in error waits quietly for the reconnect.
  if (subscribed_ && (state_ == State::Joined || state_ == State::Joining || state_ == State::Closed)) {
    // Closed together with subscribed_ means the join was never sent, as when the first connection
    // attempt fails; that is reported as an outage as well.
    state_ = State::Errored;
    rejoinAttempt_ = 0;
    report(RealtimeStatus::ChannelError, QStringLiteral("The realtime connection was lost."));
  }
}

// Starts the leave and returns the completer that finishLeave() completes. Repeated calls share
// it. From here on no handler of the owner runs, and new requests are refused.
Completer<void> RealtimeChannel::beginLeave() {
  if (state_ == State::Leaving || state_ == State::Removed) return left_;
  // Kept because the next line overwrites the state that decides below whether the server must be
  // told.
  const State before = state_;
  state_ = State::Leaving;
  subscribed_ = false;
  statusHandler_ = {};
  presenceHandler_ = {};
  for (auto& b : bindings_) b.handler = {};
  joinTimer_.stop();
  rejoinTimer_.stop();
  auto buffered = std::move(buffered_);
  buffered_.clear();
  for (auto& b : buffered) b.reply.fail(removedError());
  if (!joinRef_.isEmpty()) pending_.remove(joinRef_);
  // Leave only what this socket may hold: a join sent on it, answered or not. The server
  // handles messages in order, so a join still in flight is undone by this leave.
  const bool onServer =
      client_.open_ && !joinRef_.isEmpty() && joinedOnSocket_ == client_.generation_ && before != State::Closed;
  // Nothing to undo on the server: the socket is down, no join was sent on it, or the server
  // closed the channel itself.
  if (!onServer) {
    finishLeave();
    return left_;
  }
  leaveRef_ = client_.nextRef();
  Pending p;
  // Any answer ends the leave, a refusal included, and so does losing the socket.
  p.onReply = [this](const QString&, const Json&) { finishLeave(); };
  p.onLost = [this](std::exception_ptr) { finishLeave(); };
  pending_.insert(leaveRef_, std::move(p));
  client_.send(topic(), kLeave, Json::object(), leaveRef_, joinRef_);
  return left_;
}

// May be reached several times for one leave: by its reply, a close message, a lost socket or the
// time limit in removeChannel(). Only the first call has an effect.
void RealtimeChannel::finishLeave() {
  if (state_ == State::Removed) return;
  // Set before the callbacks run: the leave's own onLost may be among them and calls this function
  // again, which then returns at once.
  state_ = State::Removed;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& p : pending)
    if (p.onLost) p.onLost(removedError());
  left_.complete();
}

void RealtimeChannel::handleMessage(const QString& event, const Json& payload, const QString& ref,
                                    const QString& joinRef) {
  if (event == kReply) {
    auto it = pending_.find(ref);
    // Some messages are sent without an entry, such as token updates and the leave after a join
    // timeout; their replies end here.
    if (it == pending_.end()) return;
    // Taken out of the map before the callback runs, because the callback may add or remove
    // entries.
    Pending p = std::move(*it);
    pending_.erase(it);
    if (p.onReply) p.onReply(textOf(payload, "status"), field(payload, "response"));
    return;
  }
  if (state_ == State::Removed) return;
  // Lifecycle messages name their join in join_ref (or, from servers that omit it, in ref).
  QString owner = joinRef;
  if (owner.isEmpty() && (event == kClose || event == kError)) owner = ref;
  // With joinRef_ "7", a close that names join "4" is dropped and cannot end the newer join. A
  // message that names no join is let through.
  if (!owner.isEmpty() && owner != joinRef_) return;  // an earlier join of this topic
  if (state_ == State::Leaving) {
    // A close confirms the leave just as a reply does; everything else is ignored while leaving.
    if (event == kClose) finishLeave();
    return;
  }
  // A close is final, unlike an error: subscribed_ is cleared and no rejoin is scheduled, so it
  // takes a new subscribe() to join again.
  if (event == kClose) {
    joinTimer_.stop();
    rejoinTimer_.stop();
    state_ = State::Closed;
    subscribed_ = false;
    // Nothing sent on this join will be answered any more.
    auto closed = std::make_exception_ptr(StateError(QStringLiteral("The server closed the realtime channel.")));
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending)
      if (p.onLost) p.onLost(closed);
    auto buffered = std::move(buffered_);
    buffered_.clear();
    for (auto& b : buffered) b.reply.fail(closed);
    report(RealtimeStatus::Closed, QStringLiteral("The server closed the channel."));
    return;
  }
  if (event == kError) {
    // A channel already in error has been reported and has its retry arranged, so a repeated error
    // must not do either twice.
    if (state_ != State::Joined && state_ != State::Joining) return;
    joinTimer_.stop();
    pending_.remove(joinRef_);
    state_ = State::Errored;
    report(RealtimeStatus::ChannelError, QStringLiteral("The channel failed on the server."));
    // Runs after the handler and does nothing if the handler removed the channel.
    scheduleRejoin();
    return;
  }
  // Changes and presence count only after the join was accepted, when the bindings have their
  // server ids.
  if (state_ != State::Joined) return;
  if (event == QLatin1String("postgres_changes")) {
    handleChange(payload);
  } else if (event == QLatin1String("presence_state")) {
    handlePresenceState(payload);
  } else if (event == QLatin1String("presence_diff")) {
    handlePresenceDiff(payload);
  } else if (event == QLatin1String("system")) {
    // Only reported: the channel stays joined and no rejoin follows.
    if (textOf(payload, "status") == QLatin1String("error"))
      report(RealtimeStatus::ChannelError, textOf(payload, "message"));
  }
}

void RealtimeChannel::handleChange(const Json& payload) {
  // Current servers wrap the change in "data" ({type, record, ...}); older ones sent it bare as
  // {eventType, new, ...}.
  const Json& data = field(payload, "data").is_object() ? field(payload, "data") : payload;
  QString type = textOf(data, "type");
  if (type.isEmpty()) type = textOf(data, "eventType");
  // Other kinds of change are dropped, as bindings exist for inserts only.
  if (type.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) != 0) return;
  Json record = field(data, "record");
  if (!record.is_object()) record = field(data, "new");
  if (!record.is_object()) return;
  const QString schema = textOf(data, "schema");
  const QString table = textOf(data, "table");
  // Ids of the bindings the server matched this change to; entries that are not integers are
  // skipped.
  QList<qint64> ids;
  for (const auto& id : field(payload, "ids").is_array() ? field(payload, "ids") : Json::array())
    if (auto v = intOf(id)) ids << *v;
  const QString key = eventKey(data, record);

  QPointer<RealtimeChannel> self(this);
  for (int i = 0; i < bindings_.size(); ++i) {
    if (!self || state_ != State::Joined) return;  // a handler removed the channel
    Binding& b = bindings_[i];
    bool match;
    // Ids tell apart bindings that share a table but differ in filter. Without ids, schema and
    // table decide, where a change without a schema fits any schema, and an empty or "*" table in
    // the binding fits any table.
    if (!ids.isEmpty() && b.serverId) match = ids.contains(*b.serverId);
    else
      match = (schema.isEmpty() || schema == b.schema) &&
              (b.table.isEmpty() || b.table == QLatin1String("*") || table == b.table);
    if (!match || !b.handler) continue;
    // Remembered per binding, so two bindings that match the same change both get it, each once.
    if (b.seen.contains(key)) continue;
    b.seen.insert(key);
    b.seenOrder.enqueue(key);
    // The 513th key pushes out the first, which keeps the memory bounded; a redelivery older than
    // that would be handed on again.
    if (b.seenOrder.size() > kSeenCapacity) b.seen.remove(b.seenOrder.dequeue());
    InsertHandler handler = b.handler;  // the handler may change the binding list
    handler(record);
  }
}

// A full snapshot that replaces what was known: keys it does not list are gone, and a payload that
// is no object leaves the state empty.
void RealtimeChannel::handlePresenceState(const Json& payload) {
  PresenceState next;
  if (payload.is_object()) {
    for (auto it = payload.begin(); it != payload.end(); ++it) {
      JsonList metas = objectsOf(field(it.value(), "metas"));
      // A key without metas has nobody present and is left out, which handlePresenceDiff() keeps
      // up as well.
      if (!metas.isEmpty()) next.insert(toQString(it.key()), metas);
    }
  }
  presence_ = std::move(next);
  firePresenceSync();
}

// One key may hold several metas, told apart by phx_ref. If "u1" holds ref a and the diff joins b
// and leaves a, the list goes from [a] to [a, b] to [b]. Joins are applied first, so a ref named
// in both ends up removed.
void RealtimeChannel::handlePresenceDiff(const Json& payload) {
  const Json& joins = field(payload, "joins");
  const Json& leaves = field(payload, "leaves");
  if (joins.is_object()) {
    for (auto it = joins.begin(); it != joins.end(); ++it) {
      const QString key = toQString(it.key());
      const JsonList joined = objectsOf(field(it.value(), "metas"));
      // Known metas with a ref that joins again are replaced, so a repeated join adds no
      // duplicate.
      QSet<QString> refs;
      for (const auto& m : joined) refs.insert(textOf(m, "phx_ref"));
      JsonList metas;
      for (const auto& m : presence_.value(key))
        if (!refs.contains(textOf(m, "phx_ref"))) metas << m;
      metas << joined;
      if (!metas.isEmpty()) presence_.insert(key, metas);
    }
  }
  if (leaves.is_object()) {
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
      const QString key = toQString(it.key());
      // A leave for an unknown key must not create an entry.
      if (!presence_.contains(key)) continue;
      QSet<QString> refs;
      for (const auto& m : objectsOf(field(it.value(), "metas"))) refs.insert(textOf(m, "phx_ref"));
      JsonList metas;
      for (const auto& m : presence_.value(key))
        if (!refs.contains(textOf(m, "phx_ref"))) metas << m;
      if (metas.isEmpty()) presence_.remove(key);
      else presence_.insert(key, metas);
    }
  }
  firePresenceSync();
}

void RealtimeChannel::firePresenceSync() {
  // Called through a copy, because the handler may replace or clear presenceHandler_ while it
  // runs.
  PresenceSyncHandler handler = presenceHandler_;
  if (handler) handler(presence_);
}

void RealtimeChannel::report(RealtimeStatus status, const QString& reason) {
  qCDebug(lcRealtime) << "channel" << name_ << realtimeStatusName(status) << reason;
  // Copied for the same reason: a handler that removes its channel makes beginLeave() clear
  // statusHandler_ during the call.
  StatusHandler handler = statusHandler_;
  if (handler) handler(status, reason);
}

// ---- client ---------------------------------------------------------------------------------

RealtimeClient::RealtimeClient(QString baseUrl, QString apiKey, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), apiKey_(std::move(apiKey)) {
  while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
  connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
  reconnectTimer_.setSingleShot(true);
  // Reconnects only if a channel is still subscribed when the wait is over.
  connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
    for (auto* ch : channels_)
      if (ch->subscribed_) {
        ensureSocket();
        return;
      }
  });
}

RealtimeClient::~RealtimeClient() {
  // First of all, since deleting a channel completes its leave: a removeChannel() waiting on it
  // must find the client gone and return without touching the lists.
  alive_.reset();
  heartbeatTimer_.stop();
  reconnectTimer_.stop();
  // The lists are emptied before the channels are deleted, so no list holds a dangling pointer
  // meanwhile.
  auto all = channels_ + leaving_;
  channels_.clear();
  leaving_.clear();
  for (auto* ch : all) delete ch;
  dropSocket(true);
}

// Only https gives wss; every other scheme gives ws. A path in the base URL is kept, so "/base"
// becomes "/base/realtime/v1/websocket".
QUrl RealtimeClient::endpoint() const {
  QUrl url(baseUrl_);
  const QString scheme = url.scheme().toLower();
  url.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setPath(url.path() + QStringLiteral("/realtime/v1/websocket"));
  // The key is percent-encoded so that characters such as "&" or "+" stay part of its value. The
  // version asked for is the one whose messages are JSON objects, as send() writes them.
  url.setQuery(
      QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey_)) + QStringLiteral("&vsn=1.0.0"),
      QUrl::StrictMode);
  return url;
}

void RealtimeClient::setAccessTokenProvider(std::function<QString()> provider) { tokenProvider_ = std::move(provider); }

// Falls back to the key when nobody is signed in or no provider is set.
QString RealtimeClient::currentToken() const {
  QString token = tokenProvider_ ? tokenProvider_() : QString();
  return token.isEmpty() ? apiKey_ : token;
}

// Called on auth events and at each heartbeat, so an unchanged token returns at once. Channels
// still joining are left out, because onJoinReply() compares tokens itself.
void RealtimeClient::refreshAccessToken() {
  const QString token = currentToken();
  if (token == lastToken_) return;
  lastToken_ = token;
  // Nothing to send while disconnected: each join reads the current token anyway.
  if (!open_) return;
  const QList<QPointer<RealtimeChannel>> targets(channels_.begin(), channels_.end());
  for (const auto& ch : targets) {
    if (!ch || ch->state_ != RealtimeChannel::State::Joined) continue;
    ch->joinToken_ = token;
    send(ch->topic(), QStringLiteral("access_token"), Json{{"access_token", toStd(token)}}, nextRef(), ch->joinRef_);
  }
}

// Makes a new channel on each call, even for a name already in use. The client owns it until
// removeChannel() or its own destruction.
RealtimeChannel& RealtimeClient::channel(const QString& name, RealtimeChannelOptions options) {
  auto* ch = new RealtimeChannel(*this, name, std::move(options));
  channels_.append(ch);
  return *ch;
}

QList<RealtimeChannel*> RealtimeClient::channels() const { return channels_; }

QCoro::Task<> RealtimeClient::removeChannel(RealtimeChannel* channel) {
  // Null, an unknown pointer and a second removal of the same channel all do nothing.
  if (!channel || !channels_.contains(channel)) co_return;
  channels_.removeOne(channel);
  // Still listed while leaving, so that the server's answer is routed to it and the socket is kept
  // open for it.
  leaving_.append(channel);
  Completer<void> left = channel->beginLeave();
  if (!left.isCompleted()) {
    // Taken before the wait, because afterwards the client itself may no longer exist to be asked.
    auto guard = alive_.guard();
    const milliseconds limit = timing_.leaveTimeout;
    try {
      co_await withTimeout(awaitDone(left), limit);
    } catch (const TimeoutException&) {
      qCDebug(lcRealtime) << "leave not confirmed in time; the channel is dropped anyway";
    }
    if (!guard) co_return;  // the client went away meanwhile and freed the channel itself
  }
  if (leaving_.removeOne(channel)) {
    // Ends the leave after a timeout, failing requests still pending; after a confirmed leave it
    // has no effect.
    channel->finishLeave();
    // Not deleted directly, since a status handler can remove its own channel while that channel's
    // code is still on the call stack.
    channel->deleteLater();
  }
  closeSocketIfIdle();
}

// Walks a copy because removeChannel() edits channels_. The tasks start as they are created, so
// the leaves run side by side and their time limits do not add up.
QCoro::Task<> RealtimeClient::removeAllChannels() {
  std::vector<QCoro::Task<>> removals;
  for (auto* ch : QList<RealtimeChannel*>(channels_)) removals.push_back(removeChannel(ch));
  return whenAllVoid(std::move(removals));
}

// One counter serves the heartbeat and the channels and is not reset on reconnect, so a ref from
// an earlier socket does not come up again.
QString RealtimeClient::nextRef() { return QString::number(++refCounter_); }

void RealtimeClient::send(const QString& topic, const QString& event, const Json& payload, const QString& ref,
                          const QString& joinRef) {
  // Without an open socket the message is dropped and the caller is not told.
  if (!socket_ || !open_) return;
  Json message = Json::object();
  message["topic"] = toStd(topic);
  message["event"] = toStd(event);
  message["payload"] = payload;
  message["ref"] = ref.isEmpty() ? Json() : Json(toStd(ref));
  if (!joinRef.isEmpty()) message["join_ref"] = toStd(joinRef);
  net::netModule().sendWebSocketText(socket_, QString::fromUtf8(dumpJson(message)));
}

void RealtimeClient::ensureSocket() {
  // Also set while the connection is still being made, so repeated calls do not open a second
  // socket.
  if (socket_) return;
  reconnectTimer_.stop();
  ++generation_;
  applyTrustedCertificates();
  // Handlers are tied to this socket: one from a socket since dropped must not touch its successor.
  const quint64 generation = generation_;
  // The generation changes only when a socket is opened; the check of socket_ covers the time
  // between a drop and the next opening.
  const auto current = [this, generation] { return socket_ && generation_ == generation; };
  net::WebSocketHandlers handlers;
  handlers.connected = [this, current] {
    if (current()) onConnected();
  };
  handlers.disconnected = [this, current] {
    if (current()) socketLost(QStringLiteral("closed"));
  };
  handlers.failed = [this, current] {
    if (current()) socketLost(QStringLiteral("socket error"));
  };
  handlers.text = [this, current](const QString& text) {
    if (current()) onMessage(text);
  };
  socket_ = net::netModule().openWebSocket(endpoint(), std::move(handlers));
}

void RealtimeClient::onConnected() {
  // Set before the joins below, as sendJoin() and send() do nothing while it is false.
  open_ = true;
  reconnectAttempt_ = 0;
  pendingHeartbeat_.clear();
  heartbeatTimer_.start(scaled(timing_.heartbeatInterval));
  qCDebug(lcRealtime) << "connected";
  emit connectedChanged(true);
  const QList<QPointer<RealtimeChannel>> targets(channels_.begin(), channels_.end());
  for (const auto& ch : targets) {
    if (!ch || !ch->wantsJoin()) continue;
    // Earlier failures belonged to the old connection, so the back-off starts again at its first
    // step.
    ch->rejoinAttempt_ = 0;
    ch->sendJoin();
  }
  closeSocketIfIdle();
}

void RealtimeClient::onMessage(const QString& text) {
  Json message;
  try {
    message = parseJson(text.toUtf8());
  } catch (const std::exception&) {
    // One bad message costs only itself; the connection stays up.
    qCWarning(lcRealtime) << "unreadable realtime message dropped";
    return;
  }
  // The array form of newer protocol versions: [join_ref, ref, topic, event, payload].
  if (message.is_array() && message.size() == 5)
    message = Json{{"join_ref", message[0]},
                   {"ref", message[1]},
                   {"topic", message[2]},
                   {"event", message[3]},
                   {"payload", message[4]}};
  if (!message.is_object()) return;
  const QString topic = textOf(message, "topic");
  const QString event = textOf(message, "event");
  const QString ref = textOf(message, "ref");
  const QString joinRef = textOf(message, "join_ref");
  const Json& payload = field(message, "payload");
  // This topic belongs to the connection and not to a channel. Only the answer to the latest
  // heartbeat clears the mark that onHeartbeat() checks.
  if (topic == QLatin1String("phoenix")) {
    if (event == kReply && !ref.isEmpty() && ref == pendingHeartbeat_) pendingHeartbeat_.clear();
    return;
  }
  // Weak pointers, because a handler run for one channel may destroy another. Leaving channels are
  // included since they wait for their leave to be answered.
  QList<QPointer<RealtimeChannel>> targets;
  for (auto* ch : channels_ + leaving_)
    if (ch->topic() == topic) targets << ch;
  for (const auto& ch : targets)
    if (ch) ch->handleMessage(event, payload, ref, joinRef);
}

// A heartbeat still unanswered at the next tick means the connection is dead: one sent at 30 s
// with a 30 s interval would be judged at 60 s.
void RealtimeClient::onHeartbeat() {
  if (!open_) return;
  if (!pendingHeartbeat_.isEmpty()) {
    qCWarning(lcRealtime) << "heartbeat not answered; reconnecting";
    socketLost(QStringLiteral("heartbeat timeout"));
    return;
  }
  // Also picks up a token that changed without an auth event reaching this client.
  refreshAccessToken();
  pendingHeartbeat_ = nextRef();
  send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object(), pendingHeartbeat_);
}

void RealtimeClient::socketLost(const QString& why) {
  // Read before dropSocket() clears it, so a connection attempt that never opened emits no change.
  const bool wasOpen = open_;
  qCDebug(lcRealtime) << "connection lost:" << why;
  // Dropped before the channels are told, so a handler that subscribes or sends finds the socket
  // closed and does not use the dead one.
  dropSocket(false);
  if (wasOpen) emit connectedChanged(false);
  QList<QPointer<RealtimeChannel>> targets;
  for (auto* ch : channels_ + leaving_) targets << ch;
  for (const auto& ch : targets)
    if (ch) ch->socketLost();
  if (socket_) return;  // a handler already opened a new one
  // Without a subscribed channel the client stays offline until the next subscribe().
  for (auto* ch : channels_)
    if (ch->subscribed_) {
      scheduleReconnect();
      return;
    }
}

void RealtimeClient::scheduleReconnect() {
  // A wait already running is kept, so repeated losses neither prolong it nor use up a back-off
  // step.
  if (reconnectTimer_.isActive()) return;
  reconnectTimer_.start(scaled(backoffStep(timing_.reconnectBackoff, reconnectAttempt_++)));
}

void RealtimeClient::closeSocketIfIdle() {
  // A channel that is leaving still needs the socket for its answer.
  if (!channels_.isEmpty() || !leaving_.isEmpty()) return;
  reconnectTimer_.stop();
  reconnectAttempt_ = 0;
  if (!socket_) return;
  const bool wasOpen = open_;
  dropSocket(true);
  qCDebug(lcRealtime) << "closed: no channel left";
  if (wasOpen) emit connectedChanged(false);
}

void RealtimeClient::dropSocket(bool graceful) {
  heartbeatTimer_.stop();
  pendingHeartbeat_.clear();
  open_ = false;
  if (!socket_) return;
  // Cleared before closing, so a handler called because of the close fails the current() check and
  // is not taken for a lost connection.
  QObject* socket = std::exchange(socket_, nullptr);
  net::netModule().closeWebSocket(socket, graceful);
}

}  // namespace tx
