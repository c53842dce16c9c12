#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class ConversationFeed;
class ConversationModel;
class ConversationView;
class PrivateMessagingRepository;
namespace tx {
class UrlLauncher;
}

// One private conversation between a course's teacher and one of its students: the newest page of
// messages, oldest first, older pages as the user scrolls up, new ones as they are inserted (the
// live feed "private-messages-<id>"), and a field to write and send. A message can arrive twice,
// in the insert's reply and on the feed, in either order: it is shown once, known by its id. A
// message that arrives while the page loads stays when the load's answer comes in.
class PrivateConversationPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString loadFailedText = QStringLiteral("تعذر تحميل الرسائل. تحقق من صلاحيات القراءة.");
  static inline const QString sendFailedText = QStringLiteral("تعذر إرسال الرسالة. تحقق من صلاحية الإرسال والاتصال.");

  PrivateConversationPage(AppServices& services, QString conversationId, QString otherName, QString courseTitle,
                          QWidget* parent = nullptr);
  ~PrivateConversationPage() override;

  // "HH:mm" of a moment written as text, in local time; empty when it cannot be read.
  static QString timeText(const QString& createdAt);
  // Messages read at a time, the newest first.
  static constexpr int pageSize = 100;

  bool isLoading() const;
  bool isSending() const { return sending; }
  ConversationModel* messages() const;
  ChannelSubscription* feed() const;
  ConversationFeed* conversation() const { return conversation_; }
  ConversationView* messageList() const { return list; }

  // Sends the input's text (trimmed); nothing when it is blank, nobody is signed in or a send runs.
  void sendMessage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadMessages();
  QCoro::Task<> send(QString text);
  void render();

  std::shared_ptr<PrivateMessagingRepository> repository;
  tx::UrlLauncher& launcher;
  QString conversationId;
  std::optional<QString> error;
  bool sending = false;

  PageLoad* load = nullptr;
  ConversationFeed* conversation_ = nullptr;
  PageBody* body = nullptr;
  ConversationView* list = nullptr;
  QLabel* errorLine = nullptr;
  QPlainTextEdit* input = nullptr;
  IconButton* sendButton = nullptr;
};
