/*
 * Runs one exam attempt from the first question to the result. The constructor builds the fixed
 * parts, sets the countdown and draws; after that answers_ holds the student's work, and a change
 * to it updates the header and starts a silent save. Moving between questions saves first and then
 * redraws. The finish button and the countdown both end in submitExam(), which scores the answers,
 * sends them, shows the result and pops the page. isSaving_, the submission key and isSubmitted_
 * keep these paths from overlapping, and coroutines check a guard after waiting, since the page
 * may be gone by then.
 */
#include "app/features/assessments/presentation/student_exam_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/bare_column.h"
#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/choice_card.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/write_action.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/student_exam_repository.h"
#include "app/features/assessments/presentation/exam_dialogs.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcExamPage, "talvorix.students.exam")

namespace {
using P = PageKit;

const QColor kPrimary{AppTheme::seed};
// Offset for the dialog result of the question grid, clear of QDialog's own codes 0 and 1. The
// cell at index 3 closes the sheet with 103, and anything under 100 means no question was picked.
constexpr int kNavigatorPicked = 100;
// The one submission of the attempt, as the key its write holds.
const QString kSubmissionKey = QStringLiteral("submission");

// The caller names the type to assume for a question without one: buildAnswerWidget() passes
// "mcq", which leads to the choice list, and calculateAndSubmit() passes "multiple_choice" for
// scoring.
QString typeOf(const QuestionRow& question, const char* whenMissing) {
  return question.typeOr(QString::fromLatin1(whenMissing));
}

// A card holding one single-choice row.
QRadioButton* choiceRow(QWidget* parent, QVBoxLayout* column, const QString& text, const QString& name, bool checked) {
  auto* card = P::card(parent, name + QStringLiteral("Card"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 12, 8);
  auto* radio = new QRadioButton(text, card);
  radio->setObjectName(name);
  radio->setChecked(checked);
  radio->setCursor(Qt::PointingHandCursor);
  row->addWidget(radio, 1);
  makeChoiceCard(card, radio);
  column->addWidget(card);
  return radio;
}

// The items of an ordering question in a first order that does not give the answer away: the
// stored order when the student has one, else a shuffle that stays the same for the question.
QStringList firstOrder(const QStringList& items, const std::optional<QStringList>& stored, const QString& questionId) {
  // The stored order counts only if it holds exactly the question's present items. Comparing
  // sorted copies ignores the order but respects duplicates, so an order saved before an item was
  // changed, added or removed falls through to the shuffle.
  if (stored) {
    const QStringList& mine = *stored;
    QStringList a = mine, b = items;
    a.sort();
    b.sort();
    if (a == b) return mine;
  }
  QStringList out = items;
  // Seeding from the question's id is what makes the shuffle repeatable. The loop walks from the
  // last item down and swaps each with one at a position from 0 to i, itself included.
  QRandomGenerator random(qHash(questionId));
  for (qsizetype i = out.size() - 1; i > 0; --i) out.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
  // If the shuffle happens to return the stored items unchanged, the first goes to the end: A, B,
  // C becomes B, C, A. A single item has no other order and is left alone.
  if (out == items && out.size() > 1) out.move(0, out.size() - 1);
  return out;
}
}  // namespace

// The answer sheet is read from the member attempt_, since the parameter of nearly the same name
// has been moved from by then. Members are initialised in the order they are declared, so attempt_
// has to be declared before answers_.
StudentExamPage::StudentExamPage(AppServices& services, Held<ExamRow> exam, HeldRows<QuestionRow> questions,
                                 Held<AttemptRow> attempt, QWidget* parent)
    : QWidget(parent),
      repository(services.get<StudentExamRepository>()),
      clock(services.clock()),
      exam_(std::move(exam)),
      questions_(std::move(questions)),
      attempt_(std::move(attempt)),
      submission_(new BusyKeys(this)),
      answers_(AnswerSheet::of(attempt_)) {

  QList<QWidget*> actions;
  if (!questions_.isEmpty()) {
    auto* grid = new QToolButton(this);
    grid->setObjectName(QStringLiteral("questionNavigatorButton"));
    grid->setIcon(appIcon(AppIcon::Category, kPrimary));
    grid->setToolTip(QStringLiteral("الأسئلة"));
    grid->setAutoRaise(true);
    grid->setCursor(Qt::PointingHandCursor);
    connect(grid, &QToolButton::clicked, this, [this] { tx::detach(showQuestionNavigator(), "question navigator"); });
    actions << grid;
  }
  appBar_ = makeAppBar(this, examTitle(), false, actions);
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("StudentExamPage"), appBar_);

