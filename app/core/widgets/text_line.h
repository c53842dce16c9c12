#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPainter;
class QRect;
class QWidget;

// A line of a card or a form: the kit's label, wrapped, standing at the start side also when its
// text is in a left-to-right script.
QLabel* wrappedLine(QWidget* parent, const QString& text, const QString& name = {}, int pixelSize = 0,
                    bool bold = false, const QColor& color = {});

// Text painted by hand (cards, rows, chips) reads as a label's does: in a right-to-left painter,
// Latin text, ids, dates and signed numbers keep their own order ("-3", not "3-"). Every kit and
// page painter draws its words through this.
void drawReadingText(QPainter* painter, const QRect& rect, int flags, const QString& text);

// A text as a QTextLayout is to take it: the line breaks the writer typed as line separators, as a
// layout breaks lines only there (a "\n" runs the lines together and, in a right-to-left text, has
// them change places). Of the same length, so places in the text (links, a hit) hold.
QString layoutText(QString text);
