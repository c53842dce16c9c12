#include "app/core/theme/app_theme.h"

#include "app/core/widgets/accessible_names.h"
#include "platform/docs/bidi_text.h"
#include "platform/modules/bundled_module.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFocusFrame>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QAbstractButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <utility>

namespace {

void alignFieldToStart(QLineEdit* field);

Q_LOGGING_CATEGORY(lcTheme, "talvorix.theme")

// The corner radius of a field's box, and the room a drop-down keeps at its end for its chevron
// (the style draws a drop-down's box and chevron; the sheet gives it its padding and that room).
constexpr int fieldRadius = 14;
constexpr int dropDownWidth = 28;

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Numbers joined by Arabic commas ("-3، 0، 2.5، 7"): the line has no letter to give it a direction,
// yet a right-to-left page reads it right to left, its first number at the right.
bool listOfNumbers(const QString& text) { return text.contains(QChar(0x060C)); }

// The folder this code was loaded from (the app library when it runs in the host program).
QString ownBinaryFolder() { return tx::folderOfCodeAt(reinterpret_cast<const void*>(&ownBinaryFolder)); }

// The families the bundled fonts brought, once they are registered (on the GUI thread by apply(),
// or on a thread of their own by loadFontsInBackground()).
std::shared_future<QStringList>& bundledFamilies() {
  static std::shared_future<QStringList> families;
  return families;
}

QStringList registerBundledFonts() {
  const QString folder = AppTheme::fontFolder();
  if (folder.isEmpty()) {
    qCWarning(lcTheme) << "bundled fonts not found; the system fonts are used";
    return {};
  }
  // Only the UI family: the documents load the fonts they embed themselves.
  return tx::loadFontFolder(folder, {QStringLiteral("Cairo_*.ttf")});
}

const char* const framedProperty = "talvorixFramed";

void noImplicitDefault(QDialog* dialog);

// Gives every dialog of the application its own frame. A dialog is a window of its own, and on a
// desktop without a window manager (a kiosk session, a bare X server) nothing draws a border
// around it: a white box on a near-white page does not read as a dialog. So each dialog draws its
// rounded card with a firm border itself, and its window takes the card's shape: the corners
// outside the card are not part of the window, so the page shows through them with or without a
// compositor (a translucent window shows black where none runs, and an opaque band around the
// card would hide the page under it). The dialog's layout is moved inside the border.
class DialogFrameFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Polish:
      case QEvent::Show:
        if (auto* dialog = qobject_cast<QDialog*>(watched)) noImplicitDefault(dialog);
        [[fallthrough]];
      case QEvent::LayoutRequest:
        if (auto* dialog = qobject_cast<QDialog*>(watched)) AppTheme::frameDialog(dialog);
        break;
      case QEvent::Resize:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->property(framedProperty).toBool())
          dialog->setMask(cardShape(dialog->rect()));
        break;
      case QEvent::Paint:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->property(framedProperty).toBool())
          paintFrame(dialog);
        break;
      case QEvent::MouseButtonPress:
        // Without a title bar, the frame itself is where a dialog is dragged from.
        if (auto* dialog = qobject_cast<QDialog*>(watched);
            dialog && dialog->property(framedProperty).toBool() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && dialog->windowHandle())
          dialog->windowHandle()->startSystemMove();
        break;
      default: break;
    }
    return false;
  }

  static QPainterPath cardPath(const QRectF& whole) {
    QPainterPath path;
    path.addRoundedRect(whole, AppTheme::dialogRadius, AppTheme::dialogRadius);
    return path;
  }

  static QRegion cardShape(const QRect& whole) { return QRegion(cardPath(whole).toFillPolygon().toPolygon()); }

 private:
  // Drawn before the dialog's own painting and its children, over the style sheet's background.
  static void paintFrame(QDialog* dialog) {
    QPainter p(dialog);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = dialog->rect();
    const double border = AppTheme::dialogBorder;
    const QPainterPath outer = cardPath(whole);
    p.fillPath(outer, QColor(0xA9, 0xAC, 0xB8));
    QPainterPath card;
    const double inner = AppTheme::dialogRadius - border / 2.0;
    card.addRoundedRect(whole.adjusted(border, border, -border, -border), inner, inner);
    p.fillPath(card, Qt::white);
  }
};
// Puts text of either script at the start side of its widget. Qt aligns a label by the direction
// of its own text, so "Quiz 1" on a right-to-left page drifts to the left edge, and a multi-line
// field lays out each paragraph by its own direction while its hint follows the page. A leading
// alignment becomes the absolute side the widget's layout direction starts on. A one-line field
// aligns by its text too: figures alone (a duration, points, a capacity, an amount) would stand at
// the left edge of a right-to-left form.
class StartSideFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish || event->type() == QEvent::LayoutDirectionChange) {
      if (auto* label = qobject_cast<QLabel*>(watched)) {
        AppTheme::alignToStart(label);
      } else if (auto* line = qobject_cast<QLineEdit*>(watched)) {
        alignFieldToStart(line);
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(watched)) {
        AppTheme::alignToStart(plain->document(), plain->layoutDirection());
      } else if (auto* rich = qobject_cast<QTextEdit*>(watched)) {
        AppTheme::alignToStart(rich->document(), rich->layoutDirection());
      }
    }
    return false;
  }
};

