#include "app/features/assessments/presentation/exam_list_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/assessments/data/exam_repository.h"
#include "app/features/assessments/presentation/exam_confirm_dialog.h"
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "app/features/assessments/presentation/exam_results_page.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

const QString kUntitled = QStringLiteral("اختبار بدون عنوان");

bool isPublished(const Json& exam) { return tx::field(exam, "is_published") == Json(true); }

QLabel* errorLabel(QWidget* parent, const QString& name) {
  QLabel* label = P::label(parent, {}, name, 12, false, P::red);
  label->hide();
  return label;
}

QToolButton* toolButton(QWidget* parent, AppIcon glyph, const QString& tip, const QString& name, const QColor& color = {}) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setIcon(appIcon(glyph, color.isValid() ? color : parent->palette().color(QPalette::WindowText)));
  button->setIconSize(QSize(22, 22));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// ---- editor -------------------------------------------------------------------------------------

std::optional<int> ExamEditorDialog::wholeAtLeastOne(const QString& text) {
  const QString trimmed = text.trimmed();
  // Only plain digits: a sign, a decimal point, an exponent or a hexadecimal form is no count.
  static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
  if (!digits.match(trimmed).hasMatch()) return std::nullopt;
  const auto value = tx::parseInteger(trimmed);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*value);
}

ExamEditorDialog::ExamEditorDialog(QWidget* parent, const std::optional<Json>& exam) : QDialog(parent) {
  const bool editing = exam.has_value();
  setObjectName(QStringLiteral("examEditorDialog"));
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(editing ? QStringLiteral("تعديل الاختبار") : QStringLiteral("إنشاء اختبار جديد"));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(P::label(this, windowTitle(), QStringLiteral("dialogTitle"), 18, true));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* form = new QWidget;
  form->setFixedWidth(500);
  auto* col = new QVBoxLayout(form);
  col->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(form);
  scroll->setMinimumWidth(520);
  outer->addWidget(scroll, 1);

  const auto addField = [&](const QString& label, QWidget* field, QLabel* error) {
    col->addWidget(P::label(form, label, {}, 0, true));
    col->addWidget(field);
    if (error) col->addWidget(error);
    col->addSpacing(6);
  };
  const auto startText = [&](std::string_view key) { return exam ? textOf(*exam, key) : QString(); };

  title_ = new QLineEdit(startText("title"), form);
  title_->setObjectName(QStringLiteral("titleField"));
  title_->setPlaceholderText(QStringLiteral("مثال: اختبار الوحدة الأولى"));
  titleError_ = errorLabel(form, QStringLiteral("titleError"));
  addField(QStringLiteral("عنوان الاختبار"), title_, titleError_);

  instructions_ = new QPlainTextEdit(startText("instructions"), form);
  instructions_->setObjectName(QStringLiteral("instructionsField"));
  instructions_->setPlaceholderText(QStringLiteral("اكتب التعليمات التي ستظهر للطالب..."));
  const int line = instructions_->fontMetrics().lineSpacing();
  instructions_->setMinimumHeight(line * 3 + 16);
  instructions_->setMaximumHeight(line * 5 + 16);
  addField(QStringLiteral("تعليمات الاختبار"), instructions_, nullptr);

  duration_ = new QLineEdit(startText("duration_minutes"), form);
  duration_->setObjectName(QStringLiteral("durationField"));
  duration_->setPlaceholderText(QStringLiteral("مثال: 30"));
  duration_->setInputMethodHints(Qt::ImhDigitsOnly);
  durationError_ = errorLabel(form, QStringLiteral("durationError"));
  addField(QStringLiteral("مدة الاختبار بالدقائق"), duration_, durationError_);

  QString attempts = QStringLiteral("1");
  if (exam && tx::has(*exam, "max_attempts")) attempts = textOf(*exam, "max_attempts");
  attempts_ = new QLineEdit(attempts, form);
  attempts_->setObjectName(QStringLiteral("maxAttemptsField"));
  attempts_->setPlaceholderText(QStringLiteral("مثال: 1"));
  attempts_->setInputMethodHints(Qt::ImhDigitsOnly);
  attemptsError_ = errorLabel(form, QStringLiteral("maxAttemptsError"));
  addField(QStringLiteral("عدد المحاولات المسموحة"), attempts_, attemptsError_);
  col->addStretch();

  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  auto* saveButton = P::iconButton(this, editing ? QStringLiteral("حفظ التعديل") : QStringLiteral("إنشاء"), AppIcon::Save,
                             QStringLiteral("saveButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  row->addWidget(cancel);
  row->addWidget(saveButton);
  outer->addLayout(row);
  resize(560, 560);
  title_->setFocus();
}

void ExamEditorDialog::save() {
  const QString title = title_->text().trimmed();
  const QString duration = duration_->text().trimmed();
  const std::optional<int> durationValue = wholeAtLeastOne(duration);
  const std::optional<int> attempts = wholeAtLeastOne(attempts_->text());
  const auto mark = [](QLabel* error, bool failed, const QString& text) {
    error->setText(failed ? text : QString());
    error->setVisible(failed);
  };
  mark(titleError_, title.isEmpty(), QStringLiteral("أدخل عنوان الاختبار."));
  mark(durationError_, !duration.isEmpty() && !durationValue, QStringLiteral("أدخل مدة صحيحة."));
  mark(attemptsError_, !attempts, QStringLiteral("أدخل عدد محاولات صحيح."));
  if (title.isEmpty() || (!duration.isEmpty() && !durationValue) || !attempts) return;
  ExamEditorResult result;
  result.title = title;
  const QString instructions = instructions_->toPlainText().trimmed();
  if (!instructions.isEmpty()) result.instructions = instructions;
  result.durationMinutes = durationValue;
  result.maxAttempts = *attempts;
  result_ = result;
  accept();
}

// ---- page ---------------------------------------------------------------------------------------

std::optional<qint64> ExamListPage::toInt(const Json& value) { return ValueText::wholeNumberOf(value); }

ExamListPage::ExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services(services),
      repository(services.get<ExamRepository>()),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  AppBar* bar = makeAppBar(this, QStringLiteral("الاختبارات"), true);
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("ExamListPage"), bar);
  QScrollArea* list = P::scrollList(host->parentWidget(), QStringLiteral("examList"), column);
  host->addWidget(list);
  P::addPullToRefresh(this, [this] { loadExams(); });

  createButton = P::iconButton(this, QStringLiteral("إنشاء اختبار"), AppIcon::Add, QStringLiteral("createExamButton"));
  connect(createButton, &QPushButton::clicked, this, [this] { tx::detach(openCreateExam(), "create exam"); });
  loadExams();
}

void ExamListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCreateButton();
}

void ExamListPage::placeCreateButton() {
  createButton->adjustSize();
  createButton->resize(std::max(createButton->width(), 150), 48);
  // The floating button sits at the end corner: the left one, right to left.
  const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - createButton->width() - 16;
  createButton->move(x, height() - createButton->height() - 16);
  createButton->raise();
}

void ExamListPage::loadExams() { tx::detach(runLoad(), "exam list load"); }

QCoro::Task<> ExamListPage::runLoad() {
  auto guard = alive.guard();
  const auto repo = repository;
  const quint64 token = loadGeneration.next();
  loading = true;
  errorText.reset();
  render();
  try {
    JsonList rows = co_await repo->getExams(courseId);
    if (!guard || !loadGeneration.isCurrent(token)) co_return;
    exams = std::move(rows);
  } catch (const std::exception& e) {
    if (!guard || !loadGeneration.isCurrent(token)) co_return;
    // The earlier rows stay in memory behind the error card.
    errorText = AppErrorMessage::safeMessage(e);
  }
  loading = false;
  render();
}

void ExamListPage::render() {
  P::clear(column);
  // Header card.
  QFrame* header = P::card(column->parentWidget(), QStringLiteral("courseHeader"));
  auto* hrow = new QHBoxLayout(header);
  QLabel* box = P::icon(header, QStringLiteral("assignment"), AppIcon::Assignment, palette().color(QPalette::Highlight), 28);
  box->setFixedSize(52, 52);
  box->setAlignment(Qt::AlignCenter);
  box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                         .arg(P::tint(palette().color(QPalette::Highlight)).name(QColor::HexArgb)));
  hrow->addWidget(box);
  auto* htexts = new QVBoxLayout;
  htexts->addWidget(P::label(header, QStringLiteral("اختبارات المقرر"), QStringLiteral("headerTitle"), 18, true));
  QLabel* course = P::label(header, courseTitle, QStringLiteral("courseTitle"), 0, false, P::grey);
  course->setWordWrap(true);
  P::limitLines(course, 2);
  htexts->addWidget(course);
  hrow->addLayout(htexts, 1);
  column->addWidget(header);

  if (loading) {
    column->addWidget(P::spinner(column->parentWidget()));
  } else if (errorText) {
    QFrame* card = P::card(column->parentWidget(), QStringLiteral("errorCard"));
    auto* col = new QVBoxLayout(card);
    col->addWidget(P::icon(card, QStringLiteral("error"), AppIcon::Error, P::red, 40), 0, Qt::AlignHCenter);
    QLabel* lead = P::label(card, QStringLiteral("حدث خطأ أثناء تحميل الاختبارات."), QStringLiteral("errorTitle"), 0, true);
    lead->setAlignment(Qt::AlignCenter);
    col->addWidget(lead);
    QLabel* text = P::label(card, *errorText, QStringLiteral("errorText"), 0, false, P::grey);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    auto* retry = P::iconButton(card, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh, QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { loadExams(); });
    col->addWidget(retry, 0, Qt::AlignHCenter);
    column->addWidget(card);
  } else if (exams.isEmpty()) {
    QFrame* card = P::card(column->parentWidget(), QStringLiteral("emptyCard"));
    auto* col = new QVBoxLayout(card);
    col->addWidget(P::emptyView(card, AppIcon::Assignment, QStringLiteral("لا توجد اختبارات حتى الآن"),
                                QStringLiteral("أنشئ أول اختبار لهذا المقرر.")));
    column->addWidget(card);
  } else {
    for (const Json& exam : exams) column->addWidget(buildExamCard(exam));
  }
  // Room for the floating button over the last card.
  column->addSpacing(72);
  column->addStretch();
  placeCreateButton();
}

