#include "app/features/students/presentation/student_dashboard_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_router.h"
#include "app/core/services/app_services.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_financial_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/features/students/presentation/student_qr_attendance_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/core/widgets/icons.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "platform/backend/backend_client.h"
#include "platform/store/box_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"
#include "app/core/network/network_status_service.h"
#include "app/core/services/app_services.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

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
const QString kUnnamedCourse = QStringLiteral("مقرر بدون اسم");
// Grounds of the floating messages: a sent request, a refused join request, a failed withdrawal.
const QColor kSentGround(0x2E, 0x7D, 0x32);
const QColor kRefusedGround(0xEF, 0x6C, 0x00);
const QColor kFailedGround(0xC6, 0x28, 0x28);
// Result codes of the dialogs beyond accept/reject.
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
constexpr int kPickedBase = 100;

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

// A right-to-left dialog of the home over the page's window, with its title in place; the caller
// adds its content and then the buttons (cancelRow).
QDialog* homeDialog(QWidget* page, const QString& name, const QString& title, const QString& titleName) {
  auto* dialog = new QDialog(page->window());
  dialog->setObjectName(name);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 16);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(titleName);
  QFont f = heading->font();
  f.setPixelSize(20);
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  return dialog;
}

// The dialog's last row: "إلغاء", which closes it with `answer`, and the buttons the caller adds to the row.
QHBoxLayout* cancelRow(QDialog* dialog, const QString& cancelName, int answer) {
  auto* cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
  cancel->setObjectName(cancelName);
  cancel->setProperty("variant", "text");
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, answer] { dialog->done(answer); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  static_cast<QVBoxLayout*>(dialog->layout())->addLayout(buttons);
  return buttons;
}

// One entry of the course picker: book icon, title, grade under it, chevron at the end.
class CoursePickerDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {420, 60}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, QColor(0xEE, 0xF1, 0xFA));
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect.adjusted(16, 6, -16, -6);
    const QColor primary(0x31, 0x57, 0xD5);
    const QRect icon(rtl ? r.right() - 24 : r.left(), r.center().y() - 12, 24, 24);
    p->drawPixmap(icon, appIconPixmap(AppIcon::Book, 24, primary));
    const QRect chevron(rtl ? r.left() : r.right() - 20, r.center().y() - 10, 20, 20);
    QPixmap chev = appIconPixmap(AppIcon::Chevron, 20, QColor(0x75, 0x75, 0x80));
    if (!rtl) chev = chev.transformed(QTransform().scale(-1, 1));
    p->drawPixmap(chevron, chev);
    QRect text = r.adjusted(rtl ? 28 : 36, 0, rtl ? -36 : -28, 0);
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(QColor(0x1B, 0x1B, 0x21));
    p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), align,
                p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p->setFont(option.font);
    p->setPen(QColor(0x5F, 0x5E, 0x6A));
    p->drawText(text.adjusted(0, text.height() / 2, 0, 0), align, index.data(Qt::UserRole).toString());
    p->restore();
  }
};

}  // namespace

// ---- opening, lifecycle and closing ---------------------------------------------------------

StudentDashboardPage::StudentDashboardPage(QWidget* parent)
    : QWidget(parent),
      studentRepository(std::make_shared<StudentRepository>(tx::BackendClient::instance())),
      courseRepository(std::make_shared<CourseRepository>(tx::BackendClient::instance())) {
  setObjectName(QStringLiteral("StudentDashboardPage"));
  setLayoutDirection(Qt::RightToLeft);
  buildView();

  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                         &StudentDashboardPage::onApplicationStateChanged);
  tx::detach(loadDashboard(), "student home load");
  tx::detach(loadUnreadNotificationsCount(), "student home unread count");
  tx::detach(sendPresenceHeartbeat(), "student home heartbeat");
  tx::detach(loadAvailableCoursesExpandedState(), "student home expand state");
  heartbeatTimer = new QTimer(this);
  connect(heartbeatTimer, &QTimer::timeout, this,
          [this] { tx::detach(sendPresenceHeartbeat(), "student home heartbeat"); });
  heartbeatTimer->start(tx::scaled(heartbeatPeriod));
  render();
}

