/*
 * Shows a student one exam: its facts, its questions' count and total, the attempts made so far,
 * and a button that starts or continues an attempt. The constructor lays out the widgets once and
 * starts a load. loadExam stores the exam, questions and attempts together, and render then picks
 * the loading or error view, the missing-exam text or the filled cards. The button's text and
 * state are worked out from that loaded data and the clock. Pressing it leads through startExam to
 * openExamPage, which pushes the exam page and loads again once that page is done.
 */
#include "app/features/assessments/presentation/student_exam_details_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/column_card.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/part_look.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/exam_window.h"
#include "app/features/assessments/data/student_exam_repository.h"
#include "app/features/assessments/presentation/exam_dialogs.h"
#include "app/features/assessments/presentation/student_exam_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using P = PageKit;

const QColor kDetailsPrimary{AppTheme::seed};

// Runs the three reads together and gives their results as one tuple. The parameters are taken by
// value so that the coroutine's frame holds its own repository pointer and id while the reads are
// under way. The order of the tuple must match the std::tie in loadExam: exam, questions,
// attempts.
QCoro::Task<std::tuple<std::optional<Held<ExamRow>>, HeldRows<QuestionRow>, HeldRows<AttemptRow>>> readAll(
    std::shared_ptr<StudentExamRepository> repo, QString examId) {
  co_return co_await tx::whenAll(repo->getExam(examId), repo->getExamQuestions(examId),
                                 repo->getStudentAttempts(examId));
}

}  // namespace

// The order matters here. The column must exist before buildCards fills it, and the widgets and
// the PageLoad must exist before loadExam runs, since render touches them. loadExam therefore
// comes last.
StudentExamDetailsPage::StudentExamDetailsPage(AppServices& services, QString examId, QString courseTitle,
                                               QWidget* parent)
    : QWidget(parent),
      services_(services),
      repository(services.get<StudentExamRepository>()),
      examId_(std::move(examId)),
      courseTitle_(std::move(courseTitle)) {
  // The reload callback is only stored here. It calls loadExam, which needs the PageLoad made at
  // the end of the constructor.
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentExamDetailsPage"),
                                           .title = QStringLiteral("تفاصيل الامتحان"),
                                           .centred = false,
                                           .reload = [this] { loadExam(); }});
  appBar_ = frame.bar;

  // The content: the cards in a scrolling list and the start button across the page under them;
  // or the missing-exam text in their place.
  // Each part is made where it stays (a styled widget moved to another parent is styled again).
  body = new PageBody(frame.host);
  // render casts this widget's layout back to QStackedLayout, so the layout given to it below must
  // stay of that type.
  contentHost = new QWidget(body->contentParent());
  auto* stack = new QStackedLayout(contentHost);
  body->setContent(contentHost);
  auto* shown = new QWidget(contentHost);
  auto* shownCol = new QVBoxLayout(shown);
  shownCol->setContentsMargins(0, 0, 0, 0);
  const ScrollColumn list = scrollColumn(shown, QStringLiteral("examDetailsList"));
  column = list.column;
  shownCol->addWidget(list.scroll, 1);
  auto* buttons = new QWidget(shown);
  buttonRow = new QVBoxLayout(buttons);
  buttonRow->setContentsMargins(16, 8, 16, 16);
  shownCol->addWidget(buttons);
  startButton = new IconButton(QString(), AppIcon::Play, QStringLiteral("startExamButton"), buttons);
  startButton->setMinimumHeight(44);
  buttonRow->addWidget(startButton);
  connect(startButton, &QPushButton::clicked, this, [this] { tx::detach(startExam(), "start exam"); });
  buildCards();
  // Added first, so the cards are index 0 of the stack, the index render switches to. Putting
  // another widget before them would make render show that one instead.
  stack->addWidget(shown);
  missing = P::label(contentHost, QStringLiteral("الامتحان غير موجود."), QStringLiteral("examMissingText"), 16);
  static_cast<QLabel*>(missing)->setAlignment(Qt::AlignCenter);
  stack->addWidget(missing);

  // The callback redraws from the members alone, so it can serve a load in progress, a failed one
  // and a finished one alike.
  loads = new PageLoad(this, [this] { render(); });
  loadExam();
}

