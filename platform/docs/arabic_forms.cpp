/*
 * Shapes Arabic text by replacing each letter the table knows with the code point for its position
 * in the word. A first pass looks for any such letter and hands the text back untouched if there
 * is none. The main loop then finds the nearest neighbours that are not marks, asks the joining
 * helpers whether both sides connect, and picks the form from the answer. Neighbours are read from
 * the input, never from the output, so letters already replaced cannot disturb later decisions.
 * Lam with a following alef is handled first, because two letters become one there and the result
 * can be shorter than the input.
 */
#include "arabic_forms.h"

#include <array>

namespace tx::docs {

namespace {

// Presentation forms of a letter: isolated, final, initial, medial (0: the form does not exist).
struct Forms {
  char16_t letter;
  std::array<char16_t, 4> form;
};

// The zeros carry the joining rules as well as the missing shapes: joinsForward tests the initial
// slot and joinsBackward the final one. A wrong zero in a row therefore also changes the form
// chosen for the letters beside it.
constexpr Forms kForms[] = {
    {u'\u0621', {0xFE80, 0, 0, 0}},
    {u'\u0622', {0xFE81, 0xFE82, 0, 0}},
    {u'\u0623', {0xFE83, 0xFE84, 0, 0}},
    {u'\u0624', {0xFE85, 0xFE86, 0, 0}},
    {u'\u0625', {0xFE87, 0xFE88, 0, 0}},
    {u'\u0626', {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}},
    {u'\u0627', {0xFE8D, 0xFE8E, 0, 0}},
    {u'\u0628', {0xFE8F, 0xFE90, 0xFE91, 0xFE92}},
    {u'\u0629', {0xFE93, 0xFE94, 0, 0}},
    {u'\u062A', {0xFE95, 0xFE96, 0xFE97, 0xFE98}},
    {u'\u062B', {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C}},
    {u'\u062C', {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}},
    {u'\u062D', {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4}},
    {u'\u062E', {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}},
    {u'\u062F', {0xFEA9, 0xFEAA, 0, 0}},
    {u'\u0630', {0xFEAB, 0xFEAC, 0, 0}},
    {u'\u0631', {0xFEAD, 0xFEAE, 0, 0}},
    {u'\u0632', {0xFEAF, 0xFEB0, 0, 0}},
    {u'\u0633', {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}},
    {u'\u0634', {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}},
    {u'\u0635', {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC}},
    {u'\u0636', {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}},
    {u'\u0637', {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4}},
    {u'\u0638', {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}},
    {u'\u0639', {0xFEC9, 0xFECA, 0xFECB, 0xFECC}},
    {u'\u063A', {0xFECD, 0xFECE, 0xFECF, 0xFED0}},
    {u'\u0641', {0xFED1, 0xFED2, 0xFED3, 0xFED4}},
    {u'\u0642', {0xFED5, 0xFED6, 0xFED7, 0xFED8}},
    {u'\u0643', {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC}},
    {u'\u0644', {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}},
    {u'\u0645', {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}},
    {u'\u0646', {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}},
    {u'\u0647', {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC}},
    {u'\u0648', {0xFEED, 0xFEEE, 0, 0}},
    {u'\u0649', {0xFEEF, 0xFEF0, 0, 0}},
    {u'\u064A', {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}},
    {u'\u0671', {0xFB50, 0xFB51, 0, 0}},
    {u'\u067E', {0xFB56, 0xFB57, 0xFB58, 0xFB59}},
    {u'\u0686', {0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}},
    {u'\u0698', {0xFB8A, 0xFB8B, 0, 0}},
    {u'\u06A9', {0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},
    {u'\u06AF', {0xFB92, 0xFB93, 0xFB94, 0xFB95}},
    {u'\u06CC', {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},
};

const Forms* formsOf(QChar c) {
  for (const Forms& f : kForms)
    if (f.letter == c.unicode()) return &f;
  return nullptr;
}

// Has no row in the table, so both joining tests accept it by name, while the main loop copies it
// through unchanged.
constexpr char16_t kTatweel = 0x0640;

// Marks (harakat and the like) sit on a letter and do not break its joining.
bool isTransparent(QChar c) {
  const ushort u = c.unicode();
  return (u >= 0x0610 && u <= 0x061A) || (u >= 0x064B && u <= 0x065F) || u == 0x0670 || (u >= 0x06D6 && u <= 0x06ED);
}

bool joinsForward(QChar c) {  // can connect to the letter after it
  if (c.unicode() == kTatweel) return true;
  const Forms* f = formsOf(c);
  return f && f->form[2] != 0;
}
bool joinsBackward(QChar c) {  // can connect to the letter before it
  if (c.unicode() == kTatweel) return true;
  const Forms* f = formsOf(c);
  return f && f->form[1] != 0;
}

// Writes the two ligature forms only when it returns true; for any other character they keep the
// caller's values.
bool isAlefForLam(QChar c, char16_t& isolated, char16_t& final) {
  switch (c.unicode()) {
    case 0x0622:
      isolated = 0xFEF5;
      final = 0xFEF6;
      return true;
    case 0x0623:
      isolated = 0xFEF7;
      final = 0xFEF8;
      return true;
    case 0x0625:
      isolated = 0xFEF9;
      final = 0xFEFA;
      return true;
    case 0x0627:
      isolated = 0xFEFB;
      final = 0xFEFC;
      return true;
    default: return false;
  }
}

}  // namespace

QString toPresentationForms(const QString& text) {
  const qsizetype n = text.size();
  bool any = false;
  for (QChar c : text)
    if (formsOf(c)) {
      any = true;
      break;
    }
  if (!any) return text;

  // Gives an index into the text, or -1 when only marks or nothing lie before i.
  auto prevLetter = [&](qsizetype i) -> qsizetype {
    for (qsizetype k = i - 1; k >= 0; --k)
      if (!isTransparent(text[k])) return k;
    return -1;
  };
  auto nextLetter = [&](qsizetype i) -> qsizetype {
    for (qsizetype k = i + 1; k < n; ++k)
      if (!isTransparent(text[k])) return k;
    return -1;
  };

  QString out;
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    const Forms* f = formsOf(c);
    if (!f) {
      out += c;
      continue;
    }
    const qsizetype p = prevLetter(i), q = nextLetter(i);
    // Both letters must agree: after alef, which has no initial form, beh starts afresh even
    // though beh could join backward.
    const bool fromPrev = p >= 0 && joinsForward(text[p]) && joinsBackward(c);
    // Lam followed by alef: one ligature, final when the lam itself is joined from before.
    char16_t ligIso = 0, ligFin = 0;
    if (c.unicode() == 0x0644 && q >= 0 && isAlefForLam(text[q], ligIso, ligFin)) {
      out += QChar(fromPrev ? ligFin : ligIso);
      // Marks between the lam and the alef stay, after the ligature.
      for (qsizetype k = i + 1; k < q; ++k) out += text[k];
      // Moves onto the alef so that the loop's increment steps past it. In seen, lam, alef, meem
      // the output is 0xFEB3, 0xFEFC, 0xFEE1: the meem looks back at the alef, which does not join
      // forward, and stays isolated.
      i = q;
      continue;
    }
    const bool toNext = q >= 0 && joinsForward(c) && joinsBackward(text[q]);
    int form = 0;
    if (fromPrev && toNext) form = 3;
    else if (fromPrev) form = 1;
    else if (toNext) form = 2;
    // Keeps a zero from the table out of the text if a row has an initial form but no medial one.
    const char16_t shaped = f->form[form] ? f->form[form] : f->form[0];
    out += QChar(shaped);
  }
  return out;
}

}  // namespace tx::docs
