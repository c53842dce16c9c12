#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/note_confirm.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher_reports/data/withdrawal_requests_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QColor kWithdrawalBlueGrey{0xFF607D8B};
const QString kApproved = QStringLiteral("approved");
const QString kRejected = QStringLiteral("rejected");
const QString kPending = QStringLiteral("pending");

struct WithdrawalBadge {
  QString text;
  QColor color;
};

WithdrawalBadge withdrawalBadgeOf(const QString& status) {
  if (status == kPending) return {QStringLiteral("قيد المراجعة"), P::orange};
  if (status == kApproved) return {QStringLiteral("تمت الموافقة"), P::green};
  if (status == kRejected) return {QStringLiteral("مرفوض"), P::red};
  return {status.isEmpty() ? QStringLiteral("غير معروف") : status, kWithdrawalBlueGrey};
}

// A trimmed text of a nested row, or the fallback when that leaves nothing.
QString withdrawalNameOr(const Json& row, std::string_view nested, std::string_view key, const QString& fallback) {
  const QString text = textOf(tx::field(row, nested), key).trimmed();
  return text.isEmpty() ? fallback : text;
}

// A framed note under a heading, at the card's start side.
QFrame* withdrawalNoteBox(QWidget* parent, const QString& heading, const QString& text, const QString& name,
                          const QColor& color) {
  auto* box = new QFrame(parent);
  box->setObjectName(name);
  P::tintPanel(box, color, 22);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(2);
  column->addWidget(P::label(box, heading, name + QStringLiteral("Heading"), 12, true, color));
  QLabel* body = CardParts::startAligned(P::label(box, text, name + QStringLiteral("Text"), 13));
  body->setWordWrap(true);
  column->addWidget(body);
  return box;
}

}  // namespace

TeacherWithdrawalRequestsPage::TeacherWithdrawalRequestsPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<WithdrawalRequestsRepository>()) {
  setLayoutDirection(Qt::RightToLeft);
  refresh_ = P::refreshButton(this, [this] { loadRequests(); });
  refresh_->setToolTip(QStringLiteral("تحديث"));
  AppBar* bar = makeAppBar(this, QStringLiteral("طلبات انسحاب الطلاب"), false, {refresh_});
  P::addPullToRefresh(this, [this] { loadRequests(); });
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("TeacherWithdrawalRequestsPage"), bar);

  segments_ = new FilterChips(QStringLiteral("segmentChips"),
                              {{kPending, QStringLiteral("قيد المراجعة")},
                               {kApproved, QStringLiteral("المقبولة")},
                               {kRejected, QStringLiteral("المرفوضة")},
                               {QStringLiteral("all"), QStringLiteral("الكل")}},
                              this, FilterChips::Choice::Single, QStringLiteral("segment_"));
  segments_->setCurrent(segment_);
  // Choosing a status only filters what was loaded.
  connect(segments_, &FilterChips::chosenChanged, this, [this] {
    segment_ = segments_->current();
    render();
  });
  auto* segmentRow = new QWidget(this);
  auto* segmentLayout = new QHBoxLayout(segmentRow);
  segmentLayout->setContentsMargins(16, 4, 16, 4);
  segmentLayout->addWidget(segments_);
  host->addWidget(segmentRow);

  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("withdrawalRequestsList"), column);
  cards_ = new KeyedColumn([](const Json&, QWidget* parent) -> QWidget* { return P::card(parent); },
                           KeyedColumn::rebuildWhenChanged([this](QWidget* card, const Json& row) { fillCard(card, row); }),
                           scroll->widget());
  column->addWidget(cards_);
  column->addStretch();
  body_ = new PageBody(scroll, this);
  host->addWidget(body_, 1);
  load_ = new PageLoad(this, [this] { render(); });
  busyRows_ = new BusyKeys(this);
  connect(busyRows_, &BusyKeys::changed, this, [this] {
    if (!load_->isBusy()) render();
  });
  loadRequests();
}

