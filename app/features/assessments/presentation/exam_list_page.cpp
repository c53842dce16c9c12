/*
 * Shows the exams of one course as cards and lets the teacher create, edit, publish, unpublish and
 * delete them. loadExams fetches the rows, render chooses the view for the current state of exams,
 * and the keyed column makes and fills the cards. Card buttons carry only an exam id, which examOf
 * looks up in the loaded rows when it is needed. A write goes to the repository and is followed by
 * a reload, so the cards show what the backend returned and not a local change. The editor dialog
 * validates its own input, but the page does the saving.
 */
#include "app/features/assessments/presentation/exam_list_page.h"

#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/surface_style.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/exam_repository.h"
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "app/features/assessments/presentation/exam_results_page.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

namespace {
using P = PageKit;

// Used for the card and for the title of the questions page, so an exam without a title is named
// alike in both.
const QString kUntitled = QStringLiteral("اختبار بدون عنوان");


// A card's action, in the text colour unless given one.
QToolButton* toolButton(QWidget* parent, AppIcon glyph, const QString& tip, const QString& name,
                        const QColor& color = {}) {
  return barButton(parent, glyph, color.isValid() ? color : parent->palette().color(QPalette::WindowText), tip, name,
                   22);
}

}  // namespace

// ---- editor -------------------------------------------------------------------------------------

std::optional<int> ExamEditorDialog::wholeAtLeastOne(const QString& text) {
  const QString trimmed = text.trimmed();
  // Only plain digits: a sign, a decimal point, an exponent or a hexadecimal form is no count.
  static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
  if (!digits.match(trimmed).hasMatch()) return std::nullopt;
  // The upper bound is tested before narrowing to int. "30" gives 30 and "2147483647" is the
  // largest count that passes, while "0" and "2147483648" give nullopt.
  const auto value = tx::parseInteger(trimmed);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*value);
}

// Without an exam the dialog creates, with one it edits. Here that changes only the texts and the
// starting values; which write follows is decided in ExamListPage::saveExam.
ExamEditorDialog::ExamEditorDialog(QWidget* parent, const std::optional<Held<ExamRow>>& exam)
    : FormDialog(parent, QStringLiteral("examEditorDialog"),
                 exam ? QStringLiteral("تعديل الاختبار") : QStringLiteral("إنشاء اختبار جديد"),
                 exam ? QStringLiteral("حفظ التعديل") : QStringLiteral("إنشاء"), AppIcon::Save, false, 560) {
  setWindowTitle(exam ? QStringLiteral("تعديل الاختبار") : QStringLiteral("إنشاء اختبار جديد"));
  // A new exam starts from a row without columns: every field empty, one attempt.
  const Held<ExamRow> start = exam.value_or(Held<ExamRow>());

  title_ = addLine(QStringLiteral("عنوان الاختبار"), QStringLiteral("titleField"),
                   QStringLiteral("مثال: اختبار الوحدة الأولى"));
  title_->setText(start.title());
  titleError_ = addErrorLine(QStringLiteral("titleError"));

  instructions_ = addArea(QStringLiteral("تعليمات الاختبار"), QStringLiteral("instructionsField"), 4,
                          QStringLiteral("اكتب التعليمات التي ستظهر للطالب..."));
  instructions_->setPlainText(start.instructions());

  duration_ =
      addLine(QStringLiteral("مدة الاختبار بالدقائق"), QStringLiteral("durationField"), QStringLiteral("مثال: 30"));
  duration_->setText(start.durationMinutesText());
  // The digits hint only guides input methods such as on-screen keyboards, so check() still has to
  // test the text itself.
  PageKit::numberField(duration_, Qt::ImhDigitsOnly);
  durationError_ = addErrorLine(QStringLiteral("durationError"));

  attempts_ =
      addLine(QStringLiteral("عدد المحاولات المسموحة"), QStringLiteral("maxAttemptsField"), QStringLiteral("مثال: 1"));
  attempts_->setText(start.maxAttemptsTextOr(QStringLiteral("1")));
  PageKit::numberField(attempts_, Qt::ImhDigitsOnly);
  attemptsError_ = addErrorLine(QStringLiteral("maxAttemptsError"));
  title_->setFocus();
}

