#pragma once

#include "platform/json/json.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class ChannelSubscription;
class IconButton;
class KeyedColumn;
class PageBody;
class PageLoad;
class PrivateMessagingRepository;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
namespace tx {
class UrlLauncher;
}

// One private conversation between a course's teacher and one of its students: every message,
// oldest first, new ones as they are inserted (the live feed "private-messages-<id>"), and a field
// to write and send. A message can arrive twice, in the insert's reply and on the feed, in either
// order: it is shown once, known by its id.
class PrivateConversationPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString loadFailedText = QStringLiteral("تعذر تحميل الرسائل. تحقق من صلاحيات القراءة.");
  static inline const QString sendFailedText =
      QStringLiteral("تعذر إرسال الرسالة. تحقق من صلاحية الإرسال والاتصال.");

  PrivateConversationPage(AppServices& services, QString conversationId, QString otherName, QString courseTitle,
                          QWidget* parent = nullptr);
  ~PrivateConversationPage() override;

  // "HH:mm" of the value in local time; empty when it cannot be read.
  static QString timeText(const tx::Json& value);

  bool isLoading() const;
  bool isSending() const { return sending; }
  const tx::JsonList& messages() const { return rows; }
  ChannelSubscription* feed() const { return subscription; }

  // Sends the input's text (trimmed); nothing when it is blank, nobody is signed in or a send runs.
  void sendMessage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadMessages();
  void addMessage(const tx::Json& row);
  QCoro::Task<> send(QString text);
  void render();
  void scrollToBottom();
  QWidget* makeBubble(QWidget* parent);
  void fillBubble(QWidget* bubble, const tx::Json& row);
  void fitBubble(QWidget* line);
  void fitBubbles();
  void fitInput();

  std::shared_ptr<PrivateMessagingRepository> repository;
  tx::UrlLauncher& launcher;
  QString conversationId;
  tx::JsonList rows;
  std::optional<QString> error;
  bool sending = false;

  PageLoad* load = nullptr;
  ChannelSubscription* subscription = nullptr;
  PageBody* body = nullptr;
  QScrollArea* scroll = nullptr;
  KeyedColumn* list = nullptr;
  QLabel* errorLine = nullptr;
  QPlainTextEdit* input = nullptr;
  IconButton* sendButton = nullptr;
};
