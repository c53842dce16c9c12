#include "app/features/teacher/presentation/enrollment_requests_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace enrollmentparts;

const QString kBusyText = QStringLiteral("جاري المعالجة...");

QString studentNameOf(const Json& row) {
  return textOf(tx::field(tx::field(row, "student"), "profile"), "full_name");
}

// A line of the card: a small grey icon beside a text.
QWidget* iconLine(QWidget* parent, AppIcon icon, const QString& text, const QString& name, bool bold = false) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(appIconLabel(icon, 18, bold ? QColor(0xFF424242) : P::grey, line));
  QLabel* label = P::label(line, text, name, 0, bold);
  // A Latin course title still starts at the page's start side.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label, 1);
  return line;
}

// A person sign on a round tint: the card's avatar.
QLabel* avatar(QWidget* parent, int size) {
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

}  // namespace

TeacherEnrollmentRequestsPage::TeacherEnrollmentRequestsPage(AppServices& services,
                                                             std::shared_ptr<TeacherRepository> repository,
                                                             std::optional<QString> courseId,
                                                             std::optional<QString> courseTitle, QWidget* parent)
    : QWidget(parent),
      screen_(new EnrollmentRequestsScreen(services, std::move(repository), std::move(courseId), std::move(courseTitle))) {
  setObjectName(QStringLiteral("TeacherEnrollmentRequestsPage"));
  setLayoutDirection(Qt::RightToLeft);
  wrapInGate(this, screen_);
}

EnrollmentRequestsScreen::EnrollmentRequestsScreen(AppServices&, std::shared_ptr<TeacherRepository> repository,
                                                   std::optional<QString> courseId, std::optional<QString> courseTitle,
                                                   QWidget* parent)
    : QWidget(parent), repository(std::move(repository)), courseId(std::move(courseId)), courseTitle(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  const QString title = this->courseTitle ? QStringLiteral("طلبات مقرر ") + *this->courseTitle
                                          : QStringLiteral("طلبات انضمام الطلاب");
  appBar = makeAppBar(this, title, true, {P::refreshButton(this, [this] { loadRequests(); })});
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("enrollmentRequestsScreen"), appBar);
  QScrollArea* list = P::scrollList(this, QStringLiteral("requestsList"), column);
  body = new PageBody(list, this);
  host->addWidget(body);
  // Pulling down reloads whatever the body shows, once it is not loading already.
  P::addPullToRefresh(this, [this] {
    if (!loading) loadRequests();
  });
  loadRequests();
}

QString EnrollmentRequestsScreen::formatDate(const QString& text) {
  // Date, optional time after "T" or a blank, optional "Z" or offset, as ISO-8601 texts come.
  static const QRegularExpression form(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return text;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int msec = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
  if (!date.isValid() || !time.isValid()) return text;
  QDateTime moment;
  if (m.captured(8).isEmpty()) {
    moment = QDateTime(date, time);
  } else {
    int offset = 0;
    if (!m.captured(9).isEmpty()) {
      offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
      if (m.captured(9) == QLatin1String("-")) offset = -offset;
    }
    moment = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset).toLocalTime();
  }
  return moment.toString(QStringLiteral("yyyy/MM/dd - HH:mm"));
}

void EnrollmentRequestsScreen::loadRequests() { tx::detach(runLoad(), "enrollment requests load"); }

QCoro::Task<> EnrollmentRequestsScreen::runLoad() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  const auto repo = repository;
  const std::optional<QString> course = courseId;
  loading = true;
  error.reset();
  render();
  try {
    const JsonList rows = co_await repo->getPendingEnrollmentRequests();
    if (!guard || !loads.isCurrent(generation)) co_return;
    JsonList kept;
    for (const Json& row : rows)
      if (!course || textOf(row, "course_id") == *course) kept << row;
    requests = kept;
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  render();
}

void EnrollmentRequestsScreen::render() {
  if (loading) {
    body->showLoading();
    return;
  }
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
  renderCards();
  body->showContent();
}

