/*
 * Shows one course's question bank and lets a teacher filter, tick, edit, delete and print its
 * questions. Rows travel one way: load_ fetches them, render() filters them into shown, and the
 * card grid builds its cards from shown by index. The search and drop-down handlers change a
 * filter member and call render(), while ticks live apart in selectedIds and so outlast filtering
 * and reloading. Changes to a question are not made in the held rows; they end in a fresh
 * loadQuestions(). The constructor has to build the widgets before it creates load_ and starts the
 * first load, because render() uses both.
 */
#include "app/features/assessments/presentation/question_bank_page.h"
#include "app/core/widgets/surface_style.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/card_grid.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/floating_button.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/network_image.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/question_record.h"
#include "app/features/assessments/data/question_repository.h"
#include "app/features/assessments/presentation/question_editor_page.h"
#include "app/features/assessments/services/question_pdf_service.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

namespace {
using P = PageKit;

const QString kMedium = QStringLiteral("medium");

// One exporter shared by every page, created on first use. It is returned by reference so that
// setExporter() can assign into it; while it is empty, runExporter() falls back to
// QuestionPdfService.
QuestionBankPage::Exporter& exporterSlot() {
  static QuestionBankPage::Exporter exporter;
  return exporter;
}

// The title and rows are taken by value because this is a coroutine: the parameters are kept in
// its frame across the awaits, where references to the caller's objects could be left dangling.
QCoro::Task<> runExporter(tx::docs::DocumentOutput* output, QString courseTitle, HeldRows<QuestionRow> rows,
                          bool includeAnswers,
                          QString sheetTitle) {
  // A copy, not a reference: if setExporter() replaces the slot while this export is suspended,
  // the function object that is still running must stay alive until it finishes.
  const QuestionBankPage::Exporter exporter = exporterSlot();
  if (exporter) {
    co_await exporter(courseTitle, std::move(rows), includeAnswers, sheetTitle);
  } else {
    // The sheet is laid from the rows as they were read.
    co_await QuestionPdfService::exportQuestions(output, courseTitle, std::move(rows), includeAnswers, sheetTitle);
  }
}

// Shown as stored, except the three known levels; a missing level reads as medium.
QString difficultyChipText(const QuestionRow& question) {
  // A known stored value such as "hard" is swapped for its display label; a value outside the
  // known levels falls through the loop and is shown unchanged.
  const QString value = question.difficultyOr(kMedium);
  for (const auto& level : QuestionRecord::difficulties())
    if (level.value == value) return level.label;
  return value;
}

// Each formula marker kept left to right inside the Arabic line, as it is typed: not isolated,
// its brackets would take the line's direction and turn around. The stored text is not changed.
QString isolateFormulas(const QString& text) {
  // Walks the matches once, with from marking the end of the last copied piece. With one marker at
  // positions 5 to 12, it copies characters 0 to 4, then the wrapped marker, then everything from
  // 12 on. A text without markers comes back with the same content.
  QString out;
  qsizetype from = 0;
  auto it = QuestionRecord::mathMarker().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They have to stay paired, or the
    // forced direction would run on into the text that follows the formula.
    out += QChar(0x2066) + m.captured(0) + QChar(0x2069);
    from = m.capturedEnd();
  }
  return out + text.mid(from);
}

QPushButton* cardAction(QWidget* card, const QString& text, AppIcon icon, const QString& name, const QColor& color) {
  QPushButton* button = P::iconButton(card, text, icon, name, false);
  button->setProperty("variant", "text");
  // Replaces the icon set by P::iconButton() with one drawn in the action's own colour, so that
  // icon and text match.
  button->setIcon(appIcon(icon, color, 20));
  SurfaceStyle::apply(button, {.radius = 14, .text = color});
  return button;
}

// A caption over a field that `make` makes in the box (a styled widget moved to another parent is
// styled again).
template <typename Make>
QWidget* labeled(QWidget* parent, const QString& caption, Make make) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(P::label(box, caption, {}, 13, true));
  col->addWidget(make(box));
  return box;
}

