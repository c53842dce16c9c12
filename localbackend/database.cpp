/*
 * Answers PostgREST-style requests under /rest/v1/ from tables of JSON rows held in memory.
 * handle() turns the select parameter into a tree of plans, one per embedding level, and hangs
 * filters, order and limits on the level they name. A read filters, sorts, pages and projects
 * rows, and an embed repeats that on its own table. A write works on a copy that replaces the
 * stored rows after the checks pass, so an error thrown earlier leaves them as they were. Errors
 * travel as QueryError and become replies at the end of handle(). Join indexes hold pointers into
 * the rows and must be dropped when rows change.
 */
#include "localbackend/database.h"

#include "localbackend/local_backend.h"
#include "platform/failures/failures.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <deque>
#include <map>

namespace lb {

using tx::textOf;
using tx::toQString;
using tx::toStd;

namespace {

// ---- errors -----------------------------------------------------------------------------------

struct QueryError {
  // Thrown from parsers, checks and filters at whatever depth, and turned into an HTTP reply in
  // handle(). The direct insert() turns it into a tx::StateError instead, because this type is
  // local to this file.
  int status;
  QString code;
  QString message;
  Json details;
  Json hint;
  // False marks a request whose syntax the parsers here do not read, as opposed to one that is
  // understood and refused. handle() copies it into the reply.
  bool understood = true;
};

[[noreturn]] void fail(int status, const QString& code, const QString& message, const Json& details = Json(),
                       const Json& hint = Json()) {
  throw QueryError{status, code, message, details, hint};
}

// Syntax outside what the local parser reads: a PostgREST parse error, listed as not understood.
[[noreturn]] void unreadable(const QString& what, const QString& text, const QString& why) {
  // The arg() overload with two texts fills both places in one pass. Chained calls would look for
  // place marks again inside the request's own text, where a percent sign is common, as in
  // "like.%1%".
  QueryError e{400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1 (%2)\"").arg(what, text),
               Json(toStd(why)), Json()};
  e.understood = false;
  throw e;
}

Json jsonText(const QString& s) { return Json(toStd(s)); }

// ---- schema -----------------------------------------------------------------------------------

struct UniqueKey {
  // The name appears in the error for a duplicate. The order of the columns decides the order of
  // the parts in that error, but not whether an on_conflict list matches, since handle() compares
  // the two as sets.
  QString name;
  QStringList columns;
};

struct ForeignKey {
  // Column "column" of "table" refers to refColumn of refTable. The keys exist to find embeds in
  // resolve(); writes do not look at them, so a row may hold a value with no counterpart in
  // refTable.
  QString name;
  QString table, column;
  QString refTable, refColumn;
};

struct Table {
  // The rows are JSON objects, and columns is the list that completeRow() and a star in select
  // walk through. A key that a row holds but learn() has not seen would therefore be missing from
  // a "select=*" answer, which is why the writing paths learn or admit columns first.
  QString name;
  QStringList columns;  // every known column, in order
  QSet<QString> known;
  bool strict = false;  // declared columns: writes may not add others
  QStringList primaryKey;
  Json defaults = Json::object();
  QList<UniqueKey> uniques;  // the primary key first
  std::vector<Json> rows;
  // Declared column types; only "uuid" changes how values are read (a value that is no UUID is
  // refused, as Postgres refuses to cast it).
  QHash<QString, QString> types;
  // Keys of the stored rows per unique constraint, for inserts made through the API; rebuilt
  // after anything else changes the rows.
  std::vector<QSet<QString>> uniqueIndex;
  bool uniqueIndexValid = false;

  // Keeps the ordered list and the lookup set in step. The set gives the quick test, the list the
  // order of output, and a column learnt twice keeps its first place.
  void learn(const QString& column) {
    if (known.contains(column)) return;
    known.insert(column);
    columns << column;
  }
  bool hasColumn(const QString& column) const { return known.contains(column); }
};

// ---- values -----------------------------------------------------------------------------------

const Json& valueOf(const Json& row, const QString& column) {
  // A missing key and a stored null read alike, which lets rows stored before a column was learnt
  // answer null for it. The result is a reference into the row or to this shared null, so the row
  // has to outlive it.
  static const Json null;
  if (!row.is_object()) return null;
  auto it = row.find(toStd(column));
  return it == row.end() ? null : *it;
}

// Join keys and uniqueness compare values in their text form, so that 12 and "12" meet.
QString keyText(const Json& v) { return v.is_string() ? toQString(v.get_ref<const std::string&>()) : textOf(v); }

// Checks the shape of the first ten characters alone: digits with dashes at positions 4 and 7.
// "2024-13-99" passes here and is sorted out later, when parseTime() gives an invalid time.
bool looksLikeDate(const QString& s) {
  if (s.size() < 10) return false;
  for (int i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != QLatin1Char('-') : !s[i].isDigit()) return false;
  }
  return true;
}

QDateTime parseTime(const QString& s) {
  QString t = s.trimmed();
  // A bare date has to leave before the zone pattern below runs, as the "-05" at the end of
  // "2024-03-05" would be taken for an offset. It stands for midnight UTC.
  if (t.size() == 10) return QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0), Qt::UTC);
  t.replace(QLatin1Char(' '), QLatin1Char('T'));
  // Postgres writes "+00" and microseconds; Qt reads "+00:00" and milliseconds.
  static const QRegularExpression shortZone(QStringLiteral("([+-]\\d{2})$"));
  // "2024-03-05 10:00:00.123456+00" becomes "2024-03-05T10:00:00.123456+00:00" here, and the next
  // replacement cuts the fraction to ".123". Times that differ in their microseconds alone are
  // thus equal once parsed.
  t.replace(shortZone, QStringLiteral("\\1:00"));
  static const QRegularExpression micros(QStringLiteral("(\\.\\d{3})\\d+"));
  t.replace(micros, QStringLiteral("\\1"));
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  // A text without a zone is parsed as local time. Relabelling it as UTC keeps the clock reading
  // and makes the result independent of the time zone of the machine.
  if (dt.isValid() && dt.timeSpec() == Qt::LocalTime) dt.setTimeSpec(Qt::UTC);
  return dt;
}

// Ranks for values of different JSON types, so that a column holding a mixture still sorts in one
// fixed order: booleans, numbers, strings, arrays, objects.
int typeRank(const Json& v) {
  if (v.is_boolean()) return 1;
  if (v.is_number()) return 2;
  if (v.is_string()) return 3;
  if (v.is_array()) return 4;
  if (v.is_object()) return 5;
  return 0;
}

template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compareStrings(const QString& a, const QString& b) {
  // Timestamps written alike (same length, same zone) order as text; others are parsed first.
  const bool alike = a.size() == b.size() && QStringView(a).right(6) == QStringView(b).right(6);
  // "2024-03-05T10:00:00+00:00" and "2024-03-05 10:00:00+00" have lengths 25 and 22, so they are
  // parsed and compare equal, although as text the "T" and the space differ. If either side does
  // not parse, the plain text comparison below decides.
  if (!alike && looksLikeDate(a) && looksLikeDate(b)) {
    QDateTime da = parseTime(a), db = parseTime(b);
    if (da.isValid() && db.isValid()) return cmp(da.toMSecsSinceEpoch(), db.toMSecsSinceEpoch());
  }
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Order of two non-null values.
int compareValues(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // Whole numbers are compared as 64-bit integers, because a double holds them exactly only up
    // to 2^53: 9007199254740992 and 9007199254740993 would come out equal.
    if (a.is_number_integer() && b.is_number_integer()) return cmp(a.get<qint64>(), b.get<qint64>());
    return cmp(a.get<double>(), b.get<double>());
  }
  if (a.is_boolean() && b.is_boolean()) return cmp(a.get<bool>(), b.get<bool>());
  if (a.is_string() && b.is_string()) return compareStrings(keyText(a), keyText(b));
  if (typeRank(a) != typeRank(b)) return cmp(typeRank(a), typeRank(b));
  return compareStrings(toQString(a.dump()), toQString(b.dump()));
}

// Order of a stored value and a filter's text, typed by the stored value as Postgres types it by
// the column.
int compareToText(const Json& value, const QString& text) {
  // A stored 12 meets the filter texts "12", " 12 " and "12.0" as the same number, while "abc"
  // fails the whole request with 22P02, as a cast would. This happens when a row is compared, so
  // with no row to compare the text is not examined.
  if (value.is_number()) {
    bool ok = false;
    double d = text.trimmed().toDouble(&ok);
    if (!ok) {
      fail(400, QStringLiteral("22P02"),
           QStringLiteral("invalid input syntax for type %1: \"%2\"")
               .arg(value.is_number_integer() ? QStringLiteral("bigint") : QStringLiteral("numeric"), text));
    }
    return cmp(value.get<double>(), d);
  }
  if (value.is_boolean()) {
    const QString t = text.trimmed().toLower();
    bool b;
    // The last branch throws, so b has a value on the path that goes on to the comparison.
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1")) b = true;
    else if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0")) b = false;
    else fail(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type boolean: \"%1\"").arg(text));
    return cmp(value.get<bool>(), b);
  }
  if (value.is_string()) return compareStrings(keyText(value), text);
  // json columns: compare the JSON text of both sides
  Json parsed;
  try {
    parsed = tx::parseJson(text.toUtf8());
  } catch (...) {
    fail(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type json"), jsonText(text));
  }
  // Equality is decided on the parsed values, so spacing in the filter text makes no difference.
  // For unequal values the order of the dumped texts serves as a stable, if arbitrary, order.
  return value == parsed ? 0 : compareStrings(toQString(value.dump()), toQString(parsed.dump()));
}

