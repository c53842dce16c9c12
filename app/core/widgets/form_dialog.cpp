#include "app/core/widgets/form_dialog.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHash>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// How many receivers a signal has: QObject keeps the count to itself.
struct FormSignalPeek : QObject {
  static int receiversOf(const QObject* object, const char* signal) {
    return (object->*(&FormSignalPeek::receivers))(signal);
  }
};

// A field of a form: what takes typing or a choice. A button that acts is not one.
bool isFormField(const QWidget* widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(widget)) return !area->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)) return true;
  return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

// The field a focused widget belongs to: the line inside a spin box or an editable list is its box's.
QWidget* formFieldOf(QWidget* widget, const QWidget* window) {
  QWidget* field = widget;
  for (QWidget* up = widget ? widget->parentWidget() : nullptr; up && up != window; up = up->parentWidget())
    if (qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up)) field = up;
  return field;
}

bool formFieldTakesFocus(const QWidget* widget, const QWidget* window) {
  return isFormField(widget) && widget->isEnabled() && widget->isVisibleTo(window) &&
         (widget->focusPolicy() & Qt::TabFocus) && formFieldOf(const_cast<QWidget*>(widget), window) == widget;
}

// The fields under `root` in the order a reader meets them: row by row, from the start side.
QList<QWidget*> formFieldsInOrder(QWidget* root, const QWidget* window) {
  QList<QWidget*> fields;
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (formFieldTakesFocus(widget, window)) fields << widget;
  const bool rtl = window->layoutDirection() == Qt::RightToLeft;
  const auto at = [window](const QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
  std::stable_sort(fields.begin(), fields.end(), [&](const QWidget* a, const QWidget* b) {
    const QPoint pa = at(a), pb = at(b);
    // Fields of one row may stand a few pixels apart.
    if (std::abs(pa.y() - pb.y()) > 4) return pa.y() < pb.y();
    const int ea = rtl ? -(pa.x() + a->width()) : pa.x();
    const int eb = rtl ? -(pb.x() + b->width()) : pb.x();
    return ea < eb;
  });
  return fields;
}

// Scrolls every scrolling column the widget stands in so that it is in sight, innermost first.
void revealInScrollAreas(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (!area || !area->widget()) continue;
    QWidget* content = area->widget();
    // Widgets just shown take their places, and the scroll range follows, before the place is read.
    if (QLayout* layout = content->layout()) layout->activate();
    area->setWidgetResizable(area->widgetResizable());
    const QPoint centre = widget->mapTo(content, QPoint(widget->width() / 2, widget->height() / 2));
    area->ensureVisible(centre.x(), centre.y(), widget->width() / 2 + 8,
                        std::min(widget->height() / 2 + 8, area->viewport()->height() / 2));
  }
}

// The label that stands just above a field in its column (its name, "الاسم الكامل *"); null when none.
QLabel* labelAbove(QWidget* field) {
  QWidget* parent = field->parentWidget();
  QLayout* layout = parent ? parent->layout() : nullptr;
  if (!layout) return nullptr;
  const int index = layout->indexOf(field);
  for (int i = index - 1; i >= 0; --i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->spacerItem()) continue;
    auto* label = qobject_cast<QLabel*>(item->widget());
    return label && label->isVisibleTo(field->window()) ? label : nullptr;
  }
  return nullptr;
}

// A field brought into sight with its name above it when both fit; the field itself wins.
void revealFieldWithLabel(QWidget* field) {
  if (QLabel* label = labelAbove(field)) revealInScrollAreas(label);
  revealInScrollAreas(field);
}

