#include "platform/docs/bidi_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace tx::docs {

namespace {

bool isStrongRtl(QChar c) {
  const auto d = c.direction();
  return d == QChar::DirR || d == QChar::DirAL;
}

bool opensIsolate(QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; }
bool closesIsolate(QChar c) { return c.unicode() == 0x2069; }

bool isNumberSign(QChar c) { return c == u'-' || c == u'+' || c == u'\u2212' || c == u'\u00B1'; }
bool opensIslandBracket(QChar c) { return c == u'(' || c == u'[' || c == u'{'; }

// The left-to-right island of a stretch without right-to-left letters, as [start, end): it starts
// at its first letter, digit or TeX command (with the opening brackets and the sign of a signed
// number written right before it), and ends before the spaces and punctuation that close the
// stretch. Signs and punctuation outside it take the direction the bidi algorithm gives them:
// "المساحة = 400 m²." keeps "=" between the word and the number and "." at the line's end. None
// when nothing in it would be misplaced: no Latin letter, TeX command or signed number.
std::optional<std::pair<qsizetype, qsizetype>> latinIsland(const QString& stretch) {
  qsizetype a = 0, b = stretch.size();
  while (a < b && !stretch[a].isLetterOrNumber() && stretch[a] != u'\\') ++a;
  if (a == b) return std::nullopt;
  // Brackets and a sign right before the first letter or digit belong to it: "-5", "(x + 1)", "-(2)".
  while (a > 0 && opensIslandBracket(stretch[a - 1])) --a;
  bool signedNumber = false;
  if (a > 0 && isNumberSign(stretch[a - 1]) &&
      (a == 1 || stretch[a - 2].isSpace() || opensIslandBracket(stretch[a - 2]) || stretch[a - 2] == u'=')) {
    --a;
    signedNumber = stretch[a + 1].isNumber() || opensIslandBracket(stretch[a + 1]);
  }
  auto edge = [](QChar ch) {
    return ch.isSpace() || ch == u'.' || ch == u',' || ch == u':' || ch == u';' || ch == u'،' || ch == u'؛' ||
           ch == u'!' || ch == u'?' || ch == u'-' || ch == u'"' || ch == u'«' || ch == u'»';
  };
  while (b > a && edge(stretch[b - 1])) --b;
  bool latin = signedNumber;
  for (qsizetype k = a; k < b && !latin; ++k)
    latin = stretch[k] == u'\\' || (stretch[k].direction() == QChar::DirL && stretch[k].isLetter());
  if (!latin || b <= a) return std::nullopt;
  return std::make_pair(a, b);
}

// A signed or decimal number, as a fraction or a list holds it.
#define NUMBER "[-+\\x{2212}]?[0-9]+(?:\\.[0-9]+)?"

// A list of numbers right to left, each number left to right: "-3" stays "-3" and comes first.
QString numberList(const QString& list) {
  static const QRegularExpression number(QStringLiteral(NUMBER));
  QString out(QChar(0x2067));
  qsizetype from = 0;
  for (auto it = number.globalMatch(list); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += list.mid(from, m.capturedStart() - from);
    out += QChar(0x2066) + m.captured() + QChar(0x2069);
    from = m.capturedEnd();
  }
  out += list.mid(from);
  out += QChar(0x2069);
  return out;
}

}  // namespace

QString isolateLtr(const QString& text) {
  // Right-to-left runs inside are isolated too: a number after an Arabic letter would otherwise
  // be read as an Arabic number and swap places with what follows it ("(س)^2 = 1").
  QString out;
  out.reserve(text.size() + 8);
  out += QChar(0x2066);
  bool inRtl = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool rtl = isStrongRtl(c) || (inRtl && (c.category() == QChar::Mark_NonSpacing));
    if (rtl && !inRtl) out += QChar(0x2067);
    if (!rtl && inRtl) out += QChar(0x2069);
    inRtl = rtl;
    out += c;
  }
  if (inRtl) out += QChar(0x2069);
  out += QChar(0x2069);
  return out;
}

QString isolateLatinRuns(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const QChar c = text[i];
    if (opensIsolate(c)) {
      // Already isolated by the caller: copied as it stands, up to its matching end.
      int depth = 0;
      const qsizetype start = i;
      for (; i < n; ++i) {
        if (opensIsolate(text[i])) ++depth;
        else if (closesIsolate(text[i]) && --depth == 0) {
          ++i;
          break;
        }
      }
      out += text.mid(start, i - start);
      continue;
    }
    if (isStrongRtl(c) || closesIsolate(c)) {
      out += c;
      ++i;
      continue;
    }
    // A stretch without right-to-left letters: isolate its core when it holds Latin or TeX.
    const qsizetype start = i;
    while (i < n && !isStrongRtl(text[i]) && !opensIsolate(text[i]) && !closesIsolate(text[i])) ++i;
    const QString stretch = text.mid(start, i - start);
    const auto island = latinIsland(stretch);
    if (island) {
      const auto [a, b] = *island;
      out += stretch.left(a);
      out += isolateLtr(stretch.mid(a, b - a));
      out += stretch.mid(b);
    } else {
      out += stretch;
    }
  }
  return out;
}

