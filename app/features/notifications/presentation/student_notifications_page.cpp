/*
 * Shows a student's notifications as cards and acts on them: opening one, answering an attendance
 * request, or marking them read. A load fetches the rows and calls render, which sets the mark-all
 * button and passes the rows to the shared list; the list asks cardLook for each card's content. A
 * click marks the notification read and then goes to its target, or opens a dialog when it has
 * none. Writes run through runWrite with a WriteSpec whose reload step changes the held rows in
 * place through markReadLocally, so the list is not fetched again after them.
 */
#include "app/features/notifications/presentation/student_notifications_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "app/core/data/notification_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/router.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using P = PageKit;

const QColor kStudentNoticeUnread(0xFF4776A8);
const QColor kStudentNoticeRead(0xFF7B8A9B);
const QColor kNoticeAttendanceError(0xFFD32F2F);
// Used both as a notification type and as a piece of text looked for in a title, and compared with
// lower-cased text, so it must stay in lower case.
const QString kNoticeExamResult = QStringLiteral("exam_result");
const QString kNoticeExamResultText = QStringLiteral("يمكنك الآن الاطلاع على نتيجة الامتحان.");

// A path segment as the route table reads it back: every character but the unreserved ones
// percent-encoded.
QString noticeRouteSegment(const QString& id) {
  // The id "a/b c" becomes "a%2Fb%20c". Without this the slash would split the id into two
  // segments and the route would not match. The second argument lists characters left as they are
  // beside letters, digits and "-._~".
  return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!~*'()")));
}

// The first of the values that, trimmed, is not empty.
std::optional<QString> noticeDataId(std::initializer_list<QString> values) {
  for (const QString& text : values) {
    // For the values "  " and " 42 " the first is passed over and "42" is given back, already
    // trimmed.
    const QString value = text.trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

// The confirmation and then the read mark of its notification, as one change: the answer says
// whether the backend had the student's attendance already.
QCoro::Task<> confirmAndMarkRead(std::shared_ptr<AttendanceRepository> attendance,
                                 std::shared_ptr<NotificationRepository> notifications, QString requestId,
                                 QString notificationId, std::shared_ptr<bool> alreadyRegistered) {
  // The confirmation comes first. If it fails, the exception leaves here before the notification
  // is marked read, so the request keeps its buttons and can be answered again.
  const bool already = co_await attendance->confirmAttendance(requestId);
  co_await notifications->markAsRead(notificationId);
  *alreadyRegistered = already;
}

}  // namespace

// The mark-all button is made before the frame because the frame takes it as one of its actions.
// The list and load_ come before the first fetch, since render uses both.
StudentNotificationsPage::StudentNotificationsPage(AppServices& services, QWidget* parent)
    : HeldRowsPage(parent), services_(services), repository_(services.get<NotificationRepository>()) {
  markAllButton_ =
      new IconButton(QStringLiteral("قراءة الكل"), AppIcon::DoneAll, QStringLiteral("markAllReadButton"), this, false);
  markAllButton_->setProperty("variant", "text");
  // Hidden until render finds at least one unread row, so it does not flash up during the first
  // load.
  markAllButton_->hide();
  connect(markAllButton_, &QPushButton::clicked, this, [this] {
    if (!markingAll_) tx::detach(markAllAsRead(), "mark all notifications read");
  });
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("StudentNotificationsPage"),
                                       .title = QStringLiteral("الإشعارات"),
                                       .actions = {markAllButton_},
                                       .reload = [this] { loadNotifications(); }})
                          .host;

  list_ = NotificationList::addToPage(
      host, QStringLiteral("لا توجد إشعارات حتى الآن"), [this](const NotificationRow& row) { return cardLook(row); },
      body_);
  connect(list_->cards(), &InfoCardList::buttonActivated, this, &StudentNotificationsPage::pressed);
  // The row is taken from the list at the moment of the click and handed over as its own holder. A
  // reload during the waits that follow cannot put another notification in its place.
  connect(list_->cards(), &InfoCardList::cardActivated, this,
          [this](int row) { tx::detach(showNotification(list_->rowAt(row)), "open notification"); });
  load_ = new HeldRowsLoad<NotificationRow>(
      this, [this] { render(); },
      [](const std::exception& e) {
        return QStringLiteral("تعذر تحميل الإشعارات: ") + AppErrorMessage::safeMessage(e);
      });
  loadNotifications();
}

const HeldRows<NotificationRow>& StudentNotificationsPage::rows() const { return load_->rows(); }

