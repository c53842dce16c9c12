#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace tx {

// What a channel reports to its owner's status callback.
enum class RealtimeStatus { Subscribed, ChannelError, TimedOut, Closed };
// "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED": the names the hosted service's clients use.
QString realtimeStatusName(RealtimeStatus status);

// Presence of a channel: presence key -> the metas tracked under it (each meta is the tracked
// payload plus the server's "phx_ref").
using PresenceState = QMap<QString, JsonList>;

struct RealtimeChannelOptions {
  // Key the server files this client's presence under; empty lets the server pick one per join.
  QString presenceKey;
  bool broadcastSelf = false;
  bool broadcastAck = false;
};

// Periods and limits of the realtime connection (each one scaled by tx::timeScale()).
struct RealtimeTiming {
  milliseconds heartbeatInterval{25000};
  milliseconds joinTimeout{10000};
  milliseconds pushTimeout{10000};
  milliseconds leaveTimeout{3000};
  // Waits before reconnecting a dropped socket and before rejoining a refused or timed-out
  // channel; the last entry repeats.
  std::vector<milliseconds> reconnectBackoff{milliseconds(1000), milliseconds(2000), milliseconds(5000),
                                             milliseconds(10000)};
  std::vector<milliseconds> rejoinBackoff{milliseconds(1000), milliseconds(2000), milliseconds(5000),
                                          milliseconds(10000)};
};

class RealtimeClient;

// One named channel on the shared realtime socket. Made by RealtimeClient::channel() and owned by
// the client until RealtimeClient::removeChannel() has finished with it. Handlers run on the UI
// thread; none of them runs once the channel's removal has started.
class RealtimeChannel : public QObject {
  Q_OBJECT
 public:
  enum class State { Closed, Joining, Joined, Errored, Leaving, Removed };

  using InsertHandler = std::function<void(const Json& record)>;
  using StatusHandler = std::function<void(RealtimeStatus status, const QString& reason)>;
  using PresenceSyncHandler = std::function<void(const PresenceState& state)>;

  ~RealtimeChannel() override;

  const QString& name() const { return name_; }
  QString topic() const { return QStringLiteral("realtime:") + name_; }
  State state() const { return state_; }
  const RealtimeChannelOptions& options() const { return options_; }

  // Row inserts of schema.table; filter is empty or "<column>=eq.<value>" (the change feed's
  // filter syntax). Register before subscribe(): the server learns the list at join time.
  RealtimeChannel& onInsert(const QString& schema, const QString& table, const QString& filter, InsertHandler handler);
  // Called with the merged presence state after every state or diff the server sends.
  RealtimeChannel& onPresenceSync(PresenceSyncHandler handler);
  // Joins now (opening the socket when needed) and again after every reconnect; the status
  // callback hears Subscribed after each successful join.
  RealtimeChannel& subscribe(StatusHandler onStatus = {});

  // Presence of this client on the channel; the reply is awaited. Before the join is confirmed
  // the push waits for it (within the push time limit).
  QCoro::Task<> track(Json payload);
  QCoro::Task<> untrack();

  const PresenceState& presenceState() const { return presence_; }

 private:
  friend class RealtimeClient;
  struct Binding {
    QString event;
    QString schema;
    QString table;
    QString filter;
    InsertHandler handler;
    std::optional<qint64> serverId;
    // Events already handed to this binding, so a redelivery after a rejoin is dropped.
    QSet<QString> seen;
    QQueue<QString> seenOrder;
  };
  struct Buffered {
    QString event;
    Json payload;
    Completer<Json> reply;
  };
  using ReplyHandler = std::function<void(const QString& status, const Json& response)>;
  struct Pending {
    ReplyHandler onReply;
    std::function<void(std::exception_ptr)> onLost;  // the socket or the channel went away first
  };

  RealtimeChannel(RealtimeClient& client, QString name, RealtimeChannelOptions options);

