#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"

#include <QWidget>
#include <memory>
#include <optional>

class NotificationRepository;
class TeacherCoursesRepository;

// A teacher writes an announcement (a title and a text) and sends it as a notification to the
// students of one of the teacher's own courses. The backend decides who receives it and answers
// how many students it reached; the page shows that count and clears the fields for the next one.
class SendNotificationsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int titleLimit = 120;
  static constexpr int bodyLimit = 2000;

  // allStudents is sent unchanged with every notification (the teacher home passes false).
  SendNotificationsPage(AppServices& services, bool allStudents, QWidget* parent = nullptr);

  bool allStudents() const { return allStudents_; }
  const HeldRows<CourseRow>& courses() const { return courses_; }
  const std::optional<QString>& selectedCourseId() const { return selectedCourseId_; }
  bool isLoading() const;
  bool isSending() const { return sending_; }

 private:
  void loadCourses();
  void render();
  void fillCourseChoice();
  bool checkForm();
  QCoro::Task<> sendNotification();
  QCoro::Task<> showResult(int sentCount);

  AppServices& services_;
  std::shared_ptr<TeacherCoursesRepository> teachers_;
  std::shared_ptr<NotificationRepository> notifications_;
  bool allStudents_;
  HeldRows<CourseRow> courses_;
  std::optional<QString> selectedCourseId_;
  bool sending_ = false;
  std::optional<QString> errorText_;

  PageLoad* load_ = nullptr;
  PageBody* body_ = nullptr;
  QComboBox* courseChoice_ = nullptr;
  QLabel* courseError_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QLabel* titleError_ = nullptr;
  QPlainTextEdit* bodyField_ = nullptr;
  QLabel* bodyError_ = nullptr;
  IconButton* sendButton_ = nullptr;
};
