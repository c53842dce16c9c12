/*
 * Turns the repository's withdrawal requests into cards and sends the teacher's decision on a
 * pending one. The constructor builds the chips, the body and the card list, then starts the first
 * load. The load's callback and a chip choice both end in render(), which picks one state of the
 * body: loading or error, empty, or the cards. A chip choice only filters again the rows held by
 * load_. A decision runs through reviewRequest(), which asks first, then writes and hands the
 * write loadRequests() as its reload. render() uses both cards_ and load_, so these must exist
 * before any load starts.
 */
#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_decisions.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/decision_buttons.h"
#include "app/core/widgets/filter_chips.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/note_confirm.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/rows_load.h"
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

const QColor kWithdrawalBlueGrey{0xFF607D8B};
// These strings do three jobs: they are compared with a row's status, serve as chip keys and are
// sent as the decision. The starting value of segment_ must equal kPending, or no chip would match
// it.
const QString kApproved = QStringLiteral("approved");
const QString kRejected = QStringLiteral("rejected");
const QString kPending = QStringLiteral("pending");

struct WithdrawalBadge {
  QString text;
  QColor color;
};

// A status outside the three known ones is shown as it came, in blue-grey, and an empty one gets
// the "unknown" text, so a new status on the server still yields a readable chip.
WithdrawalBadge withdrawalBadgeOf(const QString& status) {
  if (status == kPending) return {QStringLiteral("قيد المراجعة"), P::orange};
  if (status == kApproved) return {QStringLiteral("تمت الموافقة"), P::green};
  if (status == kRejected) return {QStringLiteral("مرفوض"), P::red};
  return {status.isEmpty() ? QStringLiteral("غير معروف") : status, kWithdrawalBlueGrey};
}

QString withdrawalTextOr(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

}  // namespace

TeacherWithdrawalRequestsPage::TeacherWithdrawalRequestsPage(AppServices& services, QWidget* parent)
    : HeldRowsPage(parent), repository_(services.get<WithdrawalRequestsRepository>()) {
  // The reload closure reads load_ only when it is called, so it may be handed over here although
  // load_ is made at the end of the constructor.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("TeacherWithdrawalRequestsPage"),
                                           .title = QStringLiteral("طلبات انسحاب الطلاب"),
                                           .centred = false,
                                           .reload = [this] { loadRequests(); }});
  refresh_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  auto* segmentRow = new QWidget(host->parentWidget());
  auto* segmentLayout = new QHBoxLayout(segmentRow);
  segmentLayout->setContentsMargins(16, 4, 16, 4);
  // The "all" key is no status: filteredRequests() tests for it and skips the filter. The other
  // keys must stay equal to the status strings, because they are compared with the rows directly.
  segments_ = new FilterChips(QStringLiteral("segmentChips"),
                              {{kPending, QStringLiteral("قيد المراجعة")},
                               {kApproved, QStringLiteral("المقبولة")},
                               {kRejected, QStringLiteral("المرفوضة")},
                               {QStringLiteral("all"), QStringLiteral("الكل")}},
                              segmentRow, FilterChips::Choice::Single, QStringLiteral("segment_"));
  // Set before the signal is connected, so that no change can reach render() while cards_ and
  // load_ are still null.
  segments_->setCurrent(segment_);
  // Choosing a status only filters what was loaded.
  connect(segments_, &FilterChips::chosenChanged, this, [this] {
    segment_ = segments_->current();
    render();
  });
  segmentLayout->addWidget(segments_);
  host->addWidget(segmentRow);

  body_ = new PageBody(host);
  // The body takes the spare height, leaving the chip row at its natural size.
  host->setStretchFactor(body_, 1);
  const auto [scroll, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("withdrawalRequestsList"));
  body_->setContent(scroll);
  // requestLook is static and works from the row alone, so a card's look cannot depend on the
  // page's state.
  cards_ = new InfoCardList(content, QStringLiteral("withdrawalRequestCards"), InfoCardModel::ofHeld<TeacherWithdrawalRow>(&requestLook));
  cards_->growWithRows();
  // The row number counts the cards shown, not the rows loaded, so the id is read from the card
  // model. With an approved and then a pending request loaded, the pending segment shows the
  // second one as row 0; looking up row 0 in requests() would decide the wrong request.
  onCardDecision(cards_, this, [this](int row, bool approve) {
    // The signal handler cannot wait, so the task runs detached under a label that tells approvals
    // from rejections.
    tx::detach(reviewRequest(cards_->cards()->viewAt<TeacherWithdrawalRow>(row).id(), approve ? kApproved : kRejected),
               approve ? "approve withdrawal" : "reject withdrawal");
  });
  column->addWidget(cards_);
  // The stretch takes the leftover height, so a short list stays at the top.
  column->addStretch();
  // The first callback redraws the page from the load's state; the second turns a failure into the
  // text that render() passes on through load_->error().
  load_ = new HeldRowsLoad<TeacherWithdrawalRow>(
      this, [this] { render(); },
      [](const std::exception& e) {
        return QStringLiteral("تعذر تحميل طلبات الانسحاب: ") + AppErrorMessage::safeMessage(e);
      });
  // Comes last, since from here on render() may run.
  loadRequests();
}

