/*
 * Builds the form with which a teacher announces something to a course, and runs the sending from
 * the check of the fields to the result dialog. The constructor makes the widgets and starts
 * loading the courses; the load's callbacks store rows or an error text, and render turns that
 * state into a loading, error or form view. A click on the button runs sendNotification, which
 * checks the form, asks for confirmation, writes through the repository and shows how many
 * students were reached. The flag sending_ keeps a second send out from the confirmation until the
 * result has been closed. The chosen course lives in selectedCourseId_, and the combo box is
 * refilled from it.
 */
#include "app/features/notifications/presentation/send_notifications_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/length_limit.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/core/data/notification_repository.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/teacher_courses_repository.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using P = PageKit;

const QColor kSendNoticeMuted(0xFF6B7280);

// The icon and the label over a field, and the field's error line under it (hidden while empty).
QLabel* sendFormLabel(QWidget* parent, QVBoxLayout* column, AppIcon icon, const QString& text, const QString& name) {
  // One name serves both widgets: "titleField" goes to the icon and "titleFieldLabel" to the
  // label. The field itself is also named "titleField", so a search by that name should give the
  // widget's type too.
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(P::icon(parent, name, icon, P::grey, 18));
  QLabel* label = CardParts::startAligned(P::label(parent, text, name + QStringLiteral("Label"), 0, true));
  row->addWidget(label, 1);
  column->addLayout(row);
  return label;
}

QLabel* sendFormError(QWidget* parent, const QString& name) {
  QLabel* error = CardParts::startAligned(P::label(parent, {}, name, 12, false, P::red));
  // Hidden and not just empty, so that it takes no room in the form until there is an error.
  error->hide();
  return error;
}

// Under a field: its error (hidden until there is one) and, at the end, the count of its length.
// `name` is the field's object name; the error and the counter are named after it.
template <typename Field>
QLabel* sendFormFoot(QWidget* form, QVBoxLayout* fields, Field* field, int limit, const QString& name) {
  // A template because the title is a QLineEdit and the text a QPlainTextEdit, which share no text
  // interface in Qt. For "titleField" the two labels are named "titleFieldError" and
  // "titleFieldCounter".
  auto* foot = new QHBoxLayout;
  QLabel* error = sendFormError(form, name + QStringLiteral("Error"));
  foot->addWidget(error, 1);
  foot->addWidget(limitLength(field, limit, form, name + QStringLiteral("Counter")), 0, Qt::AlignTop);
  fields->addLayout(foot);
  return error;
}

// An empty text clears the error and hides its line, so the same call serves a field that failed
// and one that has been put right.
void setSendFormError(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// The procedure's answer kept for the page once the change went through.
QCoro::Task<> sendAndCount(std::shared_ptr<NotificationRepository> repository, QString courseId, QString title,
                           QString body, bool allStudents, std::shared_ptr<int> sentCount) {
  *sentCount = co_await repository->sendManualAnnouncement(courseId, title, body, allStudents);
}

}  // namespace

