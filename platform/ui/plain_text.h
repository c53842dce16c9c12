#pragma once

#include <QString>

class QLabel;
class QPoint;
class QRect;
class QWidget;

namespace tx {

// Text from the backend or from another person is shown as the characters it holds, never as
// markup: a title such as `<img src="file:///dev/zero">` would otherwise make the toolkit read a
// file of the viewer's (or a share) and lay out whatever it holds. Every label starts plain;
// a label that needs markup of our own sets rich text and escapes what it puts in it.

// A label whose text is plain from the start (the format is set before any text is parsed).
QLabel* plainLabel(const QString& text, QWidget* parent);
// The same for a label made elsewhere (a subclass's constructor), before its text is set.
void makePlain(QLabel* label);

// A tooltip shows what it is given as rich text when it looks like markup: such a text is handed
// on escaped, any other unchanged (a screen reader reads the tip of an ordinary control as is).
QString plainToolTip(const QString& text);
void showPlainToolTip(const QPoint& at, const QString& text, QWidget* over, const QRect& area);

}  // namespace tx
