#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/shares/data/course_shares_repository.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

template <typename T>
class KeptLoad;
enum class AppIcon;

// The teacher's queue of student posts waiting for approval over all of the teacher's courses,
// each with its course, author, date and files; the teacher publishes or rejects each one.
class TeacherCoursePostsReviewPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherCoursePostsReviewPage(AppServices& services, QWidget* parent = nullptr);

  const PendingPosts& queue() const;
  bool isLoading() const;
  int loadsFinished() const;

  // Local time, "05/03/2026 - 09:07"; "التاريخ غير متوفر" without a readable value.
  static QString formatDate(const std::optional<QDateTime>& instant);
  // "1.0 كيلوبايت"; "الحجم غير متوفر" without a size or with a negative one.
  static QString formatSize(const std::optional<qint64>& size);
  static AppIcon fileIcon(const QString& fileName);

 private:
  void load();
  void render();
  InfoCardLook postLook(const CoursePostRow& post) const;
  QCoro::Task<> reviewPost(Held<CoursePostRow> post, bool approve);
  // `key` tells the file's button apart while it opens.
  QCoro::Task<> openAttachment(QString key, QString path);

  AppServices& services_;
  std::shared_ptr<CourseSharesRepository> repository_;
  // The attachments being opened (the posts whose decision is being sent are the list's busy rows).
  BusyKeys* opening_ = nullptr;

  KeptLoad<PendingPosts>* load_ = nullptr;
  PageBody* body_ = nullptr;
  InfoCardList* cards_ = nullptr;
  QToolButton* refresh_ = nullptr;
};
