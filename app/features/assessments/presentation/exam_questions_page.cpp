#include "app/features/assessments/presentation/exam_questions_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/assessments/data/exam_question_repository.h"
#include "app/features/assessments/data/question_record.h"
#include "app/features/assessments/data/question_repository.h"
#include "app/features/assessments/presentation/exam_confirm_dialog.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

QFrame* figureCard(QWidget* parent, const QString& caption, const QString& name, QLabel*& figure) {
  QFrame* card = P::card(parent, name + QStringLiteral("Card"));
  auto* col = new QVBoxLayout(card);
  figure = P::label(card, QStringLiteral("0"), name, 22, true, P::blue);
  figure->setAlignment(Qt::AlignCenter);
  col->addWidget(figure);
  QLabel* text = P::label(card, caption, {}, 0, false, P::grey);
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
  return card;
}

QLineEdit* searchField(QWidget* parent, const QString& hint, const QString& name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(hint);
  field->setClearButtonEnabled(true);
  field->addAction(appIcon(AppIcon::Search, P::grey), QLineEdit::LeadingPosition);
  return field;
}

QHBoxLayout* sectionHeading(QWidget* parent, AppIcon glyph, const QString& kind, const QString& text, QLabel*& chip,
                            const QString& chipName) {
  auto* row = new QHBoxLayout;
  row->addWidget(P::icon(parent, kind, glyph, P::blue, 22));
  row->addWidget(P::label(parent, text, {}, 17, true));
  chip = P::chip(parent, {}, P::blue, chipName);
  row->addWidget(chip);
  row->addStretch();
  return row;
}

QWidget* emptyBox(QWidget* parent, AppIcon glyph, const QColor& color, const QString& title, const QString& text,
                  const QString& name) {
  QFrame* box = P::card(parent, name);
  auto* col = new QVBoxLayout(box);
  col->addWidget(P::icon(box, QStringLiteral("empty"), glyph, color, 36), 0, Qt::AlignHCenter);
  QLabel* t = P::label(box, title, QStringLiteral("emptyTitle"), 0, true);
  t->setAlignment(Qt::AlignCenter);
  col->addWidget(t);
  QLabel* l = P::label(box, text, QStringLiteral("emptyText"), 0, false, P::grey);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  col->addWidget(l);
  return box;
}

}  // namespace

// ---- value readers ------------------------------------------------------------------------------

QString ExamQuestionsPage::formatNumber(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  if (value == std::floor(value)) return QString::number(value, 'f', 0);
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

double ExamQuestionsPage::safeDouble(const Json& value) { return ValueText::finiteDecimalOf(value).value_or(0); }

qint64 ExamQuestionsPage::safeInt(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Beyond what a whole number holds counts as unreadable, like NaN and infinities.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return 0;
    return qint64(std::trunc(number));
  }
  if (value.is_null()) return 0;
  return tx::parseInteger(textOf(value)).value_or(0);
}

QString ExamQuestionsPage::questionTypeLabel(const Json& type) {
  const QString text = textOf(type);
  if (text.isEmpty()) return QStringLiteral("غير محدد");
  // This page's own short labels (the bank calls an essay "سؤال مقالي").
  static const QHash<QString, QString> labels = {
      {QuestionRecord::multipleChoice, QStringLiteral("اختيار من متعدد")},
      {QuestionRecord::trueFalse, QStringLiteral("صح أو خطأ")},
      {QuestionRecord::ordering, QStringLiteral("ترتيب")},
      {QuestionRecord::shortAnswer, QStringLiteral("إجابة قصيرة")},
      {QuestionRecord::essay, QStringLiteral("مقالي")},
  };
  return labels.value(text, text);
}

QString ExamQuestionsPage::difficultyLabel(const Json& difficulty) {
  const QString text = textOf(difficulty);
  if (text.isEmpty()) return {};
  if (text == QuestionRecord::easy || text == QuestionRecord::medium || text == QuestionRecord::hard)
    return QuestionRecord::difficultyLabel(text);
  return text;
}

bool ExamQuestionsPage::matches(const Json& question, const QString& search) {
  if (search.isEmpty()) return true;
  for (const char* key : {"question_text", "question_type", "difficulty"})
    if (textOf(question, key).toLower().contains(search)) return true;
  return false;
}