StudentDashboardPage::~StudentDashboardPage() {
  disconnect(lifecycle_);
  if (heartbeatTimer) heartbeatTimer->stop();
}

void StudentDashboardPage::onApplicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) tx::detach(sendPresenceHeartbeat(), "student home heartbeat");
}

// Touches nothing of the page after its wait, so that a tick racing the page's end is harmless.
QCoro::Task<> StudentDashboardPage::sendPresenceHeartbeat() {
  tx::BackendClient& client = tx::BackendClient::instance();
  if (!client.auth().currentSession()) co_return;
  try {
    co_await client.rpc(QStringLiteral("student_presence_heartbeat"));
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحديث حالة اتصال الطالب: ") + AppErrorMessage::safeMessage(e);
  }
}

QCoro::Task<> StudentDashboardPage::loadUnreadNotificationsCount() {
  const auto guard = alive_.guard();
  tx::BackendClient& client = tx::BackendClient::instance();
  const QString me = client.auth().currentUserId();
  if (me.isEmpty()) co_return;
  try {
    const JsonList rows = co_await client.from(QStringLiteral("notifications"))
                              .select(QStringLiteral("id"))
                              .eq(QStringLiteral("user_id"), me)
                              .eq(QStringLiteral("is_read"), false)
                              .list();
    if (!guard) co_return;
    unreadNotificationsCount = int(rows.size());
    render();
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل عدد الإشعارات: ") + AppErrorMessage::safeMessage(e);
  }
}

QCoro::Task<> StudentDashboardPage::loadAvailableCoursesExpandedState() {
  bool expanded = true;
  try {
    const std::optional<Json> value = tx::BoxStore::open(settingsBoxName).get(expandedKey);
    expanded = value && value->is_boolean() ? value->get<bool>() : true;
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالة قسم المقررات: ") + AppErrorMessage::safeMessage(e);
  }
  availableCoursesExpanded = expanded;
  render();
  co_return;
}

// ---- dashboard load ---------------------------------------------------------------------------

QCoro::Task<> StudentDashboardPage::loadDashboard() {
  const auto guard = alive_.guard();
  isLoading = true;
  error.reset();
  render();
  // Held here so that the repositories outlive a page closed while they answer.
  const auto students = studentRepository;
  const auto courses = courseRepository;
  try {
    auto [record, enrolled] = co_await tx::whenAll(students->getCurrentStudent(), courses->getMyCourses());
    if (!guard) co_return;
    JsonList rows = co_await attachTeacherNames(JsonList(enrolled), true);
    if (!record) {
      if (!guard) co_return;
      isLoading = false;
      error = kNoStudent;
      render();
      emit dashboardLoadFinished();
      co_return;
    }
    rows = co_await attachWithdrawalStatuses(std::move(rows));
    if (!guard) co_return;
    student = record;
    myCourses = std::move(rows);
    ++myCoursesVersion_;
    isLoading = false;
    render();
    co_await loadAvailableCourses();
  } catch (const std::exception&) {
    if (!guard) co_return;
    isLoading = false;
    error = kDashboardFailed;
    render();
  }
  if (guard) emit dashboardLoadFinished();
}