// A label that shows rich or selectable text draws it from a text document, not through the
// style: before such a label paints, its document gets the marks that keep Latin text, ids and
// signed numbers in their own order, as a plain label's text gets them when drawn. The label's own
// text stays as it was given.
class ReadingOrderFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return false;
    // The label fills its document when it is first measured after a change: measured here, it
    // is filled now and not again as it paints, so the marks stay.
    label->heightForWidth(label->contentsRect().width());
    // The label's text control, and the document it draws.
    for (QObject* child : label->children())
      if (child->inherits("QWidgetTextControl"))
        AppTheme::keepOwnOrder(child->findChild<QTextDocument*>(QString(), Qt::FindDirectChildrenOnly));
    return false;
  }
};

// A drop-down, spin box or date field takes the wheel only once the user has chosen it: a wheel
// turned to scroll a form moves the form, not the value the form is about to save. Such a field
// is not focused by the wheel either, or the first turn over it would choose it.
class WheelToFormFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      if (auto* field = qobject_cast<QWidget*>(watched);
          field && valueUnderWheel(field) && field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel) {
      auto* field = qobject_cast<QWidget*>(watched);
      if (field && valueUnderWheel(field) && !field->hasFocus()) {
        // Ignored, the wheel goes on to the field's parents: the scrolling form.
        event->ignore();
        return true;
      }
    }
    return false;
  }

 private:
  static bool valueUnderWheel(QWidget* widget) {
    return qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
  }
};

// An icon-only button says what it does in its tip (the fees page's PDF and Excel icons): tips
// show over every window of the client, also one that does not have the keyboard (another program
// in front, a desktop without a window manager), as the cells' own tips already did.
class ToolTipsAlwaysFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
        widget->setAttribute(Qt::WA_AlwaysShowToolTips);
    return false;
  }
};

// What the keyboard reaches shows it: the control that has the focus is ringed (a QFocusFrame drawn
// by the style) once the keyboard is in use, so that someone moving with Tab sees where they are.
// Text fields have their own focused border in the sheet and are not ringed. A press of the mouse
// puts the ring away until the keyboard is used again, as desktop programs do.
class FocusMarkFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget != QApplication::focusWidget()) break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
          keyboard_ = true;
        if (reason == Qt::MouseFocusReason) keyboard_ = false;
        place(widget);
        break;
      }
      case QEvent::KeyPress:
        if (!keyboard_ && watched == QApplication::focusWidget()) {
          keyboard_ = true;
          place(QApplication::focusWidget());
        }
        break;
      case QEvent::MouseButtonPress:
        if (keyboard_) {
          keyboard_ = false;
          place(nullptr);
        }
        break;
      default: break;
    }
    return false;
  }

 private:
  static bool ringed(const QWidget* widget) {
    if (!widget || widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus)) return false;
    if (qobject_cast<const QFocusFrame*>(widget)) return false;
    return !(qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
             qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
             qobject_cast<const QAbstractSpinBox*>(widget));
  }

  void place(QWidget* widget) {
    if (!keyboard_ || !ringed(widget)) widget = nullptr;
    if (!widget) {
      if (mark_) mark_->setWidget(nullptr);
      return;
    }
    // The ring lives beside the control, among its parent's children: it goes with them when a
    // page rebuilds, and a new one is made for the next control.
    if (!mark_) {
      mark_ = new QFocusFrame(widget);
      mark_->setObjectName(QStringLiteral("focusMark"));
    }
    // Outside the control the ring needs room in the control's parent, which a card as wide as
    // its column does not leave: such a control is ringed just inside its own edge, over it.
    const int w = AppTheme::focusMarkWidth;
    const bool inside = !widget->parentWidget()->rect().contains(widget->geometry().adjusted(-w, -w, w, w));
    if (mark_->property("inside").toBool() != inside) {
      mark_->setWidget(nullptr);
      mark_->setProperty("inside", inside);
    }
    mark_->setWidget(widget);
  }

  QPointer<QFocusFrame> mark_;
  bool keyboard_ = false;
};