// Finds database field names that slipped into a text meant for people. Upper and lower case are
// alike: "Exam_ID: 7" gives true, while "exam 7" gives false.
bool StudentNotificationsPage::containsTechnicalFields(const QString& text) {
  const QString lower = text.toLower();
  for (const char* field : {"exam_id", "course_id", "attempt_id", "student_id", "user_id", "notification_id"})
    if (lower.contains(QLatin1String(field))) return true;
  return false;
}

QString StudentNotificationsPage::notificationTitle(const NotificationRow& row) {
  const QString title = row.title().trimmed();
  // A result is known by its type or, failing that, by the words in its title: "New Exam Result"
  // with another type still gets the fixed Arabic title.
  if (row.type().toLower() == kNoticeExamResult ||
      title.toLower().contains(QStringLiteral("exam result")))
    return QStringLiteral("ظهرت نتيجة الامتحان");
  return title.isEmpty() ? QStringLiteral("إشعار") : title;
}

QString StudentNotificationsPage::notificationBody(const NotificationRow& notice) {
  const QString body = notice.body().trimmed();
  const QString type = notice.type().toLower();
  const QString title = notice.title().toLower();
  // The title is also searched for the form with an underscore, so a title that is just the type's
  // name counts as a result too.
  const bool examResult =
      type == kNoticeExamResult || title.contains(QStringLiteral("exam result")) || title.contains(kNoticeExamResult);
  // A result keeps its own body only if that is readable: an empty one, one such as "exam_id=5",
  // or one with the English words gives way to the fixed sentence.
  if (examResult &&
      (body.isEmpty() || containsTechnicalFields(body) || body.toLower().contains(QStringLiteral("exam result"))))
    return kNoticeExamResultText;
  // Other notifications show their body unless it is empty or holds field names; then a general
  // invitation to open the notification stands in.
  if (!body.isEmpty() && !containsTechnicalFields(body)) return body;
  return QStringLiteral("لديك إشعار جديد. اضغط لعرض التفاصيل.");
}

NotificationIcon StudentNotificationsPage::notificationIcon(const QString& type) {
  // Lower-cased but not trimmed: a type written with blanks around it shows the bell.
  const QString t = type.toLower();
  if (t == QLatin1String("exam") || t == kNoticeExamResult) return {QStringLiteral("quiz"), AppIcon::Quiz};
  if (t == QLatin1String("lesson")) return {QStringLiteral("book"), AppIcon::Book};
  if (t == QLatin1String("assignment")) return {QStringLiteral("assignment"), AppIcon::Assignment};
  if (t == QLatin1String("attendance_confirmation")) return {QStringLiteral("factCheck"), AppIcon::Attendance};
  if (t == QLatin1String("payment") || t == QLatin1String("financial"))
    return {QStringLiteral("wallet"), AppIcon::Payments};
  if (t == QLatin1String("announcement")) return {QStringLiteral("megaphone"), AppIcon::Megaphone};
  if (t == QLatin1String("course_announcement")) return {QStringLiteral("sparkles"), AppIcon::Sparkle};
  // A type not listed above, the empty one included, shows the bell, so a new backend type needs
  // no change here to be displayed.
  return {QStringLiteral("bell"), AppIcon::Bell};
}

QString StudentNotificationsPage::formatDate(const std::optional<QDateTime>& moment) {
  // A row without a readable moment gives an empty date, and the card is still shown.
  return moment ? ValueText::dayFirstStampText(*moment, QStringLiteral(" - ")) : QString();
}

void StudentNotificationsPage::loadNotifications() { load_->fetch(repository_->getMyNotifications()); }

void StudentNotificationsPage::render() {
  // Counted from the held rows on each render, so the button goes away as soon as the last one is
  // marked read, without another fetch.
  markAllButton_->setVisible(NotificationList::unreadCount(load_->rows()) > 0);
  list_->render(body_, *load_, [this] { loadNotifications(); });
}

// The centre's own decisions (icon, accent, texts, date) go into a NotificationLook, and
// NotificationList::cardLook turns that into the card. The attendance buttons are added afterwards
// and only while the request is unread, so marking it read also removes them.
InfoCardLook StudentNotificationsPage::cardLook(const NotificationRow& row) const {
  const bool unread = NotificationList::isUnread(row);
  NotificationLook shown;
  shown.icon = notificationIcon(row.type());
  shown.accent = unread ? kStudentNoticeUnread : kStudentNoticeRead;
  shown.title = notificationTitle(row);
  shown.body = notificationBody(row);
  shown.unread = unread;
  shown.date = formatDate(row.createdAt());
  InfoCardLook look = NotificationList::cardLook(shown);
  // The type exactly as stored: a request written otherwise is shown as a plain notification.
  if (unread && row.type() == QLatin1String("attendance_confirmation")) {
    // The names are more than labels: the method pressed compares them to tell which button was
    // used, so change them in both places.
    look.buttons = {{.name = QStringLiteral("confirmAttendanceButton"),
                     .text = QStringLiteral("تأكيد الحضور"),
                     .icon = AppIcon::Check,
                     .color = P::blue,
                     .filled = true},
                    {.name = QStringLiteral("dismissAttendanceButton"),
                     .text = QStringLiteral("إلغاء"),
                     .icon = AppIcon::Close,
                     .color = P::grey}};
  }
  return look;
}