int StudentExamDetailsPage::loadCount() const { return loads->finishedCount(); }

// ---- derived values --------------------------------------------------------------------------

qint64 StudentExamDetailsPage::maxAttempts() const {
  // One attempt is the fallback both before an exam is loaded and when the exam gives no whole
  // number for its limit.
  if (!exam_) return 1;
  return exam_->wholeMaxAttempts().value_or(1);
}

// Finds the first attempt in list order that is not submitted, and returns it in its held form
// because openExamPage takes it that way. An empty list, or one where each attempt is submitted,
// gives nullopt.
std::optional<Held<AttemptRow>> StudentExamDetailsPage::openAttempt() const {
  for (qsizetype at = 0; at < attempts_.size(); ++at)
    if (!attempts_.at(at).isSubmitted()) return attempts_.held(at);
  return std::nullopt;
}

// False while no exam is loaded. The clock is read at each call, so the answer can change between
// two loads without any new data.
bool StudentExamDetailsPage::isExamStarted() const {
  return exam_ && ExamWindow::hasStarted(*exam_, services_.clock().nowUtc());
}

bool StudentExamDetailsPage::isExamEnded() const {
  return exam_ && ExamWindow::hasEnded(*exam_, services_.clock().nowUtc());
}

// An open attempt bypasses the limit but not the time window. With maxAttempts() at 2 and
// usedAttempts() at 2, the result is false when nothing is open and true when an attempt can be
// continued. Both the button and startExam ask this.
bool StudentExamDetailsPage::canStartNewAttempt() const {
  return exam_ && isExamStarted() && !isExamEnded() && (openAttempt() || usedAttempts() < maxAttempts());
}

// Adds up the points of the loaded questions rather than reading a total from the exam. Questions
// worth 2 and 2.5 give 4.5, and no questions give 0.
double StudentExamDetailsPage::calculateMaxScore() const {
  double sum = 0;
  for (const QuestionRow& q : questions_) sum += q.pointsValue();
  return sum;
}

QString StudentExamDetailsPage::examTitle() const {
  return exam_ ? exam_->titleOr(QStringLiteral("الامتحان")) : QStringLiteral("الامتحان");
}

// ---- loading and drawing ---------------------------------------------------------------------

void StudentExamDetailsPage::loadExam() {
  // The store step moves all three results into the members at once, so the cards are not filled
  // from a new exam beside old attempts. A failure goes into error_ as the lead line followed by
  // the safe message, which render hands to showLoadOrError.
  loadInto<Loaded>(
      loads, readAll(repository, examId_), error_,
      [this](Loaded loaded) { std::tie(exam_, questions_, attempts_) = std::move(loaded); },
      [](const std::exception& e) {
        return QStringLiteral("تعذر تحميل بيانات الامتحان.\n") + AppErrorMessage::safeMessage(e);
      });
}

void StudentExamDetailsPage::render() {
  appBar_->setTitle(exam_ ? exam_->titleOr(QStringLiteral("تفاصيل الامتحان"))
                          : QStringLiteral("تفاصيل الامتحان"));
  // A true result means the loading or error view has taken the page, so the cards are left alone.
  // The callback passed here lets that view start the load again.
  if (showLoadOrError(body, *loads, error_, QStringLiteral("حدث خطأ أثناء تحميل الامتحان"), [this] { loadExam(); }))
    return;
  auto* stack = static_cast<QStackedLayout*>(contentHost->layout());
  // The load succeeded but found no exam. This must be tested before fillContent, which
  // dereferences exam_ without a check of its own.
  if (!exam_) {
    stack->setCurrentWidget(missing);
    body->showContent();
    return;
  }
  fillContent();
  stack->setCurrentIndex(0);
  body->showContent();
}

