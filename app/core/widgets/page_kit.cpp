/*
 * Creates the widgets that pages are made of: labels, buttons, cards, notices, scrolling columns
 * and the views a page body switches between. Most PageKit functions build a widget under the
 * given parent, name it and mark it with properties such as "variant" or "card". PageBody keeps
 * the loading view, the content and one error or empty view in a stack; after construction its
 * switches go through bringToFront, which also looks after the keyboard focus. F5 and the refresh
 * button each run the page's reload and then a hook shared by the whole process.
 */
#include "app/core/widgets/page_kit.h"
#include "platform/ui/plain_text.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_parts.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <optional>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/navigator.h"

namespace {
// A page's scrolling column. The moment a focused control is disabled or hidden (an action holding
// the page, a reload) Qt moves the focus on, and a scroll area then brings the next control into view, centring
// one taller than the view: a long list behind the action would jump to its middle under the
// reader. The focus still moves on; the view stays where the reader left it.
class PageScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  bool focusNextPrevChild(bool next) override {
    // The window's own focus: the page may lie under a dialog while its action starts.
    QWidget* from = window()->focusWidget();
    // A focus widget that is disabled or hidden has just lost its place, so QWidget's version
    // moves the focus without scrolling. Tab from a live control still takes the QScrollArea way
    // and brings the next control into view.
    if (from && (!from->isEnabled() || !from->isVisible()) && isAncestorOf(from))
      return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
  }
};
}  // namespace

QLabel* PageKit::label(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold,
                       const QColor& color) {
  return setUpLabel(tx::plainLabel(text, parent), name, pixelSize, bold, color);
}

