#pragma once

class QColor;
class QLabel;
class QWidget;

// What a plain part of a page is. The application's style sheet gives each kind its look, so that
// a page says which part a widget is and the theme alone decides how that looks.
enum class PartLook {
  SheetHandle,     // the grip at the top of a sheet
  BorderlessList,  // a list lying flat in its dialog or card, without a frame of its own
  DividedList,     // a list whose rows are parted by thin lines
  OutlinedTile,    // a box drawn by its outline alone (a picked file)
  QuietNote,       // a text set apart on a light grey ground (an answer quoted back)
  MenuButton,      // a tool button that opens its menu, its icon alone saying so (no arrow)
  KeyPad,          // a box of small keys, many to a row (the math editor's quick symbols)
  RateBar,         // a thin bar of how much of a whole is done (the fees collected)
};

// Marks the part as that kind (its "look" property); a part already shown takes its look at once.
void setPartLook(QWidget* part, PartLook look);

// A round badge (a person's initial, a number, an icon) filled with the colour: call once its
// square size is fixed; the circle is as wide as the badge.
void roundBadge(QLabel* badge, const QColor& ground);