// The field a message stands under: the one just before it in its column.
QWidget* formFieldBefore(QWidget* message, const QWidget* window) {
  std::function<QLayout*(QLayout*, int&)> holder = [&](QLayout* layout, int& index) -> QLayout* {
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* item = layout->itemAt(i);
      if (item->widget() == message) {
        index = i;
        return layout;
      }
      if (QLayout* inner = item->layout())
        if (QLayout* found = holder(inner, index)) return found;
    }
    return nullptr;
  };
  QWidget* parent = message->parentWidget();
  if (!parent || !parent->layout()) return nullptr;
  int index = -1;
  QLayout* layout = holder(parent->layout(), index);
  if (!layout) return nullptr;
  for (int i = index - 1; i >= 0; --i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->spacerItem()) continue;
    QWidget* widget = item->widget();
    if (widget && !widget->isVisibleTo(window)) continue;
    if (widget && formFieldTakesFocus(widget, window)) return widget;
    // A plain text between the field and its message (the field's count of characters, a hint)
    // belongs to the field above it.
    if (qobject_cast<QLabel*>(widget)) continue;
    // A row holding its field (a label over a box, a field beside its unit); a whole scrolling
    // column or a plain text is not a field's row.
    QList<QWidget*> inside;
    if (widget && !qobject_cast<QScrollArea*>(widget) && !qobject_cast<QLabel*>(widget))
      inside = formFieldsInOrder(widget, window);
    if (QLayout* row = item->layout())
      for (int j = 0; j < row->count() && inside.isEmpty(); ++j) {
        QLayoutItem* part = row->itemAt(j);
        if (QWidget* w = part->widget()) {
          if (formFieldTakesFocus(w, window)) inside << w;
        } else if (QLayout* column = part->layout()) {
          for (int k = 0; k < column->count(); ++k)
            if (QWidget* w = column->itemAt(k)->widget(); w && formFieldTakesFocus(w, window)) inside << w;
        }
      }
    return inside.isEmpty() ? nullptr : inside.first();
  }
  return nullptr;
}

// Watches the keys of one dialog while it shows.
class FormEnterKeys : public QObject {
 public:
  FormEnterKeys(QDialog* dialog, std::function<void()> submit, std::function<void(bool)> around)
      : QObject(dialog), dialog_(dialog), submit_(std::move(submit)), around_(std::move(around)) {
    dialog->installEventFilter(this);
    if (dialog->isVisible()) {
      qApp->installEventFilter(this);
      notePicks();
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
      // Keys are seen on their way to every widget of the dialog, only while it shows.
      qApp->removeEventFilter(this);
      if (event->type() == QEvent::Show) {
        qApp->installEventFilter(this);
        notePicks();
      }
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != dialog_) return false;
    if (widget != dialog_) {
      // The key's first stop is the widget it was pressed in; then it goes up through its parents.
      if (widget == QApplication::focusWidget()) {
        origin_ = widget;
        seen_ = true;
        if (around_) around_(true);
      }
      return false;
    }
    // Nothing on its way took the key: the dialog's own default button would press now.
    if (!std::exchange(seen_, false)) {
      origin_ = widget;
      if (around_) around_(true);
    }
    const QPointer<QWidget> origin = origin_;
    QPointer<QDialog> dialog(dialog_);
    act(origin);
    if (dialog && around_) around_(false);
    return true;
  }

 private:
  void act(QWidget* origin) {
    if (!origin || origin == dialog_ || QApplication::focusWidget() != origin) return;
    // A field the page moves on from, or searches from, itself.
    if (qobject_cast<QLineEdit*>(origin) && FormSignalPeek::receiversOf(origin, SIGNAL(returnPressed())) > 0) return;
    // A focused button, check box or option is worked by Enter, as by Space; the theme does it
    // for every window, this for a dialog shown without it.
    if (auto* button = qobject_cast<QAbstractButton*>(origin)) {
      if (button->isEnabled()) button->click();
      return;
    }
    // Enter in a list picks a row (the list itself has done so); it never answers the dialog.
    if (qobject_cast<QAbstractItemView*>(origin)) return;
    QWidget* field = formFieldOf(origin, dialog_);
    const QList<QWidget*> fields = formFieldsInOrder(dialog_, dialog_);
    const qsizetype at = fields.indexOf(field);
    if (at < 0) return;
    if (at + 1 < fields.size()) {
      QWidget* next = fields.at(at + 1);
      next->setFocus(Qt::TabFocusReason);
      revealFieldWithLabel(next);
      return;
    }
    // A choice last in the form that the user has not picked from yet opens its list: Enter never
    // answers for the row the choice happened to stand on (the first teacher listed).
    if (auto* box = qobject_cast<QComboBox*>(origin); box && !box->isEditable() && !box->property(pickedKey).toBool()) {
      box->showPopup();
      return;
    }
    if (submit_) submit_();
  }

