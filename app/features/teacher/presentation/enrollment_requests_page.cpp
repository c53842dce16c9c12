/*
 * Shows pending enrollment requests as cards and lets the teacher accept or reject each one. A
 * load fetches the rows and its end calls render(), which picks the loading, error, empty or
 * content state. A card's button leads by row id to decide() or retryInitialFee(), which run the
 * write, change the rows held here and render again without a new fetch. Students accepted without
 * their first fee are kept in acceptedWithoutFee, apart from the loaded rows, so a reload leaves
 * them on screen.
 */
#include "app/features/teacher/presentation/enrollment_requests_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_decisions.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/decision_buttons.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/write_action.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/roster_rows.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "platform/ui/snack_bar.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

const QString kRequestBusyText = QStringLiteral("جاري المعالجة...");

QString requestStudentName(const EnrollmentRow& row) { return row.student().profile().fullName(); }

// The pending requests, of the one course when one is given.
QCoro::Task<HeldRows<EnrollmentRow>> fetchPendingRequests(std::shared_ptr<EnrollmentRepository> repository,
                                                          std::optional<QString> courseId) {
  // Pending requests are read whole and narrowed to the course here, so a page for one course
  // still fetches the rows of the others.
  const HeldRows<EnrollmentRow> rows = co_await repository->getPendingEnrollmentRequests();
  if (!courseId) co_return rows;
  co_return rows.filtered([&courseId](const EnrollmentRow& row) { return row.courseId() == *courseId; });
}

// The decision, keeping the repository for as long as it runs; an acceptance whose first fee
// could not be written leaves that failure in `feeFailure`.
QCoro::Task<> decideRequest(std::shared_ptr<EnrollmentRepository> repository, bool approve, QString id,
                            std::shared_ptr<std::exception_ptr> feeFailure) {
  // When the approval itself fails, the exception leaves through the task and `feeFailure` stays
  // null. A non-null value therefore means the student was accepted and just the fee is missing. A
  // rejection never sets it.
  if (approve) *feeFailure = (co_await repository->approveEnrollmentReportingFee(id)).feeFailure;
  else co_await repository->rejectEnrollment(id);
}

// The repository comes in by value, so the coroutine keeps it alive until the write ends, even if
// the screen is gone by then.
QCoro::Task<> writeInitialFee(std::shared_ptr<FeesRepository> repository, QString id) {
  co_await repository->ensureInitialMonthlyFee(id);
}

}  // namespace

TeacherEnrollmentRequestsPage::TeacherEnrollmentRequestsPage(AppServices& services,
                                                             std::shared_ptr<EnrollmentRepository> repository,
                                                             std::optional<QString> courseId,
                                                             std::optional<QString> courseTitle, QWidget* parent)
    : TeacherScreenPage(
          services, QStringLiteral("TeacherEnrollmentRequestsPage"),
          [&](QWidget* in) {
            // The builder moves from constructor parameters it captured by reference, so it can
            // run just once, and before the constructor returns.
            return new EnrollmentRequestsScreen(services, std::move(repository), std::move(courseId),
                                                std::move(courseTitle), in);
          },
          parent) {}

