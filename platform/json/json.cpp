/*
 * Reads backend JSON and converts between its values, Qt strings and numbers. Bytes enter through
 * parseJson(), which builds the tree while limiting its depth; field() then picks members out
 * without failing on a missing key or a wrong type. textForm() is the one printer behind both text
 * forms, and intOf() and doubleOf() send values that are not already numbers of their kind through
 * that text and the two string parsers. Failing conversions give an empty optional, while
 * malformed JSON throws FormatException.
 */
#include "json.h"

#include "platform/failures/failures.h"

#include <charconv>
#include <cmath>

namespace tx {

namespace {
// One shared null value, so that field() can return a reference even when there is nothing in the
// object to refer to.
const Json& nullJson() {
  static const Json n;
  return n;
}
}  // namespace

// The result points into object or at the shared null, so it must not be used after object is gone
// or changed. A key that holds null and a key that is absent look the same to the caller.
const Json& field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullJson();
  auto it = object.find(key);
  return it == object.end() ? nullJson() : *it;
}

bool has(const Json& object, std::string_view key) { return !field(object, key).is_null(); }

QString formatDouble(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

  // Shortest digits that read back as the same value, then laid out as fixed or exponential.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto ePos = sci.find('e');
  std::string mantissa = sci.substr(0, ePos);
  // std::stoi takes the exponent with its sign and leading zero as to_chars writes it: 1234.5
  // comes as "1.2345e+03", which gives exponent 3 and digits "12345".
  int exponent = std::stoi(sci.substr(ePos + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  // Very large and very small values stay exponential: 1.5e-7 has exponent -7 and prints as
  // "1.5e-7", while 0.000001 has -6 and is laid out in full.
  if (exponent >= 21 || exponent < -6) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(exponent));
  } else if (exponent >= 0) {
    std::string intPart, fracPart;
    // With no digits left for a fraction, zeros fill up to the units place: 1200 has digits "12"
    // and exponent 3, so two zeros are added and the result is "1200.0". The ".0" keeps a real
    // number apart from an integer.
    if (static_cast<int>(digits.size()) <= exponent + 1) {
      intPart = digits + std::string(exponent + 1 - digits.size(), '0');
    } else {
      intPart = digits.substr(0, exponent + 1);
      fracPart = digits.substr(exponent + 1);
    }
    out = intPart + "." + (fracPart.empty() ? "0" : fracPart);
  } else {
    // The zeros between the point and the first digit number one less than the negated exponent:
    // 0.00015 has digits "15" and exponent -4, hence three zeros.
    out = "0." + std::string(-exponent - 1, '0') + digits;
  }
  if (negative) out.insert(0, "-");
  return QString::fromStdString(out);
}

// Walks the value recursively; topLevel is true just for the outermost call, so a bare null prints
// as nothing but a null inside a list prints as "null". Strings come out without quotes, so the
// result is for reading and comparing and is not JSON.
static QString textForm(const Json& value, bool topLevel) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return topLevel ? QString() : QStringLiteral("null");
    case Json::value_t::string: return toQString(value.get_ref<const std::string&>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    case Json::value_t::number_float: return formatDouble(value.get<double>());
    case Json::value_t::array: {
      QStringList parts;
      for (const auto& item : value) parts << textForm(item, false);
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
      QStringList parts;
      for (auto it = value.begin(); it != value.end(); ++it)
        parts << toQString(it.key()) + QStringLiteral(": ") + textForm(it.value(), false);
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Json::value_t::binary: return QStringLiteral("<binary>");
  }
  return {};
}

QString textOf(const Json& value) { return textForm(value, true); }
QString textOf(const Json& object, std::string_view key) { return textOf(field(object, key)); }
QString nestedTextOf(const Json& value) { return textForm(value, false); }

