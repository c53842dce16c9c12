#pragma once

#include "platform/backend/realtime.h"
#include "platform/json/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace tx {
class BackendClient;
}

// One realtime channel held for a page or a listener: the owner's child, so it leaves the channel
// when the owner goes (or on leave()). Events reach the owner on the owner's thread, and none
// after the leave has begun. Reconnects, rejoins and new access tokens are the realtime client's
// business; the subscription only joins again where the client gives a channel up: a channel the
// server closed (a token it refused) joins again after the next sign-in or token refresh.
//
//   auto* feed = new ChannelSubscription(client, "course-chat-7", this);
//   feed->onInsert("public", "course_chat_messages", "course_id=eq.7", [this](const Json& row) { add(row); })
//       .join();
class ChannelSubscription : public QObject {
  Q_OBJECT
 public:
  using InsertHandler = std::function<void(const tx::Json& row)>;
  using PresenceHandler = std::function<void(const tx::PresenceState& state)>;

  // Nothing is sent before join().
  ChannelSubscription(tx::BackendClient& client, const QString& name, QObject* owner,
                      tx::RealtimeChannelOptions options = {});
  ~ChannelSubscription() override;

  // Row inserts of schema.table; filter is empty or "<column>=eq.<value>". Before join().
  ChannelSubscription& onInsert(const QString& schema, const QString& table, const QString& filter,
                                InsertHandler handler);
  // The merged presence state after every change the server sends. Before join().
  ChannelSubscription& onPresenceSync(PresenceHandler handler);
  // Joins the channel; later calls do nothing.
  ChannelSubscription& join();
  // Stops every event at once and leaves the channel; completes when the server confirmed the
  // leave (or within the client's leave limit). The subscription may be deleted meanwhile.
  QCoro::Task<> leave();

  // This client's presence on the channel (the reply is awaited).
  QCoro::Task<> track(tx::Json payload);
  // Takes this client's presence off the channel (the reply is awaited).
  QCoro::Task<> untrack();

  const QString& name() const { return name_; }
  // The server confirmed the last join and has not dropped it since.
  bool isJoined() const { return joined_; }
  bool hasLeft() const { return left_; }

 signals:
  // Every status the channel reports: Subscribed after each join (again after a rejoin),
  // ChannelError while the connection is lost, Closed when the server ended the channel.
  void statusChanged(tx::RealtimeStatus status, const QString& reason);

 private:
  // Runs `event` on this object's thread while the subscription stands.
  void deliver(std::function<void()> event);
  tx::RealtimeChannel::StatusHandler statusHandler();
  void onStatus(tx::RealtimeStatus status, const QString& reason);
  void rejoinIfClosed();

  QPointer<tx::BackendClient> client_;
  QPointer<tx::RealtimeChannel> channel_;
  QString name_;
  bool joinAsked_ = false;
  bool joined_ = false;
  bool closedByServer_ = false;
  bool left_ = false;
};
