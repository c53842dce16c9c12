#pragma once

class QWidget;

// Lays a page's floating action button over its end corner (the left one, right to left), 16 from
// both edges, at least 150 wide and 48 high, above the page's other children, and keeps the strip
// it stands in free of the page's column (the page layout's foot margin) while it shows, so that no
// row passes under it. A page calls it whenever its size or the button's text changes; a missing
// button is left alone.
void placeFloatingButton(QWidget* page, QWidget* button);
