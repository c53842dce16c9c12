/*
 * Lets the user compose a LaTeX formula by typing or with symbol keys and hands it back as text.
 * The text field is the single source: typing and insert both change it, its textChanged signal
 * runs refresh, and refresh derives the preview and the state of the insert button from it. ask
 * opens the dialog and gives the trimmed formula when it is accepted, or nothing otherwise. The
 * field, preview and insert button must exist before the first refresh, which uses them all.
 */
#include "app/features/assessments/presentation/math_editor_dialog.h"
#include "app/core/widgets/part_look.h"

#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/growing_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/assessments/presentation/formula_scroll.h"
#include "platform/math/tex_math.h"
#include "platform/ui/dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
using P = PageKit;

// In a right-to-left layout Qt mirrors AlignRight to the left; AlignAbsolute keeps it on the
// right. The same label is returned so that the call can sit inside addWidget.
QLabel* wrappedRight(QLabel* label) {
  label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}
}  // namespace

// Each entry pairs the text on a key with the LaTeX it inserts. The two can differ: the key "س²"
// inserts only ^{2}, which raises whatever stands before the cursor. Arabic function names are
// wrapped in \text{} so they are set as words. The list is built on the first call and lives until
// the program ends, so the returned reference stays valid.
const QList<MathEditorDialog::Token>& MathEditorDialog::tokens() {
  static const QList<Token> list = {
      {QStringLiteral("س"), QStringLiteral("س")},
      {QStringLiteral("ص"), QStringLiteral("ص")},
      {QStringLiteral("ع"), QStringLiteral("ع")},
      {QStringLiteral("ن"), QStringLiteral("ن")},
      {QStringLiteral("جا"), QStringLiteral("\\text{جا}")},
      {QStringLiteral("جتا"), QStringLiteral("\\text{جتا}")},
      {QStringLiteral("ظا"), QStringLiteral("\\text{ظا}")},
      {QStringLiteral("ظتا"), QStringLiteral("\\text{ظتا}")},
      {QStringLiteral("قا"), QStringLiteral("\\text{قا}")},
      {QStringLiteral("قتا"), QStringLiteral("\\text{قتا}")},
      {QStringLiteral("sin"), QStringLiteral("\\sin")},
      {QStringLiteral("cos"), QStringLiteral("\\cos")},
      {QStringLiteral("tan"), QStringLiteral("\\tan")},
      {QStringLiteral("√"), QStringLiteral("\\sqrt{}")},
      {QStringLiteral("كسر"), QStringLiteral("\\frac{}{}")},
      {QStringLiteral("س²"), QStringLiteral("^{2}")},
      {QStringLiteral("س³"), QStringLiteral("^{3}")},
      {QStringLiteral("سⁿ"), QStringLiteral("^{n}")},
      {QStringLiteral("₁"), QStringLiteral("_{1}")},
      {QStringLiteral("ₙ"), QStringLiteral("_{n}")},
      {QStringLiteral("π"), QStringLiteral("\\pi")},
      {QStringLiteral("∞"), QStringLiteral("\\infty")},
      {QStringLiteral("±"), QStringLiteral("\\pm")},
      {QStringLiteral("≤"), QStringLiteral("\\le")},
      {QStringLiteral("≥"), QStringLiteral("\\ge")},
      {QStringLiteral("≠"), QStringLiteral("\\ne")},
      {QStringLiteral("≈"), QStringLiteral("\\approx")},
      {QStringLiteral("Δ"), QStringLiteral("\\Delta")},
      {QStringLiteral("θ"), QStringLiteral("\\theta")},
      {QStringLiteral("λ"), QStringLiteral("\\lambda")},
      {QStringLiteral("μ"), QStringLiteral("\\mu")},
      {QStringLiteral("Ω"), QStringLiteral("\\Omega")},
      {QStringLiteral("ρ"), QStringLiteral("\\rho")},
      {QStringLiteral("→"), QStringLiteral("\\rightarrow")},
      {QStringLiteral("⇌"), QStringLiteral("\\rightleftharpoons")},
      {QStringLiteral("×"), QStringLiteral("\\times")},
      {QStringLiteral("÷"), QStringLiteral("\\div")},
      {QStringLiteral("°"), QStringLiteral("^{\\circ}")},
      {QStringLiteral("("), QStringLiteral("(")},
      {QStringLiteral(")"), QStringLiteral(")")},
      {QStringLiteral("+"), QStringLiteral("+")},
      {QStringLiteral("-"), QStringLiteral("-")},
      {QStringLiteral("="), QStringLiteral("=")},
  };
  return list;
}

