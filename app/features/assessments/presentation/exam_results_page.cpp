/*
 * Shows the attempts at one exam as cards under a row of counts, opens a dialog with one attempt's
 * details, and publishes a handed-in result once the user confirms. Data moves one way:
 * loadResults starts a fetch, the loader's callback is render, and render fills the chips and
 * cards from the loaded rows. A click carries only a card's key, and attemptOf looks the attempt
 * up again in the rows held at that moment. Publishing edits no row here; its write carries
 * loadResults as the reload, so the new state comes back with a fetch.
 */
#include "app/features/assessments/presentation/exam_results_page.h"

#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/part_look.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/exam_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// Shared by the score, a missing date and the state row of the details, so an attempt not handed
// in reads the same in each place.
const QString kNotSubmitted = QStringLiteral("لم يتم التسليم");

// Blank text counts as missing: "  " gives the fallback, while " 12 " gives "12".
QString valueOf(const QString& value, const QString& fallback = QStringLiteral("غير متوفر")) {
  const QString text = value.trimmed();
  return text.isEmpty() ? fallback : text;
}
QString studentName(const AttemptRow& attempt) {
  return valueOf(attempt.studentName(), QStringLiteral("اسم الطالب غير متوفر"));
}

// The procedure tells whether the result had been approved before; the snack bar says which.
QCoro::Task<> tellPublished(QCoro::Task<ExamRepository::PublishOutcome> publish, QPointer<QWidget> page) {
  // If the publish task throws, the exception passes on from here to the awaiting code, so neither
  // success text is shown after a failure.
  const ExamRepository::PublishOutcome outcome = co_await std::move(publish);
  // The page can be closed while the reply is on its way. The publish is done by then, so only the
  // message is dropped.
  if (!page) co_return;
  tx::SnackBar::hideCurrent(page);
  tx::SnackBar::show(page, outcome.alreadyPublished
                               ? QStringLiteral("النتيجة منشورة مسبقًا.")
                               : QStringLiteral("تم اعتماد النتيجة وإرسال الإشعار للطالب."));
}

}  // namespace

// The hand-in state is tested before the numbers, so a score already stored on an unfinished
// attempt is not shown. A maximum of 0 still prints here, although percentage gives a dash for it.
QString ExamResultsPage::scoreText(const AttemptRow& attempt) {
  if (!attempt.isSubmitted()) return kNotSubmitted;
  const auto score = attempt.scoreValue();
  const auto maximum = attempt.maxScoreValue();
  if (!score || !maximum) return QStringLiteral("غير متوفرة");
  return ValueText::scoreText(*score) + QStringLiteral(" / ") + ValueText::scoreText(*maximum);
}

// The tests run left to right, so the maximum is read only once it is known to exist, and one of 0
// or less never becomes a divisor. A score of 0 is a present value: 0 of 20 goes on to percentText
// and does not end as a dash.
QString ExamResultsPage::percentage(const AttemptRow& attempt) {
  const auto score = attempt.scoreValue();
  const auto maximum = attempt.maxScoreValue();
  if (!attempt.isSubmitted() || !score || !maximum || *maximum <= 0) return QStringLiteral("—");
  return ValueText::percentText(*score, *maximum);
}

// Two kinds of absence are kept apart: no moment at all, and a moment that is there but not a
// valid date. The empty optional must be ruled out first, since the validity test dereferences it.
QString ExamResultsPage::formatDate(const std::optional<QDateTime>& moment) {
  if (!moment) return kNotSubmitted;
  if (!moment->isValid()) return QStringLiteral("تاريخ غير متوفر");
  return moment->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

// Inside this body examId and examTitle name the parameters, which are already moved from. The
// helpers called from here read the members of the same names, so code that needs either value
// belongs in a helper or must use this->.
ExamResultsPage::ExamResultsPage(AppServices& services, QString examId, QString examTitle, QWidget* parent)
    : QWidget(parent),
      repository(services.get<ExamRepository>()),
      examId(std::move(examId)),
      examTitle(std::move(examTitle)) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("ExamResultsPage"),
                                           .title = QStringLiteral("نتائج الطلاب"),
                                           .reload = [this] { loadResults(); },
                                           .refreshTip = QStringLiteral("تحديث النتائج")});
  refresh = frame.refresh;
  // The outer PageBody switches between loading, error and the whole content. The inner one, list,
  // switches only the part below the summary between cards and the empty view, so an exam without
  // attempts still shows its title and counts.
  body = new PageBody(frame.host);
  const ScrollColumn scroll = scrollColumn(body->contentParent(), QStringLiteral("resultsList"));
  body->setContent(scroll.scroll);
  QVBoxLayout* column = scroll.column;
  column->addWidget(buildSummaryCard(scroll.content));
  // The attempts or, when there are none, the empty view under the summary.
  list = new PageBody(column);
  // Painted cards: an exam taken by thousands of students costs its rows, not a widget tree each.
  cards = new InfoCardList(list->contentParent(), QStringLiteral("attemptCards"), InfoCardModel::ofHeld<AttemptRow>(&attemptLook));
  list->setContent(cards);
  cards->setTappable(true);
  cards->growWithRows();
  // The row number is turned into a key at once, because a reload may put another attempt at that
  // row. The coroutine takes the key by value and so keeps its own copy across its waits.
  connect(cards, &InfoCardList::cardActivated, this,
          [this](int row) { tx::detach(showAttemptDetails(cards->cards()->keyAt(row)), "attempt details"); });
  // These names must match the ones attemptLook gives its buttons; a button renamed in one place
  // only would do nothing when clicked.
  connect(cards, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    const QString id = cards->cards()->keyAt(row);
    if (name == QLatin1String("detailsButton")) tx::detach(showAttemptDetails(id), "attempt details");
    if (name == QLatin1String("publishButton")) tx::detach(publishResult(id), "publish result");
  });
  column->addStretch();
  // The load comes last because render uses the refresh button, both page bodies, the chips and
  // the cards made above.
  loadResults();
}