// Qt gives milliseconds, so three fixed zeros fill the fraction up to the six digits Postgres
// writes. The results share one length and one zone, which lets compareStrings() order them as
// text without parsing.
QString nowText(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000+00:00")); }

// ---- like patterns ----------------------------------------------------------------------------

QRegularExpression likePattern(const QString& pattern, bool caseInsensitive) {
  // The anchors make the pattern cover the whole value, as LIKE does. "a*_" becomes \Aa.*.\z, so
  // it matches "abc" but neither "a" nor "xabc". Other characters are escaped, so a dot in the
  // pattern stands for a dot.
  QString re = QStringLiteral("\\A");
  for (QChar c : pattern) {
    if (c == QLatin1Char('%') || c == QLatin1Char('*')) re += QStringLiteral(".*");
    else if (c == QLatin1Char('_')) re += QLatin1Char('.');
    else re += QRegularExpression::escape(QString(c));
  }
  re += QStringLiteral("\\z");
  // Without the first option "%" would stop at a line break, and a text of several lines would not
  // match a pattern meant to span it.
  auto options = QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption;
  if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(re, options);
}

// ---- list syntax --------------------------------------------------------------------------------

// Splits at commas outside double quotes and parentheses.
QStringList splitTopLevel(const QString& text) {
  // For a,"b,c",(d,e) the parts are a and "b,c" and (d,e). Quotes, backslashes and parentheses
  // stay in the parts, because unquote() and parseGroup() still need them. An empty text gives one
  // empty part, not an empty list.
  QStringList parts;
  QString current;
  int depth = 0;
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (quoted) {
      current += c;
      // The character after a backslash is taken along unread, so an escaped quote does not end
      // the quoted stretch.
      if (c == QLatin1Char('\\') && i + 1 < text.size()) current += text[++i];
      else if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) quoted = true;
    else if (c == QLatin1Char('(')) ++depth;
    else if (c == QLatin1Char(')')) --depth;
    else if (c == QLatin1Char(',') && depth == 0) {
      parts << current;
      current.clear();
      continue;
    }
    current += c;
  }
  parts << current;
  return parts;
}

// "a b" or "\"a \\\"b\\\"\"": the value without its quotes and escapes.
QString unquote(const QString& text) {
  // Text that is not quoted at both ends comes back unchanged, including a lone quote mark, whose
  // length of 1 would otherwise count the same character as opening and closing.
  if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"'))) return text;
  QString out;
  for (int i = 1; i < text.size() - 1; ++i) {
    if (text[i] == QLatin1Char('\\') && i + 1 < text.size() - 1) ++i;
    out += text[i];
  }
  return out;
}

// `(a,"b c")` into its values; "null" (unquoted) stands for SQL null.
QStringList parseInList(const QString& text, bool* ok) {
  *ok = text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'));
  if (!*ok) return {};
  const QString inner = text.mid(1, text.size() - 2);
  // "()" is a valid empty list. It needs its own exit because splitTopLevel() would return one
  // empty text, and the filter would then compare with that.
  if (inner.isEmpty()) return {};
  QStringList values;
  for (const QString& part : splitTopLevel(inner)) values << unquote(part.trimmed());
  return values;
}

// ---- conditions -------------------------------------------------------------------------------

struct Condition {
  // A node of the filter tree. A Leaf compares one column, while And and Or combine children, and
  // negate applies to the finished result of the node. Patterns are compiled when the request is
  // parsed, so an invalid one fails before rows are read and no row compiles it again.
  enum Kind { Leaf, And, Or } kind = Leaf;
  bool negate = false;
  QString column;  // Leaf
  QString op;
  QString value;
  QStringList list;            // in
  QRegularExpression pattern;  // like, ilike, match, imatch
  QList<Condition> children;
};

// parseLeaf() lets these names through and no others, and evaluateLeaf() has a branch for each. A
// name added here alone would parse and then fall through to the final false there, matching no
// row.
const QStringList kOperators = {QStringLiteral("eq"),     QStringLiteral("neq"),   QStringLiteral("gt"),
                                QStringLiteral("gte"),    QStringLiteral("lt"),    QStringLiteral("lte"),
                                QStringLiteral("like"),   QStringLiteral("ilike"), QStringLiteral("match"),
                                QStringLiteral("imatch"), QStringLiteral("is"),    QStringLiteral("in")};

// "[not.]op.value" for column; `inTree` values may be double-quoted.
Condition parseLeaf(const QString& column, const QString& expression, bool inTree, const QString& whole) {
  Condition c;
  c.column = column;
  QString rest = expression;
  if (rest.startsWith(QLatin1String("not."))) {
    c.negate = true;
    rest = rest.mid(4);
  }
  // Only the first dot separates operator and value, so the value may hold dots itself.
  // "not.eq.1.5" gives negate, the operator "eq" and the value "1.5".
  const int dot = rest.indexOf(QLatin1Char('.'));
  c.op = dot < 0 ? rest : rest.left(dot);
  if (dot < 0 || !kOperators.contains(c.op))
    unreadable(QStringLiteral("filter"), whole, QStringLiteral("unknown operator"));
  c.value = rest.mid(dot + 1);
  if (c.op == QLatin1String("in")) {
    bool ok = false;
    c.list = parseInList(c.value, &ok);
    if (!ok) unreadable(QStringLiteral("filter"), whole, QStringLiteral("an in list is written (a,b)"));
  } else if (inTree) {
    c.value = unquote(c.value);
  }
  if (c.op == QLatin1String("is")) {
    const QString v = c.value.toLower();
    if (v != QLatin1String("null") && v != QLatin1String("true") && v != QLatin1String("false") &&
        v != QLatin1String("unknown"))
      unreadable(QStringLiteral("filter"), whole, QStringLiteral("is takes null, true, false or unknown"));
    c.value = v;
  }
  if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike")) {
    c.pattern = likePattern(c.value, c.op == QLatin1String("ilike"));
  } else if (c.op == QLatin1String("match") || c.op == QLatin1String("imatch")) {
    // Unlike a like pattern this expression gets no anchors, so it may match anywhere in the
    // value, as the Postgres operators ~ and ~* do.
    c.pattern = QRegularExpression(c.value, c.op == QLatin1String("imatch") ? QRegularExpression::CaseInsensitiveOption
                                                                            : QRegularExpression::NoPatternOption);
    if (!c.pattern.isValid())
      fail(400, QStringLiteral("2201B"), QStringLiteral("invalid regular expression: %1").arg(c.pattern.errorString()));
  }
  return c;
}

// "(a.eq.1,and(b.gt.2,c.is.null))" as a group of the given kind.
Condition parseGroup(Condition::Kind kind, bool negate, const QString& text, const QString& whole) {
  if (text.size() < 2 || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
    unreadable(QStringLiteral("logic tree"), whole, QStringLiteral("a group is written (a.eq.1,b.eq.2)"));
  Condition group;
  group.kind = kind;
  group.negate = negate;
  // An empty group "()" yields one empty part, which has no dot and is refused below, so a group
  // built here has at least one child.
  for (QString part : splitTopLevel(text.mid(1, text.size() - 2))) {
    part = part.trimmed();
    bool neg = false;
    QString p = part;
    if (p.startsWith(QLatin1String("not."))) {
      neg = true;
      p = p.mid(4);
    }
    if (p.startsWith(QLatin1String("and("))) {
      // Cutting three characters removes "and" and leaves the opening parenthesis, which the
      // recursive call expects. For "or" it is two.
      group.children << parseGroup(Condition::And, neg, p.mid(3), whole);
    } else if (p.startsWith(QLatin1String("or("))) {
      group.children << parseGroup(Condition::Or, neg, p.mid(2), whole);
    } else {
      // The leaf is cut from part and not from p, because the "not" of a single condition stands
      // after its column: in "age.not.eq.11" the column is "age" and parseLeaf() reads
      // "not.eq.11".
      const int dot = part.indexOf(QLatin1Char('.'));
      if (dot <= 0) unreadable(QStringLiteral("logic tree"), whole, QStringLiteral("a condition is column.op.value"));
      group.children << parseLeaf(part.left(dot), part.mid(dot + 1), true, whole);
    }
  }
  return group;
}

// Three-valued, as SQL: none stands for unknown (a comparison with null).
std::optional<bool> negated(std::optional<bool> v, bool negate) {
  // Unknown stays unknown under "not". A row whose age is null therefore passes neither age=eq.5
  // nor age=not.eq.5.
  if (!negate || !v) return v;
  return !*v;
}

std::optional<bool> evaluateLeaf(const Condition& c, const Json& value) {
  // This has to come before the null test below, since "is" gives a definite answer for null. A
  // null is not true, so is.true yields false for it and not.is.true keeps the row.
  if (c.op == QLatin1String("is")) {
    if (c.value == QLatin1String("null") || c.value == QLatin1String("unknown")) return value.is_null();
    if (!value.is_null() && !value.is_boolean())
      fail(400, QStringLiteral("42804"),
           QStringLiteral("argument of IS %1 must be type boolean").arg(c.value.toUpper()));
    return value.is_boolean() && value.get<bool>() == (c.value == QLatin1String("true"));
  }
  if (value.is_null()) return std::nullopt;
  if (c.op == QLatin1String("eq")) return compareToText(value, c.value) == 0;
  if (c.op == QLatin1String("neq")) return compareToText(value, c.value) != 0;
  if (c.op == QLatin1String("gt")) return compareToText(value, c.value) > 0;
  if (c.op == QLatin1String("gte")) return compareToText(value, c.value) >= 0;
  if (c.op == QLatin1String("lt")) return compareToText(value, c.value) < 0;
  if (c.op == QLatin1String("lte")) return compareToText(value, c.value) <= 0;
  if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike")) return c.pattern.match(textOf(value)).hasMatch();
  if (c.op == QLatin1String("match") || c.op == QLatin1String("imatch"))
    return c.pattern.match(textOf(value)).hasMatch();
  if (c.op == QLatin1String("in")) {
    // SQL's rule for a null in the list: a match is true, but no match is unknown and not false.
    // For a stored 3, "in.(1,null)" compares 3 with 1, finds nothing and ends unknown, so
    // "not.in.(1,null)" does not return the row either.
    bool sawNull = false;
    for (const QString& item : c.list) {
      if (item == QLatin1String("null")) sawNull = true;
      else if (compareToText(value, item) == 0) return true;
    }
    if (sawNull) return std::nullopt;
    return false;
  }
  return false;
}

// Value of a condition's column in a row; the row is a stored row or, for a condition on an
// embed alias, the projected row.
using ColumnReader = std::function<const Json&(const Json& row, const QString& column)>;

std::optional<bool> evaluate(const Condition& c, const Json& row, const ColumnReader& read) {
  if (c.kind == Condition::Leaf) return negated(evaluateLeaf(c, read(row, c.column)), c.negate);
  // An unknown child does not end the loop, as a later one can still settle the group. With a null
  // and b = 3, and(a.eq.1,b.eq.2) is false and its negation true, whereas with b = 2 both stay
  // unknown.
  bool unknown = false;
  for (const Condition& child : c.children) {
    std::optional<bool> v = evaluate(child, row, read);
    if (!v) {
      unknown = true;
      continue;
    }
    if (c.kind == Condition::And && !*v) return negated(false, c.negate);
    if (c.kind == Condition::Or && *v) return negated(true, c.negate);
  }
  if (unknown) return std::nullopt;
  // Reaching this point means no child decided the group early: an And had none that was false and
  // is true, an Or had none that was true and is false.
  return negated(c.kind == Condition::And, c.negate);
}

bool passes(const QList<Condition>& conditions, const Json& row, const ColumnReader& read) {
  for (const Condition& c : conditions) {
    std::optional<bool> v = evaluate(c, row, read);
    // Unknown drops the row just as false does, like a WHERE clause. Conditions in the list are
    // joined by "and", and an empty list lets the row through.
    if (!v || !*v) return false;
  }
  return true;
}

// Gathers the columns at the leaves of a tree so that handle() can check that they exist before
// rows are read. Without that check valueOf() would read a misspelt column as null and the filter
// would quietly match nothing.
void collectColumns(const Condition& c, QStringList& out) {
  if (c.kind == Condition::Leaf) out << c.column;
  for (const Condition& child : c.children) collectColumns(child, out);
}

// ---- ordering -----------------------------------------------------------------------------------

struct OrderTerm {
  QString column;
  bool descending = false;
  bool nullsFirst = false;
};

QList<OrderTerm> parseOrder(const QString& text) {
  QList<OrderTerm> terms;
  for (const QString& raw : splitTopLevel(text)) {
    // One column and at most two modifiers fit, and the modifiers may come in either order. An
    // empty order parameter arrives here as one empty part and is refused.
    const QStringList parts = raw.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts[0].isEmpty() || parts.size() > 3)
      unreadable(QStringLiteral("order"), text,
                 QStringLiteral("an ordering is column[.asc|.desc][.nullsfirst|.nullslast]"));
    OrderTerm t;
    t.column = unquote(parts[0]);
    bool nullsGiven = false;
    for (int i = 1; i < parts.size(); ++i) {
      if (parts[i] == QLatin1String("asc")) t.descending = false;
      else if (parts[i] == QLatin1String("desc")) t.descending = true;
      else if (parts[i] == QLatin1String("nullsfirst")) t.nullsFirst = nullsGiven = true;
      else if (parts[i] == QLatin1String("nullslast")) {
        t.nullsFirst = false;
        nullsGiven = true;
      } else unreadable(QStringLiteral("order"), text, QStringLiteral("unknown ordering modifier"));
    }
    // The Postgres default treats null as larger than other values: last when ascending, first
    // when descending. "created_at.desc" thus puts nulls first, and "created_at.desc.nullslast"
    // overrides that.
    if (!nullsGiven) t.nullsFirst = t.descending;
    terms << t;
  }
  return terms;
}