// ---- page ---------------------------------------------------------------------------------------

ExamQuestionsPage::ExamQuestionsPage(AppServices& services, QString examId, QString examTitle, QString courseId,
                                     QString courseTitle, QWidget* parent)
    : QWidget(parent),
      examRepository(services.get<ExamQuestionRepository>()),
      bankRepository(services.get<QuestionRepository>()),
      examId(std::move(examId)),
      examTitle(std::move(examTitle)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  QToolButton* refreshButton = P::refreshButton(this, [this] { loadData(); });
  refreshButton->setToolTip(QStringLiteral("تحديث"));
  refresh = refreshButton;
  AppBar* bar = makeAppBar(this, QStringLiteral("إدارة أسئلة الاختبار"), true, {refreshButton});
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("ExamQuestionsPage"), bar);

  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  contentColumn->addWidget(P::scrollList(content, QStringLiteral("examQuestionsList"), column));
  QWidget* in = column->parentWidget();

  // Exam header.
  QFrame* header = P::card(in, QStringLiteral("examHeader"));
  auto* hrow = new QHBoxLayout(header);
  QLabel* box = P::icon(header, QStringLiteral("assignment"), AppIcon::Assignment, P::blue, 28);
  box->setFixedSize(52, 52);
  box->setAlignment(Qt::AlignCenter);
  box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }").arg(P::tint(P::blue).name(QColor::HexArgb)));
  hrow->addWidget(box);
  auto* htexts = new QVBoxLayout;
  QLabel* title = P::label(header, this->examTitle, QStringLiteral("examTitle"), 18, true);
  title->setWordWrap(true);
  htexts->addWidget(title);
  if (!this->courseTitle.trimmed().isEmpty())
    htexts->addWidget(P::label(header, QStringLiteral("المقرر: ") + this->courseTitle, QStringLiteral("courseLine"), 0,
                               false, P::grey));
  htexts->addWidget(P::label(header, QStringLiteral("إدارة وترتيب أسئلة الاختبار"), {}, 0, false, P::grey));
  hrow->addLayout(htexts, 1);
  column->addWidget(header);

  // Figures.
  auto* figures = new QHBoxLayout;
  figures->addWidget(figureCard(in, QStringLiteral("عدد الأسئلة"), QStringLiteral("questionCountFigure"), countFigure));
  figures->addWidget(figureCard(in, QStringLiteral("مجموع الدرجات"), QStringLiteral("totalPointsFigure"), pointsFigure));
  figures->addWidget(figureCard(in, QStringLiteral("المتاح للبنك"), QStringLiteral("bankCountFigure"), bankFigure));
  column->addLayout(figures);

  // The exam's questions.
  column->addLayout(sectionHeading(in, AppIcon::Checklist, QStringLiteral("format_list_numbered"),
                                   QStringLiteral("أسئلة الاختبار"), examChip, QStringLiteral("examCountChip")));
  examSearchField = searchField(in, QStringLiteral("بحث في أسئلة الاختبار..."), QStringLiteral("examSearchField"));
  column->addWidget(examSearchField);
  auto* examHost = new QWidget(in);
  examColumn = new QVBoxLayout(examHost);
  examColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(examHost);

  // The bank.
  column->addLayout(sectionHeading(in, AppIcon::Book, QStringLiteral("library_books"),
                                   QStringLiteral("أسئلة بنك المقرر المتاحة"), bankChip, QStringLiteral("bankCountChip")));
  bankSearchField = searchField(in, QStringLiteral("ابحث في بنك الأسئلة..."), QStringLiteral("bankSearchField"));
  column->addWidget(bankSearchField);
  addAllButton = P::iconButton(in, {}, AppIcon::Add, QStringLiteral("addAllButton"), false);
  column->addWidget(addAllButton, 0, Qt::AlignLeading);
  auto* bankHost = new QWidget(in);
  bankColumn = new QVBoxLayout(bankHost);
  bankColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bankHost);
  column->addStretch();

  body = new PageBody(content, host->parentWidget());
  host->addWidget(body);

  savingLayer = new QWidget(this);
  savingLayer->setObjectName(QStringLiteral("savingLayer"));
  savingLayer->setAttribute(Qt::WA_StyledBackground);
  savingLayer->setStyleSheet(QStringLiteral("#savingLayer { background: rgba(0, 0, 0, 20); }"));
  auto* layerColumn = new QVBoxLayout(savingLayer);
  QFrame* savingCard = P::card(savingLayer, QStringLiteral("savingCard"));
  auto* savingRow = new QHBoxLayout(savingCard);
  savingRow->addWidget(P::spinner(savingCard));
  savingRow->addWidget(P::label(savingCard, QStringLiteral("جاري حفظ التغييرات..."), QStringLiteral("savingText")));
  layerColumn->addWidget(savingCard, 0, Qt::AlignCenter);
  savingLayer->hide();

  connect(examSearchField, &QLineEdit::textChanged, this, [this](const QString& text) {
    examSearch = text.trimmed().toLower();
    renderExamList();
  });
  connect(bankSearchField, &QLineEdit::textChanged, this, [this](const QString& text) {
    bankSearch = text.trimmed().toLower();
    renderBankList();
  });
  connect(addAllButton, &QPushButton::clicked, this, [this] { tx::detach(addAllVisibleQuestions(), "add all questions"); });
  P::addPullToRefresh(this, [this] { loadData(); });
  loadData();
}

void ExamQuestionsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  savingLayer->setGeometry(QRect(body->mapTo(this, QPoint()), body->size()));
}

void ExamQuestionsPage::loadData() { tx::detach(runLoad(), "exam questions load"); }

QCoro::Task<> ExamQuestionsPage::runLoad() {
  auto guard = alive.guard();
  const auto exams = examRepository;
  const auto bank = bankRepository;
  const quint64 token = loadGeneration.next();
  loading = true;
  errorText.reset();
  render();
  try {
    auto [copies, available] = co_await tx::whenAll(exams->getExamQuestions(examId), bank->getQuestionBankQuestions(courseId));
    if (!guard || !loadGeneration.isCurrent(token)) co_return;
    examQuestions = std::move(copies);
    bankQuestions = std::move(available);
  } catch (const std::exception& e) {
    if (!guard || !loadGeneration.isCurrent(token)) co_return;
    errorText = AppErrorMessage::safeMessage(e);
  }
  loading = false;
  render();
}

bool ExamQuestionsPage::isUsed(const QString& bankId) const {
  for (const Json& q : examQuestions) {
    const QString source = textOf(q, "source_question_id");
    if ((source.isEmpty() ? textOf(q, "id") : source) == bankId) return true;
  }
  return false;
}

JsonList ExamQuestionsPage::filteredExamQuestions() const {
  JsonList out;
  for (const Json& q : examQuestions)
    if (matches(q, examSearch)) out << q;
  return out;
}

JsonList ExamQuestionsPage::filteredAvailableQuestions() const {
  JsonList out;
  for (const Json& q : bankQuestions) {
    const QString id = textOf(q, "id");
    if (!id.isEmpty() && !isUsed(id) && matches(q, bankSearch)) out << q;
  }
  return out;
}

double ExamQuestionsPage::totalPoints() const {
  double sum = 0;
  for (const Json& q : examQuestions) sum += safeDouble(tx::field(q, "points"));
  return sum;
}

void ExamQuestionsPage::render() {
  refresh->setEnabled(!loading && !saving);
  if (loading) {
    body->showLoading();
    savingLayer->hide();
    return;
  }
  if (errorText) {
    body->showError(QStringLiteral("تعذر تحميل أسئلة الاختبار"),
                    errorText->isEmpty() ? QStringLiteral("حدث خطأ غير معروف.") : *errorText, [this] { loadData(); });
    savingLayer->hide();
    return;
  }
  body->showContent();
  countFigure->setText(QString::number(examQuestions.size()));
  pointsFigure->setText(formatNumber(totalPoints()));
  bankFigure->setText(QString::number(bankQuestions.size()));
  renderExamList();
  renderBankList();
  savingLayer->setGeometry(QRect(body->mapTo(this, QPoint()), body->size()));
  savingLayer->setVisible(saving);
  savingLayer->raise();
}