// The order matters towards the end: the load reports to render, which uses the body view and the
// course box, and loadCourses starts through load_. So the widgets come first, then load_, then
// the first load.
SendNotificationsPage::SendNotificationsPage(AppServices& services, bool allStudents, QWidget* parent)
    : QWidget(parent),
      services_(services),
      teachers_(services.get<TeacherCoursesRepository>()),
      notifications_(services.get<NotificationRepository>()),
      allStudents_(allStudents) {
  QVBoxLayout* host =
      framePage(this, {.name = QStringLiteral("SendNotificationsPage"), .title = QStringLiteral("إرسال الإشعارات")})
          .host;

  body_ = new PageBody(host);
  const auto [scroll, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("sendNotificationForm"));
  body_->setContent(scroll);

  const auto [heading, headingRow] = P::cardRow(content, QStringLiteral("newNotificationCard"), {18, 18, 18, 18}, 12);
  headingRow->addWidget(CardParts::iconTile(heading, QStringLiteral("bell"), AppIcon::Bell, P::blue, 26, 48, 14), 0,
                        Qt::AlignTop);
  auto* headingTexts = new QVBoxLayout;
  headingTexts->setSpacing(4);
  headingTexts->addWidget(CardParts::startAligned(
      P::label(heading, QStringLiteral("إشعار جديد"), QStringLiteral("newNotificationTitle"), 20, true)));
  headingTexts->addWidget(CardParts::startAligned(
      P::label(heading, QStringLiteral("اكتب رسالة واضحة للطلاب، ثم راجع المستلمين قبل الإرسال."),
               QStringLiteral("newNotificationHint"), 0, false, kSendNoticeMuted)));
  headingRow->addLayout(headingTexts, 1);
  column->addWidget(heading);

  const auto [form, fields] = P::cardColumn(content, QStringLiteral("notificationFormCard"), {18, 18, 18, 18}, 8);

  sendFormLabel(form, fields, AppIcon::Book, QStringLiteral("المقرر"), QStringLiteral("courseChoice"));
  courseChoice_ = new QComboBox(form);
  courseChoice_->setObjectName(QStringLiteral("courseChoice"));
  // A long title is cut with an ellipsis instead of widening the form.
  courseChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Room for about twelve characters is the least asked for; the expanding policy below lets the
  // box grow to the form's width.
  courseChoice_->setMinimumContentsLength(12);
  courseChoice_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The user's choice (by pointer or keys); a load fills the entries without passing here.
  connect(courseChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index -1 means that no entry is current. It is passed over, so the last real choice is not
    // replaced by an empty id.
    if (index >= 0) selectedCourseId_ = courseChoice_->itemData(index).toString();
  });
  fields->addWidget(courseChoice_);
  courseError_ = sendFormError(form, QStringLiteral("courseChoiceError"));
  fields->addWidget(courseError_);

  sendFormLabel(form, fields, AppIcon::Edit, QStringLiteral("عنوان الإشعار"), QStringLiteral("titleField"));
  titleField_ = new QLineEdit(form);
  titleField_->setObjectName(QStringLiteral("titleField"));
  titleField_->setPlaceholderText(QStringLiteral("مثال: موعد الاختبار القادم"));
  fields->addWidget(titleField_);
  titleError_ = sendFormFoot(form, fields, titleField_, titleLimit, QStringLiteral("titleField"));

  sendFormLabel(form, fields, AppIcon::Chat, QStringLiteral("نص الإشعار"), QStringLiteral("bodyField"));
  bodyField_ = new QPlainTextEdit(form);
  bodyField_->setObjectName(QStringLiteral("bodyField"));
  bodyField_->setPlaceholderText(QStringLiteral("اكتب تفاصيل الرسالة هنا..."));
  // Tab moves on to the next control; without this it would write a tab character into the
  // announcement.
  bodyField_->setTabChangesFocus(true);
  {
    // From four lines up to seven, then it scrolls.
    const int line = QFontMetrics(bodyField_->font()).lineSpacing();
    // The frame's two edges and 16 pixels of inner room are added to the lines. With a line
    // spacing of 20 and a frame width of 1 this is 18, so the field is between 4 * 20 + 18 = 98
    // and 7 * 20 + 18 = 158 pixels high.
    const int frame = 2 * bodyField_->frameWidth() + 16;
    bodyField_->setMinimumHeight(4 * line + frame);
    bodyField_->setMaximumHeight(7 * line + frame);
  }
  fields->addWidget(bodyField_);
  bodyError_ = sendFormFoot(form, fields, bodyField_, bodyLimit, QStringLiteral("bodyField"));
  // Return in the title goes on to the text, as the keyboard's next action does.
  connect(titleField_, &QLineEdit::returnPressed, bodyField_, qOverload<>(&QWidget::setFocus));

  sendButton_ = new IconButton(QStringLiteral("إرسال الإشعار"), AppIcon::Send, QStringLiteral("sendButton"), form);
  sendButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(sendButton_, &QPushButton::clicked, this, [this] {
    // This stops a click during a running send. The flag is not yet set while the confirmation is
    // open, so sendNotification tests it again after the answer.
    if (!sending_) tx::detach(sendNotification(), "send notification");
  });
  fields->addSpacing(8);
  fields->addWidget(sendButton_);
  column->addWidget(form);
  column->addStretch();

  load_ = new PageLoad(this, [this] { render(); });
  loadCourses();
}

