#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/course_chat/presentation/course_chat_composer.h"
#include "app/features/course_chat/presentation/course_chat_session.h"

#include <QWidget>
#include <optional>

class AppBar;
class CourseChatFiles;
class CourseChatModeration;
namespace tx {
class UrlLauncher;
}

// The banners over the chat's list: the members online with the user's role, and the chat's state.
struct CourseChatBanners {
  QFrame* online = nullptr;
  QLabel* onlineText = nullptr;
  QLabel* role = nullptr;
  QFrame* disabled = nullptr;
  QFrame* paused = nullptr;
  QFrame* frozen = nullptr;
};

// The group chat of one course, for its teacher (the owner), its students and the moderators the
// owner appoints. It works out what the signed-in user may do, shows the newest messages in a
// list that stays smooth with thousands, adds messages as the live feed "course-chat-<id>" brings
// them (never reloading the list), counts the members online on "course-chat-presence-<id>",
// sends texts and files, and gives the owner and the moderators their management dialogs.
//
// Its parts: the session (rights, names, files, channels and the loads), the composer (writing and
// sending), the files (opening attachments) and the moderation (deletion and the dialogs); the
// page itself lays them out and shows the state.
class StudentCourseChatPage : public QWidget {
  Q_OBJECT
 public:
  StudentCourseChatPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);
  ~StudentCourseChatPage() override;

  bool isLoading() const;
  bool isSending() const { return composer->isSending(); }
  bool isUploading() const { return composer->isUploading(); }
  const std::optional<QString>& errorText() const { return error; }
  const CourseChatRights& rights() const { return session->rights(); }
  const ChatBubbleContext& bubbleContext() const { return session->context(); }
  ConversationModel* messages() const { return session->conversation()->model(); }
  ConversationFeed* feedOfMessages() const { return session->conversation(); }
  ConversationView* messageList() const { return list; }
  const QSet<QString>& onlineIds() const { return session->onlineIds(); }
  ChannelSubscription* messageFeed() const { return session->conversation()->subscription(); }
  ChannelSubscription* presence() const { return session->presence(); }
  ConversationDelegate* delegate() const { return list->bubbles(); }
  // The selectable text laid over a message.
  MessageTextSelector* selectableText() const { return list->selector(); }
  // Live rows still waiting for their names and attachments.
  int pendingLiveRows() const { return session->conversation()->pendingLiveRows(); }
  // A batch of live rows is still reading its names and attachments.
  bool isTakingLive() const { return session->conversation()->isTakingLive(); }

  // The page's operations, as its controls start them (the management dialogs: CourseChatModeration).
  void sendMessage() { composer->sendMessage(); }
  void pickAndUploadAttachment() { composer->pickAndUploadAttachment(); }
  void openAttachment(const ChatAttachmentRow& attachment);
  // Puts the message's text on the clipboard (the bubble's menu).
  void copyMessageText(const MessageRow& message);
  void deleteMessage(const MessageRow& message);

 private:
  void initializeChat();
  AppBar* makeBar(const QString& courseTitle);
  void makeList(tx::UrlLauncher& launcher);
  void render();

  std::optional<QString> error;
  CourseChatSession* session = nullptr;
  CourseChatComposer* composer = nullptr;
  CourseChatFiles* files = nullptr;
  CourseChatModeration* moderation = nullptr;
  PageLoad* load = nullptr;
  ConversationView* list = nullptr;
  PageBody* body = nullptr;
  QStackedWidget* content = nullptr;
  QWidget* emptyView = nullptr;
  QToolButton* manageButton = nullptr;
  QToolButton* refreshButton = nullptr;
  CourseChatBanners banners;
};
