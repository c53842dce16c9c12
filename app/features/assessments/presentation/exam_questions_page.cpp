/*
 * Shows one exam's questions next to the course's question bank and lets the user add, remove and
 * reorder them. A load fetches both lists together, indexes the exam's rows, and the render step
 * then fills the figures, the cards and the empty boxes from that state. Each change is built as a
 * task on the repositories and goes through one save routine, which raises the saving flag, runs
 * the write and lowers the flag again. That flag turns off the card buttons and guards the
 * starting of another change. The position and used-id index must be rebuilt whenever the exam's
 * list is replaced, since card numbers, arrows and the bank filter read it.
 */
#include "app/features/assessments/presentation/exam_questions_page.h"
#include "app/core/widgets/surface_style.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/core/widgets/write_action.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/exam_question_repository.h"
#include "app/features/assessments/data/question_record.h"
#include "app/features/assessments/data/question_repository.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;

}  // namespace

// ---- value readers ------------------------------------------------------------------------------

QString ExamQuestionsPage::formatNumber(double value) {
  // NaN and the infinities have no useful text on a mark chip or in the total, so they show as 0.
  if (!std::isfinite(value)) return QStringLiteral("0");
  // Whole numbers leave here without decimals, so the zero trimming below never sees them: 100
  // stays "100" instead of shrinking to "1".
  if (value == std::floor(value)) return QString::number(value, 'f', 0);
  // Two decimals at most, then the tail is trimmed: 2.5 gives "2.50" and then "2.5"; 2.999 rounds
  // to "3.00" and loses its zeros and then the point, leaving "3".
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  // A tiny negative such as -0.001 is rounded to "-0.00" and trimmed to "-0"; the sign is dropped
  // here.
  return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Turns a stored type into its label. An empty type gets the "not specified" text, and a value
// outside the table is shown as it is stored, so an unknown type stays visible on the card.
QString ExamQuestionsPage::questionTypeLabel(const QString& text) {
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

// An empty difficulty gives an empty label, which examQuestionChips takes as the sign to leave the
// chip out. The three known levels use the labels of QuestionRecord; another value passes through
// unchanged.
QString ExamQuestionsPage::difficultyLabel(const QString& text) {
  if (text.isEmpty()) return {};
  if (text == QuestionRecord::easy || text == QuestionRecord::medium || text == QuestionRecord::hard)
    return QuestionRecord::difficultyLabel(text);
  return text;
}

// Expects the search already trimmed and lower-cased, as the search field handlers in the
// constructor do; a capital letter in it would match nothing. The type and difficulty are compared
// as stored, not by the Arabic labels on the chips.
bool ExamQuestionsPage::matches(const QuestionRow& row, const QString& search) {
  if (search.isEmpty()) return true;
  for (const QString& text : {row.questionText(), row.type(), row.difficulty()})
    if (text.toLower().contains(search)) return true;
  return false;
}

// ---- page ---------------------------------------------------------------------------------------

namespace {

// The exam's copies and the course's bank, asked for together.
using ExamAndBank = std::pair<HeldRows<QuestionRow>, HeldRows<QuestionRow>>;

// Holds its own shared pointers and id copies, so a page closed during the wait does not take them
// away. Both lists come back as one value: if either request fails there is no pair, and the page
// never mixes a new exam list with an old bank.
QCoro::Task<ExamAndBank> loadExamAndBank(std::shared_ptr<ExamQuestionRepository> exams,
                                         std::shared_ptr<QuestionRepository> bank, QString examId, QString courseId) {
  auto [copies, available] =
      co_await tx::whenAll(exams->getExamQuestions(examId), bank->getQuestionBankQuestions(courseId));
  co_return ExamAndBank{std::move(copies), std::move(available)};
}

// Adds the copies one after another, giving the first the number next. An exception from one copy
// ends the loop, so the later ones are not tried.
QCoro::Task<> addCopies(std::shared_ptr<ExamQuestionRepository> repo, QString examId, HeldRows<QuestionRow> questions,
                        int next) {
  for (qsizetype at = 0; at < questions.size(); ++at) {
    if (questions.at(at).id().isEmpty()) continue;
    // The number moves on only after a copy is made, so a skipped row leaves no gap: with next at
    // 5 and the rows a, one without id, b, the copies get 5 and 6.
    co_await repo->addCopy(examId, questions.held(at), next);
    ++next;
  }
}

// Numbers the exam's rows 1, 2, 3... again, writing only the rows whose number changed.
QCoro::Task<> removeAndRenumber(std::shared_ptr<ExamQuestionRepository> repo, QString examId, QString questionId) {
  co_await repo->removeQuestion(examId, questionId);
  // The list is read again after the removal, so the numbering rests on the rows that remain in
  // the backend and not on the page's own list.
  const HeldRows<QuestionRow> rows = co_await repo->getExamQuestions(examId);
  int position = 1;
  for (const QuestionRow& row : rows) {
    // The place is counted before the id check, so a row without an id still uses up its number.
    // With rows numbered 1, 2, 3, 4 and the second removed, the row at 1 is left alone, 3 is
    // rewritten to 2 and 4 to 3.
    const int p = position++;
    const QString id = row.id();
    if (id.isEmpty()) continue;
    if (row.sortPosition() != p) co_await repo->setSortOrder(examId, id, p);
  }
}

// Writes the whole order as shown.
QCoro::Task<> saveOrder(std::shared_ptr<ExamQuestionRepository> repo, QString examId, HeldRows<QuestionRow> order) {
  int position = 1;
  for (const QuestionRow& row : order) {
    const int p = position++;
    const QString id = row.id();
    if (id.isEmpty()) continue;
    co_await repo->setSortOrder(examId, id, p);
  }
}

// A question whose text is empty or only spaces gets a placeholder, so its card still has a title.
QString examQuestionShownText(const QuestionRow& question) {
  const QString text = question.questionText().trimmed();
  return text.isEmpty() ? QStringLiteral("سؤال بدون نص") : text;
}

// The type, mark and difficulty chips of a card; a question without a difficulty has no
// difficulty chip at all.
QList<CardChipLook> examQuestionChips(const QuestionRow& question) {
  QList<CardChipLook> chips{
      {QStringLiteral("typeChip"), ExamQuestionsPage::questionTypeLabel(question.type()), P::blue},
      {QStringLiteral("pointsChip"),
       ExamQuestionsPage::formatNumber(question.pointsValue()) + QStringLiteral(" درجة"), P::teal}};
  const QString difficulty = ExamQuestionsPage::difficultyLabel(question.difficulty());
  if (!difficulty.isEmpty()) chips << CardChipLook{QStringLiteral("difficultyChip"), difficulty, P::deepPurple};
  return chips;
}

// The key that ties a card to its question: the button handlers get a row of the filtered list and
// turn it back into this id through keyAt.
QString examQuestionKey(const QuestionRow& question) { return question.id(); }

}  // namespace

ExamQuestionsPage::ExamQuestionsPage(AppServices& services, QString examId, QString examTitle, QString courseId,
                                     QString courseTitle, QWidget* parent)
    : QWidget(parent),
      examRepository(services.get<ExamQuestionRepository>()),
      bankRepository(services.get<QuestionRepository>()),
      examId(std::move(examId)),
      examTitle(std::move(examTitle)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("ExamQuestionsPage"),
                                           .title = QStringLiteral("إدارة أسئلة الاختبار"),
                                           .reload = [this] { loadData(); }});
  refresh = frame.refresh;

  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("examQuestionsList"));
  body->setContent(list.scroll);
  QVBoxLayout* column = list.column;
  QWidget* in = list.content;

  // Exam header.
  QFrame* header = P::card(in, QStringLiteral("examHeader"));
  auto* hrow = new QHBoxLayout(header);
  QLabel* box = CardParts::iconTile(header, QStringLiteral("assignment"), AppIcon::Assignment, P::blue, 28, 52, 12);
  hrow->addWidget(box);
  auto* htexts = new QVBoxLayout;
  // The parameters of the same names were moved from in the initializer list, so the members must
  // be read through this-> here and for the course line below.
  QLabel* title = P::label(header, this->examTitle, QStringLiteral("examTitle"), 18, true);
  title->setWordWrap(true);
  htexts->addWidget(title);
  if (!this->courseTitle.trimmed().isEmpty())
    htexts->addWidget(P::label(header, QStringLiteral("المقرر: ") + this->courseTitle, QStringLiteral("courseLine"), 0,
                               false, P::grey));
  htexts->addWidget(P::label(header, QStringLiteral("إدارة وترتيب أسئلة الاختبار"), {}, 0, false, P::grey));
  hrow->addLayout(htexts, 1);
  column->addWidget(header);

  // The names given here are the keys render() uses to set the values; a renamed tile must be
  // renamed there too. The figures start without a value until the first load is in.
  figures =
      new SummaryTiles({{QStringLiteral("questionCountFigure"), QStringLiteral("عدد الأسئلة"), P::blue, std::nullopt},
                        {QStringLiteral("totalPointsFigure"), QStringLiteral("مجموع الدرجات"), P::blue, std::nullopt},
                        {QStringLiteral("bankCountFigure"), QStringLiteral("المتاح للبنك"), P::blue, std::nullopt}},
                       in, 22);
  figures->showAsCards();
  column->addWidget(figures);

  // Builds a heading row and hands its count chip back through the reference, so that
  // renderExamList and renderBankList can set the number later. The chip starts with no text.
  const auto sectionHeading = [&](AppIcon glyph, const QString& kind, const QString& text, QLabel*& chip,
                                  const QString& chipName) {
    auto* row = new QHBoxLayout;
    row->addWidget(P::icon(in, kind, glyph, P::blue, 22));
    row->addWidget(P::label(in, text, {}, 17, true));
    chip = P::chip(in, {}, P::blue, chipName);
    row->addWidget(chip);
    row->addStretch();
    column->addLayout(row);
  };
  const auto emptyBox = [&](AppIcon glyph, const QColor& color, const QString& title, const QString& text,
                            const QString& name) {
    QFrame* box = P::card(in, name);
    auto* col = new QVBoxLayout(box);
    col->addWidget(P::icon(box, QStringLiteral("empty"), glyph, color, 36), 0, Qt::AlignHCenter);
    QLabel* t = P::label(box, title, QStringLiteral("emptyTitle"), 0, true);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    QLabel* l = P::label(box, text, QStringLiteral("emptyText"), 0, false, P::grey);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    col->addWidget(l);
    // Hidden at first, so that no "nothing here" box stands before the lists are known; the two
    // list renderers decide when it shows.
    box->hide();
    column->addWidget(box);
    return box;
  };

  // The exam's questions.
  sectionHeading(AppIcon::Checklist, QStringLiteral("format_list_numbered"), QStringLiteral("أسئلة الاختبار"), examChip,
                 QStringLiteral("examCountChip"));
  examSearchField = new SearchField(QStringLiteral("examSearchField"), QStringLiteral("بحث في أسئلة الاختبار..."), in);
  column->addWidget(examSearchField);
  examEmptyBox = emptyBox(AppIcon::Quiz, P::grey, QStringLiteral("لا توجد أسئلة في هذا الاختبار"),
                          QStringLiteral("أضف أسئلة من بنك الأسئلة الموجود أدناه."), QStringLiteral("examEmptyBox"));
  reorderHint = P::label(in, QStringLiteral("يمكن استخدام الأسهم لتغيير ترتيب الأسئلة."), QStringLiteral("reorderHint"),
                         0, false, P::grey);
  reorderHint->hide();
  column->addWidget(reorderHint);
  // A bank grows with the course: the lists paint the cards on screen instead of holding a widget
  // per question.
  examCards =
      new InfoCardList(in, QStringLiteral("examQuestionCards"),
                       new InfoCardModel(overViews<QuestionRow>([this](const QuestionRow& q) { return examLook(q); }), nullptr,
                                         overViews<QuestionRow>(&examQuestionKey)));
  examCards->growWithRows();
  column->addWidget(examCards);
  // The row counts within the filtered cards, so it is turned into an id first and the id into a
  // place in the full exam list. An arrow on the third question gives from 2 and to 1 or 3; an id
  // no longer in the exam gives -1, which moveQuestion turns down.
  connect(examCards, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    const QString id = examCards->cards()->keyAt(row);
    if (name == QStringLiteral("removeButton")) return tx::detach(removeQuestion(id), "remove question");
    // The arrows move the question from where it stands at the time of the press.
    const int from = positionOf(id);
    const int step = name == QStringLiteral("moveUpButton") ? -1 : 1;
    tx::detach(moveQuestion(from, from + step), "move question");
  });

  // The bank.
  sectionHeading(AppIcon::Book, QStringLiteral("library_books"), QStringLiteral("أسئلة بنك المقرر المتاحة"), bankChip,
                 QStringLiteral("bankCountChip"));
  bankSearchField = new SearchField(QStringLiteral("bankSearchField"), QStringLiteral("ابحث في بنك الأسئلة..."), in);
  column->addWidget(bankSearchField);
  addAllButton = P::iconButton(in, {}, AppIcon::Add, QStringLiteral("addAllButton"), false);
  column->addWidget(addAllButton, 0, Qt::AlignLeading);
  bankEmptyBox =
      emptyBox(AppIcon::CheckCircle, P::green, QStringLiteral("لا توجد أسئلة متاحة للإضافة"),
               QStringLiteral("أضف أسئلة إلى بنك المقرر أولًا؛ الأسئلة المستخدمة سابقًا تبقى متاحة لإعادة الاستخدام."),
               QStringLiteral("bankEmptyBox"));
  bankCards =
      new InfoCardList(in, QStringLiteral("bankQuestionCards"),
                       new InfoCardModel(overViews<QuestionRow>([this](const QuestionRow& q) { return bankLook(q); }), nullptr,
                                         overViews<QuestionRow>(&examQuestionKey)));
  bankCards->growWithRows();
  column->addWidget(bankCards);
  // Bank cards have a single button, so its name need not be looked at.
  connect(bankCards, &InfoCardList::buttonActivated, this,
          [this](int row, const QString&) { tx::detach(addQuestion(bankCards->cards()->keyAt(row)), "add question"); });
  column->addStretch();

  // The layer is a child of the page and belongs to no layout, so it can lie over the body;
  // placeSavingLayer has to set its geometry by hand.
  savingLayer = new QWidget(this);
  savingLayer->setObjectName(QStringLiteral("savingLayer"));
  savingLayer->setAttribute(Qt::WA_StyledBackground);
  SurfaceStyle::apply(savingLayer, {.ground = QColor(0, 0, 0, 20)});
  auto* layerColumn = new QVBoxLayout(savingLayer);
  QFrame* savingCard = P::card(savingLayer, QStringLiteral("savingCard"));
  auto* savingRow = new QHBoxLayout(savingCard);
  savingRow->addWidget(P::spinner(savingCard));
  savingRow->addWidget(P::label(savingCard, QStringLiteral("جاري حفظ التغييرات..."), QStringLiteral("savingText")));
  layerColumn->addWidget(savingCard, 0, Qt::AlignCenter);
  savingLayer->hide();

  // Searching works on the rows already loaded and redraws just this list. The text is trimmed and
  // lower-cased once here, in the form matches() needs.
  connect(examSearchField, &SearchField::searchChanged, this, [this](const QString& text) {
    examSearch = text.trimmed().toLower();
    renderExamList();
  });
  connect(bankSearchField, &SearchField::searchChanged, this, [this](const QString& text) {
    bankSearch = text.trimmed().toLower();
    renderBankList();
  });
  connect(addAllButton, &QPushButton::clicked, this,
          [this] { tx::detach(addAllVisibleQuestions(), "add all questions"); });
  // Created after the widgets because its callback is render(), which touches nearly all of them,
  // and before loadData(), which starts the request through it.
  load = new PageLoad(this, [this] { render(); });
  loadData();
}

