#include "app/features/students/presentation/student_dashboard_state.h"

#include "app/core/data/course_rows.h"
#include "app/core/widgets/write_action.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_load.h"
#include "app/core/data/role_repository.h"
#include "app/core/data/notification_repository.h"
#include "app/features/students/data/course_repository.h"
#include "app/features/students/data/student_repository.h"
#include "app/features/students/data/student_rows.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "platform/store/box_store.h"
#include "platform/ui/url_launcher.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#ifndef TALVORIX_SHARE_HOST
#define TALVORIX_SHARE_HOST "wa.me"
#endif

Q_LOGGING_CATEGORY(lcStudentHome, "talvorix.students.home")

using tx::Json;
using tx::JsonList;
using namespace studenthome;

namespace {

const QString kDashboardFailed = QStringLiteral("حدث خطأ أثناء تحميل بيانات لوحة الطالب.");
const QString kNoStudent = QStringLiteral("تعذر العثور على بيانات الطالب.");

// Dates and times as the backend writes them: a date, optionally a time (with or without seconds
// and a fraction) after "T" or a space, optionally "Z" or an offset. Without a zone the time is
// local.
QDateTime parseBackendTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return {};
  int ms = 0;
  if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!time.isValid()) return {};
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) return QDateTime(date, time, Qt::UTC);
  const QString digits = QString(zone).remove(QLatin1Char(':'));
  const int hours = digits.mid(1, 2).toInt();
  const int minutes = digits.size() >= 5 ? digits.mid(3, 2).toInt() : 0;
  const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

StudentDashboardState::StudentDashboardState(AppServices& services, QWidget* page)
    : QObject(page),
      services_(services),
      studentRepository_(services.get<StudentRepository>()),
      courseRepository_(services.get<CourseRepository>()),
      authRepository_(services.get<RoleRepository>()),
      notificationRepository_(services.get<NotificationRepository>()),
      dashboardLoad_(new PageLoad(page)),
      availableLoad_(new PageLoad(page)),
      unreadLoad_(new PageLoad(page)) {}

StudentDashboardState::~StudentDashboardState() {
  if (heartbeatTimer_) heartbeatTimer_->stop();
  // Whoever still waits for a load wakes up to find the home gone.
  alive_.reset();
  if (dashboardWaiters_) dashboardWaiters_->complete();
}

void StudentDashboardState::open() {
  startDashboardLoad();
  loadUnreadNotificationsCount();
  sendPresenceHeartbeat();
  loadAvailableCoursesExpandedState();
  heartbeatTimer_ = new QTimer(this);
  connect(heartbeatTimer_, &QTimer::timeout, this, &StudentDashboardState::sendPresenceHeartbeat);
  heartbeatTimer_->start(tx::scaled(heartbeatPeriod));
}

// ---- presence and unread count ------------------------------------------------------------------

void StudentDashboardState::sendPresenceHeartbeat() {
  tx::detach(heartbeat(studentRepository_), "student home heartbeat");
}

// Touches nothing of the home, so that a beat racing the page's end is harmless.
QCoro::Task<> StudentDashboardState::heartbeat(std::shared_ptr<StudentRepository> students) {
  try {
    co_await students->sendPresenceHeartbeat();
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحديث حالة اتصال الطالب: ") +
                                            AppErrorMessage::safeMessage(e);
  }
}

void StudentDashboardState::loadUnreadNotificationsCount() {
  if (!authRepository_->isSignedIn()) return;
  unreadLoad_->start<int>(
      notificationRepository_->getUnreadCount(),
      [this](int count) {
        unreadNotificationsCount_ = count;
        emit unreadCountChanged();
      },
      [](const std::exception& e) {
        qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل عدد الإشعارات: ") +
                                                AppErrorMessage::safeMessage(e);
      });
}

// ---- the fold of the available courses ------------------------------------------------------------