// A control that takes the focus is brought into sight in every scrolling column it stands in,
// innermost first: a form's Enter, a page that focuses a field, or Tab into a nested column never
// leaves the keyboard on something the user cannot see. The mouse and a window coming back to the
// front focus what is already in sight, and are left alone.
class FocusInSightFilter : public QObject {
 public:
  using QObject::QObject;

  static void reveal(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
      auto* area = qobject_cast<QScrollArea*>(up);
      if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) continue;
      QWidget* content = area->widget();
      const QPoint centre = widget->mapTo(content, QPoint(widget->width() / 2, widget->height() / 2));
      // A control taller than the view shows its top part.
      area->ensureVisible(centre.x(), centre.y(), widget->width() / 2 + 8,
                          std::min(widget->height() / 2 + 8, area->viewport()->height() / 2));
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) {
        left_ = widget;
        someLeft_ = true;
      }
      return false;
    }
    if (event->type() != QEvent::FocusIn) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->isWindow() || widget != QApplication::focusWidget()) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
      return false;
    // The focus moved on by itself because the control that held it was disabled, hidden or
    // removed (an action holding the page, a reload): the reader did not move, so the view stays.
    const QPointer<QWidget> left = std::exchange(left_, nullptr);
    const bool someLeft = std::exchange(someLeft_, false);
    if (someLeft && left != widget && (!left || !left->isEnabled() || !left->isVisible())) return false;
    reveal(widget);
    // Again once the layouts a change just asked for (a message shown, a row added) have run.
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
      if (target && target->hasFocus()) reveal(target);
    });
    return false;
  }

 private:
  // The control that last gave the focus away (null once it is gone), and whether there was one.
  QPointer<QWidget> left_;
  bool someLeft_ = false;
};

// Enter works the control that has the focus, as Space does: a button presses, a check box or an
// option toggles. Qt leaves Enter to a dialog's default button, which is not the one the user
// chose, and to nothing at all outside dialogs.
class EnterPressesFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget()) return false;
    if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible()) button->click();
    return true;
  }
};

// Tab leaves every multi-line field, as it leaves a one-line one: a note, an answer or release
// notes never hold the keyboard, and no stray tab is typed into what is saved. Shift+Tab goes
// back, and Ctrl+Tab (Ctrl+Shift+Tab) moves on the same way, as it does from any other control.
class TabLeavesFieldFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    if (key->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier)) return false;
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || field != QApplication::focusWidget()) return false;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setTabChangesFocus(true);
    else if (auto* rich = qobject_cast<QTextEdit*>(field)) rich->setTabChangesFocus(true);
    else return false;
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    // The toolkit moves the focus on Tab and Shift+Tab only; with Ctrl held, the field would type
    // the tab. The same key without Ctrl moves on.
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    QKeyEvent plainTab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                       back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(field, &plainTab);
    return true;
  }
};

// A dialog of our own has no default button it did not ask for. Qt makes the first button that
// may be a default the dialog's default when it opens, so Enter in a field pressed "إلغاء" (the
// first one in most rows) and threw the typed input away. Enter is each dialog's to give a
// meaning (a form moves on through its fields); a button the user focused still takes it.
// The toolkit's own dialogs (files, printing) keep their own defaults.
void noImplicitDefault(QDialog* dialog) {
  if (QByteArray(dialog->metaObject()->className()).startsWith('Q') && dialog->metaObject() != &QDialog::staticMetaObject)
    return;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->autoDefault() && !button->isDefault()) button->setAutoDefault(false);
}