bool ExamQuestionsPage::isLoading() const { return load->isBusy(); }

void ExamQuestionsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSavingLayer();
}

// Covers exactly the body, with its corner translated into page coordinates. Called on each resize
// and again from render(), before the layer is shown, so the geometry follows the body.
void ExamQuestionsPage::placeSavingLayer() {
  savingLayer->setGeometry(QRect(body->mapTo(this, QPoint()), body->size()));
}

void ExamQuestionsPage::loadData() {
  load->start<ExamAndBank>(
      loadExamAndBank(examRepository, bankRepository, examId, courseId),
      [this](ExamAndBank lists) {
        // Both lists are replaced before the index is built, as the index must describe the new
        // exam rows. A failed load changes only errorText, leaving the earlier lists in memory,
        // and the next successful load clears it.
        examQuestions = std::move(lists.first);
        bankQuestions = std::move(lists.second);
        indexExam();
        errorText.reset();
      },
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

// Builds the two lookups the cards and filters depend on: the place of each exam question by id,
// and the bank ids this exam already uses. It must run after each replacement of examQuestions, or
// badges and arrows would follow the old order.
void ExamQuestionsPage::indexExam() {
  examPositions.clear();
  usedBankIds.clear();
  examPositions.reserve(examQuestions.size());
  for (int i = 0; i < examQuestions.size(); ++i) {
    const QString id = examQuestions.at(i).id();
    // The first of two copies with one id keeps the place, as a search from the top would find.
    examPositions.insert(id, examPositions.value(id, i));
    const QString source = examQuestions.at(i).sourceQuestionId();
    // A copy counts under the bank question it came from; a row without a source counts under its
    // own id. A copy c1 made from b7 therefore marks b7 as used, and b7 drops out of the available
    // list.
    usedBankIds.insert(source.isEmpty() ? id : source);
  }
}

bool ExamQuestionsPage::isUsed(const QString& bankId) const { return usedBankIds.contains(bankId); }

// Zero-based place in the whole exam, or -1 for an unknown id; callers must allow for the -1.
int ExamQuestionsPage::positionOf(const QString& examQuestionId) const {
  return examPositions.value(examQuestionId, -1);
}

// Returns the held row, which addCopy takes, and not a bare view of it. None means the id is not
// in the bank as last loaded.
std::optional<Held<QuestionRow>> ExamQuestionsPage::bankQuestionOf(const QString& id) const {
  for (qsizetype at = 0; at < bankQuestions.size(); ++at)
    if (bankQuestions.at(at).id() == id) return bankQuestions.held(at);
  return std::nullopt;
}

HeldRows<QuestionRow> ExamQuestionsPage::filteredExamQuestions() const {
  return examQuestions.filtered([this](const QuestionRow& q) { return matches(q, examSearch); });
}

// What the bank section offers: questions with an id, not yet in this exam, that match the bank
// search. "Add all" takes the same list, so what it adds is what the cards show.
HeldRows<QuestionRow> ExamQuestionsPage::filteredAvailableQuestions() const {
  return bankQuestions.filtered([this](const QuestionRow& q) {
    const QString id = q.id();
    return !id.isEmpty() && !isUsed(id) && matches(q, bankSearch);
  });
}

// Sums the whole exam, so a search does not change the total.
double ExamQuestionsPage::totalPoints() const {
  double sum = 0;
  for (const QuestionRow& q : examQuestions) sum += q.pointsValue();
  return sum;
}

// Draws one of three states: loading, error or content. The loading branch returns before it
// reaches the saving layer, so a layer that is up when a reload starts stays up until a later pass
// hides it.
void ExamQuestionsPage::render() {
  refresh->setEnabled(!load->isBusy() && !saving);
  if (load->isBusy()) {
    // A reload over shown lists keeps them (scroll position, search text) until the answer is in.
    if (body->current() != body->content()) body->showLoading();
    return;
  }
  if (errorText) {
    body->showError(QStringLiteral("تعذر تحميل أسئلة الاختبار"),
                    errorText->isEmpty() ? QStringLiteral("حدث خطأ غير معروف.") : *errorText, [this] { loadData(); });
    // The layer lies over the body, so it is taken away here or it could cover the error text and
    // its retry.
    savingLayer->hide();
    return;
  }
  body->showContent();
  figures->setValue(QStringLiteral("questionCountFigure"), QString::number(examQuestions.size()));
  figures->setValue(QStringLiteral("totalPointsFigure"), formatNumber(totalPoints()));
  figures->setValue(QStringLiteral("bankCountFigure"), QString::number(bankQuestions.size()));
  renderExamList();
  renderBankList();
  placeSavingLayer();
  savingLayer->setVisible(saving);
  savingLayer->raise();
}

InfoCardLook ExamQuestionsPage::examLook(const QuestionRow& question) const {
  InfoCardLook look;
  // The number is the place in the whole list, also while a search hides others.
  const int position = positionOf(question.id());
  // Badges count from 1: the row at index 6 shows 7 even when a search leaves it as the only card.
  look.badge = QString::number(position + 1);
  look.accent = P::blue;
  look.title = examQuestionShownText(question);
  look.titleBold = false;
  look.titleLines = 4;
  look.chips = examQuestionChips(question);
  // The arrows rest while a search is on, because a card's neighbours on screen need not be its
  // neighbours in the exam. They also stop at the ends: in a list of 5, index 0 cannot go up and
  // index 4 cannot go down.
  const bool still = !saving && examSearch.isEmpty();
  look.buttons = {{.name = QStringLiteral("moveUpButton"),
                   .text = QStringLiteral("تحريك لأعلى"),
                   .icon = AppIcon::ArrowUp,
                   .enabled = still && position > 0,
                   .iconOnly = true},
                  {.name = QStringLiteral("moveDownButton"),
                   .text = QStringLiteral("تحريك لأسفل"),
                   .icon = AppIcon::ArrowDown,
                   .enabled = still && position >= 0 && position < int(examQuestions.size()) - 1,
                   .iconOnly = true},
                  {.name = QStringLiteral("removeButton"),
                   .text = QStringLiteral("إزالة"),
                   .icon = AppIcon::Delete,
                   .color = P::red,
                   .enabled = !saving}};
  look.buttonsAtEnd = true;
  return look;
}

// Bank questions have no order within the exam, so these cards carry an icon tile where the exam
// cards carry a number, and a single add button.
InfoCardLook ExamQuestionsPage::bankLook(const QuestionRow& question) const {
  InfoCardLook look;
  look.tile = true;
  look.tileIcon = AppIcon::Quiz;
  look.accent = P::green;
  look.title = examQuestionShownText(question);
  look.titleBold = false;
  look.titleLines = 4;
  look.chips = examQuestionChips(question);
  look.buttons = {{.name = QStringLiteral("addButton"),
                   .text = QStringLiteral("إضافة"),
                   .icon = AppIcon::Add,
                   .color = P::blue,
                   .filled = true,
                   .enabled = !saving}};
  look.buttonsAtEnd = true;
  return look;
}

void ExamQuestionsPage::renderExamList() {
  // The chip counts the whole exam, while the cards below it follow the search.
  examChip->setText(QString::number(examQuestions.size()));
  examChip->setVisible(!examQuestions.isEmpty());
  const HeldRows<QuestionRow> shown = filteredExamQuestions();
  examCards->cards()->setRows(shown, examSearch);
  examEmptyBox->setVisible(shown.isEmpty());
  // The hint about the arrows goes away during a search, in step with examLook, which disables
  // them then.
  reorderHint->setVisible(!shown.isEmpty() && examSearch.isEmpty());
}

void ExamQuestionsPage::renderBankList() {
  bankChip->setText(QString::number(bankQuestions.size()));
  bankChip->setVisible(!bankQuestions.isEmpty());
  const HeldRows<QuestionRow> shown = filteredAvailableQuestions();
  addAllButton->setVisible(!shown.isEmpty());
  // The label follows the search because the button adds only the questions on show: all available
  // ones without a search, otherwise the results.
  addAllButton->setText(bankSearch.isEmpty() ? QStringLiteral("إضافة جميع الأسئلة المتاحة")
                                             : QStringLiteral("إضافة نتائج البحث"));
  addAllButton->setEnabled(!saving);
  bankCards->cards()->setRows(shown, bankSearch);
  bankEmptyBox->setVisible(shown.isEmpty());
}

void ExamQuestionsPage::showSnack(const QString& text, const QColor& background) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, background);
}