void StudentDashboardState::loadAvailableCoursesExpandedState() {
  bool expanded = true;
  try {
    const std::optional<Json> value = services_.box(settingsBoxName).get(expandedKey);
    expanded = value && value->is_boolean() ? value->get<bool>() : true;
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالة قسم المقررات: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  if (expanded == availableCoursesExpanded_) return;
  availableCoursesExpanded_ = expanded;
  emit expandedChanged();
}

void StudentDashboardState::toggleAvailableCoursesExpanded() {
  availableCoursesExpanded_ = !availableCoursesExpanded_;
  emit expandedChanged();
  try {
    services_.box(settingsBoxName).put(expandedKey, Json(availableCoursesExpanded_));
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر حفظ حالة قسم المقررات: ") +
                                            AppErrorMessage::safeMessage(e);
  }
}

// ---- dashboard load -------------------------------------------------------------------------------

QCoro::Task<> StudentDashboardState::loadDashboard() {
  startDashboardLoad();
  const tx::Completer<void> done = *dashboardWaiters_;
  co_await done;
}

void StudentDashboardState::reload() { startDashboardLoad(); }

void StudentDashboardState::startDashboardLoad() {
  if (!dashboardWaiters_) dashboardWaiters_.emplace();
  dashboardAwaitsAvailable_ = false;
  isLoading_ = true;
  error_.reset();
  emit bodyChanged();
  dashboardLoad_->start<DashboardAnswer>(
      fetchDashboard(studentRepository_, courseRepository_, alive_.guard()),
      [this](DashboardAnswer answer) {
        isLoading_ = false;
        if (!answer.student) {
          // Without a record the earlier rows stay and the available courses are not loaded.
          error_ = kNoStudent;
          emit bodyChanged();
          finishDashboardLoad();
          return;
        }
        const bool studentChanged = student_ != answer.student;
        student_ = std::move(answer.student);
        setMyCourses(std::move(answer.rows));
        if (studentChanged) emit this->studentChanged();
        emit bodyChanged();
        dashboardAwaitsAvailable_ = true;
        startAvailableLoad(std::nullopt);
      },
      [this](const std::exception&) {
        isLoading_ = false;
        error_ = kDashboardFailed;
        emit bodyChanged();
        finishDashboardLoad();
      });
}

void StudentDashboardState::finishDashboardLoad() {
  // A newer load under way ends the wait itself.
  if (dashboardLoad_->isBusy()) return;
  dashboardAwaitsAvailable_ = false;
  emit dashboardLoadFinished();
  if (dashboardWaiters_) {
    tx::Completer<void> waiters = *dashboardWaiters_;
    dashboardWaiters_.reset();
    waiters.complete();
  }
}

QCoro::Task<StudentDashboardState::DashboardAnswer> StudentDashboardState::fetchDashboard(
    std::shared_ptr<StudentRepository> students, std::shared_ptr<CourseRepository> courses,
    tx::AliveToken::Guard guard) {
  auto [record, enrolled] = co_await tx::whenAll(students->getCurrentStudent(), courses->getMyCourses());
  if (!guard) co_return DashboardAnswer{};
  JsonList rows = co_await attachTeacherNames(courses, JsonList(enrolled), true);
  if (!record || !guard) co_return DashboardAnswer{std::nullopt, std::move(rows)};
  rows = co_await attachWithdrawalStatuses(courses, std::move(rows));
  co_return DashboardAnswer{std::move(record), std::move(rows)};
}

QCoro::Task<JsonList> StudentDashboardState::attachTeacherNames(std::shared_ptr<CourseRepository> courses,
                                                                JsonList rows, bool nested) {
  QStringList ids;
  for (const Json& row : rows) {
    const CourseRow course(nested ? EnrollmentRow(row).course().json() : row);
    if (course.json().is_object() && course.namesId()) ids << course.id();
  }
  if (ids.isEmpty()) co_return rows;
  try {
    const auto found = co_await courses->getTeachersAndAnnouncements(ids);
    for (Json& row : rows) {
      Json& course = nested ? row["course"] : row;
      if (!course.is_object()) continue;
      const auto it = found.constFind(CourseRow(course).id());
      course["teacher_name"] = tx::toStd(it == found.constEnd() ? QString() : it->teacherName);
      if (it != found.constEnd()) course["announcement_sent_at"] = it->announcementSentAt;
    }
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر جلب أسماء المعلمين وتاريخ إعلان المقرر: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  co_return rows;
}

QCoro::Task<JsonList> StudentDashboardState::attachWithdrawalStatuses(std::shared_ptr<CourseRepository> courses,
                                                                      JsonList rows) {
  QStringList ids;
  for (const Json& row : rows)
    if (const QString id = EnrollmentRow(row).id(); !id.isEmpty()) ids << id;
  if (ids.isEmpty()) co_return rows;
  try {
    const JsonList requests = co_await courses->getMyWithdrawalRequests(ids);
    QHash<QString, Json> newest;
    for (const Json& row : requests) {
      const WithdrawalRequestRow request(row);
      if (!request.hasEnrollmentId() || !request.hasStatus()) continue;
      const QString id = request.enrollmentId();
      if (!newest.contains(id)) newest.insert(id, request.statusValue());
    }
    for (Json& row : rows) row["withdrawal_status"] = newest.value(EnrollmentRow(row).id(), Json());
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالات طلبات الانسحاب: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  co_return rows;
}

void StudentDashboardState::setMyCourses(JsonList rows) {
  if (rows == myCourses_) return;
  myCourses_ = std::move(rows);
  emit myCoursesChanged();
}

// ---- available courses ----------------------------------------------------------------------------

void StudentDashboardState::loadAvailableCourses() { startAvailableLoad(std::nullopt); }

void StudentDashboardState::searchAvailableCourses() { startAvailableLoad(searchText_.trimmed()); }

void StudentDashboardState::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  emit searchTextChanged();
}

void StudentDashboardState::startAvailableLoad(std::optional<QString> query) {
  isLoadingAvailableCourses_ = true;
  availableCoursesError_.reset();
  emit availableCoursesChanged();
  const bool searching = query.has_value();
  availableLoad_->start<JsonList>(
      fetchAvailableCourses(courseRepository_, std::move(query), alive_.guard()),
      [this](JsonList rows) {
        isLoadingAvailableCourses_ = false;
        setAvailableCourses(std::move(rows));
        emit availableCoursesChanged();
        if (dashboardAwaitsAvailable_) finishDashboardLoad();
      },
      [this, searching](const std::exception&) {
        isLoadingAvailableCourses_ = false;
        availableCoursesError_ = searching ? QStringLiteral("حدث خطأ أثناء البحث عن المقرر.")
                                           : QStringLiteral("تعذر تحميل المقررات المتاحة.");
        emit availableCoursesChanged();
        if (dashboardAwaitsAvailable_) finishDashboardLoad();
      });
}

QCoro::Task<JsonList> StudentDashboardState::fetchAvailableCourses(std::shared_ptr<CourseRepository> courses,
                                                                   std::optional<QString> query,
                                                                   tx::AliveToken::Guard guard) {
  JsonList rows;
  if (query) rows = co_await courses->searchCourses(*query);
  else rows = co_await courses->getAvailableCourses();
  if (!guard) co_return rows;
  co_return co_await attachTeacherNames(courses, std::move(rows), false);
}

void StudentDashboardState::setAvailableCourses(JsonList rows) {
  if (rows == availableCourses_) return;
  availableCourses_ = std::move(rows);
  emit availableRowsChanged();
}

bool StudentDashboardState::isNewCourse(const Json& course) const {
  return isNewCourse(course, services_.clock().nowUtc());
}

bool StudentDashboardState::isNewCourse(const Json& row, const QDateTime& nowUtc) {
  const CourseRow course(row);
  if (!course.hasAnnouncementSentAt()) return false;
  const QDateTime at = parseBackendTime(course.announcementSentAt());
  if (!at.isValid()) return false;
  const qint64 elapsed = at.toLocalTime().msecsTo(nowUtc.toLocalTime());
  if (elapsed < 0) return false;
  return elapsed / (24LL * 3600 * 1000) < 7;
}

bool StudentDashboardState::isAlreadyEnrolled(const QString& courseId) const {
  for (const Json& enrollment : myCourses_) {
    const Json& course = courseOf(enrollment);
    if (course.is_object() && CourseRow(course).id() == courseId &&
        EnrollmentRow(enrollment).status() == QLatin1String("active"))
      return true;
  }
  return false;
}

int StudentDashboardState::activeCoursesCount() const {
  int active = 0;
  for (const Json& row : myCourses_)
    if (EnrollmentRow(row).status() == QLatin1String("active")) ++active;
  return active;
}

JsonList StudentDashboardState::publishedCourses() const {
  JsonList candidates;
  for (const Json& enrollment : myCourses_) {
    const Json& course = courseOf(enrollment);
    const CourseRow row(course);
    if (course.is_object() && row.namesId() && row.isPublished()) candidates << course;
  }
  return candidates;
}

// ---- join requests ----------------------------------------------------------------------------------

QString StudentDashboardState::cleanEnrollmentError(const std::exception& failure) {
  QString text = AppErrorMessage::ownText(failure);
  const int at = text.indexOf(QLatin1String("Exception: "));
  if (at >= 0) text.remove(at, 11);
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("تعذر إرسال طلب الانضمام.") : text;
}

void StudentDashboardState::joinCourse(const Json& row) {
  if (isJoining_) return;
  const CourseRow course(row);
  const QString courseId = course.id();
  if (courseId.isEmpty()) return;
  std::optional<QString> title;
  if (course.hasTitle()) title = course.title().trimmed();
  std::optional<double> price;
  const Json& rawPrice = course.priceValue();
  if (rawPrice.is_number()) {
    price = rawPrice.get<double>();
  } else if (!rawPrice.is_null()) {
    price = tx::parseDecimal(tx::textOf(rawPrice));
    // A price that is no number would make a wrong fee: nothing is sent.
    if (!price) {
      emit notice(QStringLiteral("تعذر إرسال طلب الانضمام."), QColor());
      return;
    }
  }
  WriteSpec spec;
  spec.running = [this, guard = alive_.guard()](bool running) {
    if (!guard) return;
    isJoining_ = running;
    emit joiningChanged();
  };
  // The buttons keep their sending look until the home has reloaded.
  std::function<QCoro::Task<>()> change = [this, courses = courseRepository_, courseId, price, title] {
    return thenSeen(this, requestJoin(courses, courseId, price),
                    [this, title](std::exception_ptr failure) { return joinSeen(failure, title); });
  };
  tx::detach(runWrite(homePage(), std::move(change), std::move(spec)), "join course");
}

QCoro::Task<> StudentDashboardState::requestJoin(std::shared_ptr<CourseRepository> courses, QString courseId,
                                                 std::optional<double> price) {
  try {
    co_await courses->requestCourseEnrollment(courseId, price);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("COURSE ENROLLMENT ERROR: ") + AppErrorMessage::safeMessage(e)
                                     << tx::describe(e).typeName;
    throw;
  }
}

QCoro::Task<> StudentDashboardState::joinSeen(std::exception_ptr failure, std::optional<QString> title) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      emit notice(cleanEnrollmentError(e), refusedGround);
    }
    co_return;
  }
  emit notice(QStringLiteral("تم إرسال طلب الانضمام إلى ") + QLatin1Char('"') +
                  title.value_or(QStringLiteral("هذا المقرر")) + QLatin1Char('"') +
                  QStringLiteral(" بنجاح. بانتظار موافقة المعلم."),
              sentGround);
  co_await loadDashboard();
}