  // Made whether or not there are questions, because the destructor, isTimerRunning() and
  // initializeTimer() use it without a check.
  timer_ = new QTimer(this);
  timer_->setInterval(tx::scaled(tx::milliseconds(1000)));
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });

  // Without questions the header, scroll area and navigation buttons are not made. renderHeader()
  // and renderQuestion() therefore return early on an empty list, and a new method that touches
  // those widgets needs the same test.
  if (questions_.isEmpty()) {
    auto* none =
        P::label(this, QStringLiteral("لا توجد أسئلة في هذا الامتحان."), QStringLiteral("noQuestionsText"), 16);
    none->setAlignment(Qt::AlignCenter);
    host->addWidget(none, 1);
  } else {
    auto* header = P::card(this, QStringLiteral("examProgress"));
    auto* h = new QVBoxLayout(header);
    auto* top = new QHBoxLayout;
    positionLabel_ = P::label(header, {}, QStringLiteral("questionPosition"), 16, true);
    top->addWidget(positionLabel_, 1);
    timeChip_ = new QFrame(header);
    timeChip_->setObjectName(QStringLiteral("timeChip"));
    auto* chipRow = new QHBoxLayout(timeChip_);
    chipRow->setContentsMargins(10, 4, 10, 4);
    chipRow->setSpacing(6);
    timeIcon_ = tx::plainLabel({}, timeChip_);
    timeIcon_->setFixedSize(18, 18);
    chipRow->addWidget(timeIcon_);
    timeText_ = P::label(timeChip_, {}, QStringLiteral("timeText"), 0, true);
    timeText_->setWordWrap(false);
    chipRow->addWidget(timeText_);
    top->addWidget(timeChip_);
    h->addLayout(top);
    progress_ = P::progressBar(header, 0, QStringLiteral("questionProgress"));
    h->addWidget(progress_);
    auto* answeredRow = new QHBoxLayout;
    answeredRow->addWidget(P::icon(header, QStringLiteral("check_circle"), AppIcon::CheckCircle, P::green, 18));
    answeredLabel_ = P::label(header, {}, QStringLiteral("answeredCount"));
    answeredRow->addWidget(answeredLabel_, 1);
    savingLabel_ = P::label(header, QStringLiteral("جاري الحفظ..."), QStringLiteral("savingText"), 0, false, P::grey);
    savingLabel_->hide();
    answeredRow->addWidget(savingLabel_);
    h->addLayout(answeredRow);
    auto* headerBox = new QWidget(this);
    auto* headerMargins = new QVBoxLayout(headerBox);
    headerMargins->setContentsMargins(16, 8, 16, 0);
    headerMargins->addWidget(header);
    host->addWidget(headerBox);

    questionScroll_ = new QScrollArea(this);
    questionScroll_->setObjectName(QStringLiteral("questionScroll"));
    questionScroll_->setWidgetResizable(true);
    questionScroll_->setFrameShape(QFrame::NoFrame);
    // The question's own controls are the keyboard's stops; a focused one is scrolled to.
    questionScroll_->setFocusPolicy(Qt::NoFocus);
    host->addWidget(questionScroll_, 1);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("examNavigationBar"));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(16, 8, 16, 12);
    previousButton_ =
        P::iconButton(nav, QStringLiteral("السابق"), AppIcon::BackArrow, QStringLiteral("previousButton"), false);
    // Next and finish are two buttons of which renderHeader() shows one at a time. Both call
    // nextQuestion(), which decides from the current index whether to move on or to submit.
    nextButton_ = P::iconButton(nav, QStringLiteral("التالي"), AppIcon::ArrowForward, QStringLiteral("nextButton"));
    finishButton_ = P::iconButton(nav, QStringLiteral("تسليم الامتحان"), AppIcon::Send, QStringLiteral("finishButton"));
    navRow->addWidget(previousButton_);
    navRow->addStretch();
    navRow->addWidget(nextButton_);
    navRow->addWidget(finishButton_);
    connect(previousButton_, &QPushButton::clicked, this, [this] { previousQuestion(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { nextQuestion(); });
    connect(finishButton_, &QPushButton::clicked, this, [this] { nextQuestion(); });
    host->addWidget(nav);
  }

  // The remaining time has to be known before the first render(), which writes it into the header.
  initializeTimer();
  render();
}

// The timer is a child object, deleted by the QObject base after this class's own members are
// gone, so it is stopped while they still exist.
StudentExamPage::~StudentExamPage() { timer_->stop(); }

bool StudentExamPage::isTimerRunning() const { return timer_->isActive(); }

QString StudentExamPage::examTitle() const { return exam_.titleOr(QStringLiteral("الامتحان")); }

// Takes a count of seconds that is not negative. The hours appear only when there are some: 3725
// gives 01:02:05 and 125 gives 02:05.
QString StudentExamPage::formatTime(qint64 r) {
  const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const qint64 hours = r / 3600, minutes = (r % 3600) / 60, seconds = r % 60;
  if (hours > 0) return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
  return two(minutes) + QLatin1Char(':') + two(seconds);
}

// ---- the clock -------------------------------------------------------------------------------

void StudentExamPage::initializeTimer() {
  // A missing, zero or negative duration means an exam without a limit: the remaining time stays 0
  // and the timer is not started, so nothing is submitted automatically.
  const qint64 minutes = exam_.wholeDurationMinutes().value_or(0);
  if (minutes <= 0) {
    remainingSeconds_ = 0;
    return;
  }
  const std::optional<QDateTime> started = attempt_.startedInstant();
  // With no recorded start the full duration is given; otherwise the time already used is taken
  // off, so closing the page and coming back does not renew the limit.
  if (!started) {
    remainingSeconds_ = minutes * 60;
  } else {
    // Whole seconds, the fraction dropped towards zero; a start ahead of this clock adds time.
    const qint64 elapsed = started->toUTC().msecsTo(clock.nowUtc().toUTC()) / 1000;
    remainingSeconds_ = std::max<qint64>(0, minutes * 60 - elapsed);
  }
  // Does nothing when no time is left. In that case the submission below is queued on the event
  // loop rather than run directly, because this is called from the constructor, before the first
  // render().
  startTimer();
  // The time ran out while the student was away: the attempt is handed in now, as the countdown
  // would have done, rather than left open without a limit.
  if (remainingSeconds_ <= 0) QTimer::singleShot(0, this, [this] { submitAutomatically(); });
}

void StudentExamPage::startTimer() {
  if (remainingSeconds_ <= 0) return;
  timer_->stop();
  timer_->start();
}

// Called at the timer's interval and takes off one second. The tick that finds one second left
// brings the count to 0, stops the timer before anything else can fire, and submits.
void StudentExamPage::tick() {
  if (remainingSeconds_ > 1) {
    --remainingSeconds_;
    renderHeader();
    return;
  }
  remainingSeconds_ = 0;
  renderHeader();
  timer_->stop();
  submitAutomatically();
}

void StudentExamPage::submitAutomatically() {
  // A submission that is running or done takes precedence over the clock, so the attempt is not
  // handed in twice.
  if (isSubmitting() || isSubmitted_) return;
  tx::detach(submitExam(true), "automatic exam submission");
}

// ---- values ----------------------------------------------------------------------------------

QString StudentExamPage::currentQuestionId() const {
  // An index outside the list gives an empty id. selectAnswer() and the text field treat an empty
  // id as nothing to write to.
  if (currentIndex_ < 0 || currentIndex_ >= questionCount()) return {};
  return questions_.at(currentIndex_).id();
}

// Stays true after a successful submission as well, because submitExam() then holds the key for
// good. After a failed one it becomes false again.
bool StudentExamPage::isSubmitting() const { return submission_->isBusy(kSubmissionKey); }

// Answers are kept by question id, so a question without an id cannot have one and is passed over.
int StudentExamPage::answeredCount() const {
  int k = 0;
  for (const QuestionRow& q : questions_) {
    if (!q.hasId()) continue;
    if (answers_.isAnswered(q.id())) ++k;
  }
  return k;
}

