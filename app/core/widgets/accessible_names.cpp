#include "app/core/widgets/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>

namespace {

// Set on a name this rule gave, so that it follows a changed label and never replaces a page's own.
const char* const kGivenName = "accessibleNameGiven";

QString shown(const QLabel* label) {
  if (!label || label->isHidden() || label->textFormat() == Qt::RichText) return {};
  static const QRegularExpression marks(QStringLiteral("[\\x{2066}-\\x{2069}\\x{200E}\\x{200F}&]"));
  return label->text().remove(marks).simplified();
}

// The first label with text in a layout, depth first.
QString firstLabelIn(QLayoutItem* item) {
  if (!item) return {};
  if (const auto* label = qobject_cast<const QLabel*>(item->widget())) return shown(label);
  if (const QLayout* layout = item->layout())
    for (int i = 0; i < layout->count(); ++i)
      if (QString text = firstLabelIn(layout->itemAt(i)); !text.isEmpty()) return text;
  return {};
}

// The layout that holds the item, searching down from `in`.
const QLayout* holderOf(const QLayout* in, const QObject* item, int& at) {
  for (int i = 0; i < in->count(); ++i) {
    QLayoutItem* child = in->itemAt(i);
    if (child->widget() == item || child->layout() == item) {
      at = i;
      return in;
    }
    if (const QLayout* inner = child->layout())
      if (const QLayout* found = holderOf(inner, item, at)) return found;
  }
  return nullptr;
}

// The label standing before the widget in its parent's layout: the item just before it, or, when
// it opens a row of its own, the item before that row (two steps out at most, so that a heading
// far above never names it).
QString labelBefore(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  const QLayout* top = parent ? parent->layout() : nullptr;
  if (!top) return {};
  const QObject* item = widget;
  for (int step = 0; step < 3; ++step) {
    int at = -1;
    const QLayout* holder = holderOf(top, item, at);
    if (!holder) return {};
    for (int i = at - 1; i >= 0; --i) {
      QLayoutItem* before = holder->itemAt(i);
      if (before->spacerItem()) continue;
      if (before->widget() && !qobject_cast<const QLabel*>(before->widget())) return {};
      return firstLabelIn(before);
    }
    if (holder == top) return {};
    item = holder;
  }
  return {};
}

// A label that names the widget: one whose buddy it is, or the form's "<name>Label" beside it.
QString namingLabel(const QWidget* widget) {
  if (const QWidget* parent = widget->parentWidget()) {
    for (const QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (label->buddy() == widget) return shown(label);
    if (!widget->objectName().isEmpty())
      if (const auto* label =
              parent->findChild<QLabel*>(widget->objectName() + QStringLiteral("Label"), Qt::FindDirectChildrenOnly))
        return shown(label);
  }
  return labelBefore(widget);
}

bool isField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

QString placeholderOf(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->placeholderText();
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(widget)) return area->placeholderText();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return text->placeholderText();
  return {};
}

// The texts a card shows, in order: its title first. A widget holding many labels is a column or
// a page, not a card: it is named by nothing rather than by its first lines.
QString textsOf(const QWidget* widget) {
  const QList<QLabel*> labels = widget->findChildren<QLabel*>();
  if (labels.size() > 8) return {};
  QStringList texts;
  for (const QLabel* label : labels)
    if (QString text = shown(label); !text.isEmpty() && texts.size() < 3) texts << text;
  return texts.join(QLatin1Char(' '));
}

}  // namespace

QString AccessibleNameFilter::nameFor(const QWidget* widget) {
  if (!widget || qobject_cast<const QLabel*>(widget) || widget->isWindow()) return {};
  // A combo box's own line, a spin box's line: their box is the control.
  if (const QWidget* parent = widget->parentWidget();
      parent && qobject_cast<const QLineEdit*>(widget) &&
      (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent)))
    return {};
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    if (!button->text().isEmpty()) return {};
    if (!button->toolTip().isEmpty()) return button->toolTip();
    return namingLabel(widget);
  }
  if (isField(widget)) {
    if (QString label = namingLabel(widget); !label.isEmpty()) return label;
    if (QString hint = placeholderOf(widget); !hint.isEmpty()) return hint;
    return widget->toolTip();
  }
  // A list or a scrolling column is named by its rows, which the reader reads one by one.
  if (!(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractScrollArea*>(widget)) return {};
  if (!widget->toolTip().isEmpty()) return widget->toolTip();
  return textsOf(widget);
}

bool AccessibleNameFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const bool given = widget->property(kGivenName).toBool();
  if (!given && !widget->accessibleName().isEmpty()) return false;
  const QString name = nameFor(widget);
  if (name.isEmpty()) {
    if (given) widget->setAccessibleName(QString());
    return false;
  }
  if (name != widget->accessibleName()) widget->setAccessibleName(name);
  widget->setProperty(kGivenName, true);
  return false;
}
