#include "app/features/teacher/presentation/enrollment_requests_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace enrollmentparts;

const QString kRequestBusyText = QStringLiteral("جاري المعالجة...");

QString requestStudentName(const Json& row) {
  return textOf(tx::field(tx::field(row, "student"), "profile"), "full_name");
}

// A line of the card: a small grey icon beside a text.
QWidget* requestIconLine(QWidget* parent, AppIcon icon, const QString& name, bool bold = false) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(appIconLabel(icon, 18, bold ? QColor(0xFF424242) : P::grey, line));
  QLabel* label = P::label(line, {}, name, 0, bold);
  // A Latin course title still starts at the page's start side.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label, 1);
  return line;
}

// A person sign on a round tint: the card's avatar.
QLabel* requestAvatar(QWidget* parent, int size) {
  auto* badge = new QLabel(parent);
  badge->setObjectName(QStringLiteral("avatar"));
  badge->setFixedSize(size, size);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(appIconPixmap(AppIcon::Person, size / 2, P::blue));
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                           .arg(P::tint(P::blue, 40).name(QColor::HexArgb))
                           .arg(size / 2));
  return badge;
}

// A holder for a line a row may lack: the line (with its label named `name`) is there only while
// the row gives it a text, so that a card refilled by a load shows no stale line.
QWidget* requestLineHolder(QWidget* parent, const QString& name) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(name + QStringLiteral("Holder"));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  holder->hide();
  return holder;
}

void fillRequestLine(QWidget* card, const QString& name, const QString& text,
                     const std::function<QWidget*(QWidget* parent)>& make) {
  auto* holder = card->findChild<QWidget*>(name + QStringLiteral("Holder"));
  QLabel* label = holder->findChild<QLabel*>(name);
  if (text.isEmpty()) {
    qDeleteAll(holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    holder->hide();
    return;
  }
  if (!label) {
    holder->layout()->addWidget(make(holder));
    label = holder->findChild<QLabel*>(name);
  }
  label->setText(text);
  holder->show();
}

QCoro::Task<JsonList> fetchPendingRequests(std::shared_ptr<EnrollmentRepository> repository) {
  co_return co_await repository->getPendingEnrollmentRequests();
}

// The decision, keeping the repository for as long as it runs; an acceptance whose first fee
// could not be written leaves that failure in `feeFailure`.
QCoro::Task<> decideRequest(std::shared_ptr<EnrollmentRepository> repository, bool approve, QString id,
                            std::shared_ptr<std::exception_ptr> feeFailure) {
  if (approve)
    *feeFailure = (co_await repository->approveEnrollmentReportingFee(id)).feeFailure;
  else
    co_await repository->rejectEnrollment(id);
}

QCoro::Task<> writeInitialFee(std::shared_ptr<FeesRepository> repository, QString id) {
  co_await repository->ensureInitialMonthlyFee(id);
}

}  // namespace

TeacherEnrollmentRequestsPage::TeacherEnrollmentRequestsPage(AppServices& services,
                                                             std::shared_ptr<EnrollmentRepository> repository,
                                                             std::optional<QString> courseId,
                                                             std::optional<QString> courseTitle, QWidget* parent)
    : QWidget(parent),
      screen_(new EnrollmentRequestsScreen(services, std::move(repository), std::move(courseId), std::move(courseTitle))) {
  setObjectName(QStringLiteral("TeacherEnrollmentRequestsPage"));
  setLayoutDirection(Qt::RightToLeft);
  wrapInGate(services, this, screen_);
}

