#include "app/features/course_chat/presentation/course_chat_session.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/errors/settled.h"
#include "app/core/widgets/page_load.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCourseChat)

namespace {
// A read whose failure only costs what it would have added (a name, a file, a role): it is logged,
// and the chat goes on without it.
template <class T>
QCoro::Task<std::optional<T>> optionalRead(QCoro::Task<T> task, const char* what) {
  Settled<T> got = co_await settle(std::move(task));
  if (!got.ok())
    qCDebug(lcCourseChat).noquote() << QString::fromLatin1(what) + QStringLiteral(" failed: ") + got.failure;
  co_return std::move(got.value);
}

// The channel's removal follows at once and may cut the untrack's reply short: the leave takes
// the presence off all the same.
QCoro::Task<> untrackQuietly(QCoro::Task<> untrack) { co_await failureOf(std::move(untrack)); }
}  // namespace

CourseChatSession::CourseChatSession(std::shared_ptr<CourseChatRepository> repository, QString courseId,
                                     const tx::Clock& clock, QWidget* page)
    : QObject(page), repository_(std::move(repository)), courseId_(std::move(courseId)), clock_(clock) {
  userId_ = repository_->currentUserId();
  context_.currentUserId = userId_;
  ConversationFeed::Source source = repository_->messageSource(courseId_);
  source.lookUpSenders = [this](ConversationFeed::MessageKeys keys) { return lookUp(std::move(keys)); };
  conversation_ = new ConversationFeed(std::move(source), this);
  load_ = new PageLoad(page, [this] { emit changed(); });
  // It still asks the page whether to apply, and goes with the session it applies to.
  load_->setParent(this);
}

CourseChatSession::~CourseChatSession() {
  load_->cancel();
  // The channels leave with their subscriptions (children of this) without being waited for; the
  // user's presence is taken off first.
  if (presence_ && presence_->isJoined()) tx::detach(untrackQuietly(presence_->untrack()), "chat presence untrack");
}

int CourseChatSession::onlineCount() const { return online_.isEmpty() && !userId_.isEmpty() ? 1 : int(online_.size()); }

void CourseChatSession::reload() {
  error_.reset();
  load_->start<Answer>(
      read(), [this](Answer answer) { adopt(std::move(answer)); },
      [this](const std::exception& e) { error_ = AppErrorMessage::safeMessage(e); });
}

bool CourseChatSession::isLoading() const { return load_->isBusy(); }

QCoro::Task<CourseChatSession::Answer> CourseChatSession::read() {
  if (userId_.isEmpty()) throw tx::StateError(QStringLiteral("No signed-in user."));
  QPointer<ConversationFeed> conversation(conversation_);
  auto repo = repository_;
  const QString course = courseId_;
  Answer answer;
  answer.rights = co_await repo->loadRights(course);
  answer.moderators = co_await optionalRead(repo->moderatorIds(course), "Chat moderators read");
  if (!conversation) throw tx::StateError(QStringLiteral("The chat has closed."));
  answer.messages = co_await conversation->read();
  co_return answer;
}

void CourseChatSession::adopt(Answer answer) {
  setRights(answer.rights);
  if (answer.moderators) context_.moderatorIds = *answer.moderators;
  conversation_->adopt(std::move(answer.messages));
  tx::detach(openChannels(), "course chat channels");
}

void CourseChatSession::setRights(const CourseChatRights& rights) {
  rights_ = rights;
  context_.teacherId = rights.teacherId;
  context_.isOwner = rights.isOwner;
  context_.isModerator = rights.isModerator;
}

QCoro::Task<ConversationFeed::Apply> CourseChatSession::lookUp(ConversationFeed::MessageKeys keys) {
  QPointer<CourseChatSession> self(this);
  auto repo = repository_;
  QStringList senders;
  for (const QString& sender : keys.senders)
    if (!context_.names.contains(sender)) senders << sender;
  const QStringList ids = keys.ids;
  // The two reads go out together: a batch waits for the slower one, not for both in turn.
  auto found = co_await tx::whenAll(optionalRead(repo->profileNames(senders), "Chat names read"),
                                    optionalRead(repo->attachmentsOf(courseId_, ids), "Chat attachments read"));
  if (!self) co_return ConversationFeed::Apply{};
  QHash<QString, QString> names = std::get<0>(found).value_or(QHash<QString, QString>{});
  std::optional<ChatAttachments> groups = std::move(std::get<1>(found));
  co_return [this, names, groups, ids] {
    // Names of senders already shown change rows already measured.
    if (!names.isEmpty()) {
      context_.names.insert(names);
      emit namesLearned();
    }
    // What a failed read would have shown is kept.
    if (!groups) return;
    for (const QString& id : ids) context_.attachments.remove(id);
    for (auto it = groups->cbegin(); it != groups->cend(); ++it) context_.attachments.insert(it.key(), it.value());
  };
}

QCoro::Task<> CourseChatSession::openChannels() {
  QPointer<CourseChatSession> self(this);
  co_await conversation_->listen();
  if (!self) co_return;
  delete std::exchange(presence_, nullptr);
  presence_ = repository_->presenceChannel(courseId_, this, [this](const QSet<QString>& ids) {
    online_ = ids;
    emit changed();
    tx::detach(fillNames(QStringList(ids.cbegin(), ids.cend())), "chat presence names");
  });
  connect(presence_, &ChannelSubscription::statusChanged, this, [this](tx::RealtimeStatus status) {
    if (status != tx::RealtimeStatus::Subscribed || userId_.isEmpty() || !presence_) return;
    tx::detach(CourseChatRepository::trackPresence(presence_, userId_, clock_.nowUtc()), "chat presence track");
  });
  presence_->join();
}

QCoro::Task<> CourseChatSession::fillNames(QStringList ids) {
  QPointer<CourseChatSession> self(this);
  QStringList unknown;
  for (const QString& id : ids)
    if (!id.isEmpty() && !context_.names.contains(id)) unknown << id;
  if (unknown.isEmpty()) co_return;
  auto repo = repository_;
  const std::optional<QHash<QString, QString>> names =
      co_await optionalRead(repo->profileNames(unknown), "Chat names read");
  if (!self || !names || names->isEmpty()) co_return;
  context_.names.insert(*names);
  emit bubblesChanged();
}

QCoro::Task<> CourseChatSession::reloadRights() {
  QPointer<CourseChatSession> self(this);
  auto repo = repository_;
  const CourseChatRights fresh = co_await repo->loadRights(courseId_);
  if (!self) co_return;
  setRights(fresh);
  emit bubblesChanged();
  emit changed();
}

// A change is saved when this runs: the rights are read again, and a failure to is only told, as
// the text the change's message adds, never as a refused change.
QCoro::Task<std::optional<QString>> CourseChatSession::reloadRightsAfterSave() {
  co_return co_await failureOf(reloadRights());
}
