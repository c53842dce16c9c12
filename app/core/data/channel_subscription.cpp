/*
 * Wraps one realtime channel so that its callbacks run on this object's thread and stop once it
 * has left. Handlers are registered first, then join() subscribes; each callback passes through
 * deliver(), which drops it after left_ is set. Status reports set joined_ and closedByServer_,
 * and the latter lets a sign-in or token refresh subscribe again. leave() or the destructor gives
 * the channel back to the client.
 */
#include "app/core/data/channel_subscription.h"

#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"

#include <QThread>

using tx::Json;

ChannelSubscription::ChannelSubscription(tx::BackendClient& client, const QString& name, QObject* owner,
                                         tx::RealtimeChannelOptions options)
    : QObject(owner), client_(&client), channel_(&client.channel(name, std::move(options))), name_(name) {
  connect(&client.auth(), &tx::AuthClient::authStateChanged, this, [this](tx::AuthClient::Event event) {
    if (event == tx::AuthClient::Event::SignedIn || event == tx::AuthClient::Event::TokenRefreshed) rejoinIfClosed();
  });
}

ChannelSubscription::~ChannelSubscription() {
  // The removal stops the channel's callbacks before it returns; the leave finishes on its own.
  if (channel_ && client_) tx::detach(client_->removeChannel(channel_.data()), "channel subscription");
}

// On the object's own thread the event runs at once, inside the channel's callback; from another
// thread it is queued to this one.
void ChannelSubscription::deliver(std::function<void()> event) {
  if (left_) return;
  if (QThread::currentThread() == thread()) {
    event();
    return;
  }
  QPointer<ChannelSubscription> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, event = std::move(event)] {
        // Checked again because the leave may begin after the event was queued and before it runs.
        if (self && !self->left_) event();
      },
      Qt::QueuedConnection);
}

ChannelSubscription& ChannelSubscription::onInsert(const QString& schema, const QString& table, const QString& filter,
                                                   InsertHandler handler) {
  if (!channel_) return *this;
  QPointer<ChannelSubscription> self(this);
  channel_->onInsert(schema, table, filter, [self, handler = std::move(handler)](const Json& row) {
    // The row is copied into the event, as a queued one runs after the callback's reference has
    // ended.
    if (self && handler) self->deliver([handler, row] { handler(row); });
  });
  return *this;
}

ChannelSubscription& ChannelSubscription::onPresenceSync(PresenceHandler handler) {
  if (!channel_) return *this;
  QPointer<ChannelSubscription> self(this);
  channel_->onPresenceSync([self, handler = std::move(handler)](const tx::PresenceState& state) {
    if (self && handler) self->deliver([handler, state] { handler(state); });
  });
  return *this;
}

ChannelSubscription& ChannelSubscription::join() {
  // joinAsked_ is not reset, so a second join() cannot subscribe twice; a rejoin goes through
  // rejoinIfClosed() instead.
  if (!channel_ || joinAsked_ || left_) return *this;
  joinAsked_ = true;
  channel_->subscribe(statusHandler());
  return *this;
}

tx::RealtimeChannel::StatusHandler ChannelSubscription::statusHandler() {
  QPointer<ChannelSubscription> self(this);
  return [self](tx::RealtimeStatus status, const QString& reason) {
    if (self) self->deliver([self, status, reason] { self->onStatus(status, reason); });
  };
}

void ChannelSubscription::onStatus(tx::RealtimeStatus status, const QString& reason) {
  // Any other status clears the flag, so a lost connection counts as not joined until Subscribed
  // comes again.
  joined_ = status == tx::RealtimeStatus::Subscribed;
  // The client rejoins after errors and timeouts by itself, but a channel the server closed stays
  // closed until someone asks again.
  closedByServer_ = status == tx::RealtimeStatus::Closed;
  emit statusChanged(status, reason);
}

void ChannelSubscription::rejoinIfClosed() {
  if (!closedByServer_ || left_ || !channel_) return;
  // Cleared before subscribing, so that a second refresh arriving ahead of the new status does not
  // subscribe again. Another Closed sets it anew.
  closedByServer_ = false;
  channel_->subscribe(statusHandler());
}

QCoro::Task<> ChannelSubscription::leave() {
  left_ = true;
  joined_ = false;
  QPointer<tx::BackendClient> client = client_;
  QPointer<tx::RealtimeChannel> channel = channel_;
  // With the member empty, a second leave() completes at once and the destructor does not remove
  // the channel again.
  channel_.clear();
  // Nothing of this object is touched from here on: it may go while the leave is under way.
  if (client && channel) co_await client->removeChannel(channel.data());
}

QCoro::Task<> ChannelSubscription::track(Json payload) {
  // This is no coroutine, so the exception leaves the call itself, before there is a task to
  // await. The same holds for untrack().
  if (!channel_ || left_) throw tx::StateError(QStringLiteral("The realtime channel has been left."));
  return channel_->track(std::move(payload));
}

QCoro::Task<> ChannelSubscription::untrack() {
  if (!channel_ || left_) throw tx::StateError(QStringLiteral("The realtime channel has been left."));
  return channel_->untrack();
}
