#include "app/core/widgets/choice_card.h"

#include <QAbstractButton>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

namespace {

void restyle(QFrame* card, const char* property, bool on) {
  if (card->property(property).toBool() == on) return;
  card->setProperty(property, on);
  // Style sheets read dynamic properties only when the widget is polished again.
  card->style()->unpolish(card);
  card->style()->polish(card);
  card->update();
}

// Presses that reach the card are those its button did not take: the padding, the empty width
// beside the text, the margins.
class ChoiceCardFilter : public QObject {
 public:
  ChoiceCardFilter(QFrame* card, QAbstractButton* button) : QObject(card), card_(card), button_(button) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != card_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !button_ || !button_->isEnabled())
          return false;
        restyle(card_, "pressed", true);
        return true;
      case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        const bool wasPressed = card_->property("pressed").toBool();
        restyle(card_, "pressed", false);
        // Released outside the card, the press is called off, as a button's is.
        if (wasPressed && button_ && button_->isEnabled() &&
            card_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
          button_->click();
        return wasPressed;
      }
      case QEvent::Leave: restyle(card_, "pressed", false); return false;
      case QEvent::KeyPress: {
        // The card is where the keyboard stops for its button: Space or Enter works it.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool works = key->key() == Qt::Key_Space || key->key() == Qt::Key_Select ||
                           key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!works || (key->modifiers() & ~Qt::KeypadModifier)) return false;
        if (!key->isAutoRepeat() && button_ && button_->isEnabled()) button_->click();
        return true;
      }
      default: return false;
    }
  }

 private:
  QFrame* card_;
  QPointer<QAbstractButton> button_;
};

}  // namespace

void makeChoiceCard(QFrame* card, QAbstractButton* button) {
  if (!card || !button) return;
  card->setProperty("choice", true);
  card->setAttribute(Qt::WA_Hover);
  card->setCursor(Qt::PointingHandCursor);
  // One Tab stop a card, in the order the cards stand, whatever group the button is in: a group
  // of options would otherwise be one stop whose other options only the arrow keys reach. The
  // button hands its focus to the card, which the theme rings.
  card->setFocusPolicy(Qt::StrongFocus);
  button->setFocusProxy(card);
  card->installEventFilter(new ChoiceCardFilter(card, button));
  restyle(card, "checked", button->isChecked());
  QObject::connect(button, &QAbstractButton::toggled, card, [card](bool on) { restyle(card, "checked", on); });
}