std::optional<qint64> parseInteger(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  int i = 0;
  if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
    negative = t[0] == QLatin1Char('-');
    i = 1;
  }
  int base = 10;
  // The prefix counts only when a character follows it. A bare "0x" is therefore read as decimal
  // and refused at the x.
  if (t.size() - i > 2 && t[i] == QLatin1Char('0') && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return std::nullopt;
  // Magnitudes are accumulated negatively so that the smallest 64-bit value still fits.
  qint64 acc = 0;
  const qint64 minValue = std::numeric_limits<qint64>::min();
  for (; i < t.size(); ++i) {
    QChar c = t[i];
    int d;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d = c.unicode() - '0';
    else if (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
      d = c.toLower().unicode() - 'a' + 10;
    else return std::nullopt;
    // Tests before multiplying, since signed overflow is undefined. Division rounds toward zero,
    // which makes the bound exact: with -922337203685477580 gathered, a next digit 8 just reaches
    // the minimum and passes, and a 9 is refused.
    if (acc < (minValue + d) / base) return std::nullopt;
    acc = acc * base - d;
  }
  if (!negative) {
    // The smallest value has no positive counterpart, so "9223372036854775808" without a minus
    // sign gives none instead of overflowing in the negation.
    if (acc == minValue) return std::nullopt;
    return -acc;
  }
  return acc;
}

std::optional<double> parseDecimal(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QString body = t;
  bool negative = false;
  if (body[0] == QLatin1Char('+') || body[0] == QLatin1Char('-')) {
    negative = body[0] == QLatin1Char('-');
    body = body.mid(1);
  }
  if (body == QLatin1String("NaN")) return std::nan("");
  if (body == QLatin1String("Infinity")) return negative ? -INFINITY : INFINITY;
  // digits [. digits] [e [sign] digits], with at least one digit in the mantissa
  int i = 0, n = body.size(), mantissaDigits = 0;
  while (i < n && body[i].isDigit() && body[i].unicode() < 128) ++i, ++mantissaDigits;
  if (i < n && body[i] == QLatin1Char('.')) {
    ++i;
    while (i < n && body[i].isDigit() && body[i].unicode() < 128) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < n && (body[i] == QLatin1Char('e') || body[i] == QLatin1Char('E'))) {
    ++i;
    if (i < n && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-'))) ++i;
    int expDigits = 0;
    while (i < n && body[i].isDigit() && body[i].unicode() < 128) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // The sign was taken off above because from_chars refuses a leading plus; it is put back on the
  // result, so "-0" keeps its negative zero.
  std::string s = body.toStdString();
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, the way a decimal parser rounds.
    v = std::strtod(s.c_str(), nullptr);
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<qint64> intOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_null()) return std::nullopt;
  return parseInteger(textOf(value));
}

std::optional<double> doubleOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return std::nullopt;
  return parseDecimal(textOf(value));
}

qint64 intOr(const Json& value, qint64 fallback) { return intOf(value).value_or(fallback); }
double doubleOr(const Json& value, double fallback) { return doubleOf(value).value_or(fallback); }

Json toJson(const QString& text) { return Json(text.toStdString()); }
Json toJson(const QStringList& texts) {
  // Starting from an array and not from a default value makes an empty list come out as [] and not
  // as null.
  Json a = Json::array();
  for (const auto& t : texts) a.push_back(t.toStdString());
  return a;
}
// The length is passed along, so a zero character inside the text does not end it.
QString toQString(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
std::string toStd(const QString& text) { return text.toStdString(); }

namespace {

// Builds the value as the library's own parser does, and counts how deep it nests as it goes, so
// that a reply is read in one pass and nothing deeper than the limit is built: a reply nested
// thousands of levels deep would otherwise overflow the stack in the recursive copies and walks
// that follow the parse.
class BoundedDomBuilder {
 public:
  BoundedDomBuilder(Json& root, int limit) : dom_(root, true), limit_(limit) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) { return dom_.number_float(value, text); }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) {
    deeper();
    return dom_.start_object(size);
  }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) {
    deeper();
    return dom_.start_array(size);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& failure) {
    return dom_.parse_error(position, token, failure);
  }
  bool is_errored() const { return dom_.is_errored(); }

 private:
  void deeper() {
    // Runs before the container is built. With a limit of 256, that many nested arrays pass and
    // the next one throws. FormatException is neither a library exception nor bad_alloc, so it
    // leaves parseJson() unchanged by the handlers there.
    if (++depth_ > limit_) throw FormatException(QStringLiteral("JSON nested deeper than %1 levels").arg(limit_));
  }
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int limit_;
  int depth_ = 0;
};

}  // namespace

Json parseJson(const char* begin, const char* end) {
  Json value;
  try {
    BoundedDomBuilder builder(value, kMaxJsonDepth);
    Json::sax_parse(begin, end, &builder);
  } catch (const Json::exception& e) {
    // Syntax errors, numbers beyond the range of a double (1e400, thousands of digits) and
    // broken text all come out as one failure of our own.
    throw FormatException(QString::fromUtf8(e.what()));
  } catch (const std::bad_alloc&) {
    throw FormatException(QStringLiteral("JSON reply too large"));
  }
  return value;
}

Json parseJson(const QByteArray& bytes) { return parseJson(bytes.constData(), bytes.constData() + bytes.size()); }

QByteArray dumpJson(const Json& value) {
  // Compact output with UTF-8 left unescaped. The replace handler puts a replacement character
  // where a string holds broken UTF-8; the default handler would throw.
  std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

JsonList objectsOf(const Json& value) {
  JsonList out;
  if (!value.is_array()) return out;
  out.reserve(qsizetype(value.size()));
  for (const auto& item : value)
    if (item.is_object()) out.push_back(item);
  return out;
}

Json toArray(const JsonList& rows) {
  Json a = Json::array();
  for (const auto& r : rows) a.push_back(r);
  return a;
}

}  // namespace tx