void sortRows(std::vector<const Json*>& rows, const QList<OrderTerm>& terms) {
  if (terms.isEmpty()) return;
  // The stable sort leaves rows that tie on each term in table order, so pages of the same query
  // fit together as long as the rows do not change.
  std::stable_sort(rows.begin(), rows.end(), [&terms](const Json* a, const Json* b) {
    for (const OrderTerm& t : terms) {
      const Json& va = valueOf(*a, t.column);
      const Json& vb = valueOf(*b, t.column);
      if (va.is_null() || vb.is_null()) {
        if (va.is_null() && vb.is_null()) continue;
        // The place of nulls does not depend on the direction. With nullsFirst unset, a value
        // against a null gives false == false, so the value goes first; with it set, the null
        // does.
        return va.is_null() == t.nullsFirst;
      }
      int c = compareValues(va, vb);
      if (c != 0) return t.descending ? c > 0 : c < 0;
    }
    return false;
  });
}

// ---- select ---------------------------------------------------------------------------------------

struct SelectField {
  // One entry of the select list. key() is the name under which the value appears in the answer,
  // and for an embed also the name that filters such as "teacher.full_name" use to reach its
  // level.
  enum Kind { Star, Column, Embed } kind = Column;
  QString name;
  QString alias;
  QStringList hints;
  bool inner = false;
  bool textCast = false;
  QList<SelectField> children;
  QString key() const { return alias.isEmpty() ? name : alias; }
  static SelectField star() {
    SelectField f;
    f.kind = Star;
    return f;
  }
};

class SelectParser {
 public:
  // A recursive descent parser over one cursor: list() reads fields and field() calls list() again
  // for the columns of an embed. For id,teacher:profiles!inner(full_name) it gives the column id
  // and an embed of profiles with the alias teacher, inner set and the one child full_name. Spaces
  // between the parts are not skipped.
  explicit SelectParser(QString text) : text_(std::move(text)) {}

  QList<SelectField> parse() {
    QList<SelectField> fields = list();
    // list() stops at the first character it cannot use, such as a surplus closing parenthesis.
    // Without this test the rest of the text would be dropped silently.
    if (pos_ != text_.size()) error(QStringLiteral("unexpected \"%1\"").arg(text_.mid(pos_, 10)));
    return fields;
  }

 private:
  [[noreturn]] void error(const QString& why) { unreadable(QStringLiteral("select parameter"), text_, why); }
  bool at(QChar c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool atText(QLatin1String s) const { return QStringView(text_).mid(pos_).startsWith(s); }

  QList<SelectField> list() {
    QList<SelectField> fields;
    fields << field();
    while (at(QLatin1Char(','))) {
      ++pos_;
      fields << field();
    }
    return fields;
  }

  QString identifier() {
    if (at(QLatin1Char('"'))) {
      QString out;
      ++pos_;
      while (pos_ < text_.size() && !at(QLatin1Char('"'))) out += text_[pos_++];
      if (!at(QLatin1Char('"'))) error(QStringLiteral("unterminated quoted name"));
      ++pos_;
      return out;
    }
    int start = pos_;
    while (pos_ < text_.size() &&
           (text_[pos_].isLetterOrNumber() || text_[pos_] == QLatin1Char('_') || text_[pos_] == QLatin1Char('$')))
      ++pos_;
    if (start == pos_) error(QStringLiteral("a name was expected at %1").arg(start));
    return text_.mid(start, pos_ - start);
  }

  SelectField field() {
    SelectField f;
    if (at(QLatin1Char('*'))) {
      ++pos_;
      f.kind = SelectField::Star;
      return f;
    }
    if (atText(QLatin1String("..."))) error(QStringLiteral("spread embeds are not spoken here"));
    f.name = identifier();
    // One colon follows an alias, two begin a cast. Without the second test "id::text" would be
    // read as the alias "id" for a field with no name.
    if (at(QLatin1Char(':')) && !atText(QLatin1String("::"))) {
      ++pos_;
      f.alias = f.name;
      f.name = identifier();
    }
    while (at(QLatin1Char('!'))) {
      ++pos_;
      QString hint = identifier();
      // "inner" and "left" choose the kind of join, and left is what an embed does anyway. Other
      // words are kept as hints that resolve() compares with constraint and column names.
      if (hint == QLatin1String("inner")) f.inner = true;
      else if (hint != QLatin1String("left")) f.hints << hint;
    }
    if (atText(QLatin1String("->"))) error(QStringLiteral("JSON paths are not spoken here"));
    if (atText(QLatin1String("::"))) {
      pos_ += 2;
      QString cast = identifier();
      if (cast != QLatin1String("text")) error(QStringLiteral("only ::text casts are spoken here"));
      f.textCast = true;
    }
    if (at(QLatin1Char('('))) {
      ++pos_;
      f.kind = SelectField::Embed;
      // "profiles()" leaves children empty, and plan() then treats the embed as if a star had been
      // written.
      if (!at(QLatin1Char(')'))) f.children = list();
      if (!at(QLatin1Char(')'))) error(QStringLiteral("\")\" expected"));
      ++pos_;
    } else if (!f.hints.isEmpty() || f.inner) {
      error(QStringLiteral("a hint needs an embedded column list"));
    }
    return f;
  }

  QString text_;
  int pos_ = 0;
};

QList<SelectField> parseSelect(const QString& text) {
  if (text.trimmed().isEmpty()) return {SelectField::star()};
  return SelectParser(text).parse();
}

// ---- query options per embedding level ------------------------------------------------------------

struct Level {
  // The options that one embedding level gets from the query string. The two lists are kept apart
  // because they run at different moments: conditions on the stored row before sorting,
  // embedConditions on the projected row, where the embed's value exists.
  QList<Condition> conditions;       // on this level's columns
  QList<Condition> embedConditions;  // on embed aliases of this level (is.null / not.is.null)
  QList<OrderTerm> order;
  std::optional<qint64> limit, offset;
};

struct Relation {
  // toOne decides the shape of the answer: one object or null when set, an array otherwise.
  bool toOne = true;
  QString localColumn;   // in the parent
  QString remoteColumn;  // in the embedded table
};

struct Plan {
  // The table belongs to Database::Private. The pointer holds during a request because entries of
  // a std::map stay where they are when others are added.
  Table* table = nullptr;
  struct Item {
    SelectField::Kind kind;
    QString column, key;
    bool textCast = false;
    std::shared_ptr<Plan> child;
    Relation relation;
    bool inner = false;
  };
  QList<Item> items;
  Level level;
  QString path;  // "" for the top level, else the aliases joined by "."
};

qint64 parseCount(const QString& name, const QString& text) {
  bool ok = false;
  qint64 v = text.toLongLong(&ok);
  if (!ok || v < 0) unreadable(name, text, QStringLiteral("a non-negative whole number was expected"));
  return v;
}

}  // namespace

