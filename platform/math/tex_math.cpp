/*
 * Turns a formula written in TeX notation into boxes that a painter can draw. Parser reads the
 * source into a tree of Node values, Typesetter measures that tree into nested Box values around a
 * common baseline, and paintBox() walks the boxes. Formula::layout() runs the first two steps and
 * keeps the result, so painting does no measuring of its own. Source that cannot be read becomes
 * an Error node, drawn in the error colour and listed among the formula's errors. MathView puts a
 * formula in a widget and lays it out again only after something it depends on has changed.
 */
#include "tex_math.h"

#include "platform/docs/bidi_text.h"
#include "platform/docs/font_registry.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <vector>

namespace tx::math {

namespace {

// ---- source to tree -----------------------------------------------------------------------

// Spacing classes of TeX atoms.
enum class Cls { Ord, Op, Bin, Rel, Open, Close, Punct, None };
// How a symbol's letters are drawn.
enum class Face { Italic, Upright, Bold, Arabic, Text, Error };

// A tree node that owns its children by value. What kids holds depends on kind, and the layout
// indexes it without checking, so a node must be complete when the parser hands it on: a fraction
// has both parts and a Scripts node has three children even when one script is absent.
struct Node {
  enum Kind { Row, Sym, Frac, Sqrt, Scripts, Space, Accent, Error } kind = Row;
  QString text;  // Sym: what is drawn; Error: the source; Accent: the accent mark
  Cls cls = Cls::Ord;
  Face face = Face::Upright;
  bool large = false;      // large operators (\sum, \int) grow in display position
  bool overline = false;   // Accent drawn as a rule (\bar, \overline)
  qreal em = 0;            // Space: width in em
  std::vector<Node> kids;  // Row: items; Frac: num, den; Sqrt: body[, index]; Scripts: base, sup, sub
  // These tell an absent script from an empty one. Both have an empty row in kids, but x^{} sets
  // hasSup and is laid out with a visible placeholder, while plain x_1 leaves hasSup false and
  // gets nothing above.
  bool hasSup = false, hasSub = false;