EnrollmentRequestsScreen::EnrollmentRequestsScreen(AppServices& services,
                                                   std::shared_ptr<EnrollmentRepository> repository,
                                                   std::optional<QString> courseId, std::optional<QString> courseTitle,
                                                   QWidget* parent)
    : QWidget(parent),
      repository(std::move(repository)),
      fees(services.get<FeesRepository>()),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  // `this->` matters: the parameter of the same name hides the member and was already moved from
  // in the initializer list.
  const QString title =
      this->courseTitle ? QStringLiteral("طلبات مقرر ") + *this->courseTitle : QStringLiteral("طلبات انضمام الطلاب");
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("enrollmentRequestsScreen"),
                                       .title = title,
                                       .reload = [this] { loadRequests(); }})
                          .host;
  // The body comes first because the scroll column is created under its contentParent(), and then
  // handed back through setContent().
  body = new PageBody(host);
  const auto [list, column, content] = scrollColumn(body->contentParent(), QStringLiteral("requestsList"));
  body->setContent(list);
  // Painted cards, built only for the rows in sight: a popular course may bring thousands of
  // requests at once.
  acceptedCards = new InfoCardList(content, QStringLiteral("acceptedCards"),
                                   new InfoCardModel(viewedBy<EnrollmentRow>(
                                       [](const EnrollmentRow& row) { return requestLook(row, true); })));
  acceptedCards->growWithRows();
  // The row number is turned into the row's key at the click. The coroutine then works with an id,
  // which stays right when rows are dropped or reloaded while it waits.
  connect(acceptedCards, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    if (name == QLatin1String("retryFeeButton"))
      tx::detach(retryInitialFee(acceptedCards->cards()->keyAt(row)), "first fee retry");
  });
  column->addWidget(acceptedCards);
  countLabel = P::label(content, {}, QStringLiteral("pendingCount"), 17, true);
  column->addWidget(countLabel);
  requestCards = new InfoCardList(content, QStringLiteral("requestCards"),
                                  new InfoCardModel(viewedBy<EnrollmentRow>(
                                      [](const EnrollmentRow& row) { return requestLook(row, false); })));
  requestCards->growWithRows();
  onCardDecision(requestCards, this, [this](int row, bool approve) {
    tx::detach(decide(approve, requestCards->cards()->keyAt(row)), approve ? "approve request" : "reject request");
  });
  column->addWidget(requestCards);
  column->addStretch();
  // The button handlers above and the pull handler below read `loads` only when they fire, so
  // creating it here is early enough for them.
  loads = new HeldRowsLoad<EnrollmentRow>(this, [this] { render(); });
  // Pulling down reloads whatever the body shows, once it is not loading already.
  P::addPullToRefresh(this, [this] {
    if (!loads->isBusy()) loadRequests();
  });
  // The first load goes last: it needs `loads`, and its render() writes to the cards, the label
  // and the body made above.
  loadRequests();
}

// Text that can't be read as an instant is returned unchanged, so the card shows the raw value
// instead of losing the date.
QString EnrollmentRequestsScreen::formatDate(const QString& text) {
  const std::optional<QDateTime> at = ValueText::instantOfText(text);
  return at ? ValueText::stampText(*at) : text;
}

bool EnrollmentRequestsScreen::isLoading() const { return loads->isBusy(); }

// The fetch gets its own copies of the repository pointer and the course id, so it doesn't reach
// into the screen while it runs.
void EnrollmentRequestsScreen::loadRequests() { loads->fetch(fetchPendingRequests(repository, courseId)); }

