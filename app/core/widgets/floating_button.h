#pragma once

class QWidget;

// Lays a page's floating action button over its end corner (the left one, right to left), 16 from
// both edges, at least 150 wide and 48 high, above the page's other children. A page calls it
// whenever its size or the button's text changes; a missing button is left alone.
void placeFloatingButton(QWidget* page, QWidget* button);
