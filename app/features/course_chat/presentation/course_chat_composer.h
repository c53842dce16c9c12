#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class AppServices;
class CourseChatSession;
class QPlainTextEdit;
class QWidget;

// Where the course chat's user writes: the field (up to 10000 characters, Ctrl+Enter sends), the
// file button and the send button, and the sending of a text or of a file with its message.
class CourseChatComposer : public QObject {
  Q_OBJECT
 public:
  static constexpr int maxMessageLength = 10000;

  // The row is made in `rowParent`; `page` tells the outcomes.
  CourseChatComposer(QWidget* page, QWidget* rowParent, AppServices& services, CourseChatSession& session);

  QWidget* widget() const { return composer_; }
  QPlainTextEdit* input() const { return input_; }
  bool isSending() const { return sending_; }
  bool isUploading() const { return uploading_; }

  void sendMessage();
  void pickAndUploadAttachment();
  // Brings the controls in line with the rights and whether the chat is shown.
  void render(bool shown);

 signals:
  // A send or an upload started or ended.
  void busyChanged();

 private:
  void keepWithinLimit();
  QCoro::Task<> send(QString text);
  QCoro::Task<> upload();
  QCoro::Task<> sendWithAttachment(QString text, QString displayName, QByteArray bytes);

  QPointer<QWidget> page_;
  AppServices& services_;
  CourseChatSession& session_;
  bool sending_ = false;
  bool uploading_ = false;
  QWidget* composer_ = nullptr;
  IconButton* attach_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  IconButton* send_ = nullptr;
};
