#pragma once

#include <memory>

#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/data/course_repository.h"
#include "platform/async/async.h"

#include <QWidget>
#include <optional>

// Finds one course by the join code its teacher gave out and sends a request to join it.
class StudentJoinCoursePage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentJoinCoursePage(AppServices& services, QWidget* parent = nullptr);

  // The fee a join request carries: the price as a number, else its text parsed, else 0.
  static double courseFee(const CourseRow& course);
  // The text shown for a failed join request.
  static QString cleanError(const std::exception& error);

 private:
  void searchCourse();
  void requestEnrollment();
  // Brings the button, the message boxes and the course card in line with the state.
  void render();

  // Shared with the loads in flight, which may outlive the page.
  std::shared_ptr<CourseRepository> repository;
  QLineEdit* codeController = nullptr;
  std::optional<QString> errorText;
  std::optional<QString> successText;
  std::optional<Held<CourseRow>> foundCourse;
  // The search by code and the join request. A new search ends the request in flight (it
  // belongs to a code no longer shown); an older search that answers after a newer one is dropped.
  PageLoad* searches = nullptr;
  PageLoad* requests = nullptr;

  IconButton* searchButton = nullptr;
  QFrame* errorBox = nullptr;
  QFrame* successBox = nullptr;
  QFrame* courseCard = nullptr;
  QLabel* courseTitle = nullptr;
  QLabel* courseSubject = nullptr;
  QLabel* courseDescription = nullptr;
  QLabel* gradeChip = nullptr;
  QLabel* feeChip = nullptr;
  IconButton* requestButton = nullptr;
};