QWidget* ExamListPage::buildExamCard(const Json& exam) {
  auto* card = new TapCard(column->parentWidget(), QStringLiteral("examCard"));
  card->setProperty("examId", textOf(exam, "id"));
  auto* col = new QVBoxLayout(card);
  const bool published = isPublished(exam);

  auto* top = new QHBoxLayout;
  const QString title = tx::has(exam, "title") ? textOf(exam, "title").trimmed() : kUntitled;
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

  const QString instructions = textOf(exam, "instructions").trimmed();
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
  const auto duration = toInt(tx::field(exam, "duration_minutes"));
  addChip(AppIcon::Clock, QStringLiteral("timer"),
          duration ? QString::number(*duration) + QStringLiteral(" دقيقة") : QStringLiteral("بدون مدة"),
          QStringLiteral("durationChip"));
  addChip(AppIcon::Refresh, QStringLiteral("refresh"),
          QString::number(toInt(tx::field(exam, "max_attempts")).value_or(1)) + QStringLiteral(" محاولة"),
          QStringLiteral("attemptsChip"));
  if (tx::has(exam, "question_count"))
    addChip(AppIcon::Quiz, QStringLiteral("quiz"), textOf(exam, "question_count") + QStringLiteral(" سؤال"),
            QStringLiteral("questionCountChip"));
  chips->addStretch();
  col->addLayout(chips);

  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  col->addWidget(divider);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* results = toolButton(card, AppIcon::Grade, QStringLiteral("نتائج الطلاب"), QStringLiteral("resultsButton"));
  auto* edit = toolButton(card, AppIcon::Edit, QStringLiteral("تعديل"), QStringLiteral("editButton"));
  auto* publish = toolButton(card, published ? AppIcon::EyeOff : AppIcon::Eye,
                             published ? QStringLiteral("إلغاء النشر") : QStringLiteral("نشر"), QStringLiteral("publishButton"));
  auto* remove = toolButton(card, AppIcon::Delete, QStringLiteral("حذف"), QStringLiteral("deleteButton"), P::red);
  for (QToolButton* b : {results, edit, publish, remove}) actions->addWidget(b);
  col->addLayout(actions);

  connect(results, &QToolButton::clicked, this, [this, exam] { openExamResults(exam); });
  connect(edit, &QToolButton::clicked, this, [this, exam] { tx::detach(openEditExam(exam), "edit exam"); });
  connect(publish, &QToolButton::clicked, this, [this, exam] { tx::detach(togglePublished(exam), "publish exam"); });
  connect(remove, &QToolButton::clicked, this, [this, exam] { tx::detach(deleteExam(exam), "delete exam"); });
  connect(card, &TapCard::tapped, this, [this, exam] { openExamQuestions(exam); });
  return card;
}

void ExamListPage::showMessage(const QString& text, bool isError) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