// Gives an existing label the kit's look. A pixelSize of 0 keeps the font's size, and with `bold`
// false as well the font is not touched at all; a size with `bold` false does clear an inherited
// bold. An invalid colour leaves the palette alone.
QLabel* PageKit::setUpLabel(QLabel* l, const QString& name, int pixelSize, bool bold, const QColor& color) {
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

QLabel* PageKit::icon(QWidget* parent, const QString& kind, AppIcon icon, const QColor& color, int pixelSize,
                      const QString& name) {
  auto* l = tx::plainLabel({}, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  // The colour is drawn into the pixmap here, so a later change of the parent's palette does not
  // recolour the icon.
  const QColor ink =
      color.isValid() ? color : (parent ? parent->palette().color(QPalette::WindowText) : QColor(Qt::black));
  l->setPixmap(appIconPixmap(icon, pixelSize, ink));
  l->setFixedSize(pixelSize, pixelSize);
  l->setProperty("icon", kind);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

IconButton::IconButton(const QString& text, AppIcon icon, const QString& name, QWidget* parent, bool filled)
    : IconButton(text, name, parent, filled) {
  const QColor ink =
      filled ? QColor(Qt::white) : (parent ? parent->palette().color(QPalette::ButtonText) : QColor(Qt::black));
  setIcon(appIcon(icon, ink, 20));
}

// label_ keeps the normal text apart from the one on show, so that setBusy can bring it back.
IconButton::IconButton(const QString& text, const QString& name, QWidget* parent, bool filled)
    : QPushButton(text, parent), label_(text), filled_(filled) {
  setObjectName(name);
  setProperty("variant", filled ? "filled" : "outlined");
  setCursor(Qt::PointingHandCursor);
  setIconSize(QSize(20, 20));
}

// Disables the button and shows the indicator while an action runs, then restores label_. Ending
// the busy state enables the button in every case, so a caller that wants it disabled for another
// reason has to say so after this call. The indicator is made on first use and kept.
void IconButton::setBusy(bool busy, const QString& busyText) {
  busy_ = busy;
  setEnabled(!busy);
  setText(busy ? busyText : label_);
  if (busy && !indicator_) indicator_ = new BusyIndicator(iconSize().width(), busyStroke_, this);
  if (indicator_) {
    indicator_->setVisible(busy);
    // Placed only after busy_ and the text have changed, because layOut measures the current text
    // and gives a button without an icon room for the indicator only while busy_ is set.
    indicator_->setGeometry(iconRect());
  }
  update();
}

// While busy only label_ changes: the busy text stays on show and the new label appears when
// setBusy(false) runs. Without `icon` the button keeps the one it has.
void IconButton::setLabel(const QString& text, std::optional<AppIcon> icon) {
  label_ = text;
  if (!busy_) setText(text);
  if (icon) {
    const QColor ink =
        filled_ ? QColor(Qt::white)
                : (parentWidget() ? parentWidget()->palette().color(QPalette::ButtonText) : QColor(Qt::black));
    setIcon(appIcon(*icon, ink, 20));
  }
  update();
}

// Both hints add the gap that layOut puts between icon and label, which QPushButton's own hints do
// not know of.
QSize IconButton::sizeHint() const { return QPushButton::sizeHint() + QSize(kGap, 0); }
QSize IconButton::minimumSizeHint() const { return QPushButton::minimumSizeHint() + QSize(kGap, 0); }

// The indicator is in no layout, so it has to be moved by hand whenever the button's size changes.
void IconButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  if (indicator_) indicator_->setGeometry(iconRect());
}

// Places icon and label for paintEvent and for iconRect alike, so the indicator lands exactly
// where the icon was. Take a content 200 wide from x = 0, an icon of 20, a gap of 8 and a text of
// 72: the total is 100, the lead 50, the icon starts at 50 and the text at 78. Right to left, the
// mirror moves the icon to 130 and the text to 50.
void IconButton::layOut(const QStyleOptionButton& option, QRect& iconRect, QRect& textRect) const {
  const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // An icon-less button keeps no room for one, except for the indicator while busy.
  const QSize size = busy_ || !icon().isNull() ? iconSize() : QSize(0, iconSize().height());
  // Without an icon or without a text there is no gap, or the part that is left would sit off
  // centre.
  const int gap = size.width() > 0 && !text().isEmpty() ? kGap : 0;
  const QRect measured = fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, text());
  // A long label gets only the room left beside icon and gap, and a very narrow button gives a
  // width of 0, never a negative one.
  const int textWidth = std::max(0, std::min(measured.width(), content.width() - size.width() - gap));
  const int total = size.width() + gap + textWidth;
  const bool fromStart = property("contentAlign").toString() == QLatin1String("start");
  const int lead = fromStart ? 0 : std::max(0, (content.width() - total) / 2);
  // Laid out from the start edge, then mirrored for right to left.
  iconRect =
      QRect(content.x() + lead, content.y() + (content.height() - size.height()) / 2, size.width(), size.height());
  textRect = QRect(content.x() + lead + size.width() + gap, content.y(), textWidth, content.height());
  if (layoutDirection() == Qt::RightToLeft) {
    // QRect::right() is x + width - 1 for both rectangles, so the ones cancel out and no
    // correction is needed.
    const auto mirror = [&](QRect r) {
      return QRect(content.left() + content.right() - r.right(), r.y(), r.width(), r.height());
    };
    iconRect = mirror(iconRect);
    textRect = mirror(textRect);
  }
}

QRect IconButton::iconRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  QRect icon, label;
  layOut(option, icon, label);
  return icon;
}

// The style draws the bare button only: icon and text are taken out of the option first, or they
// would be painted twice, once at the style's places and once at those of layOut.
void IconButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QIcon glyph = option.icon;
  const QString label = option.text;
  option.icon = QIcon();
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  option.text = label;
  QRect iconRect, textRect;
  layOut(option, iconRect, textRect);
  // While busy the turning indicator stands where the icon was.
  if (!glyph.isNull() && !busy_)
    painter.drawPixmap(iconRect,
                       glyph.pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
  const bool fromStart = property("contentAlign").toString() == QLatin1String("start");
  // The side is already chosen for the layout direction here; AlignAbsolute stops Qt from swapping
  // left and right a second time.
  const Qt::Alignment align =
      Qt::AlignVCenter | Qt::AlignAbsolute |
      (fromStart ? (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) : Qt::AlignHCenter);
  painter.drawItemText(textRect, int(align), palette(), isEnabled(), label, QPalette::ButtonText);
}