// The label is what the teacher reads and the value is stored as item data, which the filter
// handlers read back with currentData(). The stored values must therefore be spelled exactly as in
// the rows, since filterQuestions() compares them with ==.
QComboBox* dropDown(QWidget* parent, const QString& name, const QList<QPair<QString, QString>>& entries) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const auto& [label, value] : entries) box->addItem(label, value);
  return box;
}

}  // namespace

void QuestionBankPage::setExporter(Exporter exporter) { exporterSlot() = std::move(exporter); }

HeldRows<QuestionRow> QuestionBankPage::filterQuestions(const HeldRows<QuestionRow>& questions,
                                                        const QString& searchQuery, const QString& typeFilter,
                                                        const QString& difficultyFilter) {
  // Both sides are lowered, so a typed "  Cell " becomes "cell" and matches a question containing
  // "CELL". The tests are joined with and: a row has to pass the search, the type and the
  // difficulty, and an empty criterion lets every row through.
  const QString query = searchQuery.trimmed().toLower();
  return questions.filtered([&](const QuestionRow& row) {
    if (!query.isEmpty() && !row.questionText().toLower().contains(query)) return false;
    if (!typeFilter.isEmpty() && row.type() != typeFilter) return false;
    // A missing level matches none of the chosen ones (although its chip reads medium).
    return difficultyFilter.isEmpty() || (row.hasDifficulty() && row.difficulty() == difficultyFilter);
  });
}

// The parameters have the same names as the members, so inside this body courseId and courseTitle
// mean the arguments that were just moved from. Code that needs the values belongs in a member
// function, as in buildCourseHeader(), or must go through this->.
QuestionBankPage::QuestionBankPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      services(services),
      repository(services.get<QuestionRepository>()),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("QuestionBankPage"),
                                           .title = QStringLiteral("بنك الأسئلة"),
                                           .reload = [this] { loadQuestions(); }});
  const ScrollColumn list = scrollColumn(frame.host->parentWidget(), QStringLiteral("questionBankList"));
  frame.host->addWidget(list.scroll);
  QVBoxLayout* column = list.column;
  QWidget* content = list.content;
  column->addWidget(buildCourseHeader(content));
  column->addWidget(buildFilters(content));
  column->addWidget(buildExportPanel(content));
  column->addWidget(buildBody(content));
  column->addStretch();

  addButton = P::iconButton(this, QStringLiteral("إضافة سؤال"), AppIcon::Add, QStringLiteral("addQuestionButton"));
  connect(addButton, &QPushButton::clicked, this, [this] { tx::detach(openEditor(std::nullopt), "add question"); });
  // Created after the widgets, including addButton, because its callback is render(), which shows,
  // hides and positions them. Until this line load_ is null and isLoading() answers true.
  load_ = new HeldRowsLoad<QuestionRow>(this, [this] { render(); });
  loadQuestions();
}

// ---- parts --------------------------------------------------------------------------------------

QWidget* QuestionBankPage::buildCourseHeader(QWidget* parent) {
  QFrame* header = P::card(parent, QStringLiteral("courseHeader"));
  auto* row = new QHBoxLayout(header);
  const QColor accent = palette().color(QPalette::Highlight);
  QLabel* box = CardParts::iconTile(header, QStringLiteral("quiz"), AppIcon::Quiz, accent, 28, 52, 12);
  row->addWidget(box);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(
      P::label(header, QStringLiteral("بنك أسئلة المقرر"), QStringLiteral("headerCaption"), 12, false, P::grey));
  QLabel* title = P::label(header, courseTitle, QStringLiteral("courseTitle"), 17, true);
  P::limitLines(title, 2);
  texts->addWidget(title);
  row->addLayout(texts, 1);
  return header;
}