// Marks all three fields in one pass, so the teacher sees every problem at once, and gives a
// result only when none failed. An empty duration is valid and means none, but "0" or "abc" is an
// error; the number of attempts may not be empty.
std::optional<ExamEditorResult> ExamEditorDialog::check() {
  const QString title = title_->text().trimmed();
  const QString duration = duration_->text().trimmed();
  const std::optional<int> durationValue = wholeAtLeastOne(duration);
  const std::optional<int> attempts = wholeAtLeastOne(attempts_->text());
  // Also clears and hides the message when the field is fine, so a corrected field loses its old
  // error at the next check.
  const auto mark = [](QLabel* error, bool failed, const QString& text) {
    error->setText(failed ? text : QString());
    error->setVisible(failed);
  };
  mark(titleError_, title.isEmpty(), QStringLiteral("أدخل عنوان الاختبار."));
  mark(durationError_, !duration.isEmpty() && !durationValue, QStringLiteral("أدخل مدة صحيحة."));
  mark(attemptsError_, !attempts, QStringLiteral("أدخل عدد محاولات صحيح."));
  // Must stay the same three conditions as the marks above. If they drift apart, the dialog
  // refuses without a message or returns a result under a visible error. The last one also guards
  // the dereference of attempts below.
  if (title.isEmpty() || (!duration.isEmpty() && !durationValue) || !attempts) return std::nullopt;
  ExamEditorResult result;
  result.title = title;
  const QString instructions = instructions_->toPlainText().trimmed();
  // Instructions of nothing but spaces count as none and leave the result's field unset.
  if (!instructions.isEmpty()) result.instructions = instructions;
  result.durationMinutes = durationValue;
  result.maxAttempts = *attempts;
  return result;
}

// ---- page ---------------------------------------------------------------------------------------

ExamListPage::ExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services(services),
      repository(services.get<ExamRepository>()),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  const PageFrame frame =
      framePage(this, {.name = QStringLiteral("ExamListPage"), .title = QStringLiteral("الاختبارات")});
  const ScrollColumn list = scrollColumn(frame.host->parentWidget(), QStringLiteral("examList"));
  frame.host->addWidget(list.scroll);
  QVBoxLayout* column = list.column;
  QWidget* in = list.content;

  // The header names the course, which no load changes: it is built once.
  QFrame* header = P::card(in, QStringLiteral("courseHeader"));
  auto* hrow = new QHBoxLayout(header);
  QLabel* box =
      P::icon(header, QStringLiteral("assignment"), AppIcon::Assignment, palette().color(QPalette::Highlight), 28);
  box->setFixedSize(52, 52);
  box->setAlignment(Qt::AlignCenter);
  SurfaceStyle::apply(box, {.ground = P::tint(palette().color(QPalette::Highlight)), .radius = 12});
  hrow->addWidget(box);
  auto* htexts = new QVBoxLayout;
  htexts->addWidget(P::label(header, QStringLiteral("اختبارات المقرر"), QStringLiteral("headerTitle"), 18, true));
  // The member has to be named through this: the constructor's parameter has the same name and was
  // already moved from in the initializer list.
  QLabel* course = P::label(header, this->courseTitle, QStringLiteral("courseTitle"), 0, false, P::grey);
  course->setWordWrap(true);
  P::limitLines(course, 2);
  htexts->addWidget(course);
  hrow->addLayout(htexts, 1);
  column->addWidget(header);

  body = new PageBody(column);
  // The first function makes a bare card, the second fills it from a row. fillExamCard adds
  // widgets and connections and removes none, so it needs a card without earlier contents; run
  // directly on a filled card it would append everything a second time.
  cards = new KeyedColumn(
      overViews<ExamRow>([this](const ExamRow&, QWidget*) { return makeExamCard(); }),
      KeyedColumn::rebuildWhenChanged(
          overViews<ExamRow>([this](QWidget* card, const ExamRow& exam) { fillExamCard(card, exam); })),
      body->contentParent());
  body->setContent(cards);
  column->addStretch();

  createButton = P::iconButton(this, QStringLiteral("إنشاء اختبار"), AppIcon::Add, QStringLiteral("createExamButton"));
  // A slot cannot await, so the coroutine is detached. The empty optional asks for a new exam.
  connect(createButton, &QPushButton::clicked, this, [this] { tx::detach(openEditor(std::nullopt), "create exam"); });
  P::addPullToRefresh(this, [this] { loadExams(); });
  // Comes last because render() uses body, cards and createButton, which must all exist by then.
  loadExams();
}

