#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// Files attached to a student's post on a course's shares board: picked (up to five at once),
// checked, stored in the course-student-post-files bucket, recorded in
// course_student_post_attachments, listed, and opened through short-lived signed links. Every
// failure carries a finished Arabic message; those of the backend steps name the rule to check.
class CoursePostAttachmentService {
 public:
  explicit CoursePostAttachmentService(tx::BackendClient& client) : client(client) {}

  // The recorded rows in the order of the picked files; empty when the picker was cancelled.
  // Every picked file is checked before the first upload, so a refused file leaves nothing stored.
  QCoro::Task<tx::JsonList> pickAndUploadAttachments(QString postId);
  // created_at ascending.
  QCoro::Task<tx::JsonList> getAttachments(QString postId);
  // A link valid for 120 seconds, made only when the attachment's record is readable.
  QCoro::Task<QString> createAttachmentUrl(QString storagePath);
  // Opens the signed link in the external browser (through the process-wide URL launcher).
  QCoro::Task<> openAttachment(QString storagePath);

  // The content type declared for an extension (lower case, without the dot).
  static QString mimeType(const QString& extension);
  // The link as a web address when it parses with an http or https scheme; none otherwise.
  static std::optional<QUrl> openableLink(const QString& link);

 private:
  QString requireSignedIn();
  QCoro::Task<tx::Json> uploadOne(QByteArray bytes, QString extension, QString fileName, QString postId);

  tx::BackendClient& client;
};