QWidget* QuestionBankPage::buildFilters(QWidget* parent) {
  filtersCard = P::card(parent, QStringLiteral("filters"));
  auto* col = new QVBoxLayout(filtersCard);
  col->setSpacing(10);
  // Filled in by the lambda below. labeled() calls that lambda before it returns, so capturing
  // this local by reference is valid and search is set by the time it is connected.
  SearchField* search = nullptr;
  col->addWidget(labeled(filtersCard, QStringLiteral("البحث في الأسئلة"), [&search](QWidget* box) {
    search = new SearchField(QStringLiteral("searchField"), QStringLiteral("اكتب جزءًا من نص السؤال..."), box);
    return search;
  }));
  searchField = search;
  connect(search, &SearchField::searchChanged, this, [this](const QString& text) {
    searchQuery = text;
    render();
  });

  // Starts stacked; eventFilter() turns it into a row once the card is wide enough. It has no
  // parent until col->addLayout() below takes ownership of it.
  dropDowns = new QBoxLayout(QBoxLayout::TopToBottom);
  dropDowns->setSpacing(10);
  dropDowns->addWidget(labeled(filtersCard, QStringLiteral("نوع السؤال"),
                               [this](QWidget* box) {
                                 typeBox =
                                     dropDown(box, QStringLiteral("typeFilter"),
                                              {{QStringLiteral("كل الأنواع"), QString()},
                                               {QStringLiteral("اختيار من متعدد"), QStringLiteral("multiple_choice")},
                                               {QStringLiteral("صح أو خطأ"), QStringLiteral("true_false")},
                                               {QStringLiteral("إجابة قصيرة"), QStringLiteral("short_answer")},
                                               {QStringLiteral("سؤال مقالي"), QStringLiteral("essay")}});
                                 return typeBox;
                               }),
                       1);
  dropDowns->addWidget(labeled(filtersCard, QStringLiteral("الصعوبة"),
                               [this](QWidget* box) {
                                 difficultyBox = dropDown(box, QStringLiteral("difficultyFilter"),
                                                          {{QStringLiteral("كل المستويات"), QString()},
                                                           {QStringLiteral("سهل"), QStringLiteral("easy")},
                                                           {QStringLiteral("متوسط"), QStringLiteral("medium")},
                                                           {QStringLiteral("صعب"), QStringLiteral("hard")}});
                                 return difficultyBox;
                               }),
                       1);
  // Connected after the boxes are filled on purpose. Adding the first item moves a combo box from
  // index -1 to 0 and emits currentIndexChanged; were the handler already attached, render() would
  // run while load_ and the body widgets are still null.
  connect(typeBox, &QComboBox::currentIndexChanged, this, [this] {
    typeFilter = typeBox->currentData().toString();
    render();
  });
  connect(difficultyBox, &QComboBox::currentIndexChanged, this, [this] {
    difficultyFilter = difficultyBox->currentData().toString();
    render();
  });
  col->addLayout(dropDowns);
  filtersCard->installEventFilter(this);
  return filtersCard;
}

