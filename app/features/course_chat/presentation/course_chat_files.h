#pragma once

#include "app/features/course_chat/data/course_chat_rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class AppServices;
class CourseChatRepository;
class QWidget;
namespace tx {
class Clock;
}

// Opens the files of the chat's messages in the file viewer through signed links, each link kept
// for a while so that opening a file again asks the backend nothing.
class CourseChatFiles : public QObject {
  Q_OBJECT
 public:
  // A signed link lives 600 seconds; one is reused for 540, so it never expires in the user's hands.
  static constexpr qint64 linkReuseSeconds = 540;

  CourseChatFiles(QWidget* page, AppServices& services, std::shared_ptr<CourseChatRepository> repository);

  void open(const ChatAttachmentRow& attachment);
  // The links of files that are gone.
  void forget(const HeldRows<ChatAttachmentRow>& attachments);

 private:
  struct SignedLink {
    QString url;
    QDateTime signedAt;
  };
  QCoro::Task<> openFile(QString path, QString name);
  QCoro::Task<std::optional<QString>> signedUrl(QString path);

  QPointer<QWidget> page_;
  AppServices& services_;
  const tx::Clock& clock_;
  std::shared_ptr<CourseChatRepository> repository_;
  QHash<QString, SignedLink> links_;
};