MathEditorDialog::MathEditorDialog(const QString& initialTex, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MathEditorDialog"));
  setWindowTitle(QStringLiteral("إدراج معادلة أو رمز علمي"));
  // With the width fixed, only the height can be changed by the user; 640 is just the starting
  // height.
  setFixedWidth(760);
  resize(760, 640);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 14);
  outer->setSpacing(12);
  outer->addWidget(wrappedRight(
      P::label(this, QStringLiteral("إدراج معادلة أو رمز علمي"), QStringLiteral("dialogTitle"), 18, true)));

  // Everything between the title and the buttons scrolls, so the token rows never push the
  // buttons off a short screen.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("mathEditorScroll"));
  // The content takes the width of the viewport, so the labels and keys wrap to it. This is also
  // why the sideways bar can be off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 4, 0);
  col->setSpacing(10);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  col->addWidget(wrappedRight(P::label(
      content, QStringLiteral("استخدم الرموز العربية مثل جا وجتا وظا، والرموز الرياضية والفيزيائية والكيميائية."),
      QStringLiteral("mathHelp"), 0, false, P::grey)));

  col->addWidget(
      wrappedRight(P::label(content, QStringLiteral("صيغة المعادلة"), QStringLiteral("latexLabel"), 0, true)));
  field_ = new QPlainTextEdit(content);
  field_->setObjectName(QStringLiteral("latexField"));
  // LaTeX reads left to right whatever the page's direction.
  field_->setLayoutDirection(Qt::LeftToRight);
  // The widget's direction alone does not settle how paragraphs run, so the document's own option
  // is set too. AlignAbsolute keeps left from being mirrored.
  QTextOption ltr = field_->document()->defaultTextOption();
  ltr.setTextDirection(Qt::LeftToRight);
  ltr.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  field_->document()->setDefaultTextOption(ltr);
  field_->setPlaceholderText(QStringLiteral("\\text{جتا}(س)^2 + \\text{جا}(س)^2 = 1"));
  field_->setPlainText(initialTex);
  growWithLines(field_, 3, 6);
  col->addWidget(field_);

  preview_ = new QFrame(content);
  preview_->setObjectName(QStringLiteral("latexPreview"));
  SurfaceStyle::apply(preview_, {.ground = P::tint(P::blue, 20), .radius = 10});
  auto* previewRow = new QVBoxLayout(preview_);
  previewRow->setContentsMargins(12, 10, 12, 10);
  previewScroll_ = formulaScroll(preview_, QStringLiteral("latexPreviewScroll"));
  previewView_ = new tx::math::MathView(QString(), 24, previewScroll_);
  previewView_->setObjectName(QStringLiteral("latexPreviewView"));
  // The strip leaves widgetResizable at its default of off, so the view keeps its own size and
  // refresh has to resize it after each change.
  previewScroll_->setWidget(previewView_);
  previewRow->addWidget(previewScroll_);
  col->addWidget(preview_);

  col->addWidget(
      wrappedRight(P::label(content, QStringLiteral("الرموز السريعة"), QStringLiteral("tokensTitle"), 0, true)));
  auto* tokensBox = new QWidget(content);
  tokensBox->setObjectName(QStringLiteral("mathTokens"));
  // Small keys, so that the 43 of them fit in a few rows.
  setPartLook(tokensBox, PartLook::KeyPad);
  auto* flow = new FlowLayout(tokensBox, 6);
  for (const Token& token : tokens()) {
    auto* button = new QPushButton(token.label, tokensBox);
    button->setObjectName(QStringLiteral("mathToken"));
    // The click handler uses its own copy of the snippet; the property merely makes it readable
    // from the button.
    button->setProperty("snippet", token.snippet);
    // The field keeps the focus, and with it the selection a token replaces.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(48);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, snippet = token.snippet] { insert(snippet); });
    flow->addWidget(button);
  }
  col->addWidget(tokensBox);
  col->addStretch();

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  insertButton_ =
      new IconButton(QStringLiteral("إدراج المعادلة"), AppIcon::Check, QStringLiteral("insertFormulaButton"), this);
  // The text is tested again on the click, so a formula of nothing but spaces can't close the
  // dialog as accepted.
  connect(insertButton_, &QPushButton::clicked, this, [this] {
    if (!latex().isEmpty()) accept();
  });
  actions->addWidget(insertButton_);
  outer->addLayout(actions);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  // The initial text was set before textChanged was connected, so the preview and the button need
  // this one direct call.
  refresh();
  field_->setFocus();
}