// The application's style: the fusion style with the client's own ways.
class TalvorixStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  static const tx::ColorScheme& colours() {
    static const tx::ColorScheme scheme = AppTheme::light().scheme;
    return scheme;
  }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    // A drop-down's list opens whole below the field (above it when the screen ends first), not
    // centred on the field and cut by the screen's edge behind scroll arrows.
    if (hint == SH_ComboBox_Popup) return 0;
    // The focus ring is drawn whole, over the control's rounded corners too, not in a square band.
    if (hint == SH_FocusFrame_Mask) return 0;
    // A ring inside its control is drawn over it.
    if (hint == SH_FocusFrame_AboveWidget && widget && widget->property("inside").toBool()) return 1;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // The focus mark stands this far outside the control it marks.
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
      return widget && widget->property("inside").toBool() ? 0 : AppTheme::focusMarkWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // The chevron of every drop-down and menu button: two strokes with round ends in the dark grey
  // of field text, pale when the control is disabled, at most 12 pixels across and centred.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // A button the keyboard is on is ringed by the focus mark: the style's own tinted box around
    // its text, inside the ring, read as a second, square mark on a rounded button.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget)) return;
    if (element != PE_IndicatorArrowDown) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const tx::ColorScheme& scheme = colours();
    const QRectF room = option->rect;
    const qreal side = std::min({room.width(), room.height(), 12.0});
    if (side <= 0) return;
    const QPointF centre = room.center();
    const qreal unit = side / 24;
    const QPointF points[3] = {centre + QPointF(-7 * unit, -3.5 * unit), centre + QPointF(0, 3.5 * unit),
                               centre + QPointF(7 * unit, -3.5 * unit)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen((option->state & State_Enabled) ? scheme.onSurfaceVariant : scheme.outline, 3.2 * unit);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->drawPolyline(points, 3);
    painter->restore();
  }

  // A drop-down is drawn here whole, as its field: the sheet gives it its padding, its text colour
  // and the room of its drop-down part at its end (and draws nothing in that room), and leaves
  // the box to the style. The box is the line field's: white, a thin outline, the theme's colour
  // and a firmer line once focused, grey once disabled; the chevron stands in the drop-down's room.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !combo) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const tx::ColorScheme& scheme = colours();
    const bool enabled = combo->state & State_Enabled;
    const bool focused = enabled && (combo->state & State_HasFocus);
    const qreal line = focused ? 2 : 1;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(focused ? QColor::fromRgba(AppTheme::seed) : scheme.outline, line));
    painter->setBrush(enabled ? QColor(Qt::white) : scheme.surfaceVariant);
    const qreal inset = line / 2;
    painter->drawRoundedRect(QRectF(combo->rect).adjusted(inset, inset, -inset, -inset), fieldRadius - inset,
                             fieldRadius - inset);
    painter->restore();
    QStyleOption arrow(*combo);
    arrow.rect = QStyle::visualRect(combo->direction, combo->rect,
                                    QRect(combo->rect.right() + 1 - dropDownWidth, combo->rect.top(),
                                          dropDownWidth, combo->rect.height()));
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
  }

  // The focus mark: a firm ring around the control, rounded as the kit's cards and buttons are.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_FocusFrame) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      const qreal w = AppTheme::focusMarkWidth;
      QPen pen(QColor::fromRgba(AppTheme::focusMarkColor), w);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(option->rect).adjusted(w / 2, w / 2, -w / 2, -w / 2), 14, 14);
      painter->restore();
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  // Labels, buttons and list entries of a right-to-left page keep a Latin text, a formula or a
  // signed number in its own order ("2x + 3 = 11", not "11 = 3 + 2x"), as the documents do.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole role) const override {
    // A label says its text's own direction in the flags: an Arabic label forces right to left. A
    // list of numbers joined by Arabic commas has no letter to say so, yet reads the page's way
    // (the application's, for a painter that names none).
    const Qt::LayoutDirection painted = painter->layoutDirection() == Qt::LayoutDirectionAuto
                                            ? QGuiApplication::layoutDirection()
                                            : painter->layoutDirection();
    const bool list = painted == Qt::RightToLeft && listOfNumbers(text);
    const bool rtl = (flags & Qt::TextForceRightToLeft) || list ||
                     (painter->layoutDirection() == Qt::RightToLeft && !(flags & Qt::TextForceLeftToRight));
    // Such a list is a right-to-left line: forced left to right, as a label forces a text without
    // letters, it would run left to right around the marks that order it.
    if (list) flags = (flags & ~Qt::TextForceLeftToRight) | Qt::TextForceRightToLeft;
    const QString shown = rtl ? tx::docs::keepOwnOrder(text) : text;
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, shown, role);
  }
};

