#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"
#include "platform/ui/file_picker.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// Files attached to a student's post on a course's shares board: checked (up to five at once),
// stored in the course-student-post-files bucket, recorded in course_student_post_attachments,
// listed, and handed out as short-lived signed links. Picking the files and opening a link are
// the page's (through its services). Every failure carries a finished Arabic message; those of
// the backend steps name the rule to check.
class CoursePostAttachmentService {
 public:
  explicit CoursePostAttachmentService(tx::BackendClient& client) : client(client) {}

  // What the page's file picker offers: several files of the allowed kinds.
  static tx::FilePickOptions pickOptions();
  // The recorded rows in the order of the files; empty for no files. Every file is checked
  // before the first upload, so a refused file leaves nothing stored.
  QCoro::Task<tx::JsonList> uploadAttachments(QString postId, QList<tx::PickedFile> files);
  // created_at ascending.
  QCoro::Task<tx::JsonList> getAttachments(QString postId);
  // A link valid for 120 seconds, made only when the attachment's record is readable.
  QCoro::Task<QString> createAttachmentUrl(QString storagePath);
  // The signed link as a web address to open; a link that is not http or https is refused.
  QCoro::Task<QUrl> attachmentLink(QString storagePath);

  // The link as a web address when it parses with an http or https scheme; none otherwise.
  static std::optional<QUrl> openableLink(const QString& link);

 private:
  QString requireSignedIn();
  QCoro::Task<tx::Json> uploadOne(QByteArray bytes, QString extension, QString fileName, QString postId);

  tx::BackendClient& client;
};