  static Node row() { return Node{}; }
  static Node sym(QString t, Cls c, Face f) {
    Node n;
    n.kind = Sym;
    n.text = std::move(t);
    n.cls = c;
    n.face = f;
    return n;
  }
  static Node error(QString source) {
    Node n;
    n.kind = Error;
    n.text = std::move(source);
    return n;
  }
  static Node space(qreal em) {
    Node n;
    n.kind = Space;
    n.em = em;
    n.cls = Cls::None;
    return n;
  }
};

// text points at a string literal, which lives as long as the program and ends in a zero, as
// QString::fromUtf16() needs when no length is given.
struct SymbolInfo {
  const char16_t* text;
  Cls cls;
  Face face;
  bool large = false;
};

// Command names without their backslash, mapped to what is drawn. The table is built on the first
// call and shared afterwards. parseCommand() looks here last, so a name it handles earlier, such
// as a function or a space, would not be found through an entry added here.
const QHash<QString, SymbolInfo>& symbols() {
  static const QHash<QString, SymbolInfo> table = [] {
    QHash<QString, SymbolInfo> t;
    auto add = [&](const char* name, const char16_t* text, Cls cls, Face face = Face::Upright, bool large = false) {
      t.insert(QString::fromLatin1(name), SymbolInfo{text, cls, face, large});
    };
    // Greek: lower case italic, upper case upright, as TeX sets them.
    add("alpha", u"α", Cls::Ord, Face::Italic);
    add("beta", u"β", Cls::Ord, Face::Italic);
    add("gamma", u"γ", Cls::Ord, Face::Italic);
    add("delta", u"δ", Cls::Ord, Face::Italic);
    add("epsilon", u"ϵ", Cls::Ord, Face::Italic);
    add("varepsilon", u"ε", Cls::Ord, Face::Italic);
    add("zeta", u"ζ", Cls::Ord, Face::Italic);
    add("eta", u"η", Cls::Ord, Face::Italic);
    add("theta", u"θ", Cls::Ord, Face::Italic);
    add("vartheta", u"ϑ", Cls::Ord, Face::Italic);
    add("iota", u"ι", Cls::Ord, Face::Italic);
    add("kappa", u"κ", Cls::Ord, Face::Italic);
    add("lambda", u"λ", Cls::Ord, Face::Italic);
    add("mu", u"μ", Cls::Ord, Face::Italic);
    add("nu", u"ν", Cls::Ord, Face::Italic);
    add("xi", u"ξ", Cls::Ord, Face::Italic);
    add("pi", u"π", Cls::Ord, Face::Italic);
    add("varpi", u"ϖ", Cls::Ord, Face::Italic);
    add("rho", u"ρ", Cls::Ord, Face::Italic);
    add("varrho", u"ϱ", Cls::Ord, Face::Italic);
    add("sigma", u"σ", Cls::Ord, Face::Italic);
    add("varsigma", u"ς", Cls::Ord, Face::Italic);
    add("tau", u"τ", Cls::Ord, Face::Italic);
    add("upsilon", u"υ", Cls::Ord, Face::Italic);
    add("phi", u"ϕ", Cls::Ord, Face::Italic);
    add("varphi", u"φ", Cls::Ord, Face::Italic);
    add("chi", u"χ", Cls::Ord, Face::Italic);
    add("psi", u"ψ", Cls::Ord, Face::Italic);
    add("omega", u"ω", Cls::Ord, Face::Italic);
    add("Gamma", u"Γ", Cls::Ord);
    add("Delta", u"Δ", Cls::Ord);
    add("Theta", u"Θ", Cls::Ord);
    add("Lambda", u"Λ", Cls::Ord);
    add("Xi", u"Ξ", Cls::Ord);
    add("Pi", u"Π", Cls::Ord);
    add("Sigma", u"Σ", Cls::Ord);
    add("Upsilon", u"Υ", Cls::Ord);
    add("Phi", u"Φ", Cls::Ord);
    add("Psi", u"Ψ", Cls::Ord);
    add("Omega", u"Ω", Cls::Ord);
    // Relations and arrows.
    for (auto [n, s] : {std::pair{"le", u"≤"},
                        {"leq", u"≤"},
                        {"ge", u"≥"},
                        {"geq", u"≥"},
                        {"ne", u"≠"},
                        {"neq", u"≠"},
                        {"approx", u"≈"},
                        {"equiv", u"≡"},
                        {"sim", u"∼"},
                        {"simeq", u"≃"},
                        {"cong", u"≅"},
                        {"propto", u"∝"},
                        {"ll", u"≪"},
                        {"gg", u"≫"},
                        {"in", u"∈"},
                        {"notin", u"∉"},
                        {"ni", u"∋"},
                        {"subset", u"⊂"},
                        {"supset", u"⊃"},
                        {"subseteq", u"⊆"},
                        {"supseteq", u"⊇"},
                        {"perp", u"⊥"},
                        {"parallel", u"∥"},
                        {"mid", u"∣"},
                        {"rightarrow", u"→"},
                        {"to", u"→"},
                        {"leftarrow", u"←"},
                        {"gets", u"←"},
                        {"leftrightarrow", u"↔"},
                        {"Rightarrow", u"⇒"},
                        {"Leftarrow", u"⇐"},
                        {"Leftrightarrow", u"⇔"},
                        {"implies", u"⟹"},
                        {"iff", u"⟺"},
                        {"longrightarrow", u"⟶"},
                        {"longleftarrow", u"⟵"},
                        {"mapsto", u"↦"},
                        {"rightleftharpoons", u"⇌"},
                        {"leftrightharpoons", u"⇋"},
                        {"rightharpoonup", u"⇀"},
                        {"leftharpoondown", u"↽"},
                        {"uparrow", u"↑"},
                        {"downarrow", u"↓"},
                        {"updownarrow", u"↕"},
                        {"nearrow", u"↗"},
                        {"searrow", u"↘"}})
      add(n, s, Cls::Rel);
    // Binary operators.
    for (auto [n, s] : {std::pair{"pm", u"±"},
                        {"mp", u"∓"},
                        {"times", u"×"},
                        {"div", u"÷"},
                        {"cdot", u"⋅"},
                        {"ast", u"∗"},
                        {"star", u"⋆"},
                        {"circ", u"∘"},
                        {"bullet", u"∙"},
                        {"cap", u"∩"},
                        {"cup", u"∪"},
                        {"setminus", u"∖"},
                        {"oplus", u"⊕"},
                        {"ominus", u"⊖"},
                        {"otimes", u"⊗"},
                        {"wedge", u"∧"},
                        {"land", u"∧"},
                        {"vee", u"∨"},
                        {"lor", u"∨"}})
      add(n, s, Cls::Bin);
    // Ordinary symbols.
    for (auto [n, s] : {std::pair{"infty", u"∞"},
                        {"partial", u"∂"},
                        {"nabla", u"∇"},
                        {"degree", u"°"},
                        {"angle", u"∠"},
                        {"triangle", u"△"},
                        {"forall", u"∀"},
                        {"exists", u"∃"},
                        {"emptyset", u"∅"},
                        {"varnothing", u"∅"},
                        {"neg", u"¬"},
                        {"lnot", u"¬"},
                        {"prime", u"′"},
                        {"hbar", u"ℏ"},
                        {"ell", u"ℓ"},
                        {"ldots", u"…"},
                        {"dots", u"…"},
                        {"cdots", u"⋯"},
                        {"vdots", u"⋮"},
                        {"therefore", u"∴"},
                        {"because", u"∵"},
                        {"aleph", u"ℵ"},
                        {"%", u"%"},
                        {"$", u"$"},
                        {"#", u"#"},
                        {"&", u"&"},
                        {"_", u"_"},
                        {"vert", u"|"},
                        {"|", u"‖"},
                        {"Vert", u"‖"},
                        {"backslash", u"\\"}})
      add(n, s, Cls::Ord);
    // The class matters beyond spacing: Typesetter::row() treats a sign after an opening delimiter
    // as ordinary, so in \{-1\} the minus sits close to the 1.
    for (auto [n, s] : {std::pair{"{", u"{"},
                        {"lbrace", u"{"},
                        {"langle", u"⟨"},
                        {"lfloor", u"⌊"},
                        {"lceil", u"⌈"},
                        {"lbrack", u"["}})
      add(n, s, Cls::Open);
    for (auto [n, s] : {std::pair{"}", u"}"},
                        {"rbrace", u"}"},
                        {"rangle", u"⟩"},
                        {"rfloor", u"⌋"},
                        {"rceil", u"⌉"},
                        {"rbrack", u"]"}})
      add(n, s, Cls::Close);
    // Being marked large, these are drawn 1.3 times bigger at the formula's own size and in the
    // parts of a top-level fraction, and at normal size within scripts.
    for (auto [n, s] : {std::pair{"sum", u"∑"},
                        {"prod", u"∏"},
                        {"coprod", u"∐"},
                        {"int", u"∫"},
                        {"iint", u"∬"},
                        {"oint", u"∮"},
                        {"bigcup", u"⋃"},
                        {"bigcap", u"⋂"}})
      add(n, s, Cls::Op, Face::Upright, true);
    return t;
  }();
  return table;
}

// Names set upright as one operator atom. The Op class gives \sin x its thin space, which the
// plain letters s, i, n in a row would not get.
bool isFunctionName(const QString& name) {
  static const QStringList names = {
      QStringLiteral("sin"),    QStringLiteral("cos"),  QStringLiteral("tan"),    QStringLiteral("cot"),
      QStringLiteral("sec"),    QStringLiteral("csc"),  QStringLiteral("arcsin"), QStringLiteral("arccos"),
      QStringLiteral("arctan"), QStringLiteral("sinh"), QStringLiteral("cosh"),   QStringLiteral("tanh"),
      QStringLiteral("log"),    QStringLiteral("ln"),   QStringLiteral("lg"),     QStringLiteral("exp"),
      QStringLiteral("lim"),    QStringLiteral("max"),  QStringLiteral("min"),    QStringLiteral("det"),
      QStringLiteral("gcd"),    QStringLiteral("deg"),  QStringLiteral("arg"),    QStringLiteral("dim"),
      QStringLiteral("ker"),    QStringLiteral("sup"),  QStringLiteral("inf"),    QStringLiteral("Pr"),
      QStringLiteral("mod"),    QStringLiteral("bmod")};
  return names.contains(name);
}

// Width of a spacing command in em, where one em is 18 mu: "\," is 3/18, or 3 pixels at a font
// size of 18. "\!" is negative and pulls the next atom back, so "not a space" needs a value far
// below it. A line break command becomes a wide space because a formula is laid out on one line.
qreal spaceCommand(const QString& name) {
  if (name == QLatin1String(",") || name == QLatin1String("thinspace")) return 3.0 / 18;
  if (name == QLatin1String(":") || name == QLatin1String(">") || name == QLatin1String("medspace")) return 4.0 / 18;
  if (name == QLatin1String(";") || name == QLatin1String("thickspace")) return 5.0 / 18;
  if (name == QLatin1String(" ") || name == QLatin1String("~")) return 0.33;
  if (name == QLatin1String("quad")) return 1;
  if (name == QLatin1String("qquad")) return 2;
  if (name == QLatin1String("!")) return -3.0 / 18;
  if (name == QLatin1String("\\") || name == QLatin1String("newline")) return 1;
  return -100;  // not a space
}

// parseAtom() tests for digits first, so a run that begins with an Arabic-Indic digit is read as a
// number, though the digits lie in these ranges too. One that follows a letter stays in the word.
bool isArabic(QChar c) {
  const ushort u = c.unicode();
  return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF) ||
         (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFC);  // not the byte order mark after them
}

// Deeper nesting than any formula a person types; past it the rest is shown as source, so a
// hostile input can neither exhaust the stack nor take long. A braced group and the argument of a
// command taken without braces (\frac\frac..., \left\left...) each count one level.
constexpr int kMaxDepth = 48;
// More items in one row than could ever show within the widest formula; the rest of such a row is
// read (so that the source is parsed as a whole) but not kept.
constexpr size_t kMaxRowItems = 4096;
// Characters of one run of text (a word, a \text{...}, source shown as an error) that are drawn.
constexpr qsizetype kMaxRunChars = 2000;

// A recursive-descent reader with one position, i_, that moves forward as source is consumed.
// Methods that fail return an Error node covering the source from their start to i_, so where i_
// stands at that moment decides how much is shown as wrong. depth_ is raised and lowered in pairs
// around recursion.
class Parser {
 public:
  explicit Parser(const QString& s) : s_(s) {}

  Node parse() {
    Node root = parseRow(false);
    return root;
  }

 private:
  bool atEnd() const { return i_ >= s_.size(); }
  // Gives a null character at the end, which matches none of the characters callers compare with,
  // so they need no separate end test.
  QChar peek() const { return atEnd() ? QChar() : s_[i_]; }
  void skipSpaces() {
    while (!atEnd() && s_[i_].isSpace()) ++i_;
  }
  // Takes the source up to the current position, so the caller has to move i_ past the faulty part
  // first.
  Node errorFrom(qsizetype start) { return Node::error(s_.mid(start, i_ - start)); }