void StudentNotificationsPage::pressed(int row, const QString& button) {
  // Held before either task starts, because both wait on the backend and the list may be reset
  // meanwhile.
  const Held<NotificationRow> shown = list_->rowAt(row);
  if (button == QLatin1String("confirmAttendanceButton"))
    tx::detach(confirmAttendanceFromNotification(shown), "confirm attendance");
  else if (button == QLatin1String("dismissAttendanceButton"))
    tx::detach(dismissAttendanceRequest(shown), "dismiss attendance request");
}

// The read mark comes before the navigation, so the card is already up to date when the student
// returns. A failed mark does not stop the opening. Each type looks for the id it needs in the
// notification's data; when the id is missing the path stays empty and the method ends in the
// dialog.
QCoro::Task<> StudentNotificationsPage::showNotification(Held<NotificationRow> row) {
  QPointer<StudentNotificationsPage> self(this);
  co_await markAsRead(row);
  if (!self) co_return;
  // Here the type is trimmed as well as lower-cased, so " Lesson " leads to the lesson page.
  const QString type = row.type().trimmed().toLower();
  const NotificationDataRow data = row.dataObject();
  std::optional<QString> path;
  if (type == QLatin1String("course_announcement")) {
    // The id "c 1" gives "/student/course/c%201". A blank id gives no path.
    if (const auto id = noticeDataId({data.courseId()}))
      path = QStringLiteral("/student/course/") + noticeRouteSegment(*id);
  } else if (type == QLatin1String("assignment")) {
    if (const auto id = noticeDataId({data.assignmentId()}))
      path = QStringLiteral("/student/assignment/") + noticeRouteSegment(*id);
  } else if (type == QLatin1String("schedule")) {
    // The schedule is one page for the student, so no id is needed and this type does not fall
    // back to the dialog.
    path = QStringLiteral("/student/schedule");
  } else if (type == QLatin1String("lesson")) {
    if (const auto id = noticeDataId({data.lessonId()}))
      path = QStringLiteral("/student/lesson/") + noticeRouteSegment(*id);
  } else if (type == QLatin1String("exam")) {
    // An exam is opened as a page object and not by a path, because the page is also given the
    // course's title. That is the first of the course title and course name that is not blank, or
    // a general word when both are.
    if (const auto examId = noticeDataId({data.examId()})) {
      const QString courseTitle =
          noticeDataId({data.courseTitle(), data.courseName()}).value_or(QStringLiteral("المقرر"));
      tx::Navigator* navigator = tx::Navigator::of(this);
      if (navigator) {
        QWidget* page = services_.page(routes::StudentExamDetails{*examId, courseTitle}, navigator);
        co_await navigator->push(page);
      }
      // The exam case ends here, so the path check and the dialog below are not reached for it.
      co_return;
    }
  }
  if (path) {
    // The student comes back to the list as it was; nothing reloads.
    tx::detach(services_.router().push(*path), "notification target");
    co_return;
  }
  showNotificationDialog(row);
}