QCoro::Task<JsonList> StudentDashboardPage::attachTeacherNames(JsonList rows, bool nested) {
  if (rows.isEmpty()) co_return JsonList(rows);
  QStringList courseIds;
  QSet<QString> seen;
  for (const Json& row : rows) {
    const Json& course = nested ? tx::field(row, "course") : row;
    if (!course.is_object() || !course.contains("id")) continue;
    const QString id = tx::textOf(course, "id");
    if (seen.contains(id)) continue;
    seen.insert(id);
    courseIds << id;
  }
  if (courseIds.isEmpty()) co_return JsonList(rows);

  tx::BackendClient& client = tx::BackendClient::instance();
  try {
    const JsonList found = co_await client.from(QStringLiteral("courses"))
                               .select(QStringLiteral("id, teacher_id, announcement_sent_at"))
                               .in(QStringLiteral("id"), courseIds)
                               .list();
    QHash<QString, Json> courseById;
    QHash<QString, QString> teacherOfCourse;
    QStringList teacherIds;
    QSet<QString> seenTeachers;
    for (const Json& course : found) {
      const QString id = tx::textOf(course, "id");
      if (id.isEmpty()) continue;
      courseById.insert(id, course);
      const QString teacherId = tx::textOf(course, "teacher_id");
      if (teacherId.isEmpty()) continue;
      teacherOfCourse.insert(id, teacherId);
      if (!seenTeachers.contains(teacherId)) {
        seenTeachers.insert(teacherId);
        teacherIds << teacherId;
      }
    }
    QHash<QString, QString> nameOfTeacher;
    if (!teacherIds.isEmpty()) {
      const JsonList profiles = co_await client.from(QStringLiteral("teacher_public_profiles"))
                                    .select(QStringLiteral("id, full_name"))
                                    .in(QStringLiteral("id"), teacherIds)
                                    .list();
      for (const Json& profile : profiles) {
        if (!profile.contains("id")) continue;
        const QString name = trimmedText(profile, "full_name");
        if (!name.isEmpty()) nameOfTeacher.insert(tx::textOf(profile, "id"), name);
      }
    }
    for (Json& row : rows) {
      Json& target = nested ? row["course"] : row;
      if (!target.is_object()) continue;
      Json copy = target;
      const QString id = tx::textOf(copy, "id");
      copy["teacher_name"] = tx::toStd(nameOfTeacher.value(teacherOfCourse.value(id)));
      const auto it = courseById.constFind(id);
      if (it != courseById.constEnd()) copy["announcement_sent_at"] = tx::field(*it, "announcement_sent_at");
      if (nested) {
        row["course"] = std::move(copy);
      } else {
        row["teacher_name"] = copy["teacher_name"];
        if (copy.contains("announcement_sent_at")) row["announcement_sent_at"] = copy["announcement_sent_at"];
      }
    }
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر جلب أسماء المعلمين وتاريخ إعلان المقرر: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  co_return JsonList(rows);
}

QCoro::Task<JsonList> StudentDashboardPage::attachWithdrawalStatuses(JsonList rows) {
  tx::BackendClient& client = tx::BackendClient::instance();
  const QString me = client.auth().currentUserId();
  if (me.isEmpty() || rows.isEmpty()) co_return JsonList(rows);
  QStringList ids;
  QSet<QString> seen;
  for (const Json& row : rows) {
    const QString id = tx::textOf(row, "id");
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    ids << id;
  }
  if (ids.isEmpty()) co_return JsonList(rows);
  try {
    const JsonList requests = co_await client.from(QStringLiteral("course_withdrawal_requests"))
                                  .select(QStringLiteral("enrollment_id, status"))
                                  .eq(QStringLiteral("student_id"), me)
                                  .in(QStringLiteral("enrollment_id"), ids)
                                  .order(QStringLiteral("created_at"), tx::Order::Descending)
                                  .list();
    QHash<QString, Json> newest;
    for (const Json& request : requests) {
      if (!tx::has(request, "enrollment_id") || !tx::has(request, "status")) continue;
      const QString id = tx::textOf(request, "enrollment_id");
      if (!newest.contains(id)) newest.insert(id, request["status"]);
    }
    for (Json& row : rows) row["withdrawal_status"] = newest.value(tx::textOf(row, "id"), Json());
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالات طلبات الانسحاب: ") + AppErrorMessage::safeMessage(e);
  }
  co_return JsonList(rows);
}

QCoro::Task<> StudentDashboardPage::loadAvailableCourses() { co_await fillAvailableCourses(std::nullopt); }

QCoro::Task<> StudentDashboardPage::fillAvailableCourses(std::optional<QString> query) {
  const auto guard = alive_.guard();
  isLoadingAvailableCourses = true;
  availableCoursesError.reset();
  render();
  const auto courses = courseRepository;
  try {
    JsonList rows;
    if (query)
      rows = co_await courses->searchCourses(*query);
    else
      rows = co_await courses->getAvailableCourses();
    rows = co_await attachTeacherNames(std::move(rows), false);
    if (!guard) co_return;
    availableCourses = std::move(rows);
    ++availableVersion_;
    isLoadingAvailableCourses = false;
    render();
  } catch (const std::exception&) {
    if (!guard) co_return;
    isLoadingAvailableCourses = false;
    availableCoursesError = query ? QStringLiteral("حدث خطأ أثناء البحث عن المقرر.")
                                  : QStringLiteral("تعذر تحميل المقررات المتاحة.");
    render();
  }
}

QCoro::Task<> StudentDashboardPage::signOut() {
  const auto guard = alive_.guard();
  try {
    co_await tx::BackendClient::instance().auth().signOut();
    if (guard) appRouter().go(QStringLiteral("/login"));
  } catch (const std::exception& e) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("تعذر تسجيل الخروج: ") + AppErrorMessage::safeMessage(e));
  }
}