QPushButton* PageKit::iconButton(QWidget* parent, const QString& text, AppIcon icon, const QString& name, bool filled) {
  return new IconButton(text, icon, name, parent, filled);
}

QLabel* PageKit::chip(QWidget* parent, const QString& text, const QColor& color, const QString& name) {
  auto* l = label(parent, text, name, 12, true, color);
  l->setWordWrap(false);
  l->setProperty("chip", true);
  l->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 2px 10px; }")
                       .arg(tint(color).name(QColor::HexArgb)));
  // No wider than its text needs, so spare room in a row does not stretch the chip; the wrapping
  // that label() turns on is off for the same single-line shape.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

QWidget* PageKit::emptyView(QWidget* parent, AppIcon glyph, const QString& title, const QString& text,
                            const QString& name) {
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  auto* col = new QVBoxLayout(box);
  col->addStretch();
  col->addWidget(icon(box, QStringLiteral("empty"), glyph, grey, 56), 0, Qt::AlignCenter);
  auto* t = label(box, title, QStringLiteral("emptyTitle"), 17, true);
  t->setAlignment(Qt::AlignCenter);
  col->addWidget(t);
  // Without a text no "emptyText" label is made, so a lookup by that name finds nothing.
  if (!text.isEmpty()) {
    auto* e = label(box, text, QStringLiteral("emptyText"), 0, false, grey);
    e->setAlignment(Qt::AlignCenter);
    col->addWidget(e);
  }
  col->addStretch();
  return box;
}

QFrame* PageKit::card(QWidget* parent, const QString& name) {
  auto* f = new QFrame(parent);
  if (!name.isEmpty()) f->setObjectName(name);
  f->setProperty("card", true);
  f->setFrameShape(QFrame::StyledPanel);
  f->setAutoFillBackground(true);
  return f;
}

PageKit::CardColumn PageKit::cardColumn(QWidget* parent, const QString& name, const QMargins& margins, int spacing) {
  QFrame* frame = card(parent, name);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return {frame, column};
}

PageKit::CardRow PageKit::cardRow(QWidget* parent, const QString& name, const QMargins& margins, int spacing) {
  QFrame* frame = card(parent, name);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return {frame, row};
}

namespace {
// The style sheet selects the frame by `name`, which keeps background and border off the label
// inside. The name therefore has to be one that can stand after # in a style sheet, so neither
// empty nor with spaces.
QFrame* makeNotice(QWidget* parent, const QString& text, const QColor& color, const QString& name,
                   const std::optional<AppIcon>& glyph) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                       .arg(name, PageKit::tint(color).name(QColor::HexArgb), color.name()));
  auto* row = new QHBoxLayout(f);
  if (glyph) row->addWidget(PageKit::icon(f, QStringLiteral("notice"), *glyph, color, 18));
  auto* l = PageKit::label(f, text, name + QStringLiteral("Text"), 0, false, color);
  row->addWidget(l, 1);
  // The message is kept on the frame as well, where it can be read without looking for the inner
  // label.
  f->setProperty("text", text);
  return f;
}
}  // namespace

QFrame* PageKit::notice(QWidget* parent, const QString& text, const QColor& color, const QString& name) {
  return makeNotice(parent, text, color, name, std::nullopt);
}

QFrame* PageKit::notice(QWidget* parent, const QString& text, const QColor& color, const QString& name, AppIcon glyph) {
  return makeNotice(parent, text, color, name, glyph);
}

// Replaces the button's whole style sheet, including one that setColor gave it. The first rule
// names no state, so without a valid `disabledFill` a disabled button keeps the same fill.
void PageKit::fillButton(QPushButton* button, const QColor& color, const QColor& disabledFill) {
  QString sheet = QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; }").arg(color.name());
  if (disabledFill.isValid())
    sheet += QStringLiteral("QPushButton:disabled { background: %1; color: #ffffff; }")
                 .arg(disabledFill.name(QColor::HexArgb));
  button->setStyleSheet(sheet);
}

