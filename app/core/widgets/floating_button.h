#pragma once

class QWidget;

// Lays a page's floating action button over its end corner (the left one, right to left), 16 from
// both edges, at least 150 wide and 48 high, above the page's other children; a widget holding a
// column of such buttons stands there at the size it asks for. While it shows, the
// scrolling list it stands over ends its view above it, so that no row's actions are ever under
// the button, mid-list or at its end; hidden, the room is given back. The button follows
// the page's size by itself; a page calls it again when the button's text changes. A missing
// button is left alone.
void placeFloatingButton(QWidget* page, QWidget* button);
