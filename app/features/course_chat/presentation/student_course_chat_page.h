#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/core/data/conversation_feed.h"
#include "app/core/widgets/conversation_view.h"
#include "app/features/course_chat/presentation/chat_bubble_text.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ChatModeratorsDialog;
namespace tx {
class Clock;
class UrlLauncher;
}  // namespace tx

// The group chat of one course, for its teacher (the owner), its students and the moderators the
// owner appoints. It works out what the signed-in user may do, shows the newest messages in a
// list that stays smooth with thousands, adds messages as the live feed "course-chat-<id>" brings
// them (never reloading the list), counts the members online on "course-chat-presence-<id>",
// sends texts and files, and gives the owner and the moderators their management dialogs.
class StudentCourseChatPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxMessageLength = 10000;

  StudentCourseChatPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);
  ~StudentCourseChatPage() override;

  const QString& courseId() const { return courseId_; }
  const QString& courseTitle() const { return courseTitle_; }
  bool isLoading() const;
  bool isSending() const { return sending; }
  bool isUploading() const { return uploading; }
  const std::optional<QString>& errorText() const { return error; }
  const CourseChatRights& rights() const { return rights_; }
  const ChatBubbleContext& bubbleContext() const { return context; }
  ConversationModel* messages() const { return conversation->model(); }
  ConversationFeed* feedOfMessages() const { return conversation; }
  ConversationView* messageList() const { return list; }
  const QSet<QString>& onlineIds() const { return online; }
  // The number the online banner shows.
  int onlineCount() const;
  ChannelSubscription* messageFeed() const { return conversation->subscription(); }
  ChannelSubscription* presence() const { return presenceFeed; }
  ConversationDelegate* delegate() const { return list->bubbles(); }
  // The selectable text laid over a message.
  MessageTextSelector* selectableText() const { return list->selector(); }
  // Live rows still waiting for their names and attachments.
  int pendingLiveRows() const { return conversation->pendingLiveRows(); }
  // A batch of live rows is still reading its names and attachments.
  bool isTakingLive() const { return conversation->isTakingLive(); }

  // The page's operations, as its controls start them.
  void initializeChat();
  void sendMessage();
  void pickAndUploadAttachment();
  void openAttachment(const tx::Json& attachment);
  // Puts the message's text on the clipboard (the bubble's menu).
  void copyMessageText(const tx::Json& row);
  void deleteMessage(const tx::Json& row);
  void showChatSettings();
  void showManageMembers();
  void showManageAdmins();

 private:
  struct SignedLink {
    QString url;
    QDateTime signedAt;
  };

  QCoro::Task<> openChannels();
  QCoro::Task<> reloadRights();
  QCoro::Task<std::optional<QString>> reloadRightsAfterSave();
  QCoro::Task<> fillNames(QStringList ids);
  // The names and attachments of rows the conversation is about to show, read in one batch.
  QCoro::Task<ConversationFeed::Apply> lookUpRows(tx::JsonList rows);
  void storeAttachments(const QStringList& ids, const QHash<QString, tx::JsonList>& groups);
  void onPresenceStatus();

  QCoro::Task<> send(QString text);
  QCoro::Task<> upload();
  QCoro::Task<> sendWithAttachment(QString text, QString displayName, QByteArray bytes);
  QCoro::Task<> open(tx::Json attachment);
  QCoro::Task<std::optional<QString>> signedUrl(tx::Json attachment);
  QCoro::Task<> remove(tx::Json row);
  QCoro::Task<> deleteAndForget(QString id, std::shared_ptr<QString> worded);
  QCoro::Task<> saveSettings(QPointer<class ChatSettingsDialog> dialog);
  QCoro::Task<> manageMembers();
  QCoro::Task<> freeze(QString studentId, QString name, bool frozen);
  QCoro::Task<> loadAllStudents(QPointer<ChatModeratorsDialog> dialog);
  QCoro::Task<> assign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name);
  QCoro::Task<> unassign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name);
  QCoro::Task<> writeModerator(QPointer<ChatModeratorsDialog> dialog, QString id, bool moderator,
                               std::function<QCoro::Task<>()> change, QString failureLead, QString successText);
  void showModerators(QPointer<ChatModeratorsDialog> dialog);

  void showMessage(const QString& text);
  void render();
  void repaintBubbles();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QDialog> membersDialog;

  std::shared_ptr<CourseChatRepository> repository;
  tx::UrlLauncher& launcher;
  const tx::Clock& clock;
  AppServices& services;
  QString courseId_;
  QString courseTitle_;
  QString userId;

  bool sending = false;
  bool uploading = false;
  std::optional<QString> error;
  CourseChatRights rights_;
  ChatBubbleContext context;
  QSet<QString> online;
  QHash<QString, SignedLink> links;

  PageLoad* load = nullptr;
  ChannelSubscription* presenceFeed = nullptr;
  ConversationFeed* conversation = nullptr;
  ConversationView* list = nullptr;
  PageBody* body = nullptr;
  QStackedWidget* content = nullptr;
  QWidget* emptyView = nullptr;
  QToolButton* manageButton = nullptr;
  QToolButton* refreshButton = nullptr;
  QFrame* onlineBanner = nullptr;
  QLabel* onlineText = nullptr;
  QLabel* roleText = nullptr;
  QFrame* disabledBanner = nullptr;
  QFrame* pausedBanner = nullptr;
  QFrame* frozenBanner = nullptr;
  QWidget* composer = nullptr;
  IconButton* attachButton = nullptr;
  QPlainTextEdit* input = nullptr;
  IconButton* sendButton = nullptr;
};