// ---- available courses and join requests ------------------------------------------------------

QCoro::Task<> StudentDashboardPage::toggleAvailableCoursesExpanded() {
  const bool expanded = !availableCoursesExpanded;
  availableCoursesExpanded = expanded;
  render();
  try {
    tx::BoxStore::open(settingsBoxName).put(expandedKey, Json(expanded));
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر حفظ حالة قسم المقررات: ") + AppErrorMessage::safeMessage(e);
  }
  co_return;
}

QCoro::Task<> StudentDashboardPage::searchAvailableCourses() {
  co_await fillAvailableCourses(searchController->text().trimmed());
}

bool StudentDashboardPage::isNewCourse(const Json& course, const QDateTime& nowUtc) {
  if (!tx::has(course, "announcement_sent_at")) return false;
  const QDateTime at = parseBackendTime(tx::textOf(course, "announcement_sent_at"));
  if (!at.isValid()) return false;
  const qint64 elapsed = at.toLocalTime().msecsTo(nowUtc.toLocalTime());
  if (elapsed < 0) return false;
  return elapsed / (24LL * 3600 * 1000) < 7;
}

bool StudentDashboardPage::isAlreadyEnrolled(const QString& courseId) const {
  for (const Json& enrollment : myCourses) {
    const Json& course = courseOf(enrollment);
    if (course.is_object() && tx::textOf(course, "id") == courseId && tx::textOf(enrollment, "status") == QLatin1String("active"))
      return true;
  }
  return false;
}

QString StudentDashboardPage::cleanEnrollmentError(const std::exception& failure) {
  QString text = tx::describe(failure).text;
  const int at = text.indexOf(QLatin1String("Exception: "));
  if (at >= 0) text.remove(at, 11);
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("تعذر إرسال طلب الانضمام.") : text;
}