QString keepOwnOrder(const QString& text) {
  // Each line is a paragraph of its own to the bidi algorithm: an isolate ends with its line.
  if (text.contains(u'\n')) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line = keepOwnOrder(line);
    return lines.join(u'\n');
  }
  for (const QChar c : text) {
    if (isStrongRtl(c) || opensIsolate(c)) break;
    if (c.direction() == QChar::DirL && c.isLetter()) return isolateLtr(text);
  }
  bool figures = false;
  for (const QChar c : text)
    if (c.isLetterOrNumber() && (c.direction() == QChar::DirL || c.direction() == QChar::DirEN)) figures = true;
  if (!figures) return text;
  // A fraction of figures ("5.50 / 8") reads as written, as a date written with slashes does:
  // spaced out, its numbers would change places in a right-to-left line and the same score would
  // read one way in one place and the other way in the next. A list of numbers joined by Arabic
  // commas ("-3، 0، 2.5، 7") runs the way the line reads, each number in its own order; taken as
  // one Latin stretch it would run left to right.
  if (text.contains(u'/') || text.contains(u'،')) {
    static const QRegularExpression piece(QStringLiteral(
        "(?<![0-9A-Za-z_.,/\\x{2066}\\x{2067}])(?:" NUMBER "\\s*/\\s*" NUMBER "(?![0-9A-Za-z_./])|" NUMBER
        "(?:\\s*\\x{060C}\\s*" NUMBER ")+(?![0-9A-Za-z_.]))"));
    QString out;
    qsizetype from = 0;
    for (auto it = piece.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out += text.mid(from, m.capturedStart() - from);
      out += m.captured().contains(u'/') ? QChar(0x2066) + m.captured() + QChar(0x2069) : numberList(m.captured());
      from = m.capturedEnd();
    }
    if (from > 0) return keepOwnOrder(out + text.mid(from));
  }
  // After an Arabic letter, figures are read as an Arabic number, which the percent sign does not
  // stick to: "درس • 50%" would show the sign before the figures ("%50") while "25%" alone shows
  // it after. One way everywhere: the figures and their sign are one left-to-right piece.
  if (text.contains(u'%')) {
    static const QRegularExpression percent(QStringLiteral("(?<![0-9A-Za-z_.,\\x{2066}])[0-9]+(?:[.,][0-9]+)?%"));
    bool rtl = false;
    for (const QChar c : text) rtl = rtl || isStrongRtl(c);
    if (rtl) {
      QString out;
      qsizetype from = 0;
      for (auto it = percent.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += QChar(0x2066) + m.captured() + QChar(0x2069);
        from = m.capturedEnd();
      }
      // Isolated once: the figures an isolate opens on are not matched again.
      if (from > 0) return keepOwnOrder(out + text.mid(from));
    }
  }
  // After an Arabic letter, figures joined by hyphens are read as Arabic numbers, which a hyphen
  // does not hold together: "2024-04-03" would show as "03-04-2024".
  // Most texts hold no hyphen at all, and a table paints thousands of them.
  if (!text.contains(u'-')) return isolateLatinRuns(text);
  // Only figures that stand alone: figures joined to Latin letters ("W1-9001", an id's groups) are
  // one Latin run with them, which a piece isolated apart would split and turn round.
  static const QRegularExpression dashed(
      QStringLiteral("(?<![0-9A-Za-z_\\-])[0-9]+(?:-[0-9]+)+(?![0-9A-Za-z_-])"));
  QString out;
  qsizetype from = 0;
  for (auto it = dashed.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    out += QChar(0x2066) + m.captured() + QChar(0x2069);
    from = m.capturedEnd();
  }
  out += text.mid(from);
  return isolateLatinRuns(out);
}

OrderedText keepOwnOrderPlaced(const QString& text) {
  OrderedText out{keepOwnOrder(text), {}};
  out.places.reserve(text.size() + 1);
  qsizetype j = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++j) {
    while (j < out.text.size() && out.text[j] != text[i]) ++j;
    out.places.push_back(j);
  }
  out.places.push_back(out.text.size());
  return out;
}

std::pair<int, int> OrderedText::range(int start, int length) const {
  if (places.isEmpty()) return {start, length};
  const qsizetype last = places.size() - 1;
  const qsizetype from = places.value(std::clamp<qsizetype>(start, 0, last));
  // The end of the range's last character, so marks added after it stay out of the range.
  const qsizetype to = length > 0 ? places.value(std::clamp<qsizetype>(start + length - 1, 0, last)) + 1 : from;
  return {int(from), int(to - from)};
}

}  // namespace tx::docs

#undef NUMBER