// ---- drawing ---------------------------------------------------------------------------------

void StudentExamPage::render() {
  // Safe to call after any change of state: the header is always refreshed, while renderQuestion()
  // rebuilds the controls only when a different question, or a forced redraw, is due.
  renderHeader();
  renderQuestion();
}

void StudentExamPage::renderHeader() {
  if (questions_.isEmpty()) return;
  const int n = questionCount();
  positionLabel_->setText(QStringLiteral("السؤال ") + QString::number(currentIndex_ + 1) + QStringLiteral(" من ") +
                          QString::number(n));
  const bool limited = remainingSeconds_ > 0;
  timeText_->setText(limited ? formatTime(remainingSeconds_) : QStringLiteral("بدون حد زمني"));
  // The last minute, from 60 seconds down to 1, is drawn in red. Zero is left out, since an exam
  // without a limit also has 0 here.
  const bool urgent = remainingSeconds_ >= 1 && remainingSeconds_ <= 60;
  const QColor color = urgent ? P::red : kPrimary;
  // The header is redrawn each second, so the chip is restyled only when its colour differs from
  // the one kept in its property. On the first call the property is empty, which makes the initial
  // styling happen.
  if (timeChip_->property("color").toString() != color.name()) {
    timeChip_->setProperty("color", color.name());
    timeText_->setProperty("color", color.name());
    P::setColor(timeText_, color);
    timeIcon_->setPixmap(appIconPixmap(AppIcon::Clock, 18, color));
    // A new look of the chip polishes its children again, which would put back the colour the
    // digits had when first polished: they are given theirs in a sheet of their own after it.
    SurfaceStyle::apply(timeChip_, {.ground = P::tint(color), .radius = 14});
    SurfaceStyle::paintText(timeText_, color);
  }
  // Follows the position, not the number of answers: question 2 of 5 fills 40 percent of the bar.
  // The early return above keeps n from being 0.
  progress_->setValue(int(std::lround(double(currentIndex_ + 1) / n * progress_->maximum())));
  answeredLabel_->setText(QStringLiteral("تمت الإجابة: ") + QString::number(answeredCount()) + QLatin1Char('/') +
                          QString::number(n));
  savingLabel_->setVisible(isSaving_);
  previousButton_->setEnabled(currentIndex_ >= 1);
  const bool last = currentIndex_ == n - 1;
  // Shown before the other hides, so that the keyboard on one goes on to the other.
  finishButton_->setVisible(last);
  nextButton_->setVisible(!last);
  nextButton_->setEnabled(!isSubmitting());
  finishButton_->setEnabled(!isSubmitting());
}

void StudentExamPage::renderQuestion() {
  // shownQuestion_ is the index whose widgets are on screen. While it matches, the controls are
  // left as they are, so choosing an option does not rebuild the question under the student's
  // hand. Code that needs a redraw of the same question sets it to -1 first, as the ordering rows
  // do.
  if (questions_.isEmpty() || shownQuestion_ == currentIndex_) return;
  // The keyboard stays with the question when it was there: the old widgets go with the question.
  QWidget* focus = QApplication::focusWidget();
  const bool inQuestion = focus && questionBox_ && questionBox_->isAncestorOf(focus);
  // Chooses by object name where the keyboard goes afterwards: the target an ordering arrow asked
  // for, else the control that had it. From option_1 of one question it goes to option_1 of the
  // next, if there is one. This must be read before the old widgets are deleted.
  const QString wanted = !inQuestion ? QString() : !focusAfterRender_.isEmpty() ? focusAfterRender_ : focus->objectName();
  focusAfterRender_.clear();
  shownQuestion_ = currentIndex_;
  const Held<QuestionRow> q = questions_.held(currentIndex_);
  QVBoxLayout* col = nullptr;
  QWidget* box = columnBox(nullptr, QStringLiteral("questionBox"), col, 12, {16, 12, 16, 16});
  auto* card = P::card(box, QStringLiteral("questionCard"));
  auto* c = new QVBoxLayout(card);
  auto* titleRow = new QHBoxLayout;
  auto* text = P::label(card, q.questionText(), QStringLiteral("questionText"), 17, true);
  // The wording is shown exactly as written; a label that detects rich text by itself could take
  // an angle bracket in a question for markup.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Wording in Latin letters or digits still starts at the page's start side.
  text->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop);
  titleRow->addWidget(text, 1);
  auto* points =
      P::label(card, ValueText::scoreText(q.pointsValue()) + QStringLiteral(" درجة"),
               QStringLiteral("questionPoints"), 0, true, kPrimary);
  points->setWordWrap(false);
  titleRow->addWidget(points, 0, Qt::AlignTop);
  c->addLayout(titleRow);
  col->addWidget(card);
  col->addWidget(buildAnswerWidget(q));
  col->addStretch();
  questionBox_ = box;
  questionScroll_->setWidget(box);  // the previous question's widgets go with it
  // Runs after questionBox_ points at the new widgets and the scroll area has taken them, because
  // it searches that box for tab stops.
  placeKeyboard(wanted, inQuestion);
}

void StudentExamPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The keyboard starts on the answer, not on the app bar's first button (Space there opened
  // the questions' grid).
  if (keyboardPlaced_ || !questionBox_) return;
  keyboardPlaced_ = true;
  // Put off to the event loop, so it runs after the show event has been handled. The target is
  // looked up then, not now, because the question may have been redrawn in between.
  QTimer::singleShot(0, this, [this] {
    if (QWidget* target = answerFocusTarget(); target && isVisible()) target->setFocus(Qt::OtherFocusReason);
  });
}

// Returns the card of the checked option, or else the first control that Tab can reach, or null if
// there is none. Widgets with a focus proxy are skipped, since they hand the focus on. Visibility
// is tested relative to the question box, so the answer is the same while the page itself is
// hidden.
QWidget* StudentExamPage::answerFocusTarget() const {
  if (!questionBox_) return nullptr;
  QWidget* first = nullptr;
  for (QWidget* w : questionBox_->findChildren<QWidget*>()) {
    if (w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(questionBox_))
      continue;
    // The chosen option's card, when there is one.
    if (w->property("choice").toBool())
      if (auto* chosen = w->findChild<QRadioButton*>(); chosen && chosen->isChecked()) return w;
    if (!first) first = w;
  }
  return first;
}