QWidget* StudentDashboardState::homePage() const { return qobject_cast<QWidget*>(parent()); }

// ---- withdrawal requests and sharing ------------------------------------------------------------------

StudentDashboardState::WithdrawalCheck StudentDashboardState::checkWithdrawal(const Json& enrollment) const {
  const EnrollmentRow row(enrollment);
  const QString id = row.id();
  if (id.isEmpty()) return WithdrawalCheck::NoEnrollmentId;
  if (withdrawing_->isBusy(id)) return WithdrawalCheck::AlreadySending;
  if (row.withdrawalStatus() == QLatin1String("pending")) return WithdrawalCheck::AlreadyPending;
  return WithdrawalCheck::Ask;
}

void StudentDashboardState::submitWithdrawal(const QString& enrollmentId) {
  if (enrollmentId.isEmpty()) return;
  WriteSpec spec;
  spec.row = {withdrawing_, enrollmentId};
  spec.running = [this, guard = alive_.guard(), enrollmentId](bool) {
    if (guard) emit withdrawingChanged(enrollmentId);
  };
  // The row keeps its sending look until the home has reloaded.
  std::function<QCoro::Task<>()> change = [this, courses = courseRepository_, enrollmentId] {
    return thenSeen(this, keepAlive(courses, courses->submitCourseWithdrawalRequest(enrollmentId)),
                    [this](std::exception_ptr failure) { return withdrawalSeen(failure); });
  };
  tx::detach(runWrite(homePage(), std::move(change), std::move(spec)), "withdrawal request");
}