  // Which choices the user picked from (by their list or their arrow keys).
  void notePicks() {
    for (QComboBox* box : dialog_->findChildren<QComboBox*>()) {
      if (box->property(watchedKey).toBool()) continue;
      box->setProperty(watchedKey, true);
      QObject::connect(box, &QComboBox::activated, box, [box] { box->setProperty(pickedKey, true); });
    }
  }
  static constexpr const char* watchedKey = "formPickWatched";
  static constexpr const char* pickedKey = "formPicked";

  QDialog* dialog_;
  std::function<void()> submit_;
  std::function<void(bool)> around_;
  bool seen_ = false;
  QPointer<QWidget> origin_;
};

}  // namespace

void enterMovesThroughFields(QDialog* dialog, std::function<void()> submit, std::function<void(bool before)> around) {
  new FormEnterKeys(dialog, std::move(submit), std::move(around));
}

FormDialog::FormDialog(QWidget* parent, const QString& name, const QString& title, const QString& saveText,
                       AppIcon saveIcon, bool dismissible, int width)
    : QDialog(parent), dismissible_(dismissible) {
  using P = PageKit;
  setObjectName(name);
  setModal(true);
  setFixedWidth(width);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(12);
  outer->addWidget(P::label(this, title, QStringLiteral("dialogTitle"), 18, true));
  // The fields scroll inside the dialog once they are taller than the window it was opened from
  // allows, so the title and the buttons stay in sight and the window's messages below stay visible.
  fields_ = new FieldsArea(this);
  auto* content = new QWidget(fields_);
  content->setObjectName(QStringLiteral("dialogFields"));
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  fields_->setWidget(content);
  content->installEventFilter(this);
  outer->addWidget(fields_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
  save_ = new IconButton(saveText, saveIcon, QStringLiteral("saveButton"), this);
  // Neither is the dialog's default: Enter in a field is the form's to answer, never a press of
  // "إلغاء" the user did not choose.
  cancel_->setAutoDefault(false);
  save_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!saving_) submitWatched([this] { emit saveRequested(); });
  });
  enterMovesThroughFields(
      this,
      [this] {
        if (save_->isEnabled() && !saving_) emit saveRequested();
      },
      [this](bool before) {
        if (before) noteLabels();
        else revealNewMessages();
      });
}

void FormDialog::submitWatched(const std::function<void()>& submit) {
  noteLabels();
  submit();
  revealNewMessages();
}

void FormDialog::noteLabels() {
  labelsBefore_.clear();
  focusBefore_ = QApplication::focusWidget();
  for (QLabel* label : findChildren<QLabel*>())
    labelsBefore_.append({label, label->isVisibleTo(this) ? label->text() : QString()});
}

void FormDialog::revealNewMessages() {
  // Without a look from before a submit, no label is known to be new.
  if (!isVisible() || saving_ || labelsBefore_.isEmpty()) return;
  QHash<QLabel*, QString> before;
  for (const auto& [label, text] : labelsBefore_)
    if (label) before.insert(label, text);
  labelsBefore_.clear();
  QLabel* first = nullptr;
  QPoint firstAt;
  for (QLabel* label : findChildren<QLabel*>()) {
    if (!label->isVisibleTo(this) || label->text().isEmpty()) continue;
    // A label made after the look before counts as shown by the submit.
    const auto was = before.constFind(label);
    if (was != before.cend() && *was == label->text()) continue;
    const QPoint at = label->mapTo(this, QPoint(0, 0));
    if (!first || at.y() < firstAt.y()) {
      first = label;
      firstAt = at;
    }
  }
  if (!first) return;
  // The field the first message speaks of takes the focus, unless the page chose one itself.
  if (QWidget* field = formFieldBefore(first, this)) {
    if (QApplication::focusWidget() == focusBefore_) {
      field->setFocus(Qt::OtherFocusReason);
      revealFieldWithLabel(field);
    }
  }
  showField(first);
}

