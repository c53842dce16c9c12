#pragma once

#include "app/features/course_chat/data/course_chat_rows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ChatModeratorsDialog;
class ChatSettingsDialog;
class CourseChatFiles;
class CourseChatSession;
class QDialog;
class QWidget;

// What the owner and the moderators of the course chat manage: a message's deletion with its
// files, the chat's settings, the members' freezes and the moderators, each from its dialog.
class CourseChatModeration : public QObject {
  Q_OBJECT
 public:
  CourseChatModeration(QWidget* page, CourseChatSession& session, CourseChatFiles& files);

  void deleteMessage(const MessageRow& message);
  void showChatSettings();
  void showManageMembers();
  void showManageAdmins();

 private:
  QCoro::Task<> remove(QString id);
  QCoro::Task<> deleteAndForget(QString id, std::shared_ptr<QString> worded);
  QCoro::Task<> saveSettings(QPointer<ChatSettingsDialog> dialog);
  QCoro::Task<> manageMembers();
  QCoro::Task<> freeze(QString studentId, QString name, bool frozen);
  QCoro::Task<> loadAllStudents(QPointer<ChatModeratorsDialog> dialog);
  QCoro::Task<> assign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name);
  QCoro::Task<> unassign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name);
  QCoro::Task<> writeModerator(QPointer<ChatModeratorsDialog> dialog, QString id, bool moderator,
                               std::function<QCoro::Task<>()> change, QString failureLead, QString successText);

  QPointer<QWidget> page_;
  CourseChatSession& session_;
  CourseChatFiles& files_;
  QPointer<QDialog> membersDialog_;
};