QCoro::Task<> StudentDashboardPage::joinCourse(Json course) {
  if (isJoining) co_return;
  const QString courseId = tx::textOf(course, "id");
  if (courseId.isEmpty()) co_return;
  std::optional<QString> title;
  if (tx::has(course, "title")) title = tx::textOf(course, "title").trimmed();
  std::optional<double> price;
  const Json& rawPrice = tx::field(course, "price");
  if (rawPrice.is_number()) {
    price = rawPrice.get<double>();
  } else if (!rawPrice.is_null()) {
    price = tx::parseDecimal(tx::textOf(rawPrice));
    // A price that is no number would make a wrong fee: nothing is sent.
    if (!price) {
      tx::SnackBar::show(this, QStringLiteral("تعذر إرسال طلب الانضمام."));
      co_return;
    }
  }

  const auto guard = alive_.guard();
  isJoining = true;
  render();
  const auto courses = courseRepository;
  try {
    co_await courses->requestCourseEnrollment(courseId, price);
    if (!guard) co_return;
    tx::SnackBar::show(this, QStringLiteral("تم إرسال طلب الانضمام إلى ") + QLatin1Char('"') +
                                 title.value_or(QStringLiteral("هذا المقرر")) + QLatin1Char('"') +
                                 QStringLiteral(" بنجاح. بانتظار موافقة المعلم."),
                       tx::SnackBar::defaultDuration, kSentGround);
    co_await loadDashboard();
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("COURSE ENROLLMENT ERROR: ") + AppErrorMessage::safeMessage(e)
                                     << tx::describe(e).typeName;
    if (guard) tx::SnackBar::show(this, cleanEnrollmentError(e), tx::SnackBar::defaultDuration, kRefusedGround);
  }
  if (!guard) co_return;
  isJoining = false;
  render();
}

// ---- withdrawal requests and sharing ----------------------------------------------------------

QCoro::Task<> StudentDashboardPage::requestCourseWithdrawal(Json enrollment) {
  const auto guard = alive_.guard();
  const QString id = tx::textOf(enrollment, "id");
  if (id.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("تعذر تحديد تسجيل المقرر. يرجى تحديث الصفحة."));
    co_return;
  }
  if (withdrawingEnrollmentIds.contains(id)) co_return;
  const Json& course = courseOf(enrollment);
  const QString title = tx::has(course, "title") ? tx::textOf(course, "title") : QStringLiteral("المقرر");
  if (tx::textOf(enrollment, "withdrawal_status") == QLatin1String("pending")) {
    tx::SnackBar::show(this, QStringLiteral("طلب الانسحاب قيد المراجعة بالفعل."));
    co_return;
  }

  QDialog* dialog = homeDialog(this, QStringLiteral("withdrawalDialog"), QStringLiteral("طلب الانسحاب من المقرر"),
                               QStringLiteral("withdrawalDialogTitle"));
  dialog->setMinimumWidth(380);
  dialog->layout()->setSpacing(16);
  auto* text = new QLabel(QStringLiteral("هل تريد إرسال طلب انسحاب من ") + QLatin1Char('"') + title + QLatin1Char('"') +
                              QStringLiteral("؟ سيبقى تسجيلك فعالًا حتى يراجع المعلم الطلب ويوافق عليه."),
                          dialog);
  text->setObjectName(QStringLiteral("withdrawalDialogText"));
  text->setWordWrap(true);
  text->setTextFormat(Qt::PlainText);
  dialog->layout()->addWidget(text);
  auto* send = new QPushButton(appIcon(AppIcon::Send, Qt::white, 18), QStringLiteral("إرسال الطلب"), dialog);
  send->setObjectName(QStringLiteral("withdrawalConfirmButton"));
  send->setProperty("variant", "filled");
  connect(send, &QPushButton::clicked, dialog, [dialog] { dialog->done(kAnswerYes); });
  cancelRow(dialog, QStringLiteral("withdrawalCancelButton"), kAnswerNo)->addWidget(send);
  const int answer = co_await tx::openDialog(dialog);
  if (answer != kAnswerYes || !guard) co_return;

  withdrawingEnrollmentIds.insert(id);
  render();
  try {
    Json params = Json::object();
    params["p_enrollment_id"] = tx::toStd(id);
    params["p_student_note"] = nullptr;
    co_await tx::BackendClient::instance().rpc(QStringLiteral("submit_course_withdrawal_request"), params);
    if (!guard) co_return;
    tx::SnackBar::show(this, QStringLiteral("تم إرسال طلب الانسحاب إلى المعلم بنجاح."), tx::SnackBar::defaultDuration,
                       kSentGround);
    co_await loadDashboard();
  } catch (const std::exception& e) {
    if (guard)
      tx::SnackBar::show(this, QStringLiteral("تعذر إرسال الطلب: ") + AppErrorMessage::safeMessage(e),
                         tx::SnackBar::defaultDuration, kFailedGround);
  }
  if (!guard) co_return;
  withdrawingEnrollmentIds.remove(id);
  render();
}