// Rebuilds the tab chain for the new question and, if asked, moves the keyboard into it. Freshly
// made widgets would otherwise come after the navigation buttons, which are older.
void StudentExamPage::placeKeyboard(const QString& wanted, bool takeFocus) {
  QList<QWidget*> stops;
  for (QWidget* w : questionBox_->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) stops << w;
  // Made in reading order; put between the app bar and the navigation bar.
  QWidget* before = questionScroll_;
  for (QWidget* w : std::as_const(stops)) {
    QWidget::setTabOrder(before, w);
    before = w;
  }
  QWidget::setTabOrder(before, previousButton_);
  QWidget::setTabOrder(previousButton_, nextButton_);
  QWidget::setTabOrder(nextButton_, finishButton_);
  // With the keyboard outside the question, on the next button for instance, it stays there and
  // only the tab order changes.
  if (!takeFocus) return;
  QWidget* target = nullptr;
  if (!wanted.isEmpty())
    for (QWidget* w : std::as_const(stops))
      if (w->objectName() == wanted && w->isEnabled()) target = w;
  // The wanted name may not exist in the new question, as when a text answer is followed by
  // choices, or its control may be disabled. The usual starting point is used then.
  if (!target) target = answerFocusTarget();
  if (target) target->setFocus(Qt::OtherFocusReason);
}

// Picks the controls by question type. A type that matches none of the tests, the assumed "mcq"
// included, is drawn as a single choice list.
QWidget* StudentExamPage::buildAnswerWidget(const QuestionRow& question) {
  const QString type = typeOf(question, "mcq");
  if (type == QLatin1String("true_false") || type == QLatin1String("boolean")) return buildTrueFalseOptions();
  // Essays are written, as short answers are; an essay offered as choices could never be answered.
  if (type == QLatin1String("short_answer") || type == QLatin1String("text") || type == QLatin1String("essay"))
    return buildTextAnswer();
  if (type == QLatin1String("ordering")) return buildOrdering(question);
  return buildChoiceOptions(question);
}

QWidget* StudentExamPage::buildChoiceOptions(const QuestionRow& question) {
  QVBoxLayout* col = nullptr;
  QWidget* w = bareColumn(nullptr, QStringLiteral("choiceAnswer"), col);
  const QStringList options = question.optionTexts();
  if (options.isEmpty()) {
    col->addWidget(P::label(w, QStringLiteral("لا توجد خيارات متاحة لهذا السؤال."), QStringLiteral("noOptionsText"), 0,
                            false, P::grey));
    return w;
  }
  // A choice is kept as the option's position in the list, not its text. The same position serves
  // as the button's id in the group, so a click can be written back directly.
  const auto chosen = answers_.choice(currentQuestionId());
  // Qt makes radio buttons exclude one another only within the same parent, and here each sits in
  // a card of its own. The group is what keeps a single one checked.
  auto* group = new QButtonGroup(w);
  for (int i = 0; i < options.size(); ++i) {
    auto* radio = choiceRow(w, col, options[i], QStringLiteral("option_%1").arg(i),
                            chosen && *chosen == i);
    group->addButton(radio, i);
  }
  // idClicked comes from a user's click and not from setChecked(), so restoring the saved choice
  // above writes and saves nothing.
  connect(group, &QButtonGroup::idClicked, this, [this](int position) {
    selectAnswer([position](AnswerSheet& answers, const QString& id) { answers.setChoice(id, position); });
  });
  return w;
}

QWidget* StudentExamPage::buildTrueFalseOptions() {
  QVBoxLayout* col = nullptr;
  QWidget* w = bareColumn(nullptr, QStringLiteral("trueFalseAnswer"), col);
  // Three states: no stored answer leaves both options unchecked, true checks the first and false
  // the second. The group ids 1 and 0 stand for true and false in the handler below.
  const auto chosen = answers_.truth(currentQuestionId());
  auto* group = new QButtonGroup(w);
  group->addButton(choiceRow(w, col, QStringLiteral("صحيح"), QStringLiteral("trueOption"), chosen && *chosen), 1);
  group->addButton(choiceRow(w, col, QStringLiteral("خطأ"), QStringLiteral("falseOption"), chosen && !*chosen), 0);
  connect(group, &QButtonGroup::idClicked, this, [this](int choice) {
    selectAnswer([choice](AnswerSheet& answers, const QString& id) { answers.setTruth(id, choice == 1); });
  });
  return w;
}

QWidget* StudentExamPage::buildTextAnswer() {
  QVBoxLayout* col = nullptr;
  QWidget* w = bareColumn(nullptr, QStringLiteral("textAnswer"), col);
  col->addWidget(P::label(w, QStringLiteral("اكتب إجابتك"), QStringLiteral("answerFieldLabel"), 0, false, P::grey));
  auto* field = new QPlainTextEdit(w);
  field->setObjectName(QStringLiteral("answerField"));
  // Tab leaves the answer for the navigation below it, as from any field: a tab character in an
  // answer would hold the keyboard in it for good.
  field->setTabChangesFocus(true);
  // The stored text goes in before textChanged is connected; the other way round, merely opening
  // the question would count as an edit and start a save.
  field->setPlainText(answers_.text(currentQuestionId()).value_or(QString()));
  field->setFixedHeight(field->fontMetrics().lineSpacing() * 5 + 24);
  SurfaceStyle::apply(field, {.radius = 8, .border = SurfaceStyle::fieldOutline, .padding = 6});
  // The id is fixed when the field is built, so its text goes to the question it was made for even
  // if the current index has changed.
  const QString id = currentQuestionId();
  connect(field, &QPlainTextEdit::textChanged, this, [this, field, id] {
    if (id.isEmpty()) return;
    answers_.setText(id, field->toPlainText());
    // Only the header is refreshed, for the answered count. The field is left alone, which keeps
    // the cursor in place while typing.
    renderHeader();
    tx::detach(saveAnswersSilently(), "silent save");
  });
  col->addWidget(field);
  return w;
}