// ---- the database ---------------------------------------------------------------------------------

struct Database::Private {
  // A std::map and not a QHash, since references and pointers to tables are held while the code
  // works on them, and map entries do not move.
  std::map<QString, Table> tables;
  QList<ForeignKey> foreignKeys;
  QHash<QString, Policy> policies;
  AccessRule accessRule;
  RowFiller rowFiller;
  ReadMask readMask;
  // A deque because readLevel() keeps pointers to its elements while nested embeds append more.
  // push_back on a deque leaves existing elements in place, where a vector could move them.
  // handle() empties it when the next request begins.
  std::deque<Json> masked;  // masked copies of the rows of the reads under way
  quint64 changes = 0;
  InsertObserver insertObserver;
  QList<RequestHook> requestHooks;
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
  std::optional<qint64> maxRows;

  // Per-request indexes of embedded tables by join column: text of the value -> rows.
  QHash<QString, QMultiHash<QString, const Json*>> indexes;

  Table* find(const QString& name) {
    auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
  }
  const Table* find(const QString& name) const {
    auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
  }
  Table& require(const QString& name) {
    if (Table* t = find(name)) return *t;
    // PostgREST 12.2 and later answer a table missing from the schema cache with PGRST205 before
    // the query reaches Postgres (which would have said 42P01).
    fail(404, QStringLiteral("PGRST205"),
         QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
  }
  Table& requireForApi(const QString& name) {
    if (Table* t = find(name)) return *t;
    throw tx::StateError(QStringLiteral("No table \"%1\": create it first").arg(name));
  }

  // The access rule and the table's own policy must both agree; with neither set the row is
  // allowed. before is passed when an update's new state is judged, so that the rule can compare
  // old and new values.
  bool allowed(const Table& table, const Json& row, const Caller& caller, const QString& action,
               const Json* before = nullptr) const {
    if (accessRule && !accessRule(table.name, action, before, row, caller)) return false;
    auto it = policies.find(table.name);
    return it == policies.end() || !(*it) || (*it)(row, caller, action);
  }

  // A filter value on a uuid column is cast by Postgres before any row is read, so a value that is
  // no UUID fails the whole request with 400 22P02 even when no row would match.
  static void checkTypes(const Table& table, const Condition& c) {
    for (const Condition& child : c.children) checkTypes(table, child);
    if (c.kind != Condition::Leaf || table.types.value(c.column) != QLatin1String("uuid")) return;
    // These operators take a pattern or a word such as null and not a value of the column's type,
    // so there is nothing to cast.
    if (c.op == QLatin1String("is") || c.op == QLatin1String("like") || c.op == QLatin1String("ilike") ||
        c.op == QLatin1String("match") || c.op == QLatin1String("imatch"))
      return;
    const QStringList values = c.op == QLatin1String("in") ? c.list : QStringList{c.value};
    for (const QString& v : values)
      if (!(c.op == QLatin1String("in") && v == QLatin1String("null"))) checkUuid(v);
  }
  static void checkUuid(const QString& text) {
    // QUuid::fromString() answers with the null UUID both for text it cannot read and for the
    // valid all-zero UUID, so the latter has to be recognised by its text.
    if (QUuid::fromString(text).isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
      fail(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type uuid: \"%1\"").arg(text));
  }
  // Written values of uuid columns, checked the same way.
  static void checkWrittenTypes(const Table& table, const Json& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (table.types.value(toQString(it.key())) != QLatin1String("uuid") || it.value().is_null()) continue;
      // A value that is no string is checked in its JSON form, so a number such as 5 written to a
      // uuid column fails with "5" in the message.
      checkUuid(it.value().is_string() ? toQString(it.value().get_ref<const std::string&>())
                                       : toQString(it.value().dump()));
    }
  }

  void checkColumn(const Table& table, const QString& column) const {
    if (!table.hasColumn(column))
      fail(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
  }

  // --- defaults and constraints ---

  Json defaultValue(const Json& definition) const {
    // These three texts are read as expressions and evaluated anew for each row, with the time
    // taken from the replaceable clock. Another string, or a value of another type, is stored as
    // it stands.
    if (definition.is_string()) {
      const std::string& s = definition.get_ref<const std::string&>();
      if (s == "gen_random_uuid()") return jsonText(QUuid::createUuid().toString(QUuid::WithoutBraces));
      if (s == "now()") return jsonText(nowText(clock()));
      if (s == "current_date") return jsonText(clock().toUTC().date().toString(Qt::ISODate));
    }
    return definition;
  }

  Json implicitDefault(const Table& table, const QString& column) const {
    // A UUID is made up only when id is the whole primary key. In a table keyed by (course_id,
    // id), an omitted id becomes null unless the table declares a default for it.
    if (column == QLatin1String("id") && table.primaryKey == QStringList{QStringLiteral("id")})
      return jsonText(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (column == QLatin1String("created_at") || column == QLatin1String("updated_at"))
      return jsonText(nowText(clock()));
    return Json();
  }

  // The full row an insert stores: sent keys, defaults for the omitted known columns, null else.
  Json completeRow(Table& table, const Json& sent) const {
    Json row = Json::object();
    for (const QString& column : table.columns) {
      const std::string key = toStd(column);
      auto it = sent.find(key);
      // A key that was sent wins even when its value is null, so an explicit null is stored and
      // not replaced by the default. The loop goes over the known columns, so the caller has to
      // learn or admit the sent keys first or they would be lost.
      if (it != sent.end()) row[key] = *it;
      else if (table.defaults.contains(key)) row[key] = defaultValue(table.defaults[key]);
      else row[key] = implicitDefault(table, column);
    }
    return row;
  }

  // Columns a write names: unknown ones are refused on declared tables and learnt on others.
  void admitColumns(Table& table, const Json& values) const {
    for (auto it = values.begin(); it != values.end(); ++it) {
      const QString column = toQString(it.key());
      if (table.hasColumn(column)) continue;
      if (table.strict)
        fail(400, QStringLiteral("PGRST204"),
             QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table.name));
      table.learn(column);
    }
  }

  static bool sameKey(const Json& a, const Json& b, const QStringList& columns) {
    for (const QString& c : columns) {
      const Json& va = valueOf(a, c);
      const Json& vb = valueOf(b, c);
      // As in SQL a null equals nothing, not even another null. An upsert item without a value for
      // its key therefore meets no stored row and is inserted.
      if (va.is_null() || vb.is_null() || keyText(va) != keyText(vb)) return false;
    }
    return true;
  }

  // The text of a row's key under a unique constraint; none when a part is null (nulls never clash).
  static std::optional<QString> uniqueText(const Json& row, const UniqueKey& key) {
    QStringList parts;
    for (const QString& c : key.columns) {
      const Json& v = valueOf(row, c);
      if (v.is_null()) return std::nullopt;
      parts << keyText(v);
    }
    // With the columns order_id and line, a row holding 7 and 2 gives "7, 2". duplicate() prints
    // the same text: Key (order_id, line)=(7, 2) already exists.
    return parts.join(QStringLiteral(", "));
  }

  [[noreturn]] static void duplicate(const UniqueKey& key, const QString& value) {
    fail(409, QStringLiteral("23505"),
         QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(key.name),
         jsonText(QStringLiteral("Key (%1)=(%2) already exists.").arg(key.columns.join(QStringLiteral(", ")), value)));
  }

  // Duplicate keys among rows about to be stored.
  static void checkUnique(const Table& table, const std::vector<Json>& rows) {
    // Looks at the finished state of the table and not at single changes, so a request may pass
    // through a clash on the way, for example when one update shifts several keys along by one.
    for (const UniqueKey& key : table.uniques) {
      QSet<QString> seen;
      for (const Json& row : rows) {
        const auto text = uniqueText(row, key);
        if (!text) continue;
        if (seen.contains(*text)) duplicate(key, *text);
        seen.insert(*text);
      }
    }
  }

  // One more row against the stored ones, without a pass over the whole table.
  static void admitUnique(Table& table, const Json& row) {
    if (!table.uniqueIndexValid) {
      // One set per constraint, in the order of table.uniques. The two are matched by position, so
      // a change to the list of constraints has to mark the index as invalid.
      table.uniqueIndex.assign(size_t(table.uniques.size()), {});
      for (qsizetype k = 0; k < table.uniques.size(); ++k)
        for (const Json& r : table.rows)
          if (auto text = uniqueText(r, table.uniques[k])) table.uniqueIndex[size_t(k)].insert(*text);
      table.uniqueIndexValid = true;
    }
    // The keys are tested against all constraints before one is recorded. If the second constraint
    // refused the row after the first had stored its key, the index would hold the key of a row
    // that does not exist.
    std::vector<std::optional<QString>> texts;
    for (qsizetype k = 0; k < table.uniques.size(); ++k) {
      texts.push_back(uniqueText(row, table.uniques[k]));
      if (texts.back() && table.uniqueIndex[size_t(k)].contains(*texts.back()))
        duplicate(table.uniques[k], *texts.back());
    }
    for (size_t k = 0; k < texts.size(); ++k)
      if (texts[k]) table.uniqueIndex[k].insert(*texts[k]);
  }

  // --- relationships ---

  Relation resolve(const Table& parent, SelectField& field, Table*& target) {
    QList<QPair<Relation, QString>> candidates;  // relation, embedded table
    auto hinted = [&field](const ForeignKey& fk) {
      if (field.hints.isEmpty()) return true;
      for (const QString& h : field.hints)
        if (h == fk.name || h == fk.column) return true;
      return false;
    };
    // With courses.teacher_id referring to profiles.id, "profiles(...)" asked of courses finds the
    // key in the parent and gives one object. "courses(...)" asked of profiles finds it in the
    // embedded table and gives an array, unless teacher_id is unique there.
    if (find(field.name)) {
      for (const ForeignKey& fk : foreignKeys) {
        if (fk.table == parent.name && fk.refTable == field.name && hinted(fk))
          candidates.append({Relation{true, fk.column, fk.refColumn}, fk.refTable});
        if (fk.table == field.name && fk.refTable == parent.name && hinted(fk)) {
          // A key that is also unique in its table points back at one row at most.
          const Table* child = find(fk.table);
          bool oneToOne = false;
          for (const UniqueKey& u : child->uniques) oneToOne = oneToOne || u.columns == QStringList{fk.column};
          candidates.append({Relation{oneToOne, fk.refColumn, fk.column}, fk.table});
        }
      }
    } else {
      // A name that is no table may be the column that holds the key: "teacher_id(full_name)" on
      // courses follows that key to the table it refers to.
      for (const ForeignKey& fk : foreignKeys)
        if (fk.table == parent.name && fk.column == field.name && find(fk.refTable) && field.hints.isEmpty())
          candidates.append({Relation{true, fk.column, fk.refColumn}, fk.refTable});
    }
    if (candidates.isEmpty()) {
      fail(400, QStringLiteral("PGRST200"),
           QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
               .arg(parent.name, field.name),
           jsonText(QStringLiteral("Searched for a foreign key relationship between '%1' and '%2'%3 in the schema "
                                   "'public', but no matches were found.")
                        .arg(parent.name, field.name,
                             field.hints.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" using the hint '%1'").arg(field.hints.join(',')))));
    }
    // If courses had both teacher_id and assistant_id referring to profiles, "profiles(...)" would
    // find two candidates. A hint with the constraint or the column, such as
    // profiles!teacher_id(...), leaves one.
    if (candidates.size() > 1) {
      fail(300, QStringLiteral("PGRST201"),
           QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
               .arg(parent.name, field.name),
           Json(),
           jsonText(QStringLiteral("Try changing '%1' to one of the constraint names with an ! hint").arg(field.name)));
    }
    // Each branch above adds a candidate only when its table was found, so target is not null here
    // and plan() may dereference it.
    target = find(candidates.front().second);
    return candidates.front().first;
  }