QSize FormDialog::FieldsArea::sizeHint() const {
  const QWidget* content = widget();
  if (!content) return QScrollArea::sizeHint();
  const QSize inner = content->sizeHint();
  return {inner.width(), inner.height() + 2 * frameWidth()};
}

FormDialog::FieldsArea::FieldsArea(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("dialogFieldsArea"));
  // The fields are the keyboard's stops, not the column around them (a dialog opened with the
  // column focused took typing nowhere); a focused field is scrolled to.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  PageKit::makeTransparent(this);
}

void FormDialog::scrollInOnePlace() {
  for (QScrollArea* area : fields_->widget()->findChildren<QScrollArea*>()) {
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || !area->widgetResizable() || !area->widget())
      continue;
    // A column that scrolled of its own beside the fields' bar: it stands at its whole height, and
    // the fields scroll it with the rest of the form (and what is said under it) in one bar.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->widget()->installEventFilter(this);
    flattened_ << area;
  }
  pinWhatIsSaidUnder();
  fitFlattened();
}

namespace {
// Nothing in it takes the keyboard: a message, a panel of text.
bool holdsNoControl(const QWidget* widget) {
  if (widget->focusPolicy() & Qt::TabFocus) return false;
  const QList<QWidget*> inside = widget->findChildren<QWidget*>();
  return std::none_of(inside.cbegin(), inside.cend(), [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; });
}
}  // namespace

void FormDialog::pinWhatIsSaidUnder() {
  // A page that gave its fields a column that scrolls of its own, and put a message under that
  // column, meant the message to stay in sight below the scrolling; flattened into the fields,
  // it would wait at their far end while the field it speaks of is shown at the top. Such a
  // message stands under the fields instead, above the buttons.
  int lastArea = -1;
  for (int i = 0; i < column_->count(); ++i)
    if (auto* area = qobject_cast<QScrollArea*>(column_->itemAt(i)->widget()); area && flattened_.contains(area))
      lastArea = i;
  if (lastArea < 0) return;
  QList<QWidget*> under;
  for (int i = lastArea + 1; i < column_->count(); ++i)
    if (QWidget* widget = column_->itemAt(i)->widget(); widget && holdsNoControl(widget)) under << widget;
  auto* outer = qobject_cast<QVBoxLayout*>(layout());
  if (!outer) return;
  int at = outer->indexOf(fields_) + 1;
  for (QWidget* widget : under) {
    column_->removeWidget(widget);
    outer->insertWidget(at++, widget);
  }
}

void FormDialog::fitFlattened() {
  for (QScrollArea* area : std::as_const(flattened_))
    if (area && area->widget()) {
      if (QLayout* layout = area->widget()->layout()) layout->activate();
      const int whole = area->widget()->sizeHint().height() + 2 * area->frameWidth();
      if (area->minimumHeight() != whole || area->maximumHeight() != whole) area->setFixedHeight(whole);
    }
}

void FormDialog::showEvent(QShowEvent* event) {
  scrollInOnePlace();
  // Room is left above and below for the snack bar the dialog's failures are told in.
  int room = QWIDGETSIZE_MAX;
  if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
    room = window->height() - 2 * (tx::SnackBar::fixedHeight + 24);
  if (const QScreen* screen = this->screen()) room = std::min(room, screen->availableGeometry().height() - 48);
  if (room > 240) setMaximumHeight(room);
  // A window's first size stops at two thirds of the screen: the form takes the height its fields
  // ask for instead, up to what the window gives it, and scrolls only beyond that.
  // Resized only: the dialog's own show event then places it, centred over its window.
  if (!event->spontaneous()) {
    const int wanted = std::min(sizeHint().height(), maximumHeight());
    if (height() < wanted) resize(width(), wanted);
  }
  QDialog::showEvent(event);
  // A form opens with its first field ready for typing, unless the page chose one: a "7" typed
  // at once goes into the form, not nowhere, and over what the field held.
  if (!event->spontaneous())
    QTimer::singleShot(0, this, [this] {
      // The dialog's own focus, also while its window is not yet the active one.
      QWidget* focus = focusWidget();
      if (!isVisible() || (focus && isFormField(formFieldOf(focus, this)))) return;
      const QList<QWidget*> fields = formFieldsInOrder(fields_->widget(), this);
      if (fields.isEmpty()) return;
      QWidget* first = fields.first();
      first->setFocus(Qt::OtherFocusReason);
      // What it holds is selected, as Tab leaves it: a value typed at once replaces the one shown
      // ("7" over "18.0" is 7, not 18.07).
      if (auto* line = qobject_cast<QLineEdit*>(first)) line->selectAll();
      else if (auto* spin = qobject_cast<QAbstractSpinBox*>(first)) spin->selectAll();
    });
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
  // A message shown under a field (or a row shown on a choice) makes the fields taller: the
  // dialog grows with them while the window has room, so nothing new waits below the fold.
  if (event->type() == QEvent::LayoutRequest && watched == fields_->widget() && isVisible())
    QMetaObject::invokeMethod(this, &FormDialog::growToFields, Qt::QueuedConnection);
  if (event->type() == QEvent::LayoutRequest && watched != fields_->widget())
    for (QScrollArea* area : std::as_const(flattened_))
      if (area && watched == area->widget()) QMetaObject::invokeMethod(this, &FormDialog::fitFlattened, Qt::QueuedConnection);
  return QDialog::eventFilter(watched, event);
}