void EnrollmentRequestsScreen::renderCards() {
  P::clear(column);
  cards.clear();
  for (const Json& row : acceptedWithoutFee) {
    QWidget* card = buildRequestCard(row, true);
    cards.insert(QStringLiteral("fee:") + textOf(row, "id"), card);
    column->addWidget(card);
  }
  countLabel = P::label(column->parentWidget(), QStringLiteral("الطلبات المعلقة: ") + QString::number(requests.size()),
                        QStringLiteral("pendingCount"), 17, true);
  column->addWidget(countLabel);
  for (const Json& row : requests) {
    QWidget* card = buildRequestCard(row, false);
    const QString id = textOf(row, "id");
    if (!id.isEmpty()) cards.insert(id, card);
    column->addWidget(card);
  }
  column->addStretch();
  updateBusy();
}

QWidget* EnrollmentRequestsScreen::buildRequestCard(const Json& row, bool feeMissing) {
  QWidget* parent = column->parentWidget();
  QFrame* card = P::card(parent, feeMissing ? QStringLiteral("acceptedCard") : QStringLiteral("requestCard"));
  card->setProperty("requestId", textOf(row, "id"));
  auto* col = new QVBoxLayout(card);
  col->setSpacing(10);

  const Json& student = tx::field(row, "student");
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(avatar(card, 44), 0, Qt::AlignTop);
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  const QString name = studentNameOf(row);
  QLabel* nameLabel = P::label(card, name.isEmpty() ? QStringLiteral("طالب غير معروف") : name, QStringLiteral("studentName"), 0, true);
  nameLabel->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  who->addWidget(nameLabel);
  const QString number = textOf(student, "student_number");
  if (!number.isEmpty())
    who->addWidget(P::label(card, QStringLiteral("رقم الطالب: ") + number, QStringLiteral("studentNumber"), 0, false, P::grey));
  const QString grade = textOf(student, "grade");
  if (!grade.isEmpty())
    who->addWidget(P::label(card, QStringLiteral("الصف: ") + grade, QStringLiteral("studentGrade"), 0, false, P::grey));
  top->addLayout(who, 1);
  if (feeMissing)
    top->addWidget(iconChip(card, AppIcon::CheckCircle, QStringLiteral("مقبول"), P::green, QStringLiteral("requestStatus")), 0,
                   Qt::AlignTop);
  else
    top->addWidget(iconChip(card, AppIcon::Hourglass, QStringLiteral("معلق"), P::orange, QStringLiteral("requestStatus")), 0,
                   Qt::AlignTop);
  col->addLayout(top);

  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  col->addWidget(divider);
  const QString course = textOf(tx::field(row, "course"), "title");
  col->addWidget(iconLine(card, AppIcon::Book, course.isEmpty() ? QStringLiteral("مقرر غير معروف") : course,
                          QStringLiteral("courseTitle"), true));
  const QString created = textOf(row, "created_at");
  if (!created.isEmpty())
    col->addWidget(iconLine(card, AppIcon::Clock, QStringLiteral("تاريخ الطلب: ") + formatDate(created), QStringLiteral("requestDate")));
  const QString fee = tx::has(row, "fee") ? textOf(row, "fee") : QStringLiteral("0");
  if (fee != QLatin1String("0") && fee != QLatin1String("0.0"))
    col->addWidget(iconLine(card, AppIcon::Payments, QStringLiteral("الرسوم: ") + fee, QStringLiteral("requestFee")));

  const QString id = textOf(row, "id");
  if (feeMissing) {
    col->addWidget(P::notice(card, QStringLiteral("تم قبول الطالب، ولم يتم إنشاء الرسم الشهري الأول بعد."), P::orange,
                             QStringLiteral("feeMissingNotice"), AppIcon::Warning));
    auto* retry = new IconButton(QStringLiteral("إنشاء الرسم الشهري الأول"), AppIcon::Payments,
                                 QStringLiteral("retryFeeButton"), card);
    connect(retry, &QPushButton::clicked, this, [this, id] { tx::detach(retryInitialFee(id), "first fee retry"); });
    col->addWidget(retry);
    return card;
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* reject = new IconButton(QStringLiteral("رفض"), AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  auto* approve = new IconButton(QStringLiteral("قبول الطالب"), AppIcon::Check, QStringLiteral("approveButton"), card);
  connect(reject, &QPushButton::clicked, this, [this, row] { tx::detach(rejectRequest(row), "reject request"); });
  connect(approve, &QPushButton::clicked, this, [this, row] { tx::detach(approveRequest(row), "approve request"); });
  buttons->addWidget(reject, 1);
  buttons->addWidget(approve, 1);
  col->addLayout(buttons);
  return card;
}

void EnrollmentRequestsScreen::updateBusy() {
  for (auto it = cards.begin(); it != cards.end(); ++it) {
    QWidget* card = it.value();
    if (auto* retry = card->findChild<IconButton*>(QStringLiteral("retryFeeButton"))) {
      const bool busy = retryingFeeId && QStringLiteral("fee:") + *retryingFeeId == it.key();
      retry->setBusy(busy, kBusyText);
      continue;
    }
    const bool busy = processingId && *processingId == it.key();
    if (auto* approve = card->findChild<IconButton*>(QStringLiteral("approveButton"))) approve->setBusy(busy, kBusyText);
    if (auto* reject = card->findChild<IconButton*>(QStringLiteral("rejectButton"))) reject->setEnabled(!busy);
  }
}

QCoro::Task<> EnrollmentRequestsScreen::approveRequest(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) co_return;
  auto guard = alive.guard();
  const QString name = studentNameOf(row);
  QDialog* dialog = makeConfirmDialog(this, QStringLiteral("approveConfirmDialog"), QStringLiteral("قبول الطالب"),
                                      QStringLiteral("هل تريد قبول ") + (name.isEmpty() ? QStringLiteral("هذا الطالب") : name) +
                                          QStringLiteral(" في المقرر؟"),
                                      QStringLiteral("إلغاء"), QStringLiteral("قبول"));
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await processRequest(true, id, row);
}

QCoro::Task<> EnrollmentRequestsScreen::rejectRequest(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) co_return;
  auto guard = alive.guard();
  const QString name = studentNameOf(row);
  QDialog* dialog = makeConfirmDialog(this, QStringLiteral("rejectConfirmDialog"), QStringLiteral("رفض طلب الانضمام"),
                                      QStringLiteral("هل تريد رفض طلب ") + (name.isEmpty() ? QStringLiteral("هذا الطالب") : name) +
                                          QStringLiteral("؟"),
                                      QStringLiteral("إلغاء"), QStringLiteral("رفض"));
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await processRequest(false, id, row);
}