QWidget* ExamQuestionsPage::buildChips(QWidget* parent, const Json& question) {
  auto* row = new QWidget(parent);
  auto* chips = new QHBoxLayout(row);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->addWidget(P::chip(row, questionTypeLabel(tx::field(question, "question_type")), P::blue, QStringLiteral("typeChip")));
  chips->addWidget(P::chip(row, formatNumber(safeDouble(tx::field(question, "points"))) + QStringLiteral(" درجة"), P::teal,
                           QStringLiteral("pointsChip")));
  const QString difficulty = difficultyLabel(tx::field(question, "difficulty"));
  if (!difficulty.isEmpty()) chips->addWidget(P::chip(row, difficulty, P::deepPurple, QStringLiteral("difficultyChip")));
  chips->addStretch();
  return row;
}

namespace {
QLabel* questionText(QWidget* parent, const Json& question) {
  const QString text = textOf(question, "question_text").trimmed();
  QLabel* label = P::label(parent, text.isEmpty() ? QStringLiteral("سؤال بدون نص") : text, QStringLiteral("questionText"));
  label->setWordWrap(true);
  P::limitLines(label, 4);
  return label;
}
}  // namespace

QWidget* ExamQuestionsPage::buildExamCard(const Json& question, int position) {
  QFrame* card = P::card(examColumn->parentWidget(), QStringLiteral("examQuestionCard"));
  card->setProperty("questionId", textOf(question, "id"));
  auto* row = new QHBoxLayout(card);
  QLabel* badge = P::label(card, QString::number(position + 1), QStringLiteral("numberBadge"), 15, true, Qt::white);
  badge->setFixedSize(34, 34);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 17px; color: white; }").arg(P::blue.name()));
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->addWidget(questionText(card, question));
  col->addWidget(buildChips(card, question));
  row->addLayout(col, 1);

  const bool searching = !examSearch.isEmpty();
  const int last = int(examQuestions.size()) - 1;
  auto* controls = new QVBoxLayout;
  const auto arrow = [&](AppIcon glyph, const QString& tip, const QString& name, bool enabled, int to) {
    auto* b = new QToolButton(card);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setIcon(appIcon(glyph, palette().color(QPalette::WindowText)));
    b->setAutoRaise(true);
    b->setEnabled(enabled);
    connect(b, &QToolButton::clicked, this, [this, position, to] { tx::detach(moveQuestion(position, to), "move question"); });
    controls->addWidget(b);
  };
  arrow(AppIcon::ArrowUp, QStringLiteral("تحريك لأعلى"), QStringLiteral("moveUpButton"), position > 0 && !saving && !searching,
        position - 1);
  arrow(AppIcon::ArrowDown, QStringLiteral("تحريك لأسفل"), QStringLiteral("moveDownButton"),
        position < last && !saving && !searching, position + 1);
  auto* remove = P::iconButton(card, QStringLiteral("إزالة"), AppIcon::Delete, QStringLiteral("removeButton"), false);
  remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(P::red.name()));
  remove->setEnabled(!saving);
  connect(remove, &QPushButton::clicked, this, [this, question] { tx::detach(removeQuestion(question), "remove question"); });
  controls->addWidget(remove);
  row->addLayout(controls);
  return card;
}

QWidget* ExamQuestionsPage::buildBankCard(const Json& question) {
  QFrame* card = P::card(bankColumn->parentWidget(), QStringLiteral("bankQuestionCard"));
  card->setProperty("questionId", textOf(question, "id"));
  auto* row = new QHBoxLayout(card);
  QLabel* box = P::icon(card, QStringLiteral("help"), AppIcon::Quiz, P::green, 22);
  box->setFixedSize(40, 40);
  box->setAlignment(Qt::AlignCenter);
  box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(P::tint(P::green).name(QColor::HexArgb)));
  row->addWidget(box, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->addWidget(questionText(card, question));
  col->addWidget(buildChips(card, question));
  row->addLayout(col, 1);
  auto* add = P::iconButton(card, QStringLiteral("إضافة"), AppIcon::Add, QStringLiteral("addButton"));
  add->setEnabled(!saving);
  connect(add, &QPushButton::clicked, this, [this, question] { tx::detach(addQuestion(question), "add question"); });
  row->addWidget(add, 0, Qt::AlignVCenter);
  return card;
}

