#pragma once

class QAbstractButton;
class QFrame;

// Makes a whole card answer for the button it holds (a radio button, a check box): a click
// anywhere on the card clicks the button, so the small mark and its text are not the only targets.
// The card lights up under the pointer, darkens while pressed and is outlined while the button is
// checked (the theme draws the states from the card's "choice", "pressed" and "checked" properties).
// The card is the keyboard's stop for the button: Tab reaches each card, Space or Enter works it.
void makeChoiceCard(QFrame* card, QAbstractButton* button);