// The selector holds the frame's name as it is now: a frame renamed afterwards no longer matches
// and loses its tint, so the name comes first.
void PageKit::tintPanel(QFrame* frame, const QColor& color, int alpha) {
  // Named, so that the tint stays on the frame and does not reach the labels inside it.
  if (frame->objectName().isEmpty()) frame->setObjectName(QStringLiteral("tintPanel"));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                           .arg(frame->objectName(), tint(color, alpha).name(QColor::HexArgb)));
}

QWidget* PageKit::spinner(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("loadingView"));
  auto* col = new QVBoxLayout(box);
  col->addStretch();
  col->addWidget(new BusyIndicator(36, 4, box), 0, Qt::AlignCenter);
  col->addStretch();
  return box;
}

QWidget* PageKit::errorView(QWidget* parent, const QString& title, const QString& text, std::function<void()> retry) {
  return errorView(parent, title, text, std::move(retry), AppIcon::Error);
}

QWidget* PageKit::errorView(QWidget* parent, const QString& title, const QString& text, std::function<void()> retry,
                            AppIcon glyph) {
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
  // The connection owns `retry` and ends with the view. The click may lead to this very view being
  // replaced, which discard allows for by deleting later.
  QObject::connect(b, &QPushButton::clicked, box, [retry = std::move(retry)] { retry(); });
  col->addWidget(b, 0, Qt::AlignCenter);
  col->addStretch();
  return box;
}

QPushButton* PageKit::button(QWidget* parent, const QString& text, const QString& name, bool filled) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setProperty("variant", filled ? "filled" : "outlined");
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Colours a widget's text. For a label the palette is enough; a QPushButton also gets a style
// sheet of its own, which replaces the one it had, so of setColor and fillButton the last call
// wins.
void PageKit::setColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  p.setColor(QPalette::ButtonText, color);
  widget->setPalette(p);
  widget->setProperty("textColor", color.name());
  // A button's text colour comes from the theme's style sheet, which no palette overrides: a red
  // "حذف" says so in its own sheet (while enabled; a disabled one stays grey like any other), and
  // its icon takes the colour too.
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    // A filled button already draws its white label on the theme's blue: a coloured label there
    // (dark green on blue) cannot be read, so the colour becomes the fill instead.
    if (button->property("variant").toString() == QLatin1String("filled")) {
      // Bound to :enabled, so that the theme still decides how the disabled button looks.
      button->setStyleSheet(
          QStringLiteral("QPushButton:enabled { background: %1; color: #ffffff; }").arg(color.name()));
      return;
    }
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(color.name()));
    const QIcon icon = button->icon();
    if (!icon.isNull()) {
      // SourceIn keeps the pixmap's transparency and replaces its colour, so the glyph keeps its
      // shape. Only the icon present now is tinted; one set after this call keeps its own colours.
      QPixmap tinted = icon.pixmap(button->iconSize(), button->devicePixelRatioF());
      QPainter painter(&tinted);
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(QRect(QPoint(0, 0), tinted.size()), color);
      // Ended first, so that the icon takes a finished pixmap and not one still being painted on.
      painter.end();
      button->setIcon(QIcon(tinted));
    }
  }
}

QFrame* PageKit::divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setProperty("divider", true);
  return line;
}

// The hints advise an on-screen keyboard and check nothing; a field that must hold digits only
// needs a validator too. The field itself is returned, so the call can wrap its creation.
QLineEdit* PageKit::numberField(QLineEdit* edit, Qt::InputMethodHints hints) {
  edit->setInputMethodHints(hints);
  edit->setLayoutDirection(Qt::LeftToRight);
  // Laid left to right, the field would start on the left: the right is the client's start side.
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return edit;
}

void PageKit::makeTransparent(QScrollArea* scroll) { scroll->setProperty("transparent", true); }