bool SendNotificationsPage::isLoading() const { return load_->isBusy(); }

void SendNotificationsPage::loadCourses() {
  // A retry starts without the earlier failure, so a load that succeeds never shows it again.
  errorText_.reset();
  // Both callbacks just store state; what the user sees is decided in render. A successful load
  // chooses the first course anew, also when the user had chosen another one before it.
  load_->start<HeldRows<CourseRow>>(
      teachers_->getMyCourseRows(),
      [this](HeldRows<CourseRow> courses) {
        courses_ = std::move(courses);
        const QString first = courses_.isEmpty() ? QString() : courses_.at(0).id();
        // With no courses, or when the first has no id, nothing is chosen, and checkForm asks the
        // user to pick a course.
        selectedCourseId_ = first.isEmpty() ? std::nullopt : std::optional<QString>(first);
      },
      [this](const std::exception& e) {
        // The courses and the choice are left as they were, so a failure does not empty a form
        // that was already filled.
        errorText_ = QStringLiteral("تعذر تحميل المقررات: ") + AppErrorMessage::safeMessage(e);
      });
}

void SendNotificationsPage::render() {
  if (load_->isBusy()) {
    body_->showLoading();
    return;
  }
  // The error view takes the page just when there is no course to show. If courses are held from
  // an earlier load, the form stays usable with them.
  if (errorText_ && courses_.isEmpty()) {
    body_->showError(QString(), *errorText_, [this] { loadCourses(); });
    return;
  }
  fillCourseChoice();
  body_->showContent();
}

void SendNotificationsPage::fillCourseChoice() {
  // Clearing the box and adding to an empty one both move its current index. Without the blocker
  // the choice would be lost: with "c2" chosen and the entries "c1" and "c2", adding "c1" makes it
  // current, the handler stores "c1", and the last line below selects it.
  const QSignalBlocker quiet(courseChoice_);
  courseChoice_->clear();
  for (const CourseRow course : courses_) {
    const QString id = course.id();
    // A course without an id cannot be named in the request, so it is not offered.
    if (id.isEmpty()) continue;
    const QString title = course.title();
    courseChoice_->addItem(title.isEmpty() ? QStringLiteral("مقرر بدون اسم") : title, id);
  }
  // findData gives -1 when the chosen course is no longer among the entries, and the box then
  // shows no choice. The stored id is not changed by this.
  courseChoice_->setCurrentIndex(selectedCourseId_ ? courseChoice_->findData(*selectedCourseId_) : -1);
}

// The three conditions are worked out before anything is returned, so a user who left two fields
// blank sees both errors at once. The comparison uses trimmed text: a title of three spaces counts
// as missing.
bool SendNotificationsPage::checkForm() {
  const bool course = selectedCourseId_ && !selectedCourseId_->isEmpty();
  const bool title = !titleField_->text().trimmed().isEmpty();
  const bool text = !bodyField_->toPlainText().trimmed().isEmpty();
  setSendFormError(courseError_, course ? QString() : QStringLiteral("يرجى اختيار المقرر"));
  setSendFormError(titleError_, title ? QString() : QStringLiteral("يرجى كتابة عنوان الإشعار"));
  setSendFormError(bodyError_, text ? QString() : QStringLiteral("يرجى كتابة نص الإشعار"));
  return course && title && text;
}