  // Items up to the end, or up to the closing brace of the group we are in (left unread).
  Node parseRow(bool inGroup) {
    Node kept = Node::row();
    // Past the limit the rest of the source is swallowed. Since i_ is then at the end, each braced
    // group still open around this row also looks unclosed and returns its own source, so the
    // outermost one ends up showing the whole text from its brace on.
    if (++depth_ > kMaxDepth) {
      const qsizetype start = i_;
      i_ = s_.size();
      kept.kids.push_back(errorFrom(start));
      --depth_;
      return kept;
    }
    Node dropped = Node::row();
    while (!atEnd()) {
      // Clearing now and then keeps memory flat for a very long row. The items are still added
      // first, since a script that follows needs something in the row to attach to.
      if (dropped.kids.size() > 64) dropped.kids.clear();
      Node& row = kept.kids.size() < kMaxRowItems ? kept : dropped;
      const QChar c = s_[i_];
      // White space separates tokens and leaves no gap of its own: "a b" is set like "ab".
      if (c.isSpace()) {
        ++i_;
        continue;
      }
      if (c == u'}') {
        // Inside a group the brace is left for parseGroup(), which uses it to tell a closed group
        // from one that ran out of source. Outside one it has no partner, so it is shown as an
        // error and reading goes on.
        if (inGroup) break;
        const qsizetype start = i_++;
        row.kids.push_back(errorFrom(start));
        continue;
      }
      if (c == u'^' || c == u'_') {
        attachScript(row, c == u'^');
        continue;
      }
      if (c == u'\'') {
        // A prime is a superscript of what stands before it.
        ++i_;
        Node prime = Node::sym(QStringLiteral("′"), Cls::Ord, Face::Upright);
        Node& base = ensureScriptBase(row);
        // The first prime takes the free superscript place: f' becomes a Scripts node with f as
        // base. When that place is taken, as in x^2', the prime is added as an atom of its own.
        if (!base.hasSup) {
          base.kids[1] = std::move(prime);
          base.hasSup = true;
        } else {
          row.kids.push_back(Node::sym(QStringLiteral("′"), Cls::Ord, Face::Upright));
        }
        continue;
      }
      if (auto atom = parseAtom()) row.kids.push_back(std::move(*atom));
    }
    --depth_;
    return kept;
  }

  // Returns the last item of the row as a Scripts node, wrapping it when it is not one yet. That
  // is how x_1^2 puts both scripts on the same x. With nothing suitable before it, as in ^2 at the
  // start, an empty row serves as the base. The reference is valid until the next item is added to
  // the row.
  Node& ensureScriptBase(Node& row) {
    if (row.kids.empty() || row.kids.back().kind == Node::Space || row.kids.back().kind == Node::Error) {
      row.kids.push_back(Node::row());
    }
    Node& last = row.kids.back();
    if (last.kind != Node::Scripts) {
      Node scripts;
      scripts.kind = Node::Scripts;
      // The wrapper takes over the base's class, so \sum_i is still spaced as an operator and a
      // relation with a script still as a relation.
      scripts.cls = last.cls == Cls::None ? Cls::Ord : last.cls;
      scripts.kids.push_back(std::move(last));
      scripts.kids.push_back(Node::row());
      scripts.kids.push_back(Node::row());
      last = std::move(scripts);
    }
    return last;
  }

  // The argument is read before the base is looked up, so a failed script leaves the row's last
  // item unwrapped. In x^2^3 the first script is kept and "^3" is appended as an error.
  void attachScript(Node& row, bool sup) {
    const qsizetype start = i_++;
    std::optional<Node> arg = parseArg();
    if (!arg) {
      row.kids.push_back(errorFrom(start));
      return;
    }
    if (arg->kind == Node::Error) {
      row.kids.push_back(errorFrom(start));
      return;
    }
    Node& base = ensureScriptBase(row);
    bool& has = sup ? base.hasSup : base.hasSub;
    if (has) {  // a second ^ or _ on one base: TeX refuses it, so do we, visibly
      row.kids.push_back(errorFrom(start));
      return;
    }
    has = true;
    base.kids[sup ? 1 : 2] = std::move(*arg);
  }

  // One argument: a braced group or a single token; none at the end or before a closing brace.
  std::optional<Node> parseArg() {
    // Without braces one character is taken, not a whole number: \frac12 is one half, and x^12
    // raises x to 1 and leaves the 2 standing on the line.
    skipSpaces();
    if (atEnd() || peek() == u'}' || peek() == u'^' || peek() == u'_') return std::nullopt;
    if (peek() == u'{') return parseGroup();
    if (peek() == u'\\') return deeper();
    // One character with its combining marks (a surrogate pair counts as one).
    const qsizetype start = i_;
    stepOverCharacter();
    return charAtom(s_.mid(start, i_ - start));
  }

  // A command read as the argument of another one level deeper, as a braced group would be;
  // past the limit the rest of the source is shown as it was typed.
  std::optional<Node> deeper() {
    if (depth_ >= kMaxDepth) {
      const qsizetype start = i_;
      i_ = s_.size();
      return errorFrom(start);
    }
    ++depth_;
    std::optional<Node> n = parseAtom();
    --depth_;
    return n;
  }

  // One character and the marks that combine with it: a mark alone has no shape of its own to
  // measure, so it stays with the letter it sits on.
  void stepOverCharacter() {
    // A surrogate pair is two units of the string and has to be stepped over whole; cutting it in
    // half would leave a broken character in the atom.
    i_ += (s_[i_].isHighSurrogate() && i_ + 1 < s_.size()) ? 2 : 1;
    while (!atEnd() && s_[i_].isMark()) ++i_;
  }

  // A braced group; an unclosed one is shown as its source.
  Node parseGroup() {
    // Precondition: i_ is at the opening brace. For "{x" the row is read to the end without
    // meeting a closing brace, so the x already parsed is thrown away and the source "{x" is
    // shown.
    const qsizetype start = i_++;
    Node row = parseRow(true);
    if (atEnd()) return errorFrom(start);
    ++i_;  // the closing brace
    return row;
  }

  // The raw text of a braced argument (for \text), braces balanced; none when not braced or open.
  std::optional<QString> rawGroup() {
    skipSpaces();
    if (peek() != u'{') return std::nullopt;
    int level = 0;
    const qsizetype start = i_;
    while (!atEnd()) {
      const QChar c = s_[i_];
      // An escaped character is skipped together with its backslash, so \{ and \} inside the text
      // do not count toward the balance.
      if (c == u'\\' && i_ + 1 < s_.size()) {
        i_ += 2;
        continue;
      }
      ++i_;
      if (c == u'{') ++level;
      else if (c == u'}' && --level == 0) return s_.mid(start + 1, i_ - start - 2);
    }
    // Goes back to the opening brace, so the caller can tell an unclosed group from a missing one
    // by looking at the same place.
    i_ = start;
    return std::nullopt;
  }

  // Sorts one character, with any marks on it, into a class and a face. ch must not be empty, and
  // the decision rests on its first unit. Letters and digits take the face a surrounding \mathbf
  // or \mathrm asks for, whereas signs and Arabic keep their own.
  Node charAtom(const QString& ch) {
    const QChar c = ch[0];
    // A direction mark, joiner or byte order mark between atoms means nothing in a formula.
    if (c.category() == QChar::Other_Format) return Node::space(0);
    if (c.isDigit() || c == u'.') return Node::sym(ch, Cls::Ord, styled(Face::Upright));
    if (isArabic(c)) return Node::sym(ch, Cls::Ord, Face::Arabic);
    if (c.isLetter())
      return Node::sym(ch, Cls::Ord,
                       styled(c.script() == QChar::Script_Latin || c.script() == QChar::Script_Greek ? Face::Italic
                                                                                                     : Face::Upright));
    switch (c.unicode()) {
      case u'+': return Node::sym(ch, Cls::Bin, Face::Upright);
      // The keyboard hyphen is short and sits low, so the real minus sign is drawn in its place;
      // the asterisk is replaced by its operator form in the same way.
      case u'-': return Node::sym(QStringLiteral("−"), Cls::Bin, Face::Upright);
      case u'*': return Node::sym(QStringLiteral("∗"), Cls::Bin, Face::Upright);
      case u'=':
      case u'<':
      case u'>':
      case u':': return Node::sym(ch, Cls::Rel, Face::Upright);
      case u',':
      case u';': return Node::sym(ch, Cls::Punct, Face::Upright);
      case u'(':
      case u'[': return Node::sym(ch, Cls::Open, Face::Upright);
      case u')':
      case u']':
      case u'!':
      case u'?': return Node::sym(ch, Cls::Close, Face::Upright);
      default: break;
    }
    if (c.category() == QChar::Symbol_Math) return Node::sym(ch, Cls::Rel, Face::Upright);
    return Node::sym(ch, Cls::Ord, Face::Upright);
  }