Qt::Alignment startSide(Qt::LayoutDirection direction) {
  return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A one-line field's text by the same rule. The side set here follows the field's direction when
// that changes later; a side its page chose stays.
void alignFieldToStart(QLineEdit* field) {
  if (!field) return;
  static const char* const setHere = "talvorixStartSide";
  const Qt::Alignment a = field->alignment();
  const QVariant mine = field->property(setHere);
  const bool ownSide = mine.isValid() && Qt::Alignment(mine.toInt()) == (a & Qt::AlignHorizontal_Mask);
  if (!ownSide && (a & (Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify))) return;
  const Qt::Alignment side = startSide(field->layoutDirection());
  field->setProperty(setHere, int(side));
  field->setAlignment((a & ~Qt::AlignHorizontal_Mask) | side);
}

}  // namespace

void AppTheme::alignToStart(QLabel* label) {
  if (!label) return;
  const Qt::Alignment a = label->alignment();
  // Only a leading alignment (Qt's default) moves; centred, trailing or absolute ones were chosen.
  if (a & (Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) return;
  label->setAlignment((a & ~Qt::AlignHorizontal_Mask) | startSide(label->layoutDirection()));
}

void AppTheme::alignToStart(QTextDocument* document, Qt::LayoutDirection direction) {
  if (!document) return;
  QTextOption option = document->defaultTextOption();
  const Qt::Alignment a = option.alignment();
  if (a & (Qt::AlignHCenter | Qt::AlignJustify)) return;
  const Qt::Alignment wanted = (a & ~Qt::AlignHorizontal_Mask) | startSide(direction);
  if (a == wanted) return;
  option.setAlignment(wanted);
  document->setDefaultTextOption(option);
}

void AppTheme::keepOwnOrder(QTextDocument* document) {
  if (!document) return;
  // Done once for each content: the marks added are what the document is compared with.
  static const char* const orderedProperty = "talvorixOrderedText";
  if (document->property(orderedProperty).toString() == document->toRawText()) return;
  QTextCursor cursor(document);
  bool editing = false;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // Each paragraph as it is laid out: right to left by the page or by its own first letter.
    const QString text = block.text();
    const bool list = listOfNumbers(text) && block.textDirection() != Qt::RightToLeft;
    if (block.textDirection() != Qt::RightToLeft && !text.isRightToLeft() && !list) continue;
    const QString ordered = tx::docs::keepOwnOrder(text);
    if (ordered == text) continue;
    if (!editing) cursor.beginEditBlock();
    editing = true;
    if (list) {
      // A list of numbers alone is a right-to-left paragraph, as a label draws it.
      QTextBlockFormat format = block.blockFormat();
      format.setLayoutDirection(Qt::RightToLeft);
      cursor.setPosition(block.position());
      cursor.setBlockFormat(format);
    }
    // The ordered text is the block's with marks added: each mark goes in where it stands.
    const int start = block.position();
    qsizetype i = 0;
    for (qsizetype j = 0; j < ordered.size(); ++j) {
      if (i < text.size() && ordered[j] == text[i]) {
        ++i;
        continue;
      }
      cursor.setPosition(start + int(j));
      cursor.insertText(QString(ordered[j]));
    }
  }
  if (editing) cursor.endEditBlock();
  document->setProperty(orderedProperty, document->toRawText());
}

void AppTheme::frameDialog(QDialog* dialog) {
  if (!dialog || !dialog->isWindow()) return;
  if (!dialog->property(framedProperty).toBool()) {
    // Window flags can only change while the dialog has no native window of its own yet.
    if (dialog->testAttribute(Qt::WA_WState_Created) && dialog->isVisible()) return;
    dialog->setProperty(framedProperty, true);
    const bool visible = dialog->isVisible();
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    if (visible) dialog->show();
  }
  // The layout may be set after the first polish; grow its margins once, by the border.
  if (QLayout* layout = dialog->layout(); layout && !layout->property(framedProperty).toBool()) {
    layout->setProperty(framedProperty, true);
    const QMargins m = layout->contentsMargins();
    const int edge = dialogBorder;
    layout->setContentsMargins(m.left() + edge, m.top() + edge, m.right() + edge, m.bottom() + edge);
  }
  dialog->setMask(DialogFrameFilter::cardShape(dialog->rect()));
}

