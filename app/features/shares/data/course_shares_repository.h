#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/shares/data/share_rows.h"
#include "app/features/students/data/course_post_attachment_service.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

// What the shares board of one course shows: whether the signed-in user owns the course, the
// course's three settings (a course without a settings row, or a null flag, counts as on) and its
// posts with their attachments.
struct SharesBoard {
  bool owner = false;
  bool enabled = true;
  bool postingEnabled = true;
  bool approvalRequired = true;
  HeldRows<CoursePostRow> posts{};
};

// The teacher's queue: the titles of the teacher's courses by id and the pending posts of them.
struct PendingPosts {
  QHash<QString, QString> courseTitles{};
  HeldRows<CoursePostRow> posts{};
};

// The course shares board and the teacher's review queue of student posts: posts are written to
// course_student_posts and read through the course_student_posts_public view. Every post read
// carries its files (none when they could not be fetched) and, when fetching them failed, why.
class CourseSharesRepository {
 public:
  explicit CourseSharesRepository(tx::BackendClient& client) : client_(client), attachments_(client) {}

  CoursePostAttachmentService& attachments() { return attachments_; }

  // Attachments are fetched one post after the other; a failure there marks the post only.
  QCoro::Task<SharesBoard> loadBoard(QString courseId);
  // The id of the new post; its status and author are the backend's.
  QCoro::Task<QString> createPost(QString courseId, QString title, QString body, QString category);
  QCoro::Task<> saveSettings(QString courseId, bool enabled, bool postingEnabled, bool approvalRequired);
  // Asks for the changed row back: a post that changed nothing (gone, another course, refused by
  // the backend's rules) fails instead of passing for done.
  QCoro::Task<> setPostStatus(QString postId, QString courseId, QString status);
  // Attachments of all posts are fetched at the same time.
  QCoro::Task<PendingPosts> loadPendingPosts();

  // A database error reply as the board tells it: its code, message, and its details and hint in
  // their text form (empty when the reply had none). None for any other failure.
  struct DatabaseError {
    QString code;
    QString message;
    QString details;
    QString hint;
  };
  static std::optional<DatabaseError> databaseErrorOf(const std::exception& failure);
  // The attachment error text the board shows: the network text or the generic one.
  static QString attachmentsErrorText(const std::exception& failure);
  static inline const QString noRowChangedText = QStringLiteral("لم يتم تعديل أي مشاركة.");

 private:
  tx::BackendClient& client_;
  CoursePostAttachmentService attachments_;
};