// The flag must not be set without a render: the refresh button, the card buttons, "add all" and
// the layer all take their state from it.
void ExamQuestionsPage::setSaving(bool on) {
  saving = on;
  render();
}

// The common path of all four changes. The caller checks the saving flag first and passes a task
// that carries the write; the flag stays up for the whole wait. Returns whether the write went
// through, which moveQuestion uses to undo its early change on screen.
QCoro::Task<bool> ExamQuestionsPage::save(QCoro::Task<> change, QString successText, QString failureLead, bool reload) {
  QPointer<ExamQuestionsPage> self(this);
  setSaving(true);
  // No control is named and the busy text is empty, because the page shows progress with its own
  // saving layer.
  WriteSpec spec{.control = nullptr,
                 .busyText = {},
                 .successText = {std::move(successText), P::green},
                 .failureLead = {std::move(failureLead), P::red},
                 .reload = {}};
  // Reordering passes false, since the list already shows the new order; adding and removing need
  // the rows as the backend now has them.
  if (reload) spec.reload = [this] { loadData(); };
  const bool done = co_await runWrite(this, std::move(change), std::move(spec));
  // The page may be closed while the write runs, so the guarded pointer is tested before a member
  // is touched; done is a local and can be returned either way.
  if (self) setSaving(false);
  co_return done;
}