QString StudentDashboardPage::shareHost() { return QStringLiteral(TALVORIX_SHARE_HOST); }

QString StudentDashboardPage::shareMessage(const Json& course) {
  const QString lf = QStringLiteral("\n");
  const QString teacher = trimmedText(course, "teacher_name");
  const QString grade = trimmedText(course, "grade");
  const QString code = trimmedText(course, "join_code");
  QString text = QStringLiteral("📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix") + lf + lf;
  text += QStringLiteral("اسم المقرر: ") +
          (tx::has(course, "title") ? trimmedText(course, "title") : QStringLiteral("مقرر تعليمي")) + lf;
  if (!teacher.isEmpty()) text += QStringLiteral("المعلم: ") + teacher + lf;
  if (!grade.isEmpty()) text += QStringLiteral("الصف: ") + grade + lf;
  if (!code.isEmpty()) text += QStringLiteral("كود الانضمام: ") + code + lf;
  text += lf + QStringLiteral("يمكنك البحث عن المقرر داخل منصة Talvorix.") + lf;
  return text;
}

QUrl StudentDashboardPage::shareLink(const QString& message) {
  // As a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, everything else is encoded.
  const QByteArray encoded = QUrl::toPercentEncoding(message, QByteArrayLiteral("!~*'()"));
  return QUrl::fromEncoded(QByteArrayLiteral("https://") + shareHost().toUtf8() + QByteArrayLiteral("/?text=") + encoded,
                           QUrl::StrictMode);
}

QCoro::Task<> StudentDashboardPage::shareCourse(Json course) {
  const auto guard = alive_.guard();
  const QUrl link = shareLink(shareMessage(course));
  try {
    const bool opened = co_await tx::UrlLauncher::instance().launch(link);
    if (!opened && guard) tx::SnackBar::show(this, QStringLiteral("تعذر فتح واتساب للمشاركة."));
  } catch (const std::exception&) {
    if (guard) tx::SnackBar::show(this, QStringLiteral("حدث خطأ أثناء مشاركة المقرر."));
  }
}

// ---- portal and navigation ------------------------------------------------------------------