void FormDialog::growToFields() {
  if (isVisible()) growTo(std::min(sizeHint().height(), maximumHeight()));
}

void FormDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The window gave the dialog the height it asked for: the message goes where it can now be seen.
  if (revealing_) {
    if (QLayout* own = layout()) own->activate();
    reveal();
  }
}

void FormDialog::reveal() {
  if (!revealing_ || !isVisible()) return;
  revealInScrollAreas(revealing_);
  // The field the keyboard is on wins over its message: both are in sight when they fit, and
  // the field is when they do not.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus != revealing_ && isAncestorOf(focus))
    revealFieldWithLabel(focus);
}

void FormDialog::focusField(QWidget* field) {
  if (!field || !isAncestorOf(field)) return;
  field->setFocus(Qt::OtherFocusReason);
  // Chosen by the page: the look after the submit leaves it where it is.
  focusBefore_ = nullptr;
  if (QLayout* own = layout()) own->activate();
  revealFieldWithLabel(field);
  QTimer::singleShot(0, this, [target = QPointer<QWidget>(field)] {
    if (target && target->hasFocus()) revealFieldWithLabel(target);
  });
}

void FormDialog::growTo(int wanted) {
  if (wanted <= height()) return;
  // Grown about its centre and kept on the screen, as it was placed.
  QRect frame(x(), y() - (wanted - height()) / 2, width(), wanted);
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.top() < room.top()) frame.moveTop(room.top());
  }
  setGeometry(frame);
}

void FormDialog::showField(QWidget* field) {
  if (!field) return;
  revealing_ = field;
  // Grown first, while the window has room, then scrolled to; again once the layouts the message
  // asked for have run.
  fitFlattened();
  if (QLayout* own = layout()) own->activate();
  growToFields();
  reveal();
  QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(field)] {
    if (!target || revealing_ != target) return;
    growToFields();
    if (QLayout* own = layout()) own->activate();
    reveal();
    revealing_ = nullptr;
  });
}

void FormDialog::setSaving(bool saving, const QString& busyText) {
  // A save that failed may say why in the form, once the page has had its turn: in sight too.
  if (saving_ && !saving) QTimer::singleShot(0, this, [this] { revealNewMessages(); });
  saving_ = saving;
  for (QWidget* input : inputs_)
    if (input) input->setEnabled(!saving);
  cancel_->setEnabled(!saving);
  save_->setBusy(saving, busyText);
}

void FormDialog::saveOnlyChanges() { stored_ = inputValues(); }

QStringList FormDialog::inputValues() const {
  QStringList values;
  for (const QWidget* input : inputs_) {
    if (const auto* line = qobject_cast<const QLineEdit*>(input)) values << line->text().trimmed();
    else if (const auto* area = qobject_cast<const QPlainTextEdit*>(input)) values << area->toPlainText().trimmed();
    else if (const auto* box = qobject_cast<const QComboBox*>(input))
      values << QString::number(box->currentIndex()) + QLatin1Char(':') + box->currentText();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(input))
      values << (button->isCheckable() ? QString::number(button->isChecked()) : button->text());
    else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(input)) values << spin->text();
    else values << QString();
  }
  return values;
}