// Watches the two cards' resize events to re-flow their inner layouts. It consumes nothing: the
// base class result is returned in every case, so the cards still handle the resize themselves.
bool QuestionBankPage::eventFilter(QObject* watched, QEvent* event) {
  // Side by side from a card width of 600, one above the other below it.
  if (watched == filtersCard && event->type() == QEvent::Resize && dropDowns) {
    // A card 599 wide stacks the two drop-downs; at 600 they stand side by side, with equal
    // stretch.
    const auto direction = filtersCard->width() >= 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (dropDowns->direction() != direction) dropDowns->setDirection(direction);
  }
  // The export buttons share a line only where all three fit.
  if (watched == exportPanel && event->type() == QEvent::Resize && exportButtons) {
    const auto direction = exportPanel->width() >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (exportButtons->direction() != direction) exportButtons->setDirection(direction);
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* QuestionBankPage::buildExportPanel(QWidget* parent) {
  QFrame* panel = P::card(parent, QStringLiteral("exportPanel"));
  const QColor accent = palette().color(QPalette::Highlight);
  SurfaceStyle::apply(panel, {.ground = P::tint(accent, 22), .radius = 12});
  auto* col = new QVBoxLayout(panel);
  col->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->addWidget(P::icon(panel, QStringLiteral("picture_as_pdf"), AppIcon::Document, P::red, 28), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(
      P::label(panel, QStringLiteral("تصدير ورقة أسئلة احترافية"), QStringLiteral("exportTitle"), 16, true));
  auto* line = new QHBoxLayout;
  line->addWidget(P::label(panel, QStringLiteral("تنسيق A4 مع الدرجات والصور وخيارات الإجابة"),
                           QStringLiteral("exportLine"), 13, false, P::grey),
                  1);
  exportBusy = new BusyIndicator(18, 2, panel);
  exportBusy->setObjectName(QStringLiteral("exportProgress"));
  exportBusy->hide();
  line->addWidget(exportBusy);
  texts->addLayout(line);
  top->addLayout(texts, 1);
  col->addLayout(top);

  answersSwitch = new QCheckBox(QStringLiteral("إظهار الإجابات النموذجية في PDF"), panel);
  answersSwitch->setObjectName(QStringLiteral("includeAnswersSwitch"));
  // Only records the choice. exportPdf() copies the flag when an export starts, and the switch is
  // disabled while one is running.
  connect(answersSwitch, &QCheckBox::toggled, this, [this](bool on) { includeAnswers = on; });
  col->addWidget(answersSwitch);
  QLabel* subtitle = P::label(panel, QStringLiteral("أوقف الخيار لإعداد نسخة مخصصة للطلبة"),
                              QStringLiteral("includeAnswersSubtitle"), 12, false, P::grey);
  subtitle->setContentsMargins(28, 0, 0, 0);
  col->addWidget(subtitle);

  // Kept as a member because eventFilter() changes its direction: stacked at a panel width of 699,
  // in one line from 700.
  exportButtons = new QBoxLayout(QBoxLayout::LeftToRight);
  auto* buttons = exportButtons;
  buttons->setSpacing(8);
  exportAllButton =
      P::iconButton(panel, QStringLiteral("تصدير جميع الأسئلة"), AppIcon::Document, QStringLiteral("exportAllButton"));
  exportSelectedButton = P::iconButton(panel, QStringLiteral("تصدير المحدد (0)"), AppIcon::CheckCircle,
                                       QStringLiteral("exportSelectedButton"), false);
  selectVisibleButton =
      P::button(panel, QStringLiteral("تحديد الظاهر / إلغاء تحديده"), QStringLiteral("selectVisibleButton"));
  selectVisibleButton->setProperty("variant", "text");
  connect(exportAllButton, &QPushButton::clicked, this, [this] { tx::detach(exportPdf(false), "export bank"); });
  connect(exportSelectedButton, &QPushButton::clicked, this,
          [this] { tx::detach(exportPdf(true), "export selection"); });
  connect(selectVisibleButton, &QPushButton::clicked, this, [this] { toggleVisibleSelection(); });
  buttons->addWidget(exportAllButton);
  buttons->addWidget(exportSelectedButton);
  buttons->addWidget(selectVisibleButton);
  buttons->addStretch();
  // Set before the filter is installed, since eventFilter() recognises the panel by comparing with
  // this pointer.
  exportPanel = panel;
  panel->installEventFilter(this);
  col->addLayout(buttons);
  return panel;
}

// Builds the spinner, the error card, the empty card and the counted list once, all in the same
// column. render() then switches their visibility so that exactly one of the four states shows at
// a time; a new state needs a condition there that excludes the others.
QWidget* QuestionBankPage::buildBody(QWidget* parent) {
  auto* body = new QWidget(parent);
  body->setObjectName(QStringLiteral("questionBankBody"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  loadingView = P::spinner(body);
  loadingView->setMinimumHeight(160);
  col->addWidget(loadingView);

  errorCard = P::card(body, QStringLiteral("errorCard"));
  auto* errorCol = new QVBoxLayout(errorCard);
  errorCol->addWidget(P::icon(errorCard, QStringLiteral("error"), AppIcon::Error, P::red, 40), 0, Qt::AlignHCenter);
  QLabel* lead = P::label(errorCard, QStringLiteral("تعذر تحميل بنك الأسئلة."), QStringLiteral("errorTitle"), 0, true);
  lead->setAlignment(Qt::AlignCenter);
  errorCol->addWidget(lead);
  errorLabel = P::label(errorCard, {}, QStringLiteral("errorText"), 0, false, P::grey);
  errorLabel->setAlignment(Qt::AlignCenter);
  errorCol->addWidget(errorLabel);
  auto* retry =
      P::iconButton(errorCard, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh, QStringLiteral("retryButton"));
  connect(retry, &QPushButton::clicked, this, [this] { loadQuestions(); });
  errorCol->addWidget(retry, 0, Qt::AlignHCenter);
  col->addWidget(errorCard);

  emptyCard = P::card(body, QStringLiteral("emptyCard"));
  auto* emptyCol = new QVBoxLayout(emptyCard);
  emptyCol->addWidget(P::emptyView(emptyCard, AppIcon::Quiz, QStringLiteral("لا توجد أسئلة في بنك الأسئلة حاليًا."),
                                   QStringLiteral("يمكنك إضافة أول سؤال من زر \"إضافة سؤال\".")));
  col->addWidget(emptyCard);

  countLabel = P::label(body, {}, QStringLiteral("questionCount"), 15, true);
  col->addWidget(countLabel);

  // One card per row at every width; only the cards near the view are built.
  grid = new CardGrid(INT_MAX, INT_MAX, body);
  grid->setObjectName(QStringLiteral("questionList"));
  grid->setSpacing(12, 12);
  // The factory is called with a position in shown, not in the loaded rows. That is why render()
  // has to replace shown before it gives the grid a new count.
  grid->setFactory([this](int index, QWidget* parent) { return buildQuestionCard(index, parent); });
  col->addWidget(grid);
  return body;
}

QWidget* QuestionBankPage::buildQuestionCard(int index, QWidget* parent) {
  // An index outside shown yields an empty row instead of reading past the end. Such a card has an
  // empty id, which the checkbox, toggle and delete handlers treat as nothing to act on.
  const Held<QuestionRow> question = index >= 0 && index < shown.size() ? shown.held(index) : Held<QuestionRow>();
  const QString id = question.id();
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("questionCard"));
  card->setProperty("card", true);
  card->setAttribute(Qt::WA_StyledBackground);
  // Ties the card to its question, so that syncCheckBoxes() can find the right tick without
  // relying on the card's position.
  card->setProperty("questionId", id);
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  outer->addLayout(row);

  auto* check = new QCheckBox(card);
  check->setObjectName(QStringLiteral("selectBox"));
  check->setAccessibleName(QStringLiteral("تحديد السؤال"));
  // Restores the tick when a card is built, including one that was ticked before it scrolled away
  // or was filtered out. This comes before the connect below, so restoring does not count as a
  // user's click and does not call setSelected().
  check->setChecked(!id.isEmpty() && selectedIds.contains(id));
  connect(check, &QCheckBox::toggled, this, [this, id, check](bool on) {
    if (id.isEmpty()) {
      // A row without an id can be ticked by nobody.
      const QSignalBlocker block(check);
      check->setChecked(false);
      return;
    }
    setSelected(id, on);
  });
  row->addWidget(check, 0, Qt::AlignTop);

  const QColor accent = palette().color(QPalette::Highlight);
  // The number is the position in the filtered list, starting at 1: index 0 shows 1. The same
  // question can therefore have another number under another filter.
  QLabel* badge =
      CardParts::numberBadge(card, QString::number(index + 1), accent, 30, 13, QStringLiteral("numberBadge"));
  row->addWidget(badge, 0, Qt::AlignTop);

  auto* col = new QVBoxLayout;
  col->setSpacing(8);
  const QString stored = question.questionText();
  QString text = QuestionRecord::textWithoutImage(stored);
  // A question that consists of nothing but an image marker would otherwise show a blank line.
  if (text.isEmpty()) text = QStringLiteral("سؤال مرفق بصورة");
  QLabel* textLabel = P::label(card, isolateFormulas(text), QStringLiteral("questionText"), 15, false);
  textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(textLabel);
  const QString link = QuestionRecord::imageLinkOf(stored);
  if (!link.isEmpty()) {
    auto* picture = new NetworkImage(140, QStringLiteral("تعذر عرض صورة السؤال"), card);
    picture->setObjectName(QStringLiteral("questionImage"));
    // A loaded or failed picture can change the card's height, so the grid is asked to lay out
    // again when it settles. That may happen late, and the weak pointer turns the call into
    // nothing if the grid has been destroyed by then.
    QPointer<CardGrid> owner = grid;
    connect(picture, &NetworkImage::settled, this, [owner] {
      if (owner) owner->layoutAgain();
    });
    col->addWidget(picture);
    // Set last, after the signal is connected, so that a settled signal emitted straight from this
    // call would not be missed.
    picture->setLink(link);
  }

  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  // Read once for the state chip as well as for the toggle button's text, icon and colour, so they
  // cannot disagree: an inactive question gets the grey chip and a green button offering
  // activation.
  const bool inactive = !question.isActive();
  chips->addWidget(P::chip(card, QuestionRepository::questionTypeLabel(question.type()), P::blue,
                           QStringLiteral("typeChip")));
  chips->addWidget(P::chip(card, difficultyChipText(question), P::deepPurple, QStringLiteral("difficultyChip")));
  chips->addWidget(P::chip(card, inactive ? QStringLiteral("معطل") : QStringLiteral("فعال"),
                           inactive ? P::grey : P::green, QStringLiteral("stateChip")));
  chips->addWidget(P::chip(card, question.pointsText() + QStringLiteral(" درجة"), P::orange,
                           QStringLiteral("pointsChip")));
  const QString usage = QString::number(question.usageCount());
  chips->addWidget(P::chip(card, QStringLiteral("استخدام: ") + usage, P::teal, QStringLiteral("usageChip")));
  chips->addStretch();
  col->addLayout(chips);
  row->addLayout(col, 1);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(6);
  actions->addStretch();
  auto* toggle = cardAction(card, inactive ? QStringLiteral("تفعيل") : QStringLiteral("تعطيل"),
                            inactive ? AppIcon::Eye : AppIcon::EyeOff, QStringLiteral("toggleButton"),
                            inactive ? P::green : P::orange);
  auto* edit = cardAction(card, QStringLiteral("تعديل"), AppIcon::Edit, QStringLiteral("editButton"), accent);
  auto* remove = cardAction(card, QStringLiteral("حذف"), AppIcon::Delete, QStringLiteral("deleteButton"), P::red);
  for (QPushButton* b : {toggle, edit, remove}) actions->addWidget(b);
  outer->addLayout(actions);

  // The handlers capture the row itself and not its index. After a filter or a reload the same
  // index could point to a different question, and the action would hit the wrong one.
  connect(toggle, &QPushButton::clicked, this,
          [this, question] { tx::detach(toggleQuestion(question), "toggle question"); });
  connect(edit, &QPushButton::clicked, this, [this, question] { tx::detach(openEditor(question), "edit question"); });
  connect(remove, &QPushButton::clicked, this,
          [this, question] { tx::detach(confirmDelete(question), "delete question"); });
  return card;
}

// ---- state to widgets ---------------------------------------------------------------------------

void QuestionBankPage::render() {
  // Has to come first: everything below is decided from shown, and the grid's factory reads it by
  // index. With 40 loaded rows of which 12 pass the filters, the label and the grid both get 12.
  shown = filterQuestions(load_->rows(), searchQuery, typeFilter, difficultyFilter);
  const bool loading = isLoading();
  loadingView->setVisible(loading);
  const std::optional<QString>& errorText = load_->error();
  errorCard->setVisible(!loading && errorText.has_value());
  if (errorText) errorLabel->setText(*errorText);
  const bool listed = !loading && !errorText;
  emptyCard->setVisible(listed && shown.isEmpty());
  countLabel->setVisible(listed && !shown.isEmpty());
  countLabel->setText(QStringLiteral("عدد الأسئلة: ") + QString::number(shown.size()));
  grid->setVisible(listed && !shown.isEmpty());
  // The count drops to 0 while loading or after an error, so the hidden grid holds no cards for
  // rows that are not being presented.
  grid->setCount(listed ? int(shown.size()) : 0);
  renderExportPanel();
  placeFloatingButton(this, addButton);
}

void QuestionBankPage::renderExportPanel() {
  // Exporting everything and selecting the visible rows both need a listed, non-empty result.
  // Exporting the selection depends on selectedIds alone, so it stays possible when the current
  // filter hides the ticked questions.
  const bool anyShown = !isLoading() && !load_->error() && !shown.isEmpty();
  exportAllButton->setEnabled(!exporting && anyShown);
  exportSelectedButton->setText(QStringLiteral("تصدير المحدد (") + QString::number(selectedIds.size()) +
                                QStringLiteral(")"));
  exportSelectedButton->setEnabled(!exporting && !selectedIds.isEmpty());
  // Not tied to exporting: a running export took its rows at the start, so changing the ticks
  // meanwhile does not affect it.
  selectVisibleButton->setEnabled(anyShown);
  answersSwitch->setEnabled(!exporting);
  exportBusy->setVisible(exporting);
}

// Brings the existing cards in line with selectedIds after a bulk change. Positions without a
// built card are skipped, because buildQuestionCard() reads the same set when it makes them.
void QuestionBankPage::syncCheckBoxes() {
  for (int i = 0; i < grid->count(); ++i) {
    QWidget* card = grid->cardAt(i);
    if (!card) continue;
    auto* check = card->findChild<QCheckBox*>(QStringLiteral("selectBox"));
    const QString id = card->property("questionId").toString();
    if (!check) continue;
    // Without the block each setChecked() would fire toggled, sending every card through
    // setSelected() and a redraw of the export panel.
    const QSignalBlocker block(check);
    check->setChecked(!id.isEmpty() && selectedIds.contains(id));
  }
}

void QuestionBankPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The add button lies over the page outside its layouts, so it has to be positioned again
  // whenever the page changes size.
  placeFloatingButton(this, addButton);
}

void QuestionBankPage::showMessage(const QString& text, bool isError) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

// ---- actions ------------------------------------------------------------------------------------

// The page opens loading: nothing counts as listed before the first load has started.
bool QuestionBankPage::isLoading() const { return !load_ || load_->isBusy(); }

void QuestionBankPage::loadQuestions() {
  // A later load started meanwhile wins: its answer is the one to show. A failure keeps the earlier
  // rows in memory behind the error card.
  load_->fetch(repository->getAllQuestionBankQuestions(courseId));
}

// Refreshes just the export panel, for its count and enabled buttons. The list needs no render(),
// as a tick does not change which rows are shown.
void QuestionBankPage::setSelected(const QString& id, bool selected) {
  if (id.isEmpty()) return;
  if (selected) selectedIds.insert(id);
  else selectedIds.remove(id);
  renderExportPanel();
}

void QuestionBankPage::toggleVisibleSelection() {
  QSet<QString> visible;
  for (const QuestionRow& question : shown) {
    const QString id = question.id();
    if (!id.isEmpty()) visible.insert(id);
  }
  // Unticks only when every visible id is already ticked; otherwise it completes the selection.
  // With a, b, c visible and a, x ticked, the first click gives a, b, c, x and the second leaves
  // x. Ticks on rows hidden by a filter are never touched.
  const bool allTicked = !visible.isEmpty() && selectedIds.contains(visible);
  if (allTicked) selectedIds.subtract(visible);
  else selectedIds.unite(visible);
  syncCheckBoxes();
  renderExportPanel();
}

QCoro::Task<> QuestionBankPage::exportPdf(bool selectedOnly) {
  // Both cases start from the loaded rows and not from shown, so search and filters do not narrow
  // the sheet. A selection keeps the order of the bank, not the order of ticking. The rows are
  // fixed here, before the first await.
  const HeldRows<QuestionRow> rows =
      selectedOnly ? load_->rows().filtered([this](const QuestionRow& question) { return selectedIds.contains(question.id()); })
                   : load_->rows();
  if (rows.isEmpty()) co_return;
  const QString sheetTitle = selectedOnly ? QStringLiteral("مجموعة أسئلة مختارة") : QStringLiteral("بنك أسئلة المقرر");
  WriteSpec spec;
  spec.failureLead = QStringLiteral("تعذر إنشاء ملف PDF: ");
  spec.failureLead.color = P::red;
  // The exporting flag drives the spinner and disables the export buttons and the answers switch,
  // which keeps a second export from being started from the panel while one is running.
  spec.running = [this](bool running) {
    exporting = running;
    renderExportPanel();
  };
  // Captures copies and a pointer to the output instead of this, so the work itself reads no page
  // members once it has begun. The lambda is not a coroutine: runExporter() copies the values into
  // its own frame, so they need not outlive the call in the closure.
  std::function<QCoro::Task<>()> change = [output = &services.documentOutput(), title = courseTitle, rows,
                                           answers = includeAnswers, sheetTitle] {
    return runExporter(output, title, rows, answers, sheetTitle);
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> QuestionBankPage::toggleQuestion(Held<QuestionRow> question) {
  const QString id = question.id();
  if (id.isEmpty()) co_return;
  // The same reading as the card's chip and button: only exactly false is inactive.
  const bool active = question.isActive();
  WriteSpec spec;
  spec.successText = active ? QStringLiteral("تم تعطيل السؤال بنجاح.") : QStringLiteral("تم تفعيل السؤال بنجاح.");
  spec.failureLead = QStringLiteral("تعذر تغيير حالة السؤال: ");
  spec.failureLead.color = P::red;
  spec.reload = [this] { loadQuestions(); };
  // Sends the opposite of the state read above: an active question is written as false and
  // reported as deactivated. The id is checked earlier because a row without one cannot be
  // addressed.
  QCoro::Task<> change = keepAlive(repository, repository->setQuestionActive(id, !active));
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> QuestionBankPage::confirmDelete(Held<QuestionRow> question) {
  const QString id = question.id();
  if (id.isEmpty()) co_return;
  WriteSpec spec;
  spec.confirm =
      ConfirmSpec{.name = QStringLiteral("deleteQuestionDialog"),
                  .title = QStringLiteral("حذف السؤال"),
                  .text = QStringLiteral("هل تريد حذف هذا السؤال؟\n\n") + question.questionText(),
                  .confirmText = QStringLiteral("حذف"),
                  .confirmIcon = AppIcon::Delete,
                  .destructive = true};
  spec.successText = QStringLiteral("تم حذف السؤال بنجاح.");
  spec.failureLead = QStringLiteral("تعذر حذف السؤال: ");
  spec.failureLead.color = P::red;
  spec.reload = [this] { loadQuestions(); };
  // Passed as a function, not as a finished call. A QCoro::Task starts running as soon as its
  // coroutine is called, so calling deleteQuestion() here directly would begin the deletion before
  // the teacher has answered the confirmation.
  std::function<QCoro::Task<>()> change = [repo = repository, id] { return keepAlive(repo, repo->deleteQuestion(id)); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// Without a value the editor opens for a new question, with one it edits that row. The row is
// moved into the editor page, so question must not be read after the push.
QCoro::Task<> QuestionBankPage::openEditor(std::optional<Held<QuestionRow>> question) {
  auto* navigator = tx::Navigator::of(this);
  if (!navigator) co_return;
  // Taken before the await because the page may be destroyed while the editor is open. After
  // resuming, no member may be touched until the guard has been checked.
  auto guard = alive.guard();
  const QVariant saved =
      co_await navigator->push(new QuestionEditorPage(services, courseId, courseTitle, std::move(question), navigator));
  if (!guard) co_return;
  // Reloads only on a real boolean true. The type is checked first because QVariant::toBool() also
  // converts numbers and strings, and an editor closed without a result gives a variant that is no
  // bool; neither should count as saved.
  if (saved.typeId() == QMetaType::Bool && saved.toBool()) loadQuestions();
}