QCoro::Task<> EnrollmentRequestsScreen::processRequest(bool approve, QString id, Json row) {
  auto guard = alive.guard();
  const auto repo = repository;
  processingId = id;
  updateBusy();
  std::exception_ptr feeFailure;
  try {
    if (approve)
      feeFailure = (co_await repo->approveEnrollmentReportingFee(id)).feeFailure;
    else
      co_await repo->rejectEnrollment(id);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    processingId.reset();
    ++settled;
    updateBusy();
    tx::SnackBar::show(this, failureLine(approve ? QStringLiteral("تعذر قبول الطالب: ") : QStringLiteral("تعذر رفض الطلب: "), e));
    co_return;
  }
  if (!guard) co_return;
  JsonList left;
  for (const Json& r : requests)
    if (textOf(r, "id") != id) left << r;
  requests = left;
  processingId.reset();
  ++settled;
  if (feeFailure) {
    // The student is in: only the fee is missing, and it can be written again from here.
    acceptedWithoutFee << row;
    render();
    tx::SnackBar::show(this, QStringLiteral("تم قبول الطالب، لكن تعذر إنشاء الرسم الشهري الأول: ") +
                                 AppErrorMessage::safeMessage(feeFailure));
    co_return;
  }
  render();
  tx::SnackBar::show(this, approve ? QStringLiteral("تم قبول الطالب بنجاح.") : QStringLiteral("تم رفض طلب الانضمام."));
}

QCoro::Task<> EnrollmentRequestsScreen::retryInitialFee(QString id) {
  if (retryingFeeId) co_return;
  auto guard = alive.guard();
  const auto repo = repository;
  retryingFeeId = id;
  updateBusy();
  try {
    co_await repo->ensureInitialMonthlyFee(id);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    retryingFeeId.reset();
    ++settled;
    updateBusy();
    tx::SnackBar::show(this, failureLine(QStringLiteral("تعذر إنشاء الرسم الشهري الأول: "), e));
    co_return;
  }
  if (!guard) co_return;
  retryingFeeId.reset();
  ++settled;
  JsonList left;
  for (const Json& r : acceptedWithoutFee)
    if (textOf(r, "id") != id) left << r;
  acceptedWithoutFee = left;
  render();
  tx::SnackBar::show(this, QStringLiteral("تم إنشاء الرسم الشهري الأول."));
}