// Builds the cards with empty values and keeps pointers to the parts that change in shown_;
// fillContent sets their texts after each load. Optional parts are slots, built from the functions
// given here. The variable c is reused: each columnCard call points it at the new card's column,
// so a row must be added before the next card is made.
void StudentExamDetailsPage::buildCards() {
  QWidget* parent = column->parentWidget();
  QVBoxLayout* c = nullptr;
  auto* header = columnCard(parent, QStringLiteral("examHeaderCard"), c);
  auto* headerRow = new QHBoxLayout;
  headerRow->addWidget(P::icon(header, QStringLiteral("quiz"), AppIcon::Quiz, kDetailsPrimary, 40));
  auto* titles = new QVBoxLayout;
  shown_.title = CardParts::startAligned(P::label(header, {}, QStringLiteral("examTitle"), 20, true));
  titles->addWidget(shown_.title);
  shown_.course = CardParts::startAligned(P::label(header, {}, QStringLiteral("examCourseTitle"), 0, false, P::grey));
  titles->addWidget(shown_.course);
  headerRow->addLayout(titles, 1);
  c->addLayout(headerRow);
  column->addWidget(header);

  auto* info = columnCard(parent, QStringLiteral("examInfoCard"), c);
  c->addWidget(P::label(info, QStringLiteral("معلومات الامتحان"), QStringLiteral("infoHeading"), 16, true));
  // Makes one line with an icon, a label and a value, and hands the value label back through the
  // last parameter. The stretch between them pushes the value to the far end of the line.
  const auto infoRow = [](QWidget* rowParent, const QString& kind, AppIcon glyph, const QString& label,
                          const QString& name, QLabel*& value) {
    auto* line = new QWidget(rowParent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // The spacing of the card's column, which a row laid straight in it would take.
    row->setSpacing(8);
    row->addWidget(P::icon(line, kind, glyph, kDetailsPrimary, 20));
    row->addWidget(P::label(line, label + QLatin1Char(':'), {}, 0, false, P::grey));
    row->addStretch();
    value = P::label(line, {}, name, 0, true);
    value->setWordWrap(false);
    row->addWidget(value);
    return line;
  };
  c->addWidget(infoRow(info, QStringLiteral("timer"), AppIcon::Clock, QStringLiteral("المدة"),
                       QStringLiteral("infoDuration"), shown_.duration));
  c->addWidget(infoRow(info, QStringLiteral("help"), AppIcon::Quiz, QStringLiteral("عدد الأسئلة"),
                       QStringLiteral("infoQuestionCount"), shown_.questionCount));
  c->addWidget(infoRow(info, QStringLiteral("grade"), AppIcon::Grade, QStringLiteral("الدرجة الكاملة"),
                       QStringLiteral("infoMaxScore"), shown_.maxScore));
  c->addWidget(infoRow(info, QStringLiteral("repeat"), AppIcon::Refresh, QStringLiteral("المحاولات المسموحة"),
                       QStringLiteral("infoMaxAttempts"), shown_.maxAttempts));
  // A window's ends are shown only when the exam has them.
  shown_.startsAt = new WidgetSlot(info, [infoRow](QWidget* slot) {
    QLabel* value = nullptr;
    return infoRow(slot, QStringLiteral("event"), AppIcon::Calendar, QStringLiteral("يبدأ"),
                   QStringLiteral("infoStartsAt"), value);
  });
  c->addWidget(shown_.startsAt);
  shown_.endsAt = new WidgetSlot(info, [infoRow](QWidget* slot) {
    QLabel* value = nullptr;
    return infoRow(slot, QStringLiteral("event_busy"), AppIcon::Calendar, QStringLiteral("ينتهي"),
                   QStringLiteral("infoEndsAt"), value);
  });
  c->addWidget(shown_.endsAt);
  column->addWidget(info);

  shown_.instructions = new WidgetSlot(parent, [](QWidget* slot) {
    QVBoxLayout* col = nullptr;
    auto* card = columnCard(slot, QStringLiteral("examInstructionsCard"), col);
    col->addWidget(P::label(card, QStringLiteral("تعليمات الامتحان"), {}, 16, true));
    auto* text = P::label(card, {}, QStringLiteral("examInstructions"));
    // Keeps Qt from guessing the format: instructions that contain something like <b> are shown as
    // written instead of being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    col->addWidget(CardParts::startAligned(text));
    return card;
  });
  column->addWidget(shown_.instructions);

  auto* questions = columnCard(parent, QStringLiteral("examQuestionsCard"), c);
  auto* qRow = new QHBoxLayout;
  auto* qTitles = new QVBoxLayout;
  qTitles->addWidget(P::label(questions, QStringLiteral("أسئلة الامتحان"), {}, 16, true));
  shown_.questionsCount = P::label(questions, {}, QStringLiteral("questionsCount"), 0, false, P::grey);
  qTitles->addWidget(shown_.questionsCount);
  qRow->addLayout(qTitles, 1);
  shown_.questionsTotal = P::label(questions, {}, QStringLiteral("questionsTotal"), 16, true, kDetailsPrimary);
  shown_.questionsTotal->setWordWrap(false);
  qRow->addWidget(shown_.questionsTotal);
  c->addLayout(qRow);
  column->addWidget(questions);

  auto* attempts = columnCard(parent, QStringLiteral("examAttemptsCard"), c);
  shown_.noAttempts = new LabelSlot(
      attempts, [](QWidget* slot) { return P::label(slot, {}, QStringLiteral("noAttemptsText"), 0, false, P::grey); });
  c->addWidget(shown_.noAttempts);
  shown_.attemptsHeading = new LabelSlot(
      attempts, [](QWidget* slot) { return P::label(slot, {}, QStringLiteral("attemptsHeading"), 16, true); });
  c->addWidget(shown_.attemptsHeading);
  // One row an attempt, known by its id: a reload keeps the rows of the attempts that stay.
  shown_.attempts = new KeyedColumn(
      overViews<AttemptRow>([](const AttemptRow&, QWidget* rowParent) { return makeAttemptRow(rowParent); }),
      overViews<AttemptRow>([this](QWidget* row, const AttemptRow& attempt) { fillAttemptRow(row, attempt); }),
      attempts);
  shown_.attempts->setSpacing(8);
  c->addWidget(shown_.attempts);
  column->addWidget(attempts);
  column->addStretch();
}

// Builds an empty row whose parts are known only by object name. fillAttemptRow looks up those
// names and uses the results without a null check, so a name changed here must be changed there as
// well.
QWidget* StudentExamDetailsPage::makeAttemptRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("attemptRow"));
  auto* r = new QHBoxLayout(row);
  r->setContentsMargins(0, 4, 0, 4);
  auto* number = P::label(row, {}, QStringLiteral("attemptNumber"), 0, true, Qt::white);
  number->setFixedSize(30, 30);
  number->setAlignment(Qt::AlignCenter);
  r->addWidget(number);
  auto* texts = new QVBoxLayout;
  texts->addWidget(P::label(row, {}, QStringLiteral("attemptState"), 0, true));
  texts->addWidget(CardParts::startAligned(P::label(row, {}, QStringLiteral("attemptDate"), 12, false, P::grey)));
  r->addLayout(texts, 1);
  auto* score = new LabelSlot(row, [](QWidget* slot) {
    auto* s = P::label(slot, {}, QStringLiteral("attemptScore"), 0, true, kDetailsPrimary);
    s->setWordWrap(false);
    return s;
  });
  // The name is put on the slot itself, apart from the label inside it, because fillAttemptRow
  // sets the text through the slot.
  score->setObjectName(QStringLiteral("attemptScoreSlot"));
  r->addWidget(score);
  return row;
}