// The steps are check, confirm, write, show the result, clear. After each wait the page may be
// gone, so the members are touched again only after self has been tested.
QCoro::Task<> SendNotificationsPage::sendNotification() {
  if (!checkForm()) co_return;
  QPointer<SendNotificationsPage> self(this);
  ConfirmSpec question;
  question.name = QStringLiteral("sendConfirmDialog");
  question.title = QStringLiteral("تأكيد إرسال الإشعار");
  question.text = QStringLiteral("سيتم إرسال الإشعار إلى الطلاب النشطين في المقرر المحدد. هل تريد المتابعة؟");
  question.confirmText = QStringLiteral("تأكيد الإرسال");
  const bool confirmed = co_await askConfirm(this, std::move(question));
  // The self test must stand first, because sending_ is a member and cannot be read from a
  // destroyed page. Testing sending_ here lets one send go on if two confirmations were opened
  // before either was answered.
  if (!self || !confirmed || sending_) co_return;

  // Set after the confirmation and with no wait in between, so refusing the question leaves
  // nothing to undo.
  sending_ = true;
  errorText_.reset();
  // The write reports back just success or failure, so the number of students travels through this
  // shared value. The task holds its own reference, which keeps the number valid even if this
  // coroutine ends first.
  auto sentCount = std::make_shared<int>(0);
  WriteSpec spec;
  spec.control = sendButton_;
  spec.busyText = QStringLiteral("جارٍ الإرسال...");
  spec.failureLead = QStringLiteral("تعذر إرسال الإشعار: ");
  // The course and the trimmed texts are read now and handed over by value. What happens to the
  // fields later does not alter the announcement under way.
  QCoro::Task<> change =
      sendAndCount(notifications_, selectedCourseId_.value_or(QString()), titleField_->text().trimmed(),
                   bodyField_->toPlainText().trimmed(), allStudents_, sentCount);
  const bool sent = co_await runWrite(this, std::move(change), std::move(spec));
  if (!self) co_return;
  // After a failure this block is skipped and the fields keep their text, so the teacher can try
  // again without writing it anew.
  if (sent) {
    // One step at a time: the button stays off until the outcome has been seen and the fields
    // are clear for the next announcement; the chosen course stays.
    sendButton_->setEnabled(false);
    co_await showResult(*sentCount);
    if (!self) co_return;
    titleField_->clear();
    bodyField_->clear();
    sendButton_->setEnabled(true);
  }
  // Reached after a success and after a failure alike. An early return that passed the line
  // setting the flag happens only when the page no longer exists.
  sending_ = false;
}

// The caller waits for this task, so the fields are cleared only once the dialog has been closed.
// A count of 0 is no failure: the request went through but nobody qualified, and the dialog says
// so in its own sentence.
QCoro::Task<> SendNotificationsPage::showResult(int sentCount) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("sendResultDialog"));
  dialog->setModal(true);
  dialog->setMinimumWidth(400);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  column->addWidget(
      P::icon(dialog, QStringLiteral("checkCircle"), AppIcon::CheckCircle, P::green, 42, QStringLiteral("dialogIcon")),
      0, Qt::AlignCenter);
  QLabel* title = P::label(dialog, QStringLiteral("اكتمل الإرسال"), QStringLiteral("dialogTitle"), 19, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  const QString text =
      sentCount == 0 ? QStringLiteral("تم تنفيذ طلب الإرسال، لكن لم يوجد طلاب مستوفون لشروط الاستلام.")
                     : QStringLiteral("تم إرسال الإشعار إلى ") + QString::number(sentCount) + QStringLiteral(" طالب.");
  QLabel* line = P::label(dialog, text, QStringLiteral("dialogText"));
  line->setAlignment(Qt::AlignCenter);
  column->addWidget(line);
  QPushButton* ok = P::button(dialog, QStringLiteral("حسنًا"), QStringLiteral("dialogButton"), false);
  ok->setProperty("variant", "text");
  // Accepting closes the dialog, which lets the wait at the end of this method finish.
  connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignLeft);
  co_await tx::openDialog(dialog);
}