void ExamQuestionsPage::renderExamList() {
  P::clear(examColumn);
  examChip->setText(QString::number(examQuestions.size()));
  examChip->setVisible(!examQuestions.isEmpty());
  const JsonList shown = filteredExamQuestions();
  if (shown.isEmpty()) {
    examColumn->addWidget(emptyBox(examColumn->parentWidget(), AppIcon::Quiz, P::grey,
                                   QStringLiteral("لا توجد أسئلة في هذا الاختبار"),
                                   QStringLiteral("أضف أسئلة من بنك الأسئلة الموجود أدناه."), QStringLiteral("examEmptyBox")));
    return;
  }
  if (examSearch.isEmpty())
    examColumn->addWidget(P::label(examColumn->parentWidget(), QStringLiteral("يمكن استخدام الأسهم لتغيير ترتيب الأسئلة."),
                                   QStringLiteral("reorderHint"), 0, false, P::grey));
  // The number is the place in the whole list, also while a search hides others.
  for (int i = 0; i < examQuestions.size(); ++i)
    if (matches(examQuestions[i], examSearch)) examColumn->addWidget(buildExamCard(examQuestions[i], i));
}

void ExamQuestionsPage::renderBankList() {
  P::clear(bankColumn);
  bankChip->setText(QString::number(bankQuestions.size()));
  bankChip->setVisible(!bankQuestions.isEmpty());
  const JsonList shown = filteredAvailableQuestions();
  addAllButton->setVisible(!shown.isEmpty());
  addAllButton->setText(bankSearch.isEmpty() ? QStringLiteral("إضافة جميع الأسئلة المتاحة") : QStringLiteral("إضافة نتائج البحث"));
  addAllButton->setEnabled(!saving);
  if (shown.isEmpty()) {
    bankColumn->addWidget(emptyBox(
        bankColumn->parentWidget(), AppIcon::CheckCircle, P::green, QStringLiteral("لا توجد أسئلة متاحة للإضافة"),
        QStringLiteral("أضف أسئلة إلى بنك المقرر أولًا؛ الأسئلة المستخدمة سابقًا تبقى متاحة لإعادة الاستخدام."),
        QStringLiteral("bankEmptyBox")));
    return;
  }
  for (const Json& q : shown) bankColumn->addWidget(buildBankCard(q));
}

void ExamQuestionsPage::showSnack(const QString& text, const QColor& background) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, background);
}

void ExamQuestionsPage::setSaving(bool on) {
  saving = on;
  render();
}

QCoro::Task<> ExamQuestionsPage::addQuestion(Json bankQuestion) {
  auto guard = alive.guard();
  const auto repo = examRepository;
  const QString id = textOf(bankQuestion, "id");
  if (id.isEmpty()) {
    showSnack(QStringLiteral("تعذر تحديد رقم السؤال."), P::red);
    co_return;
  }
  if (saving) co_return;
  for (const Json& q : examQuestions)
    if (textOf(q, "id") == id || textOf(q, "source_question_id") == id) {
      showSnack(QStringLiteral("السؤال موجود بالفعل في هذا الاختبار."), QColor());
      co_return;
    }
  setSaving(true);
  try {
    co_await repo->addCopy(examId, bankQuestion, int(examQuestions.size()) + 1);
    if (!guard) co_return;
    co_await runLoad();
    if (!guard) co_return;
    showSnack(QStringLiteral("تمت إضافة السؤال إلى الاختبار."), P::green);
  } catch (const std::exception& e) {
    if (guard) showSnack(QStringLiteral("تعذر إضافة السؤال:\n") + AppErrorMessage::safeMessage(e), P::red);
  }
  if (guard) setSaving(false);
}