TeacherWithdrawalRequestsPage::~TeacherWithdrawalRequestsPage() = default;

const HeldRows<TeacherWithdrawalRow>& TeacherWithdrawalRequestsPage::requests() const { return load_->rows(); }
// Reads the keys back from the card model, so the result follows the filter and order last put
// there by refreshCards(), not all the loaded rows.
QStringList TeacherWithdrawalRequestsPage::shownIds() const {
  QStringList ids;
  for (int i = 0; i < cards_->cards()->rowCount(); ++i) ids << cards_->cards()->keyAt(i);
  return ids;
}
bool TeacherWithdrawalRequestsPage::isBusy(const QString& requestId) const {
  return cards_->cards()->isBusy(requestId);
}

// The instant is converted before it is formatted, so the day may change too: 21:30 UTC on 5 March
// reads 2026/03/06 00:30 at UTC+3.
QString TeacherWithdrawalRequestsPage::formatDate(const std::optional<QDateTime>& instant) {
  if (!instant) return QStringLiteral("—");
  return instant->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

// The repository pointer travels with the task, so the repository outlasts a load that is still
// running when the page goes away.
void TeacherWithdrawalRequestsPage::loadRequests() {
  // The previous rows stay in the state until the new ones are in.
  load_->fetch(keepAlive(repository_, repository_->loadRequests()));
}

// A row whose status is none of the three known ones matches no status chip and therefore appears
// only under "all".
HeldRows<TeacherWithdrawalRow> TeacherWithdrawalRequestsPage::filteredRequests() const {
  const HeldRows<TeacherWithdrawalRow> all = requests();
  if (segment_ == QLatin1String("all")) return all;
  return all.filtered([this](const TeacherWithdrawalRow& request) { return request.status() == segment_; });
}

// Can be called at any time after construction, and each call works out the whole view again from
// load_ and segment_. While the load or error view is up it returns early and leaves the card
// model as it was.
void TeacherWithdrawalRequestsPage::render() {
  refresh_->setEnabled(!load_->isBusy());
  if (showLoadOrError(
          body_, *load_, load_->error(), QString(), [this] { loadRequests(); }, AppIcon::Error))
    return;
  // The model is filled before its rows are counted, or the count would belong to the previous
  // segment.
  refreshCards();
  // The count is taken after filtering, so the empty text also appears when requests exist but
  // none has the chosen status.
  if (cards_->cards()->rowCount() == 0) {
    body_->showEmpty(AppIcon::Inbox, QStringLiteral("لا توجد طلبات في هذه القائمة."));
    return;
  }
  body_->showContent();
}

void TeacherWithdrawalRequestsPage::refreshCards() {
  // A decision running keeps its card busy through the model, whatever the rows shown.
  showHeldRows(cards_->cards(), filteredRequests(), segment_);
}

InfoCardLook TeacherWithdrawalRequestsPage::requestLook(const TeacherWithdrawalRow& request) {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::PersonMinus;
  look.accent = P::blue;
  look.title = withdrawalTextOr(request.studentName(), QStringLiteral("طالب"));
  look.subtitle = withdrawalTextOr(request.courseTitle(), QStringLiteral("مقرر غير معروف"));
  const QString status = request.status();
  const WithdrawalBadge badge = withdrawalBadgeOf(status);
  look.chip = badge.text;
  look.chipColor = badge.color;
  const QString studentNote = request.studentNote();
  if (!studentNote.isEmpty()) look.lines << std::pair{QStringLiteral("ملاحظة الطالب"), studentNote};
  const QString teacherNote = request.teacherNote();
  if (!teacherNote.isEmpty()) look.lines << std::pair{QStringLiteral("ملاحظة المعلم"), teacherNote};
  // Notes are read whole.
  look.wrapLines = true;
  look.footerClock = true;
  look.footer = QStringLiteral("تاريخ الطلب: ") + formatDate(request.createdAt());
  // Only a pending request gets buttons. Approved, rejected and unknown statuses all leave here,
  // so their cards offer no decision.
  if (status != kPending) return look;
  // While a decision runs both buttons wait; the filled one tells it.
  look.buttons = decisionButtons(QStringLiteral("رفض الطلب"), QStringLiteral("الموافقة"), P::green,
                                 QStringLiteral("جارٍ التنفيذ..."));
  return look;
}

// Takes its strings by value because the coroutine is suspended while the dialog is open and again
// during the write; references to the caller's strings could dangle by then.
QCoro::Task<> TeacherWithdrawalRequestsPage::reviewRequest(QString id, QString decision) {
  if (id.isEmpty() || cards_->cards()->isBusy(id)) co_return;
  // The page may be destroyed while the question is open. The guarded pointer turns null in that
  // case and is tested before any member is used again.
  QPointer<TeacherWithdrawalRequestsPage> self(this);
  const bool approve = decision == kApproved;
  ConfirmSpec question;
  question.name = QStringLiteral("withdrawalDecisionDialog");
  question.title = approve ? QStringLiteral("الموافقة على الانسحاب") : QStringLiteral("رفض طلب الانسحاب");
  question.text = approve ? QStringLiteral("هل تريد الموافقة على انسحاب الطالب من هذا المقرر؟")
                          : QStringLiteral("هل تريد رفض طلب انسحاب الطالب؟");
  question.confirmText = approve ? QStringLiteral("تأكيد الموافقة") : QStringLiteral("تأكيد الرفض");
  question.confirmIcon = approve ? AppIcon::Check : AppIcon::Close;
  // Rejecting is presented as the destructive choice, approving is not.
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
  // No value means the question was not confirmed. An empty note is still a value, so confirming
  // without typing anything goes on to the write.
  if (!self || !answer) co_return;

  WriteSpec write;
  // Ties the write to this request's key in the card model's busy set, the same state that
  // isBusy() and the guard at the top read. Other requests stay open to decisions.
  write.row = {cards_->cards()->busyKeys(), id};
  write.successText =
      approve ? QStringLiteral("تمت الموافقة على طلب الانسحاب.") : QStringLiteral("تم رفض طلب الانسحاب.");
  write.successText.color = approve ? P::green : P::orange;
  write.failureLead = QStringLiteral("تعذر تنفيذ القرار: ");
  write.failureLead.color = P::red;
  // The held rows are not edited by hand; the new status reaches the cards through this reload.
  write.reload = [this] { loadRequests(); };
  // A local copy lets the write closure hold the repository itself instead of reaching it through
  // the page, which may close while the write runs.
  const auto repository = repository_;
  std::function<QCoro::Task<>()> decided = [repository, id, decision, note = *answer] {
    return keepAlive(repository, repository->review(id, decision, note));
  };
  co_await runWrite(this, std::move(decided), std::move(write));
}
