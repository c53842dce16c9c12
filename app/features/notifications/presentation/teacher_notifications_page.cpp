/*
 * Shows the teacher's notifications as cards and carries out what a press on them asks for.
 * loadNotifications() hands the repository's read to load_, whose callback render() then updates
 * both the list and the mark-all button from the same held rows. A card press runs
 * openNotification(), which writes the read mark first and only then shows the dialog and loads
 * again. That write and the one in markAllRead() go through runWrite() in detached coroutines, so
 * code after a co_await has to allow for the page being gone.
 */
#include "app/features/notifications/presentation/teacher_notifications_page.h"

#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/linkified_text.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "app/core/data/notification_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using P = PageKit;

const QString kTeacherNoticeSubmission = QStringLiteral("assignment_submission");
// QColor's QRgb constructor ignores the leading alpha byte, so both accents are opaque whatever
// that byte holds.
const QColor kTeacherNoticeSubmissionAccent(0xFF2F8A83);
const QColor kTeacherNoticeAccent(0xFF4776A8);

// The title as stored; only a missing one reads "إشعار" (a blank one stays blank).
QString teacherNoticeTitle(const NotificationRow& row) { return row.titleOr(QStringLiteral("إشعار")); }

}  // namespace

TeacherNotificationsPage::TeacherNotificationsPage(AppServices& services, QWidget* parent)
    : HeldRowsPage(parent), services_(services), repository_(services.get<NotificationRepository>()) {
  markAllButton_ = barButton(this, AppIcon::DoneAll, P::blue, QStringLiteral("تحديد الكل كمقروء"),
                             QStringLiteral("markAllReadButton"));
  // Nothing is known to be unread before the first load; render() enables the button once a row
  // needs it.
  markAllButton_->setEnabled(false);
  // No busy state: the button stays as it is while the marking runs.
  connect(markAllButton_, &QToolButton::clicked, this, [this] { tx::detach(markAllRead(), "mark all read"); });
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherNotificationsPage"),
                                           .title = QStringLiteral("إشعارات المعلم"),
                                           .actions = {markAllButton_},
                                           .reload = [this] { loadNotifications(); }});

  list_ = NotificationList::addToPage(
      frame.host, QStringLiteral("لا توجد إشعارات حاليًا"), [this](const NotificationRow& row) { return cardLook(row); },
      body_);
  list_->cards()->setLinkLauncher(&services_.urlLauncher());
  connect(list_->cards(), &InfoCardList::cardActivated, this,
          [this](int row) { tx::detach(openNotification(list_->rowAt(row)), "open notification"); });
  // Comes after the button and the list because the callback uses both, and before
  // loadNotifications() because that call and rows() dereference load_.
  load_ = new HeldRowsLoad<NotificationRow>(this, [this] { render(); });
  loadNotifications();
}

const HeldRows<NotificationRow>& TeacherNotificationsPage::rows() const { return load_->rows(); }

// Lower-casing makes the match ignore case: "Exam_Result" becomes "exam_result" and gets the quiz
// icon. An empty or unknown type falls through to the bell.
NotificationIcon TeacherNotificationsPage::notificationIcon(const NotificationRow& row) {
  const QString type = row.type().toLower();
  if (type == kTeacherNoticeSubmission) return {QStringLiteral("assignmentDone"), AppIcon::AssignmentDone};
  if (type == QLatin1String("exam") || type == QLatin1String("exam_result"))
    return {QStringLiteral("quiz"), AppIcon::Quiz};
  if (type == QLatin1String("payment") || type == QLatin1String("financial"))
    return {QStringLiteral("wallet"), AppIcon::Payments};
  if (type == QLatin1String("course_announcement") || type == QLatin1String("announcement"))
    return {QStringLiteral("megaphone"), AppIcon::Megaphone};
  return {QStringLiteral("bellRinging"), AppIcon::BellRinging};
}

// Compares the type as stored, unlike notificationIcon(): "Assignment_Submission" gets the
// submission icon but the blue accent.
QColor TeacherNotificationsPage::accentOf(const NotificationRow& row) {
  return row.type() == kTeacherNoticeSubmission ? kTeacherNoticeSubmissionAccent : kTeacherNoticeAccent;
}

QString TeacherNotificationsPage::formatNotificationDate(const std::optional<QDateTime>& moment) {
  return moment ? ValueText::dayFirstStampText(*moment, QStringLiteral(" • ")) : QString();
}

void TeacherNotificationsPage::loadNotifications() { load_->fetch(repository_->getMyNotifications()); }