bool ExamResultsPage::isLoading() const { return attempts->isBusy(); }

// The first load, the refresh button, the retry on the error view and the reload after publishing
// all come through here.
void ExamResultsPage::loadResults() { attempts->fetch(repository->getExamAttempts(examId)); }

// Exactly one of three cases applies: busy, failed or loaded. The first two return early, so the
// chips and cards change only when a load has ended without an error.
void ExamResultsPage::render() {
  // Switched off during a load so that the button can't start a second fetch on top of it.
  refresh->setEnabled(!attempts->isBusy());
  if (attempts->isBusy()) {
    // A reload over shown results keeps them (and the scroll position) until the answer is in.
    if (body->current() != body->content()) body->showLoading();
    return;
  }
  // An error with empty text is still an error, since the optional is set; it gets a general
  // wording in place of a blank line.
  if (const std::optional<QString>& error = attempts->error()) {
    body->showError(QStringLiteral("تعذر تحميل نتائج الطلاب"),
                    error->isEmpty() ? QStringLiteral("خطأ غير معروف") : *error, [this] { loadResults(); });
    return;
  }
  body->showContent();
  updateSummary();
  // Rows are set even when there are none, so cards of an earlier load don't stay behind the empty
  // view.
  cards->cards()->setRows(attempts->rows());
  if (attempts->rows().isEmpty())
    list->showEmpty(AppIcon::Assignment, QStringLiteral("لا توجد محاولات لهذا الاختبار"),
                    QStringLiteral("ستظهر نتائج الطلاب هنا بعد أداء الاختبار."));
  else list->showContent();
}

