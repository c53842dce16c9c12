/*
 * Builds the form for adding or editing one assessment question and hands the finished draft to
 * the question repository. Choices such as the type, the correct option and the picture links live
 * in members; handlers change a member and call a render method that brings the widgets into line.
 * Typed text lives in the fields alone and is read when it is needed. Picture uploads and saving
 * both go through runWrite, which receives the work as a function returning a coroutine, plus
 * callbacks that redraw the page or take over the result. A small preview class listens to each
 * text field that may hold formulas and typesets them below it.
 */
#include "app/features/assessments/presentation/question_editor_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/centred_column.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/growing_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/network_image.h"
#include "app/core/widgets/column_card.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/write_action.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/question_repository.h"
#include "app/features/assessments/presentation/math_editor_dialog.h"
#include "app/features/assessments/presentation/formula_scroll.h"
#include "platform/math/tex_math.h"
#include "platform/ui/file_picker.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
using P = PageKit;
namespace QR = QuestionRecord;

const QString kTwoOptionsAtLeast = QStringLiteral("يجب أن يحتوي السؤال على خيارين على الأقل.");
const QString kFormulaButton = QStringLiteral("إدراج معادلة");
// These only narrow what the file dialog offers; the upload gets the extension of the picked
// file's name and decides on it itself.
const QStringList kImageExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("gif")};

// Word wrap is on by default, so long text breaks over several lines instead of forcing the card
// to grow to the width of the whole sentence.
QLabel* startAligned(QLabel* label, bool wrap = true) {
  label->setWordWrap(wrap);
  return CardParts::startAligned(label);
}

// A grey caption and under it a box offering the choices by their labels, their values kept.
QComboBox* captionedChoices(QWidget* card, QVBoxLayout* column, const QString& caption, const QString& captionName,
                            const QString& boxName, const QList<QR::Choice>& choices) {
  column->addWidget(startAligned(P::label(card, caption, captionName, 13, false, P::grey)));
  auto* box = new QComboBox(card);
  box->setObjectName(boxName);
  // The label is only shown. The value travels as item data, which the activated handlers read and
  // findData looks up in render.
  for (const QR::Choice& choice : choices) box->addItem(choice.label, choice.value);
  column->addWidget(box);
  return box;
}

// Returns the card and hands its inner column back through the reference, so a caller declares a
// null pointer first and adds its widgets to it afterwards.
QFrame* cardWithColumn(QWidget* parent, const QString& name, QVBoxLayout*& column) {
  QFrame* card = columnCard(parent, name, column, 10);
  column->setContentsMargins(16, 14, 16, 16);
  return card;
}

// An icon beside a bold card title, the two at the start side.
QHBoxLayout* heading(QWidget* parent, AppIcon glyph, const QColor& color, const QString& title, const QString& name) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(P::icon(parent, QStringLiteral("heading"), glyph, color, 22));
  // The title takes the stretch, so the icon keeps its own width and the text wraps in what is
  // left.
  row->addWidget(startAligned(P::label(parent, title, name, 17, true)), 1);
  return row;
}

// A right-to-left text field that grows with its lines between min and max, then scrolls.
QPlainTextEdit* textArea(QWidget* parent, const QString& name, const QString& hint, int minLines, int maxLines) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  // Tab moves on to the next field instead of typing a tab character, so the form can be walked
  // through from the keyboard.
  edit->setTabChangesFocus(true);
  QTextOption paragraphs = edit->document()->defaultTextOption();
  // AlignAbsolute pins the text to the physical right edge. Without it Qt reads AlignRight as the
  // trailing side and swaps it to the left for right-to-left text.
  paragraphs.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  // defaultTextOption returns a copy, so the new alignment takes effect only when the option is
  // set back on the document.
  edit->document()->setDefaultTextOption(paragraphs);
  growWithLines(edit, minLines, maxLines);
  return edit;
}

// A sigma in the line style of the app's icons: the mark of every formula button.
QIcon formulaIcon() {
  IconCanvas canvas(22, P::blue);
  // The stroke runs from top right to top left, in to the middle, out to bottom left and on to
  // bottom right, in fractions of the 22-unit square.
  drawPolyline(canvas.painter(), 22, {{0.74, 0.2}, {0.26, 0.2}, {0.54, 0.5}, {0.26, 0.8}, {0.74, 0.8}});
  return QIcon(canvas.finish());
}

QToolButton* formulaButton(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(kFormulaButton);
  button->setIcon(formulaIcon());
  button->setIconSize(QSize(22, 22));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Starts empty and hidden, and a hidden label takes no room in its layout; showError decides from
// then on whether it is seen.
QLabel* fieldErrorLabel(QWidget* parent, const QString& name) {
  QLabel* label = startAligned(P::label(parent, {}, name, 12, false, P::red));
  label->hide();
  return label;
}

void showError(QLabel* label, const QString& text) {
  label->setText(text);
  // An empty text means the check passed, so one call both shows a new error and clears the one
  // left from the last attempt.
  label->setVisible(!text.isEmpty());
}

// The TeX of every formula marker in a field, each trimmed, empty ones left out.
QStringList formulasIn(const QString& text) {
  QStringList out;
  for (const QString& formula : QR::formulasOf(text))
    if (!formula.trimmed().isEmpty()) out << formula.trimmed();
  return out;
}

}  // namespace