void TeacherNotificationsPage::render() {
  // Counted afresh on every render, so the button goes grey again when a reload brings no unread
  // row.
  markAllButton_->setEnabled(NotificationList::unreadCount(load_->rows()) >= 1);
  list_->render(body_, *load_, [this] { loadNotifications(); });
}

InfoCardLook TeacherNotificationsPage::cardLook(const NotificationRow& row) const {
  NotificationLook shown;
  shown.icon = notificationIcon(row);
  shown.accent = accentOf(row);
  shown.title = teacherNoticeTitle(row);
  shown.body = row.body();
  shown.unread = NotificationList::isUnread(row);
  shown.date = formatNotificationDate(row.createdAt());
  InfoCardLook look = NotificationList::cardLook(shown);
  // Set on the finished look, since the shared cardLook() builds it from NotificationLook. Links
  // pressed in a card go to the launcher given to the cards in the constructor.
  look.bodyLinks = true;
  return look;
}

// The row is taken by value, so the coroutine frame keeps its own Held across the await; a
// reference into the list might not outlive a reload.
QCoro::Task<> TeacherNotificationsPage::openNotification(Held<NotificationRow> row) {
  QPointer<TeacherNotificationsPage> self(this);
  const QString id = row.id();
  // A row that is already read, or has no id to write to, skips the write and goes straight to the
  // dialog.
  if (!id.isEmpty() && NotificationList::isUnread(row)) {
    WriteSpec spec;
    // Ties the write to this one card: its id is the key in the list's busy set.
    spec.row = {list_->cards()->cards()->busyKeys(), id};
    spec.failureLead = QStringLiteral("تعذر تحديث حالة الإشعار: ");
    QCoro::Task<> change = repository_->markAsRead(id);
    // A failed mark shows no dialog and reloads nothing.
    const bool marked = co_await runWrite(this, std::move(change), std::move(spec));
    if (!marked) co_return;
  }
  // The result above speaks for the write, not for the page, which may have been destroyed during
  // the await. QPointer is then null, and no member may be touched.
  if (!self) co_return;
  showNotificationDialog(row);
  // The list behind the open dialog comes back with the row read.
  loadNotifications();
}

void TeacherNotificationsPage::showNotificationDialog(const NotificationRow& row) {
  const NotificationDialog parts = makeNotificationDialog(this, 460, 380);
  QDialog* dialog = parts.dialog;
  parts.column->addWidget(P::label(dialog, teacherNoticeTitle(row), QStringLiteral("dialogTitle"), 19, true));
  // Created without a parent; the scroll area takes ownership in setWidget() below.
  auto* content = new QWidget;
  auto* texts = new QVBoxLayout(content);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(10);
  auto* body = new LinkifiedText(services_.urlLauncher(), row.body(), std::nullopt, std::nullopt, true,
                                 content);
  body->setObjectName(QStringLiteral("notificationDialogBody"));
  texts->addWidget(body);
  // Exact match again, as in accentOf(), so the teal accent and this pointer to the assignment
  // appear for the same rows.
  if (row.type() == kTeacherNoticeSubmission) {
    texts->addWidget(
        P::label(content,
                 QStringLiteral("هذا الإشعار مرتبط بتسليم واجب. يمكنك مراجعة التسليمات من صفحة الواجب داخل "
                                "المقرر."),
                 QStringLiteral("assignmentPointer"), 0, false, P::grey));
    // Without a data object the number line is left out altogether. With one that lacks an
    // assignment id the line stays and reads "غير متوفر".
    if (row.hasDataObject()) {
      const QString number = row.dataObject().assignmentIdIfAny().value_or(QStringLiteral("غير متوفر"));
      texts->addWidget(P::label(content, QStringLiteral("رقم الواجب: ") + number, QStringLiteral("assignmentNumber"),
                                12, false, P::grey));
    }
  }
  texts->addStretch();
  // Set only after the layout is in place, because QScrollArea does not show a widget whose layout
  // is added later.
  parts.scroll->setWidget(content);
  openNotificationDialog(parts);
}

QCoro::Task<> TeacherNotificationsPage::markAllRead() {
  // No row is named here, unlike in openNotification(), since the write concerns the whole list
  // and not one card.
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر تحديث الإشعارات: ");
  // The word comes once the list has been read again, also when that read failed (the error view
  // tells its own failure).
  spec.reload = [this] {
    // Registered before the load starts, so that the message belongs to this load and not to a
    // later one.
    load_->afterNext([this] {
      tx::SnackBar::show(this, QStringLiteral("تم تحديد الإشعارات كمقروءة"), tx::SnackBar::defaultDuration);
    });
    loadNotifications();
  };
  QCoro::Task<> change = repository_->markAllAsRead();
  co_await runWrite(this, std::move(change), std::move(spec));
}