QWidget* ExamResultsPage::buildSummaryCard(QWidget* parent) {
  QFrame* card = P::card(parent, QStringLiteral("summaryCard"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  top->addWidget(P::icon(card, QStringLiteral("quiz"), AppIcon::Quiz, P::blue, 26));
  QLabel* title = P::label(card, examTitle, QStringLiteral("examTitle"), 18, true);
  title->setWordWrap(true);
  top->addWidget(title, 1);
  col->addLayout(top);
  auto* chips = new QHBoxLayout;
  // The chips start without text; updateSummary writes them after each successful load.
  attemptsChip = P::chip(card, {}, P::blue, QStringLiteral("attemptsChip"));
  submittedChip = P::chip(card, {}, P::teal, QStringLiteral("submittedChip"));
  pendingChip = P::chip(card, {}, P::orange, QStringLiteral("pendingChip"));
  publishedChip = P::chip(card, {}, P::green, QStringLiteral("publishedChip"));
  for (QLabel* chip : {attemptsChip, submittedChip, pendingChip, publishedChip}) chips->addWidget(chip);
  chips->addStretch();
  col->addLayout(chips);
  return card;
}

// Counts from the loaded rows in one pass. With 30 attempts, 24 handed in and 10 published, the
// chips read 30, 24, 6 and 10.
void ExamResultsPage::updateSummary() {
  int submitted = 0;
  int published = 0;
  for (const AttemptRow& a : attempts->rows()) {
    if (a.isSubmitted()) ++submitted;
    if (a.isResultPublished()) ++published;
  }
  attemptsChip->setText(QStringLiteral("المحاولات: ") + QString::number(attempts->rows().size()));
  submittedChip->setText(QStringLiteral("تم التسليم: ") + QString::number(submitted));
  // Taken as the difference, so handed in and pending add up to the number of attempts. Published
  // attempts are counted on their own and are not subtracted.
  pendingChip->setText(QStringLiteral("قيد الانتظار: ") + QString::number(attempts->rows().size() - submitted));
  publishedChip->setText(QStringLiteral("النتائج المنشورة: ") + QString::number(published));
}

// Static and built from the row alone, since the card model is given it as a plain function. The
// row is in one of three states, which set the colours, footer and buttons: not handed in, waiting
// for approval, or published.
InfoCardLook ExamResultsPage::attemptLook(const AttemptRow& attempt) {
  const bool submitted = attempt.isSubmitted();
  const bool published = attempt.isResultPublished();
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = submitted ? AppIcon::Assignment : AppIcon::Hourglass;
  look.accent = submitted ? P::blue : P::orange;
  look.title = studentName(attempt);
  look.lines = {{QStringLiteral("رقم الطالب"), valueOf(attempt.studentNumber())},
                {QStringLiteral("الصف"), valueOf(attempt.studentGrade())},
                {QStringLiteral("المدرسة"), valueOf(attempt.schoolName())},
                {QStringLiteral("الدرجة"), scoreText(attempt)},
                {QStringLiteral("النسبة"), percentage(attempt)}};
  if (published) {
    look.chip = QStringLiteral("تم النشر");
    look.chipColor = P::green;
    look.chipIcon = AppIcon::CheckCircle;
  }
  look.footerClock = true;
  look.footer = submitted ? QStringLiteral("وقت التسليم: ") + formatDate(attempt.submittedMoment())
                          : QStringLiteral("لم يتم تسليم هذه المحاولة بعد.");
  // Published is tested first and wins over handed in; the last text is left for an attempt that
  // is neither.
  look.footerEnd = published   ? QStringLiteral("تم اعتماد النتيجة ونشرها")
                   : submitted ? QStringLiteral("النتيجة بانتظار الاعتماد")
                               : QStringLiteral("بانتظار تسليم المحاولة");
  look.footerEndColor = published ? P::green : P::orange;
  look.buttons = {{.name = QStringLiteral("detailsButton"),
                   .text = QStringLiteral("عرض التفاصيل"),
                   .icon = AppIcon::Info,
                   .color = P::blue}};
  // Offered only while there is something to approve. publishResult tests both states again,
  // because it reads the attempt afresh when the button is clicked.
  if (submitted && !published)
    look.buttons.append({.name = QStringLiteral("publishButton"),
                         .text = QStringLiteral("اعتماد ونشر النتيجة"),
                         .icon = AppIcon::Send,
                         .color = P::blue,
                         .filled = true,
                         .busyText = QStringLiteral("جارٍ الاعتماد...")});
  look.buttonsAtEnd = true;
  return look;
}

// The attempt as last loaded; one that is not there reads as an attempt without columns.
Held<AttemptRow> ExamResultsPage::attemptOf(const QString& id) const {
  // Compares each row's id with the card key and stops at the first match.
  const HeldRows<AttemptRow>& rows = attempts->rows();
  for (qsizetype at = 0; at < rows.size(); ++at)
    if (rows.at(at).id() == id) return rows.held(at);
  return {};
}

QCoro::Task<> ExamResultsPage::showAttemptDetails(QString attemptId) {
  // Read once, so the open dialog keeps describing this attempt even if the list is reloaded
  // meanwhile.
  const Held<AttemptRow> attempt = attemptOf(attemptId);
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("attemptDetailsDialog"));
  dialog->setMinimumWidth(520);
  auto* outer = new QVBoxLayout(dialog);
  outer->addWidget(P::label(dialog, QStringLiteral("تفاصيل محاولة الطالب"), QStringLiteral("dialogTitle"), 18, true));
  auto* scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it
  // along with the labels created in it.
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
  // Adds one label and value pair. The fixed label width lines the values up in a column, and a
  // long value wraps and can be selected for copying.
  const auto row = [&](const QString& label, const QString& value, const QString& name) {
    auto* line = new QHBoxLayout;
    QLabel* l = P::label(inner, label, {}, 0, true);
    l->setFixedWidth(130);
    line->addWidget(l, 0, Qt::AlignTop);
    QLabel* v = P::label(inner, value, name);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(v, 1);
    col->addLayout(line);
  };
  const auto divider = [&] {
    auto* d = PageKit::divider(inner);
    col->addWidget(d);
  };
  row(QStringLiteral("اسم الطالب"), studentName(attempt), QStringLiteral("detailName"));
  row(QStringLiteral("رقم الطالب"), valueOf(attempt.studentNumber()), QStringLiteral("detailNumber"));
  row(QStringLiteral("الصف"), valueOf(attempt.studentGrade()), QStringLiteral("detailGrade"));
  row(QStringLiteral("المدرسة"), valueOf(attempt.schoolName()), QStringLiteral("detailSchool"));
  divider();
  row(QStringLiteral("الدرجة"), scoreText(attempt), QStringLiteral("detailScore"));
  row(QStringLiteral("النسبة المئوية"), percentage(attempt), QStringLiteral("detailPercent"));
  row(QStringLiteral("حالة المحاولة"), attempt.isSubmitted() ? QStringLiteral("تم التسليم") : kNotSubmitted,
      QStringLiteral("detailAttemptState"));
  row(QStringLiteral("حالة النتيجة"),
      attempt.isResultPublished() ? QStringLiteral("معتمدة ومنشورة") : QStringLiteral("بانتظار الاعتماد"),
      QStringLiteral("detailResultState"));
  row(QStringLiteral("وقت البدء"), formatDate(attempt.startedMoment()), QStringLiteral("detailStarted"));
  row(QStringLiteral("وقت التسليم"), formatDate(attempt.submittedMoment()), QStringLiteral("detailSubmitted"));
  divider();
  col->addWidget(P::label(inner, QStringLiteral("الإجابات المحفوظة"), {}, 0, true));
  // No saved answers gives a grey note, otherwise the text itself. Both labels carry the same
  // object name, so a lookup by name finds whichever was made.
  const std::optional<QString> answers = attempt.answersText();
  if (!answers) {
    col->addWidget(
        P::label(inner, QStringLiteral("لا توجد إجابات محفوظة."), QStringLiteral("answersText"), 0, false, P::grey));
  } else {
    QLabel* text = P::label(inner, *answers, QStringLiteral("answersText"));
    text->setLayoutDirection(Qt::LeftToRight);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setPartLook(text, PartLook::QuietNote);
    col->addWidget(text);
  }
  col->addStretch();
  P::addCloseButton(dialog, outer, QStringLiteral("closeButton"));
  dialog->resize(560, 600);
  // No member is read after this wait, so unlike publishResult this needs no guard on the page.
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}

// The bar on show is hidden first so that the new message takes its place at once.
void ExamResultsPage::showMessage(const QString& text, bool isError) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

// Runs in three steps: refuse what can't be published, ask the user, then write. Each refusal
// shows its own message and ends before the dialog opens, so the backend is not called for it.
QCoro::Task<> ExamResultsPage::publishResult(QString attemptId) {
  // Taken before the first wait, while the page certainly exists.
  QPointer<ExamResultsPage> self(this);
  const Held<AttemptRow> attempt = attemptOf(attemptId);
  if (!attempt.isSubmitted()) {
    showMessage(QStringLiteral("لا يمكن اعتماد محاولة لم يتم تسليمها."));
    co_return;
  }
  if (attempt.isResultPublished()) {
    showMessage(QStringLiteral("هذه النتيجة منشورة بالفعل."));
    co_return;
  }
  // Both numbers are needed, since the question below shows the user the score and percentage
  // about to be approved.
  if (!attempt.scoreValue() || !attempt.maxScoreValue()) {
    showMessage(QStringLiteral("لا يمكن اعتماد النتيجة قبل اكتمال الدرجة والدرجة النهائية."));
    co_return;
  }
  // The id comes from the row that was found, not from the argument, so an attempt without one
  // stops here and never reaches the repository.
  const QString id = attempt.id();
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر تحديد محاولة الطالب."));
    co_return;
  }
  ConfirmSpec question{.name = QStringLiteral("publishResultDialog"),
                       .title = QStringLiteral("اعتماد ونشر النتيجة"),
                       .text = QStringLiteral("هل تريد اعتماد نتيجة الطالب ") + studentName(attempt) +
                               QStringLiteral(" وإشعاره بها؟\n\nالدرجة: ") + scoreText(attempt) +
                               QStringLiteral("\nالنسبة: ") + percentage(attempt),
                       .confirmText = QStringLiteral("اعتماد ونشر"),
                       .confirmIcon = AppIcon::Send};
  const bool yes = co_await askConfirm(this, std::move(question));
  // The page may have been destroyed while the question was open, so self is tested before
  // repository or any other member is touched.
  if (!self || !yes) co_return;
  QCoro::Task<ExamRepository::PublishOutcome> reply = repository->publishExamResult(id);
  // The success text depends on the outcome, so tellPublished shows it and the write spec holds
  // only the wording for a failure. The reply is moved because a task has a single owner.
  QCoro::Task<> change = tellPublished(std::move(reply), this);
  // Only the card whose result is being published waits; the others stay usable.
  WriteSpec spec{.failureLead = {QStringLiteral("تعذر اعتماد النتيجة: "), P::red},
                 .reload = [this] { loadResults(); },
                 .row = {cards->cards()->busyKeys(), id}};
  co_await runWrite(this, std::move(change), std::move(spec));
}
