#pragma once

#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// How numbers, durations and dates read in the texts of the exam and question pages, student and
// teacher side alike. Values come straight from backend rows, so every reader takes any JSON.
namespace ValueText {

// A number as it is, anything else through its text form; not-a-number and infinities count as
// missing, so they never reach a sum or a text.
std::optional<double> finiteDecimalOf(const tx::Json& value);
// What a field's typed number reads as: the trimmed text as a finite decimal of at least 0, or of
// more than 0 (a price, a payment, a mark); none when it reads otherwise.
enum class TypedFloor { zero, aboveZero };
std::optional<double> typedNumberOf(const QString& text, TypedFloor floor);
// The mark of a question: the finite decimal reading of its value, 0 when there is none.
double pointsOf(const tx::Json& points);
// The text form read as a whole number (so 30.5 and 30.0 are none).
std::optional<qint64> wholeNumberOf(const tx::Json& value);

// 10.0 gives "10", 7.5 gives "7.50", 1/3 gives "0.33".
QString scoreText(double value);
// A number typed or computed here as the backend is given it: a whole value as a whole number
// (8, not 8.0), so that a score, a grade or a price written by this client reads back in one form
// wherever it is shown as stored ("7 / 10" beside "8 / 10", "140 ₪"); any other value as it is.
tx::Json storedNumber(double value);
// score / maximum as a percentage with one decimal: "75.0%"; a maximum of 0 or less gives "0.0%".
QString percentText(double score, double maximum);
// "45 دقيقة", "2 ساعة", "1 ساعة و30 دقيقة"; missing, no whole number or 0 or less: "غير محددة".
QString durationText(const tx::Json& minutes);
// "محاولة واحدة", "3 محاولات"; missing, no whole number or below 1: "غير محددة".
QString attemptsText(const tx::Json& maxAttempts);

// A date and time as the backend writes it (ISO 8601, with or without zone; a blank in place of
// the "T" is allowed); none when it cannot be read. Without a zone the value is local time.
std::optional<QDateTime> instantOf(const tx::Json& value);
// The same for a moment already read as text.
std::optional<QDateTime> instantOfText(const QString& text);
// A timestamp to the microsecond, read the way the backend's own clients read it: a date, an
// optional time with any number of fraction digits (six count), an optional zone; fields past
// their range roll over into the next unit, and no zone means local time. Microseconds since the
// epoch; none when the text does not parse (surrounding blanks included).
std::optional<qint64> microsOf(const QString& text);
// Such a moment in local time as those clients print it: "2025-03-07 12:05:00.000", with three
// more digits when the microseconds are not zero.
QString localMicrosText(qint64 microsSinceEpoch);
// "2026/03/05 - 09:07" in local time; "غير محدد" when it cannot be read.
QString dateTimeText(const tx::Json& value);
// "2026/03/05 - 09:07": the moment in local time.
QString stampText(const QDateTime& moment);
// "05/03/2026<separator>09:07": the day first, in local time; empty when the value cannot be read
// (the notification centres write " - " or " • " between the day and the time).
QString dayFirstStampText(const tx::Json& value, const QString& separator);
// The same for a moment already read.
QString dayFirstStampText(const QDateTime& moment, const QString& separator);
// The stamp of a backend date and time; the text as written when it cannot be read.
QString stampOrAsWritten(const QString& text);
// The calendar day of an ISO date or date-time as written ("2026-03-05", "2026-03-05T23:30:00Z");
// none when it cannot be read.
std::optional<QDate> dateOf(const tx::Json& value);
// "مارس 2026"; empty for an invalid date.
QString monthText(const QDate& month);

// Money as the student's pages show it: "12" for a whole amount, else "12.50".
QString amountText(double value);
// Money with exactly two decimals and no currency sign: "12.50"; not-a-number and infinities give
// "0.00", and an amount that rounds to nothing never reads "-0.00".
QString moneyText(double value);
// Money as the teacher's pages show it: "12.50 ₪", always two decimals.
QString shekelText(double value);

// Money in whole minor units (hundredths), so that sums of many amounts never drift: the finite
// decimal reading rounded to the nearest hundredth; none when there is no number.
std::optional<qint64> minorUnitsOf(const tx::Json& value);
// Minor units with exactly two decimals: 15050 gives "150.50", -5 gives "-0.05".
QString minorUnitsText(qint64 minor);

// A grade after the word "الصف" ("الصف العاشر"): the word is not written twice when the grade's
// own text already begins with it; empty for a blank grade.
QString gradeText(const QString& grade);

}  // namespace ValueText
