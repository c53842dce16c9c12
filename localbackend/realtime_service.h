#pragma once

#include "localbackend/types.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace lb {

class LocalBackend;

// The realtime endpoint (/realtime/v1/websocket): Phoenix channels as the hosted service speaks
// them (serializer 1.0.0 objects, 2.0.0 arrays). Joins with postgres_changes bindings and an access
// token, row inserts fanned out to the bindings whose table and filter match, presence with
// presence_state and presence_diff, broadcast relay (binary frames on 2.0.0, and over HTTP at
// /realtime/v1/api/broadcast), heartbeats, access token updates and leaves.
class RealtimeService : public QObject {
  Q_OBJECT
 public:
  // Resolves an access token that is not the publishable key; none refuses it.
  using TokenVerifier = std::function<std::optional<Caller>(const QString& token)>;

  explicit RealtimeService(LocalBackend& backend);
  ~RealtimeService() override;

  // The HTTP side: 101 for a websocket upgrade it will take, an error reply otherwise.
  Reply handle(const Request& request, const Caller& caller);
  // Takes over an upgraded socket.
  void accept(std::unique_ptr<QWebSocket> socket);

  // Fans a row inserted into schema.table out to every matching subscription. The database's
  // insert observer calls this; tests may too.
  void broadcastInsert(const QString& table, const Json& row, const QString& schema = QStringLiteral("public"));

  // ---- switches and views for tests ----
  // Aborts every socket at once, as a network drop would.
  void dropAllSockets();
  // When off, heartbeats go unanswered (a silently dead connection).
  void setAnswerHeartbeats(bool answer) { answerHeartbeats_ = answer; }
  // When off, joins are recorded but never answered.
  void setAnswerJoins(bool answer) { answerJoins_ = answer; }
  // Replaces the check of access tokens (by default the auth service's).
  void setTokenVerifier(TokenVerifier verifier) { verifier_ = std::move(verifier); }
  // Who may join a channel, track a presence in it or broadcast to it (action "join", "track" or
  // "broadcast"; for "track" the payload is the presence sent). Without one, anyone may.
  using ChannelRule =
      std::function<bool(const Caller& caller, const QString& channel, const QString& action, const Json& payload)>;
  void setChannelRule(ChannelRule rule) { channelRule_ = std::move(rule); }
  // Sends one message to every subscription of a channel, as the server would.
  void pushToChannel(const QString& channelName, const QString& event, const Json& payload);

  int socketCount() const;
  int connectionsAccepted() const { return accepted_; }
  // Subscriptions joined to the channel, over all sockets.
  int memberCount(const QString& channelName) const;
  // Every message received, in order, as {topic, event, payload, ref, join_ref}; filtered by event.
  QList<Json> received(const QString& event = {}) const;
  void clearReceived() { received_.clear(); }

 signals:
  void messageReceived(const QString& topic, const QString& event);

 private:
  struct Connection;
  struct Subscription;
  struct Binding;

  void onText(int connection, const QString& text);
  void onBinary(int connection, const QByteArray& frame);
  void onMessage(int connection, Json message);
  void onClosed(int connection);
  void send(Connection& c, const QString& topic, const QString& event, const Json& payload, const Json& ref,
            const QString& joinRef);
  void reply(Connection& c, const QString& topic, const Json& ref, const QString& joinRef, const QString& status,
             const Json& response);
  void join(Connection& c, const QString& topic, const Json& payload, const Json& ref, const QString& joinRef);
  void leave(Connection& c, const QString& topic, bool notifyClient);
  void presence(Connection& c, Subscription& s, const Json& payload, const Json& ref);
  void broadcast(Connection& c, Subscription& s, const Json& payload, const Json& ref,
                 const std::optional<QByteArray>& binary);
  void relay(const QString& topic, const Json& payload, const std::optional<QByteArray>& binary, Connection* sender);
  Reply restBroadcast(const Request& request, const Caller& caller);
  bool channelAllows(const Caller& caller, const QString& topic, const char* action, const Json& payload) const;
  void accessToken(Connection& c, Subscription& s, const Json& payload);
  void presenceDiff(const QString& topic, const Json& joins, const Json& leaves);
  void dropRevoked(const QString& topic);
  Json presenceState(const QString& topic) const;
  std::optional<Caller> callerFor(const QString& token) const;

  LocalBackend& backend_;
  TokenVerifier verifier_;
  ChannelRule channelRule_;
  bool answerHeartbeats_ = true;
  bool answerJoins_ = true;
  bool dropping_ = false;
  int nextConnection_ = 1;
  int accepted_ = 0;
  qint64 nextBindingId_ = 17000001;
  quint64 nextPresenceRef_ = 1;
  std::map<int, std::unique_ptr<Connection>> connections_;
  QList<Json> received_;
};

}  // namespace lb