// Takes a widget off the screen and out of its parent at once but deletes it only from the event
// loop, since it may hold the button whose click is still being handled. Null is allowed.
void PageKit::discard(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// Empties a layout, nested ones included. takeAt gives the item away, so it is deleted here, while
// an item does not own its widget, which goes through discard. A nested layout is its own item: it
// is emptied first and then deleted by the same delete.
void PageKit::clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      discard(w);
    }
    if (QLayout* inner = item->layout()) clear(inner);
    delete item;
  }
}

QVBoxLayout* PageKit::setUpPage(QWidget* page, const QString& name, QWidget* appBar) {
  page->setObjectName(name);
  page->setProperty("page", true);
  // Without this attribute a QWidget subclass does not paint the background a style sheet gives
  // it.
  page->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar);
  auto* host = new QWidget(page);
  auto* bodyLayout = new QVBoxLayout(host);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the host all the height the bar leaves; the layout returned is the one
  // inside the host.
  outer->addWidget(host, 1);
  return bodyLayout;
}

QScrollArea* PageKit::scrollList(QWidget* parent, const QString& name, QVBoxLayout*& column) {
  auto* scroll = new PageScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  // The layout is in place before setWidget, as QScrollArea requires. The call also makes the
  // scroll area the owner of the content, which is created without a parent for that reason.
  scroll->setWidget(content);
  return scroll;
}

QProgressBar* PageKit::progressBar(QWidget* parent, double fraction, const QString& name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 1000);
  // Thousandths of the bar: 0.335 becomes 335, while 1.7 is held at 1000 and -0.2 at 0.
  bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  return bar;
}

// Two lines at a spacing of 20 give 2 * 20 + 4 = 44. The font is measured at the time of the call,
// so it has to be set before.
void PageKit::limitLines(QLabel* label, int lines) {
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 4);
}

// Adds an arrow to the header and lets a tap on it open or close `content`. The ids of open items
// live in the caller's set, which is held by reference and must outlive the header; a card built
// again under the same id comes back as it was left. `content` may be null: then only the arrow
// and the card's "expanded" property follow the tap. The result is the state at the time of
// building.
bool PageKit::makeFoldable(TapCard* header, QHBoxLayout* row, QWidget* content, QSet<QString>& open, const QString& id,
                           std::function<void()> onToggle) {
  const bool isOpen = open.contains(id);
  const int size = 16;
  auto* arrow = icon(header, isOpen ? QStringLiteral("collapse") : QStringLiteral("expand"),
                     isOpen ? AppIcon::ArrowUp : AppIcon::ArrowDown, grey, size);
  row->addWidget(arrow);
  QWidget* card = header->parentWidget();
  const auto show = [arrow, content, card, size](bool on) {
    arrow->setProperty("icon", on ? QStringLiteral("collapse") : QStringLiteral("expand"));
    arrow->setPixmap(appIconPixmap(on ? AppIcon::ArrowUp : AppIcon::ArrowDown, size, grey));
    if (content) content->setVisible(on);
    if (card) card->setProperty("expanded", on);
  };
  show(isOpen);
  QObject::connect(header, &TapCard::tapped, header, [&open, id, show, onToggle = std::move(onToggle)] {
    const bool on = !open.contains(id);
    if (on) open.insert(id);
    else open.remove(id);
    show(on);
    // Runs last, when the set and the view already agree on the new state.
    if (onToggle) onToggle();
  });
  return isOpen;
}

QPushButton* PageKit::addCloseButton(QDialog* dialog, QVBoxLayout* column, const QString& name) {
  auto* close = button(dialog, QStringLiteral("إغلاق"), name, false);
  // Closing this way gives the result Accepted, whereas Esc gives Rejected.
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignLeft);
  return close;
}

// Only the alpha differs from `color`, so a tint written into a style sheet needs the HexArgb
// form; the plain name() would drop it.
QColor PageKit::tint(const QColor& color, int alpha) {
  QColor c = color;
  c.setAlpha(alpha);
  return c;
}