void StudentExamDetailsPage::fillAttemptRow(QWidget* row, const AttemptRow& attempt) const {
  const bool completed = attempt.isSubmitted();
  // Attempts are counted in the order they are listed, the newest first.
  qsizetype place = 0;
  while (place < attempts_.size() && attempts_.at(place).id() != attempt.id()) ++place;
  auto* number = row->findChild<QLabel*>(QStringLiteral("attemptNumber"));
  number->setText(QString::number(place + 1));
  roundBadge(number, completed ? P::green : P::orange);
  row->findChild<QLabel*>(QStringLiteral("attemptState"))
      ->setText(completed ? QStringLiteral("محاولة مكتملة") : QStringLiteral("محاولة قيد التنفيذ"));
  row->findChild<QLabel*>(QStringLiteral("attemptDate"))->setText(attempt.startedAtText());
  // The score as the backend gave it; one that reads as no finite number counts as none.
  QString score;
  if (completed && attempt.scoreValue()) {
    score = attempt.scoreText();
    if (attempt.maxScoreValue()) score += QStringLiteral(" / ") + attempt.maxScoreText();
  }
  row->findChild<LabelSlot*>(QStringLiteral("attemptScoreSlot"))->setText(score);
}

// Requires exam_ to be set, which render checks first.
void StudentExamDetailsPage::fillContent() {
  // Each load brings the cards in line with what it read; nothing is laid again, so the scroll
  // position and a focused button stay as they were.
  const ExamRow& exam = *exam_;
  const QString maxScore = ValueText::scoreText(calculateMaxScore());
  shown_.title->setText(examTitle());
  shown_.course->setText(courseTitle_);
  shown_.duration->setText(exam.durationText());
  shown_.questionCount->setText(QString::number(questions_.size()));
  shown_.maxScore->setText(maxScore);
  shown_.maxAttempts->setText(QString::number(maxAttempts()));
  // setWanted gives the line when the exam has a start and null otherwise, so the text is set only
  // on a line that exists. The end line and the instructions card work the same way.
  if (QWidget* line = shown_.startsAt->setWanted(exam.hasStart()))
    line->findChild<QLabel*>(QStringLiteral("infoStartsAt"))->setText(exam.startsAtText());
  if (QWidget* line = shown_.endsAt->setWanted(exam.hasEnd()))
    line->findChild<QLabel*>(QStringLiteral("infoEndsAt"))->setText(exam.endsAtText());
  const QString instructions = exam.instructions();
  // Trimming is only for the test: instructions made of blanks alone get no card, while others are
  // shown with their spacing untouched.
  if (QWidget* card = shown_.instructions->setWanted(!instructions.trimmed().isEmpty()))
    card->findChild<QLabel*>(QStringLiteral("examInstructions"))->setText(instructions);
  shown_.questionsCount->setText(QString::number(questions_.size()) + QStringLiteral(" سؤال"));
  shown_.questionsTotal->setText(maxScore + QStringLiteral(" درجة"));
  shown_.noAttempts->setText(attempts_.isEmpty() ? QStringLiteral("لم تقم بأي محاولة لهذا الامتحان.") : QString());
  shown_.attemptsHeading->setText(attempts_.isEmpty() ? QString() : QStringLiteral("محاولاتك السابقة"));
  // attempts_ must already hold the new rows at this point, because filling a row reads its number
  // from that member.
  shown_.attempts->setRows(attempts_);
  // An empty column would still take the card's spacing under the line above it.
  shown_.attempts->setVisible(!attempts_.isEmpty());
  updateStartButton();
}

