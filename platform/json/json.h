#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace tx {

// Backend rows keep the key order of the reply and keep 12 and 12.0 apart.
using Json = nlohmann::ordered_json;
using JsonList = QList<Json>;

// Field of an object; a null value when the value is no object or has no such key.
const Json& field(const Json& object, std::string_view key);
bool has(const Json& object, std::string_view key);  // present and not null

// Text form of a backend value, the way the rest of the system prints values: absent or null
// gives "", 12 gives "12", 12.0 gives "12.0", 1e21 gives "1e+21", lists "[a, b]", maps "{k: v}".
QString textOf(const Json& value);
QString textOf(const Json& object, std::string_view key);
// The text form used inside lists and maps, where null prints as "null".
QString nestedTextOf(const Json& value);
QString formatDouble(double value);

// Whole-number parse: optional surrounding white space, optional sign, decimal digits or a
// 0x hexadecimal literal; anything else (12.0, 1e3, overflow) gives none.
std::optional<qint64> parseInteger(const QString& text);
// Decimal parse: optional surrounding white space; 12, -1.5, .5, 5., 1e3, NaN, Infinity.
std::optional<double> parseDecimal(const QString& text);

// A value as an integer: integers as they are, anything else through its text form (so 12.0 is
// no integer).
std::optional<qint64> intOf(const Json& value);
// A value as a real number: numbers as they are, null as none, anything else through its text form.
std::optional<double> doubleOf(const Json& value);
// Lenient forms with a default for what does not parse.
qint64 intOr(const Json& value, qint64 fallback = 0);
double doubleOr(const Json& value, double fallback = 0.0);

Json toJson(const QString& text);
Json toJson(const QStringList& texts);
QString toQString(const std::string& utf8);
std::string toStd(const QString& text);

// Deepest nesting of arrays and objects a parsed reply may have; deeper ones are refused.
inline constexpr int kMaxJsonDepth = 256;
// Parse JSON bytes; throws tx::FormatException on malformed input, on nesting deeper than
// kMaxJsonDepth and on numbers a double cannot hold.
Json parseJson(const QByteArray& bytes);
Json parseJson(const char* begin, const char* end);
QByteArray dumpJson(const Json& value);

// Items of a list that are objects, in order; anything else gives an empty list.
JsonList objectsOf(const Json& value);
Json toArray(const JsonList& rows);

}  // namespace tx