  Face styled(Face natural) const { return face_ ? *face_ : natural; }

  // Reads one unit of a row. Precondition: not at the end, as the first character is read
  // unchecked. Unlike parseArg(), it takes a number such as 3.14 whole, so that a script after it
  // applies to the full number.
  std::optional<Node> parseAtom() {
    const QChar c = s_[i_];
    if (c == u'{') return parseGroup();
    if (c == u'\\') return parseCommand();
    if (c.isDigit() || c == u'.') {
      // A number is one atom: digits with their decimal point.
      const qsizetype start = i_;
      while (!atEnd() && (s_[i_].isDigit() || s_[i_] == u'.')) ++i_;
      return Node::sym(s_.mid(start, i_ - start), Cls::Ord, styled(Face::Upright));
    }
    if (isArabic(c)) {
      // Arabic letters of one word stay together so that they join.
      const qsizetype start = i_;
      while (!atEnd() && isArabic(s_[i_])) ++i_;
      return Node::sym(s_.mid(start, i_ - start), Cls::Ord, Face::Arabic);
    }
    const qsizetype start = i_;
    stepOverCharacter();
    return charAtom(s_.mid(start, i_ - start));
  }

  std::optional<Node> parseCommand() {
    const qsizetype start = i_++;
    if (atEnd()) return errorFrom(start);
    QString name;
    // A name is a run of ASCII letters, or else exactly one character. So \alpha2 is \alpha
    // followed by 2, and "\," or "\{" end right after the sign.
    if (s_[i_].isLetter() && s_[i_].unicode() < 128) {
      while (!atEnd() && s_[i_].unicode() < 128 && s_[i_].isLetter()) name += s_[i_++];
    } else {
      name = s_[i_++];
    }

    if (name == QLatin1String("frac") || name == QLatin1String("dfrac") || name == QLatin1String("tfrac")) {
      std::optional<Node> num = parseArg();
      // The denominator is not read once the numerator has failed. In \frac\foo2 only "\frac\foo"
      // is shown as an error, and the 2 is read as an ordinary atom after it.
      std::optional<Node> den = num && num->kind != Node::Error ? parseArg() : std::nullopt;
      if (!num || !den || num->kind == Node::Error || den->kind == Node::Error) return errorFrom(start);
      Node n;
      n.kind = Node::Frac;
      n.kids.push_back(std::move(*num));
      n.kids.push_back(std::move(*den));
      return n;
    }
    if (name == QLatin1String("sqrt")) {
      std::optional<Node> index;
      skipSpaces();
      if (peek() == u'[') {
        const qsizetype close = s_.indexOf(u']', i_);
        if (close < 0) {
          i_ = s_.size();
          return errorFrom(start);
        }
        const QString indexSource = s_.mid(i_ + 1, close - i_ - 1);
        // The index is parsed by a reader of its own, over a copy of the text between the brackets
        // that stays alive until parse() returns. Starting deeper than this reader keeps the
        // nesting limit in force across the two, and the current face carries over.
        Parser inner(indexSource);
        inner.depth_ = depth_ + 1;
        inner.face_ = face_;
        index = inner.parse();
        i_ = close + 1;
      }
      std::optional<Node> body = parseArg();
      if (!body || body->kind == Node::Error) return errorFrom(start);
      Node n;
      n.kind = Node::Sqrt;
      n.kids.push_back(std::move(*body));
      if (index) n.kids.push_back(std::move(*index));
      return n;
    }
    if (name == QLatin1String("text") || name == QLatin1String("textrm") || name == QLatin1String("mbox") ||
        name == QLatin1String("textbf") || name == QLatin1String("textit")) {
      std::optional<QString> raw = rawGroup();
      if (!raw) {
        // Without braces TeX would take one character; an open brace is an error we show.
        if (peek() == u'{') {
          i_ = s_.size();
          return errorFrom(start);
        }
        return errorFrom(start);
      }
      return Node::sym(*raw, Cls::Ord, Face::Text);
    }
    if (name == QLatin1String("mathrm") || name == QLatin1String("operatorname") || name == QLatin1String("mathbf") ||
        name == QLatin1String("mathit") || name == QLatin1String("boldsymbol") || name == QLatin1String("mathnormal")) {
      // The face is in force for the argument alone and the earlier one is put back, so commands
      // nest: in \mathbf{a\mathrm{b}c} the b is upright and c is bold again.
      const std::optional<Face> saved = face_;
      face_ = name == QLatin1String("mathbf") || name == QLatin1String("boldsymbol")   ? Face::Bold
              : name == QLatin1String("mathit") || name == QLatin1String("mathnormal") ? Face::Italic
                                                                                       : Face::Upright;
      std::optional<Node> arg = parseArg();
      face_ = saved;
      if (!arg || arg->kind == Node::Error) return errorFrom(start);
      // The class is set on the whole argument. Its letters stay ordinary among themselves and
      // close together, while the row around them sees one operator.
      if (name == QLatin1String("operatorname")) arg->cls = Cls::Op;
      return arg;
    }
    static const QHash<QString, QString> accents = {{QStringLiteral("vec"), QStringLiteral("→")},
                                                    {QStringLiteral("hat"), QStringLiteral("^")},
                                                    {QStringLiteral("widehat"), QStringLiteral("^")},
                                                    {QStringLiteral("tilde"), QStringLiteral("~")},
                                                    {QStringLiteral("dot"), QStringLiteral("˙")},
                                                    {QStringLiteral("ddot"), QStringLiteral("¨")},
                                                    {QStringLiteral("bar"), QString()},
                                                    {QStringLiteral("overline"), QString()}};
    // The accent sits on one argument, so \vec ab puts the arrow over the a alone, and \vec{ab}
    // centres it over both. A failed argument makes the command and its argument one error.
    if (auto it = accents.find(name); it != accents.end()) {
      std::optional<Node> arg = parseArg();
      if (!arg || arg->kind == Node::Error) return errorFrom(start);
      Node n;
      n.kind = Node::Accent;
      n.text = *it;
      n.overline = it->isEmpty();
      n.kids.push_back(std::move(*arg));
      return n;
    }
    if (name == QLatin1String("left") || name == QLatin1String("right") || name == QLatin1String("big") ||
        name == QLatin1String("Big") || name == QLatin1String("bigl") || name == QLatin1String("bigr")) {
      skipSpaces();
      if (atEnd()) return errorFrom(start);
      // A dot stands for a delimiter that is not drawn, as in \left. before a one-sided bar. It
      // becomes an atom of zero width.
      if (peek() == u'.') {
        ++i_;
        return Node::space(0);
      }
      std::optional<Node> delim = deeper();
      if (!delim || delim->kind == Node::Error || delim->kind == Node::Row) return errorFrom(start);
      // A bar typed as | would be classed as a relation, with wide spaces around it. As \left| and
      // \right| it becomes an opening and a closing delimiter and hugs what it encloses; the \big
      // forms leave the class as it was.
      delim->cls = name == QLatin1String("left") ? Cls::Open : name == QLatin1String("right") ? Cls::Close : delim->cls;
      return delim;
    }
    if (const qreal em = spaceCommand(name); em > -100) return Node::space(em);
    if (isFunctionName(name)) return Node::sym(name, Cls::Op, Face::Upright);
    if (auto it = symbols().find(name); it != symbols().end()) {
      Node n =
          Node::sym(QString::fromUtf16(it->text), it->cls, it->face == Face::Italic ? styled(Face::Italic) : it->face);
      n.large = it->large;
      return n;
    }
    // An unknown command is shown by its name alone. After \foo the reader carries on, so the x in
    // \foo{x} is still set as usual.
    return errorFrom(start);
  }