TeacherWithdrawalRequestsPage::~TeacherWithdrawalRequestsPage() = default;

bool TeacherWithdrawalRequestsPage::isLoading() const { return load_->isBusy(); }
int TeacherWithdrawalRequestsPage::loadsFinished() const { return load_->finishedCount(); }
QStringList TeacherWithdrawalRequestsPage::shownIds() const { return cards_->keys(); }
bool TeacherWithdrawalRequestsPage::isBusy(const QString& requestId) const { return busyRows_->isBusy(requestId); }

QString TeacherWithdrawalRequestsPage::formatDate(const Json& value) {
  const std::optional<QDateTime> instant = ValueText::instantOf(value);
  if (!instant) return QStringLiteral("—");
  return instant->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

void TeacherWithdrawalRequestsPage::loadRequests() {
  error_.reset();
  // The previous rows stay in the state until the new ones are in.
  load_->start<JsonList>(
      keepAlive(repository_, repository_->loadRequests()), [this](JsonList rows) { requests_ = std::move(rows); },
      [this](const std::exception& e) {
        error_ = QStringLiteral("تعذر تحميل طلبات الانسحاب: ") + AppErrorMessage::safeMessage(e);
      });
}

JsonList TeacherWithdrawalRequestsPage::filteredRequests() const {
  if (segment_ == QLatin1String("all")) return requests_;
  JsonList out;
  for (const Json& row : requests_)
    if (textOf(row, "status") == segment_) out << row;
  return out;
}

void TeacherWithdrawalRequestsPage::render() {
  refresh_->setEnabled(!load_->isBusy());
  if (showLoadOrError(body_, *load_, error_, QString(), [this] { loadRequests(); }, AppIcon::Error)) return;
  refreshCards();
  if (cards_->isEmpty()) {
    body_->showEmpty(AppIcon::Inbox, QStringLiteral("لا توجد طلبات في هذه القائمة."));
    return;
  }
  body_->showContent();
}

void TeacherWithdrawalRequestsPage::refreshCards() {
  // The busy state is part of a card's row, so a card is laid out again when it changes.
  JsonList rows = filteredRequests();
  for (Json& row : rows) row["_busy"] = busyRows_->isBusy(textOf(row, "id"));
  cards_->setRows(rows);
}

void TeacherWithdrawalRequestsPage::fillCard(QWidget* card, const Json& row) {
  const QString id = textOf(row, "id");
  card->setObjectName(QStringLiteral("withdrawalRequest_") + id);
  auto* column = qobject_cast<QVBoxLayout*>(card->layout());
  if (!column) {
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
  }

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(CardParts::roundIcon(card, QStringLiteral("student"), AppIcon::PersonMinus, P::blue));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(CardParts::startAligned(P::label(
      card, withdrawalNameOr(row, "student_info", "full_name", QStringLiteral("طالب")), QStringLiteral("studentName"), 16,
      true)));
  titles->addWidget(CardParts::startAligned(P::label(
      card, withdrawalNameOr(row, "course_info", "title", QStringLiteral("مقرر غير معروف")), QStringLiteral("courseTitle"),
      13, false, P::grey)));
  header->addLayout(titles, 1);
  const QString status = textOf(row, "status");
  const WithdrawalBadge badge = withdrawalBadgeOf(status);
  header->addWidget(P::chip(card, badge.text, badge.color, QStringLiteral("statusBadge")), 0, Qt::AlignTop);
  column->addLayout(header);

  auto* dateLine = new QHBoxLayout;
  dateLine->addWidget(appIconLabel(AppIcon::Clock, 16, P::grey, card));
  dateLine->addWidget(CardParts::startAligned(P::label(
                          card, QStringLiteral("تاريخ الطلب: ") + formatDate(tx::field(row, "created_at")),
                          QStringLiteral("requestDate"), 12, false, P::grey)),
                      1);
  column->addLayout(dateLine);

  const QString studentNote = textOf(row, "student_note").trimmed();
  if (!studentNote.isEmpty())
    column->addWidget(withdrawalNoteBox(card, QStringLiteral("ملاحظة الطالب"), studentNote, QStringLiteral("studentNote"),
                                        P::blue));
  const QString teacherNote = textOf(row, "teacher_note").trimmed();
  if (!teacherNote.isEmpty())
    column->addWidget(withdrawalNoteBox(card, QStringLiteral("ملاحظة المعلم"), teacherNote, QStringLiteral("teacherNote"),
                                        P::teal));

  if (status != kPending) return;
  const bool busy = busyRows_->isBusy(id);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto* reject = new IconButton(QStringLiteral("رفض الطلب"), AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  P::outlineButton(reject, P::red);
  reject->setEnabled(!busy);
  auto* approve = new IconButton(QStringLiteral("الموافقة"), AppIcon::Check, QStringLiteral("approveButton"), card);
  P::fillButton(approve, P::green, P::tint(P::green, 140));
  approve->setBusy(busy, QStringLiteral("جارٍ التنفيذ..."));
  approve->setEnabled(!busy);
  connect(reject, &QPushButton::clicked, this, [this, row] { tx::detach(reviewRequest(row, kRejected), "reject withdrawal"); });
  connect(approve, &QPushButton::clicked, this, [this, row] { tx::detach(reviewRequest(row, kApproved), "approve withdrawal"); });
  buttons->addWidget(reject, 1);
  buttons->addWidget(approve, 1);
  column->addLayout(buttons);
}

QCoro::Task<> TeacherWithdrawalRequestsPage::reviewRequest(Json request, QString decision) {
  const QString id = textOf(request, "id");
  if (id.isEmpty() || busyRows_->isBusy(id)) co_return;
  QPointer<TeacherWithdrawalRequestsPage> self(this);
  const bool approve = decision == kApproved;
  ConfirmSpec question;
  question.name = QStringLiteral("withdrawalDecisionDialog");
  question.title = approve ? QStringLiteral("الموافقة على الانسحاب") : QStringLiteral("رفض طلب الانسحاب");
  question.text = approve ? QStringLiteral("هل تريد الموافقة على انسحاب الطالب من هذا المقرر؟")
                          : QStringLiteral("هل تريد رفض طلب انسحاب الطالب؟");
  question.confirmText = approve ? QStringLiteral("تأكيد الموافقة") : QStringLiteral("تأكيد الرفض");
  question.confirmIcon = approve ? AppIcon::Check : AppIcon::Close;
  question.destructive = !approve;
  NoteSpec note;
  note.name = QStringLiteral("teacherNoteInput");
  note.label = QStringLiteral("ملاحظة للطالب (اختيارية)");
  note.hint = QStringLiteral("اكتب سبب القرار إن رغبت");
  note.lines = 3;
  note.maxLength = 500;
  note.confirmFill = P::green;
  // The decision's question carries a note, so it is asked here rather than by the write itself.
  QCoro::Task<std::optional<QString>> asking = askConfirmWithNote(this, std::move(question), std::move(note));
  const std::optional<QString> answer = co_await std::move(asking);
  if (!self || !answer) co_return;

  WriteSpec write;
  write.rows = busyRows_;
  write.rowKey = id;
  write.successText = approve ? QStringLiteral("تمت الموافقة على طلب الانسحاب.") : QStringLiteral("تم رفض طلب الانسحاب.");
  write.successColor = approve ? P::green : P::orange;
  write.failureLead = QStringLiteral("تعذر تنفيذ القرار: ");
  write.failureColor = P::red;
  write.reload = [this] { loadRequests(); };
  const auto repository = repository_;
  std::function<QCoro::Task<>()> decided = [repository, id, decision, note = *answer] {
    return keepAlive(repository, repository->review(id, decision, note));
  };
  co_await runWrite(this, std::move(decided), std::move(write));
}