bool FormDialog::refusedUnchanged() {
  if (stored_.isEmpty() || inputValues() != stored_) return false;
  tx::SnackBar::show(this, unchangedText);
  return true;
}

void FormDialog::tell(const QString& text) { tx::SnackBar::show(parentWidget() ? parentWidget() : this, text); }

void FormDialog::tellFailure(const QString& text) {
  tx::SnackBar::show(parentWidget() ? parentWidget() : this, text, tx::SnackBar::defaultDuration,
                     failuresInErrorColor_ ? QColor(PageKit::red) : QColor());
}

void FormDialog::reject() {
  if (saving_ && !dismissible_) return;
  QDialog::reject();
}

void FormDialog::closeEvent(QCloseEvent* event) {
  if (saving_ && !dismissible_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

QLineEdit* FormDialog::addLine(const QString& label, const QString& name, const QString& hint) {
  column_->addWidget(PageKit::label(this, label, name + QStringLiteral("Label")));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  column_->addWidget(edit);
  addInput(edit);
  return edit;
}

QPlainTextEdit* FormDialog::addArea(const QString& label, const QString& name, int lines, const QString& hint) {
  column_->addWidget(PageKit::label(this, label, name + QStringLiteral("Label")));
  auto* area = new QPlainTextEdit(this);
  area->setObjectName(name);
  area->setPlaceholderText(hint);
  area->setTabChangesFocus(true);
  area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 16);
  column_->addWidget(area);
  addInput(area);
  return area;
}

QLabel* FormDialog::addErrorLine(const QString& name) {
  QLabel* error = PageKit::label(this, {}, name, 12, false, PageKit::red);
  error->hide();
  column_->addWidget(error);
  return error;
}

void FormDialog::clearMessagesWhenRight(QList<QLabel*> messages, std::function<QList<QLabel*>()> stillWrong) {
  // Asked once the edit's own handlers have run (a choice in a list is read by them first).
  auto check = [messages, stillWrong = std::move(stillWrong)] {
    const bool shown = std::any_of(messages.begin(), messages.end(), [](QLabel* m) { return m && !m->isHidden(); });
    if (!shown) return;
    const QList<QLabel*> wrong = stillWrong();
    for (QLabel* m : messages)
      if (m && !m->isHidden() && !wrong.contains(m)) m->hide();
  };
  auto recheck = [this, check] { QMetaObject::invokeMethod(this, check, Qt::QueuedConnection); };
  // Every input of the form, whatever it is: typing, a choice in a list, a box ticked.
  for (QWidget* input : fields_->widget()->findChildren<QWidget*>()) {
    if (auto* line = qobject_cast<QLineEdit*>(input)) connect(line, &QLineEdit::textChanged, this, recheck);
    else if (auto* area = qobject_cast<QPlainTextEdit*>(input)) connect(area, &QPlainTextEdit::textChanged, this, recheck);
    else if (auto* list = qobject_cast<QComboBox*>(input))
      connect(list, &QComboBox::currentIndexChanged, this, recheck);
    else if (auto* button = qobject_cast<QAbstractButton*>(input); button && button->isCheckable())
      connect(button, &QAbstractButton::toggled, this, recheck);
  }
}

void clearMessageWhenRight(QLineEdit* field, QLabel* message, std::function<QString(const QString&)> check) {
  QObject::connect(field, &QLineEdit::textChanged, message, [field, message, check = std::move(check)](const QString& text) {
    if (message->isHidden() && !field->property("error").toBool()) return;
    if (!check(text).isEmpty()) return;
    message->hide();
    if (field->property("error").toBool()) {
      field->setProperty("error", false);
      field->style()->unpolish(field);
      field->style()->polish(field);
    }
  });
}

QString ownFailureText(const std::exception& failure) {
  QString text = AppErrorMessage::ownText(failure);
  const int at = text.indexOf(QLatin1String("Exception: "));
  if (at >= 0) text.remove(at, 11);
  return text;
}