  std::shared_ptr<Plan> plan(Table& table, QList<SelectField> fields, const QString& path) {
    auto p = std::make_shared<Plan>();
    p->table = &table;
    p->path = path;
    for (SelectField& f : fields) {
      Plan::Item item;
      item.kind = f.kind;
      if (f.kind == SelectField::Star) {
        p->items << item;
        continue;
      }
      item.key = f.key();
      if (f.kind == SelectField::Column) {
        // Unknown columns are refused while the plan is built, so a request naming one fails even
        // on an empty table.
        checkColumn(table, f.name);
        item.column = f.name;
        item.textCast = f.textCast;
        p->items << item;
        continue;
      }
      Table* target = nullptr;
      item.relation = resolve(table, f, target);
      item.inner = f.inner;
      // The path is made of output keys and not of table names: for teacher:profiles(...) inside
      // courses(...) it is "courses.teacher". levelAt() walks the same keys to find the level a
      // filter belongs to.
      item.child = plan(*target, f.children.isEmpty() ? QList<SelectField>{SelectField::star()} : f.children,
                        path.isEmpty() ? item.key : path + QLatin1Char('.') + item.key);
      p->items << item;
    }
    return p;
  }

  // The plan for an alias path ("student.profile"), or null.
  static Plan* levelAt(Plan& top, const QString& path) {
    if (path.isEmpty()) return &top;
    Plan* current = &top;
    for (const QString& alias : path.split(QLatin1Char('.'))) {
      Plan* next = nullptr;
      for (auto& item : current->items)
        if (item.kind == SelectField::Embed && item.key == alias) next = item.child.get();
      if (!next) return nullptr;
      current = next;
    }
    return current;
  }

  // --- reading ---

  const QMultiHash<QString, const Json*>& indexOf(const Table& table, const QString& column) {
    // A line break separates the two names so that different pairs of table and column do not run
    // together into one key.
    const QString key = table.name + QLatin1Char('\n') + column;
    auto it = indexes.find(key);
    if (it != indexes.end()) return *it;
    QMultiHash<QString, const Json*> index;
    index.reserve(qsizetype(table.rows.size()));
    // Inserted in reverse so that values() lists rows in table order.
    for (auto r = table.rows.rbegin(); r != table.rows.rend(); ++r) {
      const Json& v = valueOf(*r, column);
      if (!v.is_null()) index.insert(keyText(v), &*r);
    }
    return *indexes.insert(key, std::move(index));
  }

  // Rows of a level that pass its filters and policy, ordered and paged, already projected.
  std::vector<Json> readLevel(Plan& plan, std::vector<const Json*> candidates, const Caller& caller, bool page,
                              qint64* total = nullptr) {
    // The order of the steps matters. Permission is judged on the stored row, the mask is applied
    // next, and filters and sorting then see the masked copy, so neither a match nor a position
    // reflects a hidden value.
    const ColumnReader stored = [](const Json& row, const QString& column) -> const Json& {
      return valueOf(row, column);
    };
    std::vector<const Json*> kept;
    kept.reserve(candidates.size());
    for (const Json* row : candidates) {
      if (!allowed(*plan.table, *row, caller, QStringLiteral("select"))) continue;
      // Columns the caller may not see read as null, in filters as in the answer.
      const Json* seen = row;
      if (readMask) {
        const QStringList hidden = readMask(plan.table->name, *row, caller);
        if (!hidden.isEmpty()) {
          Json copy = *row;
          for (const QString& column : hidden)
            if (copy.contains(toStd(column))) copy[toStd(column)] = nullptr;
          masked.push_back(std::move(copy));
          seen = &masked.back();
        }
      }
      if (passes(plan.level.conditions, *seen, stored)) kept.push_back(seen);
    }
    sortRows(kept, plan.level.order);

    // Inner embeds and conditions on embeds decide membership, so those rows are projected first.
    bool embedsFilter = !plan.level.embedConditions.isEmpty();
    for (const auto& item : plan.items) embedsFilter = embedsFilter || item.inner;

    std::vector<Json> out;
    if (embedsFilter) {
      const ColumnReader projected = [](const Json& row, const QString& column) -> const Json& {
        return valueOf(row, column);
      };
      std::vector<Json> all;
      for (const Json* row : kept) {
        bool drop = false;
        Json p = project(plan, *row, caller, &drop);
        if (!drop && passes(plan.level.embedConditions, p, projected)) all.push_back(std::move(p));
      }
      // If 4 of 10 rows lose their inner embed, the total is 6 and a limit of 5 still fills its
      // page. Paging first would have counted 10 and could have returned a short page.
      if (total) *total = qint64(all.size());
      auto [from, to] = window(plan.level, qint64(all.size()), page);
      for (qint64 i = from; i < to; ++i) out.push_back(std::move(all[size_t(i)]));
      return out;
    }
    if (total) *total = qint64(kept.size());
    auto [from, to] = window(plan.level, qint64(kept.size()), page);
    out.reserve(size_t(to - from));
    for (qint64 i = from; i < to; ++i) out.push_back(project(plan, *kept[size_t(i)], caller, nullptr));
    return out;
  }

  static std::pair<qint64, qint64> window(const Level& level, qint64 size, bool page) {
    if (!page) return {0, size};
    // With 10 rows, offset 8 and limit 5 the window is 8 to 10; with offset 20 both ends are 10
    // and the page is empty. from is thus never beyond size, and the difference of the two can be
    // used as a length.
    qint64 from = std::min(size, level.offset.value_or(0));
    qint64 to = level.limit ? std::min(size, from + *level.limit) : size;
    return {from, to};
  }

  Json project(Plan& plan, const Json& row, const Caller& caller, bool* drop) {
    Json out = Json::object();
    for (auto& item : plan.items) {
      switch (item.kind) {
        case SelectField::Star:
          // Goes by the table's columns and not by the keys of the row, so rows stored before a
          // column was learnt show it as null and the rows of an answer have the same keys.
          for (const QString& column : plan.table->columns) out[toStd(column)] = valueOf(row, column);
          break;
        case SelectField::Column: {
          const Json& v = valueOf(row, item.column);
          // A null stays null under ::text, as in SQL, and does not become the word "null".
          out[toStd(item.key)] = item.textCast && !v.is_null() ? jsonText(keyText(v)) : v;
          break;
        }
        case SelectField::Embed: {
          Json embedded = embed(item, row, caller);
          // Both an absent object and an empty array count as missing. The row itself cannot be
          // left out here, so the caller is told through drop, and a caller that passes null is
          // not concerned with it.
          if (item.inner && drop && (embedded.is_null() || (embedded.is_array() && embedded.empty()))) *drop = true;
          out[toStd(item.key)] = std::move(embedded);
          break;
        }
      }
    }
    return out;
  }

  Json embed(Plan::Item& item, const Json& parentRow, const Caller& caller) {
    const Json& local = valueOf(parentRow, item.relation.localColumn);
    Plan& child = *item.child;
    std::vector<const Json*> candidates;
    // With a null key there are no candidates, but readLevel() still runs on the empty list, so
    // the result takes its usual form: null for a single object, an empty array otherwise.
    if (!local.is_null()) {
      const auto& index = indexOf(*child.table, item.relation.remoteColumn);
      // The matches are copied out before readLevel() runs. Nested embeds may add further indexes
      // to the hash meanwhile, and a reference into a QHash need not survive an insertion.
      const auto values = index.values(keyText(local));
      candidates.assign(values.begin(), values.end());
    }
    // Paging is turned off for a single object, so a limit or offset given for that level has no
    // effect on it.
    std::vector<Json> rows = readLevel(child, std::move(candidates), caller, !item.relation.toOne);
    if (item.relation.toOne) return rows.empty() ? Json() : std::move(rows.front());
    Json array = Json::array();
    for (Json& r : rows) array.push_back(std::move(r));
    return array;
  }
};

Database::Database(LocalBackend& backend) : backend_(backend), d(std::make_unique<Private>()) {}
// Defined at this point because destroying the unique_ptr requires Private to be a complete type.
Database::~Database() = default;

// ---- API ------------------------------------------------------------------------------------------

