#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/features/course_chat/presentation/chat_bubble_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

class ChannelSubscription;
class PageLoad;
class QWidget;
namespace tx {
class Clock;
}

// What the course chat knows apart from its widgets: the signed-in user's rights, the names, roles
// and files the bubbles show, the members online, the conversation itself and its two channels.
// It loads and reloads them, with whether a load runs and how the last one failed; the page shows
// them.
class CourseChatSession : public QObject {
  Q_OBJECT
 public:
  // The loads are tied to the page: they stop touching anything once it is gone.
  CourseChatSession(std::shared_ptr<CourseChatRepository> repository, QString courseId, const tx::Clock& clock,
                    QWidget* page);
  ~CourseChatSession() override;

  const std::shared_ptr<CourseChatRepository>& repository() const { return repository_; }
  const QString& courseId() const { return courseId_; }
  const QString& userId() const { return userId_; }
  const CourseChatRights& rights() const { return rights_; }
  ChatBubbleContext& context() { return context_; }
  const ChatBubbleContext& context() const { return context_; }
  ConversationFeed* conversation() const { return conversation_; }
  ChannelSubscription* presence() const { return presence_; }
  const QSet<QString>& onlineIds() const { return online_; }
  // The members online as the banner counts them: the user alone before the channel has told.
  int onlineCount() const;

  // The whole (re)load: rights, moderators, the newest messages with their names and files, then
  // the channels joined anew. A load started while one runs takes its place.
  void reload();
  bool isLoading() const;
  // What the last load's failure says; none once a load has begun again.
  const std::optional<QString>& error() const { return error_; }
  // The rights read again after a saved change; what the failure says when they could not be.
  QCoro::Task<std::optional<QString>> reloadRightsAfterSave();

 signals:
  // A load began or ended, or the rights or the members online changed: the page shows them.
  void changed();
  // What the bubbles show changed (names, roles, files): they are measured again.
  void bubblesChanged();
  // Names came in with rows on their way in: the bubbles already measured are measured again.
  void namesLearned();

 private:
  // What one whole load read, for adopt().
  struct Answer {
    CourseChatRights rights{};
    std::optional<QSet<QString>> moderators{};
    ConversationFeed::Page messages{};
  };
  // Touches nothing shown; the page may close while it runs.
  QCoro::Task<Answer> read();
  // Shows what read() gave and joins the channels.
  void adopt(Answer answer);
  void setRights(const CourseChatRights& rights);
  QCoro::Task<ConversationFeed::Apply> lookUp(ConversationFeed::MessageKeys keys);
  QCoro::Task<> openChannels();
  QCoro::Task<> fillNames(QStringList ids);
  QCoro::Task<> reloadRights();

  std::shared_ptr<CourseChatRepository> repository_;
  QString courseId_;
  QString userId_;
  const tx::Clock& clock_;
  CourseChatRights rights_;
  ChatBubbleContext context_;
  QSet<QString> online_;
  ConversationFeed* conversation_ = nullptr;
  ChannelSubscription* presence_ = nullptr;
  PageLoad* load_ = nullptr;
  std::optional<QString> error_;
};