QCoro::Task<> StudentDashboardState::withdrawalSeen(std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      emit notice(QStringLiteral("تعذر إرسال الطلب: ") + AppErrorMessage::safeMessage(e), failedGround);
    }
    co_return;
  }
  emit notice(QStringLiteral("تم إرسال طلب الانسحاب إلى المعلم بنجاح."), sentGround);
  co_await loadDashboard();
}

QString StudentDashboardState::shareHost() { return QStringLiteral(TALVORIX_SHARE_HOST); }

QString StudentDashboardState::shareMessage(const Json& row) {
  const CourseRow course(row);
  const QString lf = QStringLiteral("\n");
  const QString teacher = course.teacherName().trimmed();
  const QString grade = course.grade().trimmed();
  const QString code = course.joinCode().trimmed();
  QString text = QStringLiteral("📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix") + lf + lf;
  text += QStringLiteral("اسم المقرر: ") +
          (course.hasTitle() ? course.title().trimmed() : QStringLiteral("مقرر تعليمي")) + lf;
  if (!teacher.isEmpty()) text += QStringLiteral("المعلم: ") + teacher + lf;
  if (!grade.isEmpty()) text += QStringLiteral("الصف: ") + grade + lf;
  if (!code.isEmpty()) text += QStringLiteral("كود الانضمام: ") + code + lf;
  text += lf + QStringLiteral("يمكنك البحث عن المقرر داخل منصة Talvorix.") + lf;
  return text;
}