QCoro::Task<> StudentDashboardPage::openCoursePortal(bool forExams) {
  const auto guard = alive_.guard();
  JsonList candidates;
  for (const Json& enrollment : myCourses) {
    const Json& course = courseOf(enrollment);
    const Json& published = tx::field(course, "is_published");
    if (course.is_object() && course.contains("id") && published.is_boolean() && published.get<bool>())
      candidates << course;
  }
  if (candidates.isEmpty()) {
    tx::SnackBar::show(this, QStringLiteral("لا توجد مقررات منشورة مسجل بها حاليًا."));
    co_return;
  }

  QDialog* dialog = homeDialog(this, QStringLiteral("coursePickerDialog"),
                               forExams ? QStringLiteral("اختر مقرر الاختبارات") : QStringLiteral("اختر مقرر الدروس"),
                               QStringLiteral("coursePickerTitle"));
  auto* list = new QListWidget(dialog);
  list->setObjectName(QStringLiteral("coursePickerList"));
  list->setFixedWidth(420);
  list->setMinimumHeight(qMin(420, int(candidates.size()) * 61 + 4));
  list->setItemDelegate(new CoursePickerDelegate(list));
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setStyleSheet(QStringLiteral("QListWidget { border: none; } QListWidget::item { border-bottom: 1px solid #e3e2ec; }"));
  for (const Json& course : candidates) {
    auto* item = new QListWidgetItem(tx::has(course, "title") ? tx::textOf(course, "title") : kUnnamedCourse, list);
    item->setData(Qt::UserRole, tx::textOf(course, "grade"));
  }
  connect(list, &QListWidget::itemClicked, dialog, [dialog, list](QListWidgetItem* item) { dialog->done(kPickedBase + list->row(item)); });
  connect(list, &QListWidget::itemActivated, dialog, [dialog, list](QListWidgetItem* item) { dialog->done(kPickedBase + list->row(item)); });
  dialog->layout()->addWidget(list);
  cancelRow(dialog, QStringLiteral("coursePickerCancel"), QDialog::Rejected);

  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer < kPickedBase || answer - kPickedBase >= candidates.size()) co_return;
  const Json chosen = candidates.at(answer - kPickedBase);
  const QString courseId = tx::textOf(chosen, "id");
  if (courseId.isEmpty()) co_return;
  const QString title = tx::has(chosen, "title") ? tx::textOf(chosen, "title") : QStringLiteral("المقرر");
  if (forExams) {
    co_await pushPage(new StudentExamListPage(courseId, title));
  } else {
    co_await pushPath(QStringLiteral("/student/course/") + courseId);
  }
}

QCoro::Task<> StudentDashboardPage::pushPage(QWidget* page) {
  tx::Navigator* navigator = tx::Navigator::of(this);
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page);
}

QCoro::Task<> StudentDashboardPage::pushPath(QString location) { co_await appRouter().push(location); }

void StudentDashboardPage::openCourse(const QString& courseId) {
  tx::detach(pushPath(QStringLiteral("/student/course/") + courseId), "open course");
}

QCoro::Task<> StudentDashboardPage::openAssignmentsPage() { co_await pushPage(new StudentAssignmentsPage); }
QCoro::Task<> StudentDashboardPage::openStudentQrAttendancePage() {
  AppServices services(tx::BackendClient::instance(), NetworkStatusService::instance());
  co_await pushPage(new StudentQrAttendancePage(services));
}
QCoro::Task<> StudentDashboardPage::openFinancialPage() { co_await pushPage(pageWithOwnServices<StudentFinancialPage>()); }

QCoro::Task<> StudentDashboardPage::openNotificationsPage() {
  const auto guard = alive_.guard();
  co_await pushPage(new StudentNotificationsPage);
  if (guard) co_await loadUnreadNotificationsCount();
}

QCoro::Task<> StudentDashboardPage::openJoinCoursePage() {
  const auto guard = alive_.guard();
  // Until the home is handed the services object, the join page gets one over the same client.
  const auto services = std::make_shared<AppServices>(tx::BackendClient::instance(), NetworkStatusService::instance());
  co_await pushPage(new StudentJoinCoursePage(*services));
  if (guard) co_await loadDashboard();
}

QCoro::Task<> StudentDashboardPage::refreshFromPull() {
  const auto guard = alive_.guard();
  pulling_ = true;
  render();
  co_await loadDashboard();
  if (!guard) co_return;
  pulling_ = false;
  render();
}

bool StudentDashboardPage::eventFilter(QObject* watched, QEvent* event) {
  // The desktop form of pulling the list down: scrolling up past the top of the body.
  if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    if (dy > 0 && scroll_->verticalScrollBar()->value() == scroll_->verticalScrollBar()->minimum()) {
      pullDistance_ += dy;
      if (pullDistance_ >= 240 && !pulling_) {
        pullDistance_ = 0;
        tx::detach(refreshFromPull(), "student home pull to refresh");
      }
    } else {
      pullDistance_ = 0;
    }
  }
  return QWidget::eventFilter(watched, event);
}