void Database::createTable(const QString& name, const QStringList& primaryKey, const Json& defaults,
                           const QStringList& columns) {
  Table t;
  t.name = name;
  t.primaryKey = primaryKey;
  for (const QString& c : primaryKey) t.learn(c);
  for (const QString& c : columns) t.learn(c);
  // Only an explicit column list makes a table strict. The columns of the primary key and of the
  // defaults are learnt as well, so a declared list need not repeat them.
  t.strict = !columns.isEmpty();
  if (defaults.is_object()) {
    t.defaults = defaults;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) t.learn(toQString(it.key()));
  }
  if (!primaryKey.isEmpty()) t.uniques << UniqueKey{name + QStringLiteral("_pkey"), primaryKey};
  // An existing table of that name is replaced together with its rows, while foreign keys and
  // policies, which are stored by name, go on applying to the new one.
  d->tables[name] = std::move(t);
}

bool Database::hasTable(const QString& name) const { return d->find(name) != nullptr; }

QStringList Database::columns(const QString& table) const {
  const Table* t = d->find(table);
  return t ? t->columns : QStringList();
}

void Database::addUnique(const QString& table, const QStringList& columns, const QString& constraintName) {
  Table& t = d->requireForApi(table);
  for (const QString& c : columns) t.learn(c);
  // The index holds one set per constraint, so it no longer fits once there is another. Rows
  // already stored are not compared here; the next write through handle() checks the whole table.
  t.uniqueIndexValid = false;
  t.uniques << UniqueKey{constraintName.isEmpty()
                             ? table + QLatin1Char('_') + columns.join(QLatin1Char('_')) + QStringLiteral("_key")
                             : constraintName,
                         columns};
}

void Database::addForeignKey(const QString& table, const QString& column, const QString& refTable,
                             const QString& refColumn, const QString& constraintName) {
  d->requireForApi(table).learn(column);
  // refTable need not exist yet, which lets keys be declared in whatever order. Without a name,
  // column teacher_id of courses gives courses_teacher_id_fkey.
  d->foreignKeys << ForeignKey{
      constraintName.isEmpty() ? table + QLatin1Char('_') + column + QStringLiteral("_fkey") : constraintName, table,
      column, refTable, refColumn};
}

void Database::setColumnType(const QString& table, const QString& column, const QString& type) {
  Table& t = d->requireForApi(table);
  t.learn(column);
  // Lower case, so that a declared "UUID" is recognised by the comparisons with "uuid" in the type
  // checks.
  t.types.insert(column, type.trimmed().toLower());
}

void Database::dropAll() {
  // Removes the tables and what is tied to their names. The access rule, filler, mask, hooks,
  // observer, clock and row cap stay in place.
  ++d->changes;
  d->tables.clear();
  d->foreignKeys.clear();
  d->policies.clear();
}

Json Database::insert(const QString& table, Json row) {
  ++d->changes;
  Table& t = d->requireForApi(table);
  if (!row.is_object()) throw tx::StateError(QStringLiteral("A row is a JSON object"));
  // A direct insert learns new columns even on a strict table, and it asks neither the access rule
  // nor a policy. Learning comes first because completeRow() copies known columns only.
  for (auto it = row.begin(); it != row.end(); ++it) t.learn(toQString(it.key()));
  Json stored = d->completeRow(t, row);
  try {
    Private::admitUnique(t, stored);
  } catch (const QueryError& e) {
    throw tx::StateError(e.message + QLatin1Char(' ') + textOf(e.details));
  }
  // admitUnique() has already recorded the keys of this row, so the unique index stays valid. That
  // is what keeps a long series of inserts from scanning the table each time.
  t.rows.push_back(stored);
  if (d->insertObserver) d->insertObserver(table, stored);
  return stored;
}

JsonList Database::rows(const QString& table) const {
  const Table* t = d->find(table);
  if (!t) return {};
  JsonList out;
  out.reserve(qsizetype(t->rows.size()));
  for (const Json& r : t->rows) out << r;
  return out;
}

JsonList Database::rowsWhere(const QString& table, const QString& column, const Json& value) const {
  JsonList out;
  const Table* t = d->find(table);
  if (!t) return out;
  for (const Json& r : t->rows) {
    const Json& v = valueOf(r, column);
    // A null asked for finds rows where the column is null or missing. Otherwise the text forms
    // are compared, so 12 finds a stored "12".
    if (v.is_null() ? value.is_null() : (!value.is_null() && keyText(v) == keyText(value))) out << r;
  }
  return out;
}

int Database::update(const QString& table, const std::function<bool(const Json&)>& match, const Json& changes) {
  ++d->changes;
  Table& t = d->requireForApi(table);
  for (auto it = changes.begin(); it != changes.end(); ++it) t.learn(toQString(it.key()));
  // The changes may touch key columns, so the index is rebuilt when next needed. Uniqueness is not
  // checked here, and the insert observer is not told of updates.
  t.uniqueIndexValid = false;
  int n = 0;
  for (Json& r : t.rows) {
    if (!match(r)) continue;
    for (auto it = changes.begin(); it != changes.end(); ++it) r[it.key()] = it.value();
    ++n;
  }
  return n;
}

int Database::remove(const QString& table, const std::function<bool(const Json&)>& match) {
  ++d->changes;
  Table& t = d->requireForApi(table);
  t.uniqueIndexValid = false;
  const auto before = t.rows.size();
  // match is handed to remove_if, which moves the kept rows forward in their order. The cut that
  // follows is what makes the size differ and gives the count.
  t.rows.erase(std::remove_if(t.rows.begin(), t.rows.end(), match), t.rows.end());
  return int(before - t.rows.size());
}

void Database::clear(const QString& table) {
  ++d->changes;
  // Unlike insert(), update() and remove(), this accepts an unknown name and does nothing to the
  // tables.
  if (Table* t = d->find(table)) {
    t->rows.clear();
    t->uniqueIndexValid = false;
  }
}

void Database::setPolicy(const QString& table, Policy policy) { d->policies.insert(table, std::move(policy)); }
void Database::setAccessRule(AccessRule rule) { d->accessRule = std::move(rule); }

void Database::setRowFiller(RowFiller filler) { d->rowFiller = std::move(filler); }
void Database::setReadMask(ReadMask mask) { d->readMask = std::move(mask); }
bool Database::hasAccessRule() const { return bool(d->accessRule); }
quint64 Database::changeCount() const { return d->changes; }
bool Database::mayRead(const QString& table, const Json& row, const Caller& caller) {
  // Only the platform's rules: a test's policy narrows requests, not the feed.
  return !d->accessRule || d->accessRule(table, QStringLiteral("select"), nullptr, row, caller);
}
void Database::setInsertObserver(InsertObserver observer) { d->insertObserver = std::move(observer); }
void Database::addRequestHook(RequestHook hook) { d->requestHooks.append(std::move(hook)); }
void Database::setClock(std::function<QDateTime()> now) { d->clock = std::move(now); }

void Database::setMaxRows(std::optional<qint64> rows) { d->maxRows = rows; }

void Database::loadSeed(const Json& section) {
  if (!section.is_object()) return;
  auto texts = [](const Json& v) {
    QStringList out;
    if (v.is_array())
      for (const auto& item : v) out << textOf(item);
    return out;
  };
  // The seed is read in several passes: tables with their constraints and types, then foreign
  // keys, then rows. Rows come after the rest because insert() fills defaults and checks
  // uniqueness with what the table knows at that moment.
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString name = toQString(it.key());
    const Json& definition = it.value();
    if (definition.is_array()) {
      // The short form, where the value is just the array of rows, leaves an existing table as it
      // is. The object form below goes through createTable() and so replaces one.
      if (!hasTable(name)) createTable(name);
      continue;
    }
    QStringList pk =
        definition.contains("primary_key") ? texts(definition["primary_key"]) : QStringList{QStringLiteral("id")};
    createTable(name, pk, tx::field(definition, "defaults").is_object() ? definition["defaults"] : Json::object(),
                texts(tx::field(definition, "columns")));
    for (const auto& unique : tx::field(definition, "unique")) addUnique(name, texts(unique));
    const Json& types = tx::field(definition, "types");
    if (types.is_object())
      for (auto t = types.begin(); t != types.end(); ++t) setColumnType(name, toQString(t.key()), textOf(t.value()));
  }
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString name = toQString(it.key());
    for (const auto& fk : tx::field(it.value(), "foreign_keys")) {
      const QString references = textOf(fk, "references");
      // "profiles.user_id" gives the table and the column; "profiles" alone refers to its id
      // column.
      const int dot = references.indexOf(QLatin1Char('.'));
      addForeignKey(name, textOf(fk, "column"), dot < 0 ? references : references.left(dot),
                    dot < 0 ? QStringLiteral("id") : references.mid(dot + 1), textOf(fk, "name"));
    }
  }
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString name = toQString(it.key());
    const Json& rows = it.value().is_array() ? it.value() : tx::field(it.value(), "rows");
    for (const auto& row : rows) insert(name, row);
  }
  // A key column ("id", or named "..._id") whose seed values are all UUIDs is a uuid column, as it
  // is in the platform's schema: a filter or a written value that is no UUID fails with 22P02.
  auto isUuid = [](const Json& v) {
    if (!v.is_string()) return false;
    const QString text = toQString(v.get_ref<const std::string&>());
    // fromString() also reads other spellings, such as one in braces with 38 characters. The
    // length limits this to the plain form with dashes.
    return text.size() == 36 &&
           (!QUuid::fromString(text).isNull() || text == QLatin1String("00000000-0000-0000-0000-000000000000"));
  };
  for (auto it = section.begin(); it != section.end(); ++it) {
    const QString name = toQString(it.key());
    Table* table = d->find(name);
    const Json& rows = it.value().is_array() ? it.value() : tx::field(it.value(), "rows");
    if (!table || !rows.is_array()) continue;
    QMap<QString, bool> keys;  // column -> every value seen so far is a UUID
    for (const auto& row : rows) {
      if (!row.is_object()) continue;
      for (auto cell = row.begin(); cell != row.end(); ++cell) {
        const QString column = toQString(cell.key());
        if (column != QLatin1String("id") && !column.endsWith(QLatin1String("_id"))) continue;
        if (cell.value().is_null()) continue;
        // One value that is no UUID settles the column for good: a UUID, a null and "42" leave
        // true, skip the null and end at false. A column with nothing but nulls gets no entry, and
        // a declared type is not overridden below.
        const bool uuidSoFar = keys.value(column, true);
        keys.insert(column, uuidSoFar && isUuid(cell.value()));
      }
    }
    for (auto k = keys.cbegin(); k != keys.cend(); ++k)
      if (k.value() && !table->types.contains(k.key())) setColumnType(name, k.key(), QStringLiteral("uuid"));
  }
}