// Picks the label by the first case that holds, so the order sets the priority: an open attempt
// comes before the time window, and the window before the attempt limit. With a limit of 3 and 3
// used, an exam that has ended reads as ended, not as out of attempts.
void StudentExamDetailsPage::updateStartButton() {
  QString label;
  AppIcon glyph = AppIcon::Play;
  if (openAttempt()) {
    label = QStringLiteral("متابعة الامتحان");
  } else if (!isExamStarted()) {
    label = QStringLiteral("الامتحان لم يبدأ بعد"), glyph = AppIcon::Clock;
  } else if (isExamEnded()) {
    label = QStringLiteral("انتهى وقت الامتحان"), glyph = AppIcon::Lock;
  } else if (usedAttempts() < maxAttempts()) {
    label = QStringLiteral("بدء الامتحان");
  } else {
    label = QStringLiteral("استنفدت جميع المحاولات"), glyph = AppIcon::Close;
  }
  // The one button is kept and brought in line, so that it keeps the focus across loads.
  startButton->setLabel(label, glyph);
  // The button is also off while its own write runs. startExam has this method called again
  // through spec.running, so the state follows the write.
  startButton->setEnabled(canStartNewAttempt() && !isWriting(startButton));
}

// ---- starting --------------------------------------------------------------------------------

