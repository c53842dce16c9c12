#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/page_parts.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class CardGrid;
class QBoxLayout;
class StudentDashboardState;

// The parts of the student home's screen. Each draws what the state holds and follows the state's
// signals for the part it shows, changing only its own widgets; user actions go to the state, or,
// where they lead away from the home, out through a signal for the page.

// The app bar: product name and tagline, the notifications button with its badge, refresh and
// sign-out; the back button when the home was laid over another page.
class HomeHeaderBar : public AppBar {
  Q_OBJECT
 public:
  HomeHeaderBar(StudentDashboardState& state, QWidget* parent);
  QToolButton* refreshButton() const { return refresh_; }

 signals:
  void notificationsRequested();

 private:
  void showUnreadCount();
  StudentDashboardState& state_;
  QLabel* badge_;
  QToolButton* refresh_;
};

// The greeting, the student's e-mail and the school emblem.
class HomeWelcomeCard : public QFrame {
  Q_OBJECT
 public:
  HomeWelcomeCard(StudentDashboardState& state, QWidget* parent);

 private:
  void showStudent();
  StudentDashboardState& state_;
  QLabel* greeting_;
  QWidget* emailRow_;
  QLabel* email_;
};

// The three counters: the student's courses, the active ones and the unread notifications.
class HomeHighlights : public QWidget {
  Q_OBJECT
 public:
  HomeHighlights(StudentDashboardState& state, QWidget* parent);

 private:
  StudentDashboardState& state_;
  QLabel* myCourses_;
  QLabel* activeCourses_;
  QLabel* notifications_;
};

// The student's number, grade and school; side by side from 700 wide, else one under the other.
class HomeStudentInfo : public QFrame {
  Q_OBJECT
 public:
  HomeStudentInfo(StudentDashboardState& state, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showStudent();
  StudentDashboardState& state_;
  QBoxLayout* tiles_;
  QLabel* studentNumber_;
  QLabel* grade_;
  QLabel* school_;
};

// The courses open for a join request: a foldable header, the search field, and the loading,
// failed, empty or card views.
class HomeAvailableCourses : public QFrame {
  Q_OBJECT
 public:
  HomeAvailableCourses(StudentDashboardState& state, QWidget* parent);

 signals:
  void openCourseRequested(const QString& courseId);

 private:
  QWidget* buildCard(int index, QWidget* parent);
  void showFold();
  void showContent();
  void showRows();
  void showSearchAction();
  void showJoining();
  StudentDashboardState& state_;
  QLabel* subtitle_;
  QLabel* count_;
  QLabel* arrow_;
  QWidget* body_;
  QLineEdit* search_;
  QToolButton* searchAction_;
  QWidget* content_;
  QWidget* loading_;
  QWidget* errorBox_;
  QLabel* errorText_;
  QWidget* empty_;
  QLabel* emptyIcon_;
  QLabel* emptyText_;
  QLabel* emptyHint_;
  CardGrid* grid_;
};

// The student's own courses, their cards with the withdrawal button, and the join-by-code button.
class HomeMyCourses : public QFrame {
  Q_OBJECT
 public:
  HomeMyCourses(StudentDashboardState& state, QWidget* parent);

 signals:
  void openCourseRequested(const QString& courseId);
  void withdrawalRequested(const Held<EnrollmentRow>& enrollment);
  void joinByCodeRequested();

 private:
  QWidget* buildCard(int index, QWidget* parent);
  void showRows();
  void showWithdrawing(const QString& enrollmentId);
  StudentDashboardState& state_;
  QLabel* count_;
  QWidget* empty_;
  CardGrid* grid_;
};

// The student portal: nine tiles, each leading to another student page.
class HomePortal : public QFrame {
  Q_OBJECT
 public:
  enum class Tile { Lessons, Assignments, Exams, Attendance, Notifications, Finance, Schedule, Notes, PrivateMessages };
  explicit HomePortal(QWidget* parent);

 signals:
  void tileTapped(HomePortal::Tile tile);

 private:
  QWidget* buildTile(int index, QWidget* parent);
};