 private:
  // A reference, not a copy: the source string has to outlive the parser.
  const QString& s_;
  qsizetype i_ = 0;
  int depth_ = 0;
  std::optional<Face> face_;
};

}  // namespace

// ---- tree to boxes ----------------------------------------------------------------------------

namespace detail {

// A laid-out piece: width, height above and depth below the baseline, and how to draw it. Kids
// are placed by the offset of their baseline-left corner from this box's baseline-left corner.
struct Box {
  // w, a and d hold for each kind except that a rule leaves a and d at zero and its parent counts
  // the space. Text, font and direction serve Glyph, path serves Radical, kids and clip serve
  // List, and thickness is the line width of the drawn shapes.
  enum Kind { List, Glyph, Rule, Radical, Placeholder } kind = List;
  qreal w = 0, a = 0, d = 0;
  QString text;
  QFont font;
  QColor color;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  qreal thickness = 0;
  QPainterPath path;
  // A List drawn only within its own box (the formula cut to its largest size).
  bool clip = false;
  std::vector<std::pair<QPointF, std::shared_ptr<const Box>>> kids;
};

}  // namespace detail

namespace {

using detail::Box;
using BoxPtr = std::shared_ptr<const Box>;

// The resolution of the device the formula is meant for comes first, then that of the primary
// screen, then 96 when no GUI application or screen exists. Measuring for another device than the
// one painted on would make widths and letters disagree.
qreal dpiOf(QPaintDevice* device) {
  if (device) return device->logicalDpiY();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && QGuiApplication::primaryScreen())
    return QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  return 96;
}

// Measures a node and its children bottom-up into boxes. A parent places its children once their
// sizes are known and then works out its own, so a box does not change after it is returned. The
// options and the error list are held by reference and must outlive the object.
class Typesetter {
 public:
  Typesetter(const MathOptions& options, QPaintDevice* device, QStringList& errors)
      : o_(options),
        device_(device),
        dpi_(dpiOf(device)),
        errors_(errors),
        maxWidth_(kMaxFormulaWidthEm * std::max<qreal>(options.fontSize, 1)) {}

  // An Error node is reported here, not while parsing, so the list follows the order of layout,
  // and an error in an item that row() leaves out is not listed. The list gets the full source,
  // though the drawn text may be cut.
  BoxPtr set(const Node& n, int level) {
    switch (n.kind) {
      case Node::Row: return row(n, level);
      case Node::Sym: return glyph(shown(n.text), n.face, sizeAt(level) * (n.large && level <= 0 ? 1.3 : 1.0));
      case Node::Error: {
        errors_ << n.text;
        return glyph(shown(n.text), Face::Error, sizeAt(level));
      }
      case Node::Space: {
        auto b = std::make_shared<Box>();
        b->w = n.em * sizeAt(level);
        return b;
      }
      case Node::Frac: return frac(n, level);
      case Node::Sqrt: return sqrt(n, level);
      case Node::Scripts: return scripts(n, level);
      case Node::Accent: return accent(n, level);
    }
    return std::make_shared<Box>();
  }

 private:
  // Levels: 0 the formula's own size, 1 scripts, 2 scripts of scripts; -1 the parts of a
  // fraction standing at level 0 (a little smaller, spaced like the formula).
  qreal sizeAt(int level) const {
    // At a font size of 20 the levels -1, 0, 1 and 2 give 17, 20, 14 and 10. Levels beyond 2 are
    // held at 2, so deep scripts stop shrinking.
    if (level < 0) return o_.fontSize * 0.85;
    static constexpr qreal scale[] = {1.0, 0.7, 0.5};
    return o_.fontSize * scale[std::min(level, 2)];
  }
  // Both the formula's own level and the fraction level below it lead to 1, so a script in a
  // top-level fraction is as big as one beside it.
  static int scriptLevel(int level) { return level <= 0 ? 1 : std::min(level + 1, 2); }