// The preview, the button and the result all read the formula through here and so agree on what
// counts as empty. Only the outer whitespace goes: "  x^{2}" followed by a line break gives
// "x^{2}", while breaks inside the formula stay.
QString MathEditorDialog::latex() const { return field_->toPlainText().trimmed(); }

void MathEditorDialog::insert(const QString& snippet) {
  // textCursor gives a copy: edits made through it reach the document, but its new position does
  // not reach the field until it is set back below. With the cursor after "x", the snippet ^{2}
  // makes "x^{2}" with the cursor at the end.
  QTextCursor cursor = field_->textCursor();
  if (cursor.isNull()) {
    cursor = QTextCursor(field_->document());
    cursor.movePosition(QTextCursor::End);
  }
  // Replaces a selected range and leaves the cursor collapsed right after the snippet, also after
  // the empty braces of \sqrt{} and \frac{}{}.
  cursor.insertText(snippet);
  field_->setTextCursor(cursor);
  field_->setFocus();
}

void MathEditorDialog::refresh() {
  const QString tex = latex();
  // The whole tinted box is hidden for an empty formula, so no blank strip is left under the
  // field.
  preview_->setVisible(!tex.isEmpty());
  // The order matters: the view needs the new formula before it is resized, and the height below
  // is worked out from the size hint of that formula.
  previewView_->setTex(tex);
  previewView_->adjustSize();
  // A formula wider than the strip gets 14 extra pixels to leave room for the sideways bar, any
  // other 2. One 40 high and 900 wide in a 600 wide viewport makes the strip 54 high; at 300 wide
  // it would be 42.
  previewScroll_->setFixedHeight(previewView_->sizeHint().height() +
                                 (previewView_->sizeHint().width() > previewScroll_->viewport()->width() ? 14 : 2));
  insertButton_->setEnabled(!tex.isEmpty());
}

// Both arguments are used before the first wait, and afterwards only the shared result is read, so
// nothing here depends on the dialog still existing.
QCoro::Task<std::optional<QString>> MathEditorDialog::ask(QWidget* parent, QString initialTex) {
  auto* dialog = new MathEditorDialog(initialTex, parent);
  dialog->setModal(true);
  // The text is taken when the dialog accepts, before it goes away.
  auto result = std::make_shared<std::optional<QString>>();
  // The handler and this coroutine share the result, which therefore outlives the dialog. On a
  // cancel the handler doesn't run and the result stays unset.
  connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->latex(); });
  const int code = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // The code is tested first, then whether a text was stored, and only then the text itself, as
  // reading an unset optional would be undefined. A caller that gets a value can rely on it not
  // being empty.
  if (code != QDialog::Accepted || !result->has_value() || (*result)->isEmpty()) co_return std::nullopt;
  co_return *result;
}
