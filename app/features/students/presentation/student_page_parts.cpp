/*
 * Builds the widgets the student pages are put together from and wires their taps, clicks and
 * shortcuts to callbacks the page passes in. The helpers keep no state of their own: what they
 * build hangs in Qt's parent tree, and the fold state sits in a set owned by the caller. A page
 * calls setUpPage once, keeps the layout it gives back and hands each new body to showBody, which
 * empties that layout through clear first. Pushing a page runs as a detached coroutine, so the
 * caller goes on at once.
 */
#include "app/features/students/presentation/student_page_parts.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_parts.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/navigator.h"

// A pixelSize of 0 without bold leaves the inherited font alone, and an invalid colour leaves the
// palette alone. Plain text format keeps markup in loaded data from being rendered as rich text.
QLabel* StudentPageParts::label(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold,
                                const QColor& color) {
  auto* l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  if (pixelSize > 0 || bold) {
    QFont f = l->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
  }
  if (color.isValid()) setColor(l, color);
  return l;
}

QLabel* StudentPageParts::icon(QWidget* parent, const QString& kind, const QString& glyph, const QColor& color,
                               int pixelSize, const QString& name) {
  auto* l = label(parent, glyph, name, pixelSize, false, color);
  l->setWordWrap(false);
  l->setProperty("icon", kind);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QFrame* StudentPageParts::card(QWidget* parent, const QString& name) {
  auto* f = new QFrame(parent);
  if (!name.isEmpty()) f->setObjectName(name);
  f->setProperty("card", true);
  f->setFrameShape(QFrame::StyledPanel);
  f->setAutoFillBackground(true);
  return f;
}

// The name goes into the style selector, so it must be non-empty and usable as a style sheet id.
// Without it the rule would also frame the labels inside, because QLabel is itself a QFrame. The
// background is written with its alpha: red C62828 at the default tint of 36 becomes #24c62828,
// while the border stays opaque.
QFrame* StudentPageParts::notice(QWidget* parent, const QString& text, const QColor& color, const QString& name,
                                 const QString& glyph) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                       .arg(name, tint(color).name(QColor::HexArgb), color.name()));
  auto* row = new QHBoxLayout(f);
  if (!glyph.isEmpty()) row->addWidget(icon(f, QStringLiteral("notice"), glyph, color, 18));
  auto* l = label(f, text, name + QStringLiteral("Text"), 0, false, color);
  row->addWidget(l, 1);
  f->setProperty("text", text);
  return f;
}

QWidget* StudentPageParts::spinner(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("loadingView"));
  auto* col = new QVBoxLayout(box);
  col->addStretch();
  col->addWidget(new BusyIndicator(36, 4, box), 0, Qt::AlignCenter);
  col->addStretch();
  return box;
}

QWidget* StudentPageParts::errorView(QWidget* parent, const QString& title, const QString& text,
                                     std::function<void()> retry, const QString& glyph) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("errorView"));
  auto* col = new QVBoxLayout(box);
  col->addStretch();
  col->addWidget(icon(box, QStringLiteral("error"), glyph, red, 48), 0, Qt::AlignCenter);
  if (!title.isEmpty()) {
    auto* t = label(box, title, QStringLiteral("errorTitle"), 18, true);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
  }
  auto* e = label(box, text, QStringLiteral("errorText"));
  e->setAlignment(Qt::AlignCenter);
  e->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(e);
  auto* b = button(box, QStringLiteral("إعادة المحاولة"), QStringLiteral("retryButton"));
  // The box is the connection's context, so the callback goes when the error view is deleted.
  // retry must hold a callable, since an empty std::function throws when called.
  QObject::connect(b, &QPushButton::clicked, box, [retry = std::move(retry)] { retry(); });
  col->addWidget(b, 0, Qt::AlignCenter);
  col->addStretch();
  return box;
}

QPushButton* StudentPageParts::button(QWidget* parent, const QString& text, const QString& name, bool filled) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setProperty("variant", filled ? "filled" : "outlined");
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void StudentPageParts::setColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
  widget->setProperty("textColor", color.name());
}

// Taking item 0 until none is left hands each item to this loop, which then has to delete it.
void StudentPageParts::clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of the tree at once, so that lookups by name see only the new widgets.
      w->hide();
      w->setParent(nullptr);
      // Deletion waits for the event loop because the call may come from a signal of one of these
      // widgets, such as a retry button whose click makes the page show a new body.
      w->deleteLater();
    }
    // Widgets in a nested layout belong to the parent widget, not to that layout, so deleting the
    // item alone would leave them on the page.
    if (QLayout* inner = item->layout()) clear(inner);
    delete item;
  }
}