// Starts on the loading view even when `content` is given; showContent has to be called to bring
// that forward.
PageBody::PageBody(QWidget* content, QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("pageBody"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  loading_ = PageKit::spinner(stack_);
  stack_->addWidget(loading_);
  stack_->setCurrentWidget(loading_);
  if (content) setContent(content);
}

PageBody::PageBody(QBoxLayout* host) : PageBody(nullptr, host->parentWidget()) { host->addWidget(this); }

QWidget* PageBody::contentParent() const { return stack_; }

// The content is set once: null or a second widget is ignored and not taken over. Adding it does
// not show it, because the loading view is already the stack's current one.
void PageBody::setContent(QWidget* content) {
  if (!content || content_) return;
  content_ = content;
  stack_->addWidget(content_);
}

QWidget* PageBody::current() const { return stack_->currentWidget(); }

void PageBody::showLoading() { bringToFront(loading_); }

void PageBody::showContent() {
  if (content_) bringToFront(content_);
}

// Switches the view and keeps the reader's place on the keyboard. Leaving the content records the
// focused widget inside it and where the focus went after the switch. On return the focus goes
// back only if it is still there, is nowhere or is on something hidden; if the reader has
// meanwhile moved to another visible field, it stays there.
void PageBody::bringToFront(QWidget* view) {
  // The window's own focus widget, which it keeps also while it is not the active window.
  const auto focused = [this] { return window() ? window()->focusWidget() : nullptr; };
  // Going from loading to error does not count as leaving, so the widget remembered from the
  // content survives until the content returns.
  const bool leaving = stack_->currentWidget() == content_ && view != content_;
  if (leaving) {
    QWidget* focus = focused();
    keptFocus_ = focus && content_->isAncestorOf(focus) ? focus : nullptr;
  }
  stack_->setCurrentWidget(view);
  if (leaving && keptFocus_) focusMovedTo_ = focused();
  if (view != content_ || !keptFocus_) return;
  QWidget* now = focused();
  QWidget* kept = keptFocus_;
  // Forgotten whether or not it gets the focus back, so that it serves one return only.
  keptFocus_ = nullptr;
  // isVisibleTo asks about the state within the content, so a control that the reload hid or
  // disabled is passed over.
  if ((!now || now == focusMovedTo_ || !now->isVisible()) && kept->isVisibleTo(content_) && kept->isEnabled())
    kept->setFocus(Qt::OtherFocusReason);
}

// Error and empty views share one slot: a new one takes the place of the last, whichever kind that
// was.
void PageBody::replaceExtra(QWidget* view) {
  if (extra_) {
    // Out of the tree at once, so that lookups by name see only the new view.
    stack_->removeWidget(extra_);
    PageKit::discard(extra_);
  }
  extra_ = view;
  stack_->addWidget(view);
  bringToFront(view);
}

void PageBody::showError(const QString& title, const QString& text, std::function<void()> retry) {
  replaceExtra(PageKit::errorView(stack_, title, text, std::move(retry)));
}

void PageBody::showError(const QString& title, const QString& text, std::function<void()> retry, AppIcon icon) {
  replaceExtra(PageKit::errorView(stack_, title, text, std::move(retry), icon));
}

void PageBody::showEmpty(AppIcon icon, const QString& title, const QString& text) {
  replaceExtra(PageKit::emptyView(stack_, icon, title, text));
}

TapCard::TapCard(QWidget* parent, const QString& name) : QFrame(parent) {
  if (!name.isEmpty()) setObjectName(name);
  setProperty("card", true);
  setFrameShape(QFrame::StyledPanel);
  setCursor(Qt::PointingHandCursor);
}

// A card takes keyboard focus only when it is tappable and something is connected to tapped.
// connectNotify applies the same rule when the connection comes later, so the order of the two
// does not matter.
void TapCard::setTappable(bool on) {
  tappable_ = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(on && isSignalConnected(QMetaMethod::fromSignal(&TapCard::tapped)) ? Qt::StrongFocus : Qt::NoFocus);
}

void TapCard::connectNotify(const QMetaMethod& signal) {
  QFrame::connectNotify(signal);
  // A card only shown as a card is no stop for the keyboard; one that answers a tap is.
  if (signal == QMetaMethod::fromSignal(&TapCard::tapped) && tappable_) setFocusPolicy(Qt::StrongFocus);
}

void TapCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool taps = key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
  // The keypad's Enter counts as a plain one. With Shift, Ctrl or another modifier, or on a card
  // that is not tappable, the key is left to the base class.
  if (!taps || (event->modifiers() & ~Qt::KeypadModifier) || !tappable_) {
    QFrame::keyPressEvent(event);
    return;
  }
  event->accept();
  // A held key taps once; its repeats are accepted without effect and so do not travel on to the
  // parent.
  if (!event->isAutoRepeat()) emit tapped();
}

void TapCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The release has to fall inside the card, so a press can be called off by dragging away before
  // letting go.
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

namespace {
// Takes over `page`: with no navigator it is deleted here, as nothing else would own it. The
// parameters are taken by value because the coroutine can outlive the call that started it.
QCoro::Task<> pushAndForget(QPointer<tx::Navigator> navigator, QWidget* page) {
  if (!navigator) {
    delete page;
    co_return;
  }
  co_await navigator->push(page);
}
}  // namespace

void pushPageUnawaited(QWidget* from, QWidget* page) {
  tx::detach(pushAndForget(tx::Navigator::of(from), page), "push page");
}

namespace {
// A static inside the function is made on first use, so the hook can be set at any point of
// start-up. There is one for the process, and setting another replaces it.
std::function<void()>& refreshHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void PageKit::setRefreshHook(std::function<void()> hook) { refreshHook() = std::move(hook); }

// Called as soon as the reload function returns, so a load it started may still be running. With
// no hook set it does nothing.
void PageKit::refreshed() {
  // A copy: the hook may navigate and so replace the page (and itself be replaced).
  if (const std::function<void()> hook = refreshHook()) hook();
}

namespace {
// Gives the field the focus each time the program shows the page. It is the page's child and lives
// as long, while the field may go earlier and is therefore watched by a QPointer.
class TypingStart : public QObject {
 public:
  TypingStart(QWidget* page, QWidget* field) : QObject(page), field_(field) { page->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shown anew, not given back by the window system (a window restored keeps its focus).
    if (event->type() == QEvent::Show && !event->spontaneous() && field_ && field_->isEnabled())
      field_->setFocus(Qt::OtherFocusReason);
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> field_;
};
}  // namespace

void PageKit::opensTyping(QWidget* page, QWidget* field) {
  // The keyboard given to the page (by the navigator, as it opens or waits) is the field's.
  page->setFocusProxy(field);
  // The proxy covers focus given to the page, the filter a page that is merely shown. Call this
  // once a page, since each call adds another filter.
  new TypingStart(page, field);
}

void PageKit::addPullToRefresh(QWidget* page, std::function<void()> reload) {
  // One key a page: two would make F5 ambiguous, and it would run neither. The last one given holds.
  QAction* action = nullptr;
  for (QAction* own : page->actions())
    if (own->objectName() == QLatin1String("pullToRefresh")) action = own;
  if (action) {
    // The old connection has to go, or F5 would run the earlier reload as well as the new one.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
  } else {
    action = new QAction(page);
    action->setObjectName(QStringLiteral("pullToRefresh"));
    action->setShortcut(QKeySequence::Refresh);
    page->addAction(action);
  }
  QObject::connect(action, &QAction::triggered, page, [reload = std::move(reload)] {
    reload();
    refreshed();
  });
}

QToolButton* PageKit::refreshButton(QWidget* page, std::function<void()> reload) {
  auto* button = new QToolButton(page);
  button->setObjectName(QStringLiteral("refreshButton"));
  button->setIcon(appIcon(AppIcon::Refresh, page->palette().color(QPalette::WindowText)));
  button->setToolTip(QStringLiteral("تحديث"));
  // A click takes the same two steps as F5, in the same order: the reload, then the hook.
  QObject::connect(button, &QToolButton::clicked, page, [reload = std::move(reload)] {
    reload();
    refreshed();
  });
  return button;
}
