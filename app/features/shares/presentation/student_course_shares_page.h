#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/shares/data/course_shares_repository.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

template <typename T>
class KeptLoad;
enum class AppIcon;

// A course's shares board. Its members post questions, answers, summaries, worksheets and
// resources with files; the course's owner opens or closes the space, allows posting, decides
// whether new posts wait for approval, and publishes or rejects waiting posts. Who sees which post
// is the backend's decision: the board shows every row the view gives it.
class StudentCourseSharesPage : public QWidget {
  Q_OBJECT
 public:
  StudentCourseSharesPage(AppServices& services, const QString& courseId, const QString& courseTitle,
                          QWidget* parent = nullptr);

  const SharesBoard& board() const;
  bool isLoading() const;
  int loadsFinished() const;
  QString selectedCategory() const { return category_; }

  // The rows under the chosen category ("all": every row), in load order.
  static HeldRows<CoursePostRow> visiblePosts(const HeldRows<CoursePostRow>& posts, const QString& category);
  // The text shown for a failure: the network text, a database error reply with its code,
  // message, details and hint, or the safe message.
  static QString friendlyError(const std::exception& failure);
  static QString statusLabel(const QString& status);
  static QString categoryLabel(const QString& category);
  static AppIcon categoryIcon(const QString& category);
  // "2026/03/05", the local date; empty when the value does not parse.
  static QString postDateText(const std::optional<QDateTime>& instant);

 private:
  void load();
  void render();
  InfoCardLook shareLook(const CoursePostRow& post) const;
  void cardButton(int row, const QString& name);
  void showWhenEmpty();
  QCoro::Task<> createPost();
  QCoro::Task<> saveSettings();
  QCoro::Task<> moderate(QString postId, QString status);
  QCoro::Task<> openAttachment(QString storagePath);

  AppServices& services_;
  std::shared_ptr<CourseSharesRepository> repository_;
  QString courseId_;
  QString courseTitle_;
  QString category_ = QStringLiteral("all");
  bool submitting_ = false;

  KeptLoad<SharesBoard>* load_ = nullptr;
  PageBody* body_ = nullptr;
  QWidget* ownerCard_ = nullptr;
  QLabel* pendingCount_ = nullptr;
  FilterChips* chips_ = nullptr;
  InfoCardList* cards_ = nullptr;
  QWidget* emptyHolder_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QToolButton* settingsButton_ = nullptr;
  IconButton* addButton_ = nullptr;
};