QWidget* StudentExamPage::buildOrdering(const QuestionRow& question) {
  QVBoxLayout* col = nullptr;
  QWidget* w = bareColumn(nullptr, QStringLiteral("orderingAnswer"), col);
  const QStringList items = question.optionTexts();
  if (items.isEmpty()) {
    col->addWidget(P::label(w, QStringLiteral("لا توجد خيارات متاحة لهذا السؤال."), QStringLiteral("noOptionsText"), 0,
                            false, P::grey));
    return w;
  }
  const QString id = currentQuestionId();
  // orderShown_ keeps the order on screen per question, apart from the answers. The first order is
  // shown without being written to answers_, so a question without a stored order stays unanswered
  // until an arrow or the confirm button is used. Coming back to the question finds the same rows.
  if (!orderShown_.contains(id)) orderShown_[id] = firstOrder(items, answers_.order(id), id);
  const QStringList order = orderShown_[id];
  col->addWidget(P::label(w, QStringLiteral("رتّب العناصر بالأسهم ثم اعتمد الترتيب."), QStringLiteral("orderingHint"), 0,
                          false, P::grey));
  // Shared by the arrows and the confirm button. The new order and the -1 must be set before
  // selectAnswer(), because its render() rebuilds the rows from them; it then also starts the
  // save.
  const auto store = [this, id](QStringList next) {
    orderShown_[id] = next;
    shownQuestion_ = -1;  // the rows follow the new order
    selectAnswer([next](AnswerSheet& answers, const QString& question) { answers.setOrder(question, next); });
  };
  for (int i = 0; i < order.size(); ++i) {
    auto* card = P::card(w, QStringLiteral("orderItem"));
    card->setProperty("itemText", order[i]);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(P::label(card, QString::number(i + 1), QStringLiteral("orderItemNumber"), 0, true, kPrimary));
    auto* text = P::label(card, order[i], QStringLiteral("orderItemText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(text, 1);
    auto* up = new QToolButton(card);
    up->setObjectName(QStringLiteral("moveUp_%1").arg(i));
    up->setIcon(appIcon(AppIcon::ArrowUp, kPrimary));
    up->setToolTip(QStringLiteral("إلى الأعلى"));
    up->setEnabled(i > 0);
    auto* down = new QToolButton(card);
    down->setObjectName(QStringLiteral("moveDown_%1").arg(i));
    down->setIcon(appIcon(AppIcon::ArrowDown, kPrimary));
    down->setToolTip(QStringLiteral("إلى الأسفل"));
    down->setEnabled(i + 1 < order.size());
    // The keyboard follows the item it moves, on the same arrow while the item can go on.
    const int last = int(order.size()) - 1;
    connect(up, &QToolButton::clicked, this, [this, order, i, store] {
      QStringList next = order;
      next.swapItemsAt(i, i - 1);
      // Example with three items: the one at index 2 moves up to 1 and the keyboard goes to
      // moveUp_1. From 1 it moves to 0, where the up arrow is disabled, so the down arrow of that
      // row is used. The name has to be set before store(), which redraws at once.
      focusAfterRender_ = i - 1 > 0 ? QStringLiteral("moveUp_%1").arg(i - 1) : QStringLiteral("moveDown_0");
      store(next);
    });
    connect(down, &QToolButton::clicked, this, [this, order, i, last, store] {
      QStringList next = order;
      next.swapItemsAt(i, i + 1);
      // The mirror case: with three items, moving index 1 down puts it at 2, the last row, whose
      // down arrow is disabled, so moveUp_2 is taken.
      focusAfterRender_ =
          i + 1 < last ? QStringLiteral("moveDown_%1").arg(i + 1) : QStringLiteral("moveUp_%1").arg(last);
      store(next);
    });
    // Targets of a finger's size, which show the pointer over them and darken when pressed.
    for (QToolButton* arrow : {up, down}) {
      arrow->setIconSize(QSize(24, 24));
      arrow->setFixedSize(40, 40);
      arrow->setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(up);
    row->addWidget(down);
    col->addWidget(card);
  }
  auto* confirm = P::iconButton(w, QStringLiteral("اعتماد هذا الترتيب"), AppIcon::Check,
                                QStringLiteral("orderConfirmButton"), false);
  // Writes the order as it stands, for a student who agrees with the rows without moving any.
  connect(confirm, &QPushButton::clicked, this, [order, store] { store(order); });
  col->addWidget(confirm, 0, Qt::AlignLeading);
  return w;
}

// ---- answering and moving --------------------------------------------------------------------

void StudentExamPage::selectAnswer(const std::function<void(AnswerSheet&, const QString&)>& write) {
  // The one way in for choice, true or false and ordering answers: find the question, let the
  // caller's function write to the sheet, redraw, save. Typed answers take their own path in
  // buildTextAnswer() to avoid the full render.
  const QString id = currentQuestionId();
  if (id.isEmpty()) return;
  write(answers_, id);
  render();
  tx::detach(saveAnswersSilently(), "silent save");
}

// Sends the whole answer sheet in the background, one save at a time. A call made during a save
// returns at once, and that change goes out with a later save or with the submission, both of
// which take the sheet as it is then.
QCoro::Task<> StudentExamPage::saveAnswersSilently() {
  if (isSubmitted_ || isSaving_) co_return;
  isSaving_ = true;
  if (savingLabel_) savingLabel_->show();
  // The local completer and the copy in saveDone_ stand for the same save: waitForSave() waits on
  // the copy, while this one can still be completed when the page is gone.
  tx::Completer<void> done;
  saveDone_ = done;
  auto guard = alive.guard();
  // Everything the request needs is copied before the wait. Typing during the save does not alter
  // what is being sent, and the page can be destroyed without pulling data from under it.
  const auto repo = repository;
  const AnswerSheet answers = answers_;
  const QString attemptId = attempt_.id();
  try {
    co_await repo->saveOpenAttemptAnswers(answers, attemptId);
  } catch (const std::exception& e) {
    // A failure is only logged, by type, and does not interrupt the student. The answers remain in
    // answers_ for the next attempt to send them.
    qCDebug(lcExamPage) << "silent save failed:" << tx::describe(e).typeName;
  }
  // Reached after success and failure alike, and placed before the guard check, so that a waiter
  // is released in either case.
  done.complete();
  if (!guard) co_return;
  isSaving_ = false;
  if (savingLabel_) savingLabel_->hide();
  emit saveFinished();
}

QCoro::Task<> StudentExamPage::waitForSave() {
  if (!isSaving_ || !saveDone_) co_return;
  // Waits on a copy, because saveDone_ may be replaced by a newer save, or vanish with the page,
  // during the wait.
  const tx::Completer<void> done = *saveDone_;
  co_await done;
}

// Moves to a question by index; an index outside the list is ignored. The index changes after the
// save call returns, and a failed save does not hold the student back. If another save is already
// running, the call returns at once and the move does not wait for it.
QCoro::Task<> StudentExamPage::goToQuestion(int position) {
  if (position < 0 || position >= questionCount()) co_return;
  auto guard = alive.guard();
  co_await saveAnswersSilently();
  if (!guard) co_return;
  currentIndex_ = position;
  render();
}

void StudentExamPage::nextQuestion() {
  if (currentIndex_ < questionCount() - 1) tx::detach(goToQuestion(currentIndex_ + 1), "next question");
  else tx::detach(submitExam(false), "exam submission");
}

void StudentExamPage::previousQuestion() {
  if (currentIndex_ > 0) tx::detach(goToQuestion(currentIndex_ - 1), "previous question");
}

QCoro::Task<> StudentExamPage::showQuestionNavigator() {
  auto guard = alive.guard();
  auto* sheet = new QDialog(this);
  QVBoxLayout* col =
      ExamDialogs::setUp(sheet, QStringLiteral("questionNavigatorSheet"), QStringLiteral("أسئلة الامتحان"));
  const int n = questionCount();
  col->addWidget(P::label(sheet,
                          QStringLiteral("تمت الإجابة على ") + QString::number(answeredCount()) +
                              QStringLiteral(" من ") + QString::number(n) + QStringLiteral(" سؤال"),
                          QStringLiteral("navigatorAnswered"), 0, false, P::grey));
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  for (int i = 0; i < n; ++i) {
    const QString id = questions_.at(i).id();
    // A question without an id is shown as unanswered, in line with answeredCount().
    const bool answered = questions_.at(i).hasId() && answers_.isAnswered(id);
    auto* cell = new QPushButton(QString::number(i + 1), sheet);
    cell->setObjectName(QStringLiteral("navigatorCell"));
    cell->setProperty("index", i);
    cell->setFixedSize(52, 52);
    cell->setCursor(Qt::PointingHandCursor);
    QString state;
    SurfaceStyle::Surface look{.radius = 8, .bold = true};
    // The current question is tested first, so it keeps its own look even when it has been
    // answered.
    if (i == currentIndex_) {
      state = QStringLiteral("current");
      look.ground = look.border = kPrimary;
      look.text = Qt::white;
    } else if (answered) {
      state = QStringLiteral("answered");
      look.ground = P::tint(P::green);
      look.text = look.border = P::green;
    } else {
      state = QStringLiteral("unanswered");
      look.ground = SurfaceStyle::quietGround;
      look.text = SurfaceStyle::quietText;
      look.border = SurfaceStyle::fieldOutline;
    }
    cell->setProperty("cellState", state);
    SurfaceStyle::apply(cell, look);
    connect(cell, &QPushButton::clicked, sheet, [sheet, i] { sheet->done(kNavigatorPicked + i); });
    // Five cells to a row: question 8 has index 7 and lands in row 1, column 2, both counted from
    // 0.
    grid->addWidget(cell, i / 5, i % 5);
  }
  col->addLayout(grid);
  P::addCloseButton(sheet, col, QStringLiteral("navigatorCloseButton"));
  const int picked = co_await tx::openDialog(sheet);
  // Closing the sheet without a choice gives a code below the offset and leaves the current
  // question as it is.
  if (!guard || picked < kNavigatorPicked) co_return;
  co_await goToQuestion(picked - kNavigatorPicked);
}

// ---- leaving ---------------------------------------------------------------------------------

QCoro::Task<bool> StudentExamPage::mayPop() {
  // Says whether the page may be left. Without questions there are no answers to keep, so it
  // agrees without asking.
  if (questions_.isEmpty()) co_return true;
  // During and after a submission, leaving is refused; the way out is then the result dialog,
  // which pops the page itself.
  if (isSubmitting() || isSubmitted_) co_return false;
  auto guard = alive.guard();
  const bool leave = co_await askConfirm(
      this,
      ExamDialogs::question(
          QStringLiteral("exitExamDialog"), QStringLiteral("الخروج من الامتحان"),
          QStringLiteral("يمكنك العودة لاحقًا ومتابعة المحاولة ما دام وقت الامتحان لم ينته.\n\nهل تريد الخروج الآن؟"),
          QStringLiteral("البقاء"), QStringLiteral("exitStayButton"), QStringLiteral("خروج"),
          QStringLiteral("exitLeaveButton")));
  // The countdown goes on behind the dialog and may have started a submission meanwhile, so the
  // state is tested again after the answer, and once more after the save below.
  if (!guard || !leave || isSubmitting() || isSubmitted_) co_return false;
  // The backend keeps the whole map as it stood when the student left: a save in flight may have
  // started before the last change, so it is let finish and the map goes out once more.
  co_await waitForSave();
  if (!guard) co_return false;
  co_await saveAnswersSilently();
  if (!guard || isSubmitting() || isSubmitted_) co_return false;
  // Stopped only once leaving is certain; a student who chose to stay keeps a running clock.
  timer_->stop();
  co_return true;
}

// ---- submitting ------------------------------------------------------------------------------

ConfirmSpec StudentExamPage::submitQuestion() const {
  // With 10 questions and 7 answered, the text names 3 unanswered ones. From 1 upwards it asks for
  // certainty, and at 0 it confirms that everything is answered.
  const int unanswered = questionCount() - answeredCount();
  const QString text = unanswered < 1
                           ? QStringLiteral("لقد أجبت على جميع الأسئلة.\n\nهل تريد تسليم الامتحان الآن؟")
                           : QStringLiteral("يوجد ") + QString::number(unanswered) +
                                 QStringLiteral(" سؤال بدون إجابة.\n\nهل أنت متأكد من رغبتك في تسليم الامتحان؟");
  ConfirmSpec question =
      ExamDialogs::question(QStringLiteral("submitExamDialog"), QStringLiteral("تسليم الامتحان"), text,
                            QStringLiteral("مراجعة"), QStringLiteral("submitReviewButton"), QStringLiteral("تسليم"),
                            QStringLiteral("submitConfirmButton"));
  // With questions left open, Enter goes back to them: only a deliberate choice submits the gaps.
  question.safeDefault = unanswered > 0;
  return question;
}

// Runs the submission as one guarded write. A manual one asks for confirmation first; an automatic
// one skips that and tells the student afterwards that the time ran out.
QCoro::Task<> StudentExamPage::submitExam(bool automatic) {
  if (isSubmitting() || isSubmitted_) co_return;
  auto guard = alive.guard();
  // Shared between this coroutine and the write: submitAndKeep() fills it in, and the result
  // dialog reads it after the write has finished.
  auto result = std::make_shared<Result>();
  WriteSpec spec;
  // The clock runs on while the student is asked; a submission the timer started meanwhile holds
  // the key, so that the answer given afterwards starts nothing.
  if (!automatic) spec.confirm = submitQuestion();
  spec.row = {submission_, kSubmissionKey};
  if (automatic) spec.successText = QStringLiteral("انتهى وقت الامتحان وتم تسليمه تلقائيًا.");
  // A submitted exam keeps its buttons locked and its key held; a failed submission lets it be
  // sent again.
  spec.running = [this](bool running) {
    // Depends on isSubmitted_ having been set inside the write itself, which submitAndKeep() does
    // as soon as the attempt has been sent.
    if (!running && isSubmitted_) submission_->hold(kSubmissionKey);
    timer_->stop();
    renderHeader();
  };
  spec.failureText = toldBy(QStringLiteral("تعذر تسليم الامتحان.\n"), [this](const QString& text) {
    tx::SnackBar::show(this, text);
    emit submissionFinished(false);
  });
  // Nothing is loaded again here: the hook is used to tell listeners that the submission
  // succeeded, as the failure handler above tells them that it did not.
  spec.reload = [this] { emit submissionFinished(true); };
  std::function<QCoro::Task<>()> change = [this, result] { return submitAndKeep(result); };
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  if (!guard || !ok) co_return;
  co_await showResultDialog(automatic, result->maxScore, result->score);
}

QCoro::Task<> StudentExamPage::submitAndKeep(std::shared_ptr<Result> result) {
  auto guard = alive.guard();
  // A save still in flight could otherwise land after the submission; it is let finish first.
  co_await waitForSave();
  if (!guard) co_return;
  *result = co_await calculateAndSubmit();
  if (!guard) co_return;
  // Set only after the attempt has been sent. If scoring or sending throws, this line is not
  // reached and the attempt can be submitted again.
  isSubmitted_ = true;
  renderHeader();
}

// Scores the attempt question by question, builds the review list and sends answers and scores
// together. Errors are not caught here but passed on, so submitExam() can report them.
QCoro::Task<StudentExamPage::Result> StudentExamPage::calculateAndSubmit() {
  auto guard = alive.guard();
  const auto repo = repository;
  const HeldRows<QuestionRow> questions = questions_;
  const QString attemptId = attempt_.id();
  QList<ReviewItem> items;
  Result result;
  for (qsizetype at = 0; at < questions.size(); ++at) {
    const Held<QuestionRow> q = questions.held(at);
    // A question without an id has no key to fetch. It adds nothing to the maximum score and does
    // not appear in the review.
    if (!q.hasId()) continue;
    const QString id = q.id();
    const double points = q.pointsValue();
    const AnswerKey correct = co_await repo->answerKey(id);
    // Throws rather than returns, so a page closed in the middle of scoring does not send a
    // partial score.
    if (!guard) throw tx::StateError(QStringLiteral("page closed"));
    const QString type = typeOf(q, "multiple_choice");
    const bool isCorrect = answers_.isCorrect(id, type, correct);
    items.append({.question = q,
                  .shownAnswer = answers_.shownAnswer(id, q, type),
                  .shownKey = AnswerSheet::shownKey(correct, q, type),
                  .isCorrect = isCorrect,
                  .points = points,
                  .hasAnswer = answers_.isAnswered(id)});
    // Points count in full or not at all. For questions worth 2, 3 and 5 with the second one
    // wrong, the score is 7 of 10.
    result.maxScore += points;
    if (isCorrect) result.score += points;
  }
  // Replaced as a whole once all questions are scored, so a second try after a failure does not
  // list them twice.
  reviewItems_ = items;
  // The maximum comes before the score, here and in showResultDialog(). Both are plain doubles, so
  // the compiler would not notice a swap.
  co_await repo->submitAttempt(answers_, attemptId, result.maxScore, result.score);
  co_return result;
}

// ---- the result ------------------------------------------------------------------------------

QCoro::Task<> StudentExamPage::showResultDialog(bool automatic, double maxScore, double score) {
  auto guard = alive.guard();
  int correct = 0, unanswered = 0;
  for (const ReviewItem& item : reviewItems_) {
    if (item.isCorrect) ++correct;
    if (!item.hasAnswer) ++unanswered;
  }
  // What is neither correct nor unanswered: 10 items with 6 correct and 1 unanswered leave 3
  // wrong. This needs an unanswered item not to be marked correct as well, or it would be
  // subtracted twice.
  const int wrong = int(reviewItems_.size()) - correct - unanswered;

  auto* dialog = new ExamDialogs::FixedDialog(this);
  QVBoxLayout* outer =
      ExamDialogs::setUp(dialog, QStringLiteral("examResultDialog"), QStringLiteral("نتيجة الامتحان"), true);
  dialog->setFixedWidth(600);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("resultScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  // Narrower than the dialog's fixed 600, which leaves room for margins and the vertical bar,
  // since horizontal scrolling is off.
  content->setMaximumWidth(560);
  auto* col = new QVBoxLayout(content);
  col->setSpacing(10);
  const auto centred = [&](QLabel* l) {
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    return l;
  };
  col->addWidget(P::icon(content, QStringLiteral("emoji_events"), AppIcon::Grade, kPrimary, 48), 0, Qt::AlignHCenter);
  centred(P::label(content, ValueText::scoreText(score) + QStringLiteral(" / ") + ValueText::scoreText(maxScore),
                   QStringLiteral("resultScore"), 30, true));
  centred(
      P::label(content, ValueText::percentText(score, maxScore), QStringLiteral("resultPercent"), 18, false, P::grey));
  centred(P::label(content, QStringLiteral("يمكنك مراجعة إجاباتك والتعرّف على مواضع الخطأ أدناه."),
                   QStringLiteral("resultHint")));
  if (automatic)
    centred(P::label(content, QStringLiteral("تم تسليم الامتحان تلقائيًا لانتهاء الوقت."),
                     QStringLiteral("resultAutomatic"), 0, true, P::orange));
  auto* stats = new QHBoxLayout;
  const auto stat = [&](const QString& name, AppIcon glyph, int count, const QString& label, const QColor& color) {
    auto* box = new QFrame(content);
    box->setObjectName(name);
    SurfaceStyle::apply(box, {.ground = P::tint(color), .radius = 10, .border = color});
    auto* b = new QVBoxLayout(box);
    b->addWidget(P::icon(box, name, glyph, color, 22), 0, Qt::AlignHCenter);
    auto* n = P::label(box, QString::number(count), QStringLiteral("statCount"), 20, true, color);
    n->setAlignment(Qt::AlignCenter);
    b->addWidget(n);
    auto* l = P::label(box, label, QStringLiteral("statLabel"), 0, false, color);
    l->setAlignment(Qt::AlignCenter);
    b->addWidget(l);
    stats->addWidget(box, 1);
  };
  stat(QStringLiteral("resultCorrect"), AppIcon::CheckCircle, correct, QStringLiteral("صحيحة"), P::green);
  stat(QStringLiteral("resultWrong"), AppIcon::Close, wrong, QStringLiteral("خاطئة"), P::red);
  stat(QStringLiteral("resultUnanswered"), AppIcon::Info, unanswered, QStringLiteral("بدون إجابة"), P::orange);
  col->addLayout(stats);
  auto* line = PageKit::divider(content);
  col->addWidget(line);
  col->addWidget(
      P::label(content, QStringLiteral("مراجعة الأسئلة والإجابات"), QStringLiteral("reviewHeading"), 16, true));
  if (reviewItems_.isEmpty())
    col->addWidget(P::label(content, QStringLiteral("لا تتوفر تفاصيل لمراجعة الإجابات."),
                            QStringLiteral("noReviewText"), 0, false, P::grey));
  for (int i = 0; i < reviewItems_.size(); ++i) col->addWidget(buildReviewCard(content, reviewItems_[i], i));
  col->addStretch();
  scroll->setWidget(content);
  // Measured after all the content has been added. A height hint of 300 gives a minimum of 308,
  // while one of 900 is capped at 520 and the rest is scrolled.
  scroll->setMinimumHeight(std::min(520, content->sizeHint().height() + 8));
  outer->addWidget(scroll, 1);
  auto* finish =
      P::iconButton(dialog, QStringLiteral("إنهاء والعودة"), AppIcon::BackArrow, QStringLiteral("resultFinishButton"));
  connect(finish, &QPushButton::clicked, dialog, &QDialog::accept);
  outer->addWidget(finish);

  co_await tx::openDialog(dialog);
  if (!guard) co_return;
  // The page is popped however the dialog was closed, because a submitted attempt has nothing more
  // to show here.
  if (auto* navigator = tx::Navigator::of(this)) navigator->popPage(this);
}

QWidget* StudentExamPage::buildReviewCard(QWidget* parent, const ReviewItem& item, int index) {
  const QuestionRow& q = item.question;
  const bool answered = item.hasAnswer;
  const bool correct = item.isCorrect;
  // Being unanswered takes precedence over right or wrong. The status property, icon and status
  // text below follow the same order, so they have to be changed together.
  const QColor color = !answered ? P::orange : correct ? P::green : P::red;
  auto* card = P::card(parent, QStringLiteral("reviewCard"));
  card->setProperty("status", !answered ? "unanswered" : correct ? "correct" : "wrong");
  auto* col = new QVBoxLayout(card);
  col->setSpacing(6);
  auto* top = new QHBoxLayout;
  auto* title = P::label(
      card,
      QStringLiteral("السؤال ") + QString::number(index + 1) + QStringLiteral(": ") + q.questionText(),
      QStringLiteral("reviewTitle"), 0, true);
  title->setTextFormat(Qt::PlainText);
  top->addWidget(title, 1);
  top->addWidget(P::icon(card,
                         !answered ? QStringLiteral("help")
                         : correct ? QStringLiteral("check_circle")
                                   : QStringLiteral("cancel"),
                         !answered ? AppIcon::Info
                         : correct ? AppIcon::CheckCircle
                                   : AppIcon::Close,
                         color, 20),
                 0, Qt::AlignTop);
  col->addLayout(top);
  col->addWidget(P::label(card,
                          !answered ? QStringLiteral("لم تتم الإجابة")
                          : correct ? QStringLiteral("إجابة صحيحة")
                                    : QStringLiteral("إجابة خاطئة"),
                          QStringLiteral("reviewStatus"), 0, true, color));
  const auto answerLine = [&](const QString& label, const QString& value, const QColor& valueColor,
                              const QString& name) {
    // This label is rich text, so the label and the answer are escaped before they go in. Line
    // breaks become <br> after the escaping, or the tag itself would be shown as text. Passing all
    // three values to a single arg() call replaces them in one pass, so a "%1" typed in an answer
    // stays as it is.
    auto* l = P::label(card,
                       QStringLiteral("<b>%1: </b><span style=\"color:%2\">%3</span>")
                           .arg(label.toHtmlEscaped(), valueColor.name(),
                                value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))),
                       name);
    l->setTextFormat(Qt::RichText);
    // Keeps the answer as it was before escaping, since the label's own text now holds markup.
    l->setProperty("plainText", value);
    col->addWidget(l);
  };
  answerLine(QStringLiteral("إجابتك"), item.shownAnswer, color, QStringLiteral("reviewStudentAnswer"));
  answerLine(QStringLiteral("الإجابة الصحيحة"), item.shownKey, P::green, QStringLiteral("reviewCorrectAnswer"));
  const QString explanation = q.explanation().trimmed();
  if (!explanation.isEmpty()) {
    auto* box = P::notice(card, QStringLiteral("الشرح: ") + explanation, P::blue, QStringLiteral("reviewExplanation"));
    col->addWidget(box);
  }
  const double points = item.points;
  // Shows the points earned out of those possible: a wrong or unanswered question worth 5 has 0 as
  // its first number.
  col->addWidget(P::label(card,
                          QStringLiteral("درجة السؤال: ") + ValueText::scoreText(correct ? points : 0) +
                              QStringLiteral(" / ") + ValueText::scoreText(points),
                          QStringLiteral("reviewPoints"), 12, false, P::grey));
  return card;
}