QCoro::Task<> StudentExamDetailsPage::startExam() {
  // The exam check also protects startQuestion, which dereferences exam_.
  if (!exam_ || isWriting(startButton)) co_return;
  if (const auto open = openAttempt()) {
    co_await openExamPage(*open);
    co_return;
  }
  if (!canStartNewAttempt()) co_return;
  WriteSpec spec;
  spec.confirm = startQuestion();
  spec.control = startButton;
  spec.busyText = QStringLiteral("جاري البدء...");
  spec.failureLead = QStringLiteral("تعذر بدء الامتحان.\n");
  // The flag is ignored since updateStartButton asks isWriting itself.
  spec.running = [this](bool) { updateStartButton(); };
  // Shared between the two callbacks below: the change puts the created attempt in it and the
  // reload step takes it out. It lives on the heap because both callbacks are moved into runWrite.
  auto attempt = std::make_shared<std::optional<Held<AttemptRow>>>();
  // Takes the place of a plain reload: it opens the new attempt, and openExamPage loads the exam
  // again afterwards. It dereferences the optional unchecked, so it may run only after the change
  // has stored a result.
  spec.reload = [this, attempt] { tx::detach(openExamPage(**attempt), "open started exam"); };
  // Captures the repository and the id by value rather than the page, so the request does not
  // depend on the page's members.
  std::function<QCoro::Task<>()> change = [repo = repository, id = examId_, attempt] {
    return keepResult(attempt, keepAlive(repo, repo->createAttempt(id)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Needs a loaded exam. The question count and total come from the same values as the cards, so the
// dialog and the page agree.
ConfirmSpec StudentExamDetailsPage::startQuestion() const {
  const QString text = QStringLiteral("هل أنت مستعد لبدء \"") + examTitle() + QStringLiteral("\"؟\n\nالمدة: ") +
                       exam_->durationText() + QStringLiteral("\nعدد الأسئلة: ") +
                       QString::number(questions_.size()) + QStringLiteral("\nالدرجة الكاملة: ") +
                       ValueText::scoreText(calculateMaxScore()) +
                       QStringLiteral("\n\nبعد بدء المحاولة سيبدأ احتساب الوقت.");
  return ExamDialogs::question(QStringLiteral("startExamDialog"), QStringLiteral("بدء الامتحان"), text,
                               QStringLiteral("إلغاء"), QStringLiteral("startCancelButton"),
                               QStringLiteral("بدء الامتحان"), QStringLiteral("startConfirmButton"));
}

// The attempt is taken by value so that it stays valid across the wait below, whatever happens to
// attempts_ or to the caller's copy.
QCoro::Task<> StudentExamDetailsPage::openExamPage(Held<AttemptRow> attempt) {
  if (attempt.id().isEmpty() || !exam_) co_return;
  auto* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  // Taken before the wait, since this page can be destroyed while the exam page is open. After the
  // wait the guard is tested before any member is touched.
  auto guard = alive.guard();
  co_await navigator->push(new StudentExamPage(services_, *exam_, questions_, attempt, navigator));
  if (!guard) co_return;
  // The attempt may have been submitted in the meantime, so the list, the scores and the button
  // are read afresh.
  loadExam();
}
