#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The look of a part that stands out from its card or page (a chip, a tile, a framed box, a
// badge): its ground, an optional border, the rounded corners and, where the part is a text, its
// colour. Set on the part alone, selected by its class and object name, so that what it holds
// keeps the page's look. The named colours are the kit's, for parts that are not tinted from a
// colour of their own.
namespace SurfaceStyle {

inline const QColor softOutline{0xFFE1E5EC};   // a row inside a card (an answer option)
inline const QColor mutedOutline{0xFFD5DAE3};  // a box around a picture
inline const QColor fieldOutline{0xFF9E9E9E};  // a plain field or an untouched cell
inline const QColor handle{0xFFBDBDBD};        // the grip at the top of a sheet
inline const QColor quietGround{0xFFF0F0F0};   // a cell nothing happened to yet
inline const QColor quietText{0xFF424242};
// White over a coloured ground, seen through.
inline const QColor glass{255, 255, 255, 40};

struct Surface {
  QColor ground{};
  int radius = 0;
  QColor border{};   // none when not valid
  int padding = -1;  // the style's own when below 0
  QColor text{};     // the palette's when not valid
  bool bold = false;
  QColor groundEnd{};  // when valid, the ground runs diagonally from `ground` to this
};

// The style sheet rule for a part of that class and object name (`Class#name`, or `Class` alone
// for a part without a name).
QString rule(const QString& className, const QString& objectName, const Surface& surface);
// Gives the part that look (its own class and object name select it).
void apply(QWidget* part, const Surface& surface);
// Takes back a look given by apply(): the part looks as the theme has it again.
void clear(QWidget* part);
// A text's colour in a sheet of its own: a later polish by a styled parent (a chip, a card whose
// state changed) would otherwise bring back the colour the text had before.
void paintText(QWidget* text, const QColor& color);

}  // namespace SurfaceStyle