QCoro::Task<> ExamQuestionsPage::addQuestion(QString bankId) {
  const auto bankQuestion = bankQuestionOf(bankId);
  if (bankId.isEmpty() || !bankQuestion) {
    showSnack(QStringLiteral("تعذر تحديد رقم السؤال."), P::red);
    co_return;
  }
  if (saving) co_return;
  // The list can have changed since the card was drawn, so a duplicate is looked for again here,
  // both by the row's own id and by the id of its source.
  for (const QuestionRow& q : examQuestions)
    if (q.id() == bankId || q.sourceQuestionId() == bankId) {
      showSnack(QStringLiteral("السؤال موجود بالفعل في هذا الاختبار."), QColor());
      co_return;
    }
  // The copy goes to the end: an exam of 4 questions gives it number 5. The result of addCopy is
  // dropped because save() takes a task without a value.
  QCoro::Task<> change = discardResult(examRepository->addCopy(examId, *bankQuestion, int(examQuestions.size()) + 1));
  QString done = QStringLiteral("تمت إضافة السؤال إلى الاختبار.");
  QString lead = QStringLiteral("تعذر إضافة السؤال:\n");
  co_await save(std::move(change), std::move(done), std::move(lead), true);
}

QCoro::Task<> ExamQuestionsPage::addAllVisibleQuestions() {
  QPointer<ExamQuestionsPage> self(this);
  if (saving) co_return;
  // The list is fixed before the dialog opens, so the number asked about, the questions added and
  // the number in the success text agree even if the lists change while the dialog is up.
  const HeldRows<QuestionRow> shown = filteredAvailableQuestions();
  const int n = int(shown.size());
  if (n == 0) {
    showSnack(QStringLiteral("لا توجد أسئلة متاحة للإضافة."), QColor());
    co_return;
  }
  ConfirmSpec question{
      .name = QStringLiteral("addAllDialog"),
      .title = QStringLiteral("إضافة الأسئلة"),
      .text = QStringLiteral("هل تريد إضافة ") + QString::number(n) + QStringLiteral(" سؤالًا إلى الاختبار؟"),
      .confirmText = QStringLiteral("إضافة"),
      .confirmIcon = AppIcon::Add};
  const bool yes = co_await askConfirm(this, std::move(question));
  // Three things may have happened during the dialog: the page was closed, the user declined, or
  // another change began. The page pointer comes first, as saving is a member and must not be read
  // once the page is gone.
  if (!self || !yes || saving) co_return;
  // The copies made before a failure stay; the lists show the earlier state until the next load.
  QCoro::Task<> change = addCopies(examRepository, examId, shown, int(examQuestions.size()) + 1);
  QString done = QStringLiteral("تمت إضافة ") + QString::number(n) + QStringLiteral(" سؤالًا إلى الاختبار.");
  QString lead = QStringLiteral("حدث خطأ أثناء إضافة الأسئلة:\n");
  co_await save(std::move(change), std::move(done), std::move(lead), true);
}

