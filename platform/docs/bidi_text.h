#pragma once

#include <QList>
#include <QString>
#include <utility>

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

// keepOwnOrder's text with the place in it of each character of the given text, and one more for
// the text's end. The marks are only added, never put in place of a character, so a range of the
// given text (a link, a hit) is found again in the ordered one. Without places, the text is the
// given one as it stands.
struct OrderedText {
  QString text;
  QList<qsizetype> places{};
  // The ordered range of the given text's [start, start + length).
  std::pair<int, int> range(int start, int length) const;
};
OrderedText keepOwnOrderPlaced(const QString& text);

}  // namespace tx::docs