// ---- HTTP -----------------------------------------------------------------------------------------

namespace {

// What the Prefer header asks for. resolution turns a POST into an upsert when it is
// "merge-duplicates" or "ignore-duplicates", and planned and estimated counts are answered with
// the exact one.
struct Prefer {
  QString returning;  // "representation", "minimal", "headers-only" or empty
  QString resolution;
  bool countExact = false;
};

Prefer parsePrefer(const Request& request) {
  Prefer p;
  for (const auto& [name, header] : request.headers) {
    if (name.compare("prefer", Qt::CaseInsensitive) != 0) continue;
    // One header can carry several preferences separated by commas, and the header itself may be
    // repeated. If two of them set the same field, the later one stands.
    for (const QByteArray& raw : header.split(',')) {
      const QString token = QString::fromUtf8(raw.trimmed());
      if (token.startsWith(QLatin1String("return="))) p.returning = token.mid(7);
      else if (token.startsWith(QLatin1String("resolution="))) p.resolution = token.mid(11);
      else if (token == QLatin1String("count=exact") || token == QLatin1String("count=planned") ||
               token == QLatin1String("count=estimated"))
        p.countExact = true;
    }
  }
  return p;
}

// Parameters that are no filter and belong to no embedding level.
const QStringList kReserved = {QStringLiteral("select"), QStringLiteral("columns"), QStringLiteral("on_conflict"),
                               QStringLiteral("apikey")};

}  // namespace

