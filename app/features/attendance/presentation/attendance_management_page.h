#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AttendanceRepository;
class TeacherCoursesRepository;

// The teacher's attendance screen: a course, one of its sessions (or a new one), the session
// opened or closed, and a mark of five statuses for each active student. A mark that cannot reach
// the backend waits in the local queue, whose size the screen shows and which the teacher pushes
// by hand. While the chosen session is open the screen also offers a QR code and a confirmation
// request to the students. One action runs at a time; every entry loads afresh, and a refresh keeps
// the teacher's course and session.
class AttendanceManagementPage : public QWidget {
  Q_OBJECT
 public:
  // Time limits of the two requests students answer themselves.
  static constexpr int kQrLimitSeconds = 20;
  static constexpr int kConfirmationLimitSeconds = 25;

  explicit AttendanceManagementPage(AppServices& services, QWidget* parent = nullptr);
  ~AttendanceManagementPage() override;

  // Label of an attendance status; any other value is shown as it is.
  static QString statusLabel(const QString& status);
  // A backend moment in local time as yyyy-MM-dd HH:mm:ss, whatever fraction of a second it
  // carries; none without a moment.
  static std::optional<QString> localMomentText(const std::optional<QDateTime>& moment);

  bool isLoading() const;
  bool isLoadingDetails() const;
  bool isProcessing() const { return processing; }
  int pendingCount() const { return pending; }
  // Actions finished (or refused) so far; tests wait on this.
  int settledCount() const { return settled; }

 private:
  void loadCourses();
  // With `keep`, the session chosen stays chosen (and its list in place) when it is still there.
  void loadSessions(const QString& courseId, std::optional<QString> keep = std::nullopt);
  void loadSessionDetails(const QString& sessionId);
  void chooseCourse(const QString& courseId);
  void chooseSession(const QString& sessionId);

  QCoro::Task<> createSession();
  QCoro::Task<> toggleSessionStatus(Held<AttendanceSessionRow> session);
  QCoro::Task<> changeAttendance(QString studentId, QString status);
  QCoro::Task<> syncPending();
  QCoro::Task<> showAttendanceQr();
  QCoro::Task<> sendAttendanceConfirmation();
  // The changes of the actions above, each with the steps that follow it, in order.
  QCoro::Task<> createAndShow(QString courseId, QString type, QString title);
  QCoro::Task<> toggleAndShow(QString courseId, QString sessionId, bool closing);
  QCoro::Task<> markAndShow(QString courseId, QString sessionId, QString studentId, QString status);
  QCoro::Task<> confirmAndShow(QString sessionId, int minutes);

  void showMessage(const QString& text, bool isError = false);
  // A load's failure, told in red after what failed to load.
  std::function<void(const std::exception&)> loadFailure(QString lead);
  void setProcessing(bool on);
  // An action of the page: it holds the whole screen while it runs and tells a failure after its lead.
  WriteSpec actionSpec(QString failureLead);
  void finishAction();
  std::optional<Held<AttendanceSessionRow>> selectedSession() const;
  // The chosen session when it is open; otherwise says why not in red (`noneText` when none is
  // chosen) and gives none.
  std::optional<Held<AttendanceSessionRow>> chosenOpenSession(const QString& noneText, const QString& closedText);
  QDateTime now() const;

  void render();
  void renderCourses();
  void renderSessions();
  void renderStudents();
  InfoCardLook studentLook(const AttendanceStudentRow& student) const;
  // Replaces the students and their marks together, so that the list shows them once.
  void setDetails(HeldRows<AttendanceStudentRow> rows, HeldRows<AttendanceMarkRow> marks);

  AppServices& services;
  std::shared_ptr<AttendanceRepository> attendanceRepository;
  std::shared_ptr<TeacherCoursesRepository> teacherRepository;
  HeldRows<AttendanceCourseRow> courses;
  HeldRows<AttendanceSessionRow> sessions;
  HeldRows<AttendanceStudentRow> students;
  HeldRows<AttendanceMarkRow> attendance;
  // Each student's mark as the backend has it, found at once for a list of thousands.
  QHash<QString, QString> markOf;
  // Moves on whenever the students change; the list takes them when it has not shown this one.
  quint64 detailsVersion = 0;
  // The session whose students the list holds: read again (after a mark, say), they stay in place.
  QString detailsSession;
  quint64 shownVersion = ~quint64(0);
  std::optional<QString> selectedCourseId;
  std::optional<QString> selectedSessionId;
  bool processing = false;
  int pending = 0;
  int settled = 0;

  PageLoad* coursesLoad = nullptr;
  PageLoad* sessionsLoad = nullptr;
  PageLoad* detailsLoad = nullptr;
  tx::AliveToken alive;

  QToolButton* refreshCourses = nullptr;
  PageBody* body = nullptr;
  QComboBox* courseSelector = nullptr;
  IconButton* createButton = nullptr;
  QFrame* pendingCard = nullptr;
  QLabel* pendingText = nullptr;
  QToolButton* syncButton = nullptr;
  QWidget* sessionsSection = nullptr;
  QToolButton* refreshSessions = nullptr;
  QLabel* noSessions = nullptr;
  QWidget* sessionChooser = nullptr;
  QComboBox* sessionSelector = nullptr;
  QWidget* detailsSpinner = nullptr;
  IconButton* qrButton = nullptr;
  IconButton* confirmationButton = nullptr;
  QWidget* studentsSection = nullptr;
  QLabel* studentCount = nullptr;
  QToolButton* refreshList = nullptr;
  InfoCardList* studentCards = nullptr;
  QLabel* noStudents = nullptr;
  QProgressBar* processingBar = nullptr;
  QPushButton* toggleButton = nullptr;
};
