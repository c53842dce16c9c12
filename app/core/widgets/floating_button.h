#pragma once

class QWidget;

// Lays a page's floating action button over its end corner (the left one, right to left), 16 from
// both edges, at least 150 wide and 48 high, above the page's other children; a widget holding a
// column of such buttons stands there at the size it asks for. While it shows, the
// scrolling list it stands over keeps room for it below its last row (its column ends lower, or a
// list view's own view ends above it), so that a list scrolled to its end shows its last row, and
// that row's actions, whole above the button; hidden, the room is given back. The button follows
// the page's size by itself; a page calls it again when the button's text changes. A missing
// button is left alone.
void placeFloatingButton(QWidget* page, QWidget* button);