QCoro::Task<> ExamQuestionsPage::addAllVisibleQuestions() {
  auto guard = alive.guard();
  const auto repo = examRepository;
  if (saving) co_return;
  const JsonList shown = filteredAvailableQuestions();
  const int n = int(shown.size());
  if (n == 0) {
    showSnack(QStringLiteral("لا توجد أسئلة متاحة للإضافة."), QColor());
    co_return;
  }
  const bool yes = co_await teacherexams::confirm(this, QStringLiteral("addAllDialog"), QStringLiteral("إضافة الأسئلة"),
                                                  QStringLiteral("هل تريد إضافة ") + QString::number(n) +
                                                      QStringLiteral(" سؤالًا إلى الاختبار؟"),
                                                  QStringLiteral("إضافة"), AppIcon::Add);
  if (!guard || !yes) co_return;
  setSaving(true);
  int next = int(examQuestions.size()) + 1;
  try {
    for (const Json& q : shown) {
      if (textOf(q, "id").isEmpty()) continue;
      co_await repo->addCopy(examId, q, next);
      ++next;
    }
    if (!guard) co_return;
    co_await runLoad();
    if (!guard) co_return;
    showSnack(QStringLiteral("تمت إضافة ") + QString::number(n) + QStringLiteral(" سؤالًا إلى الاختبار."), P::green);
  } catch (const std::exception& e) {
    // The copies made so far stay; the lists show the earlier state until the next load.
    if (guard) showSnack(QStringLiteral("حدث خطأ أثناء إضافة الأسئلة:\n") + AppErrorMessage::safeMessage(e), P::red);
  }
  if (guard) setSaving(false);
}

QCoro::Task<> ExamQuestionsPage::removeQuestion(Json examQuestion) {
  auto guard = alive.guard();
  const auto repo = examRepository;
  const QString id = textOf(examQuestion, "id");
  if (id.isEmpty()) {
    showSnack(QStringLiteral("تعذر تحديد السؤال."), P::red);
    co_return;
  }
  if (saving) co_return;
  const bool yes = co_await teacherexams::confirm(
      this, QStringLiteral("removeQuestionDialog"), QStringLiteral("إزالة السؤال"),
      QStringLiteral("هل تريد إزالة هذا السؤال من الاختبار وإعادته إلى بنك الأسئلة؟"), QStringLiteral("إزالة"),
      AppIcon::Delete, true);
  if (!guard || !yes) co_return;
  setSaving(true);
  try {
    co_await repo->removeQuestion(examId, id);
    co_await normalizeSortOrder();
    if (!guard) co_return;
    co_await runLoad();
    if (!guard) co_return;
    showSnack(QStringLiteral("تمت إزالة السؤال وإعادته إلى بنك الأسئلة."), P::green);
  } catch (const std::exception& e) {
    if (guard) showSnack(QStringLiteral("تعذر إزالة السؤال:\n") + AppErrorMessage::safeMessage(e), P::red);
  }
  if (guard) setSaving(false);
}

QCoro::Task<> ExamQuestionsPage::normalizeSortOrder() {
  const auto repo = examRepository;
  const QString exam = examId;
  const JsonList rows = co_await repo->getExamQuestions(exam);
  int position = 1;
  for (const Json& row : rows) {
    const int p = position++;
    const QString id = textOf(row, "id");
    if (id.isEmpty()) continue;
    if (safeInt(tx::field(row, "sort_order")) != p) co_await repo->setSortOrder(exam, id, p);
  }
}

QCoro::Task<> ExamQuestionsPage::moveQuestion(int from, int to) {
  auto guard = alive.guard();
  if (saving || from < 0 || to < 0 || from >= examQuestions.size() || to >= examQuestions.size()) co_return;
  examQuestions.move(from, to);
  setSaving(true);
  std::optional<QString> failure;
  try {
    co_await saveCurrentOrder();
    if (guard) showSnack(QStringLiteral("تم حفظ ترتيب الأسئلة."), P::green);
  } catch (const std::exception& e) {
    failure = QStringLiteral("تعذر حفظ ترتيب الأسئلة:\n") + AppErrorMessage::safeMessage(e);
  }
  if (guard && failure) {
    // The order stored in the backend comes back.
    co_await runLoad();
    if (guard) showSnack(*failure, P::red);
  }
  if (guard) setSaving(false);
}

QCoro::Task<> ExamQuestionsPage::saveCurrentOrder() {
  const auto repo = examRepository;
  const QString exam = examId;
  const JsonList order = examQuestions;
  int position = 1;
  for (const Json& row : order) {
    const int p = position++;
    const QString id = textOf(row, "id");
    if (id.isEmpty()) continue;
    co_await repo->setSortOrder(exam, id, p);
  }
}