bool ExamListPage::isLoading() const { return exams->isBusy(); }

void ExamListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The button lies over the page outside any layout, so its place has to be worked out again
  // after each change of size.
  placeFloatingButton(this, createButton);
}

void ExamListPage::loadExams() {
  // The earlier rows stay in memory behind the error view.
  exams->fetch(repository->getExams(courseId));
}

// Busy is tested before the error, so a retry shows the loading view while the error of the last
// attempt is still set. With five cards on show, a reload leaves them alone; if it fails, the
// error view replaces them; the retry then shows loading, and its answer brings the cards back.
void ExamListPage::render() {
  if (exams->isBusy() && (cards->isEmpty() || exams->error())) {
    body->showLoading();
  } else if (exams->isBusy()) {
    // A reload over shown cards keeps them (and the scroll position) until the answer is in.
  } else if (exams->error()) {
    body->showError(QStringLiteral("حدث خطأ أثناء تحميل الاختبارات."), *exams->error(), [this] { loadExams(); });
  } else {
    // The rows are set even when there are none, so deleting the last exam also removes its card.
    // With no cards left, the next reload shows the loading view.
    cards->setRows(exams->rows());
    if (exams->rows().isEmpty())
      body->showEmpty(AppIcon::Assignment, QStringLiteral("لا توجد اختبارات حتى الآن"),
                      QStringLiteral("أنشئ أول اختبار لهذا المقرر."));
    else body->showContent();
  }
  placeFloatingButton(this, createButton);
}

QWidget* ExamListPage::makeExamCard() {
  auto* card = new TapCard(nullptr, QStringLiteral("examCard"));
  // The layout installs itself on the card. fillExamCard casts it back to QVBoxLayout without a
  // check, so the type must not change here alone.
  new QVBoxLayout(card);
  // The id is read at the moment of the tap, from the property that fillExamCard sets, because the
  // card is made before it has a row.
  connect(card, &TapCard::tapped, this, [this, card] { openExamQuestions(card->property("examId").toString()); });
  return card;
}