EnrollmentRequestsScreen::EnrollmentRequestsScreen(AppServices& services, std::shared_ptr<EnrollmentRepository> repository,
                                                   std::optional<QString> courseId, std::optional<QString> courseTitle,
                                                   QWidget* parent)
    : QWidget(parent), repository(std::move(repository)), fees(services.get<FeesRepository>()), courseId(std::move(courseId)), courseTitle(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  const QString title = this->courseTitle ? QStringLiteral("طلبات مقرر ") + *this->courseTitle
                                          : QStringLiteral("طلبات انضمام الطلاب");
  appBar = makeAppBar(this, title, true, {P::refreshButton(this, [this] { loadRequests(); })});
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("enrollmentRequestsScreen"), appBar);
  QVBoxLayout* column = nullptr;
  QScrollArea* list = P::scrollList(this, QStringLiteral("requestsList"), column);
  QWidget* content = column->parentWidget();
  const auto fill = [this](QWidget* card, const Json& row) { fillCard(card, row); };
  acceptedCards = new KeyedColumn([this](const Json&, QWidget*) { return makeCard(true); }, fill, content);
  acceptedCards->setObjectName(QStringLiteral("acceptedCards"));
  column->addWidget(acceptedCards);
  countLabel = P::label(content, {}, QStringLiteral("pendingCount"), 17, true);
  column->addWidget(countLabel);
  requestCards = new KeyedColumn([this](const Json&, QWidget*) { return makeCard(false); }, fill, content);
  requestCards->setObjectName(QStringLiteral("requestCards"));
  column->addWidget(requestCards);
  column->addStretch();
  body = new PageBody(list, this);
  host->addWidget(body);
  loads = new PageLoad(this, [this] { render(); });
  // A fee retry shows on its card while it runs, also through a render meanwhile.
  connect(feeRetries, &BusyKeys::changed, this, [this] { updateBusy(); });
  // Pulling down reloads whatever the body shows, once it is not loading already.
  P::addPullToRefresh(this, [this] {
    if (!loads->isBusy()) loadRequests();
  });
  loadRequests();
}

QString EnrollmentRequestsScreen::formatDate(const QString& text) {
  const std::optional<QDateTime> at = ValueText::instantOf(Json(tx::toStd(text)));
  return at ? ValueText::stampText(*at) : text;
}

bool EnrollmentRequestsScreen::isLoading() const { return loads->isBusy(); }

void EnrollmentRequestsScreen::loadRequests() {
  loads->start<JsonList>(
      fetchPendingRequests(repository),
      [this](JsonList rows) {
        error.reset();
        JsonList kept;
        for (const Json& row : rows)
          if (!courseId || textOf(row, "course_id") == *courseId) kept << row;
        requests = std::move(kept);
      },
      [this](const std::exception& e) { error = AppErrorMessage::safeMessage(e); });
}