  Completer<Json> push(const QString& event, const Json& payload);
  QCoro::Task<> pushAndWait(QString event, Json payload);
  bool wantsJoin() const { return subscribed_ && (state_ == State::Closed || state_ == State::Errored); }
  void sendJoin();
  void sendNow(const QString& event, const Json& payload, Completer<Json> reply);
  Json joinPayload() const;
  void onJoinReply(const QString& status, const Json& response);
  void onJoinTimeout();
  void scheduleRejoin();
  void joinFailed(RealtimeStatus status, const QString& reason);
  void socketLost();
  void failPending(const std::exception_ptr& error);
  // Starts the removal; the completer finishes when the server confirmed the leave (or there is
  // nothing to leave).
  Completer<void> beginLeave();
  void finishLeave();
  void handleMessage(const QString& event, const Json& payload, const QString& ref, const QString& joinRef);
  void handleChange(const Json& payload);
  void handlePresenceState(const Json& payload);
  void handlePresenceDiff(const Json& payload);
  void firePresenceSync();
  void report(RealtimeStatus status, const QString& reason = {});

  RealtimeClient& client_;
  QString name_;
  RealtimeChannelOptions options_;
  State state_ = State::Closed;
  bool subscribed_ = false;
  QString joinRef_;
  QString joinToken_;           // the access token the server last heard on this channel
  quint64 joinedOnSocket_ = 0;  // socket generation the last join went out on
  int rejoinAttempt_ = 0;
  QTimer joinTimer_;
  QTimer rejoinTimer_;
  QList<Binding> bindings_;
  StatusHandler statusHandler_;
  PresenceSyncHandler presenceHandler_;
  PresenceState presence_;
  QHash<QString, Pending> pending_;  // by push ref
  QList<Buffered> buffered_;         // pushes waiting for the join
  QString leaveRef_;
  Completer<void> left_;
};

// The realtime side of the backend client: one websocket for all channels, opened when the first
// channel subscribes and closed once the last one is removed, kept alive by heartbeats and
// reconnected with back-off (every channel rejoins). A new access token is pushed to every joined
// channel.
class RealtimeClient : public QObject {
  Q_OBJECT
 public:
  RealtimeClient(QString baseUrl, QString apiKey, QObject* parent = nullptr);
  ~RealtimeClient() override;

  // "<base>/realtime/v1/websocket?apikey=<key>&vsn=1.0.0" with ws/wss; carries the key, so it is
  // never logged.
  QUrl endpoint() const;

  // Where the join and refresh pushes read the access token from; an empty token means the
  // publishable key (an anonymous caller).
  void setAccessTokenProvider(std::function<QString()> provider);
  // Pushes the provider's token to every joined channel when it differs from the one last sent.
  void refreshAccessToken();

  void setTiming(RealtimeTiming timing) { timing_ = std::move(timing); }
  const RealtimeTiming& timing() const { return timing_; }

  // A new channel; a name already in use gives a second, independent channel.
  RealtimeChannel& channel(const QString& name, RealtimeChannelOptions options = {});
  // Stops every callback of the channel at once, leaves it on the server (waiting for the reply
  // within the leave limit), then frees it; the socket closes when it was the last channel.
  QCoro::Task<> removeChannel(RealtimeChannel* channel);
  QCoro::Task<> removeChannel(RealtimeChannel& channel) { return removeChannel(&channel); }
  QCoro::Task<> removeAllChannels();
  // Channels not being removed, in creation order.
  QList<RealtimeChannel*> channels() const;

  bool isConnected() const { return open_; }

 signals:
  void connectedChanged(bool connected);

 private:
  friend class RealtimeChannel;
  QString nextRef();
  QString currentToken() const;
  quint64 socketGeneration() const { return generation_; }
  void send(const QString& topic, const QString& event, const Json& payload, const QString& ref,
            const QString& joinRef = {});
  void ensureSocket();
  void onConnected();
  void onMessage(const QString& text);
  void onHeartbeat();
  void socketLost(const QString& why);
  void scheduleReconnect();
  void closeSocketIfIdle();
  void dropSocket(bool graceful);

  QString baseUrl_;
  QString apiKey_;
  std::function<QString()> tokenProvider_;
  QString lastToken_;
  RealtimeTiming timing_;
  QObject* socket_ = nullptr;  // the network module's websocket
  bool open_ = false;
  quint64 generation_ = 0;
  quint64 refCounter_ = 0;
  QString pendingHeartbeat_;
  QTimer heartbeatTimer_;
  QTimer reconnectTimer_;
  int reconnectAttempt_ = 0;
  QList<RealtimeChannel*> channels_;
  QList<RealtimeChannel*> leaving_;
  AliveToken alive_;
};

}  // namespace tx