// The typeset formulas of a field, kept in step with its text: a tinted box headed "معاينة
// المعادلة" (no heading when compact) with each formula left to right, scrolling sideways when
// wider than the box; without formulas the empty hint, or nothing when there is no hint.
class FormulaPreview : public QFrame {
 public:
  // Keeps a raw pointer to the field, so the two must share a lifetime; each use on this page
  // gives the field and its preview the same parent.
  FormulaPreview(QPlainTextEdit* field, QString emptyHint, bool compact, const QString& name, QWidget* parent)
      : QFrame(parent), field_(field), emptyHint_(std::move(emptyHint)), compact_(compact) {
    setObjectName(name);
    SurfaceStyle::apply(this, {.ground = P::tint(P::blue, 18), .radius = 10});
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(6);
    heading_ = startAligned(
        P::label(this, QStringLiteral("معاينة المعادلة"), QStringLiteral("previewHeading"), 13, true, P::blue));
    heading_->setVisible(!compact);
    col->addWidget(heading_);
    hint_ = startAligned(P::label(this, emptyHint_, QStringLiteral("previewHint"), 12, false, P::grey));
    col->addWidget(hint_);
    scroll_ = formulaScroll(this, QStringLiteral("previewScroll"));
    auto* strip = new QWidget(scroll_);
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(24);
    // The strip takes exactly the size its formulas ask for. Together with the non-resizable
    // scroll area below, this lets a wide formula overflow and be scrolled rather than squeezed to
    // the width of the box.
    row_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(strip);
    scroll_->setWidgetResizable(false);
    col->addWidget(scroll_);
    // textChanged also fires for text set from code, so loading a question or appending a formula
    // updates the preview without a call of its own.
    connect(field, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // The first run settles which parts are visible. For a field that is still empty it returns
    // before touching the strip, because the formula list has not changed.
    refresh();
  }

  const QStringList& formulas() const { return formulas_; }

 private:
  // Visibility is worked out on every change, but the strip is rebuilt only when the list of
  // formulas differs, so typing plain words around a formula does not typeset it again.
  void refresh() {
    const QStringList formulas = formulasIn(field_->toPlainText());
    const bool any = !formulas.isEmpty();
    heading_->setVisible(any && !compact_);
    hint_->setVisible(!any && !emptyHint_.isEmpty());
    scroll_->setVisible(any);
    // The option previews are built without a hint, so they vanish altogether while their field
    // holds no formula; the others stay and show their hint.
    setVisible(any || !emptyHint_.isEmpty());
    if (formulas == formulas_) return;
    formulas_ = formulas;
    // takeAt only detaches an item from the layout and passes on its ownership. The view and the
    // item are both deleted here, or the old formulas would stay on the strip.
    while (QLayoutItem* item = row_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    int height = 0;
    for (const QString& tex : formulas_) {
      auto* view = new tx::math::MathView(tex, 22, scroll_->widget());
      view->setObjectName(QStringLiteral("formulaView"));
      row_->addWidget(view, 0, Qt::AlignVCenter);
      // The tallest formula sets the height of the whole strip, and lower ones are centred against
      // it.
      height = std::max(height, view->sizeHint().height());
    }
    // Applies the new layout at once instead of waiting for the event loop, so that adjustSize
    // works from the formulas just added.
    row_->activate();
    scroll_->widget()->adjustSize();
    // Room for the sideways scroll bar when the formulas are wider than the box.
    scroll_->setFixedHeight(height + 18);
  }
  QPlainTextEdit* field_;
  QString emptyHint_;
  // Affects the heading alone; the formulas themselves are shown in the same way in both forms.
  bool compact_;
  QLabel* heading_;
  QLabel* hint_;
  QScrollArea* scroll_;
  QHBoxLayout* row_;
  // What the strip shows at present. refresh compares the field against it to skip needless
  // rebuilding.
  QStringList formulas_;
};

// Inside this body courseId, courseTitle and question name the parameters, which have already been
// moved from. The steps are methods and therefore see the members, so new code that needs these
// values belongs in a method as well.
QuestionEditorPage::QuestionEditorPage(AppServices& services, QString courseId, QString courseTitle,
                                       std::optional<Held<QuestionRow>> question, QWidget* parent)
    : QWidget(parent),
      services_(services),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)),
      question(std::move(question)),
      repository(services.get<QuestionRepository>()),
      selectedType(QR::multipleChoice),
      selectedDifficulty(QR::defaultDifficulty),
      optionUploads(new BusyKeys(this)) {
  // Has to come first: loadQuestion writes straight into the fields, and each option row needs
  // optionsSection as its parent.
  build();
  loadQuestion();
  render();
  // Taken after loading, so values filled in by the page itself, such as the four default options
  // or a picture link split from the stored text, do not count as the user's changes.
  openedState = formState();
}

QuestionEditorPage::~QuestionEditorPage() = default;

// Flattens the form into one string for comparison. Hidden answer fields are included, so text
// typed under one type still counts as unsaved after the type is switched.
QString QuestionEditorPage::formState() const {
  QStringList parts{selectedType,
                    selectedDifficulty,
                    isActive ? QStringLiteral("1") : QStringLiteral("0"),
                    trueFalseAnswer ? QStringLiteral("1") : QStringLiteral("0"),
                    questionImageUrl.value_or(QString()),
                    questionTextField->toPlainText(),
                    pointsField->text(),
                    explanationField->toPlainText(),
                    shortAnswerField->toPlainText(),
                    essayField->toPlainText()};
  // Each option adds three parts in list order, so adding, removing or re-marking one changes the
  // result. An untouched new question has 10 fixed parts and 4 times 3 for its options, 22 in all.
  for (const auto& option : options)
    parts << option->text->toPlainText() << (option->isCorrect ? QStringLiteral("1") : QStringLiteral("0"))
          << option->imageUrl.value_or(QString());
  // A separator no field can hold, so moved text cannot look like the same form.
  return parts.join(QChar(0x1F));
}

// Compares states rather than recording edits, so typing a word and deleting it again leaves the
// form unchanged.
bool QuestionEditorPage::hasUnsavedInput() const { return formState() != openedState; }

QCoro::Task<bool> QuestionEditorPage::mayPop() {
  // A save under way ends by leaving the page itself.
  if (isWriting(saveButton)) co_return false;
  // Only a changed form goes on to wait for the user; an unchanged one is answered at once without
  // a dialog.
  if (!hasUnsavedInput()) co_return true;
  co_return co_await askDiscardDraft(this);
}