void EnrollmentRequestsScreen::render() {
  if (loads->isBusy()) return body->showLoading();
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل طلبات الانضمام"), *error, [this] { loadRequests(); });
    if (auto* retry = body->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  if (requests.isEmpty() && acceptedWithoutFee.isEmpty()) {
    body->showEmpty(AppIcon::Inbox, QStringLiteral("لا توجد طلبات انضمام معلقة حاليًا."),
                    QStringLiteral("ستظهر هنا طلبات الطلاب الجدد عند إرسالها."));
    return;
  }
  acceptedCards->setRows(acceptedWithoutFee);
  acceptedCards->setVisible(!acceptedWithoutFee.isEmpty());
  countLabel->setText(QStringLiteral("الطلبات المعلقة: ") + QString::number(requests.size()));
  requestCards->setRows(requests);
  updateBusy();
  body->showContent();
}

QWidget* EnrollmentRequestsScreen::makeCard(bool feeMissing) {
  QWidget* parent = feeMissing ? acceptedCards : requestCards;
  QFrame* card = P::card(parent, feeMissing ? QStringLiteral("acceptedCard") : QStringLiteral("requestCard"));
  auto* col = new QVBoxLayout(card);
  col->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(requestAvatar(card, 44), 0, Qt::AlignTop);
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  QLabel* nameLabel = P::label(card, {}, QStringLiteral("studentName"), 0, true);
  nameLabel->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  who->addWidget(nameLabel);
  who->addWidget(requestLineHolder(card, QStringLiteral("studentNumber")));
  who->addWidget(requestLineHolder(card, QStringLiteral("studentGrade")));
  top->addLayout(who, 1);
  if (feeMissing)
    top->addWidget(iconChip(card, AppIcon::CheckCircle, QStringLiteral("مقبول"), P::green, QStringLiteral("requestStatus")), 0,
                   Qt::AlignTop);
  else
    top->addWidget(iconChip(card, AppIcon::Hourglass, QStringLiteral("معلق"), P::orange, QStringLiteral("requestStatus")), 0,
                   Qt::AlignTop);
  col->addLayout(top);

  auto* divider = PageKit::divider(card);
  col->addWidget(divider);
  col->addWidget(requestIconLine(card, AppIcon::Book, QStringLiteral("courseTitle"), true));
  col->addWidget(requestLineHolder(card, QStringLiteral("requestDate")));
  col->addWidget(requestLineHolder(card, QStringLiteral("requestFee")));

  QPointer<QFrame> self(card);
  const auto idOfCard = [self] { return self ? self->property("requestId").toString() : QString(); };
  if (feeMissing) {
    col->addWidget(P::notice(card, QStringLiteral("تم قبول الطالب، ولم يتم إنشاء الرسم الشهري الأول بعد."), P::orange,
                             QStringLiteral("feeMissingNotice"), AppIcon::Warning));
    auto* retry = new IconButton(QStringLiteral("إنشاء الرسم الشهري الأول"), AppIcon::Payments,
                                 QStringLiteral("retryFeeButton"), card);
    connect(retry, &QPushButton::clicked, this, [this, idOfCard] { tx::detach(retryInitialFee(idOfCard()), "first fee retry"); });
    col->addWidget(retry);
    return card;
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* reject = new IconButton(QStringLiteral("رفض"), AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  auto* approve = new IconButton(QStringLiteral("قبول الطالب"), AppIcon::Check, QStringLiteral("approveButton"), card);
  connect(reject, &QPushButton::clicked, this, [this, idOfCard] { tx::detach(confirmDecision(false, idOfCard()), "reject request"); });
  connect(approve, &QPushButton::clicked, this, [this, idOfCard] { tx::detach(confirmDecision(true, idOfCard()), "approve request"); });
  buttons->addWidget(reject, 1);
  buttons->addWidget(approve, 1);
  col->addLayout(buttons);
  return card;
}

void EnrollmentRequestsScreen::fillCard(QWidget* card, const Json& row) {
  card->setProperty("requestId", textOf(row, "id"));
  const Json& student = tx::field(row, "student");
  const QString name = requestStudentName(row);
  card->findChild<QLabel*>(QStringLiteral("studentName"))->setText(name.isEmpty() ? QStringLiteral("طالب غير معروف") : name);
  const auto plainLine = [](const QString& lineName) {
    return [lineName](QWidget* parent) { return P::label(parent, {}, lineName, 0, false, P::grey); };
  };
  const QString number = textOf(student, "student_number");
  fillRequestLine(card, QStringLiteral("studentNumber"), number.isEmpty() ? QString() : QStringLiteral("رقم الطالب: ") + number,
                  plainLine(QStringLiteral("studentNumber")));
  const QString grade = textOf(student, "grade");
  fillRequestLine(card, QStringLiteral("studentGrade"), grade.isEmpty() ? QString() : QStringLiteral("الصف: ") + grade,
                  plainLine(QStringLiteral("studentGrade")));
  const QString course = textOf(tx::field(row, "course"), "title");
  card->findChild<QLabel*>(QStringLiteral("courseTitle"))->setText(course.isEmpty() ? QStringLiteral("مقرر غير معروف") : course);
  const QString created = textOf(row, "created_at");
  fillRequestLine(card, QStringLiteral("requestDate"), created.isEmpty() ? QString() : QStringLiteral("تاريخ الطلب: ") + formatDate(created),
                  [](QWidget* parent) { return requestIconLine(parent, AppIcon::Clock, QStringLiteral("requestDate")); });
  const QString fee = tx::has(row, "fee") ? textOf(row, "fee") : QStringLiteral("0");
  const bool charged = fee != QLatin1String("0") && fee != QLatin1String("0.0");
  fillRequestLine(card, QStringLiteral("requestFee"), charged ? QStringLiteral("الرسوم: ") + fee : QString(),
                  [](QWidget* parent) { return requestIconLine(parent, AppIcon::Payments, QStringLiteral("requestFee")); });
}

void EnrollmentRequestsScreen::updateBusy() {
  for (const QString& id : acceptedCards->keys())
    if (auto* retry = acceptedCards->cardOf(id)->findChild<IconButton*>(QStringLiteral("retryFeeButton")))
      retry->setBusy(feeRetries->isBusy(id), kRequestBusyText);
  for (const QString& id : requestCards->keys()) {
    QWidget* card = requestCards->cardOf(id);
    const bool busy = processingId && *processingId == id;
    if (auto* approve = card->findChild<IconButton*>(QStringLiteral("approveButton"))) approve->setBusy(busy, kRequestBusyText);
    if (auto* reject = card->findChild<IconButton*>(QStringLiteral("rejectButton"))) reject->setEnabled(!busy);
  }
}

std::optional<Json> EnrollmentRequestsScreen::requestOf(const QString& id) const {
  for (const Json& row : requests)
    if (textOf(row, "id") == id) return row;
  return std::nullopt;
}

QCoro::Task<> EnrollmentRequestsScreen::confirmDecision(bool approve, QString id) {
  const std::optional<Json> row = requestOf(id);
  if (id.isEmpty() || !row) co_return;
  auto guard = alive.guard();
  const QString name = requestStudentName(*row);
  const QString who = name.isEmpty() ? QStringLiteral("هذا الطالب") : name;
  // The question is made before it is awaited: a braced temporary inside a co_await is not
  // destroyed safely by every compiler.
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
  const bool confirmed = co_await askConfirm(this, std::move(question));
  if (!guard || !confirmed) co_return;
  co_await processRequest(approve, id, *row);
}

QCoro::Task<> EnrollmentRequestsScreen::processRequest(bool approve, QString id, Json row) {
  auto guard = alive.guard();
  processingId = id;
  updateBusy();
  QWidget* card = requestCards->cardOf(id);
  auto feeFailure = std::make_shared<std::exception_ptr>();
  WriteSpec write{.control = card ? card->findChild<IconButton*>(QStringLiteral("approveButton")) : nullptr,
                  .busyText = kRequestBusyText,
                  .failureLead = approve ? QStringLiteral("تعذر قبول الطالب: ") : QStringLiteral("تعذر رفض الطلب: ")};
  QCoro::Task<> decision = decideRequest(repository, approve, id, feeFailure);
  const bool done = co_await runWrite(this, std::move(decision), std::move(write));
  if (!guard) co_return;
  processingId.reset();
  ++settled;
  if (!done) {
    updateBusy();
    co_return;
  }
  requests.removeIf([&id](const Json& r) { return textOf(r, "id") == id; });
  if (*feeFailure) {
    // The student is in: only the fee is missing, and it can be written again from here.
    acceptedWithoutFee << row;
    render();
    tx::SnackBar::show(this, QStringLiteral("تم قبول الطالب، لكن تعذر إنشاء الرسم الشهري الأول: ") +
                                 AppErrorMessage::safeMessage(*feeFailure));
    co_return;
  }
  render();
  tx::SnackBar::show(this, approve ? QStringLiteral("تم قبول الطالب بنجاح.") : QStringLiteral("تم رفض طلب الانضمام."));
}

QCoro::Task<> EnrollmentRequestsScreen::retryInitialFee(QString id) {
  if (id.isEmpty() || feeRetries->isBusy(id)) co_return;
  auto guard = alive.guard();
  WriteSpec write{.successText = QStringLiteral("تم إنشاء الرسم الشهري الأول."),
                  .failureLead = QStringLiteral("تعذر إنشاء الرسم الشهري الأول: "),
                  .rows = feeRetries,
                  .rowKey = id};
  QCoro::Task<> fee = writeInitialFee(fees, id);
  const bool done = co_await runWrite(this, std::move(fee), std::move(write));
  if (!guard) co_return;
  ++settled;
  if (done) acceptedWithoutFee.removeIf([&id](const Json& r) { return textOf(r, "id") == id; });
  render();
}