QCoro::Task<> ExamQuestionsPage::removeQuestion(QString examQuestionId) {
  QPointer<ExamQuestionsPage> self(this);
  if (examQuestionId.isEmpty()) {
    showSnack(QStringLiteral("تعذر تحديد السؤال."), P::red);
    co_return;
  }
  if (saving) co_return;
  ConfirmSpec question{.name = QStringLiteral("removeQuestionDialog"),
                       .title = QStringLiteral("إزالة السؤال"),
                       .text = QStringLiteral("هل تريد إزالة هذا السؤال من الاختبار وإعادته إلى بنك الأسئلة؟"),
                       .confirmText = QStringLiteral("إزالة"),
                       .confirmIcon = AppIcon::Delete,
                       .destructive = true};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes || saving) co_return;
  // Only the exam's row is removed; the bank is not written. The question shows up in the bank
  // section again after the reload, when the rebuilt index no longer has its id as used.
  QCoro::Task<> change = removeAndRenumber(examRepository, examId, examQuestionId);
  QString done = QStringLiteral("تمت إزالة السؤال وإعادته إلى بنك الأسئلة.");
  QString lead = QStringLiteral("تعذر إزالة السؤال:\n");
  co_await save(std::move(change), std::move(done), std::move(lead), true);
}

QCoro::Task<> ExamQuestionsPage::moveQuestion(int from, int to) {
  QPointer<ExamQuestionsPage> self(this);
  // The range check covers both the -1 of an unknown id and a step past either end, for instance
  // from 0 to -1 or from 4 to 5 in a list of 5.
  if (saving || from < 0 || to < 0 || from >= examQuestions.size() || to >= examQuestions.size()) co_return;
  // The list shows the new order at once; the cards move, they are not built again.
  examQuestions = ExamQuestionRepository::moved(examQuestions, from, to);
  // Needed before save(), which renders at once: the cards read their numbers and arrow states
  // from this index.
  indexExam();
  QCoro::Task<> change = saveOrder(examRepository, examId, examQuestions);
  QString done = QStringLiteral("تم حفظ ترتيب الأسئلة.");
  QString lead = QStringLiteral("تعذر حفظ ترتيب الأسئلة:\n");
  // No reload on success. Moving c up in a, b, c shows a, c, b straight away, and the write stores
  // them as 1, 2, 3.
  const bool saved = co_await save(std::move(change), std::move(done), std::move(lead), false);
  // The order stored in the backend comes back.
  if (self && !saved) loadData();
}