void QuestionEditorPage::showMessage(const QString& text, bool isError) {
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

// ---- opening ------------------------------------------------------------------------------------

void QuestionEditorPage::loadQuestion() {
  if (!question) {
    // multipleChoice is the initial type, so its option rows are needed from the start. The other
    // fields keep the values that build and the constructor gave them.
    addDefaultOptions();
    return;
  }
  const QuestionRow& row = *question;
  // The stored text carries the picture link inside it. The link is split off into its own member
  // here, and composeQuestionText joins the two again on saving.
  const QString stored = row.questionText();
  const QString link = QR::imageLinkOf(stored);
  if (!link.isEmpty()) questionImageUrl = link;
  questionTextField->setPlainText(QR::textWithoutImage(stored));
  // Not compared with the types the box lists; an unlisted one is kept as it is, and render deals
  // with it.
  selectedType = row.typeOr(QR::multipleChoice);
  selectedDifficulty = row.difficultyOr(QR::defaultDifficulty);
  pointsField->setText(row.pointsOr(QStringLiteral("1")));
  explanationField->setPlainText(row.explanation());
  isActive = row.isActive();

  // The stored answer is read according to the type, and the answer inputs of the other types keep
  // their defaults. A question of a type without options leaves the option list empty until
  // changeQuestionType fills it.
  if (selectedType == QR::shortAnswer) {
    shortAnswerField->setPlainText(row.correctAnswerText());
  } else if (selectedType == QR::essay) {
    essayField->setPlainText(row.correctAnswerText());
  } else if (selectedType == QR::trueFalse) {
    trueFalseAnswer = row.correctAnswerIsTrue();
  } else if (QR::hasOptions(selectedType)) {
    loadOptions(row.optionList());
  }
}

void QuestionEditorPage::loadOptions(const QList<QR::Option>& stored) {
  while (!options.isEmpty()) {
    // The temporary shared pointer holds the entry until the end of the statement, so the row goes
    // first, together with its handlers, which keep a raw pointer to that entry.
    delete options.takeLast()->row;
  }
  // An empty stored link becomes no value at all, because the wording of the picture button
  // depends on whether a link is held, not on its text.
  for (const QR::Option& o : stored)
    addOption(o.isCorrect, o.text, o.imageUrl.isEmpty() ? std::nullopt : std::optional<QString>(o.imageUrl));
  // Adds rows only when nothing was stored, so an old question without options can still be filled
  // in.
  addDefaultOptions();
}

void QuestionEditorPage::addDefaultOptions() {
  if (!options.isEmpty()) return;
  // Marks the first of the four rows as correct, so a new multiple-choice question already meets
  // the rule of exactly one marked option.
  for (int i = 0; i < 4; ++i) addOption(i == 0);
}

// ---- editing ------------------------------------------------------------------------------------

void QuestionEditorPage::changeQuestionType(const QString& type) {
  // An index without item data arrives as an empty type and is ignored, and so is choosing the
  // current type again, which would otherwise reset the answer in the true/false step below.
  if (type.isEmpty() || type == selectedType) return;
  // Options and answer fields keep their contents when the type changes, so switching back finds
  // them as they were.
  selectedType = type;
  // A new question starts from true each time true/false is chosen; when editing, the answer held
  // so far stays.
  if (type == QR::trueFalse && !isEditing()) trueFalseAnswer = true;
  // This is the case of a question loaded as an essay, for example, and then turned into multiple
  // choice: it has no rows yet.
  if (QR::hasOptions(type) && options.isEmpty()) addDefaultOptions();
  render();
}

// Creates the entry and its row but does not place the row in the layout. A call to renderOptions,
// directly or through render, has to follow to insert, number and show it.
void QuestionEditorPage::addOption(bool isCorrect, const QString& text, std::optional<QString> imageUrl) {
  auto option = std::make_shared<OptionEditor>();
  option->isCorrect = isCorrect;
  option->imageUrl = std::move(imageUrl);
  buildOptionRow(*option);
  // The text can be set only now, because the field comes into being in buildOptionRow.
  option->text->setPlainText(text);
  options.append(option);
}

void QuestionEditorPage::removeOption(int index) {
  // indexOf gives -1 for an entry that has left the list, and such a request ends here.
  if (index < 0 || index >= options.size()) return;
  // The floor is the same as in the check made on saving. With three rows one can go; with two the
  // click brings only the message.
  if (options.size() <= 2) {
    showMessage(kTwoOptionsAtLeast);
    return;
  }
  std::shared_ptr<OptionEditor> gone = options.takeAt(index);
  gone->row->hide();
  // The request comes from a button inside this very row. Deleting the row here would destroy that
  // button during its own click signal, so it is hidden now and deleted once control is back in
  // the event loop.
  gone->row->deleteLater();
  // No other option is marked in place of a removed correct one. The list may then hold no mark,
  // which the save check refuses for multiple choice until the user picks one.
  renderOptions();
}

void QuestionEditorPage::setCorrectOption(int index) {
  // Sets and clears in a single pass, which is what keeps the marks exclusive. An index of -1
  // matches no entry and would clear them all.
  for (int i = 0; i < options.size(); ++i) options[i]->isCorrect = i == index;
  renderOptions();
}

// Finds the entry by address, because positions shift when a row above is removed and a handler
// holding a number would then act on the wrong option.
int QuestionEditorPage::indexOf(const OptionEditor* option) const {
  for (int i = 0; i < options.size(); ++i)
    if (options[i].get() == option) return i;
  return -1;
}

// Reads the fields in list order, which for an ordering question is the answer itself. Texts are
// passed on as typed, and a missing picture becomes an empty link.
QList<QR::Option> QuestionEditorPage::optionValues() const {
  QList<QR::Option> out;
  for (const auto& o : options)
    out.append(QR::Option{o->text->toPlainText(), o->isCorrect, o->imageUrl.value_or(QString())});
  return out;
}

// ---- pictures -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> QuestionEditorPage::selectAndUploadImage() {
  // The page may be destroyed while the file dialog is open. The guard tells after the wait
  // whether its members may still be touched.
  auto guard = alive.guard();
  // The repository and the course are copied before the wait, so the upload at the end uses no
  // member of the page, and the shared pointer keeps the repository alive until it finishes.
  const std::shared_ptr<QuestionRepository> questions = repository;
  const QString course = courseId;
  tx::FilePickOptions pick;
  pick.allowMultiple = false;
  // Each extension is listed in lower and upper case, such as png and PNG, for file dialogs whose
  // filter minds the case. The five extensions give ten entries.
  for (const QString& extension : kImageExtensions) pick.allowedExtensions << extension << extension.toUpper();
  pick.title = QStringLiteral("اختيار صورة");
  const std::optional<QList<tx::PickedFile>> picked = co_await services_.filePicker().pickFiles(pick);
  // The guard is tested before anything else. Cancelling and picking nothing both end as no value,
  // which the callers take as a reason to leave the present picture alone.
  if (!guard || !picked || picked->isEmpty()) co_return std::nullopt;
  const tx::PickedFile file = picked->first();
  if (file.bytes.isEmpty()) {
    showMessage(QStringLiteral("تعذر قراءة ملف الصورة. حاول اختيار الصورة مرة أخرى."));
    co_return std::nullopt;
  }
  // A name without a dot is sent whole, and the upload refuses it as an unknown kind.
  const QString extension = file.name.mid(file.name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
  // A file named Figure.v2.PNG gets here as png: the part after its last dot, in lower case.
  co_return co_await questions->uploadQuestionImage(file.bytes, course, extension);
}

QCoro::Task<> QuestionEditorPage::pickQuestionImage() {
  WriteSpec spec;
  spec.control = questionImageButton;
  spec.busyText = questionImageUrl ? QStringLiteral("تغيير الصورة") : QStringLiteral("اختيار صورة");
  spec.failureLead = QStringLiteral("تعذر رفع صورة السؤال: ");
  spec.failureLead.color = P::red;
  // The flag is ignored, since renderPictures asks isWriting for the state of the button itself.
  spec.running = [this](bool) { renderPictures(); };
  // Has two layers: the outer one is empty until the task has delivered, the inner one when no
  // picture came of it, for instance after a cancelled dialog. It is shared so that the change and
  // the reload callback see the same slot.
  auto link = std::make_shared<std::optional<std::optional<QString>>>();
  spec.reload = [this, link] {
    // Reads through the outer layer without testing it, so reload may run only after the change
    // has stored its result. An empty inner value leaves the current link in place.
    if (**link) questionImageUrl = ***link;
    renderPictures();
  };
  // Wrapped in a function so that the file dialog opens when runWrite calls it, not while the spec
  // is still being put together.
  std::function<QCoro::Task<>()> change = [this, link] { return keepResult(link, selectAndUploadImage()); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

QCoro::Task<> QuestionEditorPage::pickOptionImage(int index) {
  WriteSpec spec;
  // The busy state hangs on the row's position written as text. It must be the same key that
  // renderOptions asks for, or the button would not show the upload.
  spec.row = {optionUploads, QString::number(index)};
  spec.failureLead = QStringLiteral("تعذر رفع صورة الخيار: ");
  spec.failureLead.color = P::red;
  spec.running = [this](bool) { renderOptions(); };
  // Uses the same two layers as pickQuestionImage: not yet delivered, and delivered without a
  // picture.
  auto link = std::make_shared<std::optional<std::optional<QString>>>();
  spec.reload = [this, link, index] {
    // The entry that holds this position now takes the link, or none when the list got shorter.
    if (**link && index < options.size()) options[index]->imageUrl = ***link;
    renderOptions();
  };
  std::function<QCoro::Task<>()> change = [this, link] { return keepResult(link, selectAndUploadImage()); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- formulas -----------------------------------------------------------------------------------

QCoro::Task<> QuestionEditorPage::showMathEditor(QPointer<QPlainTextEdit> field) {
  auto guard = alive.guard();
  const std::optional<QString> latex = co_await MathEditorDialog::ask(this);
  // The field may have gone with its option while the dialog was open.
  if (!guard || !field || !latex || latex->trimmed().isEmpty()) co_return;
  // The formula goes to the end of the text, wherever the cursor stood. Setting the whole text
  // also resets the field's undo history and puts the cursor at the start, hence the move below.
  field->setPlainText(QR::appendFormula(field->toPlainText(), *latex));
  // textCursor returns a copy, so the move takes effect only when the cursor is set back on the
  // field.
  QTextCursor end = field->textCursor();
  end.movePosition(QTextCursor::End);
  field->setTextCursor(end);
}

// ---- saving -------------------------------------------------------------------------------------

QString QuestionEditorPage::questionTextError() const {
  // Either text or a picture is enough. Spaces alone count as neither, so a field holding only
  // blanks fails unless a picture is attached.
  if (questionTextField->toPlainText().trimmed().isEmpty() && questionImageUrl.value_or(QString()).trimmed().isEmpty())
    return QStringLiteral("يرجى كتابة نص السؤال أو إرفاق صورة للسؤال.");
  return {};
}

// save parses the same text with the same floor, so the number it sends is one that has passed
// here.
QString QuestionEditorPage::pointsError() const {
  // Not-a-number and infinity are no marks either.
  if (!ValueText::typedNumberOf(pointsField->text(), ValueText::TypedFloor::aboveZero))
    return QStringLiteral("أدخل درجة أكبر من صفر");
  return {};
}

// Checks only what the chosen type needs and returns the first failure, or an empty string when
// there is none. Essay, true/false and unlisted types have no check of their own here.
QString QuestionEditorPage::validateQuestionSpecificFields() const {
  // An option counts as filled when it has text or a picture, so one made of a picture alone
  // passes.
  const auto isBlank = [](const OptionEditor& o) {
    return o.text->toPlainText().trimmed().isEmpty() && o.imageUrl.value_or(QString()).trimmed().isEmpty();
  };
  if (selectedType == QR::multipleChoice) {
    if (options.size() < 2) return QStringLiteral("أضف خيارين على الأقل.");
    for (const auto& o : options)
      if (isBlank(*o)) return QStringLiteral("يرجى كتابة جميع الخيارات.");
    // Counts the marks instead of relying on setCorrectOption, because removing the correct option
    // leaves none and stored options bring their own marks, which may be several.
    const auto marked = std::count_if(options.begin(), options.end(), [](const auto& o) { return o->isCorrect; });
    if (marked != 1) return QStringLiteral("يجب تحديد إجابة صحيحة واحدة فقط.");
  } else if (selectedType == QR::ordering) {
    // No marks are checked for ordering: the order of the rows is the answer, and the marks are
    // hidden for this type.
    if (options.size() < 2) return QStringLiteral("أضف عنصرين على الأقل للترتيب.");
    for (const auto& o : options)
      if (isBlank(*o)) return QStringLiteral("يرجى كتابة جميع عناصر الترتيب.");
  } else if (selectedType == QR::shortAnswer) {
    if (shortAnswerField->toPlainText().trimmed().isEmpty()) return QStringLiteral("اكتب الإجابة النموذجية.");
  }
  return {};
}

QCoro::Task<> QuestionEditorPage::save() {
  // A second call that arrives while the first is still running ends here; otherwise a new
  // question could be created twice.
  if (isWriting(saveButton)) co_return;
  const QString textFailure = questionTextError();
  const QString pointsFailure = pointsError();
  // Both checks have run before either result is shown, so the user sees both errors at once, and
  // errors from an earlier attempt disappear when their field is now right.
  showError(questionTextErrorLabel, textFailure);
  showError(pointsErrorLabel, pointsFailure);
  if (!textFailure.isEmpty() || !pointsFailure.isEmpty()) co_return;
  // These failures have no label of their own and go to the snack bar, and only after the two
  // field checks have passed.
  if (const QString failure = validateQuestionSpecificFields(); !failure.isEmpty()) {
    showMessage(failure);
    co_return;
  }
  // Parses again to get the number itself. Nothing is awaited since pointsError looked at the same
  // text, so the empty case below is only a fallback.
  const std::optional<double> points = ValueText::typedNumberOf(pointsField->text(), ValueText::TypedFloor::aboveZero);
  if (!points) {
    showMessage(QStringLiteral("أدخل درجة صحيحة أكبر من صفر."));
    co_return;
  }

  // The draft copies the form before the write begins, so what is typed afterwards does not change
  // what is sent.
  QuestionRepository::QuestionDraft draft;
  draft.questionText =
      QR::composeQuestionText(questionTextField->toPlainText(), questionImageUrl.value_or(QString()));
  draft.questionType = selectedType;
  draft.points = *points;
  draft.difficulty = selectedDifficulty;
  // The options and the true/false answer go along whatever the type is, including values left
  // from a type chosen earlier; the type in the draft tells which of them counts.
  draft.options = optionValues();
  draft.trueFalseAnswer = trueFalseAnswer;
  // Every type but essay takes the short-answer field, even where that field is hidden and empty.
  draft.modelAnswer = selectedType == QR::essay ? essayField->toPlainText() : shortAnswerField->toPlainText();
  // Trimmed here, unlike the option texts and the model answer, which go into the draft as typed.
  draft.explanation = explanationField->toPlainText().trimmed();
  draft.isActive = isActive;
  const bool editing = isEditing();
  // question is read only when editing, as it holds no value for a new one.
  const QString id = editing ? question->id() : QString();
  const std::shared_ptr<QuestionRepository> questions = repository;
  const QString course = courseId;

  WriteSpec spec;
  spec.control = saveButton;
  spec.busyText = QStringLiteral("جارٍ الحفظ...");
  spec.successText = editing ? QStringLiteral("تم تعديل السؤال بنجاح.") : QStringLiteral("تمت إضافة السؤال بنجاح.");
  spec.failureLead = QStringLiteral("تعذر حفظ السؤال:\n");
  spec.failureLead.color = P::red;
  spec.running = [this](bool) { render(); };
  // A successful save leaves the page rather than refreshing it, so this callback closes the page
  // where the picture uploads redraw it.
  spec.reload = [this] {
    openedState = formState();  // saved: nothing is lost by leaving now
    // The page goes once control is back in the event loop; nothing of it is touched after this.
    if (tx::Navigator* navigator = tx::Navigator::of(this)) navigator->popPage(this, true);
  };
  // Captures copies and no pointer to the page, and passes the repository along with the task it
  // starts, so the write does not depend on the page still being there.
  std::function<QCoro::Task<>()> change = [questions, editing, id, course, draft] {
    if (editing) return keepAlive(questions, questions->updateQuestion(id, draft));
    return keepAlive(questions, questions->createQuestion(course, draft));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- view ---------------------------------------------------------------------------------------

void QuestionEditorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The type and settings cards stand side by side on a wide window, one above the other otherwise.
  if (cardsRow)
    cardsRow->setDirection(event->size().width() >= 800 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Creates the fixed widgets once, with the answer sections of all types side by side in the same
// card. render only shows and hides them, which is why their text survives a change of type.
void QuestionEditorPage::build() {
  const bool editing = isEditing();
  const PageFrame frame =
      framePage(this, {.name = QStringLiteral("QuestionEditorPage"),
                       .title = editing ? QStringLiteral("تعديل السؤال") : QStringLiteral("إضافة سؤال"),
                       .centred = false});

  const CentredColumn centred =
      centredScrollColumn(frame.host->parentWidget(), QStringLiteral("questionEditorScroll"), 1000);
  centred.across->setContentsMargins(16, 16, 16, 24);
  QWidget* content = centred.content;
  content->setObjectName(QStringLiteral("questionEditorContent"));
  frame.host->addWidget(centred.scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);

  // Header.
  {
    const auto [card, row] = P::cardRow(content, QStringLiteral("questionHeaderCard"), {18, 16, 18, 16}, 14);
    row->addWidget(P::icon(card, QStringLiteral("quiz"), AppIcon::Quiz, P::deepPurple, 40));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(
        startAligned(P::label(card, editing ? QStringLiteral("تعديل السؤال") : QStringLiteral("إضافة سؤال جديد"),
                              QStringLiteral("headerTitle"), 20, true)));
    texts->addWidget(startAligned(P::label(card, courseTitle, QStringLiteral("headerCourse"), 0, false, P::grey)));
    row->addLayout(texts, 1);
    col->addWidget(card);
  }

  // Type and settings.
  cardsRow = new QBoxLayout(QBoxLayout::TopToBottom);
  // The cards start stacked; resizeEvent chooses the direction as soon as the page has a width.
  cardsRow->setSpacing(14);
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardWithColumn(content, QStringLiteral("questionTypeCard"), c);
    c->addLayout(
        heading(card, AppIcon::Category, P::blue, QStringLiteral("نوع السؤال"), QStringLiteral("typeCardTitle")));
    typeBox = captionedChoices(card, c, QStringLiteral("نوع السؤال"), QStringLiteral("typeBoxLabel"),
                               QStringLiteral("questionTypeBox"), QR::questionTypes());
    // activated fires only for a choice made by the user, so setCurrentIndex in render does not
    // come back here as a change of type.
    connect(typeBox, &QComboBox::activated, this,
            [this](int index) { changeQuestionType(typeBox->itemData(index).toString()); });
    typeLabel = startAligned(P::label(card, {}, QStringLiteral("typeLabel"), 0, true, P::deepPurple));
    c->addWidget(typeLabel);
    c->addStretch();
    // Both cards get the same stretch, so they share the width equally when they stand side by
    // side.
    cardsRow->addWidget(card, 1);
  }
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardWithColumn(content, QStringLiteral("questionSettingsCard"), c);
    c->addLayout(
        heading(card, AppIcon::Edit, P::teal, QStringLiteral("إعدادات السؤال"), QStringLiteral("settingsCardTitle")));
    c->addWidget(
        startAligned(P::label(card, QStringLiteral("الدرجة"), QStringLiteral("pointsLabel"), 13, false, P::grey)));
    // The starting value of 1 stays for a new question, since loadQuestion sets this field only
    // when there is a stored one.
    pointsField = new QLineEdit(QStringLiteral("1"), card);
    pointsField->setObjectName(QStringLiteral("pointsField"));
    PageKit::numberField(pointsField);
    c->addWidget(pointsField);
    pointsErrorLabel = fieldErrorLabel(card, QStringLiteral("pointsError"));
    c->addWidget(pointsErrorLabel);
    difficultyBox = captionedChoices(card, c, QStringLiteral("مستوى الصعوبة"), QStringLiteral("difficultyLabel"),
                                     QStringLiteral("difficultyBox"), QR::difficulties());
    // Needs no render afterwards: the box already shows the choice, and no other widget depends on
    // the difficulty.
    connect(difficultyBox, &QComboBox::activated, this,
            [this](int index) { selectedDifficulty = difficultyBox->itemData(index).toString(); });
    // A new question is always stored active, so the switch is offered only when editing.
    activeSwitch = new QCheckBox(QStringLiteral("السؤال فعال"), card);
    activeSwitch->setObjectName(QStringLiteral("activeSwitch"));
    connect(activeSwitch, &QCheckBox::toggled, this, [this](bool on) { isActive = on; });
    QLabel* activeHint = startAligned(P::label(card, QStringLiteral("السؤال الفعال يظهر ضمن بنك الأسئلة."),
                                               QStringLiteral("activeHint"), 12, false, P::grey));
    c->addWidget(activeSwitch);
    c->addWidget(activeHint);
    activeSwitch->setVisible(editing);
    activeHint->setVisible(editing);
    c->addStretch();
    cardsRow->addWidget(card, 1);
  }
  col->addLayout(cardsRow);

  // Question text and picture.
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardWithColumn(content, QStringLiteral("questionTextCard"), c);
    c->addLayout(heading(card, AppIcon::Notes, P::blue, QStringLiteral("نص السؤال"), QStringLiteral("textCardTitle")));

    auto* pictureBox = new QFrame(card);
    pictureBox->setObjectName(QStringLiteral("questionPictureBox"));
    SurfaceStyle::apply(pictureBox, {.radius = 10, .border = SurfaceStyle::mutedOutline});
    auto* p = new QVBoxLayout(pictureBox);
    p->setContentsMargins(12, 10, 12, 12);
    p->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(P::icon(pictureBox, QStringLiteral("image"), AppIcon::Image, P::blue, 20));
    top->addWidget(startAligned(P::label(pictureBox, QStringLiteral("صورة السؤال (اختياري)"),
                                         QStringLiteral("pictureCaption"), 0, true)),
                   1);
    questionImageButton = new IconButton(QStringLiteral("اختيار صورة"), AppIcon::Image,
                                         QStringLiteral("questionImageButton"), pictureBox, false);
    // A click handler cannot wait for a coroutine, so the task is handed to tx::detach with a
    // short name for it.
    connect(questionImageButton, &QPushButton::clicked, this,
            [this] { tx::detach(pickQuestionImage(), "pick question image"); });
    top->addWidget(questionImageButton);
    removeQuestionImageButton = P::iconButton(pictureBox, QStringLiteral("إزالة"), AppIcon::Delete,
                                              QStringLiteral("removeQuestionImageButton"), false);
    connect(removeQuestionImageButton, &QPushButton::clicked, this, [this] {
      // The stored file stays where it is; only the question stops pointing at it.
      questionImageUrl.reset();
      renderPictures();
    });
    top->addWidget(removeQuestionImageButton);
    p->addLayout(top);
    questionImage = new NetworkImage(210, QStringLiteral("تعذر عرض صورة السؤال"), pictureBox);
    questionImage->setObjectName(QStringLiteral("questionImage"));
    p->addWidget(questionImage);
    p->addWidget(startAligned(P::label(
        pictureBox,
        QStringLiteral("يمكنك إرفاق صورة مقصوصة من كتاب أو معادلة أو شكل هندسي، مع إبقاء النص مكتوبًا عند الحاجة."),
        QStringLiteral("pictureHelp"), 12, false, P::grey)));
    c->addWidget(pictureBox);

    auto* fieldRow = new QHBoxLayout;
    questionTextField =
        textArea(card, QStringLiteral("questionTextField"),
                 QStringLiteral("اكتب نص السؤال هنا...\nلإدراج معادلة استخدم زر \"إدراج معادلة\"."), 4, 8);
    fieldRow->addWidget(questionTextField, 1);
    QToolButton* math = formulaButton(card, QStringLiteral("questionTextMathButton"));
    connect(math, &QToolButton::clicked, this,
            [this] { tx::detach(showMathEditor(questionTextField), "math editor"); });
    fieldRow->addWidget(math, 0, Qt::AlignTop);
    c->addLayout(fieldRow);
    questionTextErrorLabel = fieldErrorLabel(card, QStringLiteral("questionTextError"));
    c->addWidget(questionTextErrorLabel);
    c->addWidget(new FormulaPreview(questionTextField, QStringLiteral("ستظهر معاينة المعادلات هنا عند إدراجها."), false,
                                    QStringLiteral("questionTextPreview"), card));
    col->addWidget(card);
  }

  // Answer.
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardWithColumn(content, QStringLiteral("answerCard"), c);
    c->addLayout(
        heading(card, AppIcon::CheckCircle, P::green, QStringLiteral("الإجابة"), QStringLiteral("answerCardTitle")));

    QVBoxLayout* o = nullptr;
    optionsSection = columnBox(card, QStringLiteral("optionsSection"), o, 10);
    optionsIntro = startAligned(P::label(optionsSection, {}, QStringLiteral("optionsIntro")));
    o->addWidget(optionsIntro);
    // Holds option rows and nothing else, so that a row's index in this layout can be compared
    // directly with its index in options.
    optionRows = new QVBoxLayout;
    optionRows->setSpacing(10);
    o->addLayout(optionRows);
    addOptionButton = new IconButton(QStringLiteral("إضافة خيار"), AppIcon::Add, QStringLiteral("addOptionButton"),
                                     optionsSection, false);
    connect(addOptionButton, &QPushButton::clicked, this, [this] {
      addOption();
      renderOptions();
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addOptionButton);
    addRow->addStretch();
    o->addLayout(addRow);
    c->addWidget(optionsSection);

    trueFalseSection = new QWidget(card);
    trueFalseSection->setObjectName(QStringLiteral("trueFalseSection"));
    auto* tf = new QVBoxLayout(trueFalseSection);
    tf->setContentsMargins(0, 0, 0, 0);
    trueChoice = new QRadioButton(QStringLiteral("صح"), trueFalseSection);
    trueChoice->setObjectName(QStringLiteral("trueChoice"));
    falseChoice = new QRadioButton(QStringLiteral("خطأ"), trueFalseSection);
    falseChoice->setObjectName(QStringLiteral("falseChoice"));
    // clicked reports only the user's own action, so the setChecked calls in render do not loop
    // back into these handlers.
    connect(trueChoice, &QRadioButton::clicked, this, [this] {
      trueFalseAnswer = true;
      render();
    });
    connect(falseChoice, &QRadioButton::clicked, this, [this] {
      trueFalseAnswer = false;
      render();
    });
    tf->addWidget(trueChoice);
    tf->addWidget(falseChoice);
    c->addWidget(trueFalseSection);

    const QString answerHint = QStringLiteral("ستظهر معاينة المعادلة هنا.");
    // Builds one model-answer section and writes its new text field into the member passed by
    // reference. The object names follow from fieldName: shortAnswerField gives
    // shortAnswerFieldLabel, shortAnswerFieldMathButton and shortAnswerFieldPreview.
    const auto modelSection = [&](const QString& name, const QString& label, const QString& fieldName,
                                  const QString& hint, int minLines, int maxLines, QPlainTextEdit*& field) {
      QVBoxLayout* s = nullptr;
      auto* section = columnBox(card, name, s, 8);
      s->addWidget(startAligned(P::label(section, label, fieldName + QStringLiteral("Label"), 13, false, P::grey)));
      auto* row = new QHBoxLayout;
      field = textArea(section, fieldName, hint, minLines, maxLines);
      row->addWidget(field, 1);
      QToolButton* math = formulaButton(section, fieldName + QStringLiteral("MathButton"));
      // The handler copies the pointer, because field is a reference parameter whose scope ends
      // with this call while the button lives on.
      connect(math, &QToolButton::clicked, this,
              [this, f = QPointer<QPlainTextEdit>(field)] { tx::detach(showMathEditor(f), "math editor"); });
      row->addWidget(math, 0, Qt::AlignTop);
      s->addLayout(row);
      s->addWidget(new FormulaPreview(field, answerHint, false, fieldName + QStringLiteral("Preview"), section));
      c->addWidget(section);
      return section;
    };
    shortAnswerSection = modelSection(QStringLiteral("shortAnswerSection"), QStringLiteral("الإجابة النموذجية"),
                                      QStringLiteral("shortAnswerField"), QStringLiteral("اكتب الإجابة النموذجية..."),
                                      2, 5, shortAnswerField);
    essaySection = modelSection(QStringLiteral("essaySection"), QStringLiteral("الإجابة النموذجية / عناصر التصحيح"),
                                QStringLiteral("essayField"),
                                QStringLiteral("يمكن كتابة الإجابة النموذجية أو عناصر التصحيح..."), 4, 8, essayField);
    unknownTypeText = startAligned(
        P::label(card, QStringLiteral("نوع السؤال غير معروف."), QStringLiteral("unknownTypeText"), 0, false, P::red));
    c->addWidget(unknownTypeText);
    col->addWidget(card);
  }

  // Explanation.
  {
    QVBoxLayout* c = nullptr;
    QFrame* card = cardWithColumn(content, QStringLiteral("explanationCard"), c);
    c->addLayout(
        heading(card, AppIcon::Info, P::orange, QStringLiteral("شرح الإجابة"), QStringLiteral("explanationCardTitle")));
    auto* row = new QHBoxLayout;
    explanationField = textArea(card, QStringLiteral("explanationField"),
                                QStringLiteral("شرح يظهر للطالب بعد التصحيح إذا رغبت..."), 3, 7);
    row->addWidget(explanationField, 1);
    QToolButton* math = formulaButton(card, QStringLiteral("explanationFieldMathButton"));
    connect(math, &QToolButton::clicked, this, [this] { tx::detach(showMathEditor(explanationField), "math editor"); });
    row->addWidget(math, 0, Qt::AlignTop);
    c->addLayout(row);
    c->addWidget(new FormulaPreview(explanationField, QStringLiteral("ستظهر معاينة المعادلة هنا."), false,
                                    QStringLiteral("explanationFieldPreview"), card));
    col->addWidget(card);
  }

  saveButton = new IconButton(editing ? QStringLiteral("حفظ التعديلات") : QStringLiteral("إضافة السؤال"), AppIcon::Save,
                              QStringLiteral("saveButton"), content);
  saveButton->setFixedHeight(52);
  connect(saveButton, &QPushButton::clicked, this, [this] { tx::detach(save(), "save question"); });
  col->addWidget(saveButton);
  col->addStretch();
}

// Fills in the widget pointers of the entry and leaves the row outside the layout. The row is the
// parent of these widgets and the context of their click handlers, so deleting it ends both.
QWidget* QuestionEditorPage::buildOptionRow(OptionEditor& option) {
  // The handlers below hold this address, so the entry must stay where it is. addOption creates it
  // behind a shared pointer, which keeps it in place while the list grows or shifts.
  OptionEditor* self = &option;
  auto* row = new QFrame(optionsSection);
  row->setObjectName(QStringLiteral("optionRow"));
  SurfaceStyle::apply(row, {.radius = 10, .border = SurfaceStyle::softOutline});
  option.row = row;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(10);

  option.mark = new QRadioButton(row);
  option.mark->setObjectName(QStringLiteral("correctMark"));
  // Marks in different rows have different parents, so Qt's own exclusivity would not link them;
  // setCorrectOption does that instead. Clicking a mark that is already set unchecks the button,
  // and the render that follows sets it again.
  option.mark->setAutoExclusive(false);
  option.mark->setToolTip(QStringLiteral("الإجابة الصحيحة"));
  connect(option.mark, &QRadioButton::clicked, row, [this, self] { setCorrectOption(indexOf(self)); });
  line->addWidget(option.mark, 0, Qt::AlignTop);
  // Left empty here because the number is the row's position, which renderOptions writes anew
  // whenever rows move.
  option.badge = CardParts::numberBadge(row, {}, P::deepPurple, 28, 13, QStringLiteral("positionBadge"));
  line->addWidget(option.badge, 0, Qt::AlignTop);

  auto* col = new QVBoxLayout;
  col->setSpacing(6);
  option.label = startAligned(P::label(row, {}, QStringLiteral("optionLabel"), 13, false, P::grey));
  col->addWidget(option.label);
  auto* fieldRow = new QHBoxLayout;
  option.text = textArea(row, QStringLiteral("optionField"), {}, 1, 4);
  fieldRow->addWidget(option.text, 1);
  option.mathButton = formulaButton(row, QStringLiteral("optionMathButton"));
  connect(option.mathButton, &QToolButton::clicked, row,
          [this, f = QPointer<QPlainTextEdit>(option.text)] { tx::detach(showMathEditor(f), "math editor"); });
  fieldRow->addWidget(option.mathButton, 0, Qt::AlignTop);
  col->addLayout(fieldRow);
  col->addWidget(new FormulaPreview(option.text, {}, true, QStringLiteral("optionPreview"), row));

  auto* pictureRow = new QHBoxLayout;
  option.pictureButton = new IconButton(QStringLiteral("إرفاق صورة للخيار"), AppIcon::Image,
                                        QStringLiteral("optionImageButton"), row, false);
  // The position is looked up at the moment of the click, not when the row is built, and no upload
  // starts for an entry that has left the list.
  connect(option.pictureButton, &QPushButton::clicked, row, [this, self] {
    const int index = indexOf(self);
    if (index >= 0) tx::detach(pickOptionImage(index), "pick option image");
  });
  pictureRow->addWidget(option.pictureButton);
  option.removePictureButton = P::iconButton(row, QStringLiteral("إزالة الصورة"), AppIcon::Delete,
                                             QStringLiteral("removeOptionImageButton"), false);
  connect(option.removePictureButton, &QPushButton::clicked, row, [this, self] {
    // Holding no value, rather than an empty text, also returns the picture button to its wording
    // for attaching a picture.
    self->imageUrl.reset();
    renderOptions();
  });
  pictureRow->addWidget(option.removePictureButton);
  pictureRow->addStretch();
  col->addLayout(pictureRow);
  option.picture = new NetworkImage(120, QStringLiteral("تعذر عرض صورة الخيار"), row);
  option.picture->setObjectName(QStringLiteral("optionImage"));
  col->addWidget(option.picture);
  line->addLayout(col, 1);

  option.deleteButton = new QToolButton(row);
  option.deleteButton->setObjectName(QStringLiteral("deleteOptionButton"));
  option.deleteButton->setToolTip(QStringLiteral("حذف"));
  option.deleteButton->setIcon(appIcon(AppIcon::Delete, P::red, 22));
  option.deleteButton->setAutoRaise(true);
  option.deleteButton->setCursor(Qt::PointingHandCursor);
  connect(option.deleteButton, &QToolButton::clicked, row, [this, self] { removeOption(indexOf(self)); });
  line->addWidget(option.deleteButton, 0, Qt::AlignTop);
  return row;
}

// Brings the widgets that depend on state into line with the members. It changes no member and
// leaves typed text alone, so it may be called as often as needed once build has run.
void QuestionEditorPage::render() {
  // An unlisted type gives -1, which leaves the box without a selection and brings up the
  // unknown-type text below.
  const int typeIndex = typeBox->findData(selectedType);
  typeBox->setCurrentIndex(typeIndex);
  typeLabel->setText(QuestionRepository::questionTypeLabel(selectedType));
  const int difficultyIndex = difficultyBox->findData(selectedDifficulty);
  difficultyBox->setCurrentIndex(difficultyIndex);
  {
    // toggled also fires for changes made in code, unlike the activated and clicked signals used
    // for the other choices, so it is silenced while the switch is set.
    const QSignalBlocker quiet(activeSwitch);
    activeSwitch->setChecked(isActive);
  }

  const bool known = typeIndex >= 0;
  optionsSection->setVisible(QR::hasOptions(selectedType));
  trueFalseSection->setVisible(selectedType == QR::trueFalse);
  shortAnswerSection->setVisible(selectedType == QR::shortAnswer);
  essaySection->setVisible(selectedType == QR::essay);
  unknownTypeText->setVisible(!known);
  // The two buttons exclude each other through their common parent, and Qt ignores a request to
  // uncheck the checked one. Going from true to false is therefore done by the second call, which
  // clears the first button as it checks its own.
  trueChoice->setChecked(trueFalseAnswer);
  falseChoice->setChecked(!trueFalseAnswer);

  renderOptions();
  renderPictures();

  const QString saveText = isEditing() ? QStringLiteral("حفظ التعديلات") : QStringLiteral("إضافة السؤال");
  saveButton->setBusy(isWriting(saveButton), QStringLiteral("جارٍ الحفظ..."));
  // The resting text is set only when no save is running, so that it does not replace the busy
  // wording.
  if (!isWriting(saveButton)) saveButton->setText(saveText);
}

// Makes the rows match the options list in place, number, mark, picture and upload state. It has
// to follow each change to any of these, since the rows do not update themselves.
void QuestionEditorPage::renderOptions() {
  const bool ordering = selectedType == QR::ordering;
  optionsIntro->setText(ordering ? QStringLiteral("اكتب العناصر بالترتيب الصحيح:")
                                 : QStringLiteral("أدخل الخيارات وحدد الإجابة الصحيحة:"));
  const QString addText = ordering ? QStringLiteral("إضافة عنصر") : QStringLiteral("إضافة خيار");
  addOptionButton->setText(addText);
  // The two wordings differ in width, so the layout is told to ask the button for its size again.
  addOptionButton->updateGeometry();
  for (int i = 0; i < options.size(); ++i) {
    OptionEditor& o = *options[i];
    // A row not yet in the layout gives -1 and is inserted; one already in place is left alone.
    // After the second of four rows is removed, its hidden widget is still at index 1: the third
    // row moves from 2 to 1, the fourth from 3 to 2, and the hidden one ends up last until it is
    // deleted.
    if (optionRows->indexOf(o.row) != i) {
      optionRows->removeWidget(o.row);
      optionRows->insertWidget(i, o.row);
    }
    // A row created while the page is already on screen starts hidden, and this shows it at once.
    o.row->show();
    o.mark->setVisible(!ordering);
    // The mark is kept up to date even while hidden, so switching from ordering back to multiple
    // choice finds the same correct option.
    o.mark->setChecked(o.isCorrect);
    o.badge->setVisible(ordering);
    o.badge->setText(QString::number(i + 1));
    o.label->setText((ordering ? QStringLiteral("العنصر ") : QStringLiteral("الخيار ")) + QString::number(i + 1));
    const QString link = o.imageUrl.value_or(QString()).trimmed();
    const QString pictureText = o.imageUrl ? QStringLiteral("تغيير صورة الخيار") : QStringLiteral("إرفاق صورة للخيار");
    // Busy keys count from 0 while the numbers shown count from 1, so the row labelled 3 asks for
    // the key 2.
    const bool uploading = optionUploads->isBusy(QString::number(i));
    o.pictureButton->setBusy(uploading, pictureText);
    if (!uploading) o.pictureButton->setText(pictureText);
    o.removePictureButton->setVisible(!link.isEmpty());
    // Set on every pass, so a removed picture is cleared by the empty link.
    o.picture->setLink(link);
  }
}

// Covers the question's own picture only; the pictures of the options are drawn by renderOptions.
void QuestionEditorPage::renderPictures() {
  const QString link = questionImageUrl.value_or(QString()).trimmed();
  const QString text = questionImageUrl ? QStringLiteral("تغيير الصورة") : QStringLiteral("اختيار صورة");
  questionImageButton->setBusy(isWriting(questionImageButton), text);
  if (!isWriting(questionImageButton)) questionImageButton->setText(text);
  // Goes by whether a link is held, the same test that picks the wording of the button beside it,
  // so the two agree.
  removeQuestionImageButton->setVisible(questionImageUrl.has_value());
  questionImage->setLink(link);
}