void StudentNotificationsPage::showNotificationDialog(const NotificationRow& row) {
  const NotificationDialog parts = makeNotificationDialog(this, 440, 360);
  QDialog* dialog = parts.dialog;
  QVBoxLayout* column = parts.column;
  const NotificationIcon icon = notificationIcon(row.type());
  // Looked up on the first call and kept for later ones, since the light theme's primary colour
  // serves each dialog.
  static const QColor primary = AppTheme::light().scheme.primary;
  column->addWidget(P::icon(dialog, icon.kind, icon.icon, primary, 44, QStringLiteral("dialogIcon")), 0,
                    Qt::AlignCenter);
  QLabel* title = P::label(dialog, notificationTitle(row), QStringLiteral("dialogTitle"), 19, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* text = new LinkifiedText(services_.urlLauncher(), notificationBody(row), std::nullopt, Qt::AlignCenter, true);
  text->setObjectName(QStringLiteral("notificationDialogBody"));
  // The text is made without a parent; the scroll area takes ownership of it here, and it is
  // destroyed with the dialog.
  parts.scroll->setWidget(text);
  // Must stay last: it adds the scroll area and the close button below the icon and title put in
  // the column above.
  openNotificationDialog(parts);
}

// Ties a write to one card by giving the list's busy keys together with the notification's id. The
// caller adds the failure text and the reload step.
WriteSpec StudentNotificationsPage::markSpec(const QString& id) {
  WriteSpec spec;
  spec.row = {list_->cards()->cards()->busyKeys(), id};
  return spec;
}

QCoro::Task<> StudentNotificationsPage::markAsRead(Held<NotificationRow> row) {
  // A notification already read costs no request, so opening it again goes straight on to its
  // target.
  if (!NotificationList::isUnread(row)) co_return;
  const QString id = row.id();
  WriteSpec spec = markSpec(id);
  spec.failureLead = QStringLiteral("تعذر تحديث حالة القراءة: ");
  // The id is captured by value, because the reload step runs after the write and must not depend
  // on a place in the list.
  spec.reload = [this, id] { markReadLocally(id); };
  QCoro::Task<> change = repository_->markAsRead(id);
  // A failure is told by the snack bar; whoever opened the notification goes on as after success.
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> StudentNotificationsPage::dismissAttendanceRequest(Held<NotificationRow> row) {
  // The request itself stays unanswered on the backend; only the notification is put away.
  co_await markAsRead(std::move(row));
}

QCoro::Task<> StudentNotificationsPage::confirmAttendanceFromNotification(Held<NotificationRow> row) {
  const QString requestId = row.dataObject().requestId();
  // Without the request's id there is nothing to confirm. The method ends before any write, so the
  // notification stays unread and keeps its buttons.
  if (requestId.isEmpty()) {
    showAttendanceMessage(QStringLiteral("بيانات طلب تأكيد الحضور غير مكتملة."), true);
    co_return;
  }
  const QString id = row.id();
  // Shared by two steps: confirmAndMarkRead stores the backend's answer in it, and the reload step
  // reads it to choose between "already registered" and "confirmed now". A plain local captured by
  // reference would tie both to this coroutine's frame.
  auto already = std::make_shared<bool>(false);
  WriteSpec spec = markSpec(id);
  spec.failureLead = QStringLiteral("تعذر تأكيد الحضور: ");
  spec.failureLead.color = kNoticeAttendanceError;
  // The card is updated before the message appears, so the buttons are gone by the time the
  // student reads the outcome.
  spec.reload = [this, id, already] {
    markReadLocally(id);
    showAttendanceMessage(*already ? QStringLiteral("حضورك مسجل مسبقًا.") : QStringLiteral("تم تأكيد حضورك بنجاح."));
  };
  QCoro::Task<> change = confirmAndMarkRead(services_.get<AttendanceRepository>(), repository_, requestId, id, already);
  co_await runWrite(this, std::move(change), std::move(spec));
}

void StudentNotificationsPage::showAttendanceMessage(const QString& text, bool isError) {
  // An ordinary message passes an invalid QColor, which names no colour of its own; an error
  // passes the red.
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? kNoticeAttendanceError : QColor());
}

QCoro::Task<> StudentNotificationsPage::markAllAsRead() {
  QPointer<StudentNotificationsPage> self(this);
  // Set before the first wait, so a second click already finds it set and starts nothing.
  markingAll_ = true;
  WriteSpec spec;
  spec.control = markAllButton_;
  spec.busyText = QStringLiteral("قراءة الكل");
  spec.successText = QStringLiteral("تم تحديد جميع الإشعارات كمقروءة");
  spec.failureLead = QStringLiteral("تعذر تحديث الإشعارات: ");
  // No id stands for the whole list here, matching the update that has just run on the backend.
  spec.reload = [this] { markReadLocally(std::nullopt); };
  QCoro::Task<> change = repository_->markAllAsRead();
  co_await runWrite(this, std::move(change), std::move(spec));
  // The page may have been closed during the write, and the flag is a member, so it is reset only
  // if the page still exists.
  if (self) markingAll_ = false;
}

// Puts the result of a backend write into the held rows and draws them again. With three unread
// rows, marking one by its id leaves the header at 2 and the mark-all button visible; passing no
// id brings the count to 0 and hides the button. Call it only for a write that succeeded, since
// nothing here asks the backend.
void StudentNotificationsPage::markReadLocally(const std::optional<QString>& id) {
  load_->value() = withReadMarked(load_->value(), id);
  render();
}