QString AppTheme::fontFolder() {
  QStringList starts;
  const QString own = ownBinaryFolder();
  if (!own.isEmpty()) starts << own;
  if (QCoreApplication::instance()) starts << QCoreApplication::applicationDirPath();
  for (const QString& start : starts) {
    QDir dir(start);
    // Beside the library ("data/"), beside the program, or up the build tree to its bundle.
    for (int up = 0; up < 6; ++up) {
      for (const QString& candidate : {QStringLiteral("assets/fonts"), QStringLiteral("data/assets/fonts"),
                                       QStringLiteral("bundle/data/assets/fonts")}) {
        if (QFileInfo::exists(dir.filePath(candidate + QStringLiteral("/Cairo_400Regular.ttf"))))
          return QDir::cleanPath(dir.filePath(candidate));
      }
      if (!dir.cdUp()) break;
    }
  }
  return {};
}

bool AppTheme::cairoLoaded() { return QFontDatabase::families().contains(QStringLiteral("Cairo")); }

AppThemeData AppTheme::light() {
  // Pages ask for the theme's colours as they are built: its sheet is written out once.
  static const AppThemeData theme = [] {
    AppThemeData t;
    t.scheme = tx::ColorScheme::lightFromSeed(QColor::fromRgba(seed));
    t.pageBackground = QColor::fromRgba(background);
    t.fontFamily = QStringLiteral("Cairo");
    const auto& s = t.scheme;

    QPalette p;
    p.setColor(QPalette::Window, t.pageBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, s.surfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::Highlight, QColor::fromRgba(seed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor::fromRgb(0x24, 0x5B, 0xCB));
    p.setColor(QPalette::ToolTipBase, s.onSurface);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, s.outline);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, s.outline);
    p.setColor(QPalette::Disabled, QPalette::WindowText, s.outline);
    t.palette = p;

    const QString focus = hex(QColor::fromRgba(seed));
    // Scroll bars are drawn whole by the style sheet: the fusion style's own, under this palette,
    // showed a white handle on a white track between stray lines and arrow buttons.
    t.styleSheet = QStringLiteral(R"(
QWidget { font-family: "Cairo"; }
QWidget#TalvorApp, QWidget[page="true"], QScrollArea, QScrollArea > QWidget > QWidget[scrollBody="true"] { background: %1; }
QWidget[appBar="true"] { background: %1; }
QLabel[role="appBarTitle"] { font-size: 22px; font-weight: 600; color: %2; }
QFrame[card="true"] { background: #ffffff; border: none; border-radius: 12px; }
QLineEdit { background: #ffffff; border: 1px solid %5; border-radius: 14px; padding: 12px 12px; min-height: 26px; color: %2; selection-background-color: %3; lineedit-password-character: 8226; }
QTextEdit, QPlainTextEdit { background: #ffffff; border: 1px solid %5; border-radius: 14px; padding: 6px; color: %2; selection-background-color: %3; }
QComboBox { padding: 7px 13px; min-height: 26px; color: %2; }
QComboBox::drop-down { border: none; width: %13px; }
QAbstractSpinBox { background: #ffffff; border: 1px solid %5; border-radius: 14px; padding: 6px 12px; min-height: 26px; color: %2; }
QAbstractSpinBox:focus { border: 2px solid %3; padding: 5px 11px; }
QComboBox QLineEdit, QAbstractSpinBox QLineEdit, QComboBox QLineEdit:focus, QAbstractSpinBox QLineEdit:focus { border: none; padding: 0; min-height: 0; background: transparent; }
QLineEdit:focus { border: 2px solid %3; padding: 11px 11px; }
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %3; padding: 5px; }
QTextBrowser, QTextBrowser:focus { border: none; background: transparent; padding: 0; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { background: %9; color: %8; }
QComboBox:disabled { color: %8; }
QLineEdit[error="true"], QLineEdit[error="true"]:focus { border: 2px solid %4; padding: 11px 11px; }
QLabel[role="fieldLabel"] { color: %6; font-size: 13px; }
QLabel[role="fieldError"] { color: %4; font-size: 12px; }
QPushButton { min-height: 50px; border-radius: 14px; padding: 0 20px; font-size: 15px; font-weight: 600; background: #ffffff; color: %3; border: 1px solid %5; }
QPushButton:disabled { background: %9; color: %8; border: 1px solid %7; }
QPushButton[variant="filled"] { background: %3; color: #ffffff; border: none; }
QPushButton[variant="filled"]:disabled { background: %7; color: %8; }
QPushButton[variant="text"] { background: transparent; border: none; color: %3; min-height: 36px; padding: 0 8px; }
QPushButton[variant="text"]:disabled { color: %8; }
QPushButton[destructive="true"] { background: %4; color: #ffffff; border: none; }
QFrame[divider="true"] { color: #E0E0E0; }
QFrame[look="sheetHandle"] { background: #BDBDBD; border: none; border-radius: 2px; }
QListWidget[look="borderlessList"] { border: none; }
QListWidget[look="dividedList"]::item { border-bottom: 1px solid #E0E0E0; }
QFrame[look="outlinedTile"] { border: 1px solid #D5DAE3; border-radius: 10px; }
QLabel[look="quietNote"] { background: #F2F2F2; padding: 10px; border-radius: 8px; }
QToolButton[look="menuButton"]::menu-indicator { image: none; width: 0px; }
QWidget[look="keyPad"] QPushButton { min-height: 34px; max-height: 34px; padding: 0px 10px; border-radius: 8px; font-size: 15px; }
QProgressBar[look="rateBar"] { background: #E0E0E0; border: none; border-radius: 4px; }
QProgressBar[look="rateBar"]::chunk { background: #2E7D32; border-radius: 4px; }
QScrollArea[transparent="true"], QScrollArea[transparent="true"] > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }
QPushButton[destructive="true"]:disabled { background: %7; color: %8; }
QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }
QToolButton:hover { background: %9; }
QToolButton:pressed { background: %7; }
QFrame[choice="true"] { border: 1px solid %7; }
QFrame[choice="true"]:hover { background: %9; }
QFrame[choice="true"][checked="true"] { border: 2px solid %3; }
QFrame[choice="true"][pressed="true"] { background: %7; }
QScrollArea[outlined="true"] { border: 1px solid #E0E0E0; border-radius: 10px; background: transparent; }
QScrollArea[outlined="true"] > QWidget#qt_scrollarea_viewport, QScrollArea[outlined="true"] > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }
TapCard[chosen="true"] { background: rgba(21, 101, 192, 34); }
TapCard[chosen="false"] { background: transparent; }
QLabel[role="choiceRing"] { border: 2px solid #BDBDBD; border-radius: 10px; }
QFrame#offlineBanner { background: %10; border-radius: 12px; }
QFrame#offlineBanner QLabel { color: %11; font-size: 12px; }
QWidget#snackBar { background: #313033; border-radius: 12px; }
QWidget#snackBar QLabel { color: #f4eff4; font-size: 14px; }
QWidget#snackBar QPushButton#snackBarAction { color: #d0bcff; background: transparent; border: none; font-size: 14px; font-weight: bold; padding: 6px 8px; }
QDialog { background: #ffffff; }
QToolTip { background: %2; color: #ffffff; border: none; padding: 4px 8px; }
QScrollBar:vertical { background: transparent; border: none; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; border: none; height: 10px; margin: 0; }
QScrollBar::handle { background: %7; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %8; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolButton[onDark="true"]:hover { background: rgba(255, 255, 255, 40); }
QLabel[onDark="text"] { color: white; }
QLabel[onDark="small"] { color: white; font-size: 11px; }
QLabel[onDark="title"] { color: white; font-weight: bold; }
QWidget#kyrFullscreenBar { background: rgba(0, 0, 0, 158); border-radius: 12px; }
QScrollArea#kyrScroll, QScrollArea#kyrScroll > QWidget > QWidget { background: #121212; }
QScrollArea#kyrScroll QScrollBar { background: #121212; border: none; width: 10px; height: 10px; }
QScrollArea#kyrScroll QScrollBar::handle { background: #4a4a4a; border-radius: 5px; margin: 0; min-height: 24px; min-width: 24px; }
QScrollArea#kyrScroll QScrollBar::add-line, QScrollArea#kyrScroll QScrollBar::sub-line { width: 0; height: 0; }
QScrollArea#kyrScroll QScrollBar::add-page, QScrollArea#kyrScroll QScrollBar::sub-page { background: none; }
QFrame#welcomeCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %12, stop:1 #5b7cf0); border-radius: 18px; }
QFrame#welcomeCard QLabel { color: #ffffff; background: transparent; }
QFrame#welcomeCard QLabel#welcomeIcon { background: rgba(255,255,255,40); border-radius: 32px; }
QFrame#welcomeCard QLabel#welcomeChip { background: rgba(255,255,255,46); border-radius: 11px; padding: 3px 12px; font-size: 12px; font-weight: 600; }
QLabel#teacherHomeTitleIcon { background: %12; border-radius: 10px; }
QWidget#quickActions QPushButton { color: #ffffff; border: none; border-radius: 12px; font-weight: 700; }
)")
                       .arg(hex(t.pageBackground), hex(s.onSurface), focus, hex(s.error), hex(s.outline),
                            hex(s.onSurfaceVariant), hex(s.outlineVariant), hex(s.outline), hex(s.surfaceVariant))
                       .arg(hex(s.errorContainer), hex(s.onErrorContainer), hex(s.primary))
                       .arg(dropDownWidth);
    return t;
  }();
  return theme;
}

namespace {
void (*hostFontConfiguration)() = nullptr;

// The application's one filter of a kind, however often the theme is applied; null when it was
// already there, so that what goes with a new filter is done once too.
template <class Filter>
Filter* installedOnce(QApplication& app) {
  static QPointer<Filter> filter;
  if (filter) return nullptr;
  filter = new Filter(&app);
  app.installEventFilter(filter);
  return filter;
}
}  // namespace

void AppTheme::setFontConfigurationReady(void (*wait)()) { hostFontConfiguration = wait; }

std::jthread AppTheme::loadFontsInBackground() {
  if (bundledFamilies().valid()) return {};
  auto registered = std::make_shared<std::promise<QStringList>>();
  bundledFamilies() = registered->get_future().share();
  return std::jthread([registered, hostReading = hostFontConfiguration] {
    // Fontconfig keeps one configuration, but two threads that ask for it before it is there each
    // read and parse all of it, and one result is thrown away: the host's thread is let finish.
    if (hostReading) hostReading();
    registered->set_value(registerBundledFonts());
    // Filling the database reads the description of every installed font: the longest single
    // step before the first frame. Whatever needs a font on the GUI thread meanwhile waits for
    // the database's own lock.
    QFontDatabase::families();
  });
}

void AppTheme::apply(QApplication& app) {
  if (!bundledFamilies().valid()) {
    std::promise<QStringList> registered;
    registered.set_value(registerBundledFonts());
    bundledFamilies() = registered.get_future().share();
  }
  // Made first: the theme's colours, sheet and pictures need no font, and the font thread is still
  // registering the bundled fonts, which the next line waits for.
  const AppThemeData t = light();
  // The bundled fonts are in the database before any text is measured with the app's font.
  const bool cairo = bundledFamilies().get().contains(QStringLiteral("Cairo")) || cairoLoaded();
  // The same look on every desktop: the fusion style follows the palette, not the desktop's theme.
  if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(new TalvorixStyle(fusion));
  app.setPalette(t.palette);
  // The client is Arabic: set here once, every window (dialogs, menus, popups, tips, the toolkit's
  // message boxes) takes its direction from the application, and every widget from its window.
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  QFont font(cairo ? t.fontFamily : app.font().family());
  font.setPixelSize(14);
  app.setFont(font);
  app.setStyleSheet(t.styleSheet);
  installedOnce<DialogFrameFilter>(app);
  installedOnce<ToolTipsAlwaysFilter>(app);
  installedOnce<WheelToFormFilter>(app);
  if (auto* readingOrder = installedOnce<ReadingOrderFilter>(app)) {
    // The marks only order what is shown: text copied from a label leaves without them, so that
    // an id pasted into a search or another program is the id.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, readingOrder, [clipboard] {
      if (!clipboard->ownsClipboard()) return;
      static const QRegularExpression marks(QStringLiteral("[\\x{2066}-\\x{2069}]"));
      const QString text = clipboard->text();
      if (text.contains(marks)) clipboard->setText(QString(text).remove(marks));
    });
  }
  installedOnce<StartSideFilter>(app);
  installedOnce<FocusMarkFilter>(app);
  installedOnce<FocusInSightFilter>(app);
  installedOnce<EnterPressesFilter>(app);
  installedOnce<TabLeavesFieldFilter>(app);
  installedOnce<AccessibleNameFilter>(app);
}