// The order of the checks decides what shows: a running load hides an earlier error, and an error
// hides rows. It is called at the end of a load and after each settled write, so it must work from
// the current state alone.
void EnrollmentRequestsScreen::render() {
  if (loads->isBusy()) return body->showLoading();
  if (const std::optional<QString>& error = loads->error()) {
    body->showError(QStringLiteral("تعذر تحميل طلبات الانضمام"), *error, [this] { loadRequests(); });
    // Looked up after showError(), once the error view is in place; the icon takes the button's
    // own text colour so the two match.
    if (auto* retry = body->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  const HeldRows<EnrollmentRow> requests = loads->rows();
  // Both lists must be empty. With no pending requests but one accepted student lacking a fee, the
  // content still shows, with a count of 0, so the retry button stays within reach.
  if (requests.isEmpty() && acceptedWithoutFee.isEmpty()) {
    body->showEmpty(AppIcon::Inbox, QStringLiteral("لا توجد طلبات انضمام معلقة حاليًا."),
                    QStringLiteral("ستظهر هنا طلبات الطلاب الجدد عند إرسالها."));
    return;
  }
  showHeldRows(acceptedCards->cards(), acceptedWithoutFee);
  acceptedCards->setVisible(!acceptedWithoutFee.isEmpty());
  countLabel->setText(QStringLiteral("الطلبات المعلقة: ") + QString::number(requests.size()));
  showHeldRows(requestCards->cards(), requests);
  body->showContent();
}

// Turns a row into a card's look without touching the screen's state. `feeMissing` picks between
// the two kinds of card: accepted with a retry button, or pending with the two decision buttons. A
// missing name or course title gets a placeholder, while other empty values simply leave out their
// line.
InfoCardLook EnrollmentRequestsScreen::requestLook(const EnrollmentRow& request, bool feeMissing) {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Person;
  look.accent = P::blue;
  const QString name = requestStudentName(request);
  look.title = name.isEmpty() ? QStringLiteral("طالب غير معروف") : name;
  const QString course = request.course().title();
  look.subtitle = course.isEmpty() ? QStringLiteral("مقرر غير معروف") : course;
  look.chip = feeMissing ? QStringLiteral("مقبول") : QStringLiteral("معلق");
  look.chipColor = feeMissing ? P::green : P::orange;
  look.chipIcon = feeMissing ? AppIcon::CheckCircle : AppIcon::Hourglass;
  look.linesJoined = true;
  const StudentRow student = request.student();
  const QString number = student.studentNumber();
  if (!number.isEmpty()) look.lines << std::pair{QStringLiteral("رقم الطالب"), number};
  const QString grade = student.grade();
  if (!grade.isEmpty()) look.lines << std::pair{QStringLiteral("الصف"), grade};
  const QString created = request.createdAt();
  if (!created.isEmpty()) look.lines << std::pair{QStringLiteral("تاريخ الطلب"), formatDate(created)};
  // The amount is compared as text. The fallback "0" and a stored "0.0" add no line, while "150"
  // does.
  const QString fee = request.feeOr(QStringLiteral("0"));
  if (fee != QLatin1String("0") && fee != QLatin1String("0.0")) look.lines << std::pair{QStringLiteral("الرسوم"), fee};
  if (feeMissing) {
    look.framed = true;
    look.accent = P::orange;
    look.body = QStringLiteral("تم قبول الطالب، ولم يتم إنشاء الرسم الشهري الأول بعد.");
    look.buttons = {{.name = QStringLiteral("retryFeeButton"),
                     .text = QStringLiteral("إنشاء الرسم الشهري الأول"),
                     .icon = AppIcon::Payments,
                     .color = P::blue,
                     .filled = true,
                     .busyText = kRequestBusyText}};
    // Returning here keeps the accept and reject buttons off a card whose request is already
    // decided.
    return look;
  }
  // While a decision runs both buttons wait; the filled one tells it.
  look.buttons = decisionButtons(QStringLiteral("رفض"), QStringLiteral("قبول الطالب"), P::blue, kRequestBusyText);
  return look;
}

// Empty when the loaded rows no longer hold the id, for instance after a decision dropped it.
std::optional<Held<EnrollmentRow>> EnrollmentRequestsScreen::requestOf(const QString& id) const {
  return firstHeld(loads->rows(), [&id](const EnrollmentRow& row) { return row.id() == id; });
}

// Asks for confirmation, runs the decision and then moves the row: out of the pending list on
// success, and into the accepted list too if its fee failed. The row is fetched before the
// question and kept in the coroutine, so it can still be added after dropRows() has removed it
// from the load.
QCoro::Task<> EnrollmentRequestsScreen::decide(bool approve, QString id) {
  const std::optional<Held<EnrollmentRow>> row = requestOf(id);
  if (id.isEmpty() || !row) co_return;
  // Taken before the wait, so the code after it can tell whether the members may still be touched.
  auto guard = alive.guard();
  const QString name = requestStudentName(*row);
  const QString who = name.isEmpty() ? QStringLiteral("هذا الطالب") : name;
  ConfirmSpec question;
  if (approve)
    question = {.name = QStringLiteral("approveConfirmDialog"),
                .title = QStringLiteral("قبول الطالب"),
                .text = QStringLiteral("هل تريد قبول ") + who + QStringLiteral(" في المقرر؟"),
                .confirmText = QStringLiteral("قبول")};
  else
    question = {.name = QStringLiteral("rejectConfirmDialog"),
                .title = QStringLiteral("رفض طلب الانضمام"),
                .text = QStringLiteral("هل تريد رفض طلب ") + who + QStringLiteral("؟"),
                .confirmText = QStringLiteral("رفض")};
  // Both results are shared pointers because the decision and the `running` callback fill them in
  // from outside this coroutine's own body.
  auto feeFailure = std::make_shared<std::exception_ptr>();
  // `done` alone can't tell a failed write from one that never began; this flag does.
  auto started = std::make_shared<bool>(false);
  WriteSpec write{.failureLead = approve ? QStringLiteral("تعذر قبول الطالب: ") : QStringLiteral("تعذر رفض الطلب: "),
                  .row = {requestCards->cards()->busyKeys(), id},
                  .confirm = std::move(question),
                  .running = [started](bool on) {
                    if (on) *started = true;
                  }};
  // A local copy lets the lambda capture the repository itself and not `this`.
  std::shared_ptr<EnrollmentRepository> decider = repository;
  // Passed as a function, not a task: QCoro tasks start as soon as they are called, so a
  // ready-made task would decide before the teacher had answered the question.
  std::function<QCoro::Task<>()> decision = [decider, approve, id, feeFailure] {
    return decideRequest(decider, approve, id, feeFailure);
  };
  const bool done = co_await runWrite(this, std::move(decision), std::move(write));
  // A question declined, or a card already deciding, ran nothing.
  if (!guard || !*started) co_return;
  ++settled;
  // After a failed write the request stays in the pending rows and can be decided again.
  if (!done) co_return;
  loads->dropRows([&id](const EnrollmentRow& r) { return r.id() == id; });
  if (*feeFailure) {
    // The student is in: only the fee is missing, and it can be written again from here.
    acceptedWithoutFee = withRowAdded<EnrollmentRow>(acceptedWithoutFee, *row);
    render();
    tx::SnackBar::show(this, QStringLiteral("تم قبول الطالب، لكن تعذر إنشاء الرسم الشهري الأول: ") +
                                 AppErrorMessage::safeMessage(*feeFailure));
    co_return;
  }
  render();
  tx::SnackBar::show(this, approve ? QStringLiteral("تم قبول الطالب بنجاح.") : QStringLiteral("تم رفض طلب الانضمام."));
}

// Writes the first fee for a student already accepted. The card leaves the accepted list only when
// the write succeeds; after a failure it stays, with its button ready for another try.
QCoro::Task<> EnrollmentRequestsScreen::retryInitialFee(QString id) {
  BusyKeys* retries = acceptedCards->cards()->busyKeys();
  // This check has to come before the task is created below, since creating it already starts the
  // write; a second click on a busy card must stop here.
  if (id.isEmpty() || retries->isBusy(id)) co_return;
  auto guard = alive.guard();
  WriteSpec write{.successText = QStringLiteral("تم إنشاء الرسم الشهري الأول."),
                  .failureLead = QStringLiteral("تعذر إنشاء الرسم الشهري الأول: "),
                  .row = {retries, id}};
  // No question precedes this write, so the started task can be handed over directly, unlike in
  // decide().
  QCoro::Task<> fee = writeInitialFee(fees, id);
  const bool done = co_await runWrite(this, std::move(fee), std::move(write));
  if (!guard) co_return;
  ++settled;
  if (done)
    acceptedWithoutFee = acceptedWithoutFee.filtered([&id](const EnrollmentRow& r) { return r.id() != id; });
  // Rendered after a failure as well; once the last accepted card goes and no requests are
  // pending, this brings up the empty state.
  render();
}