QUrl StudentDashboardState::shareLink(const QString& message) {
  // As a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, everything else is encoded.
  const QByteArray encoded = QUrl::toPercentEncoding(message, QByteArrayLiteral("!~*'()"));
  return QUrl::fromEncoded(
      QByteArrayLiteral("https://") + shareHost().toUtf8() + QByteArrayLiteral("/?text=") + encoded, QUrl::StrictMode);
}

void StudentDashboardState::shareCourse(const Json& course) { tx::detach(share(course), "share course"); }

QCoro::Task<> StudentDashboardState::share(Json course) {
  const auto guard = alive_.guard();
  const QUrl link = shareLink(shareMessage(course));
  try {
    const bool opened = co_await services_.urlLauncher().launch(link);
    if (!opened && guard) emit notice(QStringLiteral("تعذر فتح واتساب للمشاركة."), QColor());
  } catch (const std::exception&) {
    if (guard) emit notice(QStringLiteral("حدث خطأ أثناء مشاركة المقرر."), QColor());
  }
}

// ---- sign-out -------------------------------------------------------------------------------------------

void StudentDashboardState::signOut() { tx::detach(leave(), "student sign-out"); }

QCoro::Task<> StudentDashboardState::leave() {
  const auto guard = alive_.guard();
  const auto auth = authRepository_;
  try {
    co_await auth->signOut();
    if (guard) emit signedOut();
  } catch (const std::exception& e) {
    if (guard) emit notice(QStringLiteral("تعذر تسجيل الخروج: ") + AppErrorMessage::safeMessage(e), QColor());
  }
}

bool StudentDashboardState::isWithdrawing(const QString& enrollmentId) const {
  return withdrawing_->isBusy(enrollmentId);
}