QCoro::Task<> ExamListPage::openCreateExam() {
  auto guard = alive.guard();
  const auto repo = repository;
  auto* editor = new ExamEditorDialog(this, std::nullopt);
  QPointer<ExamEditorDialog> keep(editor);
  co_await tx::openDialog(editor);
  if (!guard || !keep || !keep->result()) co_return;
  const ExamEditorResult result = *keep->result();
  try {
    co_await repo->createExam(courseId, result.title, result.instructions, result.durationMinutes, result.maxAttempts);
    if (!guard) co_return;
    showMessage(QStringLiteral("تم إنشاء الاختبار بنجاح."));
    loadExams();
  } catch (const std::exception& e) {
    if (guard) showMessage(QStringLiteral("تعذر إنشاء الاختبار:\n") + AppErrorMessage::safeMessage(e), true);
  }
}

QCoro::Task<> ExamListPage::openEditExam(Json exam) {
  auto guard = alive.guard();
  const auto repo = repository;
  auto* editor = new ExamEditorDialog(this, exam);
  QPointer<ExamEditorDialog> keep(editor);
  co_await tx::openDialog(editor);
  if (!guard || !keep || !keep->result()) co_return;
  const ExamEditorResult result = *keep->result();
  std::optional<QString> moduleId;
  if (tx::has(exam, "module_id")) moduleId = textOf(exam, "module_id");
  try {
    co_await repo->updateExam(textOf(exam, "id"), result.title, result.instructions, result.durationMinutes,
                              result.maxAttempts, moduleId, isPublished(exam));
    if (!guard) co_return;
    showMessage(QStringLiteral("تم تعديل الاختبار بنجاح."));
    loadExams();
  } catch (const std::exception& e) {
    if (guard) showMessage(QStringLiteral("تعذر تعديل الاختبار:\n") + AppErrorMessage::safeMessage(e), true);
  }
}

QCoro::Task<> ExamListPage::togglePublished(Json exam) {
  auto guard = alive.guard();
  const auto repo = repository;
  const QString id = textOf(exam, "id");
  if (id.isEmpty()) co_return;
  const bool published = isPublished(exam);
  try {
    // A change the backend did not make (no row came back) is no success.
    if (!co_await repo->setExamPublishedChecked(id, !published)) throw std::runtime_error("no exam row changed");
    if (!guard) co_return;
    showMessage(published ? QStringLiteral("تم إلغاء نشر الاختبار.") : QStringLiteral("تم نشر الاختبار."));
    loadExams();
  } catch (const std::exception& e) {
    if (guard) showMessage(QStringLiteral("تعذر تغيير حالة النشر:\n") + AppErrorMessage::safeMessage(e), true);
  }
}

QCoro::Task<> ExamListPage::deleteExam(Json exam) {
  auto guard = alive.guard();
  const auto repo = repository;
  const QString id = textOf(exam, "id");
  if (id.isEmpty()) co_return;
  const QString name = tx::has(exam, "title") ? textOf(exam, "title").trimmed() : QStringLiteral("هذا الاختبار");
  const bool yes = co_await teacherexams::confirm(
      this, QStringLiteral("deleteExamDialog"), QStringLiteral("حذف الاختبار"),
      QStringLiteral("هل أنت متأكد من حذف \"") + name +
          QStringLiteral("\"؟\n\nسيتم حذف الاختبار من القائمة، وقد يؤثر ذلك على الأسئلة المرتبطة به."),
      QStringLiteral("حذف"), AppIcon::Delete, true);
  if (!guard || !yes) co_return;
  try {
    if (!co_await repo->deleteExamChecked(id)) throw std::runtime_error("no exam row deleted");
    if (!guard) co_return;
    showMessage(QStringLiteral("تم حذف الاختبار."));
    loadExams();
  } catch (const std::exception& e) {
    if (guard) showMessage(QStringLiteral("تعذر حذف الاختبار:\n") + AppErrorMessage::safeMessage(e), true);
  }
}

void ExamListPage::openExamQuestions(const Json& exam) {
  const QString id = textOf(exam, "id");
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر فتح الاختبار: رقم الاختبار غير موجود."), true);
    return;
  }
  const QString title = tx::has(exam, "title") ? textOf(exam, "title").trimmed() : kUntitled;
  pushPageUnawaited(this, new ExamQuestionsPage(services, id, title, courseId, courseTitle));
}

void ExamListPage::openExamResults(const Json& exam) {
  const QString id = textOf(exam, "id");
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر فتح النتائج: رقم الاختبار غير موجود."), true);
    return;
  }
  const QString title = tx::has(exam, "title") ? textOf(exam, "title") : QStringLiteral("نتائج الاختبار");
  pushPageUnawaited(this, new ExamResultsPage(services, id, title));
}