// The page must not have a layout yet. The host takes all height the app bar leaves, and styled
// background is switched on because a plain QWidget subclass does not paint a style sheet
// background by itself.
QVBoxLayout* StudentPageParts::setUpPage(QWidget* page, const QString& name, QWidget* appBar) {
  page->setObjectName(name);
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar);
  auto* host = new QWidget(page);
  auto* bodyLayout = new QVBoxLayout(host);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(host, 1);
  return bodyLayout;
}

// The body must be a new widget: one still in the layout would be marked for deletion by clear and
// vanish after being added again.
void StudentPageParts::showBody(QVBoxLayout* bodyLayout, QWidget* body) {
  clear(bodyLayout);
  bodyLayout->addWidget(body);
}

QScrollArea* StudentPageParts::scrollList(QWidget* parent, const QString& name, QVBoxLayout*& column) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Created without a parent; setWidget below makes the scroll area its owner. The layout is
  // installed before that call, as QScrollArea expects.
  auto* content = new QWidget;
  column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  scroll->setWidget(content);
  return scroll;
}

QProgressBar* StudentPageParts::progressBar(QWidget* parent, double fraction, const QString& name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 1000);
  // The bar counts in thousandths: 0.4567 becomes 457, and 1.3 is held at 1000.
  bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  return bar;
}

// Measures with the font the label has now, so set the font first. With a line spacing of 17, two
// lines give a maximum height of 38; shorter text may still take less.
void StudentPageParts::limitLines(QLabel* label, int lines) {
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 4);
}

// The arrow is chosen once, from the state at this call, so render has to build the header again
// for it to turn. The tap handler keeps a reference to `open`, which must outlive the header, but
// its own copy of the id.
bool StudentPageParts::makeFoldable(TapCard* header, QHBoxLayout* row, QSet<QString>& open, const QString& id,
                                    std::function<void()> render) {
  const bool isOpen = open.contains(id);
  row->addWidget(icon(header, isOpen ? QStringLiteral("collapse") : QStringLiteral("expand"),
                      isOpen ? QStringLiteral("▲") : QStringLiteral("▼"), grey, 14));
  QObject::connect(header, &TapCard::tapped, header, [&open, id, render = std::move(render)] {
    if (open.contains(id))
      open.remove(id);
    else
      open.insert(id);
    // Runs last, once the set holds the new state that render reads.
    render();
  });
  if (QWidget* card = header->parentWidget()) card->setProperty("expanded", isOpen);
  return isOpen;
}

QPushButton* StudentPageParts::addCloseButton(QDialog* dialog, QVBoxLayout* column, const QString& name) {
  auto* close = button(dialog, QStringLiteral("إغلاق"), name, false);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignLeft);
  return close;
}

QColor StudentPageParts::tint(const QColor& color, int alpha) {
  QColor c = color;
  c.setAlpha(alpha);
  return c;
}

TapCard::TapCard(QWidget* parent, const QString& name) : QFrame(parent) {
  if (!name.isEmpty()) setObjectName(name);
  setProperty("card", true);
  setFrameShape(QFrame::StyledPanel);
  setCursor(Qt::PointingHandCursor);
}

void TapCard::setTappable(bool on) {
  tappable_ = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A press that is dragged off the card and released outside does not count as a tap, nor does a
// button other than the left.
void TapCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

namespace {
QCoro::Task<> pushAndForget(QPointer<tx::Navigator> navigator, QWidget* page) {
  // The pointer is null when no navigator was found or it has been destroyed. Nobody would then
  // take the page, so it is deleted here.
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page);
}
}  // namespace

// The page must be on the heap, and the caller should not touch it afterwards, since it may
// already be deleted.
void pushPageUnawaited(QWidget* from, QWidget* page) {
  tx::detach(pushAndForget(tx::Navigator::of(from), page), "push page");
}

void StudentPageParts::addPullToRefresh(QWidget* page, std::function<void()> reload) {
  auto* action = new QAction(page);
  action->setObjectName(QStringLiteral("pullToRefresh"));
  action->setShortcut(QKeySequence::Refresh);
  QObject::connect(action, &QAction::triggered, page, std::move(reload));
  // A shortcut works only once its action has been added to a widget; being the page's child is
  // not enough.
  page->addAction(action);
}

QToolButton* StudentPageParts::refreshButton(QWidget* page, std::function<void()> reload) {
  auto* button = new QToolButton(page);
  button->setObjectName(QStringLiteral("refreshButton"));
  // The colour is read once, so a later palette change does not repaint the icon.
  button->setIcon(appIcon(AppIcon::Refresh, page->palette().color(QPalette::WindowText)));
  button->setToolTip(QStringLiteral("تحديث"));
  QObject::connect(button, &QToolButton::clicked, page, std::move(reload));
  return button;
}
