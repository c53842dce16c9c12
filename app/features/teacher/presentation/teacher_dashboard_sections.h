#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/data/course_rows.h"
#include "app/features/teacher/data/teacher_home_figures.h"

#include <QFrame>
#include <QWidget>

class BadgeToolButton;
class CardGrid;
class ShapeGrid;
class TeacherDashboardState;

// The parts of the teacher home's screen. Each draws what the state holds and follows the state's
// signals for the part it shows, changing only its own widgets; what a tap asks for goes out
// through a signal for the page.
namespace teacherhome {

// Where the home's buttons, tiles and cards lead.
enum class Destination {
  HomeworkOverview,
  SendNotifications,
  TeacherNotifications,
  StudentPresence,
  AttendanceManagement,
  Students,
  EnrollmentRequests,
  WithdrawalRequests,
  PostsReview,
  Sections,
  Financial,
  VideoPreview,
  Reports,
  Notes,
  Support,
  KyrManagement,
  MoreFunctions,
  StorageDetails,
  Refresh,
  SignOut,
};

// A part that follows the state and whose taps lead elsewhere.
class HomePart : public QWidget {
  Q_OBJECT
 public:
  HomePart(TeacherDashboardState& state, QWidget* parent) : QWidget(parent), state_(state) {}

 signals:
  void requested(teacherhome::Destination where);

 protected:
  TeacherDashboardState& state_;
};

// The support button at the far end and the app bar: the title tile, the tools with the unread
// notifications on theirs, refresh and sign-out.
class HomeBar : public HomePart {
  Q_OBJECT
 public:
  HomeBar(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  void showSupportCount();
  BadgeToolButton* support_;
  BadgeToolButton* notifications_;
};

// The greeting with the teacher's name (one line, cut where the card ends) and e-mail.
class WelcomeCard : public QFrame {
  Q_OBJECT
 public:
  WelcomeCard(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  void showTeacher();
  void fitName();
  TeacherDashboardState& state_;
  QLabel* name_;
  QLabel* email_;
};

// The compact storage bar under the welcome card; shown once a summary with a quota is in.
class StorageIndicator : public TapCard {
  Q_OBJECT
 public:
  StorageIndicator(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  void showStorage();
  TeacherDashboardState& state_;
  QLabel* icon_;
  QLabel* sizes_;
  QProgressBar* bar_;
};

// The storage details sheet over the page, with the figures of the summary as they are now.
QDialog* makeStorageSheet(QWidget* page, const teacherhome::StorageFigures& summary);

// "مساحة عملك": the feature tiles; the notes tile only with its permission.
class FeatureSection : public HomePart {
  Q_OBJECT
 public:
  FeatureSection(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  QWidget* tile(AppIcon icon, const QColor& color, const QString& title, const QString& subtitle, const QString& name,
                Destination where, QLabel** badge = nullptr);
  ShapeGrid* grid_;
  QWidget* notesTile_ = nullptr;
  QLabel* notificationsBadge_ = nullptr;
  QLabel* moreFunctionsBadge_ = nullptr;
};

// The four counters and the money card (three figures side by side when there is room, else rows).
class StatisticsSection : public QWidget {
  Q_OBJECT
 public:
  StatisticsSection(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  void showFigures();
  void relayoutMoney();
  TeacherDashboardState& state_;
  QFrame* moneyCard_;
  QWidget* moneyColumns_;
  QWidget* moneyRows_;
};

// The two quick buttons: students, and join requests with the pending count.
class QuickActions : public HomePart {
  Q_OBJECT
 public:
  QuickActions(TeacherDashboardState& state, QWidget* parent = nullptr);

 private:
  QLabel* requestsBadge_ = nullptr;
};

// The cards of the larger tools: sections, finance, videos and reports.
class ToolCards : public QWidget {
  Q_OBJECT
 public:
  explicit ToolCards(QWidget* parent = nullptr);

 signals:
  void requested(teacherhome::Destination where);
};

// What a course card's buttons ask for.
enum class CourseAction { Open, QuestionBank, Students, EnrollmentRequests, Chat, PrivateMessaging };

// "مقرراتي": the count, the empty card or the course cards. A card is built when it comes near
// the view and then kept; a change of permissions or chat states updates the built cards in place.
class CoursesSection : public QWidget {
  Q_OBJECT
 public:
  CoursesSection(TeacherDashboardState& state, QWidget* parent = nullptr);

 signals:
  void courseRequested(teacherhome::CourseAction action, const CourseRow& course);
  void chatToggleRequested(const QString& courseId, const QString& courseTitle);

 private:
  void showCourses();
  void showCards(const QString& courseId);
  QWidget* buildCard(int index, QWidget* parent);
  TeacherDashboardState& state_;
  QLabel* count_;
  QWidget* empty_;
  CardGrid* grid_;
  // The ids the built cards stand for, in order: the grid keeps its cards while they stay the same.
  QStringList shownIds_;
};

// The sheet of the other tools; its result is the chosen destination + kSheetChoice, or a
// rejection.
constexpr int kSheetChoice = 100;
QDialog* makeMoreFunctionsSheet(QWidget* page, int pendingRequests);

}  // namespace teacherhome