// Builds the card from top to bottom: title and status, instructions if there are any, the chips,
// then the action buttons. It expects the bare card of makeExamCard.
void ExamListPage::fillExamCard(QWidget* card, const ExamRow& row) {
  const QString id = row.id();
  card->setProperty("examId", id);
  auto* col = static_cast<QVBoxLayout*>(card->layout());
  const bool published = row.isPublished();

  auto* top = new QHBoxLayout;
  const QString title = row.titleOr(kUntitled).trimmed();
  QLabel* titleLabel = P::label(card, title, QStringLiteral("examTitle"), 16, true);
  titleLabel->setWordWrap(true);
  top->addWidget(titleLabel, 1);
  auto* status = new QHBoxLayout;
  status->setSpacing(4);
  const QColor statusColor = published ? P::green : P::orange;
  status->addWidget(P::icon(card, published ? QStringLiteral("check_circle") : QStringLiteral("edit_note"),
                            published ? AppIcon::CheckCircle : AppIcon::Edit, statusColor, 16));
  status->addWidget(P::chip(card, published ? QStringLiteral("منشور") : QStringLiteral("مسودة"), statusColor,
                            QStringLiteral("statusChip")));
  top->addLayout(status);
  col->addLayout(top);

  const QString instructions = row.instructions().trimmed();
  if (!instructions.isEmpty()) {
    QLabel* text = P::label(card, instructions, QStringLiteral("examInstructions"), 0, false, P::grey);
    text->setWordWrap(true);
    P::limitLines(text, 2);
    col->addWidget(text);
  }

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  const auto addChip = [&](AppIcon glyph, const QString& kind, const QString& text, const QString& name) {
    chips->addWidget(P::icon(card, kind, glyph, P::blue, 16));
    chips->addWidget(P::chip(card, text, P::blue, name));
  };
  // A duration of 30 reads "30 دقيقة"; without a whole number of minutes the chip says that there
  // is no duration.
  const auto duration = row.wholeDurationMinutes();
  addChip(AppIcon::Clock, QStringLiteral("timer"),
          duration ? QString::number(*duration) + QStringLiteral(" دقيقة") : QStringLiteral("بدون مدة"),
          QStringLiteral("durationChip"));
  // A missing number of attempts shows as 1, the same value the editor starts with.
  addChip(AppIcon::Refresh, QStringLiteral("refresh"),
          QString::number(row.wholeMaxAttempts().value_or(1)) + QStringLiteral(" محاولة"),
          QStringLiteral("attemptsChip"));
  // Without a count in the row the chip is left out, so an unknown count is not shown as zero.
  if (const std::optional<QString> count = row.questionCountText())
    addChip(AppIcon::Quiz, QStringLiteral("quiz"), *count + QStringLiteral(" سؤال"),
            QStringLiteral("questionCountChip"));
  chips->addStretch();
  col->addLayout(chips);

  auto* divider = PageKit::divider(card);
  col->addWidget(divider);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* results = toolButton(card, AppIcon::Grade, QStringLiteral("نتائج الطلاب"), QStringLiteral("resultsButton"));
  auto* edit = toolButton(card, AppIcon::Edit, QStringLiteral("تعديل"), QStringLiteral("editButton"));
  // Icon and tip name what a click will do, not the present state, which the status chip shows.
  // The object name is the same in both cases because togglePublished finds the button by it;
  // deleteExam relies on "deleteButton" in the same way.
  auto* publish =
      toolButton(card, published ? AppIcon::EyeOff : AppIcon::Eye,
                 published ? QStringLiteral("إلغاء النشر") : QStringLiteral("نشر"), QStringLiteral("publishButton"));
  auto* remove = toolButton(card, AppIcon::Delete, QStringLiteral("حذف"), QStringLiteral("deleteButton"), P::red);
  for (QToolButton* b : {results, edit, publish, remove}) actions->addWidget(b);
  col->addLayout(actions);

  // The handlers copy the id, since row is only a reference and clicks come long after this call.
  // Looking the exam up on the click also gives the row as last loaded.
  connect(results, &QToolButton::clicked, this, [this, id] { openExamResults(id); });
  connect(edit, &QToolButton::clicked, this, [this, id] {
    // An exam that has left the loaded rows in the meantime opens no editor.
    if (const auto exam = examOf(id)) tx::detach(openEditor(*exam), "edit exam");
  });
  connect(publish, &QToolButton::clicked, this, [this, id] { tx::detach(togglePublished(id), "publish exam"); });
  connect(remove, &QToolButton::clicked, this, [this, id] { tx::detach(deleteExam(id), "delete exam"); });
}