Reply Database::handle(const Request& request, const Caller& caller) {
  static const QString prefix = QStringLiteral("/rest/v1/");
  const QString name = request.path.mid(prefix.size());
  const QString& method = request.method;
  // A table request has exactly one segment after the prefix. "/rest/v1/rpc/hello" leaves
  // "rpc/hello" and is answered as not understood.
  if (name.isEmpty() || name.contains(QLatin1Char('/')))
    return Reply::notUnderstood(QStringLiteral("no table path: ") + request.path);
  // HEAD reads like GET without the rows: the official client's `head: true` counts that way.
  const bool head = method == QLatin1String("HEAD");
  const bool read = head || method == QLatin1String("GET");
  if (!read && method != QLatin1String("POST") && method != QLatin1String("PATCH") && method != QLatin1String("DELETE"))
    return Reply::notUnderstood(QStringLiteral("method %1 on a table").arg(method));

  // Hooks run before tables are looked at, and the caches are emptied after them, so rows that a
  // hook changes are seen by this request and no index points at their former place.
  for (const RequestHook& hook : d->requestHooks) hook(name, method, caller);
  d->indexes.clear();
  d->masked.clear();
  // The hosted project refuses an update or a delete that names no row (a missing filter would
  // reach every row the caller may change). Only a filter on the table's own columns names rows: one
  // on an embedded resource ("courses.teacher_id=eq.x") or an embed's presence narrows nothing of
  // the table written to.
  if (d->accessRule && (method == QLatin1String("PATCH") || method == QLatin1String("DELETE"))) {
    bool filtered = false;
    for (const auto& [key, value] : request.query) {
      if (kReserved.contains(key) || key == QLatin1String("order") || key == QLatin1String("limit") ||
          key == QLatin1String("offset"))
        continue;
      // A logic group at the top level counts as a filter without a look inside it. "teacher.or"
      // holds a dot and belongs to an embed, so it does not count.
      const bool logic = key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or") ||
                         key == QLatin1String("not.and");
      // "alias=is.null" asks whether an embed is there; a plain key is otherwise a column (an
      // unknown one fails as such further on).
      const bool embedPresence =
          (value == QLatin1String("is.null") || value == QLatin1String("not.is.null")) && !columns(name).contains(key);
      const bool ownColumn = !key.contains(QLatin1Char('.')) && !embedPresence;
      filtered = filtered || logic || ownColumn;
    }
    if (!filtered)
      return postgrestError(400, QStringLiteral("21000"),
                            QStringLiteral("%1 requires a WHERE clause")
                                .arg(method == QLatin1String("PATCH") ? QStringLiteral("UPDATE") : QStringLiteral("DELETE")));
  }
  // What throws a QueryError from here on ends in the handler at the bottom. The stored rows are
  // replaced late in the block, so throwing is also how a write is abandoned.
  try {
    Table& table = d->require(name);
    const Prefer prefer = parsePrefer(request);
    const bool singular = request.header("accept").contains("application/vnd.pgrst.object+json");

    // The plan: columns and embeds, then the options of each level.
    std::shared_ptr<Plan> plan = d->plan(table, parseSelect(request.queryValue(QStringLiteral("select"))), QString());
    for (const auto& [key, value] : request.query) {
      if (kReserved.contains(key)) continue;
      // "or", "not.or", "student.or", "student.order", "student.full_name", "full_name"
      QStringList segments = key.split(QLatin1Char('.'));
      const QString last = segments.takeLast();
      const bool logic = last == QLatin1String("or") || last == QLatin1String("and");
      const Condition::Kind logicKind = last == QLatin1String("and") ? Condition::And : Condition::Or;
      bool negateLogic = false;
      if (logic && !segments.isEmpty() && segments.last() == QLatin1String("not")) {
        negateLogic = true;
        segments.removeLast();
      }
      const QString path = segments.join(QLatin1Char('.'));
      Plan* level = Private::levelAt(*plan, path);
      if (!level) {
        unreadable(QStringLiteral("filter"), key,
                   QStringLiteral("\"%1\" is no embedded resource of this request").arg(path));
      }
      if (logic) {
        Condition group = parseGroup(logicKind, negateLogic, value, key + QLatin1Char('=') + value);
        QStringList cols;
        collectColumns(group, cols);
        for (const QString& c : cols) d->checkColumn(*level->table, c);
        Private::checkTypes(*level->table, group);
        // Conditions add up, so age=gte.18 together with age=lt.65 gives a range. For order, limit
        // and offset a repeated parameter replaces the earlier one.
        level->level.conditions << group;
      } else if (last == QLatin1String("order")) {
        level->level.order = parseOrder(value);
        for (const OrderTerm& t : level->level.order) d->checkColumn(*level->table, t.column);
      } else if (last == QLatin1String("limit")) {
        level->level.limit = parseCount(QStringLiteral("limit"), value);
      } else if (last == QLatin1String("offset")) {
        level->level.offset = parseCount(QStringLiteral("offset"), value);
      } else {
        Condition c = parseLeaf(last, value, false, key + QLatin1Char('=') + value);
        // An embed with this key takes precedence over a column of the same name. Its condition
        // goes to the list that is evaluated on the projected row.
        bool onEmbed = false;
        for (const auto& item : level->items)
          if (item.kind == SelectField::Embed && item.key == last) onEmbed = true;
        if (onEmbed) {
          if (c.op != QLatin1String("is") || c.value != QLatin1String("null"))
            unreadable(QStringLiteral("filter"), key + QLatin1Char('=') + value,
                       QStringLiteral("an embedded resource is filtered with is.null or not.is.null"));
          level->level.embedConditions << c;
        } else {
          d->checkColumn(*level->table, last);
          Private::checkTypes(*level->table, c);
          level->level.conditions << c;
        }
      }
    }
    // "Range: 0-9" names both ends, so the limit is 9 - 0 + 1 = 10, and "10-" sets an offset with
    // no limit. A range that ends before it starts gives a limit of 0. A limit parameter makes the
    // header irrelevant, whereas an offset parameter alone is overwritten by it.
    if (!request.hasQuery(QStringLiteral("limit")) && read) {
      static const QRegularExpression range(QStringLiteral("^\\s*(\\d+)-(\\d*)\\s*$"));
      auto m = range.match(QString::fromLatin1(request.header("range")));
      if (m.hasMatch()) {
        plan->level.offset = m.captured(1).toLongLong();
        if (!m.captured(2).isEmpty())
          plan->level.limit = std::max<qint64>(0, m.captured(2).toLongLong() - *plan->level.offset + 1);
      }
    }

    // The server's cap on one reply cuts the top level of a read, as PostgREST's db-max-rows
    // does; a count still counts every matching row.
    if (read && d->maxRows) plan->level.limit = std::min(plan->level.limit.value_or(*d->maxRows), *d->maxRows);

    auto singularFailure = [](qsizetype n) {
      fail(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
           jsonText(QStringLiteral("The result contains %1 rows").arg(n)));
    };
    auto rowsReply = [&](int status, std::vector<Json> rows) {
      Reply reply;
      if (singular) {
        if (rows.size() != 1) singularFailure(qsizetype(rows.size()));
        reply = Reply::json(status, rows.front());
        reply.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
      } else {
        Json array(Json::value_t::array);
        // Moves the whole vector into the JSON array at once and spares a copy of the rows.
        array.get_ref<Json::array_t&>() = std::move(rows);
        reply = Reply::json(status, array);
        reply.contentType = "application/json; charset=utf-8";
      }
      return reply;
    };

    // "<first>-<last>/<total>", or "*/<total>" when no row is in the range; the total is "*"
    // unless a count was asked for.
    auto contentRange = [&](qint64 from, qint64 count, std::optional<qint64> total) {
      const QString totalText = total ? QString::number(*total) : QStringLiteral("*");
      return (count <= 0 ? QStringLiteral("*/%1").arg(totalText)
                         : QStringLiteral("%1-%2/%3").arg(from).arg(from + count - 1).arg(totalText))
          .toLatin1();
    };

    // ---- reads ----
    if (read) {
      std::vector<const Json*> all;
      all.reserve(table.rows.size());
      for (const Json& r : table.rows) all.push_back(&r);
      qint64 total = 0;
      std::vector<Json> rows = d->readLevel(*plan, std::move(all), caller, true, &total);
      const qint64 from = plan->level.offset.value_or(0);
      const qint64 count = qint64(rows.size());
      // With a count PostgREST knows whether the page is the whole result: a part of it is
      // 206 Partial Content, and an offset past the end 416 (PGRST103), as its documentation of
      // limits and pagination says; without a count every page is 200.
      int status = 200;
      if (prefer.countExact && !singular) {
        // With 5 rows an offset of 5 still gets an empty page with status 206, since 0 of 5 rows
        // are returned; an offset of 6 gets 416.
        if (from > total)
          fail(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
               jsonText(
                   QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(from).arg(total)));
        if (count < total) status = 206;
      }
      Reply reply = rowsReply(status, std::move(rows));
      reply.headers.append(
          {"Content-Range",
           contentRange(from, count, prefer.countExact ? std::optional<qint64>(total) : std::nullopt)});
      // The body is emptied at the end, after the full reply was built, so a HEAD carries the same
      // status and Content-Range as the GET would.
      if (head) reply.body.clear();
      return reply;
    }

    // ---- writes ----
    const ColumnReader stored = [](const Json& row, const QString& column) -> const Json& {
      return valueOf(row, column);
    };
    std::vector<Json> staged = table.rows;  // committed only when the whole request succeeds
    std::vector<Json> affected;             // rows to read back (new state; old state for DELETE)
    std::vector<Json> inserted;             // for the insert observer

    Json body;
    if (method == QLatin1String("POST") || method == QLatin1String("PATCH")) {
      try {
        body = tx::parseJson(request.body);
      } catch (...) {
        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
      }
    }

    auto matching = [&](const QString& action) {
      // Filtered rows of the staged table, ordered and limited like a read, as indexes.
      std::vector<const Json*> candidates;
      // Permission is judged on the row as it is before the change, so rows the caller may not
      // touch are passed over here without an error. A forbidden new state, by contrast, makes the
      // whole request fail in refuse().
      for (const Json& r : staged)
        if (d->allowed(table, r, caller, action) && passes(plan->level.conditions, r, stored)) candidates.push_back(&r);
      sortRows(candidates, plan->level.order);
      auto [from, to] = Private::window(plan->level, qint64(candidates.size()), true);
      std::vector<size_t> indexes;
      // The candidates point into staged, so the distance from its start is the index. Indexes go
      // on naming rows by position after the pointers are gone, which the deletion below relies
      // on.
      for (qint64 i = from; i < to; ++i) indexes.push_back(size_t(candidates[size_t(i)] - staged.data()));
      return indexes;
    };
    auto refuse = [&table]() {
      fail(403, QStringLiteral("42501"),
           QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name));
    };

    int status = 200;
    if (method == QLatin1String("POST")) {
      status = 201;
      if (!body.is_object() && !body.is_array())
        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
      // A single object is wrapped, so that one loop serves both forms. An empty array is valid
      // and inserts nothing.
      Json items = body.is_array() ? body : Json::array({body});
      QStringList only;
      if (request.hasQuery(QStringLiteral("columns"))) {
        for (const QString& c : splitTopLevel(request.queryValue(QStringLiteral("columns"))))
          only << unquote(c.trimmed());
      }
      QStringList conflictColumns = table.primaryKey;
      if (request.hasQuery(QStringLiteral("on_conflict"))) {
        conflictColumns.clear();
        for (const QString& c : request.queryValue(QStringLiteral("on_conflict")).split(QLatin1Char(',')))
          conflictColumns << c.trimmed();
        for (const QString& c : conflictColumns) d->checkColumn(table, c);
        // As Postgres: the conflict target is a unique constraint (the primary key included), so
        // a conflict on any other column cannot be used to ask whether a value is stored.
        const QSet<QString> target(conflictColumns.cbegin(), conflictColumns.cend());
        const bool constrained = std::any_of(table.uniques.cbegin(), table.uniques.cend(), [&](const UniqueKey& u) {
          return QSet<QString>(u.columns.cbegin(), u.columns.cend()) == target;
        });
        if (!constrained)
          fail(400, QStringLiteral("42P10"),
               QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT specification"));
      }
      const bool upsert = prefer.resolution == QLatin1String("merge-duplicates") ||
                          prefer.resolution == QLatin1String("ignore-duplicates");
      for (Json item : items) {
        if (!item.is_object()) fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        if (!only.isEmpty()) {
          Json picked = Json::object();
          for (const QString& c : only) {
            auto it = item.find(toStd(c));
            // A column that is listed but absent from the item is set to null explicitly, so
            // completeRow() stores that null and does not use the default. Keys of the item that
            // are not listed are left out.
            picked[toStd(c)] = it == item.end() ? Json() : *it;
          }
          item = std::move(picked);
        }
        d->admitColumns(table, item);
        Private::checkWrittenTypes(table, item);
        if (upsert) {
          // The search covers staged and so includes rows added by earlier items of the same
          // request: with merge-duplicates, a second item with the same key updates the first
          // one's row.
          auto existing = std::find_if(staged.begin(), staged.end(),
                                       [&](const Json& r) { return Private::sameKey(r, item, conflictColumns); });
          if (existing != staged.end()) {
            // The row offered is checked as an insert first, as Postgres checks it before the
            // conflict: an answer that differed for an existing row would tell it exists.
            Json offered = d->completeRow(table, item);
            if (d->rowFiller) d->rowFiller(table.name, offered, caller);
            if (!d->allowed(table, offered, caller, QStringLiteral("insert"))) refuse();
            // The existing row stays as it is and does not enter affected, so it is missing from a
            // returned representation too.
            if (prefer.resolution == QLatin1String("ignore-duplicates")) continue;
            // The update is judged twice, first on the row as stored and then on its new state
            // along with the old one. Only the keys that were sent are overwritten, and the other
            // columns keep their values.
            if (!d->allowed(table, *existing, caller, QStringLiteral("update"))) refuse();
            const Json before = *existing;
            for (auto it = item.begin(); it != item.end(); ++it) (*existing)[it.key()] = it.value();
            if (!d->allowed(table, *existing, caller, QStringLiteral("update"), &before)) refuse();
            affected.push_back(*existing);
            continue;
          }
        }
        Json row = d->completeRow(table, item);
        // The filler runs before the permission check, so the rule judges the row as it will be
        // stored. The same order is kept for the offered row of an upsert above.
        if (d->rowFiller) d->rowFiller(table.name, row, caller);
        if (!d->allowed(table, row, caller, QStringLiteral("insert"))) refuse();
        staged.push_back(row);
        affected.push_back(row);
        inserted.push_back(std::move(row));
      }
    } else if (method == QLatin1String("PATCH")) {
      if (!body.is_object()) fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
      d->admitColumns(table, body);
      Private::checkWrittenTypes(table, body);
      // The matching rows are determined once, before the first change. A row whose new values no
      // longer fit the filter is still among those updated.
      for (size_t i : matching(QStringLiteral("update"))) {
        Json& row = staged[i];
        const Json before = row;
        for (auto it = body.begin(); it != body.end(); ++it) row[it.key()] = it.value();
        if (!d->allowed(table, row, caller, QStringLiteral("update"), &before)) refuse();
        affected.push_back(row);
      }
    } else {  // DELETE
      std::vector<size_t> doomed = matching(QStringLiteral("delete"));
      // The indexes arrive in sort order and are brought into table order. Erasing then runs from
      // the back: for 1 and 3, removing 1 first would move the other row to position 2 and the
      // wrong one would go.
      std::sort(doomed.begin(), doomed.end());
      for (size_t i : doomed) affected.push_back(staged[i]);
      for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) staged.erase(staged.begin() + qsizetype(*it));
    }

    // Both checks come before the commit. A duplicate key, or a request for a single object that
    // touched 0 or 2 rows, therefore leaves the stored rows unchanged.
    Private::checkUnique(table, staged);
    if (singular && affected.size() != 1) singularFailure(qsizetype(affected.size()));

    // The point of commit. The join indexes hold pointers into the old rows and must be cleared
    // before the projection below, which builds them anew from the new ones.
    table.rows = std::move(staged);
    ++d->changes;
    table.uniqueIndexValid = false;
    d->indexes.clear();
    // Observers hear of a row after it has been stored and the caches are dropped, and a failed
    // request tells them nothing. Rows merged by an upsert are not reported as inserted.
    if (d->insertObserver)
      for (const Json& row : inserted) d->insertObserver(table.name, row);

    // Writes say how many rows they touched in Content-Range, the total only when a count was
    // asked for: an insert as "*/<n>", an update or delete as "0-<n-1>/<n>".
    const qint64 touched = qint64(affected.size());
    const QByteArray range = contentRange(0, method == QLatin1String("POST") ? 0 : touched,
                                          prefer.countExact ? std::optional<qint64>(touched) : std::nullopt);
    Reply reply;
    // Without return=representation the reply has no rows: 201 for an insert, 204 for an update or
    // a delete.
    if (prefer.returning != QLatin1String("representation")) {
      reply = Reply::empty(status == 201 ? 201 : 204);
    } else {
      // Read back through the select plan, embeds resolved against the committed state.
      std::vector<Json> out;
      for (const Json& row : affected) {
        bool drop = false;
        // drop is filled in but not used: a row that was written is returned even when its inner
        // embed is empty. For a delete this is the old state of the row, with embeds read from the
        // tables as they are after it.
        out.push_back(d->project(*plan, row, caller, &drop));
      }
      reply = rowsReply(status, std::move(out));
    }
    reply.headers.append({"Content-Range", range});
    return reply;
  } catch (const QueryError& e) {
    Reply reply = postgrestError(e.status, e.code, e.message, e.details, e.hint);
    reply.understood = e.understood;
    return reply;
  }
}

}  // namespace lb
