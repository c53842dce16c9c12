#pragma once

#include <QString>

namespace tx::docs {

// Wraps a piece of left-to-right text (a LaTeX source, an address, an id) so that a
// right-to-left line keeps its characters in their own order.
QString isolateLtr(const QString& text);
// Isolates every run of Latin letters or TeX commands in a line that is not isolated yet.
QString isolateLatinRuns(const QString& text);
// The reading order of a text shown in a right-to-left line, on paper or on screen: a text whose
// first strong letter is Latin ("Android وWindows", "2x + 3 = 11") is one left-to-right piece,
// and in any other text the Latin runs, formulas and signed numbers ("-3") keep their own order.
// Text that needs nothing comes back as it is.
QString keepOwnOrder(const QString& text);

}  // namespace tx::docs