// Searches the loaded rows only and asks nothing of the backend; an id that is not among them
// gives nullopt. The result is a Held row and not a reference into the list, since callers go on
// using it after a co_await, when a reload may have replaced the rows.
std::optional<Held<ExamRow>> ExamListPage::examOf(const QString& id) const {
  const HeldRows<ExamRow>& rows = exams->rows();
  for (qsizetype at = 0; at < rows.size(); ++at)
    if (rows.at(at).id() == id) return rows.held(at);
  return std::nullopt;
}

void ExamListPage::showMessage(const QString& text, bool isError) {
  // Takes down the message on show first, so the newest result is the one the teacher sees.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

QCoro::Task<> ExamListPage::openEditor(std::optional<Held<ExamRow>> exam) {
  auto* editor = new ExamEditorDialog(this, exam);
  QPointer<ExamEditorDialog> keep(editor);
  // The dialog asks to be saved and does not close by itself here: invalid input only marks its
  // fields, and valid input starts saveExam while the editor is still open. The guarded pointer
  // covers an editor that is already gone.
  connect(editor, &FormDialog::saveRequested, this, [this, keep, exam] {
    if (!keep) return;
    if (const auto result = keep->check()) tx::detach(saveExam(keep, exam, *result), "save exam");
  });
  co_await tx::openDialog(QPointer<QDialog>(editor));
}

QCoro::Task<> ExamListPage::saveExam(QPointer<ExamEditorDialog> editor, std::optional<Held<ExamRow>> exam,
                                     ExamEditorResult result) {
  // The page can be closed while the save is running. The repository and the course id are
  // therefore copied into locals for the write, and the page itself is reached through a guarded
  // pointer afterwards.
  QPointer<ExamListPage> self(this);
  const auto repo = repository;
  const QString course = courseId;
  // Holds the write as a function, so no request is sent until saveWithin calls it.
  std::function<QCoro::Task<>()> write;
  QString lead;
  QString done;
  if (!exam) {
    write = [repo, course, result] {
      return discardResult(
          repo->createExam(course, result.title, result.instructions, result.durationMinutes, result.maxAttempts));
    };
    lead = QStringLiteral("تعذر إنشاء الاختبار:\n");
    done = QStringLiteral("تم إنشاء الاختبار بنجاح.");
  } else {
    // The update also writes the module and the published state, for which the editor has no
    // fields. Passing the exam's present values keeps an edit of the title from moving or
    // unpublishing it.
    std::optional<QString> moduleId;
    moduleId = exam->moduleId();
    const QString id = exam->id();
    const bool published = exam->isPublished();
    write = [repo, id, result, moduleId, published] {
      return discardResult(repo->updateExam(id, result.title, result.instructions, result.durationMinutes,
                                            result.maxAttempts, moduleId, published));
    };
    lead = QStringLiteral("تعذر تعديل الاختبار:\n");
    done = QStringLiteral("تم تعديل الاختبار بنجاح.");
  }
  const QString busy = QStringLiteral("جارٍ الحفظ...");
  const bool saved = co_await saveWithin(QPointer<FormDialog>(editor.data()), std::move(write), busy, std::move(lead));
  // The guard is tested before any member is touched. After a save that did not succeed, the list
  // is neither reloaded nor a success announced.
  if (!self || !saved) co_return;
  showMessage(done);
  loadExams();
}

namespace {
// A change the backend did not make (no row came back) is no success.
QCoro::Task<> requireChange(QCoro::Task<bool> change, QString what) {
  const bool changed = co_await std::move(change);
  // The task handed to runWrite carries no value, so an exception is the only way to tell it that
  // nothing changed.
  if (!changed) throw std::runtime_error(what.toStdString());
}
}  // namespace

QCoro::Task<> ExamListPage::togglePublished(QString id) {
  const auto exam = examOf(id);
  // An empty id or an exam no longer in the list ends the action silently, before any request.
  if (id.isEmpty() || !exam) co_return;
  const bool published = exam->isPublished();
  QWidget* card = cards->cardOf(id);
  // The new state is the opposite of the loaded one: a published exam sends false and reports that
  // it was unpublished. QCoro tasks start when they are called, so the request is already under
  // way when runWrite takes over.
  QCoro::Task<> change =
      requireChange(repository->setExamPublishedChecked(id, !published), QStringLiteral("no exam row changed"));
  WriteSpec spec{
      .control = card ? card->findChild<QToolButton*>(QStringLiteral("publishButton")) : nullptr,
      .busyText = {},
      .successText = published ? QStringLiteral("تم إلغاء نشر الاختبار.") : QStringLiteral("تم نشر الاختبار."),
      .failureLead = {QStringLiteral("تعذر تغيير حالة النشر:\n"), P::red},
      .reload = [this] { loadExams(); }};
  co_await runWrite(this, std::move(change), std::move(spec));
}

// The id is taken by value because the coroutine lives on while the question is open, long after
// the click handler has returned.
QCoro::Task<> ExamListPage::deleteExam(QString id) {
  QPointer<ExamListPage> self(this);
  const auto exam = examOf(id);
  if (id.isEmpty() || !exam) co_return;
  const QString name = exam->titleOr(QStringLiteral("هذا الاختبار")).trimmed();
  ConfirmSpec question{
      .name = QStringLiteral("deleteExamDialog"),
      .title = QStringLiteral("حذف الاختبار"),
      .text = QStringLiteral("هل أنت متأكد من حذف \"") + name +
              QStringLiteral("\"؟\n\nسيتم حذف الاختبار من القائمة، وقد يؤثر ذلك على الأسئلة المرتبطة به."),
      .confirmText = QStringLiteral("حذف"),
      .confirmIcon = AppIcon::Delete,
      .destructive = true};
  const bool yes = co_await askConfirm(this, std::move(question));
  // The page may have been closed while the question was open, so the guard comes before any use
  // of its members.
  if (!self || !yes) co_return;
  // Looked up only after the answer, as a reload during the question can have replaced the card.
  // Without a card the deletion still runs, just with no button to hand over.
  QWidget* card = cards->cardOf(id);
  QCoro::Task<> change = requireChange(repository->deleteExamChecked(id), QStringLiteral("no exam row deleted"));
  WriteSpec spec{.control = card ? card->findChild<QToolButton*>(QStringLiteral("deleteButton")) : nullptr,
                 .busyText = {},
                 .successText = QStringLiteral("تم حذف الاختبار."),
                 .failureLead = {QStringLiteral("تعذر حذف الاختبار:\n"), P::red},
                 .reload = [this] { loadExams(); }};
  co_await runWrite(this, std::move(change), std::move(spec));
}

void ExamListPage::openExamQuestions(const QString& id) {
  // An id that is not in the loaded rows still opens the page, with the fallback title; only an
  // empty id is refused with a message.
  const Held<ExamRow> exam = examOf(id).value_or(Held<ExamRow>());
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر فتح الاختبار: رقم الاختبار غير موجود."), true);
    return;
  }
  const QString title = exam.titleOr(kUntitled).trimmed();
  // The new page gets the navigator as its parent, not this list page.
  pushPageUnawaited(this, new ExamQuestionsPage(services, id, title, courseId, courseTitle, tx::Navigator::of(this)));
}

void ExamListPage::openExamResults(const QString& id) {
  // Works as in openExamQuestions, but the fallback is a general title for results and not the one
  // for an untitled exam.
  const Held<ExamRow> exam = examOf(id).value_or(Held<ExamRow>());
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر فتح النتائج: رقم الاختبار غير موجود."), true);
    return;
  }
  const QString title = exam.titleOr(QStringLiteral("نتائج الاختبار"));
  pushPageUnawaited(this, new ExamResultsPage(services, id, title, tx::Navigator::of(this)));
}
