#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// A line of a card or a form: the kit's label, wrapped, standing at the start side also when its
// text is in a left-to-right script.
QLabel* wrappedLine(QWidget* parent, const QString& text, const QString& name = {}, int pixelSize = 0,
                    bool bold = false, const QColor& color = {});