  QFont fontFor(Face face, qreal size) const {
    QFont f;
    switch (face) {
      case Face::Arabic:
      case Face::Text:
        f.setFamilies(
            {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("STIXGeneral"), QStringLiteral("Noto Sans")});
        break;
      case Face::Error: f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Naskh Arabic")}); break;
      default:
        f.setFamilies(
            {QStringLiteral("STIXGeneral"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Naskh Arabic")});
        break;
    }
    f.setItalic(face == Face::Italic);
    f.setBold(face == Face::Bold);
    // Converts a size in device pixels to points, which is what the font takes: 20 pixels at 96
    // dots per inch are 15 points. The lower bound of 1 avoids a zero or negative point size.
    f.setPointSizeF(std::max<qreal>(size, 1) * 72.0 / dpi_);
    return f;
  }

  // Measures one run of text in one font. Width comes from the advance and height from the ink,
  // and both are held within bounds, because one odd answer from a font would otherwise distort
  // the boxes around it.
  BoxPtr glyph(const QString& text, Face face, qreal size) {
    auto b = std::make_shared<Box>();
    b->kind = Box::Glyph;
    b->text = text;
    b->font = fontFor(face, size);
    b->color = face == Face::Error ? o_.errorColor : o_.color;
    bool rtl = false;
    if (face == Face::Arabic || face == Face::Text) {
      // The run's own first strong letter decides its direction: "\text{جا}" reads right to left.
      for (QChar c : text) {
        const auto dir = c.direction();
        if (dir == QChar::DirL) break;
        if (dir == QChar::DirR || dir == QChar::DirAL) {
          rtl = true;
          break;
        }
      }
    }
    b->direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    // A right-to-left run keeps the numbers, signs and Latin words inside it in their own order
    // ("\text{الناتج -3}" shows "-3", not "3-"), by the rule every label and document follows.
    if (rtl) b->text = tx::docs::keepOwnOrder(text);
    const QFontMetricsF fm = device_ ? QFontMetricsF(b->font, device_) : QFontMetricsF(b->font);
    // Characters without a shape of their own (direction marks, joiners, a byte order mark, a
    // mark with nothing under it) have no ink: the font answers with a box far outside the line,
    // or one of a missing glyph. They are measured as nothing and take the line's height below.
    QString inked = text;
    inked.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    const bool hasBase = std::any_of(inked.cbegin(), inked.cend(), [](QChar c) { return !c.isMark() && !c.isSpace(); });
    QRectF tight = hasBase ? fm.tightBoundingRect(inked) : QRectF();
    // A generous bound on how far ink may lie from the origin: ascent 16, descent 4 and size 20
    // give 60. A rectangle that breaks it is dropped, and the minimum heights below then decide.
    const qreal reach = 2 * (fm.ascent() + fm.descent()) + size;
    if (!(tight.top() > -reach && tight.bottom() < reach && tight.left() > -reach &&
          tight.right() < fm.horizontalAdvance(b->text) + reach))
      tight = QRectF();
    b->w = std::clamp<qreal>(fm.horizontalAdvance(b->text), 0, reach * std::max<qsizetype>(text.size(), 1));
    // A slanted letter can lean past its advance, so the box is widened to the ink plus a little
    // air; otherwise the next atom would touch it.
    if (face == Face::Italic) b->w = std::max(b->w, tight.right() + size * 0.03);
    // Vertical extent from the ink, but never less than a lower-case letter's, so that rows of
    // short symbols keep one line height and scripts sit alike.
    b->a = std::max(-tight.top(), face == Face::Error || face == Face::Text || face == Face::Arabic ? fm.ascent() * 0.8
                                                                                                    : size * 0.45);
    b->d = std::max(tight.bottom(), face == Face::Arabic || face == Face::Text ? fm.descent() * 0.6 : 0.0);
    return b;
  }

  // A dotted box about as large as a letter, sized from the current level so that an empty
  // exponent is smaller than an empty numerator.
  BoxPtr placeholder(qreal size) {
    auto b = std::make_shared<Box>();
    b->kind = Box::Placeholder;
    b->w = size * 0.55;
    b->a = size * 0.62;
    b->d = size * 0.05;
    b->thickness = std::max<qreal>(size * 0.04, 0.5);
    b->color = o_.color;
    return b;
  }

  // A run of text longer than the widest formula could show is cut (a rest of source shown as an
  // error may be the whole formula).
  static QString shown(const QString& text) {
    if (text.size() <= kMaxRunChars) return text;
    qsizetype cut = kMaxRunChars;
    // If the cut falls between the halves of a surrogate pair, the first half is left out as well.
    if (text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QStringLiteral("…");
  }

  static bool isEmptyRow(const Node& n) { return n.kind == Node::Row && n.kids.empty(); }

  // An argument that must stay visible even when empty (\frac{}{}, \sqrt{}, ^{}).
  BoxPtr slot(const Node& n, int level) { return isEmptyRow(n) ? placeholder(sizeAt(level)) : set(n, level); }

  // Sets atoms side by side on one baseline. The classes are copied and corrected first, because
  // whether a sign is binary depends on both neighbours; then the items are placed from left to
  // right with the space their classes call for.
  BoxPtr row(const Node& n, int level) {
    auto b = std::make_shared<Box>();
    // Bin atoms in a unary position count as ordinary (a leading minus sign).
    std::vector<Cls> cls;
    for (const Node& k : n.kids) cls.push_back(k.kind == Node::Space ? Cls::None : k.cls);
    Cls prev = Cls::None;
    for (size_t i = 0; i < cls.size(); ++i) {
      // Spaces are passed over here and leave prev as it was, so a sign's neighbours are the atoms
      // on either side of a typed space.
      if (cls[i] == Cls::None) continue;
      if (cls[i] == Cls::Bin) {
        Cls next = Cls::None;
        for (size_t j = i + 1; j < cls.size(); ++j)
          if (cls[j] != Cls::None) {
            next = cls[j];
            break;
          }
        // In a=-b the minus follows a relation and becomes ordinary, so it stands close to the b.
        // In a--b the first minus stays binary and the second, following a binary one, becomes
        // ordinary. Correcting in order matters, since prev holds the corrected class.
        if (prev == Cls::None || prev == Cls::Bin || prev == Cls::Op || prev == Cls::Rel || prev == Cls::Open ||
            prev == Cls::Punct || next == Cls::None || next == Cls::Rel || next == Cls::Close || next == Cls::Punct)
          cls[i] = Cls::Ord;
      }
      prev = cls[i];
    }
    const qreal mu = sizeAt(level) / 18;
    qreal x = 0;
    prev = Cls::None;
    for (size_t i = 0; i < n.kids.size() && x <= maxWidth_; ++i) {
      // With a font size of 18 one mu is one pixel, so a+b gets 4 pixels on either side of the
      // plus and a=b gets 5. A typed space adds to this and does not replace it.
      if (cls[i] != Cls::None && prev != Cls::None) x += spacing(prev, cls[i], level) * mu;
      BoxPtr k = set(n.kids[i], level);
      b->kids.emplace_back(QPointF(x, 0), k);
      x += k->w;
      b->a = std::max(b->a, k->a);
      b->d = std::max(b->d, k->d);
      if (cls[i] != Cls::None) prev = cls[i];
    }
    // Negative spaces can carry x below zero, which would give a box of negative width.
    b->w = std::max<qreal>(x, 0);
    return b;
  }

  static qreal spacing(Cls l, Cls r, int level) {
    // TeX's inter-atom spaces in mu: thin 3, medium 4, thick 5; medium and thick vanish in scripts.
    auto at = [&](int v) -> qreal {
      if (v == 0) return 0;
      if (v == 1) return 3;
      if (level > 0) return 0;
      return v == 2 ? 4 : 5;
    };
    const int ord = 0, op = 1, bin = 2, rel = 3, open = 4, close = 5, punct = 6;
    // Rows are the left atom, columns the right one, and the entries are 0 for none, 1 thin, 2
    // medium, 3 thick. Idx() has to keep the same order. A binary atom next to a relation has no
    // meaningful entry because row() has already made it ordinary.
    static const int table[7][7] = {/* ord   */ {0, 1, 2, 3, 0, 0, 0},
                                    /* op    */ {1, 1, 0, 3, 0, 0, 0},
                                    /* bin   */ {2, 2, 0, 0, 2, 0, 0},
                                    /* rel   */ {3, 3, 0, 0, 3, 0, 0},
                                    /* open  */ {0, 0, 0, 0, 0, 0, 0},
                                    /* close */ {0, 1, 2, 3, 0, 0, 0},
                                    /* punct */ {1, 1, 0, 1, 1, 1, 1}};
    auto idx = [&](Cls c) {
      switch (c) {
        case Cls::Op: return op;
        case Cls::Bin: return bin;
        case Cls::Rel: return rel;
        case Cls::Open: return open;
        case Cls::Close: return close;
        case Cls::Punct: return punct;
        default: return ord;
      }
    };
    return at(table[idx(l)][idx(r)]);
  }

  // The parts go above and below a bar drawn on the math axis, a little over the baseline, where a
  // minus sign would stand. A fraction inside a top-level fraction drops to script size: its level
  // is -1, so its own parts are set at level 1.
  BoxPtr frac(const Node& n, int level) {
    // Fractions at the top level keep a readable size: a little smaller, never script size.
    const int inner = level == 0 ? -1 : scriptLevel(level);
    BoxPtr num = slot(n.kids[0], inner);
    BoxPtr den = slot(n.kids[1], inner);
    const qreal size = sizeAt(level);
    const qreal axis = size * 0.26, t = std::max<qreal>(size * 0.045, 0.6), gap = size * 0.12, pad = size * 0.1;
    auto b = std::make_shared<Box>();
    b->w = std::max(num->w, den->w) + 2 * pad;
    // Offsets are baselines, with negative values upward. At size 20 the axis is 5.2, the bar 0.9
    // and the gap 2.4, so the numerator's baseline lies 8.05 plus its depth above the line, and
    // the denominator's lies its ascent minus 2.35 below it.
    b->kids.emplace_back(QPointF((b->w - num->w) / 2, -(axis + t / 2 + gap + num->d)), num);
    b->kids.emplace_back(QPointF((b->w - den->w) / 2, -axis + t / 2 + gap + den->a), den);
    auto bar = std::make_shared<Box>();
    bar->kind = Box::Rule;
    bar->w = b->w;
    bar->thickness = t;
    bar->color = o_.color;
    b->kids.emplace_back(QPointF(0, -axis), bar);
    b->a = axis + t / 2 + gap + num->d + num->a;
    b->d = std::max<qreal>(den->a + den->d + gap + t / 2 - axis, 0);
    return b;
  }

  // The sign is a path built to the measured height of the body, so it grows with its content
  // instead of relying on a glyph of fixed size. The gap and stroke above the body enter the
  // ascent, which keeps the next line or an enclosing bar clear of them.
  BoxPtr sqrt(const Node& n, int level) {
    BoxPtr body = slot(n.kids[0], level);
    const qreal size = sizeAt(level);
    const qreal t = std::max<qreal>(size * 0.045, 0.6), gap = size * 0.14, signW = size * 0.6;
    auto b = std::make_shared<Box>();
    qreal x0 = 0;
    BoxPtr index;
    if (n.kids.size() > 1) {
      index = set(n.kids[1], 2);
      // A narrow index fits over the sign's left part and needs no room. At size 20 the sign is 12
      // wide, so an index of width 8 overhangs by 8 - 5.4 = 2.6, and the sign and body move right
      // by that much.
      x0 = std::max<qreal>(index->w - signW * 0.45, 0);
    }
    const qreal top = -(body->a + gap + t);
    const qreal bottom = body->d + size * 0.05;
    auto sign = std::make_shared<Box>();
    sign->kind = Box::Radical;
    sign->thickness = t;
    sign->color = o_.color;
    // Points are relative to the sign's left end on the baseline, with y growing downward. For top
    // -20 and bottom 4 the stroke starts about 6 above the baseline, rises to 8, drops to 4 below
    // and climbs to the bar over the body.
    QPainterPath p;
    p.moveTo(0, bottom - (bottom - top) * 0.42);
    p.lineTo(signW * 0.22, bottom - (bottom - top) * 0.5);
    p.lineTo(signW * 0.5, bottom);
    p.lineTo(signW, top + t / 2);
    p.lineTo(signW + body->w + size * 0.1, top + t / 2);
    sign->path = p;
    sign->w = signW + body->w + size * 0.1;
    b->kids.emplace_back(QPointF(x0, 0), sign);
    b->kids.emplace_back(QPointF(x0 + signW, 0), body);
    // The index stands with its lower edge 55 percent of the way up the sign. It can reach above
    // the bar, which is why the ascent is compared with it afterwards.
    if (index) b->kids.emplace_back(QPointF(0, bottom - (bottom - top) * 0.55 - index->d), index);
    b->w = x0 + sign->w + size * 0.05;
    b->a = -top + size * 0.04;
    if (index) b->a = std::max(b->a, -(bottom - (bottom - top) * 0.55 - index->d) + index->a);
    b->d = bottom;
    return b;
  }

  // Places the scripts to the right of the base, each shifted by the largest of several minimums,
  // so that small bases get a steady position and tall ones carry their scripts along. An absent
  // script is a null box and takes no room.
  BoxPtr scripts(const Node& n, int level) {
    BoxPtr base = isEmptyRow(n.kids[0]) ? std::make_shared<Box>() : set(n.kids[0], level);
    const qreal size = sizeAt(level);
    const int sl = scriptLevel(level);
    BoxPtr sup = n.hasSup ? slot(n.kids[1], sl) : nullptr;
    BoxPtr sub = n.hasSub ? slot(n.kids[2], sl) : nullptr;
    auto b = std::make_shared<Box>();
    b->kids.emplace_back(QPointF(0, 0), base);
    b->a = base->a;
    b->d = base->d;
    const bool emptyBase = base->w == 0 && base->a == 0;
    // Shifts are distances from the baseline, up for one script and down for the other. At size 20
    // a base 9 high gives a superscript without depth max(8.4, 4.6, 3) = 8.4, while a base 30 high
    // lifts it to 25.6.
    qreal supShift = 0, subShift = 0;
    if (sup)
      supShift = std::max({size * 0.42, (emptyBase ? size * 0.45 : base->a) - size * 0.22, sup->d + size * 0.15});
    if (sub) subShift = std::max({size * 0.18, base->d + size * 0.08, sub->a - size * 0.35});
    if (sup && sub) {
      // Keep the two scripts apart.
      const qreal clash = (supShift - sup->d) - (sub->a - subShift);
      if (clash < size * 0.12) subShift += size * 0.12 - clash;
    }
    qreal w = 0;
    if (sup) {
      b->kids.emplace_back(QPointF(base->w + size * 0.03, -supShift), sup);
      w = std::max(w, sup->w + size * 0.03);
      b->a = std::max(b->a, supShift + sup->a);
    }
    if (sub) {
      b->kids.emplace_back(QPointF(base->w, subShift), sub);
      w = std::max(w, sub->w);
      b->d = std::max(b->d, subShift + sub->d);
      b->a = std::max(b->a, sub->a - subShift);
    }
    // The scripts stand above one another, so the wider one counts and not their sum. The small
    // addition keeps the next atom off them.
    b->w = base->w + w + size * 0.05;
    return b;
  }

  // The body keeps its place on the baseline and the accent is added above it, so an accented
  // letter lines up with its neighbours. An empty body gets a placeholder, which gives the accent
  // something to sit on.
  BoxPtr accent(const Node& n, int level) {
    BoxPtr body = slot(n.kids[0], level);
    const qreal size = sizeAt(level);
    auto b = std::make_shared<Box>();
    b->kids.emplace_back(QPointF(0, 0), body);
    b->w = body->w;
    b->d = body->d;
    if (n.overline) {
      auto bar = std::make_shared<Box>();
      bar->kind = Box::Rule;
      bar->w = body->w;
      bar->thickness = std::max<qreal>(size * 0.045, 0.6);
      bar->color = o_.color;
      b->kids.emplace_back(QPointF(0, -(body->a + size * 0.1)), bar);
      b->a = body->a + size * 0.1 + bar->thickness;
    } else {
      BoxPtr mark = glyph(n.text, Face::Upright, size * 0.7);
      const qreal y = -(body->a + size * 0.06) - mark->d;
      b->kids.emplace_back(QPointF((body->w - mark->w) / 2, y), mark);
      b->a = -y + mark->a;
      b->w = std::max(b->w, mark->w);
    }
    return b;
  }

  const MathOptions& o_;
  QPaintDevice* device_;
  qreal dpi_;
  QStringList& errors_;
  // Items of a row that would start past the widest formula are left out.
  qreal maxWidth_;
};

// A run drawn onto a painter that records its pages as pictures (the print preview) goes as glyph
// runs: a picture keeps drawn text as text and lays it out again, left to right, when shown.
bool recordsPictures(const QPainter& p) {
  const QPaintEngine* engine = p.paintEngine();
  return engine && engine->type() == QPaintEngine::Picture;
}

void drawRunAsGlyphs(QPainter& p, QPointF origin, const QString& text, const QFont& font,
                     Qt::LayoutDirection direction) {
  QTextLayout layout(text, font, p.device());
  QTextOption option;
  option.setTextDirection(direction);
  // AlignAbsolute stops Qt from mirroring the alignment for a right-to-left run; without it the
  // text would go to the far end of the very wide line set below.
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The line is made far wider than a formula, as glyphs past its width are of no use here and
  // wrapping is off.
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  if (!line.isValid()) return;
  // Glyph positions count from the top of the line, while boxes are placed by their baseline, so
  // the ascent is taken off.
  const QPointF at(origin.x(), origin.y() - line.ascent());
  for (const QGlyphRun& run : layout.glyphRuns()) p.drawGlyphRun(at, run);
}

// Draws a box and its children, with origin at the left end of the box's baseline. Each shape sets
// the pen, brush or font it needs and does not put them back, so the order of siblings has no
// effect on them; Formula::paint() restores the painter at the end.
void paintBox(QPainter& p, const Box& b, QPointF origin) {
  switch (b.kind) {
    case Box::List:
      if (b.clip) {
        p.save();
        // Intersecting keeps a clip the caller has set, so a formula in a scrolled or partly
        // exposed area does not draw outside it. The save and restore around the children limit
        // the clip to this box.
        p.setClipRect(QRectF(origin.x(), origin.y() - b.a, b.w, b.a + b.d), Qt::IntersectClip);
      }
      for (const auto& [offset, kid] : b.kids) paintBox(p, *kid, origin + offset);
      if (b.clip) p.restore();
      return;
    case Box::Glyph:
      p.setFont(b.font);
      p.setPen(b.color);
      // The run's left edge sits at the origin in either direction; the direction only orders
      // the letters of a mixed run.
      if (recordsPictures(p)) {
        drawRunAsGlyphs(p, origin, b.text, b.font, b.direction);
        return;
      }
      p.setLayoutDirection(b.direction);
      p.drawText(origin, b.text);
      // Put back at once, so the direction of one run does not reach what is drawn after it.
      p.setLayoutDirection(Qt::LeftToRight);
      return;
    // The rule is centred on its origin, half the thickness above and half below, which frac()
    // counts on when it leaves t / 2 on either side of the axis.
    case Box::Rule: p.fillRect(QRectF(origin.x(), origin.y() - b.thickness / 2, b.w, b.thickness), b.color); return;
    case Box::Radical: {
      QPen pen(b.color, b.thickness);
      pen.setJoinStyle(Qt::MiterJoin);
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(b.path.translated(origin));
      return;
    }
    case Box::Placeholder: {
      QColor c = b.color;
      c.setAlphaF(0.45);
      QPen pen(c, b.thickness, Qt::DotLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(origin.x() + b.w * 0.1, origin.y() - b.a, b.w * 0.8, b.a + b.d));
      return;
    }
  }
}

}  // namespace

// ---- Formula ---------------------------------------------------------------------------------

Formula::Formula() = default;

// Fonts are made ready first, since measuring with a substitute font would fix wrong widths in the
// boxes. Parsing and typesetting then run once, for the resolution of the given device, and the
// result should be painted on a device of the same resolution.
Formula Formula::layout(const QString& tex, const MathOptions& options, QPaintDevice* device) {
  tx::docs::FontRegistry::ensureMathFonts();
  Formula f;
  f.source_ = tex;
  Parser parser(tex);
  const Node tree = parser.parse();
  Typesetter setter(options, device, f.errors_);
  std::shared_ptr<const Box> root = setter.set(tree, 0);
  // Whatever the source, the formula ends within its largest size; what lies beyond is cut off.
  const qreal em = std::max<qreal>(options.fontSize, 1);
  const qreal maxWidth = kMaxFormulaWidthEm * em, maxHeight = kMaxFormulaHeightEm * em;
  if (root->w > maxWidth || root->a + root->d > maxHeight) {
    auto cut = std::make_shared<Box>();
    cut->clip = true;
    cut->w = std::min(root->w, maxWidth);
    // Depth is served first, up to half the height limit, and the ascent gets the rest. With a
    // limit of 100, an ascent of 150 and a depth of 10 become 90 and 10, so the baseline stays
    // inside the visible part.
    cut->d = std::min(root->d, maxHeight / 2);
    cut->a = std::min(root->a, maxHeight - cut->d);
    cut->kids.emplace_back(QPointF(0, 0), std::move(root));
    root = std::move(cut);
  }
  f.root_ = std::move(root);
  return f;
}

// A default-constructed formula has no boxes and gives an invalid size of -1 by -1, unlike an
// empty source, whose width is 0. isEmpty() is true for both.
QSizeF Formula::size() const { return root_ ? QSizeF(root_->w, root_->a + root_->d) : QSizeF(); }
qreal Formula::ascent() const { return root_ ? root_->a : 0; }
bool Formula::isEmpty() const { return !root_ || root_->w <= 0; }

void Formula::paint(QPainter& painter, QPointF topLeft) const {
  if (!root_) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Callers give the top left corner but boxes hang on their baseline, so the ascent is added to
  // y. The save and restore around this leave the caller's pen, font, hints and clip as they were.
  paintBox(painter, *root_, topLeft + QPointF(0, root_->a));
  painter.restore();
}

// Lays out for the painter's own device, so the same call fits a screen and a high-resolution
// printer. Nothing is kept between calls, so repeated painting of one formula is cheaper through a
// Formula object.
QSizeF paintFormula(QPainter& painter, const QString& tex, QPointF topLeft, const MathOptions& options) {
  const Formula f = Formula::layout(tex, options, painter.device());
  f.paint(painter, topLeft);
  return f.size();
}

QImage renderFormula(const QString& tex, const MathOptions& options, int padding, QColor background) {
  // The formula has to be measured before the picture's size is known, so a one-pixel image stands
  // in as the device and supplies the resolution an image has.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  const Formula f = Formula::layout(tex, options, &probe);
  const QSizeF s = f.size();
  const qint64 pad = std::clamp(padding, 0, 1000);
  // Rounded up so that the last partly covered pixel is kept: a width of 120.3 with a padding of 8
  // gives 121 + 16 = 137. At least one pixel remains for an empty formula without padding.
  const qint64 width = std::max<qint64>(1, qint64(std::ceil(s.width())) + 2 * pad);
  const qint64 height = std::max<qint64>(1, qint64(std::ceil(s.height())) + 2 * pad);
  // The product is formed in 64 bits and checked before anything is allocated. A refused or failed
  // picture comes back as a null image, which the caller has to test for.
  if (width * height > kMaxFormulaPixels) {
    qWarning("a formula picture of %lld x %lld pixels is not made", width, height);
    return {};
  }
  QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(background);
  QPainter p(&image);
  f.paint(p, QPointF(pad, pad));
  return image;
}

// ---- MathView --------------------------------------------------------------------------------

MathView::MathView(QWidget* parent) : QWidget(parent) {
  // Set on the widget itself, so a right-to-left page does not pass its direction on to the
  // formula.
  setLayoutDirection(Qt::LeftToRight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MathView::MathView(const QString& tex, qreal fontSize, QWidget* parent) : MathView(parent) {
  options_.fontSize = fontSize;
  setTex(tex);
}

void MathView::setTex(const QString& tex) {
  // The same text is skipped when the layout is current, which spares a repaint if a page sets its
  // values again.
  if (tex == tex_ && !dirty_) return;
  tex_ = tex;
  relayout();
}

void MathView::setFontSize(qreal size) {
  options_.fontSize = size;
  relayout();
}

void MathView::setColor(const QColor& color) {
  options_.color = color;
  relayout();
}

// Marks the layout as stale without computing it, so several setters in a row cost one layout. The
// parent layout is told as well, because sizeHint() may change with the formula.
void MathView::relayout() {
  dirty_ = true;
  updateGeometry();
  update();
}

// Lays out on first need and keeps the result until relayout() marks it stale. The widget is
// passed as the device for its resolution, and the const_cast is there because layout() takes a
// non-const pointer.
const Formula& MathView::formula() const {
  if (dirty_) {
    formula_ = Formula::layout(tex_, options_, const_cast<MathView*>(this));
    dirty_ = false;
  }
  return formula_;
}

QSize MathView::sizeHint() const {
  const QSizeF s = formula().size();
  // Two pixels of margin on each side, matching the offset of 2 that paintEvent() uses; the two
  // have to change together.
  return QSize(int(std::ceil(s.width())) + 4, int(std::ceil(s.height())) + 4);
}

QSize MathView::minimumSizeHint() const { return sizeHint(); }

void MathView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // In a widget 40 high a formula 20 high starts at y = 10. When the widget is too low for it, the
  // start stays at 2 and the lower part is cut, not the top.
  const QSizeF s = formula().size();
  // Left to right whatever the page's direction; centred vertically in a taller row.
  formula().paint(p, QPointF(2, std::max<qreal>(2, (height() - s.height()) / 2)));
}

void MathView::changeEvent(QEvent* event) {
  // Another screen can have another resolution, and the font sizes in the boxes were worked out
  // for the old one.
  if (event->type() == QEvent::ScreenChangeInternal) relayout();
  QWidget::changeEvent(event);
}

}  // namespace tx::math
